/*
 * Keeps one interval, held in the TIntervalDialogState base, in step with three views: a number
 * field, a date field and a calendar. Input that is taken from a view goes into that state first,
 * and ShowInterval() then rewrites all three from it. Enter in a field whose text was edited
 * applies the text, while Enter in an unedited field accepts the dialog.
 */
#include "foundation/ui/small_dialogs_interval.h"
#include "foundation/ui/ui_helpers.h"

#include <QApplication>
#include <cmath>
#include <QCalendarWidget>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/dates.h"

namespace {
// Day 0 of the floating-point dates used here; day 2 is 1900-01-01.
const QDate DayZero(1899, 12, 30);
}  // namespace

// Rounds down, so the time of day is dropped: 2.75 gives day 2, and -0.25 gives day -1, which is
// 1899-12-29.
QDate ToQDate(double date) { return DayZero.addDays(qint64(std::floor(date))); }
double FromQDate(const QDate& date) { return double(DayZero.daysTo(date)); }

TGetIntervalDlg::TGetIntervalDlg(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  TakeMainWindowFont(this);
  IntervalEdit = new QLineEdit(this);
  DateEdit = new QLineEdit(this);
  MonthCalendar1 = new QCalendarWidget(this);
  MonthCalendar1->setGridVisible(true);
  OK = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter belongs to the edits; the buttons take it only when they have the focus.
  OK->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("&Interval (days):"), IntervalEdit);
  fields->addRow(QStringLiteral("&Date:"), DateEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(MonthCalendar1);
  layout->addLayout(buttons);

  IntervalEdit->installEventFilter(this);
  DateEdit->installEventFilter(this);
  connect(OK, &QPushButton::clicked, this, &TGetIntervalDlg::OKClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Both signals come from user action, so setSelectedDate() in ShowInterval() does not lead back
  // into MonthCalendar1Click().
  connect(MonthCalendar1, &QCalendarWidget::clicked, this, &TGetIntervalDlg::MonthCalendar1Click);
  connect(MonthCalendar1, &QCalendarWidget::activated, this, &TGetIntervalDlg::MonthCalendar1Click);
}

void TGetIntervalDlg::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TGetIntervalDlg::FormShow() {
  Prepare();
  // Set before ShowInterval(), since the calendar can only select a date inside its range.
  MonthCalendar1->setDateRange(ToQDate(DateOf(MinInterval)), ToQDate(DateOf(MaxInterval)));
  setWindowTitle(QString::fromStdString(Caption()));
  ShowInterval();
  // The fields open selected, so that a typed number or date replaces the one shown.
  IntervalEdit->selectAll();
  DateEdit->selectAll();
}

void TGetIntervalDlg::ShowInterval() {
  // Runs before the views are filled, so all three show the interval it leaves.
  Limit();
  IntervalEdit->setText(QString::number(Interval));
  DateEdit->setText(QString::fromStdString(DateText()));
  MonthCalendar1->setSelectedDate(ToQDate(DateOf(Interval)));
  IntervalEdit->setModified(false);
}

void TGetIntervalDlg::TakeIntervalText() {
  if (ReadIntervalText(IntervalEdit->text().toStdString())) ShowInterval();
}

void TGetIntervalDlg::IntervalEditEnter() {
  if (IntervalEdit->isModified()) {
    TakeIntervalText();
    return;
  }
  accept();
}

void TGetIntervalDlg::OKClick() {
  // A number typed without Enter is still read before the dialog closes.
  TakeIntervalText();
  accept();
}

void TGetIntervalDlg::MonthCalendar1Click() {
  SetFromDate(FromQDate(MonthCalendar1->selectedDate()));
  ShowInterval();
}

void TGetIntervalDlg::DateEditEnter() {
  if (DateEdit->isModified()) {
    // The typed date goes through the calendar, which holds it within its range, and is then
    // handled like a click.
    MonthCalendar1->setSelectedDate(ToQDate(DateFromText(DateEdit->text().toStdString())));
    DateEdit->setModified(false);
    MonthCalendar1Click();
    return;
  }
  accept();
}

bool TGetIntervalDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == IntervalEdit) {
        IntervalEditEnter();
        // Consumed, so that neither the edit nor the dialog reacts to the same Enter.
        return true;
      }
      if (watched == DateEdit) {
        DateEditEnter();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
