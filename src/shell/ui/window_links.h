#pragma once
// What the collection, the element data window and the statistics window ask of the windows around
// them, answered by the shell: the element window, the element data window and the main window.
// TKRMain installs them before the element window is created and takes them back at its end.
#include <cstdint>
#include <string>

#include "collection/algorithm_neighbours.h"
#include "collection/commit.h"
#include "collection/tasklist.h"
#include "collection/templates.h"
#include "navigation/text_search.h"
#include "navigation/ui/task_manager.h"
#include "plan_sleep/plan_model.h"
#include "scheduling/element_data.h"
#include "statistics/statistics_rows.h"
#include "statistics/workload_calendar.h"

class TKRMain;

// A computed, uncommitted item repetition goes to the element data window. Subset learning does not
// exist yet, so leaving it stays the stand-in's (nothing runs).
class TCommitLink : public TStandInCommitNeighbours {
 public:
  void ShowItemRepetitionData(const TRepetitionData& data) override;
};

// The element data window's view of the element window and of the main window's status line.
class TElementDataLink : public IElementDataNeighbours {
 public:
  explicit TElementDataLink(TKRMain& main) : main_(main) {}
  std::int32_t ElementWindowElement() override;
  bool NextRepetitionPageShown() override;
  void SetPriorityPanel(const std::string& text) override;
  void SetDatePanel(const std::string& text) override;
  void SetNavigationHint(const std::string& text) override;
  void SetStatusHint(const std::string& text) override;
  // Display mode first when the element window shows that element, then the collection changes it.
  void SetElementType(std::int32_t element, ElementType type) override;
  void EditElementParameters(std::int32_t element) override;
  void ActivateElementWindow() override;
  void ShowRepetitionHistory(std::int32_t element) override;

 private:
  TKRMain& main_;
};

// The statistics window's view of the main window: its alarm, the element window and the report.
// Random sets, subset passes, the status bar form and the layout and help commands do not exist yet; those answers stay the stand-in's (the counters are kept here).
class TStatsWindowLink : public TStandInStatsWindowNeighbours {
 public:
  explicit TStatsWindowLink(TKRMain& main) : main_(main) {}
  // The status bar window's counters (kept here too).
  void SetStatusCounters(const std::string& memorized, const std::string& outstanding) override;
  TDateTime AlarmTime() override;
  void SetAlarm(double minutes) override;
  void CancelAlarm() override;
  void ActivateElementWindow() override;
  void HideUndockedToolbars() override;
  void ShowToolbars() override;
  void GenerateStatisticsReport() override;
  void OpenWorkload() override;
  void ApplyReadingLayout() override;
  bool RandomSetCounts(std::int32_t& current, std::int32_t& initial) override;

 private:
  TKRMain& main_;
};

// The workload window's export asks the main window for its file; its day views open browsers.
class TWorkloadLink : public IWorkloadNeighbours {
 public:
  explicit TWorkloadLink(TKRMain& main) : main_(main) {}
  bool CanBrowse() override { return true; }
  void BrowseSubsetFile(const std::string& path) override;
  void BrowseOutstanding(std::int32_t first, std::int32_t last, int type) override;
  bool CanChooseFile() override { return true; }
  bool ChooseFileToSave(const std::string& folder, const std::string& name, std::string& path) override;
  void ActivateElementWindow() override;
  std::string StoredDateFormat() override;
  void StoreDateFormat(const std::string& format) override;
  std::array<int, 3> ColumnWidths(bool monthly) override;
  void StoreColumnWidths(bool monthly, const std::array<int, 3>& widths) override;
  bool StoredBounds(std::array<int, 4>& bounds) override;
  void StoreBounds(const std::array<int, 4>& bounds) override;
  void HideUndockedToolbars() override;
  void ShowToolbars() override;
  void SaveLastUsedLayout() override;

 private:
  TKRMain& main_;
};

// The text search steps the floating toolbars aside and holds the element window's deactivation lock.
class TTextSearchLink : public ITextSearchNeighbours {
 public:
  explicit TTextSearchLink(TKRMain& main) : main_(main) {}
  void HideUndockedToolbars() override;
  void ShowToolbars() override;
  bool LockDeactivation() override;
  void UnlockDeactivation(bool locked) override;
  void ElementWindowDefaultFocus() override;

 private:
  TKRMain& main_;
};

// The plan's view of the main window: its alarm and the alarm sound.
class TPlanLink : public IPlanMainWindow {
 public:
  explicit TPlanLink(TKRMain& main) : main_(main) {}
  void SetAlarm(double minutes) override;
  void PostCancelAlarm() override;
  TDateTime AlarmTime() override;
  std::string AlarmSoundFile() override;
  void SetAlarmSoundFile(const std::string& path) override;
  void HideUndockedToolbars() override;
  void ShowToolbars() override;

 private:
  TKRMain& main_;
};

// The task lists' and the task manager's view of the element window and the main window
// (kr_main_tasks.cpp). Making task elements comes with the element window's task commands.
class TTasklistLink : public ITasklistNeighbours {
 public:
  explicit TTasklistLink(TKRMain& main) : main_(main) {}
  void RefreshElementData(std::int32_t element) override;
  void RefreshStatistics() override;
  // Task elements come from the element window (kr_main_task_elements.cpp).
  bool AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description, double value,
                      double time) override;
  bool CanAddTaskElements() override;
  // A task's new description renames its element in every window that shows it.
  void SetElementTitle(TDatabase& collection, std::int32_t element, const std::string& title) override;

 private:
  TKRMain& main_;
};

// What the collection asks of the task lists when an element's type changes: the current list, its name,
// and making and clearing an element's task. The rest stays the stand-in's.
class TTaskElementLink : public TStandInElementNeighbours {
 public:
  std::int32_t CurrentTasklist() override;
  std::string TasklistName(std::int32_t tasklist) override;
  void MakeElementTask(TDatabase& collection, std::int32_t n, std::int32_t tasklist) override;
  void ClearElementTask(TDatabase& collection, std::int32_t n) override;
  std::int32_t AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t n) override;
};

class TTaskManagerLink : public ITaskManagerNeighbours {
 public:
  explicit TTaskManagerLink(TKRMain& main) : main_(main) {}
  void GoToElement(std::int32_t element) override;
  void AddToHistory(std::int32_t element) override;
  void DeleteElement(std::int32_t element) override;
  bool MemorizeElement(std::int32_t element) override;
  bool EditElementParameters(std::int32_t element) override;
  bool OpenTasklistChooser(QObject* caller, std::int32_t current) override;
  void SelectTasklist(std::int32_t member, bool go = true) override;
  bool CanBrowse() override { return true; }
  void BrowseSubsetFile(const std::string& file) override;
  // New and dismissed tasks go through the element window (kr_main_task_elements.cpp).
  bool CanAddTask() override;
  bool AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& abandoned) override;
  bool CanDismissTask() override;
  bool DismissTask(std::int32_t element) override;

 private:
  TKRMain& main_;
};

// The repetition algorithm's beep is the desktop's.
class TAlgorithmLink : public IAlgorithmNeighbours {
 public:
  void Beep() override;
};

class TWindowLinks {
 public:
  explicit TWindowLinks(TKRMain& main)
      : ElementData(main), Stats(main), Workload(main), TextSearch(main), Plan(main), Tasklist(main),
        TaskManager(main) {}
  ~TWindowLinks() { Uninstall(); }
  TWindowLinks(const TWindowLinks&) = delete;
  TWindowLinks& operator=(const TWindowLinks&) = delete;

  void Install();
  // Puts the stand-ins back (only where these links are still the installed ones).
  void Uninstall();

  TCommitLink Commit;
  TElementDataLink ElementData;
  TStatsWindowLink Stats;
  TWorkloadLink Workload;
  TTextSearchLink TextSearch;
  TPlanLink Plan;
  TTasklistLink Tasklist;
  TTaskManagerLink TaskManager;
  TTaskElementLink TaskElements;
  TAlgorithmLink Algorithm;

 private:
  bool installed_ = false;
};
