// What a test leaves in the collection's program-wide state is put back by the reset the test main runs
// after every test.
#include <gtest/gtest.h>

#include "collection/algorithm_optimization_record.h"
#include "collection/program_state.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/program_state.h"
#include "support/scripted_sink.h"

namespace {

// A scratch copy left allocated for a record that is gone would make the next collection's opening keep
// the old pointer (it allocates only when nothing is): the reset frees both.
TEST(CollectionProgramStateTest, AnOptimizationRecordLeftAllocatedIsLetGo) {
  ScriptedSink sink;
  SetMessageSink(&sink);
  {
    TOptimizationRecord record;
    CreateOptimizationRecord(record);
    AllocateOptimizationRecord(record);
    ASSERT_TRUE(OptimizationRecordAllocated());
    MarkOptimizationRecordDirty();
  }
  ResetCollectionState();
  EXPECT_FALSE(OptimizationRecordAllocated());
  EXPECT_FALSE(OptimizationRecordDirty());
  TOptimizationRecord next;
  CreateOptimizationRecord(next);
  AllocateOptimizationRecord(next);
  EXPECT_EQ(&CommittedOptimizationRecord(), &next);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  ResetCollectionState();
  SetMessageSink(nullptr);
}

// A test that ends read-only leaves the next one able to write.
TEST(CollectionProgramStateTest, TheAccessLevelGoesBackToFullAccess) {
  SetAccessLevel(alReadOnly);
  ResetFoundationState();
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
}

}  // namespace
