#pragma once
// The sleep model: day by day from the sleep log, the observed main sleep, a circadian mid-sleep phase
// moved by a phase-response rule, a daily drift and predicted (optimum) retirement and awakening hours.
// On it rest the propensity functions (circadian and siesta propensity, homeostatic alertness, sleep
// propensity) and the homeostatic decline scan of the repetition history.
//
// Hours are clock hours (0..24); -1 means none. Times are timeline times (day number + fraction).
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "collection/timeline.h"

struct TSleepDayModel {
  std::uint16_t Count = 0;  // days since the sleep log's first day
  double Retire = 0;         // observed main sleep
  double Wake = 0;
  double Mid = 0;            // circadian mid-sleep phase
  double Drift = 0;          // hours per day
  double PredictedRetire = 0;
  double PredictedWake = 0;
  double MidDeviation = 0;   // running average of observed minus modelled mid-sleep
  double SleepLength = 0;    // running estimate of the main sleep's length
};

// Entry d - 1 models day d of the sleep log; empty while no model was computed.
extern std::vector<TSleepDayModel> TData;
// The first day of the sleep log the model was computed from.
extern std::int32_t SleepModelFirstDay;

namespace sleep_model {
inline constexpr double ShiftIgnoreLimit = 12.0;
inline constexpr double SleepTrailingFactor = 0.81;
inline constexpr double DeviationTrailingFactor = 0.98;
inline constexpr double MaxPRCAdvance = 6.0;
inline constexpr double MaxPRCDelay = 6.0;
inline constexpr double HalfRetireDelay = 1.0;
inline constexpr double HalfRetireAdvance = 3.0;
inline constexpr double HalfWakeDelay = 3.0;
inline constexpr double HalfWakeAdvance = 3.0;
inline constexpr double MaxDailyShift = 2.0;
// Sleep blocks this close (hours) count as one sleep.
inline constexpr double JoinGap = 2.3;
}  // namespace sleep_model

// ---- hours ----
// Into 0..24 (24 stays); outside -1000..1000 or not a number: "Wrong hour ..." and 0.
double NormalizeHour(double h);
// When the two lie more than 12 hours apart, the smaller one gets 24 more.
void WrapHourPair(double& a, double& b);
void OrderHourPair(double& start, double& end);
// While one lives, "Wrong hour" is reported once only.
class TWrongHourReportOnce {
 public:
  TWrongHourReportOnce();
  ~TWrongHourReportOnce();
  TWrongHourReportOnce(const TWrongHourReportOnce&) = delete;
  TWrongHourReportOnce& operator=(const TWrongHourReportOnce&) = delete;
};

// ---- the day model ----
// The score of a candidate block against the expected mid-sleep time T (a timeline time) and the mid-sleep
// deviation s (hours): length / |(block mid - T) x 24 - s|.
double CandidateBlockScore(const TTimeBlock& block, double expected, double deviation);
// What a later day starts from: the sleep length and mid-sleep deviation the previous computation left
// for the day itself; a length of at most 1 hour gives the day before's (then 6 hours), a deviation of 0
// the day before's.
struct TDayEstimates {
  double Length = 0;
  double Deviation = 0;
};
TDayEstimates PreviousDayEstimates(const TSleepDayModel& day, const TSleepDayModel& previous);
// The mid-sleep that follows from an observed retirement and awakening against the phase m.
double PhaseResponse(double retire, double wake, double m, double length);
// Computes TData afresh from the sleep log, sorting each day's blocks in the log itself (a null log:
// "No sleep data available..." and no change).
void ComputeSleepModel(TSleepClass* log);
// True, after "Sleep optimization data not initialized", when no model exists.
bool ModelDataMissing();
// Predicted retirement and awakening of any day, extrapolated with the edge day's drift; -1 without model.
void OptimumHours(std::int32_t day, double& retire, double& wake);
// The model of day d, or null outside the computed days.
const TSleepDayModel* ModelDay(std::int32_t d);

// ---- propensities (d a day number, x an hour) ----
double CircadianMidHour(std::int32_t d);
double CircadianPropensity(std::int32_t d, double x);
double SiestaPropensity(std::int32_t d, double x);
double AlertnessDecay(double hours, double level);
double AlertnessRecovery(double hours, double level);
double Alertness(const TSleepClass& log, std::int32_t d, double x);
double SleepPropensity(const TSleepClass& log, std::int32_t d, double x);
// The predicted sleep band's next state: asleep ends below 0.55, awake ends above 0.72.
bool NextBandState(bool asleep, double propensity);

// ---- homeostatic decline ----
struct THomeostaticResult {
  std::array<double, 25> Average{};  // sum of grades during the scan, the average after it
  std::array<std::int32_t, 25> Count{};
  std::int32_t Cases = 0;
};
// One repetition as the scan needs it: the collection day's date, the hour code, grade, element, day.
struct THomeostaticRecord {
  double Date = 0;  // calendar date of the collection day
  std::uint8_t HourCode = 255;
  std::int8_t Grade = 0;
  std::uint32_t Element = 0;
  std::int16_t Day = 0;
};
// Scans the records (next gives one at a time, false at the end) against the sleep log; with csv, every
// case and the summary are written to it.
THomeostaticResult ExportHomeostaticDecline(const TSleepClass& log, double minimum,
                                          const std::function<bool(THomeostaticRecord&)>& next, std::ostream* csv);
// Grade = exp(slope x wakefulness + intercept) fitted to buckets 1..20.
void FitHomeostaticDecline(const THomeostaticResult& r, double& slope, double& intercept);
