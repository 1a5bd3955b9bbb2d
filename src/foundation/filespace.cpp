/*
 * Turns slot numbers into folder paths by arithmetic on two small tables, and works out how deep
 * and how wide a folder tree must be for a number of files. The tables are built at compile time
 * and read through accessors that answer 0 for a level out of range. GetSlotFolders picks the
 * level and splits the slot into folder numbers, GetSlotPath writes them as text, and
 * GetRelativeSlotPath adds the climb out of another slot's folder. LevelsForCount and
 * GetFoldersPerFolder use no tables.
 */
#include "foundation/filespace.h"

#include <cmath>
#include <stdexcept>

#include "foundation/messages.h"

namespace {
// Index k + 1 holds level k, so that level -1 (nothing) is index 0.
struct TFilespaceTables {
  std::int32_t C[FilespaceMaxLevel + 2];
  std::int32_t S[FilespaceMaxLevel + 2];
  std::int32_t total;
};

constexpr TFilespaceTables MakeTables() {
  TFilespaceTables t{};
  t.C[0] = 0;
  t.C[1] = 10;
  for (int k = 2; k <= FilespaceMaxLevel + 1; ++k) t.C[k] = t.C[k - 1] * 30;
  t.S[0] = 0;
  t.total = 0;
  for (int k = 1; k <= FilespaceMaxLevel + 1; ++k) {
    t.total += t.C[k];
    t.S[k] = t.total;
  }
  return t;
}

// Filled at compile time as well, so that code running before start-up finds them ready.
constinit TFilespaceTables tables = MakeTables();
}  // namespace

void InitFilespaceTables() { tables = MakeTables(); }

std::int32_t FilespaceLevelCapacity(int level) {
  return level < -1 || level > FilespaceMaxLevel ? 0 : tables.C[level + 1];
}

std::int32_t FilespaceLevelEnd(int level) {
  return level < -1 || level > FilespaceMaxLevel ? 0 : tables.S[level + 1];
}

std::int32_t FilespaceTotalCapacity() { return tables.total; }

void GetSlotFolders(std::int32_t slot, int& level, std::uint8_t& d1, std::uint8_t& d2, std::uint8_t& d3,
                    std::uint8_t& d4) {
  // Refused before any output is written, so the caller's variables keep their old values.
  if (slot > tables.total)
    throw std::out_of_range("Filespace slot #" + std::to_string(slot) + " is beyond the last slot #" +
                            std::to_string(tables.total));
  std::uint8_t* d[FilespaceMaxLevel] = {&d1, &d2, &d3, &d4};
  for (auto* x : d) *x = 0;
  level = 0;
  while (level < FilespaceMaxLevel && FilespaceLevelEnd(level) < slot) ++level;
  if (level == 0) return;
  // m is the slot's place within its level, counted from 1. Slot 1000 is on level 2, so m = 1000 -
  // 310 = 690; the first digit is 689 / 300 + 1 = 3, which leaves 90, and the second is 89 / 10 +
  // 1 = 9: "3\9\1000".
  std::int32_t m = slot - FilespaceLevelEnd(level - 1);
  for (int i = 1; i <= level; ++i) {
    const std::int32_t divisor = FilespaceLevelCapacity(level - i);
    const std::int32_t digit = (m - 1) / divisor + 1;
    *d[i - 1] = static_cast<std::uint8_t>(digit);
    m -= divisor * (digit - 1);
  }
}

std::string GetSlotPath(std::int32_t slot) {
  int level;
  std::uint8_t d[FilespaceMaxLevel];
  GetSlotFolders(slot, level, d[0], d[1], d[2], d[3]);
  std::string path;
  for (int i = 0; i < level; ++i) path += std::to_string(d[i]) + "\\";
  return path + std::to_string(slot);
}

std::string GetRelativeSlotPath(std::int32_t fromSlot, std::int32_t toSlot) {
  int level;
  std::uint8_t d[FilespaceMaxLevel];
  GetSlotFolders(fromSlot, level, d[0], d[1], d[2], d[3]);
  std::string path;
  // Slot 1000 lies two folders deep, so the way from it to slot 5 is "../../5".
  for (int i = 0; i < level; ++i) path += "../";
  return path + GetSlotPath(toSlot);
}

std::int32_t LevelsForCount(std::int32_t count, std::int32_t base) {
  // With a base below 2 the powers never grow: the loop would not end.
  if (base < 2) return 1;
  std::int32_t n = 1;
  while (std::nearbyint(std::pow(static_cast<double>(base), n)) < count) ++n;
  return n;
}

std::int32_t GetFoldersPerFolder(std::int32_t count, std::int32_t levels, std::int32_t perLeaf) {
  if (levels == 1) return 0;
  // perLeaf below 1 or levels below 1: the search upwards would never end (or divide by zero).
  if (perLeaf < 1 || levels < 1) {
    ShowError("Error computing the number of folders per folder");
    return 0;
  }
  const long double start =
      std::pow(static_cast<long double>(count) / perLeaf, 1.0L / static_cast<long double>(levels - 1));
  if (!std::isfinite(start) || start > 2147483647.0L) {
    ShowError("Error computing the number of folders per folder");
    return 0;
  }
  // perLeaf * f^(levels - 1) >= count, without overflow (the product only grows once f >= 1).
  auto covers = [&](std::int64_t f) {
    // Needed because room starts at perLeaf: with count 1 and perLeaf 10 the test below would
    // accept 0 folders.
    if (f == 0) return count <= 0;
    long double room = perLeaf;
    for (std::int32_t i = 1; i < levels && room < count; ++i) room *= static_cast<long double>(f);
    return room >= count;
  };
  // Rounding can land one too low: 1050 files, 3 levels and 10 per leaf start at 10 (10 * 10 * 10
  // = 1000), and the search moves on to 11 (1210).
  auto f = static_cast<std::int64_t>(std::nearbyint(start));
  while (!covers(f)) ++f;
  return static_cast<std::int32_t>(f);
}
