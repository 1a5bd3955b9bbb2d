#pragma once
// Lining up the boxes of the selected components: sides, centres, even spacing, centring in the
// window, and the smallest or largest width or height among them.
#include <vector>

struct TComponentBox {
  int Number = 0;  // the component's number
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TAlignChoices {
  // 0 no change, 1 left sides (tops), 2 centres, 3 right sides (bottoms), 4 even spacing, 5 centred in
  // the window.
  int Horizontal = 0, Vertical = 0;
  // 0 no change, 1 the smallest, 2 the largest.
  int Width = 0, Height = 0;
};

// The window measures the procedures work in: the window's width and height, and the height of the
// drawing area in which vertical centring takes place.
struct TAlignArea {
  int WindowWidth = 0, WindowHeight = 0, PaintHeight = 0;
};

// One procedure per choice, each on the boxes of the selected components.
void AlignLeftSides(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void AlignHorizontalCenters(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void AlignRightSides(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void SpaceHorizontally(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void CenterHorizontallyInWindow(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void AlignTops(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void AlignVerticalCenters(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void AlignBottoms(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void SpaceVertically(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void CenterVerticallyInWindow(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void ShrinkWidths(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void GrowWidths(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void ShrinkHeights(std::vector<TComponentBox>& boxes, const TAlignArea& area);
void GrowHeights(std::vector<TComponentBox>& boxes, const TAlignArea& area);

// Sizes first, then positions, so the alignments use the new sizes. paintHeight is the height of the
// drawing area, in which vertical centring takes place.
void AlignBoxes(std::vector<TComponentBox>& boxes, const TAlignChoices& choices, int windowWidth, int windowHeight,
                int paintHeight);
