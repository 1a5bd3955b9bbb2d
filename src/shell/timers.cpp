/*
 * Keeps one alarm time and derives from it what a window should show or do, and also picks the
 * alarm sound and builds several display texts. Set and Cancel change the time and store it when
 * there is an ini file; Rearm and Tick only read it and leave the acting to their caller. Times
 * count in days, hence the factor 1440 for minutes, and an alarm time of 0 means that none is set.
 */
#include "shell/timers.h"

#include <cmath>
#include <filesystem>

#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/rounding.h"
#include "foundation/stopwatch.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "shell/main_settings.h"

namespace {
}

int TAlarm::Set(double minutes) {
  if (!(minutes >= 0.01)) minutes = 0.01;  // NaN too
  alarmTime_ = Now() + minutes / 1440.0;
  Write();
  // The result is the same span in milliseconds: 1.5 minutes gives 90000, and the lower limit of
  // 0.01 gives 600.
  return static_cast<int>(std::nearbyint(minutes * 60 * 1000));
}

void TAlarm::Cancel() {
  alarmTime_ = 0;
  Write();
}

void TAlarm::Write() {
  if (ini_) WriteAlarmTime(*ini_, alarmTime_);
}

TAlarm::TRearm TAlarm::Rearm(bool dialogShown, double& minutesLeft) const {
  minutesLeft = 0;
  if (dialogShown || !(alarmTime_ > 0)) return TRearm::Nothing;
  const TDateTime now = Now();
  if (now > alarmTime_) return TRearm::Ring;
  // Never below 0.1 minute, which is 6 seconds, even when the alarm is due at this very moment.
  // The value has a meaning only together with Set; the other results leave it 0.
  minutesLeft = std::max(0.1, (alarmTime_ - now) * 1440.0);
  return TRearm::Set;
}

TAlarm::TTick TAlarm::Tick(bool dialogShown) const {
  TTick t;
  if (alarmTime_ == 0) {
    t.alarmDisplay = "00:00";
    t.alarmDisplayWhite = true;
    t.trayHint = "Korvantis";
    return t;
  }
  // Read once, so that the countdown, the dialog's clock and the decision to ring all refer to the
  // same moment.
  const TDateTime now = Now();
  t.alarmDisplay = SpanText(alarmTime_ - now);
  t.alarmDisplayWhite = false;
  t.trayHint = "Korvantis " + t.alarmDisplay;
  // While the dialog is open the alarm does not ring again; the tick only refreshes the dialog's
  // clock and delay.
  if (dialogShown) {
    t.dialogCurrentTime = FormatDateTime("hh:nn:ss", now);
    t.dialogDelay = SpanText(now - alarmTime_);
  } else if (now > alarmTime_) {
    t.ring = true;
  }
  return t;
}

// Tries the given path first, then the fixed names in order, and returns the first that exists or
// an empty string. A caller can pass its own existence test; without one the disk is asked, and an
// error there counts as absent.
std::string FindAlarmSound(const std::string& path, const std::function<bool(const std::string&)>& exists) {
  auto fileExists = [&](const std::string& p) {
    if (p.empty()) return false;
    if (exists) return exists(p);
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  if (fileExists(path)) return path;
  for (const char* name : {"\\media\\Windows Logon Sound.wav", "\\media\\Windows XP Startup.wav", "\\media\\Start.wav",
                           "\\media\\RingIn.wav"}) {
    const std::string candidate = JoinPath(WindowsFolder(), name);
    if (fileExists(candidate)) return candidate;
  }
  // The desktop's own alarm sounds.
  for (const char* name : {"\\sounds\\freedesktop\\stereo\\alarm-clock-elapsed.oga",
                           "\\sounds\\freedesktop\\stereo\\complete.oga", "\\sounds\\freedesktop\\stereo\\bell.oga"}) {
    const std::string candidate = JoinPath(WindowsFolder(), name);
    if (fileExists(candidate)) return candidate;
  }
  // The program's own, when the desktop has none.
  if (fileExists(ShippedAlarmSoundFileName())) return ShippedAlarmSoundFileName();
  return {};
}

std::string StopwatchDisplayText(const TStopWatch& stopwatch) {
  // Minutes, seconds and the fraction: the last nine characters of the hours text.
  const std::string text = stopwatch.ElapsedHoursText();
  return " " + (text.size() > 9 ? text.substr(text.size() - 9) : text);
}

// The sign is dropped, so one text serves for time left and time overdue: 0.5 and -0.5 both give
// "12:00:00".
std::string SpanText(double days) { return FormatDateTime("hh:nn:ss", std::fabs(days)); }

// An empty result means no warning: the last use lies between 0 and 10 days back, both ends
// included. At 10.4 days the warning appears and names 10 days.
std::string DateChangeWarning(TDateTime now, TDateTime lastUsed, const std::string& collectionName) {
  std::string text;
  if (now < lastUsed)
    text = "Warning! Date changed in the system!";
  else if (now > lastUsed + 10)
    text = "Warning! This collection has not been used for " + std::to_string(RoundNearest<long>(now - lastUsed)) +
           " days!" + CRLF + "Collection name: " + collectionName;
  else
    return {};
  const char* format = "ddd, mmm d, yyyy , tt";
  return text + CRLF + "Current date: " + FormatDateTime(format, now) + CRLF + "Last used: " +
         FormatDateTime(format, lastUsed) + CRLF + "Continue?";
}

// A CR LF pair becomes one space, as CR turns into it and LF is dropped. The leading space means
// that an empty hint gives " ", which NormalizedIdleHint turns back into an empty text.
std::string HintLineText(const std::string& hint) {
  std::string out = " ";
  for (char c : hint) {
    if (c == '\r')
      out += ' ';
    else if (c != '\n')
      out += c;
  }
  return out;
}
