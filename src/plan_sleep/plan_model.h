#pragma once
// The plan of the day without its window: the schedule grid as cells of text and value, the layout of the
// activities between fixed starts, the typed-time checks, the editing commands, the schedule files and the
// alarm decisions. The plan window (plan_sleep/ui/plan_window.h) is a view over one TPlanModel.
//
// Cells: every cell has a text and a 32-bit value (the number x 1000). Columns are found by their header
// text (row 0), never by position. Rows 1 .. ActivityCount hold the activities, row ActivityCount + 1 is the
// end row whose start is the end of the day. Times are hours after midnight of the day the schedule starts
// (01:30 of the next day is 25.5); lengths, margins and delays are minutes; shifts and totals are hours.
// Questions and reports go through the message layer; the clock through platform/clock.h.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

struct TPlanCell {
  std::string text;
  std::int32_t value = 0;
};

// What the plan needs of the main window: its alarm and the alarm sound. The shell installs its own;
// the stand-in keeps the alarm time and the sound in memory.
class IPlanMainWindow {
 public:
  virtual ~IPlanMainWindow() = default;
  virtual void SetAlarm(double minutes) { alarmTime_ = Now() + minutes / 1440.0; }
  virtual void PostCancelAlarm() { alarmTime_ = 0; }
  virtual TDateTime AlarmTime() { return alarmTime_; }
  virtual std::string AlarmSoundFile() { return sound_; }
  virtual void SetAlarmSoundFile(const std::string& path) { sound_ = path; }
  // The main window's floating toolbars step aside while the plan is active and come back when it closes.
  virtual void HideUndockedToolbars() {}
  virtual void ShowToolbars() {}

 private:
  TDateTime alarmTime_ = 0;
  std::string sound_;
};
IPlanMainWindow& PlanMainWindow();
void SetPlanMainWindow(IPlanMainWindow* main);

// What the model asks of its window; every call has a harmless default (the model alone in tests).
class IPlanView {
 public:
  virtual ~IPlanView() = default;
  virtual void ModifiedChanged(bool modified) {}      // the save button follows the mark
  virtual void PostRecompute() {}                      // the recompute message to the window
  virtual void ScheduleNameShown(const std::string& name) {}  // the combo box's text
  virtual void ScheduleListChanged() {}                // refill the combo box's list
  virtual void LengthTextChanged(const std::string& text) {}  // the length box
  virtual void GridChanged() {}                        // repaint after a change of rows
  virtual void FocusGrid() {}                          // the grid takes the keys after a recomputation
  // The save dialog in folder with a proposed name; empty when cancelled.
  virtual std::string ChooseFileToSave(const std::string& folder, const std::string& proposed) { return {}; }
};

inline constexpr const char* SkippedMark = "#Skipped: ";
inline constexpr const char* LineMark = "\xC2\xA9";  // stands for a line break of an activity text
inline constexpr const char* FileLineMark = "\xA9";  // the same mark as the schedule files hold it
// A schedule file's activity line as the grid holds it: the byte 0xA9 becomes the line mark; a line
// that is not UTF-8 otherwise was written in the Windows code page.
std::string ActivityLineFromFile(const std::string& line);
// The grid's line as the file holds it: each line mark is the byte 0xA9.
std::string ActivityLineToFile(std::string line);
// A whole number as the plan writes it: rounded to the nearest, halves to even.
std::string WholeText(double x);
inline constexpr char OptionMark = '\x01';           // starts the option list of a file line

class TPlanModel {
 public:
  TPlanModel();

  IPlanView* View = nullptr;

  // ---- the grid ----
  static const std::vector<std::string>& Headers();  // the 15 headers in their initial order
  int RowCount() const { return static_cast<int>(cells_.size()); }
  int ColCount() const { return static_cast<int>(Headers().size()); }
  void SetRowCount(int rows);  // at least 2 (the header row and one row)
  // The column whose header is the text; -1 when none.
  int ColumnIndex(std::string_view header) const;
  const std::string& Text(int col, int row) const;
  void SetText(int col, int row, const std::string& text);  // the text only
  const std::string& Text(std::string_view header, int row) const { return Text(ColumnIndex(header), row); }
  void SetText(std::string_view header, int row, const std::string& text) { SetText(ColumnIndex(header), row, text); }
  std::int32_t Value(int col, int row) const;
  // value / 1000; 0 for a cell never written.
  double CellValue(int col, int row) const { return Value(col, row) / 1000.0; }
  double CellValue(std::string_view header, int row) const { return CellValue(ColumnIndex(header), row); }
  void ClearCell(int col, int row);
  void SetNumberCell(int col, int row, int decimals, double x);
  void SetTimeCell(int col, int row, double hours);      // "hh:mm", hours wrapped below 24
  void SetDurationCell(int col, int row, double hours);  // "hh:mm" without wrapping
  void StoreTimeCell(int col, int row, bool wrap, bool ask, double x);
  void InsertRow(int row);   // cleared row at row, the rest moves down
  void DeleteRow(int row);   // the rows below move up; the grid keeps its length
  void MoveRow(int from, int to);

  // ---- fields of the plan window ----
  double ScheduleStart = 0;
  double ScheduleLength = 16;
  int ActivityCount = 0;
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  std::string LengthText = "16";
  int Row = 1, Col = 4;  // the selected cell
  std::string ScheduleFile = "none";
  std::string ScheduleName;  // the combo box's text
  // The row selected as the current activity after opening; 0 = not yet, -1 = nothing to select (no
  // schedule opened, or an empty one: the cursor stays where the user types).
  int CurrentRowSelected = -1;

  // ---- row states ----
  bool IsFixedRow(int row) const;
  void SetFixed(int row, bool fixed, bool post);
  bool IsRigid(int row) const;
  void SetRigid(int row, bool rigid, bool post);
  bool IsSkipped(int col, int row) const;
  bool IsEmptyRow(int row);

  // ---- times and the schedule ----
  double StartHours(int col, int row);
  double ReadStartTime(int col, int row);
  bool CheckStartTime(double& t);  // for the selected row
  void ValidateCell(int col, int row);
  int FixedRowFrom(int k) const;
  int NextFixedRow(int a) const;
  int PreviousFixedRow(int r) const;
  void Recompute(bool markModified);
  void VerifyFixedTimes();
  void UpdateSchedule(int a, int b);
  struct TScale {
    int mode = 0;  // 0 only the free rows, 1 all rows, 2 equal shares
    double factor = 0;
  };
  static TScale ScaleFactor(double nonRigid, double rigid, double available);
  void ComputeRows();
  // The length box: a text that reads and differs sets the length (kept within 0.3 .. 50).
  void LengthEdited(const std::string& text);
  void LengthAccepted();  // leaving the box: rewritten and recomputed

  // ---- commands on the schedule ----
  bool ClearSchedule(bool ask);
  void NewSchedule();
  void InsertActivity();
  void DeleteActivity();
  std::string CurrentActivityName() const;
  void ToggleSkip();
  void ToggleFixed();
  // Split: the proposal for the first part (minutes) of the selected row at the time of day now (hours).
  int SplitProposal(double now, int& length);
  void SplitActivity();
  void Merge();
  void TerminateSchedule();
  double SpanOfStarts(int row);
  void AdjustLengths();
  void ResetStartTimes();
  void EditActivityText();
  // Alarm commands
  void BeginActivity(bool alarm);
  void Remind();
  void SetAlarmCommand();
  // The stop item's caption while an alarm is set ("Stop" otherwise).
  std::string StopAlarmCaption() const;
  bool AutoAlarm = true;
  // The row the clock is in (0 when none): start <= now < next start.
  int CurrentRow(double nowHours) const;
  double TimeOfDayHours() const;  // now, in hours after midnight

  // ---- files ----
  static std::string DateName(TDateTime date);
  static std::string SchedulePath(const std::string& name);
  void FillScheduleList(std::vector<std::string>& names) const;
  bool ConfirmSaveChanges();
  void OpenSchedule(const std::string& name);
  void OpenChosenSchedule(const std::string& comboText);
  void LoadSchedule(const std::string& path);
  void ParseActivityLine(int row, const std::string& line, double& previous);
  std::string ActivityLine(int row);
  bool SaveSchedule(const std::string& path = {}, bool resolve = false);
  bool SaveScheduleAs();
  void Archive();
  void PasteFromDiary(const std::string& clipboardHtml);

 private:
  void Post() const;
  TPlanCell& At(int col, int row);
  std::vector<std::vector<TPlanCell>> cells_;  // [row][col]
  bool modified_ = false;
};

// ---- choice lists: "{#R: 30 Reading | 45 Writing}" (random) or "{#D: ...}" (by weekday) ----
struct TChoice {
  std::string length;  // the first word, as written
  std::string text;    // the rest
};
// The choices of a list in order; more than limit throw std::out_of_range. byDay tells the method.
std::vector<TChoice> ParseChoiceList(const std::string& text, bool& byDay, size_t limit = 7);
// The choice of weekday (Monday 1) among n, reduced by n while it exceeds n; 1-based.
int WeekdayChoice(int weekday, int n);
// A file line with its choice list resolved ("{#" absent: unchanged).
std::string ResolveChoices(const std::string& line);

// ---- the alarm of Begin: minutes ahead, 0 = stop the alarm ----
double BeginAlarmMinutes(double nextStart, double now, double margin, bool lastRow);
// The part number of " (#k)" at the end of a text: base text and k; k = 1 with the whole text otherwise.
void SplitPartNumber(const std::string& text, std::string& base, int& k);

// ---- the activity options dialog without its window: up to 7 choices of text and length ----
struct TOptionRow {
  std::string text;
  std::string length;
};
inline constexpr int OptionRowCount = 7;
// The rows shown for an activity text: a choice list's choices (lengths above maxLength lowered), or the
// plain text in row 1 with lengthText.
std::vector<TOptionRow> ParseOptionRows(const std::string& activityText, int maxLength, const std::string& lengthText,
                                        bool& byDay);
// The activity text of the rows: the one text itself, or a choice list of two or more; empty when none.
std::string OptionsText(const std::vector<TOptionRow>& rows, bool byDay, int maxLength);
