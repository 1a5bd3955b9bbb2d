/*
 * Does the arithmetic of a two-dimensional graph: it maps points and values to pixels and back,
 * picks round axis tops with matching grid lines, and smooths, crops or rescales a filled graph.
 * ComputePlotRect has to run before the pixel functions and hit tests, which read the rectangle it
 * stores. Points are spaced evenly by index, not by their X value. Cropping and range changes end
 * in ComputeCalibration, so that the top and the grid lines stay in step.
 */
#include "statistics/graph.h"

#include <algorithm>
#include <cmath>

#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"

namespace {

std::string Fixed(double v, int decimals) {
  return FormatFloat(decimals > 0 ? "0." + std::string(std::size_t(decimals), '0') : "0", v);
}

// The k-th calibration step (k from 1): 0.001, 0.002, 0.005, 0.01, ... built from decimal powers so
// that exact multiples stay exact.
double CalibrationStep(int k) {
  static constexpr int mantissa[3] = {1, 2, 5};
  // The exponent rises by one every three steps, starting at -3: k = 5 gives exponent -2 and
  // mantissa 2, so 0.02.
  const int e = (k - 1) / 3 - 3;
  const double m = mantissa[(k - 1) % 3];
  return e < 0 ? m / std::pow(10.0, -e) : m * std::pow(10.0, e);
}

// Whole part of q, taking a value a rounding error below an integer as that integer.
long long WholeSteps(double q) { return (long long)std::trunc(q + 1e-9 * std::max(1.0, std::fabs(q))); }

// Divided by the smallest step, 0.001, this limit gives 1e18, which still fits a long long.
constexpr double kLargestCalibrated = 1e15;

}  // namespace

void TGraph::Clear() {
  // The rectangle belongs to the paint box and not to the page, so it outlives the reset and stays
  // valid until the next layout.
  const std::int32_t l = Left, r = Right, t = Top, b = Bottom;
  *this = TGraph();
  Left = l, Right = r, Top = t, Bottom = b;
}

void TGraph::SetXTitle(const std::string& s) { XTitle = s.substr(0, 35); }
void TGraph::SetYTitle(const std::string& s) { YTitle = s.substr(0, 35); }
void TGraph::SetNote(const std::string& s) { Note = s.substr(0, 70); }

void TGraph::ComputePlotRect(int width, int height) {
  Left = RoundNearest(width * 0.10);
  Top = RoundNearest(height * 0.08);
  Right = RoundNearest(width * 0.97);
  Bottom = RoundNearest(height * 0.89);
}

int TGraph::PixelX(int i) const {
  if (PointCount < 2) return Left;
  return Left + RoundNearest(double(i - 1) / double(PointCount - 1) * double(Right - Left));
}

int TGraph::PixelY(double v) const {
  // An empty value range would divide by zero below.
  if (YMax == YMin) return Bottom;
  return Bottom - RoundNearest((v - YMin) / (YMax - YMin) * double(Bottom - Top));
}

void TGraph::ComputeXLabelStep(int paintWidth, int labelWidth) {
  if (DateAxis == 1) {
    // 0.87 is the plot's share of the width (0.97 - 0.10), and 8 pixels separate the labels: a
    // width of 1000 and labels of 79 give 870 / 87 = 10 labels.
    const int d = RoundNearest(paintWidth * 0.87) / std::max(1, labelWidth + 8);
    XDivisions = std::uint16_t(std::max(2, std::min<int>(d, PointCount)));
  }
  // A numeric axis always has a division, so the search ends.
  const int divisions = std::max<int>(1, XDivisions);
  // Division rounded up, so there are never more labels than wanted: 365 points and 10 divisions
  // label every 37th point.
  XLabelStep = std::max(1, (PointCount + divisions - 1) / divisions);
}

bool TGraph::PointAt(int x, int y, int& index, int& pixelY, double& xValue, double& yValue,
                     double& dataValue) const {
  index = 0, pixelY = 0, xValue = 0, yValue = 0, dataValue = 0;
  if (x < Left || x > Right || y < Top || y > Bottom || Right == Left || Bottom == Top) return false;
  // Picks the nearest point. xValue and yValue below describe the cursor position itself, while
  // dataValue is the Y of this point.
  index = RoundNearest(double(x - Left) * (PointCount - 1) / double(Right - Left)) + 1;
  index = std::clamp(index, 1, int(std::max<std::uint16_t>(PointCount, 1)));
  pixelY = y;
  xValue = double(x - Left) * (XMax - XMin) / double(Right - Left) + XMin;
  yValue = (1 - double(y - Top) / double(Bottom - Top)) * (YMax - YMin) + YMin;
  dataValue = Y[std::size_t(index)];
  return true;
}

int TGraph::DragShift(int x) const {
  if (PointCount == 0 || Right == Left) return 0;
  // Divides the drag by the pixels per point: 87 points on 870 pixels make 10 each, so 40 pixels
  // to the left give 4.
  return RoundNearest(double(DragStartX - x) / (double(Right - Left) / PointCount));
}

bool TGraph::Deviation(const TSeries& curve, double& deviation) const {
  double s = 0, t = 0;
  for (int i = 1; i <= PointCount; ++i) {
    const double d = curve[std::size_t(i)] - Y[std::size_t(i)];
    s += Weight[std::size_t(i)] * d * d;
    t += Weight[std::size_t(i)];
  }
  deviation = t != 0 ? std::sqrt(s / t) : 0;
  // t is tested as well, because an infinite weight sum could make s / t a finite 0.
  if (std::isfinite(deviation) && std::isfinite(t)) return true;
  deviation = 0;
  return false;
}

double TGraph::LargestWeight() const {
  double w = 0;
  for (int i = 1; i <= PointCount; ++i) w = std::max(w, Weight[std::size_t(i)]);
  return w;
}

double TGraph::LargestY() const {
  double m = 0;
  for (int i = 1; i <= PointCount; ++i) m = std::max(m, Y[std::size_t(i)]);
  return m;
}

int GraphPointRadius(double weight) {
  // 4900 is 70 squared, so weights up to 70 keep the smallest radius, 2. Above that it grows with
  // the logarithm: weight 100 gives ln 5100, about 8.5, and radius 7.
  const double w = weight * weight - 4900;
  return std::max(2, RoundNearest(std::log(std::max(1.0, w))) - 2);
}

std::string GraphXLabel(const TGraph& g, int i) {
  const double x = g.X[std::size_t(i)];
  if (g.DateAxis == 1) return DayToDateText(std::int32_t(std::nearbyint(x)));
  return Fixed(x, g.XDecimals);
}

std::string GraphYLabel(const TGraph& g, int line) {
  const double step = (g.YMax - g.YMin) / std::max(1, g.YDivisions - 1);
  const double v = g.YMax - (line - 1) * step;
  // Lines a fraction of a unit apart get the decimals that tell them apart.
  int decimals = g.YDecimals;
  // A step of 0.25 needs two decimals, since 2.5 is not whole and 25 is. The limit of 3 matches
  // the smallest calibration step.
  while (decimals < 3 && std::fabs(step * std::pow(10.0, decimals) - std::nearbyint(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return Fixed(v, decimals);
}

int GraphGridY(const TGraph& g, int line) {
  // The bottom line is drawn one pixel higher, just inside the rectangle.
  if (line == g.YDivisions) return g.Bottom - 1;
  return RoundNearest(double(g.Bottom - g.Top) * (line - 1) / std::max(1, g.YDivisions - 1) + g.Top);
}

bool ComputeCalibration(double& max, std::uint16_t& divisions) {
  divisions = 11;
  if (!std::isfinite(max) || max < 0 || max > kLargestCalibrated) {
    ShowError("Cannot compute graph calibrations");
    return false;
  }
  long long n = 0;
  for (int k = 1;; ++k) {
    const double step = CalibrationStep(k);
    // The added 1 puts the top strictly above the value, and each pass starts from the raised top:
    // 1 grows through 1.001 up to 1.05 and ends at 1.1 with step 0.1 and 12 lines. Calibrating a
    // calibrated top therefore raises it again, 1.1 to 1.2.
    n = WholeSteps(max / step + 1);
    max = step * double(n);
    if (n < 16) break;
  }
  divisions = std::uint16_t(n + 1);
  return true;
}

bool ComputeRangeCalibration(double& min, double& max, std::uint16_t& divisions) {
  divisions = 11;
  if (!std::isfinite(min) || !std::isfinite(max) || std::fabs(max - min) > kLargestCalibrated) {
    ShowError("Cannot compute graph calibrations");
    return false;
  }
  if (max < min) std::swap(min, max);
  // A minimum span keeps a flat range from collapsing.
  if (max < min + 0.001) max = min + 0.001;
  const double wanted = max;
  double step = 0;
  long long g = 0;
  for (int k = 1;; ++k) {
    step = CalibrationStep(k);
    g = WholeSteps((max - min) / step + 1);
    max = step * double(g - 1) + min;
    if (g < 16) break;
  }
  // Coarser steps can leave the top below the wanted value, so lines are added until it is
  // covered: 0..0.99 shrinks to 0.9 at step 0.1, and one more line makes it 1.0.
  long long d = g;
  while (wanted - 1e-10 > min + step * double(d - 1)) ++d;
  divisions = std::uint16_t(d);
  max = min + step * double(d - 1);
  return true;
}

void SmoothGraph(TGraph& g) {
  const int n = g.PointCount;
  if (n < 2) return;
  auto& y = g.Y;
  // The added 1 lets points of weight 0 take part in the smoothing.
  const auto w = [&](int j) { return g.Weight[std::size_t(j)] + 1; };
  y[1] = 0.7 * y[1] + 0.3 * y[2];
  for (int k = 2; k < n; ++k) {
    const double a = 0.3 * w(k - 1), b = 0.4 * w(k), c = 0.3 * w(k + 1);
    const double sum = a + b + c;
    // The left neighbour is already smoothed, so a value also carries over to later points.
    if (sum != 0) y[std::size_t(k)] = (a * y[std::size_t(k - 1)] + b * y[std::size_t(k)] + c * y[std::size_t(k + 1)]) / sum;
  }
  y[std::size_t(n)] = 0.3 * y[std::size_t(n - 1)] + 0.7 * y[std::size_t(n)];
}

bool CropGraph(TGraph& g, int first, int last) {
  first = std::max(first, 1);
  last = std::min<int>(last, g.PointCount);
  const int m = last - first + 1;
  if (m < 3) return false;
  g.XMin = g.X[std::size_t(first)];
  g.XMax = g.X[std::size_t(last)];
  // The curves belong to the points: they move with them.
  for (auto* s : {&g.X, &g.Y, &g.Weight, &g.Approximation, &g.Curve})
    std::copy(s->begin() + first, s->begin() + last + 1, s->begin() + 1);
  g.PointCount = std::uint16_t(m);
  // Needs the new PointCount, because LargestY scans only that many points.
  g.YMax = g.LargestY();
  ComputeCalibration(g.YMax, g.YDivisions);
  return true;
}

bool CutOffLeft(TGraph& g) {
  const int n = g.PointCount;
  // Drops at least one point; with 100 points the first one kept is 5.
  return CropGraph(g, std::max(2, int(std::nearbyint(0.05 * n))), n);
}

bool CutOffRight(TGraph& g) {
  const int n = g.PointCount;
  return CropGraph(g, 1, std::min(int(std::nearbyint(0.95 * n)), n - 1));
}

bool CutOffTop(TGraph& g) {
  const double top = g.YMax;
  for (int round = 0; round < 11; ++round) {
    g.YMax = std::nearbyint(0.95 * g.YMax);
    // Tried on a copy, so that YMax keeps its uncalibrated value for the next round. From a top of
    // 12, 11 calibrates back to 12, then 10 gives 11 and is accepted.
    double calibrated = g.YMax;
    std::uint16_t divisions = 0;
    if (!ComputeCalibration(calibrated, divisions)) break;
    g.YDivisions = divisions;
    if (calibrated < top) {
      SetVerticalRange(g, g.YMax, g.YMin);
      return true;
    }
  }
  // No lower step: nothing is repainted now; the shrunk top and its grid show at the next paint.
  return false;
}

void SetVerticalRange(TGraph& g, double top, double bottom) {
  g.YMin = bottom;
  g.YMax = top;
  ComputeCalibration(g.YMax, g.YDivisions);
}
