#include "foundation/html_text.h"

#include <cstring>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"

namespace {

// The character of a numeric reference, or U+FFFD when the number cannot be read or names no
// character; a random character here would silently corrupt the text.
char32_t ReferencedCharacter(std::string_view number) {
  std::int32_t value = 0;
  if (ValInteger(std::string(number), value) != 0) return text_utf8::kReplacement;
  if (value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return text_utf8::kReplacement;
  return static_cast<char32_t>(value);
}

}  // namespace

namespace {

bool IsHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}
// A start tag's attributes (the text after its name) that hide the element from the reader: "hidden",
// aria-hidden="true", or an inline style with display:none or visibility:hidden.
bool HiddenByAttributes(std::string_view attributes) {
  std::size_t i = 0;
  const std::size_t n = attributes.size();
  while (i < n) {
    while (i < n && (IsHTMLSpace(attributes[i]) || attributes[i] == '/')) ++i;
    if (i >= n || attributes[i] == '>') break;
    std::string name;
    while (i < n && !IsHTMLSpace(attributes[i]) && attributes[i] != '=' && attributes[i] != '>' && attributes[i] != '/') {
      const char c = attributes[i++];
      name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    while (i < n && IsHTMLSpace(attributes[i])) ++i;
    std::string value;
    if (i < n && attributes[i] == '=') {
      ++i;
      while (i < n && IsHTMLSpace(attributes[i])) ++i;
      if (i < n && (attributes[i] == '"' || attributes[i] == '\'')) {
        const char quote = attributes[i++];
        while (i < n && attributes[i] != quote) value += attributes[i++];
        ++i;
      } else {
        while (i < n && !IsHTMLSpace(attributes[i]) && attributes[i] != '>') value += attributes[i++];
      }
    }
    std::string folded;
    for (char c : value)
      if (!IsHTMLSpace(c)) folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (name == "hidden") return true;
    if (name == "aria-hidden" && folded == "true") return true;
    if (name == "style" && (folded.find("display:none") != std::string::npos ||
                            folded.find("visibility:hidden") != std::string::npos))
      return true;
  }
  return false;
}

// Elements that have no content and no end tag.
bool IsVoidElement(std::string_view name) {
  return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                      "track", "wbr"});
}

// The position after the '>' that closes the tag opening at lt; the text's end when it never closes.
std::size_t AfterTag(std::string_view html, std::size_t lt) {
  const std::size_t gt = TagEnd(html, lt);
  return gt == std::string_view::npos ? html.size() : gt + 1;
}

// The tag name at i (lower case), or empty when no letter starts one there.
std::string TagNameAt(std::string_view html, std::size_t i) {
  std::string name;
  if (i >= html.size() || !IsNameStart(html[i])) return name;
  while (i < html.size() && !IsHTMLSpace(html[i]) && html[i] != '/' && html[i] != '>') {
    const char c = html[i++];
    name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return name;
}

// The position after the end tag that closes an element of this name whose start tag ends at i
// (elements of the same name nested in it counted); the text's end when it is never closed.
std::size_t AfterElement(std::string_view html, const std::string& name, std::size_t i) {
  int depth = 1;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    const bool closing = lt + 1 < html.size() && html[lt + 1] == '/';
    if (TagNameAt(html, lt + (closing ? 2 : 1)) != name) {
      i = lt + 1;
      continue;
    }
    const std::size_t end = AfterTag(html, lt);
    if (closing) {
      if (--depth == 0) return end;
    } else if (html[end - 2] != '/') {
      ++depth;
    }
    i = end;
  }
  return html.size();
}

// Leaves out what a page never shows: the code of scripts, the rules of styles, and the elements the
// page hides (a hidden help popup would otherwise stand in the text, and title every pasted page).
void RemoveUnshownElements(std::string& html) {
  if (html.find('<') == std::string::npos) return;
  std::string out;
  out.reserve(html.size());
  const std::string_view h(html);
  std::size_t copied = 0, i = 0;
  while ((i = h.find('<', i)) != std::string_view::npos) {
    const std::string name = TagNameAt(h, i + 1);
    if (name.empty()) {
      ++i;
      continue;
    }
    const std::size_t after = AfterTag(h, i);
    std::size_t skip = std::string_view::npos;
    if (name == "script" || name == "style") {
      // Their content is raw text up to the closing tag.
      const std::size_t close = FindNoCase(h, "</" + name, after);
      skip = close == std::string_view::npos ? h.size() : AfterTag(h, close);
    } else if (!IsVoidElement(name) && h[after - 1] == '>' && h[after - 2] != '/' &&
               HiddenByAttributes(h.substr(i + 1 + name.size(), after - i - 1 - name.size()))) {
      skip = AfterElement(h, name, after);
    }
    if (skip == std::string_view::npos) {
      i = after;
      continue;
    }
    out.append(h.substr(copied, i - copied));
    copied = i = skip;
  }
  if (copied == 0) return;
  out.append(h.substr(copied));
  html = std::move(out);
}

// Removes every tag: each "<" to the '>' that closes it (a '>' inside a quoted attribute value is part
// of the value); a "<" that is never closed stays.
void RemoveTags(std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0, lt = 0;
  while ((lt = text.find('<', copied)) != std::string::npos) {
    const std::size_t gt = TagEnd(text, lt);
    if (gt == std::string::npos) break;
    out.append(text, copied, lt - copied);
    copied = gt + 1;
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

}  // namespace

void HTMLToPlainText(const std::string& html, int mode, std::string& text) {
  const THourglassScope hourglass;
  try {
    std::string work = html;
    RemoveUnshownElements(work);
    // The editing engine starts a new line with a bare <div> where a paragraph tag was written once.
    for (const char* lineBreak : {"<br>", "<p>", "<div>"}) ReplaceAll(work, lineBreak, CRLF);
    RemoveTags(work);
    for (int pass = 0; pass < 2; ++pass) ReplaceAll(work, "\r\n\r\n\r\n", CRLF);
    DecodeHTMLEntities(work, true, mode == 1);
    TrimCharSet(work, MakeCharSet("\r\n"), true, true);
    text = std::move(work);
  } catch (const std::exception&) {
    std::string shortened;
    ShortenString(html, 200, shortened);
    ShowError("Cannot convert HTML to UTF8\r\nText=" + shortened);
    text = html;
  }
}

void HTMLToAnsiText(const std::string& html, std::string& text) { HTMLToPlainText(html, 0, text); }

void HTMLToUTF8Text(const std::string& html, std::string& text) { HTMLToPlainText(html, 1, text); }

namespace {

constexpr std::string_view kAmpersandPlaceholder = "zzzapersandzzz";

struct TNamedEntity {
  std::string_view name, value;
};

// Each entity is longer than its character, so decoding can compact the text in place.
void DecodeNamedEntitiesInPlace(std::string& text, std::string_view ampersand) {
  const TNamedEntity named[] = {
      {"&amp;", ampersand}, {"&lt;", "<"},  {"&gt;", ">"},           {"&quot;", "\""},
      {"&nbsp;", " "},      {"&apos;", "'"}, {"&copy;", "\u00A9"}, {"&euro;", "\u20AC"},
  };
  char* d = text.data();
  const std::size_t n = text.size();
  std::size_t w = 0, r = 0;
  for (;;) {
    const void* found = std::memchr(d + r, '&', n - r);
    if (!found) break;
    const std::size_t a = static_cast<std::size_t>(static_cast<const char*>(found) - d);
    std::memmove(d + w, d + r, a - r);
    w += a - r;
    r = a;
    const std::string_view rest(d + a, n - a);
    const TNamedEntity* match = nullptr;
    for (const TNamedEntity& e : named)
      if (StartsWithNoCase(rest, e.name)) { match = &e; break; }
    if (match) {
      std::memcpy(d + w, match->value.data(), match->value.size());
      w += match->value.size();
      r += match->name.size();
    } else {
      d[w++] = '&';
      ++r;
    }
  }
  std::memmove(d + w, d + r, n - r);
  text.resize(w + n - r);
}

// "&#" number ";" is never shorter than the UTF-8 form of its character (or of U+FFFD), so this
// too compacts in place. The number runs to the next ";"; without one the rest stays as it is.
void DecodeNumericEntitiesInPlace(std::string& text) {
  char* d = text.data();
  const std::size_t n = text.size();
  std::size_t w = 0, r = 0;
  for (;;) {
    const std::size_t amp = text.find("&#", r);
    const std::size_t semi = amp == std::string::npos ? amp : text.find(';', amp + 2);
    if (semi == std::string::npos) break;
    std::memmove(d + w, d + r, amp - r);
    w += amp - r;
    std::string encoded;
    text_utf8::Append(encoded, ReferencedCharacter(std::string_view(d + amp + 2, semi - amp - 2)));
    std::memcpy(d + w, encoded.data(), encoded.size());
    w += encoded.size();
    r = semi + 1;
  }
  std::memmove(d + w, d + r, n - r);
  text.resize(w + n - r);
}

}  // namespace

void DecodeHTMLEntities(std::string& text, bool dropRest, bool utf8) {
  (void)utf8;  // both forms are UTF-8 here
  // A decoded ampersand is set aside so that it cannot start a new entity. The set-aside mark is
  // a byte that UTF-8 never uses, unless the text holds it; then the longer placeholder serves.
  const bool byteFree = text.find('\xFF') == std::string::npos;
  if (byteFree) {
    DecodeNamedEntitiesInPlace(text, "\xFF");
  } else {
    ReplaceAll(text, "&amp;", kAmpersandPlaceholder);
    DecodeNamedEntitiesInPlace(text, "&amp;");  // no "&amp;" is left, the others shrink
  }
  DecodeNumericEntitiesInPlace(text);
  if (dropRest) RemoveTaggedBlocks(text, "&", ";");
  if (byteFree) ReplaceAllEx(text, "\xFF", "&", frMatchCase);
  ReplaceAll(text, kAmpersandPlaceholder, "&");
}

void DecodeNumericEntities(std::string_view text, bool utf8, std::string& result) {
  (void)utf8;  // both output forms are UTF-8 here
  std::string out(text);
  DecodeNumericEntitiesInPlace(out);
  result = std::move(out);
}

void WideToNumericEntities(std::string_view wide, std::string& text) {
  // Whole code points, so that characters beyond U+FFFF stay one reference.
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size();) {
    const char32_t c = text_utf8::DecodeAt(wide, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "&#";
      out += std::to_string(static_cast<unsigned long>(c));
      out += ';';
    }
  }
  text = std::move(out);
}

std::size_t TagEnd(std::string_view html, std::size_t lt) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  for (std::size_t i = lt + 1; i < html.size(); ++i) {
    if (html[i] == '>') return i;
    if (html[i] != '=') continue;
    std::size_t v = i + 1;
    while (v < html.size() && blank(html[v])) ++v;
    if (v >= html.size() || (html[v] != '"' && html[v] != '\'')) continue;
    const std::size_t close = html.find(html[v], v + 1);
    // An unclosed quote would swallow the page: the tag ends at the next '>' then.
    if (close == std::string_view::npos) return html.find('>', v);
    i = close;
  }
  return std::string_view::npos;
}

void WideToHTMLText(std::string_view wide, std::string& text) {
  std::string s;
  WideToNumericEntities(wide, s);
  std::size_t b = 0;
  while (b < s.size()) {
    if (s[b] == '\r' || s[b] == '\n') {
      ++b;
    } else if (s[b] == '<') {
      const std::size_t close = TagEnd(s, b);
      b = close == std::string::npos ? s.size() : close + 1;
    } else {
      break;
    }
  }
  std::size_t e = s.size();
  while (e > b) {
    const char c = s[e - 1];
    if (c == '\r' || c == '\n') {
      --e;
    } else if (c == '>') {
      const std::size_t open = s.rfind('<', e - 1);
      e = (open == std::string::npos || open < b) ? b : open;
    } else {
      break;
    }
  }
  text = s.substr(b, e - b);
}

bool HasHTMLMarkup(std::string_view text) {
  for (std::string_view mark : {"&#", "<", ">", "&lt;", "&gt;", "&amp;", "&nbsp;"})
    if (text.find(mark) != std::string_view::npos) return true;
  return false;
}

namespace {
// The first count characters of text (UTF-8), never a part of one.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) text_utf8::DecodeAt(text, i);
  return text.substr(0, i);
}
}  // namespace

bool IsYouTubeMarkup(std::string_view text) {
  constexpr std::string_view marker = "{KorvantisYouTube:";
  // The marker has to start within the first 250 characters; it may end after them.
  const std::size_t p = FirstCharacters(text, 249 + marker.size()).find(marker);
  if (p == std::string_view::npos || p >= FirstCharacters(text, 250).size()) return false;
  const std::string_view after = FirstCharacters(text.substr(p + marker.size()), 50);
  return after.find(',') != std::string_view::npos && after.find('}') != std::string_view::npos;
}

// ---- the reference block ----

void SplitReference(std::string_view wide, std::string& reference, std::string& rest) {
  const std::string text(wide);  // the outputs may be the input itself
  rest.clear();
  try {
    if (FindNoCase(text, "<KORVANTISREFERENCE>") != std::string::npos &&
        FindNoCase(text, "</KORVANTISREFERENCE>") != std::string::npos)
      SplitHTMLReference(text, reference, rest);
    else
      SplitPlainReference(text, reference, rest);
    if (FindNoCase(rest, "KORVANTISREFERENCE") != std::string::npos) {
      ReplaceAll(rest, "<KorvantisReference>", "");
      ReplaceAll(rest, "</KorvantisReference>", "");
    }
  } catch (const std::exception& e) {
    std::string shortened;
    ShortenString(text, 100, shortened);
    ShowErrorWithException("Cannot extract reference\r\nText=" + shortened, &e);
  }
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where the tag that ends just before `end` begins, when it is a tag named `name` (any case, any
// attributes); npos otherwise.
std::size_t TagBefore(std::string_view html, std::size_t end, std::string_view name) {
  if (end == 0 || html[end - 1] != '>') return std::string_view::npos;
  const std::size_t open = html.rfind('<', end - 1);
  if (open == std::string_view::npos || open + 1 + name.size() >= end) return std::string_view::npos;
  if (TagNameAt(html, open + 1) != name) return std::string_view::npos;
  return open;
}

}  // namespace

void SplitHTMLReference(std::string_view text, std::string& reference, std::string& rest) {
  std::string t(text), ref;
  const std::size_t open = FindNoCase(t, "<KorvantisReference");
  if (open != std::string::npos) {
    // The block as the reference registry writes it or as the page engine writes it back; one
    // without its closing marker runs to the end of the text.
    const std::size_t inner = AfterTag(t, open);
    constexpr std::string_view closeMarker = "</KorvantisReference>";
    const std::size_t close = FindNoCase(t, closeMarker, inner);
    const std::size_t end = close == std::string::npos ? t.size() : close + closeMarker.size();
    ref = t.substr(inner, (close == std::string::npos ? t.size() : close) - inner);
    // The rule and the breaks that lead into the block belong to it. What follows the block is the
    // page's own and stays.
    std::size_t start = open;
    const auto skipBlanks = [&] {
      while (start > 0 && IsBlank(t[start - 1])) --start;
    };
    skipBlanks();
    if (const std::size_t hr = TagBefore(t, start, "hr");
        hr != std::string::npos && FindNoCase(std::string_view(t).substr(hr, start - hr), "korvantis") != std::string::npos) {
      start = hr;
      skipBlanks();
      for (std::size_t br; (br = TagBefore(t, start, "br")) != std::string::npos;) {
        start = br;
        skipBlanks();
      }
    } else {
      start = open;
    }
    t.erase(start, end - start);
  }
  constexpr std::string_view marker = "#Korvantis Reference:";
  const std::size_t m = ref.find(marker);
  if (m != std::string::npos) ref.erase(0, m + marker.size());
  TrimSubstring(ref, "</font>", true, false);
  TrimSubstring(ref, "<br>", true, true);
  TrimSubstring(t, "<HR Korvantis>", false, true);
  reference = std::move(ref);
  rest = std::move(t);
}

void SplitPlainReference(std::string_view wide, std::string& reference, std::string& rest) {
  const std::string text(wide);
  std::string before = text, after;
  TakeAfterLastWide(before, "#Korvantis Reference:", true, after);
  std::string r;
  if (text_utf8::Length(after) >= 1440) {
    r = text;
  } else {
    reference = std::move(after);
    r = std::move(before);
  }
  const TCharSet blanks = MakeCharSet("\n\r ");
  TrimCharSet(r, blanks, false, true);
  TrimCharSet(reference, blanks, true, true);
  rest = std::move(r);
}

void RemoveReference(std::string_view wide, std::string& rest) {
  std::string reference;
  SplitReference(wide, reference, rest);
}

std::string CssFontName(std::string_view name) {
  std::string out = "'";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    if (std::string_view("'\"\\;{}<>").find(c) != std::string_view::npos) continue;
    if (c == '&') out += "&amp;";
    else out += c;
  }
  return out + "'";
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
