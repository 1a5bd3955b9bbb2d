#pragma once
// The UTF-8 and code-page conversions of a component's text. Texts are UTF-8 here; their "8-bit form"
// takes each character as one byte of the Windows Latin code page (windows-1252), which is how text
// that went through a wrong decoding looks ("Ã©" for "é").
#include <string>
#include <string_view>

// The 8-bit form of a text; false (bytes undefined) when a character has no byte.
bool EightBitForm(std::string_view text, std::string& bytes);
// Every byte shown as its 8-bit character.
std::string ShowBytesAsCharacters(std::string_view bytes);
// The text encoded as UTF-8 and taken byte for byte as 8-bit characters.
std::string EncodeUTF8Text(std::string_view text);
// The 8-bit form of the text read as UTF-8; the text itself when it has no 8-bit form or the bytes are
// not UTF-8.
std::string DecodeUTF8Text(std::string_view text);
// The 8-bit form of the text read in a code page (37..65001); the text itself when it has no 8-bit
// form or the code page is unknown. Never cut short.
std::string ReadInCodePage(std::string_view text, int codePage);
// "From: ... To: ..." question of a conversion.
std::string ConversionQuestion(std::string_view from, std::string_view to);
// One line of at most 180 bytes (whole characters).
std::string ConversionLine(std::string_view text);
