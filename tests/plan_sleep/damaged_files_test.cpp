// Damaged plan files and timeline files (the sleep log and the learning timeline): each is read without a
// crash or a hang and left as it was; a timeline that had to skip blocks keeps the damaged file beside it
// before a save overwrites it.
#include <gtest/gtest.h>

#include <filesystem>

#include "collection/timeline.h"
#include "foundation/formats.h"
#include "plan_sleep/plan_model.h"
#include "plan_sleep/plan_reports.h"
#include "plan_sleep/plan_test_support.h"
#include "platform/paths.h"
#include "support/file_mutations.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DamagedFiles : public ::testing::Test {
protected:
  void SetUp() override {
    SetClock(&clock);
    clock.now = EncodeDate(2026, 12, 11) + 8.0 / 24;
    SetProgramFolderForTests(home.str());
    fs::create_directories(home.File("plans"));
  }
  void TearDown() override {
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  TPlanTestClock clock;
  TempDir home;
  ScriptedSink sink;
};

TEST_F(DamagedFiles, PlanFiles) {
  const std::string good =
      "[Length]\nHours=15.5\n\n[Schedule]\n"
      "Activity1=30 07:00 Morning exercise\n"
      "Activity2=45 - Reading\xA9with notes\n"
      "Activity3=60 - Deep work \x01R,\n"
      "Activity4=20 12:30 {#R: 10 Tea | 20 Walk}\n"
      "Activity5=90 - Walk\n";
  const std::string path = home.File("plans/Damaged.txt");
  ForEachDamagedFile({good}, 400, 5311, [&](const std::string& bytes, int) {
    WriteBytes(path, bytes);
    sink.Clear();
    TPlanModel m;
    m.OpenSchedule("Damaged");
    m.Recompute(false);
    for (int row = 1; row < m.RowCount(); ++row)
      for (int col = 0; col < m.ColCount(); ++col) m.Text(col, row);
    EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(FileBytes(path), bytes);
  });
}

TEST_F(DamagedFiles, PlanStatisticsFiles) {
  const std::string good =
      "Date,Reading,Deep work,Walk,\n"
      "Average,22.5,60,10,\n"
      "01.Dec.26,30,60,,\n"
      "02.Dec.26,15,,20,\n"
      "11.Dec.26,,60.5,0,\n";
  const std::string path = home.File("plans/stats/2026/2026 December.csv");
  TTotals totals;
  AddTotal(totals, "Reading", "", 45);
  AddTotal(totals, "Tea", "", 10);
  ForEachDamagedFile({good}, 400, 5313, [&](const std::string& bytes, int) {
    WriteBytes(path, bytes);
    TStatistics stats;
    // A row that names no day of the month is refused: the update reports it and writes nothing.
    try {
      ReadStatisticsFile(path, 2026, 12, stats);
    } catch (const std::runtime_error&) {
      return;
    }
    StatisticsText(stats, false);
    AddDayRow(stats, "12.Dec.26", 12, totals);
    StatisticsText(stats, true);
    EXPECT_EQ(FileBytes(path), bytes);
  });
}

TEST_F(DamagedFiles, TimelineFiles) {
  TSleepClass s;
  for (int d = 100; d < 130; ++d) {
    s.AddBlock(d, d + 23.0 / 24, d + 1 + 6.5 / 24);
    s.AddBlock(d, d + 14.0 / 24, d + 14.5 / 24);
  }
  const std::string path = home.File("sleep.tim");
  s.SaveToFile(path);
  const std::string good = FileBytes(path);
  ForEachDamagedFile({good}, 400, 5312, [&](const std::string& bytes, int round) {
    fs::remove(path + ".damaged");
    WriteBytes(path, bytes);
    sink.Clear();
    TSleepClass loaded;
    loaded.LoadFromFile(path);
    for (std::int32_t d = 1; d <= loaded.DayCount(); d += 7) {
      loaded.GetUseTime(d);
      loaded.GetMainSleep(d);
      loaded.GetSleepStatistics(d, 12, 7, 3, true);
    }
    EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(FileBytes(path), bytes);
    // Saving writes what was read; what could not be read stays in the copy beside it.
    if (round % 8 == 0 && !sink.shown.empty() && sink.Texts()[0].find("The file as it was is kept in") != std::string::npos) {
      loaded.SaveToFile(path);
      EXPECT_EQ(FileBytes(path + ".damaged"), bytes);
    }
  });
}

}  // namespace
