/*
 * Converts between RTF, HTML and plain text, and replaces text inside a rich editor, with
 * TRtfDocument as the common middle form. ParseRtf fills that record, and from there it goes out
 * either as an HTML fragment or as RTF again. Plain text enters by building such a record line by
 * line. Replacing in an editor makes the full round: its RTF is parsed, the runs of each paragraph
 * are edited in place, and the document is written back if anything changed.
 */
#include "registries/rtf_texts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/html_text.h"
#include "foundation/text_find.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "registries/member_controls.h"

namespace {

// Text runs keep their line breaks as <br>.
std::string EscapeHtml(std::string_view s) {
  // Escaping comes before the line breaks are turned into tags, otherwise the <br> would be
  // escaped too. "\r" is dropped, so "\r\n" gives one break.
  std::string out;
  for (char c : EscapeHTML(s)) {
    if (c == '\n') out += "<br>";
    else if (c != '\r') out += c;
  }
  return out;
}

std::string HexColor(const TRtfColor& c) {
  // Eight bytes hold "#", six digits and the terminator; the masks keep each part at two digits.
  // Red 255, green 128, blue 0 gives "#FF8000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
  return buf;
}

// Looks up the font's own number, which need not be its place in the table. The pointer is into
// doc.fonts, and null means the number is not listed.
const TRtfFont* FontOf(const TRtfDocument& doc, int number) {
  for (const auto& f : doc.fonts)
    if (f.number == number) return &f;
  return nullptr;
}

// RTF text of a UTF-8 string: specials escaped, characters beyond ASCII as \uN? (signed 16 bits).
std::string EscapeRtf(std::string_view s) {
  std::string out;
  // DecodeAt moves i past the character it reads, hence no increment here.
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = text_utf8::DecodeAt(s, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      // The space ends the control word; without it the following letters would be read as part of
      // its name.
      out += "\\tab ";
    } else if (cp == '\n') {
      out += "\\line ";
    } else if (cp == '\r') {
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      auto unit = [&](char16_t u) { out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?"; };
      if (cp >= 0x10000) {
        unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        unit(static_cast<char16_t>(cp));
      }
    }
  }
  return out;
}

}  // namespace

std::string RtfDocumentToHtml(const TRtfDocument& doc) {
  std::string html;
  for (const auto& p : doc.paragraphs) {
    html += "<p>";
    for (const auto& run : p.runs) {
      std::string style;
      // A negative font number means the run names none, so the document's default applies.
      const int fontNumber = run.format.font >= 0 ? run.format.font : doc.defaultFont;
      if (const TRtfFont* f = FontOf(doc, fontNumber); f && !f->name.empty())
        style += "font-family: " + CssFontName(f->name) + "; ";
      // RTF counts in half points: 25 gives "12.5pt".
      style += "font-size: " + std::to_string(run.format.sizeHalfPoints / 2) +
               (run.format.sizeHalfPoints % 2 ? ".5" : "") + "pt;";
      // Colour 0, an index beyond the table and an automatic entry all leave the colour to the
      // page.
      if (run.format.color > 0 && static_cast<std::size_t>(run.format.color) < doc.colors.size() &&
          !doc.colors[static_cast<std::size_t>(run.format.color)].automatic)
        style += " color: " + HexColor(doc.colors[static_cast<std::size_t>(run.format.color)]) + ";";
      std::string text = EscapeHtml(run.text);
      if (run.format.bold) text = "<b>" + text + "</b>";
      if (run.format.italic) text = "<i>" + text + "</i>";
      if (run.format.underline) text = "<u>" + text + "</u>";
      if (run.format.strikeOut) text = "<s>" + text + "</s>";
      html += "<span style=\"" + style + "\">" + text + "</span>";
    }
    html += "</p>\r\n";
  }
  return html;
}

std::string RtfTextToHtml(std::string_view rtf) {
  TRtfDocument doc;
  if (!ParseRtf(rtf, doc)) return "<p>" + EscapeHtml(rtf) + "</p>";
  return RtfDocumentToHtml(doc);
}

std::string WriteRtfDocument(const TRtfDocument& doc) {
  std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(doc.codePage) + "\\deff" + std::to_string(doc.defaultFont);
  out += "{\\fonttbl";
  // An empty table still gets font 0, so that the header has a font to refer to.
  if (doc.fonts.empty()) out += "{\\f0\\fnil Arial;}";
  for (const auto& f : doc.fonts) {
    out += "{\\f" + std::to_string(f.number) + "\\fnil";
    if (f.charset >= 0) out += "\\fcharset" + std::to_string(f.charset);
    out += " " + EscapeRtf(f.name) + ";}";
  }
  out += "}";
  if (!doc.colors.empty()) {
    out += "{\\colortbl";
    for (const auto& c : doc.colors) {
      // An automatic colour is a bare ";". It must still be written, because \cf refers to colours
      // by their place in the table.
      if (!c.automatic)
        out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" + std::to_string(c.blue);
      out += ";";
    }
    out += "}";
  }
  out += "\r\n";
  for (const auto& p : doc.paragraphs) {
    for (const auto& run : p.runs) {
      // Each run is a group of its own starting from \plain, so no format leaks into the next run.
      out += "{\\plain";
      if (run.format.font >= 0) out += "\\f" + std::to_string(run.format.font);
      out += "\\fs" + std::to_string(run.format.sizeHalfPoints);
      if (run.format.color > 0) out += "\\cf" + std::to_string(run.format.color);
      if (run.format.bold) out += "\\b";
      if (run.format.italic) out += "\\i";
      if (run.format.underline) out += "\\ul";
      if (run.format.strikeOut) out += "\\strike";
      out += " " + EscapeRtf(run.text) + "}";
    }
    // An open paragraph gets no \par, which would otherwise add a paragraph end the document did
    // not have.
    if (p.closed) out += "\\par\r\n";
  }
  out += "}";
  return out;
}

std::string PlainTextToRtf(std::string_view text) {
  TRtfDocument doc;
  doc.fonts.push_back({0, "Arial", 0, 0});
  std::string line;
  // An empty line still makes a paragraph, one without runs, so blank lines survive.
  auto flush = [&](bool closed) {
    TRtfParagraph p;
    if (!line.empty()) p.runs.push_back({TRtfCharFormat{}, line});
    p.closed = closed;
    doc.paragraphs.push_back(std::move(p));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n')
      flush(true);
    else
      line += c;
  }
  // "a\nb" gives a closed and an open paragraph; "a\n" gives just the closed one.
  if (!line.empty()) flush(false);
  return WriteRtfDocument(doc);
}

namespace {

// Puts replacement in place of length bytes at offset `at` of the runs' joined text: the replacement
// takes the format of the first character it replaces, and the runs it empties go.
void ReplaceInRuns(std::vector<TRtfRun>& runs, std::size_t at, std::size_t length, std::string_view replacement) {
  std::vector<TRtfRun> kept;
  kept.reserve(runs.size());
  // Counts in the old joined text, also for runs that are changed or dropped. With runs "abc" and
  // "def", at 2, length 2 and "X", the first becomes "abX" and the second "ef".
  std::size_t start = 0;
  bool inserted = false;
  for (TRtfRun& run : runs) {
    const std::size_t end = start + run.text.size();
    if (end > at && start < at + length) {
      const std::size_t from = std::max(at, start) - start, to = std::min(at + length, end) - start;
      // The first run touched takes the whole replacement; later ones just lose their part.
      run.text.replace(from, to - from, inserted ? std::string_view() : replacement);
      inserted = true;
      if (run.text.empty()) {
        start = end;
        continue;
      }
    }
    start = end;
    kept.push_back(std::move(run));
  }
  runs = std::move(kept);
}

}  // namespace

bool ReplaceAllInRichEdit(IRichEditor& edit, std::string_view text, std::string_view replacement, unsigned options) {
  if (text.empty()) return false;
  TRtfDocument doc;
  if (!ParseRtf(edit.SaveRTF(), doc)) return false;
  // Each paragraph is searched as one text, whatever formats its characters carry.
  bool replaced = false;
  for (auto& p : doc.paragraphs) {
    std::string whole;
    for (const auto& run : p.runs) whole += run.text;
    // The callback repeats each replacement on the runs. Its offsets must count in the text as
    // already changed, because the runs have taken the earlier replacements by then.
    if (ReplaceAllInText(whole, text, replacement, options, [&](std::size_t at, std::size_t length) {
          ReplaceInRuns(p.runs, at, length, replacement);
        }))
      replaced = true;
  }
  // Without a hit the editor is not reloaded.
  if (!replaced) return false;
  edit.LoadRTF(WriteRtfDocument(doc));
  return true;
}
