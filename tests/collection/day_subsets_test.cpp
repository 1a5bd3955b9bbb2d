#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "collection/day_subsets.h"
#include "foundation/formats.h"
#include "foundation/queue.h"
#include "learning_statistics_fixture.h"
#include "platform/records.h"
#include "support/stat_calls.h"

namespace {

class DaySubsetsTest : public StatisticsTest {
protected:
  void TearDown() override {
    SetShellServices(nullptr);
    StatisticsTest::TearDown();
  }
  // A subset file's element numbers: raw little-endian 32-bit values.
  static std::vector<std::int32_t> Elements(const std::string& path) {
    const auto bytes = FileBytes(path);
    EXPECT_EQ(bytes.size() % 4, 0u) << path;
    TByteReader in(bytes.data(), bytes.size());
    std::vector<std::int32_t> values;
    while (in.Remaining() >= 4) values.push_back(in.I32());
    return values;
  }
  // Element records 1..count, all items, pending.
  void WriteRecords(int count, std::int32_t deleted = 0) {
    std::vector<TElementInfo> records(static_cast<std::size_t>(count));
    for (auto& r : records) r.Type = ElementType::Item;
    if (deleted) records[std::size_t(deleted - 1)].Status = ElementStatus::Deleted;
    WriteElements(db.BasePath + "/info/elinfo.dat", records);
  }
};

TEST_F(DaySubsetsTest, PathByYearMonthAndDayWithFoldersCreated) {
  // Day 1 is 2024-03-10; day 300 is 2025-01-03.
  EXPECT_EQ(HistorySubsetPath(db, 1), db.BasePath + "/History/2024/03 (Mar)/Mar 10, 2024.sub");
  EXPECT_EQ(HistorySubsetPath(db, 300), db.BasePath + "/History/2025/01 (Jan)/Jan 03, 2025.sub");
  EXPECT_TRUE(std::filesystem::is_directory(db.BasePath + "/History/2025/01 (Jan)"));
  // An existing folder of another case is used as it is.
  std::filesystem::rename(db.BasePath + "/History", db.BasePath + "/history");
  EXPECT_EQ(HistorySubsetPath(db, 1), db.BasePath + "/history/2024/03 (Mar)/Mar 10, 2024.sub");
  // Another language's month names: the month's folder stays the one its earlier days are in.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().ShortMonthNames[2] = "Mrz";
  EXPECT_EQ(HistorySubsetPath(db, 2), db.BasePath + "/history/2024/03 (Mar)/Mar 11, 2024.sub");
  FormatSettings() = saved;
}

// The first addition of a day in a session looks at no name: the day's list opens under the name the
// program spells, or the month's folder lists no file of it and the new list is made there. A list of
// another spelling is still found and written, and a missing month folder is still made.
TEST_F(DaySubsetsTest, TheFirstAdditionOfADayLooksAtNoName) {
  namespace fs = std::filesystem;
  const std::string path = HistorySubsetPath(db, 5);
  AddToHistorySubset(db, 5, 42);
  ForgetHistorySubsets();
  StatCalls().Arm(db.BasePath);
  AddToHistorySubset(db, 5, 7);  // the list exists
  AddToHistorySubset(db, 6, 8);  // a new list in the same month
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count, 0) << "by path";
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{42, 7}));
  EXPECT_EQ(Elements(HistorySubsetPath(db, 6)), (std::vector<std::int32_t>{8}));

  const std::string folder = fs::path(path).parent_path().string();
  fs::rename(path, folder + "/MAR 14, 2024.SUB");
  ForgetHistorySubsets();
  AddToHistorySubset(db, 5, 9);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Elements(folder + "/MAR 14, 2024.SUB"), (std::vector<std::int32_t>{42, 7, 9}));
  AddToHistorySubset(db, 300, 1);
  EXPECT_EQ(Elements(db.BasePath + "/History/2025/01 (Jan)/Jan 03, 2025.sub"), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(DaySubsetsTest, AnElementRepeatedTwiceOnADayIsListedOnce) {
  AddToHistorySubset(db, 5, 42);
  AddToHistorySubset(db, 5, 7);
  AddToHistorySubset(db, 5, 42);
  EXPECT_EQ(Elements(HistorySubsetPath(db, 5)), (std::vector<std::int32_t>{42, 7}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A kept day list is read again when another queue of the program wrote its file (added to it, wrote it
// whole, emptied it), and after the opening lets the kept lists go (a file changed outside the program
// while the collection was closed); the additions of the others stay.
TEST_F(DaySubsetsTest, ADayListWrittenElsewhereIsReadAgainBeforeTheNextAddition) {
  const std::string path = HistorySubsetPath(db, 5);
  AddToHistorySubset(db, 5, 42);
  {
    TQueue other(path, false);
    other.Add(7, false);
    other.SaveNow();
  }
  AddToHistorySubset(db, 5, 9);
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{42, 7, 9}));
  {
    TQueue other(path, false);
    other.Put(1, 8);
    other.SaveToFile(path);
  }
  AddToHistorySubset(db, 5, 10);
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{8, 7, 9, 10}));
  {
    TQueue other(path, false);
    other.Clear(false);
    other.SaveToFile(path);
  }
  AddToHistorySubset(db, 5, 11);
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{11}));
  // Changed outside the program: the opening lets the kept list go.
  ForgetHistorySubsets();
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const char twelve[4] = {12, 0, 0, 0};
    out.write(twelve, 4);
  }
  AddToHistorySubset(db, 5, 13);
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{11, 12, 13}));
  {
    // The same file under a name spelled otherwise (names are found whatever their case).
    std::string upper = path;
    const std::size_t name = upper.find_last_of("/\\") + 1;
    std::transform(upper.begin() + std::ptrdiff_t(name), upper.end(), upper.begin() + std::ptrdiff_t(name),
                   [](unsigned char c) { return char(std::toupper(c)); });
    ASSERT_NE(upper, path);
    TQueue other(upper, false);
    other.Add(14, false);
    other.SaveNow();
  }
  AddToHistorySubset(db, 5, 15);
  EXPECT_EQ(Elements(path), (std::vector<std::int32_t>{11, 12, 13, 14, 15}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(DaySubsetsTest, GenerationListsEachRepetitionDayAndItsPreviousDay) {
  TTestShell shell;
  shell.base = db.BasePath;
  SetShellServices(&shell);
  WriteRecords(4, /*deleted=*/3);
  stats.history[1] = {{1, 10, 0}, {1, 20, 10}};
  // A record naming another element still counts for the element whose chain holds it.
  stats.history[2] = {{2, 20, 5}, {9, 30, 10}};
  stats.history[3] = {{3, 10, 0}};  // deleted: skipped
  GenerateHistorySubsets(db);
  EXPECT_EQ(Elements(HistorySubsetPath(db, 10)), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Elements(HistorySubsetPath(db, 15)), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Elements(HistorySubsetPath(db, 20)), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(Elements(HistorySubsetPath(db, 30)), (std::vector<std::int32_t>{2}));
  const auto report = FileBytes(db.BasePath + "/reports/Generating repetition history subsets.txt");
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("Wrong element in repetition history\r\nElement #2\r\nElement reported: #9"), std::string::npos)
      << text;

  // The tree exists now: the next opening leaves it alone.
  stats.history[4] = {{4, 40, 0}};
  GenerateHistorySubsets(db);
  EXPECT_FALSE(std::filesystem::exists(db.BasePath + "/History/2024/04 (Apr)/Apr 18, 2024.sub"));
}

TEST_F(DaySubsetsTest, ReadOnlyAccessLeavesTheGenerationForLater) {
  WriteRecords(1);
  stats.history[1] = {{1, 10, 0}};
  SetAccessLevel(alReadOnly);
  GenerateHistorySubsets(db);
  EXPECT_FALSE(std::filesystem::exists(db.BasePath + "/History"));
  SetAccessLevel(alFullAccess);
  GenerateHistorySubsets(db);
  EXPECT_EQ(Elements(HistorySubsetPath(db, 10)), (std::vector<std::int32_t>{1}));
}

TEST_F(DaySubsetsTest, AnEmptyHistoryFolderPreventsTheGeneration) {
  std::filesystem::create_directories(db.BasePath + "/History");
  WriteRecords(1);
  stats.history[1] = {{1, 10, 0}};
  GenerateHistorySubsets(db);
  EXPECT_TRUE(std::filesystem::is_empty(db.BasePath + "/History"));
}

}  // namespace
