// The computation of one repetition.
#include "collection/algorithm_repetition.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_grade_curves.h"
#include "collection/algorithm_neighbours.h"
#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/collection_neighbours.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"

namespace {

// The counters stop where the reads of a record cap them (250), so a commit never stores what a read or the
// check after a crash would take for damage.
constexpr std::uint8_t kCounterCap = 250;
// A count already above the cap comes back lowered to it: 249 gives 250, and both 250 and 255 give
// 250.
std::uint8_t SaturatedIncrement(std::uint8_t v) { return v >= kCounterCap ? kCounterCap : static_cast<std::uint8_t>(v + 1); }

}  // namespace

// The steps feed one another through d, so their order matters: the new counts and A-Factor go
// into the interval, and the interval and its base into the new U-Factor. LastRepetition moves to
// today last, because the used interval is measured from it. If a step throws, the fields set so
// far stay in d, and the scratch copy stays dirty for the next call to reload.
void GetRepetitionData(TRepetitionData& d) {
  try {
    // Drops what an uncommitted computation taught the scratch copy; otherwise grading the same
    // item twice would teach the model twice. The mark is set before the first change, so a
    // computation that breaks off halfway is dropped as well.
    if (OptimizationRecordDirty()) LoadTemporaryOptimizationRecord();
    MarkOptimizationRecordDirty();
    if (d.OldInterval != 0) d.UsedInterval = ComputeUsedInterval(d.ElementNumber, d.Today, d.LastRepetition);
    // Counts stop at their cap instead of wrapping.
    if (d.Grade >= 3) {
      d.NewLapses = d.Lapses;
      d.NewRepetitions = SaturatedIncrement(d.Repetitions);
    } else {
      // Failing an item that has no repetitions yet is not a lapse. With 4 repetitions and 1
      // lapse, grade 2 gives 2 lapses and restarts the count at 1.
      d.NewLapses = d.Repetitions > 0 ? SaturatedIncrement(d.Lapses) : 0;
      d.NewRepetitions = 1;
    }
    // Clamped only after the new counts are taken, so those go on growing past the matrix. Lapses
    // + 1 and repetitions then stay within its 20 rows and columns.
    d.Lapses = std::min<std::uint8_t>(d.Lapses, 19);
    d.Repetitions = std::min<std::uint8_t>(d.Repetitions, 20);
    if (d.Repetitions == 1 && d.Lapses == 0) d.FirstGrade = checked::Field<std::uint8_t>(d.Grade);
    d.RepetitionsCategory = 1.0;
    if (d.Repetitions > 0) {
      // Rescales the planned U-Factor to the interval really used: planned 10 days at 2.0 but used
      // 15 gives 3.0. At 60, the ceiling of ComputeNewUFactor, the true quotient may have been cut
      // off, so it is left alone.
      if (d.UFactor < 60) {
        d.OldInterval = std::max(d.OldInterval, 1);
        d.UFactor = checked::Div(d.UsedInterval, d.OldInterval) * d.UFactor;
      }
      d.RepetitionsCategory = EstimateRepetitionsCategory(d);
      // The two calls bracket the model update, so d holds the factors from before and after it.
      RecordFactorChange(d, false);
      UpdateRFactorMatrix(d);
      ReestimateOFMatrix(TemporaryOptimizationRecord());
      RecordFactorChange(d, true);
      NormalizeGrade(d);
      UpdateGradeVsForgettingIndex(d.ExpectedForgettingIndex, d.Grade);
    }
    d.NewAFactor = ComputeNewAFactor(d);
    UpdateFirstGradeGraph(d);
    d.NewInterval = ComputeNewInterval(d);
    d.NextRepetition = d.Today + d.NewInterval;
    d.NewUFactor = ComputeNewUFactor(d);
    d.LastRepetition = d.Today;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error computing repetition parameters") + CRLF +
                               "Choose Esc or Cancel and quit Korvantis",
                           &e);
  }
}

// Never below 1 in normal return: a gap of 0 or -1 becomes 1 silently, and a gap below -1 is
// reported first. The subtraction is done in 64 bits, so distant days cannot overflow it.
std::int32_t ComputeUsedInterval(std::int32_t elementNumber, std::int32_t today, std::int32_t lastRepetition) {
  const std::int64_t d = static_cast<std::int64_t>(today) - lastRepetition;
  try {
    if (d < -1) {
      ShowErrorWithLink(std::string("UsedInterval<1 in GetRepetitionData[1]") + CRLF + "Today: " +
                            FormatDateTime("ddddd tt", Now()) + CRLF + "Last repetition on day #: " +
                            std::to_string(lastRepetition) + CRLF +
                            CollectionNeighbours().ElementCaption(elementNumber == 0 ? 1 : elementNumber),
                        UsedIntervalHelpAddress());
    }
    return checked::Field<std::int32_t>(std::max<std::int64_t>(d, 1));
  } catch (const std::exception&) {
    ShowError("Error computing used interval");
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
  }
}

// Multiplies up the optimum intervals of the item's A-Factor row until they reach the used
// interval, then interpolates. With a first interval of 5 days and factors of 2.0 the steps are 5,
// 10, 20; 14 used days give 2 + (14 - 10) / (20 - 10) = 2.4.
double EstimateRepetitionsCategory(const TRepetitionData& d) {
  try {
    const TOptimizationRecord& record = TemporaryOptimizationRecord();
    const int c = AFactorCategory(kItemsKind, d.AFactor);
    double i = record.OF(1, 1) / 1000.0;
    double p = i;
    int k = 2;
    while (d.UsedInterval > i && k < 20) {
      p = i;
      i = i * record.OF(c, k) / 1000;
      ++k;
    }
    const double category = k > 2 ? (k - 2) + checked::Div(d.UsedInterval - p, i - p) : 1;
    // The upper limit of 19 leaves room for ComputeNewInterval, which asks for the category after
    // this one.
    return std::clamp(category, 2.0, 19.0);
  } catch (const std::exception&) {
    ShowError("Cannot estimate interval-based repetition category");
    return d.Repetitions;
  }
}

void RecordFactorChange(TRepetitionData& d, bool after) {
  try {
    const TOptimizationRecord& record = TemporaryOptimizationRecord();
    int r = 0, c = 0;
    RepetitionCell(d, r, c);
    if (after) {
      d.NewRFactor = record.RFactor(r, c) / 1000.0;
      d.NewOFactor = record.OF(r, c) / 1000.0;
      d.Cases = record.Cases(r, c);
    } else {
      d.RFactor = record.RFactor(r, c) / 1000.0;
      d.OFactor = record.OF(r, c) / 1000.0;
    }
  } catch (const std::exception&) {
    ShowError("Cannot record O-Factor and R-Factor change");
  }
}

// Blends a fresh estimate with the old A-Factor, the weights depending on how much is known of the
// item. A new item with A-Factor 3.0 and grade 5 gets 0.6 * 3.3 + 0.4 * 3.0 = 3.18.
double ComputeNewAFactor(const TRepetitionData& d) {
  double result = 3.0;
  try {
    // A new item skips this check, since GetRepetitionData does not normalize its grade.
    if ((d.NormalizedGrade < 0 || d.GradeForgettingIndex < 0) && d.Repetitions > 0) {
      ShowInternalError("Cannot compute A-Factor on uninitialized data");
      return d.AFactor;
    }
    if (d.Repetitions == 0)
      result = 0.6 * (3 + 0.3 * (d.Grade - 4)) + 0.4 * d.AFactor;
    else if (d.Repetitions == 1 && d.Lapses == 0)
      result = 0.85 * AFactorFromFirstGrade(d.NormalizedGrade) + 0.15 * d.AFactor;
    else if (d.Repetitions == 1)
      result = 0.4 * (3 + 0.3 * (d.Grade - 4)) + 0.6 * d.AFactor;
    else
      result = 0.4 * EstimateAFactor(d) + 0.6 * d.AFactor;
    return checked::Finite(result);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute new A-Factor", &e);
    return 3.0;
  }
}

double EstimateAFactor(const TRepetitionData& d) {
  try {
    // The O-Factor that would have given a forgetting index of 10 % at this repetition.
    const double target = checked::Div(d.UFactor * std::log(0.9), checked::Ln(1 - d.GradeForgettingIndex / 100));
    // Takes the highest category whose O-Factor lies below the target, or 1 if none does. For
    // U-Factor 3.0 and a grade index of 19 % the target is 1.5, as ln 0.81 is twice ln 0.9.
    int c = 20;
    while (c > 1 && !(EstimatedOF(c, d.RepetitionsCategory) < target)) --c;
    return AFactorValue(c, kItemsKind);
  } catch (const std::exception&) {
    ShowError("Cannot estimate new A-Factor");
    return 3.0;
  }
}

std::int32_t ComputeNewInterval(TRepetitionData& d) {
  try {
    // Preset for the cases where SpacingEffectOFactor is not called or leaves the base alone;
    // ComputeNewUFactor divides by it later.
    d.IntervalBase = d.UsedInterval;
    double base = 0;
    if (d.NewRepetitions == 1) {
      // NewLapses can run past the matrix, so it is limited again here. A cell of 4000 means 4
      // days.
      base = TemporaryOptimizationRecord().OF(std::min<int>(d.NewLapses, 19) + 1, 1) / 1000.0;
    } else {
      const double o = EstimatedOF(AFactorCategory(kItemsKind, d.NewAFactor), d.RepetitionsCategory + 1);
      const double corrected = SpacingEffectOFactor(d.OldInterval, d.UsedInterval, d.IntervalBase, o);
      base = std::max(d.OldInterval, d.UsedInterval) * corrected;
    }
    // The base interval is tuned for a forgetting index of 10 %.
    const double optimum = checked::Ln(1 - d.ForgettingIndex / 100.0) / std::log(0.9) * base;
    // Stored before dispersal. A requested index of 19 % doubles the base, so 30 days become 60.
    d.OptimumInterval = checked::Field<std::int32_t>(checked::Round(optimum));
    double interval = 0;
    if (d.NewRepetitions == 1 && d.NewLapses == 0)
      interval = DisperseOptimumInterval(optimum, 0.95 * optimum);
    else
      interval = DisperseOptimumInterval(optimum, 0.4 * optimum);
    interval = std::max(interval, 1.0);
    // After a passed repetition the interval must grow by at least a day and by 10 %: 50 used days
    // give at least 55. Adding 0.5 before rounding pushes fractions up, so 12.3 becomes 13.
    if (d.NewRepetitions > 1) interval = std::max({interval, d.UsedInterval + 1.0, 1.1 * d.UsedInterval});
    // An interval beyond the 16-bit field is a failure, never a wrapped interval.
    return checked::Field<std::uint16_t>(checked::Round(interval + 0.5));
  } catch (const std::exception&) {
    ShowError("Cannot compute new interval");
    return 5;
  }
}

// Lowers the O-Factor of an early repetition, down to 1 when only one day was used. For old 11,
// used 6 and factor 2.0, t is 1.44 and the result 2 - 1.44 * 5 / 9.4, about 1.23; the base becomes
// 7, kept between used and old.
double SpacingEffectOFactor(std::int32_t oldInterval, std::int32_t usedInterval, std::int32_t& intervalBase,
                            double oFactor) {
  double result = oFactor;
  try {
    if (usedInterval >= oldInterval) return oFactor;
    const double o = oldInterval;
    const double u = usedInterval;
    const double t = checked::Div((o - 1 + 0.4 * o) * (oFactor - 1), o - 1);
    result = oFactor - checked::Div(t * (o - u), 0.4 * o + (o - u));
    if (result > oFactor) result = oFactor;
    const std::int64_t b = checked::Round(checked::Div(o * result, oFactor));
    intervalBase = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(b, usedInterval), oldInterval));
    return result;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot modify OFactor for spacing effect", &e);
    return result;
  }
}

double DisperseOptimumInterval(double interval, double spread) {
  try {
    interval = checked::Finite(interval);
    spread = checked::Finite(spread);
    if (spread >= interval) spread = interval - 1;
    if (spread < 0) spread = 0;
    if (spread > 100) spread = 100;
    const double u = RandomReal() / 2;
    // Small shifts are the likeliest: a first draw of 0.5 gives k of about 7.4, or 15 % of the
    // spread, and k stays just under 50.
    double k = -10.857763300760043 * std::log(1 - 1.9797936371453138 * u);
    if (RandomReal() > 0.5) k = -k;
    return std::max(interval + k / 50 * spread, 1.0);
  } catch (const std::exception&) {
    ShowError("Cannot disperse optimum interval");
    return std::isfinite(interval) ? std::nearbyint(interval) : 1;
  }
}

double ComputeNewUFactor(TRepetitionData& d) {
  try {
    double u = 0;
    // A first interval has no earlier one to be divided by, so its days serve as the U-Factor.
    if (d.NewRepetitions == 1) {
      u = d.NewInterval;
    } else {
      if (d.UsedInterval < 1) {
        ShowErrorWithLink("UsedInterval<1 in GetRepetitionData[2]", UsedIntervalHelpAddress());
        d.UsedInterval = 1;
      }
      u = checked::Div(d.NewInterval, d.IntervalBase);
    }
    return std::clamp(u, 1.0, 60.0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing new U-Factor", &e);
    return 1.5;
  }
}

// Only reports; d stays unchanged and stopping the commit is left to the caller.
void ReportUninitializedRepetitionData(const TRepetitionData& d) {
  ShowError(std::string("CommitItemOptimizationData on uninitialized data:") + CRLF + "AF=" +
            FormatFloat("0.###", d.AFactor) + CRLF + "Today=" + std::to_string(d.Today) + CRLF +
            "Grade=" + std::to_string(d.Grade) + CRLF + "Last Rep=" + std::to_string(d.LastRepetition) + CRLF +
            "Old Interv=" + std::to_string(d.OldInterval) + CRLF + "Reps=" + std::to_string(d.Repetitions) +
            CRLF + "Cases=" + std::to_string(d.Cases) + CRLF + "ElNo=" + std::to_string(d.ElementNumber));
}
