#pragma once
// The about box and the start-up splash. The splash is a frameless screen with the program's picture
// that stands while the windows are created; the about box shows the same picture with the build, the
// date and the distributor, and lets the user put a picture of their own in its place.
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

// "Korvantis 2008 (Build 14.04, Vev 18, 2010)".
std::string ProgramVersionTitle();
// Its parts: "14.04" and "Vev 18, 2010".
std::string ProgramBuild();
std::string ProgramReleaseDate();
// The user's about picture: program folder + "bin/images/about.*"; empty when none is set.
std::string AboutPicturePath();
// The program's own picture, drawn here (no image file is shipped).
QPixmap DrawProgramPicture(const QSize& size = QSize(420, 240));
// The program's icon (windows, tray), drawn here too.
QIcon ProgramIcon();

// The splash: the drawn picture (or the user's about picture) without a frame.
class TSplash : public QSplashScreen {
  Q_OBJECT
 public:
  TSplash();
  ~TSplash() override;
};
// RepaintSplash: repaints the splash at once while it is shown (the message layer calls it before each
// box so that a message during start-up leaves the splash painted).
void RepaintSplash();

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  // ResizeAboutBox: the picture's size with the frame, at least 360 x 140 with the bottom panel.
  void ResizeAboutBox();
  // Loads the user's picture when there is one, else the drawn one.
  void LoadPicture();
  // The picture change of the bottom panel: choose a picture, or clear the one set.
  void ChangePictureLabelClick();
  // The hidden corner button: the contributions window, modal.
  void ContributionsButtonClick();

  QLabel* AboutPic = nullptr;
  QToolButton* ContributionsButton = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QWidget* BottomPanel = nullptr;
  QLabel* Version = nullptr;
  QLabel* Date = nullptr;
  QLabel* ChangePictureLabel = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Reseller = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// The credits of the people behind the program, with a link to the page of learning-material
// contributors.
class TContributions : public QDialog {
  Q_OBJECT
 public:
  explicit TContributions(QWidget* parent = nullptr);
  // Opens the contributors' page.
  void Label2Click();

  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// The Help menu's about command: shows the about box modally.
void ShowAboutBox(QWidget* parent);
