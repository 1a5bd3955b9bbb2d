/*
 * Moves and resizes component boxes in place. AlignBoxes turns four choice numbers into calls
 * through tables of procedures, and each procedure hands an axis, a choice and a limit to Resize
 * or Position. These two reach the fields through member pointers, so one body serves both Left
 * with Width and Top with Height. Even spacing goes on through GuardedSpace to Space, whose
 * exceptions are shown as a message. Sizes have to be settled before positions, because edges,
 * centres and gaps are computed from the extents.
 */
#include "element_window/box_alignment.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

#include "foundation/messages.h"
#include "foundation/rounding.h"

namespace {
// One axis of a box: its start and its extent.
struct TAxis {
  int TComponentBox::*start;
  int TComponentBox::*extent;
};

// The limit seeds the search for the smallest extent, so a box is changed only when at least one
// is below it. With a limit of 800, widths 300 and 900 both become 300, while 900 and 1000 stay as
// they are. An empty list leaves m at the limit and changes nothing.
void Resize(std::vector<TComponentBox>& boxes, int TComponentBox::*extent, int choice, int limit) {
  if (choice == 1) {
    int m = limit;
    for (const auto& b : boxes) m = std::min(m, b.*extent);
    if (m != limit)
      for (auto& b : boxes) b.*extent = m;
  } else if (choice == 2) {
    // The largest extent is not held to the limit. Zero serves as "none found", so boxes without a
    // positive extent keep their sizes.
    int m = 0;
    for (const auto& b : boxes) m = std::max(m, b.*extent);
    if (m != 0)
      for (auto& b : boxes) b.*extent = m;
  }
}

// Keeps the outer edges and shares the room left between them. Boxes 20 wide at 0, 30 and 100 span
// 0 to 120 and fill 60, so the two gaps are 30 each and the starts become 0, 50 and 100.
void Space(std::vector<TComponentBox>& boxes, TAxis a, int limit) {
  const auto n = static_cast<int>(boxes.size());
  // One box has no gap to share, and n - 1 would be a zero divisor below.
  if (n < 2) return;
  // Sums in 64 bits: a hundred wide boxes overflow an int.
  std::int64_t low = limit, high = 0, total = 0;
  for (const auto& b : boxes) {
    low = std::min<std::int64_t>(low, b.*a.start);
    high = std::max<std::int64_t>(high, std::int64_t(b.*a.start) + b.*a.extent);
    total += b.*a.extent;
  }
  // The gap is negative when the boxes need more than the span: two boxes 60 wide at 0 and 40 span
  // 100 but fill 120, which gives -20 and an even overlap. As one rounded gap is used throughout,
  // the last box can end slightly off its old edge.
  const std::int64_t gap = RoundNearest<std::int64_t>(double(high - low - total) / (n - 1));
  // Pointers are sorted instead of the boxes, so the caller's vector keeps its order.
  std::vector<TComponentBox*> order;
  for (auto& b : boxes) order.push_back(&b);
  // By start, the higher component number first between equal starts.
  std::stable_sort(order.begin(), order.end(), [a](const TComponentBox* x, const TComponentBox* y) {
    return x->*a.start != y->*a.start ? x->*a.start < y->*a.start : x->Number > y->Number;
  });
  std::int64_t at = low;
  for (TComponentBox* b : order) {
    // Tested in 64 bits before the cast, so that narrowing to int cannot alter the position.
    if (at < std::numeric_limits<int>::min() || at > std::numeric_limits<int>::max())
      throw std::out_of_range("component " + std::to_string(b->Number) + " would lie beyond the coordinates' range");
    b->*a.start = static_cast<int>(at);
    at += b->*a.extent + gap;
  }
}

// The spacing procedures report their own failure; what was placed before it stays placed.
void GuardedSpace(std::vector<TComponentBox>& boxes, TAxis a, int limit) {
  // The exception ends here, so AlignBoxes can still go on to the vertical choice after horizontal
  // spacing has failed.
  try {
    Space(boxes, a, limit);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot space components", &e);
  }
}

// The limit matters to choices 1 and 4 and centreIn to choice 5 alone. Any choice outside 1 to 5
// leaves the boxes as they are.
void Position(std::vector<TComponentBox>& boxes, TAxis a, int choice, int limit, int centreIn) {
  // Without a box the mean in choice 2 would divide by zero.
  if (boxes.empty()) return;
  switch (choice) {
    case 1: {
      int m = limit;
      for (const auto& b : boxes) m = std::min(m, b.*a.start);
      if (m != limit)
        for (auto& b : boxes) b.*a.start = m;
      break;
    }
    case 2: {
      double sum = 0;
      // Each centre is taken with a whole-number half extent, and the same half is subtracted
      // again below. Boxes at 0 (100 wide) and 50 (21 wide) have centres 50 and 60, so the mean is
      // 55 and the starts become 5 and 45.
      for (const auto& b : boxes) sum += b.*a.start + b.*a.extent / 2;
      const int c = RoundNearest(sum / double(boxes.size()));
      for (auto& b : boxes) b.*a.start = c - b.*a.extent / 2;
      break;
    }
    case 3: {
      // Looks for the furthest right or bottom edge; widths and heights are kept, only the starts
      // move. If no edge lies beyond 0 the boxes stay put.
      int m = 0;
      for (const auto& b : boxes) m = std::max(m, b.*a.start + b.*a.extent);
      if (m != 0)
        for (auto& b : boxes) b.*a.start = m - b.*a.extent;
      break;
    }
    case 4:
      GuardedSpace(boxes, a, limit);
      break;
    case 5:
      // Each box is centred on its own, not the group as a whole, so several boxes end up over one
      // another. In a width of 800, a box 101 wide starts at 400 - 50 = 350.
      for (auto& b : boxes) b.*a.start = centreIn / 2 - b.*a.extent / 2;
      break;
    default:
      break;
  }
}
}  // namespace

namespace {
constexpr TAxis kHorizontal{&TComponentBox::Left, &TComponentBox::Width};
constexpr TAxis kVertical{&TComponentBox::Top, &TComponentBox::Height};
}  // namespace

void AlignLeftSides(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kHorizontal, 1, a.WindowWidth, a.WindowWidth); }
void AlignHorizontalCenters(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kHorizontal, 2, a.WindowWidth, a.WindowWidth); }
void AlignRightSides(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kHorizontal, 3, a.WindowWidth, a.WindowWidth); }
void SpaceHorizontally(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kHorizontal, 4, a.WindowWidth, a.WindowWidth); }
void CenterHorizontallyInWindow(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kHorizontal, 5, a.WindowWidth, a.WindowWidth); }
// The vertical procedures pass two measures: WindowHeight as the limit of the searches and
// PaintHeight for centring. The horizontal ones use the window's width for both.
void AlignTops(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kVertical, 1, a.WindowHeight, a.PaintHeight); }
void AlignVerticalCenters(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kVertical, 2, a.WindowHeight, a.PaintHeight); }
void AlignBottoms(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kVertical, 3, a.WindowHeight, a.PaintHeight); }
void SpaceVertically(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kVertical, 4, a.WindowHeight, a.PaintHeight); }
void CenterVerticallyInWindow(std::vector<TComponentBox>& b, const TAlignArea& a) { Position(b, kVertical, 5, a.WindowHeight, a.PaintHeight); }
void ShrinkWidths(std::vector<TComponentBox>& b, const TAlignArea& a) { Resize(b, &TComponentBox::Width, 1, a.WindowWidth); }
void GrowWidths(std::vector<TComponentBox>& b, const TAlignArea& a) { Resize(b, &TComponentBox::Width, 2, a.WindowWidth); }
void ShrinkHeights(std::vector<TComponentBox>& b, const TAlignArea& a) { Resize(b, &TComponentBox::Height, 1, a.WindowHeight); }
void GrowHeights(std::vector<TComponentBox>& b, const TAlignArea& a) { Resize(b, &TComponentBox::Height, 2, a.WindowHeight); }

void AlignBoxes(std::vector<TComponentBox>& boxes, const TAlignChoices& choices, int windowWidth, int windowHeight,
                int paintHeight) {
  using Procedure = void (*)(std::vector<TComponentBox>&, const TAlignArea&);
  // The choice number is the index, so the order of entries in these four tables must follow the
  // numbering in TAlignChoices. Entry 0 is null and stands for no change.
  static constexpr Procedure widths[] = {nullptr, ShrinkWidths, GrowWidths};
  static constexpr Procedure heights[] = {nullptr, ShrinkHeights, GrowHeights};
  static constexpr Procedure horizontal[] = {nullptr,           AlignLeftSides,   AlignHorizontalCenters,
                                             AlignRightSides,   SpaceHorizontally, CenterHorizontallyInWindow};
  static constexpr Procedure vertical[] = {nullptr,      AlignTops,       AlignVerticalCenters,
                                           AlignBottoms, SpaceVertically, CenterVerticallyInWindow};
  const TAlignArea area{windowWidth, windowHeight, paintHeight};
  const auto run = [&](const auto& table, int choice) {
    // The range test keeps the null entry from being called and ignores numbers past the table's
    // end.
    if (choice > 0 && choice < int(std::size(table))) table[choice](boxes, area);
  };
  run(widths, choices.Width);
  run(heights, choices.Height);
  run(horizontal, choices.Horizontal);
  run(vertical, choices.Vertical);
}
