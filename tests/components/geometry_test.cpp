/*
 * Checks how a component set turns pixel rectangles into four stored 16-bit values and back, and
 * how it moves, tiles and measures groups of components. Each test puts up a fake element window,
 * whose viewport supplies the scale, and then builds a set without a database. With
 * Parameters.Scaled at 1 the stored values are ten-thousandths of the viewport; at 0 they are
 * plain pixels, which the layout tests use so that their numbers can be read directly. Results are
 * read through the getters, which convert, or from the record bytes, which do not.
 */
#include <gtest/gtest.h>

#include "component_test_support.h"
#include "components/component_data.h"
#include "support/scripted_sink.h"

namespace {

struct TBox {
  int left, top, width, height;
  bool operator==(const TBox&) const = default;
};
// Reads through GetCoordinates, so in scaled mode the answer depends on the current viewport as
// well as on the stored values.
TBox Box(const TComponentData& set, int n) {
  TBox b{};
  set.GetCoordinates(n, b.left, b.top, b.width, b.height);
  return b;
}
// Joins the first eight record bytes, low byte first, into left, top, width and height. The cast
// to a signed type is what lets a stored -30000 read back as negative.
std::vector<std::int16_t> Stored(const TComponentData& set, int n) {
  const auto r = set.ComponentRecord(n);
  std::vector<std::int16_t> v;
  for (int i = 0; i < 4; ++i) v.push_back(std::int16_t(r[2 * i] | (r[2 * i + 1] << 8)));
  return v;
}

TEST(ComponentGeometry, ScaledUnitsConvertAgainstTheScrollBox) {
  TFakeElementWindow window(800, 600);
  TComponentData set(nullptr);
  set.AddComponent(1, ctText);
  ASSERT_TRUE(set.SetCoordinates(1, 200, 300, 400, 300));
  // 200 of 800 pixels is a quarter, hence 2500; 300 of 600 and 400 of 800 are halves, hence 5000.
  EXPECT_EQ(Stored(set, 1), (std::vector<std::int16_t>{2500, 5000, 5000, 5000}));
  EXPECT_EQ(Box(set, 1), (TBox{200, 300, 400, 300}));
  EXPECT_EQ(set.GetLeft(1), 200);
  EXPECT_EQ(set.GetHeight(1), 300);

  // Conversions round halves to the even neighbour: 1/10000 of 850 pixels is 0.085 pixels.
  struct Case {
    int width, stored, pixels;
  };
  // The raw numbers are written with Scaled at 0, so they are stored untouched, and read with
  // Scaled at 1. 850 * 100 / 10000 = 8.5 gives 8, while 1000 * 15 / 10000 = 1.5 gives 2.
  for (const Case c : {Case{850, 3, 0}, Case{850, 100, 8}, Case{1000, 5, 0}, Case{1000, 15, 2}, Case{1000, 25, 2}}) {
    window.viewport.Width = c.width;
    set.Parameters.Scaled = 0;
    set.SetCoordinates(1, c.stored, 0, c.stored, 0);
    set.Parameters.Scaled = 1;
    EXPECT_EQ(set.GetLeft(1), c.pixels) << c.width << " " << c.stored;
    EXPECT_EQ(set.GetWidth(1), c.pixels) << c.width << " " << c.stored;
  }
  window.viewport.Width = 800;
  set.SetCoordinates(1, 0, 0, 1, 3);  // 12.5 and 50 units: the half goes to 12
  EXPECT_EQ(Stored(set, 1)[2], 12);

  set.Parameters.Scaled = 0;  // pixels are stored as they are
  set.SetCoordinates(1, 7, 8, 9, 10);
  EXPECT_EQ(Stored(set, 1), (std::vector<std::int16_t>{7, 8, 9, 10}));
  EXPECT_EQ(Box(set, 1), (TBox{7, 8, 9, 10}));
}

TEST(ComponentGeometry, StoredValuesAreClampedAndOnlyChangesMark) {
  TFakeElementWindow window(100, 100);
  TComponentData set(nullptr);
  set.AddComponent(1, ctImage);
  set.SetModified(false);
  EXPECT_TRUE(set.SetCoordinates(1, 500, -400, 0, 10));
  // In a viewport of 100 pixels one pixel is 100 units: 500 would be 50000 and -400 would be
  // -40000, both beyond the limit of 30000 either way.
  EXPECT_EQ(Stored(set, 1), (std::vector<std::int16_t>{30000, -30000, 0, 1000}));
  EXPECT_TRUE(set.Modified);
  set.SetModified(false);
  EXPECT_FALSE(set.SetCoordinates(1, 500, -400, 0, 10));
  EXPECT_FALSE(set.Modified);
  EXPECT_TRUE(set.SetCoordinates(1, 501, -400, 0, 10) == false);  // still 30000: nothing changes
  EXPECT_TRUE(set.SetCoordinates(1, 0, -400, 0, 10));
  EXPECT_TRUE(set.Modified);
}

TEST(ComponentGeometry, AnEmptyScrollBoxIsReportedInsteadOfDividing) {
  ScriptedSink sink;
  TFakeElementWindow window(0, 0);
  TComponentData set(nullptr);
  set.AddComponent(1, ctText);
  set.SetModified(false);
  EXPECT_FALSE(set.SetCoordinates(1, 10, 10, 10, 10));
  EXPECT_FALSE(set.Modified);
  ASSERT_EQ(sink.shown.size(), 1u);
  // Finding the text at position 0 makes this a prefix test; whatever follows the line break may
  // vary.
  EXPECT_EQ(sink.Texts()[0].rfind("Error storing component coordinates\r\n", 0), 0u);
}

TEST(ComponentGeometry, PercentCoordinatesIgnoreTheScaledSwitch) {
  TFakeElementWindow window(333, 777);
  TComponentData set(nullptr);
  set.AddComponent(1, ctHTML);
  set.SetPercentCoordinates(1, 2, 4, 96, 44);
  // One percent is 100 units whatever the viewport, so 333 by 777 leaves no trace in the result.
  EXPECT_EQ(Stored(set, 1), (std::vector<std::int16_t>{200, 400, 9600, 4400}));
  EXPECT_EQ(set.Parameters.Scaled, 1);
}

TEST(ComponentGeometry, DownScalingCascadingAndTilingTheLastComponent) {
  TFakeElementWindow window(1000, 1000);
  TComponentData set(nullptr);
  set.Parameters.Scaled = 0;
  set.AddComponent(1, ctText);
  set.AddComponent(2, ctImage);
  set.SetCoordinates(1, 100, 50, 300, 70);
  set.SetCoordinates(2, 11, 20, 33, 40);
  set.DownScaleHalf();
  // Only left and width are halved; top and height stay.
  EXPECT_EQ(Box(set, 1), (TBox{50, 50, 150, 70}));
  EXPECT_EQ(Box(set, 2), (TBox{6, 20, 16, 40}));  // 5.5 -> 6 and 16.5 -> 16, halves to even

  set.CascadeComponent(1);
  EXPECT_EQ(Box(set, 1), (TBox{80, 70, 150, 70}));

  set.TileLastComponent(600, 400, 0.25);
  // The last component takes the right quarter of the 600 by 400 area with a margin of 10: left
  // 450 + 10, width 150 - 20, height 400 - 20. The other keeps three quarters of its left and
  // width: 80 becomes 60, and 112.5 rounds to 112.
  EXPECT_EQ(Box(set, 1), (TBox{60, 70, 112, 70}));
  EXPECT_EQ(Box(set, 2), (TBox{460, 10, 130, 380}));
}

TEST(ComponentGeometry, AreasOfSelectedAndTypedComponents) {
  TFakeElementWindow window;
  TComponentData set(nullptr);
  set.Parameters.Scaled = 0;
  set.AddComponent(1, ctText);
  set.AddComponent(2, ctImage);
  set.AddComponent(3, ctText);
  set.SetCoordinates(1, 10, 20, 100, 50);
  set.SetCoordinates(2, 500, 500, 10, 10);
  set.SetCoordinates(3, 50, 5, 200, 10);
  int l, t, w, h;
  set.GetComponentArrayArea({true, false, true}, l, t, w, h);
  // The area is the union of components 1 and 3: left 10, top 5, right edge 250 and bottom edge
  // 70, so 240 by 65. Entry 0 of the selection stands for component 1.
  EXPECT_EQ((TBox{l, t, w, h}), (TBox{10, 5, 240, 65}));
  set.GetComponentArrayArea({false, false, false}, l, t, w, h);
  EXPECT_EQ((TBox{l, t, w, h}), (TBox{0, 0, 0, 0}));
  set.GetTypedComponentArea({ctImage}, l, t, w, h);
  EXPECT_EQ((TBox{l, t, w, h}), (TBox{500, 500, 10, 10}));
  EXPECT_EQ(TComponentData::CountSelected({true, false, true, true}), 3);
}

TEST(ComponentGeometry, FiveComponentsTileIntoThreeRowsOfTwo) {
  TFakeElementWindow window;
  TComponentData set(nullptr);
  set.Parameters.Scaled = 0;
  for (int i = 1; i <= 6; ++i) set.AddComponent(i, i == 4 ? ctImage : ctText);
  set.SetCoordinates(1, 0, 0, 10, 10);
  set.SetCoordinates(6, 190, 290, 10, 10);  // the area is 200 x 300
  for (int i : {2, 3, 5}) set.SetCoordinates(i, 50, 50, 10, 10);
  set.SetCoordinates(4, 900, 900, 5, 5);  // not selected
  const std::vector<bool> selection = {true, true, true, false, true, true};
  // Two columns and three rows over 200 by 300 give cells of 100, each filled to 99 so that a gap
  // of one pixel remains.
  EXPECT_EQ(set.TileComponentArray(selection, false), 5);
  EXPECT_EQ(Box(set, 1), (TBox{0, 0, 99, 99}));
  EXPECT_EQ(Box(set, 2), (TBox{100, 0, 99, 99}));
  EXPECT_EQ(Box(set, 3), (TBox{0, 100, 99, 99}));
  EXPECT_EQ(Box(set, 5), (TBox{100, 100, 99, 99}));
  EXPECT_EQ(Box(set, 6), (TBox{0, 200, 99, 99}));  // first cell of the third row; the sixth stays empty
  EXPECT_EQ(Box(set, 4), (TBox{900, 900, 5, 5}));

  window.acceptTiling = false;
  // A refused dialog returns 0 and moves nothing.
  EXPECT_EQ(set.TileComponentArray(selection, true), 0);
  EXPECT_EQ(Box(set, 1), (TBox{0, 0, 99, 99}));
  window.acceptTiling = true;
  window.tilingRows = 1;
  window.tilingColumns = 5;
  EXPECT_EQ(set.TileComponentArray(selection, true), 5);
  // The earlier tiling left an area of 199 by 299. Five columns get 199 / 5 = 39 pixels each, so
  // the fifth starts at 4 * 39 = 156 and is 38 wide.
  EXPECT_EQ(Box(set, 6), (TBox{156, 0, 38, 298}));
  EXPECT_EQ(set.TileTypedComponents(ctImage, true), 1);
  EXPECT_EQ(window.tilingDialogs, 2);  // a single component needs no dialog
}

}  // namespace
