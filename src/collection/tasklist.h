#pragma once
// TTasklist: one task list of the collection on its two files in "\tasks\": "<name>.dat", 57-byte task
// records (record k is task k, kept for ever; a deleted task has a zero element and description), and
// "<name>.ptr", the task numbers in priority order (a queue file, saved after every change).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/record_file.h"

class TDatabase;
class TQueue;
class TRegistry;
struct TPriorityNotes;

inline constexpr std::size_t kTaskRecordSize = 57;

// The name a task list whose name text was lost takes back, at the opening and in the repair alike: the
// name of the one task file in "tasks" that no readable list of lists claims (the list's own), else a new
// "Tasks" name. kept tells which.
std::string NameForLostTasklist(TDatabase& db, TRegistry& lists, bool& kept);

struct TTaskData {
  std::int32_t TaskElement = 0;
  std::int32_t DescriptionMember = 0;
  double DateAdded = 0;
  std::array<std::uint8_t, 8> Reserved{};  // kept as read
  double Value = 0;
  double Time = 0;
  double Deadline = 0;
  std::uint8_t DeadlineFunction = 0;
  double HalfTime = 0;

  bool operator==(const TTaskData&) const = default;
};
static_assert(4 + 4 + 8 + std::tuple_size_v<decltype(TTaskData::Reserved)> + 8 + 8 + 8 + 1 + 8 == kTaskRecordSize);

void EncodeTaskData(const TTaskData& r, std::span<std::uint8_t, kTaskRecordSize> out);
TTaskData DecodeTaskData(std::span<const std::uint8_t, kTaskRecordSize> in);

// The priority of a stored task (its limits and deadline weighting applied to a copy).
long double RecordPriority(const TTaskData& record, TPriorityNotes* notes = nullptr);

// What the task lists ask of the windows above them; the stand-in answers that no element window is there.
class ITasklistNeighbours {
public:
  virtual ~ITasklistNeighbours() = default;
  // The element data window shows the element anew when it shows it.
  virtual void RefreshElementData(std::int32_t element) {}
  // TElWind.AddTaskElement: a new task element in the current list with the description, value and time;
  // false when none was made.
  virtual bool AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description,
                              double value, double time) {
    return false;
  }
  // Whether AddTaskElement can make elements at all.
  virtual bool CanAddTaskElements() { return false; }
  virtual void RefreshStatistics() {}
  // TKRMain.SetElementTitle: the title stored and shown wherever the element shows; without a main window
  // the collection alone.
  virtual void SetElementTitle(TDatabase& collection, std::int32_t element, const std::string& title);
};
ITasklistNeighbours& TasklistNeighbours();
// Installs an implementation; null restores the stand-in.
void SetTasklistNeighbours(ITasklistNeighbours* neighbours);

class TTasklist {
public:
  // basePath: the collection folder, "\tasks\" and the list's name; the files are created when missing.
  TTasklist(TDatabase& collection, const std::string& basePath);
  ~TTasklist();
  TTasklist(const TTasklist&) = delete;
  TTasklist& operator=(const TTasklist&) = delete;

  const std::string& BasePath() const { return basePath_; }
  // The list's name: the file name of the base path.
  std::string Name() const;
  TQueue& PriorityQueue() { return *priorityQueue_; }
  std::int32_t TaskCount();
  // The new task's number (appended to the priority queue), 0 after a reported failure.
  std::int32_t AddTask(std::int32_t element, const std::string& description, double value, double time);
  void DeleteTask(std::int32_t k);
  // The record with its deadline and half-time made to fit its function (the file is not changed).
  bool ReadTask(std::int32_t k, TTaskData& record);
  bool ReadTaskData(std::int32_t k, double& value, std::uint8_t& function, double& halfTime, double& deadline,
                    double& time);
  // False after a reported failure (a refused write stops the caller).
  bool WriteTask(std::int32_t k, const TTaskData& record);
  // Stores value and time, and the function (unless 5), deadline and half-time (unless -1); the
  // element's ordinal becomes the task's priority.
  void UpdateTask(std::int32_t k, std::uint8_t function, double value, double time, double deadline,
                  double halfTime);
  // "Task" for a number outside the file.
  std::string ReadDescription(std::int32_t k);
  std::int32_t GetDescriptionMember(std::int32_t k);
  std::int32_t GetTaskElement(std::int32_t k);
  // True when k lies within the file and its record names a description.
  bool HasDescription(std::int32_t k);
  bool TaskExists(std::int32_t k) { return HasDescription(k); }
  // True (after telling the user) when k is 0 or beyond the file.
  bool CheckPosition(std::int32_t k);
  // The element of the first task in priority order, 0 for an empty list.
  std::int32_t FirstTaskElement();
  // The same after sorting the list.
  std::int32_t TopTaskElement();
  // The description text member becomes the text's member (an empty text is "-"); the member.
  std::int32_t WriteDescription(std::int32_t k, std::string text);
  // Re-sorts the priority queue, highest priority first, and saves it.
  void Sort();
  long double GetTaskPriority(std::int32_t k);
  // Where a task of priority x would stand (1 for an empty list).
  std::int32_t FindPriorityPosition(long double x);
  // Typed edits of the task manager; true when the task changed.
  bool SetValueText(std::int32_t k, const std::string& text);
  bool SetTimeText(std::int32_t k, const std::string& text);
  bool SetPriorityText(std::int32_t k, const std::string& text);
  // Deletes the tasks whose element is gone or names another task, keeping the consistent one of two.
  void Verify();
  // Text (one line per task) or HTML export in priority order, then opened with the desktop's program.
  void Export(const std::string& fileName, bool html);
  // The inverse of the text export: existing descriptions update their task, others make new tasks.
  void ImportText(std::string fileName, std::int32_t& linesRead, std::int32_t& newTasks);
  // Only the outermost pair opens and closes the task file, so a run of operations reuses it.
  void OpenFile(bool& opened);
  void CloseFile(bool opened);

  std::uint8_t ExportDetail = 2;

private:
  bool ReadRecord(std::int32_t k, TTaskData& record);
  // Every record of the file, task k at index k - 1.
  std::vector<TTaskData> ReadAll();
  std::string TaskCaption(std::int32_t k, const std::string& description);
  void VerifyTask(std::int32_t k, const TTaskData& record, std::vector<std::int32_t>& conflicts,
                  class TProgressBox& box);
  void ResolvePositionConflict(std::int32_t n, std::int32_t m, std::vector<std::int32_t>& conflicts);
  bool ChooseExportDetail();
  void ImportTask(const std::string& description, double value, double time, std::vector<std::int32_t>& titles,
                  std::int32_t& newTasks);

  TDatabase& db_;
  std::string basePath_;
  std::unique_ptr<TQueue> priorityQueue_;
  TRecordFile file_{kTaskRecordSize};
};
