#pragma once
// The display controls of the component types and the editor window laid over a component while it is
// edited or dragged. The controls only show what the host gives them; the host decides states, bounds
// and contents.
#include <QCursor>
#include <QPainter>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/ui/control_conversions.h"
#include "foundation/ui/sealed_text_edit.h"
#include "registries/member_controls.h"


// 0 Text.
class TTextLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TTextLabel(QWidget* parent);
  void SetComponentText(const std::string& text);
  bool Transparent = false;
};

// 1 Spell: the learner types the answer here.
class TSpellMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TSpellMemo(QWidget* parent);
};

// 2 Image: the picture of the image member, stretched by the component's mode and trimmed.
class TImageView : public QWidget {
  Q_OBJECT
 public:
  explicit TImageView(QWidget* parent);
  // 0 natural size, 1 stretched to the box, 2 stretched keeping proportions.
  void SetPicture(const QImage& image, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim);
  // A picture file, decoded only as large as a stretched control shows it (a large photograph loads
  // in a fraction of the time), and decoded again when the control grows beyond that.
  void SetPictureFile(const std::string& file, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim);
  // The file's own picture size (the decoded picture may be smaller).
  QSize PictureSize() const { return fileSize_.isValid() ? fileSize_ : image_.size(); }
  // The decoded picture: at natural size perhaps only the part shown, stretched perhaps at a lower
  // resolution (WholePicture reads the file whole for a copy).
  const QImage& Picture() const { return image_; }
  QImage WholePicture() const;
  // The part of the picture the crop window shows, at the file's own resolution: what a copy takes.
  QImage WholeShownPart() const;
  std::uint8_t Stretch() const { return stretch_; }
  // Where the picture is drawn inside the control.
  QRect TargetRect() const;
  bool Transparent = false;
  // What the member is (name, size, date, file, users): the status line shows it, and the tooltip once
  // the mouse has wandered over the picture.
  std::string Hint;
  // Zoom mode: the rubber band being dragged (control pixels; empty for none) and its pen's width.
  void SetRubberBand(const QRect& band);
  const QRect& RubberBand() const { return band_; }
  int BandPen = 2;
  // The picture as it is drawn now, at the size of TargetRect.
  QImage ShownPicture() const;
  // While a pan lasts: the frame shown in place of the picture, on white (null: the picture again).
  void SetDragFrame(const QImage& frame);
  // 0 natural size, 1 stretched, 2 stretched keeping proportions; any other mode changes nothing.
  void SetImageStretchMode(std::uint8_t mode);
  // The shown part of the file changes: decoded again only when the present picture is too coarse.
  void SetTrim(const std::array<std::uint8_t, 4>& trim);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // headroom: decode at this many times the scale needed now (a zoom goes on).
  void DecodeFile(double headroom = 1);
  // The scale at which the file's shown part fills the control (1 when not stretched).
  double NeededScale() const;
  // The size the shown part of a picture of this size takes in the control.
  QSize ShownSize(const QSize& part) const;
  // The size a drawing is decoded at for the control's pixels (bounded for a far zoom).
  QSize DrawingSize() const;
  void Show(const QImage& image, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim);
  QImage image_;
  QRect source_;
  std::uint8_t stretch_ = 2;
  std::array<std::uint8_t, 4> trim_{};
  std::string file_;
  QSize fileSize_;
  // The file is a drawing (SVG): fileSize_ is its own size, image_ is drawn at the size it shows at.
  bool scalable_ = false;
  double decodedScale_ = 1;
  // The part of the file's picture that image_ holds at natural size (invalid: all of it).
  QRect clip_;
  // source_ in image_'s pixels.
  QRect drawn_;
  // The shown part scaled once for the size it is drawn at, so that repaints of a large photograph
  // do not scale it again.
  QImage shown_;
  QRect band_;
  QImage dragFrame_;
};

// 3 Sound, 4 Video: a caption and a play button.
class TMediaPanel : public QFrame {
  Q_OBJECT
 public:
  TMediaPanel(QWidget* parent, bool video);
  void SetCaption(const std::string& text);
  void SetMediaFile(const std::string& file);
  const std::string& MediaFile() const { return file_; }
  QLabel* Caption = nullptr;
  QPushButton* PlayButton = nullptr;
 signals:
  void PlayRequested();

 private:
  std::string file_;
};

// 5 Ellipse, 6 Rect, 7 RRect, 8 DownLine, 9 UpLine.
class TShapeControl : public QWidget {
  Q_OBJECT
 public:
  TShapeControl(QWidget* parent, std::uint8_t type);
  std::uint8_t Type;
  QColor Color;
  bool Filled = true;
  int LineWidth = 1;
  // The brush of shapes (0 solid, 1 clear, 2 horizontal, 3 vertical, 6 cross) and the pen of lines
  // (0 solid, 1 dash, 2 dot).
  std::uint8_t BrushStyle = 0;
  std::uint8_t PenStyle = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// 10 Script, 11 Binary: a button that starts the member's file.
class TProgramButton : public QPushButton {
  Q_OBJECT
 public:
  TProgramButton(QWidget* parent, bool script);
  std::string File;
  bool Script;
  // True while a click of the mouse is being reported (a key press of the button leaves it false).
  bool ByMouse = false;
  // The glyph stands above the caption, both centred in the button.
  void GlyphAndCaptionRects(QRect& glyph, QRect& caption) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// 12 RTF.
class TRtfView : public TSealedTextEdit, public IRichEditor {
  Q_OBJECT
 public:
  explicit TRtfView(QWidget* parent);
  void SetRtf(const std::string& rtf);
  // The shown document as RTF (fonts, colours, bold, italic, underline, size, paragraphs).
  std::string Rtf() const;
  // The text registry loads and saves members through these.
  void Clear() override { clear(); }
  void LoadRTF(const std::string& rtf) override { SetRtf(rtf); }
  std::string SaveRTF() override { return Rtf(); }
  std::string PlainText() override { return toPlainText().toStdString(); }
  void SetPlainText(const std::string& text, const TFont& font) override { ShowTextInFont(*this, text, font); }
  void ClearModified() override { document()->setModified(false); }
};

// 13 HTML: TWeb (element_window/ui/web_control.h).

// 14 OLE: shows the object's file and opens it in the desktop's program for it.
class TOleView : public QFrame {
  Q_OBJECT
 public:
  explicit TOleView(QWidget* parent);
  // The member's file and the name of the document it holds (its original file name).
  void SetFile(const std::string& file, const std::string& documentName = "");
  const std::string& File() const { return file_; }
  const std::string& DocumentName() const { return name_; }
  QLabel* FileLabel = nullptr;
  QPushButton* OpenButton = nullptr;
 signals:
  void OpenRequested();

 private:
  std::string file_, name_;
};

// The paint layer under the controls: the drop shadow of the current component and the mark frames.
class TMarkLayer : public QWidget {
  Q_OBJECT
 public:
  explicit TMarkLayer(QWidget* parent);
  QRect ShadowRect;  // empty: no shadow
  QRect MarkRect;
  int Mark = 0;
  // The number overlay: a white canvas with three labels per component.
  struct TNumberLabel {
    QRect component;
    QString text, type, number;
  };
  bool ShowNumbers = false;
  std::vector<TNumberLabel> Numbers;
  // The element's background picture under every component, placed by its style.
  QImage Background;
  int BackgroundStyle = 0;
  // Frames of a multiple-choice test around the components (marks 1 and 2).
  std::vector<std::pair<QRect, int>> TestFrames;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void PaintComponentNumbers(QPainter& p);
  void PaintBackground(QPainter& p);
  void PaintComponentMarks(QPainter& p);
};

// Where the background picture goes on the canvas: 0 tiled, 1 centred, 2 top-left, 3 stretched; a
// picture without width or height is stretched when tiled or centred.
std::vector<QRect> BackgroundPlacement(const QSize& canvas, const QSize& picture, int style);

#include "element_window/ui/component_editor.h"
