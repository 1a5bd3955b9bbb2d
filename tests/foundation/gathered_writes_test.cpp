// Writes gathered into one io_uring submission: they leave the files as the single calls do, in the
// same order, and a write the kernel refuses in the middle of the chain is counted as a single call's.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "support/read_calls.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One write of a sequence: to the log (0) or the file (1), at offset, count bytes of letter.
struct TStep {
  int file;
  off_t offset;
  std::size_t count;
  char letter;
};

// The two files a sequence writes, open for writing; closed (through the file layer) at the end.
struct TPair {
  explicit TPair(const TempDir& dir)
      : log(dir.File("file.~log")), file(dir.File("file.dat")),
        fds{FileOpen(log, O_RDWR | O_CREAT | O_CLOEXEC), FileOpen(file, O_RDWR | O_CREAT | O_CLOEXEC)} {}
  ~TPair() {
    FileClose(fds[0]);
    FileClose(fds[1]);
  }
  // Writes the steps; the number of them refused.
  int Write(const std::vector<TStep>& steps) const {
    int refused = 0;
    for (const TStep& s : steps) {
      const std::string bytes(s.count, s.letter);
      if (!FileWriteAll(fds[s.file], bytes.data(), bytes.size(), s.offset)) ++refused;
    }
    return refused;
  }
  std::string log, file;
  int fds[2];
};

class GatheredWritesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!WritesGather()) GTEST_SKIP() << "io_uring cannot be set up here";
  }
  void TearDown() override {
    ForcePlainWrites(false);
    GatheredCompletionsHook = nullptr;
    DisarmWriteFault();
  }
};

TEST_F(GatheredWritesTest, WritesWaitForOneSubmissionAndEveryOtherCallSendsThemFirst) {
  TempDir gathered, plain;
  const std::vector<TStep> steps{{0, 0, 16, 'a'}, {1, 0, 600, 'b'}, {0, 16, 16, 'c'}, {1, 100, 50, 'd'}};
  {
    ForcePlainWrites(true);
    const TPair p(plain);
    const long writes = WriteCalls();
    EXPECT_EQ(p.Write(steps), 0);
    EXPECT_EQ(WriteCalls() - writes, 4);
    ForcePlainWrites(false);
  }
  const TPair p(gathered);
  {
    TGatheredWrites scope;
    const long writes = WriteCalls(), submits = GatheredSubmitCalls();
    EXPECT_EQ(p.Write(steps), 0);
    EXPECT_EQ(Bytes(p.file), "");  // waiting
    // A read sends them first and sees them.
    char read[4] = {};
    int error = 0;
    EXPECT_EQ(FileReadAt(p.fds[1], read, 3, 99, error), 3u);
    EXPECT_EQ(std::string(read, 3), "bdd");
    EXPECT_EQ(GatheredSubmitCalls() - submits, 1);
    EXPECT_EQ(WriteCalls() - writes, 0);
    // A size asked of a descriptor counts a waiting append; a close sends its descriptor's writes.
    const std::string more(100, 'e');
    EXPECT_EQ(FileWriteAt(p.fds[1], more.data(), more.size(), 600), ssize_t(more.size()));
    struct stat st {};
    ASSERT_EQ(FileStat(p.fds[1], &st), 0);
    EXPECT_EQ(st.st_size, 700);
    const int other = FileOpen(p.log, O_RDWR | O_CLOEXEC);
    EXPECT_EQ(FileWriteAt(other, "Z", 1, 40), 1);
    EXPECT_EQ(FileClose(other), 0);
    EXPECT_EQ(Bytes(p.log).size(), 41u);
    EXPECT_EQ(p.Write({{0, 41, 1, 'f'}}), 0);
    EXPECT_EQ(GatheredSubmitCalls() - submits, 3);
    EXPECT_EQ(WriteCalls() - writes, 0);
    EXPECT_TRUE(scope.FirstRefusal().empty());
  }
  // The scope's end sent the last one.
  EXPECT_EQ(Bytes(p.log).size(), 42u);
  EXPECT_EQ(Bytes(p.file).substr(0, 600), Bytes(plain.File("file.dat")));
  EXPECT_EQ(Bytes(p.log).substr(0, 32), Bytes(plain.File("file.~log")));
}

// A fault armed on a file reaches its writes at the call, as on the single path: what waits goes out
// before the refused write, and the writes of other files go on waiting.
TEST_F(GatheredWritesTest, AnArmedFaultRefusesAWriteAtItsCallAfterWhatWaits) {
  TempDir dir;
  const TPair p(dir);
  const long refused = RefusedWriteCount();
  TWriteFault fault;
  fault.calls = fcWrite;
  fault.pathPart = "file.dat";
  {
    TGatheredWrites scope;
    EXPECT_EQ(p.Write({{0, 0, 16, 'a'}}), 0);
    const long submits = GatheredSubmitCalls();
    ArmWriteFault(fault);
    EXPECT_EQ(p.Write({{1, 0, 10, 'b'}}), 1);
    EXPECT_EQ(GatheredSubmitCalls() - submits, 1);
    EXPECT_EQ(Bytes(p.log), std::string(16, 'a'));
    EXPECT_EQ(p.Write({{0, 16, 16, 'c'}}), 0);
    DisarmWriteFault();
    EXPECT_EQ(Bytes(p.log).size(), 16u);  // waiting
  }
  EXPECT_EQ(RefusedWriteCount(), refused + 1);
  EXPECT_EQ(Bytes(p.log), std::string(16, 'a') + std::string(16, 'c'));
  EXPECT_EQ(Bytes(p.file), "");
}

// Files may not grow past a limit while it is set: the kernel stops a write at it (a short write), and
// refuses the next one past it, as a full disk does.
class TSizeLimit {
public:
  explicit TSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }

private:
  rlimit old_{};
  sighandler_t oldSignal_;
};

TEST_F(GatheredWritesTest, AChainTheKernelBreaksEndsAsTheSingleCallsLeaveTheFiles) {
  // The log's third write stops short at the limit: the kernel cancels the rest of the chain, which goes
  // again in order as single calls (one of them refused past the limit).
  const std::vector<TStep> steps{{0, 0, 100, 'a'}, {1, 0, 100, 'b'}, {0, 4000, 200, 'c'},
                                 {1, 100, 100, 'd'}, {1, 5000, 10, 'e'}, {1, 200, 10, 'f'}};
  TempDir gathered, plain;
  std::string logAtCrash, fileAtCrash;
  long refusedPlain = 0, refusedGathered = 0;
  std::string message;
  {
    ForcePlainWrites(true);
    const TPair p(plain);
    const long before = RefusedWriteCount();
    {
      const TSizeLimit limit(4096);
      EXPECT_EQ(p.Write(steps), 2);
    }
    refusedPlain = RefusedWriteCount() - before;
    ForcePlainWrites(false);
  }
  {
    const TPair p(gathered);
    GatheredCompletionsHook = [&] {
      logAtCrash = Bytes(p.log);
      fileAtCrash = Bytes(p.file);
    };
    const long before = RefusedWriteCount();
    {
      const TSizeLimit limit(4096);
      TGatheredWrites scope;
      EXPECT_EQ(p.Write(steps), 0);  // each heard of as written
      EXPECT_FALSE(SubmitGatheredWrites());
      message = scope.FirstRefusal();
    }
    refusedGathered = RefusedWriteCount() - before;
  }
  EXPECT_EQ(refusedPlain, 2);
  EXPECT_EQ(refusedGathered, refusedPlain);
  EXPECT_NE(message.find("file.~log"), std::string::npos) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  // What a crash at the broken link leaves: the log's bytes up to the limit, and of the file only what
  // came before the log's write in the chain.
  EXPECT_EQ(logAtCrash.size(), 4096u);
  EXPECT_EQ(fileAtCrash, std::string(100, 'b'));
  EXPECT_EQ(Bytes(gathered.File("file.~log")), Bytes(plain.File("file.~log")));
  EXPECT_EQ(Bytes(gathered.File("file.dat")), Bytes(plain.File("file.dat")));
  EXPECT_EQ(Bytes(gathered.File("file.dat")).size(), 210u);
}

}  // namespace
