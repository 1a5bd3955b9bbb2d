// Stylesheet files: the default stylesheet, a style member's file, and class rules.
#include "registries/stylesheets.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "collection/fonts.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/system_info.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

// Class names as the program spells them. Stylesheets may use another case, as the default one
// does with ".clozed", because rules are looked up without regard to case.
const std::array<const char*, 11> StylesheetClasses = {"Cloze",     "Clozed",    "Extract", "Headers",
                                                       "Highlight", "Ignore",    "Reference", "RefText",
                                                       "SearchHighlight", "Text", "TableLabel"};

// "Text" stands for the page itself, so it has no class of its own.
std::string StylesheetSelector(const std::string& item) { return item == "Text" ? "BODY" : "." + item; }

// Three outcomes: the text; an empty text when the file does not exist; or nothing, with refusal
// holding the message to show. fate completes the sentence "is not ...", and shown is the name the
// user sees in place of path.
std::optional<std::string> ReadStylesheetFile(const std::string& path, const std::string& shown,
                                              const std::string& fate, std::string& refusal) {
  refusal.clear();
  if (std::optional<std::string> css = ReadSmallFile(path, kStylesheetFileBound)) return css;
  // Saved at once, since later calls may overwrite errno.
  const int err = errno;
  if (err == ENOENT) return std::string();
  // The shift by 20 turns the bound from bytes into megabytes.
  refusal = err == EFBIG ? "The stylesheet is larger than " + std::to_string(kStylesheetFileBound >> 20) +
                               " MB and is not " + fate + ":" + CRLF + shown
                         : "Error reading file:" + CRLF + shown + CRLF + FileErrorText(err);
  return std::nullopt;
}

namespace {
// "." and "#" count too, so a selector that is one part of a compound such as "SPAN.Cloze" is not
// taken for a rule of its own.
bool IsSelectorChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '#';
}
bool IsNameChar(char c) { return IsSelectorChar(c) && c != '.' && c != '#'; }

std::string Trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

struct TNamedColor {
  const char* name;
  // Red is in the low byte and blue in the high one, the reverse of a "#RRGGBB" value: RED is
  // 0x0000FF.
  std::uint32_t bgr;
};
// The named colours a value may spell after "cl".
constexpr TNamedColor kNamedColors[] = {
    {"BLACK", 0x000000},  {"MAROON", 0x000080},     {"GREEN", 0x008000},   {"OLIVE", 0x008080},
    {"NAVY", 0x800000},   {"PURPLE", 0x800080},     {"TEAL", 0x808000},    {"GRAY", 0x808080},
    {"SILVER", 0xC0C0C0}, {"RED", 0x0000FF},        {"LIME", 0x00FF00},    {"YELLOW", 0x00FFFF},
    {"BLUE", 0xFF0000},   {"FUCHSIA", 0xFF00FF},    {"AQUA", 0xFFFF00},    {"LTGRAY", 0xC0C0C0},
    {"DKGRAY", 0x808080}, {"WHITE", 0xFFFFFF},      {"MONEYGREEN", 0xC0DCC0}, {"SKYBLUE", 0xF0CAA6},
    {"CREAM", 0xF0FBFF},  {"MEDGRAY", 0xA4A0A0}};
}  // namespace

// Finds the first rule of the selector and gives its range from the selector to one past its "}".
// start and end are left alone when there is none.
bool FindStyleRule(const std::string& css, const std::string& selector, std::size_t& start, std::size_t& end) {
  for (std::size_t at = FindNoCase(css, selector); at != std::string::npos; at = FindNoCase(css, selector, at + 1)) {
    const std::size_t after = at + selector.size();
    // The whole selector only: not part of a longer name, nor inside a declaration block.
    if (at > 0 && IsSelectorChar(css[at - 1])) continue;
    // Looking for ".Cloze" passes over ".Clozed" because a "d" follows.
    if (after < css.size() && IsSelectorChar(css[after])) continue;
    const std::size_t open = css.find('{', after);
    const std::size_t close = css.find('}', after);
    // A block must open after the name, before any "}"; otherwise the name does not head a rule.
    if (close == std::string::npos || open == std::string::npos || open > close) continue;
    // If the nearest brace before the name is "{", the name lies inside a block. At position 0
    // nothing precedes it, and at - 1 would wrap round and search the whole text.
    const std::size_t lastClose = at == 0 ? std::string::npos : css.rfind('}', at - 1);
    const std::size_t lastOpen = at == 0 ? std::string::npos : css.rfind('{', at - 1);
    if (lastOpen != std::string::npos && (lastClose == std::string::npos || lastClose < lastOpen)) continue;
    start = at;
    end = close + 1;
    return true;
  }
  return false;
}

// An empty result means no rule, since a rule found has at least its selector and braces.
std::string StyleRuleText(const std::string& css, const std::string& selector) {
  std::size_t a = 0, b = 0;
  return FindStyleRule(css, selector, a, b) ? css.substr(a, b - a) : std::string();
}

// Gives the value in upper case without surrounding blanks, or an empty string when the rule lacks
// the property. Callers therefore compare with upper-case words.
std::string StylePropertyValue(const std::string& rule, const std::string& property) {
  const std::size_t body = rule.find('{');
  if (body == std::string::npos) return {};
  for (std::size_t at = FindNoCase(rule, property, body); at != std::string::npos;
       at = FindNoCase(rule, property, at + 1)) {
    // Keeps "COLOR" from matching within "BACKGROUND-COLOR", as "-" is a name character. The
    // search starts at "{", so a property name has at least that character before it.
    if (IsNameChar(rule[at - 1])) continue;
    std::size_t colon = at + property.size();
    while (colon < rule.size() && (rule[colon] == ' ' || rule[colon] == '\t')) ++colon;
    if (colon >= rule.size() || rule[colon] != ':') continue;
    std::size_t stop = rule.find(';', colon);
    const std::size_t close = rule.find('}', colon);
    // The last declaration may lack its semicolon: "FONT-SIZE: 6pt}" ends at the brace and gives
    // "6PT".
    if (stop == std::string::npos || (close != std::string::npos && close < stop)) stop = close;
    return UpperCaseAscii(Trimmed(rule.substr(colon + 1, stop == std::string::npos ? std::string::npos : stop - colon - 1)));
  }
  return {};
}

// Takes a name from the table or exactly six hex digits, with or without "#". Anything else, such
// as "#FFF", returns false and leaves color as it was, which lets ParseStyleRule keep its
// defaults.
bool StyleColorValue(const std::string& value, std::uint32_t& color) {
  const std::string u = UpperCaseAscii(Trimmed(value));
  for (const TNamedColor& c : kNamedColors)
    if (u == c.name) {
      color = c.bgr;
      return true;
    }
  std::string hex = u;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
  color = std::uint32_t(HexRGBToColor(hex));
  return true;
}

// Every property has a fallback, so an empty rule also gives a usable sample. The Highlight class
// falls back to bold red at 19 points, the others to normal black at 15.
TStyleSample ParseStyleRule(const std::string& rule, const std::string& selector) {
  const bool highlight = SameText(selector, ".Highlight");
  TStyleSample s;
  std::uint32_t c = 0;
  if (StyleColorValue(StylePropertyValue(rule, "BACKGROUND-COLOR"), c)) s.Background = c;
  s.Color = highlight ? 0x0000FF : 0;
  const std::string color = StylePropertyValue(rule, "COLOR");
  // ORANGE is not in the table of names, so it is handed on as hex digits.
  if (StyleColorValue(color == "ORANGE" ? "FF9933" : color, c)) s.Color = c;
  std::string size = StylePropertyValue(rule, "FONT-SIZE");
  ReplaceAll(size, "PT", "");
  size = Trimmed(size);
  int points = highlight ? 19 : 15;
  // Fewer than six digits keep stoi within range; a size with a fraction or another unit falls
  // back to the default.
  if (!size.empty() && size.size() < 6 && size.find_first_not_of("0123456789") == std::string::npos)
    points = std::stoi(size);
  // The sample is drawn at 0.7 of the stated size: 20pt gives 14. BuildStyleRule divides by the
  // same factor, so the two must change together.
  s.Size = RoundNearest(points * 0.7);
  std::string weight = StylePropertyValue(rule, "FONT-WEIGHT");
  if (weight.empty()) weight = highlight ? "BOLD" : "NORMAL";
  s.Bold = weight != "NORMAL" && weight != "LIGHTER";
  const std::string style = StylePropertyValue(rule, "FONT-STYLE");
  // Any stated style but NORMAL counts as italic, OBLIQUE included.
  s.Italic = !style.empty() && style != "NORMAL";
  // Read like every other value, in upper case: font names match in any case.
  const std::string family = StylePropertyValue(rule, "FONT-FAMILY");
  s.Family = family.empty() ? "Arial" : family;
  return s;
}

// Writes out all six properties, including those the rule it came from did not state. The property
// names are the ones ParseStyleRule looks for.
std::string BuildStyleRule(const std::string& selector, const TStyleSample& s) {
  return selector + CRLF + "{" + CRLF + "BACKGROUND-COLOR: #" + ColorToHexRGB(std::int32_t(s.Background)) + ";" + CRLF +
         "COLOR: #" + ColorToHexRGB(std::int32_t(s.Color)) + ";" + CRLF + "FONT-FAMILY: " + s.Family + ";" + CRLF +
         (s.Italic ? "FONT-STYLE: italic;" : "FONT-STYLE: normal;") + CRLF +
         (s.Bold ? "FONT-WEIGHT: bold;" : "FONT-WEIGHT: normal;") + CRLF +
         "FONT-SIZE: " + std::to_string(RoundNearest(s.Size / 0.7)) + "pt;" + CRLF + "}";
}

// Works on a copy and returns it. An existing rule is replaced where it stands, which keeps its
// place among the others; a new one goes to the end.
std::string PutStyleRule(const std::string& css, const std::string& selector, const std::string& newRule) {
  const std::string old = StyleRuleText(css, selector);
  if (old.empty()) return css + "\r\n" + newRule;
  std::string out = css;
  ReplaceAllEx(out, old, newRule, 0);
  return out;
}

// Without such a rule the sheet comes back unchanged. Taking out the text of the rule leaves the
// line breaks around it.
std::string RemoveStyleRule(const std::string& css, const std::string& selector) {
  const std::string old = StyleRuleText(css, selector);
  if (old.empty()) return css;
  std::string out = css;
  ReplaceAllEx(out, old, "", 0);
  return out;
}

std::string StyleSampleText(const std::string& selector, const std::string& item) {
  if (selector == "BODY") return "Text Sample";
  if (SameText(selector, ".Cloze")) return "Cloze [...] Sample";
  return item + " Text Sample";
}

namespace {
// Whether a name found at `at` is part of a selector: the next brace or semicolon opens a rule.
bool InSelector(const std::string& css, std::size_t at) {
  // In ".Cloze, .b {" the next of these characters is "{", so it is a selector. In "margin: .5em;"
  // the semicolon comes first, so it is a value.
  const std::size_t next = css.find_first_of("{};", at);
  return next != std::string::npos && css[next] == '{';
}

// "Text" is left out because its selector is BODY, not a class.
bool IsProgramClass(const std::string& name) {
  for (const char* c : StylesheetClasses)
    if (SameText(name, c) && StylesheetSelector(c) != "BODY") return true;
  return false;
}
}  // namespace

// Copies the sheet while narrowing the program's own class selectors to span and font elements:
// ".Cloze {" becomes ":is(span, font)[class="Cloze" i] {". Everything else, other classes
// included, passes through unchanged.
std::string ScopedStylesheet(const std::string& css) {
  std::string out;
  out.reserve(css.size() + 256);
  std::size_t i = 0;
  while (i < css.size()) {
    const char c = css[i];
    // Comments are copied whole, so a class name or a quote inside one is not interpreted. An
    // unclosed comment runs to the end of the sheet.
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t close = css.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? css.size() : close + 2;
      out.append(css, i, end - i);
      i = end;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t end = i + 1;
      while (end < css.size() && css[end] != c) end += css[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, css.size());
      out.append(css, i, end - i);
      i = end;
      continue;
    }
    if (c == '.') {
      std::size_t end = i + 1;
      while (end < css.size() && IsNameChar(css[end])) ++end;
      const std::string name = css.substr(i + 1, end - i - 1);
      if (IsProgramClass(name) && InSelector(css, end)) {
        // The attribute must equal the name as a whole; the "i" makes the comparison ignore case,
        // as the program does when it looks up rules.
        out += ":is(span, font)[class=\"" + name + "\" i]";
        i = end;
        continue;
      }
    }
    // For a class that is not rewritten just the dot is copied here, and its name follows
    // character by character.
    out += c;
    ++i;
  }
  return out;
}

std::string DefaultStylesheetFile() { return JoinPath(ProgramFolder(), "\\bin\\korvantis.css"); }

// The sheet written when no default file exists. FindStyleRule and StylePropertyValue must be able
// to read it: one selector per rule and plain "NAME: value" declarations.
std::string DefaultStylesheetText() {
  return ".Cloze {BACKGROUND-COLOR: #FFFF00; COLOR: red; FONT-FAMILY: Arial; FONT-STYLE: normal; "
         "FONT-WEIGHT: bold; FONT-SIZE: 16pt;}\r\n"
         ".clozed {BACKGROUND-COLOR: #E67300; COLOR: black; FONT-FAMILY: Arial; FONT-STYLE: normal; "
         "FONT-WEIGHT: bold; FONT-SIZE: 12pt;}\r\n"
         ".Extract {BACKGROUND-COLOR: #44C2FF;}\r\n"
         ".headers {BACKGROUND-COLOR: #C6C6FF; COLOR: #000000; FONT-FAMILY: Arial; FONT-STYLE: normal; "
         "FONT-WEIGHT: bold; FONT-SIZE: 12pt;}\r\n"
         ".RefText {BACKGROUND-COLOR: #FFFFC4; COLOR: #000000; FONT-FAMILY: Arial; FONT-STYLE: normal; "
         "FONT-WEIGHT: bold; FONT-SIZE: 12pt;}\r\n"
         ".Reference {BACKGROUND-COLOR: #FFA6FF; COLOR: #C40000; FONT-FAMILY: Times New Roman; FONT-STYLE: italic; "
         "FONT-WEIGHT: normal; FONT-SIZE: 10pt;}\r\n"
         ".Highlight {BACKGROUND-COLOR: #FFFF86; COLOR: #FF0000; FONT-FAMILY: Arial; FONT-STYLE: normal; "
         "FONT-WEIGHT: bold; FONT-SIZE: 12pt;}\r\n"
         ".SearchHighlight {BACKGROUND-COLOR: yellow; COLOR: black; FONT-STYLE: normal; FONT-WEIGHT: bold; "
         "FONT-SIZE: 11pt;}\r\n"
         ".Ignore {BACKGROUND-COLOR: #DAB6B6; COLOR: #000000; FONT-FAMILY: Arial; FONT-STYLE: italic; "
         "FONT-WEIGHT: normal; FONT-SIZE: 9pt;}\r\n"
         ".tablelabel {BACKGROUND-COLOR: #CCCCCC; COLOR: blue; FONT-FAMILY: Times New Roman; FONT-STYLE: italic; "
         "FONT-WEIGHT: normal; FONT-SIZE: 6pt}\r\n";
}

void CreateDefaultStylesheet() {
  if (!TitleHasProgramName()) return;
  const std::string file = DefaultStylesheetFile();
  std::error_code ec;
  // A default stylesheet already there is left alone, so the user's changes to it survive.
  if (fs::exists(ResolveCaseInsensitive(file), ec)) return;
  // The folder must exist before the file can be written. An error lands in ec and is not thrown.
  fs::create_directories(fs::path(file).parent_path(), ec);
  WriteStringToTextFile(file, DefaultStylesheetText());
}

// Names the stylesheet file of a style member, or the default one for member 0 and for a member
// without a file. A missing file is made on the way where possible, but the path returned may
// still lead to no file; ReadStylesheetFile reads that as an empty sheet.
std::string TRegistry::GetStylesheetFile(std::int32_t member) {
  const std::string fallback = DefaultStylesheetFile();
  try {
    std::string file;
    // A style registry without members answers member 1 as "no member".
    if (member != 0 && !(SubsetCount(0) == 0 && member == 1)) {
      int status = 0;
      std::int32_t p = member;
      GetMemberFile(p, 1, file, false, status);
    }
    if (file.empty()) file = fallback;
    std::error_code ec;
    if (!fs::exists(ResolveCaseInsensitive(file), ec)) {
      // The default has to exist first, as it is the source of the copy below.
      if (!fs::exists(ResolveCaseInsensitive(fallback), ec)) CreateDefaultStylesheet();
      // A member whose file is missing starts with its own copy of the default, so editing it does
      // not alter the default. The first test avoids copying the default onto itself.
      if (file != fallback && fs::exists(ResolveCaseInsensitive(fallback), ec))
        CopyFileTo(ResolveCaseInsensitive(fallback), file);
    }
    return ResolveCaseInsensitive(file);
  } catch (const std::exception&) {
    ShowError("Error retrieving stylesheet file");
    return fallback;
  }
}
