/*
 * Scans a byte buffer up or down from a selection, with optional case folding and whole-word
 * matching, and builds a one-shot search and a replace-all loop on that scan. SearchBuffer gives
 * offsets into the caller's buffer even when it compares folded copies. ReplaceAllInText repeats
 * it downwards, feeding the end of each replacement back as the next start.
 */
#include "foundation/text_find.h"

#include "platform/codepage.h"

bool IsSearchWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}

std::int64_t SearchBuffer(std::string_view buffer, std::int64_t selStart, std::int64_t selLength,
                          std::string_view text, std::uint32_t options) {
  const auto length = std::int64_t(buffer.size()), textLength = std::int64_t(text.size());
  if (textLength == 0) return -1;
  const bool down = options & frDown, matchCase = options & frMatchCase, whole = options & frWholeWord;
  // Upwards, the first candidate is the last place where a hit still ends at the selection's
  // start: selStart 10 and a 3-byte text give 7.
  std::int64_t start = down ? selStart + selLength : selStart - textLength;
  if (start < 0 || start > length) return -1;
  // Folding keeps every character's length, so offsets in the folded copies are offsets in the buffer.
  std::string foldedBuffer, foldedText;
  if (!matchCase) {
    foldedBuffer = UpperCaseForFind(buffer);
    foldedText = UpperCaseForFind(text);
    buffer = foldedBuffer;
    text = foldedText;
  }
  // Counts the candidates left after this one: 8 bytes, start 0 and a 3-byte text give 5, so
  // offsets 0 to 5 are tried.
  std::int64_t remaining = down ? length - start - textLength : start;
  const auto at = [&](std::int64_t i) { return static_cast<unsigned char>(buffer[std::size_t(i)]); };
  std::int64_t p = start;
  while (remaining >= 0) {
    if (whole) {
      // To the start of the next word in the direction of the search.
      if (down) {
        if (p > 0 && IsSearchWordChar(at(p - 1)))
          while (p < length && IsSearchWordChar(at(p))) ++p, --remaining;
        while (p < length && !IsSearchWordChar(at(p))) ++p, --remaining;
        if (p >= length || remaining < 0) return -1;
      } else {
        while (p > 0 && IsSearchWordChar(at(p - 1))) --p, --remaining;
        if (p < 0) return -1;
      }
    }
    if (p + textLength <= length && buffer.compare(std::size_t(p), std::size_t(textLength), text) == 0) {
      // The skipping above settles the front of the word, so only the byte behind the hit is
      // tested: "cat" fails in "cats".
      const bool wordEnds = p + textLength >= length || !IsSearchWordChar(at(p + textLength));
      if (!whole || wordEnds) return p;
    }
    p += down ? 1 : -1;
    --remaining;
    if (p < 0) break;
  }
  return -1;
}

std::int64_t FindStringInText(std::string_view text, std::string_view subject, std::uint32_t options) {
  // A blank in front, so a whole word at the very start of the subject is found.
  const std::string padded = " " + std::string(subject);
  const bool down = options & frDown;
  const std::int64_t hit = SearchBuffer(padded, down ? 0 : std::int64_t(padded.size()), 0, text, options);
  return hit < 0 ? 0 : hit + 1;
}

bool ReplaceAllInText(std::string& subject, std::string_view text, std::string_view replacement, std::uint32_t options,
                      const std::function<void(std::size_t at, std::size_t length)>& replacing) {
  bool replaced = false;
  std::int64_t from = 0;
  for (;;) {
    const std::int64_t hit = SearchBuffer(subject, from, 0, text, options | frDown);
    if (hit < 0) break;
    if (replacing) replacing(std::size_t(hit), text.size());
    subject.replace(std::size_t(hit), text.size(), replacement);
    // Going on behind the replacement keeps the loop finite when it contains the text: "a" to "aa"
    // turns "aa" into "aaaa" and stops.
    from = hit + std::int64_t(replacement.size());
    replaced = true;
  }
  return replaced;
}
