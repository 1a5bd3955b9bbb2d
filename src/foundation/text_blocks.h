#pragma once
// Marker-delimited blocks, shortening texts for captions and messages, loose answer comparison.
// Texts are UTF-8; shortening counts characters (code points), so a cut never splits one.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_helpers.h"

// Set while an article is split or mail is imported; ExtractTaggedText then shows no progress box.
extern bool BatchInProgress;

// Moves the blocks from openMarker to closeMarker (both found ignoring a-z case) out of text into
// extracted; true when at least one block was moved. Linear in the length of the text.
bool ExtractTaggedText(std::string& text, std::string& extracted, std::string_view openMarker, bool keepMarkers,
                       bool toEnd, bool all, std::string_view placeholder, std::string_view closeMarker);
bool CutTaggedText(std::string& text, std::string& extracted, std::string_view openMarker, bool toEnd, bool all,
                   std::string_view placeholder, std::string_view closeMarker);
bool RemoveTaggedBlocks(std::string& text, std::string_view openMarker, std::string_view closeMarker);
// Removes the first block from openMarker to its matching closeMarker, counting nestedOpenMarker.
// When the block has no matching close the text is left as it is and the result is false.
bool RemoveNestedBlock(std::string_view text, std::string_view openMarker, std::string_view nestedOpenMarker,
                       std::string& result, std::string_view closeMarker);
// Stops at the first block without a matching close.
void RemoveAllNestedBlocks(std::string_view text, std::string_view openMarker, std::string_view nestedOpenMarker,
                           std::string& result, std::string_view closeMarker);

// ---- Shortening and single lines ----
void ShortenString(std::string_view text, int n, std::string& result);
void ShortenAnsiString(std::string& text, int n);
void AbbreviateMiddle(std::string_view text, int n, std::string& result);
void ToSingleLine(std::string& text);
void ToSingleLineWide(std::string_view text, std::string& result);
void JoinLines(std::string& text, std::string_view separator);
void JoinLinesOfEach(std::vector<std::string>& list, std::string_view separator);

// ---- Comparing and searching ----
bool SameTrimmedText(std::string_view a, std::string_view b);
bool SameTextIgnoringSpacing(std::string_view answer, std::string_view expected);
bool ContainsWholeWord(std::string_view word, std::string_view text, const TCharSet& separators);
