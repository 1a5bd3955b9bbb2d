/*
 * Works out the numbers and texts needed when part of an element becomes an extract or a cloze:
 * new priorities and A-Factor, colors and fonts by style, the place of an answer box, read-points
 * and titles. The functions share no state and leave storing the results to their caller. Titles
 * go through one chain: the reference block is dropped, HTML becomes plain text, and the result is
 * trimmed to one line; a cloze title is first cut to the sentence around its marker.
 */
#include "element_window/extracts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "foundation/html_text.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"

// A smaller number is a higher priority, so raising multiplies by less than 1: 20 becomes 19.9.
double RaisedSourcePriority(double priority) { return priority * 0.995; }

double SourceAFactorAfterExtract(double aFactor) { return (aFactor - 1.01) * 0.95 + 1.01; }

// With r from 0 to 1 the priority number drops by at most a tenth.
double ClozeSourcePriority(double priority, double r) { return priority * (1 - 0.1 * r); }

// With both draws from 0 to 1 the factor stays within 0.85 to 1.15, and equal draws cancel out.
double SpreadChildPriority(double priority, double r1, double r2) {
  return priority * (1 + 0.15 * r1 - 0.15 * r2);
}

std::int32_t ProcessedBackColor(int style) {
  static const std::int32_t colors[] = {0xE1E17B, 0xBDBDDF, 0xEFDBFF, 0x00FFFF, 0xFFFF91, 0xFFBB77, 0xC1C1FF, 0xFFFFDD};
  return style >= 1 && style <= 8 ? colors[style - 1] : kWindowColor;
}

// The lowest byte is red and the highest of the three is blue, so 0xFFBB77 gives "#77BBFF". The
// masks hold each part to two digits, which is what lets the text fit its 8 bytes.
std::string ColorToCSS(std::int32_t color) {
  const auto c = std::uint32_t(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

// Style 0 returns false and leaves the font untouched. Other styles start from the defaults, so a
// case lists only what differs, and an unlisted style yields the plain defaults.
bool ProcessedFont(int style, TProcessedFont& font) {
  if (style == 0) return false;
  font = TProcessedFont();
  switch (style) {
    case 1:
      font.Color = 0x808000;
      break;
    case 2:
      font.Color = 0x800080;
      font.Size = 14;
      break;
    case 3:
      font.Color = 0x000080;
      font.Size = 5;
      font.Italic = false;
      font.StrikeOut = true;
      break;
    case 4:
      font.Color = 0x0000FF;
      font.Size = 12;
      font.Italic = false;
      font.Bold = true;
      break;
    case 5:
      font.Color = 0x800080;
      font.Italic = false;
      font.Underline = true;
      break;
    case 6:
      font.Color = 0xFF0000;
      font.Italic = false;
      font.Serif = true;
      break;
    case 7:
      font.Color = 0x0000FF;
      font.Italic = false;
      font.Bold = true;
      font.Serif = true;
      break;
    default:
      break;
  }
  return true;
}

// In a box 600 high the answer starts at 480. A question at top 50 and 500 high would overlap it:
// it moves up to 5, still ends too low, and is cut to a height of 470.
TAnswerPlacement PlaceAnswerComponent(const TBox& question, int boxWidth, int boxHeight) {
  TAnswerPlacement p;
  p.Answer.Left = question.Left;
  p.Answer.Top = int(std::nearbyint(0.8 * boxHeight));
  p.Answer.Width = int(std::nearbyint(0.5 * boxWidth));
  p.Answer.Height = int(std::nearbyint(0.15 * boxHeight));
  p.Question = question;
  const int top = p.Answer.Top;
  TBox& q = p.Question;
  if (q.Top + q.Height + 10 > top) q.Top = std::max(top - q.Height - 10, 5);
  // Still too tall: it takes the answer's top less 10 as its height.
  if (q.Top + q.Height + 10 > top) q.Height = std::max(top - 10, 30);
  p.QuestionMoved = !(q == question);
  return p;
}

// An empty selection becomes the character before the caret, or the first one at the start of the
// text: (12, 0) gives (11, 1) and (0, 0) gives (0, 1).
TReadPoint ReadPointOfSelection(std::int32_t start, std::int32_t length) {
  if (length == 0) {
    length = 1;
    if (start > 0) --start;
  }
  return {start, length};
}

// The read-point lands on the last character extracted: start 10, length 5 gives 14.
TReadPoint ReadPointAfterExtract(std::int32_t start, std::int32_t length) {
  return {std::max(start + length - 1, 0), 1};
}

double RemainingReadingAmount(std::int64_t textLength, std::int64_t start) {
  return std::max(double(textLength - start), 0.0) / kReadingSpeed;
}

namespace {

// The plain text a title is made of: the element's text without its reference block.
std::string TitlePlainText(const std::string& text, bool html) {
  std::string rest, plain;
  RemoveReference(text, rest);
  if (!html) return rest;
  // A line break or tab of the page's source is a blank to its reader: only the page's own breaks end a
  // line of a title, so a sentence the source wraps stays whole.
  ReplaceAllEx(rest, "\r\n", " ", frMatchCase);
  // The pairs were replaced first so that each leaves one blank, not two.
  for (char& c : rest)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  HTMLToPlainText(rest, 1, plain);
  return plain;
}

// A definition list's term and its definition read as one line, "term: definition": each "</dt>" that a
// "<dd>" follows gives way, with that tag, to a joint the plain text turns into ": ".
constexpr std::string_view kTermJoint = "zzztermjointzzz";

std::string JoinTermsToDefinitions(std::string html) {
  for (std::size_t at = FindNoCase(html, "</dt"); at != std::string::npos; at = FindNoCase(html, "</dt", at + 1)) {
    const std::size_t close = TagEnd(html, at);
    if (close == std::string::npos) break;
    const std::size_t next = html.find_first_not_of(" \t\r\n", close + 1);
    // The size check also guarantees that the character after "<dd" exists; it is read next to
    // rule out longer tag names.
    if (next == std::string::npos || next + 3 >= html.size() || FindNoCase(html.substr(next, 3), "<dd") != 0) continue;
    const char after = html[next + 3];
    if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n') continue;
    const std::size_t ddEnd = TagEnd(html, next);
    if (ddEnd == std::string::npos) break;
    // "Atom</dt> <dd>unit" becomes the two words with the joint between them. A plain ": " here
    // could not be found again later to clear the breaks around it.
    html.replace(at, ddEnd + 1 - at, kTermJoint);
  }
  return html;
}

std::string JointsToColons(std::string plain) {
  for (std::size_t at = plain.find(kTermJoint); at != std::string::npos; at = plain.find(kTermJoint, at)) {
    std::size_t from = at, to = at + kTermJoint.size();
    while (from > 0 && (plain[from - 1] == ' ' || plain[from - 1] == '\r' || plain[from - 1] == '\n')) --from;
    while (to < plain.size() && (plain[to] == ' ' || plain[to] == '\r' || plain[to] == '\n')) ++to;
    plain.replace(from, to - from, ": ");
    // Resumes after the inserted ": ", since the old positions no longer hold.
    at = from + 2;
  }
  return plain;
}

std::string TitleLine(std::string plain) {
  const auto first = plain.find_first_not_of("\r\n ");
  const auto last = plain.find_last_not_of("\r\n ");
  plain = first == std::string::npos ? std::string() : plain.substr(first, last - first + 1);
  ToSingleLine(plain);
  return plain;
}

// The mark must end the text or be followed by a blank or line break, so the point in "3.14" does
// not count.
bool EndsSentence(const std::string& text, std::size_t at) {
  const char c = text[at];
  if (c != '.' && c != '!' && c != '?') return false;
  return at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\r' || text[at + 1] == '\n';
}

}  // namespace

std::string TitleOfText(const std::string& text, bool html) { return TitleLine(TitlePlainText(text, html)); }

// Joints are resolved before the marker is looked up, because replacing them shifts positions.
// Without a marker the whole text becomes the title.
std::string ClozeTitleOfText(const std::string& text, bool html) {
  std::string plain =
      html ? JointsToColons(TitlePlainText(JoinTermsToDefinitions(text), true)) : TitlePlainText(text, false);
  const std::size_t marker = plain.find(kClozeMarker);
  if (marker == std::string::npos) return TitleLine(std::move(plain));
  const std::size_t markerEnd = marker + std::string_view(kClozeMarker).size();
  std::size_t from = 0, to = plain.size();
  // Walks back to the nearest line break or sentence end. Punctuation touching the marker is
  // skipped, so it cannot cut the sentence there.
  for (std::size_t k = marker; k > 0; --k)
    if (plain[k - 1] == '\r' || plain[k - 1] == '\n' || (k < marker && EndsSentence(plain, k - 1))) {
      from = k;
      break;
    }
  for (std::size_t k = markerEnd; k < plain.size(); ++k) {
    if (plain[k] == '\r' || plain[k] == '\n') {
      to = k;
      break;
    }
    if (EndsSentence(plain, k)) {
      // The closing punctuation stays in the title, whereas a line break is left out.
      to = k + 1;
      break;
    }
  }
  // A sentence too long for a title keeps the words just before the marker, so the marker stays in the
  // shortened title.
  constexpr std::size_t kBefore = 80, kTitleLength = 180;
  std::string prefix;
  // The first test also keeps marker - kBefore from going below zero. With the marker at 300 and a
  // blank at 224, the title starts at 225 behind "... "; with no blank before the marker it stays
  // uncut.
  if (marker - from > kBefore && text_utf8::Length(std::string_view(plain).substr(from, to - from)) > kTitleLength) {
    const std::size_t space = plain.find(' ', marker - kBefore);
    if (space != std::string::npos && space < marker) {
      from = space + 1;
      prefix = "... ";
    }
  }
  return TitleLine(prefix + plain.substr(from, to - from));
}
