// OF-Matrix learning on the scratch copy of the optimization record.
#include "collection/algorithm_of_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "collection/algorithm_checked_math.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"

namespace {

// The regressions read only their first n points, so one set of vectors serves every fit here
// (zeroing 44 kB per fit would cost more than the fit itself).
struct TPoints {
  // The fits count points from 1, as the matrix does, and slot 0 is not filled. Each routine must
  // set x, y and w for all of its n points before fitting, because the vectors still hold the
  // previous fit's values.
  TRealVector x, y, w;
};
TPoints& Points() {
  static TPoints points;
  return points;
}

// log(k) for k = 1..19: every fit and the new matrix take the logarithms of the same whole numbers.
const std::array<double, 20>& WholeLogs() {
  static const std::array<double, 20> logs = [] {
    std::array<double, 20> t{};
    // Entry k holds log(k), so the lookups need no shift; entry 0 stays 0 and is not used.
    for (int k = 1; k < 20; ++k) t[std::size_t(k)] = std::log(double(k));
    return t;
  }();
  return logs;
}

}  // namespace

void RepetitionCell(const TRepetitionData& data, int& row, int& column) {
  if (data.Repetitions == 1) {
    // No lapses gives row 1 and 19 lapses give row 20; beyond that the check below throws.
    row = data.Lapses + 1;
    column = 1;
  } else {
    row = AFactorCategory(kItemsKind, data.AFactor);
    column = static_cast<int>(checked::Round(data.RepetitionsCategory));
  }
  TOptimizationRecord::CellIndex(row, column);  // throws outside the matrix
}

double EstimatedOF(int row, double x) {
  try {
    const TOptimizationRecord& record = TemporaryOptimizationRecord();
    // Above 20 the value of column 20 is used: k and n are then both 20 and the interpolated part
    // is zero. Example: x = 2.5 with 3000 in column 2 and 2400 in column 3 gives (3000 - 0.5 *
    // 600) / 1000 = 2.7.
    x = std::min(checked::Finite(x), 20.0);
    const int k = static_cast<int>(checked::Trunc(x));
    const int n = k < 20 ? k + 1 : 20;
    const int lowOF = record.OF(row, k);
    const int highOF = record.OF(row, n);
    return (lowOF + (x - k) * (highOF - lowOF)) / 1000;
  } catch (const std::exception&) {
    ShowError("Error computing EstimatedOF from RepetitionsCategory");
    return 2.0;
  }
}

void UpdateRFactorMatrix(const TRepetitionData& data) {
  try {
    TOptimizationRecord& record = TemporaryOptimizationRecord();
    const bool success = data.Grade >= 3;
    int r = 0, c = 0;
    RepetitionCell(data, r, c);
    const int u = UFactorCategory(r, c, data.UFactor);
    int repetitions = record.RepCounter(r, c, u) + 1;
    int recalls = record.RecallCounter(r, c, u) + (success ? 1 : 0);
    // Halving both counters keeps their ratio and makes old repetitions weigh less against new
    // ones. Example: 251 repetitions with 240 recalls become 125 and 120.
    if (repetitions > 250) {
      repetitions /= 2;
      recalls /= 2;
    }
    // A counter pair a damaged model left with more recalls than repetitions stays within its byte.
    recalls = std::min(recalls, repetitions);
    record.RepCounter(r, c, u) = checked::Field<std::uint8_t>(repetitions);
    record.RecallCounter(r, c, u) = checked::Field<std::uint8_t>(recalls);
    // The count stops at 60000, the same limit that MendOptimizationRecord accepts. It is raised
    // before the decay is computed, so ForgettingCurveDecay fits the counters instead of falling
    // back on the stored R-Factor.
    if (record.Cases(r, c) < 60000) ++record.Cases(r, c);
    double decay = 0;
    ForgettingCurveDecay(record, r, c, decay);
    // Recall is modelled as exp(-decay * U), so the R-Factor is the U-Factor at which recall falls
    // to 90%. Example: a decay of 0.07 gives 0.10536 / 0.07, about 1.505. A flat curve never gets
    // there and takes the highest U-Factor category; a negative decay gives a negative value,
    // which the limits below raise.
    double rFactor = decay != 0 ? checked::Div(-std::log(0.9), decay) : UFactorCategoryValue(r, c, 20);
    if (c == 1) {
      rFactor = std::clamp(rFactor, 1.0, 20.0);
    } else {
      rFactor = std::max(rFactor, 1.2);
      // The ceiling is applied last and so wins; in row 1, where the A-Factor is 1.2, the result
      // can only be 1.2.
      rFactor = std::min(rFactor, AFactorValue(r, kItemsKind));
    }
    record.RFactor(r, c) = checked::Field<std::uint16_t>(checked::Round(1000 * rFactor));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update R-Factor matrix", &e);
  }
}

void ForgettingCurveDecay(const TOptimizationRecord& record, int row, int column, double& decay) {
  // This value stands when the calculation fails, and its negative is the starting slope handed to
  // the fit.
  decay = 0.07;
  try {
    if (record.Cases(row, column) == 0) {
      // No measurement yet: the decay that the stored R-Factor implies.
      decay = checked::Div(-std::log(0.9), record.RFactor(row, column) / 1000.0);
      return;
    }
    TPoints& p = Points();
    for (int u = 1; u <= 20; ++u) {
      const int repetitions = record.RepCounter(row, column, u);
      const double ratio = repetitions > 0 ? double(record.RecallCounter(row, column, u)) / repetitions : 0;
      double y = 0;
      // Zero recalls have no logarithm, so they count as -3, about 5% recall. The same floor holds
      // for very low ratios: 1 recall in 50 would be -3.9 and becomes -3.
      if (repetitions > 0) y = ratio > 0 ? std::log(ratio) : -3;
      p.x[u] = UFactorCategoryValue(row, column, u);
      p.y[u] = std::max(y, -3.0);
      p.w[u] = repetitions;
    }
    double slope = -decay;
    // The intercept is fixed at 0 because recall is taken as 100% at a U-Factor of 0. Categories
    // are weighted by their repetitions, so the empty ones carry no weight.
    FitSlopeWithFixedIntercept(p.x, p.y, p.w, 20, slope, 0);
    decay = -slope;
  } catch (const std::exception&) {
    ShowError("Cannot compute forgetting curve decay");
  }
}

void ReestimateOFMatrix(TOptimizationRecord& record) {
  try {
    ApproximateFirstIntervalVector(record);
    // The order matters from here on: this step writes the D-Factors and case sums that the next
    // one fits a line through, and the last step turns that line into O-Factors. The first
    // intervals touch only column 1, which the last step leaves alone.
    ComputeDFactors(record);
    double slope = 0, intercept = 0;
    ComputeOFMatrixParameters(record, slope, intercept);
    ComputeNewOFMatrix(record, slope, intercept);
  } catch (const std::exception&) {
    ShowError("Error reestimating OF-Matrix");
  }
}

void ApproximateFirstInterval(const TOptimizationRecord& record, double& slope, double& intercept) {
  slope = -0.18;
  intercept = 2.5;
  try {
    TPoints& p = Points();
    for (int i = 1; i <= 20; ++i) {
      p.x[i] = i - 1;
      p.y[i] = checked::Ln(record.RFactor(i, 1) / 1000.0);
      // The added 1 keeps rows without cases in the fit, so their stored R-Factors still support
      // the line.
      p.w[i] = record.Cases(i, 1) + 1;
    }
    WeightedLinearRegression(p.x, p.y, p.w, 20, slope, intercept);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get first interval approximation", &e);
  }
}

void ApproximateFirstIntervalVector(TOptimizationRecord& record) {
  try {
    double slope = 0, intercept = 0;
    ApproximateFirstInterval(record, slope, intercept);
    for (int i = 1; i <= 20; ++i) {
      const double v = std::clamp(ClampedExp(intercept + slope * (i - 1)), 1.0, 20.0);
      record.OF(i, 1) = checked::Field<std::uint16_t>(checked::Round(1000 * v));
    }
  } catch (const std::exception&) {
    ShowError("Cannot approximate first interval vector");
  }
}

void ComputeDFactor(TOptimizationRecord& record, int row) {
  try {
    TPoints& p = Points();
    bool anyWeight = false;
    // The row is modelled as R = 1.2 + (A - 1.2) * (k - 1)^-D. In logarithms that is a line of
    // slope -D whose intercept log(A - 1.2) is known. Column 2 is left out because log(1) = 0 puts
    // it on the intercept, where it says nothing about the slope.
    for (int k = 3; k <= 20; ++k) {
      const int i = k - 2;
      const double r = record.RFactor(row, k) / 1000.0;
      p.x[i] = WholeLogs()[std::size_t(k - 1)];
      p.y[i] = std::clamp(r > 1.21 ? std::log(r - 1.2) : -10000.0, -4.0, 4.0);
      p.w[i] = record.Cases(row, k);
      if (p.w[i] != 0) anyWeight = true;
    }
    // A row without cases gets one unit of weight, on column 20, so the fit has a point and the
    // case sum is at least 1.
    if (!anyWeight) p.w[18] = 1;
    // A failed fit leaves the row's D-Factor as it was.
    double slope = -record.DFactor(row) / 10000.0;
    FitSlopeWithFixedIntercept(p.x, p.y, p.w, 18, slope, checked::Ln(AFactorValue(row, kItemsKind) - 1.2));
    const double d = std::clamp(-slope * 10000, 0.0, 30000.0);
    record.DFactor(row) = checked::Field<std::uint16_t>(checked::Round(d));
    // Eighteen cells of up to 60000 cases can add up to 1080000, too much for the 16-bit field, so
    // the sum is capped when stored.
    std::int64_t sum = 0;
    for (int i = 1; i <= 18; ++i) sum += checked::Round(p.w[i]);
    record.CaseSum(row) = static_cast<std::uint16_t>(std::min<std::int64_t>(sum, 60000));
  } catch (const std::exception&) {
    ShowError("Cannot compute D-Factor");
  }
}

void ComputeDFactors(TOptimizationRecord& record) {
  // Row 1 is skipped: its A-Factor is 1.2, so log(A - 1.2) does not exist, and the record has no
  // D-Factor for it.
  for (int r = 2; r <= 20; ++r) ComputeDFactor(record, r);
}

void ComputeOFMatrixParameters(const TOptimizationRecord& record, double& slope, double& intercept) {
  slope = 0.004;
  intercept = 0.98;
  try {
    TPoints& p = Points();
    // Row 1 has no stored D-Factor, so a fixed point of weight 1 takes its place.
    p.x[1] = 1.2;
    p.y[1] = 1.0;
    p.w[1] = 1;
    for (int r = 2; r <= 20; ++r) {
      p.x[r] = AFactorValue(r, kItemsKind);
      p.y[r] = record.DFactor(r) / 10000.0;
      p.w[r] = record.CaseSum(r);
    }
    WeightedLinearRegression(p.x, p.y, p.w, 20, slope, intercept);
    if (slope < -0.5 || slope > 0.5) {
      // The line keeps its value at A-Factor 3.6.
      const double t = 3.6 * slope + intercept;
      // Example: slope 0.8 and intercept -1 give 1.88 at A-Factor 3.6; the slope becomes 0.5 and
      // the intercept 0.08, which again gives 1.88.
      slope = std::clamp(slope, -0.5, 0.5);
      intercept = t - 3.6 * slope;
    }
  } catch (const std::exception&) {
    ShowError("Cannot compute A and B parameters of the OF-Matrix");
  }
}

double DFactorOfAFactor(double aFactor, double slope, double intercept) {
  // The lower limit of 0 keeps O-Factors from growing along a row; both limits match those of the
  // stored D-Factors.
  return std::clamp(slope * aFactor + intercept, 0.0, 3.0);
}

void ComputeNewOFMatrix(TOptimizationRecord& record, double slope, double intercept) {
  try {
    // With an A-Factor of 1.2 the formula below would give 1.2 in every column.
    for (int c = 2; c <= 20; ++c) record.OF(1, c) = 1200;
    for (int r = 2; r <= 20; ++r) {
      const double a = AFactorValue(r, kItemsKind);
      const double d = DFactorOfAFactor(a, slope, intercept);
      for (int c = 2; c <= 20; ++c) {
        // The inverse of the model fitted in ComputeDFactor. Column 2 gets the A-Factor itself,
        // since log(1) = 0. Example: A-Factor 3.0 and D-Factor 1 give 1.2 + 1.8 / 3 = 1.8 in
        // column 4, stored as 1800.
        const double of = 1000 * (1.2 + (a - 1.2) * SafePowerOfLog(WholeLogs()[std::size_t(c - 1)], -d));
        record.OF(r, c) = checked::Field<std::uint16_t>(checked::Round(of));
      }
    }
  } catch (const std::exception&) {
    ShowError("Cannot compute new value of OF-Matrix");
  }
}
