// The about box and the splash: the picture chosen, the box's size, the version title.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "foundation/shell_services.h"
#include "shell/ui/about_box.h"
#include "shell_fixture.h"

namespace {

using AboutBoxTest = ShellTest;

TEST_F(AboutBoxTest, GifStandsInForAMissingJpegAndSmallPicturesGetTheMinimumWidth) {
  EXPECT_EQ(AboutPicturePath(), "");
  std::filesystem::create_directories(program + "/bin/images");
  QImage small(100, 60, QImage::Format_RGB32);
  small.fill(Qt::darkGreen);
  ASSERT_TRUE(small.save(QString::fromStdString(program + "/bin/images/about.gif"), "GIF") ||
              small.save(QString::fromStdString(program + "/bin/images/about.gif"), "PNG"));
  EXPECT_EQ(AboutPicturePath(), program + "/bin/images/about.gif");

  TAboutBox box;
  EXPECT_EQ(box.AboutPic->pixmap().width(), 100);
  EXPECT_TRUE(box.Label1->isVisibleTo(&box));
  EXPECT_EQ(box.width(), 360);
  EXPECT_GE(box.height(), 140);
  EXPECT_EQ(box.Version->text(), "Build: 14.04");
  EXPECT_EQ(box.Date->text(), "Date: Vev 18, 2010");
}

TEST_F(AboutBoxTest, WithoutAPictureTheDrawnOneShowsAndTheSplashStands) {
  TAboutBox box;
  EXPECT_FALSE(box.AboutPic->pixmap().isNull());
  EXPECT_FALSE(box.Label1->isVisibleTo(&box));
  TSplash splash;
  EXPECT_FALSE(splash.pixmap().isNull());
  splash.show();
  RepaintSplash();  // a message box during start-up repaints it first
  EXPECT_EQ(ProgramVersionTitle(), "Korvantis 2008 (Build 14.04, Vev 18, 2010)");
}

}  // namespace
