// Priority spreading, pending placement, sorting of outstanding repetitions and mercy rescheduling.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "foundation/heap_sort.h"
#include "scheduling/mercy.h"
#include "scheduling/pending_placement.h"
#include "scheduling/repetition_sort.h"
#include "scheduling/scheduling_fixture.h"
#include "scheduling/spreading.h"
#include "platform/paths.h"
#include "foundation/queue.h"

namespace {

using SpreadTest = SchedulingTest;

TEST_F(SpreadTest, IncreaseAndDecreaseWithinLimits) {
  struct Case {
    std::uint8_t code;
    double change, lo, hi, p, expected;  // expected < 0: unchanged
  } cases[] = {
      {scIncrease, 50, 0, 100, 2, 1},
      {scIncrease, 50, 1, 50, 0.5, 0.5},  // the limit would raise it; it stays
      {scDecrease, 150, 1, 50, 40, 50},
      {scDecrease, 150, 1, 50, 60, -1},   // above the maximum: left alone
  };
  for (const Case& c : cases) {
    SpreadState = TSpreadState();
    SpreadState.Code = c.code;
    SpreadState.Change = c.change;
    SpreadState.Minimum = c.lo;
    SpreadState.Maximum = c.hi;
    EXPECT_DOUBLE_EQ(SpreadTarget(c.p, 1), c.expected) << int(c.code) << " " << c.p;
  }
  // Dismissed elements keep their priority; a proportional spread of equal priorities gives the minimum.
  EXPECT_LT(SpreadTarget(10, 2), 0);
  SpreadState.Code = scSpreadProportional;
  SpreadState.Smallest = SpreadState.Largest = 30;
  EXPECT_DOUBLE_EQ(SpreadTarget(30, 1), SpreadState.Minimum);
}

TEST_F(SpreadTest, ReadingTheDialogRefusesTextThatIsNotANumber) {
  TSpreadValues v;
  TSpreadInputs in{scIncrease, true, "abc", "0", "100"};
  EXPECT_FALSE(ReadSpreadInputs(in, v));
  EXPECT_EQ(sink.Texts().size(), 1u);
  in = {scSpread, true, "", "5", "5"};
  ASSERT_TRUE(ReadSpreadInputs(in, v));
  EXPECT_DOUBLE_EQ(v.Minimum, 4.9);
  EXPECT_DOUBLE_EQ(v.Maximum, 5.1);
  in = {scDecrease, false, "2000", "80", "20"};
  ASSERT_TRUE(ReadSpreadInputs(in, v));
  EXPECT_DOUBLE_EQ(v.Change, 1000);
  EXPECT_DOUBLE_EQ(v.Minimum, 0);
  EXPECT_DOUBLE_EQ(v.Maximum, 100);
}

TEST(PendingPlacementTest, PositionsAndPlacements) {
  EXPECT_EQ(PendingPlacement(51, 101), 50);
  EXPECT_EQ(PendingPosition(50, 101), 51);
  EXPECT_EQ(PendingPlacement(1, 1), 100);
  EXPECT_EQ(PendingPlacement(10, 10), 100);
  EXPECT_EQ(PendingPosition(100, 10), 10);
  // Placements are rounded as the dialog writes them.
  EXPECT_EQ(PendingPlacement(3, 4), 67);
  EXPECT_EQ(PendingPlacement(2, 4), 33);
  EXPECT_EQ(PendingPlacement(2, 7), 17);
  // An exact half is written to the even neighbour: 12.5 as 12, 37.5 as 38.
  EXPECT_EQ(PendingPlacement(2, 9), 12);
  EXPECT_EQ(PendingPlacement(4, 9), 38);
  EXPECT_EQ(PendingPosition(12, 9), 2);
}

using PendingTest = SchedulingTest;

TEST_F(PendingTest, ProposalsAndTheCheckOfOK) {
  Build(11);  // pending 2..11: nine... ten elements
  db.PendingQueue->Remove(11);
  std::int32_t size = 0, position = 0;
  ProposePendingPosition(11, size, position);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(position, 10);
  ProposePendingPosition(2, size, position);  // the first: proposed at the end
  EXPECT_EQ(size, 9);
  EXPECT_EQ(position, 9);
  EXPECT_FALSE(AcceptPendingFields("0", "50", 101, position));
  EXPECT_FALSE(AcceptPendingFields("1", "x", 1, position));
  EXPECT_TRUE(AcceptPendingFields("1", "100", 1, position));
  sink.Clear();
  ASSERT_TRUE(AcceptPendingFields("20", "50", 101, position));
  EXPECT_EQ(position, 20);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Field discrepancy 20 and 51"}));

  // What the dialog writes into the placement field from a position never disagrees with it.
  sink.Clear();
  for (std::int32_t s = 1; s <= 400; ++s)
    for (std::int32_t p = 1; p <= s; ++p) {
      ASSERT_TRUE(AcceptPendingFields(std::to_string(p), std::to_string(PendingPlacement(p, s)), s, position));
      ASSERT_TRUE(sink.Texts().empty()) << p << " of " << s;
    }
}

TEST(RepetitionSortTest, BarAndDegree) {
  EXPECT_DOUBLE_EQ(BarToRandomization(0), 0.001);
  EXPECT_DOUBLE_EQ(BarToRandomization(100), 1000);
  EXPECT_NEAR(BarToRandomization(50), 8.87, 0.005);
  EXPECT_EQ(RandomizationToBar(BarToRandomization(50)), 50);
  EXPECT_EQ(RandomizationToBar(25), 100);
  EXPECT_EQ(RandomizationToBar(0.4), 0);
}

TEST(RepetitionSortTest, MergeOrderOfKinds) {
  auto text = [](const std::vector<bool>& k) {
    std::string s;
    for (bool item : k) s += item ? 'I' : 'T';
    return s;
  };
  EXPECT_EQ(text(MergeKinds(6, 2, 25)), "IIITIIIT");
  EXPECT_EQ(text(MergeKinds(3, 2, 0)), "IIITT");
  EXPECT_EQ(text(MergeKinds(3, 2, 100)), "TTIII");
  EXPECT_EQ(text(MergeKinds(0, 2, 50)), "TT");
}

TEST(RepetitionSortTest, TheDrawFollowsTheDegree) {
  // Small d keeps the order; the first is always the top; large d mixes and still draws each once.
  std::vector<std::int32_t> identity(200);
  for (int i = 0; i < 200; ++i) identity[std::size_t(i)] = i;
  EXPECT_EQ(DrawOrder(200, 0.001), identity);
  SetRandomSource(nullptr);
  for (double d : {1.0, 8.87, 1000.0}) {
    auto order = DrawOrder(200, d);
    EXPECT_EQ(order[0], 0);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, identity);
  }
  auto mixed = DrawOrder(200, 1000);
  EXPECT_NE(mixed, identity);
}

using SortTest = SchedulingTest;

TEST_F(SortTest, InPlaceSortPutsPriorityFirstAndRecordsTheDay) {
  Build(9);
  SetToday(50);
  for (int e = 2; e <= 9; ++e) MakeMemorized(e, e <= 7 ? ElementType::Item : ElementType::Topic, 30, 10);
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(db.OutstandingQueue->Count(), 8);
  // The last put at the top, 2, ends highest.
  for (int e = 9; e >= 2; --e) SetPriority(e, 0);
  AutoSortRepetitions(true, 0.001, 25);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 3, 4, 8, 5, 6, 7, 9}));
  EXPECT_EQ(db.LastAutoSort, 50);
  EXPECT_EQ(db.Settings->ReadInteger("Learning", "Last Auto-sort", 0), 50);
}

// The browser's review list is sorted in its file, its items told apart by their records.
TEST_F(SortTest, AReviewListIsSortedInItsFileWithItsItemsAndTopicsMerged) {
  Build(9);
  SetToday(50);
  for (int e = 2; e <= 9; ++e) MakeMemorized(e, e <= 7 ? ElementType::Item : ElementType::Topic, 30, 10);
  for (int e = 9; e >= 2; --e) SetPriority(e, 0);
  const std::string file = JoinPath(db.SubsetsFolder(), "\\review.sub");
  {
    TQueue review(file, false);
    for (int e : {9, 8, 7, 6, 5, 4, 3, 2}) review.Add(e, false);
    review.SaveNow();
  }
  AutoSortRepetitions(false, 0.001, 25);
  TQueue review(file, false);
  EXPECT_EQ(Contents(review), (std::vector<std::int32_t>{2, 3, 4, 8, 5, 6, 7, 9}));
}

TEST(MercyTest, ValuesFromTheWorkload) {
  const std::int32_t T = 100;
  auto backlog = [](std::int32_t d) { return d >= 97 && d <= 99 ? 30 : 0; };
  TMercyValues v;
  v.E = mgPerDay;
  v.N = 20;
  ComputeMercyValues(v, T, 97, backlog);
  EXPECT_EQ(v.P, 5);
  EXPECT_EQ(v.C, 90);
  EXPECT_EQ(v.G, 5);
  v = TMercyValues();
  v.E = mgPeriod;
  v.P = 4;
  ComputeMercyValues(v, T, 97, backlog);
  EXPECT_EQ(v.N, 23);
  EXPECT_EQ(v.C, 90);
  v = TMercyValues();
  v.Subset = true;
  v.SubsetCount = 45;
  v.E = mgPerDay;
  v.N = 10;
  ComputeMercyValues(v, T, 97, backlog);
  EXPECT_EQ(v.P, 5);
  EXPECT_EQ(v.G, 5);
  std::int32_t first = 0, last = 0;
  MercyDayBlock(50, 7, 7, first, last);
  EXPECT_EQ(first, 49);
  EXPECT_EQ(last, 50);
  MercyDayBlock(50, 7, 1, first, last);
  EXPECT_EQ(last, 8);
}

TEST(MercyTest, RefusedValuesAndTheLongestSchedule) {
  ScriptedSink sink;
  TMercyValues v;
  v.E = mgPerDay;
  v.N = 0;
  ComputeMercyValues(v, 100, 97, [](std::int32_t) { return 30; });
  EXPECT_EQ(sink.Texts().size(), 1u);
  v = TMercyValues();
  v.P = 0;
  ComputeMercyValues(v, 100, 97, [](std::int32_t) { return 30; });
  EXPECT_EQ(sink.Texts().size(), 2u);
  // Thirty a day coming in, twenty a day going out: never cleared; cut at 1825 days.
  v = TMercyValues();
  v.E = mgPerDay;
  v.N = 20;
  ComputeMercyValues(v, 100, 97, [](std::int32_t) { return 30; });
  EXPECT_EQ(v.E, mgPeriod);
  EXPECT_EQ(v.P, 1825);
  ASSERT_EQ(sink.Texts().size(), 3u);
  EXPECT_EQ(sink.Texts()[2].rfind("Too long schedule\r\nPeriod over 1825 days\r\nBeyond ", 0), 0u);
  // Nothing to collect with the future flag: one day, nothing rescheduled.
  v = TMercyValues();
  v.E = mgPerDay;
  v.N = 20;
  v.F = true;
  ComputeMercyValues(v, 100, 97, [](std::int32_t) { return 0; });
  EXPECT_EQ(v.P, 1);
  EXPECT_EQ(v.C, 0);
}

using MercyRunTest = SchedulingTest;

TEST_F(MercyRunTest, ReschedulesTheBacklogOverThePeriodKeepingTheOrder) {
  Build(11);
  SetToday(50);
  for (int e = 2; e <= 11; ++e) MakeMemorized(e, ElementType::Item, 30, 10 + e % 3);
  db.Header.LastDay = 40;
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(db.OutstandingQueue->Count(), 10);
  CollectionSettings.Mercy[mwMode] = 2;
  TMercyValues v;
  v.P = 3;
  ComputeMercyValues(v, 50, 40, CollectionWorkload());
  ASSERT_EQ(v.C, 10);
  EXPECT_EQ(v.N, 4);
  EXPECT_EQ(MercyReschedule(v, nullptr), 10);
  std::map<int, int> perDay;
  for (int e = 2; e <= 11; ++e) ++perDay[Record(e).LastRepetition + Record(e).Interval];
  EXPECT_EQ(perDay, (std::map<int, int>{{50, 4}, {51, 4}, {52, 2}}));
  ExpectConsistent();
  // Today's four stay outstanding, the others left the queue.
  EXPECT_EQ(db.OutstandingQueue->Count(), 4);
  for (std::int32_t i = 1; i <= db.OutstandingQueue->Count(); ++i) {
    const TElementInfo r = Record(db.OutstandingQueue->Get(i));
    EXPECT_EQ(r.LastRepetition + r.Interval, 50);
  }
}

// Mercy on a set: the set's elements, one day, the given order mode.
std::int32_t MercyOnSet(const std::vector<std::int32_t>& elements, int mode) {
  CollectionSettings.Mercy[mwMode] = mode;
  TQueue set;
  for (std::int32_t e : elements) set.Add(e, true);
  TMercyValues v;
  v.Subset = true;
  v.SubsetCount = set.Count();
  ComputeMercyValues(v, TheCollection().Today(), TheCollection().Header.LastDay, CollectionWorkload());
  return MercyReschedule(v, &set);
}

// Whatever the order mode, each element's repetition data are fetched and ranked, so an element whose
// last repetition lies after today is reported.
TEST_F(MercyRunTest, EveryModeReportsAnElementWhoseRepetitionDataAreDamaged) {
  Build(3);
  SetToday(5);
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    if (mode > 0) db.RemoveFromSchedule(2);
    MakeMemorized(2, ElementType::Item, 10, 5);
    sink.Clear();
    ASSERT_EQ(MercyOnSet({2}, mode), 1);
    bool usedInterval = false, negative = false;
    for (const std::string& t : sink.Texts()) {
      usedInterval = usedInterval || t.rfind("UsedInterval<1 in GetRepetitionData[1]", 0) == 0;
      negative = negative || t.find("Interval passed found to be negative!") != std::string::npos;
    }
    EXPECT_TRUE(usedInterval && negative) << ::testing::PrintToString(sink.Texts());
  }
}

// An element rescheduled onto today is the next outstanding one.
TEST_F(MercyRunTest, AnElementRescheduledOntoTodayGoesFirstInTheOutstandingQueue) {
  Build(3);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 4, 5);
  MakeMemorized(3, ElementType::Item, 3, 5);
  db.Header.LastDay = 8;
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 3}));
  ASSERT_EQ(MercyOnSet({3}, 3), 1);
  EXPECT_EQ(Record(3).LastRepetition + Record(3).Interval, 10);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(Contents(*db.OutstandingItems), (std::vector<std::int32_t>{3, 2}));
  ExpectConsistent();
}

// Ten alike overdue items spread over three days, four a day, in the given order mode: each element's day
// is the one its place in the sorted or shuffled queue gives.
class MercyOrderTest : public SchedulingTest {
 protected:
  void Run(int mode, const std::map<std::int32_t, int>& days) {
    Build(11);
    SetToday(50);
    for (int e = 2; e <= 11; ++e) MakeMemorized(e, ElementType::Item, 30, 10);
    db.Header.LastDay = 40;
    db.LoadOrCollectOutstanding(true);
    // Without importance the alike items have equal keys.
    CollectionSettings.Mercy[mwImportance] = 0;
    CollectionSettings.Mercy[mwMode] = mode;
    TMercyValues v;
    v.P = 3;
    ComputeMercyValues(v, 50, 40, CollectionWorkload());
    ASSERT_EQ(v.C, 10);
    TQueue collected, items, topics;
    db.CollectOutstandingItems(&collected, items, topics, 50 + v.G - 1, 40);
    std::vector<std::int32_t> order;
    for (std::int32_t i = 1; i <= collected.Count(); ++i) order.push_back(collected.Get(i));
    ASSERT_EQ(order, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "collected in element order";
    random.values = {0x12345678u, 0x9ABCDEF0u, 0x0F0F0F0Fu, 0xCAFEBABEu, 0x31415926u};
    random.i = 0;
    ASSERT_EQ(MercyReschedule(v, nullptr), 10);
    std::map<std::int32_t, int> scheduled;
    for (std::int32_t e = 2; e <= 11; ++e) scheduled[e] = Record(e).LastRepetition + Record(e).Interval;
    EXPECT_EQ(scheduled, days);
    ExpectConsistent();
  }
};

// Equal keys never move in a sift: each step of the sort only exchanges the top with the last unsorted
// place, so the queue ends 3, 4, ..., 11, 2.
TEST_F(MercyOrderTest, SortingByTheCriteriaGoesThroughTheHeapSort) {
  Run(0, {{3, 50}, {4, 50}, {5, 50}, {6, 50}, {7, 51}, {8, 51}, {9, 51}, {10, 51}, {11, 52}, {2, 52}});
}

// The shuffle exchanges place p with place (random x 10) >> 32: the five values give 0, 6, 0, 7, 1 and
// again 0, 6, 0, 7, 1, so the queue ends 5, 11, 2, 9, 8, 4, 3, 10, 7, 6.
TEST_F(MercyOrderTest, RandomOrderShufflesTheElementQueue) {
  Run(3, {{5, 50}, {11, 50}, {2, 50}, {9, 50}, {8, 51}, {4, 51}, {3, 51}, {10, 51}, {7, 52}, {6, 52}});
}

}  // namespace
