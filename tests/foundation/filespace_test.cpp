/*
 * Checks the arithmetic that spreads numbered slots over nested folders. A slot number leads to a
 * level, the level and offset to one folder number per depth, and those to the path text. Relative
 * paths combine two such results, and the last test covers choosing the depth and width for a
 * given count.
 */
#include "foundation/filespace.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/scripted_sink.h"

namespace {

TEST(FilespaceTest, LevelTables) {
  InitFilespaceTables();
  // Index 0 stands for level -1, which is empty, so a level always starts one past the end of the
  // level before. Each capacity is thirty times the last from 10 on, and the ends are running
  // sums: 10 + 300 + 9000 = 9310.
  const std::int32_t capacities[] = {0, 10, 300, 9000, 270000, 8100000};
  const std::int32_t ends[] = {0, 10, 310, 9310, 279310, 8379310};
  for (int k = -1; k <= 4; ++k) {
    EXPECT_EQ(FilespaceLevelCapacity(k), capacities[k + 1]) << k;
    EXPECT_EQ(FilespaceLevelEnd(k), ends[k + 1]) << k;
  }
  EXPECT_EQ(FilespaceTotalCapacity(), 8379310);
}

TEST(FilespaceTest, SlotPaths) {
  // For 12345, level 3 starts at 9311, so the offset is 3034. Ten slots share a folder, giving
  // folder 303, which is 0, 10, 3 in base 30; counted from 1 that is 1, 11, 4.
  const std::pair<std::int32_t, const char*> cases[] = {
      {7, "7"},         {10, "10"},          {11, "1\\11"},        {20, "1\\20"},
      {21, "2\\21"},    {310, "30\\310"},    {311, "1\\1\\311"},   {610, "1\\30\\610"},
      {611, "2\\1\\611"}, {9310, "30\\30\\9310"}, {9311, "1\\1\\1\\9311"}, {12345, "1\\11\\4\\12345"},
      {279310, "30\\30\\30\\279310"}, {279311, "1\\1\\1\\1\\279311"}, {1000000, "3\\21\\3\\9\\1000000"},
      {8379310, "30\\30\\30\\30\\8379310"}, {0, "0"}, {-3, "-3"},
  };
  for (const auto& [slot, path] : cases) EXPECT_EQ(GetSlotPath(slot), path) << slot;
}

TEST(FilespaceTest, FoldersOfEveryLevelRunFromOneToThirty) {
  int level;
  std::uint8_t d[4];
  // The first slot of each level is in folder 1 on every level, the last in folder 30.
  for (int k = 1; k <= 4; ++k) {
    GetSlotFolders(FilespaceLevelEnd(k - 1) + 1, level, d[0], d[1], d[2], d[3]);
    EXPECT_EQ(level, k);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], i < k ? 1 : 0) << k;
    GetSlotFolders(FilespaceLevelEnd(k), level, d[0], d[1], d[2], d[3]);
    EXPECT_EQ(level, k);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], i < k ? 30 : 0) << k;
  }
  // Every slot of a range maps to a different place and stays within 1..30.
  std::int32_t previous = -1;
  for (std::int32_t slot = 9311; slot <= 9311 + 20000; ++slot) {
    GetSlotFolders(slot, level, d[0], d[1], d[2], d[3]);
    ASSERT_EQ(level, 3);
    // The folder numbers read as one base-30 number. Ten neighbouring slots share a place, so it
    // may stay equal but must not fall.
    const std::int32_t place = ((d[0] - 1) * 30 + d[1] - 1) * 30 + d[2] - 1;
    ASSERT_GE(place, previous);
    ASSERT_LE(d[2], 30);
    previous = place;
  }
}

TEST(FilespaceTest, SlotsBeyondTheTablesAreRejected) {
  // One past the last slot of the deepest level.
  EXPECT_THROW(GetSlotPath(8379311), std::out_of_range);
  EXPECT_THROW(GetRelativeSlotPath(8379311, 1), std::out_of_range);
}

TEST(FilespaceTest, RelativePaths) {
  // One step up for each folder above the first slot, then down the second slot's own path.
  EXPECT_EQ(GetRelativeSlotPath(12345, 7), "../../../7");
  EXPECT_EQ(GetRelativeSlotPath(311, 12345), "../../1\\11\\4\\12345");
  EXPECT_EQ(GetRelativeSlotPath(5, 11), "1\\11");
  EXPECT_EQ(GetRelativeSlotPath(279311, 1), "../../../../1");
}

TEST(FilespaceTest, FolderArrangementCounts) {
  ScriptedSink sink;
  EXPECT_EQ(LevelsForCount(1000, 10), 3);
  EXPECT_EQ(LevelsForCount(1001, 10), 4);
  EXPECT_EQ(LevelsForCount(5, 10), 1);
  EXPECT_EQ(LevelsForCount(0, 10), 1);
  EXPECT_EQ(LevelsForCount(100, 1), 1);  // no base below 2 can reach the count
  // The smallest width whose power of levels - 1, times the last argument, reaches the count: 10 *
  // 10 * 10 = 1000, while 1001 needs 11 * 11 * 10 = 1210.
  EXPECT_EQ(GetFoldersPerFolder(1000, 3, 10), 10);
  EXPECT_EQ(GetFoldersPerFolder(1001, 3, 10), 11);
  EXPECT_EQ(GetFoldersPerFolder(1, 3, 10), 1);  // rounded down to 0, searched up to 1
  // A single level has no subfolders.
  EXPECT_EQ(GetFoldersPerFolder(500, 1, 10), 0);
  // 2 to the power 31 is one more than the count and no longer fits a signed 32-bit value.
  EXPECT_EQ(GetFoldersPerFolder(2147483647, 32, 1), 2);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(GetFoldersPerFolder(1000, 3, 0), 0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Error computing the number of folders per folder"}));
}

}  // namespace
