/*
 * Checks the alarm, the warning about date jumps and the short texts of the timer displays against
 * a fixed clock that moves only when a test moves it. An alarm is set in minutes or loaded as a
 * point in time, after which Rearm decides what happens on opening and Tick supplies the countdown
 * and says when to ring. Set and Cancel also write the time to the ini file if the alarm was given
 * one.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/file_utils.h"
#include "platform/ini.h"
#include "shell/timers.h"
#include "shell_settings_support.h"

namespace {
// Times are counted in days, so a second is 1/86400 of one.
constexpr double Second = 1.0 / 86400;
}

TEST_F(ShellSettingsTest, SetAlarmTakesAtLeastAHundredthOfAMinute) {
  struct Case {
    double minutes;
    int interval;
  };
  TIniFile ini(dir.File("alarm.ini"));
  TAlarm alarm(&ini);
  // Intervals are in milliseconds: 2.5 minutes give 150000, while 0.001, 0 and -5 are all raised
  // to 0.01 minutes, which is 600.
  for (const Case& c : {Case{0.001, 600}, Case{0, 600}, Case{-5, 600}, Case{3, 180000}, Case{2.5, 150000}}) {
    EXPECT_EQ(alarm.Set(c.minutes), c.interval) << c.minutes;
    EXPECT_NEAR(alarm.AlarmTime(), clock.now + c.interval / 1000.0 * Second, 1e-9);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Alarm", "Time", -1), alarm.AlarmTime());
  }
  alarm.Cancel();
  EXPECT_FALSE(alarm.Pending());
  // Cancelling stores a 0 and does not remove the key, as a missing key would read as -1 here.
  EXPECT_EQ(ini.ReadFloat("Alarm", "Time", -1), 0);
}

TEST_F(ShellSettingsTest, RearmAfterOpeningRingsOrSetsAgain) {
  struct Case {
    const char* name;
    double secondsAhead;  // 0: no alarm
    bool dialog;
    TAlarm::TRearm expected;
    double minutes;
  };
  const Case cases[] = {
      {"past alarm rings", -60, false, TAlarm::TRearm::Ring, 0},
      {"3 s ahead is set 0.1 minutes ahead", 3, false, TAlarm::TRearm::Set, 0.1},
      {"10 minutes ahead", 600, false, TAlarm::TRearm::Set, 10},
      {"dialog shown", -60, true, TAlarm::TRearm::Nothing, 0},
      {"no alarm", 0, false, TAlarm::TRearm::Nothing, 0},
  };
  for (const Case& c : cases) {
    TAlarm alarm;
    alarm.LoadAlarmTime(c.secondsAhead == 0 ? 0 : clock.now + c.secondsAhead * Second);
    // Starts at a value no case expects, so Rearm must write the minutes even when it rings or
    // does nothing. An alarm 3 s ahead is 0.05 minutes away and is raised to 0.1.
    double minutes = -1;
    EXPECT_EQ(alarm.Rearm(c.dialog, minutes), c.expected) << c.name;
    EXPECT_NEAR(minutes, c.minutes, 1e-6) << c.name;
  }
}

TEST_F(ShellSettingsTest, EverySecondShowsTheCountdownAndRingsWhenDue) {
  TAlarm alarm;
  TAlarm::TTick t = alarm.Tick(false);
  EXPECT_EQ(t.alarmDisplay, "00:00");
  EXPECT_TRUE(t.alarmDisplayWhite);
  EXPECT_EQ(t.trayHint, "Korvantis");
  EXPECT_FALSE(t.ring);

  alarm.LoadAlarmTime(clock.now + 90 * Second);
  t = alarm.Tick(false);
  EXPECT_EQ(t.alarmDisplay, "00:01:30");
  EXPECT_FALSE(t.alarmDisplayWhite);
  EXPECT_EQ(t.trayHint, "Korvantis 00:01:30");
  EXPECT_FALSE(t.ring);

  // The alarm was 90 s ahead, so it is now 10 s overdue, which is the delay the dialog shows
  // below.
  clock.now += 100 * Second;
  EXPECT_TRUE(alarm.Tick(false).ring);
  t = alarm.Tick(true);  // the dialog shows the delay instead
  EXPECT_FALSE(t.ring);
  EXPECT_EQ(t.dialogDelay, "00:00:10");
  EXPECT_EQ(t.dialogCurrentTime.size(), 8u);
}

TEST_F(ShellSettingsTest, AlarmSoundFallsBackInOrder) {
  std::set<std::string> existing;
  auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
  const std::string media = WindowsFolder() + "/media/";
  EXPECT_EQ(FindAlarmSound("/snd/mine.mp3", exists), "");
  // With the user's own sound absent, Start.wav wins over RingIn.wav although both exist; further
  // down the logon sound wins over it as well.
  existing = {media + "RingIn.wav", media + "Start.wav"};
  EXPECT_EQ(FindAlarmSound("/snd/mine.mp3", exists), media + "Start.wav");
  existing.insert("/snd/mine.mp3");
  EXPECT_EQ(FindAlarmSound("/snd/mine.mp3", exists), "/snd/mine.mp3");
  existing = {media + "Windows Logon Sound.wav", media + "RingIn.wav"};
  EXPECT_EQ(FindAlarmSound("", exists), media + "Windows Logon Sound.wav");
}

TEST_F(ShellSettingsTest, DisplayTexts) {
  // 1 h 5 min 23 s: the hours are not shown.
  TStopWatch watch;
  // 3923.5 s in all. The text keeps 05:23 and three more characters after the point, and only its
  // length is checked for those.
  watch.SetElapsed((3600 + 5 * 60 + 23.5) * Second);
  const std::string text = StopwatchDisplayText(watch);
  EXPECT_EQ(text.substr(0, 7), " 05:23.");
  EXPECT_EQ(text.size(), 10u);
  EXPECT_EQ(HintLineText("Two\r\nlines\n"), " Two lines");
  EXPECT_EQ(HintLineText(""), " ");
  EXPECT_TRUE(HelpCommandIgnored(13));
  EXPECT_TRUE(HelpCommandIgnored(2));
  EXPECT_FALSE(HelpCommandIgnored(1));
}

TEST_F(ShellSettingsTest, DateJumpsAreWarnedAbout) {
  const TDateTime used = clock.now;
  struct Case {
    double offset;
    bool check;
    const char* start;
  };
  const Case cases[] = {
      {-1, true, "Warning! Date changed in the system!"},
      {-0.4, false, "Warning! Date changed in the system!"},  // posted only beyond half a day
      {5, false, ""},
      {12.2, true, "Warning! This collection has not been used for 12 days!\r\nCollection name: Coll"},
  };
  for (const Case& c : cases) {
    // The check and the text have separate limits: 0.4 days back asks for no check, yet the text
    // still warns. 12.2 days ahead are reported as 12 whole days.
    EXPECT_EQ(NeedsDateCheck(used + c.offset, used), c.check) << c.offset;
    const std::string text = DateChangeWarning(used + c.offset, used, "Coll");
    // An empty start matches every text, so the case without a warning needs its own test for
    // emptiness below.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    if (*c.start) {
      EXPECT_NE(text.find("\r\nCurrent date: "), std::string::npos);
      EXPECT_NE(text.find("\r\nLast used: "), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 11), "\r\nContinue?");
    } else {
      EXPECT_TRUE(text.empty());
    }
  }
}

TEST_F(ShellSettingsTest, AlarmTimeWriteOfAReadOnlyFileDoesNotStopTheAlarm) {
  std::ofstream(dir.File("afile")) << "x";
  // The folder part of this path is a regular file, so the ini file cannot be created; the alarm
  // must still be set, and no message may appear.
  TIniFile ini(dir.File("afile/x.ini"));
  TAlarm alarm(&ini);
  EXPECT_EQ(alarm.Set(1), 60000);
  EXPECT_TRUE(alarm.Pending());
  alarm.Cancel();
  EXPECT_TRUE(sink.shown.empty());
}
