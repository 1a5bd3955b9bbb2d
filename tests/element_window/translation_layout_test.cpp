// Where the translation window goes over a component and how its two memos share it.
#include <gtest/gtest.h>

#include "element_window/translation_layout.h"

namespace {

TEST(TranslationLayout, AWideComponentStacksTheMemosAndATallOnePutsThemSideBySide) {
  TWindowMetrics m;  // frame 4, caption 20, screen 1920 x 1080
  struct Case {
    int left, top, width, height;
    TLayoutBox expected;
  };
  const Case cases[] = {
      // 200 x 50: about 220 wide and 105 high, plus frame and caption.
      {300, 200, 200, 50, {295, 175, 230, 136}},
      // 50 x 200: side by side, about 105 wide and 202 high.
      {300, 200, 50, 200, {295, 175, 116, 232}},
      // Near the right edge of the screen the window ends at the edge.
      {1800, 200, 200, 50, {1690, 175, 230, 136}},
      // Near the bottom it ends at the bottom; a window at the top left may start above the screen.
      {100, 1050, 200, 50, {95, 944, 230, 136}},
      {0, 0, 200, 50, {-5, -25, 230, 136}},
      // A component larger than the screen is cut to it.
      {0, 0, 1900, 100, {-5, -25, 1920, 241}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceTranslationWindow(c.left, c.top, c.width, c.height, m), c.expected)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
}

TEST(TranslationLayout, TheMemosShareTheClientAreaByTheComponentsShape) {
  TLayoutBox text, translation;
  ArrangeTranslationMemos(220, 106, 200, 50, text, translation);
  // Halves go to the even neighbour: 50 x 1.01 is 50.
  EXPECT_EQ(text, (TLayoutBox{0, 0, 202, 50}));
  EXPECT_EQ(translation, (TLayoutBox{0, 50, 220, 55}));
  ArrangeTranslationMemos(106, 202, 50, 200, text, translation);
  EXPECT_EQ(text, (TLayoutBox{0, 0, 50, 202}));
  EXPECT_EQ(translation, (TLayoutBox{50, 0, 55, 202}));
  // An empty component does not divide by zero.
  ArrangeTranslationMemos(100, 100, 0, 0, text, translation);
  EXPECT_GT(text.Width, 0);
}

}  // namespace
