// Committing repetitions: the files after each commit (history, retention, queues, element record,
// schedule, workload, optimization record, header), automatic commits, topic commits, the final-drill
// rule, and what a commit stopped part-way leaves on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/bulk_add.h"
#include "collection/commit.h"
#include "collection/day_subsets.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "collection_fixture.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "support/read_calls.h"
#include "support/write_trap.h"

namespace {

class TRecordingCommitNeighbours : public TStandInCommitNeighbours {
public:
  void ShowItemRepetitionData(const TRepetitionData& d) override { shown.push_back(d); }
  std::vector<TRepetitionData> shown;
};

std::vector<std::int32_t> QueueFile(const std::string& path) {
  const auto bytes = FileBytes(path);
  std::vector<std::int32_t> values(bytes.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = std::int32_t(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | bytes[4 * i + 3] << 24);
  return values;
}

std::int32_t At(const std::vector<std::int32_t>& q, std::int32_t n) { return n <= std::int32_t(q.size()) ? q[n - 1] : 0; }

bool Holds(const std::vector<std::int32_t>& q, std::int32_t v) { return std::find(q.begin(), q.end(), v) != q.end(); }

// Root topic 1; items 2, 3, 4 pending; the queues and the model of a freshly opened collection.
class CommitTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    random.values = {0x80000000u, 0x40000000u};
    SetRandomSource(&random);
    SetLearningNeighbours(&learning);
    SetCommitNeighbours(&commitNeighbours);
    CollectionSettings.SkipDrill = false;
    kno = MakeCollection("c", {0, 0, 1, 1, 1});
    info = dir.File("c/info/");
    for (const char* f : {"workload.dat", "Ret.dat", "BackRet.dat", "RepetitionHist.dat"}) WriteBytes(info + f, {});
    ASSERT_TRUE(Open(db, kno));
    AllocateOptimizationRecord(*db.OptimizationRecord);
    db.CreateQueues();
    SetCollectionObject(&db);
    for (std::int32_t e : {2, 3, 4}) db.PendingQueue->Add(e, false);
    for (std::int32_t e : {1, 2, 3, 4}) db.PriorityQueue->Add(e, false);
    PriorityQueueChanged();
  }
  void TearDown() override {
    CommitStepHook = nullptr;
    db.FreeQueues();
    FreeOptimizationRecord();
    db.CloseKnoFile();
    SetCollectionObject(nullptr);
    SetLearningNeighbours(nullptr);
    SetCommitNeighbours(nullptr);
    CollectionSettings.SkipDrill = false;
    CollectionTest::TearDown();
  }

  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }
  DataRecord DiskHeader() {
    const auto bytes = FileBytes(kno);
    return DecodeDataRecord(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  }
  std::vector<THistoryRecord> History() {
    const auto bytes = FileBytes(info + "RepetitionHist.dat");
    std::vector<THistoryRecord> records;
    for (std::size_t i = 0; i + kHistoryRecordSize <= bytes.size(); i += kHistoryRecordSize)
      records.push_back(DecodeHistoryRecord(std::span<const std::uint8_t, kHistoryRecordSize>(bytes.data() + i,
                                                                                             kHistoryRecordSize)));
    return records;
  }
  TRetentionRecord Retention(const char* file, std::int32_t day) {
    const auto bytes = FileBytes(info + file);
    if (std::size_t(day) * kRetentionRecordSize > bytes.size()) return {};
    return DecodeRetentionRecord(std::span<const std::uint8_t, kRetentionRecordSize>(
        bytes.data() + (day - 1) * kRetentionRecordSize, kRetentionRecordSize));
  }
  TWorkloadRecord Workload(std::int32_t day) {
    const auto bytes = FileBytes(info + "workload.dat");
    if (std::size_t(day) * kWorkloadRecordSize > bytes.size()) return {};
    return DecodeWorkloadRecord(std::span<const std::uint8_t, kWorkloadRecordSize>(
        bytes.data() + (day - 1) * kWorkloadRecordSize, kWorkloadRecordSize));
  }
  void Advance(int days) {
    clock.now += days;
    db.TodayCache = 0;
  }
  // Item 2 graded 5 on its first repetition, then the day it falls due with the outstanding elements
  // collected and the item next: its record after the first repetition.
  TElementInfo FirstRepetitionFallenDue() {
    db.CommitItemOptimizationData(2, Grade(2, 5), false);
    const TElementInfo first = Record(2);
    Advance(first.Interval);
    db.LoadOrCollectOutstanding(true);
    learning.sequence = lsOutstanding;
    EXPECT_EQ(db.RemoveDeletedFromQueues(), 2);  // the next element is the due item
    return first;
  }
  TRepetitionData Grade(std::int32_t e, int grade) {
    TRepetitionData d;
    db.ComputeRepetitionResults(e, std::uint8_t(grade), d, false);
    return d;
  }
  // The header's counts and burdens against the sums over the memorized element records.
  void ExpectHeaderMatchesRecords(const DataRecord& h) {
    std::int32_t memorized = 0, items = 0;
    double itemBurden = 0, topicBurden = 0;
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) {
      const TElementInfo r = Record(e);
      if (r.Status != ElementStatus::Memorized) continue;
      ++memorized;
      if (r.Type == ElementType::Item) {
        ++items;
        itemBurden += 1.0 / r.Interval;
      } else {
        topicBurden += 1.0 / r.Interval;
      }
    }
    EXPECT_EQ(h.Memorized, memorized);
    EXPECT_EQ(h.MemorizedItems, items);
    EXPECT_NEAR(h.ItemBurden, itemBurden, 1e-9);
    EXPECT_NEAR(h.TopicBurden, topicBurden, 1e-9);
  }

  TDatabase db;
  std::string kno, info;
  TFixedRandom random;
  TStandInLearningNeighbours learning;
  TRecordingCommitNeighbours commitNeighbours;
};

TEST_F(CommitTest, FirstRepetitionWritesEveryFileOfThePendingItem) {
  const TRepetitionData d = Grade(2, 4);
  ASSERT_EQ(commitNeighbours.shown.size(), 1u);  // the preview reached the element data window
  EXPECT_EQ(History().size(), 0u);               // and wrote nothing
  ASSERT_GE(d.NewInterval, 1);
  db.CommitItemOptimizationData(2, d, false);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});

  const auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Element, 2u);
  EXPECT_EQ(history[0].Grade, 4);
  EXPECT_EQ(history[0].Repetitions, 1);
  EXPECT_EQ(history[0].Day, 1);
  EXPECT_EQ(Retention("Ret.dat", 1).NewItems, 1);
  EXPECT_TRUE(std::filesystem::exists(HistorySubsetPath(db, 1)));

  const TElementInfo r = Record(2);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.Repetitions, 1);
  EXPECT_EQ(r.LastRepetition, 1);
  EXPECT_EQ(r.Interval, d.NewInterval);
  EXPECT_EQ(r.AFactor, std::nearbyint(d.NewAFactor * 1000));
  EXPECT_EQ(r.RepHist, 1);
  EXPECT_EQ(r.Postpones, 0);

  EXPECT_EQ(QueueFile(info + "intact.dat"), (std::vector<std::int32_t>{3, 4}));
  const std::int32_t due = 1 + d.NewInterval;
  EXPECT_EQ(At(QueueFile(info + "repetitions.dat"), 2), due);
  EXPECT_EQ(Workload(due).Items, 1);

  const DataRecord h = DiskHeader();
  ExpectHeaderMatchesRecords(h);
  EXPECT_EQ(h.Memorized, 1);
  const auto model = FileBytes(info + "kr8opt.dat");
  ASSERT_EQ(model.size(), kOptimizationRecordSize);
  EXPECT_TRUE(DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize>(model.data(),
                                                                                              model.size())) ==
              CommittedOptimizationRecord());
  EXPECT_EQ(learning.elementChanges, 1);
}

TEST_F(CommitTest, LaterRepetitionMovesTheItemOnTheScheduleAndChainsItsHistory) {
  const TElementInfo first = FirstRepetitionFallenDue();
  const std::int32_t oldDue = first.LastRepetition + first.Interval;

  const TRepetitionData d = Grade(2, 1);
  db.CommitItemOptimizationData(2, d, false);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});

  const auto history = History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].Next, 1u);
  EXPECT_EQ(history[1].Interval, first.Interval);
  const std::int32_t today = oldDue;
  EXPECT_EQ(Retention("Ret.dat", today).Failed, 1);
  EXPECT_EQ(Retention("BackRet.dat", 1).Failed, 1);

  const TElementInfo r = Record(2);
  EXPECT_EQ(r.Lapses, 1);
  EXPECT_EQ(r.LastRepetition, today);
  EXPECT_EQ(r.RepHist, 2);
  EXPECT_EQ(Workload(oldDue).Items, 0);
  EXPECT_EQ(Workload(today + r.Interval).Items, 1);
  EXPECT_EQ(At(QueueFile(info + "repetitions.dat"), 2), today + r.Interval);
  EXPECT_FALSE(Holds(QueueFile(info + "Outstanding.sub"), 2));
  EXPECT_FALSE(Holds(QueueFile(info + "OutstandingItems.sub"), 2));
  const DataRecord h = DiskHeader();
  ExpectHeaderMatchesRecords(h);
  EXPECT_EQ(h.MeasuredFICount, 1);
  EXPECT_EQ(learning.elementChanges, 2);
}

TEST_F(CommitTest, AutomaticCommitRecordsNoGradeAndLeavesRetentionQueuesAndMessageToTheCaller) {
  db.CommitItemOptimizationData(3, Grade(3, 4), true);
  const auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Grade, -1);
  EXPECT_EQ(Retention("Ret.dat", 1), TRetentionRecord{});
  EXPECT_EQ(learning.elementChanges, 0);
  EXPECT_EQ(At(QueueFile(info + "repetitions.dat"), 3), 0);  // the schedule is saved by the caller
  EXPECT_EQ(Record(3).Status, ElementStatus::Memorized);
  ExpectHeaderMatchesRecords(DiskHeader());  // the header is written all the same
}

TEST_F(CommitTest, RefusedCommitsWriteNothing) {
  const auto header = FileBytes(kno);
  db.CommitItemOptimizationData(2, TRepetitionData{}, false);
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("CommitItemOptimizationData on uninitialized data:", 0), 0u);
  EXPECT_EQ(texts[1], "CommitItemOptimizationData on uninitialized data");

  const TRepetitionData d = Grade(3, 4);
  db.WriteStatus(3, ElementStatus::Deleted);
  sink.Clear();
  db.CommitItemOptimizationData(3, d, false);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Repetition of a deleted item #3"});
  EXPECT_EQ(History().size(), 0u);
  EXPECT_EQ(FileBytes(kno), header);
}

TEST_F(CommitTest, DamagedZeroIntervalOfAMemorizedItemCommitsWithoutAFault) {
  db.CommitItemOptimizationData(2, Grade(2, 4), false);
  TElementInfo r = Record(2);
  // The schedule and the statistics follow the damaged record, as the repair would leave them.
  db.RemoveFromSchedule(2);
  r.Interval = 0;
  db.WriteElementInfo(2, r);
  db.ScheduleElement(2, r.LastRepetition);
  Advance(3);
  sink.Clear();
  const TRepetitionData d = Grade(2, 4);
  db.CommitItemOptimizationData(2, d, false);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_GE(Record(2).Interval, 1);
  ExpectHeaderMatchesRecords(DiskHeader());
}

TEST_F(CommitTest, FinalDrillTakesBackItemsGradedBelowFour) {
  struct Case {
    int grade;
    bool skipDrill;
    bool drilled;
  };
  for (const Case c : {Case{0, false, true}, Case{3, false, true}, Case{4, false, false}, Case{5, false, false},
                       Case{2, true, false}}) {
    SCOPED_TRACE(c.grade);
    CollectionSettings.SkipDrill = c.skipDrill;
    db.DrillQueue->Add(4, true);
    db.DrillQueue->Add(2, true);  // already in the drill: taken out first, never doubled
    ReturnToFinalDrill(db, 2, c.grade);
    const auto drill = QueueFile(info + "drill.dat");
    EXPECT_EQ(std::count(drill.begin(), drill.end(), 2), c.drilled ? 1 : 0);
    if (c.drilled) {
      EXPECT_EQ(drill.back(), 2);
    }
    db.DrillQueue->Clear(true);
  }
}

TEST_F(CommitTest, TopicCommitSchedulesAdjustsPriorityAndFactors) {
  db.PendingQueue->Add(1, false);
  db.DrillQueue->Add(1, false);
  const double priorityBefore = GetPriority(1);
  // A requested interval of 0: due today, last repetition yesterday; the stored interval 0 gives no ratio.
  db.CommitTopicRepetition(1, 0, false, Record(1));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  TElementInfo r = Record(1);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.Interval, 1);
  EXPECT_EQ(r.LastRepetition, 0);
  EXPECT_EQ(r.UFactor, 1000);
  EXPECT_FALSE(Holds(QueueFile(info + "intact.dat"), 1));
  EXPECT_FALSE(Holds(QueueFile(info + "drill.dat"), 1));
  EXPECT_EQ(At(QueueFile(info + "repetitions.dat"), 1), 1);
  EXPECT_TRUE(Holds(QueueFile(info + "Outstanding.sub"), 1));
  EXPECT_EQ(History().back().Grade, 6);
  EXPECT_EQ(Retention("Ret.dat", 1).Ungraded, 1);
  ExpectHeaderMatchesRecords(DiskHeader());

  // A far interval: cut to 50000 days, U-Factor at its top, the topic's priority lowered.
  Advance(1);
  const std::uint16_t aFactor = r.AFactor;
  db.CommitTopicRepetition(1, 60000, false, r);
  r = Record(1);
  EXPECT_EQ(r.Interval, 50000);
  EXPECT_EQ(r.UFactor, 60000);
  EXPECT_GT(r.AFactor, aFactor);
  EXPECT_GT(GetPriority(1), priorityBefore);
  EXPECT_EQ(r.Repetitions, 2);
  ExpectHeaderMatchesRecords(DiskHeader());
  EXPECT_EQ(learning.elementChanges, 2);

  // An automatic commit moves the topic as well: a much shorter interval brings it up.
  Advance(1);
  const double low = GetPriority(1);
  db.CommitTopicRepetition(1, 10, true, Record(1));
  EXPECT_LT(GetPriority(1), low);
}

// A topic brought from 300 days to 1: a commit by the user moves it by the full change, an automatic one
// (advancement, batch tools) by a third of it. Queue of four, the topic third.
TEST_F(CommitTest, AutomaticTopicCommitsDampThePriorityChange) {
  struct Case {
    const char* name;
    bool force;
    bool automatic;
    double priority;
  };
  for (const Case& c : {Case{"commit", false, false, 0.0}, Case{"automatic commit", false, true, 100.0 / 3},
                        Case{"forced", true, false, 0.0}, Case{"automatic forced", true, true, 100.0 / 3}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    db.CommitTopicRepetition(1, 300, false, Record(1));
    Advance(1);
    SetPriority(1, 200.0 / 3);
    ASSERT_EQ(db.PriorityQueue->IndexOf(1), 3);
    if (c.force)
      db.ForceRepetition(1, 1, c.automatic);
    else
      db.CommitTopicRepetition(1, 1, c.automatic, Record(1));
    EXPECT_EQ(Record(1).Interval, 1);
    EXPECT_NEAR(GetPriority(1), c.priority, 1e-9);
  }
}

TEST_F(CommitTest, TopicRepetitionDatesAgainstTheLastRepetition) {
  db.CommitTopicRepetition(1, 5, false, Record(1));
  // The same day again: used interval 0, no message.
  db.CommitTopicRepetition(1, 5, false, Record(1));
  EXPECT_EQ(History().back().Interval, 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  // A last repetition after today: reported, used interval 1.
  TElementInfo r = Record(1);
  r.LastRepetition = 9;
  db.CommitTopicRepetition(1, 5, true, r);
  EXPECT_EQ(History().back().Interval, 1);
  EXPECT_EQ(History().back().Grade, -1);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Interval<1 at committing topic repetition\r\n"
                                                   "Check if your date setting is and has been correct"});
}

TEST_F(CommitTest, TopicWithoutARequestedIntervalTakesTheTopicRules) {
  db.CommitTopicRepetition(1, 1, false, Record(1));
  Advance(1);
  learning.mode = 5;  // topic review: half the interval, at least one day more than it
  db.CommitTopicRepetition(1, -1, false, Record(1));
  EXPECT_EQ(Record(1).Interval, 2);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

// A commit stopped at any step (a crash, or a failure that escapes) leaves whole files: the header is the
// old one until the last record write, the collection opens, and what was done stays done.
TEST_F(CommitTest, CommitStoppedPartWayLeavesACollectionThatOpens) {
  const auto oldHeader = FileBytes(kno);
  const TRepetitionData d = Grade(2, 4);
  for (int stop : {4, 5, 7, 8, 9, 10, 11}) {
    SCOPED_TRACE(stop);
    TearDown();
    SetUp();
    WriteBytes(kno, oldHeader);
    CommitStepHook = [stop](int step) {
      if (step == stop) throw std::runtime_error("stopped");
    };
    db.CommitItemOptimizationData(2, d, false);
    CommitStepHook = nullptr;
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts().back().rfind("Error commiting element optimization data", 0), 0u);
    EXPECT_EQ(History().size(), stop > 4 ? 1u : 0u);
    EXPECT_EQ(Record(2).Status, stop > 8 ? ElementStatus::Memorized : ElementStatus::Pending);
    EXPECT_EQ(FileBytes(kno) == oldHeader, stop <= 10);
    EXPECT_EQ(FileBytes(kno).size(), kDataRecordSize);

    db.CloseKnoFile();
    TDatabase reopened;
    std::string path = kno;
    EXPECT_TRUE(Open(reopened, path));
    reopened.CloseKnoFile();
    ASSERT_TRUE(Open(db, kno));
  }
}

// A write that fails inside one step is reported there; the later steps still run. The failure is no
// refusal of the system (a full disk, a folder in the file's place), which would stop every write.
TEST_F(CommitTest, FailedRetentionWriteDoesNotStopTheCommit) {
  TWriteFault fault;
  fault.error = EINVAL;
  fault.pathPart = "Ret.dat";
  ArmWriteFault(fault);
  db.CommitItemOptimizationData(2, Grade(2, 4), false);
  EXPECT_GT(WriteFaultCalls(), 0);
  DisarmWriteFault();
  EXPECT_FALSE(sink.Texts().empty());
  EXPECT_EQ(History().size(), 1u);
  EXPECT_EQ(Record(2).Status, ElementStatus::Memorized);
  ExpectHeaderMatchesRecords(DiskHeader());
  EXPECT_EQ(learning.elementChanges, 1);
}

// A later repetition moves the item from its old day to its new one: both days reach the workload file
// in one write when they share a page. Refused, the write is reported with the old day as the steps
// report it, and the file keeps both days as they were.
TEST_F(CommitTest, ARepetitionWritesTheWorkloadOfBothDaysInOneWrite) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    TearDown();
    SetUp();
    const TElementInfo first = FirstRepetitionFallenDue();
    const std::int32_t oldDue = first.LastRepetition + first.Interval;
    const TRepetitionData d = Grade(2, 4);
    const auto before = FileBytes(info + "workload.dat");
    TWriteFault watch;
    watch.calls = fcWrite;
    watch.pathPart = "workload.dat";
    if (!refused) watch.fromCall = 1000000;
    ArmWriteFault(watch);
    db.CommitItemOptimizationData(2, d, false);
    const long writes = WriteFaultCalls();
    DisarmWriteFault();
    const std::int32_t newDue = std::int32_t(d.Today) + d.NewInterval;
    ASSERT_EQ(oldDue / 512, newDue / 512);  // one page
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(History().size(), 2u);
    EXPECT_EQ(Record(2).LastRepetition, oldDue);
    if (refused) {
      ASSERT_FALSE(sink.Texts().empty());
      EXPECT_EQ(sink.Texts().front().rfind("Cannot upldate workload statistics for day " + std::to_string(oldDue), 0), 0u)
          << sink.Texts().front();
      EXPECT_EQ(FileBytes(info + "workload.dat"), before);
    } else {
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
      EXPECT_EQ(Workload(oldDue).Items, 0);
      EXPECT_EQ(Workload(newDue).Items, 1);
    }
  }
}

// The files of the collection, by path under its folder.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = FileBytes(entry.path().string());
  return files;
}

// The tests' write trap counts, kills and fails at each write a repetition makes: while it is armed the
// writes are not gathered into a submission it cannot see.
TEST_F(CommitTest, AnArmedWriteTrapSeesEachWriteOfARepetition) {
  FirstRepetitionFallenDue();
  const TRepetitionData d = Grade(2, 4);
  WriteTrap().Arm(0, 0, std::filesystem::canonical(dir.str()).string());
  db.CommitItemOptimizationData(2, d, false);
  const long seen = WriteTrap().count;
  WriteTrap().Disarm();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_GT(seen, 5);
}

// A repetition's writes go to the system in one submission (no write call of their own) and leave the
// files as the single calls do; one the system refuses stops the writing and is told once.
TEST_F(CommitTest, ARepetitionsWritesGoToTheSystemInOneSubmission) {
  if (!WritesGather()) GTEST_SKIP() << "io_uring cannot be set up here";
  std::map<std::string, std::vector<std::uint8_t>> written[2];
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain);
    TearDown();
    SetUp();
    FirstRepetitionFallenDue();
    const TRepetitionData d = Grade(2, 4);
    ForcePlainWrites(plain);
    const long writes = WriteCalls(), submits = GatheredSubmitCalls();
    db.CommitItemOptimizationData(2, d, false);
    ForcePlainWrites(false);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    EXPECT_EQ(History().size(), 2u);
    if (plain) {
      EXPECT_GT(WriteCalls() - writes, 5);
    } else {
      EXPECT_EQ(WriteCalls() - writes, 0);
      EXPECT_LE(GatheredSubmitCalls() - submits, 4);
      EXPECT_GE(GatheredSubmitCalls() - submits, 1);
    }
    db.CloseKnoFile();
    written[plain] = Snapshot(dir.File("c"));
  }
  EXPECT_EQ(written[0], written[1]);

  // The history's append is refused past the files' size limit: the rest of the chain goes again as
  // single calls, and the commit stops writing as after any refused write.
  TearDown();
  SetUp();
  FirstRepetitionFallenDue();
  const TRepetitionData d = Grade(2, 4);
  const long refused = RefusedWriteCount();
  const auto limit = std::filesystem::file_size(info + "RepetitionHist.dat");
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  const rlimit lower{rlim_t(limit), old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &lower);
  db.CommitItemOptimizationData(2, d, false);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_GT(RefusedWriteCount(), refused);
  EXPECT_TRUE(WritesStopped(db));
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts()[0].find("File too large"), std::string::npos) << sink.Texts()[0];
  EXPECT_NE(sink.Texts()[0].find(kWritesStoppedLine), std::string::npos) << sink.Texts()[0];
  EXPECT_EQ(History().size(), 1u);
}

}  // namespace
