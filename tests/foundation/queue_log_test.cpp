// The change log of a long queue (the priority and pending queues): single moves, removals and
// appends go to a log beside the file, every reader of the file sees them, a crash at any point leaves
// what was saved, and the queue's end folds the log into the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <random>

#include "foundation/access_level.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "queue_file_support.h"
#include "support/scripted_sink.h"
#include "support/stat_calls.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::int32_t> Entries(const TQueue& q) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
  return v;
}

std::vector<std::int32_t> Loaded(const std::string& file) {
  TQueue q;
  q.LoadFromFile(file);
  return Entries(q);
}

class QueueLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = TQueue::LogThreshold;
    TQueue::LogThreshold = 16;
    std::vector<std::int32_t> values(200);
    std::iota(values.begin(), values.end(), 1);
    WriteValues(file, values);
  }
  void TearDown() override {
    TQueue::LogThreshold = saved;
    SetAccessLevel(alFullAccess);
  }
  TempDir dir;
  ScriptedSink sink;
  std::string file = dir.File("priority.sub");
  std::string log = file + ".~log";
  std::int32_t saved = 0;
};

}  // namespace

TEST_F(QueueLogTest, MovesRemovalsAndAppendsGoToTheLogAndEveryReaderSeesThem) {
  const std::string base = ReadBytes(file);
  TQueue q(file, true);
  q.EnableChangeLog();
  q.MoveValue(150, 3, 150);  // a move far up the queue: most of the file would change
  q.Save();
  q.MoveValue(0, 10, 500);   // a new value
  q.Save();
  q.Remove(100);
  EXPECT_EQ(q.PopFirst(), 1);
  q.Add(600, false);
  q.MoveValue(5, 180, q.Get(5));
  q.Save();
  EXPECT_EQ(ReadBytes(file), base) << "the file is not rewritten";
  EXPECT_EQ(q.LogEntries(), 6);
  EXPECT_EQ(Loaded(file), Entries(q));
  TQueue reader(file, false);
  EXPECT_EQ(Entries(reader), Entries(q));
}

// Once its log is open, a queue's saves append to it without asking the system about the file or the
// log (its name is looked up when it opens; a log deleted by another writer is found when one deletes
// a log); a log another queue of the same file removed takes no more entries.
TEST_F(QueueLogTest, SavesToAnOpenLogLookAtNoFile) {
  TQueue q(file, true);
  q.EnableChangeLog();
  q.MoveValue(150, 3, 150);
  q.Save();
  ASSERT_TRUE(fs::exists(log));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    StatCalls().Arm("priority.sub");
    q.MoveValue(q.Count(), 1, q.Get(q.Count()));
    q.Save();
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count, 0) << "by path";
    EXPECT_EQ(StatCalls().handleCount, 0) << "by handle";
  }
  EXPECT_EQ(q.LogEntries(), 6);
  EXPECT_EQ(Loaded(file), Entries(q));
  {
    // Another queue of the file writes it whole and removes the log.
    TQueue other(file, false);
    ASSERT_EQ(Entries(other), Entries(q));
    other.Put(1, 999);
    other.SaveToFile(file);
    EXPECT_FALSE(fs::exists(log));
  }
  // The first queue's next move does not go to the deleted log: its queue is written whole.
  q.MoveValue(q.Count(), 1, q.Get(q.Count()));
  q.Save();
  EXPECT_EQ(ReadValues(file), Entries(q));
  EXPECT_EQ(Loaded(file), Entries(q));
}

TEST_F(QueueLogTest, OtherChangesAndALongLogWriteTheFileWhole) {
  TQueue q(file, true);
  q.EnableChangeLog();
  q.MoveValue(190, 1, 190);
  q.Save();
  ASSERT_TRUE(fs::exists(log));
  // A change the log does not describe (a put) writes the file whole and drops the log.
  q.Put(7, 777);
  q.Save();
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(ReadValues(file), Entries(q));
  // More moves than the log may hold (the threshold here) also fold it.
  for (int i = 0; i < 20; ++i) {
    q.MoveValue(q.Count(), 1, q.Get(q.Count()));
    q.Save();
  }
  EXPECT_LT(q.LogEntries(), 16);
  EXPECT_EQ(Loaded(file), Entries(q));
}

TEST_F(QueueLogTest, AStopAtAnyPointLeavesWhatWasSavedAndTheEndFoldsTheLog) {
  std::mt19937 gen(5);
  std::vector<std::string> files, logs;
  std::vector<std::vector<std::int32_t>> states;
  std::vector<std::int32_t> final;
  {
    TQueue q(file, true);
    q.EnableChangeLog();
    for (int i = 0; i < 12; ++i) {
      const std::int32_t from = std::int32_t(gen() % q.Count()) + 1;
      const std::int32_t to = std::int32_t(gen() % q.Count()) + 1;
      q.MoveValue(from, to, q.Get(from));
      q.Save();
      // What a process killed right now leaves behind.
      files.push_back(ReadBytes(file));
      logs.push_back(ReadBytes(log));
      states.push_back(Entries(q));
    }
    final = Entries(q);
  }
  EXPECT_FALSE(fs::exists(log)) << "the queue's end folds the log into the file";
  EXPECT_EQ(ReadValues(file), final);
  for (std::size_t k = 0; k < states.size(); ++k) {
    SCOPED_TRACE(k);
    WriteBytes(file, files[k]);
    WriteBytes(log, logs[k]);
    TQueue reopened(file, true);
    reopened.EnableChangeLog();
    EXPECT_EQ(Entries(reopened), states[k]);
    // A torn last entry loses that entry only; saving on writes past it.
    if (k > 0) {
      WriteBytes(log, logs[k].substr(0, logs[k].size() - 3));
      TQueue torn(file, true);
      torn.EnableChangeLog();
      EXPECT_EQ(Entries(torn), states[k - 1]);
      torn.MoveValue(1, 2, torn.Get(1));
      torn.Save();
      EXPECT_EQ(Loaded(file), Entries(torn));
    }
  }
}

TEST_F(QueueLogTest, ALogThatDoesNotFitTheFileIsNotApplied) {
  {
    TQueue q(file, true);
    q.EnableChangeLog();
    q.MoveValue(100, 1, 100);
    q.Save();
    const std::string kept = ReadBytes(log);
    q.AutoSave = false;  // stops here, as a crash would
    // The file replaced by another writer: the log described the earlier file.
    WriteValues(file, {5, 6, 7});
    WriteBytes(log, kept);
  }
  EXPECT_EQ(Loaded(file), (std::vector<std::int32_t>{5, 6, 7}));
}

TEST_F(QueueLogTest, ShortQueuesAndReadOnlyAccessWriteNoLog) {
  TQueue::LogThreshold = 1000;
  {
    TQueue q(file, true);
    q.EnableChangeLog();
    q.MoveValue(150, 1, 150);
    q.Save();
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(ReadValues(file), Entries(q));
  }
  TQueue::LogThreshold = 16;
  const std::string before = ReadBytes(file);
  SetAccessLevel(alReadOnly);
  {
    TQueue q(file, true);
    q.EnableChangeLog();
    q.MoveValue(150, 1, 150);
    q.Save();
  }
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(ReadBytes(file), before);
}

// A queue shorter than the threshold but too long to move in place (the pending queue learnt from its
// head) logs each removal instead of replacing its file per removal; the log is folded after a sixteenth
// of the queue's length at most.
TEST_F(QueueLogTest, AShortQueueLosingItsHeadLogsTheRemovalsInsteadOfRewritingTheFile) {
  TQueue::LogThreshold = 65536;
  std::vector<std::int32_t> values(20000);
  std::iota(values.begin(), values.end(), 1);
  WriteValues(file, values);
  const std::string base = ReadBytes(file);
  TQueue q(file, true);
  q.EnableChangeLog();
  for (std::int32_t e = 1; e <= 300; ++e) ASSERT_TRUE(q.Remove(e));
  q.Add(30000, true);
  EXPECT_EQ(ReadBytes(file), base) << "the file is not rewritten";
  EXPECT_EQ(q.LogEntries(), 301);
  EXPECT_EQ(Loaded(file), Entries(q));
  for (std::int32_t e = 301; e <= 2000; ++e) q.Remove(e);
  EXPECT_LE(q.LogEntries(), 1250);
  EXPECT_EQ(Loaded(file), Entries(q));
}

// A queue writing its file whole again asks the system nothing: it knows the name on disk and the
// permissions of the file it wrote last.
TEST_F(QueueLogTest, AQueueWritingItsFileWholeAgainLooksAtNoFile) {
  TQueue q(file, true);
  q.EnableChangeLog();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    q.MoveValue(150, 3, 150);  // logged
    q.Save();
    ASSERT_TRUE(fs::exists(log));
    if (i > 0) StatCalls().Arm("priority.sub");
    q.Put(8, 800 + i);  // not a move: written whole, the log goes
    q.Save();
    StatCalls().Disarm();
    ASSERT_FALSE(fs::exists(log));
    if (i > 0) {
      EXPECT_EQ(StatCalls().count, 0) << "by path";
    }
    EXPECT_EQ(Loaded(file), Entries(q));
  }
}

// A queue that wrote its file whole knows the name it wrote: the new log opens under it without a
// lookup. A rename of the file by the program makes the queue look its name up again, so that the next
// log lies beside the file wherever it went.
TEST_F(QueueLogTest, AQueueLooksItsNameUpOnlyAfterAChangeItDidNotMake) {
  TQueue q(file, true);
  q.EnableChangeLog();
  q.MoveValue(150, 3, 150);
  q.Save();
  ASSERT_TRUE(fs::exists(log));
  StatCalls().Arm("priority.sub");
  q.Put(7, 777);  // not a move: written whole, the log goes
  q.Save();
  q.MoveValue(q.Count(), 1, q.Get(q.Count()));
  q.Save();
  StatCalls().Disarm();
  ASSERT_TRUE(fs::exists(log));
  // The replacement itself looks once for the name and once for the permissions it keeps.
  EXPECT_LE(StatCalls().count, 2) << "by path";
  EXPECT_EQ(Loaded(file), Entries(q));

  q.Put(8, 888);
  q.Save();
  ASSERT_FALSE(fs::exists(log));
  const std::string moved = dir.File("PRIORITY.SUB");
  ASSERT_EQ(FileRename(file, moved), 0);
  q.MoveValue(q.Count(), 1, q.Get(q.Count()));
  q.Save();
  EXPECT_TRUE(fs::exists(moved + ".~log"));
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(Loaded(moved), Entries(q));
}

// A queue that saves itself opens its file once, as it loads it, and writes through that handle: the load
// and the first save in place look at no name and ask the handle nothing beyond what the opening told. A
// file of another spelling is still found and loaded, and a log beside the file still applies.
TEST_F(QueueLogTest, AQueueSavingItselfLoadsThroughTheHandleItWritesWith) {
  {
    StatCalls().Arm("priority.sub");
    TQueue q(file, true);
    q.Put(8, 808);
    q.Save();
    StatCalls().Disarm();
    EXPECT_EQ(q.Count(), 200);
  }
  EXPECT_EQ(StatCalls().count, 0) << "by path";
  EXPECT_LE(StatCalls().handleCount, 1) << "by handle";
  std::vector<std::int32_t> expected(200);
  std::iota(expected.begin(), expected.end(), 1);
  expected[7] = 808;
  EXPECT_EQ(Loaded(file), expected);

  // Another spelling on disk, with a log beside it.
  {
    TQueue q(file, true);
    q.EnableChangeLog();
    q.MoveValue(150, 3, 150);
    q.Save();
    ASSERT_TRUE(fs::exists(log));
    expected = Entries(q);
  }
  // The last save folded the log into the file; a new one is made by a reader that does not save.
  {
    TQueue q(file, false);
    q.EnableChangeLog();
    q.MoveValue(0, 1, 999);
    q.SaveNow();
    ASSERT_TRUE(fs::exists(log));
    expected = Entries(q);
  }
  ASSERT_EQ(FileRename(file, dir.File("PRIORITY.SUB")), 0);
  ASSERT_EQ(FileRename(log, dir.File("PRIORITY.SUB.~log")), 0);
  TQueue q(file, true);
  EXPECT_EQ(Entries(q), expected);
  q.Put(2, 202);
  q.Save();
  expected[1] = 202;
  EXPECT_FALSE(fs::exists(file)) << "no second file under the spelled name";
  EXPECT_EQ(Loaded(dir.File("PRIORITY.SUB")), expected);
  EXPECT_TRUE(sink.shown.empty());
}

// A log is read only as far as its queue could ever have written it: one made longer (here sparse, as
// long as a planted file may claim to be) is cut there with one message, its valid changes still apply,
// and the next save writes the file whole and drops the log.
TEST_F(QueueLogTest, ALogLongerThanItsQueueCouldNeedIsReadOnlyThatFarAndSaidOnce) {
  struct Case {
    std::uintmax_t length;  // 0: as written
    std::size_t messages;
  };
  for (const Case c : {Case{0, 0}, Case{std::uintmax_t(256) << 20, 1}}) {
    SCOPED_TRACE(c.length);
    std::vector<std::int32_t> values(200);
    std::iota(values.begin(), values.end(), 1);
    WriteValues(file, values);
    std::vector<std::int32_t> expected;
    {
      TQueue q(file, true);
      q.EnableChangeLog();
      q.MoveValue(150, 3, 150);
      q.Save();
      q.MoveValue(0, 10, 500);
      q.Save();
      expected = Entries(q);
      ASSERT_EQ(q.LogEntries(), 2);
      // The log stays as the crash left it.
      fs::copy_file(log, log + ".kept", fs::copy_options::overwrite_existing);
    }
    fs::rename(log + ".kept", log);
    WriteValues(file, values);
    if (c.length > 0) fs::resize_file(log, c.length);
    sink.Clear();
    {
      TQueue q(file, true);
      EXPECT_EQ(Entries(q), expected);
      const auto shown = sink.Texts();
      ASSERT_EQ(shown.size(), c.messages) << ::testing::PrintToString(shown);
      if (c.messages > 0) EXPECT_NE(shown[0].find(log), std::string::npos) << shown[0];
      q.Save();
      EXPECT_EQ(fs::exists(log), c.length == 0);
    }
    EXPECT_EQ(Loaded(file), expected);
    std::error_code ec;
    fs::remove(log, ec);
  }
}
