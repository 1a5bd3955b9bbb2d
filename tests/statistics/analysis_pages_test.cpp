// What the analysis pages show of the header and the memory model, the matrix texts and the case
// edits, the use series and their gestures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/records.h"
#include "foundation/numeric.h"
#include "statistics/analysis_pages.h"
#include "statistics/use_pages.h"
#include "support/scripted_sink.h"

namespace {

TOptimizationRecord Model() {
  TOptimizationRecord r;
  CreateOptimizationRecord(r);
  return r;
}

TEST(AnalysisMatrices, IntervalTexts) {
  // The unit grows with the length: days with one decimal, then months and years, which lose their
  // decimal once they are larger. 400 days are 400 / 365 = 1.096 years, shown as 1.1y, while 150
  // days are shown as 5m. Beyond the longest range a dash stands in place of the number.
  const struct {
    double days;
    const char* text;
  } cases[] = {{30.96, "31.0"}, {3, "3.0"}, {45, "1.5m"}, {150, "5m"}, {400, "1.1y"}, {1500, "4y"}, {14400, "-"}};
  for (const auto& c : cases) EXPECT_EQ(IntervalText(c.days), c.text) << c.days;
}

TEST(AnalysisMatrices, GridTextsOfEachMatrix) {
  TOptimizationRecord r = Model();
  // O-Factors are stored in thousandths, so 9500 reads 9.5 and trailing zeros are dropped.
  // D-Factors below are stored in ten-thousandths: 12345 is 1.2345, shown as 1.23. Case sums in
  // the thousands are rounded, 12600 to 13t.
  r.OF(2, 3) = 9500;
  r.OF(2, 4) = 2340;
  r.Cases(4, 5) = 0;
  r.Cases(4, 6) = 17;
  r.DFactor(3) = 12345;
  r.CaseSum(3) = 12600;
  r.CaseSum(4) = 999;
  const TMatrixTexts of = MatrixTexts(r, mtOFactors);
  EXPECT_EQ(of[2][3], "9.5");
  EXPECT_EQ(of[2][4], "2.34");
  const TMatrixTexts cases = MatrixTexts(r, mtCases);
  EXPECT_EQ(cases[4][5], "-");
  EXPECT_EQ(cases[4][6], "17");
  const TMatrixTexts d = MatrixTexts(r, mtDFactors);
  EXPECT_EQ(d[1][1], "-");
  EXPECT_EQ(d[3][1], "1.23");
  EXPECT_EQ(d[3][2], "13t");
  EXPECT_EQ(d[4][2], "999");
  EXPECT_EQ(d[4][3], "-");
  // Intervals multiply the first interval by the O-Factors of the column.
  r.OF(1, 1) = 4000;
  r.OF(5, 2) = 3000;
  const TMatrixTexts intervals = MatrixTexts(r, mtIntervals);
  EXPECT_EQ(intervals[5][1], "4.0");
  EXPECT_EQ(intervals[5][2], "12.0");
}

TEST(AnalysisMatrices, CaseEditsAreLimitedAndOnlyNumbersCount) {
  ScriptedSink sink;
  TOptimizationRecord r = Model();
  r.Cases(1, 1) = 7;
  r.Cases(2, 2) = 9;
  r.Cases(3, 3) = 11;
  // Copied after the cells are filled, so it already holds the 11 that a rejected edit must leave
  // in place. Applying the accepted values and re-estimating by hand gives the record that the
  // commit has to equal as a whole.
  TOptimizationRecord expected = r;
  expected.Cases(1, 1) = 65535;
  expected.Cases(2, 2) = 0;
  expected.Cases(4, 4) = 13;
  expected.Cases(5, 5) = 40;
  ReestimateOFMatrix(expected);
  // Starts from the displayed texts, so cells that are not edited are committed as they were
  // shown, the dash for 0 among them.
  TMatrixTexts texts = MatrixTexts(r, mtCases);
  // The five edits cover a value above the 16-bit limit (held at 65535), a negative one (held at
  // 0), a decimal comma (not a number, so the old value stays), a fraction (12.6 rounds to 13) and
  // surrounding spaces (ignored).
  texts[1][1] = "70000";
  texts[2][2] = "-5";
  texts[3][3] = "1,5";
  texts[4][4] = "12.6";
  texts[5][5] = " 40 ";
  CommitMatrixTexts(r, mtCases, texts);
  EXPECT_EQ(r.Cases(1, 1), 65535);
  EXPECT_EQ(r.Cases(2, 2), 0);
  EXPECT_EQ(r.Cases(3, 3), 11);
  EXPECT_EQ(r.Cases(4, 4), 13);
  EXPECT_EQ(r.Cases(5, 5), 40);
  EXPECT_EQ(r.Cases(6, 6), 0);  // "-" stays 0
  // The OF matrix is re-estimated from the changed data.
  EXPECT_EQ(r, expected);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(AnalysisPages, DistributionsCountByView) {
  DataRecord h;
  h.ItemIntervalDistribution[0] = 60000;
  h.TopicIntervalDistribution[0] = 10000;
  h.ItemIntervalDistribution[3] = 5;
  h.LapsesDistribution[2] = 4;
  h.TopicRepetitionDistribution[0] = 3;
  h.TopicRepetitionDistribution[14] = 2;
  h.TopicRepetitionDistribution[15] = 100;  // beyond the fifteen classes
  TGraph g;
  ShowIntervalDistribution(g, h, evAllElements);
  EXPECT_EQ(g.PointCount, 13);
  // Items and topics add up to 70000, which is held at 65535 instead of wrapping around to 4464.
  EXPECT_EQ(g.Y[1], 65535);
  // The classes' days go through the safe power, as the axis always did.
  for (int k = 1; k <= 13; ++k) EXPECT_EQ(g.X[std::size_t(k)], SafePower(2, k - 1)) << k;
  EXPECT_NEAR(g.X[13], 4096, 1e-9);
  EXPECT_EQ(g.Weight[4], 4);
  ShowIntervalDistribution(g, h, evItemsOnly);
  EXPECT_EQ(g.Y[1], 60000);
  ShowLapseDistribution(g, h, evAllElements);
  // Topics count as elements without a lapse: 3 + 2 = 5 from their repetition classes, with the
  // 100 in class 15 left out. Point 3 holds the class of two lapses, since points start at 1 and
  // classes at 0.
  EXPECT_EQ(g.Y[1], 5);
  EXPECT_EQ(g.Y[3], 4);
  ShowLapseDistribution(g, h, evTopicsOnly);
  EXPECT_EQ(g.Y[1], 5);
  EXPECT_EQ(g.Y[3], 0);
  // An empty collection: zero bars under a range calibrated from 1.
  ShowRepetitionDistribution(g, DataRecord(), evAllElements);
  EXPECT_DOUBLE_EQ(g.YMax, 1.1);
  EXPECT_EQ(g.YDivisions, 12);
  ShowAFactorDistribution(g, h, evItemsOnly);
  EXPECT_EQ(g.XDecimals, 1);
  EXPECT_DOUBLE_EQ(g.X[1], 1.2) << "the lowest item A-Factor";
}

TEST(AnalysisPages, ForgettingCurveFollowsTheCell) {
  ScriptedSink sink;
  TOptimizationRecord r = Model();
  // Category 2 appears as point 3, because categories count from 0 and points from 1; 30 of 40
  // recalled gives the 75 checked below.
  r.RepCounter(3, 4, 2) = 40;
  r.RecallCounter(3, 4, 2) = 30;
  r.RFactor(3, 4) = 2500;
  r.Cases(3, 4) = 41;
  TGraph g;
  ShowForgettingCurve(g, r, 3, 4);
  EXPECT_EQ(g.XTitle, "Time [U-Factor]");
  EXPECT_EQ(g.X[1], 1);
  EXPECT_EQ(g.Weight[1], 0);
  EXPECT_EQ(g.Weight[3], 40);
  EXPECT_EQ(g.Y[3], 75);
  EXPECT_EQ(g.Y[4], 0);
  EXPECT_EQ(g.XDecimals, 1);
  EXPECT_EQ(g.Note.substr(0, 16), "R-Factor=2.500  ");
  EXPECT_NE(g.Note.find("Cases=41"), std::string::npos);
  // Row 3's A-Factor is 1.8: U-Factor categories step by its whole part / 20 = 0.05 from 1. The one measured
  // category (2, at 1.1, 30 of 40 recalled) fixes the decay d = -ln 0.75 / 1.1 = 0.261529...; the curve
  // passes through 75% there and 90% at -ln 0.9 / d; it starts at U-Factor 1, not 0.
  const struct {
    double value, expected;
  } values[] = {
      {g.X[3], 1.1},
      {g.X[21], 2.0},
      {g.Approximation[1], 76.9873428071},
      {g.Approximation[3], 75},
      {g.Approximation[21], 59.2705095250},
      {g.Marker, 0.4028633631},
  };
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_NEAR(values[i].value, values[i].expected, 1e-9) << "row " << i;
  EXPECT_EQ(g.Curve[7], 90);
  // Cell (1, 1) is drawn over days from 0, not over U-Factors from 1.
  ShowForgettingCurve(g, r, 1, 1);
  EXPECT_EQ(g.XTitle, "Time [days]");
  EXPECT_EQ(g.X[1], 0);
  EXPECT_EQ(g.XDecimals, 0);
}

TEST(AnalysisPages, ApproximationsOfTheLowestAndHighestAFactor) {
  ScriptedSink sink;
  const TOptimizationRecord r = Model();
  TGraph g;
  ShowRFApproximation(g, r, 1);
  EXPECT_EQ(g.Note, "");
  // At the lowest A-Factor, 1.2, the line is flat across its 19 points, which stand for
  // repetitions 2 to 20.
  EXPECT_EQ(g.Approximation[1], 1.2);
  EXPECT_EQ(g.Approximation[19], 1.2);
  EXPECT_DOUBLE_EQ(g.YMax, 5.1);
  ShowRFApproximation(g, r, 20);
  EXPECT_EQ(g.YTitle, "RFs for AF=6.9");
  EXPECT_DOUBLE_EQ(g.YMax, 6.9);
  EXPECT_EQ(g.YDivisions, 20);
  EXPECT_NEAR(g.Approximation[1], 6.9, 1e-9);  // the fit equals the A-Factor at repetition 2
  EXPECT_EQ(g.Note.substr(0, 3), "DF=");
}

// The green curve uses the line fitted to the D-Factors of the copy whose D-Factor was just refreshed.
TEST(AnalysisPages, TheGreenCurveFollowsTheRefreshedDFactor) {
  ScriptedSink sink;
  TOptimizationRecord r = Model();
  for (int a = 2; a <= 20; ++a) r.CaseSum(a) = 50;
  // R-Factors that fall as the repetition grows, from 2700 at 2 to 1350 at 20, give the refreshed
  // D-Factor something to fit.
  for (int k = 2; k <= 20; ++k) r.RFactor(10, k) = std::uint16_t(1200 + 3000 / k);
  r.DFactor(10) = 1;  // stale
  TOptimizationRecord fresh = r;
  ComputeDFactor(fresh, 10);
  // If the refreshed value equalled the stale one, the test could not tell which of them the page
  // had used.
  ASSERT_NE(fresh.DFactor(10), r.DFactor(10));
  double slope = 0, intercept = 0;
  ComputeOFMatrixParameters(fresh, slope, intercept);
  const double af = AFactorValue(10, kItemsKind);
  const double of = DFactorOfAFactor(af, slope, intercept);
  TGraph g;
  ShowRFApproximation(g, r, 10);
  for (int k = 1; k <= 19; ++k)
    EXPECT_DOUBLE_EQ(g.Curve[std::size_t(k)], 1.2 + (af - 1.2) * SafePower(k, -of)) << k;
  EXPECT_EQ(r.DFactor(10), 1) << "the page changes nothing of the model";
}

TEST(AnalysisPages, PriorityGraphFallsBackToTheClampedMeasuredIndex) {
  ScriptedSink sink;
  DataRecord h;
  h.MeasuredFI = 70;
  // Four cases with a sum of 40 give an index of 10 at point 5. Points without cases take the
  // measured index of 70, held at 50.
  h.PriorityFI[4] = {4, 40};
  TGraph g;
  ShowPriorityFIGraph(g, h);
  EXPECT_EQ(g.Y[1], 50);
  EXPECT_EQ(g.Y[5], 10);
  EXPECT_EQ(g.Weight[5], 4);
  EXPECT_EQ(g.YMax, 50);
  EXPECT_EQ(g.Note.substr(0, 16), "Avg=10, Cases=4,");
  for (int k = 1; k <= 20; ++k) EXPECT_LE(g.Approximation[std::size_t(k)], g.YMax);
}

TEST(AnalysisSurfaces, FactorSurfacesCapFirstIntervalsAndRetentionUsesLargeCounts) {
  ScriptedSink sink;
  TOptimizationRecord r = Model();
  // 20000 is a factor of 20.0, which the surface cuts to 6.9, the highest A-Factor.
  r.RFactor(2, 1) = 20000;
  TGraph3D g;
  ShowRFactor3D(g, r);
  EXPECT_EQ(g.Values[2][1], 6.9);
  EXPECT_EQ(g.MainTitle, "R-Factor");
  EXPECT_EQ(g.SmoothCells, 1);
  ShowCases3D(g, r);
  // The case surface is raised by one above the stored count.
  EXPECT_EQ(g.Values[1][1], r.Cases(1, 1) + 1.0);
  r.RepCounter(5, 3, 7) = 250;
  r.RecallCounter(5, 3, 7) = 200;
  ShowRetention3D(g, r, 5);
  // 200 of 250 recalled is 80 percent. The indexes change places on the surface: category 7 comes
  // first, repetition 3 second.
  EXPECT_DOUBLE_EQ(g.Values[7][3], 80);
  double d = 0;
  ForgettingCurveDecay(r, 1, 1, d);
  // A point without counts of its own falls back on the fitted decay; column 1 follows the curve
  // of cell (1, 1), although the surface was asked for 5.
  EXPECT_DOUBLE_EQ(g.Values[2][1], 100 * std::exp(-d * 2));
}

// ---- use statistics ----

TDaySeries Series(std::initializer_list<std::int32_t> values) { return TDaySeries(values); }

TEST(UseStatistics, FirstDayShowsTenPointsEndingToday) {
  TGraph g;
  PaintUseStatistics(g, Series({5}), "itemreps", 1, 1);
  EXPECT_EQ(g.PointCount, 10);
  EXPECT_EQ(g.X[10], 1);
  EXPECT_EQ(g.Y[10], 5);
  EXPECT_EQ(g.Y[9], 0);
  EXPECT_EQ(g.Weight[10], 2);
  EXPECT_EQ(g.Weight[9], 1);
  EXPECT_EQ(g.YTitle, "Itemreps");
  // Ten points ending on day 1 begin at 1 - 10 + 1 = -8; days before the first are drawn as zeros.
  EXPECT_EQ(g.XMin, -8);
  EXPECT_EQ(g.DateAxis, 1);
}

TEST(UseStatistics, LongFilesShowFiveYearsAndLeadingZerosGo) {
  TDaySeries s(3000, 7);
  TGraph g;
  PaintUseStatistics(g, s, "time", 1, 3000);
  // Five years of 365 days are 1825 points, so day 1176 is the first one shown.
  EXPECT_EQ(g.PointCount, 1825);
  EXPECT_EQ(g.X[1], 3000 - 1825 + 1);
  TDaySeries late(100, 0);
  late[89] = 4;  // day 90
  PaintUseStatistics(g, late, "time", 1, 100);
  EXPECT_EQ(g.PointCount, 11);  // kept down to the last ten points
  EXPECT_EQ(g.X[1], 90);
  // Index 49 is day 50, so the zeros before it go and days 50 to 100 remain, 51 points.
  late[49] = 2;
  PaintUseStatistics(g, late, "itemprioritymissed", 100000, 100);
  EXPECT_EQ(g.PointCount, 51);
  EXPECT_EQ(g.YDecimals, 3);
}

TEST(UseStatistics, DerivedSeries) {
  const std::map<std::string, TDaySeries> files{
      {"itemreps", {1, 4, 0}},      {"topicreps", {2, 2, 3}},        {"outstanding", {10, 8, 6, 5}},
      {"itemoutstanding", {4, 8, 3}}, {"memorized", {0, 5, 9, 12}}, {"itemmemorized", {0, 2, 8, 7}}};
  const auto read = [&](const std::string& name) {
    const auto it = files.find(name);
    return it == files.end() ? TDaySeries() : it->second;
  };
  // Series are joined day by day, and a day that one of them lacks counts as 0: the fourth
  // outstanding value gives 5 - 0 = 5.
  EXPECT_EQ(DeriveUseSeries(dsReps, read), Series({3, 6, 3}));
  EXPECT_EQ(DeriveUseSeries(dsOutstandingTopics, read), Series({6, 0, 3, 5}));
  // A day's growth is its value less the day before, but growth from 0 is not counted: 0 to 5
  // gives 0, 5 to 9 gives 4. A fall gives 0 too, as the topics' step from 3 to 1 shows in the next
  // line.
  EXPECT_EQ(DeriveUseSeries(dsNewMemorized, read), Series({0, 0, 4, 3}));
  EXPECT_EQ(DeriveUseSeries(dsNewTopics, read), Series({0, 0, 0, 4}));
  EXPECT_EQ(DeriveUseSeries(dsTopicLoad, read), Series({60, 0, 50, 100}));
  // Overload is repetitions / outstanding in units of 1/100000, here 4 / 8 = 50000 on day 2. The
  // first day gives 0, and so does a day with nothing outstanding, such as day 2 of the topics.
  EXPECT_EQ(DeriveUseSeries(dsItemOverload, read), Series({0, 50000, 0}));
  EXPECT_EQ(DeriveUseSeries(dsElementOverload, read), Series({0, 75000, 50000, 0}));
  EXPECT_EQ(DeriveUseSeries(dsTopicOverload, read), Series({0, 0, 100000}));

  // Memorized topics keep a negative difference, and the growth of new topics reads it.
  const std::map<std::string, TDaySeries> topics{{"memorized", {5, 3, 9}}, {"itemmemorized", {2, 6, 7}}};
  const auto readTopics = [&](const std::string& name) {
    const auto it = topics.find(name);
    return it == topics.end() ? TDaySeries() : it->second;
  };
  EXPECT_EQ(DeriveUseSeries(dsTopicsMemorized, readTopics), Series({3, -3, 2}));
  // Day 3 grows from -3 to 2, which is 5; had the negative value been stored as 0, it would not
  // count as growth.
  EXPECT_EQ(DeriveUseSeries(dsNewTopics, readTopics), Series({0, 0, 5}));

  // Days of topic repetitions alone: "itemreps" holds no value for them, yet they are repetitions.
  const std::map<std::string, TDaySeries> reps{{"itemreps", {1}}, {"topicreps", {2, 0, 15}}};
  // at() throws for any other name, so the test also fails if the sum starts to read a further
  // series.
  const auto readReps = [&](const std::string& name) { return reps.at(name); };
  EXPECT_EQ(DeriveUseSeries(dsReps, readReps), Series({3, 0, 15}));
}

// A derived value beyond 32 bits is a range error, never a value stopped at the largest one.
TEST(UseStatistics, DerivedValuesBeyond32BitsAreRangeErrors) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int before
  // the minus is applied.
  constexpr std::int32_t top = 2147483647, bottom = -2147483647 - 1;
  struct Case {
    const char* name;
    TDerivedSeries kind;
    std::map<std::string, TDaySeries> files;
  };
  const Case cases[] = {
      {"reps", dsReps, {{"itemreps", {top}}, {"topicreps", {1}}}},
      {"outstanding topics", dsOutstandingTopics, {{"outstanding", {top}}, {"itemoutstanding", {-1}}}},
      {"topics", dsTopics, {{"total", {top}}, {"itemtotal", {bottom}}}},
      {"memorized topics", dsTopicsMemorized, {{"memorized", {bottom}}, {"itemmemorized", {1}}}},
      {"newly memorized", dsNewMemorized, {{"memorized", {bottom, top}}}},
      {"topic overload", dsTopicOverload,
       {{"topicreps", {0, 30000}}, {"outstanding", {0, 0}}, {"itemoutstanding", {0, 1}}}},
      {"item overload", dsItemOverload, {{"itemreps", {0, 30000}}, {"itemoutstanding", {0, -1}}}},
      {"element overload", dsElementOverload, {{"outstanding", {0, -1}}, {"itemreps", {0, 30000}}}},
  };
  for (const Case& c : cases) {
    const auto read = [&](const std::string& name) {
      const auto it = c.files.find(name);
      return it == c.files.end() ? TDaySeries() : it->second;
    };
    EXPECT_THROW(DeriveUseSeries(c.kind, read), std::out_of_range) << c.name;
  }
}

TEST(UseStatistics, GesturesCropAndRescale) {
  TDaySeries s(40);
  // Each day's value equals its number, so a position on one axis can be checked against the
  // other.
  for (int d = 1; d <= 40; ++d) s[std::size_t(d - 1)] = d;
  TGraph g;
  PaintUseStatistics(g, s, "time", 1, 40);
  // The plot rectangle has to be known before values can be turned into pixels.
  g.ComputePlotRect(800, 400);
  const int x = g.PixelX(11), y = g.PixelY(20);
  // A plain click crops left of the pressed point.
  ASSERT_TRUE(ApplyUseGesture(g, x, y, x, y));
  EXPECT_EQ(g.X[1], 11);
  EXPECT_EQ(g.PointCount, 30);
  // Read after the crop, so the comparison measures the drag alone.
  const double top = g.YMax;
  // Dragging down raises the top by 10 %.
  ASSERT_TRUE(ApplyUseGesture(g, x, y, x, y + 50));
  EXPECT_GT(g.YMax, top);
  // Dragging up sets the top to the pressed value.
  const int y10 = g.PixelY(10);
  ASSERT_TRUE(ApplyUseGesture(g, x, y10, x, y10 - 50));
  EXPECT_NEAR(g.YMax, 10, 1);
  EXPECT_FALSE(ApplyUseGesture(g, 1, 1, 5, 5));
}

}  // namespace
