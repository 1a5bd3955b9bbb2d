// What a test leaves in the scheduling's program-wide state is put back by the reset the test main runs
// after every test.
#include <gtest/gtest.h>

#include "scheduling/element_data.h"
#include "scheduling/program_state.h"

namespace {

// Rows moved in the element data window and the summary of the last element shown do not reach the
// next test's window.
TEST(SchedulingProgramStateTest, MovedRowsAndTheLastSummaryGoBack) {
  const auto start = ElementDataRowNames();
  std::swap(ElementDataRowNames()[0], ElementDataRowNames()[1]);
  ElementSummaryText() = " Reps=3";
  ResetSchedulingState();
  EXPECT_EQ(ElementDataRowNames(), start);
  EXPECT_EQ(ElementDataRowNames()[0], "Interval");
  EXPECT_EQ(ElementSummaryText(), "");
}

}  // namespace
