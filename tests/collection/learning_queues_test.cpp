// The learning queues: collecting today's outstanding elements, the schedule, the next-element choice
// through a whole day of learning, the final drill and the pending queue in tree order.
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "learning_queues_fixture.h"
#include "support/read_calls.h"

namespace {

std::vector<std::string> Questions(const ScriptedSink& sink) { return sink.Texts(TMsgDlgKind::Question); }

}  // namespace

using LearningQueuesTest = LearningTest;

// One day: the outstanding items, then the outstanding topic, then new material without a question (fewer
// than 100 memorized), then the final drill with the newly memorized items, then nothing.
TEST_F(LearningQueuesTest, DayOfLearningTakesOutstandingThenNewThenDrill) {
  Build(8);
  SetToday(10);
  MakeMemorized(3, ElementType::Item, 5, 4);   // overdue since day 9
  MakeMemorized(2, ElementType::Item, 8, 2);   // due today
  MakeMemorized(4, ElementType::Topic, 6, 4);  // due today
  MakeMemorized(5, ElementType::Item, 9, 5);   // due on day 14
  db.DrillQueue->Add(5, true);
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(Contents(*db.OutstandingItems), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(Contents(*db.OutstandingTopics), (std::vector<std::int32_t>{4}));
  random.values = {3, 1, 4, 1, 5, 9, 2, 6};
  sink.Clear();

  learning.sequence = lsOutstanding;
  std::vector<std::int32_t> order;
  std::vector<int> sequences;
  for (int guard = 0; guard < 30; ++guard) {
    const std::int32_t e = db.RemoveDeletedFromQueues();
    if (e == 0) break;
    order.push_back(e);
    sequences.push_back(learning.sequence);
    if (learning.sequence == lsOutstanding)
      db.ForceRepetition(e, 5, false);
    else if (learning.sequence == lsNew)
      db.CommitElement(e, 3, false);
    else
      db.DrillQueue->Remove(e);  // graded 4 or better
  }
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(std::vector<std::int32_t>(order.begin(), order.begin() + 6),
            (std::vector<std::int32_t>{2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(std::vector<int>(sequences.begin(), sequences.begin() + 6),
            (std::vector<int>{lsOutstanding, lsOutstanding, lsOutstanding, lsNew, lsNew, lsNew}));
  std::vector<std::int32_t> drilled(order.begin() + 6, order.end());
  std::sort(drilled.begin(), drilled.end());
  EXPECT_EQ(drilled, (std::vector<std::int32_t>{5, 6, 7, 8}));
  for (std::size_t i = 6; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], lsDrill);
  EXPECT_EQ(learning.sequence, lsDrill);  // the element window ends learning on 0
  EXPECT_TRUE(Questions(sink).empty());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
  EXPECT_TRUE(ReadQueueFile(Info("intact.dat")).empty());
  EXPECT_FALSE(db.HasWorkToDo());
  ExpectConsistent();
}

// From 100 memorized elements on the user decides: Yes new material, No the final drill, Cancel nothing.
TEST_F(LearningQueuesTest, NewMaterialQuestionFromHundredMemorized) {
  struct Case {
    std::int32_t memorized;
    int answer;
    std::int32_t next;
    int sequence;
    bool asked;
  };
  const Case cases[] = {
      {99, mrNone, 2, lsNew, false},
      {100, mrYes, 2, lsNew, true},
      {100, mrNo, 7, lsDrill, true},
      {100, mrCancel, 0, lsOutstanding, true},
  };
  Build(8, {2, 3});
  db.DrillQueue->Add(7, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.memorized) + " memorized, answer " + std::to_string(c.answer));
    sink.Clear();
    sink.answers.clear();
    if (c.answer != mrNone) sink.Answer(c.answer);
    db.Header.Memorized = c.memorized;
    learning.sequence = lsOutstanding;
    EXPECT_EQ(db.RemoveDeletedFromQueues(), c.next);
    EXPECT_EQ(learning.sequence, c.sequence);
    EXPECT_EQ(Questions(sink), c.asked ? std::vector<std::string>{"Do you want to learn new material?"}
                                       : std::vector<std::string>{});
  }
}

// The final drill asks only above the Beginner level with more than 100 memorized elements.
TEST_F(LearningQueuesTest, FinalDrillQuestionByUserLevelAndMemorized) {
  struct Case {
    std::uint8_t level;
    std::int32_t memorized;
    int answer;
    bool starts;
    bool asked;
  };
  const Case cases[] = {
      {0, 500, mrNone, true, false}, {1, 100, mrNone, true, false}, {1, 101, mrYes, true, true},
      {2, 101, mrNo, false, true},   {3, 101, mrCancel, false, true},
  };
  Build(4, {2});
  db.DrillQueue->Add(3, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.memorized));
    sink.Clear();
    sink.answers.clear();
    if (c.answer != mrNone) sink.Answer(c.answer);
    CollectionSettings.UserLevel = c.level;
    db.Header.Memorized = c.memorized;
    learning.sequence = lsNone;  // new material is over: on to the drill
    EXPECT_EQ(db.RemoveDeletedFromQueues(), c.starts ? 3 : 0);
    EXPECT_EQ(learning.sequence, c.starts ? lsDrill : lsNone);
    EXPECT_EQ(Questions(sink), c.asked ? std::vector<std::string>{"Final drill?"} : std::vector<std::string>{});
  }
  // An empty drill ends learning without a question.
  db.DrillQueue->Remove(3);
  sink.Clear();
  learning.sequence = lsDrill;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 0);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(LearningQueuesTest, DrillIsShuffledOncePerOpening) {
  Build(8);
  const std::vector<std::int32_t> original{2, 3, 4, 5, 6, 7, 8};
  for (std::int32_t e : original) db.DrillQueue->Add(e, true);
  random.values = {6};

  CollectionSettings.RandomizeDrill = false;
  ASSERT_TRUE(db.BeginFinalDrill());
  EXPECT_EQ(Contents(*db.DrillQueue), original);
  EXPECT_FALSE(db.DrillStarted);

  CollectionSettings.RandomizeDrill = true;
  ASSERT_TRUE(db.BeginFinalDrill());
  const std::vector<std::int32_t> shuffled = Contents(*db.DrillQueue);
  EXPECT_NE(shuffled, original);
  EXPECT_TRUE(db.DrillStarted);
  ASSERT_TRUE(db.BeginFinalDrill());
  EXPECT_EQ(Contents(*db.DrillQueue), shuffled);
}

// A deleted element at the head of the pending queue or of the drill is reported, dropped from its
// queue and never handed out: the next element follows. A run of them at the head goes in one message.
TEST_F(LearningQueuesTest, DeletedHeadsAreDroppedNotHandedOut) {
  Build(8, {3, 4, 2});
  db.WriteStatus(3, ElementStatus::Deleted);
  db.WriteStatus(4, ElementStatus::Deleted);
  learning.sequence = lsNew;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 2);
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")), (std::vector<std::int32_t>{2}));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Deleted item in the pending queue\r\n", 0), 0u);
  EXPECT_NE(sink.Texts()[0].find("Entries removed: 2"), std::string::npos) << sink.Texts()[0];

  db.DrillQueue->Add(3, true);
  db.DrillQueue->Add(5, true);
  sink.Clear();
  learning.sequence = lsDrill;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 5);
  EXPECT_EQ(ReadQueueFile(Info("drill.dat")), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Deleted item in the final drill\r\nElement #3"}));

  // Only deleted new material left: on to the drill.
  db.PendingQueue->Clear(true);
  db.PendingQueue->Add(4, true);
  learning.sequence = lsNew;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 5);
  EXPECT_EQ(db.PendingQueue->Count(), 0);
}

// The outstanding queues are collected once a day and read from their files on the next opening of the
// same day; without "Outstanding.sub" they are collected again.
TEST_F(LearningQueuesTest, OutstandingCollectedOncePerDay) {
  Build(8);
  SetToday(10);
  MakeMemorized(4, ElementType::Topic, 5, 4);
  MakeMemorized(2, ElementType::Item, 7, 3);
  MakeMemorized(3, ElementType::Item, 7, 30);
  db.LoadOrCollectOutstanding(false);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(db.Settings->ReadInteger("Learning", "Outstanding day", 0), 10);
  EXPECT_EQ(ReadQueueFile(Info("Outstanding.sub")), (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(ReadQueueFile(Info("OutstandingItems.sub")), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(ReadQueueFile(Info("OutstandingTopics.sub")), (std::vector<std::int32_t>{4}));
  // LastDay advanced over the days without work up to the first due day.
  EXPECT_EQ(db.Header.LastDay, 9);

  // The same day reads the files (the user's order is kept) while they agree with the schedule; a file
  // that lost an element (a save cut short) is collected again.
  WriteQueueFile(Info("Outstanding.sub"), {4, 2});
  db.LoadOrCollectOutstanding(false);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{4, 2}));
  WriteQueueFile(Info("Outstanding.sub"), {4});
  db.LoadOrCollectOutstanding(false);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 4}));

  std::filesystem::remove(Info("Outstanding.sub"));
  db.LoadOrCollectOutstanding(false);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 4}));

  // The two outstanding adjustments of the element window count with the plain size.
  db.LastRepetitionFigures.Counts[RepetitionFigure::OutstandingItems] = -1;
  EXPECT_EQ(db.GetOutstandingCount(true), 1);
  EXPECT_EQ(db.GetOutstandingCount(false), 2);
  EXPECT_TRUE(db.IsOutstanding(2));
  EXPECT_FALSE(db.IsOutstanding(3));
}

// Every save of the outstanding queues leaves them on disk as they are, a long day's queue too: a program
// that ends without closing leaves the day's order (the user's sort, the repetitions done) for the next
// opening instead of a stale file.
TEST_F(LearningQueuesTest, SavingTheOutstandingQueuesWritesEvenALongQueueAtOnce) {
  Build(8);
  SetToday(10);
  TQueue& all = *db.OutstandingQueue;
  TQueue& items = *db.OutstandingItems;
  for (std::int32_t e = 6000; e >= 1; --e) {
    all.Add(e, true);
    items.Add(e, true);
  }
  db.SaveOutstandingQueues();
  EXPECT_EQ(ReadQueueFile(Info("Outstanding.sub")), Contents(all));
  EXPECT_EQ(ReadQueueFile(Info("OutstandingItems.sub")), Contents(items));
  // The head done: every later value moves.
  all.PopFirst();
  items.PopFirst();
  db.SaveOutstandingQueues();
  ASSERT_EQ(all.Count(), 5999);
  EXPECT_EQ(ReadQueueFile(Info("Outstanding.sub")), Contents(all));
  EXPECT_EQ(ReadQueueFile(Info("OutstandingItems.sub")), Contents(items));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Creating the queues leaves the day's outstanding files to the opening's own step, which reads them
// (the same day) or collects them anew: read once, never read and then thrown away.
TEST_F(LearningQueuesTest, CreatingTheQueuesLeavesTheOutstandingFilesToTheOpening) {
  Build(8);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 8, 2);
  MakeMemorized(4, ElementType::Topic, 6, 4);
  db.LoadOrCollectOutstanding(false);
  const auto creating = [&] {
    db.FreeQueues();
    const long before = ReadCalls();
    db.CreateQueues();
    return ReadCalls() - before;
  };
  const long withFiles = creating();
  for (const char* f : {"Outstanding.sub", "OutstandingItems.sub", "OutstandingTopics.sub"})
    std::filesystem::copy_file(Info(f), Info(std::string(f) + ".kept"));
  for (const char* f : {"Outstanding.sub", "OutstandingItems.sub", "OutstandingTopics.sub"})
    std::filesystem::remove(Info(f));
  EXPECT_EQ(creating(), withFiles);
  for (const char* f : {"Outstanding.sub", "OutstandingItems.sub", "OutstandingTopics.sub"})
    std::filesystem::rename(Info(std::string(f) + ".kept"), Info(f));
  db.LoadOrCollectOutstanding(false);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(Contents(*db.OutstandingItems), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Contents(*db.OutstandingTopics), (std::vector<std::int32_t>{4}));
}

TEST_F(LearningQueuesTest, MismatchedScheduleEntryIsReportedAndLeftOut) {
  Build(8);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 5, 4);  // overdue
  MakeMemorized(3, ElementType::Item, 6, 4);
  SetPriority(2, 0);
  db.RepetitionSchedule->Put(3, 8);
  sink.Clear();
  db.LoadOrCollectOutstanding(true);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2}));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Repetition date mismatch at Element #3\r\nExpected: ", 0), 0u);
  // A priority of exactly 0 still counts for the best overdue item.
  EXPECT_DOUBLE_EQ(db.BestItemPriority, 0.000001);
  EXPECT_DOUBLE_EQ(db.BestTopicPriority, 100.0);
}

// The best priorities are those of the elements due before today; one the priority queue lacks is
// reported, mended (put at the top) and counted with its new priority.
TEST_F(LearningQueuesTest, BestPrioritiesOfOverdueElementsAndOneMissingFromThePriorityQueue) {
  Build(8);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 5, 4);   // overdue
  MakeMemorized(3, ElementType::Item, 4, 4);   // overdue
  MakeMemorized(6, ElementType::Item, 8, 2);   // due today: not counted
  MakeMemorized(4, ElementType::Topic, 6, 3);  // overdue
  SetPriority(6, 0);
  SetPriority(3, 40);
  SetPriority(2, 70);
  SetPriority(4, 55);
  sink.Clear();
  db.LoadOrCollectOutstanding(true);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_DOUBLE_EQ(db.BestItemPriority, GetPriority(3));
  EXPECT_DOUBLE_EQ(db.BestTopicPriority, GetPriority(4));
  EXPECT_GT(db.BestItemPriority, GetPriority(6));

  db.PriorityQueue->Remove(2);
  sink.Clear();
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Element missing from the priority queue", 0), 0u);
  EXPECT_DOUBLE_EQ(db.BestItemPriority, 0.000001);
  EXPECT_DOUBLE_EQ(GetPriority(2), 0);
}

// Scheduling on a day the record does not give reports the discrepancy and corrects the record too, so
// the element is collected as outstanding again; scheduling on today makes it the next element.
TEST_F(LearningQueuesTest, SchedulingRepairsRecordAndPutsTodayFirst) {
  Build(8);
  SetToday(10);
  MakeMemorized(2, ElementType::Item, 8, 1);
  MakeMemorized(3, ElementType::Item, 5, 20);
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2}));

  db.RemoveFromSchedule(3);
  sink.Clear();
  db.ScheduleElement(3, 10);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Repetition date vs. interval discrepancy!\r\n"
                                                    "Changing interval from: 20\r\nTo: 5 days\r\nElement=3"}));
  EXPECT_EQ(Record(3).Interval, 5);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{3, 2}));
  learning.sequence = lsOutstanding;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 3);
  ExpectConsistent();

  db.LoadOrCollectOutstanding(true);
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2, 3}));

  // Off the schedule: out of the outstanding queues and out of the statistics.
  db.RemoveFromSchedule(2);
  EXPECT_EQ(Contents(*db.OutstandingItems), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(db.RepetitionSchedule->Get(2), 0);
  EXPECT_EQ(db.Header.Memorized, 1);
}

// A drill of more than 500 elements is cut whatever its age; a shorter one only when more than three
// days old.
TEST_F(LearningQueuesTest, InspectFinalDrillBySizeAndAge) {
  struct Case {
    int size;
    double ageDays;
    bool cut;
  };
  const Case cases[] = {{501, 0, true}, {500, 2.9, false}, {500, 3.5, true}};
  Build(4);
  db.Header.Memorized = 201;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " elements, " + std::to_string(c.ageDays) + " days");
    sink.Clear();
    const std::string path = Info("drill.dat");
    db.DrillQueue.reset();  // an empty queue would delete the file when freed
    WriteQueueFile(path, std::vector<std::int32_t>(std::size_t(c.size), 2));
    const std::time_t written = LocalNoon(2024, 3, 10) - std::time_t(c.ageDays * 86400);
    utimbuf times{written, written};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    db.DrillQueue = std::make_unique<TQueue>(path, true);
    db.InspectFinalDrill();
    EXPECT_EQ(std::filesystem::exists(path), !c.cut);
    EXPECT_EQ(db.DrillQueue->Count(), c.cut ? 0 : c.size);
    EXPECT_EQ(sink.shown.size(), c.cut ? 1u : 0u);
  }
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Warning! Final drill in Coll is 4 days old!\r\n"
                                                    "Korvantis will now delete the final drill queue"}));
}

TEST_F(LearningQueuesTest, PendingQueueRebuiltInTreeOrder) {
  // 1 -> {2, 3}, 2 -> {4}, 3 -> {5}: tree order 1 2 4 3 5.
  Build(5, {5, 4, 3, 2, 1}, {0, 0, 1, 1, 2, 3});
  MakeMemorized(4, ElementType::Item, 1, 3);
  db.GeneratePendingQueue();
  EXPECT_EQ(Contents(*db.PendingQueue), (std::vector<std::int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")), (std::vector<std::int32_t>{1, 2, 3, 5}));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

// A queue file cut short (one entry left of nine) says nothing of the records marked pending: the sort
// counts them from the records, takes every one and shows no message.
TEST_F(LearningQueuesTest, SortingACutPendingQueueTakesEveryPendingRecordWithoutAMessage) {
  Build(10, {2});
  ASSERT_EQ(db.PendingQueue->Count(), 1);
  db.GeneratePendingQueue();
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  const std::vector<std::int32_t> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Contents(*db.PendingQueue), all);
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")), all);
}

TEST_F(LearningQueuesTest, EntriesBeyondTheElementFileAreDroppedOnceAndLearningGoesOn) {
  Build(8, {999, 3, 0});
  learning.sequence = lsNew;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 3);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts()[0].find("Element #999 in the pending queue lies beyond the element file"), std::string::npos);
  EXPECT_EQ(ReadQueueFile(Info("intact.dat")), (std::vector<std::int32_t>{3, 0}));
  // The entry is gone: asking again reports nothing more.
  sink.Clear();
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 3);
  EXPECT_TRUE(sink.Texts().empty());

  db.PendingQueue->Clear(true);
  db.DrillQueue->Add(12, true);
  db.DrillQueue->Add(5, true);
  learning.sequence = lsDrill;
  EXPECT_EQ(db.RemoveDeletedFromQueues(), 5);
  EXPECT_EQ(sink.Texts().size(), 1u);
}
