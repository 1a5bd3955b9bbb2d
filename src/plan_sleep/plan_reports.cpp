/*
 * Turns a plan into HTML pages (schedule, delays, totals) and keeps CSV statistics per month and
 * year. Totals are collected from the activity texts and the laid-out lengths, so the plan should
 * be recomputed first. The monthly update reads the month's file, replaces the day's row and
 * writes the file back; the annual file is rebuilt from the twelve monthly ones, so the month has
 * to be updated before the year. TotalsCommand drives both and shares its choices through
 * PlanStatisticsOptions, in which a failed monthly update can cancel the annual one.
 */
#include "plan_sleep/plan_reports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/dates.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/open_external.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "plan_sleep/plan_model.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/html_replace.h"

// Set by TotalsCommand from the user's choice. UpdateMonthlyStatistics clears UpdateAnnual when
// the year would fail for the same reason.
TPlanStatisticsOptions PlanStatisticsOptions;

namespace {

// One fixed set of settings for every number written: a decimal comma would split a field of the
// CSV files in two.
const TFormatSettings& Point() {
  static const TFormatSettings settings;
  return settings;
}

std::string Num(const char* pattern, double x) { return FormatFloat(pattern, x, Point()); }

// Plan texts appear only as page text, never inside an attribute.
std::string Escaped(std::string text) {
  EscapeHTMLEntities(text);
  return text;
}

// The texts are UTF-8: without saying so a browser reads them in its own default code page.
std::string PageStart(const std::string& title) {
  return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
         "<meta name=\"GENERATOR\" content=\"Korvantis\">\n<title>" + title + "</title>\n</head>\n<body>\n";
}
const char* const PageEnd = "</body>\n</html>\n";

std::string Heading(const std::string& text) { return "<p><b><font size=\"4\">" + text + "</font> </b></p>\n"; }

std::string NameAndLength(TPlanModel& plan) {
  return Escaped(plan.ScheduleName) + " (" + Num("0.##", plan.ScheduleLength) + " h)";
}

// Spaces are not trimmed here, unlike in the model's reader. The output keeps its earlier value on
// failure, which the callers use as their default.
bool ReadsAsNumber(std::string text, double& value) {
  if (text.empty()) return false;
  double v = 0;
  if (ValReal(text, v) != 0) return false;
  value = v;
  return true;
}

std::string ActivityHTML(const std::string& text) {
  std::string html = Escaped(text);
  // The breaks go in after the escaping, which would otherwise turn their tags into visible text.
  ReplaceAll(html, LineMark, "<br>");
  TrimCharSet(html, MakeCharSet("\r\n "), true, true);
  return html;
}

// Asks again until the folder can be made; an empty result means the user cancelled.
std::string FolderOrAsk(std::string folder) {
  while (!CreateDirectoryPath(folder)) {
    if (!MessageSink().InputQuery("Schedule statistics", "Path:", folder)) return {};
  }
  return folder;
}

// A line with fewer fields than the header reads as empty in the missing columns.
std::string Field(const std::vector<std::string>& fields, size_t i) { return i < fields.size() ? fields[i] : std::string(); }

// Splits at every comma and knows no quoting. A trailing comma yields an empty last field, so
// "A,B," gives three, and an empty line gives one empty field. The carriage return is trimmed
// because lines are cut at the line feed only.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = line.find(',', from);
    fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  for (std::string& f : fields) TrimCharSet(f, MakeCharSet(" \r"), true, true);
  return fields;
}

// Finds the column by name or appends it. Rows already present are not widened;
// ComputeActivityTotals does that before anything is written.
size_t ActivityColumn(TStatistics& stats, const std::string& name) {
  for (size_t i = 0; i < stats.Activities.size(); ++i)
    if (SameText(stats.Activities[i], name)) return i;
  stats.Activities.push_back(name);
  return stats.Activities.size() - 1;
}

// The row of a day of the month (its place in the month), labelled and emptied.
std::vector<double>& DayRow(TStatistics& stats, const std::string& label, int day) {
  // Day 10 in an empty table makes ten rows, the first nine without label or values. The row index
  // is therefore always the day minus 1.
  if (stats.Values.size() < static_cast<size_t>(day)) {
    stats.Values.resize(day);
    stats.Dates.resize(day);
  }
  stats.Dates[day - 1] = label;
  std::vector<double>& values = stats.Values[day - 1];
  // Old values of the day are dropped, so running the statistics twice for a day does not count it
  // twice.
  values.assign(stats.Activities.size(), 0);
  return values;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Totals per activity

void AddTotal(TTotals& totals, const std::string& name, const std::string& detail, double minutes) {
  // Names that SameText finds equal share one record, which keeps the spelling met first.
  for (TActivityRec& r : totals) {
    if (SameText(r.Name, name)) {
      r.Total += minutes;
      // The items are finished HTML, so the detail must arrive escaped; the name stays raw until
      // TotalsHTML writes it.
      r.Items += "<li> " + Num("0.###", minutes) + " " + detail;
      return;
    }
  }
  if (totals.size() >= 255) throw std::out_of_range("Too many activities in the totals");
  totals.push_back({name, minutes, "<li> " + Num("0.###", minutes) + " " + detail});
}

// An activity text is read as a name, optionally its minutes, and extras marked "++". "Reading 30"
// books 30 minutes whatever the layout says, while plain "Reading" books the row's actual length.
// Throws when AddTotal runs out of room.
TTotals CollectTotals(TPlanModel& plan) {
  TTotals totals;
  const TCharSet words = MakeCharSet(" ,:;");
  const int last = std::min(plan.ActivityCount, 255);
  for (int row = 1; row <= last; ++row) {
    // The words are read from the raw text; only the page's detail is escaped.
    const std::string text = plan.Text("Activity", row);
    std::string rest = text, name, t;
    NextTokenBySet(rest, words, name);
    if (name.empty()) continue;
    NextTokenBySet(rest, words, t);
    double minutes = 0;
    bool read = ReadsAsNumber(t, minutes);
    // One capital letter may stand between the name and the minutes: "Reading A 30" also gives 30.
    if (!read && t.size() == 1 && t[0] >= 'A' && t[0] <= 'Z') {
      NextToken(rest, ' ', t);
      read = ReadsAsNumber(t, minutes);
    }
    if (!read) {
      minutes = plan.CellValue("ActLen", row);
      // The word was no number, so it goes back in front of the rest; otherwise "Reading ++Tea 10"
      // would lose its extra.
      rest = t + " " + rest;
    }
    if (minutes > 0) AddTotal(totals, name, Escaped(text), std::nearbyint(minutes));
    std::size_t at;
    // Each extra is booked under its own name and not taken off the activity: "Work 60 ++Email 15
    // ++Phone: 10" gives 60, 15 and 10. Every pass removes at least the "++" it found, so the loop
    // ends.
    while ((at = rest.find("++")) != std::string::npos) {
      rest.erase(0, at + 2);
      std::size_t end = rest.find_first_of(" :");
      const std::string extra = rest.substr(0, end);
      std::size_t i = end == std::string::npos ? rest.size() : end;
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == ':')) ++i;
      std::size_t j = i;
      // The number runs to the next space, control character or punctuation mark, but signs,
      // points and underscores stay part of it.
      while (j < rest.size()) {
        const unsigned char c = static_cast<unsigned char>(rest[j]);
        const bool punct = std::ispunct(c) && c != '+' && c != '-' && c != '.' && c != '_';
        if (c < 32 || c == ' ' || punct) break;
        ++j;
      }
      double number = 0;
      // An extra without a readable number is ignored, and so is a zero; a negative number is
      // booked.
      if (!extra.empty() && ReadsAsNumber(UpperCaseAscii(rest.substr(i, j - i)), number) && number != 0)
        AddTotal(totals, extra, Escaped(extra), number);
      rest.erase(0, j);
    }
  }
  return totals;
}

void SortTotals(TTotals& totals) {
  // Stable, so activities with equal totals stay in the order of the day.
  std::stable_sort(totals.begin(), totals.end(),
                   [](const TActivityRec& a, const TActivityRec& b) { return a.Total > b.Total; });
}

// ---------------------------------------------------------------------------------------------------
// Pages

std::string ScheduleHTML(TPlanModel& plan) {
  std::string page = PageStart("Korvantis Schedule: " + Escaped(plan.ScheduleName)) + Heading(NameAndLength(plan)) +
                     "<p>\n<ul type=\"circle\">\n";
  // Rows of at most 0.3 minutes are not listed where they stand. The first of a run waits here, is
  // dropped when a longer row follows, and is written only if the run reaches the end of the plan.
  std::string pending;
  for (int row = 1; row <= plan.ActivityCount; ++row) {
    // The test also trims the activity text in the plan itself.
    if (plan.IsEmptyRow(row)) continue;
    const std::string line =
        "<li>" + plan.Text("Start", row) + (plan.IsFixedRow(row) ? " - " : " . ") + ActivityHTML(plan.Text("Activity", row));
    const std::string actLen = plan.Text("ActLen", row);
    if (plan.CellValue("ActLen", row) <= 0.3) {
      if (pending.empty()) pending = line + "</li>";
      continue;
    }
    std::string tail;
    // Lengths above 0.3 that still round to "0" get a line without the note in brackets.
    if (actLen == "0") tail = "</li>";
    else if (plan.Text("%", row).find("999") != std::string::npos)
      tail = "<i><font size=\"1\"> (" + actLen + " min; unplanned)</font></i></li>";
    else
      tail = "<i><font size=\"1\"> (" + actLen + " min; " + plan.Text("%", row) + "% of " + plan.Text("OptLen", row) +
             " min)</font></i></li>";
    pending.clear();
    page += line + tail + "\n";
  }
  if (!pending.empty()) page += pending + "\n";
  return page + "</ul>\n" + PageEnd;
}

// Compares actual with requested minutes, both taken from the rounded cell texts, so the figures
// match what the grid shows.
std::string DelaysHTML(TPlanModel& plan) {
  struct TDelayRecord {
    std::string Name;
    double Delay = 0;
    std::string Length, OptLen, ActLen;
  };
  std::vector<TDelayRecord> records;
  int delayed = 0, extras = 0, lost = 0;
  for (int row = 1; row <= plan.ActivityCount; ++row) {
    TDelayRecord r{Escaped(plan.Text("Activity", row)), 0, plan.Text("Length", row), plan.Text("OptLen", row),
                   plan.Text("ActLen", row)};
    double actLen = 0, length = 0;
    ReadsAsNumber(r.ActLen, actLen);
    ReadsAsNumber(r.Length, length);
    // The tiny negative value sorts skipped rows just behind those that kept their length exactly.
    r.Delay = plan.IsSkipped(plan.ColumnIndex("Activity"), row) ? -0.01 : actLen - length;
    if (r.ActLen != "0") {
      const int d = static_cast<int>(std::nearbyint(r.Delay));
      // Time spent on a row with no requested length is an extra, not a delay. Otherwise 60
      // requested and 75 spent adds 15 to delayed, while 45 spent adds 15 to lost.
      if (r.Length == "0") extras += d;
      else if (r.Delay > 0) delayed += d;
      else lost -= d;
    }
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const TDelayRecord& a, const TDelayRecord& b) { return a.Delay > b.Delay; });
  std::string page = PageStart("Korvantis Schedule Offenders: " + Escaped(plan.ScheduleName)) +
                     Heading("Delays: " + NameAndLength(plan)) + "<p>\n<ul type=\"circle\">\n";
  for (const TDelayRecord& r : records) {
    // Rows that got no time are left out of the list, as they were of the sums.
    if (r.ActLen == "0") continue;
    // A planned activity that got its requested length to the minute.
    if (r.Length != "0" && r.OptLen != "0" && std::fabs(r.Delay) < 0.5) {
      page += "<li><b>PERFECT</b>: " + r.Name + "\n";
      continue;
    }
    page += "<li><b>" + Num("0", r.Delay) + (r.OptLen == "0" ? " min. EXTRA</b>: " : " min.</b>: ") + r.Name + " <i>(" +
            r.Length + "->" + r.ActLen + " min.)</i></li>\n";
  }
  page += "</ul>\n";
  page += "<b>Delayed: </b>\n" + HoursToClockText(delayed / 60.0) + " hours <br>\n";
  page += "<b>Extras: </b>\n" + HoursToClockText(extras / 60.0) + " hours <br>\n";
  page += "<b>Lost: </b>\n" + HoursToClockText(lost / 60.0) + " hours <br>\n";
  page += "<hr>\n<i>(exported: " + FormatDateTime("dddddd, tt", Now()) + ")</i>\n";
  return page + PageEnd;
}

std::string TotalsHTML(TPlanModel& plan, const TTotals& totals) {
  std::string page = PageStart("Korvantis Schedule Totals: " + Escaped(plan.ScheduleName)) +
                     Heading("TOTALS: " + NameAndLength(plan)) + "<p>\n<ul type=\"circle\">\n<ol><font size=\"2\">\n";
  for (const TActivityRec& t : totals) {
    if (t.Total == 0) continue;
    // The items go in as they are because AddTotal already holds them as HTML; escaping them again
    // would show the tags.
    page += "<li> " + Escaped(t.Name) + " " + Num("0.###", t.Total) + " min. (" + HoursToClockText(t.Total / 60) +
            ") <font size=\"1\"><ul> " + t.Items + "</ul></font>\n";
  }
  return page + "</font></ol>\n</ul>\n" + PageEnd;
}

namespace {
bool WritePage(const std::string& path, const std::string& page) {
  // The page is opened only once it has been written, so an old page is not shown as the new one.
  if (!WriteStringToTextFile(path, page)) return false;
  OpenURL(path);
  return true;
}
}  // namespace

bool WriteScheduleHTML(TPlanModel& plan, const std::string& path) {
  // Only this page asks before replacing a file; the delays and totals pages overwrite theirs.
  return ConfirmReplaceFile(path, "", "schedule") && WritePage(path, ScheduleHTML(plan));
}

bool WriteDelaysHTML(TPlanModel& plan, const std::string& path) { return WritePage(path, DelaysHTML(plan)); }

bool WriteTotalsHTML(TPlanModel& plan, const std::string& path) {
  TTotals totals = CollectTotals(plan);
  SortTotals(totals);
  return WritePage(path, TotalsHTML(plan, totals));
}

// Any kind other than "export" and "delays" writes the totals. The result is the page's path, or
// empty when the folder could not be made or the page was not written.
std::string WriteReport(TPlanModel& plan, const std::string& kind) {
  const std::string folder = JoinPath(PlansFolder(), "reports");
  if (!CreateDirectoryPath(folder)) return {};
  // Pages are named after the schedule file, not after the name shown in the combo box.
  const std::string name = ChangeFileExt(ExtractFileName(plan.ScheduleFile), "");
  std::string path;
  bool written = false;
  if (kind == "export") {
    path = JoinPath(folder, name + ".htm");
    written = WriteScheduleHTML(plan, path);
  } else if (kind == "delays") {
    path = JoinPath(folder, "Delay " + name + ".htm");
    written = WriteDelaysHTML(plan, path);
  } else {
    path = JoinPath(folder, "Totals " + name + ".htm");
    written = WriteTotalsHTML(plan, path);
  }
  return written ? path : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Statistics files

// The month in the names of the statistics files: fixed, so that the files are found whatever the
// user's language.
static std::string StatisticsMonthName(int month) { return TFormatSettings().ShortMonthNames[std::size_t(month - 1)]; }

// Expects the month in characters 1 to 3, the day in 5 and 6 and the year in 9 to 12, as in "Mar
// 05, 2021". The year and month are read first because the day is checked against the length of
// that month. Each failure shows its own message.
bool ScheduleDateParts(const std::string& name, int& year, int& month, int& day) {
  const std::string y = name.size() >= 12 ? name.substr(8, 4) : std::string();
  std::int32_t v = 0;
  if (y.empty() || ValInteger(y, v) != 0 || v < 1980 || v > 2100) {
    ShowError("Cannot determine the year: \"" + y + "\"");
    return false;
  }
  year = v;
  const std::string m = name.substr(0, 3);
  // Daily plans are named with the English month (DateName); a name given in the user's language is
  // read too.
  const auto& english = TFormatSettings().ShortMonthNames;
  const auto at = std::find_if(english.begin(), english.end(), [&](const std::string& n) { return SameText(n, m); });
  month = at != english.end() ? int(at - english.begin()) + 1 : MonthFromText(m);
  if (month < 1) {
    ShowError("Cannot determine the month: \"" + m + "\"");
    return false;
  }
  const std::string d = name.size() >= 6 ? name.substr(4, 2) : std::string();
  // The day places the row in the month file: a day the month does not have names no date.
  if (d.empty() || ValInteger(d, v) != 0 || v < 1 || v > DaysInMonth(year, month)) {
    ShowError("Cannot determine the day of the month: \"" + d + "\"");
    return false;
  }
  day = v;
  return true;
}

namespace {

// A month's statistics are a row a day: a file far longer is no statistics file (a sparse or planted
// one) and is refused before it costs its size.
constexpr std::size_t kMostStatisticsBytes = std::size_t(1) << 20;
// The text of a file quoted in a message.
constexpr std::size_t kMostQuotedBytes = 100;

std::string QuotedText(const std::string& text) {
  return text.size() <= kMostQuotedBytes ? text : std::string(Utf8Prefix(text, kMostQuotedBytes)) + "...";
}

std::string StatisticsFileText(const std::string& path) {
  std::optional<std::string> text = ReadSmallFile(path, kMostStatisticsBytes);
  if (text) return std::move(*text);
  // Taken at once, before another call can overwrite it.
  const int err = errno;
  if (err == EFBIG)
    throw std::runtime_error("This is no statistics file: it holds more than " +
                             std::to_string(kMostStatisticsBytes >> 20) + " MB\r\n" + path);
  throw std::runtime_error("Cannot read " + path + ": " + FileErrorText(err));
}

}  // namespace

// Replaces whatever the statistics held. A missing file leaves them empty, so the first day of a
// month needs no special case; an unreadable or oversized file or a foreign date throws.
void ReadStatisticsFile(const std::string& path, int year, int month, TStatistics& stats) {
  stats = TStatistics{};
  if (!IsExistingFile(path)) return;
  std::vector<std::string> lines;
  std::string text = StatisticsFileText(path), line;
  std::string_view rest(text);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    line = std::string(rest.substr(0, eol));
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    const std::vector<std::string> fields = SplitCsv(line);
    if (first) {
      first = false;
      // The header ends at its first empty field, which the trailing comma written by
      // StatisticsText produces.
      for (size_t i = 0; i < fields.size() && !fields[i].empty(); ++i)
        if (fields[i] != "Date") stats.Activities.push_back(fields[i]);
      continue;
    }
    const std::string label = Field(fields, 0);
    // The averages are computed anew at each write, so their line is not data; blank lines and
    // days without a label are passed over too.
    if (label.empty() || label == "Average") continue;
    int day = 0;
    // Rows written under the user's month names or the fixed ones.
    for (int d = 1; d <= DaysInMonth(year, month); ++d)
      if (SameText(FormatDateTime("dd.mmm.yy", EncodeDate(year, month, d), TFormatSettings()), label) ||
          SameText(FormatDateTime("dd.mmm.yy", EncodeDate(year, month, d)), label))
        day = d;
    // Only dates of the given month match, so a row from another month stops the reading instead
    // of landing on a wrong day.
    if (day == 0) throw std::runtime_error("Wrong date in " + path + ": " + QuotedText(label));
    std::vector<double>& values = DayRow(stats, label, day);
    for (size_t i = 0; i < stats.Activities.size(); ++i) {
      double v = 0;
      // Field 0 is the date, so activity i is in field i + 1. An empty or unreadable field keeps
      // the 0 set by DayRow.
      if (ReadsAsNumber(Field(fields, i + 1), v)) values[i] = v;
    }
  }
}

void AddDayRow(TStatistics& stats, const std::string& label, int day, const TTotals& totals) {
  std::vector<double>& values = DayRow(stats, label, day);
  for (const TActivityRec& t : totals) {
    if (t.Total == 0) continue;
    const size_t col = ActivityColumn(stats, t.Name);
    // A new activity widens only this day's row. The reference stays valid meanwhile, as
    // ActivityColumn changes the names and not the rows.
    if (values.size() <= col) values.resize(col + 1, 0);
    values[col] = t.Total;
  }
}

// Also brings every row to the full width, which rows made before an activity was added do not
// have.
void ComputeActivityTotals(TStatistics& stats) {
  stats.Totals.assign(stats.Activities.size(), 0);
  for (auto& row : stats.Values) {
    row.resize(stats.Activities.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) stats.Totals[i] += row[i];
  }
}

std::string StatisticsText(TStatistics& stats, bool yearFile) {
  ComputeActivityTotals(stats);
  // Largest total first, the rows' values moving with their activity.
  std::vector<size_t> order(stats.Activities.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return stats.Totals[a] > stats.Totals[b]; });
  // Activities without time get no column. Sorting has put the positive totals first, so these are
  // the leading entries of the order and the monthly blocks, which use the whole order, still line
  // up with the header.
  std::vector<size_t> written;
  for (size_t i : order)
    if (stats.Totals[i] > 0) written.push_back(i);
  std::string out = "Date,";
  for (size_t i : written) out += stats.Activities[i] + ",";
  out += "\n";
  const size_t rows = stats.Values.size();
  if (rows > 0) {
    out += "Average,";
    for (size_t i : written) out += Num("0.00", stats.Totals[i] / rows) + ",";
    out += "\n\n";
  }
  if (yearFile) {
    // Indexed by month 1 to 12; entry 0 stays unused.
    std::vector<std::vector<double>> sums(13, std::vector<double>(stats.Activities.size(), 0));
    std::vector<int> counts(13, 0);
    int lastMonth = 0;
    for (size_t r = 0; r < rows; ++r) {
      const std::string& label = stats.Dates[r];
      // A label such as "05.Mar.21" has its month in characters 4 to 6. Rows without a label give
      // 0 and count for no month.
      const int m = label.size() >= 6 ? MonthFromText(label.substr(3, 3)) : 0;
      if (m == 0) continue;
      lastMonth = std::max(lastMonth, m);
      ++counts[m];
      for (size_t i = 0; i < stats.Activities.size(); ++i) sums[m][i] += stats.Value(r, i);
    }
    out += "=====,MONTHLY AVERAGES (minutes)\n";
    // Stops at the last month with data; an empty month before it keeps its line, filled with
    // dashes.
    for (int m = 1; m <= lastMonth; ++m) {
      out += (counts[m] ? MonthShortName(m) : std::string()) + ",";
      for (size_t i : order) {
        // A month without rows has no average.
        const double a = counts[m] ? sums[m][i] / counts[m] : 0;
        // Larger averages show fewer decimals: 75.4 gives "75", 12.34 gives "12.3" and 3.456 gives
        // "3.46".
        out += (a < 0.001 ? std::string("-") : a >= 60 ? Num("0", a) : a >= 10 ? Num("0.0", a) : Num("0.00", a)) + ",";
      }
      out += "\n";
    }
    out += "\n=====,MONTHLY TOTALS (hours)\n";
    for (int m = 1; m <= lastMonth; ++m) {
      out += (counts[m] ? MonthShortName(m) : std::string()) + ",";
      for (size_t i : order) {
        const double s = sums[m][i];
        // Sums are minutes and shown as hours: 90 gives "1.50", while 150 gives "2.5" because two
        // hours and more need one decimal only.
        out += (s == 0 ? std::string("-") : Num(s >= 120 ? "0.0" : "0.00", s / 60)) + ",";
      }
      out += "\n";
    }
    out += "\n";
  }
  for (size_t r = 0; r < rows; ++r) {
    // Days without statistics are written with an empty label; reading skips them, and DayRow
    // makes their places again.
    out += stats.Dates[r] + ",";
    for (size_t i : written) out += Num("0.##", stats.Value(r, i)) + ",";
    out += "\n";
  }
  return out;
}

bool WriteStatisticsFile(const std::string& path, TStatistics& stats, bool yearFile) {
  if (IsExistingFile(path)) {
    const std::string backup = JoinPath(ExtractFileDir(path), "backup");
    // Without a backup of the old file nothing is written. This failure shows no message here,
    // unlike a failed write below.
    if (!CreateDirectoryPath(backup) || !CopyFileTo(path, JoinPath(backup, ExtractFileName(path)))) return false;
  }
  try {
    WriteFileAtomically(path, StatisticsText(stats, yearFile));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write to: " + path, &e);
    return false;
  }
  return true;
}

bool UpdateMonthlyStatistics(TPlanModel& plan, const TTotals& totals) {
  int year = 0, month = 0, day = 0;
  if (!ScheduleDateParts(plan.ScheduleName, year, month, day)) {
    // The annual update reads the date from the same name and would only repeat the message.
    PlanStatisticsOptions.UpdateAnnual = false;
    return false;
  }
  // Reorders the name into the label ReadStatisticsFile accepts: "Mar 05, 2021" becomes
  // "05.Mar.21".
  const std::string label = plan.ScheduleName.substr(4, 2) + "." + plan.ScheduleName.substr(0, 3) + "." +
                            plan.ScheduleName.substr(10, 2);
  const std::string folder = FolderOrAsk(JoinPath(PlansFolder(), "stats/" + std::to_string(year)));
  if (folder.empty()) return false;
  // UpdateAnnualStatistics builds the same file name; change both together.
  const std::string file = JoinPath(folder, std::to_string(year) + " " + StatisticsMonthName(month) + ".csv");
  TStatistics stats;
  try {
    ReadStatisticsFile(file, year, month, stats);
  } catch (const std::exception& e) {
    // The year's totals read the same file: one message for it.
    PlanStatisticsOptions.UpdateAnnual = false;
    ShowErrorWithException("Monthly statistics have not been updated", &e);
    return false;
  }
  AddDayRow(stats, label, day, totals);
  if (!WriteStatisticsFile(file, stats, false)) {
    ShowInformation("Monthly statistics have not been updated");
    return false;
  }
  return true;
}

bool UpdateAnnualStatistics(TPlanModel& plan) {
  int year = 0, month = 0, day = 0;
  if (!ScheduleDateParts(plan.ScheduleName, year, month, day)) return false;
  const std::string folder = FolderOrAsk(JoinPath(PlansFolder(), "stats/" + std::to_string(year)));
  if (folder.empty()) return false;
  TStatistics annual;
  try {
    // The year is summed afresh from the monthly files, and the old annual file is never read, so
    // a corrected month shows up without further work. Missing months add nothing.
    for (int m = 1; m <= 12; ++m) {
      TStatistics monthly;
      ReadStatisticsFile(JoinPath(folder, std::to_string(year) + " " + StatisticsMonthName(m) + ".csv"), year, m, monthly);
      std::vector<size_t> columns;
      // Maps each of the month's columns to the annual one of the same activity, as every file has
      // its own column order.
      for (const std::string& name : monthly.Activities) columns.push_back(ActivityColumn(annual, name));
      for (size_t r = 0; r < monthly.Values.size(); ++r) {
        // Sized after the month's activities have joined the annual list, so each mapped column
        // fits. Rows of earlier months may be shorter until StatisticsText widens them.
        std::vector<double> values(annual.Activities.size(), 0);
        for (size_t i = 0; i < columns.size(); ++i) values[columns[i]] = monthly.Value(r, i);
        annual.Values.push_back(values);
        annual.Dates.push_back(monthly.Dates[r]);
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Annual statistics have not been updated", &e);
    return false;
  }
  const std::string file = JoinPath(folder, std::to_string(year) + " Year Totals.csv");
  if (!WriteStatisticsFile(file, annual, true)) return false;
  OpenURL(file);
  return true;
}

void TotalsCommand(TPlanModel& plan) {
  std::string result;
  ChooseCheckedLetters("Choose statistics options:", "dMa",
                       {"Display daily totals", "Monthly statistics update", "Annual statistics update"}, result);
  // A capital letter means the option is on, a small one that it is off. Too short an answer or
  // one with nothing switched on ends the command.
  if (result.size() < 3 || !std::any_of(result.begin(), result.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return;
  PlanStatisticsOptions.ShowDailyTotals = result[0] == 'D';
  PlanStatisticsOptions.UpdateMonthly = result[1] == 'M';
  PlanStatisticsOptions.UpdateAnnual = result[2] == 'A';
  TTotals totals;
  try {
    totals = CollectTotals(plan);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot collect the totals", &e);
    return;
  }
  SortTotals(totals);
  // The page collects its totals again by itself; those gathered above serve the statistics files.
  if (PlanStatisticsOptions.ShowDailyTotals) WriteReport(plan, "totals");
  // The month is updated even when only the year was chosen, because the annual figures come from
  // the monthly files.
  if (PlanStatisticsOptions.UpdateMonthly || PlanStatisticsOptions.UpdateAnnual) {
    UpdateMonthlyStatistics(plan, totals);
    // Tested again on purpose: the monthly update may have cleared the flag.
    if (PlanStatisticsOptions.UpdateAnnual) UpdateAnnualStatistics(plan);
  }
}
