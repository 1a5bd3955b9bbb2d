// The tiling grid kept consistent as one side is edited, and components put in a new order.
#include <gtest/gtest.h>

#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/component_order.h"
#include "element_window/tiling_grid.h"

namespace {

// Setting one side recomputes the other from the five components, rounding up: 5 columns need 1
// row, and 2 rows need 3 columns.
TEST(TilingGrid, FiveComponentsAndEditedSides) {
  TTilingGrid g = TTilingGrid::ForCount(5);
  EXPECT_EQ(g.Rows, 3);
  EXPECT_EQ(g.Columns, 2);
  EXPECT_EQ(g.Cells(), 6);
  ASSERT_TRUE(g.SetColumns(5));
  EXPECT_EQ(g.Rows, 1);
  ASSERT_TRUE(g.SetRows(2));
  EXPECT_EQ(g.Columns, 3);
  ASSERT_TRUE(g.SetColumns(9));  // more columns than components still holds them in one row
  EXPECT_EQ(g.Rows, 1);
}

TEST(TilingGrid, SidesBelowOneAreRefusedAndChangeNothing) {
  TTilingGrid g = TTilingGrid::ForCount(5);
  // One grid goes through all the bad values, so a trace left by a refused edit would also show in
  // the later rounds.
  for (int bad : {0, -1, -40}) {
    EXPECT_FALSE(g.SetColumns(bad));
    EXPECT_FALSE(g.SetRows(bad));
    EXPECT_EQ(g.Columns, 2);
    EXPECT_EQ(g.Rows, 3);
  }
  // A side of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(OtherSideFor(5, 0), 0);
}

TEST(TilingGrid, DefaultGridsHoldEveryComponent) {
  for (int n = 1; n <= 40; ++n) {
    const TTilingGrid g = TTilingGrid::ForCount(n);
    EXPECT_GE(g.Cells(), n);
    // The default is square or has one row more than columns, as with 3 by 2 for five components.
    EXPECT_TRUE(g.Rows == g.Columns || g.Rows == g.Columns + 1) << n;
  }
}

TEST(TilingGrid, EditTextsAreReadAsRoundedNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {{"3", true, 3},    {" 4 ", true, 4}, {"2.6", true, 3}, {"-2", true, -2},
                        {"", false, 7},    {"abc", false, 7}, {"3x", false, 7}, {"1e9", false, 7}};
  for (const Case& c : cases) {
    // The 7 is a marker: refused texts expect it back, which shows that a failed read leaves the
    // value untouched.
    int v = 7;
    EXPECT_EQ(ReadGridSide(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Three components: Text, Image, Sound; the image plays the sound on a click.
void FillThree(TComponentData& data) {
  data.AddComponent(1, ctText);
  data.AddComponent(2, ctImage);
  data.AddComponent(3, ctSound);
  data.SetCoordinates(1, 10, 10, 100, 100);
  data.SetCoordinates(2, 20, 20, 200, 200);
  data.SetCoordinates(3, 30, 30, 300, 300);
  data.SetClickPlay(2, 3);
  // Cleared after the setup so that Modified afterwards tells only whether the reordering changed
  // anything.
  data.Modified = 0;
}

TEST(ComponentOrder, LastComponentMovedToTheTopKeepsItsRecordAndReferences) {
  TComponentData data(nullptr);
  FillThree(data);
  // The list names the old number for each new place: old 3 comes first, then old 1, then old 2.
  ASSERT_TRUE(data.ReorderComponents({3, 1, 2}));
  EXPECT_EQ(data.GetComponentType(1), ctSound);
  EXPECT_EQ(data.GetComponentType(2), ctText);
  EXPECT_EQ(data.GetComponentType(3), ctImage);
  EXPECT_EQ(data.GetLeft(1), 30);
  EXPECT_EQ(data.GetLeft(3), 20);
  // References are stored as component numbers, so the image's 3 had to be rewritten to 1 when the
  // sound moved.
  EXPECT_EQ(data.GetClickPlay(3), 1);  // still the sound
  EXPECT_EQ(data.Modified, 1);
  const auto rows = ComponentOrderRows(data);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Type, ComponentTypeName(ctSound));
  EXPECT_EQ(rows[0].Name, "-");
  EXPECT_EQ(rows[0].TemplateMark, "-");
}

TEST(ComponentOrder, AnythingButAPermutationIsRefused) {
  // In turn: too short, a duplicate, a number below 1, a number above the count, and too long.
  // Each must leave types, references and Modified as they were.
  for (const std::vector<int>& bad : std::vector<std::vector<int>>{{1, 2}, {1, 1, 2}, {0, 1, 2}, {1, 2, 4}, {1, 2, 3, 4}}) {
    TComponentData data(nullptr);
    FillThree(data);
    EXPECT_FALSE(data.ReorderComponents(bad));
    EXPECT_EQ(data.GetComponentType(1), ctText);
    EXPECT_EQ(data.GetClickPlay(2), 3);
    EXPECT_EQ(data.Modified, 0);
  }
  TComponentData empty(nullptr);
  // With no components the empty list is a valid order, so it is accepted.
  EXPECT_TRUE(empty.ReorderComponents({}));
  EXPECT_TRUE(ComponentOrderRows(empty).empty());
}

}  // namespace
