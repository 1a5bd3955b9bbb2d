// Learning of the OF-Matrix and the grade curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collection/algorithm_grade_curves.h"
#include "collection/algorithm_neighbours.h"
#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "foundation/numeric.h"
#include "support/scripted_sink.h"

namespace {

// Each test starts from the default model in record, the committed one, and a scratch copy of it
// behind Scratch(). Update functions change the scratch copy; fits and estimates that take no
// record may read either, so a test must prepare the right one. TearDown frees the copy, since a
// second allocation would be reported.
class AlgorithmModel : public ::testing::Test {
protected:
  void SetUp() override {
    CreateOptimizationRecord(record);
    AllocateOptimizationRecord(record);
  }
  void TearDown() override { FreeOptimizationRecord(); }
  TOptimizationRecord& Scratch() { return TemporaryOptimizationRecord(); }

  ScriptedSink sink;
  TOptimizationRecord record;
};

}  // namespace

TEST_F(AlgorithmModel, RFactorCountersHalveTogetherPastTwoHundredFifty) {
  TRepetitionData d;
  d.Repetitions = 3;
  d.AFactor = 3.0;
  d.RepetitionsCategory = 4.2;
  d.UFactor = 2.0;
  d.Grade = 4;
  const int r = AFactorCategory(kItemsKind, 3.0), c = 4, u = UFactorCategory(r, c, 2.0);
  // One more recalled repetition makes both counters 251, and integer halving gives 125. Halving
  // them together keeps their ratio, here 1.
  Scratch().RepCounter(r, c, u) = 250;
  Scratch().RecallCounter(r, c, u) = 250;
  UpdateRFactorMatrix(d);
  EXPECT_EQ(Scratch().RepCounter(r, c, u), 125);
  EXPECT_EQ(Scratch().RecallCounter(r, c, u), 125);
  EXPECT_EQ(Scratch().Cases(r, c), 1);
  // Every recall in the window: no decay, so the R-Factor is the top of the row.
  EXPECT_EQ(Scratch().RFactor(r, c), 1000 * AFactorValue(r, kItemsKind));
  EXPECT_TRUE(sink.shown.empty());
}

// The decay is the one at which recall falls to 0.9 at the stored R-Factor. Row 8, column 3 holds
// 2250 by default, so the decay is 0.10536 / 2.25, about 0.0468.
TEST_F(AlgorithmModel, DecayOfACellWithoutCasesGivesItsStoredRFactorBack) {
  for (auto [r, c] : {std::pair{1, 1}, {8, 3}, {20, 20}}) {
    double decay = 0;
    ForgettingCurveDecay(record, r, c, decay);
    EXPECT_NEAR(-std::log(0.9) / decay, record.RFactor(r, c) / 1000.0, 1e-12);
  }
  // An R-Factor of 0 would be a divisor, so the fixed decay is returned and the failure reported.
  record.RFactor(5, 5) = 0;
  double decay = 0;
  ForgettingCurveDecay(record, 5, 5, decay);
  EXPECT_EQ(decay, 0.07);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot compute forgetting curve decay"});
}

TEST_F(AlgorithmModel, ReestimatedMatrixKeepsItsShape) {
  // Extreme first intervals measured: the fitted ones still stay within 1..20 days.
  for (int i = 1; i <= 20; ++i) {
    // Entries are stored times 1000: these stand for 60 and 0.001 days, on either side of the
    // permitted range.
    record.RFactor(i, 1) = static_cast<std::uint16_t>(i <= 10 ? 60000 : 1);
    record.Cases(i, 1) = 100;
  }
  ReestimateOFMatrix(record);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_GE(record.OF(i, 1), 1000);
    EXPECT_LE(record.OF(i, 1), 20000);
  }
  for (int c = 2; c <= 20; ++c) EXPECT_EQ(record.OF(1, c), 1200);
  for (int r = 2; r <= 20; ++r) {
    // Column 2 is the A-Factor of the row itself, 3300 for row 8.
    EXPECT_EQ(record.OF(r, 2), std::nearbyint(1000 * AFactorValue(r, kItemsKind)));
    // No cases in columns 3..20: column 20 alone is weighted.
    EXPECT_EQ(record.CaseSum(r), 1);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmModel, SteepDFactorLineIsTurnedAboutAFactor36) {
  for (int r = 2; r <= 20; ++r) {
    const double a = AFactorValue(r, kItemsKind);
    // The line passes through 1.5 at A-Factor 3.6. Values are cut to 0..3 and stored times 10000,
    // so the largest, 30000, still fits 16 bits.
    record.DFactor(r) = static_cast<std::uint16_t>(std::nearbyint(10000 * std::clamp(0.8 * (a - 3.6) + 1.5, 0.0, 3.0)));
    record.CaseSum(r) = 1000;
  }
  // The line as fitted before the cut.
  TRealVector x, y, w;
  // Row 1 has no D-Factor of its own; the fit takes the fixed point (1.2, 1.0) with weight 1 in
  // its place.
  x[1] = 1.2, y[1] = 1.0, w[1] = 1;
  for (int r = 2; r <= 20; ++r) x[r] = AFactorValue(r, kItemsKind), y[r] = record.DFactor(r) / 10000.0, w[r] = 1000;
  double fittedSlope = 0, fittedIntercept = 0;
  WeightedLinearRegression(x, y, w, 20, fittedSlope, fittedIntercept);
  // Without a slope above the limit, the cut below would not be tested at all.
  ASSERT_GT(fittedSlope, 0.5);

  double slope = 0, intercept = 0;
  ComputeOFMatrixParameters(record, slope, intercept);
  EXPECT_EQ(slope, 0.5);
  // The cut line keeps its value at 3.6. A fit of slope 0.7 and intercept -1.0 is worth 1.52
  // there, so slope 0.5 needs intercept -0.28.
  EXPECT_NEAR(3.6 * slope + intercept, 3.6 * fittedSlope + fittedIntercept, 1e-12);
  EXPECT_EQ(DFactorOfAFactor(100, slope, intercept), 3);
  EXPECT_EQ(DFactorOfAFactor(-100, slope, intercept), 0);
}

TEST_F(AlgorithmModel, EstimatedOFInterpolatesAlongTheRow) {
  Scratch().OF(5, 3) = 2000;
  Scratch().OF(5, 4) = 1800;
  // A quarter of the way from 2.0 to 1.8 is 1.95. Past column 20 the last value is held without a
  // message, unlike the positions below 1 or beyond row 20 further down.
  EXPECT_DOUBLE_EQ(EstimatedOF(5, 3.25), 1.95);
  EXPECT_DOUBLE_EQ(EstimatedOF(5, 20), Scratch().OF(5, 20) / 1000.0);
  EXPECT_DOUBLE_EQ(EstimatedOF(5, 35), Scratch().OF(5, 20) / 1000.0);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(EstimatedOF(5, 0.5), 2.0);
  EXPECT_EQ(EstimatedOF(21, 3), 2.0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Error computing EstimatedOF from RepetitionsCategory",
                                                    "Error computing EstimatedOF from RepetitionsCategory"}));
}

TEST_F(AlgorithmModel, GradeCurveFitIsHeldWithinItsBounds) {
  struct Case {
    double trueSlope, trueIntercept, slope, intercept;
  };
  const Case cases[] = {
      {-0.05, 1.5, -0.05, 1.5},
      {-0.25, 1.6, -0.2, 1.6},  // too steep
      {-0.05, 2.5, -0.05, 1.8},
      {0.03, 1.0, -0.01, 1.0},
  };
  for (const Case& c : cases) {
    // The logarithm of the means is a straight line in i + 2, so the fit should find the true
    // parameters before the bounds apply. Slope is held within -0.2..-0.01 and intercept to at
    // most 1.8, each without changing the other.
    for (int i = 1; i <= 18; ++i) record.SetGradeVsFIMean(i, std::exp(c.trueIntercept + c.trueSlope * (i + 2)));
    double slope = 0, intercept = 0;
    FitGradeVsForgettingIndexCurve(slope, intercept);
    EXPECT_NEAR(slope, c.slope, 1e-9) << c.trueSlope;
    EXPECT_NEAR(intercept, c.intercept, 1e-9) << c.trueSlope;
  }
  // A zero mean cannot be fitted: the defaults stay.
  record.SetGradeVsFIMean(3, 0);
  double slope = 0, intercept = 0;
  FitGradeVsForgettingIndexCurve(slope, intercept);
  EXPECT_EQ(slope, -0.018);
  EXPECT_EQ(intercept, 1.43);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{
                              "Cannot fit Grade-vs-ForgettingIndex curve\r\nInvalid floating point operation"});
}

TEST_F(AlgorithmModel, NormalizedGradeStaysOnItsSideOfPass) {
  for (int grade = 0; grade <= 5; ++grade)
    for (double u : {0.2, 1.0, 3.0, 6.0}) {
      TRepetitionData d;
      d.Repetitions = 4;
      d.AFactor = 2.5;
      d.RepetitionsCategory = 4;
      d.UFactor = u;
      d.Grade = static_cast<std::int8_t>(grade);
      NormalizeGrade(d);
      SCOPED_TRACE(testing::Message() << "grade " << grade << " U " << u);
      EXPECT_GE(d.ExpectedForgettingIndex, 0.1);
      EXPECT_LE(d.ExpectedForgettingIndex, 99);
      EXPECT_LE(d.NormalizedGrade, 5);
      EXPECT_GE(d.NormalizedGrade, 0);
      // 2.5 divides pass from fail: grades from 3 up may not fall below it, lower ones may not
      // rise above it.
      if (grade >= 3) EXPECT_GE(d.NormalizedGrade, 2.5);
      else EXPECT_LE(d.NormalizedGrade, 2.5);
      EXPECT_LE(d.NormalizedGradeMin, d.NormalizedGradeMax);
    }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmModel, GradeMeansUpdateTheirCategory) {
  struct Case {
    double fi;
    int category;
  };
  // Indexes are rounded to the nearest category, halves to the even one, so 10.5 gives 10 and 11.5
  // gives 12. Values outside the scale go to categories 1 and 30.
  for (const Case& c : {Case{35, 30}, Case{0.3, 1}, Case{10.5, 10}, Case{11.5, 12}}) {
    const std::uint16_t before = Scratch().GradeVsFICount(c.category);
    const double mean = Scratch().GradeVsFIMean(c.category);
    UpdateGradeVsForgettingIndex(c.fi, 2);
    EXPECT_EQ(Scratch().GradeVsFICount(c.category), before + 1) << c.fi;
    // The weight shrinks as cases gather. Category 1 starts with count 1 and mean 4.8: the weight
    // is 1 / (10 ln 4), about 0.072, and grade 2 moves the mean to about 4.6. Adding 3 keeps the
    // logarithm above 1 even for a count of 0.
    const double w = 1 / (10 * std::log(before + 3.0));
    EXPECT_NEAR(Scratch().GradeVsFIMean(c.category), (1 - w) * mean + w * 2, 1e-10) << c.fi;
  }
  // The committed record must still equal a fresh default, as the updates went to the scratch
  // copy.
  EXPECT_EQ(record, [] { TOptimizationRecord r; CreateOptimizationRecord(r); return r; }());
}

TEST_F(AlgorithmModel, FirstGradeGraph) {
  TStandInAlgorithmNeighbours neighbours;
  SetAlgorithmNeighbours(&neighbours);
  TRepetitionData d;
  d.Repetitions = 3;
  d.FirstGrade = 8;  // none known
  d.NewAFactor = 3.0;
  const TOptimizationRecord before = Scratch();
  UpdateFirstGradeGraph(d);
  EXPECT_EQ(neighbours.beeps, 1);
  EXPECT_EQ(Scratch(), before);

  // 15 % at the second repetition, 7 % later; a value outside 0..5 is reported and cut.
  const int k = AFactorCategory(kItemsKind, 3.0);
  d.FirstGrade = 5;
  d.Repetitions = 2;
  Scratch().SetFirstGrade(k, 4.0);
  UpdateFirstGradeGraph(d);
  // 0.85 x 4 + 0.15 x 5 = 4.15.
  EXPECT_NEAR(Scratch().FirstGrade(k), 0.85 * 4 + 0.15 * 5, 1e-11);
  EXPECT_EQ(Scratch().FirstGradeCount(k), 2);
  d.Repetitions = 5;
  // 0.93 x 10 + 0.07 x 5 = 9.65, the value in the message, which is then cut to 5.
  Scratch().SetFirstGrade(k, 10.0);
  UpdateFirstGradeGraph(d);
  EXPECT_EQ(Scratch().FirstGrade(k), 5);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong value in the first grade graph: 9.65"});
  // neighbours lives on this test's stack, so it must be uninstalled before the test ends.
  SetAlgorithmNeighbours(nullptr);

  // A flat graph fits a slope of about 0: the A-Factor is still one of the scale.
  for (int i = 1; i <= 20; ++i) record.SetFirstGrade(i, 3.0);
  for (double grade : {0.0, 2.5, 5.0}) {
    const double a = AFactorFromFirstGrade(grade);
    EXPECT_GE(a, 1.2);
    EXPECT_LE(a, 6.9);
  }
  // The default graph about gives its own curve back.
  CreateOptimizationRecord(record);
  // A-Factor 3.3 gives a first grade of about 3.99 on the default curve. The graph is cut at grade
  // 5 for A-Factors from about 6 up, so the way back is only approximate.
  EXPECT_NEAR(AFactorFromFirstGrade(FirstGradeFromAFactor(2.4, -0.67, 3.3)), 3.3, 0.05);
}
