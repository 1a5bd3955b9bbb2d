// Image controls decode a large picture only as large as they show it, and again when they grow.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "element_window/ui/component_controls.h"
#include "support/temp_dir.h"

TEST(ImageView, LargePicturesDecodeAtTheShownSize) {
  TempDir dir;
  const std::string file = dir.File("wide.png");
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  struct Case {
    QSize control;
    std::uint8_t stretch;
    std::array<std::uint8_t, 4> trim;
    int minWidth, maxWidth;  // of the decoded picture
  };
  const Case cases[] = {
      {{200, 100}, 2, {0, 0, 0, 0}, 200, 400},      // a tenth is enough
      {{200, 100}, 1, {0, 0, 0, 0}, 200, 400},
      {{200, 100}, 0, {0, 0, 0, 0}, 2000, 2000},    // natural size: the whole picture
      {{200, 100}, 2, {0, 0, 25, 250}, 2000, 2000},  // a tenth of the width shown: every pixel
      {{1200, 600}, 2, {0, 0, 0, 0}, 2000, 2000},   // more than half: not worth scaling
  };
  for (const Case& c : cases) {
    TImageView view(nullptr);
    view.resize(c.control);
    view.SetPictureFile(file, c.stretch, c.trim);
    EXPECT_GE(view.Picture().width(), c.minWidth) << c.control.width() << " " << int(c.stretch);
    EXPECT_LE(view.Picture().width(), c.maxWidth) << c.control.width() << " " << int(c.stretch);
    EXPECT_EQ(view.PictureSize(), QSize(2000, 1000));
  }
  // Growing decodes again; a picture given directly is kept as it is.
  TImageView view(nullptr);
  view.resize(200, 100);
  view.SetPictureFile(file, 2, {0, 0, 0, 0});
  ASSERT_LT(view.Picture().width(), 2000);
  view.show();
  view.resize(900, 450);
  EXPECT_GE(view.Picture().width(), 900);
  view.SetPicture(picture.scaled(100, 50), 2, {0, 0, 0, 0});
  view.resize(1000, 500);
  EXPECT_EQ(view.Picture().width(), 100);
  view.SetPictureFile("", 2, {0, 0, 0, 0});
  EXPECT_TRUE(view.Picture().isNull());
}

TEST(ImageView, NaturalSizeDecodesOnlyTheShownPartOfAJpeg) {
  TempDir dir;
  const std::string file = dir.File("halves.jpg");
  // Left half red, right half blue.
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 0; y < 1000; ++y)
    for (int x = 1000; x < 2000; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "JPG", 90));
  TImageView view(nullptr);
  view.resize(200, 100);
  // Trimmed to start halfway across: what shows is blue, and only the control's share is decoded.
  view.SetPictureFile(file, 0, {125, 0, 250, 250});
  EXPECT_LE(view.Picture().width(), 200);
  EXPECT_EQ(view.PictureSize(), QSize(2000, 1000));
  EXPECT_EQ(view.TargetRect(), QRect(0, 0, 1000, 1000)) << "the trimmed part keeps its size";
  const QImage shot = view.grab().toImage();
  EXPECT_GT(qBlue(shot.pixel(50, 50)), 200);
  EXPECT_LT(qRed(shot.pixel(50, 50)), 60);
  // Trimmed back to the start: red again; a copy takes the whole picture.
  view.SetTrim({0, 0, 250, 250});
  const QImage again = view.grab().toImage();
  EXPECT_GT(qRed(again.pixel(50, 50)), 200);
  EXPECT_EQ(view.WholePicture().size(), QSize(2000, 1000));
  // Growing decodes the larger share.
  view.show();
  view.resize(600, 300);
  EXPECT_GE(view.Picture().width(), 600);
}

TEST(ImageView, ZoomStepsReuseTheDecodedPicture) {
  TempDir dir;
  const std::string file = dir.File("photo.jpg");
  QImage picture(4000, 2000, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "JPG", 80));
  TImageView view(nullptr);
  view.resize(400, 200);
  view.SetPictureFile(file, 2, {0, 0, 0, 0});
  const int first = view.Picture().width();
  EXPECT_LT(first, 1000);
  // The first zoom step decodes with room to spare; the next ones find enough pixels.
  view.SetTrim({50, 50, 200, 200});
  const int zoomed = view.Picture().width();
  EXPECT_GT(zoomed, first);
  view.SetTrim({60, 60, 190, 190});
  view.SetTrim({70, 70, 180, 180});
  EXPECT_EQ(view.Picture().width(), zoomed);
}

// A drawing has no pixels of its own: it is drawn at the size it is shown at, sharp however far it is
// enlarged, and whole at natural size when it is larger than the control.
TEST(ImageView, AnSvgDrawingIsDrawnSharpAndWholeAtItsShownSize) {
  TempDir dir;
  // A 16 px icon: left half red, right half blue.
  const std::string icon = dir.File("icon.svg");
  std::ofstream(icon, std::ios::binary)
      << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
         "<rect width='8' height='16' fill='rgb(255,0,0)'/><rect x='8' width='8' height='16' fill='rgb(0,0,255)'/></svg>";
  // A tall page with a blue band along its bottom.
  const std::string page = dir.File("page.svg");
  std::ofstream(page, std::ios::binary)
      << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 300'>"
         "<rect width='200' height='300' fill='rgb(255,0,0)'/><rect y='280' width='200' height='20' fill='rgb(0,0,255)'/></svg>";
  struct Case {
    std::uint8_t stretch;
    QRect target;
  };
  for (const Case& c : {Case{1, QRect(0, 0, 400, 200)}, Case{2, QRect(0, 0, 200, 200)}}) {
    SCOPED_TRACE(int(c.stretch));
    TImageView view(nullptr);
    view.resize(400, 200);
    view.SetPictureFile(icon, c.stretch, {0, 0, 0, 0});
    EXPECT_EQ(view.PictureSize(), QSize(16, 16));
    ASSERT_EQ(view.TargetRect(), c.target);
    EXPECT_EQ(view.Picture().size(), c.target.size()) << "drawn at the size shown, not enlarged from 16 px";
    const QImage shot = view.grab().toImage();
    // Sharp: the colours meet between two pixels, with nothing blended beside the edge.
    const int middle = c.target.width() / 2;
    EXPECT_EQ(shot.pixelColor(middle - 2, 100), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(middle + 1, 100), QColor(0, 0, 255));
    // Growing draws it again at the new size.
    view.show();
    view.resize(800, 400);
    EXPECT_EQ(view.Picture().size(), view.TargetRect().size());
  }
  // At natural size a drawing larger than the control is shown whole, its bottom band included.
  TImageView view(nullptr);
  view.resize(400, 200);
  view.SetPictureFile(page, 0, {0, 0, 0, 0});
  EXPECT_EQ(view.PictureSize(), QSize(200, 300));
  const QRect target = view.TargetRect();
  EXPECT_LE(target.height(), 200);
  EXPECT_EQ(target.size(), QSize(200, 300).scaled(400, 200, Qt::KeepAspectRatio));
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(target.width() / 2, target.bottom() - 2), QColor(0, 0, 255)) << "the bottom is shown";
  EXPECT_EQ(shot.pixelColor(target.width() / 2, target.height() / 2), QColor(255, 0, 0));
  // One that fits keeps its own size.
  view.SetPictureFile(icon, 0, {0, 0, 0, 0});
  EXPECT_EQ(view.TargetRect(), QRect(0, 0, 16, 16));
  EXPECT_EQ(view.Picture().size(), QSize(16, 16));
  // Its crop is measured in its own size and the shown part fills the control sharply.
  view.SetPictureFile(icon, 2, {125, 0, 250, 250});
  EXPECT_EQ(view.TargetRect(), QRect(0, 0, 100, 200));
  EXPECT_EQ(view.grab().toImage().pixelColor(50, 100), QColor(0, 0, 255));
  // A copy takes the drawing at its own size.
  EXPECT_EQ(view.WholePicture().size(), QSize(16, 16));
}
