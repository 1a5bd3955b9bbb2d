// The element-set operations' priority codes and mercy rescheduling run through the scheduling tools:
// enabled once the link is installed, the chosen change applied to the set, the mercy form answered.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <map>

#include "collection/element_operations.h"
#include "collection/settings.h"
#include "foundation/queue.h"
#include "scheduling/scheduling_fixture.h"
#include "scheduling/spreading.h"
#include "scheduling/ui/subset_priority_link.h"
#include "scheduling/ui/tool_dialogs.h"

namespace {

class SubsetPriorityLinkTest : public SchedulingTest {
 protected:
  void SetUp() override {
    SchedulingTest::SetUp();
    SetSubsetOperationNeighbours(&link);
  }
  void TearDown() override {
    // The link is a member of this fixture, so the global pointer to it has to be dropped before
    // the object goes away.
    SetSubsetOperationNeighbours(nullptr);
    SchedulingTest::TearDown();
  }
  // Both ends belong to the set: Run(code, 100, 109) passes ten elements.
  void Run(int code, std::int32_t from, std::int32_t to) {
    TQueue q;
    for (std::int32_t e = from; e <= to; ++e) q.Add(e, true);
    db.ExecuteSubsetOperation(q, code);
  }
  void RunOn(int code, TQueue& set) { db.ExecuteSubsetOperation(set, code); }
  // Must stay declared above link, whose initializer takes it; members are built in declaration
  // order.
  TStandInSubsetOperations standIn;
  TSubsetPriorityLink link{standIn, [] { return static_cast<QWidget*>(nullptr); }};
};

TEST_F(SubsetPriorityLinkTest, PriorityCodesAndMercyAreEnabledOthersAsBefore) {
  for (int code : {9, 10, 11, 12, 32}) {
    EXPECT_FALSE(standIn.OperationAvailable(code)) << code;
    EXPECT_TRUE(SubsetOperationNeighbours().OperationAvailable(code)) << code;
  }
  for (int code = 1; code <= kSubsetOperationCount; ++code)
    if ((code < 9 || code > 12) && code != 32) {
      EXPECT_EQ(SubsetOperationNeighbours().OperationAvailable(code), standIn.OperationAvailable(code)) << code;
    }
}

// Whichever priority command opened the dialog, the change chosen there is applied to the set.
TEST_F(SubsetPriorityLinkTest, EachPriorityCodeAppliesTheChosenChange) {
  // The code opens the command, while chosen.Code decides what happens to the set. The first two
  // rows differ in command but share scSpread, so both must end in the same kind of spread.
  struct Case {
    int code;
    TSpreadValues chosen;
  } cases[] = {
      {SubsetOp::SpreadPriority, {100, 1, 10, scSpread}},
      {SubsetOp::AdjustPriority, {100, 1, 10, scSpread}},
      {SubsetOp::IncreasePriority, {50, 0, 100, scIncrease}},
      {SubsetOp::DecreasePriority, {200, 0, 100, scDecrease}},
  };
  Build(1000);
  std::int32_t first = 100;
  for (const Case& c : cases) {
    // The rounds use 100-109, 300-309, 500-509 and 700-709, so no element is changed twice.
    const std::int32_t last = first + 9;
    sink.Clear();
    SpreadValues = c.chosen;
    std::map<std::int32_t, double> before;
    // Read afresh in each round, because earlier rounds have already shifted positions in the same
    // queue.
    for (std::int32_t e = first; e <= last; ++e) before[e] = GetPriority(e);
    Run(c.code, first, last);
    EXPECT_EQ(SubsetOperation.Operation, c.chosen.Code) << c.code;
    EXPECT_EQ(SubsetOperation.Changes, 10) << c.code;
    ASSERT_FALSE(sink.Texts().empty()) << c.code;
    EXPECT_EQ(sink.Texts().back(), "10 conversion(s) done") << c.code;
    // Moving an element must neither drop nor duplicate its queue entry.
    EXPECT_EQ(db.PriorityQueue->Count(), 1000) << c.code;
    for (std::int32_t e = first; e <= last; ++e) {
      // A spread puts the first element at 1 percent and the tenth at 10. A smaller number is a
      // higher priority, so an increase at 50 percent must end below 0.6 of the old value. A
      // decrease at 200 percent can run into the end of the scale: elements near 70 would need 105
      // at a factor of 1.5, hence the cap of 99.
      if (c.chosen.Code == scSpread)
        EXPECT_EQ(PriorityPosition(e), PriorityToPosition(e - first + 1)) << c.code << " " << e;
      else if (c.chosen.Code == scIncrease)
        EXPECT_LT(GetPriority(e), before[e] * 0.6) << c.code << " " << e;
      else
        EXPECT_GT(GetPriority(e), std::min(before[e] * 1.5, 99.0)) << c.code << " " << e;
    }
    first += 200;
  }
}

TEST_F(SubsetPriorityLinkTest, ACancelledDialogChangesNothing) {
  struct TRefusing : TStandInSchedulingNeighbours {
    bool AskSpreadPriorities(std::int32_t) override { return false; }
  } refusing;
  SetSchedulingNeighbours(&refusing);
  Build(100);
  const auto before = Contents(*db.PriorityQueue);
  // A change that would visibly move elements 50 to 59 if the refusal were ignored.
  SpreadValues = {50, 0, 100, scIncrease};
  Run(SubsetOp::IncreasePriority, 50, 59);
  EXPECT_EQ(Contents(*db.PriorityQueue), before);
  EXPECT_TRUE(sink.Texts().empty());
  // The refusing object is local to this test, so the fixture's own neighbours go back before it
  // is destroyed.
  SetSchedulingNeighbours(&windows);
}

TEST_F(SubsetPriorityLinkTest, RescheduleOpensMercyOnTheSetAndCountsWhatItMoved) {
  Build(21);
  SetToday(50);
  // Last repetition 30 plus an interval of 10 to 12 makes the elements due on days 40 to 42, all
  // overdue on day 50.
  for (int e = 2; e <= 21; ++e) MakeMemorized(e, ElementType::Item, 30, 10 + e % 3);
  db.Header.LastDay = 40;
  db.LoadOrCollectOutstanding(true);
  CollectionSettings.Mercy[mwMode] = 2;
  // The form is answered as a user would: a three-day period, then OK.
  bool answered = false;
  // Queued before Run, because the modal form blocks there; the timer fires inside the form's own
  // event loop. If another window or none is active, answered stays false and the test fails with
  // the messages shown.
  QTimer::singleShot(0, [&answered] {
    auto* form = qobject_cast<TMercyForm*>(QApplication::activeModalWidget());
    if (!form) return;
    answered = true;
    EXPECT_TRUE(form->Values.Subset);
    EXPECT_EQ(form->Values.SubsetCount, 10);
    form->Resched->setText("3");
    form->OK->click();
  });
  db.IsOpen = true;  // the form opens only over an open collection
  Run(SubsetOp::Reschedule, 2, 11);
  ASSERT_TRUE(answered) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(SubsetOperation.Changes, 10);
  std::map<int, int> perDay;
  // Counts the set by its new due day, last repetition plus interval. Ten elements over three days
  // starting today, day 50, give four, four and the two left over.
  for (int e = 2; e <= 11; ++e) ++perDay[Record(e).LastRepetition + Record(e).Interval];
  EXPECT_EQ(perDay, (std::map<int, int>{{50, 4}, {51, 4}, {52, 2}}));
  // Outside the set nothing moved; the run shows no box and no closing message.
  for (int e = 12; e <= 21; ++e) EXPECT_EQ(Record(e).LastRepetition + Record(e).Interval, 40 + e % 3) << e;
  EXPECT_TRUE(sink.Texts().empty());
  db.IsOpen = false;
}

TEST_F(SubsetPriorityLinkTest, TenElementsOverOneToTenPercentOfAThousand) {
  Build(1000);
  EXPECT_EQ(PriorityToPosition(1), 11);
  EXPECT_EQ(PriorityToPosition(10), 101);
  // The 90 positions between 11 and 101 shared among ten elements give 9.
  EXPECT_EQ(SpreadStep(10, 11, 101), 9);
  EXPECT_EQ(SpreadStep(1, 11, 11), 0);  // one element: no division by zero
  SpreadValues = {100, 1, 10, scSpread};
  TQueue set;
  for (int e = 500; e < 510; ++e) set.Add(e, true);
  RunOn(SubsetOp::SpreadPriority, set);
  EXPECT_EQ(SubsetOperation.Changes, 10);
  // This step is in percent, not positions: ten elements from 1 to 10 have nine gaps of 1 between
  // them.
  EXPECT_DOUBLE_EQ(SpreadState.Step, 1);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(PriorityPosition(499 + k), PriorityToPosition(k)) << k;
  EXPECT_EQ(db.PriorityQueue->Count(), 1000);
  // The rest kept its order.
  EXPECT_EQ(db.PriorityQueue->Get(1), 1);
  // The set lands within positions 11 to 101, so both ends of the queue keep their elements.
  EXPECT_EQ(db.PriorityQueue->Get(1000), 1000);
}

TEST_F(SubsetPriorityLinkTest, ASetTooLargeForItsRangeIsRefused) {
  Build(1000);
  SpreadValues = {100, 0, 9.9, scSpread};  // positions 1..100
  TQueue set;
  // Two hundred elements for a range of one hundred positions.
  for (int e = 2; e <= 201; ++e) set.Add(e, true);
  const auto before = Contents(*db.PriorityQueue);
  RunOn(SubsetOp::SpreadPriority, set);
  ASSERT_FALSE(sink.Texts().empty());
  // A prefix test: rfind with start 0 matches at the beginning or not at all, so the rest of the
  // message is left open.
  EXPECT_EQ(sink.Texts()[0].rfind("Too many elements to fit the priority range!\r\nPriority positions from: 1 to 100", 0), 0u);
  EXPECT_EQ(Contents(*db.PriorityQueue), before);
}

TEST_F(SubsetPriorityLinkTest, AProportionalSpreadOfPendingElementsKeepsTheirOrder) {
  Build(200);  // every element but the root pending
  SpreadValues = {100, 10, 20, scSpreadProportional};
  TQueue set;
  // Added out of order on purpose: the result must follow the priorities the elements already had,
  // 5 before 10 before 15, and not the order of the set.
  for (std::int32_t e : {15, 5, 10}) set.Add(e, true);
  RunOn(SubsetOp::AdjustPriority, set);
  EXPECT_EQ(SubsetOperation.Changes, 3);
  EXPECT_LT(GetPriority(5), GetPriority(10));
  EXPECT_LT(GetPriority(10), GetPriority(15));
  // The elements move one by one: each placed above another shifts it by a position.
  const double positions = 3 * 100.0 / 199;
  // The tolerance is three positions, one for each moved element: 3 x 100 / 199, about 1.5
  // percent.
  EXPECT_NEAR(GetPriority(5), 10, positions);
  EXPECT_NEAR(GetPriority(15), 20, positions);
}

}  // namespace
