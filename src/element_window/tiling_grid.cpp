/*
 * Works out the columns and rows that hold a number of components, and reads a side typed as text;
 * whichever side is set, OtherSideFor derives the other from Count.
 */
#include "element_window/tiling_grid.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/numeric.h"

TTilingGrid TTilingGrid::ForCount(int count) {
  TTilingGrid g;
  g.Count = count < 0 ? 0 : count;
  std::uint16_t columns = 1, rows = 1;
  // Clamped because the narrowing to 16 bits would turn 65536 into 0.
  GridForCount(std::uint16_t(g.Count > 65535 ? 65535 : g.Count), columns, rows);
  g.Columns = columns;
  g.Rows = rows;
  return g;
}

int OtherSideFor(int count, int side) {
  if (side < 1) return 0;
  if (count < 1) return 1;
  // Rounds up: 7 components with side 3 give (7 + 2) / 3 = 3.
  return (count + side - 1) / side;
}

bool TTilingGrid::SetColumns(int columns) {
  if (columns < 1) return false;
  Columns = columns;
  Rows = OtherSideFor(Count, columns);
  return true;
}

bool TTilingGrid::SetRows(int rows) {
  if (rows < 1) return false;
  Rows = rows;
  Columns = OtherSideFor(Count, rows);
  return true;
}

bool ReadGridSide(const std::string& text, int& value) {
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  // Without this a blank text would be read as 0.
  if (!*begin) return false;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  while (end && *end == ' ') ++end;
  if (!end || *end || !std::isfinite(v) || std::fabs(v) > 65535) return false;
  value = static_cast<int>(std::nearbyint(v));
  return true;
}
