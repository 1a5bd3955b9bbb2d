#pragma once
// The fragment extracter, the image scaling dialog and the hit areas editor.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <string>

#include "element_window/image_scaler.h"
#include "element_window/media_logic.h"
#include "platform/media_device.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QPlainTextEdit;
class QComboBox;
class TImageView;

// Marks the stretch of a sound or video that its component plays.
class TExtracter : public QDialog {
  Q_OBJECT
 public:
  TExtracter(QWidget* parent, const std::string& file, std::int32_t start, std::int32_t end);
  TMediaDevice MediaPlayer1;
  QLabel* Posit = nullptr;
  QPushButton *StartButton = nullptr, *EndButton = nullptr, *TestButton = nullptr, *Button1 = nullptr;
  QPushButton *PlayBtn = nullptr, *PauseBtn = nullptr, *OK = nullptr, *Cancel = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QLineEdit *Start = nullptr, *End_ = nullptr;
  QTimer Timer1;
  std::int32_t StartPos = 0, EndPos = 0;
  bool ScrollSync = true;

  void StartButtonClick();
  void EndButtonClick();
  void TestButtonClick();
  void Button1Click();
  void OKClick();
  // The typed start and end into StartPos and EndPos; false (with its message) when they do not fit.
  bool ReadPositions();
  void Timer1Timer();
  // Plays at once when shown (tests turn it off).
  bool PlayOnShow = true;

 protected:
  void showEvent(QShowEvent*) override;
  void done(int r) override;
};

// Shrinks, crops and recompresses the picture of an image member; OK replaces the member's file.
// The scaled picture is shown by ScaledImage, which the caller places in the component's stead; the
// dialog frees it wherever it was placed.
class TImgScaler : public QDialog {
  Q_OBJECT
 public:
  TImgScaler(QWidget* parent, const std::string& originalFile, const std::string& outputFile);
  ~TImgScaler() override;
  TImgScalerCore Core;
  TPicture Original;
  std::string OriginalFile, OutputFile;
  QSlider *ScaleBar = nullptr, *QualityBar = nullptr, *SizeBar = nullptr;
  QSlider *LeftBar = nullptr, *RightBar = nullptr, *TopBar = nullptr, *BottomBar = nullptr;
  QLabel *Scale = nullptr, *Quality = nullptr, *Size = nullptr;
  QPointer<TImageView> ScaledImage;
  // The component's own picture control: Original shows it in place of the scaled picture.
  QPointer<QWidget> PictureControl;
  QPushButton *OriginalBtn = nullptr, *OK = nullptr, *Cancel = nullptr;
  // Recomputes from the bars (not while a bar is dragged).
  void ScaleBarChange();
  void OriginalClick();
  int Recomputes = 0;

 protected:
  // Takes its stored place "Scaler" when activated, stores it when left.
  void changeEvent(QEvent* event) override;
};

// Points clicked on a picture become the coordinate text of a hit test or of drag-match rectangles.
class THitEditor : public QDialog {
  Q_OBJECT
 public:
  THitEditor(QWidget* parent, const QImage& image);
  THitAreas Areas;
  QImage Picture;  // drawn on; the member's file is never changed
  QColor BorderColor{0, 128, 128};
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Image1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton *Paste = nullptr, *Clone = nullptr, *Copy = nullptr, *Clear = nullptr, *Close_ = nullptr;
  QPushButton* Color = nullptr;
  QWidget* ColorPanel = nullptr;

  void Image1MouseDown(int x, int y);
  void Redraw(bool updateText);
  void CloneClick();
  void CopyClick();
  void PasteClick();
  void ClearClick();
  void ComboBox1Change();
  void SetBorderColor(const QColor& color);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowPicture();
};
