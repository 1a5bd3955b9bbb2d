// Window-free rules of the element commands.
#include "element_window/command_rules.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "components/naming.h"
#include "components/video_markup.h"
#include "foundation/html_text.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"

// A caption that throws while being read must not spoil the message it is wanted for, so the
// number takes its place, such as "#12".
std::string ElementCaptionOrNumber(std::int32_t element) {
  try {
    return ElementCaption(element);
  } catch (const std::exception&) {
    return "#" + std::to_string(element);
  }
}

// For p = 0.5 the range is 5.5 to 25, and r = 0.5 gives 15.25, so 15 days. Exact halves follow the
// current floating-point rounding mode, by default to the even number.
std::int32_t PriorityFirstIntervalFor(double p, double r) {
  const double low = 1 + 9 * p, high = 10 + 30 * p;
  return std::int32_t(std::nearbyint(low + r * (high - low)));
}

// The letters may stand in any order and among others; only the capitals count.
TDoneOptions ParseDoneOptions(const std::string& letters) {
  TDoneOptions o;
  o.DeleteProcessedTexts = letters.find('D') != std::string::npos;
  o.EraseHistory = letters.find('R') != std::string::npos;
  return o;
}

// The marks may stand anywhere in the text, and their order is not checked.
bool IsElementText(const std::string& text) {
  return text.find("Begin ElementInfo #") != std::string::npos && text.find("End Element #") != std::string::npos &&
         text.find("ParentTitle=") != std::string::npos;
}

std::string VideoMarkupOf(const std::string& text) {
  const auto start = text.find("{KorvantisYouTube:");
  if (start == std::string::npos) return {};
  // The search starts at the opening mark, so a closing brace earlier in the text is not taken for
  // the end. A markup that is never closed counts as none.
  const auto end = text.find('}', start);
  if (end == std::string::npos) return {};
  return text.substr(start, end - start + 1);
}

// The text is looked at only when hasText is set. Element text is tested before video markup, so
// an element that contains such markup is still pasted as an element.
TPasteKind RecognizePaste(bool hasBitmap, bool hasText, bool hasWave, const std::string& text) {
  TPasteKind kind = TPasteKind::Nothing;
  if (hasBitmap) kind = TPasteKind::Bitmap;
  if (hasText) {
    kind = TPasteKind::Text;
    if (IsElementText(text)) {
      kind = TPasteKind::Element;
    } else if (IsYouTubeMarkup(text)) {
      std::string before, id, start, stop, resume;
      // Only the success of the parse matters here and the parts are dropped. Markup that does not
      // parse stays plain text.
      if (ParseYouTubeMarkup(text, before, id, start, stop, resume)) kind = TPasteKind::Video;
    }
  }
  if (hasWave) kind = TPasteKind::Wave;
  return kind;
}

std::string TextsMarkerLine(std::int32_t element) {
  const std::string bar(25, '=');
  return bar + "ElNo=" + std::to_string(element) + bar + "\r\n";
}

// The order of the tests is the priority: the first item that applies gets the shortcut, so it is
// never on two items.
TCopyItem CtrlCTarget(const TCopyMenuState& s) {
  if (s.QA) return TCopyItem::QA;
  if (s.Component) return TCopyItem::Component;
  if (s.Text) return TCopyItem::Text;
  if (s.ElementText) return TCopyItem::ElementText;
  return TCopyItem::None;
}

// Screen y grows downwards. From (0, 0) to (10, 10) is a down line, from (0, 10) to (10, 0) an up
// line; exactly horizontal or vertical lines also count as up lines.
std::uint8_t DrawnLineType(int x1, int y1, int x2, int y2) {
  const bool right = x2 > x1, left = x2 < x1, down = y2 > y1, up = y2 < y1;
  return (right && down) || (left && up) ? ctDownLine : ctUpLine;
}

TRectCorners NormalizeRect(int x1, int y1, int x2, int y2) {
  TRectCorners r;
  r.Left = std::min(x1, x2);
  r.Right = std::max(x1, x2);
  r.Top = std::min(y1, y2);
  r.Bottom = std::max(y1, y2);
  return r;
}

std::string TitleEditorText(const std::string& memo) {
  std::string s = memo;
  // Outer blanks and breaks go first, or they would turn into dots. Carriage returns are removed
  // before line feeds are replaced, so "a\r\nb" becomes "a.. b" with a single mark.
  TrimCharSet(s, MakeCharSet(" \r\n"), true, true);
  ReplaceAllEx(s, "\r", "", frMatchCase);
  ReplaceAllEx(s, "\n", ".. ", frMatchCase);
  // Cut at 180 whole characters rather than shortened at a word boundary: the title is kept, and a
  // long word would lose half of it to " ...".
  s.resize(text_utf8::FirstChars(s, 180).size());
  // The cut can fall just after a blank, which would otherwise end the title.
  TrimCharSet(s, MakeCharSet(" "), false, true);
  return s;
}

bool TitleShownLive(const std::string& memo) {
  return !memo.empty() && memo.find('\r') == std::string::npos && memo.find('\n') == std::string::npos;
}

std::string DuplicateTitle(const std::string& caption) {
  static const std::string prefix = "Duplicate: ";
  // Searching backwards from position 0 tests the start alone, so duplicating a duplicate does not
  // stack the prefix.
  return caption.rfind(prefix, 0) == 0 ? caption : prefix + caption;
}

namespace {
// Compares whole path elements, not characters, so "/data2/a" is not inside "/data". Both paths
// are normalized first, which resolves "..": "/data/../x/a" is compared as "/x/a". This works on
// the names alone and does not touch the disk.
bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const auto f = file.lexically_normal(), d = folder.lexically_normal();
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *di) return false;
  }
  return fi != f.end();
}

// "TextFile" passes; a bare "File", "textfile" and "Text File" do not.
bool IsFileKey(const std::string& key) {
  return key.size() > 4 && key.compare(key.size() - 4, 4, "File") == 0 &&
         key.find_first_of(" \t") == std::string::npos;
}
}  // namespace

// Works in two passes: the permitted roots are gathered from all lines before any line is removed,
// so a "Source=" line counts even when it follows the references it covers.
int DropOutsideFileReferences(TElementTextLines& lines, const std::string& collectionFolder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> roots;
  if (!collectionFolder.empty()) roots.push_back(fs::absolute(collectionFolder));
  for (const std::string& line : lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    TrimCharSet(key, MakeCharSet(" \t"), true, true);
    if (key != "Source") continue;
    std::string value = line.substr(eq + 1);
    TrimCharSet(value, MakeCharSet(" \t\r\n"), true, true);
    std::error_code ec;
    // The error code overload makes an unreachable folder count as missing instead of throwing.
    if (!value.empty() && fs::path(value).is_absolute() && fs::is_directory(fs::path(value) / "info", ec))
      roots.push_back(fs::path(value));
  }
  int dropped = 0;
  for (auto it = lines.begin(); it != lines.end();) {
    const auto eq = it->find('=');
    // A line without "=" gets an empty key, which is no file key, so it is kept and the substr
    // below is reached only with a valid eq.
    std::string key = eq == std::string::npos ? std::string() : it->substr(0, eq);
    TrimCharSet(key, MakeCharSet(" \t"), true, true);
    if (!IsFileKey(key)) {
      ++it;
      continue;
    }
    std::string value = it->substr(eq + 1);
    TrimCharSet(value, MakeCharSet(" \t\r\n"), true, true);
    // An empty value names no file and stays. A relative path never reaches the root test, so it
    // is removed.
    bool kept = value.empty();
    if (!kept && fs::path(value).is_absolute())
      for (const fs::path& root : roots) kept = kept || Inside(fs::path(value), root);
    if (kept) {
      ++it;
    } else {
      // Erasing invalidates the iterator; the returned one already stands on the next line and
      // must not be advanced again.
      it = lines.erase(it);
      ++dropped;
    }
  }
  return dropped;
}
