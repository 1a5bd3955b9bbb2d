/*
 * Cuts, searches, replaces and trims strings in place, and does small jobs on lists of strings and
 * on encodings. The cutting routines consume their input: each call hands out one piece and leaves
 * the rest in the caller's text, so a loop can work through it. Their string forms run the view
 * form on a view of the text and then erase what the view gave up. Case-blind work folds a-z byte
 * by byte, which keeps lengths and offsets; the routines that fold by Unicode have to allow for
 * lengths that change. No state is kept between calls, so the order of calls matters only through
 * the texts passed along.
 */
#include "foundation/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/messages.h"
#include "foundation/text_utf8.h"
#include "platform/codepage.h"

namespace {

// Both pointers must have n readable bytes; the callers check the lengths first. With n 0 the
// result is true, which lets a one-byte needle match on its first byte alone.
bool EqualNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsLineEndOrSpace(char c) { return c == '\r' || c == '\n' || c == ' '; }

}  // namespace

TCharSet MakeCharSet(std::string_view chars) {
  TCharSet set;
  // The cast keeps bytes above 127 as indexes 128 to 255 where char is signed.
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  const std::size_t m = needle.size();
  // An empty needle is never found here, unlike with std::string_view::find. from is compared with
  // the size before the subtraction, which would otherwise wrap around.
  if (m == 0 || from > hay.size() || hay.size() - from < m) return std::string_view::npos;
  const char up = AsciiUpper(needle[0]), low = AsciiLower(needle[0]);
  const char* p = hay.data() + from;
  // With 10 bytes and a needle of 3 the starts 0 to 7 are possible, so end is 8. Comparing m - 1
  // bytes after a candidate therefore stays inside hay.
  const char* const end = hay.data() + hay.size() - m + 1;  // last possible start + 1
  if (up == low) {
    // Most markers begin with '<' or '&': let memchr find the candidates.
    while (p < end) {
      p = static_cast<const char*>(std::memchr(p, up, static_cast<std::size_t>(end - p)));
      if (!p) return std::string_view::npos;
      if (EqualNoCase(p + 1, needle.data() + 1, m - 1)) return static_cast<std::size_t>(p - hay.data());
      ++p;
    }
  } else {
    for (; p < end; ++p)
      if ((*p == up || *p == low) && EqualNoCase(p + 1, needle.data() + 1, m - 1))
        return static_cast<std::size_t>(p - hay.data());
  }
  return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.data(), prefix.data(), prefix.size());
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualNoCase(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size());
}

// ---- Tokens and cuts ----

void NextToken(std::string_view& text, char delimiter, std::string& token) {
  token.clear();
  if (text.empty()) return;
  // Runs of a delimiter count as one, except for commas, where each one ends a field: ";;a" gives
  // "a" at once, while ",a" gives an empty token first.
  if (delimiter != ',') {
    std::size_t i = 0;
    while (i < text.size() && text[i] == delimiter) ++i;
    text.remove_prefix(i);
  }
  while (!text.empty() && IsLineEndOrSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return;
  // A quoted token may contain the delimiter: 'a;b';c cut at ";" gives a;b. Only the closing quote
  // is taken off, so ";c" remains and the next call skips its leading semicolon. Without a closing
  // quote the text is cut like any other, the opening quote included.
  if (text.front() == '\'') {
    const std::size_t q = text.find('\'', 1);
    if (q != std::string_view::npos) {
      token.assign(text.substr(1, q - 1));
      text.remove_prefix(q + 1);
      return;
    }
  }
  const std::size_t d = text.find(delimiter);
  if (d == std::string_view::npos) {
    token.assign(text);
    text.remove_prefix(text.size());  // keeps the view's position, which the string form relies on
  } else {
    token.assign(text.substr(0, d));
    text.remove_prefix(d + 1);
  }
}

void NextToken(std::string& text, char delimiter, std::string& token) {
  std::string_view rest(text);
  NextToken(rest, delimiter, token);
  // The view may have shrunk at both ends, as trailing blanks and line ends are dropped too, so
  // the front is measured by pointer and not by the difference in size. This must happen before
  // text changes, and token must be a different string, since it is cleared while rest still looks
  // into text.
  const std::size_t front = static_cast<std::size_t>(rest.data() - text.data());
  text.resize(front + rest.size());
  text.erase(0, front);
}

// Set characters are skipped before and after the token, so an empty token means that the text is
// used up. With the set " ,;" the text ", a; b" gives "a" and leaves "b".
void NextTokenBySet(std::string_view& text, const TCharSet& set, std::string& token) {
  token.clear();
  std::size_t i = 0;
  while (i < text.size() && InCharSet(set, text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !InCharSet(set, text[j])) ++j;
  token.assign(text.substr(i, j - i));
  while (j < text.size() && InCharSet(set, text[j])) ++j;
  text.remove_prefix(j);
}

void NextTokenBySet(std::string& text, const TCharSet& set, std::string& token) {
  std::string_view rest(text);
  NextTokenBySet(rest, set, token);
  text.erase(0, text.size() - rest.size());
}

void TakeFirstLine(std::vector<std::string>& list, std::string& line) {
  try {
    line.clear();
    // An empty list also gives an empty line, so a caller that must tell it from an empty entry
    // has to look at the list first.
    if (list.empty()) return;
    line = std::move(list.front());
    list.erase(list.begin());
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting list string", &e);
  }
}

// The name loses its surrounding blanks but the value keeps its leading ones: " Key = x=1" gives
// "Key" and " x=1", cut at the first "=" after the name. A line without "=" becomes the name, with
// an empty value.
void TakeKeyValueLine(std::vector<std::string>& list, std::string& name, std::string& value) {
  try {
    std::string line;
    TakeFirstLine(list, line);
    NextToken(line, '=', name);
    const std::size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos) name.clear();
    else name = name.substr(b, name.find_last_not_of(' ') - b + 1);
    value = std::move(line);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting list token", &e);
  }
}

void TakeBefore(std::string_view& text, std::string_view marker, bool caseSensitive, std::string& before) {
  const std::size_t p = marker.empty() ? std::string_view::npos
                        : caseSensitive ? text.find(marker)
                                        : FindNoCase(text, marker);
  // A missing or empty marker hands over the whole text and leaves nothing, so a loop that runs
  // until the text is empty also gets the last piece.
  if (p == std::string_view::npos) {
    before.assign(text);
    text.remove_prefix(text.size());
    return;
  }
  before.assign(text.substr(0, p));
  text.remove_prefix(p + marker.size());
}

void TakeBefore(std::string& text, std::string_view marker, bool caseSensitive, std::string& before) {
  std::string_view rest(text);
  // The piece is held apart until text has been cut, so before may even be the same string as
  // text.
  std::string found;
  TakeBefore(rest, marker, caseSensitive, found);
  text.erase(0, text.size() - rest.size());
  before = std::move(found);
}

namespace {

// The last occurrence found by a left-to-right scan that skips over each match, as the original
// deletes each match from its copy; for self-overlapping markers this is not always rfind.
std::size_t LastOccurrence(std::string_view hay, std::string_view needle) {
  std::size_t last = std::string_view::npos;
  if (needle.empty()) return last;
  // In "aaa" the marker "aa" is found at 0 and the scan goes on at 2, so the result is 0 where
  // rfind would give 1.
  for (std::size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size()))
    last = p;
  return last;
}

}  // namespace

void TakeAfterLast(std::string& text, std::string_view marker, bool caseSensitive, std::string& after) {
  if (caseSensitive) {
    const std::size_t last = LastOccurrence(text, marker);
    // Without a marker the text stays as it is and after receives all of it, whereas TakeBefore
    // empties the text in that case.
    if (last == std::string::npos) { after = text; return; }
    after.assign(text, last + marker.size());
    text.resize(last);
    return;
  }
  // Here after is cut from the folded copy and so comes out in upper case: "a/B/c" with "/" leaves
  // "a/B" and gives "C". The offset found in the copy also fits text, because this folding keeps
  // its length.
  std::string upper = UpperCaseAscii(text);
  const std::size_t last = LastOccurrence(upper, UpperCaseAscii(marker));
  if (last == std::string::npos) { after = std::move(upper); return; }
  after.assign(upper, last + marker.size());
  text.resize(last);
}

void TakeAfterLastWide(std::string& text, std::string_view marker, bool caseSensitive, std::string& after) {
  if (caseSensitive) {
    TakeAfterLast(text, marker, true, after);
    return;
  }
  // Unicode upper case may change byte lengths ("ß" -> "SS"), so keep where each upper byte came from.
  std::string upper;
  // Holds one entry per byte of upper, the offset in text of the character it came from. "aßxb"
  // becomes "ASSXB" with origins 0, 1, 1, 3, 4, so the marker "x", found at 3, cuts text to the 3
  // bytes of "aß".
  std::vector<std::size_t> origin;
  upper.reserve(text.size());
  origin.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = text_utf8::DecodeAt(text, i);
    if (cp < 0x80) {
      upper += AsciiUpper(static_cast<char>(cp));
      origin.push_back(start);
    } else {
      const std::string u = Utf8UpperUnicode(text.substr(start, i - start));
      upper += u;
      origin.insert(origin.end(), u.size(), start);
    }
  }
  const std::string needle = Utf8UpperUnicode(std::string(marker));
  const std::size_t last = LastOccurrence(upper, needle);
  if (last == std::string::npos) { after = std::move(upper); return; }
  after.assign(upper, last + needle.size());
  // A hit that begins inside an expanded character cuts text before that whole character, so no
  // character is split.
  text.resize(origin[last]);
}

// ---- Replacing ----

int ReplaceAllEx(std::string& text, std::string_view find, std::string_view replacement, unsigned options) {
  if (find.empty()) return 0;
  // std::less orders pointers into unrelated strings reliably, which the built-in comparison does
  // not promise.
  const std::less<const char*> before;
  auto inText = [&](std::string_view v) {
    return !v.empty() && !before(v.data(), text.data()) && before(v.data(), text.data() + text.size());
  };
  if (inText(find) || inText(replacement)) {
    // The text is rewritten below, so parts of it cannot serve as find or replacement.
    const std::string f(find), r(replacement);
    return ReplaceAllEx(text, f, r, options);
  }
  // Without frMatchCase, and so for each caller that passes 0, the search ignores the case of a-z.
  const bool matchCase = (options & frMatchCase) != 0;
  auto next = [&](std::size_t from) {
    return matchCase ? std::string_view(text).find(find, from) : FindNoCase(text, find, from);
  };
  std::size_t f = next(0);
  if (f == std::string::npos) return 0;
  int count = 0;
  if (replacement.size() <= find.size()) {
    // Nothing grows: compact in place, writing behind the search, which only reads ahead of it.
    std::size_t w = f, pos = f;
    for (; f != std::string::npos; f = next(pos)) {
      // Source and target may overlap once a shorter replacement has opened a gap, hence memmove.
      if (f > pos) std::memmove(text.data() + w, text.data() + pos, f - pos);
      w += f - pos;
      if (!replacement.empty()) std::memcpy(text.data() + w, replacement.data(), replacement.size());
      w += replacement.size();
      pos = f + find.size();
      ++count;
    }
    std::memmove(text.data() + w, text.data() + pos, text.size() - pos);
    text.resize(w + text.size() - pos);
    return count;
  }
  // Build the result once: replacements are never searched again and the cost stays linear.
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (; f != std::string::npos; f = next(pos)) {
    out.append(text, pos, f - pos);
    out.append(replacement);
    pos = f + find.size();
    ++count;
  }
  out.append(text, pos);
  text = std::move(out);
  return count;
}

int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  return ReplaceAllEx(text, find, replacement, 0);
}

// Wide texts are UTF-8 as well and the wide search folds a-z only, so the 8-bit rules apply.
int ReplaceAllWideEx(std::string& text, std::string_view find, std::string_view replacement, unsigned options) {
  return ReplaceAllEx(text, find, replacement, options);
}

int ReplaceAllWide(std::string& text, std::string_view find, std::string_view replacement) {
  return ReplaceAllEx(text, find, replacement, 0);
}

int ReplaceInsideBlocks(std::string& text, std::string_view openMarker, std::string_view closeMarker,
                        std::string_view replacement, std::string_view find) {
  if (find.empty() || openMarker.empty() || text.find(find) == std::string::npos ||
      text.find(openMarker) == std::string::npos)
    return 0;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  int count = 0;
  for (;;) {
    const std::size_t o = text.find(openMarker, pos);
    if (o == std::string::npos) break;
    const std::size_t inner = o + openMarker.size();
    // The block ends at the first closing marker, so a second opening marker before it counts as
    // content. An opening marker that is never closed ends the loop, and what follows it is copied
    // unchanged.
    const std::size_t c = text.find(closeMarker, inner);
    if (c == std::string::npos) break;
    out.append(text, pos, inner - pos);
    std::string block = text.substr(inner, c - inner);
    count += ReplaceAll(block, find, replacement);
    out += block;
    out.append(text, c, closeMarker.size());
    pos = c + closeMarker.size();
  }
  // Without a replacement the copy is dropped and text is not touched.
  if (count == 0) return 0;
  out.append(text, pos);
  text = std::move(out);
  return count;
}

// ---- Trimming ----

bool TrimCharSet(std::string& text, const TCharSet& set, bool left, bool right) {
  std::size_t b = 0, e = text.size();
  if (left) while (b < e && InCharSet(set, text[b])) ++b;
  if (right) while (e > b && InCharSet(set, text[e - 1])) --e;
  if (b == 0 && e == text.size()) return false;
  // Cutting the end first means the erase moves only the bytes that stay.
  text.resize(e);
  text.erase(0, b);
  return true;
}

bool TrimSubstring(std::string& text, std::string_view substring, bool left, bool right) {
  const std::size_t m = substring.size();
  if (m == 0) return false;
  if (text.size() <= m) {
    if (!SameText(text, substring)) return false;
    text.clear();
    return true;
  }
  std::size_t b = 0, e = text.size();
  // The strict comparison keeps b and e from crossing. For "ababab" and "ab" it stops at b 4 with
  // one copy left, which the test below then removes.
  if (left) while (e - b > m && EqualNoCase(text.data() + b, substring.data(), m)) b += m;
  if (right) while (e - b > m && EqualNoCase(text.data() + e - m, substring.data(), m)) e -= m;
  // What is left may be one more copy of the substring: repeated removal empties the text then.
  if ((left || right) && e - b == m && EqualNoCase(text.data() + b, substring.data(), m)) {
    text.clear();
    return true;
  }
  if (b == 0 && e == text.size()) return false;
  text.resize(e);
  text.erase(0, b);
  return true;
}

bool TrimWideChars(std::string& text, std::string_view chars, bool left, bool right) {
  auto listed = [&](std::size_t from, std::size_t to) {
    // UTF-8 lead and continuation bytes differ, so the bytes of one whole character can match only
    // at a character's start in chars.
    return chars.find(std::string_view(text).substr(from, to - from)) != std::string_view::npos;
  };
  std::size_t b = 0, e = text.size();
  if (left) {
    while (b < e) {
      std::size_t next = b;
      text_utf8::DecodeAt(text, next);
      if (!listed(b, next)) break;
      b = next;
    }
  }
  if (right) {
    while (e > b) {
      // LastCharStart sees only the part from b on, so its result is relative to b and the right
      // trim cannot reach into what the left one removed.
      const std::size_t start = b + text_utf8::LastCharStart(std::string_view(text).substr(b, e - b));
      if (!listed(start, e)) break;
      e = start;
    }
  }
  if (b == 0 && e == text.size()) return false;
  text.resize(e);
  text.erase(0, b);
  return true;
}

// ---- Small routines ----

std::string PercentEncode(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken unsigned so that c >> 4 stays between 0 and 15. Each byte of a multi-byte
  // character is encoded by itself: "é" in UTF-8 becomes "%C3%A9", a blank "%20".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string CharString(int n, char c) {
  // Only the low 8 bits of n count: 260 gives 4 characters, 256 none and -1 gives 255.
  return std::string(static_cast<unsigned>(n) & 0xFFu, c);
}

std::string Spaces(int n) {
  if (n <= 0) return {};
  // Unlike CharString, a count above 255 is refused instead of wrapped, and a negative one gives
  // an empty string.
  if (n > 255) throw std::out_of_range("Range check error");
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string CapitalizeText(std::string_view text) {
  std::string out = LowerCaseAscii(text);
  if (!out.empty()) out[0] = AsciiUpper(out[0]);
  return out;
}

void AddHttpPrefix(std::string& address) {
  if (!address.empty() && address.find("http://") == std::string::npos) address.insert(0, "http://");
}

// Reversed character by character, so that a multi-byte character stays whole.
void ReverseText(std::string_view text, std::string& result) {
  // The decoded copy is complete before result is written, so text may be a view of result.
  std::u32string chars = text_utf8::Decode(text);
  std::reverse(chars.begin(), chars.end());
  result = text_utf8::Encode(chars);
}

void SwapStrings(std::string& a, std::string& b) { std::swap(a, b); }
void SwapIntegers(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }
void SwapReals(double& a, double& b) { std::swap(a, b); }
void SwapExtended(long double& a, long double& b) { std::swap(a, b); }

void UpperCaseStrings(std::vector<std::string>& list) {
  for (std::string& s : list) s = Utf8UpperUnicode(s);
}

void AddMissingStrings(const std::vector<std::string>& source, std::vector<std::string>& list) {
  // These views point into list and source, so list must not grow while held is in use; the new
  // strings wait in added. Inserting them into held as well keeps a string repeated in source from
  // being added twice.
  std::unordered_set<std::string_view> held(list.begin(), list.end());
  std::vector<std::string> added;
  for (const std::string& s : source)
    if (!s.empty() && held.insert(s).second) added.push_back(s);
  list.insert(list.end(), added.begin(), added.end());
}

void RemoveListedStrings(std::vector<std::string>& list, const std::vector<std::string>& strings) {
  // Each listed string removes one occurrence, the first one the list holds; counting them and
  // sweeping once gives the same list as removing them one by one, without the quadratic cost.
  if (&list == &strings) { list.clear(); return; }
  // The keys are views into strings, which stays unchanged throughout. With "a" listed twice, the
  // list a, b, a, a loses its first two "a" and becomes b, a.
  std::unordered_map<std::string_view, int> pending;
  for (const std::string& s : strings) ++pending[s];
  std::vector<std::string> kept;
  kept.reserve(list.size());
  for (std::string& s : list) {
    auto it = pending.find(s);
    if (it != pending.end() && it->second > 0) { --it->second; continue; }
    kept.push_back(std::move(s));
  }
  list = std::move(kept);
}

void UTF8ToWideString(std::string_view text, std::string& wide) {
  // The system code page is UTF-8 here, so the fallback for text that is not valid UTF-8 is to
  // keep its readable characters and mark each broken sequence with U+FFFD.
  if (IsValidUtf8(text)) wide.assign(text);
  else wide = Utf16ToUtf8(Utf8ToUtf16(text));
}

bool CodePageToWide(std::string_view text, int codePage, std::string& wide) {
  // The whole text: the code-page command writes the result back over the component's text, so a
  // cut would lose the rest of it.
  const std::string_view bytes = text;
  std::string utf8;
  // On failure wide keeps its old value.
  if (!ConvertFromCodePage(bytes, codePage, utf8)) return false;
  // At most as many characters as the input had bytes.
  std::size_t i = 0, chars = 0;
  // The count goes by whole characters, so the cut at i never splits one: 5 input bytes allow at
  // most 5 characters, however many bytes those take in UTF-8.
  while (i < utf8.size() && chars < bytes.size()) {
    text_utf8::DecodeAt(utf8, i);
    ++chars;
  }
  utf8.resize(i);
  // wide is written last, after the final use of the input, so text may be a view of wide itself.
  wide = std::move(utf8);
  return true;
}
