#pragma once
// TBack: a passive window behind the program's other windows, filled with the active-caption colour
// and the program's background picture. It takes no input and no focus. Window layouts place it
// through geometry() / setGeometry() and isVisible() / setVisible().
#include <QWidget>
#include <string>

class QLabel;

// bin/images/background.jpg of the program folder, else background.gif, else the background picture
// installed under another extension, else empty.
std::string BackgroundPicturePath();

class TBack : public QWidget {
  Q_OBJECT
 public:
  explicit TBack(QWidget* parent = nullptr);
  ~TBack() override;
  // The colour, and the picture when there is one.
  void ShowBackground();
  // The picture at path (a picture just installed, whatever its extension); the colour stays.
  void ShowPicture(const std::string& path);
  void SetBackgroundColor(const QColor& color);
  // The picture shown (empty when none).
  const std::string& PicturePath() const { return picturePath_; }
  // Fills the screen's work area (the main window's area).
  void FillWorkArea();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string picturePath_;
  QImage image_;
};

// The one background window (null before it exists).
TBack* BackWindow();
