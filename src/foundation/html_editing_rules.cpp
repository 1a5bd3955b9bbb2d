/*
 * Checks and rewrites HTML text for the editor by scanning the characters directly, without
 * building a document tree. The script rules rest on Squeezed, which folds a name or value before
 * it is compared, so odd case and spacing make no difference; IsScriptFree applies the element and
 * attribute rules tag by tag, and LinkMarkup uses the same scheme test. The functions that rewrite
 * or search markup share MarkupEnd, which tells where a tag, comment or entity stops. No state is
 * kept between calls, and RemoveSearchHighlights alone changes its argument in place.
 */
#include "foundation/html_editing_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/html_text.h"
#include "foundation/text_helpers.h"

namespace {

// The cast matters: the character functions are undefined for negative values, which bytes above
// 127 would be where char is signed.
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
  // The test is on the start of the squeezed value, so "data:" inside a longer address does no
  // harm, while every value that begins with it is refused, pictures included.
  std::string v = Squeezed(value);
  // Entities could spell the scheme; such a value is refused as a whole.
  if (v.find("&#") != std::string::npos && v.find(':') != std::string::npos) return true;
  for (const char* scheme : {"javascript:", "vbscript:", "data:", "livescript:"})
    if (v.rfind(scheme, 0) == 0) return true;
  return false;
}

}  // namespace

// Walks from one "<" to the next, checks the element name, then each attribute, and stops at the
// first hit. Closing tags are checked like opening ones.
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
    if (IsScriptElement(name)) return false;
    // Attributes up to the tag's end, quotes respected.
    std::size_t q = end;
    while (q < html.size() && html[q] != '>') {
      while (q < html.size() && (Space(html[q]) || html[q] == '/')) ++q;
      const std::size_t nameStart = q;
      while (q < html.size() && !Space(html[q]) && html[q] != '=' && html[q] != '>' && html[q] != '/') ++q;
      const std::string_view attr = html.substr(nameStart, q - nameStart);
      // The name is tested alone first, so an event attribute is caught even when no "=" follows;
      // the test after the value is read adds the scheme and style rules.
      if (IsScriptAttribute(attr, {})) return false;
      while (q < html.size() && Space(html[q])) ++q;
      if (q < html.size() && html[q] == '=') {
        ++q;
        while (q < html.size() && Space(html[q])) ++q;
        std::string_view value;
        if (q < html.size() && (html[q] == '"' || html[q] == '\'')) {
          const std::size_t close = html.find(html[q], q + 1);
          // A quote that is never closed makes the rest of the markup the value, and the scan ends
          // there.
          const std::size_t stop = close == std::string_view::npos ? html.size() : close;
          value = html.substr(q + 1, stop - q - 1);
          q = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          const std::size_t v = q;
          while (q < html.size() && !Space(html[q]) && html[q] != '>') ++q;
          value = html.substr(v, q - v);
        }
        if (IsScriptAttribute(attr, value)) return false;
      } else if (q == nameStart && q < html.size() && html[q] != '>') {
        ++q;  // a stray character
      }
    }
    // Goes on from the tag's end, so a "<" within a quoted value is not taken for a new tag.
    i = q;
  }
  return true;
}

bool IsScriptElement(std::string_view name) {
  const std::string n = Squeezed(name);
  for (const char* banned : {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "meta", "base"})
    if (n == banned) return true;
  return false;
}

bool IsScriptAttribute(std::string_view name, std::string_view value) {
  const std::string n = Squeezed(name);
  // The length test lets an attribute named just "on" pass; anything longer that starts so counts
  // as an event, as "onclick" does.
  return (n.size() > 2 && n.rfind("on", 0) == 0) || ExecutingScheme(value) ||
         (n == "style" && Squeezed(value).find("expression(") != std::string::npos);
}

// An address of nothing but spaces squeezes to empty and is refused too.
bool IsSafeLinkAddress(std::string_view url) { return !Squeezed(url).empty() && !ExecutingScheme(url); }

int ClampFontSize(int size) { return std::clamp(size, 1, 7); }

namespace {

// Plain ASCII arithmetic, independent of the locale: the bytes of a multi-byte UTF-8 letter pass
// through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The end of the tag, comment or entity that starts at i, or i when the text there is plain.
std::size_t MarkupEnd(std::string_view html, std::size_t i) {
  if (html[i] == '<') {
    // Comments come before the quote handling, because an apostrophe or ">" inside one means
    // nothing.
    if (html.substr(i, 4) == "<!--") {
      const std::size_t e = html.find("-->", i + 4);
      return e == std::string_view::npos ? html.size() : e + 3;
    }
    char quote = 0;
    for (std::size_t k = i + 1; k < html.size(); ++k) {
      // Inside quotes a ">" is text: the tag <a title="x>y"> ends at its second ">".
      if (quote) {
        if (html[k] == quote) quote = 0;
      } else if (html[k] == '"' || html[k] == '\'') {
        quote = html[k];
      } else if (html[k] == '>') {
        return k + 1;
      }
    }
    // A tag that never closes takes the rest of the text with it, so callers copy that part
    // unchanged.
    return html.size();
  }
  if (html[i] == '&') {
    std::size_t k = i + 1;
    while (k < html.size() && k - i <= 32 && (std::isalnum(static_cast<unsigned char>(html[k])) || html[k] == '#')) ++k;
    // For "&amp;" at 0, k stops at 4 on the semicolon and the result is 5. A bare "&" or "&;" is
    // plain text.
    if (k < html.size() && html[k] == ';' && k > i + 1) return k + 1;
  }
  return i;
}

bool PlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

// Markup is copied whole and only the text between is folded. In mode 2 "<b>HELLO</b> WORLD"
// becomes "<b>Hello</b> world": the leading tag does not use up the first character.
std::string ChangeCaseOfHTML(std::string_view html, int mode) {
  std::string out;
  out.reserve(html.size());
  bool first = true;
  for (std::size_t i = 0; i < html.size();) {
    const std::size_t end = MarkupEnd(html, i);
    if (end != i) {
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
    char c = html[i++];
    if (mode == 0) {
      c = Upper(c);
    } else {
      c = LowerAscii(c);
      if (mode == 2 && first) c = Upper(c);
    }
    first = false;
    out += c;
  }
  return out;
}

std::string StyleClassMarkup(std::string_view html, std::string_view className) {
  // The class name is written without quotes below, so it may hold only letters, digits, "_" and
  // "-".
  if (!PlainIdentifier(className)) return {};
  std::string h(html);
  for (const char* tag : {"<font", "</font"}) {
    const std::string name(tag);
    // The step covers the name and the three inserted letters. With the class "note", "<font
    // size=2>x</font>" becomes "<span class=note><fontzzz size=2>x</fontzzz></span>".
    for (std::size_t at = 0; (at = FindNoCase(h, name, at)) != std::string::npos; at += name.size() + 3)
      h.insert(at + name.size(), "zzz");
  }
  return "<span class=" + std::string(className) + ">" + h + "</span>";
}

std::string LinkMarkup(std::string_view url, std::string_view text) {
  if (!IsSafeLinkAddress(url)) return {};
  // Escaping the double quote keeps the address from ending the href attribute early. Entities
  // already in the input are escaped again: "&amp;" becomes "&amp;amp;".
  auto escape = [](std::string_view s) {
    std::string o;
    for (char c : s) {
      switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
      }
    }
    return o;
  };
  return "<a href=\"" + escape(url) + "\">" + escape(text) + "</a>";
}

TTagSpan FindMarkedTag(std::string_view html, std::size_t from, std::string_view tag, std::string_view attr,
                       std::string_view value) {
  const std::string open = "<" + std::string(tag);
  for (std::size_t at = from; (at = FindNoCase(html, open, at)) != std::string_view::npos; ++at) {
    const std::size_t after = at + open.size();
    // The name must end here, or "<span" would also match "<spanner".
    if (after < html.size() && !Space(html[after]) && html[after] != '>') continue;
    const std::size_t end = MarkupEnd(html, at);
    const std::string_view inside = html.substr(after, end - after);
    // attr = value with any quoting and spacing.
    for (std::size_t a = 0; (a = FindNoCase(inside, attr, a)) != std::string_view::npos; ++a) {
      // The attribute must follow a space, so "class" is not found inside "data-class".
      if (a > 0 && !Space(inside[a - 1])) continue;
      std::size_t q = a + attr.size();
      while (q < inside.size() && Space(inside[q])) ++q;
      if (q >= inside.size() || inside[q] != '=') continue;
      ++q;
      while (q < inside.size() && Space(inside[q])) ++q;
      char quote = q < inside.size() && (inside[q] == '"' || inside[q] == '\'') ? inside[q] : 0;
      if (quote) ++q;
      std::size_t v = q;
      while (v < inside.size() && (quote ? inside[v] != quote : !Space(inside[v]) && inside[v] != '>' && inside[v] != '/')) ++v;
      // The whole value is compared, with case and spaces ignored: a class list that holds the
      // wanted name among others does not match. The returned end lies one past the tag's ">".
      if (Squeezed(inside.substr(q, v - q)) == Squeezed(value)) return {at, end};
    }
  }
  return {};
}

bool HasSearchHighlights(std::string_view html) {
  return FindMarkedTag(html, 0, "span", "class", "SearchHighlight").begin != std::string::npos;
}

// Copies the stretches between the marks into a new string: "a", hit, "b" with the hit marked
// becomes "ahitb".
void RemoveSearchHighlights(std::string& html) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const TTagSpan open = FindMarkedTag(html, at, "span", "class", "SearchHighlight");
    if (open.begin == std::string::npos) break;
    out.append(html, at, open.begin - at);
    // The hit runs to its end mark; a hit without one keeps what follows.
    const std::size_t close = FindNoCase(html, "</span><!--EndHighlight-->", open.end);
    const std::size_t next = FindMarkedTag(html, open.end, "span", "class", "SearchHighlight").begin;
    // An end mark beyond the next opening belongs to that later hit. In that case only the opening
    // tag is dropped here, and the text after it is copied on the next round.
    if (close != std::string::npos && (next == std::string::npos || close < next)) {
      out.append(html, open.end, close - open.end);
      at = close + std::string_view("</span><!--EndHighlight-->").size();
    } else {
      at = open.end;
    }
  }
  out.append(html, at, std::string::npos);
  html = std::move(out);
}

// Tags other than these are copied as they stand, and so are text and entities; turning the rest
// into plain text is left to the caller.
std::string MarkTextMarkers(std::string_view html, std::string_view collectionFolder) {
  std::string out;
  std::string base(collectionFolder);
  while (!base.empty() && base.back() == '/') base.pop_back();
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      out += html[i++];
      continue;
    }
    const std::size_t end = MarkupEnd(html, i);
    const std::string_view t = html.substr(i, end - i);
    std::string name;
    // The slash is part of the name, so "</SUB>" gives "/sub" and can be told from "sub".
    for (std::size_t k = 1; k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '/'); ++k)
      name += LowerAscii(t[k]);
    if (name == "sub" || name == "/sub" || name == "sup" || name == "/sup") {
      out += "[" + name + "]";
    } else if (name == "img") {
      // Each picture carries its own path.
      std::string path;
      const std::size_t src = FindNoCase(t, "src");
      if (src != std::string_view::npos) {
        std::size_t q = t.find('=', src);
        if (q != std::string_view::npos) {
          ++q;
          while (q < t.size() && Space(t[q])) ++q;
          const char quote = q < t.size() && (t[q] == '"' || t[q] == '\'') ? t[q] : 0;
          if (quote) ++q;
          std::size_t v = q;
          while (v < t.size() && (quote ? t[v] != quote : !Space(t[v]) && t[v] != '>')) ++v;
          path = std::string(t.substr(q, v - q));
        }
      }
      if (path.rfind("file://", 0) == 0) path.erase(0, 7);
      // The longer prefix goes first. With the folder "/c", "/c/elements/12/a.png" becomes
      // "12/a.png" and "/c/top.png" becomes "top.png"; the other order would leave "elements/" in
      // front.
      for (const std::string& prefix : {base + "/elements/", base + "/"})
        if (!base.empty() && path.size() >= prefix.size() && FindNoCase(path, prefix) == 0) {
          path.erase(0, prefix.size());
          break;
        }
      out += "[img " + path + "]";
    } else {
      out.append(t);
    }
    i = end;
  }
  return out;
}

// The division drops the remainder, so the way back is not exact: 10 points give size 3, which
// gives 9 points. Below 3 points the size is 1, and from 21 on it is 7.
int PointsToFontSize(int points) { return ClampFontSize(points / 3); }
int FontSizeToPoints(int size) { return ClampFontSize(size) * 3; }


std::string PlainTextToHTML(std::string_view text) {
  std::string out;
  // Escaping comes first, or the breaks added here would be escaped as well. Carriage returns are
  // dropped, so "\r\n" makes a single break.
  for (char c : EscapeHTML(text))
    if (c == '\n')
      out += "<br>";
    else if (c != '\r')
      out += c;
  return out;
}

// Only the form of the address is looked at: one whose scheme executes comes back as typed, and
// LinkMarkup is where it is refused.
std::string WebLinkAddress(std::string_view typed) {
  std::size_t b = 0, e = typed.size();
  while (b < e && static_cast<unsigned char>(typed[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(typed[e - 1]) <= ' ') --e;
  const std::string address(typed.substr(b, e - b));
  if (address.empty()) return {};
  // A scheme is letters, digits, "+", "-" or "." before the first ":", beginning with a letter.
  const std::size_t colon = address.find(':');
  bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(address[0]));
  for (std::size_t i = 0; scheme && i < colon; ++i) {
    const char c = address[i];
    scheme = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  // "localhost:8080/x" names a port, not a scheme.
  if (scheme && colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1]))) scheme = false;
  return scheme ? address : "http://" + address;
}
