#pragma once
// Painting a TGraph or a TGraph3D on any QPainter device, and the paint box that shows one with the
// mouse gestures its users need (hit test, horizontal drag of the plot).
#include <QImage>
#include <QWidget>
#include <functional>

#include "statistics/graph.h"
#include "statistics/graph3d.h"

class QPainter;

// Draws everything; recomputes the plot rectangle from the size.
void DrawGraph(QPainter& p, TGraph& g, QSize size);
// Draws the surface of a normalized copy of the values (the graph's values stay as they are).
void DrawGraph3D(QPainter& p, TGraph3D& g, QSize size);

// A surface that paints through a callback (a 2D or 3D graph, or anything else).
class TGraphBox : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphBox(QWidget* parent = nullptr);
  std::function<void(QPainter&)> OnPaint;
  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
  std::function<void()> OnDoubleClick;

  // Horizontal drag of the plot of g: a snapshot of its plot rectangle follows the mouse.
  void BeginDrag(TGraph& g, int x);
  void DragTo(TGraph& g, int x);
  // The points moved (positive to the left); unchanged shift when no drag runs.
  bool EndDrag(TGraph& g, int x, int& shift);
  bool Dragging() const { return !snapshot_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage snapshot_;
  QRect plot_;
  int offset_ = 0;
};
