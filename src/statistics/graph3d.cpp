/*
 * Prepares a 20 by 20 matrix for drawing as an oblique surface: it scales heights to 0..1, smooths
 * or transposes cells, and projects them to pixels. SetPlotRect must run before ComputeOrigin, and
 * both before ScreenX and ScreenY, since each step reads what the earlier one stored.
 */
#include "statistics/graph3d.h"

#include <algorithm>
#include <cmath>

#include "foundation/rounding.h"

void TGraph3D::SetPlotRect(int width, int height) {
  Left = RoundNearest(0.13 * width);
  Top = RoundNearest(0.06 * height);
  Right = RoundNearest(0.97 * width);
  Bottom = RoundNearest(0.89 * height);
}

void TGraph3D::ComputeOrigin() {
  // q = 0.707 / 1.707 = 0.414, the share of the width that the slanted depth axis takes left of
  // the origin.
  const double q = (1 / std::sqrt(2.0)) / (1 / std::sqrt(2.0) + 1);
  OriginX = RoundNearest((Right - Left) * q);
  OriginY = RoundNearest((1 - q) * (Bottom - Top));
}

void TGraph3D::Normalize() {
  // The scale always reaches down to 0 and up to 10000 at least: an all-negative matrix keeps 0 as its
  // top, a matrix above 10000 keeps 10000 as its bottom.
  double max = 0, min = 10000;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) {
      if (Values[i][j] > max) max = Values[i][j];
      if (Values[i][j] < min) min = Values[i][j];
    }
  // A flat matrix would otherwise divide by zero.
  if (max <= min) max = min + 1;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) Values[i][j] = (Values[i][j] - min) / (max - min);
}

int TGraph3D::ScreenX(double x, double /*h*/, double z) const {
  return Left + RoundNearest((x - z / 1.414) * (Right - Left) / 1.707 + OriginX);
}

int TGraph3D::ScreenY(double /*x*/, double h, double z) const {
  return Top + RoundNearest((z / 1.414 - h) * (Bottom - Top) / 1.707 + OriginY);
}

std::string TGraph3D::DrawnMainTitle() const {
  if (MainTitle.find("%Max") != std::string::npos) return MainTitle;
  return (MainTitle + " [%Max]").substr(0, 35);
}

void TGraph3D::Rotate() {
  std::swap(HorizontalTitle, DepthTitle);
  // Visits only cells above the diagonal; a full pass would swap each pair back.
  for (int i = 1; i <= 20; ++i)
    for (int j = i + 1; j <= 20; ++j) std::swap(Values[i][j], Values[j][i]);
}

void TGraph3D::Smooth() {
  for (int i = 1; i <= 20; ++i) {
    auto& v = Values[i];
    v[1] = 0.75 * v[1] + 0.25 * v[2];
    // v[j - 1] is already smoothed, so the order of j affects the result.
    for (int j = 2; j < 20; ++j) v[j] = 0.25 * v[j - 1] + 0.5 * v[j] + 0.25 * v[j + 1];
    v[20] = 0.75 * v[20] + 0.25 * v[19];
  }
}

TRgb HeightColour(double h) {
  h = std::clamp(h, 0.0, 1.0);
  return {RoundNearest(255 * h), RoundNearest(255 * (1 - h)), RoundNearest(40 * h)};
}
