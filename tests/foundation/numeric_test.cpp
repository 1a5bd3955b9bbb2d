/*
 * Checks the regression fits, the bounded exponentials and curves, and the integer geometry
 * against values that can be worked out by hand. The two groups fail differently: a fit that
 * cannot be made shows a message, which the tests read back from a ScriptedSink, while the
 * functions and geometry helpers throw on arguments they cannot handle. What a failed fit leaves
 * in its outputs is part of what is tested, so several tests preset them.
 */
#include "foundation/numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "support/scripted_sink.h"

namespace {

// Three regression columns filled from lists, the rest left 0.
struct Columns {
  // Filling starts at index 1 because the fits count their points from there: a count of 3 means
  // slots 1 to 3, and slot 0 stays unused.
  Columns(std::initializer_list<double> xs, std::initializer_list<double> ys, std::initializer_list<double> ws) {
    int i = 1;
    for (double v : xs) (*x)[i++] = v;
    i = 1;
    for (double v : ys) (*y)[i++] = v;
    i = 1;
    for (double v : ws) (*w)[i++] = v;
  }
  // Members are initialised before the constructor's body runs, so its writes find the vectors
  // ready.
  std::unique_ptr<TRealVector> x = std::make_unique<TRealVector>();
  std::unique_ptr<TRealVector> y = std::make_unique<TRealVector>();
  std::unique_ptr<TRealVector> w = std::make_unique<TRealVector>();
};

TEST(NumericRegression, WeightsCountRoundedPlusOne) {
  ScriptedSink sink;
  double slope = 0, intercept = 0;
  // Weights of 0 still count once each, so the line through (1, 1) and (2, 3) is found.
  Columns two({1, 2}, {1, 3}, {0, 0});
  WeightedLinearRegression(*two.x, *two.y, *two.w, 2, slope, intercept);
  EXPECT_DOUBLE_EQ(slope, 2);
  EXPECT_DOUBLE_EQ(intercept, -1);

  // Weights 0, 0 and 2.5 count 1, 1 and 3 times (2.5 rounds to the even 2).
  Columns three({0, 1, 2}, {0, 2, 2}, {0, 0, 2.5});
  // With counts 1, 1 and 3 the sums are 5 for the weights, 7 for x, 8 for y, 13 for x squared and
  // 14 for xy. The slope is (5*14 - 7*8) / (5*13 - 7*7) = 14/16 = 0.875 and the intercept (8 -
  // 0.875*7) / 5 = 0.375.
  WeightedLinearRegression(*three.x, *three.y, *three.w, 3, slope, intercept);
  EXPECT_NEAR(slope, 0.875, 1e-12);
  EXPECT_NEAR(intercept, 0.375, 1e-12);
  (*three.w)[3] = 0;
  WeightedLinearRegression(*three.x, *three.y, *three.w, 3, slope, intercept);
  EXPECT_NEAR(slope, 1, 1e-12);
  EXPECT_NEAR(intercept, 1.0 / 3, 1e-12);
  EXPECT_TRUE(sink.shown.empty());
}

TEST(NumericRegression, BadInputKeepsThePresetValues) {
  ScriptedSink sink;
  // 0.1 has no exact binary form, so the sums may leave a tiny spread in x instead of 0. The fit
  // must refuse such a column all the same.
  Columns sameX({0.1, 0.1, 0.1}, {1, 2, 3}, {2, 2, 2});
  const struct {
    std::uint16_t n;
  } counts[] = {{3}, {0}, {2000}};  // all x equal, no points, more than a vector holds
  for (const auto& c : counts) {
    double slope = 7, intercept = 8;
    WeightedLinearRegression(*sameX.x, *sameX.y, *sameX.w, c.n, slope, intercept);
    EXPECT_EQ(slope, 7) << c.n;
    EXPECT_EQ(intercept, 8) << c.n;
  }
  EXPECT_EQ(sink.Texts(), std::vector<std::string>(3, "Wrong linear regression input data"));
}

TEST(NumericRegression, FixedIntercept) {
  ScriptedSink sink;
  double slope = 9;
  Columns line({1, 2}, {3, 5}, {1, 1});
  // The last argument is the intercept the line is held to: y = 2x + 1 meets both points.
  FitSlopeWithFixedIntercept(*line.x, *line.y, *line.w, 2, slope, 1);
  EXPECT_DOUBLE_EQ(slope, 2);

  // With every x at 0 no slope changes the fit, and this counts as a result of 0, not as an error.
  Columns zeros({0, 0}, {3, 5}, {1, 1});
  FitSlopeWithFixedIntercept(*zeros.x, *zeros.y, *zeros.w, 2, slope, 1);
  EXPECT_EQ(slope, 0);
  EXPECT_TRUE(sink.shown.empty());

  slope = 9;
  // The square of 1e200 is beyond the range of a double, so the fit is refused and slope keeps its
  // 9.
  Columns overflow({1e200, 1}, {-1e200, 1}, {1, 1});
  FitSlopeWithFixedIntercept(*overflow.x, *overflow.y, *overflow.w, 2, slope, 1);
  EXPECT_EQ(slope, 9);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong fixed-point regression input data"});
}

TEST(NumericRegression, Exponential) {
  ScriptedSink sink;
  double slope = 0, intercept = 0;
  // Zero has no logarithm, yet a column of zeros gives a flat line at -5 and no message.
  Columns flat({1, 2, 3}, {0, 0, 0}, {0, 0, 0});
  ExponentialRegression(*flat.x, *flat.y, *flat.w, 3, slope, intercept);
  EXPECT_NEAR(slope, 0, 1e-12);
  EXPECT_NEAR(intercept, -5, 1e-12);
  EXPECT_EQ((*flat.y)[1], 0);  // the caller's columns are untouched

  // The line is fitted to the logarithms of y, here 0, 0.5 and 1, hence slope 0.5 and intercept 0.
  Columns growth({0, 1, 2}, {1, std::exp(0.5), std::exp(1.0)}, {0, 0, 0});
  ExponentialRegression(*growth.x, *growth.y, *growth.w, 3, slope, intercept);
  EXPECT_NEAR(slope, 0.5, 1e-12);
  EXPECT_NEAR(intercept, 0, 1e-12);
  EXPECT_TRUE(sink.shown.empty());

  // A failed fit leaves the routine's own fallbacks.
  ExponentialRegression(*growth.x, *growth.y, *growth.w, 1, slope, intercept);
  // The slope came in as about 0.5, so unlike the linear fit this routine overwrites its outputs
  // when it fails.
  EXPECT_EQ(slope, 0.1);
  EXPECT_EQ(intercept, 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong linear regression input data"});
}

TEST(NumericFunctions, BoundedExponentials) {
  EXPECT_NEAR(SafePower(2, 10), 1024, 1e-9);
  EXPECT_EQ(SafePower(0, 5), 0);
  // A base of 0 or below gives 0, even where the true power exists, as 4 does here.
  EXPECT_EQ(SafePower(-2, 2), 0);
  EXPECT_EQ(SafePower(10, 100), std::exp(38.0));
  // The two ends differ: a power too large is cut to exp(38), one too small becomes 0, whereas
  // ClampedExp stops at exp(-38).
  EXPECT_EQ(SafePower(10, -100), 0);
  EXPECT_EQ(ClampedExp(100), std::exp(38.0));
  EXPECT_EQ(ClampedExp(-100), std::exp(-38.0));
  EXPECT_NEAR(Log2(8), 3, 1e-12);
  EXPECT_THROW(Log2(0), std::domain_error);
  EXPECT_THROW(Log2(-1), std::domain_error);
}

TEST(NumericFunctions, CurvesAndFaults) {
  EXPECT_NEAR(ArcSinSafe(0.5), std::asin(0.5), 1e-12);
  EXPECT_NEAR(ArcSinSafe(1), std::numbers::pi / 2, 1e-6);
  EXPECT_THROW(ArcSinSafe(1.5), std::domain_error);
  EXPECT_EQ(Saturate(1, 3), 0.25);
  // 1 and 3 give 1 / (1 + 3) = 0.25 above; here the two add up to 0, which leaves nothing to
  // divide by.
  EXPECT_THROW(Saturate(-1, 1), std::domain_error);
  // With true the peak is 1, with false it is scaled to unit area, 1 / sqrt(2 pi) for a spread of
  // 1. One spread away from the centre, 4 with a spread of 4, gives exp(-0.5). A spread of 0
  // throws.
  EXPECT_EQ(GaussianValue(true, 0, 4, 0), 1);
  EXPECT_NEAR(GaussianValue(true, 0, 4, 4), 0.60653066, 1e-8);
  EXPECT_NEAR(GaussianValue(false, 0, 1, 0), 0.39894228, 1e-8);
  EXPECT_THROW(GaussianValue(true, 0, 0, 1), std::domain_error);
  EXPECT_EQ(Interpolate(5, 0, 10, 0, 100), 50);
  EXPECT_THROW(Interpolate(5, 2, 2, 0, 100), std::domain_error);
}

TEST(NumericGeometry, LineDirection) {
  const struct {
    int x2, y2;
    double turn;
  } cases[] = {{1, 0, 0}, {0, 1, 0.25}, {-1, 0, 0.5}, {0, -1, 0.75}, {1, 1, 0.125}, {-1, -1, 0.625}, {5, -5, 0.875}};
  for (const auto& c : cases) {
    const double r = LineDirection(0, 0, c.x2, c.y2);
    EXPECT_NEAR(r, c.turn, 1e-6) << c.x2 << "," << c.y2;
    // The direction is a fraction of a full turn and never reaches 1: (5, -5) gives 0.875, not
    // -0.125.
    EXPECT_TRUE(r >= 0 && r < 1);
  }
  EXPECT_THROW(LineDirection(3, 3, 3, 3), std::domain_error);
  // The difference of the two x values does not fit an int.
  EXPECT_THROW(LineDirection(INT_MIN, 0, INT_MAX, 0), std::overflow_error);
}

TEST(NumericGeometry, PointInPolygon) {
  const std::vector<TPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(5, 5, square, 4));
  EXPECT_TRUE(PointInPolygon(10, 10, square, 4));  // a vertex
  EXPECT_TRUE(PointInPolygon(5, 0, square, 4));    // an edge
  EXPECT_FALSE(PointInPolygon(11, 5, square, 4));
  EXPECT_FALSE(PointInPolygon(5, 5, square, 0));
  // A count beyond the points is cut to them.
  EXPECT_TRUE(PointInPolygon(5, 5, square, 100));

  // A U shape of eight vertices is tested by its hull: the notch is inside.
  const std::vector<TPoint> u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  EXPECT_TRUE(PointInPolygon(15, 20, u, 8));
  EXPECT_TRUE(PointInPolygon(15, 30, u, 8));  // on the hull's edge between two vertices
  EXPECT_FALSE(PointInPolygon(15, 31, u, 8));
  EXPECT_TRUE(PointInPolygon(5, 20, u, 8));
  EXPECT_TRUE(PointInPolygon(25, 25, u, 8));
  EXPECT_TRUE(PointInPolygon(15, 5, u, 8));
  EXPECT_FALSE(PointInPolygon(31, 5, u, 8));
  // Huge coordinates stay exact.
  const std::vector<TPoint> big{{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  // Differences reach 2^32 - 1 here, so a product of two comes near 2^64 and no longer fits a
  // signed 64-bit integer.
  EXPECT_TRUE(PointInPolygon(0, 0, big, 4));
  EXPECT_TRUE(PointInPolygon(INT_MAX, 0, big, 4));
}

TEST(NumericGeometry, Grids) {
  const struct {
    std::uint16_t n, a, b;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {5, 2, 3}, {9, 3, 3}, {10, 3, 4}};
  for (const auto& c : cases) {
    std::uint16_t a = 0, b = 0;
    // The grid has room for the whole count and its first side is not the longer one: 5 gives 2 by
    // 3, 10 gives 3 by 4, and 0 still gives one cell.
    GridForCount(c.n, a, b);
    EXPECT_EQ(a, c.a) << c.n;
    EXPECT_EQ(b, c.b) << c.n;
  }

  int height = 0, width = 0, top = 0, left = 0;
  // Cells count from 1 along the rows. In 300 by 200 with 3 columns and 2 rows each is 100 by 100,
  // so cell 5 is the middle one of the second row, drawn one unit smaller than its share.
  TileCellPosition(5, 3, 2, height, width, top, left, 200, 300, 0, 0);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 100);
  EXPECT_EQ(width, 99);
  EXPECT_EQ(height, 99);
  // The last two arguments shift the top by 20 and the left by 10.
  TileCellPosition(3, 3, 2, height, width, top, left, 200, 300, 20, 10);
  EXPECT_EQ(left, 210);
  EXPECT_EQ(top, 20);
  // A grid of 3 by 2 ends at cell 6.
  EXPECT_THROW(TileCellPosition(7, 3, 2, height, width, top, left, 200, 300, 0, 0), std::out_of_range);
  EXPECT_THROW(TileCellPosition(1, 0, 2, height, width, top, left, 200, 300, 0, 0), std::out_of_range);
}

}  // namespace
