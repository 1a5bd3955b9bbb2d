// A learning process killed at any moment: every repetition whose commit returned is on disk when the
// collection opens again, and the elements still due are offered, each exactly once.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <map>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "collection/algorithm_repetition_data.h"
#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/learning_queues_fixture.h"
#include "collection/repair.h"
#include "collection/history.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "support/eventually.h"

namespace {

// Whether an opener would find the collection's header locked.
bool Locked(const std::string& kno) {
  const int fd = ::open(kno.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// A learner in a child process grading every due item 4; each returned commit's element goes down the
// pipe (fds[0] is the parent's end). With stay it waits to be killed once nothing is due. An element is
// committed at most once a round, so its history, which keeps 255 repetitions, holds every commit.
void Learn(const std::string& path, int out, bool stay) {
  TDatabase db;
  SetCollectionObject(&db);
  std::string p = path;
  db.OpenCollection(p, false);
  if (!db.IsOpen) ::_exit(2);
  // Only the day's outstanding repetitions: the final drill is graded by the element window and never
  // committed, so a learner that went on into it would commit one drill item again and again.
  while (db.OutstandingQueue->Count() > 0) {
    const std::int32_t e = db.RemoveDeletedFromQueues();
    if (e == 0) break;
    TRepetitionData data;
    db.ComputeRepetitionResults(e, 4, data, false);
    db.CommitItemOptimizationData(e, data, false);
    if (::write(out, &e, sizeof e) != sizeof e) break;
  }
  ::close(out);  // the parent reads to the end instead of waiting for commits that never come
  if (stay) ::pause();
  ::_exit(0);
}

pid_t StartLearner(const std::string& path, int fds[2], bool stay) {
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(fds[1]);
    if (child < 0) ::close(fds[0]);
    return child;
  }
  ::close(fds[0]);
  // Nothing leaves the child but its end: an exception let out would run the rest of the test program in
  // it a second time, beside the parent and in its folders.
  try {
    Learn(path, fds[1], stay);
  } catch (...) {
  }
  ::_exit(3);
}

// The next element the learner reported, false at the pipe's end.
bool NextReported(int fd, std::int32_t& e) {
  for (;;) {
    const ssize_t n = ::read(fd, &e, sizeof e);
    if (n < 0 && errno == EINTR) continue;
    return n == sizeof e;
  }
}

// Kills the learner, counts what it reported to the pipe's end and closes it. Empty when the kill found
// the learner alive; else how it had ended (a learner that failed to open, crashed or stopped early).
std::string KillLearner(pid_t child, int fd, const std::function<void(std::int32_t)>& reported) {
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  for (std::int32_t e = 0; NextReported(fd, e);) reported(e);
  ::close(fd);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return {};
  if (WIFSIGNALED(status)) return std::string("the learner died of ") + ::strsignal(WTERMSIG(status));
  return "the learner ended before it was killed, with status " + std::to_string(WEXITSTATUS(status));
}

class CrashTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    learning.sequence = lsOutstanding;
    SetLearningNeighbours(&learning);
    BatchOperationActive = false;
    path = dir.File("Crash");
  }
  void TearDown() override {
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  // A failed opening ends the test where it is called: a closed collection has no queues to look at.
  [[nodiscard]] bool Open(TDatabase& db) {
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string p = path;
    db.OpenCollection(p, false);
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    return db.IsOpen;
  }

  // Kills the learner (see KillLearner) and waits until its lock on the collection is gone. The lock can
  // outlive the process for a moment: writes it had handed to the kernel's ring keep the header's
  // descriptor, and with it the lock, until the kernel has finished them after the process was reaped.
  std::string Kill(pid_t child, int fd, const std::function<void(std::int32_t)>& reported) {
    const std::string ended = KillLearner(child, fd, reported);
    if (!ended.empty()) return ended;
    return Eventually([&] { return !Locked(path + ".Kno"); }) ? "" : "the killed learner's lock stayed";
  }

  // count items memorized today with intervals of 1..5 days.
  void Build(int count) {
    TDatabase db;
    ASSERT_TRUE(Open(db));
    const std::int32_t today = db.Today();
    for (int i = 0; i < count; ++i) {
      const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
      TElementInfo r;
      db.ReadElementInfo(e, r);
      r.Status = ElementStatus::Memorized;
      r.Repetitions = 1;
      r.FirstGrade = 4;
      r.LastRepetition = std::int16_t(today);
      r.Interval = std::uint16_t(1 + i % 5);
      db.WriteElementInfo(e, r);
      db.ScheduleElement(e, today + r.Interval);
    }
    db.CloseCollection();
    SetCollectionObject(nullptr);
  }

  TStandInLearningNeighbours learning;
  std::string path;
};

TEST_F(CrashTest, KilledWhileLearningKeepsEveryReturnedCommitAndOffersTheRestOnce) {
  constexpr int kItems = 400;
  ASSERT_NO_FATAL_FAILURE(Build(kItems));
  clock.now += 10;  // every item is due

  // Several kills, each after a different number of commits, each on the state the last one left.
  std::set<std::int32_t> committed;
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    // The learner stays once nothing is due: on a loaded machine it may get through the whole day before the
    // kill lands, which then finds it waiting.
    const pid_t child = StartLearner(path, fds, true);
    ASSERT_GE(child, 0);
    // Killed mid-commit: some commits after the one read last are under way.
    const int kill_after = 20 + 37 * round;
    const auto commit = [&](std::int32_t e) { committed.insert(e); };
    std::int32_t e = 0;
    for (int read = 0; read < kill_after && NextReported(fds[0], e); ++read) commit(e);
    ASSERT_EQ(Kill(child, fds[0], commit), "") << "round " << round;

    TDatabase db;
    ASSERT_TRUE(Open(db)) << "round " << round;
    const std::int32_t today = db.Today();
    for (std::int32_t c : committed) {
      TElementInfo r;
      db.ReadElementInfo(c, r);
      EXPECT_EQ(r.Repetitions, 2) << "element " << c;
      EXPECT_EQ(r.LastRepetition, today) << "element " << c;
      EXPECT_GT(db.RepetitionSchedule->Get(c), today) << "element " << c;
    }
    // Offered: exactly the elements due by the schedule, each once, none of the committed ones.
    std::vector<std::int32_t> offered = Contents(*db.OutstandingQueue);
    std::set<std::int32_t> once(offered.begin(), offered.end());
    EXPECT_EQ(once.size(), offered.size());
    std::set<std::int32_t> due;
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n)
      if (db.RepetitionSchedule->Get(n) != 0 && db.RepetitionSchedule->Get(n) <= today) due.insert(n);
    EXPECT_EQ(once, due);
    for (std::int32_t c : committed) EXPECT_EQ(once.count(c), 0u) << "element " << c;
    // An element not yet repeated is never lost (one whose commit was cut short may be offered again).
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      TElementInfo r;
      db.ReadElementInfo(n, r);
      if (r.Type == ElementType::Item && r.Repetitions == 1) { EXPECT_EQ(due.count(n), 1u) << "element " << n; }
    }
    db.CloseCollection();
    SetCollectionObject(nullptr);
  }
}

TEST_F(CrashTest, FiftyKillsLoseNoReturnedCommitAndLeaveNothingToMend) {
  constexpr int kItems = 150;
  std::string base;
  {
    TDatabase db;
    ASSERT_TRUE(Open(db));
    base = db.BasePath;
    for (int i = 0; i < kItems; ++i) {
      const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
      db.PendingQueue->Add(e, false);
      ASSERT_TRUE(db.CommitElement(e, 1 + i % 3, true));
    }
    db.CloseCollection();
  }
  std::map<std::int32_t, int> returned;  // element -> commits that returned
  for (int round = 0; round < 50; ++round) {
    clock.now += 4;  // every item is due again
    int fds[2];
    const pid_t child = StartLearner(path, fds, true);
    ASSERT_GE(child, 0);
    const int killAfter = 1 + (round * 7) % 23;
    const auto commit = [&](std::int32_t e) { ++returned[e]; };
    std::int32_t e = 0;
    for (int read = 0; read < killAfter && NextReported(fds[0], e); ++read) commit(e);
    ASSERT_EQ(Kill(child, fds[0], commit), "") << "round " << round;

    TDatabase db;
    ASSERT_TRUE(Open(db)) << "round " << round;
    const std::int32_t today = db.Today();
    for (const auto& [element, commits] : returned) {
      TElementHistory history;
      ReadElementHistory(db, element, history);
      EXPECT_GE(int(history.size()), 1 + commits) << "round " << round << " element " << element;
    }
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      TElementInfo r;
      db.ReadElementInfo(n, r);
      ASSERT_EQ(r.Status, ElementStatus::Memorized) << n;
      ASSERT_EQ(db.RepetitionSchedule->Get(n), r.LastRepetition + r.Interval) << "round " << round << " element " << n;
      if (r.LastRepetition + r.Interval <= today) { EXPECT_TRUE(db.OutstandingQueue->Contains(n)) << n; }
    }
    EXPECT_EQ(db.Header.Memorized, kItems);
    db.CloseCollection();
    SetCollectionObject(nullptr);
    // A check of the reopened collection finds nothing.
    MarkSessionOpen(base);
    ASSERT_TRUE(QuickRepairAfterCrash(path));
    std::ifstream in(JoinPath(base, "\\reports\\Recover.txt"));
    std::stringstream report;
    report << in.rdbuf();
    std::string text = report.str();
    text = text.substr(text.rfind("Korvantis Report") == std::string::npos ? 0 : text.rfind("Korvantis Report"));
    EXPECT_NE(text.rfind("NO ERRORS ("), std::string::npos) << "round " << round << "\n" << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    MarkSessionClosed(base);
  }
}

}  // namespace
