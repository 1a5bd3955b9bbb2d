// Learning on a full disk: every repetition whose commit cannot be written tells the user once.
#include <gtest/gtest.h>

#include "element_window/element_window_fixture.h"
#include "exchange/write_trap.h"

namespace {

class FullDiskLearning : public ElementWindowTest {
protected:
  void TearDown() override {
    WriteTrap().Disarm();
    ElementWindowTest::TearDown();
  }
};

TEST_F(FullDiskLearning, EachFailedCommitShowsOneMessage) {
  constexpr int kItems = 30;
  for (int i = 0; i < kItems; ++i) AddItem("Question " + std::to_string(i), "Answer " + std::to_string(i));
  db.PendingQueue->Save();
  db.PriorityQueue->Save();
  core->StartLearning(lsOutstanding);
  sink.Clear();
  WriteTrap().Arm(0, 1, dir.str());
  int repetitions = 0;
  for (; repetitions < kItems && core->ElementNo != 0; ++repetitions) {
    SCOPED_TRACE("repetition " + std::to_string(repetitions + 1));
    sink.Clear();
    core->ShowAnswerClick();
    core->GradeClick(4);
    core->NextRepetitionClick();
    std::vector<std::string> errors;
    for (const auto& shown : sink.shown)
      if (shown.kind != TMsgDlgKind::Information) errors.push_back(shown.text);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
  }
  EXPECT_EQ(repetitions, kItems);
}

}  // namespace
