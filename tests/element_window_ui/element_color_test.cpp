// The element colour a set stores is what the window shows, also after an element of another colour.
#include <QPalette>

#include "el_wind_fixture.h"

namespace {

// Saves one topic per colour value, opens them in turn and compares the canvas palette's Window
// colour with the expected one.
class ElementColorTest : public ElWindTest {
 protected:
  std::int32_t Topic(std::int32_t color) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    set.SetArticleTemplate();
    set.SetElementColor(color);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  QColor Shown() { return window->Components().Canvas()->palette().color(QPalette::Window); }
};

TEST_F(ElementColorTest, TheCanvasTakesTheStoredColourAndLosesItOnTheNextElement) {
  const QColor buttonFace = QPalette().color(QPalette::Button);
  // Red is the lowest byte: 0x00FFFF shows as QColor(255, 255, 0), 0xFF0000 as blue. Both -1 and
  // -16 give the button face.
  const std::int32_t yellow = Topic(0x00FFFF), plain = Topic(-1), old = Topic(-16), blue = Topic(0xFF0000);
  window->GoToElement(yellow);
  EXPECT_EQ(Shown(), QColor(255, 255, 0));
  // Visited straight after yellow, as old is after blue, so a leftover background would fail the
  // check.
  window->GoToElement(plain);
  EXPECT_EQ(Shown(), buttonFace);
  window->GoToElement(blue);
  EXPECT_EQ(Shown(), QColor(0, 0, 255));
  window->GoToElement(old);
  EXPECT_EQ(Shown(), buttonFace);
}

}  // namespace
