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

TEST_F(SubsetLearningTest, ElementsLeavingTheScheduleLeaveThePass) {
  // Material review of the whole tree: 2, 3 and 4 are due, 8, 7, 6, 5 new.
  CollectionSettings.LearningMode = 4;
  ASSERT_TRUE(db.CollectBranchElements(1));
  ASSERT_EQ(Contents(*SubsetLearn.DueElements), (std::vector<std::int32_t>{2, 3, 4}));
  ASSERT_EQ(SubsetLearn.ItemCount, 2);
  ASSERT_EQ(SubsetLearn.TopicCount, 1);
  struct Case {
    const char* operation;
    std::int32_t element;
    std::function<void()> run;
    int items, topics;
  };
  const std::vector<Case> cases = {
      {"reset", 2, [&] { db.ResetElement(2, 0); }, 1, 1},
      {"forced repetition", 3, [&] { db.ForceRepetition(3, 5, true); }, 1, 0},
      {"rescheduling", 4, [&] { db.RescheduleRepetition(4, 20, true); }, 0, 0},
      {"first forced repetition", 8, [&] { db.ForceRepetition(8, 5, true); }, 0, 0},
      {"memorizing", 7, [&] { db.CommitElement(7, 3, true); }, 0, 0},
      {"dismissal", 6, [&] { db.DismissElement(6); }, 0, 0},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_FALSE(db.IsInSubsetLearning(c.element)) << c.operation;
    EXPECT_EQ(SubsetLearn.ItemCount, c.items) << c.operation;
    EXPECT_EQ(SubsetLearn.TopicCount, c.topics) << c.operation;
  }
  EXPECT_EQ(Contents(*SubsetLearn.NewElements), (std::vector<std::int32_t>{5}));
}

TEST_F(SubsetLearningTest, NewMaterialOfThePassIsOfferedInSubsetLearning) {
  // The element window learns the pass: the question concerns the pass's new material.
  learning.mode = 3;
  learning.sequence = lsOutstanding;
  WriteQueueFile(subset, {6, 5});
  ASSERT_TRUE(db.CollectSubsetElements(3, "Part", subset));
  EXPECT_EQ(db.NextSubsetRepetition(), 6);
  EXPECT_EQ(learning.sequence, lsNew);

  // With 100 memorized elements the user is asked, naming the pass; No hands out nothing and keeps it.
  learning.sequence = lsOutstanding;
  db.Header.Memorized = 100;
  sink.Clear();
  sink.Answer(mrNo);
  EXPECT_EQ(db.NextSubsetRepetition(), 0);
  EXPECT_EQ(sink.Last(), LearningNeighbours().InterfaceText(39) + "\r\nSubset: Part");
  EXPECT_TRUE(db.IsSubsetLearningActive());

  CollectionSettings.LearningMode = 3;
  ASSERT_TRUE(db.CollectBranchElements(4));
  sink.Answer(mrYes);
  EXPECT_EQ(db.NextSubsetRepetition(), 8);
  std::string title;
  db.GetDisplayTitle(4, title);
  EXPECT_EQ(sink.Last(), LearningNeighbours().InterfaceText(39) + "\r\nBranch: " + title);
  EXPECT_EQ(learning.sequence, lsNew);

  // An empty pass asks nothing.
  for (std::int32_t e : {8, 7, 6, 5}) db.RemoveFromSubsetLearning(e, ElementType::Item);
  sink.Clear();
  EXPECT_EQ(db.AskEnterPending(), mrNo);
  EXPECT_TRUE(sink.Texts().empty());
}
