// Computing a repetition: the counts, intervals and factors it yields, what it teaches the model, and the
// scratch copy of the model between computation and commit.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition.h"
#include "collection/impossible_models.h"
#include "platform/clock.h"
#include "support/scripted_sink.h"

namespace {

// Draws the given 32-bit values in turn, then zeros (a zero first draw means no dispersion).
class FixedRandom : public IRandomSource {
public:
  std::uint32_t Next() override {
    if (values.empty()) return 0;
    const std::uint32_t v = values.front();
    values.pop_front();
    return v;
  }
  void Seed(std::uint32_t) override {}
  std::deque<std::uint32_t> values;
};

constexpr std::uint32_t kTop = 0xFFFFFFFFu;

class AlgorithmRepetition : public ::testing::Test {
protected:
  void SetUp() override {
    CreateOptimizationRecord(record);
    AllocateOptimizationRecord(record);
    SetRandomSource(&random);
  }
  void TearDown() override {
    FreeOptimizationRecord();
    SetRandomSource(nullptr);
  }
  // An item as the collection fetches it.
  static TRepetitionData Item(int repetitions, int lapses, double aFactor, double uFactor, int oldInterval,
                              int lastRepetition, int grade, int forgettingIndex = 10) {
    TRepetitionData d;
    d.Today = 1000;
    d.Grade = static_cast<std::int8_t>(grade);
    d.FirstGrade = 4;
    d.LastRepetition = lastRepetition;
    d.OldInterval = oldInterval;
    d.OptimumInterval = -1;
    d.Repetitions = static_cast<std::uint8_t>(repetitions);
    d.Lapses = static_cast<std::uint8_t>(lapses);
    d.ForgettingIndex = static_cast<std::uint8_t>(forgettingIndex);
    d.AFactor = aFactor;
    d.UFactor = uFactor;
    d.RFactor = d.NewRFactor = d.OFactor = d.NewOFactor = -1;
    d.GradeForgettingIndex = d.ExpectedForgettingIndex = d.NormalizedGrade = -1;
    d.ElementNumber = 7;
    return d;
  }

  ScriptedSink sink;
  FixedRandom random;
  TOptimizationRecord record;
};

}  // namespace

TEST_F(AlgorithmRepetition, MemorizingLeavesTheModelAndTakesTheFirstInterval) {
  struct Case {
    int grade, fi;
    std::vector<std::uint32_t> draws;
    int optimum, interval;
    double aFactor;
  };
  // Row 1 holds 2.484 days; 5 % scales it by ln 0.95 / ln 0.9; the spread is 95 % of the interval.
  const Case cases[] = {
      {4, 10, {}, 2, 3, 3.0},
      {5, 10, {}, 2, 3, 0.6 * 3.3 + 1.2},
      {1, 10, {}, 2, 3, 0.6 * 2.1 + 1.2},
      {4, 5, {}, 1, 2, 3.0},
      {4, 10, {kTop, 0}, 2, 5, 3.0},     // dispersed up by almost the whole spread
      {4, 10, {kTop, kTop}, 2, 2, 3.0},  // dispersed down, then held at 1 day
  };
  for (const Case& c : cases) {
    random.values.assign(c.draws.begin(), c.draws.end());
    TRepetitionData d = Item(0, 0, 3.0, 0, 0, 0, c.grade, c.fi);
    GetRepetitionData(d);
    SCOPED_TRACE(testing::Message() << "grade " << c.grade << " fi " << c.fi);
    EXPECT_EQ(TemporaryOptimizationRecord(), record);
    EXPECT_EQ(d.NewRepetitions, 1);
    EXPECT_EQ(d.NewLapses, 0);
    EXPECT_EQ(d.OptimumInterval, c.optimum);
    EXPECT_EQ(d.NewInterval, c.interval);
    EXPECT_EQ(d.NewUFactor, d.NewInterval);
    EXPECT_DOUBLE_EQ(d.NewAFactor, c.aFactor);
    EXPECT_EQ(d.NextRepetition, 1000 + c.interval);
    EXPECT_EQ(d.LastRepetition, 1000);
    EXPECT_EQ(d.FirstGrade, 4);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRepetition, FailingGradesReadTheirLapseRow) {
  // First intervals e^(2.9 - 0.15 lapses) days, so every lapse row differs.
  auto days = [](int row) { return std::exp(2.9 - 0.15 * (row - 1)); };
  for (int i = 1; i <= 20; ++i) {
    const auto v = static_cast<std::uint16_t>(std::nearbyint(1000 * days(i)));
    record.OF(i, 1) = record.RFactor(i, 1) = v;
  }
  LoadTemporaryOptimizationRecord();
  struct Case {
    int repetitions, lapses, grade;
    int newLapses, row;
  };
  const Case cases[] = {
      {5, 25, 0, 26, 20},  // stored beyond 19: row 20, the count itself goes on
      {5, 18, 2, 19, 20},
      {5, 17, 1, 18, 19},
      {5, 0, 0, 1, 2},
      {0, 3, 1, 0, 1},  // a failed memorizing counts no lapse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lapses " << c.lapses);
    TRepetitionData d = Item(c.repetitions, c.lapses, 2.5, 2.0, 20, 980, c.grade, 20);
    GetRepetitionData(d);
    const double firstInterval = TemporaryOptimizationRecord().OF(c.row, 1) / 1000.0;
    EXPECT_NEAR(firstInterval, days(c.row), 0.003);
    EXPECT_EQ(d.NewRepetitions, 1);
    EXPECT_EQ(d.NewLapses, c.newLapses);
    EXPECT_EQ(d.OptimumInterval, std::nearbyint(std::log(0.8) / std::log(0.9) * firstInterval));
    EXPECT_EQ(d.NewUFactor, d.NewInterval);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRepetition, EarlyRepetitionShrinksTheFactorLateOneMultipliesTheUsedInterval) {
  TRepetitionData early = Item(3, 0, 3.0, 2.0, 10, 995, 4);
  GetRepetitionData(early);
  EXPECT_EQ(early.UsedInterval, 5);
  EXPECT_GT(early.IntervalBase, 5);
  EXPECT_LE(early.IntervalBase, 10);

  TRepetitionData late = Item(3, 0, 3.0, 2.0, 10, 980, 4);
  GetRepetitionData(late);
  EXPECT_EQ(late.UsedInterval, 20);
  EXPECT_EQ(late.IntervalBase, 20);
  EXPECT_GT(late.NewInterval, early.NewInterval);

  struct Case {
    int oldInterval, used;
    double f;
    double expected;
    int base;
  };
  // t = (O - 1 + 0.4 O)(F - 1) / (O - 1); F' = F - t (O - U) / (0.4 O + O - U); B = O F' / F.
  const double t = 13.0 / 9;
  const Case cases[] = {
      {10, 5, 2.0, 2.0 - t * 5 / 9, 6},
      {10, 9, 2.0, 2.0 - t * 1 / 5, 9},
      {10, 10, 2.0, 2.0, -1},
      {10, 30, 2.0, 2.0, -1},
  };
  for (const Case& c : cases) {
    std::int32_t base = -1;
    EXPECT_DOUBLE_EQ(SpacingEffectOFactor(c.oldInterval, c.used, base, c.f), c.expected);
    EXPECT_EQ(base, c.base);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRepetition, LaterIntervalsNeverFallBelowTheUsedInterval) {
  // At 3 % the optimum is far below the used interval; the bounds take over (then d + 0.5 is rounded).
  const std::pair<int, int> cases[] = {{5, 6}, {10, 12}, {100, 111}, {101, 112}};
  for (auto [used, expected] : cases) {
    TRepetitionData d = Item(4, 0, 1.2, 1.2, used, 1000 - used, 5, 3);
    GetRepetitionData(d);
    EXPECT_EQ(d.NewInterval, expected) << used;
    EXPECT_GE(d.NewInterval, d.UsedInterval + 1);
    EXPECT_GE(d.NewInterval, 1.1 * d.UsedInterval);
  }
}

TEST_F(AlgorithmRepetition, LastRepetitionInTheFuture) {
  EXPECT_EQ(ComputeUsedInterval(7, 100, 101), 1);
  EXPECT_EQ(ComputeUsedInterval(7, 100, 90), 10);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(ComputeUsedInterval(0, 100, 102), 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::ErrorLink);
  EXPECT_EQ(sink.shown[0].text.rfind("UsedInterval<1 in GetRepetitionData[1]\r\nToday: ", 0), 0u);
  EXPECT_TRUE(sink.shown[0].text.ends_with("\r\nLast repetition on day #: 102\r\nElement #1"));

  sink.Clear();
  TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 1002, 4);
  GetRepetitionData(d);
  EXPECT_EQ(d.UsedInterval, 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_TRUE(sink.shown[0].text.ends_with("Element #7"));
  EXPECT_GE(d.NewInterval, 2);
}

TEST_F(AlgorithmRepetition, RepetitionTeachesTheScratchCopyOnly) {
  TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 990, 4);
  GetRepetitionData(d);
  const TOptimizationRecord& scratch = TemporaryOptimizationRecord();
  const int row = AFactorCategory(kItemsKind, 3.0);
  const int column = static_cast<int>(std::nearbyint(d.RepetitionsCategory));
  EXPECT_EQ(scratch.Cases(row, column), 1);
  EXPECT_EQ(d.Cases, 1);
  EXPECT_EQ(d.OFactor, record.OF(row, column) / 1000.0);
  EXPECT_EQ(d.NewOFactor, scratch.OF(row, column) / 1000.0);
  EXPECT_EQ(record, [] { TOptimizationRecord r; CreateOptimizationRecord(r); return r; }());
  EXPECT_TRUE(OptimizationRecordDirty());
  EXPECT_GE(d.NormalizedGrade, 2.5);
  EXPECT_GE(d.ExpectedForgettingIndex, 0.1);

  // A cancelled repetition leaves no trace: the same input computes the same output.
  TRepetitionData again = Item(3, 0, 3.0, 2.0, 10, 990, 4);
  GetRepetitionData(again);
  EXPECT_EQ(again, d);

  CommitOptimizationRecord(d);
  EXPECT_EQ(record, TemporaryOptimizationRecord());
  EXPECT_FALSE(OptimizationRecordDirty());
  EXPECT_EQ(d.Repetitions, 4);
  EXPECT_EQ(d.OldInterval, d.NewInterval);
  EXPECT_EQ(d.AFactor, d.NewAFactor);
  EXPECT_EQ(d.UFactor, d.NewUFactor);
  EXPECT_EQ(d.LastRepetition, 1000);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AlgorithmRepetition, ReplacedModelIsNeverOverwrittenByTheOldScratchCopy) {
  TOptimizationRecord fresh;
  CreateOptimizationRecord(fresh);
  auto learn = [&] {
    TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 990, 4);
    GetRepetitionData(d);
    return d;
  };

  // Commit, reset, then the next repetition learns from the reset model.
  TRepetitionData first = learn();
  CommitOptimizationRecord(first);
  ASSERT_NE(record, fresh);
  CreateOptimizationRecord(record);
  TRepetitionData second = learn();
  CommitOptimizationRecord(second);
  const TOptimizationRecord afterOne = record;

  FreeOptimizationRecord();
  TOptimizationRecord other = fresh;
  AllocateOptimizationRecord(other);
  TRepetitionData alone = learn();
  CommitOptimizationRecord(alone);
  EXPECT_EQ(afterOne, other);
  FreeOptimizationRecord();
  AllocateOptimizationRecord(record);

  // A reset between computing and committing: the commit keeps the reset model.
  TRepetitionData pending = learn();
  CreateOptimizationRecord(record);
  CommitOptimizationRecord(pending);
  EXPECT_EQ(record, fresh);
  EXPECT_EQ(TemporaryOptimizationRecord(), fresh);
  EXPECT_EQ(pending.Repetitions, 4);
}

TEST_F(AlgorithmRepetition, ArithmeticFaultsGiveTheFallbacks) {
  // A forgetting index of 100 % has no interval: the fallback of 5 days.
  TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 990, 4, 100);
  GetRepetitionData(d);
  EXPECT_EQ(d.NewInterval, 5);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot compute new interval"});

  // An interval beyond the 16-bit field is never wrapped.
  sink.Clear();
  TRepetitionData big = Item(3, 0, 3.0, 2.0, 60000, 0, 5);
  big.Today = 60000;
  EXPECT_EQ(ComputeUsedInterval(0, 60000, 0), 60000);
  big.NewRepetitions = 4;
  big.UsedInterval = 60000;
  big.NewAFactor = 3.0;
  big.RepetitionsCategory = 3;
  EXPECT_EQ(ComputeNewInterval(big), 5);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot compute new interval"});

  // A zero first interval in the model: the fit keeps its defaults, no NaN reaches the intervals.
  sink.Clear();
  record.RFactor(3, 1) = 0;
  LoadTemporaryOptimizationRecord();
  TRepetitionData z = Item(3, 0, 3.0, 2.0, 10, 990, 4);
  GetRepetitionData(z);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{
                              "Cannot get first interval approximation\r\nInvalid floating point operation"});
  EXPECT_EQ(TemporaryOptimizationRecord().OF(1, 1), 12182);  // e^2.5
  EXPECT_EQ(TemporaryOptimizationRecord().OF(20, 1), std::nearbyint(1000 * std::exp(2.5 - 0.18 * 19)) < 1000
                                                           ? 1000
                                                           : std::nearbyint(1000 * std::exp(2.5 - 0.18 * 19)));
  EXPECT_GE(z.NewInterval, 11);

  // Dividing by a zero interval base gives the U-Factor fallback.
  sink.Clear();
  TRepetitionData u;
  u.NewRepetitions = 3;
  u.UsedInterval = 4;
  u.NewInterval = 9;
  u.IntervalBase = 0;
  EXPECT_EQ(ComputeNewUFactor(u), 1.5);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error computing new U-Factor\r\nFloating point division by zero"});
}

TEST_F(AlgorithmRepetition, DispersionStaysWithinItsBounds) {
  struct Case {
    double interval, spread;
    std::uint32_t first, second;
    double low, high;
  };
  const Case cases[] = {
      {1000, 500, kTop, 0, 1099.7, 1100.0},   // spread cut to 100 days
      {1000, 500, kTop, kTop, 900.0, 900.3},
      {10, 50, kTop, 0, 18.97, 19.0},         // spread cut to the interval less one day
      {10, 50, kTop, kTop, 1.0, 1.03},
      {10, 4, 0, 0, 10, 10},
      {3, -2, kTop, 0, 3, 3},
  };
  for (const Case& c : cases) {
    random.values = {c.first, c.second};
    const double v = DisperseOptimumInterval(c.interval, c.spread);
    EXPECT_GE(v, c.low) << c.interval << " " << c.spread;
    EXPECT_LE(v, c.high) << c.interval << " " << c.spread;
  }
}

namespace {

// Grades every kind of item once in a model that must take them without a word, committing each.
int GradesWithAMessage(ScriptedSink& sink) {
  int withMessage = 0;
  for (int reps = 0; reps < 20; reps += 3)
    for (int grade = 0; grade <= 5; ++grade)
      for (double aFactor : {1.3, 3.0, 6.9}) {
        sink.Clear();
        TRepetitionData d;
        d.Today = 1000;
        d.Grade = static_cast<std::int8_t>(grade);
        d.FirstGrade = 4;
        d.LastRepetition = reps ? 1000 - reps * 7 : 0;
        d.OldInterval = reps ? reps * 7 : 0;
        d.OptimumInterval = -1;
        d.Repetitions = static_cast<std::uint8_t>(reps);
        d.Lapses = static_cast<std::uint8_t>(reps % 5);
        d.ForgettingIndex = 10;
        d.AFactor = aFactor;
        d.UFactor = reps ? 2.0 : 0;
        d.ElementNumber = 7;
        GetRepetitionData(d);
        CommitOptimizationRecord(d);
        withMessage += !sink.shown.empty();
      }
  return withMessage;
}

}  // namespace

// Cells a damaged model file holds outside what the algorithm keeps are set back to their defaults at
// once; the grades after show nothing and leave every cell valid.
TEST_F(AlgorithmRepetition, ImpossibleModelCellsAreMendedSoGradesShowNothing) {
  for (const auto& [name, damage] : ImpossibleModels()) {
    SCOPED_TRACE(name);
    CreateOptimizationRecord(record);
    damage(record);
    EXPECT_GT(MendOptimizationRecord(record), 0);
    EXPECT_EQ(GradesWithAMessage(sink), 0) << ::testing::PrintToString(sink.Texts());
    TOptimizationRecord after = CommittedOptimizationRecord();
    EXPECT_EQ(MendOptimizationRecord(after), 0);
  }
}

// A model the algorithm itself wrote, however long it learnt, has nothing to mend: counters that reach
// their limit are halved together, never stored past it.
TEST_F(AlgorithmRepetition, AModelLearntAtLengthHasNothingToMend) {
  TOptimizationRecord fresh;
  CreateOptimizationRecord(fresh);
  EXPECT_EQ(MendOptimizationRecord(fresh), 0);
  for (int round = 0; round < 4; ++round) EXPECT_EQ(GradesWithAMessage(sink), 0);
  // One cell graded past its counters' limit, every grade a recall.
  for (int k = 0; k < 600; ++k) {
    TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 990, 5);
    GetRepetitionData(d);
    CommitOptimizationRecord(d);
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  TOptimizationRecord learnt = CommittedOptimizationRecord();
  EXPECT_EQ(MendOptimizationRecord(learnt), 0);
  EXPECT_TRUE(learnt == CommittedOptimizationRecord());
}

// A counter pair with more recalls than repetitions (left by a damaged model that was not mended, as a
// read-only one is kept in memory only) saturates instead of failing the grade.
TEST_F(AlgorithmRepetition, ARecallCounterAboveItsRepetitionsDoesNotFailTheGrade) {
  record.RecallCounters.fill(255);
  LoadTemporaryOptimizationRecord();
  TRepetitionData d = Item(3, 0, 3.0, 2.0, 10, 990, 5);
  GetRepetitionData(d);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  const TOptimizationRecord& scratch = TemporaryOptimizationRecord();
  for (std::size_t i = 0; i < scratch.RecallCounters.size(); ++i)
    if (scratch.RepetitionCounters[i] > 0) EXPECT_LE(scratch.RecallCounters[i], scratch.RepetitionCounters[i]);
}
