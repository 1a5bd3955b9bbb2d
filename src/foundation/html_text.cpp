#include "foundation/html_text.h"

#include <cstring>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "foundation/messages.h"
#include "foundation/numbers.h"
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
// Elements laid out as blocks: their text stands on lines of its own.
bool IsBlockElement(std::string_view name) {
  return OneOf(name, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details",
                      "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
                      "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li",
                      "listing", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody",
                      "tfoot", "thead", "tr", "ul", "xmp"});
}
// Elements whose content a page never shows as text.
bool IsHiddenElement(std::string_view name) { return OneOf(name, {"script", "style", "title", "template"}); }
// Elements that have no content and no end tag.
bool IsVoidElement(std::string_view name) {
  return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                      "track", "wbr"});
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
// Elements inside which every blank and line break counts.
bool IsPreformatted(std::string_view name) { return OneOf(name, {"pre", "listing", "xmp", "textarea"}); }

// The text of HTML as a page shows it: outside preformatted elements runs of blanks and line breaks are
// one space; block elements and <br> break lines, table cells stand apart; comments, scripts, styles and
// the title are no text. Entities are left for the caller. Lines end in CR LF; at most one empty line
// stands between two lines, except inside preformatted text.
class TPageText {
 public:
  explicit TPageText(std::string_view html) : html_(html) { out_.reserve(html.size()); }

  std::string Run() {
    std::size_t i = 0;
    const std::size_t n = html_.size();
    while (i < n) {
      const char c = html_[i];
      if (c == '<' && i + 1 < n) {
        const std::size_t next = Markup(i);
        if (next != std::string_view::npos) {
          i = next;
          continue;
        }
      }
      if (pre_ > 0) {
        Preformatted(c);
      } else if (IsHTMLSpace(c)) {
        space_ = true;
      } else {
        Flush();
        out_ += c;
      }
      ++i;
    }
    return std::move(out_);
  }

 private:
  // Markup starting at i; the position after it, npos when the "<" is a character of the text.
  std::size_t Markup(std::size_t i) {
    const std::string_view rest = html_.substr(i);
    if (rest.starts_with("<!--")) return End(html_.find("-->", i + 4), 3);
    if (StartsWithNoCase(rest, "<![CDATA[")) return End(html_.find("]]>", i + 9), 3);
    if (rest[1] == '!' || rest[1] == '?') return End(html_.find('>', i + 2), 1);
    const bool closing = rest[1] == '/';
    const std::size_t nameAt = i + (closing ? 2 : 1);
    if (nameAt >= html_.size() || !IsNameStart(html_[nameAt])) return std::string_view::npos;
    std::size_t e = nameAt;
    std::string name;
    while (e < html_.size() && !IsHTMLSpace(html_[e]) && html_[e] != '/' && html_[e] != '>') {
      const char c = html_[e++];
      name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const std::size_t after = TagEnd(e);
    if (!closing && IsHiddenElement(name)) {
      // Their content is raw text up to the closing tag.
      const std::size_t close = FindNoCase(html_, "</" + name, after);
      return close == std::string_view::npos ? html_.size() : End(html_.find('>', close), 1);
    }
    if (!closing && !IsVoidElement(name) && html_[after - 2] != '/' && HiddenByAttributes(html_.substr(e, after - e)))
      return AfterElement(name, after);
    if (name == "br") {
      ++breaks_;
    } else if (name == "td" || name == "th") {
      if (!closing) space_ = true;
    } else if (IsBlockElement(name)) {
      breaks_ = std::max(breaks_, 1);
    }
    if (IsPreformatted(name)) {
      if (closing) {
        if (pre_ > 0) --pre_;
      } else {
        ++pre_;
        // A line break right after the start tag is not part of the text.
        std::size_t k = after;
        if (k < html_.size() && html_[k] == '\r') ++k;
        if (k < html_.size() && html_[k] == '\n') return k + 1;
      }
    }
    return after;
  }
  // The position after the end tag that closes an element of this name whose start tag ends at i
  // (elements of the same name nested in it counted); the text's end when it is never closed.
  std::size_t AfterElement(const std::string& name, std::size_t i) const {
    int depth = 1;
    while (i < html_.size()) {
      const std::size_t lt = html_.find('<', i);
      if (lt == std::string_view::npos) break;
      const bool closing = lt + 1 < html_.size() && html_[lt + 1] == '/';
      const std::size_t at = lt + (closing ? 2 : 1);
      if (at + name.size() <= html_.size() && StartsWithNoCase(html_.substr(at), name) &&
          (at + name.size() == html_.size() || IsHTMLSpace(html_[at + name.size()]) ||
           html_[at + name.size()] == '>' || html_[at + name.size()] == '/')) {
        const std::size_t end = TagEnd(at + name.size());
        if (closing) {
          if (--depth == 0) return end;
        } else if (html_[end - 2] != '/') {
          ++depth;
        }
        i = end;
      } else {
        i = lt + 1;
      }
    }
    return html_.size();
  }
  // The position after a tag whose name ends at i: the first ">" outside quoted attribute values.
  std::size_t TagEnd(std::size_t i) const {
    char quote = 0, last = 0;
    for (std::size_t k = i; k < html_.size(); ++k) {
      const char c = html_[k];
      if (quote) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && last == '=') {
        quote = c;
      } else if (c == '>') {
        return k + 1;
      }
      if (!IsHTMLSpace(c)) last = c;
    }
    // An unclosed quote: the tag ends at its first ">", as a simpler reader would end it.
    return End(html_.find('>', i), 1);
  }
  std::size_t End(std::size_t found, std::size_t length) const {
    return found == std::string_view::npos ? html_.size() : found + length;
  }
  // What is waiting between the text so far and the next character: line breaks, else a space.
  void Flush() {
    if (!out_.empty()) {
      const int wanted = std::min(breaks_, 2) - TrailingBreaks();
      if (breaks_ > 0) {
        for (int k = 0; k < wanted; ++k) out_ += "\r\n";
      } else if (space_ && !out_.ends_with(' ')) {
        out_ += ' ';
      }
    }
    breaks_ = 0;
    space_ = false;
  }
  int TrailingBreaks() const {
    int count = 0;
    for (std::size_t k = out_.size(); k >= 2 && out_.compare(k - 2, 2, "\r\n") == 0 && count < 2; k -= 2) ++count;
    return count;
  }
  void Preformatted(char c) {
    if (c == '\r') return;  // a line ends at its LF
    Flush();
    if (c == '\n')
      out_ += "\r\n";
    else
      out_ += c;
  }

  std::string_view html_;
  std::string out_;
  int breaks_ = 0;     // line breaks asked for since the last character
  bool space_ = false;  // a blank seen since the last character
  int pre_ = 0;        // depth of preformatted elements
};

}  // namespace

void HTMLToPlainText(const std::string& html, int mode, std::string& text) {
  // The hourglass cursor is the window layer's business.
  try {
    std::string work = TPageText(html).Run();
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

std::string HTMLPageTitle(std::string_view html) {
  const std::size_t open = FindNoCase(html, "<title", 0);
  if (open == std::string_view::npos) return {};
  const std::size_t gt = TagEnd(html, open);
  if (gt == std::string_view::npos) return {};
  const std::size_t close = FindNoCase(html, "</title", gt + 1);
  if (close == std::string_view::npos) return {};
  // The title's content is text, not markup: only its entities are decoded.
  std::string title(html.substr(gt + 1, close - gt - 1));
  DecodeHTMLEntities(title, true, true);
  std::string line;
  for (char c : title) {
    const bool blank = IsHTMLSpace(c);
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line += blank ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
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

bool IsYouTubeMarkup(std::string_view text) {
  constexpr std::string_view marker = "{KorvantisYouTube:";
  const std::size_t p = text.substr(0, 250).find(marker);
  if (p == std::string_view::npos) return false;
  const std::string_view after = text.substr(p + marker.size(), 50);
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

void SplitHTMLReference(std::string_view text, std::string& reference, std::string& rest) {
  std::string t(text), ref;
  ExtractTaggedText(t, ref, "<KorvantisReference>", false, true, false, "", "</KorvantisReference>");
  constexpr std::string_view marker = "#Korvantis Reference:";
  const std::size_t m = ref.find(marker);
  if (m != std::string::npos) {
    std::string after;
    TakeAfterLast(t, "<hr Korvantis>", false, after);
    ref.erase(0, m + marker.size());
  }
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
