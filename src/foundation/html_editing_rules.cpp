#include "foundation/html_editing_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text folded to lower case with spaces and control characters removed, as the engine reads a
// scheme ("java\tscript:" is still a script).
std::string Squeezed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!Space(c) && static_cast<unsigned char>(c) >= 0x20) out += Lower(c);
  return out;
}

bool ExecutingScheme(std::string_view value) {
  std::string v = Squeezed(value);
  // Entities could spell the scheme; such a value is refused as a whole.
  if (v.find("&#") != std::string::npos && v.find(':') != std::string::npos) return true;
  for (const char* scheme : {"javascript:", "vbscript:", "data:", "livescript:"})
    if (v.rfind(scheme, 0) == 0) return true;
  return false;
}

}  // namespace

bool IsScriptFree(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    ++i;
    std::size_t p = i;
    if (p < html.size() && html[p] == '/') ++p;
    std::size_t end = p;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == ':')) ++end;
    std::string name;
    for (std::size_t k = p; k < end; ++k) name += Lower(html[k]);
    for (const char* banned : {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "meta", "base"})
      if (name == banned) return false;
    // Attributes up to the tag's end, quotes respected.
    std::size_t q = end;
    while (q < html.size() && html[q] != '>') {
      while (q < html.size() && (Space(html[q]) || html[q] == '/')) ++q;
      const std::size_t nameStart = q;
      while (q < html.size() && !Space(html[q]) && html[q] != '=' && html[q] != '>' && html[q] != '/') ++q;
      std::string attr;
      for (std::size_t k = nameStart; k < q; ++k) attr += Lower(html[k]);
      if (attr.size() > 2 && attr.rfind("on", 0) == 0) return false;
      while (q < html.size() && Space(html[q])) ++q;
      if (q < html.size() && html[q] == '=') {
        ++q;
        while (q < html.size() && Space(html[q])) ++q;
        std::string_view value;
        if (q < html.size() && (html[q] == '"' || html[q] == '\'')) {
          const std::size_t close = html.find(html[q], q + 1);
          const std::size_t stop = close == std::string_view::npos ? html.size() : close;
          value = html.substr(q + 1, stop - q - 1);
          q = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          const std::size_t v = q;
          while (q < html.size() && !Space(html[q]) && html[q] != '>') ++q;
          value = html.substr(v, q - v);
        }
        if (ExecutingScheme(value)) return false;
        if (attr == "style" && Squeezed(value).find("expression(") != std::string::npos) return false;
      } else if (q == nameStart && q < html.size() && html[q] != '>') {
        ++q;  // a stray character
      }
    }
    i = q;
  }
  return true;
}

bool IsSafeLinkAddress(std::string_view url) { return !Squeezed(url).empty() && !ExecutingScheme(url); }

int ClampFontSize(int size) { return std::clamp(size, 1, 7); }
