// The display controls of the component types and the editor window.
#include "element_window/ui/component_controls.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

#include "components/component_records.h"
#include "foundation/ui/ui_helpers.h"
#include "components/ui/control_conversions.h"
#include "foundation/html_text.h"
#include "foundation/rounding.h"
#include "foundation/rtf_reader.h"
#include "foundation/text_helpers.h"
#include "platform/images_qt.h"
#include "registries/rtf_texts.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- Text ----

TTextLabel::TTextLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);  // no accelerator characters, no markup from the text
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setAutoFillBackground(true);
  setToolTip(QString());
}

void TTextLabel::SetComponentText(const std::string& text) { setText(Q(StoredToShown(text))); }

// ---- Spell ----

TSpellMemo::TSpellMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

// ---- Image ----

TImageView::TImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void TImageView::SetPictureFile(const std::string& file, std::uint8_t stretch,
                                const std::array<std::uint8_t, 4>& trim) {
  file_ = file;
  stretch_ = stretch;
  trim_ = trim;
  fileSize_ = QSize();
  decodedScale_ = 1;
  DecodeFile();
}

double TImageView::NeededScale() const {
  if (stretch_ == 0 || !fileSize_.isValid() || fileSize_.isEmpty() || size().isEmpty()) return 1;
  // The shown part (trimmed in 1/250 of the picture) only needs the control's pixels.
  const double partW = trim_[2] > trim_[0] ? (trim_[2] - trim_[0]) / 250.0 : 1.0;
  const double partH = trim_[3] > trim_[1] ? (trim_[3] - trim_[1]) / 250.0 : 1.0;
  const double ratio = devicePixelRatioF();
  return std::max(width() * ratio / (fileSize_.width() * partW), height() * ratio / (fileSize_.height() * partH));
}

namespace {

// The trimmed part of a picture of this size: start and end edges in 1/250 of the picture (reversed
// edges swap); all zero is the whole picture.
QRect TrimmedPart(const QSize& picture, const std::array<std::uint8_t, 4>& trim) {
  const int w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0 || !(trim[0] | trim[1] | trim[2] | trim[3])) return QRect(QPoint(0, 0), picture);
  auto at = [](int extent, int edge) { return RoundNearest(double(extent) * edge / 250); };
  int x1 = at(w, trim[0]), y1 = at(h, trim[1]), x2 = at(w, trim[2]), y2 = at(h, trim[3]);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A window narrower than a pixel still shows one.
  return QRect(std::min(x1, w - 1), std::min(y1, h - 1), std::max(1, x2 - x1), std::max(1, y2 - y1));
}

}  // namespace

void TImageView::DecodeFile(double headroom) {
  TPictureReader picture(file_);
  QImageReader& reader = picture.Reader();
  scalable_ = !file_.empty() && picture.Scalable();
  fileSize_ = file_.empty() ? QSize() : reader.size();
  decodedScale_ = 1;
  clip_ = QRect();
  if (file_.empty() || !fileSize_.isValid() || fileSize_.isEmpty()) {
    Show(file_.empty() ? QImage() : reader.read(), stretch_, trim_);
    return;
  }
  if (scalable_) {
    // A drawing is drawn at the size it shows at, so that it stays sharp however large it is shown.
    const QSize drawn = DrawingSize();
    reader.setScaledSize(drawn);
    decodedScale_ = double(drawn.width()) / fileSize_.width();
    Show(reader.read(), stretch_, trim_);
    return;
  }
  if (stretch_ == 0) {
    // At natural size only the control's share of the trimmed part shows: decoding that alone spares
    // most of a large photograph (the reader stops below it).
    const QRect part = TrimmedPart(fileSize_, trim_);
    const QRect visible(part.topLeft(), part.size().boundedTo(size().expandedTo(QSize(1, 1))));
    if (reader.supportsOption(QImageIOHandler::ClipRect) &&
        reader.transformation() == QImageIOHandler::TransformationNone &&
        std::int64_t(visible.width()) * visible.height() * 2 < std::int64_t(fileSize_.width()) * fileSize_.height()) {
      reader.setClipRect(visible);
      QImage image = reader.read();
      if (image.size() == visible.size()) {
        clip_ = visible;
        Show(image, stretch_, trim_);
        return;
      }
      picture.Restart();
    }
    Show(reader.read(), stretch_, trim_);
    return;
  }
  // Decoded at a scale of n/8, which the JPEG decoder produces directly; a zoom asks for room to
  // spare, so that the steps after it need no decode.
  const double scale = std::min(1.0, NeededScale() * headroom);
  const int eighths = std::clamp(int(std::ceil(scale * 8 - 1e-9)), 1, 8);
  // Small savings are not worth a second decode when the control grows.
  if (eighths <= 4) {
    reader.setScaledSize(QSize(int(std::ceil(fileSize_.width() * eighths / 8.0)),
                               int(std::ceil(fileSize_.height() * eighths / 8.0))));
    decodedScale_ = eighths / 8.0;
  }
  Show(reader.read(), stretch_, trim_);
}

QSize TImageView::ShownSize(const QSize& part) const {
  switch (stretch_) {
    case 0:
      // A drawing has no pixels of its own: one larger than the control is shown whole.
      return scalable_ && !size().isEmpty() && (part.width() > width() || part.height() > height())
                 ? part.scaled(size(), Qt::KeepAspectRatio)
                 : part;
    case 1:
      return size();
    default:
      return part.scaled(size(), Qt::KeepAspectRatio);
  }
}

QSize TImageView::DrawingSize() const {
  const QRect part = TrimmedPart(fileSize_, trim_);
  QSize shown = ShownSize(part.size());
  // A control not laid out yet draws it at its own size until it is.
  if (shown.isEmpty()) shown = part.size();
  const double ratio = devicePixelRatioF();
  double w = shown.width() * ratio * fileSize_.width() / std::max(1, part.width());
  double h = shown.height() * ratio * fileSize_.height() / std::max(1, part.height());
  // A small part of a drawing zoomed far would take more memory than a screen needs.
  constexpr double kMostPixels = 64.0 * 1024 * 1024, kMostSide = 32767;
  const double bound = std::min({1.0, std::sqrt(kMostPixels / std::max(1.0, w * h)), kMostSide / std::max(w, h)});
  return QSize(std::max(1, int(std::ceil(w * bound - 1e-9))), std::max(1, int(std::ceil(h * bound - 1e-9))));
}

void TImageView::resizeEvent(QResizeEvent*) {
  // Grown beyond the decoded picture: decode again from the file; a drawing is drawn again at its new size.
  if (file_.empty()) return;
  if (scalable_ ? fileSize_.isValid() && !fileSize_.isEmpty() && DrawingSize() != image_.size()
                : clip_.isValid() ? size().width() > clip_.width() || size().height() > clip_.height()
                                  : decodedScale_ < 1 && NeededScale() > decodedScale_ * 1.01)
    DecodeFile();
}

void TImageView::SetImageStretchMode(std::uint8_t mode) {
  if (mode > 2 || mode == stretch_) return;
  stretch_ = mode;
  // How much of the file is decoded depends on the mode.
  if (!file_.empty())
    DecodeFile();
  else
    Show(image_, mode, trim_);
}

void TImageView::SetTrim(const std::array<std::uint8_t, 4>& trim) {
  if (trim == trim_) return;
  trim_ = trim;
  if (!file_.empty() && (clip_.isValid() || (decodedScale_ < 1 && NeededScale() > decodedScale_ * 1.01) ||
                         (scalable_ && fileSize_.isValid() && !fileSize_.isEmpty() && DrawingSize() != image_.size()))) {
    DecodeFile(2);
    return;
  }
  Show(image_, stretch_, trim);
}

QImage TImageView::WholePicture() const {
  // A drawing's own size is the one its file gives.
  if (file_.empty() || (!clip_.isValid() && decodedScale_ == 1 && !scalable_)) return image_;
  const QImage whole = ReadPictureFile(file_);
  return whole.isNull() ? image_ : whole;
}

QImage TImageView::WholeShownPart() const {
  const QImage whole = WholePicture();
  return whole.isNull() ? whole : whole.copy(TrimmedPart(whole.size(), trim_));
}

void TImageView::SetRubberBand(const QRect& band) {
  band_ = band;
  update();
}

void TImageView::SetDragFrame(const QImage& frame) {
  dragFrame_ = frame;
  update();
}

QImage TImageView::ShownPicture() const {
  if (image_.isNull()) return {};
  const QRect target = TargetRect();
  if (target.size() == source_.size()) return image_.copy(drawn_);
  if (shown_.size() == target.size()) return shown_;
  return image_.copy(drawn_).scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TImageView::SetPicture(const QImage& image, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim) {
  file_.clear();
  scalable_ = false;
  fileSize_ = QSize();
  decodedScale_ = 1;
  clip_ = QRect();
  Show(image, stretch, trim);
}

void TImageView::Show(const QImage& image, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim) {
  trim_ = trim;
  image_ = image;
  stretch_ = stretch;
  shown_ = QImage();
  // The trimmed part in the picture's pixels; a clipped decode holds only its visible start.
  source_ = image.isNull() ? QRect() : TrimmedPart(clip_.isValid() ? fileSize_ : image.size(), trim);
  drawn_ = clip_.isValid() ? source_.intersected(clip_).translated(-clip_.topLeft()) : source_;
  update();
}

QRect TImageView::TargetRect() const {
  if (image_.isNull()) return {};
  // A drawing's part is measured in its own size, whatever size it was drawn at.
  const bool drawing = scalable_ && !file_.empty() && fileSize_.isValid() && !fileSize_.isEmpty();
  return QRect(QPoint(0, 0), ShownSize(drawing ? TrimmedPart(fileSize_, trim_).size() : source_.size()));
}

void TImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!Transparent) p.fillRect(rect(), palette().color(QPalette::Window));
  if (image_.isNull()) {
    // A file that gives no picture says so rather than leave the place empty.
    if (!file_.empty())
      p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWrapAnywhere,
                 Q("Cannot load image\nFile: " + file_));
    return;
  }
  const QRect target = TargetRect();
  const QPoint at = target.topLeft();
  if (!dragFrame_.isNull()) {
    p.fillRect(rect(), Qt::white);
    p.drawImage(at, dragFrame_);
  } else if (target.size() == source_.size()) {
    p.drawImage(QRect(at, drawn_.size()), image_, drawn_);
  } else {
    // Scaled for the screen's own pixels: a drawing decoded for them is put there one to one.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = ratio == 1 ? target.size() : (QSizeF(target.size()) * ratio).toSize();
    if (pixels == drawn_.size()) {
      p.drawImage(QRect(at, target.size()), image_, drawn_);
    } else {
      if (shown_.size() != pixels) {
        shown_ = image_.copy(drawn_).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shown_.setDevicePixelRatio(ratio);
      }
      p.drawImage(QRect(at, target.size()), shown_);
    }
  }
  if (!band_.isEmpty()) {
    // Inverted, so that the band shows on light and dark pictures alike.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::yellow, BandPen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band_.normalized());
  }
}

// ---- Sound and video ----

TMediaPanel::TMediaPanel(QWidget* parent, bool video) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  PlayButton = new QPushButton(video ? tr("Play video") : tr("Play"), this);
  Caption = new QLabel(this);
  Caption->setTextFormat(Qt::PlainText);
  Caption->setWordWrap(true);
  layout->addWidget(PlayButton);
  layout->addWidget(Caption, 1);
  connect(PlayButton, &QPushButton::clicked, this, &TMediaPanel::PlayRequested);
}

void TMediaPanel::SetCaption(const std::string& text) { Caption->setText(Q(StoredToShown(text))); }

void TMediaPanel::SetMediaFile(const std::string& file) {
  file_ = file;
  PlayButton->setEnabled(!file.empty());
}

// ---- Shapes and lines ----

TShapeControl::TShapeControl(QWidget* parent, std::uint8_t type) : QWidget(parent), Type(type) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void TShapeControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(Color.isValid() ? Color : palette().color(QPalette::WindowText));
  pen.setWidth(std::max(1, LineWidth));
  pen.setStyle(PenStyle == 1 ? Qt::DashLine : PenStyle == 2 ? Qt::DotLine : Qt::SolidLine);
  p.setPen(pen);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  if (Type == ctDownLine) {
    p.drawLine(r.topLeft(), r.bottomRight());
    return;
  }
  if (Type == ctUpLine) {
    p.drawLine(r.bottomLeft(), r.topRight());
    return;
  }
  // Hatches are drawn in the shape's colour, or the pen's when it has none of its own.
  const Qt::BrushStyle hatch = BrushStyle == 2 ? Qt::HorPattern : BrushStyle == 3 ? Qt::VerPattern
                               : BrushStyle == 6 ? Qt::CrossPattern : Qt::NoBrush;
  if (hatch != Qt::NoBrush)
    p.setBrush(QBrush(Filled && Color.isValid() ? Color : pen.color(), hatch));
  else if (BrushStyle != 1 && Filled && Color.isValid())
    p.setBrush(Color);
  if (Type == ctEllipse)
    p.drawEllipse(r);
  else if (Type == ctRRect)
    p.drawRoundedRect(r, std::min(r.width(), r.height()) / 4.0, std::min(r.width(), r.height()) / 4.0);
  else
    p.drawRect(r);
}

// ---- Script and program ----

TProgramButton::TProgramButton(QWidget* parent, bool script) : QPushButton(parent), Script(script) {
  setText(script ? tr("Run script") : tr("Run program"));
}

void TProgramButton::mouseReleaseEvent(QMouseEvent* e) {
  const QPointer<TProgramButton> alive(this);  // the click may take the element and its buttons away
  ByMouse = true;
  QPushButton::mouseReleaseEvent(e);
  if (alive) ByMouse = false;
}

void TProgramButton::GlyphAndCaptionRects(QRect& glyph, QRect& caption) const {
  const QRect inner = rect().adjusted(3, 3, -3, -3);
  const QSize size = icon().isNull() ? QSize(0, 0) : iconSize();
  const int gap = size.isEmpty() || text().isEmpty() ? 0 : 2;
  const int line = fontMetrics().height();
  const int top = inner.top() + std::max(0, (inner.height() - size.height() - gap - line) / 2);
  glyph = QRect(inner.left() + (inner.width() - size.width()) / 2, top, size.width(), size.height());
  caption = QRect(inner.left(), top + size.height() + gap, inner.width(), line);
}

void TProgramButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // The style draws the button itself; the glyph and the caption go one above the other.
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  painter.drawControl(QStyle::CE_PushButton, option);
  QRect glyph, caption;
  GlyphAndCaptionRects(glyph, caption);
  if (!icon().isNull()) icon().paint(&painter, glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic
                                                                                     : Qt::TextHideMnemonic;
  painter.drawItemText(caption, Qt::AlignHCenter | Qt::AlignTop | mnemonic, palette(), isEnabled(), text(),
                       QPalette::ButtonText);
}

// ---- RTF ----

TRtfView::TRtfView(QWidget* parent) : TSealedTextEdit(parent) {
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAcceptRichText(true);
}

void TRtfView::SetRtf(const std::string& rtf) {
  if (IsRtfText(rtf))
    setHtml(Q(RtfToEditHtml(rtf)));
  else
    setPlainText(Q(StoredToShown(rtf)));
  document()->setModified(false);
}

std::string TRtfView::Rtf() const { return DocumentToRtf(*document()); }

// ---- OLE ----

TOleView::TOleView(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setObjectName("Korvantis OLE");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  FileLabel = new QLabel(this);
  FileLabel->setTextFormat(Qt::PlainText);
  FileLabel->setWordWrap(true);
  OpenButton = new QPushButton(tr("Open"), this);
  layout->addWidget(FileLabel, 1);
  layout->addWidget(OpenButton);
  connect(OpenButton, &QPushButton::clicked, this, &TOleView::OpenRequested);
  SetFile({});
}

void TOleView::SetFile(const std::string& file, const std::string& documentName) {
  file_ = file;
  name_ = documentName;
  const QString shown = QFileInfo(Q(documentName.empty() ? file : documentName)).fileName();
  FileLabel->setText(file.empty() ? tr("(no object)") : shown);
  FileLabel->setToolTip(PlainToolTip(Q(file)));
  OpenButton->setEnabled(!file.empty());
}

// ---- the mark layer ----

TMarkLayer::TMarkLayer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

// PaintBox1Paint: the number overlay alone while the numbers show, else the background under the marks.
void TMarkLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (ShowNumbers) {
    PaintComponentNumbers(p);
    return;
  }
  PaintBackground(p);
  if (!ShadowRect.isEmpty()) p.fillRect(ShadowRect, palette().color(QPalette::Dark));
  PaintComponentMarks(p);
}

void TMarkLayer::PaintComponentNumbers(QPainter& p) {
  p.fillRect(rect(), Qt::white);
  // Three passes, one label above the other near a third of each component's width and height.
  struct TPass {
    QColor color;
    int size;
    bool bold;
    QSize box;
    int row;
  };
  const TPass passes[] = {{Qt::blue, 8, false, {180, 17}, 0},
                          {QColor(128, 0, 0), 8, false, {80, 18}, 1},
                          {QColor(0, 0, 128), 9, true, {50, 19}, 2}};
  for (int pass = 0; pass < 3; ++pass) {
    const TPass& s = passes[pass];
    QFont f("Arial");
    f.setPointSize(s.size);
    f.setBold(s.bold);
    p.setFont(f);
    for (const TNumberLabel& label : Numbers) {
      const QPoint at(label.component.left() + label.component.width() / 3,
                      label.component.top() + label.component.height() / 3 + s.row * 20);
      const QRect box(at, s.box);
      p.setPen(s.color);
      p.setBrush(Qt::white);
      p.drawRect(box);
      p.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                 pass == 0 ? label.text : pass == 1 ? label.type : label.number);
    }
  }
}

void TMarkLayer::PaintBackground(QPainter& p) {
  if (!Background.isNull())
    for (const QRect& r : BackgroundPlacement(size(), Background.size(), BackgroundStyle)) p.drawImage(r, Background);
}

void TMarkLayer::PaintComponentMarks(QPainter& p) {
  struct TFrame {
    QColor color;
    int width, margin;
  };
  static const TFrame frames[] = {{}, {Qt::red, 4, 7}, {Qt::blue, 4, 7}, {Qt::red, 3, 3}, {Qt::green, 5, 7}};
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  auto frame = [&](const QRect& r, int mark) {
    if (mark < 1 || mark > 4 || r.isEmpty()) return;
    const TFrame& f = frames[mark];
    p.setPen(QPen(f.color, f.width));
    p.drawRoundedRect(r.adjusted(-f.margin, -f.margin, f.margin, f.margin), f.margin, f.margin);
  };
  for (const auto& [r, mark] : TestFrames) frame(r, mark);
  frame(MarkRect, Mark);
}

std::vector<QRect> BackgroundPlacement(const QSize& canvas, const QSize& picture, int style) {
  const int w = picture.width(), h = picture.height();
  if ((w <= 0 || h <= 0) && (style == 0 || style == 1)) style = 3;
  switch (style) {
    case 1:
      return {QRect(QPoint((canvas.width() - w) / 2, (canvas.height() - h) / 2), picture)};
    case 2:
      return {QRect(QPoint(0, 0), picture)};
    case 3:
      return {QRect(QPoint(0, 0), canvas)};
    default: {
      std::vector<QRect> tiles;
      const int columns = canvas.width() / w + 1, rows = canvas.height() / h + 1;
      for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) tiles.emplace_back((column - 1) * w, (row - 1) * h, w, h);
      return tiles;
    }
  }
}

