/*
 * Converts text between UTF-8 and code pages, named charsets and UTF-16, and checks, cuts and
 * changes the case of UTF-8. Code page numbers and charset labels are first turned into an iconv
 * name, then Convert does the work with descriptors cached per thread. If there is no such name or
 * iconv cannot open it, the input is handed back unchanged and the bool overloads return false;
 * the overloads returning a string drop that result. The UTF-16, validation and find code uses
 * DecodeUtf8 and AppendUtf8 instead of iconv.
 */
#include "platform/codepage.h"

#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <utility>

namespace {

// Length of the valid UTF-8 sequence at p (n bytes available) and its code point; 0 when invalid.
size_t DecodeUtf8(const unsigned char* p, size_t n, char32_t& cp) {
  if (n == 0) return 0;
  const unsigned char c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  // C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so these lead
  // bytes are refused, as is a stray continuation byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // min refuses overlong forms: E0 80 80 would decode to 0, below 0x800. By now cp has been
  // written even if the sequence is refused, so callers must test the length first.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Checks nothing: a surrogate would come out as three invalid bytes, so Utf16ToUtf8 replaces lone
// ones before calling.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Open iconv descriptors of this thread, by (to, from); closed when the thread ends.
struct IconvCache {
  std::map<std::pair<std::string, std::string>, iconv_t> open;
  ~IconvCache() {
    for (auto& [key, cd] : open) iconv_close(cd);
  }
  // The cache keeps ownership, so callers must not close the descriptor. It also keeps its shift
  // state between uses, which is why Convert resets it first. A failed open is not remembered and
  // is tried again next time.
  iconv_t Get(const std::string& to, const std::string& from) {
    auto it = open.find({to, from});
    if (it != open.end()) return it->second;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) return cd;
    open.emplace(std::make_pair(to, from), cd);
    return cd;
  }
};

IconvCache& Cache() {
  // An iconv descriptor must not be used by two threads at once, so each thread has its own set.
  thread_local IconvCache cache;
  return cache;
}

// Size of the unit skipped after an invalid sequence in the source encoding.
size_t SkipLength(const std::string& from, const unsigned char* p, size_t left) {
  if (from == "UTF-8") {
    char32_t cp;
    const size_t n = DecodeUtf8(p, left, cp);
    // A valid character the target lacks is skipped whole, so three bytes give one '?'; a
    // malformed byte is skipped alone and decoding resumes right after it.
    return n ? n : 1;
  }
  size_t unit = 1;
  if (from.rfind("UTF-16", 0) == 0 || from.rfind("UCS-2", 0) == 0) unit = 2;
  if (from.rfind("UTF-32", 0) == 0 || from.rfind("UCS-4", 0) == 0) unit = 4;
  return unit < left ? unit : left;
}

// The conversion itself: every character that cannot be converted becomes the target's '?'.
// False when iconv knows neither name.
bool Convert(std::string_view in, const std::string& from, const std::string& to, std::string& result) {
  iconv_t cd = Cache().Get(to, from);
  if (cd == iconv_t(-1)) return false;
  std::string repl = "?";
  // The replacement must be in the target's own encoding: for UTF-16LE it is the two bytes 3F 00.
  if (to != "UTF-8") {
    iconv_t rcd = Cache().Get(to, "UTF-8");
    if (rcd == iconv_t(-1)) return false;
    iconv(rcd, nullptr, nullptr, nullptr, nullptr);
    char q = '?', buf[16];
    char* qp = &q;
    size_t qleft = 1, bleft = sizeof buf;
    char* bp = buf;
    iconv(rcd, &qp, &qleft, &bp, &bleft);
    // Adds the bytes that lead a stateful target such as ISO-2022-JP back to its initial state, if
    // it needs them, so that repl can be inserted on its own.
    iconv(rcd, nullptr, nullptr, &bp, &bleft);
    repl.assign(buf, bp);
  }
  // When the source is UTF-8, rcd is this very descriptor, so this reset comes after the
  // replacement is built.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::string out(in.size() * 2 + 16, '\0');
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  // Resizing may move the buffer, so outp is set again from the number of bytes used. A 10-byte
  // input starts with 36 bytes of room and grows to 72.
  auto grow = [&](size_t need) {
    const size_t used = size_t(outp - out.data());
    out.resize(out.size() * 2 + need);
    outp = out.data() + used;
    outleft = out.size() - used;
  };
  while (inleft > 0) {
    // iconv moves inp and outp past what it managed to convert, so after an error the loop goes on
    // from there.
    if (iconv(cd, &inp, &inleft, &outp, &outleft) != size_t(-1)) break;
    const int err = errno;
    if (err == E2BIG) {
      grow(0);
      continue;
    }
    if (err != EILSEQ && err != EINVAL) break;
    // Back to the initial shift state, then the replacement, then past the bad unit.
    while (iconv(cd, nullptr, nullptr, &outp, &outleft) == size_t(-1) && errno == E2BIG) grow(0);
    if (outleft < repl.size()) grow(repl.size());
    std::memcpy(outp, repl.data(), repl.size());
    outp += repl.size();
    outleft -= repl.size();
    // EINVAL means the input ends inside a character: the whole rest is that fragment and gets a
    // single '?'.
    const size_t skip = err == EINVAL ? inleft
                                      : SkipLength(from, reinterpret_cast<unsigned char*>(inp), inleft);
    inp += skip;
    inleft -= skip;
  }
  while (iconv(cd, nullptr, nullptr, &outp, &outleft) == size_t(-1) && errno == E2BIG) grow(0);
  out.resize(size_t(outp - out.data()));
  result = std::move(out);
  // True says that iconv knew the names, not that nothing was replaced.
  return true;
}

// Also takes off quotes, so that a label written as "utf-8" with its quotes still finds its alias.
std::string Trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '"' || s[a] == '\'')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '"' || s[b - 1] == '\'')) --b;
  return std::string(s.substr(a, b - a));
}

}  // namespace

std::string CodePageCharsetName(int cp) {
  if (cp >= 1250 && cp <= 1258) return "WINDOWS-" + std::to_string(cp);
  // 28592 gives ISO-8859-2 and 28605 gives ISO-8859-15; 28602 is left out because there is no
  // ISO-8859-12.
  if (cp >= 28591 && cp <= 28606 && cp != 28602) return "ISO-8859-" + std::to_string(cp - 28590);
  switch (cp) {
    case 874: return "WINDOWS-874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1361: return "JOHAB";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20127: return "ASCII";
    case 10000: return "MACINTOSH";
    case 20932: case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 54936: return "GB18030";
    case 20936: return "GB2312";
    case 65000: return "UTF-7";
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861: case 862:
    case 863: case 864: case 865: case 866: case 869:
      return "CP" + std::to_string(cp);
    default: return std::string();
  }
}

std::string ResolveCharsetName(std::string_view label) {
  std::string l = Trimmed(label);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Keys must be lower case, as the label was just lowered. Several labels lead to a wider set
  // than they name: iso-8859-1 and ascii are read as WINDOWS-1252, so bytes 80 to 9F can give
  // curly quotes and the euro sign. Code page 28591, in contrast, stays ISO-8859-1.
  static const std::map<std::string, std::string> aliases = {
      {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"unicode-1-1-utf-8", "UTF-8"},
      {"iso-8859-1", "WINDOWS-1252"}, {"iso8859-1", "WINDOWS-1252"}, {"iso_8859-1", "WINDOWS-1252"},
      {"latin1", "WINDOWS-1252"}, {"l1", "WINDOWS-1252"}, {"us-ascii", "WINDOWS-1252"},
      {"ascii", "WINDOWS-1252"}, {"cp819", "WINDOWS-1252"}, {"ibm819", "WINDOWS-1252"},
      {"iso-ir-100", "WINDOWS-1252"}, {"csisolatin1", "WINDOWS-1252"}, {"x-cp1252", "WINDOWS-1252"},
      {"iso-8859-9", "WINDOWS-1254"}, {"iso8859-9", "WINDOWS-1254"}, {"latin5", "WINDOWS-1254"},
      {"tis-620", "WINDOWS-874"}, {"iso-8859-11", "WINDOWS-874"}, {"dos-874", "WINDOWS-874"},
      {"shift_jis", "CP932"}, {"shift-jis", "CP932"}, {"sjis", "CP932"}, {"x-sjis", "CP932"},
      {"ms_kanji", "CP932"}, {"ms932", "CP932"}, {"windows-31j", "CP932"}, {"csshiftjis", "CP932"},
      {"gb2312", "CP936"}, {"gbk", "CP936"}, {"x-gbk", "CP936"}, {"chinese", "CP936"},
      {"csgb2312", "CP936"}, {"gb_2312-80", "CP936"}, {"windows-936", "CP936"},
      {"euc-kr", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"korean", "CP949"}, {"windows-949", "CP949"},
      {"big5", "CP950"}, {"cn-big5", "CP950"}, {"x-x-big5", "CP950"}, {"csbig5", "CP950"},
      {"koi8-r", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi", "KOI8-R"}, {"cskoi8r", "KOI8-R"},
      {"koi8-u", "KOI8-U"}, {"koi8-ru", "KOI8-U"},
      {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"}, {"unicode", "UTF-16LE"}, {"ucs-2", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"}, {"unicodefffe", "UTF-16BE"},
      {"macintosh", "MACINTOSH"}, {"mac", "MACINTOSH"}, {"x-mac-roman", "MACINTOSH"},
  };
  if (auto it = aliases.find(l); it != aliases.end()) return it->second;
  // Any other name iconv knows; only plain names (no "//" suffixes or odd characters).
  if (l.empty() || l.size() > 40) return std::string();
  for (char c : l)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'))
      return std::string();
  // Upper case matters beyond iconv: Convert and SkipLength compare names such as "UTF-8" and
  // "UTF-32" exactly.
  std::string upper = l;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // The trial open stays in the cache, and a later conversion from this charset uses it.
  if (Cache().Get("UTF-8", upper) == iconv_t(-1)) return std::string();
  return upper;
}

bool ConvertFromCodePage(std::string_view bytes, int codePage, std::string& utf8) {
  const std::string name = CodePageCharsetName(codePage);
  if (name.empty() || !Convert(bytes, name, "UTF-8", utf8)) {
    utf8.assign(bytes);
    return false;
  }
  return true;
}

std::string ConvertFromCodePage(std::string_view bytes, int codePage) {
  std::string r;
  ConvertFromCodePage(bytes, codePage, r);
  return r;
}

// A character the code page lacks becomes '?', such as a Polish barred L for 1252.
bool ConvertToCodePage(std::string_view utf8, int codePage, std::string& bytes) {
  const std::string name = CodePageCharsetName(codePage);
  if (name.empty() || !Convert(utf8, "UTF-8", name, bytes)) {
    bytes.assign(utf8);
    return false;
  }
  return true;
}

std::string ConvertToCodePage(std::string_view utf8, int codePage) {
  std::string r;
  ConvertToCodePage(utf8, codePage, r);
  return r;
}

bool ConvertFromCharset(std::string_view bytes, std::string_view charset, std::string& utf8) {
  const std::string name = ResolveCharsetName(charset);
  if (name.empty() || !Convert(bytes, name, "UTF-8", utf8)) {
    utf8.assign(bytes);
    return false;
  }
  return true;
}

std::string ConvertFromCharset(std::string_view bytes, std::string_view charset) {
  std::string r;
  ConvertFromCharset(bytes, charset, r);
  return r;
}

// The aliases hold for writing too: for iso-8859-1 the euro sign becomes the WINDOWS-1252 byte 80,
// not '?'.
bool ConvertToCharset(std::string_view utf8, std::string_view charset, std::string& bytes) {
  const std::string name = ResolveCharsetName(charset);
  if (name.empty() || !Convert(utf8, "UTF-8", name, bytes)) {
    bytes.assign(utf8);
    return false;
  }
  return true;
}

std::string ConvertToCharset(std::string_view utf8, std::string_view charset) {
  std::string r;
  ConvertToCharset(utf8, charset, r);
  return r;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    size_t n = DecodeUtf8(p + i, utf8.size() - i, cp);
    // Each undecodable byte becomes its own U+FFFD.
    if (n == 0) cp = 0xFFFD, n = 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    // Most text is ASCII: eight bytes with no high bit are passed at once.
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      // Copied rather than read through a cast pointer, since p + i need not be aligned.
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const size_t n = DecodeUtf8(p + i, s.size() - i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The length may change, as sharp s becomes "SS", and invalid bytes come back as U+FFFD.
std::string Utf8UpperUnicode(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().toStdString();
}

std::string Utf8LowerUnicode(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
}

// Keeps the byte length, so a position found in the result is also valid in the original text.
// Invalid bytes stay as they are.
void UpperCaseForFindInPlace(char* s, size_t n) {
  auto* p = reinterpret_cast<unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<unsigned char>(p[i] - 32);
      ++i;
      continue;
    }
    char32_t cp;
    const size_t len = DecodeUtf8(p + i, n - i, cp);
    if (len == 0) {
      ++i;
      continue;
    }
    const char32_t upper = QChar::toUpper(cp);
    const size_t upperLen = upper < 0x80 ? 1 : upper < 0x800 ? 2 : upper < 0x10000 ? 3 : 4;
    if (upper != cp && upperLen == len) {
      std::string bytes;
      AppendUtf8(bytes, upper);
      std::memcpy(p + i, bytes.data(), len);
    }
    i += len;
  }
}

std::string UpperCaseForFind(std::string_view s) {
  std::string out(s);
  UpperCaseForFindInPlace(out.data(), out.size());
  return out;
}

// Each byte is taken as the code point of the same number: E9 becomes C3 A9, and 80 to 9F become
// control characters, unlike with WINDOWS-1252.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) AppendUtf8(out, c);
  return out;
}

// Decided for the text as a whole: one invalid byte makes all of it be read as Latin-1.
std::string EnsureUtf8(std::string_view s) { return IsValidUtf8(s) ? std::string(s) : Latin1ToUtf8(s); }

// The result points into s, so the text behind s must outlive it.
std::string_view Utf8Prefix(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[n] is the first byte left out, and it exists because s is longer than maxBytes. For 61 E2 82
  // AC and a limit of 3, n steps from 3 to 1, where E2 starts the split character, and only 61
  // remains.
  size_t n = maxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  // A valid character has at most three continuation bytes; invalid text is cut where asked.
  for (int k = 0; k < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80; ++k) --n;
  if ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) n = maxBytes;
  return s.substr(0, n);
}
