// What the component controls share with the HTML control and the registry windows: colours, the
// component number a control belongs to, line ends, and the RTF of a rich document.
#include "components/ui/control_conversions.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QVariant>
#include <algorithm>

#include "collection/fonts.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_records.h"
#include "foundation/rounding.h"
#include "foundation/rtf_reader.h"
#include "registries/rtf_texts.h"

namespace {

// System colours by their index (the low byte of 0xFF0000nn).
QColor SystemColor(int index, const QColor& fallback) {
  // A default-constructed palette is the application's, so these colours follow the current theme.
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

// The no-colour value is tested first, then the top byte: 0xFF000005 is system colour 5, the
// window, while 0x00FF0000 is plain blue, as red is in the low byte.
QColor ComponentColorToQColor(std::int32_t color, const QColor& fallback) {
  if (color == kNoColor) return fallback;
  const std::uint32_t c = std::uint32_t(color);
  if ((c >> 24) == 0xFF) return SystemColor(int(c & 0xFF), fallback);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The top byte stays 0, so the result is never read back as a system colour; the alpha of the
// colour is dropped.
std::int32_t QColorToComponentColor(const QColor& color) {
  return std::int32_t(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
                      (std::uint32_t(color.blue()) << 16));
}

// Climbs from the object to its parents and takes the nearest tag, so a click on an inner widget
// finds its component; 0 means no tagged object was met.
int ComponentTag(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    const QVariant v = o->property("CompNo");
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

void SetComponentTag(QObject* object, int compNo) {
  object->setProperty("CompNo", compNo);
  // findChildren reaches all levels below, but only objects that exist now; one created later is
  // still resolved through its parents by ComponentTag.
  for (QObject* child : object->findChildren<QObject*>()) child->setProperty("CompNo", compNo);
}

// Both CR LF and a lone CR become one line feed: "a\r\nb\rc" gives "a\nb\nc". The extra step over
// the line feed keeps a pair from counting twice.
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

// Expects bare line feeds, as StoredToShown produces; a CR already present is copied and would
// stand doubled before the new pair.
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

std::string DocumentToRtf(const QTextDocument& document) {
  // Text without a size of its own shows in the document's font; a size set in pixels (the collection's
  // fonts) is written as the points it stands for.
  double defaultPoints = FontPointSize(document.defaultFont());
  if (defaultPoints <= 0) defaultPoints = FontPointSize(QFont());
  TRtfDocument doc;
  doc.codePage = 65001;
  // Entry 0 is the automatic colour, used for runs without a colour of their own. The search below
  // starts at 1, so an explicit black gets its own entry.
  doc.colors.push_back(TRtfColor{0, 0, 0, true});
  // Fonts enter the table on first use and get their position as number, which the runs refer to.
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
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    TRtfParagraph para;
    // The last paragraph stays open, so reading the RTF back does not add an empty one at the end.
    para.closed = block.next().isValid();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      // The font the fragment is drawn in: its own attributes over the document's.
      const QFont shown = f.font().resolve(document.defaultFont());
      TRtfRun run;
      run.format.font = fontIndex(shown.family());
      run.format.bold = shown.weight() >= QFont::Bold;
      run.format.italic = shown.italic();
      run.format.underline = shown.underline();
      run.format.strikeOut = shown.strikeOut();
      const double points = FontPointSize(shown) > 0 ? FontPointSize(shown) : defaultPoints;
      // RTF counts sizes in half points: 10.5 points are written as 21, and the floor of 2 keeps a
      // run at 1 point or more.
      run.format.sizeHalfPoints = std::max(2, RoundNearest(points * 2));
      run.format.color = f.hasProperty(QTextFormat::ForegroundBrush) ? colorIndex(f.foreground().color()) : 0;
      QString text = fragment.text();
      // Qt keeps a line break inside a block as U+2028; the run carries it as a line feed, so the
      // paragraph is not split.
      text.replace(QChar(0x2028), QChar('\n'));
      run.text = text.toStdString();
      para.runs.push_back(run);
    }
    doc.paragraphs.push_back(para);
  }
  return WriteRtfDocument(doc);
}

std::string RtfToEditHtml(const std::string& rtf) {
  // Line ends after the last element would show as extra space in an edit box, so they are
  // trimmed.
  std::string html = RtfTextToHtml(rtf);
  while (!html.empty() && (html.back() == '\r' || html.back() == '\n')) html.pop_back();
  return html;
}

void ShowTextInFont(QTextEdit& edit, const std::string& text, const TFont& font) {
  edit.setPlainText(QString::fromStdString(StoredToShown(text)));
  QTextCursor all(edit.document());
  all.select(QTextCursor::Document);
  QTextCharFormat format;
  format.setFont(ToQFont(font, edit.font()));
  // Negative values, which include the 0xFF0000nn system colours, set no foreground, and the box's
  // own text colour shows.
  if (font.Color >= 0) format.setForeground(ComponentColorToQColor(font.Color, edit.palette().color(QPalette::Text)));
  all.mergeCharFormat(format);
  // A fresh cursor puts the caret at the start with nothing selected.
  edit.setTextCursor(QTextCursor(edit.document()));
}
