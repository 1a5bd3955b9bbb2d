#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

struct CpCase {
  int codePage;
  std::string bytes;
  std::string utf8;
};

}  // namespace

TEST(CodePage, FromCodePageTable) {
  const CpCase cases[] = {
      {1250, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},                      // Šč
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},          // café €
      {1253, "\xE1\xE2\xE3", "αβγ"},
      {1254, "\xF0", "\xC4\x9F"},                                  // ğ
      {1255, "\xF9", "\xD7\xA9"},                                  // ש
      {1256, "\xC7", "\xD8\xA7"},                                  // ا
      {1257, "\xE0", "\xC4\x85"},                                  // ą
      {874, "\xA1", "\xE0\xB8\x81"},                               // ก
      {932, "\x82\xA0", "\xE3\x81\x82"},                           // あ
      {936, "\xC4\xE3", "\xE4\xBD\xA0"},                           // 你
      {949, "\xC7\xD1", "\xED\x95\x9C"},                           // 한
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},                           // 中
      {28591, "\xE9", "\xC3\xA9"},
      {28592, "\xB1", "\xC4\x85"},                                 // ą in iso-8859-2
      {28595, "\xBF", "\xD0\x9F"},                                 // П in iso-8859-5
      {28605, "\xA4", "\xE2\x82\xAC"},                             // € in iso-8859-15
      {20866, "\xF0", "\xD0\x9F"},                                 // П in koi8-r
      {21866, "\xA4", "\xD1\x94"},                                 // є in koi8-u
      {65001, "\xC3\xA9", "\xC3\xA9"},
      {1200, std::string("A\0\xE9\0", 4), "A\xC3\xA9"},
      {1201, std::string("\0A\0\xE9", 4), "A\xC3\xA9"},
      {437, "\x82", "\xC3\xA9"},                                   // é
      {850, "\x90", "\xC3\x89"},                                   // É
      {866, "\x8F", "\xD0\x9F"},                                   // П
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(ConvertFromCodePage(c.bytes, c.codePage, out)) << c.codePage;
    EXPECT_EQ(out, c.utf8) << c.codePage;
    // And back again.
    EXPECT_EQ(ConvertToCodePage(c.utf8, c.codePage), c.bytes) << c.codePage;
  }
}

TEST(CodePage, UnknownCodePagePassesThrough) {
  std::string out;
  EXPECT_FALSE(ConvertFromCodePage("abc\xE9", 12345, out));
  EXPECT_EQ(out, "abc\xE9");
  EXPECT_FALSE(ConvertToCodePage("x", -1, out));
  EXPECT_EQ(out, "x");
  EXPECT_EQ(CodePageCharsetName(28602), "");
  EXPECT_EQ(CodePageCharsetName(1251), "WINDOWS-1251");
}

TEST(CodePage, UnconvertibleCharactersBecomeQuestionMarks) {
  // Cyrillic and CJK cannot be written in windows-1252; the text after them survives.
  EXPECT_EQ(ConvertToCodePage("a\xD0\x9F" "b\xE4\xB8\xAD" "c", 1252), "a?b?c");
  // An emoji (4 bytes of UTF-8) becomes one '?'.
  EXPECT_EQ(ConvertToCodePage("x\xF0\x9F\x98\x80y", 1251), "x?y");
  // Invalid UTF-8 input: each bad byte becomes '?'.
  EXPECT_EQ(ConvertToCodePage("a\xFF" "b", 1252), "a?b");
  // In UTF-16 the replacement is a UTF-16 '?'.
  EXPECT_EQ(ConvertToCodePage("a\xFF", 1200), std::string("a\0?\0", 4));
  // Bytes undefined in the source become '?': 0x81 is not defined in windows-1252.
  EXPECT_EQ(ConvertFromCodePage("a\x81z", 1252), "a?z");
  // An invalid UTF-8 source and an incomplete multi-byte character at the end.
  EXPECT_EQ(ConvertFromCodePage("a\xC3", 65001), "a?");
  EXPECT_EQ(ConvertFromCodePage("\x82\xA0\x82", 932), "\xE3\x81\x82?");
  EXPECT_EQ(ConvertFromCodePage(std::string("A\0B", 3), 1200), "A?");
}

TEST(CodePage, LongTextIsNotTruncated) {
  std::string in;
  for (int i = 0; i < 5000; ++i) in += "\xCF\xF0\xE8";
  const std::string out = ConvertFromCodePage(in, 1251);
  EXPECT_EQ(out.size(), in.size() * 2);
  EXPECT_EQ(ConvertToCodePage(out, 1251), in);
}

TEST(Charset, ByName) {
  std::string out;
  EXPECT_TRUE(ConvertFromCharset("\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", out));
  EXPECT_EQ(out, "Привет");
  EXPECT_TRUE(ConvertFromCharset("\xCF\xF0", " Windows-1251 ", out));
  EXPECT_EQ(out, "Пр");
  EXPECT_EQ(ConvertFromCharset("\xF0", "KOI8-R"), "П");
  EXPECT_EQ(ConvertFromCharset("\x82\xA0", "Shift_JIS"), "あ");
  EXPECT_EQ(ConvertFromCharset("\xC4\xE3", "gb2312"), "你");
  // As in browsers, iso-8859-1 and us-ascii labels mean windows-1252.
  EXPECT_EQ(ConvertFromCharset("\x80", "iso-8859-1"), "\xE2\x82\xAC");
  EXPECT_EQ(ConvertFromCharset("\x93x\x94", "us-ascii"), "\xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(ConvertFromCharset("\xC3\xA9", "utf-8"), "\xC3\xA9");
  EXPECT_EQ(ConvertToCharset("é", "iso-8859-2"), "\xE9");
  EXPECT_EQ(ResolveCharsetName("UTF8"), "UTF-8");
}

TEST(Charset, UnknownNamePassesThrough) {
  std::string out;
  EXPECT_FALSE(ConvertFromCharset("abc\xE9", "x-no-such-charset", out));
  EXPECT_EQ(out, "abc\xE9");
  EXPECT_FALSE(ConvertFromCharset("abc", "", out));
  EXPECT_FALSE(ConvertFromCharset("abc", "utf-8//TRANSLIT", out));
  EXPECT_FALSE(ConvertToCharset("abc", "bogus", out));
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(ResolveCharsetName("x-no-such-charset"), "");
}

TEST(Utf, Utf16RoundTrip) {
  const std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // Aé€😀
  const std::u16string u = Utf8ToUtf16(s);
  EXPECT_EQ(u, (std::u16string{u'A', u'\u00E9', u'\u20AC', char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(Utf16ToUtf8(u), s);
  EXPECT_EQ(Utf8ToUtf16(""), u"");
  // Invalid input becomes U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', char16_t(0xFFFD), u'b'}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), u'x'}), "\xEF\xBF\xBDx");
}

TEST(Utf, IsValidUtf8) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
  EXPECT_FALSE(IsValidUtf8("\xE9"));              // Latin-1 é
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\x80"));
  // Long ASCII runs are passed a word at a time: a fault or a valid sequence at any place of a word, and
  // across the border of two, is still seen.
  for (std::size_t at = 0; at <= 18; ++at) {
    std::string bad(20, 'a'), good = bad, cut = bad;
    bad.insert(at, "\xE9");
    good.insert(at, "\xC3\xA9");
    cut.insert(at, "\xE2\x82");
    EXPECT_FALSE(IsValidUtf8(bad)) << at;
    EXPECT_TRUE(IsValidUtf8(good)) << at;
    EXPECT_FALSE(IsValidUtf8(cut)) << at;
  }
}

TEST(Utf, UpperCaseUnicode) {
  EXPECT_EQ(Utf8UpperUnicode("abc xyz"), "ABC XYZ");
  EXPECT_EQ(Utf8UpperUnicode("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");  // été -> ÉTÉ
  EXPECT_EQ(Utf8UpperUnicode("привет"), "ПРИВЕТ");
  EXPECT_EQ(Utf8UpperUnicode("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(Utf8LowerUnicode("ПРИВЕТ"), "привет");
}

TEST(Utf, Latin1Repair) {
  EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(Latin1ToUtf8("\xFF\x80"), "\xC3\xBF\xC2\x80");
  EXPECT_EQ(EnsureUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(EnsureUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Utf, PrefixOnCharacterBoundary) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC";  // 1 + 2 + 3 bytes
  EXPECT_EQ(Utf8Prefix(s, 10), s);
  EXPECT_EQ(Utf8Prefix(s, 6), s);
  EXPECT_EQ(Utf8Prefix(s, 5), "a\xC3\xA9");
  EXPECT_EQ(Utf8Prefix(s, 4), "a\xC3\xA9");
  EXPECT_EQ(Utf8Prefix(s, 3), "a\xC3\xA9");
  EXPECT_EQ(Utf8Prefix(s, 2), "a");
  EXPECT_EQ(Utf8Prefix(s, 1), "a");
  EXPECT_EQ(Utf8Prefix(s, 0), "");
}
