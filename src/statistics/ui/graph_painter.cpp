/*
 * Paints the 2D graphs and the 3D surface, and runs the widget that shows them. DrawGraph and
 * DrawGraph3D first fix the plot rectangle for the given size, because everything after it is
 * placed by Left, Top, Right and Bottom; they then paint in layers, so later parts cover earlier
 * ones. TGraphBox leaves the drawing to its OnPaint callback. During a drag, from BeginDrag
 * through DragTo to EndDrag, it shows a shifted snapshot instead of calling OnPaint for each mouse
 * step.
 */
#include "statistics/ui/graph_painter.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"

namespace {

const QColor kButtonFace(240, 240, 240);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kAqua(0, 255, 255);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Text with its top left corner at (x, y), as the paint boxes place it.
void TextOut(QPainter& p, int x, int y, const QString& text) { p.drawText(x, y + p.fontMetrics().ascent(), text); }

int TextWidth(QPainter& p, const QString& text) { return p.fontMetrics().horizontalAdvance(text); }

// Leaves its colour behind as the painter's pen, so callers set the pen back to black before they
// draw text.
void Line(QPainter& p, const QColor& colour, int x1, int y1, int x2, int y2) {
  p.setPen(QPen(colour, 1));
  p.drawLine(x1, y1, x2, y2);
}

// Walks the points from 1 in steps of XLabelStep, drawing a grid line, a tick and, where there is
// room, a label. The loop stops below PointCount, so the last point gets none of them.
void DrawXCalibration(QPainter& p, TGraph& g, QSize size) {
  const QFont kept = p.font();
  QFont f = kept;
  if (g.DateAxis == 1)
    f.setPointSize(7);
  else if (g.XDecimals >= 3)
    f.setPointSize(std::min(f.pointSize(), 7));
  else if (g.XDecimals >= 2)
    f.setPointSize(std::min(f.pointSize(), 9));
  p.setFont(f);
  // The reduced font must be set before this call, since the sample date is measured with it and
  // its width goes into the choice of the step.
  g.ComputeXLabelStep(size.width(), TextWidth(p, " 23.Jan.05 "));
  int lastEnd = std::numeric_limits<int>::min();
  for (int i = 1; i < g.PointCount; i += g.XLabelStep) {
    const int x = g.PixelX(i);
    if (i != 1) Line(p, kYellow, x, g.Top, x, g.Bottom);
    Line(p, Qt::black, x, i == 1 ? g.Top : g.Bottom, x, g.Bottom + 5);
    const QString label = Q(GraphXLabel(g, i));
    const int w = TextWidth(p, label);
    const int left = x - w / 2;
    // A label centred on x = 100 and 40 wide starts at 80 and sets lastEnd to 128, so a next label
    // starting at 128 or less is left out while its tick stays.
    if (i == 1 || left > lastEnd) {
      p.setPen(Qt::black);
      TextOut(p, left, g.Bottom + 6, label);
      lastEnd = left + w + 8;
    }
  }
  p.setFont(kept);
}

void DrawYCalibration(QPainter& p, const TGraph& g) {
  for (int i = 1; i <= g.YDivisions; ++i) {
    const int y = GraphGridY(g, i);
    const bool edge = i == 1 || i == g.YDivisions;
    Line(p, edge ? Qt::black : kYellow, g.Right - 2, y, g.Left, y);
    Line(p, Qt::black, g.Left, y, g.Left - 3, y);
    const QString label = Q(GraphYLabel(g, i));
    p.setPen(Qt::black);
    TextOut(p, g.Left - 5 - TextWidth(p, label), y - 10, label);
  }
}

void DrawMarker(QPainter& p, const TGraph& g) {
  // A marker of 0 means none, and one outside XMin to XMax is not drawn. The last test keeps the
  // division below from dividing by zero. With XMin 0, XMax 10, Left 50 and Right 250, a marker of
  // 5 lands on x = 150.
  if (g.Marker == 0 || g.Marker < g.XMin || g.Marker > g.XMax || g.XMax == g.XMin) return;
  const int x = int(std::nearbyint((g.Marker - g.XMin) / (g.XMax - g.XMin) * (g.Right - g.Left) + g.Left));
  p.setPen(QPen(kGreen, 4));
  p.drawLine(x, g.Top, x, g.Bottom);
}

// The curve's weighted deviation from the points, right-aligned above the plot.
void DrawDeviation(QPainter& p, TGraph& g, const TGraph::TSeries& curve) {
  double deviation = 0;
  if (!g.Deviation(curve, deviation)) {
    // The curve stays; the failure is told once per fill, not at every repaint it causes.
    if (!g.DeviationReported) {
      // Set before the message, so a repaint arriving while it is up does not raise a second one.
      g.DeviationReported = true;
      ShowError("Error computing standard deviation");
    }
    return;
  }
  const QString text = Q("Deviation=" + FormatFloat("0.0000", deviation));
  p.setPen(Qt::black);
  TextOut(p, g.Right - 4 - TextWidth(p, text), 3, text);
}

void DrawCurve(QPainter& p, TGraph& g, const TGraph::TSeries& curve, const QColor& colour) {
  QPolygon line;
  for (int i = 1; i <= g.PointCount; ++i) line << QPoint(g.PixelX(i), g.PixelY(curve[std::size_t(i)]));
  p.setPen(QPen(colour, 4));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line);
  // What the curve drew above the plot goes.
  p.fillRect(QRect(QPoint(g.Left, 0), QPoint(g.Right + 5, g.Top - 1)), kButtonFace);
  // Must follow the fill above, which would wipe the text. When both curves are shown, the second
  // call clears the first one's figure, so a deviation left on screen belongs to the
  // approximation.
  DrawDeviation(p, g, curve);
}

void DrawPoints(QPainter& p, const TGraph& g) {
  if (g.LargestWeight() == 0) return;
  p.setPen(QPen(kNavy, 2));
  p.setBrush(kBlue);
  bool started = false;
  QPoint last;
  for (int i = 1; i <= g.PointCount; ++i) {
    const double w = g.Weight[std::size_t(i)];
    // Points without weight are passed over, so with ConnectPoints the line runs straight from the
    // last weighted point to the next one.
    if (w == 0) continue;
    int x = g.PixelX(i), y = g.PixelY(g.Y[std::size_t(i)]);
    const int r = GraphPointRadius(w);
    // A small dot centred on the bottom edge is raised by one pixel, and the connecting line then
    // uses the raised centre too.
    if (r < 3 && y == g.Bottom) --y;
    if (g.ConnectPoints) {
      if (started) p.drawLine(last, QPoint(x, y));
      started = true;
      last = QPoint(x, y);
    }
    p.drawEllipse(QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)));
  }
  p.setBrush(Qt::NoBrush);
}

}  // namespace

void DrawGraph(QPainter& p, TGraph& g, QSize size) {
  p.save();
  p.fillRect(QRect(QPoint(0, 0), size), kButtonFace);
  g.ComputePlotRect(size.width(), size.height());
  p.setPen(Qt::black);
  p.setBrush(kLime);
  p.drawRect(QRect(QPoint(g.Left, g.Top), QPoint(g.Right, g.Bottom)));
  p.setBrush(Qt::NoBrush);
  // With fewer than two points or two divisions, only the empty plot and the titles are drawn.
  if (g.PointCount >= 2 && g.YDivisions >= 2) {
    DrawXCalibration(p, g, size);
    DrawYCalibration(p, g);
    DrawMarker(p, g);
    if (g.ShowCurve) DrawCurve(p, g, g.Curve, kGreen);
    if (g.ShowApproximation) DrawCurve(p, g, g.Approximation, kRed);
    DrawPoints(p, g);
  }
  // The titles come last because DrawCurve clears the strip above the plot, where Note is written.
  p.setPen(Qt::black);
  const QString x = Q(g.XTitle);
  TextOut(p, g.Right - 4 - TextWidth(p, x), g.Bottom + 25, x);
  TextOut(p, 5, 3, Q(g.YTitle));
  TextOut(p, g.Left + 80, 3, Q(g.Note));
  p.restore();
}

// ---- the surface ----

namespace {

// Turns grid positions, with node indexes from 1 to 20, into screen points. It holds references
// only, so the graph and its matrix must outlive it.
struct TProjection {
  const TGraph3D& g;
  const TGraph3D::TMatrix& v;
  QPoint At(double gx, double gz, double h) const {
    // Node 1 becomes 0 and node 20 becomes 1, as 20 nodes span 19 cells; halves such as 1.5 are
    // valid too.
    const double x = (gx - 1) / 19, z = (gz - 1) / 19;
    return {g.ScreenX(x, h, z), g.ScreenY(x, h, z)};
  }
  // Height inside cell (i, j) at offsets 0, 0.5 or 1 along each index.
  double Height(int i, int j, double fx, double fz) const {
    // An edge midpoint is the mean of its two corners, and the centre is the mean of corners a and
    // d. With a = 2, b = 4, c = 6 and d = 10, offsets (0.5, 0) give 3 and (0.5, 0.5) give 6.
    // Comparing with 0.5 exactly works because the offsets are sums of 0, 0.5 and 1.
    const double a = v[i][j], b = v[i + 1][j], c = v[i][j + 1], d = v[i + 1][j + 1];
    if (fx == 0.5 && fz == 0.5) return (a + d) / 2;
    if (fx == 0.5) return fz == 0 ? (a + b) / 2 : (c + d) / 2;
    if (fz == 0.5) return fx == 0 ? (a + c) / 2 : (b + d) / 2;
    return fx == 0 ? (fz == 0 ? a : c) : (fz == 0 ? b : d);
  }
};

// Draws the square of side size at offset (ox, oz) in cell (i, j). The corners go round in order
// so the outline does not cross itself, and the highest corner, or 0 if all are lower, picks the
// colour.
void Polygon(QPainter& p, const TProjection& t, int i, int j, double ox, double oz, double size) {
  const double fx[4] = {ox, ox + size, ox + size, ox};
  const double fz[4] = {oz, oz, oz + size, oz + size};
  QPolygon poly;
  double top = 0;
  for (int k = 0; k < 4; ++k) {
    const double h = t.Height(i, j, fx[k], fz[k]);
    top = std::max(top, h);
    poly << t.At(i + fx[k], j + fz[k], h);
  }
  TGraph3D::SetHeightColour(p, top);
  p.drawPolygon(poly);
}

}  // namespace

// Changes the brush alone; the outline keeps whatever pen is set.
void TGraph3D::SetHeightColour(QPainter& p, double h) {
  const TRgb c = HeightColour(h);
  p.setBrush(QColor(c.Red, c.Green, c.Blue));
}

void TGraph3D::DrawFrame(QPainter& p, int width, int height) {
  const QSize size(width, height);
  p.setFont(QFont("Arial", p.font().pointSize()));
  // The background is a rectangle like the plot's: the pen draws the box's outer edge.
  p.setPen(Qt::black);
  p.setBrush(kButtonFace);
  p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
  p.setBrush(kAqua);
  p.drawRect(QRect(QPoint(Left, Top), QPoint(Right, Bottom)));
  // The origin has to be computed after the plot rectangle is set and before the axis lines that
  // start from it.
  ComputeOrigin();
  const QPoint o(Left + OriginX, Top + OriginY);
  p.drawLine(o, QPoint(Left, Bottom));
  p.drawLine(o, QPoint(Left + OriginX, Top));
  p.drawLine(o, QPoint(Right, Top + OriginY));
  // This edge runs parallel to the line from the origin to the bottom left corner and completes
  // the floor, whose front edge is the bottom of the plot.
  p.drawLine(QPoint(Right, Top + OriginY), QPoint(Right - OriginX, Bottom));
  const QString title = Q(DrawnMainTitle());
  TextOut(p, (size.width() - TextWidth(p, title)) / 2, 3, title);
  const QString horizontal = Q(HorizontalTitle);
  TextOut(p, size.width() - TextWidth(p, horizontal) - 30, int(std::nearbyint(0.86 * Bottom)), horizontal);
  TextOut(p, 2 * p.fontMetrics().averageCharWidth(), Bottom + 1, Q(DepthTitle));
}

void TGraph3D::DrawCell(QPainter& p, int i, int j) const {
  Polygon(p, TProjection{*this, Values}, i, j, 0, 0, 1);
}

void TGraph3D::DrawQuarterCell(QPainter& p, int i, int j, int q) const {
  // Quarter 1 touches node (i, j), 2 node (i + 1, j), 3 node (i, j + 1), 4 node (i + 1, j + 1).
  const int k = q - 1;
  // Quarter 2 gives k = 1 and offsets (0.5, 0); quarter 3 gives k = 2 and offsets (0, 0.5).
  Polygon(p, TProjection{*this, Values}, i, j, (k % 2) * 0.5, (k / 2) * 0.5, 0.5);
}

// Cells are painted in rising i and j, and later ones cover earlier ones where they overlap, so
// the loop order decides what is hidden.
void TGraph3D::DrawSurface(QPainter& p) const {
  for (int i = 1; i <= 19; ++i)
    for (int j = 1; j <= 19; ++j) {
      if (SmoothCells == 1) {
        for (int q = 1; q <= 4; ++q) DrawQuarterCell(p, i, j, q);
      } else {
        DrawCell(p, i, j);
      }
    }
  // The two edges at index 20 get a line from each node down to height 0, which closes the sides
  // of the surface.
  const TProjection t{*this, Values};
  for (int i = 1; i <= 20; ++i) p.drawLine(t.At(i, 20, Values[i][20]), t.At(i, 20, 0));
  for (int j = 1; j <= 20; ++j) p.drawLine(t.At(20, j, Values[20][j]), t.At(20, j, 0));
}

void DrawGraph3D(QPainter& p, TGraph3D& g, QSize size) {
  // Hundreds of polygons straight onto the box: the hourglass shows meanwhile, the arrow comes back
  // however the drawing ends.
  const THourglassScope hourglass;
  p.save();
  g.SetPlotRect(size.width(), size.height());
  // Leaves a black pen, which DrawSurface uses for the cell outlines because it sets only the
  // brush.
  g.DrawFrame(p, size.width(), size.height());
  g.Normalize();
  g.DrawSurface(p);
  p.restore();
}

void TGraph::Draw(QPainter& p, int width, int height) { DrawGraph(p, *this, QSize(width, height)); }
void TGraph3D::Paint(QPainter& p, int width, int height) { DrawGraph3D(p, *this, QSize(width, height)); }

// ---- the paint box ----

TGraphBox::TGraphBox(QWidget* parent) : QWidget(parent) {
  // Qt then does not clear the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events arrive even with no button held.
  setMouseTracking(true);
}

void TGraphBox::BeginDrag(TGraph& g, int x) {
  // A drag that is already running keeps its snapshot and starting point.
  if (!snapshot_.isNull()) return;
  snapshot_ = QImage(size(), QImage::Format_RGB32);
  {
    QPainter p(&snapshot_);
    if (OnPaint) OnPaint(p);
  }
  // Read after OnPaint, because painting the graph recomputes these edges for the current size.
  plot_ = QRect(QPoint(g.Left, g.Top), QPoint(g.Right, g.Bottom));
  g.DragStartX = x;
  offset_ = 0;
}

void TGraphBox::DragTo(TGraph& g, int x) {
  if (snapshot_.isNull() || x == g.DragStartX) return;
  offset_ = x - g.DragStartX;
  update();
}

bool TGraphBox::EndDrag(TGraph& g, int x, int& shift) {
  if (snapshot_.isNull()) return false;
  shift = g.DragShift(x);
  snapshot_ = QImage();
  offset_ = 0;
  // This only schedules the repaint, so the caller can apply the shift before OnPaint draws the
  // graph again.
  update();
  return true;
}

void TGraphBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (snapshot_.isNull()) {
    if (OnPaint)
      OnPaint(p);
    else
      p.fillRect(rect(), kButtonFace);
    return;
  }
  p.drawImage(0, 0, snapshot_);
  p.fillRect(plot_, kLime);
  const int d = offset_;
  const int l = plot_.left(), r = plot_.right();
  QRect source, target;
  // Source and target have equal size, and what would leave the plot is cut off. With the plot
  // from 50 to 250 and an offset of -20, columns 70 to 249 move to 50 to 229; with +20, columns 51
  // to 230 move to 71 to 250.
  if (d < 0) {
    source = QRect(QPoint(l - d, plot_.top()), QPoint(r - 1, plot_.bottom()));
    target = QRect(QPoint(l, plot_.top()), QPoint(r + d - 1, plot_.bottom()));
  } else if (d > 0) {
    source = QRect(QPoint(l + 1, plot_.top()), QPoint(r - d, plot_.bottom()));
    target = QRect(QPoint(l + d + 1, plot_.top()), QPoint(r, plot_.bottom()));
  }
  // A drag wider than the plot leaves source invalid, and then nothing is copied over the lime
  // fill.
  if (source.isValid()) p.drawImage(target, snapshot_, source);
}

void TGraphBox::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event);
}
void TGraphBox::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event);
}
void TGraphBox::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(event);
}
void TGraphBox::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}
