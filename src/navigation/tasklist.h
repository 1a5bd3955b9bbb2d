#pragma once
// TTasklist: one task list of the collection on its two files in "\tasks\": "<name>.dat", 57-byte task
// records (record k is task k, kept for ever; a deleted task has a zero element and description), and
// "<name>.ptr", the task numbers in priority order (a queue file, saved after every change).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "foundation/record_file.h"

class TDatabase;
class TQueue;

inline constexpr std::size_t kTaskRecordSize = 57;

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

void EncodeTaskData(const TTaskData& r, std::span<std::uint8_t, kTaskRecordSize> out);
TTaskData DecodeTaskData(std::span<const std::uint8_t, kTaskRecordSize> in);

class TTasklist {
public:
  // basePath: the collection folder, "\tasks\" and the list's name; the files are created when missing.
  TTasklist(TDatabase& collection, const std::string& basePath);
  ~TTasklist();
  TTasklist(const TTasklist&) = delete;
  TTasklist& operator=(const TTasklist&) = delete;

  const std::string& BasePath() const { return basePath_; }
  TQueue& PriorityQueue() { return *priorityQueue_; }
  std::int32_t TaskCount();
  // The new task's number (appended to the priority queue), 0 after a reported failure.
  std::int32_t AddTask(std::int32_t element, const std::string& description, double value, double time);
  void DeleteTask(std::int32_t k);
  bool ReadTask(std::int32_t k, TTaskData& record);
  void WriteTask(std::int32_t k, const TTaskData& record);
  std::int32_t GetDescriptionMember(std::int32_t k);
  // True when k lies within the file and its record names a description.
  bool HasDescription(std::int32_t k);
  // The element of the first task in priority order, 0 for an empty list.
  std::int32_t FirstTaskElement();
  // The description text member becomes the text's member (an empty text is "-"); the member.
  std::int32_t WriteDescription(std::int32_t k, std::string text);
  // Only the outermost pair opens and closes the task file, so a run of operations reuses it.
  void OpenFile(bool& opened);
  void CloseFile(bool opened);

private:

  TDatabase& db_;
  std::string basePath_;
  std::unique_ptr<TQueue> priorityQueue_;
  TRecordFile file_{kTaskRecordSize};
};
