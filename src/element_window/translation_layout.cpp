#include "element_window/translation_layout.h"

#include <algorithm>
#include <cmath>

namespace {
int Nearest(double x) { return int(std::nearbyint(x)); }
}  // namespace

TLayoutBox PlaceTranslationWindow(int left, int top, int width, int height, const TWindowMetrics& m) {
  TLayoutBox b;
  const double w = width, h = height;
  if (width < height) {
    b.Width = Nearest(w * 2.11 + 2 * m.FrameX + 2);
    b.Height = Nearest(h * 1.01 + m.Caption + 2 * m.FrameY + 2);
  } else {
    b.Width = Nearest(w * 1.1 + 2 * m.FrameX + 2);
    b.Height = Nearest(h * 2.11 + m.Caption + 2 * m.FrameY + 2);
  }
  b.Left = left - m.FrameX - 1;
  b.Top = top - m.Caption - m.FrameY - 1;
  b.Width = std::min(b.Width, m.ScreenWidth);
  b.Height = std::min(b.Height, m.ScreenHeight);
  if (b.Left + b.Width > m.ScreenWidth) b.Left = m.ScreenWidth - b.Width;
  if (b.Top + b.Height > m.ScreenHeight) b.Top = m.ScreenHeight - b.Height;
  return b;
}

void ArrangeTranslationMemos(int cw, int ch, int width, int height, TLayoutBox& text, TLayoutBox& translation) {
  const double W = std::max(1, width), H = std::max(1, height);
  if (Nearest(ch / 2.11) / H >= Nearest(cw / 2.11) / W) {
    const int h = Nearest(ch / 2.11), w = Nearest(cw / 1.1);
    text = {0, 0, Nearest(w * 1.01), Nearest(h * 1.01)};
    translation = {0, Nearest(h * 1.01), cw, Nearest(h * 1.1)};
  } else {
    const int w = Nearest(cw / 2.11);
    text = {0, 0, Nearest(w * 1.01), ch};
    translation = {Nearest(w * 1.01), 0, Nearest(w * 1.1), ch};
  }
}
