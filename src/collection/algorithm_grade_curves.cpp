// Grade curves and the normalized grade.
#include "collection/algorithm_grade_curves.h"

#include <algorithm>
#include <cmath>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_neighbours.h"
#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"

namespace {

// One scratch buffer shared by both curve fits, indexed from 1. Each fit overwrites its own points
// and passes their count along, so values left by the other fit lie past that count.
struct TPoints {
  TRealVector x, y, w;
};
TPoints& Points() {
  static TPoints points;
  return points;
}

}  // namespace

double ExpectedForgettingIndex(const TRepetitionData& data) {
  try {
    // A first repetition after memorizing reads the lapse row at the repetition category, as the
    // stored curves were built.
    const int row = data.Repetitions == 1 ? data.Lapses + 1 : AFactorCategory(kItemsKind, data.AFactor);
    const double o = EstimatedOF(row, data.RepetitionsCategory);
    // When UFactor equals o the exponent is ln 0.9 and the result is 10; at twice o it is 19,
    // because 0.9 squared is 0.81.
    const double fi = 100 * (1 - ClampedExp(checked::Div(std::log(0.9) * data.UFactor, o)));
    // The lower bound keeps the result above zero, since NormalizeGrade divides by it.
    return std::clamp(fi, 0.1, 99.0);
  } catch (const std::exception&) {
    ShowError("Cannot compute expected forgetting index");
    return 10;
  }
}

void FitGradeVsForgettingIndexCurve(double& slope, double& intercept) {
  // Set before the try, so a failure while the points are gathered leaves a usable line: at index
  // 10 it gives exp(1.25), a grade of about 3.49.
  slope = -0.018;
  intercept = 1.43;
  try {
    const TOptimizationRecord& record = CommittedOptimizationRecord();
    TPoints& p = Points();
    for (int i = 1; i <= 18; ++i) {
      p.x[i] = i + 2;
      // The line is fitted to the logarithm of the grade. A mean of 0 or less throws in Ln before
      // the floor of -5 can apply, and that abandons the whole fit.
      p.y[i] = std::max(checked::Ln(record.GradeVsFIMean(i)), -5.0);
      p.w[i] = record.GradeVsFICount(i);
    }
    WeightedLinearRegression(p.x, p.y, p.w, 18, slope, intercept);
    // A slope held below zero makes the grade fall as the index rises, and lets
    // ForgettingIndexFromGrade divide by it.
    slope = std::clamp(slope, -0.2, -0.01);
    intercept = std::clamp(intercept, 0.8, 1.8);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fit Grade-vs-ForgettingIndex curve", &e);
  }
}

double GradeFromForgettingIndex(double& slope, double& intercept, double forgettingIndex) {
  try {
    // Two zeros mean "not fitted yet"; the fit is written back to the caller's variables, so later
    // calls with them reuse it.
    if (slope == 0 && intercept == 0) FitGradeVsForgettingIndexCurve(slope, intercept);
    return std::clamp(ClampedExp(slope * forgettingIndex + intercept), 0.1, 5.0);
  } catch (const std::exception&) {
    ShowError("Cannot compute grade from forgetting index");
    return 4;
  }
}

double ForgettingIndexFromGrade(double& slope, double& intercept, double grade) {
  try {
    if (slope == 0 && intercept == 0) FitGradeVsForgettingIndexCurve(slope, intercept);
    if (slope == 0) return 50;
    grade = std::max(grade, 0.3);
    return std::clamp(checked::Div(checked::Ln(grade) - intercept, slope), 0.2, 90.0);
  } catch (const std::exception&) {
    ShowError("Cannot compute forgetting index from grade");
    return 10;
  }
}

void NormalizeGrade(TRepetitionData& data) {
  try {
    data.NormalizedGrade = 4.0;
    double a = 0, b = 0;
    FitGradeVsForgettingIndexCurve(a, b);
    data.GradeForgettingIndex = ForgettingIndexFromGrade(a, b, data.Grade);
    data.ExpectedForgettingIndex = ExpectedForgettingIndex(data);
    const double f = data.GradeForgettingIndex;
    const double e = data.ExpectedForgettingIndex;
    auto g = [&](double x) { return GradeFromForgettingIndex(a, b, x); };
    // Four ways to move the grade to an index of 10: by ratio and by difference of the indexes,
    // then of the grades. With e at 10 the first two are g(f) and the last two the grade itself.
    const double e1 = g(checked::Div(f, e) * 10);
    const double e2 = g(10 + f - e);
    const double e3 = checked::Div(g(10), g(e)) * data.Grade;
    const double e4 = data.Grade - g(e) + g(10);
    // Taken before the clamp, so these bounds may lie outside 0 to 5.
    data.NormalizedGradeMin = std::min({e1, e2, e3, e4});
    data.NormalizedGradeMax = std::max({e1, e2, e3, e4});
    double normalized = std::clamp((e1 + e2 + e3 + e4) / 4, 0.0, 5.0);
    // The correction may not carry a grade across the pass line: 3 and above stays at 2.5 or more,
    // anything lower at 2.5 or less.
    if (data.Grade >= 3)
      normalized = std::max(normalized, 2.5);
    else
      normalized = std::min(normalized, 2.5);
    data.NormalizedGrade = normalized;
  } catch (const std::exception&) {
    ShowError("Cannot normalize grade");
  }
}

void UpdateGradeVsForgettingIndex(double forgettingIndex, double grade) {
  try {
    TOptimizationRecord& record = TemporaryOptimizationRecord();
    const int k = static_cast<int>(std::clamp<std::int64_t>(checked::Round(forgettingIndex), 1, 30));
    record.GradeVsFICount(k) = static_cast<std::uint16_t>(std::min(record.GradeVsFICount(k) + 1, 60000));
    // The weight shrinks slowly with the count, from about 0.091 at the first grade to 0.009 at
    // the cap, so new grades still move the mean.
    const double w = 1 / (10 * std::log(record.GradeVsFICount(k) + 2.0));
    record.SetGradeVsFIMean(k, (1 - w) * record.GradeVsFIMean(k) + w * grade);
  } catch (const std::exception&) {
    ShowError("Cannot update Grade-vs-ForgettingIndex data");
  }
}

void UpdateFirstGradeGraph(const TRepetitionData& data) {
  try {
    // The first grade is taken at the first repetition itself.
    if (data.Repetitions == 0 || (data.Repetitions == 1 && data.Lapses == 0)) return;
    if (data.FirstGrade > 5) {
      AlgorithmNeighbours().Beep();
      return;
    }
    TOptimizationRecord& record = TemporaryOptimizationRecord();
    const int k = AFactorCategory(kItemsKind, data.NewAFactor);
    record.FirstGradeCount(k) = static_cast<std::uint16_t>(std::min(record.FirstGradeCount(k) + 1, 60000));
    // With a stored value of 3 and a first grade of 5, the second repetition moves it to 3.3, a
    // later one to 3.14.
    const double w = data.Repetitions == 2 ? 0.15 : 0.07;
    record.SetFirstGrade(k, (1 - w) * record.FirstGrade(k) + w * data.FirstGrade);
    const double v = record.FirstGrade(k);
    if (v < 0 || v > 5) {
      ShowError("Wrong value in the first grade graph: " + FormatFloat("0.###", v));
      record.SetFirstGrade(k, v < 0 ? 0 : 5);
    }
  } catch (const std::exception&) {
    ShowError("Cannot update Grade-vs-A-Factor data");
  }
}

void FitFirstGradeCurve(double& slope, double& intercept) {
  slope = -0.67;
  intercept = 2.4;
  try {
    const TOptimizationRecord& record = CommittedOptimizationRecord();
    TPoints& p = Points();
    for (int k = 1; k <= 20; ++k) {
      p.x[k] = AFactorValue(k, kItemsKind);
      // 5.2 lies above the top grade, so the argument stays within 0.2 to 5.2 and Ln cannot fail
      // on it.
      p.y[k] = checked::Ln(5.2 - std::clamp(record.FirstGrade(k), 0.0, 5.0));
      p.w[k] = record.FirstGradeCount(k);
    }
    WeightedLinearRegression(p.x, p.y, p.w, 20, slope, intercept);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fit first grade curve", &e);
  }
}

// Takes the intercept before the slope, the reverse of FitFirstGradeCurve.
double FirstGradeFromAFactor(double intercept, double slope, double aFactor) {
  try {
    return std::clamp(5.2 - ClampedExp(slope * aFactor + intercept), 0.0, 5.0);
  } catch (const std::exception&) {
    ShowError("Cannot compute first grade from A-Factor");
    return 4;
  }
}

double AFactorFromFirstGrade(double grade) {
  try {
    double a = 0, b = 0;
    FitFirstGradeCurve(a, b);
    // This slope is not clamped by the fit, hence the test for 0. Grade 5 on the default line
    // gives about 5.98; a grade of 5.2 or more throws and ends in the fallback.
    const double aFactor = a != 0 ? checked::Div(checked::Ln(5.2 - grade) - b, a) : 6.9;
    return std::clamp(aFactor, 1.2, 6.9);
  } catch (const std::exception&) {
    ShowError("Cannot compute A-Factor from first grade");
    return 3.0;
  }
}
