#pragma once
// The grid a group of components is tiled into: given one side, the other is the smallest that
// holds every component.
#include <string>

struct TTilingGrid {
  int Count = 0;    // components to place
  int Columns = 1;
  int Rows = 1;

  // The default grid for count: rows equal columns or exceed them by one.
  static TTilingGrid ForCount(int count);
  // Takes the columns and recomputes the rows (or the other way round). A value below 1 holds no
  // component and is refused: false, and the grid stays as it was.
  bool SetColumns(int columns);
  bool SetRows(int rows);
  int Cells() const { return Columns * Rows; }
};

// The smallest n >= 1 with n * side >= count; 0 for a side below 1.
int OtherSideFor(int count, int side);
// Reads an edit's text as a grid side: a number, rounded; false for anything else.
bool ReadGridSide(const std::string& text, int& value);
