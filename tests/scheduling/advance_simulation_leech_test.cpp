// Topic review advancement, the learning simulation and the leech manager's bars.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>
#include <string>
#include <stdexcept>
#include <functional>

#include "platform/paths.h"
#include "scheduling/advancement.h"
#include "scheduling/leech.h"
#include "foundation/progress_box.h"
#include "support/cancel_at_once.h"
#include "scheduling/scheduling_fixture.h"
#include "scheduling/simulation.h"

namespace {

using AdvanceTest = SchedulingTest;

TEST_F(AdvanceTest, OnlyIntervalsLongerThanTheRangeOfTheChosenTypesAdvance) {
  Build(8);
  SetToday(200);
  MakeMemorized(2, ElementType::Item, 190, 30);
  MakeMemorized(3, ElementType::Item, 190, 100);
  MakeMemorized(4, ElementType::Item, 200, 100);   // repeated today
  MakeMemorized(5, ElementType::Topic, 190, 100);  // not in the set of types
  random.values = {0xFFFFFFFFu};                   // the longest draw: range + 1
  EXPECT_FALSE(AdvanceElement(2, atItems, 30));
  EXPECT_FALSE(AdvanceElement(4, atItems, 30));
  EXPECT_FALSE(AdvanceElement(5, atItems, 30));
  EXPECT_FALSE(AdvanceElement(6, atItems, 30));    // pending
  AdvanceTotals = TAdvanceTotals();
  ASSERT_TRUE(AdvanceElement(3, atItems, 30));
  // Due 31 days from today, counted from the last repetition ten days ago.
  EXPECT_EQ(Record(3).Interval, 41);
  EXPECT_EQ(Record(3).LastRepetition + Record(3).Interval, 200 + 31);
  EXPECT_EQ(AdvanceTotals.Count, 1);
  EXPECT_DOUBLE_EQ(AdvanceTotals.Reductions, 59);
  MakeMemorized(7, ElementType::Item, 190, 31);
  random.values = {0};  // the shortest: one day from today
  EXPECT_TRUE(AdvanceElement(7, atItems, 30));
  EXPECT_EQ(Record(7).Interval, 11);
  ExpectConsistent();
}

TEST_F(AdvanceTest, AnAdvancedTopicMovesUpTheQueueWithALowerAFactor) {
  Build(8);
  SetToday(200);
  MakeMemorized(5, ElementType::Topic, 190, 50);
  const std::int32_t position = PriorityPosition(5);
  const std::uint16_t aFactor = Record(5).AFactor;
  random.values = {0};
  ASSERT_TRUE(AdvanceElement(5, atTopics, 30));
  EXPECT_EQ(Record(5).Interval, 1);
  EXPECT_LT(PriorityPosition(5), position);
  EXPECT_LT(Record(5).AFactor, aFactor);
  ExpectConsistent();
}

TEST_F(AdvanceTest, TheRunReportsOrSaysNothingQualifies) {
  Build(6);
  SetToday(200);
  WriteQueueFile(JoinPath(db.SubsetsFolder(), "\\advance.sub"), {2, 3});
  AdvanceTopicReview(atItems, 30);
  EXPECT_EQ(sink.Texts().back(), "No elements qualify for advancement");
  MakeMemorized(3, ElementType::Item, 190, 100);
  AdvanceTopicReview(atItems | atTopics, 30);
  const std::string report = sink.Texts().back();
  EXPECT_EQ(report.rfind("Elements advanced: 1\r\nInterval change: 100.00->", 0), 0u) << report;
  EXPECT_NE(report.find("% ->"), std::string::npos);
}

// The element data window shows the element window's element again when it is in the candidate set, also
// when the run was cancelled before reaching it.
TEST_F(AdvanceTest, TheShownElementOfTheSetIsShownAgainAfterACancel) {
  Build(30);
  SetToday(200);
  std::vector<std::int32_t> set;
  for (std::int32_t e = 2; e <= 30; ++e) set.push_back(e);
  WriteQueueFile(JoinPath(db.SubsetsFolder(), "\\advance.sub"), set);
  windows.shown = 25;  // past the first poll, at the tenth position
  SetProgressViewFactory(&MakeCancelAtOnce);
  AdvanceTopicReview(atItems, 30);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(windows.elementDataShown, 1);
}

TEST_F(AdvanceTest, TheRangeQuestionProposesThirty) {
  sink.AnswerInput("45");
  std::uint16_t range = 0;
  ASSERT_TRUE(InputIntervalRange(range, atItems));
  EXPECT_EQ(range, 45);
  sink.AnswerInput("1");  // below the minimum with items
  InputIntervalRange(range, atItems);
  EXPECT_NE(range, 1);
}

TSimulationSource Source(double firstInterval = 5, double of = 2) {
  TSimulationSource s;
  s.Today = 100;
  s.FirstInterval = [=] { return firstInterval; };
  s.OFactor = [=](std::uint16_t, int) { return of; };
  s.Random = [] { return 0.0; };  // every repetition succeeds
  return s;
}

TEST(SimulationTest, IntervalsFollowTheForgettingIndex) {
  TLearningSimulation sim;
  sim.Reset(Source(), 800, 200, TLearningSimulation::LearnNew, 10, false);
  struct Case {
    std::uint8_t fi;
    std::uint16_t interval;
    int repetitions;
    std::uint16_t expected;
  } cases[] = {
      {10, 10, 2, 20},                                              // the model's interval
      {20, 10, 2, std::uint16_t(std::nearbyint(std::log(0.8) / std::log(0.9) * 20))},
      {3, 10, 2, 11},                                               // shorter than old + 1: old + 1
      {10, 4000, 2, kSimulationDays + 1},                           // beyond the horizon
      {10, 0, 0, 5},                                                // a new item: the first interval
      {10, 10, 300, 20},                                            // past 255 repetitions: still simulated
  };
  for (const Case& c : cases) {
    TSimRepetition e;
    e.ForgettingIndex = c.fi;
    e.Interval = c.interval;
    e.Repetitions = c.repetitions;
    EXPECT_EQ(sim.SimulateRepetition(e), c.expected) << int(c.fi) << " " << c.interval;
  }
}

TEST(SimulationTest, CollectionItemsJoinTheirDayLastFirstAfterTheMovedEntries) {
  // The draws of a day are given before it; success when none is left.
  auto draws = std::make_shared<std::deque<double>>();
  TSimulationSource s = Source();
  s.Random = [=] {
    if (draws->empty()) return 0.0;
    const double x = draws->front();
    draws->pop_front();
    return x;
  };
  // Day 1: 2 (interval 40) and 3 (interval 10) in collection order; day 21: 4 (interval 7).
  s.Due = {{100, TSimRepetition{2, 10, 3, 2500, 40}},
           {100, TSimRepetition{3, 10, 3, 2500, 10}},
           {120, TSimRepetition{4, 10, 3, 2500, 7}}};
  TLearningSimulation sim;
  sim.Reset(s, 800, 200, TLearningSimulation::OnlyRepeat, 10, false);
  *draws = {0.0, 0.99};
  ASSERT_TRUE(sim.SimulateDay());
  // Taken last first: 3 succeeds (day 1 + 20), 2 lapses (day 1 + 5).
  EXPECT_EQ(sim.RepetitionsOnDay(21), 1);
  EXPECT_EQ(sim.RepetitionsOnDay(6), 1);
  EXPECT_EQ(sim.RepetitionsOnDay(81), 0);
  while (sim.Day() < 20) sim.SimulateDay();
  // Day 21: the moved 3 first (lapse: day 21 + 5), then 4 from the collection (success: day 21 + 14).
  *draws = {0.99, 0.0};
  ASSERT_TRUE(sim.SimulateDay());
  EXPECT_EQ(sim.LastRepetitions(), 2);
  EXPECT_EQ(sim.RepetitionsOnDay(26), 1);
  EXPECT_EQ(sim.RepetitionsOnDay(35), 1);
}

// The forgetting index chosen during a run reaches the new items and the collection's items of the days
// that follow; what joined before keeps the index it had.
TEST(SimulationTest, AForgettingIndexChosenDuringTheRunTakesEffectFromThen) {
  TSimulationSource s = Source(4);
  s.Due = {{101, TSimRepetition{2, 10, 3, 2500, 10}}};
  TLearningSimulation sim;
  sim.Reset(s, 800, 1, TLearningSimulation::LearnNew, 10, false);
  ASSERT_TRUE(sim.SimulateDay());  // one new item at 10 %: the first interval, 4 days
  sim.SetForgettingIndex(20);
  ASSERT_TRUE(sim.SimulateDay());  // the collection's item at 20 %: 20 days x 2.118
  ASSERT_TRUE(sim.SimulateDay());  // one new item at 20 %: 4 days x 2.118
  const double longer = std::log(0.8) / std::log(0.9);
  EXPECT_EQ(sim.RepetitionsOnDay(1 + 4), 1);
  EXPECT_EQ(sim.RepetitionsOnDay(2 + int(std::nearbyint(20 * longer))), 1);
  EXPECT_EQ(sim.RepetitionsOnDay(3 + int(std::nearbyint(4 * longer))), 1);
}

TEST(SimulationTest, NewItemsFillTheDayUpToThePlan) {
  TSimulationSource s = Source();
  for (int i = 0; i < 230; ++i) s.Due.push_back({100, TSimRepetition{i + 1, 10, 2, 2500, 10}});
  for (int i = 0; i < 150; ++i) s.Due.push_back({101, TSimRepetition{1000 + i, 10, 2, 2500, 10}});
  TLearningSimulation sim;
  sim.Reset(s, 910, 200, TLearningSimulation::LearnNew, 10, false);
  EXPECT_EQ(sim.DaysPerColumn(), 6);
  ASSERT_TRUE(sim.SimulateDay());
  EXPECT_EQ(sim.LastRepetitions(), 230);
  EXPECT_EQ(sim.LastNewItems(), 0);
  ASSERT_TRUE(sim.SimulateDay());
  EXPECT_EQ(sim.LastRepetitions(), 150);
  EXPECT_EQ(sim.LastNewItems(), 50);
  EXPECT_EQ(sim.Memorized(), 50);
  while (sim.SimulateDay()) {}
  EXPECT_EQ(sim.Day(), kSimulationDays);
  EXPECT_EQ(sim.Column(), 799);

  TLearningSimulation only;
  only.Reset(Source(), 800, 200, TLearningSimulation::OnlyRepeat, 10, false);
  only.SimulateDay();
  EXPECT_EQ(only.LastNewItems(), 0);
}

// A failing step says which step failed, once, and the day goes no further.
TEST(SimulationTest, AFailingStepNamesItselfOnce) {
  struct Case {
    const char* step;
    std::function<void(TSimulationSource&, TLearningSimulation&)> breakIt;
    std::string message;
  } cases[] = {
      {"graph",
       [](TSimulationSource&, TLearningSimulation& sim) {
         sim.YearEnd = [](std::int32_t, int&) -> bool { throw std::runtime_error("no calendar"); };
       },
       "Error plotting graph\r\nDay=1\r\nReps=0\r\nPoint=1\r\nno calendar"},
      {"repetitions",
       [](TSimulationSource& s, TLearningSimulation&) {
         s.Random = []() -> double { throw std::runtime_error("no numbers"); };
       },
       "Error simulating repetitions on day 1\r\nno numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ScriptedSink sink;
    TSimulationSource s = Source();
    TLearningSimulation sim;
    c.breakIt(s, sim);
    sim.Reset(s, 6000, 3, TLearningSimulation::LearnNew, 10, false);
    EXPECT_THROW(sim.SimulateDay(), ESimulationStepFailed);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message});
  }
}

TEST(SimulationTest, GraphWidthsAndPlannedValuesAreGuarded) {
  TLearningSimulation sim;
  sim.Reset(Source(), 0, 200, TLearningSimulation::LearnNew, 10, false);
  EXPECT_EQ(sim.DaysPerColumn(), kSimulationDays);
  sim.Reset(Source(), 6000, 200, TLearningSimulation::LearnNew, 10, false);
  EXPECT_EQ(sim.DaysPerColumn(), 1);
  ScriptedSink sink;
  int planned = 0;
  EXPECT_FALSE(ReadPlannedRepetitions("4", planned));
  EXPECT_EQ(planned, 100);
  EXPECT_FALSE(ReadPlannedRepetitions("501", planned));
  EXPECT_EQ(sink.Texts().back(), "Wrong value of planned repetitions per day [5..500]");
  EXPECT_TRUE(ReadPlannedRepetitions("200", planned));
  EXPECT_EQ(planned, 200);
}

TEST(LeechTest, BarsAndMode) {
  EXPECT_DOUBLE_EQ(LeechLapseFraction(45, 8), 1);
  EXPECT_DOUBLE_EQ(LeechLapseFraction(8, 8), 0);
  EXPECT_DOUBLE_EQ(LeechLapseFraction(3, 8), 0);
  EXPECT_DOUBLE_EQ(LeechIntervalFraction(3000), 1);
  EXPECT_DOUBLE_EQ(LeechIntervalFraction(5000), 1);
  EXPECT_DOUBLE_EQ(LeechIntervalFraction(1), 0);
  EXPECT_DOUBLE_EQ(LeechIntervalFraction(0), 0);  // no logarithm of 0
  EXPECT_EQ(LeechModeAfterClose(1, false, true), 2);
  EXPECT_EQ(LeechModeAfterClose(1, true, false), 3);
  EXPECT_EQ(LeechModeAfterClose(1, false, false), 1);
}

}  // namespace
