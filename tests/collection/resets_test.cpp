// Resets, factors typed by the user, priority steps and delays on a collection with its queues.
#include <cmath>
#include <filesystem>

#include "collection/algorithm_optimization_record.h"
#include "collection/history.h"
#include "learning_queues_fixture.h"

namespace fs = std::filesystem;

class ResetsTest : public LearningTest {
protected:
  void SetUp() override {
    LearningTest::SetUp();
    Build(8);
    SetToday(10);
  }
};

TEST_F(ResetsTest, TypedFactorsAreCorrectedAndReported) {
  const struct {
    const char* text;
    std::uint16_t stored;
    const char* message;
  } aFactors[] = {{"1", 1010, ""},
                  {"2.5", 2500, ""},
                  {"5", 5000, "Wrong A-Factor: 5\r\nChanged to: 5"},
                  {"7", 2000, "Wrong A-Factor: 7\r\nChanged to: 2"},
                  {"x", 1010, "Wrong A-Factor: x\r\nChanged to: 1.01"}};
  for (const auto& c : aFactors) {
    sink.Clear();
    SetAFactorText(db, 2, c.text);
    EXPECT_EQ(Record(2).AFactor, c.stored) << c.text;
    EXPECT_EQ(sink.Last(), c.message) << c.text;
  }
  const struct {
    const char* text;
    std::uint8_t stored;
    const char* message;
  } indices[] = {{"2", 3, "Wrong forgetting index: 2\r\nChanged to: 3"},
                 {"0", 0, ""},
                 {"12", 12, ""},
                 {"25", 20, "Wrong forgetting index: 25\r\nChanged to: 20"},
                 {"none", 0, ""}};
  for (const auto& c : indices) {
    sink.Clear();
    SetForgettingIndexText(db, 3, c.text);
    EXPECT_EQ(Record(3).ForgettingIndex, c.stored) << c.text;
    EXPECT_EQ(sink.Last(), c.message) << c.text;
  }
}

TEST_F(ResetsTest, PriorityStepsFollowOneRulePerCase) {
  // Set while pending; memorizing then counts the records as they are.
  auto set = [&](std::int32_t e, std::uint8_t fi, std::uint16_t a) {
    TElementInfo r = Record(e);
    r.ForgettingIndex = fi;
    r.AFactor = a;
    db.WriteElementInfo(e, r);
  };
  set(2, 3, 2500);
  set(3, 0, 1010);
  set(4, 0, 2000);
  MakeMemorized(2, ElementType::Item, 5, 10);
  MakeMemorized(3, ElementType::Topic, 5, 10);
  MakeMemorized(4, ElementType::Topic, 5, 10);
  const double before = GetPriority(2);
  db.SetPriority(2, std::int8_t{+1});  // already at the lowest forgetting index
  EXPECT_EQ(Record(2).ForgettingIndex, 3);
  EXPECT_DOUBLE_EQ(GetPriority(2), before);
  db.SetPriority(3, std::int8_t{-1});
  EXPECT_EQ(Record(3).AFactor, 1011);
  db.SetPriority(4, std::int8_t{+1});
  EXPECT_EQ(Record(4).AFactor, 1980);
  db.SetPriority(4, std::int8_t{-1});
  EXPECT_EQ(Record(4).AFactor, 2000);
  // The default forgetting index is stored as 0.
  db.SetForgettingIndex(2, 0);
  db.SetPriority(2, std::int8_t{-1});
  EXPECT_EQ(Record(2).ForgettingIndex, db.Header.DefaultForgettingIndex + 1);
  db.SetPriority(2, std::int8_t{+1});
  EXPECT_EQ(Record(2).ForgettingIndex, 0);
  ExpectConsistent();
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST_F(ResetsTest, DelaysOfOptimalIntervalsAreZero) {
  MakeMemorized(3, ElementType::Topic, 5, 10);
  TElementInfo topic = Record(3);
  topic.AFactor = topic.UFactor = 3000;
  std::int32_t delay = -1;
  double recall = -1;
  EXPECT_DOUBLE_EQ(db.GetDelay(topic, delay, recall), 1.0);
  EXPECT_EQ(delay, 0);

  MakeMemorized(2, ElementType::Item, 5, 10, 3);
  TElementInfo item = Record(2);
  item.AFactor = 2500;
  item.UFactor = db.OptimizationRecord->OF(AFactorCategory(kItemsKind, 2.5), 3);
  EXPECT_DOUBLE_EQ(db.GetDelay(item, delay, recall), 1.0);
  EXPECT_EQ(delay, 0);
  EXPECT_DOUBLE_EQ(recall, 0.9);
  item.UFactor *= 2;
  EXPECT_DOUBLE_EQ(db.GetDelay(item, delay, recall), 2.0);
  EXPECT_EQ(delay, 5);  // half of the 10-day interval lies beyond the optimal one
  // Not memorized: ratio 1, nothing computed.
  EXPECT_DOUBLE_EQ(db.GetDelay(Record(5), delay, recall), 1.0);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(recall, 0);
}

// An item after its first interval stands against the first-interval column, whose rows count lapses
// (lapse 0 in row 1; 19 and more in row 20), whatever its A-Factor: an item memorized at the optimal
// first interval has no delay, and a longer one the days beyond it.
TEST_F(ResetsTest, FirstIntervalsStandAgainstTheFirstIntervalOfTheirLapses) {
  MakeMemorized(2, ElementType::Item, 5, 3);
  struct Case {
    int lapses, aFactor, uFactor, interval;
    double ratio;
    int days;
  };
  const Case cases[] = {
      {0, 3000, 2484, 3, 1.0, 0},         // the default first interval, e^0.91 days
      {2, 3000, 2217, 3, 1.0, 0},         // e^(0.91 - 2 x 0.057)
      {25, 1200, 841, 1, 1.0, 0},         // e^(0.91 - 19 x 0.057)
      {0, 3000, 3000, 3, 3000 / 2484.0, 1},  // rounded up to 3 days: half a day beyond
      {0, 2500, 5000, 5, 5000 / 2484.0, 3},  // a first interval of 5 days drawn from the priority
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lapses);
    TElementInfo item = Record(2);
    item.Lapses = std::uint8_t(c.lapses);
    item.AFactor = std::uint16_t(c.aFactor);
    item.UFactor = std::uint16_t(c.uFactor);
    item.Interval = std::uint16_t(c.interval);
    std::int32_t delay = -1;
    double recall = -1;
    EXPECT_DOUBLE_EQ(db.GetDelay(item, delay, recall), c.ratio);
    EXPECT_EQ(delay, c.days);
    EXPECT_DOUBLE_EQ(recall, std::pow(0.9, c.ratio));
  }
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// A topic without an A-Factor has no ratio, and a ratio of 0 no delay: each a division by zero that
// reaches the caller (the sort by delay reports it), never a ratio of 1 or a delay of 0.
TEST_F(ResetsTest, DelaysWithoutARatioAreDivisionsByZero) {
  MakeMemorized(3, ElementType::Topic, 5, 10);
  TElementInfo topic = Record(3);
  std::int32_t delay = 0;
  double recall = 0;
  for (const auto& [aFactor, uFactor] : {std::pair{0, 3000}, std::pair{0, 0}, std::pair{3000, 0}}) {
    topic.AFactor = std::uint16_t(aFactor);
    topic.UFactor = std::uint16_t(uFactor);
    EXPECT_THROW(db.GetDelay(topic, delay, recall), std::domain_error) << aFactor << " " << uFactor;
  }
  db.WriteElementInfo(3, topic);
  TQueue set, keys;
  set.Add(3, true);
  EXPECT_THROW(db.GetSortKeys(set, keys, 12), std::domain_error);
}

TEST_F(ResetsTest, ResettingTheCollectionRestartsLearning) {
  for (std::int32_t e : {2, 3, 4}) ASSERT_TRUE(db.CommitElement(e, 4, false));
  fs::create_directories(base + "/stats");
  WriteBytes(base + "/stats/burden.dat", {1, 2, 3});
  ASSERT_GT(db.Header.Memorized, 0);
  db.ResetCollection();
  for (std::int32_t e = 1; e <= 8; ++e) {
    const TElementInfo r = Record(e);
    EXPECT_NE(r.Status, ElementStatus::Memorized) << e;
    EXPECT_EQ(r.RepHist, 0) << e;
    EXPECT_EQ(r.FirstGrade, 8) << e;
    if (r.Type == ElementType::Item) { EXPECT_EQ(r.AFactor, 3000) << e; }
  }
  EXPECT_EQ(db.Header.Memorized, 0);
  EXPECT_EQ(db.Header.TotalRepetitions, 0);
  EXPECT_EQ(db.Header.LastDay, 1);
  EXPECT_EQ(db.Header.ItemBurden, 0);
  EXPECT_FALSE(fs::exists(base + "/stats"));
  EXPECT_FALSE(fs::exists(Info("RepetitionHist.dat")) && fs::file_size(Info("RepetitionHist.dat")) > 0);
  ExpectConsistent();
  // The learning model is back at its defaults, on disk too, without a word about its memory.
  TOptimizationRecord defaults;
  CreateOptimizationRecord(defaults);
  std::vector<std::uint8_t> bytes(kOptimizationRecordSize);
  EncodeOptimizationRecord(defaults, std::span<std::uint8_t, kOptimizationRecordSize>(bytes.data(), bytes.size()));
  EXPECT_EQ(FileBytes(Info("kr8opt.dat")), bytes);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}
