// The plan's editing and alarm commands on the selected row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "plan_sleep/plan_model.h"

namespace {

// Edits the plan in memory around the selected row: rows are inserted, split, merged, pinned or
// cleared in the grid, and Recompute then brings the remaining times into line. Cell texts and
// values are read before a row is inserted or deleted, because row numbers shift afterwards. The
// alarm commands turn start times, held in hours that may run past 24, into minutes and hand them
// to the main window. The choice functions at the end work on plain strings: they take apart lists
// such as "{#R: 20 Walk | 40 Swim}", pick one entry, and build the list again from rows.
std::string Whole(double x) { return WholeText(x); }

std::string Cut80(const std::string& text) { return text.size() > 80 ? text.substr(0, 80) : text; }

}  // namespace

// Empties the grid down to one blank activity row. With ask, two confirmations come first and the
// plan counts as modified; loading code passes false and sets the modified flag itself. False
// means the user declined and nothing was touched.
bool TPlanModel::ClearSchedule(bool ask) {
  if (ask) {
    if (AskYesNoCancelDefaultNo("Do you want to delete all fields?") != mrYes) return false;
    if (AskYesNoCancelDefaultNo("Sure?") != mrYes) return false;
    SetModified(true);
  }
  ScheduleStart = 0;
  // Shrinking to the first entry before SetRowCount(2) discards the old cells; otherwise row 1
  // would keep its former contents.
  cells_.resize(1);
  SetRowCount(2);
  ActivityCount = 0;
  Row = 1;
  if (View) View->GridChanged();
  return true;
}

void TPlanModel::NewSchedule() {
  if (!ClearSchedule(true)) return;
  // The name "noname" makes a later SaveSchedule ask for a file instead of writing over the
  // previous plan.
  ScheduleFile = ScheduleName = "noname";
  if (View) View->ScheduleNameShown(ScheduleName);
  Recompute(true);
}

// The new row takes the selected position with length 0, so it uses no time until edited, and the
// cursor moves to its activity text.
void TPlanModel::InsertActivity() {
  InsertRow(Row);
  SetText("Length", Row, "0");
  Col = ColumnIndex("Activity");
  SetModified(true);
  Recompute(true);
}

std::string TPlanModel::CurrentActivityName() const {
  const std::string& text = Text("Activity", Row);
  return text.empty() ? "Unnamed activity" : text;
}

void TPlanModel::DeleteActivity() {
  if (AskYesNoCancel("Delete current activity" + std::string(CRLF) + "\"" + CurrentActivityName() + "\"") != mrYes)
    return;
  DeleteRow(Row);
  Recompute(true);
}

void TPlanModel::ToggleSkip() {
  const int a = ColumnIndex("Activity");
  std::string text = Text(a, Row);
  if (text.empty()) return;
  // The mark is searched for anywhere in the text, so a second call undoes the first even if the
  // user has typed something before it.
  const std::size_t at = text.find(SkippedMark);
  if (at != std::string::npos) text.erase(at, std::string(SkippedMark).size());
  else text = SkippedMark + text;
  SetText(a, Row, text);
  // A pinned start is released whichever way the toggle goes, and Recompute then places the row
  // again.
  SetFixed(Row, false, false);
  Recompute(true);
}

// Passes true as the last argument, whereas the commands that call Recompute themselves pass
// false.
void TPlanModel::ToggleFixed() { SetFixed(Row, !IsFixedRow(Row), true); }

// Takes a part number off the end: "Walk (#2)" gives base "Walk" and k 2. Text without a
// well-formed suffix comes back whole with k 1, so a first split yields parts 1 and 2.
void SplitPartNumber(const std::string& text, std::string& base, int& k) {
  base = text;
  k = 1;
  // The shortest suffix, " (#1)", has five characters.
  if (text.size() < 5 || text.back() != ')') return;
  const std::size_t open = text.rfind(" (#");
  if (open == std::string::npos) return;
  const std::string digits = text.substr(open + 3, text.size() - open - 4);
  // At most nine digits pass, which keeps std::stoi within the range of int.
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return;
  k = std::stoi(digits);
  base = text.substr(0, open);
}

// Proposes where to cut the selected activity and returns its whole length in n. If the activity
// is running, the cut is at the current minute: start 9, length 60 and now 9.25 give 15. Otherwise
// it is the middle, 30.
int TPlanModel::SplitProposal(double now, int& n) {
  double s = StartHours(ColumnIndex("Start"), Row);
  // Starts after midnight are held as hours above 24, while now is a time of day: 25.5 becomes 1.5
  // before the comparison.
  if (s > 24) s -= 24;
  // At least 2, so that both parts can have a minute and the range 1 to n - 1 is not empty.
  n = std::max(2, static_cast<int>(std::nearbyint(CellValue("Length", Row))));
  if (s <= now && now <= s + n / 60.0)
    return std::clamp(static_cast<int>(std::nearbyint((now - s) * 60)), 1, n - 1);
  return n / 2;
}

void TPlanModel::SplitActivity() {
  int n = 0;
  std::int32_t first = SplitProposal(TimeOfDayHours(), n);
  if (!GetIntValue("Length of the first sub-slot [min]:", first, 1, n - 1)) return;
  const int row = Row, length = ColumnIndex("Length"), activity = ColumnIndex("Activity");
  std::string base;
  int k = 1;
  // The name is read before the insertion. Splitting "Walk (#2)" gives "Walk (#2)" and "Walk
  // (#3)".
  SplitPartNumber(Text(activity, row), base, k);
  InsertRow(row + 1);
  SetNumberCell(length, row, 0, first);
  // The two lengths add up to n: 60 minutes cut at 15 leave 45 for the second part.
  SetNumberCell(length, row + 1, 0, n - first);
  SetText(activity, row, base + " (#" + std::to_string(k) + ")");
  SetText(activity, row + 1, base + " (#" + std::to_string(k + 1) + ")");
  SetText("F", row + 1, "-");
  Col = activity;
  Recompute(true);
}

void TPlanModel::Merge() {
  if (Row >= RowCount() - 1) {
    ShowInformation("No activity follows to merge with");
    return;
  }
  const int length = ColumnIndex("Length"), activity = ColumnIndex("Activity");
  // Both lengths and texts are copied first, since DeleteRow below removes the second row. Lengths
  // of 20 and 40 become 60.
  const double l1 = CellValue(length, Row), l2 = CellValue(length, Row + 1);
  const std::string t1 = Text(activity, Row), t2 = Text(activity, Row + 1);
  if (AskYesNoCancel("Do you want to merge activities:" + std::string(CRLF) + t1 + " (" + Whole(l1) + " min.)" +
                     CRLF + t2 + " (" + Whole(l2) + " min.)") != mrYes)
    return;
  DeleteRow(Row + 1);
  SetNumberCell(length, Row, 0, l1 + l2);
  SetText(activity, Row, t1 + " | " + t2);
  Recompute(true);
}

// Adds up the steps between successive starts from row 1 to row. A negative step means midnight
// was passed and gains 24: starts 22, 1 and 7 give 3 + 6 = 9 hours.
double TPlanModel::SpanOfStarts(int row) {
  const int start = ColumnIndex("Start");
  double span = 0;
  for (int i = 2; i <= row; ++i) {
    double step = StartHours(start, i) - StartHours(start, i - 1);
    if (step < 0) step += 24;
    span += step;
  }
  return span;
}

// Ends the day at the selected row. Yes pins its start to the current time, No keeps the start it
// has, and Cancel changes nothing.
void TPlanModel::TerminateSchedule() {
  const int answer = AskYesNoCancel("Use current time to terminate?");
  if (answer == mrCancel) return;
  const int start = ColumnIndex("Start");
  if (answer == mrYes) {
    double now = TimeOfDayHours();
    // A time earlier than the day's start belongs to the next day: with a start of 7, 1.5 becomes
    // 25.5. Row 1 is exempt because nothing comes before it.
    if (now < ScheduleStart && Row != 1) now += 24;
    StoreTimeCell(start, Row, true, true, now);
  }
  if (StartHours(start, Row) != 0) {
    SetFixed(Row, true, false);
    ScheduleLength = SpanOfStarts(Row);
    // LengthText must follow ScheduleLength, because the text is what SaveSchedule writes to the
    // file.
    LengthText = FormatFloat("0.##", ScheduleLength, TFormatSettings());
    if (View) View->LengthTextChanged(LengthText);
    const double t = CellValue(start, Row);
    // The rows after the end are pinned to the same start, so they take up no time in the plan.
    for (int i = Row + 1; i <= ActivityCount; ++i) {
      SetTimeCell(start, i, t);
      SetFixed(i, true, false);
    }
  }
  Recompute(true);
}

void TPlanModel::AdjustLengths() {
  const int length = ColumnIndex("Length"), optLen = ColumnIndex("OptLen");
  // Copies text and value together so that the two halves of the cell agree. No Recompute happens
  // here; ResetStartTimes calls it afterwards.
  for (int i = 1; i < RowCount(); ++i) At(length, i) = TPlanCell{Text(optLen, i), Value(optLen, i)};
  SetModified(true);
}

void TPlanModel::ResetStartTimes() {
  if (AskYesNo("Reset starting times?") != mrYes) return;
  const int start = ColumnIndex("Start"), optStart = ColumnIndex("OptStart");
  for (int i = 1; i < RowCount(); ++i) {
    SetText(start, i, Text(optStart, i));
    // Unpinned, so that Recompute may move the restored starts.
    SetFixed(i, false, false);
  }
  AdjustLengths();
  Recompute(true);
}

void TPlanModel::EditActivityText() {
  const int activity = ColumnIndex("Activity");
  std::string text = Text(activity, Row);
  ReplaceAll(text, LineMark, "\r\n");
  if (!InputText("Editing Plan Activity", "Activity description", text)) return;
  // The pair goes first; replacing "\n" or "\r" before it would turn one line break into two
  // marks.
  ReplaceAll(text, "\r\n", LineMark);
  ReplaceAll(text, "\n", LineMark);
  ReplaceAll(text, "\r", LineMark);
  SetText(activity, Row, text);
  SetModified(true);
}

// ---------------------------------------------------------------------------------------------------
// Alarm commands

double BeginAlarmMinutes(double nextStart, double now, double margin, bool lastRow) {
  // Minutes until the next start, less the margin: next 10.5, now 10 and margin 5 give 25. A
  // result below 1 is raised to 1, except on the last row, where 0 tells BeginActivity to cancel
  // the alarm.
  double m = std::nearbyint((nextStart - now) * 60) - margin;
  if (m < 1 && !lastRow) m = 1;
  return m >= 1 ? m : 0;
}

void TPlanModel::BeginActivity(bool alarm) {
  double t = TimeOfDayHours();
  if (!CheckStartTime(t)) return;
  const int start = ColumnIndex("Start");
  // Starting the first activity moves the start of the whole day, against which later times are
  // compared.
  if (Row == 1) ScheduleStart = t;
  StoreTimeCell(start, Row, true, true, t);
  SetFixed(Row, true, false);
  // Must come before the alarm is worked out, since it settles the start of the next row.
  Recompute(true);
  if (!alarm) return;
  // The last activity ends the day: with no time left before the end there is nothing to ring for.
  const double m =
      BeginAlarmMinutes(StartHours(start, Row + 1), t, CellValue("Marg", Row), Row >= ActivityCount);
  if (m >= 1) PlanMainWindow().SetAlarm(m);
  else PlanMainWindow().PostCancelAlarm();
}

void TPlanModel::Remind() {
  // Brought up to the plan's scale, where hours after midnight exceed 24.
  double now = TimeOfDayHours();
  while (now < ScheduleStart) now += 24;
  const int r = std::min(Row, 255), start = ColumnIndex("Start"), marg = ColumnIndex("Marg"),
            activity = ColumnIndex("Activity");
  // Minutes left until the next start less the margin; a negative value means the selected
  // activity is overdue, and the user is told before the search goes on.
  const double c = (StartHours(start, r + 1) - now) * 60 - CellValue(marg, r);
  if (c < 0)
    ShowInformation("Selected activity should have terminated " + FormatFloat("0.#", -c, TFormatSettings()) +
                    " minutes ago" + CRLF + "Activity=" + Cut80(Text(activity, r)) + CRLF +
                    "Current activity will be used to set the alarm instead");
  // Looks for the first later row that starts after now; the row before it is the activity in
  // progress.
  int q = r + 1;
  while (q <= ActivityCount + 1 && !(StartHours(start, q) > now)) ++q;
  // One minute is taken off beyond the margin. With less than a minute left, a message replaces
  // the alarm.
  const double f = (StartHours(start, q) - now) * 60 - CellValue(marg, q) - 1;
  if (f >= 1) PlanMainWindow().SetAlarm(f);
  else
    ShowInformation("The time to complete current activity is now!" + std::string(CRLF) + "Activity=" +
                    Cut80(Text(activity, q - 1)));
}

void TPlanModel::SetAlarmCommand() {
  double minutes = 5;
  if (!GetValue("Time in minutes:", minutes, 2, 0, 720)) return;
  PlanMainWindow().SetAlarm(minutes);
  const TDateTime now = Now();
  // Read back after SetAlarm, so the message shows the time the window really holds.
  const TDateTime alarm = PlanMainWindow().AlarmTime();
  // TDateTime counts in days, hence the division by the 1440 minutes of a day.
  ShowInformation("Alarm set to go off in " + FormatDateTime("n:ss", minutes / 1440) + " min." + CRLF +
                  "Now: " + FormatDateTime("h:nn:ss", now) + CRLF + "Alarm: " + FormatDateTime("h:nn:ss", alarm));
}

std::string TPlanModel::StopAlarmCaption() const {
  const TDateTime alarm = PlanMainWindow().AlarmTime();
  if (alarm == 0) return "Stop";
  const TDateTime now = Now();
  // The difference is shown without its sign, as the alarm time may already have passed.
  return "&Stop: " + FormatDateTime("hh:nn:ss", now) + "->" + FormatDateTime("hh:nn:ss", alarm) + " (" +
         FormatDateTime("hh:nn:ss", std::fabs(alarm - now)) + ")";
}

// ---------------------------------------------------------------------------------------------------
// Choice lists

std::vector<TChoice> ParseChoiceList(const std::string& text, bool& byDay, size_t limit) {
  // Splits "{#R: 20 Walk | 40 Swim}" into the pairs 20/Walk and 40/Swim; "D" in third place sets
  // byDay. Text without the "{#" opening gives an empty list, blank pieces are skipped, and one
  // choice more than limit throws.
  std::vector<TChoice> choices;
  byDay = text.size() > 2 && text[2] == 'D';
  if (text.size() < 4 || text.compare(0, 2, "{#") != 0) return choices;
  std::string_view rest(text);
  rest.remove_prefix(4);  // "{#R:" or "{#D:"
  const TCharSet trim = MakeCharSet(" |}");
  while (!rest.empty()) {
    std::string piece;
    NextToken(rest, '|', piece);
    // The closing brace is in the trimmed set, so the last piece loses it here.
    TrimCharSet(piece, trim, true, true);
    if (piece.empty()) continue;
    if (choices.size() == limit) throw std::out_of_range("More than 7 choices: " + text);
    TChoice c;
    NextToken(piece, ' ', c.length);
    TrimCharSet(piece, trim, true, true);
    c.text = piece;
    choices.push_back(c);
  }
  return choices;
}

// Wraps a weekday onto n choices: with 3, weekday 5 gives 2 and 7 gives 1. The test for n keeps
// the loop from running forever.
int WeekdayChoice(int weekday, int n) {
  if (n <= 0) return 0;
  while (weekday > n) weekday -= n;
  return weekday;
}

// Replaces a choice list in an activity line by one entry, keeping the start and taking the length
// from the entry: "60 - {#R: 20 Walk | 40 Swim}" may become "40 - Swim". A line whose third part
// is not a list is returned unchanged.
std::string ResolveChoices(const std::string& line) {
  if (line.find("{#") == std::string::npos) return line;
  std::string rest = line, length, start;
  NextToken(rest, ' ', length);
  NextToken(rest, ' ', start);
  if (rest.compare(0, 2, "{#") != 0) return line;
  bool byDay = false;
  const std::vector<TChoice> choices = ParseChoiceList(rest, byDay);
  if (choices.empty()) return line;
  const int n = static_cast<int>(choices.size());
  // Counted from 1 in both cases, hence the - 1 below.
  const int pick = byDay ? WeekdayChoice(DayOfWeekMondayFirst(Now()), n) : Random(n) + 1;
  const TChoice& c = choices[pick - 1];
  return c.length + " " + start + " " + c.text;
}

std::vector<TOptionRow> ParseOptionRows(const std::string& activityText, int maxLength, const std::string& lengthText,
                                        bool& byDay) {
  std::vector<TOptionRow> rows(OptionRowCount);
  byDay = false;
  if (activityText.empty() || activityText[0] != '{') {
    rows[0] = {activityText, lengthText};
    return rows;
  }
  // SIZE_MAX lifts the limit, so a long list does not throw; entries beyond the fixed number of
  // rows are dropped.
  const std::vector<TChoice> choices = ParseChoiceList(activityText, byDay, SIZE_MAX);
  for (size_t i = 0; i < choices.size() && i < rows.size(); ++i) {
    std::int32_t length = 0;
    std::string len = choices[i].length;
    // With a maximum of 60, "90" becomes "60"; a length that is not a number stays as typed.
    if (ValInteger(len, length) == 0 && length > maxLength) len = std::to_string(maxLength);
    rows[i] = {choices[i].text, len};
  }
  return rows;
}

// The reverse of ParseOptionRows. Several filled rows give "{#R: 20 Walk | 40 Swim}"; a single one
// gives its bare text, without braces or length.
std::string OptionsText(const std::vector<TOptionRow>& rows, bool byDay, int maxLength) {
  const int n = static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const TOptionRow& r) { return !r.text.empty(); }));
  if (n == 0) return {};
  std::string result = n > 1 ? (byDay ? "{#D:" : "{#R:") : "";
  for (const TOptionRow& r : rows) {
    if (r.text.empty()) continue;
    if (n > 1) {
      std::int32_t length = 0;
      // An unreadable length becomes the maximum here, so that a written list has a number before
      // each text.
      if (ValInteger(r.length, length) != 0 || length > maxLength) length = maxLength;
      result += " " + std::to_string(length) + " ";
    }
    std::string text = r.text;
    JoinLines(text, LineMark);
    result += text + " |";
  }
  // Removes the separator left after the last entry before the brace closes the list.
  TrimCharSet(result, MakeCharSet(" |"), false, true);
  if (n > 1) result += "}";
  return result;
}
