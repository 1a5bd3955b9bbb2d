// The graph painters: calibration, geometry, hit test and drag, reshaping, the surface's scale, and
// what they paint into an image.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "statistics/graph.h"
#include "statistics/graph3d.h"
#include "statistics/ui/graph_painter.h"
#include "support/scripted_sink.h"

namespace {

// The expected tops sit on the grid of the chosen step, with one more step of headroom: 15 takes a
// step of 2, is rounded up to 16 and ends at 18, which makes 10 lines counting the one at 0. A
// maximum of 0 still gets a top of 0.001 and 2 lines, so the axis never has zero height.
TEST(GraphCalibration, RoundsMaximaUpToOneTwoFiveSteps) {
  const struct {
    double max, top;
    int lines;
  } cases[] = {{15, 18, 10}, {1, 1.1, 12}, {7.3, 9, 10}, {5, 5.5, 12}, {0.004, 0.005, 6}, {0, 0.001, 2}, {1e6, 1.1e6, 12}};
  for (const auto& c : cases) {
    double max = c.max;
    std::uint16_t lines = 0;
    // Both arguments are in and out: the call replaces max with the calibrated top, so every case
    // starts from a fresh copy.
    EXPECT_TRUE(ComputeCalibration(max, lines)) << c.max;
    EXPECT_NEAR(max, c.top, 1e-9 * c.top) << c.max;
    EXPECT_EQ(lines, c.lines) << c.max;
  }
}

// Unlike the calibration of a lone maximum, a range gets no headroom: 0..5 in steps of 0.5 ends at
// 5 itself, with 11 lines. The lines are counted from the minimum, so 2..7.5 in steps of 0.5 has
// 12. Limits given in reverse order yield the same top and line count.
TEST(GraphCalibration, RangesEndOnTheStepGrid) {
  const struct {
    double min, max, top;
    int lines;
  } cases[] = {{0, 5, 5, 11}, {0, 15, 16, 9}, {2, 7.3, 7.5, 12}, {7.3, 2, 7.5, 12}};
  for (const auto& c : cases) {
    double min = c.min, max = c.max;
    std::uint16_t lines = 0;
    ASSERT_TRUE(ComputeRangeCalibration(min, max, lines));
    EXPECT_NEAR(max, c.top, 1e-9) << c.min << ".." << c.max;
    EXPECT_EQ(lines, c.lines) << c.min << ".." << c.max;
  }
}

TEST(GraphCalibration, ImpossibleMaximumIsReportedAndKeepsElevenLines) {
  ScriptedSink sink;
  double max = std::numeric_limits<double>::infinity();
  std::uint16_t lines = 0;
  EXPECT_FALSE(ComputeCalibration(max, lines));
  EXPECT_EQ(lines, 11);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot compute graph calibrations"});
}

// The point arrays are used from index 1. Point i has X = 1000 + i and Y = i, so the tests below
// can read a point's index straight from its value.
TGraph HundredPoints() {
  TGraph g;
  g.PointCount = 100;
  for (int i = 1; i <= 100; ++i) {
    g.X[std::size_t(i)] = 1000 + i;
    g.Y[std::size_t(i)] = i;
    g.Weight[std::size_t(i)] = 1;
  }
  g.XMin = 1001, g.XMax = 1100, g.YMin = 0, g.YMax = 100;
  g.ComputePlotRect(1000, 500);
  return g;
}

TEST(GraphGeometry, PlotRectanglePixelsAndHitTest) {
  TGraph g = HundredPoints();
  EXPECT_EQ((std::array{g.Left, g.Top, g.Right, g.Bottom}), (std::array{100, 40, 970, 445}));
  // PixelX takes a point's index, while PixelY takes a value on the Y axis; pixel rows grow
  // downwards, so the value 0 lies at Bottom.
  EXPECT_EQ(g.PixelX(1), 100);
  EXPECT_EQ(g.PixelX(100), 970);
  EXPECT_EQ(g.PixelY(0), 445);
  EXPECT_EQ(g.PixelY(100), 40);
  int index = 0, pixelY = 0;
  double x = 0, y = 0, data = 0;
  // The height asked for is deliberately not that of point 50: y returns the value under the
  // cursor (25), data the value of the point found (50). One pixel is about 0.25 units here (100
  // over 405 pixels), hence the tolerance.
  ASSERT_TRUE(g.PointAt(g.PixelX(50), g.PixelY(25), index, pixelY, x, y, data));
  EXPECT_EQ(index, 50);
  EXPECT_EQ(data, 50);
  EXPECT_NEAR(y, 25, 0.5);
  // One pixel left of the plot is a miss, and a miss also resets index to 0, which is no valid
  // point.
  EXPECT_FALSE(g.PointAt(99, 200, index, pixelY, x, y, data));
  EXPECT_EQ(index, 0);
}

TEST(GraphGeometry, DragOfAQuarterOfTheWidthShiftsAQuarterOfThePoints) {
  TGraph g = HundredPoints();
  g.DragStartX = 800;
  // A quarter of the 870 pixel width is 217 after integer division, slightly less than a quarter,
  // so the shift has to be rounded to reach 25. Dragging left is positive, dragging right
  // negative.
  EXPECT_EQ(g.DragShift(800 - (g.Right - g.Left) / 4), 25);
  EXPECT_EQ(g.DragShift(800 + (g.Right - g.Left) / 4), -25);
}

TEST(GraphGeometry, LabelStepEndsAlsoWithoutDivisions) {
  TGraph g = HundredPoints();
  // With no divisions the step becomes the whole point count; with 13 it is 8, from 100 / 13 =
  // 7.7.
  g.XDivisions = 0;
  g.ComputeXLabelStep(1000, 50);
  EXPECT_EQ(g.XLabelStep, 100);
  g.XDivisions = 13;
  g.ComputeXLabelStep(1000, 50);
  EXPECT_EQ(g.XLabelStep, 8);
  // A date axis on a narrow box still wants two labels.
  g.DateAxis = 1;
  g.ComputeXLabelStep(40, 60);
  EXPECT_EQ(g.XDivisions, 2);
  EXPECT_EQ(g.XLabelStep, 50);
}

TEST(GraphGeometry, PointRadiusGrowsOnlyAboveSeventy) {
  EXPECT_EQ(GraphPointRadius(1), 2);
  EXPECT_EQ(GraphPointRadius(70), 2);
  EXPECT_EQ(GraphPointRadius(1000), 12);
}

TEST(GraphReshaping, CropMovesCurvesWithTheirPoints) {
  TGraph g = HundredPoints();
  for (int i = 1; i <= 100; ++i) g.Approximation[std::size_t(i)] = g.Curve[std::size_t(i)] = i + 0.5;
  ASSERT_TRUE(CropGraph(g, 11, 60));
  EXPECT_EQ(g.PointCount, 50);
  EXPECT_EQ(g.XMin, 1011);
  EXPECT_EQ(g.XMax, 1060);
  EXPECT_EQ(g.Y[1], 11);
  // The new point 1 is the old point 11, so each curve must move by the same ten places or it
  // would no longer lie over its data.
  EXPECT_EQ(g.Approximation[1], 11.5);
  EXPECT_EQ(g.Curve[50], 60.5);
  EXPECT_DOUBLE_EQ(g.YMax, 65);  // 60 calibrated
  // A range of two points is refused, and the graph keeps the 50 points of the previous crop.
  EXPECT_FALSE(CropGraph(g, 5, 6));
  EXPECT_EQ(g.PointCount, 50);
}

TEST(GraphReshaping, CutOffsAndTheirLimits) {
  TGraph g = HundredPoints();
  ASSERT_TRUE(CutOffLeft(g));
  // The left cut drops four points and leaves 96; the right cut then drops five of those, which
  // gives the 91 below.
  EXPECT_EQ(g.X[1], 1005);
  ASSERT_TRUE(CutOffRight(g));
  EXPECT_EQ(g.PointCount, 91);
  TGraph small = HundredPoints();
  small.PointCount = 3;
  EXPECT_FALSE(CutOffLeft(small));
  EXPECT_FALSE(CutOffRight(small));
  // A top of 3 finds no lower step: nothing to repaint, but the top keeps the grid of its last try
  // (3 calibrates to 3.5 in steps of 0.5: 8 lines); a top of 5.1 shrinks to 5 (5.5: 12 lines).
  struct Case {
    double top, shrunk;
    std::uint16_t divisions;
  };
  for (const Case c : {Case{3, 3, 8}, Case{5.1, 5, 12}}) {
    TGraph d = HundredPoints();
    d.YMax = c.top;
    d.YDivisions = 16;
    EXPECT_FALSE(CutOffTop(d)) << c.top;
    EXPECT_EQ(d.YMax, c.shrunk) << c.top;
    EXPECT_EQ(d.YDivisions, c.divisions) << c.top;
  }
  TGraph t = HundredPoints();
  t.YMax = 110;
  ASSERT_TRUE(CutOffTop(t));
  EXPECT_LT(t.YMax, 110);
}

// Smoothing works in place from left to right with weights 0.3, 0.4 and 0.3. For 0, 10, 0 the
// first value becomes 0.3 * 10 = 3, the second 0.9 + 4 = 4.9 and the third 0.3 * 4.9 = 1.47. A
// missing neighbour at either end adds nothing, and the remaining weights are not scaled up.
// Reading the old left neighbour instead would give 4 and 3 for the last two.
TEST(GraphReshaping, SmoothingUsesTheSmoothedLeftNeighbour) {
  TGraph g;
  g.PointCount = 3;
  g.Y[1] = 0, g.Y[2] = 10, g.Y[3] = 0;
  SmoothGraph(g);
  EXPECT_DOUBLE_EQ(g.Y[1], 3);
  EXPECT_DOUBLE_EQ(g.Y[2], (0.3 * 3 + 0.4 * 10) / 1.0);
  EXPECT_DOUBLE_EQ(g.Y[3], 0.3 * g.Y[2]);
}

// The expected heights follow from a minimum of at most 10000 and a maximum of at least 0. Values
// 20001..20020 are therefore measured from 10000, so row 1 is 10001 / 10020 high; values -1..-20
// are measured up to 0, so row 1 is 19 / 20 high.
TEST(Graph3D, NormalizesAgainstAScaleFromZeroToTenThousand) {
  struct Case {
    double first, step;     // Values[i][j] = first + step * i
    double at1, at20;       // the heights of rows 1 and 20 after normalizing
    const char* what;
  } cases[] = {
      {20000, 1, 10001.0 / 10020, 1, "above 10000: 10000 stays the bottom"},
      {0, -1, 19.0 / 20, 0, "all negative: 0 stays the top"},
      {-10, 1, 0, 1, "from below 0 to above it: its own range"},
      {100, 10, 0, 1, "within 0..10000: its own range"},
      {7, 0, 0, 0, "flat: height 0"},
  };
  for (const Case& c : cases) {
    TGraph3D g;
    for (int i = 1; i <= 20; ++i)
      for (int j = 1; j <= 20; ++j) g.Values[i][j] = c.first + c.step * i;
    g.Normalize();
    EXPECT_DOUBLE_EQ(g.Values[1][5], c.at1) << c.what;
    EXPECT_DOUBLE_EQ(g.Values[20][5], c.at20) << c.what;
  }
  EXPECT_EQ(HeightColour(0), (TRgb{0, 255, 0}));
  EXPECT_EQ(HeightColour(1), (TRgb{255, 0, 40}));
}

TEST(Graph3D, TitlesProjectionRotation) {
  TGraph3D g;
  g.MainTitle = "Cases";
  EXPECT_EQ(g.DrawnMainTitle(), "Cases [%Max]");
  g.MainTitle = "Cases [%Max]";
  // The suffix is not added a second time to a title that already ends in it.
  EXPECT_EQ(g.DrawnMainTitle(), "Cases [%Max]");
  g.SetPlotRect(1000, 500);
  g.ComputeOrigin();
  EXPECT_EQ(g.ScreenX(0, 0, 0), g.Left + g.OriginX);
  EXPECT_EQ(g.ScreenY(0, 0, 0), g.Top + g.OriginY);
  EXPECT_NEAR(g.ScreenX(0, 0, 1), g.Left, 2);
  EXPECT_NEAR(g.ScreenY(0, 0, 1), g.Bottom, 2);
  g.HorizontalTitle = "A";
  g.DepthTitle = "B";
  g.Values[2][5] = 9;
  // Rotating exchanges the two floor axes together with their titles, so doing it twice restores
  // the start; two quarter turns would have moved the value to the opposite corner instead.
  g.Rotate();
  EXPECT_EQ(g.Values[5][2], 9);
  EXPECT_EQ(g.HorizontalTitle, "B");
  g.Rotate();
  EXPECT_EQ(g.Values[2][5], 9);
}

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(GraphPainting, DrawsPlotPointsMarkerAndCurvesIntoAnImage) {
  QImage image(600, 400, QImage::Format_RGB32);
  TGraph g = HundredPoints();
  for (int i = 1; i <= 100; ++i) g.Weight[std::size_t(i)] = i == 50 ? 1000 : 0;
  g.Marker = 1025;
  g.ShowApproximation = true;
  for (int i = 1; i <= 100; ++i) g.Approximation[std::size_t(i)] = 90;
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&image);
    // Painting lays the graph out again for the 600 by 400 image, replacing the 1000 by 500 layout
    // from HundredPoints. The pixel positions below must therefore be asked for after this call.
    DrawGraph(p, g, image.size());
  }
  EXPECT_EQ(Pixel(image, g.Left + 5, g.PixelY(45)), QColor(0, 255, 0));  // plot area
  EXPECT_EQ(Pixel(image, g.PixelX(50), g.PixelY(50)), QColor(0, 0, 255));  // the one point
  // Marker is an X value, not a point index, so its column is interpolated between XMin 1001 and
  // XMax 1100.
  const int markerX = int(std::nearbyint((1025.0 - 1001) / 99 * (g.Right - g.Left) + g.Left));
  EXPECT_EQ(Pixel(image, markerX, g.PixelY(30)), QColor(0, 128, 0));
  EXPECT_EQ(Pixel(image, g.PixelX(80), g.PixelY(90)), QColor(255, 0, 0));
  EXPECT_EQ(Pixel(image, 2, g.Bottom + 40), QColor(240, 240, 240));
}

// A deviation that cannot be computed is reported, once for what was filled however often it is
// repainted; the curve is drawn all the same, without a deviation text.
TEST(GraphPainting, DeviationThatCannotBeComputedIsReportedOnce) {
  ScriptedSink sink;
  QImage image(600, 400, QImage::Format_RGB32);
  const auto fill = [](TGraph& g) {
    // Assigning a whole new graph also discards the memory of a failure already reported, which is
    // why a second fill leads to a second message.
    g = HundredPoints();
    g.ShowApproximation = true;
    for (int i = 1; i <= 100; ++i) g.Approximation[std::size_t(i)] = 90;
    g.Y[10] = std::nan("");  // a point without weight whose value is no number
    // A weight of 0 does not hide the value, because 0 times NaN is still NaN.
    g.Weight[10] = 0;
  };
  const auto paint = [&](TGraph& g) {
    image.fill(Qt::white);
    QPainter p(&image);
    DrawGraph(p, g, image.size());
  };
  TGraph g;
  fill(g);
  double deviation = 1;
  EXPECT_FALSE(g.Deviation(g.Approximation, deviation));
  paint(g);
  paint(g);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error computing standard deviation"});
  EXPECT_EQ(Pixel(image, g.PixelX(80), g.PixelY(90)), QColor(255, 0, 0));
  // A new fill that fails again is told again.
  fill(g);
  paint(g);
  EXPECT_EQ(sink.Texts().size(), 2u);
  g.Y[10] = 0;
  sink.Clear();
  paint(g);
  EXPECT_TRUE(g.Deviation(g.Approximation, deviation));
  EXPECT_TRUE(sink.Texts().empty());
}

TEST(GraphPainting, FlatSurfaceIsPureGreen) {
  QImage image(600, 400, QImage::Format_RGB32);
  TGraph3D g;
  for (auto& row : g.Values) row.fill(5);
  {
    QPainter p(&image);
    DrawGraph3D(p, g, image.size());
  }
  // The middle of the floor: a cell at height 0.
  const double x = 10.3 / 19, z = 10.3 / 19;
  EXPECT_EQ(Pixel(image, g.ScreenX(x, 0, z), g.ScreenY(x, 0, z)), QColor(0, 255, 0));
  EXPECT_EQ(g.Values[3][3], 0);  // the matrix holds the normalized heights after a paint
}

// The background is drawn as a rectangle: the pen outlines the whole box, button face inside it.
TEST(GraphPainting, SurfaceBackgroundIsOutlinedByThePen) {
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  TGraph3D g;
  for (auto& row : g.Values) row.fill(5);
  {
    QPainter p(&image);
    DrawGraph3D(p, g, image.size());
  }
  const int right = image.width() - 1, bottom = image.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
    EXPECT_EQ(Pixel(image, corner.x(), corner.y()), QColor(Qt::black)) << corner.x() << "," << corner.y();
  // This spot lies above the plot, where only the background's outline can have coloured the edge.
  EXPECT_EQ(Pixel(image, right, g.Top - 5), QColor(Qt::black)) << "the right edge";
  EXPECT_EQ(Pixel(image, 1, bottom - 1), QColor(240, 240, 240)) << "inside the edge";
  EXPECT_EQ(Pixel(image, right - 1, 1), QColor(240, 240, 240));
}

}  // namespace

namespace {
TEST(GraphLabels, GridLinesAFractionApartGetTheirDecimals) {
  TGraph g;
  g.YMin = 0, g.YMax = 5, g.YDivisions = 11, g.YDecimals = 0;
  EXPECT_EQ(GraphYLabel(g, 2), "4.5");
  EXPECT_EQ(GraphYLabel(g, 3), "4.0");
  g.YMax = 10, g.YDivisions = 11;
  EXPECT_EQ(GraphYLabel(g, 2), "9");
  g.YDecimals = 2;
  EXPECT_EQ(GraphYLabel(g, 2), "9.00");
}
}  // namespace
