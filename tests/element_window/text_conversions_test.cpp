// The UTF-8 and code-page conversions of component texts, case by case.
#include <gtest/gtest.h>

#include "element_window/text_conversions.h"

namespace {

struct TConversionCase {
  const char* name;
  std::string text;
  // Each UTF-8 byte of text becomes a character of its own: "é" is C3 A9, so "Café" turns into
  // "CafÃ©".
  std::string encoded;  // EncodeUTF8Text
  // This is decoded from text, not from encoded. It equals text when there is nothing to undo, as
  // with "Ã(", whose bytes C3 28 do not form a UTF-8 sequence.
  std::string decoded;  // DecodeUTF8Text
};

TEST(TextConversions, EncodeAndDecodeUTF8) {
  const TConversionCase cases[] = {
      {"plain ASCII is left alone", "Nile delta", "Nile delta", "Nile delta"},
      {"Latin letters", "Café", "CafÃ©", "Café"},
      {"mis-decoded Latin letters", "CafÃ©", "CafÃƒÂ©", "Café"},
      // "’" is E2 80 99: 0x80 and 0x99 are "€" and "™" in the Latin code page.
      {"curly quote through the code page's specials", "it’s", "itâ€™s", "it’s"},
      {"mis-decoded curly quote", "itâ€™s", "itÃ¢â‚¬â„¢s", "it’s"},
      {"Cyrillic has no 8-bit form to decode", "Привет", "ÐŸÑ€Ð¸Ð²ÐµÑ‚", "Привет"},
      {"8-bit characters that are not UTF-8 stay", "Ã(", "Ãƒ(", "Ã("},
      {"undefined code-page bytes round trip", "\xC2\x81", "Â\xC2\x81", "\xC2\x81"},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeUTF8Text(c.text), c.encoded);
    EXPECT_EQ(DecodeUTF8Text(c.text), c.decoded);
    // Decoding undoes encoding whenever the text has an 8-bit form or not.
    EXPECT_EQ(DecodeUTF8Text(EncodeUTF8Text(c.text)), c.text);
  }
}

// The text is turned back into its 8-bit bytes, and these are read again in the given code page:
// "Ï" is byte CF, which is "П" in 1251. Without such bytes, or with an unknown page, the text
// comes back as it was.
TEST(TextConversions, ReadingInACodePage) {
  struct {
    const char* name;
    std::string text;
    int codePage;
    std::string read;
  } cases[] = {
      {"Russian read as Latin", "Ïðèâåò", 1251, "Привет"},
      {"Greek read as Latin", "ÊáëçìÝñá", 1253, "Καλημέρα"},
      {"Polish read as Latin", "¿ó³w", 1250, "żółw"},
      {"Latin stays Latin", "Café", 1252, "Café"},
      {"UTF-8 code page decodes", "CafÃ©", 65001, "Café"},
      {"no 8-bit form: unchanged", "Привет", 1251, "Привет"},
      {"unknown code page: unchanged", "Ïðèâåò", 12345, "Ïðèâåò"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadInCodePage(c.text, c.codePage), c.read);
  }
  // A long text is read whole.
  std::string longText;
  // Each round should yield 13 bytes, six two-byte letters and a space, so 39000 in all. A result
  // cut at some buffer size would be shorter.
  for (int i = 0; i < 3000; ++i) longText += "Ïðèâåò ";
  EXPECT_EQ(ReadInCodePage(longText, 1251).size(), std::string("Привет ").size() * 3000);
}

TEST(TextConversions, TheQuestionShowsOneLineOfEachAtMost180Bytes) {
  const std::string q = ConversionQuestion("line one\r\nline two", std::string(400, 'x'));
  // Searching backwards from position 0 makes this a prefix test. The line break inside the first
  // text has to show as a single space.
  EXPECT_EQ(q.rfind("Do you want to convert?\r\nFrom: line one line two\r\nTo: ", 0), 0u) << q;
  const std::size_t to = q.find("To: ") + 4;
  // The 2 taken off is the closing line break, which does not count towards the limit.
  EXPECT_LE(q.size() - to - 2, 180u);
  EXPECT_EQ(q.substr(q.size() - 2), "\r\n");
  // Cut on a character boundary.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "é";
  const std::string line = ConversionLine(wide);
  EXPECT_LE(line.size(), 180u);
  // Every "é" takes two bytes, so an odd size would mean that one was cut in half.
  EXPECT_EQ(line.size() % 2, 0u);
}

}  // namespace
