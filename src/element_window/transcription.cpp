/*
 * Moves text from rest to result a few words at a time, so a caller can repeat the step until rest
 * is empty; delimiters are copied and words go through transcribe.
 */
#include "element_window/transcription.h"

#include <cstring>

bool IsTranscriptionDelimiter(unsigned char c) {
  if (c <= 32) return true;
  if (c >= '0' && c <= '9') return true;
  return c < 128 && std::strchr("!\"#$%&()*+,./:;<=>?@[\\]^`{|}~", c) != nullptr;
}

void TranscriptionStep(std::string& rest, std::string& result, int words,
                       const std::function<std::string(const std::string& word)>& transcribe) {
  for (int k = 0; k < words && !rest.empty(); ++k) {
    std::size_t i = 0;
    while (i < rest.size() && IsTranscriptionDelimiter(static_cast<unsigned char>(rest[i]))) ++i;
    std::string delimiters = rest.substr(0, i);
    rest.erase(0, i);
    std::string word;
    if (rest.compare(0, 4, "e.g.") == 0) {
      // The full stops would otherwise part the word; the colon becomes a delimiter in front of
      // the next one.
      rest = ":" + rest.substr(4);
      word = "e.g.";
    } else {
      std::size_t j = 0;
      while (j < rest.size() && !IsTranscriptionDelimiter(static_cast<unsigned char>(rest[j]))) ++j;
      word = rest.substr(0, j);
      rest.erase(0, j);
    }
    // Trailing delimiters leave an empty word, which is not transcribed.
    if (!word.empty()) word = transcribe(word);
    result += delimiters + word;
  }
}
