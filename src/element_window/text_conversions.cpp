// The UTF-8 and code-page conversions of a component's text (see text_conversions.h).
#include "element_window/text_conversions.h"

#include <array>

#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/codepage.h"

namespace {

// windows-1252 in 0x80..0x9F; the five bytes it leaves undefined stand for the C1 control of their
// number, as the system's conversions do.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F are their own code point; 0x80 becomes U+20AC through the table.
char32_t CharacterOfByte(unsigned char b) { return b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : b; }

// The inverse of CharacterOfByte: U+20AC is found at index 0 and gives 0x80. U+0080 itself is not
// in the table and is refused; b is then left untouched.
bool ByteOfCharacter(char32_t c, unsigned char& b) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    b = static_cast<unsigned char>(c);
    return true;
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) {
      b = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

// The lead byte carries the top bits and each further byte six more: U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Validity is checked first because the loop decodes without checking; it relies on DecodeAt to
// move i on. One character without a byte refuses the whole text, so callers must not use the
// partly filled bytes.
bool EightBitForm(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (!IsValidUtf8(text)) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = 0;
    if (!ByteOfCharacter(text_utf8::DecodeAt(text, i), b)) return false;
    bytes += static_cast<char>(b);
  }
  return true;
}

std::string ShowBytesAsCharacters(std::string_view bytes) {
  std::string out;
  // Only a first estimate: a byte such as 0x80 takes three bytes in UTF-8, and the string then
  // grows.
  out.reserve(bytes.size() * 2);
  for (char c : bytes) AppendUtf8(out, CharacterOfByte(static_cast<unsigned char>(c)));
  return out;
}

// The text is already held as UTF-8, so its own bytes are the encoding; "é" comes out as "Ã©".
std::string EncodeUTF8Text(std::string_view text) { return ShowBytesAsCharacters(text); }

// "Ã©" gives the bytes C3 A9, which are valid and read as "é". A plain "é" gives the lone byte E9,
// which is not valid UTF-8, so correct text comes back unchanged.
std::string DecodeUTF8Text(std::string_view text) {
  std::string bytes;
  if (!EightBitForm(text, bytes) || !IsValidUtf8(bytes)) return std::string(text);
  return bytes;
}

std::string ReadInCodePage(std::string_view text, int codePage) {
  std::string bytes, wide;
  // The order matters: the code page conversion reads the bytes that EightBitForm has just filled
  // in.
  if (!EightBitForm(text, bytes) || !CodePageToWide(bytes, codePage, wide)) return std::string(text);
  return wide;
}

std::string ConversionLine(std::string_view text) {
  std::string line(text);
  ToSingleLine(line);
  return std::string(Utf8Prefix(line, 180));
}

std::string ConversionQuestion(std::string_view from, std::string_view to) {
  return "Do you want to convert?\r\nFrom: " + ConversionLine(from) + "\r\nTo: " + ConversionLine(to) + "\r\n";
}
