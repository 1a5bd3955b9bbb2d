#pragma once
// The two-dimensional graph: up to 1825 weighted points, an approximation curve, a second curve, a
// marker line, a grid with numeric or date labels. This is its data and geometry; the painter on a
// QPainter lives in statistics/ui/graph_painter.h. Arrays count from 1 (index 0 unused).
#include <array>
#include <cstdint>
#include <string>

class QPainter;

struct TGraph {
  static constexpr int MaxPoints = 1825;
  using TSeries = std::array<double, MaxPoints + 1>;

  std::uint8_t DateAxis = 0;  // 1: X values are collection day numbers shown as dates
  std::string XTitle, YTitle;  // at most 35 characters
  std::string Note;            // at most 70 characters
  TSeries X{}, Y{}, Approximation{}, Curve{}, Weight{};
  bool ConnectPoints = false, ShowApproximation = false, ShowCurve = false;
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
  double Marker = 0;  // X of the marker line; 0 none
  std::uint8_t XDecimals = 0, YDecimals = 0;
  std::uint16_t PointCount = 2;
  std::uint16_t YDivisions = 11;  // horizontal grid lines, top and bottom included
  std::uint16_t XDivisions = 1;   // wanted horizontal-axis labels
  std::int32_t XLabelStep = 1;
  std::int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;  // the plot rectangle
  std::int32_t DragStartX = 0;
  // "Error computing standard deviation" was shown for the present fill: repaints do not repeat it.
  bool DeviationReported = false;

  // Paints the graph on a device of that size (defined with the painter in statistics/ui).
  void Draw(QPainter& p, int width, int height);
  // Resets everything a page filler sets (titles, points, ranges, switches).
  void Clear();
  void SetXTitle(const std::string& s);
  void SetYTitle(const std::string& s);
  void SetNote(const std::string& s);

  // Plot rectangle of a paint box of that size.
  void ComputePlotRect(int width, int height);
  // Pixel of point i and of a vertical value.
  int PixelX(int i) const;
  int PixelY(double v) const;
  // The label step; labelWidth is the text width of " 23.Jan.05 " (used with a date axis).
  void ComputeXLabelStep(int paintWidth, int labelWidth);
  // Hit test against the last plot rectangle; false (all results 0) outside it.
  bool PointAt(int x, int y, int& index, int& pixelY, double& xValue, double& yValue, double& dataValue) const;
  // Points moved by a drag from DragStartX to x (positive when dragged to the left).
  int DragShift(int x) const;
  // Weighted root-mean-square distance of a curve from the points (0 without weight); false when it
  // cannot be computed (a value that is no number, or one beyond the range of doubles).
  bool Deviation(const TSeries& curve, double& deviation) const;
  double LargestWeight() const;
  // The largest Y of points 1..PointCount (from 0).
  double LargestY() const;
};

// Circle radius of a point of that weight.
int GraphPointRadius(double weight);
// The label of a horizontal value or of a vertical grid line.
std::string GraphXLabel(const TGraph& g, int i);
std::string GraphYLabel(const TGraph& g, int line);
// Y of grid line i (1..YDivisions).
int GraphGridY(const TGraph& g, int line);

// Rounds a maximum up to a 1-2-5 step; divisions are the grid lines (at most 16). On failure reports
// "Cannot compute graph calibrations", leaves divisions 11 and returns false.
bool ComputeCalibration(double& max, std::uint16_t& divisions);
bool ComputeRangeCalibration(double& min, double& max, std::uint16_t& divisions);

// ---- reshaping a drawn graph ----
// Three-point weighted smoothing of Y in place.
void SmoothGraph(TGraph& g);
// Keeps points first..last (curves move with them); fewer than 3 points does nothing. False then.
bool CropGraph(TGraph& g, int first, int last);
bool CutOffLeft(TGraph& g);
bool CutOffRight(TGraph& g);
// Lowers the top by one calibration step. False when no lower step is found: nothing is repainted, but
// the shrunk top and the grid of its last try stay for the next paint.
bool CutOffTop(TGraph& g);
void SetVerticalRange(TGraph& g, double top, double bottom);
