/*
 * Fits weighted lines, evaluates guarded powers, logarithms and curves, and works out directions,
 * polygon hits and tile grids. No state is kept between calls. ExponentialRegression hands
 * logarithms to WeightedLinearRegression, SafePower goes through SafePowerOfLog, and
 * PointInPolygon sorts directions from LineDirection, which relies on ArcSinSafe. The regressions
 * catch the exceptions raised for bad input and show a message, while the other functions let
 * theirs reach the caller.
 */
#include "foundation/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "foundation/messages.h"

namespace {

// The texts the arithmetic faults carried in the original.
[[noreturn]] void DivisionByZero() { throw std::domain_error("Floating point division by zero"); }
[[noreturn]] void InvalidOperation() { throw std::domain_error("Invalid floating point operation"); }

void CheckCount(int n) {
  if (n > TRealVector::Size) throw std::out_of_range("Range check error");
}

// Subtracts in 64 bits, where two 32-bit values cannot overflow, and only then tests whether the
// result fits.
std::int32_t CheckedDifference(std::int32_t a, std::int32_t b) {
  const std::int64_t d = static_cast<std::int64_t>(a) - b;
  if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
    throw std::overflow_error("Integer overflow");
  return static_cast<std::int32_t>(d);
}

}  // namespace

void WeightedLinearRegression(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                              std::uint16_t n, double& slope, double& intercept) {
  try {
    CheckCount(n);
    std::int64_t count = 0;
    double sy = 0, sx = 0, sxx = 0, sxy = 0;
    bool sameX = true;
    for (int i = 1; i <= n; ++i) {
      // Weight 0 counts a point once, weight 2 three times. The negated comparison also refuses
      // NaN, and the limit keeps the cast to 64 bits defined.
      const double rounded = std::nearbyint(weights[i]);
      if (!(std::fabs(rounded) < 1e15)) InvalidOperation();
      const std::int64_t weight = static_cast<std::int64_t>(rounded) + 1;
      const double w = static_cast<double>(weight);
      count += weight;
      sy += w * y[i];
      sx += w * x[i];
      sxx += w * x[i] * x[i];
      sxy += w * x[i] * y[i];
      if (x[i] != x[1]) sameX = false;
    }
    // With every x equal the line is undefined even where rounding leaves the divisor a hair off 0.
    if (count == 0 || sameX) DivisionByZero();
    const double s = static_cast<double>(count);
    // Points (1,3) and (2,5) of weight 0 give mx 1.5, my 4, divisor 2.5 - 2.25 = 0.25, slope (6.5
    // - 6) / 0.25 = 2 and intercept 4 - 1.5 * 2 = 1.
    const double mx = sx / s;
    const double my = sy / s;
    const double divisor = sxx / s - mx * mx;
    if (divisor == 0) DivisionByZero();
    const double newSlope = (sxy / s - mx * my) / divisor;
    const double newIntercept = my - mx * newSlope;
    if (!std::isfinite(newSlope) || !std::isfinite(newIntercept)) InvalidOperation();
    // Stored only after every check, so a failed fit changes neither result.
    slope = newSlope;
    intercept = newIntercept;
  } catch (const std::exception&) {
    ShowError("Wrong linear regression input data");
  }
}

// Solves for the slope where the derivative of the weighted squared error is zero; weights are
// used as given, without rounding or adding 1. One point (2,5) of weight 1 with intercept 1 gives
// sxx 4, d -16 and slope 16 / 8 = 2.
void FitSlopeWithFixedIntercept(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                                std::uint16_t n, double& slope, double intercept) {
  try {
    CheckCount(n);
    double sxx = 0;
    double d = 0;
    for (int i = 1; i <= n; ++i) {
      sxx += x[i] * x[i] * weights[i];
      d += 2 * weights[i] * x[i] * (intercept - y[i]);
    }
    if (sxx == 0) {
      slope = 0;
      return;
    }
    const double newSlope = -d / (2 * sxx);
    if (!std::isfinite(newSlope)) InvalidOperation();
    slope = newSlope;
  } catch (const std::exception&) {
    ShowError("Wrong fixed-point regression input data");
  }
}

void ExponentialRegression(const TRealVector& x, const TRealVector& y, const TRealVector& weights,
                           std::uint8_t n, double& slope, double& intercept) {
  // WeightedLinearRegression handles its own failure and leaves its outputs alone, so these
  // presets are what the caller then gets.
  slope = 0.1;
  intercept = 0;
  try {
    auto logs = std::make_unique<TRealVector>();
    for (int i = 1; i <= n; ++i) {
      // The 0.001 floor keeps zero and negative values away from the logarithm; the later floor of
      // -5 is the tighter one and takes effect below about 0.0067.
      double l = y[i] > 0.001 ? std::log(y[i]) : std::log(0.001);
      if (l < -5) l = -5;
      (*logs)[i] = l;
    }
    WeightedLinearRegression(x, *logs, weights, n, slope, intercept);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot execute exponential regression", &e);
  }
}

double SafePower(double base, double exponent) {
  if (base <= 0) return 0;
  return SafePowerOfLog(std::log(base), exponent);
}

// The product is limited before exp sees it: 10 to the power 20 gives 46.05, which is cut to 38.
// An infinite logarithm times 0 is NaN and throws.
double SafePowerOfLog(double logBase, double exponent) {
  double t = exponent * logBase;
  if (std::isnan(t)) InvalidOperation();
  if (t > 38) t = 38;
  if (t < -38) return 0;
  return std::exp(t);
}

double ClampedExp(double x) {
  if (std::isnan(x)) InvalidOperation();
  return std::exp(std::clamp(x, -38.0, 38.0));
}

double Log2(double x) {
  if (x == 0) DivisionByZero();
  if (!(x > 0)) InvalidOperation();
  return std::log(x) / std::log(2.0);
}

// Uses asin x = atan(x / sqrt(1 - x²)). The 1e-7 floor avoids a division by zero at x = 1 or -1,
// and the negated test refuses NaN as well as values beyond 1.
double ArcSinSafe(double x) {
  const double rest = 1 - x * x;
  if (!(rest >= 0)) InvalidOperation();
  return std::atan(x / std::max(std::sqrt(rest), 1e-7));
}

double Saturate(double x, double k) {
  const double divisor = x + k;
  // Zero over zero is an invalid operation, anything else over zero a division by zero;
  // GaussianValue and Interpolate make the same distinction.
  if (divisor == 0) {
    if (x == 0) InvalidOperation();
    DivisionByZero();
  }
  return x / divisor;
}

double GaussianValue(bool peakOne, double mean, double sigma, double x) {
  const double divisor = 2 * (sigma * sigma);
  if (divisor == 0) {
    if (x == mean) InvalidOperation();
    DivisionByZero();
  }
  const double e = std::exp(-((x - mean) * (x - mean)) / divisor);
  if (peakOne) return e;
  return e / (sigma * std::sqrt(2 * std::numbers::pi));
}

double Interpolate(double x, double x1, double x2, double y1, double y2) {
  const double divisor = x2 - x1;
  if (divisor == 0) {
    if (x == x1) InvalidOperation();
    DivisionByZero();
  }
  return y1 + (x - x1) / divisor * (y2 - y1);
}

double LineDirection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const std::int32_t dx = CheckedDifference(x2, x1);
  const std::int32_t dy = CheckedDifference(y2, y1);
  const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  if (d == 0) InvalidOperation();
  // Rounding of d must not push the sine past 1 for huge coordinates.
  const double sine = std::clamp(dy / d, -1.0, 1.0);
  // The arcsine covers only -0.25 to 0.25 of a turn, so the signs of dx and dy pick the quadrant.
  // For dx = dy = -1 it gives -0.125, mirrored to 0.5 + 0.125 = 0.625.
  double r = ArcSinSafe(sine) / (2 * std::numbers::pi);
  if (dx < 0)
    r = 0.5 - r;
  else if (dy < 0)
    r = r + 1;
  return r;
}

bool PointInPolygon(std::int32_t x, std::int32_t y, const std::vector<TPoint>& points, int count) {
  const int n = std::clamp(count, 0, static_cast<int>(points.size()));
  // Vertices are settled first because LineDirection throws for equal points.
  for (int i = 0; i < n; ++i)
    if (points[static_cast<std::size_t>(i)].x == x && points[static_cast<std::size_t>(i)].y == y) return true;
  if (n == 0) return false;
  // A point between two vertices leaves a gap of exactly half a turn, which counts as inside; settled in
  // integers so that rounding of the directions cannot push it over.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const TPoint& a = points[static_cast<std::size_t>(i)];
      const TPoint& b = points[static_cast<std::size_t>(j)];
      // Each difference can need 33 bits, so their products can exceed 64 bits.
      const __int128 cross =
          static_cast<__int128>(static_cast<std::int64_t>(b.x) - a.x) * (static_cast<std::int64_t>(y) - a.y) -
          static_cast<__int128>(static_cast<std::int64_t>(x) - a.x) * (static_cast<std::int64_t>(b.y) - a.y);
      if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
          y <= std::max(a.y, b.y))
        return true;
    }
  // Directions from the point to every vertex, sorted; the point is inside (the hull of the vertices, the
  // figure the hit-area editor draws) when no angular gap exceeds half a turn.
  std::vector<double> dirs;
  dirs.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TPoint& v = points[static_cast<std::size_t>(i)];
    dirs.push_back(LineDirection(x, y, v.x, v.y));
  }
  std::sort(dirs.begin(), dirs.end());
  // The gap that wraps past a full turn: directions 0.1, 0.2 and 0.3 leave 1 - 0.3 + 0.1 = 0.8, so
  // the point is outside.
  if (1 - dirs.back() + dirs.front() > 0.5) return false;
  for (std::size_t i = 1; i < dirs.size(); ++i)
    if (dirs[i] - dirs[i - 1] > 0.5) return false;
  return true;
}

// Grows b first, then a, in turn: for 5 the grid goes 1x1, 1x2, 2x2, 2x3.
void GridForCount(std::uint16_t n, std::uint16_t& a, std::uint16_t& b) {
  a = 1;
  b = 1;
  while (a * b < n) {
    if (a < b)
      ++a;
    else
      ++b;
  }
}

void TileCellPosition(int index, int columns, int rows, int& cellHeight, int& cellWidth, int& top, int& left,
                      int areaHeight, int areaWidth, int areaTop, int areaLeft) {
  if (columns < 1 || rows < 1 || index < 1 || index > static_cast<std::int64_t>(columns) * rows)
    throw std::out_of_range("Range check error");
  cellWidth = areaWidth / columns;
  cellHeight = areaHeight / rows;
  // Index 5 with 3 columns lands in column 4 % 3 + 1 = 2 and row 4 / 3 + 1 = 2.
  const int column = (index - 1) % columns + 1;
  const int row = (index - 1) / columns + 1;
  left = areaLeft + (column - 1) * cellWidth;
  top = areaTop + (row - 1) * cellHeight;
  // Shrunk only after left and top are computed, since those step by the full cell.
  cellWidth -= 1;
  cellHeight -= 1;
}
