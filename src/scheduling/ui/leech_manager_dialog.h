#pragma once
// The leech manager: how far the element is past the leech threshold and how long its interval is; the
// element can be graded right here or handed to the element window's commands.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "scheduling/leech.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the dialog asks of the element window.
struct TLeechActions {
  std::function<std::int32_t()> ShownElement;
  std::function<void()> ShowAnswer;
  std::function<void(int grade)> Grade;
  std::function<bool()> ExecuteUncommitted;
  // Posts the private message WM_USER + n to the element window.
  std::function<void(int n, std::int32_t wParam, std::int32_t lParam)> Post;
  std::function<void()> EditParameters;
  // Empty where the element window has no such command yet (the button is disabled).
  std::function<void()> Delete, Reschedule, SaveLayout;
  // The "Leech" filter's minimum lapse count, and whether the element passes it without allowance.
  int MinimumLapses = 8;
  bool IsFullLeech = true;
};

// The leech manager's help context (its Help button and F1).
inline constexpr int kLeechHelpContext = 25;

class TLeechManagerDlg : public QDialog {
  Q_OBJECT
 public:
  TLeechManagerDlg(TLeechActions actions, QWidget* parent = nullptr);

  std::uint8_t Lapses = 0;
  std::uint16_t Interval = 0;
  bool IsFullLeech = true;

  QPushButton *Continue, *ShowAnswer, *Postpone, *EditBtn, *Forget, *Dismiss, *Delete, *Reschedule, *ParamsBtn,
      *SaveLayout, *HelpBtn, *Bright, *Good, *Pass, *Fail, *Bad, *Null;
  QLineEdit* PostponeIntervalEdit;
  QToolButton* ChooseInterval;
  QWidget *LapsesPaintBox, *IntervalPaintBox;
  QLabel *LapsesLabel, *IntervalLabel;
  QCheckBox *AutoPostponeBox, *AutoForgetBox, *UseSemiLeechesBox;

  void PaintBars(class QPainter& p, QWidget* box);
  void EnableGrades();
  void done(int result) override;

 protected:
  void keyPressEvent(class QKeyEvent* e) override;

 private:
  void Act(int message, std::int32_t wParam = 0);
  TLeechActions actions_;
};

void ShowLeechManager(QWidget* parent, TLeechActions actions);
