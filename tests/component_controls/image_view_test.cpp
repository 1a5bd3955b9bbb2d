// Image controls decode a large picture only as large as they show it, and again when they grow.
#include <gtest/gtest.h>

#include <QImage>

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
