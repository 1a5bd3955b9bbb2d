// Lining up component boxes: each choice on three boxes, sizes before positions, even spacing in
// order of position, and the cases that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_window/box_alignment.h"

namespace {

// Boxes 1..3 as (left, top, width, height).
std::vector<TComponentBox> Three() { return {{1, 10, 20, 100, 40}, {2, 200, 5, 50, 30}, {3, 60, 100, 80, 20}}; }

std::string Lefts(const std::vector<TComponentBox>& b) {
  std::string s;
  for (const auto& x : b) s += std::to_string(x.Left) + "," + std::to_string(x.Top) + "," + std::to_string(x.Width) +
                               "," + std::to_string(x.Height) + " ";
  return s;
}

TEST(BoxAlignment, EachChoiceMovesOrSizesTheBoxes) {
  struct Case {
    const char* what;
    TAlignChoices choices;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing", {}, "10,20,100,40 200,5,50,30 60,100,80,20 "},
      {"left sides", {1, 0, 0, 0}, "10,20,100,40 10,5,50,30 10,100,80,20 "},
      // centres 60, 225, 100: mean 128.33 -> 128
      {"centres", {2, 0, 0, 0}, "78,20,100,40 103,5,50,30 88,100,80,20 "},
      {"right sides", {3, 0, 0, 0}, "150,20,100,40 200,5,50,30 170,100,80,20 "},
      // from 10 to 250 holding 230 of widths: gaps of 5, in order of left (1, 3, 2)
      {"spaced", {4, 0, 0, 0}, "10,20,100,40 200,5,50,30 115,100,80,20 "},
      {"centred in window", {5, 0, 0, 0}, "450,20,100,40 475,5,50,30 460,100,80,20 "},
      {"tops", {0, 1, 0, 0}, "10,5,100,40 200,5,50,30 60,5,80,20 "},
      {"bottoms", {0, 3, 0, 0}, "10,80,100,40 200,90,50,30 60,100,80,20 "},
      {"centred in paint box", {0, 5, 0, 0}, "10,180,100,40 200,185,50,30 60,190,80,20 "},
      {"smallest widths", {0, 0, 1, 0}, "10,20,50,40 200,5,50,30 60,100,50,20 "},
      {"largest heights", {0, 0, 0, 2}, "10,20,100,40 200,5,50,40 60,100,80,40 "},
      // sizes first: all 100 wide, then right sides at 300
      {"grown then right", {3, 0, 2, 0}, "200,20,100,40 200,5,100,30 200,100,100,20 "},
  };
  for (const Case& c : cases) {
    auto boxes = Three();
    AlignBoxes(boxes, c.choices, 1000, 500, 400);
    EXPECT_EQ(Lefts(boxes), c.expected) << c.what;
  }
}

TEST(BoxAlignment, SpacingNeedsTwoBoxesAndPlacesEqualStartsHigherNumberFirst) {
  std::vector<TComponentBox> one{{1, 30, 30, 10, 10}};
  AlignBoxes(one, {4, 4, 0, 0}, 1000, 500, 400);
  EXPECT_EQ(one[0].Left, 30);
  std::vector<TComponentBox> none;
  AlignBoxes(none, {2, 2, 1, 1}, 1000, 500, 400);  // no selection: nothing to do

  // Two boxes start at 0; the higher number goes first; overlapping boxes get a negative gap.
  std::vector<TComponentBox> same{{1, 0, 0, 40, 10}, {2, 0, 0, 60, 10}};
  AlignBoxes(same, {4, 0, 0, 0}, 1000, 500, 400);
  EXPECT_EQ(same[1].Left, 0);
  EXPECT_EQ(same[0].Left, 60 - 40);  // gap (60 - 0 - 100) / 1 = -40
}

}  // namespace
