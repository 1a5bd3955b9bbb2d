#include "foundation/element_history.h"

#include <gtest/gtest.h>

#include <memory>

#include "queue_file_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

using Values = std::vector<std::int32_t>;

Values Entries(const TQueue& q) {
  Values v;
  for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
  return v;
}

class ElementHistoryTest : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(dir.File("coll/info")); }
  TempDir dir;
  ScriptedSink sink;
  std::string base = dir.File("coll");
  std::string file = dir.File("coll/info/history.sub");
};

TEST_F(ElementHistoryTest, BackAndForward) {
  THistory h(base);
  for (int e : {1, 2, 3}) h.Add(e);
  EXPECT_EQ(Entries(h.Back), (Values{3, 2, 1}));
  EXPECT_EQ(ReadValues(file), (Values{3, 2, 1}));

  EXPECT_EQ(h.GoBack(3), 3);
  EXPECT_EQ(Entries(h.Back), (Values{2, 1}));
  EXPECT_EQ(Entries(h.Forward), (Values{3}));
  EXPECT_EQ(h.GoBack(3), 2);
  EXPECT_EQ(Entries(h.Back), (Values{1}));
  EXPECT_EQ(Entries(h.Forward), (Values{2, 3}));
  EXPECT_EQ(h.GoForward(), 2);
  EXPECT_EQ(Entries(h.Back), (Values{2, 1}));
  EXPECT_EQ(Entries(h.Forward), (Values{3}));
  EXPECT_EQ(ReadValues(file), (Values{2, 1}));

  // Adding moves the forward list back first; the new element goes on top of it.
  h.Add(5);
  EXPECT_EQ(Entries(h.Forward), Values{});
  EXPECT_EQ(Entries(h.Back), (Values{5, 3, 2, 1}));
  EXPECT_EQ(ReadValues(file), (Values{5, 3, 2, 1}));
  h.Add(2);  // at most once
  EXPECT_EQ(Entries(h.Back), (Values{2, 5, 3, 1}));
}

TEST_F(ElementHistoryTest, AHistoryThatCannotBeLoadedIsReportedAndNeverSavedOverIt) {
  // A folder where the file should be: the history says so in its own words and lives in memory.
  std::filesystem::create_directories(file);
  {
    THistory h(base);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error creating history queue"});
    h.Add(4);
    h.Add(6);
    EXPECT_EQ(Entries(h.Back), (Values{6, 4}));
  }
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error creating history queue"});
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(ElementHistoryTest, EndsOfTheListsGiveZero) {
  THistory h(base);
  EXPECT_EQ(h.GoForward(), 0);
  EXPECT_EQ(h.GoBack(7), 0);  // nothing back: the shown element waits in the forward list
  EXPECT_EQ(Entries(h.Forward), (Values{7}));
  h.Add(0);  // no element: not recorded
  EXPECT_EQ(Entries(h.Back), (Values{7}));
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ElementHistoryTest, KeepsTheNewestThousandAndSurvivesReopening) {
  Values full;
  for (int e = 1000; e >= 1; --e) full.push_back(e);
  WriteValues(file, full);
  {
    THistory h(base);
    EXPECT_EQ(h.Back.Count(), 1000);
    h.Add(1001);
    EXPECT_EQ(h.Back.Count(), 1000);
    EXPECT_EQ(h.Back.Get(1), 1001);
    EXPECT_EQ(h.Back.Get(1000), 2);  // the oldest one went
    EXPECT_EQ(h.GoBack(1001), 1001);
    EXPECT_EQ(h.GoBack(1001), 1000);  // Forward [1000, 1001]
  }
  // Closing moves the forward list back (its first entry on top) and writes the trimmed list.
  const Values stored = ReadValues(file);
  ASSERT_EQ(stored.size(), 1000u);
  EXPECT_EQ(Values(stored.begin(), stored.begin() + 3), (Values{1000, 1001, 999}));
  EXPECT_EQ(stored.back(), 2);
  THistory again(base);
  EXPECT_EQ(again.Back.Count(), 1000);
  EXPECT_EQ(again.Forward.Count(), 0);
}

// Each element shown rewrites the file at once: a program killed before the close leaves the list as
// shown, with nothing beside the file.
TEST_F(ElementHistoryTest, EachElementShownIsInTheFileAtOnceAndAKilledSessionKeepsIt) {
  Values full;
  for (int e = 1000; e >= 1; --e) full.push_back(e);
  WriteValues(file, full);
  auto killed = std::make_unique<THistory>(base);
  killed->Add(1001);
  killed->Add(500);
  const Values written = ReadValues(file);
  ASSERT_EQ(written.size(), 1000u);
  EXPECT_EQ(Values(written.begin(), written.begin() + 3), (Values{500, 1001, 1000}));
  EXPECT_EQ(written.back(), 2);
  EXPECT_FALSE(Exists(file + ".~log"));
  {
    THistory next(base);
    EXPECT_EQ(Entries(next.Back), written);
  }
  killed.release();  // never closed, as after a kill
}

TEST_F(ElementHistoryTest, FindsAHistoryFileOfOtherCase) {
  std::filesystem::rename(dir.File("coll/info"), dir.File("coll/INFO"));
  WriteValues(dir.File("coll/INFO/History.sub"), {4, 8});
  THistory h(base);
  EXPECT_EQ(Entries(h.Back), (Values{4, 8}));
}

}  // namespace
