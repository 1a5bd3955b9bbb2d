#pragma once
// The dialog of a ringing plan alarm: the time now, the alarm's time and the delay, with Stop and Postpone.
// The main window's timers create it, enable its buttons and free it; Stop and closing post the main
// window's cancel message, Postpone its ask-again message (the two callbacks).
#include <QDialog>
#include <functional>

#include "platform/clock.h"

class QLabel;
class QPushButton;

class TAlarmDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAlarmDlg(QWidget* parent = nullptr);

  QLabel* CurrentTime = nullptr;
  QLabel* AlarmTime = nullptr;
  QLabel* Delay = nullptr;
  QPushButton* Stop = nullptr;
  QPushButton* Postpone = nullptr;

  std::function<void()> OnStop;      // PostCancelAlarm
  std::function<void()> OnPostpone;  // PostSnoozeAlarm
  // FormShow: the times of now and of the alarm.
  void ShowTimes(TDateTime alarmTime);
  // Shows the dialog; where the window system does not let it take the focus it asks for attention.
  void ShowAndAlert();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  bool answered_ = false;
  void StopClick();
  void PostponeClick();
};
