/*
 * Sizes a window to hold a component's text and its translation, keeps it on the screen, and
 * splits its client area between the two memos.
 */
#include "element_window/translation_layout.h"

#include <algorithm>

#include "foundation/rounding.h"

TLayoutBox PlaceTranslationWindow(int left, int top, int width, int height, const TWindowMetrics& m) {
  TLayoutBox b;
  const double w = width, h = height;
  // A tall component gets double width for memos side by side, others double height.
  if (width < height) {
    b.Width = RoundNearest(w * 2.11 + 2 * m.FrameX + 2);
    b.Height = RoundNearest(h * 1.01 + m.Caption + 2 * m.FrameY + 2);
  } else {
    b.Width = RoundNearest(w * 1.1 + 2 * m.FrameX + 2);
    b.Height = RoundNearest(h * 2.11 + m.Caption + 2 * m.FrameY + 2);
  }
  b.Left = left - m.FrameX - 1;
  b.Top = top - m.Caption - m.FrameY - 1;
  // The size is cut first, so the shift below cannot push the window past the left or top edge.
  // With the default metrics, a 200 x 400 component at left 1800 gives width 432 and moves Left
  // from 1795 to 1488.
  b.Width = std::min(b.Width, m.ScreenWidth);
  b.Height = std::min(b.Height, m.ScreenHeight);
  if (b.Left + b.Width > m.ScreenWidth) b.Left = m.ScreenWidth - b.Width;
  if (b.Top + b.Height > m.ScreenHeight) b.Top = m.ScreenHeight - b.Height;
  return b;
}

void ArrangeTranslationMemos(int cw, int ch, int width, int height, TLayoutBox& text, TLayoutBox& translation) {
  const double W = std::max(1, width), H = std::max(1, height);
  // Stacks the memos when half the height, relative to the component, leaves at least as much room
  // as half the width does.
  if (RoundNearest(ch / 2.11) / H >= RoundNearest(cw / 2.11) / W) {
    const int h = RoundNearest(ch / 2.11), w = RoundNearest(cw / 1.1);
    text = {0, 0, RoundNearest(w * 1.01), RoundNearest(h * 1.01)};
    translation = {0, RoundNearest(h * 1.01), cw, RoundNearest(h * 1.1)};
  } else {
    const int w = RoundNearest(cw / 2.11);
    text = {0, 0, RoundNearest(w * 1.01), ch};
    translation = {RoundNearest(w * 1.01), 0, RoundNearest(w * 1.1), ch};
  }
}
