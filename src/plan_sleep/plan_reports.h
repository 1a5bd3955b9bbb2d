#pragma once
// Reports of the plan: the day as it went, its delays and the time spent per activity as HTML pages in
// "plans/reports", and the minutes per activity kept in comma-separated month and year files in
// "plans/stats/<year>". Activity texts are escaped wherever they go into a page.
#include <string>
#include <vector>

class TPlanModel;

struct TActivityRec {
  std::string Name;   // the activity's key word, as typed
  double Total = 0;   // minutes
  std::string Items;  // HTML list items of what was added
};
using TTotals = std::vector<TActivityRec>;

// Names compared without regard to case; a 256th name throws std::out_of_range.
void AddTotal(TTotals& totals, const std::string& name, const std::string& detail, double minutes);
TTotals CollectTotals(TPlanModel& plan);
void SortTotals(TTotals& totals);  // largest first

std::string ScheduleHTML(TPlanModel& plan);
std::string DelaysHTML(TPlanModel& plan);
std::string TotalsHTML(TPlanModel& plan, const TTotals& totals);
// Write one page each and open it; false when it was not written.
bool WriteScheduleHTML(TPlanModel& plan, const std::string& path);
bool WriteDelaysHTML(TPlanModel& plan, const std::string& path);
bool WriteTotalsHTML(TPlanModel& plan, const std::string& path);
// Writes the page of kind "export", "delays" or "totals" into the reports folder and opens it; the path
// written, empty when nothing was.
std::string WriteReport(TPlanModel& plan, const std::string& kind);

struct TStatistics {
  std::vector<std::string> Activities;
  std::vector<std::string> Dates;                 // one label per row; empty for a day without data
  std::vector<std::vector<double>> Values;        // [row][activity], minutes; short rows count 0
  std::vector<double> Totals;
  double Value(size_t row, size_t activity) const {
    return activity < Values[row].size() ? Values[row][activity] : 0;
  }
};

// The year, month and day of a date name "mmm dd, yyyy, ddd"; false after an error message naming the
// year, month or day that cannot be read.
bool ScheduleDateParts(const std::string& name, int& year, int& month, int& day);
// Throws std::runtime_error for a label that names no day of the month.
void ReadStatisticsFile(const std::string& path, int year, int month, TStatistics& stats);
void AddDayRow(TStatistics& stats, const std::string& label, int day, const TTotals& totals);
void ComputeActivityTotals(TStatistics& stats);
// The file's text: line by line, a point as decimal separator.
std::string StatisticsText(TStatistics& stats, bool yearFile);
// Backs the old file up into "backup" and writes; false after a message.
bool WriteStatisticsFile(const std::string& path, TStatistics& stats, bool yearFile);

// The statistics options of the totals command.
struct TPlanStatisticsOptions {
  bool ShowDailyTotals = false;
  bool UpdateMonthly = true;
  bool UpdateAnnual = true;
};
extern TPlanStatisticsOptions PlanStatisticsOptions;
// The totals command: options, totals page, month and year files.
void TotalsCommand(TPlanModel& plan);
bool UpdateMonthlyStatistics(TPlanModel& plan, const TTotals& totals);
bool UpdateAnnualStatistics(TPlanModel& plan);
