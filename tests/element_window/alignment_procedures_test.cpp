// The alignment procedures one by one, as the dialog runs them.
#include <gtest/gtest.h>

#include <vector>

#include "element_window/box_alignment.h"
#include "support/scripted_sink.h"

namespace {

TEST(AlignmentProcedures, SpacingKeepsTheOuterEdgesAndCentringUsesItsOwnMeasure) {
  const TAlignArea area{800, 600, 400};
  std::vector<TComponentBox> boxes{{1, 0, 0, 100, 10}, {2, 300, 0, 50, 10}, {3, 500, 0, 100, 10}};
  SpaceHorizontally(boxes, area);
  EXPECT_EQ(boxes[0].Left, 0);
  EXPECT_EQ(boxes[1].Left, 275);
  EXPECT_EQ(boxes[2].Left, 500);
  CenterHorizontallyInWindow(boxes, area);
  EXPECT_EQ(boxes[1].Left, 400 - 25);
  CenterVerticallyInWindow(boxes, area);
  EXPECT_EQ(boxes[0].Top, 200 - 5) << "the paint box's height, not the window's";

  std::vector<TComponentBox> one{{1, 40, 30, 20, 20}};
  AlignLeftSides(one, area);
  AlignTops(one, area);
  EXPECT_EQ(one[0].Left, 40);
  EXPECT_EQ(one[0].Top, 30);

  std::vector<TComponentBox> grow{{1, 0, 0, 50, 10}, {2, 100, 0, 80, 10}};
  GrowWidths(grow, area);
  AlignRightSides(grow, area);
  EXPECT_EQ(grow[0].Width, 80);
  EXPECT_EQ(grow[0].Left, 100);
  EXPECT_EQ(grow[1].Left, 100);

  std::vector<TComponentBox> none;
  for (auto* procedure : {&AlignLeftSides, &AlignHorizontalCenters, &SpaceVertically, &ShrinkHeights, &GrowHeights})
    procedure(none, area);
  EXPECT_TRUE(none.empty());
}

// Boxes as wide as the coordinates allow: their widths together pass the range of an int, and the
// spacing still keeps them where the outer edges say, without a message.
TEST(AlignmentProcedures, SpacingVeryWideBoxesDoesNotOverflow) {
  ScriptedSink sink;
  const TAlignArea area{800, 600, 400};
  std::vector<TComponentBox> boxes{{1, 0, 0, 2000000000, 10}, {2, 5, 0, 2000000000, 10}, {3, 10, 0, 2000000000, 10}};
  SpaceHorizontally(boxes, area);
  EXPECT_EQ(boxes[0].Left, 0);
  EXPECT_EQ(boxes[1].Left, 5);
  EXPECT_EQ(boxes[2].Left, 10);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace
