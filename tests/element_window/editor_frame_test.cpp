// The component editor's frame without a window: what a point on the frame grabs, how a drag
// changes the box, the colour and read-only rule by state, and the size text.
#include <gtest/gtest.h>

#include "components/component_records.h"
#include "element_window/editor_frame.h"

namespace {

TEST(EditorFrame, PointsOnTheFrameGrabEdgesAndCornersAndTheInsideMovesOnlyWhileDragging) {
  struct Case {
    int x, y;
    bool dragging;
    TFrameHit hit;
  };
  // A 100 x 60 editor with a frame of 3.
  const Case cases[] = {
      {50, 30, false, TFrameHit::Client},      {50, 30, true, TFrameHit::Caption},
      {0, 30, false, TFrameHit::Left},         {99, 30, true, TFrameHit::Right},
      {50, 0, false, TFrameHit::Top},          {50, 59, false, TFrameHit::Bottom},
      {0, 0, false, TFrameHit::TopLeft},       {99, 59, false, TFrameHit::BottomRight},
      {10, 1, false, TFrameHit::TopLeft},      {98, 50, false, TFrameHit::BottomRight},
      {1, 55, false, TFrameHit::BottomLeft},   {95, 2, false, TFrameHit::TopRight},
      {3, 3, false, TFrameHit::Client},        {100, 30, false, TFrameHit::Outside},
      {-1, 30, true, TFrameHit::Outside},
      // Dragged, the inside of each corner is a handle as well; elsewhere the inside moves.
      {5, 5, true, TFrameHit::TopLeft},        {94, 54, true, TFrameHit::BottomRight},
      {94, 5, true, TFrameHit::TopRight},      {5, 54, true, TFrameHit::BottomLeft},
      {20, 5, true, TFrameHit::Caption},       {94, 54, false, TFrameHit::Client},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EditorHitTest(100, 60, 3, c.x, c.y, c.dragging), c.hit) << c.x << "," << c.y << " " << c.dragging;
  // On a tiny editor the corners do not swallow the edges.
  EXPECT_EQ(EditorHitTest(12, 12, 3, 6, 0, false), TFrameHit::Top);
}

TEST(EditorFrame, DragsMoveOrResizeKeepingTheOppositeEdgesAndTheSmallestSize) {
  const TFrameBox start{100, 50, 80, 40};
  struct Case {
    TFrameHit hit;
    int dx, dy;
    TFrameBox expected;
  };
  const Case cases[] = {
      {TFrameHit::Caption, 15, -20, {115, 30, 80, 40}},
      {TFrameHit::Right, 20, 99, {100, 50, 100, 40}},
      {TFrameHit::Bottom, 99, -10, {100, 50, 80, 30}},
      {TFrameHit::Left, 30, 0, {130, 50, 50, 40}},
      {TFrameHit::TopLeft, -10, -5, {90, 45, 90, 45}},
      {TFrameHit::BottomRight, -200, -200, {100, 50, 10, 10}},  // stops at the smallest size
      {TFrameHit::Left, 500, 0, {170, 50, 10, 40}},             // the right edge stays
      {TFrameHit::TopRight, 5, 100, {100, 80, 85, 10}},
      {TFrameHit::Client, 5, 5, start},
  };
  for (const Case& c : cases) {
    const TFrameBox b = DragFrameBox(c.hit, start, c.dx, c.dy, 10);
    EXPECT_EQ(b, c.expected) << int(c.hit) << ": " << b.Left << "," << b.Top << "," << b.Width << "," << b.Height;
  }
}

TEST(EditorFrame, ReadOnlyRuleByTypeStateAccessAndEditOnClick) {
  struct Case {
    std::uint8_t type;
    int state;
    bool full, readOnly, editOnClick, expected;
  };
  const Case cases[] = {
      // A Spell component is always editable.
      {ctSpell, 0, false, true, false, false},
      {ctSpell, 1, true, true, false, false},
      {ctSpell, 3, false, true, false, false},
      // Texts below full access are read-only in every state.
      {ctText, 0, false, false, true, true},
      {ctSound, 2, false, false, true, true},
      // At full access: editing editable, dragging read-only.
      {ctText, 0, true, true, false, false},
      {ctText, 1, true, false, true, true},
      // Display states: the component's own flag, else "Edit On Click".
      {ctText, 2, true, false, true, false},
      {ctText, 2, true, false, false, true},
      {ctText, 5, true, true, true, true},
      // Other types follow the rule whatever the access.
      {ctRTF, 0, false, false, true, false},
      {ctRTF, 3, false, false, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EditorMemoReadOnly(c.type, c.state, c.full, c.readOnly, c.editOnClick), c.expected)
        << int(c.type) << " state " << c.state << " full " << c.full << " ro " << c.readOnly << " eoc "
        << c.editOnClick;
}

TEST(EditorFrame, ColoursByStateAndTheSizeText) {
  EXPECT_EQ(EditorColorOf(ctText, 1), TEditorColor::ButtonShadow);
  EXPECT_EQ(EditorColorOf(ctImage, 1), TEditorColor::ButtonShadow);
  EXPECT_EQ(EditorColorOf(ctText, 0), TEditorColor::ButtonFace);
  EXPECT_EQ(EditorColorOf(ctSound, 0), TEditorColor::ButtonFace);
  EXPECT_EQ(EditorColorOf(ctImage, 0), TEditorColor::Window);
  EXPECT_EQ(EditorColorOf(ctImage, 4), TEditorColor::ButtonFace);
  EXPECT_EQ(EditorColorOf(ctHTML, 1), TEditorColor::None);
  EXPECT_EQ(ComponentSizeText(10, -4, 300, 40), "X=10, Y=-4, W=300, H=40");
}

}  // namespace
