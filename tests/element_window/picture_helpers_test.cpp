// Crop edges, zooming, drag crops, pens, conversion and the scaling dialog's recompute.
#include "components/picture_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "element_window/image_scaler.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// Checks picture geometry as plain numbers first, then the same helpers on real pictures and
// files. Crop edges travel as percentages of the picture, from zooming or dragging into trimming
// and display. The file tests write their input into a temporary folder, convert or load it, and
// compare sizes, pixels and the messages caught by a scripted sink. That sink stands in for
// message boxes, so it must exist before a call that may report. Write faults, write guards and a
// drag in progress outlive a single call, so the tests that use them also end them.
TEST(PictureHelpers, CropMargins) {
  // Each edge moves out by 4 points and then snaps to the border when it lands close to it: 93
  // becomes 97 and stays, while 94 becomes 98 and turns into 100. An edge pushed past the border
  // is held there, so 3 gives 0. When the result covers the whole picture the answer is four
  // zeros, the form that means no crop, as 0, 0, 96, 100 shows.
  struct Case { double l, t, r, b, el, et, er, eb; };
  for (const Case& c : std::vector<Case>{{2, 2, 98, 98, 0, 0, 0, 0},
                                         {10, 10, 90, 90, 6, 6, 94, 94},
                                         {3, 50, 93, 60, 0, 46, 97, 64},
                                         {3, 50, 94, 60, 0, 46, 100, 64},
                                         {0, 0, 96, 100, 0, 0, 0, 0}}) {
    // The edges are changed in place, so the row is copied and its input values stay intact.
    double l = c.l, t = c.t, r = c.r, b = c.b;
    ExpandCropMargins(l, t, r, b);
    EXPECT_DOUBLE_EQ(l, c.el);
    EXPECT_DOUBLE_EQ(t, c.et);
    EXPECT_DOUBLE_EQ(r, c.er);
    EXPECT_DOUBLE_EQ(b, c.eb);
  }
  EXPECT_FALSE(HasCrop(0, 0, 0, 0));
  // Four zeros alone mean no crop; a nonzero value in one edge is enough, however small.
  EXPECT_TRUE(HasCrop(0, 0, 0, 0.001));
  // The edges are given as left, top, right, bottom. Here both pairs are reversed, and ordering
  // swaps 80 with 20 and 90 with 10.
  const TCropEdges o = OrderCrop({80, 90, 20, 10});
  EXPECT_EQ(o.left, 20);
  EXPECT_EQ(o.bottom, 90);
}

TEST(PictureHelpers, ZoomTable) {
  // The kept range follows the clicked position in three stretches. From 0 to 25 the low end stays
  // 0 and the high end climbs 0.8 a point, so 10 gives 70 + 8 = 78. From 25 to 75 both ends move
  // 0.2 a point, and beyond 75 the high end stays 100. The table is symmetric: the low end at 100
  // is 30, the mirror of 70 at 0.
  struct Case { double p, low, high; };
  for (const Case& c : std::vector<Case>{{0, 0, 70}, {10, 0, 78}, {25, 0, 90}, {50, 5, 95}, {62.5, 7.5, 97.5},
                                         {75, 10, 100}, {100, 30, 100}}) {
    // Starting at -1, a value no row expects, shows that both outputs are really written, even
    // where the answer is 0.
    double low = -1, high = -1;
    ZoomAxis(c.p, low, high);
    EXPECT_NEAR(low, c.low, 1e-9) << c.p;
    EXPECT_NEAR(high, c.high, 1e-9) << c.p;
  }
  // A picture shown much larger than it is does not zoom on that axis.
  const TCropEdges z = GetZoomCrop(100, 10, 100, 50, 10, 5);
  // Across, the result is the 10 percent row of the table, 0 to 78. Down, the full range of 0 to
  // 100 is kept.
  EXPECT_NEAR(z.right, 78, 1e-9);
  EXPECT_EQ(z.top, 0);
  EXPECT_EQ(z.bottom, 100);
}

TEST(PictureHelpers, DragCropsFromFifteenPixels) {
  // A move of 14 pixels is too short to count and leaves the crop empty. At 15 the end point
  // becomes the new edge: 25 of 200 pixels is 12.5 percent.
  TCropEdges c = DragToCropMargins(10, 10, 24, 10, 200, 100);
  EXPECT_EQ(c.left, 0);
  c = DragToCropMargins(10, 10, 25, 10, 200, 100);
  EXPECT_DOUBLE_EQ(c.left, 12.5);
  // Dragging upwards crops from below: the drag ends at 50 of 100 pixels, so the bottom edge
  // becomes 50 percent and the top stays 0.
  c = DragToCropMargins(100, 80, 100, 50, 200, 100);
  EXPECT_DOUBLE_EQ(c.bottom, 50);
  EXPECT_EQ(c.top, 0);
}

TEST(PictureHelpers, PensAndScales) {
  // The width grows with the picture, from 1 to 10 in these rows. The 20000 by 10 row shows that
  // one long side is enough to get a thick pen.
  struct Case { int w, h, pen; };
  for (const Case& c : std::vector<Case>{{100, 100, 1}, {800, 300, 2}, {1200, 2000, 5}, {20000, 10, 10}})
    EXPECT_EQ(GetPenWidthForPicture(c.w, c.h), c.pen) << c.w;
  int sw = 0, sh = 0;
  // The tighter side decides and the proportions stay: 100/400 is 0.25 and 100/200 is 0.5, so 0.25
  // applies and 400 by 200 becomes 100 by 50.
  GetImageScale(400, 200, 100, 100, 2, sw, sh);
  EXPECT_EQ(sw, 100);
  EXPECT_EQ(sh, 50);
  // A picture without width still gets a width of 1, so a caller never receives an empty size
  // here.
  GetImageScale(0, 200, 100, 100, 2, sw, sh);
  EXPECT_EQ(sw, 1);
  int px = 0, py = 0;
  // Shown coordinates are scaled up to picture coordinates: 50 * 400 / 100 = 200 and 25 * 200 / 50
  // = 100.
  ImageToPictureCoords(50, 25, 400, 200, 100, 50, true, px, py);
  EXPECT_EQ(px, 200);
  EXPECT_EQ(py, 100);
  // A shown size of zero cannot be divided by, so the coordinate comes back as it was given.
  ImageToPictureCoords(50, 25, 400, 200, 0, 0, true, px, py);
  EXPECT_EQ(px, 50);
}

TEST(PictureHelpers, TrimAndScale) {
  const TPicture p = TPicture::Pattern(200, 100);
  // The edges are percentages, not pixels: 10 to 60 is half of 200, which is 100, and 20 to 70 is
  // half of 100, which is 50.
  const TPicture t = TrimPicture(p, {10, 20, 60, 70});
  EXPECT_EQ(t.Width(), 100);
  EXPECT_EQ(t.Height(), 50);
  const TPicture s = ScalePicture(p, 0.25);
  EXPECT_EQ(s.Width(), 50);
  EXPECT_EQ(s.Height(), 25);
}

TEST(PictureHelpers, DisplayAndConvertFiles) {
  ScriptedSink sink;
  TempDir dir;
  const std::string bmp = dir.File("a.bmp");
  ASSERT_TRUE(TPicture::Pattern(64, 48).SaveAs(bmp, "BMP"));
  const std::string jpg = dir.File("a.jpg");
  EXPECT_TRUE(ConvertImageFile(bmp, jpg));
  TPicture loaded;
  EXPECT_TRUE(DisplayImage(loaded, jpg, {0, 0, 50, 50}));
  // Half of the 64 pixels is left after the crop, so the crop is applied on loading and not just
  // remembered.
  EXPECT_EQ(loaded.Width(), 32);
  EXPECT_TRUE(ConvertImageFile(jpg, dir.File("A.JPG")));  // the same file name
  // The unnamed stream is destroyed at the end of the statement, so the file is complete on disk
  // before the conversion opens it.
  std::ofstream(dir.File("x.wmf")) << "wmf";
  EXPECT_FALSE(ConvertImageFile(dir.File("x.wmf"), dir.File("x.png")));

  std::ofstream(dir.File("empty.jpg")).close();
  EXPECT_FALSE(DisplayImage(loaded, dir.File("empty.jpg")));
  EXPECT_NE(sink.Last().find("File is of zero size"), std::string::npos);
  EXPECT_FALSE(DisplayImage(loaded, dir.File("none.jpg")));
  EXPECT_NE(sink.Last().find("File does not exist"), std::string::npos);
}

// A copy under a picture's name (the same format on both sides) is made only of a picture: a linked
// member may name any file.
TEST(PictureHelpers, OnlyAPictureIsCopiedUnderAPicturesName) {
  ScriptedSink sink;
  TempDir dir;
  ASSERT_TRUE(TPicture::Pattern(8, 8).SaveAs(dir.File("real.png"), "PNG"));
  std::ofstream(dir.File("fake.png")) << "secret key";
  std::ofstream(dir.File("id_rsa")) << "secret key";
  // In the last row neither name has an extension, so the two formats agree although the content
  // is no picture.
  const struct {
    const char* from;
    const char* to;
    bool copied;
  } cases[] = {{"real.png", "copy.png", true}, {"fake.png", "copy.png", false}, {"id_rsa", "copy", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    std::error_code ec;
    // Two rows share the target copy.png. Without removing it, the copy made by the first row
    // would make the second row's existence check fail.
    fs::remove(dir.File(c.to), ec);
    EXPECT_EQ(ConvertImageFile(dir.File(c.from), dir.File(c.to)), c.copied);
    EXPECT_EQ(fs::exists(dir.File(c.to)), c.copied);
  }
}

// A conversion whose write the disk refuses in the collection says so once, with the reason and that
// writing has stopped, leaves the old picture, and the next conversion there writes nothing and says nothing.
TEST(PictureHelpers, AConversionRefusedInTheCollectionSaysSoOnceAndWritesNothingMore) {
  ScriptedSink sink;
  TempDir dir;
  // An ASSERT leaves the test early, so the fault and the guard are lifted in a destructor. Being
  // declared after the sink and the folder, it runs before they are destroyed.
  struct TReopen {
    ~TReopen() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } reopen;
  const std::string bmp = dir.File("a.bmp"), folder = dir.File("coll");
  ASSERT_TRUE(TPicture::Pattern(64, 48).SaveAs(bmp, "BMP"));
  std::filesystem::create_directories(folder);
  const std::string jpg = folder + "/member.jpg";
  std::ofstream(jpg, std::ios::binary) << "old picture";
  GuardWrites({folder + "/"});
  // ENOSPC is the system's error for a full disk; the fault is limited to writes in the guarded
  // folder, so the source bitmap beside it is not affected.
  ArmWriteFault({ENOSPC, fcWrite, folder, 1, -1});
  EXPECT_FALSE(ConvertImageFile(bmp, jpg));
  // The fault goes away before the second conversion. What refuses that one is therefore the
  // stopped state left by the first, not another failing write.
  DisarmWriteFault();
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::string said = sink.Texts(TMsgDlgKind::Error)[0];
  EXPECT_NE(said.find("Cannot convert image format"), std::string::npos) << said;
  EXPECT_NE(said.find(kWritesStoppedLine), std::string::npos) << said;
  EXPECT_FALSE(ConvertImageFile(bmp, folder + "/other.png"));
  // Texts of all kinds are counted here, so a second report that is not an error would be noticed
  // too.
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  // The listing also rules out a partly written temporary file beside the old picture.
  EXPECT_EQ(files, std::vector<std::string>{"member.jpg"});
  std::ifstream in(jpg, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old picture");
}

// GIFs are written with a palette chosen for the picture: a few flat colours survive exactly, and a
// photograph-like picture comes back close to itself.
TEST(PictureHelpers, ConvertsToGif) {
  ScriptedSink sink;
  TempDir dir;
  // The left half is blue and the right half stays red. Two flat colours fit easily in a GIF
  // palette, so they can be compared exactly.
  QImage flat(40, 30, QImage::Format_RGB32);
  flat.fill(qRgb(200, 10, 10));
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 30; ++y) flat.setPixel(x, y, qRgb(0, 0, 255));
  ASSERT_TRUE(flat.save(QString::fromStdString(dir.File("flat.png")), "PNG"));
  ASSERT_TRUE(ConvertImageFile(dir.File("flat.png"), dir.File("flat.gif")));
  QImage back(QString::fromStdString(dir.File("flat.gif")));
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.size(), QSize(40, 30));
  // The mask drops the alpha byte that pixel() returns. 200, 10, 10 is C80A0A in hexadecimal.
  EXPECT_EQ(back.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(back.pixel(35, 25) & 0xFFFFFF, 0xC80A0Au);

  ASSERT_TRUE(TPicture::Pattern(64, 48).SaveAs(dir.File("p.bmp"), "BMP"));
  ASSERT_TRUE(ConvertImageFile(dir.File("p.bmp"), dir.File("p.gif")));
  QImage original(QString::fromStdString(dir.File("p.bmp")));
  QImage gif(QString::fromStdString(dir.File("p.gif")));
  // Equal sizes must be certain before the loops, which read both images at the same coordinates.
  ASSERT_EQ(gif.size(), original.size());
  long error = 0;
  for (int y = 0; y < gif.height(); ++y)
    for (int x = 0; x < gif.width(); ++x)
      error += std::abs(qRed(gif.pixel(x, y)) - qRed(original.pixel(x, y)));
  // This is the mean difference of the red channel per pixel, on a scale of 0 to 255. A palette
  // cannot keep a rich picture exactly, hence a bound instead of equality.
  EXPECT_LT(double(error) / (64 * 48), 24.0);
  // A folder that cannot be written to gives false and leaves no file.
  EXPECT_FALSE(TPicture::Pattern(8, 8).SaveAsGIF(dir.File("none/x.gif")));
  EXPECT_TRUE(sink.shown.empty());
}

// Decoding only the crop at the shown size gives the picture the slow path gives.
TEST(PictureHelpers, CropsDecodeStraightAtTheirShownSize) {
  ScriptedSink sink;
  TempDir dir;
  // Red on the left, blue from x = 200. The crop from 25 to 75 percent keeps x = 100 to 300, so
  // the colour border falls in the middle of what is shown.
  TPicture quarters = TPicture::Filled(400, 200, 0xFF0000);
  quarters.Draw(TPicture::Filled(200, 200, 0x0000FF), 200, 0);
  ASSERT_TRUE(quarters.SaveAs(dir.File("q.png"), "PNG"));
  TPicture fast, slow;
  // With a shown size the result is already 100 by 100 and its border is at 50. Without one, the
  // crop keeps its 200 pixels and the border is at 100, which is why the probes differ.
  ASSERT_TRUE(DisplayImage(fast, dir.File("q.png"), {25, 0, 75, 100}, 100, 100));
  ASSERT_TRUE(DisplayImage(slow, dir.File("q.png"), {25, 0, 75, 100}));
  EXPECT_EQ(fast.Width(), 100);
  EXPECT_EQ(fast.Height(), 100);
  EXPECT_EQ(slow.Width(), 200);
  EXPECT_EQ(fast.Pixel(10, 50), 0xFF0000u);
  EXPECT_EQ(fast.Pixel(90, 50), 0x0000FFu);
  EXPECT_EQ(slow.Pixel(190, 50), 0x0000FFu);
  EXPECT_TRUE(sink.shown.empty());
}

TEST(PictureHelpers, SelectionFramesAndDragging) {
  ScriptedSink sink;
  TPicture picture = TPicture::Filled(400, 300, 0x000000);
  DrawSelectionFrame(picture, 100, 50, 80, 120);  // pen 2: yellow outside, red inside
  EXPECT_EQ(picture.Pixel(100, 50), 0xFFFF00u);
  EXPECT_EQ(picture.Pixel(101, 100), 0xFFFF00u);
  EXPECT_EQ(picture.Pixel(102, 100), 0xFF0000u);
  EXPECT_EQ(picture.Pixel(150, 90), 0x000000u);  // no fill
  TPicture small = TPicture::Filled(40, 30, 0x000000);
  DrawSelectionFrame(small, 30, 20, 100, 100);  // cut to the picture
  EXPECT_EQ(small.Pixel(39, 29), 0xFFFF00u);
  // The frame starts at 41, right of a picture 40 wide, so cutting leaves nothing to draw.
  DrawSelectionFrame(small, 41, 0, 5, 5);  // beyond: nothing
  EXPECT_EQ(small.Pixel(39, 0), 0x000000u);

  TPicture shown = TPicture::Filled(10, 10, 0x0000FF);
  int dy = 0, dx = 0;
  // Ending without a start returns false and reports it. Note the output order: dy comes before
  // dx.
  EXPECT_FALSE(EndDragging(1, 1, dy, dx));
  EXPECT_EQ(sink.Last(), "DraggedImage=nil in EndDragging");
  StartDragging(shown, 2, 2);
  DragImage(shown, 5, 4);  // shifted by (3, 2) on white
  EXPECT_EQ(shown.Pixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(shown.Pixel(3, 2), 0x0000FFu);
  // The offset is measured from the start at 2, 2 and not from the last drag position: 6 - 2 = 4
  // across and 9 - 2 = 7 down.
  ASSERT_TRUE(EndDragging(6, 9, dy, dx));
  EXPECT_EQ(dx, 4);
  EXPECT_EQ(dy, 7);
  EXPECT_FALSE(Dragging());
  StartDragging(shown, 0, 0);
  // The mismatch is reported and leaves no drag at all, so the second start does not take the
  // place of the first.
  StartDragging(shown, 0, 0);  // a second start drops the first
  EXPECT_EQ(sink.Last(), "Drag image not nol at StartDragging");
  EXPECT_FALSE(Dragging());
}

TEST(PictureHelpers, HtmlImageDescription) {
  std::string source, title, ext;
  // The query part is cut from the address before the name and the extension are taken, and the
  // line break in the text becomes a dash.
  DescribeHTMLImage("http://x.org/p/pic.png?s=1", "A\nB", "", "http://x.org/page", 0, source, title, ext);
  EXPECT_EQ(source, "http://x.org/p/pic.png");
  EXPECT_EQ(title, "A-B (document=http://x.org/page) (source=http://x.org/p/pic.png)");
  EXPECT_EQ(ext, "PNG");
  // With nothing to describe the image, its index names it; the index counts from 0, so 2 gives
  // number 3.
  DescribeHTMLImage("", "", "", "", 2, source, title, ext);
  EXPECT_EQ(title, "Image #3");
}

TEST(ImageScaler, BarsAndRecompute) {
  TImgScalerCore s;
  s.RightBar = 40;
  s.LeftBar = 35;
  // The left edge at 35 has not crossed the right one at 40, yet it is reset, so the bars must
  // also keep some distance.
  s.ConstrainBars();
  EXPECT_EQ(s.LeftBar, 0);
  s.BottomBar = 50;
  s.TopBar = 49;  // top edge 51 lies below the bottom
  s.ConstrainBars();
  // The top bar runs the other way, as 100 minus the edge, so 100 puts the top edge back at 0.
  EXPECT_EQ(s.TopBar, 100);
  EXPECT_EQ(s.ScaleText(), "&Scale: 90%");

  TempDir dir;
  const TPicture original = TPicture::Pattern(400, 300);
  TImgScalerCore r;
  r.ScaleBar = 50;
  // The last argument is the original's size in bytes. Any JPEG is larger than 10 bytes, so the
  // percentage passes 100 while the bar stops at its end.
  ASSERT_TRUE(r.Recompute(original, dir.File("scaled.jpg"), 10));  // tiny original: more than 100 %
  EXPECT_EQ(r.Result.Width(), 200);
  EXPECT_EQ(r.SizeBar, 100);
  EXPECT_GT(r.Percent, 100);
  ASSERT_TRUE(r.Recompute(original, dir.File("scaled.jpg"), 0));  // a zero-size original divides nothing
  EXPECT_EQ(r.Percent, 0);
  EXPECT_NE(r.SizeText.find("(0.0%)"), std::string::npos);
}
