#pragma once
// Where the translation window goes over a component and how its two memos share it: side by side
// for a tall component, one above the other otherwise. Plain arithmetic, no window.

struct TLayoutBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TLayoutBox&) const = default;
};

// The frame and caption sizes of a window and the screen's size.
struct TWindowMetrics {
  int FrameX = 4, FrameY = 4, Caption = 20;
  int ScreenWidth = 1920, ScreenHeight = 1080;
};

// The window's outer box for a component at (left, top) on the screen of width x height.
TLayoutBox PlaceTranslationWindow(int left, int top, int width, int height, const TWindowMetrics& m);

// The text memo and the translation memo in a client area of cw x ch, for a component of width x height.
void ArrangeTranslationMemos(int cw, int ch, int width, int height, TLayoutBox& text, TLayoutBox& translation);
