// The stored crop window, zoom and pan sums, the picture hint, the autoplay order and the small rules
// of the picture commands.
#include "element_window/image_crop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

// A percentage from 0 to 100 is kept in one byte as 2.5 times its value, so 100 is stored as 250.
// The left edge 99.6 is first held to 99, which leaves room for a window. A NaN becomes the outer
// edge of its side: 0 for the top, 100 for the right.
TEST(ImageCrop, StoredBytesClampAndRoundHalfToEven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double l, t, r, b; std::array<std::uint8_t, 4> stored; };
  for (const Case& c : std::vector<Case>{
           {99.6, 0, 100, 100, {248, 0, 250, 250}},   // 99 x 2.5 = 247.5 -> 248
           {0, 0, -5, 120, {0, 0, 250, 250}},         // Right -5 -> 100, Bottom above 100 -> 100
           {-3, nan, nan, 50, {0, 0, 250, 125}},
           {0.2, 0.6, 50.2, 50.6, {0, 2, 126, 126}},  // 0.5 -> 0, 1.5 -> 2, 125.5 -> 126, 126.5 -> 126
           {10, 20, 30, 40, {25, 50, 75, 100}}}) {
    EXPECT_EQ(CropToBytes(c.l, c.t, c.r, c.b), c.stored) << c.l << " " << c.t << " " << c.r << " " << c.b;
  }
  // Reading back divides by 2.5: 25 gives 10 and 100 gives 40.
  const TCropEdges back = CropFromBytes({25, 50, 75, 100});
  EXPECT_DOUBLE_EQ(back.left, 10);
  EXPECT_DOUBLE_EQ(back.bottom, 40);
}

TEST(ImageCrop, ComposeZoomOutAndFullWindows) {
  // The last four numbers are percentages of the current window, not of the whole picture. The
  // window is 40 wide and 60 high, so left is 20 + 50% of 40 = 40 and bottom is 20 + 50% of 60 =
  // 50.
  const TCropEdges c = ComposeCrop({20, 20, 60, 80}, 50, 0, 100, 50);
  EXPECT_DOUBLE_EQ(c.left, 40);
  EXPECT_DOUBLE_EQ(c.top, 20);
  EXPECT_DOUBLE_EQ(c.right, 60);
  EXPECT_DOUBLE_EQ(c.bottom, 50);
  // Zooming out from 2, 2, 98, 98 reaches the whole picture: no crop at all.
  EXPECT_FALSE(ZoomOutCrop({2, 2, 98, 98}).has_value());
  // Each side moves out by a tenth of the window's size: 40 wide gives 4, so 10 becomes 6 and 50
  // becomes 54.
  const auto out = ZoomOutCrop({10, 10, 50, 50});
  ASSERT_TRUE(out);
  EXPECT_DOUBLE_EQ(out->left, 6);
  EXPECT_DOUBLE_EQ(out->right, 54);
  EXPECT_TRUE(IsFullCrop({0, 0, 100, 100}));
  // The test for a full window has no tolerance this wide: 99.99 still counts as a crop.
  EXPECT_FALSE(IsFullCrop({0, 0, 99.99, 100}));
}

// The drag is in pixels of a 400 x 400 view that shows only the window, so 100 pixels over a
// window 40 wide move it by 100 / 400 x 40 = 10. In the third case 30 x 200 / 400 = 15 would give
// 75 to 105, and the window stops at 70 to 100.
TEST(ImageCrop, PanKeepsTheWindowsSizeAtEveryEdge) {
  struct Case { TCropEdges c; double dx, dy; TCropEdges expected; };
  for (const Case& k : std::vector<Case>{
           {{20, 20, 60, 60}, 100, 0, {10, 20, 50, 60}},    // picture dragged right: window left
           {{5, 20, 45, 60}, 100, 0, {0, 20, 40, 60}},      // past the left edge: size kept
           {{60, 60, 90, 90}, -200, -200, {70, 70, 100, 100}},  // past the right and bottom edges
           {{20, 20, 60, 60}, 0, 0, {20, 20, 60, 60}}}) {
    const TCropEdges r = PanCrop(k.c, k.dx, k.dy, 400, 400);
    EXPECT_DOUBLE_EQ(r.left, k.expected.left);
    EXPECT_DOUBLE_EQ(r.top, k.expected.top);
    EXPECT_DOUBLE_EQ(r.right, k.expected.right);
    EXPECT_DOUBLE_EQ(r.bottom, k.expected.bottom);
  }
}

TEST(ImageCrop, RubberBandAndTrimDragThreshold) {
  // A click without a move stores nothing.
  EXPECT_FALSE(RubberBandCrop(50, 50, 50, 50, 200, 100).has_value());
  // A band with width but no height is no window either.
  EXPECT_FALSE(RubberBandCrop(50, 50, 80, 50, 200, 100).has_value());
  // The corners are put in order and scaled by the 200 x 100 view: 0 to 150 of 200 gives 0 to 75
  // percent, 20 to 80 of 100 stays as it is.
  const auto c = RubberBandCrop(150, 80, -10, 20, 200, 100);  // reversed, negative counts as 0
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->left, 0);
  EXPECT_DOUBLE_EQ(c->top, 20);
  EXPECT_DOUBLE_EQ(c->right, 75);
  EXPECT_DOUBLE_EQ(c->bottom, 80);
  // Each axis is measured alone: 14 pixels on both do not start the drag, though the diagonal is
  // nearly 20, while 15 on one axis do, in either direction.
  EXPECT_FALSE(TrimDragStarted(100, 100, 114, 114));
  EXPECT_FALSE(TrimDragStarted(100, 100, 86, 86));
  EXPECT_TRUE(TrimDragStarted(100, 100, 115, 100));
  EXPECT_TRUE(TrimDragStarted(100, 100, 100, 85));
}

// The range object remembers the span of the pointer's positions between calls. From 10 to 30 is
// exactly a fifth of 100 and not enough; 31 makes it 21, although the last step was one pixel.
TEST(ImageCrop, PictureHintShowsAfterAFifthOfThePicture) {
  TPictureHintRange r;
  EXPECT_FALSE(r.Update(1, 10, 10, 100, 100));
  EXPECT_FALSE(r.Update(1, 30, 10, 100, 100));
  EXPECT_TRUE(r.Update(1, 31, 10, 100, 100));
  // Another picture starts a new range; small pictures count as 20 pixels.
  EXPECT_FALSE(r.Update(2, 0, 0, 5, 5));
  EXPECT_FALSE(r.Update(2, 4, 4, 5, 5));
  EXPECT_TRUE(r.Update(2, 5, 0, 5, 5));
}

TEST(ImageCrop, AutoplayOrder) {
  using D = TAutoplayDecision;
  // In these cases bit 3 of the last two masks decides: in the third field it makes a sound play
  // by itself, in the fourth it makes a component count as shown. A component that has only bit 4
  // there is passed over.
  const TAutoplayComponent text{0, 3, 0, 0xFF};
  const TAutoplayComponent soundQuestion{3, 3, 1 << 3, 0xFF};
  const TAutoplayComponent soundAnswer{3, 3, 1 << 4, 0xFF};
  const TAutoplayComponent video{4, 3, 0, 1 << 3};
  const TAutoplayComponent hiddenVideo{4, 3, 0, 1 << 4};
  const TAutoplayComponent hiddenScript{10, 3, 0, 0};
  TAutoplayComponent untrustedProgram{11, 3, 0, 0xFF};
  // The four values above leave startAllowed at its default, which lets the plain video start.
  // Once it is false the choice ends at this component: the video behind it is not started either.
  untrustedProgram.startAllowed = false;
  struct Case { bool force, autoplay, disabled; std::vector<TAutoplayComponent> c; D::Kind kind; int n; };
  // The number expected is the component's position counted from 1, or 0 when none is chosen. The
  // disable switch wins over the repeat command, and a hidden script is run only when no shown
  // component can be started, even if the script comes first.
  for (const Case& k : std::vector<Case>{
           {false, false, false, {video}, D::Nothing, 0},                      // element does not autoplay
           {true, false, false, {video}, D::Start, 1},                         // the repeat command
           {false, true, true, {video}, D::Nothing, 0},                        // the disable switch
           {true, true, true, {hiddenScript}, D::Nothing, 0},
           {false, true, false, {text, video, soundQuestion}, D::SoundsPlayThemselves, 0},  // PlayAt first
           {false, true, false, {text, soundAnswer, video}, D::Start, 3},
           {false, true, false, {hiddenVideo, hiddenScript, video}, D::Start, 3},
           {false, true, false, {text, hiddenVideo, hiddenScript}, D::RunHiddenScript, 3},  // a hidden script
           {false, true, false, {untrustedProgram, video}, D::Nothing, 0},                  // never unconfirmed
           {false, true, false, {text}, D::Nothing, 0}}) {
    const D d = DecideAutoPlay(k.force, k.autoplay, k.disabled, k.c);
    EXPECT_EQ(d.kind, k.kind);
    EXPECT_EQ(d.component, k.n);
  }
}

TEST(ImageCrop, PictureCommandRules) {
  // The ratio is not the plain quotient, which would be about 0.45 here. The result is held
  // between 0.05 and 0.92.
  EXPECT_DOUBLE_EQ(ClampSizeRatio(185, 410), 0.5);
  EXPECT_DOUBLE_EQ(ClampSizeRatio(2000, 410), 0.92);
  EXPECT_DOUBLE_EQ(ClampSizeRatio(1, 1010), 0.05);
  std::int32_t proposal = 0, maximum = 0;
  CompressLimits(640, proposal, maximum);  // under 1000 bytes: still a valid range
  EXPECT_EQ(proposal, 1);
  EXPECT_EQ(maximum, 1);
  CompressLimits(2'500'000, proposal, maximum);
  EXPECT_EQ(proposal, 1000);
  EXPECT_EQ(maximum, 1000);
  // Bytes are divided by 1000 and rounded down, so 48,900 gives 48.
  CompressLimits(48'900, proposal, maximum);
  EXPECT_EQ(proposal, 48);

  {
    // The number is drawn, and drawn again while it names a file there (of(n): the source's value that
    // draws n of 10000).
    struct TDrawn : IRandomSource {
      std::vector<std::uint32_t> values;
      std::size_t at = 0;
      // After the last value the same one is repeated, so an extra draw does not run past the end.
      // The list must be filled before the first draw, because size() - 1 wraps round on an empty
      // one.
      std::uint32_t Next() override { return values[std::min(at++, values.size() - 1)]; }
      void Seed(std::uint32_t) override {}
    } drawn;
    // The division rounds down, which alone would land just below n: for 4 it gives 1717986, and
    // 1717986 x 10000 / 2^32 is under 4. Adding 1 lifts it over. The cast comes first because the
    // shift needs 64 bits.
    const auto of = [](int n) { return std::uint32_t((std::uint64_t(n) << 32) / 10000 + 1); };
    // The first call uses one value, as the folder is still empty. The second draws 4 again, finds
    // the file, and goes on to 4711.
    drawn.values = {of(4), of(4), of(4711)};
    SetRandomSource(&drawn);
    TempDir dir;
    EXPECT_EQ(FreeNumberedName(dir.str(), ".jpg"), "4.jpg");
    std::ofstream(dir.File("4.jpg")) << "x";
    EXPECT_EQ(FreeNumberedName(dir.str(), ".jpg"), "4711.jpg") << "4.jpg is there: drawn again";
    EXPECT_EQ(ReadWholeFile(dir.File("4.jpg")), "x");
    // The source is held by pointer and drawn ends with this block, so it must be taken out here
    // or later draws would use a dead object.
    SetRandomSource(nullptr);
  }

  // The title is cut to 25 characters before the numbers are added, so they are never cut off.
  EXPECT_EQ(NewSlotName("A title that is forty characters long....", 1, 12, 3), "A title that is forty cha: 12.3");
  EXPECT_EQ(NewSlotName("", 7, 5, 1), "Script: 5.1");
  EXPECT_EQ(ButtonTextToStore("Play this sound again!!!!"), "Play this sound agai");
  // The limit of 20 counts characters, not bytes: these letters take two bytes each in UTF-8, and
  // a cut by bytes would keep only ten.
  EXPECT_EQ(ButtonTextToStore("äöüäöüäöüäöüäöüäöüäöüä"), "äöüäöüäöüäöüäöüäöüäö");

  TPictureMail m;
  m.memberName = "Map";
  m.sender = "User of Korvantis";
  m.oldSize = 2000;
  m.newSize = 1000;
  const std::string body = PictureMailBody(m);
  EXPECT_NE(body.find("It contains a picture named \"Map\""), std::string::npos);
  EXPECT_NE(body.find("#Compression: "), std::string::npos);
  EXPECT_NE(body.find(" (50%)"), std::string::npos);
  EXPECT_NE(body.find(std::string(50, '=')), std::string::npos);
}
