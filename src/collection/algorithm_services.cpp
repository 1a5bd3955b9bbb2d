// Services of the memory model; pure computations on their arguments and the optimization record.
#include "collection/algorithm_services.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_repetition.h"
#include "foundation/formats.h"
#include "foundation/messages.h"

// Computes intervals, repetition counts, A-Factors, ordinals and statistics from plain arguments
// and the matrices of an optimization record. Matrix entries are stored as thousandths, so they
// are divided by 1000 before use. Interval forecasts multiply an interval by one matrix factor per
// repetition, while the mercy ordinal feeds the typical interval into a weighted mean of
// saturating fractions. Many functions catch their own exceptions, report them and return a fixed
// fallback, so callers receive a usable number even after a failure. Results go back by value,
// except where a reference parameter is adjusted in place.
double TypicalInterval(int repetitions, double aFactor) {
  double result = 10;
  try {
    const TOptimizationRecord& record = CommittedOptimizationRecord();
    const int c = AFactorCategory(kItemsKind, aFactor);
    result = record.OF(1, 1) / 1000.0;
    // The cap keeps the column index k in the loop at 20 or below; a larger count is reported and
    // then treated as 20.
    if (repetitions > 20) {
      ShowInternalError("Repetitions=" + std::to_string(repetitions) + " in TypicalInterval");
      repetitions = 20;
    }
    // With 5000 in the first cell and 2000 and 1500 in columns 2 and 3, three repetitions give 5 *
    // 2 * 1.5 = 15. For one repetition or fewer the loop is skipped and the A-Factor has no
    // effect.
    for (int k = 2; k <= repetitions; ++k) result = result * record.OF(c, k) / 1000;
  } catch (const std::exception&) {
    ShowError("Cannot compute typical last interval");
  }
  return result;
}

namespace {

// The multiplier, or false when it could not be computed (reported).
bool TryFutureIntervalMultiplier(const TOptimizationRecord& matrix, int n, double fi, double aFactor,
                                 double& result) {
  try {
    // Repetitions past 20 reuse the last column, which lets FutureReps count far beyond the
    // matrix.
    n = std::clamp(n, 1, 20);
    const double o = matrix.OF(AFactorCategory(kItemsKind, aFactor), n) / 1000.0;
    // At a forgetting index of 10 the logarithms cancel and the matrix factor stands as it is. At
    // 5 their ratio is about 0.487, so a factor of 2 would give 0.97 and is raised to 1.1, which
    // keeps intervals growing.
    result = std::max(o * checked::Ln((100 - fi) / 100) / std::log(0.9), 1.1);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute multiplier for future intervals", &e);
    result = 1.1;
    return false;
  }
}

}  // namespace

// Drops the success flag: on failure the caller gets 1.1, the same value as the lower limit.
double FutureIntervalMultiplier(const TOptimizationRecord& matrix, int repetition, double forgettingIndex,
                                double aFactor) {
  double result = 1.1;
  TryFutureIntervalMultiplier(matrix, repetition, forgettingIndex, aFactor, result);
  return result;
}

// Counts the repetitions needed until the summed intervals reach 10950. Starting at interval 100
// with a steady multiplier of 2, the totals run 300, 700, 1500, 3100, 6300, 12700, so the answer
// is 6.
int FutureReps(int repetitions, const TOptimizationRecord& matrix, double forgettingIndex, double aFactor,
               double interval) {
  try {
    if (forgettingIndex == 0) forgettingIndex = 10;
    // Tiny positive A-Factors become 2, while zero and negative ones fall through to the range
    // check and return 10.
    if (aFactor > 0 && aFactor < 0.1) aFactor = 2;
    if (aFactor < 1.19999999 || aFactor > 10) {
      ShowError("AFactor=" + FormatFloat("0.00000", aFactor) + " in FutureReps");
      return 10;
    }
    int k = 0;
    // Without an interval yet, the first repetition itself is counted and its length comes from
    // the first column of the category for 3.4, whatever A-Factor was passed.
    if (interval == 0) {
      k = 1;
      interval = matrix.OF(AFactorCategory(kItemsKind, 3.4), 1) / 1000.0;
    }
    double total = interval;
    bool failed = false;
    // The second condition ends the loop when intervals grow too slowly to reach the total.
    while (total < 10950 && repetitions + k + 1 < 250) {
      double multiplier = 1.1;
      // A multiplier that fails once (a forgetting index of 100 or more) fails for every later repetition
      // too: reported once, the count goes on with the least multiplier.
      if (!failed && !TryFutureIntervalMultiplier(matrix, repetitions + k + 1, forgettingIndex, aFactor, multiplier))
        failed = true;
      interval = interval * multiplier;
      total = total + interval;
      ++k;
    }
    return k;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing future repetitions", &e);
    return 10;
  }
}

// Works like FutureReps, but with one constant factor in place of a matrix entry per repetition.
int TopicFutureReps(std::int32_t interval, double aFactor) {
  try {
    // Finite comes before the clamp because std::clamp would hand a NaN through unchanged.
    aFactor = std::clamp(checked::Finite(aFactor), 1.01, 4.0);
    std::int64_t i = interval;
    int k = 0;
    if (i == 0) {
      k = 1;
      i = 3;
    }
    std::int64_t total = i;
    while (total < 10950 && k < 250) {
      // Rounding can stall growth: 1 * 1.01 rounds back to 1. Taking at least i + 1 makes the
      // interval advance on each pass.
      i = std::max(checked::Round(i * aFactor), i + 1);
      total += i;
      ++k;
    }
    return k;
  } catch (const std::exception&) {
    ShowError("Error computing future reviews");
    return 10;
  }
}

std::int32_t FirstInterval(double spread) {
  // Rounded before dispersal, so the width is a fraction of the whole number: 4.6 becomes 5, and a
  // spread of 0.2 gives a width of 1.
  const double a = static_cast<double>(checked::Round(TemporaryOptimizationRecord().OF(1, 1) / 1000.0));
  if (spread > 0) return static_cast<std::int32_t>(checked::Round(DisperseOptimumInterval(a, spread * a)));
  return static_cast<std::int32_t>(a);
}

// Each mean lapse adds half of the repetitions again: 1000 items with 5.76 repetitions and 2
// lapses give 1000 * 5.76 * 2 / 5760 = 2 days.
double ComputeLoadDays(double items, double meanRepetitions, double meanLapses) {
  // 15 seconds, 1/5760 of a day, per repetition.
  return items * meanRepetitions * (1 + meanLapses / 2) / 5760;
}

// Category c reaches up to 2^(c-1) plus a tolerance of 0.1, ending at 13. An interval of 5 passes
// the limits 1, 2 and 4 and stops below 8, giving 4; 4.05 still belongs to 3.
int IntervalCategory(double interval) {
  int c = 1;
  try {
    checked::Finite(interval);
    while (c < 13 && interval - 0.1 > std::ldexp(1.0, c - 1)) ++c;
  } catch (const std::exception&) {
    ShowError("Cannot compute Interval category");
  }
  return c;
}

std::int32_t ComputeMercyOrdinals(TRepetitionData& d, std::int32_t period, const TMercyWeights& w,
                                  TMercyCriteria& criteria, double priority) {
  try {
    // This writes the cap back into the caller's record, and TypicalInterval then gets a count it
    // accepts without a message.
    d.Repetitions = std::min<std::uint8_t>(d.Repetitions, 20);
    const double h = std::min(TypicalInterval(d.Repetitions, 3.0), static_cast<double>(d.UsedInterval));
    // Both halves stay below 0.5, so their sum stays below 1. With h = 400 and 3 repetitions each
    // half is 0.25 and the investment is 0.5.
    const double investment = checked::Div(0.5 * h, h + 400) + 0.5 * d.Repetitions / (d.Repetitions + 3);
    // Widened to 64 bits before subtracting, so extreme day numbers cannot overflow.
    std::int64_t passed = static_cast<std::int64_t>(d.Today) - d.LastRepetition;
    // A last repetition one day ahead of today is tolerated silently; anything further ahead is
    // reported, and both are then raised to 1.
    if (passed < -1) ShowCorruptionError("Interval passed found to be negative!");
    passed = std::max<std::int64_t>(passed, 1);
    const double m = static_cast<double>(passed) / static_cast<double>(passed + 200);
    const double o = static_cast<double>(d.Lapses) / (d.Lapses + 1);
    const double recency = 0.65 * (1 - m) + 0.35 * (1 - o);
    const double importance = 1 - priority / 100;
    // Measures from the last repetition to the final day of the period: with today 100, period 10
    // and last repetition 80 this is 29.
    const double s =
        static_cast<double>(std::max<std::int64_t>(std::int64_t(d.Today) + period - 1 - d.LastRepetition, 1));
    // A zero interval would divide by zero, so its relative delay counts as none.
    const double u = h == 0 ? 0 : checked::Div(s, h);
    const double lateness = 0.6 * u / (u + 1.4) + 0.4 * m;
    const double easiness = 0.7 * (1 - o) + 0.3 * (1 - lateness);
    // A weighted mean, so only the proportions of the weights matter; Mode takes no part.
    // Importance 0.8 and recency 0.4 with equal weights and the others at zero give 0.6.
    double ordinal = checked::Div(importance * w.Importance + lateness * w.Lateness + investment * w.Investment +
                                      easiness * w.Easiness + recency * w.Recency,
                                  double(w.Importance) + w.Lateness + w.Investment + w.Easiness + w.Recency);
    // A priority outside 0 to 100 can push importance, and with it the mean, out of range; the
    // result is reported and brought back to the nearest limit.
    if (ordinal < 0) {
      ShowError("MercyOrdinal<0 in ComputeMercyOrdinals");
      ordinal = 0;
    }
    if (ordinal > 1) {
      ShowError("MercyOrdinal>1 in ComputeMercyOrdinals");
      ordinal = 1;
    }
    // The order must match the one listed beside TMercyCriteria, since the array is read by
    // position.
    criteria = {recency, investment, easiness, importance, lateness, ordinal};
    return static_cast<std::int32_t>(checked::Round(ordinal * 1000000));
  } catch (const std::exception& e) {
    FatalError("Cannot compute mercy ordinal", &e);
    return 1000000;
  }
}

// The gap between siblings widens with the collection: 50000 elements give a step of 5, so a
// fourth child of a parent at 12 gets 12 + 4 * 5 = 32. The result is at least 2.
double NewChildOrdinal(std::int32_t elementTotal, std::int32_t children, double parentOrdinal) {
  try {
    const double step = std::max(elementTotal / 10000.0, 1.0);
    return std::max(checked::Finite(parentOrdinal + (children + 1.0) * step), 2.0);
  } catch (const std::exception&) {
    ShowError("Error computing new ordinal");
    return 100;
  }
}

// Longer texts get lower A-Factors, from just under 2 down towards 1.25: a length of 200 gives a =
// 50 and 1.625.
double NewTopicAFactor(std::int32_t textLength) {
  if (textLength == 0) return 2;
  const double a = 10000.0 / textLength;
  return 1.25 + 0.75 * a / (a + 50);
}

// Blends the parent's A-Factor with the one for the text's length, and the parent's share shrinks
// as its own factor rises. A parent at 1.30 has s = 0.29 and a share of 0.45, so a length of 200
// gives 0.585 + 0.55 * 1.625, about 1.479.
double NewExtractAFactor(std::int32_t textLength, double parentAFactor) {
  const double a = NewTopicAFactor(textLength);
  double s = parentAFactor - 1.01;
  if (s < 0) {
    ShowError("S<0 in NewExtractAFactor");
    s = 0;
  }
  const double inheritance = 0.9 - 0.9 * s / (0.29 + s);
  if (inheritance < 0) ShowError("Inheriance<0 in NewExtractAFactor");
  if (inheritance > 1) ShowError("Inheriance>1 in NewExtractAFactor");
  return parentAFactor * inheritance + (1 - inheritance) * a;
}

void AdjustTopicAFactor(double& aFactor, std::int32_t oldInterval, std::int32_t newInterval, bool damped) {
  try {
    const double oldDays = oldInterval == 0 ? 1 : oldInterval;
    const double newDays = newInterval == 0 ? 1 : newInterval;
    // Needed because the minimum step below would otherwise shift the A-Factor even when the
    // interval stays the same.
    if (oldDays == newDays) return;
    const double r = checked::Div(std::max(oldDays, newDays), std::min(oldDays, newDays));
    // A tripled interval gives k = 3/18 undamped but 3/83 damped. Undamped, an A-Factor of 2 moves
    // by 0.99 / 6 to 2.165.
    const double k = r / (r + (damped ? 80 : 15));
    // The minimum step lets an A-Factor resting at 1.01 rise again, where the product alone would
    // be zero.
    const double d = std::max((aFactor - 1.01) * k, 0.001);
    const double adjusted = newDays > oldDays ? aFactor + d : aFactor - d;
    // Assigned last, so an exception in the steps before leaves the caller's value as it was.
    aFactor = std::clamp(checked::Finite(adjusted), 1.01, 6.0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adjusting topic A-Factor for interval change", &e);
  }
}

// The ends are answered directly because the formula gives 0/0 at 0 and the logarithm of zero at
// 100. In between, an index of 10 gives 0.1 / 0.10536, about 94.9.
double ForgettingIndexToRetention(double forgettingIndex) {
  if (forgettingIndex < 0.0000001) return 100;
  if (forgettingIndex > 99.99999) return 0;
  const double x = forgettingIndex / 100;
  return -x / std::log(1 - x) * 100;
}

// The time is a fraction of a day, turned into minutes by 24 * 60: 720 events in 365.25 days with
// a time of 0.5 give 1.
double AnnualRatePerMinute(double count, double days, double time) {
  if (count == 0 || days == 0 || time == 0) return 0;
  return count / (days / 365.25) / (time * 24 * 60);
}
