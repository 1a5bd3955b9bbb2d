#pragma once
// The statistics window without the window: its 34 rows (names, hints, value texts and colours), the
// status bar's two counters, the time rows and the in-place edits of a few header figures.
//
// Every figure marked as "primed" includes the repetition that has been graded but not committed yet
// (TDatabase::LastRepetitionFigures), so the window shows the effect of a grade at once.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "foundation/help.h"

class TDatabase;

inline constexpr int kStatisticsRows = 34;

struct TStatisticsRow {
  const char* Name;
  const char* Hint;
};

// The rows in their default order.
const std::array<TStatisticsRow, kStatisticsRows>& StatisticsRowTable();
// The row names in the user's order (a dragged row changes it for the run).
std::array<std::string, kStatisticsRows>& StatisticsRowNames();
void ResetStatisticsRowNames();

// The hint of a row: its hint text, ": " and its value; a name without an entry is its own hint, an
// empty one gives the window's general hint.
std::string StatisticsRowHint(const std::string& name, const std::string& value);

// Where the element window keeps the preview of a graded repetition (TDatabase::LastRepetitionFigures).
namespace StatisticsPreview {
inline constexpr int Memorized = 0, Pending = 1, OutstandingItems = 2, OutstandingTopics = 3, DayOutstanding = 4,
                     Drill = 5;                                      // Counts[]
inline constexpr int ForgettingIndex = 0, ItemBurden = 1, TopicBurden = 2, Lapses = 3,   // Figures[]
                     MeanRepetitions = 4, MeanInterval = 5, MeanLastRepetition = 6, MeanAFactor = 7,
                     MeanForgettingIndex = 8;
inline constexpr int LapseFlag = 0, RepetitionFlag = 1;                                 // Flags[]
}  // namespace StatisticsPreview

// What the statistics window asks of the windows around it.
struct TSubsetLearningFigures {
  bool Active = false;     // subset or branch learning in progress
  bool Branch = false;     // a branch (BranchRoot set) rather than a subset
  bool HasQueues = false;  // both the remaining and the repeated queue exist
  std::int32_t ItemsLeft = 0, TopicsLeft = 0, Repeated = 0;
  std::string Title;
};

class IStatsWindowNeighbours {
 public:
  virtual ~IStatsWindowNeighbours() = default;
  // The element set of a running random test or random learning pass: current and initial count.
  virtual bool RandomSetCounts(std::int32_t& current, std::int32_t& initial) = 0;
  virtual TSubsetLearningFigures SubsetLearning() = 0;
  // The main window's alarm time (0 none), TKRMain.SetAlarm and TKRMain.PostCancelAlarm.
  virtual TDateTime AlarmTime() = 0;
  virtual void SetAlarm(double minutes) = 0;
  virtual void CancelAlarm() = 0;
  // The status bar's MemorizedLabel and OutstandingLabel (its OutstandingBar is repainted with them).
  virtual void SetStatusCounters(const std::string& memorized, const std::string& outstanding) = 0;
  virtual void ActivateElementWindow() = 0;
  // The main window's floating toolbars step aside while a statistics tool window is the active window.
  virtual void HideUndockedToolbars() = 0;
  virtual void ShowToolbars() = 0;
  // Commands of the toolbar and the local menu.
  virtual void ApplyReadingLayout() = 0;
  virtual void ShowHelpTopic(const std::string& topic) = 0;
  virtual void GenerateStatisticsReport() = 0;
  // TKRMain.OpenWorkload: the workload window of the open collection, nothing without one.
  virtual void OpenWorkload() = 0;
};

IStatsWindowNeighbours& StatsWindowNeighbours();
// Installs the shell's implementation; null restores the stand-in.
void SetStatsWindowNeighbours(IStatsWindowNeighbours* neighbours);

// Stand-in until the main and element windows register theirs: no random set, no subset pass, an alarm kept here, no status bar, commands that do nothing. Tests derive from it.
class TStandInStatsWindowNeighbours : public IStatsWindowNeighbours {
 public:
  bool RandomSetCounts(std::int32_t&, std::int32_t&) override { return false; }
  TSubsetLearningFigures SubsetLearning() override { return {}; }
  TDateTime AlarmTime() override { return alarm; }
  void SetAlarm(double minutes) override { alarm = Now() + minutes / 1440; }
  void CancelAlarm() override { alarm = 0; }
  void SetStatusCounters(const std::string& m, const std::string& o) override {
    memorizedLabel = m;
    outstandingLabel = o;
  }
  void ActivateElementWindow() override {}
  void HideUndockedToolbars() override {}
  void ShowToolbars() override {}
  void ApplyReadingLayout() override {}
  void ShowHelpTopic(const std::string& topic) override { ::ShowHelpTopic(topic); }
  void GenerateStatisticsReport() override {}
  void OpenWorkload() override {}

  TDateTime alarm = 0;
  std::string memorizedLabel, outstandingLabel;
};

// ---- figures ----

// The value text of a row other than "Date", "Alarm" and "Time"; nothing for those and for a name
// without a figure. Throws on a failure (the refresh reports it and stops).
std::optional<std::string> StatisticsRowValue(TDatabase& db, const std::string& name);
bool IsTimeRow(const std::string& name);

// The text of the row "Subset" ("Error displaying subset learning statistics" keeps what was built).
std::string ShowSubsetLearning(TDatabase& db);
// Outstanding items + "+" + topics (+ "+" + drill), each with the preview's correction; "Error" after a
// reported failure.
std::string OutstandingCountText(TDatabase& db);

// The status bar's counters; raises the day's maximum of outstanding work when today's work grew past it.
struct TStatusBarTexts {
  std::string Memorized;
  std::string Outstanding;
};
TStatusBarTexts StatusBarTexts(TDatabase& db);

// The time rows at now. The "Time" row restarts the session (with a warning) when the clock went back
// or the session would have lasted more than 2.5 days.
std::string AlarmRowText(TDateTime alarm, TDateTime now);
std::string TimeRowText(TDatabase& db, TDateTime now);

// ---- colours and edits ----

struct TStatisticsCellStyle {
  std::int32_t Background = 0;  // 0x00BBGGRR or a system colour
  std::int32_t Text = 0;
  bool Bold = false;
};
// The style of a value cell; nothing when the grid draws it itself.
std::optional<TStatisticsCellStyle> StatisticsCellStyle(const std::string& name, const std::string& value);

// TStats.EditRowValue: the cell's text without ","; kept when it is no number, clamped to min..max; the
// cell then shows the result in fixed 3.
double EditRowValue(std::string& cell, double value, double max, double min);

enum class TStatisticsEditResult { NotEditable, Stored, AlarmChanged, NotAllowed };
// Enter on a row: stores the typed value of "Measured FI", "Average FI", "Total time", "Rep count" or
// sets the alarm ("Alarm", minutes ahead, 0 cancels); any other row is told it cannot be modified.
TStatisticsEditResult ApplyStatisticsEdit(TDatabase& db, const std::string& name, std::string& cell);
