#pragma once
// The repetitions graph of an element set: the points are drawn into an off-screen image by a timer,
// a batch at a time, so the window stays responsive and a repaint loses nothing.
#include <QDialog>
#include <QImage>
#include <cstdint>
#include <vector>

#include "statistics/repetition_graph.h"

class TDatabase;
class QPushButton;
class QTimer;

class TRepGraphDlg : public QDialog {
  Q_OBJECT
 public:
  TRepGraphDlg(TDatabase& db, std::vector<std::int32_t> elements, QWidget* parent = nullptr);
  ~TRepGraphDlg() override;

  // Processes the next batch (the timer calls it); false when all elements are done or stopped.
  bool ProcessElements();
  bool Finished() const { return processed_ >= elements_.size() || stopped_; }
  std::size_t Processed() const { return processed_; }
  // The picture as shown: frame, axes, points and the lapse curves.
  QImage Picture() const;

  TRepGraphStats Stats;
  QPushButton* CloseBtn = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void DrawBackground();
  void DrawLapseCurves(QPainter& p) const;
  void PlotPoint(int repetition, double interval);

  TDatabase& db_;
  std::vector<std::int32_t> elements_;
  std::size_t processed_ = 0;
  bool stopped_ = false;
  bool historyOpened_ = false, elementsOpened_ = false;
  std::vector<int> pointX_, pointY_;
  QImage points_;  // background and points
  QTimer* timer_ = nullptr;
};
