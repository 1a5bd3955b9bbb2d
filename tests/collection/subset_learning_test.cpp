// Subset and branch passes on a collection with its queues: the split into due and new material, the
// hand-out order, taking elements out, the end of a pass; random draws.
#include "collection/subset_learning.h"
#include "learning_queues_fixture.h"

class SubsetLearningTest : public LearningTest {
protected:
  void SetUp() override {
    LearningTest::SetUp();
    // 1 root; 2..4 under it; 5..8 under 4. Pending in the order 8, 7, 6, 5, 2, 3.
    Build(8, {8, 7, 6, 5, 2, 3}, {0, 0, 1, 1, 1, 4, 4, 4, 4});
    SetToday(10);
    MakeMemorized(2, ElementType::Item, 2, 5);   // due on day 7
    MakeMemorized(3, ElementType::Topic, 2, 5);  // due on day 7
    MakeMemorized(4, ElementType::Item, 9, 5);   // due on day 14
    db.WriteStatus(1, ElementStatus::Dismissed);
    subset = base + "/subsets/part.sub";
    std::filesystem::create_directories(base + "/subsets");
  }
  void TearDown() override {
    db.FreeBranchLearning();
    LearningTest::TearDown();
  }
  std::string subset;
};

TEST_F(SubsetLearningTest, ModesSplitThePartIntoDueAndNew) {
  WriteQueueFile(subset, {4});
  // Due only in the future, nothing new: no pass in subset learning, but one in material review.
  EXPECT_FALSE(db.CollectSubsetElements(3, "Future", subset));
  EXPECT_FALSE(db.IsSubsetLearningActive());
  EXPECT_EQ(sink.Last(), LearningNeighbours().InterfaceText(41));
  EXPECT_TRUE(db.CollectSubsetElements(4, "Future", subset));
  EXPECT_EQ(Contents(*SubsetLearn.DueElements), (std::vector<std::int32_t>{4}));

  // Topic review leaves the items out even when due; pending elements follow the pending queue.
  WriteQueueFile(subset, {5, 2, 3, 6, 8});
  EXPECT_TRUE(db.CollectSubsetElements(5, "Topics", subset));
  EXPECT_EQ(Contents(*SubsetLearn.DueElements), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(SubsetLearn.TopicCount, 1);
  EXPECT_EQ(SubsetLearn.ItemCount, 0);
  EXPECT_EQ(Contents(*SubsetLearn.NewElements), (std::vector<std::int32_t>{8, 6, 5}));
  EXPECT_EQ(CollectionSettings.LearningMode, 5);
  EXPECT_EQ(CollectionSettings.SubsetTitle, "Topics");
}

TEST_F(SubsetLearningTest, BranchPassHandsOutDueThenNewAndEnds) {
  CollectionSettings.LearningMode = 3;
  ASSERT_TRUE(db.CollectBranchElements(1));
  EXPECT_EQ(CollectionSettings.LearningMode, 3);  // the mode chosen for the pass stays
  EXPECT_EQ(CollectionSettings.BranchRoot, 1);
  EXPECT_EQ(Contents(*SubsetLearn.DueElements), (std::vector<std::int32_t>{2, 3}));
  learning.sequence = lsOutstanding;
  EXPECT_EQ(db.NextSubsetRepetition(), 2);
  // Dismissing takes the element out; a dealt-with one goes to the end of the new material.
  ASSERT_TRUE(db.DismissElement(2));
  EXPECT_FALSE(db.IsInSubsetLearning(2));
  db.MarkSubsetRepetitionDone(3, ElementType::Topic);
  EXPECT_EQ(SubsetLearn.TopicCount, 0);
  EXPECT_EQ(Contents(*SubsetLearn.NewElements), (std::vector<std::int32_t>{8, 7, 6, 5, 3}));
  // Fewer than 100 memorized: new material follows without a question.
  EXPECT_EQ(db.NextSubsetRepetition(), 8);
  EXPECT_EQ(learning.sequence, lsNew);
  for (std::int32_t e : {8, 7, 6, 5, 3}) db.RemoveFromSubsetLearning(e, ElementType::Item);
  sink.Clear();
  EXPECT_EQ(db.NextSubsetRepetition(), 0);
  EXPECT_EQ(sink.Last().rfind("No more repetitions in the subset\r\nSubset: ", 0), 0u);
  EXPECT_FALSE(db.IsSubsetLearningActive());
  EXPECT_EQ(CollectionSettings.LearningMode, 0);
}

TEST_F(SubsetLearningTest, KeptPassIsRebuiltAndRandomDrawsAvoidOneElement) {
  WriteQueueFile(subset, {2, 5});
  CollectionSettings.LearningMode = 4;
  CollectionSettings.SubsetFile = subset;
  CollectionSettings.SubsetTitle = "Kept";
  learning.sequence = lsOutstanding;
  EXPECT_EQ(db.NextSubsetRepetition(), 2);
  EXPECT_TRUE(db.SubsetHighlightRequested);
  EXPECT_TRUE(db.IsInSubsetLearning(5));

  // Every element but one deleted: 200 draws find nothing else.
  for (std::int32_t e = 2; e <= 8; ++e) db.WriteStatus(e, ElementStatus::Deleted);
  EXPECT_EQ(db.GetRandomElement(1), 0);
  EXPECT_EQ(db.GetRandomElement(3), 1);
}
