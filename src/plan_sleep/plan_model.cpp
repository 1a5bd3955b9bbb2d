/*
 * Holds the day's schedule as a grid of cells and lays the activities out between fixed start
 * times. An edited cell goes through ValidateCell, which turns the typed text into a value, asks
 * the user where a time conflicts, and calls Recompute. Recompute checks the fixed starts,
 * stretches or shrinks each segment between two of them, and then fills the derived columns. The
 * passes share ScheduleStart, ScheduleLength and ActivityCount and must run in that order, since
 * each reads cells the one before has written. Calculations use the cells' values; the texts are
 * for display and typing.
 */
#include "plan_sleep/plan_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"

namespace {

// Half a minute in hours. Cell values are rounded to thousandths of an hour, so time comparisons
// allow this much before they call two times different.
constexpr double HalfMinute = 1.0 / 120;

IPlanMainWindow StandInMainWindow;
IPlanMainWindow* InstalledMainWindow = nullptr;

const TFormatSettings& PointFormat() {
  static const TFormatSettings settings;
  return settings;
}

// The pattern gets one zero per decimal, so 2 decimals give "0.00"; none goes through WholeText
// and its rounding to even.
std::string Fixed(double x, int decimals) {
  if (decimals <= 0) return WholeText(x);
  return FormatFloat("0." + std::string(decimals, '0'), x, PointFormat());
}

// Saturates instead of overflowing: 7.5 becomes 7500, and numbers beyond about 2147483 stay at the
// 32-bit limit.
std::int32_t Thousandths(double x) {
  const double v = std::nearbyint(x * 1000);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// A number as typed: spaces around it are allowed.
bool ReadNumber(std::string text, double& value) {
  TrimCharSet(text, MakeCharSet(" "), true, true);
  // On failure the output is left untouched, so a caller's default survives an empty or unreadable
  // text.
  if (text.empty()) return false;
  double v = 0;
  if (ValReal(text, v) != 0) return false;
  value = v;
  return true;
}

// Text() returns a reference, so a cell outside the grid needs an object that outlives the call.
const std::string EmptyText;

}  // namespace

std::string WholeText(double x) {
  // Halves go to the even neighbour; adding 0.0 turns a negative zero into zero.
  return FormatFloat("0", std::nearbyint(x) + 0.0, PointFormat());
}

IPlanMainWindow& PlanMainWindow() { return InstalledMainWindow ? *InstalledMainWindow : StandInMainWindow; }
void SetPlanMainWindow(IPlanMainWindow* main) { InstalledMainWindow = main; }

// ---------------------------------------------------------------------------------------------------
// The grid

const std::vector<std::string>& TPlanModel::Headers() {
  static const std::vector<std::string> headers{"F",      "R",     "L",        "Start",    "Activity",
                                                "Length", "ActLen", "ActShift", "Total",    "OptLen",
                                                "OptStart", "OptShift", "Marg",  "Delay",    "%"};
  return headers;
}

TPlanModel::TPlanModel() {
  // The header row must exist before its texts are written, because ColumnIndex looks columns up
  // in row 0.
  SetRowCount(2);
  for (int c = 0; c < ColCount(); ++c) cells_[0][c].text = Headers()[c];
}

// Shrinking drops the cells of the rows cut off; growing adds blank rows with the full number of
// columns.
void TPlanModel::SetRowCount(int rows) {
  rows = std::max(rows, 2);
  cells_.resize(rows);
  for (auto& r : cells_) r.resize(Headers().size());
}

// The first match wins. A result of -1 reads as an empty text or 0 in Text and Value, but throws
// when a cell is written through At.
int TPlanModel::ColumnIndex(std::string_view header) const {
  for (int c = 0; c < ColCount(); ++c)
    if (cells_[0][c].text == header) return c;
  return -1;
}

const std::string& TPlanModel::Text(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return EmptyText;
  return cells_[row][col].text;
}

// Writing below the last row grows the grid, while reading there does not. Growth can move the
// rows, so a returned reference must not be kept across another write.
TPlanCell& TPlanModel::At(int col, int row) {
  if (col < 0 || col >= ColCount() || row < 0) throw std::out_of_range("Grid index out of range");
  if (row >= RowCount()) SetRowCount(row + 1);
  return cells_[row][col];
}

void TPlanModel::SetText(int col, int row, const std::string& text) { At(col, row).text = text; }

std::int32_t TPlanModel::Value(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return 0;
  return cells_[row][col].value;
}

void TPlanModel::ClearCell(int col, int row) {
  // Without this test At would grow the grid just to clear a cell that does not exist.
  if (row >= RowCount() || col < 0) return;
  At(col, row) = TPlanCell{};
}

// The text is rounded to the decimals but the value keeps thousandths: 47.368 with no decimals
// shows "47" and holds 47368, so later sums do not add up display rounding.
void TPlanModel::SetNumberCell(int col, int row, int decimals, double x) {
  TPlanCell& c = At(col, row);
  c.text = Fixed(x, decimals);
  c.value = Thousandths(x);
}

void TPlanModel::SetTimeCell(int col, int row, double hours) { StoreTimeCell(col, row, true, false, hours); }
void TPlanModel::SetDurationCell(int col, int row, double hours) { StoreTimeCell(col, row, false, false, hours); }

// The value keeps the hours unwrapped even when the text wraps, so 25.5 is stored as 25500 and
// still sorts after 23.
void TPlanModel::StoreTimeCell(int col, int row, bool wrap, bool ask, double x) {
  const double end = ScheduleStart + ScheduleLength;
  // Only a time past the end of the day raises the question. With start 7 and length 16 the day
  // ends at 23; storing 24.5 offers a length of 17.5, and any answer but yes stores 23 instead.
  if (ask && row > 1 && x > end + 0.001) {
    SetModified(true);
    const double d = x - end;
    if (AskYesNo("Increase total time to " + FormatFloat("0.###", ScheduleLength + d, PointFormat()) + "?") == mrYes) {
      ScheduleLength += d;
      LengthText = FormatFloat("0.##", ScheduleLength, PointFormat());
      if (View) View->LengthTextChanged(LengthText);
    } else {
      x = end;
    }
  }
  TPlanCell& c = At(col, row);
  c.text = HoursToTimeText(wrap, x);
  c.value = Thousandths(x);
}

void TPlanModel::InsertRow(int row) {
  // Row 0 is the header and never moves; a row past the end is appended.
  row = std::clamp(row, 1, RowCount());
  cells_.insert(cells_.begin() + row, std::vector<TPlanCell>(Headers().size()));
}

void TPlanModel::DeleteRow(int row) {
  if (row < 1 || row >= RowCount()) return;
  cells_.erase(cells_.begin() + row);
  // A blank row at the bottom replaces the deleted one, so the row count does not change.
  cells_.push_back(std::vector<TPlanCell>(Headers().size()));
}

void TPlanModel::MoveRow(int from, int to) {
  if (from < 1 || to < 1 || from >= RowCount() || to >= RowCount() || from == to) return;
  auto row = std::move(cells_[from]);
  cells_.erase(cells_.begin() + from);
  // After the erase, inserting at the target index puts the row at that final position in both
  // directions: moving 2 to 5 shifts rows 3 to 5 up by one.
  cells_.insert(cells_.begin() + to, std::move(row));
  if (to == 1) {
    // The new first row starts the day; the old first row follows freely.
    SetTimeCell(ColumnIndex("Start"), 1, ScheduleStart);
    // No recomputation is posted here, as the call at the end posts one for both changes.
    SetFixed(1, true, false);
    to = 2;
  }
  // A moved row gives up its fixed start, which belonged to its old place in the day.
  SetFixed(to, false, true);
}

void TPlanModel::SetModified(bool modified) {
  modified_ = modified;
  if (View) View->ModifiedChanged(modified);
}

void TPlanModel::Post() const {
  if (View) View->PostRecompute();
}

// ---------------------------------------------------------------------------------------------------
// Row states

bool TPlanModel::IsFixedRow(int row) const { return row == 1 || Text("F", row) == "F"; }

void TPlanModel::SetFixed(int row, bool fixed, bool post) {
  SetModified(true);
  // Row 1 carries "F" whatever is asked, since the first activity starts the day.
  SetText("F", row, fixed || row == 1 ? "F" : "-");
  if (post) Post();
}

bool TPlanModel::IsRigid(int row) const { return Text("R", row) == "R"; }

void TPlanModel::SetRigid(int row, bool rigid, bool post) {
  SetModified(true);
  SetText("R", row, rigid ? "R" : "-");
  if (post) Post();
}

// The mark counts anywhere in the text, not only at its beginning.
bool TPlanModel::IsSkipped(int col, int row) const { return Text(col, row).find(SkippedMark) != std::string::npos; }

// Not a pure query: a text with outer spaces is written back trimmed. A fixed row counts as used
// even without a text, so row 1 is never empty.
bool TPlanModel::IsEmptyRow(int row) {
  const int a = ColumnIndex("Activity");
  if (row >= RowCount()) return !IsFixedRow(row);
  std::string text = Text(a, row);
  if (TrimCharSet(text, MakeCharSet(" "), true, true)) SetText(a, row, text);
  return text.empty() && !IsFixedRow(row);
}

// ---------------------------------------------------------------------------------------------------
// Times

double TPlanModel::StartHours(int col, int row) {
  // A row below the grid stands for the end of the day.
  if (row >= RowCount()) return ScheduleStart + ScheduleLength;
  double t = CellValue(col, row);
  // A start before the day's start belongs to the next day: with ScheduleStart 7, a stored 1.5
  // becomes 25.5. The corrected time is written back, so reading a start can change the cell.
  if (row > 1 && t + HalfMinute < ScheduleStart) {
    t += 24;
    SetTimeCell(col, row, t);
  }
  return t;
}

// Reads the typed text, not the stored value: "1:30" gives 1 + 30 / 60 = 1.5, and 25.5 in a day
// starting at 7. Unreadable hours give the day's start, unreadable minutes count as 0.
double TPlanModel::ReadStartTime(int col, int row) {
  double t = ScheduleStart;
  if (row != 0) {
    std::string rest = Text(col, row), hours;
    NextToken(rest, ':', hours);
    double h = 0, m = 0;
    if (ReadNumber(hours, h)) {
      if (!ReadNumber(rest, m)) m = 0;
      t = h + m / 60;
    }
    if (t < 0) {
      t = 0;
      SetText(col, row, "00:00");
    }
    // Row 1 is exempt because its time defines the day's start and cannot lie before it.
    if (row != 1 && t + HalfMinute < ScheduleStart) t += 24;
  }
  return t;
}

// Works on the selected row and may move the time by whole days. False means the user declined,
// and the caller must then not store the time.
bool TPlanModel::CheckStartTime(double& t) {
  const int r = Row;
  const int start = ColumnIndex("Start");
  if (r > 1 && t + HalfMinute < ScheduleStart) t += 24;
  if (r > 1) {
    const double p = StartHours(start, PreviousFixedRow(r));
    // Once the last fixed start is past midnight, an earlier clock time can only mean the
    // following day: after 25.5 a typed 08:00 becomes 32 without a question.
    if (t + HalfMinute < p && p > 24 && t < 24) t += 24;
    if (t + HalfMinute < p) {
      if (AskYesNoCancelDefaultNo("Start time before the latest preceding fixed time" + std::string(CRLF) +
                                  "Current time: " + HoursToClockText(t) + CRLF + "Last fixed time: " +
                                  HoursToClockText(p) + CRLF + "Are you sure?") != mrYes)
        return false;
      while (t < p) t += 24;
    }
    const double q = StartHours(start, r - 1);
    if (t + HalfMinute < q && IsFixedRow(r - 1)) {
      if (AskYesNoCancelDefaultNo("Start time before the start of the previous activity" + std::string(CRLF) +
                                  "Current time: " + HoursToClockText(t) + CRLF + "Previous activity: " +
                                  HoursToClockText(q) + CRLF + "Are you sure?") != mrYes)
        return false;
      while (t < q) t += 24;
    }
  }
  if (r < RowCount() - 1) {
    // Only a fixed activity counts here: the free end row follows the day's length question instead.
    const int n = NextFixedRow(r);
    if (n < RowCount() && n != r && IsFixedRow(n)) {
      const double s = StartHours(start, n);
      if (!(s + HalfMinute > t)) {
        if (AskYesNoCancelDefaultNo("Start time after the start of the next fixed activity" + std::string(CRLF) +
                                    "Current time: " + HoursToClockText(t) + CRLF + "Next fixed time: " +
                                    HoursToClockText(s) + CRLF + "Are you sure?") != mrYes)
          return false;
        // The day is set to end 24 hours after the next fixed start: with start 7 and that
        // activity at 12 the length becomes 12 + 24 - 7 = 29.
        ScheduleLength = s + 24 - ScheduleStart;
        ShowInformation("Schedule length will be increased to accommodate this request" + std::string(CRLF) +
                        "New length: " + FormatFloat("0.##", ScheduleLength, PointFormat()));
      }
    }
  }
  return true;
}

void TPlanModel::ValidateCell(int col, int row) {
  const std::string& header = Text(col, 0);
  if (header == "Length") {
    std::string text = Text(col, row);
    TrimCharSet(text, MakeCharSet(" "), true, true);
    double x = 0;
    // An empty length is accepted as 0, which differs from a typed 0: that is raised to 0.1.
    if (!text.empty()) {
      std::string digits = text;
      // Everything but digits is cut from both ends, so "45 min" reads as 45. Other characters
      // between the digits still fail and give 60 after the message.
      TrimCharSet(digits, ~MakeCharSet("0123456789"), true, true);
      if (!ReadNumber(digits, x)) {
        ShowError("Wrong value: " + text);
        x = 60;
      }
      if (x < 0.1) x = 0.1;
    }
    SetNumberCell(col, row, 0, x);
    Recompute(true);
  } else if (header == "Start") {
    double t = ReadStartTime(col, row);
    if (row == 1) {
      // Only the start moves; the length stays, so the end of the day moves along.
      ScheduleStart = t;
    } else {
      // CheckStartTime looks at the selected row, so the validated row is selected for the call
      // and the selection restored whatever the answer.
      const int saved = Row;
      Row = row;
      const bool ok = CheckStartTime(t);
      Row = saved;
      if (!ok) {
        // The layout works from the cell's value rather than the typed text, and rewrites the text
        // from it without marking the plan modified.
        Recompute(false);
        return;
      }
      if (IsFixedRow(row - 1)) {
        const double previous = CellValue(col, row - 1);
        while (t + HalfMinute < previous) t += 24;
      }
    }
    StoreTimeCell(col, row, true, true, t);
    // A typed start pins the activity. Nothing is posted because Recompute follows at once.
    SetFixed(row, true, false);
    Recompute(true);
  }
}

// The row itself may be the answer; with no fixed row from there on, the argument comes back
// unchanged.
int TPlanModel::FixedRowFrom(int k) const {
  for (int i = std::max(k, 1); i < RowCount(); ++i)
    if (IsFixedRow(i)) return i;
  return k;
}

// Looks strictly after the row and falls back to the end row. From the end row it returns that row
// itself, which ends the loop in Recompute.
int TPlanModel::NextFixedRow(int a) const {
  for (int i = a + 1; i < RowCount() && i <= ActivityCount + 1; ++i)
    if (IsFixedRow(i)) return i;
  return std::max(ActivityCount + 1, a);
}

int TPlanModel::PreviousFixedRow(int r) const {
  for (int i = r - 1; i > 1; --i)
    if (IsFixedRow(i)) return i;
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// The layout

void TPlanModel::Recompute(bool markModified) {
  if (markModified) SetModified(true);
  // Must come first: it sets ActivityCount and the end row's start, which bound the segments.
  VerifyFixedTimes();
  int k = 1;
  // With 6 activities and rows 1 and 4 fixed, the segments are 1 to 4 and 4 to 7, row 7 being the
  // end row.
  for (;;) {
    const int a = FixedRowFrom(k);
    const int b = NextFixedRow(a);
    if (b <= a) break;
    UpdateSchedule(a, b);
    k = b;
  }
  // A selection beyond the activities goes back to the last one; the grid then keeps one empty row below
  // the end row.
  const int n = ActivityCount;
  if (n < Row) {
    Row = std::max(n, 1);
    SetRowCount(n + 3);
  } else {
    SetRowCount(n + 2);
  }
  // Needs the actual lengths and starts of all segments, so it cannot run inside the loop.
  ComputeRows();
  LengthText = FormatFloat("0.##", ScheduleLength, PointFormat());
  if (View) {
    View->LengthTextChanged(LengthText);
    View->GridChanged();
    View->FocusGrid();
  }
}

void TPlanModel::VerifyFixedTimes() {
  const int start = ColumnIndex("Start");
  try {
    int n = 1;
    double first = 0;
    for (int i = 1; i < RowCount(); ++i) {
      if (IsFixedRow(i)) {
        double t = StartHours(start, i);
        if (i == 1) first = t;
        // A fixed start past the end lengthens the day: start 7, length 16 and a fixed 24.5 give
        // 17.5.
        if (t - ScheduleStart > ScheduleLength) ScheduleLength = t - ScheduleStart;
        bool moved = false;
        while (t < first) {
          t += 24;
          moved = true;
        }
        if (moved) SetTimeCell(start, i, t);
      } else {
        // Free rows hold no start of their own; UpdateSchedule gives them a new one.
        ClearCell(start, i);
      }
      // Ends at the last used row, so blank rows between activities still count.
      if (!IsEmptyRow(i)) n = i;
    }
    ActivityCount = n;
    if (!IsFixedRow(n + 1)) SetTimeCell(start, n + 1, ScheduleStart + ScheduleLength);
  } catch (const std::exception&) {
    ShowError("Error verifying fixed times");
  }
}

// All three amounts are hours. Rigid 5 and free 3 in 4 hours shrink every row by 4 / 8 = 0.5.
// Rigid 2 and free 4 in 8 hours stretch only the free rows by 6 / 4 = 1.5. Rigid rows alone
// stretch to fill the time, and when nothing is requested the rows share it equally.
TPlanModel::TScale TPlanModel::ScaleFactor(double a, double r, double c) {
  if (c < r) return {1, c / (r + a)};
  if (a > 0) return {0, (c - r) / a};
  if (r > 0) return {1, c / r};
  return {2, 0};
}

// Lays out rows a to b - 1; row b only supplies the end time. Rigid 60 and free 60 and 120 minutes
// in a gap of 6 hours give a factor of 5 / 3, so the lengths become 60, 100 and 200 minutes, 360
// together.
void TPlanModel::UpdateSchedule(int a, int b) {
  if (a == b) {
    ShowError("Last=First in UpdateSchedule");
    return;
  }
  const int start = ColumnIndex("Start"), length = ColumnIndex("Length"), actLen = ColumnIndex("ActLen"),
            activity = ColumnIndex("Activity");
  const int n = ActivityCount;
  // Both ends come from the stored (rounded) start cells: the end row holds the end of the day, so a day
  // of whole hours gives its segment whole minutes.
  const double sa = StartHours(start, a);
  const double sb = StartHours(start, b);
  double rigid = 0, free = 0;
  for (int i = a; i < b; ++i) {
    if (IsSkipped(activity, i)) continue;
    (IsRigid(i) ? rigid : free) += CellValue(length, i) / 60;
  }
  double c = sb - sa;
  if (c < 0) c += 24;
  const TScale s = ScaleFactor(free, rigid, c);
  for (int i = a; i < b; ++i) {
    double x = 0;
    if (!IsSkipped(activity, i)) {
      const double requested = CellValue(length, i);
      if (s.mode == 1) x = requested * s.factor;
      else if (s.mode == 2) x = c * 60 / (b - a);
      else x = IsRigid(i) ? requested : requested * s.factor;
    }
    SetNumberCell(actLen, i, 0, x);
  }
  double t = sa;
  for (int i = a; i < b; ++i) {
    SetTimeCell(start, i, t);
    // Adds the stored length, so the starts agree with the ActLen column even after rounding.
    t += CellValue(actLen, i) / 60;
  }
  if (b == n + 1) {
    // Rounded lengths can add up to slightly more than the gap; the day then grows to hold them.
    if (t > ScheduleStart + ScheduleLength) ScheduleLength = t - ScheduleStart;
    // The time is the day's end itself, so the question in StoreTimeCell cannot come up.
    if (!IsFixedRow(b)) StoreTimeCell(start, b, true, true, ScheduleStart + ScheduleLength);
  }
}

void TPlanModel::ComputeRows() {
  const int n = ActivityCount;
  const int start = ColumnIndex("Start"), activity = ColumnIndex("Activity"), length = ColumnIndex("Length"),
            actLen = ColumnIndex("ActLen"), actShift = ColumnIndex("ActShift"), total = ColumnIndex("Total"),
            optLen = ColumnIndex("OptLen"), optStart = ColumnIndex("OptStart"), optShift = ColumnIndex("OptShift"),
            marg = ColumnIndex("Marg"), delay = ColumnIndex("Delay"), percent = ColumnIndex("%");
  const int fixedCol = ColumnIndex("F"), rigidCol = ColumnIndex("R");
  double rigid = 0, free = 0;
  for (int i = 1; i <= n; ++i) {
    // Every activity shows its marks.
    if (Text(fixedCol, i).empty() || i == 1) SetText(fixedCol, i, IsFixedRow(i) ? "F" : "-");
    if (Text(rigidCol, i).empty()) SetText(rigidCol, i, "-");
    if (!IsSkipped(activity, i)) (IsRigid(i) ? rigid : free) += CellValue(length, i) / 60;
    // The total includes the row itself; a skipped row repeats the total before it.
    SetDurationCell(total, i, rigid + free);
  }
  // The optimal lengths use one scale for the whole day, as if only the first start were fixed.
  // Comparing them with the actual ones shows what the other fixed starts cost.
  const TScale s = ScaleFactor(free, rigid, ScheduleLength);
  for (int i = 1; i <= n; ++i) {
    if (IsSkipped(activity, i)) {
      SetNumberCell(optLen, i, 0, 0);
      continue;
    }
    double v = CellValue(length, i);
    if (s.mode == 1) v = v * s.factor;
    else if (s.mode == 2) v = 60 * ScheduleLength / n;
    else if (!IsRigid(i)) v = v * s.factor;
    SetNumberCell(optLen, i, 0, v);
    // A tenth of the optimal length, kept between 2 and 10 minutes: 45 gives 4.5, 240 gives 10.
    SetNumberCell(marg, i, 0, std::clamp(v / 10, 2.0, 10.0));
  }
  double opt = ScheduleStart, act = ScheduleStart;
  for (int i = 1; i <= n; ++i) {
    SetTimeCell(optStart, i, opt);
    // Shifts are taken before the row's own length is added, so row 1 has 0.
    SetDurationCell(optShift, i, opt - ScheduleStart);
    SetDurationCell(actShift, i, act - ScheduleStart);
    opt += CellValue(optLen, i) / 60;
    act += CellValue(actLen, i) / 60;
    // Positive when the row starts later than in the optimal layout. Less than a minute counts as
    // none, and less than ten shows one decimal.
    double d = (StartHours(start, i) - StartHours(optStart, i)) * 60;
    if (std::fabs(d) < 1) d = 0;
    SetNumberCell(delay, i, d != 0 && std::fabs(d) < 10 ? 1 : 0, d);
  }
  for (int i = 1; i <= n; ++i) {
    const double l = CellValue(optLen, i), a = CellValue(actLen, i);
    double p = 0;
    // Without an optimal length there is nothing to divide by, so any actual time counts as 100.
    if (l <= 0.1) p = a <= 0.1 ? 0 : 100;
    else p = a / l * 100;
    if (p >= 999) {
      // ScheduleHTML recognises this text by its "999"; change both together.
      At(percent, i) = TPlanCell{">999", 999000};
    } else {
      SetNumberCell(percent, i, 0, p);
    }
  }
}

void TPlanModel::LengthEdited(const std::string& text) {
  double x = 0;
  if (ReadNumber(text, x) && x != ScheduleLength) {
    ScheduleLength = x;
    SetModified(true);
  }
  ScheduleLength = std::clamp(ScheduleLength, 0.3, 50.0);
  // The text stays as typed even when the length was clamped: "100" sets 50 but is rewritten only
  // by LengthAccepted.
  LengthText = text;
}

void TPlanModel::LengthAccepted() {
  LengthText = FormatFloat("0.##", ScheduleLength, PointFormat());
  if (View) View->LengthTextChanged(LengthText);
  Recompute(true);
}

double TPlanModel::TimeOfDayHours() const {
  const TDateTime now = Now();
  // The whole part of a TDateTime counts days and the fraction is the time of day, so .75 gives
  // 18.
  return (now - std::floor(now)) * 24;
}

int TPlanModel::CurrentRow(double now) const {
  if (now < ScheduleStart) now += 24;
  const int start = ColumnIndex("Start");
  for (int i = 1; i <= ActivityCount && i + 1 < RowCount(); ++i) {
    // Both bounds are shifted half a minute early, so a row starting at 9:00 is current from
    // 8:59:30 and neighbours never overlap. A row of no length is never current.
    if (now + HalfMinute > CellValue(start, i) && CellValue(start, i + 1) - HalfMinute > now) return i;
  }
  return 0;
}
