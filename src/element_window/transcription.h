#pragma once
// The word rules of the phonetic transcription of a component's text, run a few words at a time.
#include <functional>
#include <string>

// Characters that part words: 0..32 and the punctuation and digits of the rule; the apostrophe, the
// hyphen, the underscore, letters, 127 and every byte from 128 up belong to words.
bool IsTranscriptionDelimiter(unsigned char c);
// Moves up to `words` words from the front of rest to the end of result, each word replaced by its
// transcription and the delimiters before it kept. "e.g." is taken as one word, followed by ":".
void TranscriptionStep(std::string& rest, std::string& result, int words,
                       const std::function<std::string(const std::string& word)>& transcribe);
