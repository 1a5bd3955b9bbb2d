#pragma once
// The main window's clock work without the windows: the plan alarm's state and its decisions, the texts
// of the time displays, the date-change warning and the hint line. GUI-free; time comes from the
// injectable clock (platform/clock.h). The Qt timers, the tray and the alarm dialog around it are
// shell/ui/main_timers.h.
//
// What this offers:
// - TAlarm: AlarmTime with SetAlarm / CancelAlarm / Rearm / Tick decisions; every change of the time is
//   written to "Alarm"/"Time" through the main settings file given to it.
// - FindAlarmSound: the alarm sound or its fallbacks.
// - StopwatchDisplayText, SpanText: the texts of TimerDisplay and AlarmDisplay.
// - DateChangeWarning: the question after a date jump (the jump test itself, NeedsDateCheck, is the
//   collection's when it reads its header: foundation/dates.h).
// - HintLineText: the application hint as the status bar's hint line shows it.
// - HelpCommandIgnored: the help commands left to the system.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/dates.h"
#include "foundation/stopwatch.h"
#include "platform/clock.h"

class TIniFile;

inline constexpr const char* AlarmQuestionText = "When should the next alarm be raised (in minutes)? Current time is ";
inline constexpr const char* NoAlarmSoundText =
    "Alarm!\r\nCannot find alarm MP3 file\r\nUse Tools : Plan : Alarm : Choose MP3";
inline constexpr const char* AlarmBalloonTitle = "Alarm sounded in Korvantis";
inline constexpr const char* AlarmBalloonText = "Click Korvantis tray icon to reactivate Korvantis";

class TAlarm {
public:
  // ini: the main settings file (may be null: nothing is written).
  explicit TAlarm(TIniFile* ini = nullptr) : ini_(ini) {}
  void SetIni(TIniFile* ini) { ini_ = ini; }

  TDateTime AlarmTime() const { return alarmTime_; }
  // Taken from the settings at start-up; not written back.
  void LoadAlarmTime(TDateTime time) { alarmTime_ = time; }
  bool Pending() const { return alarmTime_ != 0; }

  // SetAlarm(minutes), after the caller cancelled the current alarm: at least 0.01 minutes; the alarm time
  // becomes now + minutes / 1440 and is written. Returns the plan timer's interval in milliseconds.
  int Set(double minutes);
  // CancelAlarm's state part: the alarm time becomes 0 and is written.
  void Cancel();

  enum class TRearm { Nothing, Ring, Set };
  // RearmAlarm after a collection opened: Nothing when the dialog is shown or no alarm is pending; Ring when
  // it is due; otherwise Set with minutesLeft (at least 0.1).
  TRearm Rearm(bool dialogShown, double& minutesLeft) const;

  // What the once-a-second update shows and does.
  struct TTick {
    std::string alarmDisplay;   // "00:00" without an alarm, else the time left "hh:nn:ss"
    bool alarmDisplayWhite = true;
    std::string trayHint;       // "Korvantis" or "Korvantis " + time left
    std::string dialogCurrentTime, dialogDelay;  // when the alarm dialog is shown
    bool ring = false;          // the alarm is due and no dialog is shown
  };
  TTick Tick(bool dialogShown) const;

private:
  void Write();
  TIniFile* ini_;
  TDateTime alarmTime_ = 0;
};

// The sound to ring: path when that file exists, else the first existing of the fallbacks in the system's
// sound folder (WindowsFolder()), else the program's own sound; empty when none. exists is the file test
// (tests replace it).
std::string FindAlarmSound(const std::string& path, const std::function<bool(const std::string&)>& exists = {});

// " " + the last 9 characters of the stopwatch's hours text (minutes, seconds and the fraction).
std::string StopwatchDisplayText(const TStopWatch& stopwatch);
// A span of time as "hh:nn:ss" (the absolute value; whole days are dropped as a clock would).
std::string SpanText(double days);

// The question of CheckDateChange (empty when the dates need no warning).
std::string DateChangeWarning(TDateTime now, TDateTime lastUsed, const std::string& collectionName);

// " " + the hint with CR made a blank and LF removed.
std::string HintLineText(const std::string& hint);
// Help commands 13 and 2 are left alone.
inline bool HelpCommandIgnored(int command) { return command == 13 || command == 2; }
