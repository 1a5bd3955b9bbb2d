#pragma once
// What the sleep window keeps and writes besides the sleep log: its settings ("sleep.ini" in the program
// folder's "sleep"), the geometry of the day rows, entering blocks by two clicks, the overlap report, the
// block length distribution, the alertness graph and the mailed copies of the sleep and learning data.
#include <cstdint>
#include <string>
#include <vector>

#include "plan_sleep/sleep_model.h"
#include "platform/clock.h"

struct TGraph;
class TDatabase;

// ---- settings ----
// The program folder's "sleep" (created when missing).
std::string SleepFolder();
struct TSleepSettings {
  std::string User;
  std::int32_t From = -1;  // analysis range; -1: the sleep log's first / last day
  std::int32_t To = -1;
};
TSleepSettings ReadSleepSettings();
void WriteSleepRange(const TSleepSettings& s);

// ---- the day rows ----
struct TSleepGeometry {
  int W = 200;   // graph width (hours 0..24 from x = 20)
  int G = 100;   // graph height (from y = 15)
  int R = 1;     // rows per page
  int rh = 1;    // row height
  std::int32_t TopDay = 1;
  // From the paint box's size and the sample text's size.
  void Compute(int boxWidth, int boxHeight, int textWidth, int textHeight);
  double HourAt(int x) const;
  std::int32_t DayAt(int y) const;
  int RowTop(std::int32_t d) const;
  int HourX(double hour) const;
  bool Inside(int x, int y) const;
};
inline constexpr const char* kSleepSampleText = "3333. MMM 33, 2003; 00:00-22:33; 22:22-23:33; 88%";

// The block between two clicks (day and hour each): added to the earlier one's day with both natural
// flags set, unless they are equal, longer than 22 hours or in conflict with a block of the log.
bool AddClickedBlock(TSleepClass& log, std::int32_t day1, double hour1, std::int32_t day2, double hour2);

// ---- the overlap report ----
// Writes the report of sleep blocks lying over learning blocks to path; with no overlap the file is
// removed. Returns the days with an overlap; -1 (after "No data available for testing") without data.
// Throws when the file cannot be written or removed (the old report then stays as it was).
int WriteOverlapReport(const TSleepClass* sleep, const TSleepClass* learning, const std::string& path,
                       TDateTime now);

// ---- pages on the graph ----
// Block lengths (minutes 1..720) on a logarithmic axis.
void FillLengthDistribution(const TSleepClass& log, TGraph& g);
void FillAlertnessGraph(const THomeostaticResult& r, double slope, double intercept, TGraph& g);
// "   Formula: Grade=exp(...)".
std::string AlertnessFormulaText(double slope, double intercept);

// ---- the homeostatic analysis of a collection ----
// Reads the collection's repetition history (closing it again on every exit); writes
// "HomeostaticDeclineInAlertness.csv" to path when it is not empty.
THomeostaticResult AnalyseHomeostaticDecline(TDatabase& db, const TSleepClass& log, double minimum,
                                             const std::string& csvPath);

// ---- mail ----
// "<user>-dd-mmm-yyyy.tim" without blanks.
std::string MailedSleepFileBase(const std::string& user, TDateTime now);
// Copies the sleep log, the repetition history and the collection's header into the temporary folder
// and hands them to the mail program; the copies stay for the mail program to read.
bool MailSleepFiles(TDatabase& db, const std::string& sleepPath, const std::string& user, TDateTime now);
// Removes the copies an earlier mailing left for the mail program.
void RemoveMailedSleepCopies(TDatabase& db, const std::string& user);
inline constexpr const char* kSleepResearchAddress = "sleep-research@korvantis.org";
