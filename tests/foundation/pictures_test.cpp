// Pictures shrunk to byte and pixel limits, and the program's about and background pictures.
#include "foundation/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/images.h"
#include "platform/paths.h"
#include "support/recording_system_ui.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

std::int64_t Size(const std::string& path) { return std::int64_t(std::filesystem::file_size(path)); }

// Each test gets its own temporary folder, which doubles as the program folder, plus a fresh 1200
// x 900 JPEG to work on. The sink collects the messages that would otherwise go to the user and
// supplies scripted answers to questions.
class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolderForTests(dir.File("program"));
    photo = dir.File("photo.jpg");
    ASSERT_TRUE(TPicture::Pattern(1200, 900).SaveAsJPEG(photo, 95));
  }
  // The two hooks are globals, and the tests fill them with lambdas that capture their own local
  // variables by reference. Those locals are gone once the test body returns, so a hook left set
  // would reach into dead objects during a later test.
  void TearDown() override {
    SetProgramFolderForTests("");
    ChoosePictureFile = nullptr;
    ProgramPictureChanged = nullptr;
  }
  TempDir dir;
  ScriptedSink sink;
  std::string photo;
};

TEST_F(PicturesTest, CompressionLimits) {
  const std::int64_t photoSize = Size(photo);
  // The three limits are passed by reference and come back changed, so the table holds the inputs
  // only. A limit one byte above the photo's size means there is nothing to do and the file is
  // copied. 500 bytes without a box is turned down by the 800-byte floor, while 100 bytes with a
  // width of 2000 gets past that check and fails only after the passes.
  struct Case {
    std::int32_t bytes, height, width;
    bool done;
    const char* message;  // "" for none
    bool copied;          // the file unchanged
  } cases[] = {
      {std::int32_t(photoSize + 1), 0, 0, true, "", true},
      {500, 0, 0, false, "Cannot compress below 800 bytes", false},
      {0, 450, 600, true, "", false},
      {20000, 0, 0, true, "", false},
      {0, 1600, 40, true, "Wrong maximum picture size data", false},  // then 2000 x 1600 (checked first)
      // No JPEG is that small, not even one pixel: the passes end after the fiftieth.
      {100, 0, 2000, false, "Cannot compress the picture to the size limit\r\n", false},
  };
  for (const Case& c : cases) {
    sink.Clear();
    const std::string out = dir.File("out.jpg");
    // The cases share one output name; without this removal the file of an earlier case would
    // satisfy the existence check of a later one.
    std::filesystem::remove(out);
    std::int32_t bytes = c.bytes, height = c.height, width = c.width;
    EXPECT_EQ(CompressPicture(photo, out, bytes, height, width), c.done) << c.bytes << " " << c.width;
    if (*c.message) {
      ASSERT_FALSE(sink.shown.empty()) << c.bytes;
      // rfind with position 0 matches only at the start of the text, so the table needs just the
      // opening words of each message.
      EXPECT_EQ(sink.shown[0].text.rfind(c.message, 0), 0u) << sink.shown[0].text;
    } else {
      EXPECT_TRUE(sink.shown.empty()) << sink.Last();
    }
    EXPECT_EQ(std::filesystem::exists(out), c.done) << c.bytes;
    if (!c.done) continue;
    TPicture result;
    ASSERT_TRUE(result.Load(out));
    if (c.copied) {
      EXPECT_EQ(Size(out), photoSize);
      EXPECT_EQ(bytes, c.bytes);
      continue;
    }
    // This branch has to come before the height test: the case also has a height of 1600, and the
    // branch below would hold the result to the rejected width of 40. With the box replaced, the
    // byte limit comes back as 5000 and the sizes as those of the picture written.
    if (c.width == 40) {
      EXPECT_EQ(bytes, 5000);
      EXPECT_EQ(width, result.Width());
      EXPECT_LE(width, 2000);
      EXPECT_LE(height, 1600);
    } else if (c.height != 0) {
      EXPECT_EQ(width, result.Width());
      EXPECT_EQ(height, result.Height());
      EXPECT_LE(width, c.width);
      EXPECT_LE(height, c.height);
      // Each pass is 0.88 of the one before, so the first that fits is less than one step below
      // the box; the 2 leaves room for rounding. For 600 the bound is 526: a 1200 pixel source
      // gives 627 after five steps, still too wide, and 552 after six.
      EXPECT_GT(width, c.width * 0.88 - 2) << "the largest pass that fits";
    } else {
      EXPECT_EQ(bytes, Size(out));
      EXPECT_LE(bytes, c.bytes ? c.bytes : 5000);
    }
  }
}

// Thin pictures go on shrinking until they fit the box, however few pixels their short side keeps
// (never fewer than one); each pass has the source's size times the factor.
TEST_F(PicturesTest, ThinPicturesShrinkUntilTheyFitTheBox) {
  struct Case {
    int width, height;      // the source
    int boxWidth, boxHeight;
    int passes;             // the factor of the pass that fits: 0.99 x 0.88^passes
  } cases[] = {
      {1000, 10, 600, 450, 4},   // 594 x 6
      {10, 1000, 600, 450, 7},   // 4 x 403
      {2000, 3, 600, 450, 10},   // 552 x 1
      {4000, 2, 600, 450, 15},   // 582 x 1 (0.29 pixels high)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    sink.Clear();
    const std::string source = dir.File("thin.jpg"), out = dir.File("out.jpg");
    ASSERT_TRUE(TPicture::Pattern(c.width, c.height).SaveAsJPEG(source, 95));
    std::int32_t bytes = 0, height = c.boxHeight, width = c.boxWidth;
    EXPECT_TRUE(CompressPicture(source, out, bytes, height, width));
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
    // Repeats the expected arithmetic independently of the code under test. For 1000 x 10, three
    // steps give a factor of 0.675 and a width of 675, too wide for 600; the fourth gives 0.594,
    // hence 594 x 6.
    double factor = 0.99;
    for (int i = 0; i < c.passes; ++i) factor *= 0.88;
    const auto side = [&](int length) { return std::max(1, int(std::nearbyint(length * factor))); };
    EXPECT_EQ(width, side(c.width));
    EXPECT_EQ(height, side(c.height));
    TPicture result;
    ASSERT_TRUE(result.Load(out));
    EXPECT_EQ(result.Width(), width);
    EXPECT_EQ(result.Height(), height);
  }
}

TEST_F(PicturesTest, AnUnreadablePictureOffersAPreview) {
  const std::string bad = dir.File("bad.jpg");
  std::ofstream(bad) << "not a picture";
  TRecordingSystemUi ui;
  // The interface object lives on this test's stack, so it is taken out again right after the
  // call.
  SetSystemUi(&ui);
  sink.Answer(mrYes);
  std::int32_t bytes = 0, height = 100, width = 100;
  EXPECT_FALSE(CompressPicture(bad, dir.File("out.jpg"), bytes, height, width));
  SetSystemUi(nullptr);
  EXPECT_EQ(sink.Last(), "Invalid image file: " + bad + "\r\nDo you want to preview?");
  EXPECT_EQ(ui.opened, std::vector<std::string>{bad});
}

// Installing a picture converts it to JPEG whatever its source format, and the hook fires once for
// each installation, in order. The about picture must also fit 600 x 450.
TEST_F(PicturesTest, TheAboutPictureIsReducedAndTheBackgroundBitmapBecomesJpeg) {
  std::vector<int> changed;
  ProgramPictureChanged = [&](int which) { changed.push_back(which); };
  const std::string png = dir.File("big.png");
  ASSERT_TRUE(TPicture::Pattern(1500, 1000).SaveAs(png, "PNG"));
  std::filesystem::create_directories(dir.File("program/bin/images"));
  // An about picture with another extension is planted first: installing the new one has to remove
  // it, or two files would compete for the same role.
  std::ofstream(dir.File("program/bin/images/about.gif")) << "old";
  EXPECT_TRUE(SetProgramPicture(png, ppAbout));
  const std::string about = ProgramPicturePath(ppAbout);
  EXPECT_EQ(about, dir.File("program/bin/images/about.JPG"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("program/bin/images/about.gif")));
  TPicture shown;
  ASSERT_TRUE(shown.Load(about));
  EXPECT_LE(shown.Width(), 600);
  EXPECT_LE(shown.Height(), 450);

  const std::string bmp = dir.File("wall.bmp");
  ASSERT_TRUE(TPicture::Pattern(64, 48).SaveAs(bmp, "BMP"));
  EXPECT_TRUE(SetProgramPicture(bmp, ppBackground));
  EXPECT_EQ(ProgramPicturePath(ppBackground), dir.File("program/bin/images/background.JPG"));
  EXPECT_EQ(changed, (std::vector<int>{ppAbout, ppBackground}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(PicturesTest, ChangingThePictureChoosesOrClears) {
  // One entry for each of the three calls below; an empty string stands for a file dialog closed
  // without a choice. The lambda takes from the front without checking, so a further call would
  // need a further entry.
  std::vector<std::string> chosen = {photo, "", ""};
  ChoosePictureFile = [&] {
    const std::string next = chosen.front();
    chosen.erase(chosen.begin());
    return next;
  };
  std::string path;
  EXPECT_TRUE(ChangeProgramPicture(path, ppAbout));
  EXPECT_EQ(path, ProgramPicturePath(ppAbout));
  EXPECT_FALSE(path.empty());
  const std::string installed = path;
  // With nothing chosen the user is asked a question: No keeps the installed picture and its path,
  // Yes deletes the file and empties the path.
  sink.Answer(mrNo);
  EXPECT_FALSE(ChangeProgramPicture(path, ppAbout));
  EXPECT_EQ(path, installed);
  EXPECT_TRUE(std::filesystem::exists(installed));
  sink.Answer(mrYes);
  EXPECT_TRUE(ChangeProgramPicture(path, ppAbout));
  EXPECT_EQ(path, "");
  EXPECT_FALSE(std::filesystem::exists(installed));
  EXPECT_EQ(ProgramPicturePath(ppAbout), "");
}

}  // namespace
