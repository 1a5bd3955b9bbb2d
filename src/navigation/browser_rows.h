#pragma once
// What a browser shows of an element: the texts of its 18 columns, their colours and hints, the sort key
// a header click uses, and the captions of the element-set kinds. Window-free.
#include <array>
#include <cstdint>
#include <string>

#include "navigation/element_sets.h"

class TDatabase;

inline constexpr int BrowserColumnCount = 18;
// The column names in their default order ("Sel", "No", "Title", ... "ElNo").
const std::array<const char*, BrowserColumnCount>& BrowserColumnNames();
// The default column (1..18) of a name; 0 for an unknown name.
int BrowserColumnOfName(const std::string& name);
// The sort key a click on the column's header uses; -1 for "Sel", "No" and unknown names.
int ColumnSortKey(const std::string& name);
// The hint over the column; title is the row's title for the "Title" column.
std::string ColumnHint(const std::string& name, const std::string& title);

// One filled row: the texts by default column (index 0 = "Sel" .. 17 = "ElNo").
struct TBrowserRow {
  std::int32_t Element = 0;  // 0: the row has no element
  bool Deleted = false;
  int Icon = -1;  // ElementIconIndex; -1 none
  std::array<std::string, BrowserColumnCount> Texts;
};
// Reads the element's record and fills the row texts (the mark and the row number are the window's).
TBrowserRow FillBrowserRow(TDatabase& db, std::int32_t element);

// The background of a cell: a colour of the colour scales, or clWindow / clBtnFace.
std::int32_t BrowserCellColor(const std::string& columnName, const std::string& text);

// The caption of a kind, and of the outstanding browser of a period.
std::string BrowserCaption(std::uint8_t kind, const TBrowserParameters& parameters);
std::string OutstandingCaption(const TBrowserParameters& parameters);
// The caption with the count: "Items (12 elements)", "Items (no elements)".
std::string BrowserCaptionWithCount(std::uint8_t kind, const TBrowserParameters& parameters, std::int32_t count);

// The child commands: the refusal message of opening a child of childKind in a browser of kind, empty
// when the child may open.
std::string ChildBrowserRefusal(std::uint8_t kind, std::uint8_t childKind);
