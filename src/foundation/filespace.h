#pragma once
// Where a filespace slot's file lies under the collection's "\elements" folder. Slots are spread
// over up to four levels of numbered folders (1..30), at most 10 slot files and 30 subfolders per
// folder, so that no folder grows large; the slot number alone decides the place.
//
//   level 0: slots 1..10 in "\elements" itself; level 1: 11..310; level 2: 311..9310;
//   level 3: 9311..279310; level 4: 279311..8379310.
#include <cstdint>
#include <string>

constexpr int FilespaceMaxLevel = 4;

// Fills the level tables (done once at start-up; calling it again changes nothing).
void InitFilespaceTables();
// Slots of one level (C), the last slot of levels 0..k (S), for k = -1 .. 4; -1 gives 0.
std::int32_t FilespaceLevelCapacity(int level);
std::int32_t FilespaceLevelEnd(int level);
// The number of slots the folders can hold (8379310).
std::int32_t FilespaceTotalCapacity();

// Level 0..4 and the folder numbers from the outermost (d1) in; unused levels give 0. Slots of 0 and
// below are level 0. A slot above the total capacity has no place: std::out_of_range, which the
// caller reports with its own message.
void GetSlotFolders(std::int32_t slot, int& level, std::uint8_t& d1, std::uint8_t& d2, std::uint8_t& d3,
                    std::uint8_t& d4);
// "d1\d2\...\slot" (backslashes, no extension, no leading separator); a level-0 slot is its number.
std::string GetSlotPath(std::int32_t slot);
// "../" for each folder level of fromSlot, then GetSlotPath(toSlot).
std::string GetRelativeSlotPath(std::int32_t fromSlot, std::int32_t toSlot);

// The smallest n >= 1 with base^n (rounded) >= count; 1 for a base below 2, which no number of
// levels could satisfy.
std::int32_t LevelsForCount(std::int32_t count, std::int32_t base);
// The number f of subfolders per folder with perLeaf * f^(levels - 1) >= count, searched upwards
// from (count / perLeaf)^(1 / (levels - 1)) rounded; 0 when levels is 1. Impossible arguments
// (perLeaf below 1, levels below 1) report "Error computing the number of folders per folder" and
// give 0.
std::int32_t GetFoldersPerFolder(std::int32_t count, std::int32_t levels, std::int32_t perLeaf);
