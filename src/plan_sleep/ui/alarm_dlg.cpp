/*
 * Builds the alarm window, fills in its times on request and passes the user's answer on through
 * two callbacks. The answer handlers do not close the window themselves; they set a flag and call
 * OnStop or OnPostpone. Escape and the window's close button meet in closeEvent, which counts as
 * Stop unless an answer was already given.
 */
#include "plan_sleep/ui/alarm_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"

TAlarmDlg::TAlarmDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("AlarmDlg");
  setWindowTitle(tr("Alarm"));
  // Closing only hides the dialog, so its owner's pointer stays valid until the owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setStyleSheet("QDialog#AlarmDlg { background-color: yellow; }");
  resize(505, 118);
  auto makeLabel = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
  };
  CurrentTime = makeLabel("CurrentTime");
  AlarmTime = makeLabel("AlarmTime");
  Delay = makeLabel("Delay");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("Current time:"), this), 0, 0);
  grid->addWidget(CurrentTime, 0, 1);
  grid->addWidget(new QLabel(tr("Alarm time:"), this), 1, 0);
  grid->addWidget(AlarmTime, 1, 1);
  grid->addWidget(new QLabel(tr("Delay:"), this), 2, 0);
  grid->addWidget(Delay, 2, 1);
  Stop = new QPushButton(tr("&Stop"), this);
  Stop->setObjectName("Stop");
  Stop->setToolTip(tr("Stop the alarm"));
  Postpone = new QPushButton(tr("&Postpone"), this);
  Postpone->setObjectName("Postpone");
  Postpone->setToolTip(tr("Ring the alarm again later"));
  // Until the owner enables the buttons, closing the window is the only way to answer.
  Stop->setEnabled(false);
  Postpone->setEnabled(false);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Stop);
  buttons->addWidget(Postpone);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
  connect(Stop, &QPushButton::clicked, this, &TAlarmDlg::StopClick);
  connect(Postpone, &QPushButton::clicked, this, &TAlarmDlg::PostponeClick);
}

// Shows a snapshot; the times do not advance until it is called again. The clock is read once, so
// the current time and the delay agree.
void TAlarmDlg::ShowTimes(TDateTime alarmTime) {
  try {
    TakeMainWindowFont(this);
    const TDateTime now = Now();
    CurrentTime->setText(QString::fromStdString(FormatDateTime("hh:nn:ss", now)));
    AlarmTime->setText(QString::fromStdString(FormatDateTime("hh:nn:ss", alarmTime)));
    Delay->setText(QString::fromStdString(FormatDateTime("hh:nn:ss", now > alarmTime ? now - alarmTime : 0)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error showing the alarm dialog box", &e);
  }
}

void TAlarmDlg::ShowAndAlert() {
  show();
  raise();
  activateWindow();
  // Window managers that refuse the focus to a new window still let it ask for attention.
  QApplication::alert(this);
}

// The flag is set before the callback, so a callback that closes the dialog does not make
// closeEvent stop the alarm a second time.
void TAlarmDlg::StopClick() {
  answered_ = true;
  if (OnStop) OnStop();
}

void TAlarmDlg::PostponeClick() {
  answered_ = true;
  if (OnPostpone) OnPostpone();
}

// Escape arrives here; going through close() makes it pass closeEvent and so stop the alarm.
void TAlarmDlg::reject() { close(); }

void TAlarmDlg::closeEvent(QCloseEvent* e) {
  // Closing the dialog stops the alarm, as Stop does.
  if (!answered_) StopClick();
  // Accepts directly, since QDialog's own handler would call reject() and lead back to close().
  e->accept();
}
