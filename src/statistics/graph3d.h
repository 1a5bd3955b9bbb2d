#pragma once
// The three-dimensional graph: a 20 x 20 matrix drawn as a coloured surface in an oblique projection
// (first index to the right, second in depth towards the lower left, the value as height). This is its
// data and geometry; the painter lives in statistics/ui/graph_painter.h. Values count from 1.
#include <array>
#include <cstdint>
#include <string>

class QPainter;

struct TGraph3D {
  using TMatrix = std::array<std::array<double, 21>, 21>;

  std::string HorizontalTitle, MainTitle, DepthTitle;  // at most 35 characters each
  TMatrix Values{};
  std::uint8_t SmoothCells = 0;  // 1: each cell as four interpolated quarters
  std::int32_t OriginX = 0, OriginY = 0;
  std::int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;

  // Normalizes the matrix in place and paints its surface (defined with the painter in statistics/ui);
  // after a paint Values holds the heights 0..1 that Rotate and Smooth then work on.
  void Paint(QPainter& p, int width, int height);
  void SetPlotRect(int width, int height);
  void ComputeOrigin();
  // Painting steps (with the painter): background, plot box, axes and titles on a box of the given size;
  // the cells back to front and the drop lines; one cell as one polygon; quarter q (1..4) of a cell;
  // the brush for height h.
  void DrawFrame(QPainter& p, int width, int height);
  void DrawSurface(QPainter& p) const;
  void DrawCell(QPainter& p, int i, int j) const;
  void DrawQuarterCell(QPainter& p, int i, int j, int q) const;
  static void SetHeightColour(QPainter& p, double h);
  // Heights scaled in place against a scale from at most 0 to at least 10000.
  void Normalize();
  int ScreenX(double x, double h, double z) const;
  int ScreenY(double x, double h, double z) const;
  // The main title with " [%Max]" once.
  std::string DrawnMainTitle() const;
  // Exchanges the axes: titles swapped, matrix transposed.
  void Rotate();
  // Averages along the second index in place.
  void Smooth();
};

struct TRgb {
  int Red = 0, Green = 0, Blue = 0;
  bool operator==(const TRgb&) const = default;
};
// Green (low) to red (high).
TRgb HeightColour(double h);
