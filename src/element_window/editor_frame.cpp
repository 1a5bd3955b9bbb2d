/*
 * Works on plain numbers, with no window and no state kept between calls. EditorHitTest turns a
 * point into a frame part, and DragFrameBox takes such a part to decide which edges follow the
 * mouse. The drag is reckoned from the box at its start, so dx and dy are the whole distance since
 * then, not the last step. The other functions derive colour, read-only state and status text from
 * the component's type, state and box.
 */
#include "element_window/editor_frame.h"

#include <algorithm>

#include "components/component_records.h"

TFrameHit EditorHitTest(int width, int height, int frameWidth, int x, int y, bool dragging) {
  if (x < 0 || y < 0 || x >= width || y >= height) return TFrameHit::Outside;
  // A frame width of 0 or less counts as 1 pixel, so the outermost pixels still act as edges.
  const int f = std::max(1, frameWidth);
  const bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
  if (!left && !right && !top && !bottom) {
    if (!dragging) return TFrameHit::Client;
    // Dragged, the corners of what is shown are handles too: a shape or picture is taken by its own corner,
    // not only by the thin frame around it.
    const int handle = std::max(f, std::min(kFrameHandle, std::min(width, height) / 4));
    // The quarter limit keeps the handles apart on small editors: at 20 x 20 with a frame of 2 the
    // handle is min(8, 5) = 5 pixels, which leaves 10 in the middle for the caption.
    const bool inLeft = x < handle, inRight = x >= width - handle, inTop = y < handle, inBottom = y >= height - handle;
    if (inTop && inLeft) return TFrameHit::TopLeft;
    if (inTop && inRight) return TFrameHit::TopRight;
    if (inBottom && inLeft) return TFrameHit::BottomLeft;
    if (inBottom && inRight) return TFrameHit::BottomRight;
    return TFrameHit::Caption;
  }
  // On an edge near a corner the corner is meant.
  const int reach = std::max(f, std::min(kFrameCornerReach, std::min(width, height) / 3));
  // The third limit leaves some plain edge between two corners: at 24 x 24 the reach is min(12, 8)
  // = 8, so x from 8 to 15 on the top edge is Top.
  const bool nearLeft = x < reach, nearRight = x >= width - reach;
  const bool nearTop = y < reach, nearBottom = y >= height - reach;
  if ((top && nearLeft) || (left && nearTop)) return TFrameHit::TopLeft;
  if ((top && nearRight) || (right && nearTop)) return TFrameHit::TopRight;
  if ((bottom && nearLeft) || (left && nearBottom)) return TFrameHit::BottomLeft;
  if ((bottom && nearRight) || (right && nearBottom)) return TFrameHit::BottomRight;
  if (left) return TFrameHit::Left;
  if (right) return TFrameHit::Right;
  if (top) return TFrameHit::Top;
  return TFrameHit::Bottom;
}

TFrameBox DragFrameBox(TFrameHit hit, const TFrameBox& start, int dx, int dy, int minSize) {
  TFrameBox b = start;
  const int right = start.Left + start.Width, bottom = start.Top + start.Height;
  const bool movesLeft = hit == TFrameHit::Left || hit == TFrameHit::TopLeft || hit == TFrameHit::BottomLeft;
  const bool movesRight = hit == TFrameHit::Right || hit == TFrameHit::TopRight || hit == TFrameHit::BottomRight;
  const bool movesTop = hit == TFrameHit::Top || hit == TFrameHit::TopLeft || hit == TFrameHit::TopRight;
  const bool movesBottom = hit == TFrameHit::Bottom || hit == TFrameHit::BottomLeft || hit == TFrameHit::BottomRight;
  if (hit == TFrameHit::Caption) {
    b.Left += dx;
    b.Top += dy;
    return b;
  }
  if (movesLeft) {
    // The limit is put on Left, not on Width, so the right edge stays. With Left 10, Width 100,
    // minSize 20 and dx 95, Left is min(105, 90) = 90 and Width 20.
    b.Left = std::min(start.Left + dx, right - minSize);
    b.Width = right - b.Left;
  }
  if (movesRight) b.Width = std::max(minSize, start.Width + dx);
  if (movesTop) {
    b.Top = std::min(start.Top + dy, bottom - minSize);
    b.Height = bottom - b.Top;
  }
  if (movesBottom) b.Height = std::max(minSize, start.Height + dy);
  return b;
}

TEditorColor EditorColorOf(std::uint8_t type, int state) {
  if (type == ctHTML) return TEditorColor::None;
  if (state == 1) return TEditorColor::ButtonShadow;
  if (state >= 2) return TEditorColor::ButtonFace;
  return type == ctText || type == ctSpell || type == ctSound ? TEditorColor::ButtonFace : TEditorColor::Window;
}

// The order of the tests matters: a spell pad stays editable even without full access, and the
// access level outranks the state for texts and sounds.
bool EditorMemoReadOnly(std::uint8_t type, int state, bool fullAccess, bool readOnly, bool editOnClick) {
  if (type == ctSpell) return false;
  if (!fullAccess && (type == ctText || type == ctSound)) return true;
  if (state == 0) return false;
  if (state == 1) return true;
  return readOnly || !editOnClick;
}

std::string ComponentSizeText(int left, int top, int width, int height) {
  return "X=" + std::to_string(left) + ", Y=" + std::to_string(top) + ", W=" + std::to_string(width) +
         ", H=" + std::to_string(height);
}
