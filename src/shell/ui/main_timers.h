#pragma once
// The main window's timers, plan alarm and application activation.
//
// What this offers the main window (TKRMain keeps one TMainTimers and gives it a view):
// - The three timers: RepetitionTimer (250 ms, runs while the user stopwatch runs: StartStopwatchDisplay /
//   StopStopwatchDisplay), TimeUpdate (1000 ms, StartTimeUpdate at the end of start-up), PlanTimer (the
//   alarm delay).
// - The alarm: SetAlarm(minutes), CancelAlarm, RingAlarm, AskAlarm, RearmAlarm (after a collection
//   opened), PostCancelAlarm / PostAskAlarm (the buttons, the alarm dialog, other windows), the repeating
//   alarm sound and the plan's alarm dialog (TAlarmDlg) with Stop and Postpone.
//   The alarm time is read from the settings at start (LoadAlarmTime) and written at every change.
//   WM_KRMAIN_CANCELALARM (57) and WM_KRMAIN_ASKALARM (58) are posted to this object, not to the form.
// - Activation: ActivateApp(active) for the application's focus changes (connect it to
//   QGuiApplication::applicationStateChanged, or let InstallActivationHandler do it); AppActivated and
//   AppDeactivated call the view for the window work.
// - HelpRequest, ShowHintInStatusBar text: see shell/timers.h.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/timers.h"

class QDialog;
class QLabel;
class QPushButton;
class QWidget;
class TIniFile;
class TStopWatch;

// What the timers show and ask of the main window; every call has a harmless default.
class IMainTimersView {
 public:
  virtual ~IMainTimersView() = default;
  virtual void SetTimerDisplay(const QString& text) {}                     // TimerDisplay
  virtual void SetAlarmDisplay(const QString& text, bool white) {}         // AlarmDisplay: white or yellow
  virtual void SetMemoryLabel(const QString& text) {}                      // MemoryLabel
  virtual void SetTrayHint(const QString& hint) {}
  virtual void UpdateStatisticsTimeRows() {}                               // TStats.UpdateTimeRows
  virtual void FollowDayChange() {}                                        // a new day begins in a session
  virtual bool InTray() { return false; }                                  // hidden: tray icon visible
  virtual void ShowTrayBalloon(const QString& title, const QString& text) {}
  // Brings a form to the front and activates it; with defaultFocus, the element window also gets its
  // default focus.
  virtual void FocusForm(QWidget* form, bool defaultFocus = false);
  virtual bool LockDeactivation(bool lock) { return false; }               // TElWind.LockDeactivation
  virtual void UnlockDeactivation(bool changed) {}
  // ---- activation: what AppActivated / AppDeactivated need of the other windows ----
  virtual bool ElementWindowExists() { return false; }
  virtual std::int32_t ShownElement() { return 0; }                        // TElWind.ElementNo
  virtual void SetReadPointSuppressed(bool value) {}
  virtual bool OutsideEdit() { return false; }
  // OutsideEdit on return: ActivateElement, ReloadComponents (forced), OpenPlayerDevices, then clear
  // OutsideEdit and the element's modified status.
  virtual void ReloadAfterOutsideEdit() {}
  // OutsideEdit on leaving: DeactivateElement and clear the modified status (the files are saved).
  virtual void ReleaseForOutsideEdit() {}
  virtual void PostElementFocus(std::int32_t element) {}                   // WM_ELWIND_FOCUS
  virtual void ShowToolbars() {}                                           // nothing while a progress box is open
  virtual void HideUndockedToolbars() {}                                   // may throw: "Error hiding toolbars"
  virtual void ReloadPlanWindow() {}                                       // when open; may throw
  virtual QWidget* MainForm() { return nullptr; }
  virtual QWidget* ElementWindow() { return nullptr; }
};

// The alarm sound; the Qt player by default, tests give their own.
class IAlarmPlayer {
 public:
  virtual ~IAlarmPlayer() = default;
  // Plays the file over and over until Stop.
  virtual void PlayRepeating(const std::string& file) = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
};

// Puts the alarm sound that comes with the program into its "bin" folder when it is not there.
void InstallShippedAlarmSound();

class TMainTimers : public QObject {
  Q_OBJECT
 public:
  TMainTimers(IMainTimersView& view, QObject* parent = nullptr);
  ~TMainTimers() override;

  // The main settings file for "Alarm"/"Time" (may be null) and the alarm sound path ("Alarm"/"File").
  void SetIni(TIniFile* ini);
  void LoadAlarmTime(TDateTime time) { alarm_.LoadAlarmTime(time); }
  TDateTime AlarmTime() const { return alarm_.AlarmTime(); }
  std::string AlarmSoundPath() const { return alarmSound_; }
  void SetAlarmSoundPath(const std::string& path) { alarmSound_ = path; }
  void SetPlayer(std::unique_ptr<IAlarmPlayer> player);
  IAlarmPlayer& Player();

  // ---- timers ----
  QTimer RepetitionTimer, TimeUpdate, PlanTimer;
  void StartStopwatchDisplay(const TStopWatch* stopwatch);  // RepetitionTimer on
  void StopStopwatchDisplay();
  // The stopwatch shown goes away (the toolbars are freed): nothing refers to it any more.
  void ForgetStopwatch();
  void StartTimeUpdate() { TimeUpdate.start(); }
  void RepetitionTimerTimer();
  void TimeUpdateTimer();
  void PlanTimerTimer();

  // ---- alarm ----
  void SetAlarm(double minutes);
  void CancelAlarm();
  void RingAlarm();
  void AskAlarm();
  void RearmAlarm();
  void PostCancelAlarm();  // WM_KRMAIN_CANCELALARM: CancelAlarm, then free the alarm dialog
  void PostAskAlarm();     // WM_KRMAIN_ASKALARM: AskAlarm, then free the alarm dialog
  QDialog* AlarmDialog() const { return alarmDlg_.data(); }
  void ShowAlarmDialog();  // when hidden mode ends
  void HideAlarmDialog();  // when hidden mode begins

  // ---- activation ----
  // WM_ACTIVATEAPP: nothing without the element window; then AppActivated/AppDeactivated; the flag follows.
  void ActivateApp(bool active);
  bool ApplicationActive() const { return applicationActive_; }
  void AppActivated();
  void AppDeactivated();
  void RestoreLastActiveForm();
  // The form active when the application lost the focus (the element window for the main form).
  QWidget* LastActiveForm() const { return lastActive_.data(); }
  // The active form now, as the last active form would take it.
  QWidget* CurrentActiveForm();
  // Connects the application's focus changes to ActivateApp.
  void InstallActivationHandler();

 protected:
  bool event(QEvent* e) override;

 private:
  void CreateAlarmDialog();
  void FreeAlarmDialog();
  void UpdateAlarmDialogTimes();

  IMainTimersView& view_;
  TAlarm alarm_;
  std::string alarmSound_;
  std::unique_ptr<IAlarmPlayer> player_;
  const TStopWatch* stopwatch_ = nullptr;
  QPointer<QDialog> alarmDlg_;
  QLabel* dlgCurrentTime_ = nullptr;
  QLabel* dlgAlarmTime_ = nullptr;
  QLabel* dlgDelay_ = nullptr;
  QPushButton* dlgStop_ = nullptr;
  QPushButton* dlgPostpone_ = nullptr;
  bool applicationActive_ = true;
  QPointer<QWidget> lastActive_;
};
