// Services of the memory model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_services.h"
#include "support/scripted_sink.h"

namespace {

// Checks scheduling formulas against expected values worked out in the tests, and which inputs are
// reported with a message. The fixture sets up an optimization record before each test, which
// FutureReps reads, and frees the allocation afterwards. Messages pile up in sink during a test,
// so a check for an empty sink must come before the call that reports, or after a Clear.
class AlgorithmServices : public ::testing::Test {
protected:
  void SetUp() override {
    CreateOptimizationRecord(record);
    AllocateOptimizationRecord(record);
  }
  void TearDown() override { FreeOptimizationRecord(); }
  ScriptedSink sink;
  TOptimizationRecord record;
};

}  // namespace

TEST_F(AlgorithmServices, TypicalInterval) {
  EXPECT_DOUBLE_EQ(TypicalInterval(1, 3.0), 2.484);
  EXPECT_DOUBLE_EQ(TypicalInterval(2, 3.0), 2.484 * 3000 / 1000);
  EXPECT_TRUE(sink.shown.empty());
  // A repetition number of 25 is reported and then treated as 20; the call with 20 itself adds no
  // message.
  EXPECT_DOUBLE_EQ(TypicalInterval(25, 3.0), TypicalInterval(20, 3.0));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Repetitions=25 in TypicalInterval"});
}

TEST_F(AlgorithmServices, FutureRepetitions) {
  EXPECT_EQ(FutureReps(0, record, 10, 1.1, 10), 10);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"AFactor=1.10000 in FutureReps"});
  sink.Clear();
  // The first interval counts as one repetition when there is no interval yet.
  const int fromZero = FutureReps(0, record, 10, 3.0, 0);
  const int fromFirst = FutureReps(1, record, 10, 3.0, record.OF(AFactorCategory(kItemsKind, 3.4), 1) / 1000.0);
  EXPECT_EQ(fromZero, fromFirst + 1);
  EXPECT_GT(FutureReps(0, record, 3, 3.0, 10), FutureReps(0, record, 20, 3.0, 10));
  EXPECT_TRUE(sink.shown.empty());
  // A forgetting index of 100 % or more has no multiplier: reported once, not once per repetition, and
  // the count goes on with intervals growing by the least multiplier, 1.1.
  int expected = 0;
  // With the total at 100 * (1.1^(n+1) - 1), 48 steps reach about 10572 and 49 about 11639, so
  // expected ends at 49 and the cap of 250 plays no part.
  for (double interval = 10, sum = 10; sum < 10950 && expected + 1 < 250; ++expected) sum += interval *= 1.1;
  for (double fi : {100.0, 150.0}) {
    sink.Clear();
    EXPECT_EQ(FutureReps(0, record, fi, 3.0, 10), expected) << fi;
    EXPECT_EQ(sink.shown.size(), 1u) << fi;
  }
  EXPECT_GT(expected, 10);

  EXPECT_EQ(TopicFutureReps(10950, 2), 0);
  // From 3 days, a day more at a time: 3 + 4 + ... while the total stays below 30 years.
  int k = 0, total = 3;
  // The sum 3 + ... + 147 is 10875 and adding 148 passes 10950, so k is 145. The first interval of
  // 3 days is itself a repetition, hence k + 1 = 146.
  for (int i = 3; total < 10950 && k < 250; ++k) total += ++i;
  EXPECT_EQ(TopicFutureReps(0, 1.01), k + 1);
}

TEST_F(AlgorithmServices, SmallFormulas) {
  // Each category ends at a power of two: 3 and 4 share category 3, 5 to 8 share 4, and 2048
  // closes 12. Everything tested above that stays in 13.
  const std::pair<double, int> categories[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {8, 4}, {9, 5},
                                               {2048, 12}, {2049, 13}, {100000, 13}};
  for (auto [interval, category] : categories) EXPECT_EQ(IntervalCategory(interval), category) << interval;

  EXPECT_EQ(NewChildOrdinal(50000, 2, 10), 25);
  EXPECT_EQ(NewChildOrdinal(100, 0, -50), 2);
  EXPECT_EQ(NewTopicAFactor(0), 2);
  EXPECT_DOUBLE_EQ(NewTopicAFactor(10000), 1.25 + 0.75 / 51);
  // The given factor weighs 0.9 and the value for a new topic of length 0, which is 2, weighs 0.1:
  // 0.909 + 0.2 = 1.109.
  EXPECT_DOUBLE_EQ(NewExtractAFactor(0, 1.01), 1.01 * 0.9 + 0.1 * 2);
  EXPECT_TRUE(sink.shown.empty());
  NewExtractAFactor(0, 1.0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"S<0 in NewExtractAFactor"});

  EXPECT_EQ(ForgettingIndexToRetention(0), 100);
  EXPECT_EQ(ForgettingIndexToRetention(100), 0);
  // This matches -10 / ln(0.9) = 94.912. That expression has no value at 0 and takes the logarithm
  // of zero at 100, so both ends are checked separately.
  EXPECT_NEAR(ForgettingIndexToRetention(10), 94.91, 0.01);
  EXPECT_EQ(AnnualRatePerMinute(10, 0, 1), 0);
  EXPECT_DOUBLE_EQ(AnnualRatePerMinute(1440, 365.25, 1), 1);
  EXPECT_DOUBLE_EQ(ComputeLoadDays(5760, 2, 0), 2);
}

TEST_F(AlgorithmServices, TopicAFactorFollowsManualIntervalChanges) {
  struct Case {
    double a;
    int oldInterval, newInterval;
    bool damped;
    double expected;
  };
  // The factor 0.99 is 2.0 - 1.01, the distance above the lower clamp. It is zero in the first
  // row, which leaves only the minimum step of 0.001. Growing from 10 to 40 gives a ratio of 4 and
  // about 2.208; the damped shrink by the same ratio moves only to about 1.953.
  const Case cases[] = {
      {1.01, 10, 20, false, 1.011},  // the minimum step
      {1.01, 20, 10, false, 1.01},   // the clamp keeps 1.01
      {2.0, 10, 10, false, 2.0},
      {2.0, 0, 1, false, 2.0},  // 0 counts as 1
      {2.0, 10, 40, false, 2.0 + 0.99 * 4 / 19},
      {2.0, 40, 10, true, 2.0 - 0.99 * 4 / 84},
      {5.9, 1, 1000, false, 6.0},
  };
  for (const Case& c : cases) {
    // AdjustTopicAFactor changes its first argument in place, so it gets a copy of the constant
    // row.
    double a = c.a;
    AdjustTopicAFactor(a, c.oldInterval, c.newInterval, c.damped);
    EXPECT_NEAR(a, c.expected, 1e-12) << c.a << " " << c.oldInterval << " " << c.newInterval;
  }
}

TEST_F(AlgorithmServices, MercyOrdinals) {
  TMercyWeights w{1, 1, 1, 1, 1, 0};
  TRepetitionData d;
  d.Today = 1000;
  // Three days after Today, which makes the elapsed time negative.
  d.LastRepetition = 1003;
  d.Repetitions = 30;
  d.UsedInterval = 10;
  TMercyCriteria criteria{};
  const std::int32_t ordinal = ComputeMercyOrdinals(d, 5, w, criteria, 50);
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Interval passed found to be negative!", 0), 0u);
  // The call lowers the count in the caller's own record, from 30 to 20.
  EXPECT_EQ(d.Repetitions, 20);
  // Elapsed time taken as 1 day.
  EXPECT_DOUBLE_EQ(criteria[0], 0.65 * (1 - 1.0 / 201) + 0.35);
  EXPECT_DOUBLE_EQ(criteria[3], 0.5);
  EXPECT_EQ(ordinal, std::nearbyint(criteria[5] * 1000000));

  // No weights at all is fatal; the ordinal is then the last.
  sink.Clear();
  EXPECT_EQ(ComputeMercyOrdinals(d, 5, TMercyWeights{}, criteria, 50), 1000000);
  // Counting only Fatal messages keeps the check independent of other kinds this call may show.
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Fatal).size(), 1u);
}
