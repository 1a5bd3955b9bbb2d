#include "foundation/stopwatch.h"

#include <gtest/gtest.h>

#include "progress_test_support.h"

namespace {

constexpr double kMinute = 1.0 / 1440;

TEST(StopWatchTest, IntervalsAcrossMidnightPausesAndRestarts) {
  FakeClock clock;
  clock.Set(2024, 1, 1, 23, 59, 0);
  TStopWatch w;
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(w.Elapsed(), 0);
  w.Start();
  clock.AdvanceSeconds(120);  // to 00:01:00 of the next day
  w.Stop();
  EXPECT_NEAR(w.Elapsed(), 2 * kMinute, 1e-12);

  w.Start();
  w.Stop();
  EXPECT_EQ(w.Elapsed(), 0);  // start and stop at the same moment add nothing

  w.Start();
  clock.AdvanceSeconds(600);
  w.Stop();
  w.Resume();
  clock.AdvanceSeconds(300);
  EXPECT_TRUE(w.Running());
  EXPECT_NEAR(w.Elapsed(), 15 * kMinute, 1e-12);  // read while running
  w.Stop();
  EXPECT_NEAR(w.Elapsed(), 15 * kMinute, 1e-12);
  w.Start();
  clock.AdvanceSeconds(300);
  w.Stop();
  EXPECT_NEAR(w.Elapsed(), 5 * kMinute, 1e-12);  // Start begins from zero
}

TEST(StopWatchTest, StoppingAStoppedWatchAddsNothing) {
  FakeClock clock;
  TStopWatch w;
  w.Start();
  clock.AdvanceSeconds(600);
  w.Stop();
  clock.AdvanceSeconds(600);
  w.Stop();
  EXPECT_NEAR(w.Elapsed(), 10 * kMinute, 1e-12);
  w.Reset();
  w.Stop();
  EXPECT_EQ(w.Elapsed(), 0);
}

TEST(StopWatchTest, RunsLongerThanADayKeepTheirLength) {
  FakeClock clock;
  TStopWatch w;
  w.Start();
  clock.AdvanceSeconds(36 * 3600);
  EXPECT_NEAR(w.Elapsed(), 1.5, 1e-12);
  EXPECT_EQ(w.ElapsedText(), "12:00:00");  // the clock format wraps at 24 hours
  EXPECT_EQ(w.ElapsedHoursText(), "36:00:00.000");
  w.SetElapsed(0.25);  // replaces what was accumulated; the interval runs on
  EXPECT_TRUE(w.Running());
  EXPECT_NEAR(w.Elapsed(), 0.25 + 1.5, 1e-12);
}

TEST(StopWatchTest, DayFractionToHoursText) {
  struct Case {
    double days;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},
      {1.5, "36:00:00.000"},
      {0.03125, "00:45:00.000"},
      {100, "2400:00:00.000"},
      {1.0 / 86400 * 0.5 + 0.0, "00:00:00.495"},
  };
  for (const Case& c : cases) EXPECT_EQ(DayFractionToHoursText(c.days), c.text) << c.days;
  // The last field counts 990 per second and never reaches 990.
  EXPECT_EQ(DayFractionToHoursText(0.99999 / 86400).substr(9), "989");
}

}  // namespace
