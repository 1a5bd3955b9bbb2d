#pragma once
// Text encodings: explicit code pages (imports, exports, HTML meta charsets, RTF) through iconv, and the
// small UTF-8 / UTF-16 helpers. The program's own strings are UTF-8 (the "system code page" on Linux).
//
// Conversions never truncate: a character that the target cannot hold, or a byte sequence that is not
// valid in the source encoding, becomes one '?' and the conversion goes on.
#include <string>
#include <string_view>

// ---- Windows code pages ----
// The iconv name of a Windows code page number (1250..1258, 874, 932, 936, 949, 950, 28591..28605,
// 20866, 21866, 65001, 1200, 1201, 437, 850, 866, ...); empty when the number is not known.
std::string CodePageCharsetName(int codePage);

// bytes in the code page -> UTF-8. False (and utf8 = bytes unchanged) when the code page is unknown.
bool ConvertFromCodePage(std::string_view bytes, int codePage, std::string& utf8);
std::string ConvertFromCodePage(std::string_view bytes, int codePage);
// UTF-8 -> bytes in the code page. False (and bytes = utf8 unchanged) when the code page is unknown.
bool ConvertToCodePage(std::string_view utf8, int codePage, std::string& bytes);
std::string ConvertToCodePage(std::string_view utf8, int codePage);

// ---- charsets by name (HTML meta charsets, MIME) ----
// The iconv name for a charset label, with the aliases web pages use (labels compared case-insensitively;
// "iso-8859-1", "latin1" and "us-ascii" mean windows-1252 as in browsers). Empty when unknown.
std::string ResolveCharsetName(std::string_view label);
// Like the code-page forms; unknown names pass the text through unchanged and return false.
bool ConvertFromCharset(std::string_view bytes, std::string_view charset, std::string& utf8);
std::string ConvertFromCharset(std::string_view bytes, std::string_view charset);
bool ConvertToCharset(std::string_view utf8, std::string_view charset, std::string& bytes);
std::string ConvertToCharset(std::string_view utf8, std::string_view charset);

// ---- UTF helpers ----
// Invalid UTF-8 sequences (and lone surrogates in UTF-16) become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);
// Full Unicode upper case (locale-independent; "ß" becomes "SS").
std::string Utf8UpperUnicode(const std::string& s);
std::string Utf8LowerUnicode(const std::string& s);
// Case folding for finding text the user typed: every character whose simple Unicode upper case has the
// same UTF-8 length is upper-cased in place ("ï" -> "Ï", "é" -> "É"); other characters, invalid bytes and a
// character cut at the end stay as they are. Lengths never change, so a scan can fold a block of records
// in place, and the pattern folded by the same rule matches the text whatever its letter case.
void UpperCaseForFindInPlace(char* s, size_t n);
std::string UpperCaseForFind(std::string_view s);
// Every byte taken as the Latin-1 character of that number.
std::string Latin1ToUtf8(std::string_view bytes);
// s when it is valid UTF-8, else Latin1ToUtf8(s) (repair of text of unknown origin).
std::string EnsureUtf8(std::string_view s);
// The longest prefix of at most maxBytes bytes that does not split a UTF-8 character.
std::string_view Utf8Prefix(std::string_view s, size_t maxBytes);
