/*
 * Builds the texts of a workload calendar from a collection's day records and exports one CSV line
 * per day. Both grids split in two: types up to wvTopicsOnly show scheduled work, the higher ones
 * what the retention files recorded. A fill opens the files through TOpenFiles, walks its days or
 * months while adding up totals, and only then turns the totals into sum and average texts. The
 * installed IWorkloadNeighbours and WorkloadDateFormat are state shared with the surrounding
 * windows.
 */
#include "statistics/workload_calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/retention.h"
#include "collection/workload.h"
#include "components/naming.h"
#include "foundation/block_output.h"
#include "foundation/formats.h"
#include "foundation/messages.h"

namespace {

std::string F(const char* pattern, double v) { return FormatFloat(pattern, v); }
std::string I(std::int64_t v) { return std::to_string(v); }

// A format with one conversion ignores b. Longer results are cut to 63 characters plus the
// terminator, so keep patterns short.
std::string Printf(const char* format, double a, double b = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Both files must exist, since recall and consolidation are read as a pair. With ec a failing
// lookup counts as absent instead of throwing.
bool RetentionFilesPresent(TDatabase& db) {
  std::error_code ec;
  return std::filesystem::exists(RetentionFileName(db, false), ec) && std::filesystem::exists(RetentionFileName(db, true), ec);
}

// Keeps the record files open for one fill.
struct TOpenFiles {
  // An exception from the workload file leaves the constructor, and the destructor then does not
  // run. A failure in the retention files is swallowed, so the scheduled views can still be
  // filled.
  explicit TOpenFiles(TDatabase& db) : db_(db) {
    db_.OpenWorkloadFile(workload_);
    try {
      if (RetentionFilesPresent(db_)) OpenRetentionFiles(db_, retention_);
    } catch (const std::exception&) {
      retention_ = false;
    }
  }
  ~TOpenFiles() {
    CloseRetentionFiles(retention_);
    db_.CloseWorkloadFile(workload_);
  }
  TDatabase& db_;
  bool workload_ = false, retention_ = false;
};

}  // namespace

const std::array<std::string, 6>& WorkloadTypeNames() {
  // The position is the view type number: index 3 must stay the name of wvRetention.
  // WorkloadTypeOfName and WorkloadTypeColour count on the same order.
  static const std::array<std::string, 6> names{"Workload", "Items only", "Topics only",
                                                "Retention", "Repetitions", "New items"};
  return names;
}

std::int32_t WorkloadTypeColour(int type) {
  // Blue is the high byte, so 0xFFFF00 is cyan, not yellow. A type outside 0..5 gets white.
  static constexpr std::int32_t colours[6] = {0xFFFFFF, 0xFFFF00, 0x00FF00, 0xFF9191, 0x97FF97, 0xFFFF00};
  return type >= 0 && type < 6 ? colours[type] : 0xFFFFFF;
}

int WorkloadTypeOfName(const std::string& name) {
  const auto& names = WorkloadTypeNames();
  for (int i = 0; i < 6; ++i)
    if (names[std::size_t(i)] == name) return i;
  return -1;
}

const std::vector<std::pair<std::string, std::string>>& WorkloadDateFormats() {
  static const std::vector<std::pair<std::string, std::string>> formats{{"Default", "c, ddd"},
                                                                        {"Full", "mmm dd, yyyy, ddd"},
                                                                        {"Classic", "c"},
                                                                        {"Weekday", " dd - ddd"},
                                                                        {"Simple", " dd mmm"}};
  return formats;
}

std::string WorkloadDateFormatOfName(const std::string& name, const std::string& current) {
  for (const auto& [n, f] : WorkloadDateFormats())
    if (n == name) return f;
  return current;
}

// ---- the daily grid ----

namespace {

struct TDayRetention {
  double Recall = -1, Consolidation = -1;
  int Graded = 0, GradedBack = 0, All = 0, AllBack = 0, Ungraded = 0, UngradedBack = 0, New = 0, NewBack = 0;
};

// The flag false fills the recall side, true the consolidation side. The counts are passed as New,
// Graded, Ungraded, All, which is not the order in which TDayRetention declares them.
TDayRetention ReadDayRetention(TDatabase& db, std::int32_t d) {
  TDayRetention r;
  ComputeRetentionOfDay(db, false, d, r.Recall, r.New, r.Graded, r.Ungraded, r.All);
  ComputeRetentionOfDay(db, true, d, r.Consolidation, r.NewBack, r.GradedBack, r.UngradedBack, r.AllBack);
  return r;
}

// Fills one row and adds the day to t. first and last carry the range of counted rows from call to
// call; rows start at 1, so 0 in first means none yet. DailyAverageText later divides by that
// range.
void FillDayRow(TDatabase& db, int type, TDayCell& cell, std::int32_t d, int row, int& first, int& last,
                TWorkloadTotals& t, bool retentionFiles) {
  cell.Day = d;
  cell.Number = d < 1 ? std::string() : I(d) + ".";
  if (type <= wvTopicsOnly) {
    std::int32_t items = 0, topics = 0, sum = -1;
    const std::int32_t start = db.Header.LastDay;
    // Days before LastDay keep sum at -1 and show "-". With LastDay on the 10th of a 30-day month,
    // first becomes 10 and last 30, so the average runs over 21 days.
    if (d >= start) {
      sum = GetDayWorkload(db, d, items, topics);
      if (first == 0) first = row;
      last = row;
      // An empty LastDay shows "-" rather than zeros, yet its row is already counted in first and
      // last.
      if (sum == 0 && d == start) sum = -1;
    }
    if (sum < 0) {
      cell.Value = "-";
      return;
    }
    switch (type) {
      case wvWorkload: cell.Value = I(items) + "+" + I(topics), t.Total += sum; break;
      case wvItemsOnly: cell.Value = I(items), t.Total += items; break;
      default: cell.Value = I(topics), t.Total += topics;
    }
    return;
  }
  TDayRetention r;
  if (retentionFiles) r = ReadDayRetention(db, d);
  const int fresh = d >= 1 && retentionFiles ? GetNewItemsOfDay(db, d) : 0;
  // A month wholly before day 1 leaves first at 0. A month wholly in the future gets first 1 but
  // last 0, which DailyAverageText sees as an empty range.
  if (d > 0 && first == 0) first = row;
  if (d <= db.Today()) last = row;
  // Weighting by the graded count lets the -1 of a day without data drop out, as it is multiplied
  // by 0.
  t.RecallSum += r.Graded * r.Recall;
  t.ConsolidationSum += r.GradedBack * r.Consolidation;
  t.GradedByDay += r.Graded;
  t.AllByDay += r.All;
  t.GradedByPrevious += r.GradedBack;
  t.AllByPrevious += r.AllBack;
  t.NewItems += fresh;
  // The calendar's two colour scales of the percentage colours.
  if (type == wvRepetitions)
    cell.Colour = PercentTextToColor(Printf("%.0f%%", std::nearbyint((r.Recall + r.Consolidation) * 50)), 2);
  else if (type == wvRetention)
    cell.Colour = PercentTextToColor(I(r.All) + "%", 3);
  switch (type) {
    case wvRetention:
      cell.Value = "-";
      if (r.Graded > 0) cell.Value = F("0.#", r.Recall * 100);
      if (r.GradedBack > 0) cell.Value += "->" + F("0.#", r.Consolidation * 100);
      break;
    case wvRepetitions:
      // The larger of the two directions is shown. With 20 graded and 5 new by day against 22 and
      // 0 backwards, the first number is 25.
      cell.Value = r.All == 0 && r.AllBack == 0
                       ? "-"
                       : I(std::max(r.Graded + r.New, r.GradedBack + r.NewBack)) + "+" +
                             I(std::max(r.Ungraded, r.UngradedBack));
      break;
    default: cell.Value = I(fresh);
  }
}

}  // namespace

// Rows after the month's end keep the blank defaults of TDayCell. An error in a date costs only
// that date text, while an error in a row ends the loop, and the sum and average then cover the
// rows done so far.
TMonthColumn FillMonthColumn(TDatabase& db, int type, int month, int year, const std::string& dateFormat) {
  TMonthColumn c;
  c.Header = FormatDateTime("mmm yyyy", EncodeDate(year, month, 1));
  TWorkloadTotals t;
  int first = 0, last = 0;
  const bool retentionFiles = type > wvTopicsOnly && RetentionFilesPresent(db);
  const int days = DaysInMonth(year, month);
  TOpenFiles files(db);
  for (int day = 1; day <= days; ++day) {
    TDayCell& cell = c.Days[std::size_t(day - 1)];
    try {
      cell.Date = FormatDateTime(dateFormat, EncodeDate(year, month, day));
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot set date cell string", &e);
    }
    try {
      FillDayRow(db, type, cell, db.DayNumberOfDate(year, month, day), day, first, last, t, retentionFiles);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot set repetitions grid cell", &e);
      break;
    }
  }
  c.Sum = DailySumText(type, t);
  // Without a counted row there is nothing to divide by, so the text is fixed here instead of
  // passing first as 0.
  c.Average = first != 0 ? DailyAverageText(type, first, t, last) : "0";
  return c;
}

std::string DailySumText(int type, const TWorkloadTotals& t) {
  switch (type) {
    case wvRetention: return "N/A";
    // Only the by-day counts are summed here, whereas the daily average takes the larger of both
    // directions. The two texts therefore need not agree.
    case wvRepetitions: return I(t.GradedByDay) + "+" + I(t.AllByDay - t.GradedByDay);
    case wvNewItems: return I(t.NewItems);
    default: return F("0", t.Total);
  }
}

std::string DailyAverageText(int type, int firstRow, const TWorkloadTotals& t, int lastRow) {
  // Both ends count: rows 10 to 30 are 21 days. A last row before the first gives "N/A" and keeps
  // the divisions below from a zero or negative n.
  const int n = lastRow - firstRow + 1;
  if (n <= 0) return "N/A";
  switch (type) {
    case wvRetention: {
      // The mean is weighted by repetitions, not by days: 10 graded at 0.9 and 30 at 0.8 give 33 /
      // 40, shown as 82.5.
      const std::string a = t.GradedByDay == 0 ? "-" : F("0.#", t.RecallSum / t.GradedByDay * 100);
      const std::string b = t.GradedByPrevious == 0 ? "-" : F("0.#", t.ConsolidationSum / t.GradedByPrevious * 100);
      if (a == "-") return b;
      if (b == "-") return "-";
      return a + "+" + b;
    }
    case wvRepetitions:
      return F("0", double(std::max(t.GradedByDay, t.GradedByPrevious)) / n) + "+" +
             F("0", double(std::max(t.AllByDay - t.GradedByDay, t.AllByPrevious - t.GradedByPrevious)) / n);
    case wvNewItems: return F("0", double(t.NewItems) / n);
    default: return F("0.#", t.Total / n);
  }
}

// ---- the monthly grid ----

TYearBlock FillYearBlock(TDatabase& db, int type, int year) {
  TYearBlock b;
  b.Year = I(year);
  double total = 0;
  std::int32_t days = 0, months = 0;
  TMonthlyRetention sums;
  TOpenFiles files(db);
  const bool retentionFiles = type > wvTopicsOnly && RetentionFilesPresent(db);
  for (int m = 1; m <= 12; ++m) {
    TMonthCell& cell = b.Months[std::size_t(m - 1)];
    try {
      cell.Date = FormatDateTime("yyyy mmm", EncodeDate(year, m, 1));
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot set month date cell string", &e);
    }
    try {
      cell.Month = db.MonthNumberOfDay(year, m);
      cell.Number = cell.Month < 1 ? std::string() : I(cell.Month) + ".";
      if (type <= wvTopicsOnly) {
        std::int32_t n = 0, others = 0, items = 0;
        // n comes back as the divisor of the month's daily average and is also added to days for
        // the year's.
        const std::int32_t sum = GetMonthlyWorkload(db, year, m, n, others, items);
        const double value = type == wvWorkload ? sum : type == wvItemsOnly ? items : others;
        total += std::nearbyint(value);
        cell.Value = n != 0 ? F("0.#", value / n) : "0";
        // Only months with work count towards the monthly average, while days takes n from empty
        // months too.
        if (value > 0) ++months;
        days += n;
        continue;
      }
      std::int32_t n = 0;
      TMonthlyRetention r;
      if (retentionFiles) GetMonthlyRetention(db, year, m, n, r);
      switch (type) {
        case wvRetention:
          if (r.GradedRepetitions == 0) {
            cell.Value = "-";
          } else {
            // A negative sum stands for an unknown retention and shows "?". Both halves are
            // divided by GradedRepetitions, which the branch above has shown not to be 0.
            cell.Value = r.RetentionSum < 0 ? "?" : F("0.#", r.RetentionSum / r.GradedRepetitions * 100);
            cell.Value += r.BackRetentionSum < 0 ? "->?" : "->" + F("0.#", r.BackRetentionSum / r.GradedRepetitions * 100);
          }
          break;
        case wvRepetitions:
          // The fixed widths keep the plus signs of a column in line: 12 and 4 give "  12+4   ".
          cell.Value = n != 0 ? Printf("%4.0f+%-4.0f", double(r.GradedRepetitions) / n,
                                       double(r.AllRepetitions - r.GradedRepetitions) / n)
                              : "-";
          break;
        default: cell.Value = n != 0 ? Printf("%4.0f", double(r.NewItems) / n) : "-";
      }
      // Repetitions decide here for the new items view as well, so a month with repetitions but no
      // new items still lowers its monthly average.
      if (r.AllRepetitions > 0) ++months;
      days += n;
      sums.GradedRepetitions += r.GradedRepetitions;
      sums.AllRepetitions += r.AllRepetitions;
      sums.NewItems += r.NewItems;
      sums.RetentionSum += r.RetentionSum;
      sums.BackRetentionSum += r.BackRetentionSum;
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot set monthly repetitions grid cell", &e);
      // Stops at the first failing month, so one fault gives one message. The year's figures below
      // use the months already added.
      break;
    }
  }
  switch (type) {
    case wvRetention:
      b.Annual = b.Monthly = "N/A";
      b.Daily = days == 0 ? "N/A"
                : sums.GradedRepetitions == 0
                    ? "-"
                    : F("0.#", sums.RetentionSum / sums.GradedRepetitions * 100) + "->" +
                          F("0.#", sums.BackRetentionSum / sums.GradedRepetitions * 100);
      break;
    case wvRepetitions:
      b.Annual = I(sums.AllRepetitions);
      b.Monthly = months == 0 ? "0" : F("0.#", double(sums.AllRepetitions) / months);
      // The three numbers are rounded separately and may not add up: 14 graded of 28 repetitions
      // in 10 days read "1+1=3".
      b.Daily = days == 0 ? "0"
                          : F("0", double(sums.GradedRepetitions) / days) + "+" +
                                F("0", double(sums.AllRepetitions - sums.GradedRepetitions) / days) + "=" +
                                F("0", double(sums.AllRepetitions) / days);
      break;
    case wvNewItems:
      b.Annual = I(sums.NewItems);
      b.Monthly = months == 0 ? "0" : F("0.#", double(sums.NewItems) / months);
      b.Daily = days == 0 ? "0" : F("0.#", double(sums.NewItems) / days);
      break;
    default:
      b.Annual = F("0", total);
      b.Monthly = months == 0 ? "0" : F("0.#", total / months);
      b.Daily = days == 0 ? "0" : F("0.#", total / days);
  }
  return b;
}

// ---- focus ----

bool FocusDayCell(TDatabase& db, int firstMonth, int firstYear, int groups, std::int32_t d, int& group, int& row) {
  // Both results stay 0 whenever false is returned.
  group = row = 0;
  int year = 0, month = 0, day = 0;
  try {
    // The call takes year, day, month in that order; swapping the last two would still compile.
    db.DayNumberToYMD(d, year, day, month);
  } catch (const std::exception&) {
    ShowError("Error chosing the focus day");
    return false;
  }
  // The group of the day's own month: months are not 31 days long.
  const int g = (year - firstYear) * 12 + (month - firstMonth) + 1;
  // With November 2023 as first month, a day in February 2024 gives 12 - 9 + 1 = 4, the fourth
  // group.
  if (g < 1 || g > groups) return false;
  group = g;
  row = day;
  return true;
}

// ---- CSV ----

std::string WorkloadCsvHeader() {
  // The thirteen headings must stay in the order in which WorkloadCsvLine joins its fields.
  return std::string("Day,Date, Outstanding,Outstanding Items,Outstanding Topics,") +
         "Recall,Consolidation,Item Repetitions,Repetitions Done," +
         "Consolidations Cases,Back Cases,New Items,Learning Quality";
}

namespace {
// A point as decimal separator, whatever the user's format settings.
std::string CsvNumber(const char* pattern, double v) {
  // Works on a local copy, so the user's settings stay as they are. A decimal comma would split
  // the number into two fields.
  TFormatSettings s = FormatSettings();
  s.DecimalSeparator = ".";
  s.ThousandSeparator = "";
  return FormatFloat(pattern, v, s);
}

std::string CsvText(const std::string& text) {
  // Text holding a comma or quote is wrapped and its quotes doubled: 5,"a" becomes "5,""a""".
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}
}  // namespace

std::string WorkloadCsvLine(TDatabase& db, std::int32_t r) {
  std::int32_t items = 0, topics = 0, sum = 0;
  // Days before LastDay export zeros, and a negative result from GetDayWorkload is raised to 0
  // too.
  if (r >= db.Header.LastDay) sum = std::max(0, GetDayWorkload(db, r, items, topics));
  double recall = -1, consolidation = -1;
  int graded = 0, total = 0, gradedBack = 0, totalBack = 0;
  GetRetentionOfDay(db, false, r, recall, graded, total);
  GetRetentionOfDay(db, true, r, consolidation, gradedBack, totalBack);
  // A day without graded repetitions reads -0.01; without retention files the value stays -1, which the
  // file shows as such.
  const auto retention = [](double v) {
    const std::string text = CsvNumber("0.##", v);
    return text == "-0.01" ? std::string("N/A") : text;
  };
  std::string quality = "N/A";
  if (recall >= 0 || consolidation >= 0) {
    // q is the product of what each retention leaves missing; a negative retention is skipped.
    // Recall 0.9 and consolidation 0.8 leave 0.1009 x 0.2008, about 0.0203, so the quality is
    // 0.9797. The factor 0.999 keeps a perfect retention from bringing q to 0.
    double q = 1;
    if (recall >= 0) q *= 1 - 0.999 * recall;
    if (consolidation >= 0) q *= 1 - 0.999 * consolidation;
    quality = CsvNumber("0.####", 1 - q);
  }
  std::string line = I(r) + "," + CsvText(DayToDateText(r)) + "," + CsvNumber("0.000", sum) + "," + I(items) + "," +
                     I(topics) + "," + retention(recall) + "," + retention(consolidation) + "," + I(graded) + "," +
                     I(total) + "," + I(gradedBack) + "," + I(totalBack) + "," +
                     I(RetentionFilesPresent(db) ? GetNewItemsOfDay(db, r) : 0) + "," +
                     quality;
  // Today's line gets a fourteenth field that has no heading.
  if (r == db.Today()) line += ",Today";
  return line;
}

bool ExportWorkloadCsv(TDatabase& db, const std::string& path,
                       const std::function<bool(std::int32_t, std::int32_t)>& progress) {
  // Put in place only once closed: a kill half-way leaves nothing under the name.
  TBlockOutputFile out(path);
  if (!out) {
    ShowError("Cannot write " + path);
    return false;
  }
  TOpenFiles files(db);
  const std::int32_t n = LastWorkloadDay(db);
  out << WorkloadCsvHeader() << "\r\n";
  for (std::int32_t r = 1; r <= n; ++r) {
    out << WorkloadCsvLine(db, r) << "\r\n";
    // Asked after every 500th line. A stop ends the loop only: the file is still closed with the
    // lines so far, and the result is true.
    if (progress && r % 500 == 0 && !progress(r, n)) break;
  }
  out.close();
  // Checked again after closing, because buffered output may fail only then.
  if (!out) {
    ShowError("Cannot write " + path);
    return false;
  }
  return true;
}

std::string WorkloadDateFormat = "c, ddd";

namespace {
IWorkloadNeighbours standInWorkload;
IWorkloadNeighbours* installedWorkload = nullptr;
}  // namespace

std::string IWorkloadNeighbours::StoredDateFormat() { return WorkloadDateFormat; }

IWorkloadNeighbours& WorkloadNeighbours() { return installedWorkload ? *installedWorkload : standInWorkload; }
void SetWorkloadNeighbours(IWorkloadNeighbours* neighbours) { installedWorkload = neighbours; }
