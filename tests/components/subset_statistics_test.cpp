// The statistics of an element set: what each element adds, and the report against the collection.
#include <gtest/gtest.h>

#include <string>

#include "collection/database.h"
#include "collection/history.h"
#include "components/component_data.h"
#include "components/subset_statistics.h"
#include "open_collection_test.h"
#include "registries/registry.h"

namespace {

// Builds a small collection element by element and gathers the statistics of just those elements.
// The header totals are set by hand, so the collection can be larger than the set it is compared
// with.
class SubsetStatisticsTest : public OpenCollectionTest {
protected:
  SubsetStatisticsTest() : OpenCollectionTest("Stats") {}
  void SetUp() override {
    OpenCollectionTest::SetUp();
    // The settings outlive a single test and the first test changes the decimal separator, so each
    // test starts from the defaults.
    FormatSettings() = TFormatSettings();
    ASSERT_TRUE(TryEncodeDate(2026, 12, 12, today));
  }
  // A new element with the record's learning fields; grades make its history (repetition k of each).
  std::int32_t Element(ElementType type, ElementStatus status, int interval, int repetitions, int aFactor,
                       int postpones, int forgettingIndex, std::initializer_list<std::pair<int, int>> history = {}) {
    const std::int32_t n = db.AddElement(0, 1, type, 2);
    TElementInfo r;
    db.ReadElementInfo(n, r);
    // The record is read first so that fields not set here keep what AddElement gave them. The
    // casts cut silently: repetitions, postpones and forgetting index must stay within 255. The
    // A-Factor is in thousandths, 2500 for 2.5.
    r.Status = status;
    r.Interval = std::uint16_t(interval);
    r.Repetitions = std::uint8_t(repetitions);
    r.AFactor = std::uint16_t(aFactor);
    r.Postpones = std::uint8_t(postpones);
    r.ForgettingIndex = std::uint8_t(forgettingIndex);
    // The same link goes through each AddHistoryRecord call, and its last value becomes RepHist,
    // the record's way into its history. Days advance by 3 from 1, so three grades fall on days 4,
    // 7 and 10.
    std::int32_t link = 0;
    int day = 1;
    for (const auto& [reps, grade] : history) {
      day += 3;
      AddHistoryRecord(db, n, reps, 0, 3, day, 0, grade, 2.5, 10, 1.5, link);
    }
    r.RepHist = link;
    r.LastRepetition = std::int16_t(day);  // the record's state is the last repetition of the history
    r.UFactor = 1500;
    db.WriteElementInfo(n, r);
    elements.push_back(n);
    return n;
  }
  // Reads each record back from the database, so Element must have written it before. TextSizes
  // has to be set ahead of the loop, because the accumulator works on this same struct element by
  // element.
  TSubsetStatistics Collect(bool textSizes) {
    TSubsetStatistics s;
    s.TextSizes = textSizes;
    for (std::int32_t n : elements) {
      TElementInfo r;
      db.ReadElementInfo(n, r);
      AccumulateSubsetStatistics(db, n, r, s);
    }
    return s;
  }
  void Header(int total, int items, int memorized, double itemBurden, double topicBurden) {
    db.Header.Total = total;
    db.Header.Items = items;
    db.Header.Memorized = memorized;
    db.Header.ItemBurden = itemBurden;
    db.Header.TopicBurden = topicBurden;
    // Used for an element whose own forgetting index is 0.
    db.Header.DefaultForgettingIndex = 10;
  }

  TDateTime today = 0;
  std::vector<std::int32_t> elements;
};

TEST_F(SubsetStatisticsTest, TheReportComparesTheSetWithTheCollection) {
  const std::int32_t first = Element(ElementType::Item, ElementStatus::Memorized, 10, 3, 2500, 2, 0, {{1, 4}, {2, 5}, {3, 2}});
  Element(ElementType::Item, ElementStatus::Memorized, 4, 1, 3000, 0, 20, {{1, 3}});
  Element(ElementType::Topic, ElementStatus::Memorized, 20, 2, 1500, 5, 0);
  Element(ElementType::Task, ElementStatus::Pending, 0, 0, 1500, 0, 0);
  Element(ElementType::Item, ElementStatus::Dismissed, 0, 0, 2500, 1, 0);
  // Adds nothing: the report counts 5 elements, not 6, and the 9 postpones are in no total.
  Element(ElementType::Item, ElementStatus::Deleted, 50, 9, 2500, 9, 0);
  TComponentData set(&db);
  set.ElementNo = first;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetTextItem(1, db.TextRegistry->AddText("Hello world"), false);
  set.Save(first);
  // Of 10 elements 6 are items, which leaves 4 to compare the one topic with: 25%.
  Header(10, 6, 5, 0.5, 0.25);

  // Item averages include the dismissed item: intervals (10 + 4 + 0) / 3 = 4.667. Burden sums 1 /
  // interval of the memorized: 1/10 + 1/4 = 0.35, which is 70% of 0.5. The requested index is the
  // mean of the default 10 and 20. Of the grades 4, 5, 2 and 3 only the 2 counts as forgotten,
  // hence 25%; first repetitions have 4 and 3, last ones 2 and 3. Retention agrees with 0.25 /
  // -ln(0.75) = 0.869.
  const std::string common =
      "SUBSET STATISTICS (Dec 12, 2026)\r\n" + db.BasePath +
      "\r\n\r\n"
      "Elements: 5\r\nItems: 3\r\nTopics: 1\r\nTasks: 1\r\nMemorized: 3\r\nPending: 1\r\nDismissed: 1\r\n\r\n"
      "Items: 50.00% of all items\r\nTopics: 25.00% of all topics\r\nMemorized: 60.00% of all memorized\r\n"
      "Burden: 0.4 elements/day (53.33%)\r\nItem Burden: 0.35 items/day (70%)\r\nTopic Burden: 0.05 topic/day (20%)\r\n"
      "Item Repetitions: 1.333\r\nTopic Repetitions: 2\r\nItem Interval: 4.667\r\nTopic Interval: 20\r\n"
      "Item A-Factor: 2.667\r\nTopic A-Factor: 1.5\r\nAverage item postpones: 1\r\nAverage topic postpones: 5\r\n"
      "Total postpones: 3 + 5\r\n\r\n"
      "Requested forgetting index: 15%\r\nMeasured forgetting index: 25%\r\nFirst repetition f. index: 0%\r\n"
      "Last repetition f. index: 50%\r\nForgetting index cases: 4\r\nRETENTION: 86.9%";
  EXPECT_EQ(SubsetStatisticsReport(db, Collect(false), today), common);
  EXPECT_EQ(SubsetStatisticsReport(db, Collect(true), today),
            common + "\r\n\r\nItem text size: 11 bytes\r\nTopic text size: 0 bytes\r\nTotal text size: 11 bytes");

  // The user's decimal separator in patterns, a point where two decimals are fixed.
  FormatSettings().DecimalSeparator = ",";
  const std::string comma = SubsetStatisticsReport(db, Collect(false), today);
  EXPECT_NE(comma.find("Items: 50.00% of all items"), std::string::npos);
  EXPECT_NE(comma.find("Item Repetitions: 1,333"), std::string::npos);
  EXPECT_NE(comma.find("RETENTION: 86,9%"), std::string::npos);
  FormatSettings() = TFormatSettings();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// An average over no elements prints a dash, while one over topics that hold zeros prints 0. Tasks
// and Dismissed lose their lines when their count is zero, but Items and Memorized keep theirs.
TEST_F(SubsetStatisticsTest, EdgesOfEmptyCounts) {
  // Topics only, in a collection without memorized elements and without burden.
  Element(ElementType::Topic, ElementStatus::Pending, 0, 0, 1500, 4, 0);
  Element(ElementType::Topic, ElementStatus::Pending, 0, 0, 1500, 0, 0);
  // With nothing to divide by, items give "none", memorized gives 100% and the burdens drop their
  // percentage.
  Header(2, 0, 0, 0, 0);
  const std::string report = SubsetStatisticsReport(db, Collect(false), today);
  const std::string expected =
      "SUBSET STATISTICS (Dec 12, 2026)\r\n" + db.BasePath +
      "\r\n\r\n"
      "Elements: 2\r\nItems: 0\r\nTopics: 2\r\nMemorized: 0\r\nPending: 2\r\n\r\n"
      "Items: none\r\nTopics: 100.00% of all topics\r\nMemorized: 100.00% of all memorized\r\n"
      "Burden: 0 elements/day\r\nItem Burden: 0 items/day\r\nTopic Burden: 0 topic/day\r\n"
      "Item Repetitions: -\r\nTopic Repetitions: 0\r\nItem Interval: -\r\nTopic Interval: 0\r\n"
      "Item A-Factor: -\r\nTopic A-Factor: 1.5\r\nAverage topic postpones: 2\r\n"
      "Total postpones: 0 + 4\r\n\r\n"
      "Requested forgetting index: -\r\nMeasured forgetting index: -\r\nFirst repetition f. index: -\r\n"
      "Last repetition f. index: -\r\nForgetting index cases: 0\r\nRETENTION: -";
  EXPECT_EQ(report, expected);

  // A collection of items only has no topics to compare with.
  Header(6, 6, 1, 1, 0);
  // The set still holds two topics, but 6 - 6 leaves none in the collection. The line breaks in
  // the pattern make it match a whole line.
  EXPECT_NE(SubsetStatisticsReport(db, Collect(false), today).find("\r\nTopics: none\r\n"), std::string::npos);
}

}  // namespace
