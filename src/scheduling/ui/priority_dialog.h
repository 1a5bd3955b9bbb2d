#pragma once
// The priority dialog: places one element in the priority queue by position, percentage or bar, shows
// its neighbours there, and can change its remaining interval, forgetting index, A-Factor and ordinal.
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QPushButton;

class TPriorityDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPriorityDlg(QWidget* parent = nullptr);

  std::int32_t Element = 0;
  bool Updating = false;

  QLineEdit *PositionEdit, *PercentEdit, *IntervalEdit, *FI, *AF, *Ordinal;
  QSlider* TrackBar1;
  QToolButton *IntervalBtn, *GoBefore, *GoThis, *GoAfter;
  QLabel *Before, *This, *After;
  QPushButton *OK, *Cancel;

  void Load();
  void Show(std::int32_t position, bool withPercentage);
  void MIIncreaseClick() { Step(0.8); }
  void MIDecreaseClick() { Step(1.2); }
  void OKClick();
  void IntervalBtnClick();

  // The quadratic bar: position t stands for t^2 / 100 %.
  static int PercentToBar(double percentage);
  static double BarToPercent(int position);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Step(double factor);
  void GoTo(std::int32_t element, bool shadow);
  bool BarHeld() const { return leftButtonHeld_ || arrowKeyHeld_; }
  std::int32_t afterElement_ = 0, beforeElement_ = 0;
  bool leftButtonHeld_ = false, arrowKeyHeld_ = false;
  bool intervalModified_ = false, fiModified_ = false, afModified_ = false, ordinalModified_ = false;
};

// Opens the dialog for the element over parent; true when OK closed it.
bool EditPriority(QWidget* parent, std::int32_t element);
