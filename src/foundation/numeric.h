#pragma once
// Small numerical analysis shared by the repetition algorithm, the analysis graphs, hit areas and
// tiled windows: weighted least-squares lines, bounded exponentials, the normal curve, interpolation,
// directions between points, point-in-polygon and grids of tiles.
//
// The regressions report bad input themselves and leave their results as the caller preset them.
// The other routines throw on an arithmetic fault (std::domain_error for a division by zero or an
// invalid operation, std::overflow_error for integer overflow) so that the caller's guard reports it;
// none of them returns an infinity or NaN for it.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/text_lists.h"  // TPoint

// 1825 reals indexed from 1: the x, y and weight columns of the regressions.
struct TRealVector {
  static constexpr int Size = 1825;
  std::array<double, Size> Values{};
  double& operator[](int i) { return Values[static_cast<std::size_t>(i - 1)]; }
  double operator[](int i) const { return Values[static_cast<std::size_t>(i - 1)]; }
};
static_assert(sizeof(TRealVector) == 14600);

// y = intercept + slope x over points 1..n; every point counts round(weight) + 1 times. Bad input
// (no points, all x equal, more points than a vector holds) shows "Wrong linear regression input data"
// and leaves slope and intercept unchanged.
void WeightedLinearRegression(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                              std::uint16_t n, double& slope, double& intercept);
// The slope of y = intercept + slope x with the intercept given; 0 when every x is 0.
void FitSlopeWithFixedIntercept(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                                std::uint16_t n, double& slope, double intercept);
// ln y = intercept + slope x, with y below 0.001 taken as 0.001 and ln y at least -5; slope 0.1 and
// intercept 0 when the fit fails. The caller's vectors are left untouched.
void ExponentialRegression(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                           std::uint8_t n, double& slope, double& intercept);

// base^exponent, 0 for a base of 0 or less, and within exp(-38)..exp(38) (0 below).
double SafePower(double base, double exponent);
// SafePower of a base given by its natural logarithm (a base above 0), for bases whose logarithm is kept.
double SafePowerOfLog(double logBase, double exponent);
double ClampedExp(double x);
double Log2(double x);
double ArcSinSafe(double x);
double Saturate(double x, double k);
// The normal curve; with peakOne set its top is 1 instead of the density's.
double GaussianValue(bool peakOne, double mean, double sigma, double x);
double Interpolate(double x, double x1, double x2, double y1, double y2);
// Direction from the first point to the second as a fraction of a turn in [0, 1): 0 along +x,
// 0.25 along +y. Equal points throw.
double LineDirection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Inside the convex hull of the first count points (the vector's size at most), its edges and vertices
// included: the exact test for a convex polygon.
bool PointInPolygon(std::int32_t x, std::int32_t y, const std::vector<TPoint>& points, int count);
// The smallest grid a x b, b = a or a + 1, with at least n cells (1 x 1 for 0).
void GridForCount(std::uint16_t n, std::uint16_t& a, std::uint16_t& b);
// The index-th tile (from 1, row by row) of a columns x rows grid over the area, one pixel smaller than
// its cell. An index outside the grid throws std::out_of_range.
void TileCellPosition(int index, int columns, int rows, int& cellHeight, int& cellWidth, int& top, int& left,
                      int areaHeight, int areaWidth, int areaTop, int areaLeft);
