#include "foundation/change_log.h"

#include <gtest/gtest.h>

#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace {

// A log append the disk refuses fails, is counted as a refused write like every write of the file
// layer, and leaves no entry behind; the next append starts the log afresh.
TEST(ChangeLogTest, ARefusedAppendFailsAndCountsAsARefusedWrite) {
  TempDir dir;
  const std::string file = dir.File("queue.sub");
  TChangeLog log;
  log.SetBase(3, 42);
  const long refused = RefusedWriteCount();
  TWriteFault fault;
  fault.calls = fcWrite;
  fault.pathPart = ".~log";
  ArmWriteFault(fault);
  EXPECT_FALSE(log.Append(file, {{1, 2, 3}}));
  DisarmWriteFault();
  EXPECT_EQ(RefusedWriteCount(), refused + 1);
  EXPECT_EQ(log.Entries(), 0);
  EXPECT_TRUE(log.Read(file, 16).empty());
  EXPECT_TRUE(log.Append(file, {{1, 2, 3}}));
  EXPECT_TRUE(log.Append(file, {{4, 5, 6}}));
  const std::vector<TChangeLog::TEntry> read = log.Read(file, 16);
  EXPECT_EQ(read, (std::vector<TChangeLog::TEntry>{{1, 2, 3}, {4, 5, 6}}));
}

}  // namespace
