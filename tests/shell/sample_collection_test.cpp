// The sample collection: its shipped text and the collection built from it.
#include <gtest/gtest.h>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "foundation/queue.h"
#include "shell/sample_collection.h"
#include "shell/ui/sample_resource.h"
#include "shell_fixture.h"

namespace {

// The total of 30 does not by itself prove ten items in each topic; the loop then checks that no
// article, question or answer is empty, naming the topic that fails.
TEST(SampleContent, ShippedTextHoldsThreeTopicsOfTenItems) {
  const TSampleContent content = ShippedSampleContent();
  ASSERT_EQ(content.Topics.size(), 3u);
  EXPECT_EQ(content.ItemCount(), 30u);
  EXPECT_FALSE(content.Title.empty());
  EXPECT_FALSE(content.Welcome.empty());
  for (const TSampleTopic& t : content.Topics) {
    EXPECT_FALSE(t.Article.empty()) << t.Title;
    for (const TSampleItem& i : t.Items) EXPECT_FALSE(i.Question.empty() || i.Answer.empty()) << t.Title;
  }
}

// In topic One four Q lines leave one item: "lonely" is displaced by the next Q, "orphan" has no
// question waiting, and q2 meets an empty answer. Topic Two covers bare LF endings, lower-case
// markers and a last line with no line ending.
TEST(SampleContent, ParsingDropsUnpairedLinesAndComments) {
  const TSampleContent c = ParseSampleContent(
      "# note\r\nCollection: Root\r\nHello\r\nTopic: One\r\nLine 1\r\n\r\nLine 2\r\nQ: lonely\r\nQ: q1\r\nA: a1\r\n"
      "A: orphan\r\nQ: q2\r\nA:\r\nTopic: Two\nq: q3\na: a3");
  EXPECT_EQ(c.Title, "Root");
  EXPECT_EQ(c.Welcome, "Hello");
  ASSERT_EQ(c.Topics.size(), 2u);
  // The blank line between the two is dropped, and the lines kept are joined with CRLF.
  EXPECT_EQ(c.Topics[0].Article, "Line 1\r\nLine 2");
  // Must stop the test on a wrong count, since the next lines index Items[0].
  ASSERT_EQ(c.Topics[0].Items.size(), 1u);
  EXPECT_EQ(c.Topics[0].Items[0].Question, "q1");
  EXPECT_EQ(c.Topics[0].Items[0].Answer, "a1");
  ASSERT_EQ(c.Topics[1].Items.size(), 1u);
  EXPECT_EQ(c.Topics[1].Items[0].Answer, "a3");
}

using SampleCollectionTest = ShellTest;

TEST_F(SampleCollectionTest, BuiltThroughTheCollectionReadyToLearn) {
  EXPECT_FALSE(SampleCollectionExists());
  TDatabase db;
  SetCollectionObject(&db);
  // Set before the build so that the check below can tell whether the build left the flag as it
  // was.
  db.CreateWithoutAsking = true;
  ASSERT_TRUE(BuildSampleCollection(db, TutorialCollectionPath(), ShippedSampleContent()))
      << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(db.IsOpen);
  EXPECT_TRUE(db.CreateWithoutAsking) << "the start-up flag is the caller's";
  EXPECT_TRUE(SampleCollectionExists());

  std::string path;  // empty: the collection object opens the sample
  db.OpenCollection(path, true);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  // 30 items, 3 topics and one more element make 34; the pending queue holds one fewer.
  EXPECT_EQ(db.ElementCount(), 34);
  EXPECT_EQ(db.Header.Items, 30);
  EXPECT_EQ(db.PendingQueue->Count(), 33);
  std::string title, question, answer;
  // Numbering runs depth first here: element 2 is a topic and element 3 its child item.
  db.GetDisplayTitle(2, title);
  EXPECT_EQ(title, "Capitals of the world");
  EXPECT_TRUE(db.IsTopic(2));
  EXPECT_EQ(db.Parent(3), 2);
  EXPECT_TRUE(db.IsItem(3));
  db.GetQuestionAnswerTexts(3, question, answer);
  EXPECT_EQ(question, "What is the capital of France?");
  EXPECT_EQ(answer, "Paris");
  db.CloseCollection();

  // Built once: a second build leaves what is there.
  ASSERT_TRUE(BuildSampleCollection(db, TutorialCollectionPath(), ShippedSampleContent()));
  db.OpenCollection(path, true);
  // A build that added its content again would raise this count above 34.
  EXPECT_EQ(db.ElementCount(), 34);
  db.CloseCollection();
  // db is a local, so the global pointer to it is cleared before it goes out of scope.
  SetCollectionObject(nullptr);
}

}  // namespace
