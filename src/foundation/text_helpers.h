#pragma once
// Class-less text routines used everywhere: tokens and cuts, replacing, trimming, small helpers.
//
// Both string kinds are UTF-8 std::string. The "wide" routines count characters (code points)
// where a position or length matters; the 8-bit ones work on bytes, which never splits a character
// as long as the markers themselves are valid UTF-8. Case-insensitive matching folds only a-z.
//
// Routines that cut a 'var' text from the front (NextToken, TakeBefore) must erase that front, which
// costs the length of what remains. A loop that walks a long text token by token should use the
// std::string_view forms, which only move the view and so stay linear over the whole text.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"  // AsciiUpper, UpperCaseAscii, SameText: the one case-folding helper

// The line break of the program's messages, reports and text files.
inline const std::string CRLF = "\r\n";

// A set of byte values, bit n set when byte n belongs to the set.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view chars);
inline bool InCharSet(const TCharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

// Position of needle in hay at or after from, comparing with the ASCII rule; npos when absent or empty.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// ---- Tokens and cuts ----
// No limit on the delimiter's position: long texts are tokenised like short ones.
void NextToken(std::string& text, char delimiter, std::string& token);
void NextToken(std::string_view& text, char delimiter, std::string& token);
void NextTokenBySet(std::string& text, const TCharSet& set, std::string& token);
void NextTokenBySet(std::string_view& text, const TCharSet& set, std::string& token);
void TakeFirstLine(std::vector<std::string>& list, std::string& line);
void TakeKeyValueLine(std::vector<std::string>& list, std::string& name, std::string& value);
void TakeBefore(std::string& text, std::string_view marker, bool caseSensitive, std::string& before);
void TakeBefore(std::string_view& text, std::string_view marker, bool caseSensitive, std::string& before);
void TakeAfterLast(std::string& text, std::string_view marker, bool caseSensitive, std::string& after);
// Ignoring case, this one compares and returns with the full Unicode upper case.
void TakeAfterLastWide(std::string& text, std::string_view marker, bool caseSensitive, std::string& after);

// ---- Replacing (each returns the number of replacements) ----
// Option bit of the find and replace dialogs that makes the search case-sensitive.
inline constexpr unsigned frMatchCase = 32;
int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);
int ReplaceAllEx(std::string& text, std::string_view find, std::string_view replacement, unsigned options);
int ReplaceAllWide(std::string& text, std::string_view find, std::string_view replacement);
int ReplaceAllWideEx(std::string& text, std::string_view find, std::string_view replacement, unsigned options);
int ReplaceInsideBlocks(std::string& text, std::string_view openMarker, std::string_view closeMarker,
                        std::string_view replacement, std::string_view find);

// ---- Trimming (each returns true when anything was removed) ----
bool TrimCharSet(std::string& text, const TCharSet& set, bool left, bool right);
bool TrimSubstring(std::string& text, std::string_view substring, bool left, bool right);
bool TrimWideChars(std::string& text, std::string_view chars, bool left, bool right);

// ---- Small routines ----
std::string CharString(int n, char c);
// More than 255 throws std::out_of_range.
std::string Spaces(int n);
std::string CapitalizeText(std::string_view text);
void AddHttpPrefix(std::string& address);
// Every byte outside the unreserved set of addresses (A-Z a-z 0-9 - . _ ~) as %XX.
std::string PercentEncode(std::string_view text);
void ReverseText(std::string_view text, std::string& result);
void SwapStrings(std::string& a, std::string& b);
void SwapIntegers(std::int32_t& a, std::int32_t& b);
void SwapReals(double& a, double& b);
void SwapExtended(long double& a, long double& b);
void UpperCaseStrings(std::vector<std::string>& list);
void AddMissingStrings(const std::vector<std::string>& source, std::vector<std::string>& list);
void RemoveListedStrings(std::vector<std::string>& list, const std::vector<std::string>& strings);
void UTF8ToWideString(std::string_view text, std::string& wide);
// False when the code page is unknown (wide then unchanged).
bool CodePageToWide(std::string_view text, int codePage, std::string& wide);
