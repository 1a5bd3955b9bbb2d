/*
 * Runs the main window's periodic updates, its alarm and its response to the application gaining
 * or losing the focus, reaching the windows through the view interface. The one-second tick asks
 * TAlarm for the texts to show and whether to ring. Ringing creates one dialog and starts a
 * repeating sound. The dialog's buttons post private messages to this object, whose event handler
 * then cancels or asks again and frees the dialog. A non-null alarmDlg_ is the shared sign that
 * the alarm is ringing, so it guards against a second ring.
 */
#include "shell/ui/main_timers.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "components/ui/web_control.h"
#include "foundation/formats.h"
#include "foundation/memory_status.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/stopwatch.h"
#include "foundation/text_helpers.h"
#include "plan_sleep/ui/alarm_dlg.h"
#include "platform/media_device.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "shell/main_settings.h"

namespace {

// The main window's alarm messages (WM_USER + n), posted to the timers object.
constexpr int MsgCancelAlarm = 57;
constexpr int MsgAskAlarm = 58;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The alarm sound through the multimedia player, repeated until stopped.
class TQtAlarmPlayer : public IAlarmPlayer {
 public:
  // The player and its output are made at the first alarm and kept for later ones.
  void PlayRepeating(const std::string& file) override {
    if (!player_) {
      player_ = std::make_unique<QMediaPlayer>();
      output_ = std::make_unique<QAudioOutput>();
      player_->setAudioOutput(output_.get());
    }
    player_->setLoops(QMediaPlayer::Infinite);
    SetMediaSource(*player_, file);
    player_->play();
    playing_ = true;
  }
  void Stop() override {
    playing_ = false;
    if (!player_) return;
    player_->stop();
    SetMediaSource(*player_, "");
  }
  bool Playing() const override { return playing_; }

 private:
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  bool playing_ = false;
};

// Locks the element window's deactivation handling for a scope and releases only what it took.
class TDeactivationLock {
 public:
  // The answer of LockDeactivation is kept and handed back on release, so nested scopes, or one
  // left by an exception, undo just their own lock.
  explicit TDeactivationLock(IMainTimersView& view) : view_(view), changed_(view.LockDeactivation(true)) {}
  ~TDeactivationLock() { view_.UnlockDeactivation(changed_); }

 private:
  IMainTimersView& view_;
  bool changed_;
};

}  // namespace

void InstallShippedAlarmSound() {
  const std::string target = ShippedAlarmSoundFileName();
  std::error_code ec;
  // An existing file is left alone, so a sound the user put there under this name survives each
  // start.
  if (std::filesystem::exists(target, ec)) return;
  QFile in(":/korvantis/bin/alarm.wav");
  if (!in.open(QIODevice::ReadOnly)) return;
  // A folder that cannot be made is not reported here; the write that follows then throws and is
  // caught.
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  try {
    WriteFileAtomically(target, in.readAll().toStdString());
  } catch (const std::exception&) {
    // The alarm then says that it has no sound, with the way to choose one.
  }
}

void IMainTimersView::FocusForm(QWidget* form, bool) {
  if (!form) return;
  form->raise();
  form->activateWindow();
}

// The timers are only set up here. PlanTimer waits for SetAlarm to give it a real interval, since
// a started timer with interval 0 would fire at every pass of the event loop.
TMainTimers::TMainTimers(IMainTimersView& view, QObject* parent) : QObject(parent), view_(view) {
  RepetitionTimer.setInterval(250);
  TimeUpdate.setInterval(1000);
  PlanTimer.setInterval(0);
  connect(&RepetitionTimer, &QTimer::timeout, this, &TMainTimers::RepetitionTimerTimer);
  connect(&TimeUpdate, &QTimer::timeout, this, &TMainTimers::TimeUpdateTimer);
  connect(&PlanTimer, &QTimer::timeout, this, &TMainTimers::PlanTimerTimer);
}

TMainTimers::~TMainTimers() {
  // The dialog is created without a parent, so this object has to delete it.
  if (alarmDlg_) delete alarmDlg_.data();
}

void TMainTimers::SetIni(TIniFile* ini) { alarm_.SetIni(ini); }

void TMainTimers::SetPlayer(std::unique_ptr<IAlarmPlayer> player) { player_ = std::move(player); }

IAlarmPlayer& TMainTimers::Player() {
  // Made on demand, so a player given through SetPlayer beforehand is used and no Qt player is
  // built.
  if (!player_) player_ = std::make_unique<TQtAlarmPlayer>();
  return *player_;
}

// ---------------------------------------------------------------------------------------------------
// Timers

void TMainTimers::StartStopwatchDisplay(const TStopWatch* stopwatch) {
  // The stopwatch is borrowed: its owner must call ForgetStopwatch before destroying it, as
  // StopStopwatchDisplay stops the timer but keeps the pointer.
  stopwatch_ = stopwatch;
  RepetitionTimer.start();
}

void TMainTimers::StopStopwatchDisplay() { RepetitionTimer.stop(); }

void TMainTimers::ForgetStopwatch() {
  RepetitionTimer.stop();
  stopwatch_ = nullptr;
}

void TMainTimers::RepetitionTimerTimer() {
  if (stopwatch_) view_.SetTimerDisplay(Q(StopwatchDisplayText(*stopwatch_)));
}

void TMainTimers::TimeUpdateTimer() {
  // Inside a long run a new day or the alarm would start work halfway through it; both stay due and are
  // taken up at the first tick after the run.
  const bool runGoing = ProgressRunGoing();
  view_.SetMemoryLabel(Q("  Memory Use: " + MemoryLoadText()));
  if (!runGoing) view_.FollowDayChange();
  view_.UpdateStatisticsTimeRows();
  const TAlarm::TTick tick = alarm_.Tick(alarmDlg_ != nullptr);
  view_.SetAlarmDisplay(Q(tick.alarmDisplay), tick.alarmDisplayWhite);
  view_.SetTrayHint(Q(tick.trayHint));
  // The label pointers are valid only while the dialog lives, so the guarded dialog pointer is
  // tested before they are used. With a dialog open the ring flag is not looked at.
  if (alarmDlg_) {
    if (dlgCurrentTime_) dlgCurrentTime_->setText(Q(tick.dialogCurrentTime));
    if (dlgDelay_) dlgDelay_->setText(Q(tick.dialogDelay));
  } else if (tick.ring && !runGoing) {
    RingAlarm();
  }
}

void TMainTimers::PlanTimerTimer() {
  // Due inside a long run: looked at again every second until the run has ended.
  if (ProgressRunGoing()) {
    // Starting with 1000 also replaces the interval, so the timer keeps firing each second until
    // RingAlarm, or the cancel it posts, stops it.
    PlanTimer.start(1000);
    return;
  }
  RingAlarm();
}

// ---------------------------------------------------------------------------------------------------
// Alarm

void TMainTimers::SetAlarm(double minutes) {
  // The old alarm is silenced and its dialog freed before the new time is set; otherwise the open
  // dialog would make RingAlarm return at once when the new alarm falls due.
  CancelAlarm();
  FreeAlarmDialog();
  const int interval = alarm_.Set(minutes);
  PlanTimer.setInterval(interval);
  PlanTimer.start();
  view_.SetAlarmDisplay(Q(SpanText(alarm_.AlarmTime() - Now())), false);
}

void TMainTimers::CancelAlarm() {
  try {
    PlanTimer.stop();
    PlanTimer.setInterval(0);
    alarm_.Cancel();
    TDeactivationLock lock(view_);
    // The member is used instead of Player(), so that cancelling does not create a player just to
    // stop it.
    if (player_) player_->Stop();
  } catch (const std::exception& e) {
    ShowErrorWithException("Trouble shutting down the alarm", &e);
  }
}

void TMainTimers::RingAlarm() {
  if (alarmDlg_) return;
  try {
    const std::string sound = FindAlarmSound(alarmSound_);
    if (sound.empty()) {
      QApplication::beep();
      // Posted before the message is shown, so that events handled while the message is open can
      // already cancel the alarm instead of ringing again.
      PostCancelAlarm();
      ShowInformation(NoAlarmSoundText);
      return;
    }
    alarmSound_ = sound;  // a fallback is kept (and saved at the end of the run)
    // Taken before the dialog appears, because showing it can change the active window.
    QWidget* last = CurrentActiveForm();
    {
      TDeactivationLock lock(view_);
      CreateAlarmDialog();
      // In the tray the dialog is created but stays hidden; ShowAlarmDialog brings it up later,
      // and a balloon tells of the alarm meanwhile.
      if (!view_.InTray()) {
        static_cast<TAlarmDlg*>(alarmDlg_.data())->ShowAndAlert();
        try {
          view_.FocusForm(last, true);
        } catch (const std::exception& e) {
          ShowErrorWithException("Cannot bring last active form to front", &e);
        }
      }
      dlgStop_->setEnabled(true);
      dlgPostpone_->setEnabled(true);
      PlanTimer.stop();
      Player().PlayRepeating(sound);
      if (view_.InTray()) view_.ShowTrayBalloon(AlarmBalloonTitle, AlarmBalloonText);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error raising alarm", &e);
  }
}

void TMainTimers::AskAlarm() {
  double minutes = 3;
  const std::string prompt = AlarmQuestionText + FormatDateTime("hh:nn:ss", Now()) + CRLF;
  if (!GetValue(prompt, minutes, 0, 0, 240)) return;
  CancelAlarm();
  // An answer of 5 replaces the alarm with one in five minutes; 0 leaves it cancelled.
  if (minutes != 0) SetAlarm(minutes);
}

void TMainTimers::RearmAlarm() {
  double minutes = 0;
  switch (alarm_.Rearm(alarmDlg_ != nullptr, minutes)) {
    case TAlarm::TRearm::Ring: RingAlarm(); break;
    case TAlarm::TRearm::Set: SetAlarm(minutes); break;
    case TAlarm::TRearm::Nothing: break;
  }
}

// Posted rather than called, so the button handler of the dialog has returned before the dialog is
// freed.
void TMainTimers::PostCancelAlarm() { PostPrivateMessage(this, MsgCancelAlarm); }
void TMainTimers::PostAskAlarm() { PostPrivateMessage(this, MsgAskAlarm); }

bool TMainTimers::event(QEvent* e) {
  if (TPostedMessageEvent::IsPrivate(e)) {
    const int n = static_cast<TPostedMessageEvent*>(e)->number;
    if (n == MsgCancelAlarm) {
      CancelAlarm();
      FreeAlarmDialog();
      return true;
    }
    if (n == MsgAskAlarm) {
      AskAlarm();
      FreeAlarmDialog();
      return true;
    }
  }
  return QObject::event(e);
}

void TMainTimers::CreateAlarmDialog() {
  auto* dlg = new TAlarmDlg();
  dlgCurrentTime_ = dlg->CurrentTime;
  dlgAlarmTime_ = dlg->AlarmTime;
  dlgDelay_ = dlg->Delay;
  dlgStop_ = dlg->Stop;
  dlgPostpone_ = dlg->Postpone;
  dlg->OnStop = [this] { PostCancelAlarm(); };
  dlg->OnPostpone = [this] { PostAskAlarm(); };
  // Must be set before UpdateAlarmDialogTimes, which reaches the dialog through this pointer.
  alarmDlg_ = dlg;
  UpdateAlarmDialogTimes();
}

void TMainTimers::UpdateAlarmDialogTimes() {
  if (auto* dlg = qobject_cast<TAlarmDlg*>(alarmDlg_.data())) dlg->ShowTimes(alarm_.AlarmTime());
}

void TMainTimers::FreeAlarmDialog() {
  if (!alarmDlg_) return;
  QDialog* dlg = alarmDlg_.data();
  // Cleared first, so that whatever runs while the dialog is being hidden already sees no alarm
  // dialog. The deletion is deferred because the dialog may still have events under way.
  alarmDlg_.clear();
  dlgCurrentTime_ = dlgAlarmTime_ = dlgDelay_ = nullptr;
  dlgStop_ = dlgPostpone_ = nullptr;
  dlg->disconnect(this);
  if (auto* alarm = qobject_cast<TAlarmDlg*>(dlg)) alarm->OnStop = alarm->OnPostpone = nullptr;
  dlg->hide();
  dlg->deleteLater();
}

void TMainTimers::ShowAlarmDialog() {
  if (alarmDlg_) alarmDlg_->show();
}

void TMainTimers::HideAlarmDialog() {
  if (alarmDlg_) alarmDlg_->hide();
}

// ---------------------------------------------------------------------------------------------------
// Activation

void TMainTimers::InstallActivationHandler() {
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // A change while an HTML page is awaited is dropped: nothing may save or reload the element halfway
    // through the load.
    if (HTMLLoading) return;
    const bool active = state == Qt::ApplicationActive;
    if (active != applicationActive_) ActivateApp(active);
  });
}

// The flag follows after the handlers have run. Without an element window it stays as it was, and
// nothing else happens.
void TMainTimers::ActivateApp(bool active) {
  if (!view_.ElementWindowExists()) return;
  if (active)
    AppActivated();
  else
    AppDeactivated();
  applicationActive_ = active;
}

QWidget* TMainTimers::CurrentActiveForm() {
  QWidget* active = QApplication::activeWindow();
  // The element window stands in for the main form, so that returning to the program focuses the
  // element and not the main form.
  if (active && active == view_.MainForm()) return view_.ElementWindow();
  return active;
}

void TMainTimers::AppActivated() {
  try {
    view_.SetReadPointSuppressed(false);
    const std::int32_t element = view_.ShownElement();
    // Element 0 means that none is shown: only the read point suppression is lifted.
    if (element == 0) return;
    {
      TDeactivationLock lock(view_);
      view_.ShowToolbars();
      RestoreLastActiveForm();
    }
    view_.PostElementFocus(element);
    try {
      view_.ReloadPlanWindow();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error reloading activity data", &e);
    }
    // The shown element is asked for again, since reloading the plan window came in between.
    if (view_.OutsideEdit() && view_.ShownElement() != 0) view_.ReloadAfterOutsideEdit();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error activating Korvantis", &e);
  }
}

void TMainTimers::AppDeactivated() {
  try {
    // Without an active form the earlier one is kept. The inner try lets the read point and
    // outside edit steps below run even when hiding the toolbars fails.
    if (QWidget* active = CurrentActiveForm()) lastActive_ = active;
    try {
      view_.HideUndockedToolbars();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error hiding toolbars", &e);
    }
    view_.SetReadPointSuppressed(true);
    if (view_.OutsideEdit() && view_.ShownElement() != 0) view_.ReleaseForOutsideEdit();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deactivating Korvantis", &e);
  }
}

void TMainTimers::RestoreLastActiveForm() {
  // Failures are of no consequence here: the user can click the window.
  try {
    // The guarded pointer is null if the form was destroyed in the meantime, and a hidden form is
    // not brought up.
    QWidget* form = lastActive_.data();
    if (form && form->isVisible()) view_.FocusForm(form);
  } catch (...) {
  }
}
