// The sleep model of the sleep log: observed main sleep, phase response, drift and predictions.
#include "plan_sleep/sleep_model.h"
#include "plan_sleep/program_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/formats.h"
#include "foundation/messages.h"

using namespace sleep_model;

// Entry d - 1 belongs to day d of the log. Entries before SleepModelFirstDay exist but are not
// computed, so reads go through ModelDay or apply the same lower bound.
std::vector<TSleepDayModel> TData;
std::int32_t SleepModelFirstDay = 0;

// Runs before the day's own values are recomputed, so day still holds the results of an earlier
// computation. Those win; a length of at most 1 hour or a deviation of 0 counts as unset and falls
// back to the previous day, the length finally to 6 hours.
TDayEstimates PreviousDayEstimates(const TSleepDayModel& day, const TSleepDayModel& previous) {
  TDayEstimates e;
  e.Length = day.SleepLength;
  if (e.Length <= 1) e.Length = previous.SleepLength;
  if (e.Length <= 1) e.Length = 6.0;
  e.Deviation = day.MidDeviation != 0 ? day.MidDeviation : previous.MidDeviation;
  return e;
}

namespace {
// Nesting depth of the TWrongHourReportOnce scopes. Only the outermost one clears the reported
// flag, so an inner scope cannot make the message appear again.
int reportOnceDepth = 0;
bool wrongHourReported = false;

// Candidate blocks of day d: its own, the previous day's late ones, the next day's early ones, joined.
TSleepDay CandidateBlocks(const TSleepClass& log, std::int32_t d) {
  // A copy, so that joining neighbours' blocks and merging close ones leaves the log unchanged.
  TSleepDay list = log.Days[std::size_t(d - 1)];
  log.AddPreviousDayTail(list, d);
  log.AddNextDayHead(list, d);
  SortBlockList(list);
  MergeCloseBlocks(list, JoinGap);
  return list;
}

double Hours(const TTimeBlock& b) { return (double(b.End) - double(b.Start)) * 24; }

bool HoldsBlockLongerThan(const TSleepDay& list, double hours) {
  return std::any_of(list.begin(), list.end(), [&](const TTimeBlock& b) { return Hours(b) > hours; });
}

// Starts the chain: with no earlier day to predict from, the longest block above 1.3 hours sets
// the phase. Retiring at 23 and waking at 7 becomes 23 and 31, giving length 8 and Mid 27,
// normalized to 3.
void ObserveFirstDaySleep(const TSleepClass& log, std::int32_t d, double& retire, double& wake, double& length,
                          TSleepDayModel& day) {
  retire = wake = -1;
  length = 0;
  TSleepDay list;
  if (!log.NoSuchDay(d)) list = CandidateBlocks(log, d);
  if (!list.empty()) {
    // Sleep reaching into other days counts only when the day keeps a real sleep without it.
    TSleepDay copy = list;
    std::erase_if(copy, [&](const TTimeBlock& b) { return std::trunc(double(b.End)) < d; });
    if (HoldsBlockLongerThan(copy, 2)) list = copy;
    copy = list;
    std::erase_if(copy, [&](const TTimeBlock& b) { return std::trunc(double(b.Start)) > d; });
    if (HoldsBlockLongerThan(copy, 2)) list = copy;
    const std::int32_t main = LongestBlock(list);
    if (main > 0 && BlockHours(list, main) > 1.3) {
      retire = HourOfDay(list[std::size_t(main - 1)].Start);
      wake = HourOfDay(list[std::size_t(main - 1)].End);
    }
  }
  WrapHourPair(retire, wake);
  length = wake - retire;
  day.Mid = NormalizeHour(retire + length / 2);
  day.Count = 0;
}

// Predicts today's mid-sleep from the previous one (m) plus the usual deviation, picks the block
// that fits it best, and lets PhaseResponse move m towards that block.
void FollowCircadianPhase(const TSleepClass& log, std::int32_t d, double m, const TSleepDayModel& previous,
                          TSleepDayModel& day, double& retire, double& wake) {
  retire = wake = -1;
  day.Count = std::uint16_t(previous.Count + 1);
  day.Mid = -1;
  if (log.NoSuchDay(d)) return;
  const TSleepDay list = CandidateBlocks(log, d);
  if (list.empty()) return;
  const TDayEstimates estimates = PreviousDayEstimates(day, previous);
  const double s = estimates.Deviation;
  // Block times are in days, hence the division: day 10 with m = 3 and s = 0.6 expects mid-sleep
  // at 10.15.
  const double expected = d + (m + s) / 24;
  const TTimeBlock* c = nullptr;
  const TTimeBlock* g = nullptr;
  // Searched backwards for the latest block starting by the expected time; the loop below takes
  // the earliest one ending after it. A block spanning that time can be found by both, and then no
  // scoring is needed.
  for (auto it = list.rbegin(); it != list.rend() && !c; ++it)
    if (Hours(*it) >= 1.6 && it->Start <= expected) c = &*it;
  for (const TTimeBlock& b : list)
    if (!g && Hours(b) >= 1.6 && b.End >= expected) g = &b;
  day.Mid = m + s;
  if (!c && !g) {
    retire = wake = -1 + s;
    return;
  }
  const TTimeBlock* taken = c ? c : g;
  const bool both = c && g && c != g;
  if (both) taken = CandidateBlockScore(*c, expected, s) > CandidateBlockScore(*g, expected, s) ? c : g;
  retire = HourOfDay(taken->Start);
  wake = HourOfDay(taken->End);
  // The taken block's own length replaces the estimate.
  double length = wake - retire;
  // Sleep across midnight: 7 - 23 = -16 becomes 8 hours.
  if (length < 0) length += 24;
  if (both) WrapHourPair(retire, wake);
  day.Mid = NormalizeHour(PhaseResponse(retire, wake, m, length));
}

// Blends the observed hours with R and W, the previous prediction moved on by its drift. The
// previous day must already have its prediction and drift, so days are handled in ascending order.
void PredictRetireAndWake(std::int32_t index, TSleepDayModel& day, const TSleepDayModel* previous) {
  double r = day.Retire, w = day.Wake;
  if (previous && previous->PredictedRetire >= 0 && previous->PredictedWake >= 0) {
    double R = NormalizeHour(previous->PredictedRetire + previous->Drift);
    double W = NormalizeHour(previous->PredictedWake + previous->Drift);
    if (r < 0) r = R;
    if (w < 0) w = W;
    WrapHourPair(r, w);
    WrapHourPair(R, W);
    // Brings both hours to the same side of midnight before averaging: 23.5 and 0.5 become 23.5
    // and 24.5, where a plain mean would land near noon.
    WrapHourPair(R, r);
    WrapHourPair(W, w);
    // The observed hour keeps at least 0.9 of the weight: a difference of 1 hour gives 1/2, raised
    // to 0.9.
    const double a = std::max(1 / (std::fabs(r - R) + 1), 0.9);
    r = r * a + (1 - a) * R;
    const double b = std::max(1 / (std::fabs(w - W) + 1), 0.9);
    w = w * b + (1 - b) * W;
    WrapHourPair(r, w);
    const double length = NormalizeHour(w - r);
    const double j = std::max(1 / (std::fabs(length - previous->SleepLength) + 1), 0.6);
    r = r * j + (1 - j) * R;
    w = w * j + (1 - j) * W;
    // Trust in the running prediction grows with the day count: 0 at Count 0, 0.5 at 1, and 0.8
    // from 4 on.
    const double o = std::min(1 - 1.0 / (day.Count + 1), 0.8);
    r = R * o + (1 - o) * r;
    w = W * o + (1 - o) * w;
    r = NormalizeHour(r);
    w = NormalizeHour(w);
  }
  day.PredictedWake = w;
  day.PredictedRetire = r;
  (void)index;
}

// Mixes the old drift D with A, the change in waking hour since the previous day, and B, the miss
// against its prediction. With D = 0, Count 1 and A = B = 1, t is 0.7, E is 0.3 and the result
// 0.65.
double SmoothedDrift(const TSleepDayModel& day, const TSleepDayModel* previous) {
  if (!previous) return 0;
  const double D = previous->Drift;
  if (previous->Wake <= 0) return D;
  double now = day.Wake, before = previous->Wake;
  WrapHourPair(before, now);
  const double A = now - before;
  if (previous->PredictedWake <= 0) return D;
  now = day.Wake;
  double predicted = previous->PredictedWake;
  WrapHourPair(predicted, now);
  const double B = now - predicted;
  // The tiny term prevents 0/0 when both the miss and the old drift are zero.
  const double t = std::min(std::fabs(B) / (std::fabs(B) + std::fabs(D) + 1e-9), 0.7);
  const double E = t * D + (1 - t) * (0.5 * A + 0.5 * B);
  const double v = day.Count > 0 ? std::min(1 - 1.0 / day.Count, 0.95) : 0;
  return v * D + (1 - v) * (0.5 * B + 0.5 * E);
}
}  // namespace

void ResetWrongHourReportState() {
  reportOnceDepth = 0;
  wrongHourReported = false;
}

// ---- hours ----

TWrongHourReportOnce::TWrongHourReportOnce() {
  if (reportOnceDepth++ == 0) wrongHourReported = false;
}
TWrongHourReportOnce::~TWrongHourReportOnce() { --reportOnceDepth; }

// Brings an hour into 0..24, both ends included: -1 gives 23, while 24 stays 24.
double NormalizeHour(double h) {
  // Written as a negation so that NaN fails it too. The bounds also keep the loops below short.
  if (!(h >= -1000 && h <= 1000)) {
    if (reportOnceDepth == 0 || !wrongHourReported) ShowInformation("Wrong hour " + FormatFloat("0.##", h));
    wrongHourReported = true;
    return 0;
  }
  while (h < 0) h += 24;
  while (h > 24) h -= 24;
  return h;
}

// Puts two clock hours on one continuous scale by raising the smaller, in place: 23 and 1 become
// 23 and 25. Results may exceed 24, so callers normalize afterwards where they need a clock hour.
void WrapHourPair(double& a, double& b) {
  if (std::fabs(b - a) > 12) (a < b ? a : b) += 24;
}

void OrderHourPair(double& start, double& end) {
  if (start > 24) start -= 24;
  if (end < start) end += 24;
}

// ---- the day model ----

double CandidateBlockScore(const TTimeBlock& block, double expected, double deviation) {
  const double offset = ((double(block.Start) + double(block.End)) / 2 - expected) * 24 - deviation;
  // A block right on the expected mid-sleep wins outright.
  if (std::fabs(offset) < 1e-12) return std::numeric_limits<double>::infinity();
  // Long and near blocks win: 8 hours at 2 hours' distance scores 4, but 3 hours at half an hour's
  // distance scores 6.
  return Hours(block) / std::fabs(offset);
}

// Compares the actual hours with those expected around m, half the length to either side. Each
// difference gives a shift that levels off towards its maximum, and reaches half of it when the
// difference equals the Half constant.
double PhaseResponse(double retire, double wake, double m, double length) {
  double h = length / 2;
  WrapHourPair(m, h);
  double eR = m - h, eW = m + h;
  WrapHourPair(eR, retire);
  const double dR = retire - eR;
  WrapHourPair(eW, wake);
  const double dW = wake - eW;
  double pR = 0, pW = 0;
  if (std::fabs(dR) < ShiftIgnoreLimit)
    pR = dR > 0 ? MaxPRCDelay * dR / (dR + HalfRetireDelay) : -MaxPRCAdvance * -dR / (-dR + HalfRetireAdvance);
  if (std::fabs(dW) < ShiftIgnoreLimit)
    pW = dW >= 0 ? MaxPRCDelay * dW / (dW + HalfWakeDelay) : -MaxPRCAdvance * -dW / (-dW + HalfWakeAdvance);
  // Retiring counts more than waking when it delays: shifts of 1 and -1 weigh 7 and 3, giving 0.4.
  const double wR = pR >= 0 ? 7 : 3, wW = pW >= 0 ? 5 : 3;
  double A = std::clamp((pR * wR + pW * wW) / (wR + wW), -MaxDailyShift, MaxDailyShift);
  // The phase should not move further than the sleep itself did, so a shift larger than both
  // differences becomes their mean.
  if (std::fabs(A) > std::fabs(dR) && std::fabs(A) > std::fabs(dW)) A = (dR + dW) / 2;
  return NormalizeHour(m + A);
}

// Two passes over the days: the first derives phase, length and deviation from the log, the second
// predictions and drift, which build on them. Each day reads the finished values of the day
// before.
void ComputeSleepModel(TSleepClass* log) {
  if (!log) {
    ShowInformation("No sleep data available\r\nAdd new data manually or use File : Import Noctaris file");
    return;
  }
  TWrongHourReportOnce once;
  // Days already modelled keep their values: the next computation starts from them. New days start at zero.
  TData.resize(std::size_t(std::max(log->DayCount(), 0)));
  const std::int32_t first = std::max(log->FirstDay, 1);
  SleepModelFirstDay = first;
  // Lives outside the loop so that a day without a main sleep reuses the last measured deviation.
  double lastDeviation = 0;
  for (std::int32_t d = first; d <= log->DayCount(); ++d) {
    TSleepDayModel& day = TData[std::size_t(d - 1)];
    const TSleepDayModel* previous = d > first ? &TData[std::size_t(d - 2)] : nullptr;
    // Sorted in the log itself: the pages and analyses that read the log take its blocks in this order.
    SortDayBlocks(log->Days[std::size_t(d - 1)]);
    double retire = -1, wake = -1, p = -1;
    if (!previous) {
      ObserveFirstDaySleep(*log, d, retire, wake, p, day);
    } else {
      FollowCircadianPhase(*log, d, previous->Mid, *previous, day, retire, wake);
      p = previous->SleepLength;
    }
    day.Retire = retire;
    day.Wake = wake;
    if (p == -1) {
      if (previous) {
        p = previous->SleepLength;
      } else if (retire >= 0 && wake >= 0) {
        WrapHourPair(retire, wake);
        p = wake - retire;
      }
      if (p == -1) p = 6.0;
    }
    day.SleepLength = previous ? previous->SleepLength * SleepTrailingFactor + (1 - SleepTrailingFactor) * p : p;
    const TTimeBlock main = log->GetMainSleep(d);
    if (main.Start >= 0) {
      double s = HourOfDay(main.Start), e = HourOfDay(main.End);
      OrderHourPair(s, e);
      double blockMid = NormalizeHour((s + e) / 2);
      double dayMid = day.Mid;
      // Without this, a block centred at 0.5 against a phase of 23.5 would deviate by -23 hours
      // instead of 1.
      WrapHourPair(dayMid, blockMid);
      lastDeviation = blockMid - dayMid;
    }
    day.MidDeviation =
        previous ? previous->MidDeviation * DeviationTrailingFactor + (1 - DeviationTrailingFactor) * lastDeviation
                 : 0;
  }
  for (std::int32_t d = first; d <= log->DayCount(); ++d) {
    TSleepDayModel& day = TData[std::size_t(d - 1)];
    const TSleepDayModel* previous = d > first ? &TData[std::size_t(d - 2)] : nullptr;
    PredictRetireAndWake(d, day, previous);
    day.Drift = SmoothedDrift(day, previous);
  }
}

bool ModelDataMissing() {
  if (!TData.empty()) return false;
  ShowError("Sleep optimization data not initialized");
  return true;
}

// Takes a day number counted from 1; null outside the computed range. The pointer goes into TData
// and must not be kept across a recomputation that resizes it.
const TSleepDayModel* ModelDay(std::int32_t d) {
  if (d < std::max(SleepModelFirstDay, 1) || d > std::int32_t(TData.size())) return nullptr;
  return &TData[std::size_t(d - 1)];
}

// Days outside the model are extrapolated from the nearest end by its drift, and both hours are -1
// without a model. The result is not normalized: waking at 7 with a drift of 0.5 gives 27 after 40
// days.
void OptimumHours(std::int32_t day, double& retire, double& wake) {
  retire = wake = -1;
  if (TData.empty()) return;
  const std::int32_t first = std::max(SleepModelFirstDay, 1), last = std::int32_t(TData.size());
  if (first > last) return;
  if (const TSleepDayModel* m = ModelDay(day)) {
    retire = m->PredictedRetire;
    wake = m->PredictedWake;
  } else if (day < first) {
    const TSleepDayModel& m = TData[std::size_t(first - 1)];
    retire = m.PredictedRetire - (first - day) * m.Drift;
    wake = m.PredictedWake - (first - day) * m.Drift;
  } else {
    const TSleepDayModel& m = TData[std::size_t(last - 1)];
    retire = m.PredictedRetire + (day - last) * m.Drift;
    wake = m.PredictedWake + (day - last) * m.Drift;
  }
}
