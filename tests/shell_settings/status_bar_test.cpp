// The status bar's bar of the day's work, its idle hint line and download throttle; the Time
// toolbar's stopwatch and the component clipbox, without windows.
#include <filesystem>
#include <fstream>

#include "shell/component_clipbox.h"
#include "shell/status_bar.h"
#include "shell/user_stopwatch.h"
#include "foundation/downloads.h"
#include "foundation/numbers.h"
#include "shell_settings_support.h"

namespace {
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecondMs = 1000;
}  // namespace

TEST(OutstandingBar, PartsFollowTheDaysPlannedWork) {
  struct Case {
    const char* name;
    std::int64_t O, D, T;
    int W;
    int M, L;
    bool planned;
  };
  const Case cases[] = {
      {"nothing planned: all of it in the face colour", 0, 0, 0, 100, 100, 100, false},
      {"nothing planned but work outstanding", 7, 3, 0, 100, 100, 100, false},
      {"half done, no drill", 50, 0, 100, 200, 100, 100, true},
      {"drill between done and outstanding", 40, 20, 100, 100, 40, 60, true},
      {"all done", 0, 0, 100, 100, 100, 100, true},
      {"nothing done", 100, 0, 100, 100, 0, 0, true},
      // More outstanding than planned: both ends fall below zero, the bar is all white.
      {"outstanding above the plan", 150, 10, 100, 100, -60, -50, true},
      {"negative counts are taken as zero", -5, -3, 10, 100, 100, 100, true},
      // Rounding to the nearest, ties to even: (1 - 1/8) * 4 = 3.5 -> 4; (1 - 3/8) * 4 = 2.5 -> 2.
      {"halves round to even", 1, 2, 8, 4, 2, 4, true},
  };
  for (const Case& c : cases) {
    const TOutstandingBarParts p = OutstandingBarParts(c.O, c.D, c.T, c.W);
    EXPECT_EQ(p.M, c.M) << c.name;
    EXPECT_EQ(p.L, c.L) << c.name;
    EXPECT_EQ(p.planned, c.planned) << c.name;
  }
}

TEST(StatusHint, IdleLineAndDownloadText) {
  EXPECT_EQ(NormalizedIdleHint(" "), "");
  EXPECT_EQ(NormalizedIdleHint("Done"), "");
  EXPECT_EQ(NormalizedIdleHint("  "), "  ");
  EXPECT_EQ(NormalizedIdleHint("Done."), "Done.");
  EXPECT_EQ(DownloadProgressText("Page", 2048, 1024), "Page: Downloading " + SizeToText(2048) + " (" + SizeToText(1024) + " done)");
  EXPECT_EQ(DownloadProgressText("", 10, 5), "Downloading " + SizeToText(10) + " (" + SizeToText(5) + " done)");
}

TEST_F(ShellSettingsTest, DownloadTextsAtMostEveryQuarterSecond) {
  constexpr double second = 1.0 / 86400;
  TDownloadThrottle throttle;
  // Events every 0.1 s for two seconds: the first, then one per quarter second.
  int shown = 0;
  for (int i = 0; i < 20; ++i) {
    if (throttle.Due()) ++shown;
    clock.now += 0.1 * second;
  }
  EXPECT_GE(shown, 6);
  EXPECT_LE(shown, 7);
  // Right after a finished download the first event shows again.
  EXPECT_FALSE(throttle.Due());
  throttle.Reset();
  EXPECT_TRUE(throttle.Due());
  EXPECT_FALSE(throttle.Due());
  // A clock set back does not hold texts back.
  clock.now -= 60 * second;
  EXPECT_TRUE(throttle.Due());
}

TEST_F(ShellSettingsTest, StopwatchIntervalsCountBetweenZeroAndOneMinute) {
  struct Case {
    const char* name;
    bool keep;
    double dayRepTime;
    double runSeconds;
    bool resetAfter;  // reset after half the run
    double interval;  // in seconds
  };
  const Case cases[] = {
      {"a short run", false, 0.01, 20, false, 20},
      {"two minutes count as one", false, 0.01, 120, false, 60},
      {"started by the button keeps its reading", true, 0.01, 30, false, 30},
      // After a reset the reading falls below the day's time: the run still counts its own time.
      {"reset while running", false, 0.01, 40, true, 20},
  };
  for (const Case& c : cases) {
    TUserStopwatch watch;
    ASSERT_TRUE(watch.Start(c.keep, c.dayRepTime)) << c.name;
    EXPECT_FALSE(watch.Start(c.keep, c.dayRepTime)) << c.name << ": already running";
    if (!c.keep) { EXPECT_NEAR(watch.Elapsed(), c.dayRepTime, 1e-12) << c.name; }
    if (c.resetAfter) {
      clock.tick += std::uint64_t(c.runSeconds / 2 * kSecondMs);
      watch.Reset();
      EXPECT_TRUE(watch.Running()) << c.name;
      clock.tick += std::uint64_t(c.runSeconds / 2 * kSecondMs);
    } else {
      clock.tick += std::uint64_t(c.runSeconds * kSecondMs);
    }
    const std::optional<double> interval = watch.Stop();
    ASSERT_TRUE(interval) << c.name;
    EXPECT_NEAR(*interval * 86400, c.interval, 1e-6) << c.name;
    EXPECT_GE(*interval, 0) << c.name;
    EXPECT_LE(*interval, kMinute) << c.name;
    EXPECT_FALSE(watch.Stop()) << c.name << ": not running";
  }
  // A reset of a stopped stopwatch leaves it stopped at zero.
  TUserStopwatch watch;
  watch.Start(false, 0.5);
  watch.Stop();
  watch.Reset();
  EXPECT_FALSE(watch.Running());
  EXPECT_EQ(watch.Elapsed(), 0);
}

TEST_F(ShellSettingsTest, ClipBoxChecksBeforeItStoresAndClearingAlwaysClears) {
  TComponentDragData data;
  data.Type = 2;
  data.Width = 40;
  data.Height = 30;
  data.Record = {1, 2, 3};
  TComponentClipBox::TSource source;
  source.ComponentNo = 3;
  source.ElementNo = 12;
  source.HasWindow = true;
  source.IsElementWindow = true;
  source.ElementTitle = "Rivers";

  struct Refusal {
    const char* name;
    bool hasWindow, isElementWindow;
    int component;
    TComponentClipBox::TResult result;
  };
  for (const Refusal& r : {Refusal{"no window", false, false, 3, TComponentClipBox::TResult::NoWindow},
                           Refusal{"not the element window", true, false, 3, TComponentClipBox::TResult::NotElementWindow},
                           Refusal{"no component", true, true, 0, TComponentClipBox::TResult::BadComponent}}) {
    TComponentClipBox box;
    TComponentClipBox::TSource s = source;
    s.HasWindow = r.hasWindow;
    s.IsElementWindow = r.isElementWindow;
    s.ComponentNo = r.component;
    sink.Clear();
    EXPECT_EQ(box.Store(s, data), r.result) << r.name;
    // Nothing of the refused component stays behind.
    EXPECT_TRUE(box.Empty()) << r.name;
    EXPECT_EQ(box.ElementNo(), 0) << r.name;
    EXPECT_EQ(box.Hint(), "Component ClipBox (empty)") << r.name;
    EXPECT_EQ(sink.Texts().size(), 1u) << r.name;
  }

  TComponentClipBox box;
  ASSERT_EQ(box.Store(source, data), TComponentClipBox::TResult::Stored);
  EXPECT_EQ(box.Hint(), "Component ClipBox\r\nComponent 3 of\r\n\"Rivers\"");
  EXPECT_EQ(box.Data().Record, data.Record);
  sink.Clear();
  TComponentClipBox::TSource second = source;
  second.ComponentNo = 5;
  EXPECT_EQ(box.Store(second, data), TComponentClipBox::TResult::NotEmpty);
  EXPECT_EQ(sink.Last(), "ClipBox not empty!");
  EXPECT_EQ(box.ComponentNo(), 3);
  box.Clear();
  EXPECT_TRUE(box.Empty());
  EXPECT_TRUE(box.Data().Record.empty());
  EXPECT_EQ(box.Hint(), "Component ClipBox (empty)");
  box.Clear();
  EXPECT_TRUE(box.Empty());
}
