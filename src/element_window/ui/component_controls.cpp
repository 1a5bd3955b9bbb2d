// The display controls of the component types and the editor window.
#include "element_window/ui/component_controls.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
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
#include <initializer_list>

#include "components/component_records.h"
#include "foundation/html_text.h"
#include "foundation/rtf_reader.h"
#include "foundation/text_helpers.h"
#include "registries/rtf_texts.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// System colours by their index (the low byte of 0xFF0000nn).
QColor SystemColor(int index, const QColor& fallback) {
  const QPalette p;
  switch (index) {
    case 5: return p.color(QPalette::Base);          // window
    case 8: return p.color(QPalette::Text);          // window text
    case 15: return p.color(QPalette::Button);       // button face
    case 16: return p.color(QPalette::Dark);         // button shadow
    case 14: return p.color(QPalette::HighlightedText);
    case 13: return p.color(QPalette::Highlight);
    default: return fallback;
  }
}

}  // namespace

QColor ComponentColorToQColor(std::int32_t color, const QColor& fallback) {
  if (color == kNoColor) return fallback;
  const std::uint32_t c = std::uint32_t(color);
  if ((c >> 24) == 0xFF) return SystemColor(int(c & 0xFF), fallback);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::int32_t QColorToComponentColor(const QColor& color) {
  return std::int32_t(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
                      (std::uint32_t(color.blue()) << 16));
}

int ComponentTag(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    const QVariant v = o->property("CompNo");
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

void SetComponentTag(QObject* object, int compNo) {
  object->setProperty("CompNo", compNo);
  for (QObject* child : object->findChildren<QObject*>()) child->setProperty("CompNo", compNo);
}

std::string StoredToShown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ShownToStored(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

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

void TImageView::SetPicture(const QImage& image, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim) {
  image_ = image;
  stretch_ = stretch;
  source_ = image.rect();
  // Trim: start edges and end edges in 1/250 of the picture; all zero shows the whole picture.
  if (!image.isNull() && (trim[2] > trim[0] || trim[3] > trim[1])) {
    const int w = image.width(), h = image.height();
    const int x1 = w * trim[0] / 250, y1 = h * trim[1] / 250;
    const int x2 = trim[2] > trim[0] ? w * trim[2] / 250 : w, y2 = trim[3] > trim[1] ? h * trim[3] / 250 : h;
    if (x2 > x1 && y2 > y1) source_ = QRect(x1, y1, x2 - x1, y2 - y1);
  }
  update();
}

QRect TImageView::TargetRect() const {
  if (image_.isNull()) return {};
  switch (stretch_) {
    case 0:
      return QRect(QPoint(0, 0), source_.size());
    case 1:
      return rect();
    default: {
      QSize s = source_.size();
      s.scale(size(), Qt::KeepAspectRatio);
      return QRect(QPoint(0, 0), s);
    }
  }
}

void TImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!Transparent) p.fillRect(rect(), palette().color(QPalette::Window));
  if (image_.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(TargetRect(), image_, source_);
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
  if (Filled && Color.isValid()) p.setBrush(Color);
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

// ---- RTF ----

TRtfView::TRtfView(QWidget* parent) : QTextEdit(parent) {
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAcceptRichText(true);
}

void TRtfView::SetRtf(const std::string& rtf) {
  if (IsRtfText(rtf))
    setHtml(Q(RtfTextToHtml(rtf)));
  else
    setPlainText(Q(StoredToShown(rtf)));
  document()->setModified(false);
}

std::string TRtfView::Rtf() const {
  TRtfDocument doc;
  doc.codePage = 65001;
  doc.colors.push_back(TRtfColor{0, 0, 0, true});
  const auto fontIndex = [&](const QString& family) {
    const std::string name = family.isEmpty() ? std::string("Arial") : family.toStdString();
    for (const TRtfFont& f : doc.fonts)
      if (f.name == name) return f.number;
    TRtfFont f;
    f.number = int(doc.fonts.size());
    f.name = name;
    doc.fonts.push_back(f);
    return f.number;
  };
  const auto colorIndex = [&](const QColor& c) {
    if (!c.isValid()) return 0;
    for (std::size_t i = 1; i < doc.colors.size(); ++i)
      if (doc.colors[i].red == c.red() && doc.colors[i].green == c.green() && doc.colors[i].blue == c.blue())
        return int(i);
    doc.colors.push_back(TRtfColor{c.red(), c.green(), c.blue(), false});
    return int(doc.colors.size() - 1);
  };
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    TRtfParagraph para;
    para.closed = block.next().isValid();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      TRtfRun run;
      run.format.font = fontIndex(f.fontFamilies().toStringList().value(0, f.font().family()));
      run.format.bold = f.fontWeight() >= QFont::Bold;
      run.format.italic = f.fontItalic();
      run.format.underline = f.fontUnderline();
      const double points = f.fontPointSize() > 0 ? f.fontPointSize() : font().pointSizeF();
      run.format.sizeHalfPoints = std::max(2, int(points * 2 + 0.5));
      run.format.color = f.hasProperty(QTextFormat::ForegroundBrush) ? colorIndex(f.foreground().color()) : 0;
      QString text = fragment.text();
      text.replace(QChar(0x2028), QChar('\n'));
      run.text = text.toStdString();
      para.runs.push_back(run);
    }
    doc.paragraphs.push_back(para);
  }
  return WriteRtfDocument(doc);
}

// ---- HTML ----

namespace {

bool Listed(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The CSS properties that the document keeps and the writer below writes back in some form.
bool StyleKept(const std::string& style) {
  std::size_t at = 0;
  while (at < style.size()) {
    std::size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    const std::string declaration = style.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = declaration.find(':');
    std::string name = declaration.substr(0, colon);
    while (!name.empty() && IsSpace(name.back())) name.pop_back();
    while (!name.empty() && IsSpace(name.front())) name.erase(0, 1);
    if (name.empty() && colon == std::string::npos) continue;  // blank between semicolons
    if (!Listed(LowerCaseAscii(name), {"background-color", "color", "font-size", "font-family", "font-weight",
                                       "font-style", "text-decoration", "text-align"}))
      return false;
  }
  return true;
}

// Text as HTML character data; line separators become breaks, no-break spaces stay visible.
std::string TextToHtml(const QString& text) {
  std::string out;
  QString run;
  const auto flush = [&] {
    out += EscapeHTML(run.toStdString());
    run.clear();
  };
  for (QChar c : text) {
    if (c == QChar::LineSeparator) {
      flush();
      out += "<BR>";
    } else if (c == QChar::Nbsp) {
      flush();
      out += "&nbsp;";
    } else if (c != QChar::ObjectReplacementCharacter) {
      run += c;
    }
  }
  flush();
  return out;
}

std::string FragmentHtml(const QTextFragment& fragment, bool heading) {
  const QTextCharFormat f = fragment.charFormat();
  if (f.isImageFormat()) {
    const QTextImageFormat image = f.toImageFormat();
    std::string tag = "<IMG src=\"" + EscapeHTML(image.name().toStdString()) + "\"";
    if (image.hasProperty(QTextFormat::ImageWidth)) tag += " width=" + std::to_string(int(image.width()));
    if (image.hasProperty(QTextFormat::ImageHeight)) tag += " height=" + std::to_string(int(image.height()));
    return tag + ">";
  }
  std::string open, close;
  const auto wrap = [&](const std::string& o, const std::string& c) {
    open += o;
    close = c + close;
  };
  const bool anchor = f.isAnchor();
  if (anchor && !f.anchorHref().isEmpty())
    wrap("<A href=\"" + EscapeHTML(f.anchorHref().toStdString()) + "\">", "</A>");
  if (!heading && f.fontWeight() >= QFont::DemiBold) wrap("<B>", "</B>");
  if (f.fontItalic()) wrap("<I>", "</I>");
  if (f.fontUnderline() && !anchor) wrap("<U>", "</U>");
  if (f.fontStrikeOut()) wrap("<S>", "</S>");
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
    wrap("<SUP>", "</SUP>");
  else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
    wrap("<SUB>", "</SUB>");
  std::string font;
  if (f.hasProperty(QTextFormat::ForegroundBrush) && !anchor)
    font += " color=" + f.foreground().color().name().toStdString();
  if (f.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) font += " face=\"" + EscapeHTML(families.first().toStdString()) + "\"";
  }
  if (!heading && f.hasProperty(QTextFormat::FontSizeAdjustment))
    font += " size=" + std::to_string(std::clamp(f.intProperty(QTextFormat::FontSizeAdjustment) + 3, 1, 7));
  if (!font.empty()) wrap("<FONT" + font + ">", "</FONT>");
  std::string style;
  if (f.hasProperty(QTextFormat::FontPointSize))
    style += "FONT-SIZE: " + QString::number(f.fontPointSize()).toStdString() + "pt";
  if (f.hasProperty(QTextFormat::BackgroundBrush))
    style += std::string(style.empty() ? "" : "; ") + "BACKGROUND-COLOR: " + f.background().color().name().toStdString();
  if (!style.empty()) wrap("<SPAN style=\"" + style + "\">", "</SPAN>");
  return open + TextToHtml(fragment.text()) + close;
}

bool OrderedList(const QTextList* list) {
  const QTextListFormat::Style s = list->format().style();
  return s != QTextListFormat::ListDisc && s != QTextListFormat::ListCircle && s != QTextListFormat::ListSquare;
}

// Paragraphs, headings and lists with simple inline tags; false for a document with tables or frames,
// which only Qt's own HTML keeps.
bool WriteSimpleHtml(const QTextDocument& doc, std::string& out) {
  if (!doc.rootFrame()->childFrames().isEmpty()) return false;
  std::vector<QTextList*> lists;
  const auto closeList = [&] {
    out += OrderedList(lists.back()) ? "</OL>" : "</UL>";
    lists.pop_back();
  };
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextList* list = block.textList();
    const int indent = list ? list->format().indent() : 0;
    while (!lists.empty() && (!list || lists.back()->format().indent() > indent ||
                              (lists.back()->format().indent() == indent && lists.back() != list)))
      closeList();
    if (list && (lists.empty() || lists.back() != list)) {
      switch (list->format().style()) {
        case QTextListFormat::ListLowerAlpha: out += "<OL type=a>"; break;
        case QTextListFormat::ListUpperAlpha: out += "<OL type=A>"; break;
        case QTextListFormat::ListLowerRoman: out += "<OL type=i>"; break;
        case QTextListFormat::ListUpperRoman: out += "<OL type=I>"; break;
        default: out += OrderedList(list) ? "<OL>" : "<UL>"; break;
      }
      lists.push_back(list);
    }
    const QTextBlockFormat format = block.blockFormat();
    const int level = format.headingLevel();
    const bool heading = !list && level >= 1 && level <= 6;
    const std::string tag = list ? "LI" : heading ? "H" + std::to_string(level) : "P";
    std::string align;
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
      const Qt::Alignment a = format.alignment();
      if (a & Qt::AlignHCenter)
        align = " align=center";
      else if (a & Qt::AlignJustify)
        align = " align=justify";
      else if (a & Qt::AlignRight)
        align = " align=right";
    }
    std::string content;
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid()) content += FragmentHtml(it.fragment(), heading);
    if (content.empty()) content = "&nbsp;";  // an empty paragraph keeps its line
    // No line breaks between blocks: the peeled form would show them as spaces.
    out += "<" + tag + align + ">" + content + "</" + tag + ">";
  }
  while (!lists.empty()) closeList();
  return true;
}

// The content of the body of a whole HTML document.
std::string BodyContent(const std::string& html) {
  const std::size_t body = FindNoCase(html, "<body");
  const std::size_t start = body == std::string::npos ? std::string::npos : html.find('>', body);
  if (start == std::string::npos) return html;
  std::size_t end = html.size();
  for (std::size_t at = FindNoCase(html, "</body>", start); at != std::string::npos;
       at = FindNoCase(html, "</body>", at + 1))
    end = at;
  return html.substr(start + 1, end - start - 1);
}

}  // namespace

bool StandInCanEditHtml(const std::string& html) {
  if (!HasHTMLMarkup(html)) return true;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    const std::size_t close = html.find('>', i);
    if (close == std::string::npos) return false;
    const std::string tag = html.substr(i + 1, close - i - 1);
    i = close + 1;
    std::size_t p = tag.empty() || tag[0] != '/' ? 0 : 1;
    std::size_t end = p;
    while (end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[end]))) ++end;
    // Comments, declarations, tables, scripts, style sheets, objects and forms are not written back.
    if (!Listed(LowerCaseAscii(tag.substr(p, end - p)),
                {"p", "br", "b", "strong", "i", "em", "u", "s", "strike", "sub", "sup", "ul", "ol", "li", "h1",
                 "h2", "h3", "h4", "h5", "h6", "a", "font", "span", "div", "img"}))
      return false;
    p = end;
    while (true) {
      while (p < tag.size() && (IsSpace(tag[p]) || tag[p] == '/')) ++p;
      if (p >= tag.size()) break;
      const std::size_t nameStart = p;
      while (p < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[p])) || tag[p] == '-')) ++p;
      if (p == nameStart) return false;
      const std::string name = LowerCaseAscii(tag.substr(nameStart, p - nameStart));
      std::string value;
      while (p < tag.size() && IsSpace(tag[p])) ++p;
      if (p < tag.size() && tag[p] == '=') {
        ++p;
        while (p < tag.size() && IsSpace(tag[p])) ++p;
        if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
          const std::size_t quote = tag.find(tag[p], p + 1);
          if (quote == std::string::npos) return false;
          value = tag.substr(p + 1, quote - p - 1);
          p = quote + 1;
        } else {
          const std::size_t v = p;
          while (p < tag.size() && !IsSpace(tag[p])) ++p;
          value = tag.substr(v, p - v);
        }
      }
      if (!Listed(name, {"href", "color", "face", "size", "align", "style", "src", "width", "height", "type"}))
        return false;
      if (name == "style" && !StyleKept(value)) return false;
    }
  }
  return true;
}

THtmlStandIn::THtmlStandIn(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // Links are followed only while the document is shown, never while it is edited.
    if (LinkClicked && isReadOnly()) LinkClicked(url.toString().toStdString());
  });
}

void THtmlStandIn::SetStoredText(const std::string& text) {
  if (HasHTMLMarkup(text))
    setHtml(Q(text));
  else
    setPlainText(Q(StoredToShown(text)));
  document()->setModified(false);
  canEdit_ = StandInCanEditHtml(text);
  ApplyEditing();
}

void THtmlStandIn::SetEditing(bool on) {
  editing_ = on;
  ApplyEditing();
}

void THtmlStandIn::ApplyEditing() {
  const bool editable = editing_ && canEdit_;
  if (editable == Editable()) return;
  setReadOnly(!editable);
  setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextBrowserInteraction);
}

std::string THtmlStandIn::StoredText() const {
  if (document()->isEmpty()) return {};
  std::string html;
  if (!WriteSimpleHtml(*document(), html)) html = BodyContent(document()->toHtml().toStdString());
  PeelHTMLTags(html);
  // A single unformatted line is kept as the plain text it is.
  if (!HasHTMLMarkup(html)) return ShownToStored(toPlainText().toStdString());
  return html;
}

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

void TOleView::SetFile(const std::string& file) {
  file_ = file;
  FileLabel->setText(file.empty() ? tr("(no object)") : QFileInfo(Q(file)).fileName());
  FileLabel->setToolTip(Q(file));
  OpenButton->setEnabled(!file.empty());
}

// ---- the editor window ----

TComponentEditor::TComponentEditor(QWidget* parent, int compNo, std::uint8_t type) : QFrame(parent), Type(type) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(kFrameWidth);
  if (type == ctText || type == ctSpell || type == ctSound) {
    Memo = new QPlainTextEdit(this);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }
  SetComponentTag(this, compNo);
  hide();
}

void TComponentEditor::LoadText(const std::string& text) {
  if (!Memo) return;
  Memo->setPlainText(Q(StoredToShown(text)));
  Memo->document()->setModified(false);
}

bool TComponentEditor::TextModified() const { return Memo && Memo->document()->isModified(); }

std::string TComponentEditor::Text() const {
  return Memo ? ShownToStored(Memo->toPlainText().toStdString()) : std::string();
}

void TComponentEditor::ClearModified() {
  if (Memo) Memo->document()->setModified(false);
}

void TComponentEditor::ApplyState(int state) {
  if (Memo) Memo->setVisible(state == 0);
  // Without a memo the component edits in its own control: the frame lets the mouse through.
  setAttribute(Qt::WA_TransparentForMouseEvents, !Memo && state == 0);
  setStyleSheet(state == 1 ? "TComponentEditor { color: gray; }" : QString());
}

void TComponentEditor::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  if (Memo) Memo->setGeometry(contentsRect());
}

// ---- the mark layer ----

TMarkLayer::TMarkLayer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TMarkLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (ShowNumbers) {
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
    return;
  }
  if (!ShadowRect.isEmpty()) p.fillRect(ShadowRect, palette().color(QPalette::Dark));
  if (Mark == 0 || MarkRect.isEmpty()) return;
  struct TFrame {
    QColor color;
    int width, margin;
  };
  static const TFrame frames[] = {{}, {Qt::red, 4, 7}, {Qt::blue, 4, 7}, {Qt::red, 3, 3}, {Qt::green, 5, 7}};
  if (Mark < 1 || Mark > 4) return;
  const TFrame& f = frames[Mark];
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(f.color, f.width));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(MarkRect.adjusted(-f.margin, -f.margin, f.margin, f.margin), f.margin, f.margin);
}
