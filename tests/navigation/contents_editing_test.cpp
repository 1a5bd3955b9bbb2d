// The window-free rules of tree editing: operation questions and parameters, drop targets, moves that
// keep categories in step, folder sizes, picking and the ancestor path lines.
#include "collection/element_operations.h"
#include "components/component_data.h"
#include "collection/subset_operations.h"
#include "contents_fixture.h"
#include "foundation/messages.h"
#include "navigation/contents_editing.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

// 1 Tree
// +- 2 Alpha
// |  +- 4 Alpha one
// |     +- 6 Deep (item)
// +- 3 Beta
//    +- 5 Beta one (item)
class ContentsEditingTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ASSERT_EQ(Add(1, "Alpha"), 2);
    ASSERT_EQ(Add(1, "Beta"), 3);
    ASSERT_EQ(Add(2, "Alpha one"), 4);
    ASSERT_EQ(Add(3, "Beta one", ElementType::Item), 5);
    ASSERT_EQ(Add(4, "Deep", ElementType::Item), 6);
    sink.Clear();
    SubsetOperation = TSubsetOperationRecord();
  }
  void TearDown() override {
    SubsetOperation = TSubsetOperationRecord();
    ContentsTest::TearDown();
  }
};

TEST_F(ContentsEditingTest, OperationTableAsksBeforeChangingLearningDataOnly) {
  // Codes 1-6, 8 and 20-32 ask; the rest (memorize, priorities, ordinals, statistics, exports) do not.
  std::vector<int> asking;
  for (int code = 1; code <= kSubsetOperationCount; ++code)
    if (OperationNeedsConfirmation(code)) asking.push_back(code);
  const std::vector<int> expected{1, 2, 3, 4, 5, 6, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  EXPECT_EQ(asking, expected);
  EXPECT_FALSE(OperationNeedsConfirmation(0));
  EXPECT_FALSE(OperationNeedsConfirmation(37));

  EXPECT_EQ(BranchOperationQuestion(SubsetOp::Dismiss, "Alpha"), "Do you want to dismiss all descendants of \"Alpha\"");
  sink.Answer(mrNo);
  EXPECT_FALSE(ConfirmBranchOperation(db, 2, SubsetOp::Dismiss));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last(), "Do you want to dismiss all descendants of \"Alpha\"");
  sink.Answer(mrYes);
  EXPECT_TRUE(ConfirmBranchOperation(db, 2, SubsetOp::ChangeForgettingIndex));
  // Memorize goes ahead without a question.
  sink.Clear();
  EXPECT_TRUE(ConfirmBranchOperation(db, 2, SubsetOp::Memorize));
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ContentsEditingTest, ParametersAreAskedWithTheirRangesAndACancelStopsTheRun) {
  struct Case {
    int code;
    std::string typed;
    bool cancel;
    bool accepted;
  };
  // Ordinal 0..1,000,000; A-Factor 1.01..3; modifier 0.2..2; forgetting index 3..20.
  const std::vector<Case> cases{{SubsetOp::ChangeOrdinals, "250", false, true},
                                {SubsetOp::ChangeOrdinals, "2000000", false, false},
                                {SubsetOp::ChangeTopicAFactors, "1.5", false, true},
                                {SubsetOp::ChangeTopicAFactors, "1.0", false, false},
                                {SubsetOp::ModifyTopicAFactors, "0.5", false, true},
                                {SubsetOp::ChangeForgettingIndex, "20", false, true},
                                {SubsetOp::ChangeForgettingIndex, "2", false, false},
                                {SubsetOp::ChangeForgettingIndex, "21", false, false},
                                {SubsetOp::SetTitle, "", true, false},
                                {SubsetOp::SetTitle, "Chapter", false, true}};
  for (const Case& c : cases) {
    sink.inputs.clear();
    sink.inputCancels.clear();
    if (c.cancel) {
      sink.CancelInput();
    } else {
      sink.AnswerInput(c.typed);
      sink.CancelInput();  // a rejected value asks again: then cancelled
    }
    EXPECT_EQ(AskOperationParameter(db, c.code, 2, false, nullptr), c.accepted) << c.code << " " << c.typed;
  }
  EXPECT_EQ(SubsetOperation.Ordinal, 250);
  EXPECT_DOUBLE_EQ(SubsetOperation.TopicAFactor, 1.5);
  EXPECT_DOUBLE_EQ(SubsetOperation.AFactorScale, 0.5);
  EXPECT_EQ(SubsetOperation.ForgettingIndex, 20);
  EXPECT_EQ(SubsetOperation.Title, "Chapter");

  // The Default item passes 0 without a question; operations without a parameter ask nothing.
  sink.Clear();
  EXPECT_TRUE(AskOperationParameter(db, SubsetOp::ChangeForgettingIndex, 2, true, nullptr));
  EXPECT_EQ(SubsetOperation.ForgettingIndex, 0);
  EXPECT_TRUE(AskOperationParameter(db, SubsetOp::Memorize, 2, false, nullptr));
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  // Set title proposes the branch's own title.
  sink.CancelInput();
  AskOperationParameter(db, SubsetOp::SetTitle, 2, false, nullptr);
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.back(), "New Title|Title|Alpha");
  // The blend asks for its subset file first; no file, no run.
  EXPECT_FALSE(AskOperationParameter(db, SubsetOp::BlendOrdinals, 2, false, [](std::string&) { return false; }));
}

TEST_F(ContentsEditingTest, DropsAreRefusedOntoTheDraggedElementBesideTheRootAndIntoItsBranch) {
  struct Case {
    std::int32_t dragged;
    std::int32_t target;
    int mode;
    bool accepted;
  };
  const std::vector<Case> cases{
      {6, 3, 2, true},   // a leaf onto another branch
      {6, 5, 1, true},   // above a node
      {6, 5, 3, true},   // below a node
      {6, 6, 2, false},  // onto itself
      {6, 1, 2, true},   // onto the root
      {6, 1, 1, false},  // beside the root
      {6, 1, 3, false},
      {2, 6, 2, false},  // into its own branch
      {2, 4, 1, false},
      {5, 6, 2, true},   // under a leaf of another branch
      {4, 2, 2, true},   // onto its own parent
      {6, 3, 0, false},  // nowhere
      {0, 3, 2, false},  // nothing dragged
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropAccepted(db, c.dragged, c.target, c.mode), c.accepted)
        << c.dragged << " -> " << c.target << " mode " << c.mode;
}

TEST_F(ContentsEditingTest, AMoveChangesTheCategoryOnlyWhenItHappened) {
  const std::int32_t beta = AddCategoryAt(3, "Beta");
  ASSERT_GT(beta, 0);
  const std::int32_t alpha = AddCategoryAt(2, "Alpha");
  // Categories live in the component data: each element gets its block with the category.
  for (const auto& [e, category] : {std::pair{3, beta}, {5, beta}, {6, alpha}}) {
    TComponentData data(&db);
    data.SetCategory(category, true);
    data.Save(e);
  }
  std::int32_t m = -1;
  db.GetElementCategory(3, m);
  ASSERT_EQ(m, beta);

  // Refused: into its own branch. Its category stays.
  sink.Clear();
  EXPECT_FALSE(MoveElementToPlace(db, 3, 5, 2));
  db.GetElementCategory(3, m);
  EXPECT_EQ(m, beta);
  EXPECT_FALSE(sink.shown.empty());

  // Refused onto itself: the element keeps the category although the target lies outside it.
  EXPECT_FALSE(MoveElementToPlace(db, 5, 5, 2));
  db.GetElementCategory(5, m);
  EXPECT_EQ(m, beta);

  // A real move out of the category's branch drops it; a move into the branch takes it.
  EXPECT_TRUE(MoveElementToPlace(db, 5, 2, 2));
  EXPECT_EQ(db.Parent(5), 2);
  db.GetElementCategory(5, m);
  EXPECT_NE(m, beta);
  // Out of its category's branch into another's: the category of the target comes with it.
  EXPECT_TRUE(MoveElementToPlace(db, 6, 3, 2));
  EXPECT_EQ(db.Parent(6), 3);
  db.GetElementCategory(6, m);
  EXPECT_EQ(m, beta);
}

TEST_F(ContentsEditingTest, FolderSizesRunFromFiveToTheChildrenLimit) {
  struct Case {
    std::int32_t limit;
    bool possible;
    std::int32_t high, proposal;
  };
  const std::vector<Case> cases{{100, true, 100, 70}, {5, true, 5, 5}, {6, true, 6, 5}, {10, true, 10, 7},
                                {4, false, 5, 5},     {0, false, 5, 5}};
  for (const Case& c : cases) {
    const TFolderSizeRange r = ChildrenPerFolderRange(c.limit);
    EXPECT_EQ(r.Possible, c.possible) << c.limit;
    EXPECT_EQ(r.Low, 5);
    EXPECT_EQ(r.High, c.high) << c.limit;
    EXPECT_EQ(r.Proposal, c.proposal) << c.limit;
  }
}

TEST_F(ContentsEditingTest, PickingIsOneStateEndedOnce) {
  TPickState pick;
  EXPECT_FALSE(pick.Picking());
  EXPECT_FALSE(pick.End()) << "nothing to end";
  int caller = 0;
  pick.Begin(PickMode::Move, &caller, 6, 0, 0);
  EXPECT_TRUE(pick.Picking());
  EXPECT_TRUE(pick.AcceptEnabled);
  EXPECT_EQ(pick.Element, 6);
  EXPECT_FALSE(pick.EndsOnDeactivation());
  EXPECT_TRUE(pick.End());
  EXPECT_FALSE(pick.Picking());
  EXPECT_FALSE(pick.AcceptEnabled);
  EXPECT_FALSE(pick.End());
  for (int mode : {11, 13, 25, 26}) {
    pick.Begin(mode, &caller, 0, 0, 0);
    EXPECT_TRUE(pick.EndsOnDeactivation()) << mode;
  }
}

TEST_F(ContentsEditingTest, AncestorLinesRunFromTheRootAndEndWithTheFirstChild) {
  auto lines = AncestorLines(db, 4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].Text, "Tree");
  EXPECT_EQ(lines[0].Element, 1);
  EXPECT_EQ(lines[1].Text, "....Alpha");
  EXPECT_EQ(lines[2].Text, "........Alpha one");
  EXPECT_EQ(lines[2].Element, 4);
  EXPECT_EQ(lines[3].Text, "........... [first child] ...Deep");
  EXPECT_EQ(lines[3].Element, 6);

  // The root: its line and its first child. A leaf: "childless", carrying the leaf itself.
  lines = AncestorLines(db, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Text, "... [first child] ...Alpha");
  lines = AncestorLines(db, 6);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back().Text, "............... [childless]");
  EXPECT_EQ(lines.back().Element, 6);
  EXPECT_TRUE(AncestorLines(db, 0).empty());

  // Paths deeper than 63 levels are indented in full.
  std::int32_t parent = 6;
  for (int i = 0; i < 70; ++i) parent = Add(parent, "Level " + std::to_string(i));
  lines = AncestorLines(db, parent);
  ASSERT_EQ(lines.size(), 5u + 70u);
  EXPECT_EQ(lines[lines.size() - 2].Text, std::string(4 * 73, '.') + "Level 69");
}

}  // namespace
