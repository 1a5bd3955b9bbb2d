// Propensities on the sleep model and the homeostatic decline of recall over the waking hours.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "collection/history.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "plan_sleep/sleep_model.h"

namespace {
// Entry d - 1 holds day d, and there is no range check, so d must lie within 1..TData.size();
// CircadianMidHour clamps it first.
double MidOf(std::int32_t d) { return TData[std::size_t(d - 1)].Mid; }

// Feeds the bell curve the smallest of three distances: to this day's centre, to the previous
// day's and to the next day's, each 24 hours away. Without the neighbours, late evening would look
// far from the night ahead: with every mid-sleep at 3 and x = 23 the terms are 20, 44 and 4, so 4
// is used.
double PropensityAround(std::int32_t d, double x, double shift, double sigma) {
  const double c = CircadianMidHour(d) + shift;
  const double a = CircadianMidHour(d - 1) + shift;
  const double b = CircadianMidHour(d + 1) + shift;
  const double t = std::min({std::fabs(c - x), x + 24 - a, b + 24 - x});
  return GaussianValue(true, 0, sigma, t);
}
}  // namespace

// Clamps the day to the modelled range, so days before or after it take the edge day's phase.
// Where the phase drifts past midnight, neighbouring values jump from about 24 to about 0, and the
// day is averaged with its neighbour across the jump.
double CircadianMidHour(std::int32_t d) {
  if (ModelDataMissing()) return 3.0;
  const std::int32_t first = std::max(SleepModelFirstDay, 1), last = std::int32_t(TData.size());
  d = std::min(std::max(d, first), last);
  double m = MidOf(d);
  const double p = d > first ? MidOf(d - 1) : m;
  // For example p = 23.5 and m = 1.5 give (23.5 + 1.5 + 24) / 2 = 24.5, brought back to 0.5. An
  // edge day is compared with itself and stays as it is.
  if (p - m > 16) {
    m = (p + m + 24) / 2;
    if (m > 24) m -= 24;
  }
  const double n = d < last ? MidOf(d + 1) : m;
  // Works on the m the step above may have changed: 23 followed by 0.6 gives 23.8 there, and a
  // next day at 1 then makes it 24.4, so 0.4.
  if (m - n > 16) {
    m = (m + n + 24) / 2;
    if (m > 24) m -= 24;
  }
  return m;
}

// Widest of the two curves: sigma 4 around mid-sleep, against 2 for the siesta.
double CircadianPropensity(std::int32_t d, double x) {
  if (ModelDataMissing()) return 0.5;
  return PropensityAround(d, x, 0, 4);
}

double SiestaPropensity(std::int32_t d, double x) {
  if (ModelDataMissing()) return 14.0;
  // The siesta peak lies 12 hours after mid-sleep, so a mid-sleep at 3 puts it at 15, with 0.4 of
  // the curve's value.
  return 0.4 * PropensityAround(d, x, 12, 2);
}

// Equals level x 6 / (hours + 6): half is left after 6 hours, a third after 12. Splitting a
// stretch changes the result, as two steps of 6 hours leave a quarter.
double AlertnessDecay(double hours, double level) { return level * (1 - hours / (hours + 6)); }

// Closes part of the gap to 1: half of it after 0.3 hours, about 96% after 8. Zero hours leave the
// level unchanged.
double AlertnessRecovery(double hours, double level) { return level + hours / (hours + 0.3) * (1 - level); }

// Replays waking and sleep from at most three days back up to T, decaying the level between blocks
// and recovering it inside them. It stops at the first block starting after T, so each day's
// blocks must be in time order, as ComputeSleepModel leaves them.
double Alertness(const TSleepClass& log, std::int32_t d, double x) {
  if (ModelDataMissing() || d < log.FirstDay) return 0.6;
  const std::int32_t r = std::max(d - 3, log.FirstDay);
  const double T = d + x / 24;
  // End of the stretch already accounted for; the next decay starts here.
  double e = r;
  double level = log.BlockConflict(r, r) ? 0.9 : 0.5;
  const auto since = [](double from, double to) { return std::max(0.0, (to - from) * 24); };
  for (std::int32_t day = r; day <= d; ++day) {
    // Asked before Days is indexed; the rest of the time up to T then counts as waking.
    if (log.NoSuchDay(day)) return AlertnessDecay(since(e, T), level);
    for (const TTimeBlock& b : log.Days[std::size_t(day - 1)]) {
      if (b.Start > T) return AlertnessDecay(since(e, T), level);
      level = AlertnessDecay(since(e, b.Start), level);
      level = AlertnessRecovery(since(b.Start, std::min(T, double(b.End))), level);
      // T falls inside this sleep, so the partly recovered level is the answer.
      if (T <= b.End) return level;
      e = b.End;
    }
    const double dayEnd = day + 1;
    if (e < dayEnd) level = AlertnessDecay(T < dayEnd ? since(e, T) : since(e, dayEnd), level);
    // A sleep that ran past midnight keeps its awakening as the start of the waking hours.
    e = std::max(e, dayEnd);
  }
  return level;
}

double SleepPropensity(const TSleepClass& log, std::int32_t d, double x) {
  if (ModelDataMissing()) return 0.5;
  const double c = CircadianPropensity(d, x);
  const double a = 1 - Alertness(log, d, x);
  const double s = SiestaPropensity(d, x);
  // The powers weaken middling values. With c = 0.8, a = 0.5 and s = 0.1 the mean is 0.287, and
  // the last step turns it into 0.74; a mean of 0.1 would give 0.5 and no value reaches 1.
  const double X = (c * c * c + a * a + s) / 3;
  return X / (X + 0.1);
}

// Between the two limits the current state stays, so a propensity wavering around 0.6 does not
// chop the band into pieces.
bool NextBandState(bool asleep, double propensity) {
  if (asleep) return !(propensity < 0.55);
  return propensity > 0.72;
}

// ---- homeostatic decline ----

namespace {
// The file is read by spreadsheets: always a point, whatever the user's separators.
const TFormatSettings& PointFormats() {
  static const TFormatSettings settings;
  return settings;
}
std::string One(double v) { return FormatFloat("0.0", v, PointFormats()); }
}  // namespace

THomeostaticResult ExportHomeostaticDecline(const TSleepClass& log, double minimum,
                                          const std::function<bool(THomeostaticRecord&)>& next, std::ostream* csv) {
  THomeostaticResult r;
  std::array<double, 25> sum{};
  if (csv)
    *csv << "Waking hour, Repetition hour, Wakefulness, Sleep length, Grade, Element No, Day No, RepDate, SleepDate"
         << "\r\n";
  THomeostaticRecord rec;
  while (next(rec)) {
    if (rec.HourCode == 255 || rec.Grade == 6 || rec.Grade == -1 || rec.Element == 0 || rec.Day == 0) continue;
    // Counted before the sleep log is consulted, so Cases can exceed the sum of Count.
    ++r.Cases;
    double date = rec.Date;
    double hour = RepetitionHour(rec.HourCode);
    // Hours past 24 belong to the next calendar day: 25.5 becomes 1.5 with the date one day on.
    if (hour > 24) {
      hour -= 24;
      date += 1;
    }
    std::int32_t sd = 0;
    try {
      sd = DayNumber(date);
    } catch (const std::exception&) {
      continue;
    }
    const TSleepStatistics joined = log.GetSleepStatistics(sd, hour, 48, minimum, true);
    const double wake = joined.LatestEnd, length = joined.LatestLength;
    if (wake < 0) continue;
    const TSleepStatistics any = log.GetSleepStatistics(sd, hour, 48, 0, false);
    // A later sleep that the first query left out would make the time since wake wrong as a
    // measure of wakefulness, so the case is dropped.
    if (any.LatestEnd > wake) continue;
    // For example day 100 at 18:00 with wake = 100.25 gives 12 hours. Longer times are cut to 24
    // and share the last bucket.
    const double W = std::min((sd + hour / 24 - wake) * 24, 24.0);
    // The nearest whole hour, halves to even.
    const int bucket = std::clamp(int(std::nearbyint(W)), 0, 24);
    sum[std::size_t(bucket)] += rec.Grade;
    ++r.Count[std::size_t(bucket)];
    if (csv)
      *csv << One(HourOfDay(wake)) << ", " << One(hour) << ", " << One(W) << ", " << One(length) << ", "
           << int(rec.Grade) << ", " << rec.Element << ", " << rec.Day << ", "
           << FormatDateTime("dd.mmm.yyyy", date, PointFormats()) << ", " << FormatDateTime("dd.mmm.yyyy", DayToDate(sd), PointFormats()) << "\r\n";
  }
  // An empty bucket also shows 0, so read Average together with Count.
  for (std::size_t h = 0; h < 25; ++h) r.Average[h] = r.Count[h] > 0 ? sum[h] / r.Count[h] : 0;
  if (csv) {
    *csv << "\r\n\r\n------------------- Cumulative data ---------------------\r\n"
         << "Hours of wakefulness, Average Grade, Repetition cases\r\n";
    for (std::size_t h = 0; h < 25; ++h)
      *csv << h << ", " << FormatFloat("0.00", r.Average[h], PointFormats()) << ", " << r.Count[h] << "\r\n";
    *csv << "\r\nRepetition cases checked: " << r.Cases << "\r\n\r\n\r\n"
         << "Please review data carefully and compare it with your sleep logs and repetition history\r\n"
         << "Please report problems to sleep-research@korvantis.org or support@korvantis.org\r\n";
  }
  return r;
}

// Fits a line to the logarithm of the average grade, each hour weighted by its number of cases; an
// average of 3.5 enters as about 1.25. Empty buckets carry weight 0, and the floor of -3 avoids
// the logarithm of zero.
void FitHomeostaticDecline(const THomeostaticResult& r, double& slope, double& intercept) {
  TRealVector x, y, w;
  for (int h = 1; h <= 20; ++h) {
    const auto i = std::size_t(h);
    x[h] = h;
    w[h] = r.Count[i];
    if (r.Count[i] == 0)
      y[h] = 0;
    else
      y[h] = r.Average[i] > 0 ? std::max(std::log(r.Average[i]), -3.0) : -3.0;
  }
  try {
    WeightedLinearRegression(x, y, w, 20, slope, intercept);
  } catch (const std::exception&) {
    ShowError("Cannot compute homeostatic alertness decay");
  }
}
