/*
 * Runs UpdateUseStatistics against a temporary collection and reads back the per-key files it
 * leaves under stats, where position d holds the value of day d. Each test sets the header,
 * counters or neighbouring files first, runs the update, then compares whole files, so an extra or
 * missing day shows up as well as a wrong number. Messages and questions land in sink, and answers
 * have to be queued there before the call that asks. The last test calls the gap filling directly
 * on a queue.
 */
#include <filesystem>

#include "collection/use_statistics.h"
#include "foundation/queue.h"
#include "learning_statistics_fixture.h"
#include "platform/ini.h"
#include "platform/records.h"

namespace {

class UseStatsTest : public StatisticsTest {
protected:
  void SetUp() override {
    StatisticsTest::SetUp();
    // Set after the base SetUp, because the path is built from db.BasePath.
    db.Settings = std::make_unique<TIniFile>(db.BasePath + "/collection.ini");
  }

  std::string StatsFile(const std::string& key) const { return db.BasePath + "/stats/" + key + ".dat"; }
  // The file's values: raw little-endian signed 32-bit numbers, day d at position d.
  std::vector<std::int32_t> Values(const std::string& key) const {
    const auto bytes = FileBytes(StatsFile(key));
    EXPECT_EQ(bytes.size() % 4, 0u) << key;
    // A wrong length is reported but does not stop the test: the loop below reads whole values and
    // leaves a tail of one to three bytes unread.
    TByteReader in(bytes.data(), bytes.size());
    std::vector<std::int32_t> values;
    while (in.Remaining() >= 4) values.push_back(in.I32());
    return values;
  }
  void WriteValues(const std::string& key, const std::vector<std::int32_t>& values) {
    std::filesystem::create_directories(db.BasePath + "/stats");
    std::vector<std::uint8_t> bytes;
    TByteWriter out(bytes);
    for (auto v : values) out.I32(v);
    WriteBytes(StatsFile(key), bytes);
  }
  // The day's counters as learning leaves them in the collection (the settings file gets them later).
  void SetDayCounters(double repTime) { db.DayRepTime = repTime; }
};

// All three updates fall on the same day, so each file must end with exactly one value. Total goes
// 5, 7, 7 and keeps 5; memorized goes 4, 6, 2 and keeps 6; burden goes 1.25, 2.5, 0.5 and ends as
// 0.5 x 1000 = 500.
TEST_F(UseStatsTest, ThreeOpeningsOnOneDayFollowEachKeysRule) {
  db.Header.Total = 5;
  db.Header.Items = 3;
  db.Header.Memorized = 4;
  db.Header.ItemBurden = 1.25;
  stats.useTime = 5;
  UpdateUseStatistics(db);
  db.Header.Total = 7;
  db.Header.Memorized = 6;
  db.Header.ItemBurden = 2.5;
  UpdateUseStatistics(db);
  db.Header.Memorized = 2;
  db.Header.ItemBurden = 0.5;
  UpdateUseStatistics(db);
  EXPECT_EQ(Values("total"), std::vector<std::int32_t>{5});       // the first non-zero value stays
  EXPECT_EQ(Values("memorized"), std::vector<std::int32_t>{6});   // the day's maximum
  EXPECT_EQ(Values("burden"), std::vector<std::int32_t>{500});    // stored anew
  EXPECT_EQ(Values("itemburden"), std::vector<std::int32_t>{500});
  EXPECT_EQ(Values("topicburden"), std::vector<std::int32_t>{0});
  // Retention is stored times 10000, so -100 stands for -0.01, the value of a day without graded
  // repetitions.
  EXPECT_EQ(Values("retention"), std::vector<std::int32_t>{-100});  // no graded repetition today
  EXPECT_EQ(Values("itemprioritymissed"), std::vector<std::int32_t>{10000000});
  ASSERT_EQ(stats.recreated.size(), 1u);  // "time.dat" was missing once
  EXPECT_EQ(stats.recreated[0], StatsFile("time"));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Opens on day 1 and again on day 6. Levels such as fi, burden, total and retention carry the day
// 1 value through days 2 to 5, while amounts of a single day such as time and itemreps get zeros
// there, since nothing was done on those days.
TEST_F(UseStatsTest, DaysWithoutOpeningAreFilledOnlyForFilledKeys) {
  db.Header.MeasuredFI = 10;
  db.Header.Total = 5;
  db.Header.ItemBurden = 0.5;
  db.Header.Memorized = 2;
  stats.useTime = 30.4;
  // Retention, graded repetitions, all repetitions: 0.9 is stored as 9000, 10 as itemreps, and 12
  // - 10 = 2 as topicreps. On day 6 the difference is 2 - 2 = 0, so topicreps keeps its single
  // value.
  stats.retention_[1] = {0.9, 10, 12};
  stats.retention_[6] = {0.5, 2, 2};
  WriteBytes(WorkloadPath(), std::vector<std::uint8_t>(8 * 6, 0));
  // Counted in days and stored times 144000: 0.01 becomes 1440 and 0.02 becomes 2880.
  SetDayCounters(0.01);
  UpdateUseStatistics(db);
  SetToday(6);
  SetDayCounters(0.02);
  UpdateUseStatistics(db);

  struct Case {
    const char* key;
    std::vector<std::int32_t> values;
  } cases[] = {
      {"fi", {10000, 10000, 10000, 10000, 10000, 10000}},
      {"time", {30, 0, 0, 0, 0, 30}},
      {"reptime", {1440, 0, 0, 0, 0, 2880}},
      {"retention", {9000, 9000, 9000, 9000, 9000, 5000}},
      {"itemreps", {10, 0, 0, 0, 0, 2}},
      {"topicreps", {2}},
      {"burden", {500, 500, 500, 500, 500, 500}},
      {"memorized", {2, 2, 2, 2, 2, 2}},
      {"total", {5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(Values(c.key), c.values) << c.key;
  // Nothing to store makes no file.
  EXPECT_FALSE(std::filesystem::exists(StatsFile("outstanding")));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The counts are 16-bit little-endian, so bytes 0 and 2 are the low halves of the two fields;
// outstanding is their sum, 3 + 2 = 5.
TEST_F(UseStatsTest, TodaysWorkloadGivesTheOutstandingCounts) {
  std::vector<std::uint8_t> bytes(8, 0);
  bytes[0] = 3;  // items
  bytes[2] = 2;  // others
  WriteBytes(WorkloadPath(), bytes);
  UpdateUseStatistics(db);
  EXPECT_EQ(Values("outstanding"), std::vector<std::int32_t>{5});
  EXPECT_EQ(Values("itemoutstanding"), std::vector<std::int32_t>{3});
}

TEST_F(UseStatsTest, FutureValuesAreCutAfterOneQuestionPerRun) {
  SetToday(2);
  // Today is day 2, so five values reach day 5, 2024-03-14, the date named in the question. Both
  // this file and itemtotal run ahead, yet one answer is queued: the first yes sets
  // FutureStatisticsConfirmed, and the second file is cut without asking.
  WriteValues("total", {1, 2, 3, 4, 5});
  WriteValues("itemtotal", {1, 2, 3, 4, 5});
  WriteValues("memorized", {1, 2, 3});  // tomorrow only: no question
  db.Header.Total = 9;
  db.Header.Items = 9;
  db.Header.Memorized = 1;
  sink.Answer(mrYes);
  UpdateUseStatistics(db);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{
                              "This collection has already been opened with a later date!\r\n"
                              "Do you want to delete use statistics from future dates?\r\n"
                              "Collection: Coll\r\nToday: 2024-03-11 (Mon)\r\nOpened on: 2024-03-14 (Thu)"});
  EXPECT_TRUE(FutureStatisticsConfirmed);
  // Today's 2 survives because it is not zero, so the header's 9 is not stored.
  EXPECT_EQ(Values("total"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(Values("itemtotal"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(Values("memorized"), (std::vector<std::int32_t>{1, 2, 3}));
}

// No and Cancel both count as declining. The flag stays false, so the second key asks again.
// Today's value is still written: the zero on day 2 becomes 8, and days 3 and 4 stay.
TEST_F(UseStatsTest, DeclinedFutureQuestionKeepsTheFileAndAsksAgain) {
  SetToday(2);
  WriteValues("total", {1, 0, 3, 4});
  WriteValues("itemtotal", {1, 0, 3, 4});
  sink.Answer(mrNo);
  sink.Answer(mrCancel);
  StoreStatistic(db, "total", 8, true, srFirstNonZero);
  StoreStatistic(db, "itemtotal", 8, true, srFirstNonZero);
  EXPECT_EQ(sink.shown.size(), 2u);
  EXPECT_FALSE(FutureStatisticsConfirmed);
  EXPECT_EQ(Values("total"), (std::vector<std::int32_t>{1, 8, 3, 4}));
}

// 3e6 x 1000 = 3e9 exceeds 2147483647. The update ends in one message instead of a wrapped number,
// and no burden file is created.
TEST_F(UseStatsTest, ValueOutsideThirtyTwoBitsFailsTheUpdate) {
  db.Header.ItemBurden = 3e6;  // x 1000 is beyond the signed 32-bit range
  UpdateUseStatistics(db);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot update use statistics"});
  EXPECT_FALSE(std::filesystem::exists(StatsFile("burden")));

  struct Case {
    double value;
    std::int32_t stored;
  } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2147483647.0, 2147483647}};
  for (const Case& c : rounding) EXPECT_EQ(StatisticValue(c.value), c.stored) << c.value;
  // 2147483648.5 lies beyond the largest 32-bit value even after rounding, so it must throw.
  EXPECT_THROW(StatisticValue(2147483647.5 + 1), std::out_of_range);
}

// A tiny but real priority must stay distinguishable from none: it is raised to 1, while an exact
// 0 makes no file.
TEST_F(UseStatsTest, MissedPriorityThatRoundsToZeroIsStoredAsOne) {
  db.BestItemPriority = 0.000001;
  db.BestTopicPriority = 0;
  UpdateUseStatistics(db);
  EXPECT_EQ(Values("itemprioritymissed"), std::vector<std::int32_t>{1});
  EXPECT_FALSE(std::filesystem::exists(StatsFile("topicprioritymissed")));
}

TEST_F(UseStatsTest, TodaysRetentionComesFromTheRetentionFile) {
  SetStatisticsNeighbours(nullptr);  // the collection's own retention records
  std::vector<std::uint8_t> bytes;
  TByteWriter out(bytes);
  for (std::uint16_t v : {2, 0, 3, 0, 1, 0}) out.U16(v);  // new items, grades 5, 4, 3, 0..2, no grade
  WriteBytes(db.BasePath + "/info/Ret.dat", bytes);
  WriteBytes(db.BasePath + "/info/BackRet.dat", {});
  UpdateUseStatistics(db);
  // Three passing grades out of 3 + 1 graded give 0.75, stored as 7500.
  EXPECT_EQ(Values("retention"), std::vector<std::int32_t>{7500});
  EXPECT_EQ(Values("itemreps"), std::vector<std::int32_t>{4});
  EXPECT_EQ(Values("topicreps"), std::vector<std::int32_t>{2});
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(UseStatsTest, FillingGaps) {
  struct Case {
    std::vector<std::int32_t> before;
    std::int32_t day;
    std::vector<std::int32_t> after;
  } cases[] = {
      {{4, 0, 0, 0, 9}, 5, {4, 4, 4, 4, 9}},
      {{0, 7, 0, 0, 9}, 5, {0, 7, 7, 7, 9}},
      {{0, 0, 0, 0, 9}, 5, {0, 0, 0, 0, 9}},  // nothing recorded before
      {{3, 9}, 2, {3, 9}},                    // no gap
  };
  // Zeros just before the given day take the nearest earlier non-zero value. In the second case 7
  // fills days 3 and 4, but day 1 stays 0 because nothing precedes it.
  for (const Case& c : cases) {
    TQueue queue;
    for (auto v : c.before) queue.Add(v, true);
    FillStatisticGaps(db, queue, c.day);
    std::vector<std::int32_t> after;
    // Queue positions count from 1, like the days.
    for (std::int32_t k = 1; k <= queue.Count(); ++k) after.push_back(queue.Get(k));
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
