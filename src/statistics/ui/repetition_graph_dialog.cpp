/*
 * Plots interval against repetition number for a set of elements, with curves of the mean
 * intervals by lapse count. The constructor opens the two files, draws the background and starts a
 * timer; each tick lets ProcessElements handle a short batch that updates Stats and stamps dots
 * into points_. Painting goes through Picture, which adds the curves to a copy of points_. The run
 * ends when the elements run out or stopped_ is set.
 */
#include "statistics/ui/repetition_graph_dialog.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"

namespace {
// Indexed by lapse count; 5 and above share the last colour.
const QColor kCurveColours[6] = {Qt::black, Qt::blue, QColor(0, 128, 0), Qt::red, Qt::yellow, Qt::white};
constexpr int kBatchMs = 30;
}  // namespace

TRepGraphDlg::TRepGraphDlg(TDatabase& db, std::vector<std::int32_t> elements, QWidget* parent)
    : QDialog(parent), db_(db), elements_(std::move(elements)) {
  setWindowTitle("Repetitions");
  TakeMainWindowFont(this);
  // The plot is drawn once for this size as the points come in.
  setFixedSize(640, 480);
  CloseBtn = new QPushButton("Close", this);
  auto* l = new QVBoxLayout(this);
  l->addStretch(1);
  l->addWidget(CloseBtn, 0, Qt::AlignRight);
  connect(CloseBtn, &QPushButton::clicked, this, [this] {
    // The next timer tick then finds the run finished and stops the timer.
    stopped_ = true;
    reject();
  });
  try {
    // Both files stay open while the set is processed.
    OpenRepetitionHistory(db_, historyOpened_);
    db_.OpenElementInfoFile(elementsOpened_);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open the repetition history", &e);
  }
  // Must come before the timer starts, since PlotPoint needs the image and the coordinate tables
  // built here.
  DrawBackground();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (!ProcessElements()) timer_->stop();
    update();
  });
  // An interval of 0 fires whenever the event loop has nothing else waiting, so batches alternate
  // with user input.
  timer_->start(0);
}

TRepGraphDlg::~TRepGraphDlg() {
  // The flags filled on opening are handed back here, one for each file.
  db_.CloseElementInfoFile(elementsOpened_);
  CloseRepetitionHistory(historyOpened_);
}

void TRepGraphDlg::closeEvent(QCloseEvent* event) {
  stopped_ = true;
  timer_->stop();
  QDialog::closeEvent(event);
}

void TRepGraphDlg::DrawBackground() {
  const int w = std::max(100, width()), h = std::max(100, height() - 40);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  QPainter p(&image);
  p.setFont(QFont("Arial", 8));
  p.setPen(Qt::black);
  p.setBrush(QColor(0, 255, 0));
  p.drawRect(QRect(QPoint(10, 5), QPoint(w - 5, h - 5)));
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  RepGraphPointOf(w, h, 1, 1, x1, y1);
  RepGraphPointOf(w, h, 25, 3000, x2, y2);
  p.setPen(Qt::yellow);
  p.setBrush(Qt::NoBrush);
  // The yellow frame spans repetitions 1 to 25 and intervals 1 to 3000.
  p.drawRect(QRect(QPoint(x1, y2), QPoint(x2, y1)));
  p.setPen(Qt::black);
  for (int r = 1; r <= 24; ++r) {
    int x = 0, y = 0;
    RepGraphPointOf(w, h, r, 1, x, y);
    p.drawLine(x, h - 1, x, h - 9);
    const QString n = QString::number(r);
    p.drawText(x - p.fontMetrics().horizontalAdvance(n) / 2, h - 22 + p.fontMetrics().ascent(), n);
  }
  p.drawText(w - 8 - p.fontMetrics().horizontalAdvance("Reps"), h - 48 + p.fontMetrics().ascent(), "Reps");
  // The marks double from 1 to 1024, which suits the logarithmic interval axis.
  for (int v = 1; v <= 1024; v *= 2) {
    int x = 0, y = 0;
    RepGraphPointOf(w, h, 0, v, x, y);
    p.drawLine(x, y, x + 5, y);
    p.drawText(x + 10, y + p.fontMetrics().ascent() / 2, QString::number(v));
  }
  p.drawText(15, 10 + p.fontMetrics().ascent(), "Interval");
  p.end();
  points_ = image;
  // Pixel columns of the repetitions and rows of the intervals, so a point costs no logarithm.
  pointX_.assign(26, 0);
  // Sized so that the interval itself is the index; entry 0 is not filled.
  pointY_.assign(3001, 0);
  int x = 0, y = 0;
  for (int r = 0; r <= 25; ++r) {
    RepGraphPointOf(w, h, r, 1, x, y);
    pointX_[std::size_t(r)] = x;
  }
  for (int v = 1; v <= 3000; ++v) {
    RepGraphPointOf(w, h, 0, v, x, y);
    pointY_[std::size_t(v)] = y;
  }
}

// The repetition must lie within 0 to 25, the range of pointX_. The interval is cut to a whole
// number and clamped: 4.7 uses row 4, 0.5 row 1 and 5000 row 3000.
void TRepGraphDlg::PlotPoint(int r, double v) {
  const int x = pointX_[std::size_t(r)];
  const int y = pointY_[std::size_t(std::clamp(int(v), 1, 3000))];
  // A dot of radius one: the four neighbours and the centre.
  static constexpr int dx[5] = {0, -1, 1, 0, 0}, dy[5] = {0, 0, 0, -1, 1};
  for (int k = 0; k < 5; ++k) {
    const int px = x + dx[k], py = y + dy[k];
    // The pixel is written straight into the scan line, so dots at the border must be clipped
    // here. The QRgb cast relies on the image being Format_RGB32.
    if (px >= 0 && py >= 0 && px < points_.width() && py < points_.height())
      reinterpret_cast<QRgb*>(points_.scanLine(py))[px] = qRgb(0, 0, 0);
  }
}

bool TRepGraphDlg::ProcessElements() {
  if (Finished()) return false;
  QElapsedTimer clock;
  clock.start();
  // processed_ is both the start of this batch and, from the result, the start of the next.
  processed_ = ProcessRepGraphElements(
      db_, elements_, processed_, Stats, [&](int r, int, double v) { PlotPoint(r, v); },
      [&] { return stopped_ || clock.elapsed() >= kBatchMs; });
  return !Finished();
}

void TRepGraphDlg::DrawLapseCurves(QPainter& p) const {
  const int t = MinimumCurveCount(db_.Header.Memorized);
  const int w = points_.width(), h = points_.height();
  // Runs downwards so that curves with fewer lapses lie on top.
  for (int l = 10; l >= 0; --l) {
    const QColor colour = kCurveColours[std::min(l, 5)];
    p.setPen(QPen(colour, 1));
    QPolygon line;
    for (int r = 1; r <= 25; ++r) {
      // Means resting on fewer than t cases are left out, and the line joins the neighbours on
      // either side.
      if (Stats.Count[std::size_t(l)][std::size_t(r)] < t) continue;
      int x = 0, y = 0;
      RepGraphPointOf(w, h, r, Stats.Mean[std::size_t(l)][std::size_t(r)], x, y);
      line << QPoint(x, y);
    }
    if (line.isEmpty()) continue;
    p.drawPolyline(line);
    if (l < 6) p.drawText(80, l * 18 + 18 + p.fontMetrics().ascent(), QString::fromStdString(LapseCurveLabel(l)));
  }
}

QImage TRepGraphDlg::Picture() const {
  // Drawing on the copy leaves points_ untouched, so curves from earlier batches do not pile up as
  // the means change.
  QImage image = points_;
  QPainter p(&image);
  p.setFont(QFont("Arial", 8));
  DrawLapseCurves(p);
  return image;
}

void TRepGraphDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture());
}

void TRepGraphDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Redrawing later would erase the dots already plotted, since processed elements are not visited
  // again.
  if (processed_ == 0) DrawBackground();
}
