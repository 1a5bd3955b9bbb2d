// The collection's timelines: learning acts becoming learning blocks, loading and closing, and the
// past use-time statistics.
#include "collection/timeline_services.h"

#include "plan_sleep/sleep_files.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/database.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/scripted_sink.h"
#include "support/write_trap.h"
#include "support/temp_dir.h"

namespace {

class TFixedClock : public IClock {
public:
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return 0; }
  TDateTime now = 0;
};

constexpr int D = 9000;  // 2024-08-22: times keep the float's 84 seconds
constexpr double kTolerance = 90.0 / 86400;

// Date-time of day d at h:m, and the timeline time of the same moment.
TDateTime At(int d, int h, int m) { return DayToDate(d) + (h * 60 + m) / 1440.0; }
double T(int d, int h, int m) { return d + (h * 60 + m) / 1440.0; }

class TimelineServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock.now = At(D, 12, 0);
    SetClock(&clock);
    SetProgramFolderForTests(dir.File("program"));
    db.BasePath = dir.File("collection");
    std::filesystem::create_directories(db.BasePath);
    inPlace.emplace(&db);
    TimelineArgument.clear();
    LoadTimelines();
  }
  void TearDown() override {
    LearningTimeline.reset();
    SleepTimeline.reset();
    inPlace.reset();
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }

  const TSleepDay& Day(int d) const { return LearningTimeline->Days[std::size_t(d - 1)]; }

  void ExpectBlock(const TTimeBlock& b, double start, double end) {
    EXPECT_NEAR(b.Start, start, kTolerance);
    EXPECT_NEAR(b.End, end, kTolerance);
  }

  TempDir dir;
  TFixedClock clock;
  ScriptedSink sink;
  TDatabase db;
  std::optional<TCollectionObjectScope> inPlace;
};

TEST_F(TimelineServicesTest, ActsCloseTogetherMakeOneBlock) {
  RegisterTimelineActivity(At(D, 10, 0));
  RegisterTimelineActivity(At(D, 10, 10));
  RegisterTimelineActivity(At(D, 10, 30));  // 20 minutes later: a new period
  ASSERT_EQ(Day(D).size(), 1u);
  ExpectBlock(Day(D)[0], T(D, 9, 57), T(D, 10, 10));
  ExpectBlock(OpenBlock, T(D, 10, 27), T(D, 10, 33));
  FlushOpenLearningBlock();
  ASSERT_EQ(Day(D).size(), 2u);
  ExpectBlock(Day(D)[1], T(D, 10, 27), T(D, 10, 33));
  EXPECT_EQ(Day(D)[1].NaturalAwakening, 0);
  EXPECT_EQ(OpenBlock.Start, -1.0f);
  EXPECT_TRUE(LearningTimeline->Modified);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(TimelineServicesTest, ActsNearTheOpenBlockWidenIt) {
  RegisterTimelineActivity(At(D, 10, 0));
  RegisterTimelineActivity(At(D, 10, 5));
  ExpectBlock(OpenBlock, T(D, 9, 57), T(D, 10, 5));
  RegisterTimelineActivity(At(D, 9, 50));
  ExpectBlock(OpenBlock, T(D, 9, 50), T(D, 10, 5));
  EXPECT_TRUE(Day(D).empty());
}

TEST_F(TimelineServicesTest, ANewPeriodContinuesANearbyBlock) {
  RegisterTimelineActivity(At(D, 10, 0));
  FlushOpenLearningBlock();
  RegisterTimelineActivity(At(D, 10, 12));
  ExpectBlock(OpenBlock, T(D, 9, 57), T(D, 10, 15));
  FlushOpenLearningBlock();
  ASSERT_EQ(Day(D).size(), 1u);
  ExpectBlock(Day(D)[0], T(D, 9, 57), T(D, 10, 15));
}

TEST_F(TimelineServicesTest, AnActJustAfterMidnightIsFiledAndSavedUnderThePreviousDay) {
  // The timeline starts today: the block that begins before midnight must not fall before its first day.
  EXPECT_EQ(LearningTimeline->FirstDay, D);
  RegisterTimelineActivity(At(D, 0, 1));
  CloseTimelines();
  EXPECT_EQ(LearningTimeline, nullptr);
  LoadTimelines();
  ASSERT_GE(LearningTimeline->DayCount(), D - 1);
  ASSERT_EQ(Day(D - 1).size(), 1u);
  ExpectBlock(Day(D - 1)[0], T(D - 1, 23, 58), T(D, 0, 4));
}

TEST_F(TimelineServicesTest, ABlockThatNowStartsADayEarlierMovesToThatDay) {
  LearningTimeline->AddBlock(D, T(D, 0, 5), T(D, 0, 30));
  RegisterTimelineActivity(At(D, 0, 1));
  FlushOpenLearningBlock();
  EXPECT_TRUE(Day(D).empty());
  ASSERT_EQ(Day(D - 1).size(), 1u);
  ExpectBlock(Day(D - 1)[0], T(D - 1, 23, 58), T(D, 0, 30));
}

TEST_F(TimelineServicesTest, DaysGrowAndShrinkWithTheActs) {
  RegisterTimelineActivity(At(D + 5, 10, 0));
  EXPECT_EQ(LearningTimeline->DayCount(), D + 5);
  RegisterTimelineActivity(At(D - 30, 10, 0));
  EXPECT_EQ(LearningTimeline->FirstDay, D - 30);
  // Before 2000: nothing.
  RegisterTimelineActivity(TimelineOrigin - 3);
  EXPECT_EQ(LearningTimeline->FirstDay, D - 30);
  // No collection: nothing, and no message.
  LearningTimeline.reset();
  RegisterTimelineActivity(At(D, 10, 0));
  FlushOpenLearningBlock();
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(TimelineServicesTest, TimelinePathsAndSavingOnClose) {
  EXPECT_EQ(SleepTimelinePath, JoinPath(dir.File("program"), "sleep/sleep.tim"));
  EXPECT_EQ(LearningTimelinePath, JoinPath(db.BasePath, "stats/time.tim"));
  RegisterTimelineActivity(At(D, 10, 0));
  CloseTimelines();
  EXPECT_EQ(std::filesystem::file_size(LearningTimelinePath), 12u);
  EXPECT_FALSE(std::filesystem::exists(SleepTimelinePath));  // not modified, not written
  EXPECT_EQ(SleepTimeline, nullptr);

  TimelineArgument = dir.File("My.TIM");
  LoadTimelines();
  EXPECT_EQ(SleepTimelinePath, dir.File("My.TIM"));
  SleepTimeline->AddBlock(D, T(D, 1, 0), T(D, 7, 0));
  CloseTimelines();
  EXPECT_EQ(std::filesystem::file_size(dir.File("My.TIM")), 12u);
  EXPECT_TRUE(sink.shown.empty());
}

// The use statistics ask for today's use time before the timelines close: the learning period under way
// counts, and a later act still continues it as one block.
TEST_F(TimelineServicesTest, TodaysUseTimeCountsTheLearningPeriodUnderWay) {
  clock.now = At(D, 10, 9);
  RegisterTimelineActivity(At(D, 10, 0));
  RegisterTimelineActivity(At(D, 10, 8));  // one open block 09:57-10:08: 11 minutes, 8.5 of use
  EXPECT_NEAR(GetTodayUseTime(), 8.5, 2 * kTolerance * 1440);
  RegisterTimelineActivity(At(D, 10, 12));
  CloseTimelines();
  LoadTimelines();
  ASSERT_EQ(Day(D).size(), 1u);
  ExpectBlock(Day(D)[0], T(D, 9, 57), T(D, 10, 12));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

std::vector<std::int32_t> FileValues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int32_t> values;
  std::int32_t v = 0;
  while (in.read(reinterpret_cast<char*>(&v), 4)) values.push_back(v);
  return values;
}

TEST_F(TimelineServicesTest, PastUseTimeIsRebuiltFromTheLearningTimeline) {
  // Collection day 1 is 1999-12-30: days 1 and 2 lie before the timeline and keep no value.
  db.Header.FirstDay = std::uint16_t(EncodeDate(1999, 12, 30) - BaseDate);
  db.TodayCache = 5;
  LearningTimeline->AddBlock(1, T(1, 10, 0), T(1, 10, 0) + 10.2 / 1440);  // 7.7 minutes -> 8
  LearningTimeline->AddBlock(3, T(3, 10, 0), T(3, 10, 0) + 6.6 / 1440);   // 4.1 -> 4
  const std::string path = dir.File("time.dat");
  RecreateUseTimeStatistics(path);
  EXPECT_EQ(FileValues(path), (std::vector<std::int32_t>{0, 0, 8, 0, 4}));

  db.TodayCache = -1;
  const std::string refused = dir.File("refused.dat");
  RecreateUseTimeStatistics(refused);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error recreating past use time statistics"});
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// Past days of the use-time file that hold no value take the minutes the timeline holds for them (a day
// learned while the program stayed open past midnight, a timeline filled in later); days that hold a value
// and today stay as they are.
TEST_F(TimelineServicesTest, PastDaysWithoutUseTimeTakeItFromTheLearningTimeline) {
  db.Header.FirstDay = std::uint16_t(EncodeDate(1999, 12, 30) - BaseDate);
  db.TodayCache = 6;
  const std::string path = dir.File("time.dat");
  {
    std::ofstream stored(path, std::ios::binary);
    for (std::int32_t v : {0, 0, 0, 9, 0}) stored.write(reinterpret_cast<const char*>(&v), 4);
  }
  LearningTimeline->AddBlock(1, T(1, 10, 0), T(1, 10, 0) + 10.2 / 1440);  // day 3: 8 minutes, never stored
  LearningTimeline->AddBlock(2, T(2, 10, 0), T(2, 10, 0) + 6.6 / 1440);   // day 4 holds its own 9
  LearningTimeline->AddBlock(4, T(4, 10, 0), T(4, 10, 0) + 6.6 / 1440);   // today: left to the day's store
  {
    TQueue queue(path, true);
    FillPastUseTimeStatistics(queue);
  }
  EXPECT_EQ(FileValues(path), (std::vector<std::int32_t>{0, 0, 8, 9, 0}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// Found by an attack run: a learning day of more than 128 blocks in the file made every act and the
// closing fail with "Cannot register timeline activity".
TEST_F(TimelineServicesTest, ADayOfTooManyBlocksIsCutAtLoadAndActsAreThenSilent) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) {
    const double from = D + (0.5 + i * 0.1) / 24;
    std::uint8_t r[kTimeBlockSize];
    EncodeTimeBlock(TTimeBlock{float(from), float(from + 0.02 / 24), 0, 0, {0, 0}}, r);
    bytes.append(reinterpret_cast<char*>(r), kTimeBlockSize);
  }
  std::filesystem::create_directories(std::filesystem::path(LearningTimelinePath).parent_path());
  std::ofstream(LearningTimelinePath, std::ios::binary) << bytes;
  LoadTimelines();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(Day(D).size(), 128u);
  sink.Clear();
  RegisterTimelineActivity(At(D, 22, 0));
  RegisterTimelineActivity(At(D, 23, 0));
  FlushOpenLearningBlock();
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(Day(D).size(), 128u);
  // Each act is in a block of its own length: a full day joins its closest blocks, not the new one.
  ExpectBlock(Day(D).back(), T(D, 22, 57), T(D, 23, 3));
  ExpectBlock(Day(D)[Day(D).size() - 2], T(D, 21, 57), T(D, 22, 3));
  // An act among the kept blocks joins the nearby ones into its learning period.
  RegisterTimelineActivity(At(D, 10, 0));
  CloseTimelines();
  EXPECT_TRUE(sink.shown.empty());
  LoadTimelines();
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_LT(Day(D).size(), 128u);
  EXPECT_TRUE(std::any_of(Day(D).begin(), Day(D).end(), [](const TTimeBlock& b) {
    return b.Start <= T(D, 9, 57) && b.End >= T(D, 10, 3) - kTolerance;
  }));
}

}  // namespace

namespace {
// A sleep log that cannot be copied stops the mailing with the copy's own message, not a second box.
TEST_F(TimelineServicesTest, MailingAMissingSleepLogShowsOneMessage) {
  std::filesystem::create_directories(db.TempFolder());
  EXPECT_FALSE(MailSleepFiles(db, dir.File("no such log.tim"), "user", clock.now));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.Last().find("Cannot open file for copying"), std::string::npos) << sink.Last();
}

// The alertness file is put in place whole: killed at any of its writes, or refused one, the file that
// stood under its name is left as it was.
TEST_F(TimelineServicesTest, TheAlertnessFileKilledOrRefusedMidWayLeavesTheOldOne) {
  const std::string folder = dir.File("sleep");
  std::filesystem::create_directories(folder);
  const std::string csv = JoinPath(folder, "HomeostaticDeclineInAlertness.csv");
  const auto contents = [&] {
    std::ifstream in(csv, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string old = "the old analysis\n";
  std::ofstream(csv, std::ios::binary) << old;
  TSleepClass log;
  log.AddBlock(D, T(D, 23, 0), T(D + 1, 7, 0));
  std::vector<std::string> seen;
  WriteTrap().Arm(0, 0, folder);
  WriteTrap().beforeWrite = [&](long) { seen.push_back(contents()); };
  AnalyseHomeostaticDecline(db, log, 0, csv);
  WriteTrap().Disarm();
  ASSERT_FALSE(seen.empty());
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], old) << "killed before write " << k + 1;
  const std::string fresh = contents();
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(fresh.empty());

  std::ofstream(csv, std::ios::binary) << old;
  WriteTrap().Arm(0, 1, folder);
  EXPECT_THROW(AnalyseHomeostaticDecline(db, log, 0, csv), std::runtime_error);
  WriteTrap().Disarm();
  EXPECT_EQ(contents(), old);
}
}  // namespace
