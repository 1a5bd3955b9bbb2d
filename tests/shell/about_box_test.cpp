// The about box and the splash: the picture chosen, the box's size, the version title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "foundation/pictures.h"
#include "foundation/shell_services.h"
#include "shell/ui/about_box.h"
#include "shell_fixture.h"
#include "support/recording_system_ui.h"

namespace {

using AboutBoxTest = ShellTest;

// Starts with no picture, where the path is empty, then checks that a lone GIF is found and that a
// 100-pixel picture keeps its size while the box stays 360 wide.
TEST_F(AboutBoxTest, GifStandsInForAMissingJpegAndSmallPicturesGetTheMinimumWidth) {
  EXPECT_EQ(AboutPicturePath(), "");
  std::filesystem::create_directories(program + "/bin/images");
  QImage small(100, 60, QImage::Format_RGB32);
  small.fill(Qt::darkGreen);
  // Qt's usual GIF support reads but doesn't write, so the fallback stores PNG data under the .gif
  // name; the file name is what the lookup goes by.
  ASSERT_TRUE(small.save(QString::fromStdString(program + "/bin/images/about.gif"), "GIF") ||
              small.save(QString::fromStdString(program + "/bin/images/about.gif"), "PNG"));
  EXPECT_EQ(AboutPicturePath(), program + "/bin/images/about.gif");

  TAboutBox box;
  EXPECT_EQ(box.AboutPic->pixmap().width(), 100);
  // The box hasn't been shown, so isVisible would be false for any child; isVisibleTo asks whether
  // the label would appear with the box.
  EXPECT_TRUE(box.Label1->isVisibleTo(&box));
  EXPECT_EQ(box.width(), 360);
  EXPECT_GE(box.height(), 140);
  EXPECT_EQ(box.Version->text(), "Build: 14.04");
  EXPECT_EQ(box.Date->text(), "Date: Vev 18, 2010");
}

// The JPEG wins over a GIF of the same name, whichever the folder lists first; a picture stored under
// its own extension (a PNG) is found when neither is there.
TEST_F(AboutBoxTest, TheJpegIsTakenBeforeTheGifAndAPngIsFound) {
  // The files are added from the lowest rank to the highest and none is removed, so each check
  // also proves that the newcomer beats those already there.
  const std::string images = program + "/bin/images";
  std::filesystem::create_directories(images);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(images + "/about.png"), "PNG"));
  EXPECT_EQ(AboutPicturePath(), images + "/about.png");
  // GIFs with other names must not be taken for the about picture, nor hide the PNG.
  for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif"})
    ASSERT_TRUE(picture.save(QString::fromStdString(images + "/" + name), "PNG"));
  ASSERT_TRUE(picture.save(QString::fromStdString(images + "/about.gif"), "PNG"));
  EXPECT_EQ(AboutPicturePath(), images + "/about.gif");
  ASSERT_TRUE(picture.save(QString::fromStdString(images + "/about.jpg"), "JPG"));
  EXPECT_EQ(AboutPicturePath(), images + "/about.jpg");
}

TEST_F(AboutBoxTest, WithoutAPictureTheDrawnOneShowsAndTheSplashStands) {
  TAboutBox box;
  EXPECT_FALSE(box.AboutPic->pixmap().isNull());
  // The label goes with a stored picture and is hidden over the drawn one.
  EXPECT_FALSE(box.Label1->isVisibleTo(&box));
  TSplash splash;
  EXPECT_FALSE(splash.pixmap().isNull());
  EXPECT_NEAR(splash.windowOpacity(), 180.0 / 255.0, 0.002) << "the splash is see-through";
  splash.show();
  RepaintSplash();  // a message box during start-up repaints it first
  EXPECT_EQ(ProgramVersionTitle(), "Korvantis 2008 (Build 14.04, Vev 18, 2010)");
}

TEST_F(AboutBoxTest, ThePictureChangesAndClears) {
  const std::string chosen = dir.File("holiday.png");
  QImage photo(1600, 900, QImage::Format_RGB32);
  photo.fill(Qt::darkBlue);
  ASSERT_TRUE(photo.save(QString::fromStdString(chosen), "PNG"));
  std::vector<std::string> answers = {chosen, ""};
  // Hands out the answers in turn, first the photo and then an empty name. There are two, so the
  // label may be clicked twice at most; a third call would read from an empty vector.
  ChoosePictureFile = [&] {
    const std::string next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  TAboutBox box;
  // Remembered so that clearing can be shown to bring back the drawn picture.
  const int drawnWidth = box.AboutPic->pixmap().width();
  box.ChangePictureLabelClick();
  // The chosen file was a PNG, yet the picture is stored under the JPEG name.
  EXPECT_EQ(AboutPicturePath(), program + "/bin/images/about.JPG");
  const QPixmap shown = box.AboutPic->pixmap();
  // The size shrinks by 0.88 a pass until it fits, so the result lies within one pass of the
  // limit, above 528. Here 1600 x 0.99 x 0.88^8 gives about 570.
  EXPECT_TRUE(shown.width() <= 600 && shown.width() > 600 * 0.88) << "reduced to 600 x 450: " << shown.width();
  EXPECT_NEAR(shown.height(), shown.width() * 900 / 1600, 2);
  // The answer is queued before the click, since the question is asked and answered while the
  // click is being handled.
  sink.Answer(mrYes);
  // The second answer is the empty name, which leads to the question about clearing instead of a
  // new picture.
  box.ChangePictureLabelClick();
  EXPECT_EQ(sink.Last(), "Clear the picture?");
  EXPECT_EQ(AboutPicturePath(), "");
  EXPECT_EQ(box.AboutPic->pixmap().width(), drawnWidth);
  // The chooser refers to a local vector and must be gone before that vector is.
  ChoosePictureFile = nullptr;
}

// A wide banner fits the 600 x 450 box only a few pixels high: it is reduced all the same, and the
// reduced copy is made in the open collection's temporary folder, which is made when missing.
TEST_F(AboutBoxTest, ABannerPictureIsReducedInTheCollectionsTemporaryFolder) {
  std::string header = MakeCollection("banners");
  TDatabase db;
  TCollectionObjectScope inPlace(&db);
  db.OpenCollection(header, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  const std::string temp = JoinPath(db.BasePath, "temp");
  // Removed after opening, so the reduction has to make the folder again.
  std::filesystem::remove_all(temp);
  const std::string chosen = dir.File("banner.jpg");
  QImage banner(1000, 10, QImage::Format_RGB32);
  banner.fill(Qt::darkCyan);
  ASSERT_TRUE(banner.save(QString::fromStdString(chosen), "JPG"));
  ChoosePictureFile = [&] { return chosen; };
  TAboutBox box;
  // Drops whatever opening the collection reported; the check below is about messages from the
  // picture change alone.
  sink.Clear();
  box.ChangePictureLabelClick();
  ChoosePictureFile = nullptr;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(AboutPicturePath(), program + "/bin/images/about.JPG");
  const QPixmap shown = box.AboutPic->pixmap();
  EXPECT_EQ(shown.width(), 594) << "the first pass within 600 pixels: 1000 x 0.99 x 0.88^4";
  // The height follows the same factor: 10 x 0.594 is 5.94, rounded to 6.
  EXPECT_EQ(shown.height(), 6);
  EXPECT_TRUE(std::filesystem::exists(temp + "/about.jpg"));
  // Closed while db is still alive; the scope and the database end with the test.
  db.CloseCollection();
}

// The panel at the bottom and its button change the picture as the label does; clearing the picture
// takes the corner button to the contributions away.
TEST_F(AboutBoxTest, TheBottomPanelAndItsButtonChangeThePictureAndClearingHidesTheCornerButton) {
  const std::string chosen = dir.File("tree.png");
  QImage photo(200, 120, QImage::Format_RGB32);
  photo.fill(Qt::darkRed);
  ASSERT_TRUE(photo.save(QString::fromStdString(chosen), "PNG"));
  std::string answer = chosen;
  // Captures answer by reference, so emptying the string later turns the same chooser into a
  // cancelled choice.
  ChoosePictureFile = [&] { return answer; };
  TAboutBox box;
  // The box is really shown here, because isVisible on the corner button depends on its parent
  // being visible.
  box.show();
  ASSERT_NE(box.SpeedButton1, nullptr);
  EXPECT_TRUE(box.Reseller->font().underline()) << "the distributor's name opens the contact dialog";
  EXPECT_TRUE(box.ContributionsButton->isVisible());
  QTest::mouseClick(box.SpeedButton1, Qt::LeftButton);
  EXPECT_NE(AboutPicturePath(), "");
  // A width of 200 is already within 600, so no 0.88 pass is due; one would give 176 and miss the
  // tolerance.
  EXPECT_NEAR(box.AboutPic->pixmap().width(), 200, 4);
  EXPECT_TRUE(box.ContributionsButton->isVisible());
  answer.clear();
  sink.Answer(mrYes);
  QTest::mouseClick(box.BottomPanel, Qt::LeftButton, {}, QPoint(box.BottomPanel->width() / 2, 2));
  EXPECT_EQ(sink.Last(), "Clear the picture?");
  EXPECT_EQ(AboutPicturePath(), "");
  EXPECT_FALSE(box.ContributionsButton->isVisible());
  ChoosePictureFile = nullptr;
}

TEST_F(AboutBoxTest, CornerButtonOpensTheContributionsWhichEscCloses) {
  TAboutBox box;
  ASSERT_NE(box.ContributionsButton, nullptr);
  EXPECT_EQ(box.ContributionsButton->size(), QSize(4, 4));
  EXPECT_EQ(box.ContributionsButton->pos(), QPoint(0, 0));
  box.show();
  std::string shown;
  // Queued ahead of the click, which doesn't return until the modal dialog closes. The title is
  // copied out while the dialog exists, and Esc then ends its loop; if the dialog isn't found,
  // shown stays empty and the comparison fails.
  QTimer::singleShot(0, [&] {
    auto* c = qobject_cast<TContributions*>(QApplication::activeModalWidget());
    if (!c) return;
    shown = c->Label1->text().toStdString();
    EXPECT_TRUE(c->Memo1->isReadOnly());
    EXPECT_FALSE(c->Memo1->toPlainText().isEmpty());
    QTest::keyClick(c, Qt::Key_Escape);
  });
  box.ContributionsButton->click();
  EXPECT_EQ(shown, "Contributions to Korvantis");

  TRecordingSystemUi desktop;
  // With the recorder in place, the click on the link is noted in opened instead of starting a
  // browser.
  SetSystemUi(&desktop);
  TContributions contributions;
  QTest::mouseClick(contributions.Label2, Qt::LeftButton);
  // Taken out before the ASSERT below, which may leave the test early while the recorder is a
  // local object.
  SetSystemUi(nullptr);
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0].rfind("https://", 0), 0u) << desktop.opened[0];
}

}  // namespace
