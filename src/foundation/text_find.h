#pragma once
// Finding a string in a text: the routines behind every find command that looks in titles, edits and
// registry members, so that each of them folds letter case and tells words apart the same way.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/text_helpers.h"

// Option bits as the find dialogs lay them out (frMatchCase, 32, is the text helpers').
inline constexpr std::uint32_t frDown = 1, frWholeWord = 2048;

// Whole words take digits, letters, "_", 127 and every byte above 127 (so any letter of a UTF-8 text).
bool IsSearchWordChar(unsigned char c);
// The offset of the first hit in buffer searching from the selection (down: after it, up: before it);
// -1 when none. Without match case every letter folds, accented ones too ("é" finds "É").
std::int64_t SearchBuffer(std::string_view buffer, std::int64_t selStart, std::int64_t selLength,
                          std::string_view text, std::uint32_t options);
// The 1-based position of text in subject, 0 when absent; callers take it as a found flag.
std::int64_t FindStringInText(std::string_view text, std::string_view subject, std::uint32_t options);
// Replaces every occurrence, going on after each replacement; true when anything was replaced.
// replacing, when given, hears of each hit (its offset and length in subject as it stands) before the
// replacement, so that what goes along with the text can follow it.
bool ReplaceAllInText(std::string& subject, std::string_view text, std::string_view replacement,
                      std::uint32_t options,
                      const std::function<void(std::size_t at, std::size_t length)>& replacing = {});
