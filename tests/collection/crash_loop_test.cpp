// Fifty kills of a learner at different moments, each followed by an opening: every repetition whose
// commit returned is in the element's record and history, every memorized item is scheduled, and a check
// after each opening finds nothing left to mend.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "collection/algorithm_repetition_data.h"
#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/repair.h"
#include "foundation/queue.h"
#include "platform/paths.h"

namespace {

// Holds what both the parent and the forked learner rely on: the program folder, the learning
// neighbours, the global Database pointer and one collection path used by every round. TearDown
// clears the globals, so no later test sees pointers into this fixture.
class CrashLoopTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    learning.sequence = lsOutstanding;
    SetLearningNeighbours(&learning);
    BatchOperationActive = false;
    path = dir.File("Killed.Kno");
  }
  void TearDown() override {
    Database = nullptr;
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  void Open(TDatabase& db) {
    Database = &db;
    db.CreateWithoutAsking = true;
    // OpenCollection gets a copy, so path stays the same for every round whatever the call does to
    // its argument.
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  }
  TStandInLearningNeighbours learning;
  std::string path;
};

TEST_F(CrashLoopTest, FiftyKillsLoseNoReturnedCommitAndLeaveNothingToMend) {
  constexpr int kItems = 150;
  std::string base;
  {
    TDatabase db;
    Open(db);
    base = db.BasePath;
    for (int i = 0; i < kItems; ++i) {
      const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
      db.PendingQueue->Add(e, false);
      ASSERT_TRUE(db.CommitElement(e, 1 + i % 3, true));
    }
    db.CloseCollection();
  }
  // Kept across all rounds, so a commit that survived one kill but vanished in a later one is
  // still noticed.
  std::map<std::int32_t, int> returned;  // element -> commits that returned
  for (int round = 0; round < 50; ++round) {
    clock.now += 4;  // every item is due again
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The parent has no collection open here, so the child inherits none and opens its own. It
    // leaves through _exit, which skips the test program's exit handlers and the flushing of
    // copied buffers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      TDatabase db;
      Database = &db;
      std::string p = path;
      db.OpenCollection(p, false);
      if (!db.IsOpen) ::_exit(2);
      for (;;) {
        const std::int32_t e = db.RemoveDeletedFromQueues();
        if (e == 0) break;
        TRepetitionData data;
        db.ComputeRepetitionResults(e, 4, data, false);
        db.CommitItemOptimizationData(e, data, false);
        // Written only after the commit has returned, so an id in the pipe proves a finished
        // commit. Four bytes are far below the pipe's atomic write limit, so a kill leaves no
        // partial id.
        if (::write(fds[1], &e, sizeof e) != sizeof e) break;
      }
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    // Spreads the kills over 1 to 23 reported commits: rounds 0 to 4 give 1, 8, 15, 22 and 6.
    const int killAfter = 1 + (round * 7) % 23;
    std::int32_t e = 0;
    for (int read = 0; read < killAfter && ::read(fds[0], &e, sizeof e) == sizeof e; ++read) ++returned[e];
    ::kill(child, SIGKILL);
    // Ids still in the pipe outlive the child; they are counted too, since those commits had also
    // returned.
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(fds[0], &e, sizeof e) == sizeof e) ++returned[e];
    ::close(fds[0]);

    TDatabase db;
    Open(db);
    const std::int32_t today = db.Today();
    for (const auto& [element, commits] : returned) {
      TElementHistory history;
      ReadElementHistory(db, element, history);
      // The extra 1 is the memorizing commit, so three reported commits need at least four
      // entries. More are allowed, because the kill may fall between a commit and its report.
      EXPECT_GE(int(history.size()), 1 + commits) << "round " << round << " element " << element;
    }
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      TElementInfo r;
      db.ReadElementInfo(n, r);
      ASSERT_EQ(r.Status, ElementStatus::Memorized) << n;
      ASSERT_EQ(db.RepetitionSchedule->Get(n), r.LastRepetition + r.Interval) << "round " << round << " element " << n;
      if (r.LastRepetition + r.Interval <= today) EXPECT_TRUE(db.OutstandingQueue->Contains(n)) << n;
    }
    EXPECT_EQ(db.Header.Memorized, kItems);
    db.CloseCollection();
    Database = nullptr;
    // A check of the reopened collection finds nothing.
    MarkSessionOpen(base);
    ASSERT_TRUE(QuickRepairAfterCrash(path));
    std::ifstream in(JoinPath(base, "\\reports\\Recover.txt"));
    std::stringstream report;
    report << in.rdbuf();
    std::string text = report.str();
    // Only the text from the last heading counts, so an earlier report cannot satisfy the check;
    // without a heading the whole text is kept.
    text = text.substr(text.rfind("Korvantis Report") == std::string::npos ? 0 : text.rfind("Korvantis Report"));
    EXPECT_NE(text.rfind("NO ERRORS ("), std::string::npos) << "round " << round << "\n" << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    MarkSessionClosed(base);
  }
}

}  // namespace
