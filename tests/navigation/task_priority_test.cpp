// Task priorities, deadline weighting and the rules that keep deadline and half-time consistent.
#include <gtest/gtest.h>

#include <cmath>

#include "collection/task_priority.h"
#include "foundation/formats.h"
#include "support/scripted_sink.h"

namespace {
const TDateTime kToday = 45000;            // a midnight
// The tests pass the clock in as a plain number of days, so whole offsets such as kNow + 3 are
// days and results don't depend on when the tests run.
const TDateTime kNow = kToday + 0.5;       // noon
}  // namespace

TEST(TaskPriority, FormulaAndLimits) {
  ScriptedSink sink;
  struct Case {
    double value, time;
    std::uint8_t function;
    double halfTime, deadline;
    long double expected;
    const char* what;
  };
  // Unweighted priority is value divided by time in hours, after limiting: 100 / 2 = 50, 20000
  // becomes 10000 / 2 = 5000, and 100 over one minute is 100 * 60 = 6000. At the half-time the
  // weight is 0.5, hence 25. In the divide-by-zero row now is 5 days before the deadline and the
  // half-time 5 days after it, so the two distances cancel.
  const Case cases[] = {
      {0, 5, dfNone, 0, 0, 600000, "value 0 is the top priority"},
      {0, 5, dfPostDate, 0, kNow + 3, 600000, "value 0 wins over a held-back date"},
      {20000, 2, dfNone, 0, 0, 5000, "value limited to 10000"},
      {100, 0, dfNone, 0, 0, 6000, "time limited to a minute"},
      {10000, 0, dfNone, 0, 0, 600000, "capped"},
      {-5, 2, dfNone, 0, 0, -2.5, "a negative value is below every other, not the top"},
      {100, 2, dfKeep, 0, 0, 50, "keep is no weighting"},
      {100, 2, dfPostDate, 0, kToday + 1, 0, "post-date: held back until tomorrow"},
      {100, 2, dfPostDate, 0, kToday - 1, 50, "post-date: from yesterday on"},
      {100, 2, dfPostDate, 0, 0, 50, "post-date without a date"},
      {100, 2, dfStandard, kNow, kNow + 4, 25, "standard: half at the half-time"},
      {100, 2, dfStandard, kNow - 4, kNow - 1, 50, "standard: full after the deadline"},
      {100, 2, dfPostDecline, kNow, kNow - 3, 25, "post-decline: half at the half-time"},
      {100, 2, dfPostDecline, kNow + 40, kNow + 30, 50, "post-decline long before its deadline"},
      {100, 2, dfPostDecline, kNow + 10, kNow + 5, 50, "post-decline at the divide-by-zero point"},
      {100, 2, dfDecline, kNow - 1, 0, 50, "decline without a deadline"},
  };
  for (const Case& c : cases) {
    // TaskPriority writes its limits back through these arguments, so the const row is copied
    // first.
    double v = c.value, t = c.time;
    const long double p = TaskPriority(v, t, c.function, c.halfTime, c.deadline, kNow);
    EXPECT_NEAR(double(p), double(c.expected), 1e-9) << c.what;
  }
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());

  // The limits reach the caller's variables.
  double v = 20000, t = 0;
  TaskPriority(v, t, dfNone, 0, 0, kNow);
  EXPECT_EQ(v, 10000);
  EXPECT_EQ(t, 0.016666666666666666);
  // The key counts thousandths: 10000 over 1/60 hour gives 600000, times 1000.
  EXPECT_EQ(PriorityKey(TaskPriority(v, t, dfNone, 0, 0, kNow)), 600000000);
  // Scaling would give -1e15, far outside 32 bits, so the key stops at a fixed bound.
  EXPECT_EQ(PriorityKey(-1e12L), -2000000000);
  EXPECT_EQ(PriorityKey(0.0625L), 62);  // 62.5 halves to even
  EXPECT_TRUE(IsMaxPriority(599999));
  EXPECT_FALSE(IsMaxPriority(599998.99));
}

TEST(TaskPriority, InconsistentDatesAreReportedAndFallBack) {
  ScriptedSink sink;
  double v = 100, t = 2;
  // A standard half-time must not lie after the deadline, a post-decline one not before it; either
  // breach drops the weighting and leaves 100 / 2 = 50.
  EXPECT_EQ(TaskPriority(v, t, dfStandard, kNow + 5, kNow + 4, kNow), 50);
  EXPECT_EQ(TaskPriority(v, t, dfPostDecline, kNow - 5, kNow - 4, kNow), 50);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Halftime exceeds the deadline", "Halftime preceeds the deadline"}));
  // Collected: each text once, however many tasks had it.
  sink.Clear();
  TPriorityNotes notes;
  // With a notes object passed, messages wait there until ShowCollected instead of reaching the
  // sink during the call.
  for (int i = 0; i < 3; ++i) TaskPriority(v, t, dfStandard, kNow + 5, kNow + 4, kNow, &notes);
  EXPECT_TRUE(sink.shown.empty());
  notes.ShowCollected();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Halftime exceeds the deadline"});
}

TEST(TaskPriority, AdjustDeadlineAndDefaultHalfTime) {
  struct Case {
    std::uint8_t function;
    double deadline, halfTime;
    bool changed;
    double newDeadline, newHalfTime;
  };
  // Dates a function doesn't use are zeroed. A standard half-time on the deadline moves a day
  // before it, a post-decline one from 10.5 to 11, a day after it, and a past decline half-time to
  // tomorrow. The unknown function 7 leaves both dates alone.
  const Case cases[] = {
      {dfNone, kToday + 3, 0, true, 0, 0},
      {dfNone, 0, 0, false, 0, 0},
      {dfStandard, kToday + 10, kToday + 10, true, kToday + 10, kToday + 9},
      {dfStandard, kToday + 10, kToday + 5, false, kToday + 10, kToday + 5},
      {dfPostDate, kToday + 10, kToday + 5, true, kToday + 10, 0},
      {dfDecline, kToday + 10, kToday - 5, true, 0, kToday + 1},
      {dfDecline, 0, kToday + 5, false, 0, kToday + 5},
      {dfPostDecline, kToday + 10, kToday + 10.5, true, kToday + 10, kToday + 11},
      {dfPostDecline, 0, 0, false, 0, 0},
      {7, kToday + 10, kToday + 20, false, kToday + 10, kToday + 20},
  };
  for (const Case& c : cases) {
    double d = c.deadline, h = c.halfTime;
    EXPECT_EQ(AdjustDeadline(d, h, c.function, kToday), c.changed) << int(c.function);
    EXPECT_EQ(d, c.newDeadline) << int(c.function);
    EXPECT_EQ(h, c.newHalfTime) << int(c.function);
  }

  double h = 123;
  DefaultHalfTime(h, dfStandard, kToday + 9, kToday);  // 4.5 days rounds to 4 (halves to even)
  EXPECT_EQ(h, kToday + 4);
  DefaultHalfTime(h, dfStandard, kToday + 1, kToday);  // never later than the day before
  EXPECT_EQ(h, kToday);
  // The half-time lies as far past the deadline as the deadline is from today: 5 + 5 = 10.
  DefaultHalfTime(h, dfPostDecline, kToday + 5, kToday);
  EXPECT_EQ(h, kToday + 10);
  // A deadline today gives a distance of zero, so the one-day minimum applies.
  DefaultHalfTime(h, dfPostDecline, kToday, kToday);
  EXPECT_EQ(h, kToday + 1);
  DefaultHalfTime(h, dfPostDate, kToday + 5, kToday);
  EXPECT_EQ(h, 0);
  // A nonzero marker shows that decline leaves the caller's half-time untouched.
  h = 77;
  DefaultHalfTime(h, dfDecline, kToday + 5, kToday);
  EXPECT_EQ(h, 77);
}
