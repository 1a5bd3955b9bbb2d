// Element learning operations against the element records, the queue files and the header statistics.
#include <algorithm>
#include <filesystem>

#include "learning_queues_fixture.h"

namespace {

// A missing file counts as size 0, so a caller can measure the history before its first record is
// written.
std::uintmax_t HistorySize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

bool Holds(const std::vector<std::int32_t>& values, std::int32_t e) {
  return std::find(values.begin(), values.end(), e) != values.end();
}

}  // namespace

// Each test starts with eight built elements on day 10, so the day numbers expected below count
// from 10 unless a test moves the day.
class ElementOpsTest : public LearningTest {
protected:
  void SetUp() override {
    LearningTest::SetUp();
    Build(8);
    SetToday(10);
  }
};

// Committing takes the interval as given, with two special values: 0 gives an item interval 1, and
// -1 leaves the choice to the algorithm. The repetition is due on the last repetition day plus the
// interval, here 10 + 1 = 11. The element leaves the pending queue and joins the drill queue.
TEST_F(ElementOpsTest, MemorizeSchedulesByIntervalAndDrillsNewItems) {
  ASSERT_TRUE(db.CommitElement(2, 0, false));
  TElementInfo r = Record(2);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.LastRepetition, 10);
  EXPECT_EQ(r.Interval, 1);
  EXPECT_EQ(db.RepetitionSchedule->Get(2), 11);
  EXPECT_EQ(ReadQueueFile(Info("drill.dat")), (std::vector<std::int32_t>{2}));
  EXPECT_FALSE(Holds(ReadQueueFile(Info("intact.dat")), 2));

  ASSERT_TRUE(db.CommitElement(3, 6, false));
  EXPECT_EQ(Record(3).Interval, 6);
  // The record keeps the U-Factor in thousandths, so a first interval of 6 days is stored as 6000.
  EXPECT_EQ(Record(3).UFactor, 6000);

  // With the drill skipped, element 4 is memorized but not queued for drill, so the drill file
  // still holds just 2 and 3.
  CollectionSettings.SkipDrill = true;
  ASSERT_TRUE(db.CommitElement(4, -1, false));  // the algorithm's first interval
  EXPECT_GE(Record(4).Interval, 1);
  EXPECT_EQ(ReadQueueFile(Info("drill.dat")), (std::vector<std::int32_t>{2, 3}));

  // A topic with interval 0 is due today.
  ASSERT_TRUE(db.CommitElement(1, 0, false));
  // The last repetition is set back to the day before: 9 + 1 = 10 keeps the sum of last repetition
  // and interval equal to the due day without storing an interval of 0.
  EXPECT_EQ(Record(1).LastRepetition, 9);
  EXPECT_EQ(Record(1).Interval, 1);
  EXPECT_EQ(db.OutstandingQueue->First(), 1);

  EXPECT_EQ(db.Header.Memorized, 4);
  EXPECT_EQ(SubsetOperation.Changes, 4);
  ExpectConsistent();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(ElementOpsTest, MemorizeRefusesMemorizedDeletedAndNone) {
  ASSERT_TRUE(db.CommitElement(2, 3, false));
  db.WriteStatus(5, ElementStatus::Deleted);
  // The copy is taken after the status of element 5 is written, so a difference found later could
  // come only from the refused calls.
  const auto records = FileBytes(Info("elinfo.dat"));
  sink.Clear();
  EXPECT_FALSE(db.CommitElement(2, 3, false));
  EXPECT_FALSE(db.CommitElement(5, 3, false));
  EXPECT_FALSE(db.CommitElement(0, 3, false));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Memorizing Memorized Element #2", "Memorizing Deleted Element #5",
                                                    "ElementNo=0 at CommitElement"}));
  EXPECT_EQ(FileBytes(Info("elinfo.dat")), records);
  EXPECT_EQ(db.Header.Memorized, 1);
}

TEST_F(ElementOpsTest, DismissPendingAndLastMemorized) {
  const std::string history = Info("RepetitionHist.dat");
  // While nothing is memorized, pending records read without their last repetition day.
  MakeMemorized(6, ElementType::Item, 6, 20);
  // Dismissing stamps today as the last repetition day, clears the U-Factor, starts a history
  // chain and moves the element to the end of the priority queue.
  ASSERT_TRUE(db.DismissElement(3));
  TElementInfo r = Record(3);
  EXPECT_EQ(r.Status, ElementStatus::Dismissed);
  EXPECT_EQ(r.LastRepetition, 10);
  EXPECT_EQ(r.UFactor, 0);
  EXPECT_NE(r.RepHist, 0);
  EXPECT_FALSE(Holds(ReadQueueFile(Info("intact.dat")), 3));
  EXPECT_EQ(db.PriorityQueue->Get(db.PriorityQueue->Count()), 3);  // lowest priority
  EXPECT_EQ(learning.elementChanges, 1);
  // Two automatic history records, and none more when dismissed again on the same day.
  const auto size = HistorySize(history);
  EXPECT_GT(size, 0u);
  ASSERT_TRUE(db.DismissElement(3));
  EXPECT_EQ(HistorySize(history), size);

  MakeMemorized(2, ElementType::Item, 6, 5);
  // Element 6 goes first so that element 2 is the only memorized one left; the warning below
  // depends on that count.
  db.DismissElement(6);
  ASSERT_EQ(db.Header.Memorized, 1);
  sink.Clear();
  ASSERT_TRUE(db.DismissElement(2));
  EXPECT_EQ(Record(2).Status, ElementStatus::Dismissed);
  EXPECT_EQ(db.Header.Memorized, 0);
  EXPECT_FALSE(Holds(ReadQueueFile(Info("intact.dat")), 2));
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information),
            (std::vector<std::string>{"Warning! Dismissing the last memorized element!\r\n"
                                      "This will affect the setting of the first day of the learning process!"}));
  ExpectConsistent();

  db.WriteStatus(4, ElementStatus::Deleted);
  sink.Clear();
  EXPECT_FALSE(db.DismissElement(4));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Dismissing deleted element #4"}));
}

TEST_F(ElementOpsTest, UndismissReturnsToPendingOnlyFromDismissed) {
  ASSERT_TRUE(db.DismissElement(3));
  db.UndismissElement(3);
  EXPECT_EQ(Record(3).Status, ElementStatus::Pending);
  // An undismissed element is appended at the end of the pending queue, while the reset tested
  // further down puts its element at the front.
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")).back(), 3);
  sink.Clear();
  db.UndismissElement(4);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Texts()[0].find("Undismissing Pending element #4"), std::string::npos);
}

TEST_F(ElementOpsTest, ForceRepetitionOncePerDay) {
  MakeMemorized(4, ElementType::Topic, 5, 4);
  // The new U-Factor divides the forced interval by the stored interval of 4, not by the 5 days
  // elapsed since day 5, which would give 2000. The next repetition falls on 10 + 10 = 20.
  db.ForceRepetition(4, 10, false);
  TElementInfo r = Record(4);
  EXPECT_EQ(r.LastRepetition, 10);
  EXPECT_EQ(r.Interval, 10);
  EXPECT_EQ(r.Repetitions, 2);
  EXPECT_EQ(r.UFactor, 2500);  // 10 / 4
  EXPECT_EQ(db.RepetitionSchedule->Get(4), 20);
  // The last repetition is already today, so a second call must leave the whole record as it was,
  // even with another interval.
  db.ForceRepetition(4, 30, false);
  EXPECT_EQ(Record(4), r);
  ExpectConsistent();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

// A dismissed element forced with an interval gets that interval; a stored interval of 0 gives no
// division fault.
TEST_F(ElementOpsTest, ForceRepetitionOfDismissedAndZeroInterval) {
  ASSERT_TRUE(db.DismissElement(3));
  // The day moves on because dismissing stamped day 10 as the last repetition, and an element
  // already repeated today is left alone. From day 11 the interval of 7 leads to day 18.
  SetToday(11);
  db.ForceRepetition(3, 7, false);
  EXPECT_EQ(Record(3).Status, ElementStatus::Memorized);
  EXPECT_EQ(Record(3).Interval, 7);
  EXPECT_EQ(db.RepetitionSchedule->Get(3), 18);

  MakeMemorized(5, ElementType::Topic, 9, 1, 3);
  TElementInfo r = Record(5);
  // The element is taken off the schedule before its record is rewritten and put back afterwards
  // on 10 + 0 = 10, so that the schedule and the record agree when the forced repetition starts.
  db.RemoveFromSchedule(5);
  r.Interval = 0;
  r.LastRepetition = 10;
  db.WriteElementInfo(5, r);
  db.ScheduleElement(5, 10);
  sink.Clear();
  db.ForceRepetition(5, 6, false);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
  EXPECT_EQ(Record(5).Interval, 6);
  // A stored interval of 0 is treated like 1 in the division: 6 / 1 gives 6000.
  EXPECT_EQ(Record(5).UFactor, 6000);
  ExpectConsistent();
}

TEST_F(ElementOpsTest, RescheduleMemorizedAndPending) {
  MakeMemorized(2, ElementType::Item, 5, 4);  // U-Factor 4.0
  // The interval is counted from the last repetition, not from today: 13 - 5 = 8. The U-Factor
  // grows in the same proportion as the interval, and the postponement is counted.
  db.RescheduleRepetition(2, 13, false);
  TElementInfo r = Record(2);
  EXPECT_EQ(r.Interval, 8);
  EXPECT_EQ(r.UFactor, 8000);  // 4.0 x 8 / 4
  EXPECT_EQ(r.Postpones, 1);
  EXPECT_EQ(db.RepetitionSchedule->Get(2), 13);

  // On or before the last repetition: interval 1, U-Factor 1.0, the last repetition the day before.
  db.RescheduleElement(2, 4);
  r = Record(2);
  EXPECT_EQ(r.Interval, 1);
  EXPECT_EQ(r.UFactor, 1000);
  // The last repetition moves from day 5 to day 3, so that 3 + 1 gives the requested day 4. That
  // day is already past on day 10, so the element heads the outstanding items.
  EXPECT_EQ(r.LastRepetition, 3);
  EXPECT_EQ(r.Postpones, 1);
  EXPECT_EQ(db.OutstandingItems->First(), 2);

  // A pending element is memorized for the days from today.
  db.RescheduleElement(3, 15);
  EXPECT_EQ(Record(3).Status, ElementStatus::Memorized);
  EXPECT_EQ(db.RepetitionSchedule->Get(3), 15);
  ExpectConsistent();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(ElementOpsTest, RescheduleStoredIntervalZeroAndDayOutOfRange) {
  MakeMemorized(2, ElementType::Topic, 10, 0);
  sink.Clear();
  // The zero interval is reported, yet the rescheduling goes through: 12 - 10 gives the interval
  // 2.
  db.RescheduleElement(2, 12);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Wrong interval at element rescheduling\r\nInterval=0"}));
  EXPECT_EQ(Record(2).Interval, 2);
  ExpectConsistent();

  // A day that does not fit fails with the element still on its schedule.
  sink.Clear();
  db.RescheduleElement(2, 70000);
  EXPECT_EQ(sink.Texts().size(), 1u);
  // Day 12 comes from the successful call above. If the element were taken off the schedule before
  // the new day is checked, the failure would leave it memorized but never due.
  EXPECT_EQ(db.RepetitionSchedule->Get(2), 12);
  ExpectConsistent();
}

TEST_F(ElementOpsTest, PostponeMovesAtLeastOneDay) {
  struct Case {
    double factor;
    std::int32_t day;
  };
  // Last repetition day 5, interval 4, today 10: the base is the 5 elapsed days.
  const Case cases[] = {{1.0, 11}, {0.5, 11}, {2.0, 15}, {1.5, 13}, {2.5, 17}};  // 7.5 -> 8, 12.5 -> 12
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    MakeMemorized(2, ElementType::Item, 5, 4);
    db.PostponeElement(2, c.factor);
    EXPECT_EQ(db.RepetitionSchedule->Get(2), c.day);
    // Element 2 is returned to pending and off the schedule, so that each factor starts from the
    // same state.
    db.RemoveFromSchedule(2);
    db.WriteStatus(2, ElementStatus::Pending);
  }
  db.PostponeElement(3, 2.0);  // pending: nothing
  EXPECT_EQ(Record(3).Status, ElementStatus::Pending);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(ElementOpsTest, ResetReturnsMemorizedToPending) {
  // Element 6 stays memorized throughout, because with nothing memorized a pending record would
  // read without the last repetition day checked below.
  MakeMemorized(6, ElementType::Item, 6, 20);
  MakeMemorized(2, ElementType::Item, 5, 4, 3);
  // The element is put in the drill queue by hand, so that the empty drill file below shows the
  // reset took it out.
  db.DrillQueue->Add(2, true);
  ASSERT_TRUE(db.ResetElement(2, 1));
  TElementInfo r = Record(2);
  EXPECT_EQ(r.Status, ElementStatus::Pending);
  EXPECT_EQ(r.Repetitions, 0);
  EXPECT_EQ(r.Interval, 0);
  EXPECT_EQ(r.FirstGrade, 8);
  EXPECT_EQ(r.AFactor, 3000);
  EXPECT_EQ(r.LastRepetition, 10);
  EXPECT_NE(r.RepHist, 0);  // the last repetition is kept in the history
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")).front(), 2);
  EXPECT_TRUE(ReadQueueFile(Info("drill.dat")).empty());
  ExpectConsistent();

  sink.Clear();
  EXPECT_FALSE(db.ResetElement(3, 0));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Resetting Pending Element #3"}));
}
