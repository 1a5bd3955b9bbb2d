#pragma once
// The interval dialog: a number of days from today, typed or picked as a date in the calendar.
#include <QDialog>

#include "foundation/small_dialogs.h"

class QCalendarWidget;
class QDate;
class QLineEdit;
class QPushButton;

class TGetIntervalDlg final : public QDialog, public TIntervalDialogState {
  Q_OBJECT
public:
  explicit TGetIntervalDlg(QWidget* owner = nullptr);

  void ShowInterval();
  void OKClick();
  void MonthCalendar1Click();
  // Enter in the two edits: a changed text is taken, an unchanged one accepts the dialog.
  void IntervalEditEnter();
  void DateEditEnter();

  QLineEdit* IntervalEdit = nullptr;
  QLineEdit* DateEdit = nullptr;
  QCalendarWidget* MonthCalendar1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormShow();
  void TakeIntervalText();
};

QDate ToQDate(double date);
double FromQDate(const QDate& date);
