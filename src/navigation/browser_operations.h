#pragma once
// The set logic behind a browser's commands: child sets of a kind, selection marks and the subset files
// a browser writes. Window-free.
#include <cstdint>
#include <string>
#include <vector>

class TDatabase;
class TItems;
class TQueue;

// Row marks: '+' selected, '-' not selected, '.' the row's element is deleted ("..." on screen).
using TRowMarks = std::vector<char>;

struct TChildCriteria {
  std::uint8_t Kind = 0;
  std::int32_t BranchRoot = 0;  // kind 11
  double Threshold = 0;         // kind 21
  const TRowMarks* Marks = nullptr;  // kind 17: the rows marked '+', by position - 1
};
// The child set of a set: the live elements meeting the kind's test, without duplicates. A cancel in the
// progress box ends it with what was found; a failure (told once, e.g. a broken branch) ends it, false.
bool CollectChildSet(TDatabase& db, const TItems& items, const TChildCriteria& criteria, TQueue& child);

// Writes the elements of the rows marked '+' in row order as raw 32-bit values; an empty selection
// leaves a file of zero bytes. False after "Cannot write to " and the path.
bool SaveSelectedRows(const TItems& items, const TRowMarks& marks, const std::string& path);

// Unselect by a subset file: mode 1 clears the rows whose element is in the file; mode 2 keeps selected
// only the selected rows whose element is in the file. The file is taken record by record in a progress
// box "Subset operation", updated every 100 records; Esc there stops with the records taken so far.
void UnselectBySubset(const TItems& items, TRowMarks& marks, const TQueue& file, int mode);

// The subsets folder's file of a subset operation (0 add, 1 subtract, 2 intersect, 3 intersperse).
std::string SubsetOperandName(int operation);
// Runs the operation into "results.sub" of folder; the operand file holds the browser's set.
std::string ApplySubsetFiles(const std::string& folder, int operation, const std::string& operand,
                             const std::string& chosen, double ratio);

// The thumbnail grid of a browser's set over an area: columns, rows (one partly visible included) and the
// cell size, for pictures of the given height / width. True when every element fits without scrolling.
struct TThumbnailLayout {
  int Cols = 1, Rows = 1, Width = 0, Height = 0;
};
bool ThumbnailLayout(int areaWidth, int areaHeight, double aspect, std::int32_t count, TThumbnailLayout& layout);
