// The word rules of the phonetic transcription: delimiters kept, words transcribed, "e.g." followed by
// a colon, and a long text taken 25 words at a time.
#include <gtest/gtest.h>

#include "element_window/transcription.h"

namespace {
// The brackets show exactly which piece was handed over as one word. Bytes outside a to z pass
// unchanged, so the UTF-8 letters inside a word survive.
std::string Upper(const std::string& w) {
  std::string out;
  for (char c : w) out += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return "[" + out + "]";
}
}  // namespace

TEST(Transcription, WordsDelimitersAndExamples) {
  struct Case {
    std::string text, result;
  } cases[] = {
      {"cat sat", "[CAT] [SAT]"},
      {"it's a well-known fact_1", "[IT'S] [A] [WELL-KNOWN] [FACT_]1"},
      {"  (x), 42 y.", "  ([X]), 42 [Y]."},
      {"e.g. dogs", "[E.G.]: [DOGS]"},
      {"caf\xC3\xA9 na\xC3\xAFve", "[CAF\xC3\xA9] [NA\xC3\xAFVE]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string rest = c.text, result;
    // The limit of 100 words is above that of any case, so one step must empty rest.
    TranscriptionStep(rest, result, 100, Upper);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_TRUE(rest.empty()) << c.text;
  }
}

TEST(Transcription, ALongTextGoesTwentyFiveWordsAStep) {
  std::string rest;
  for (int i = 0; i < 60; ++i) rest += "word ";
  std::string result;
  int steps = 0;
  std::vector<std::size_t> done;
  while (!rest.empty()) {
    // Each step takes words off the front of rest and appends to result, so the counts below are
    // running totals: 25, 50, then 60 with the last 10.
    TranscriptionStep(rest, result, 25, [](const std::string&) { return std::string("w"); });
    ++steps;
    std::size_t words = 0;
    // Every word is transcribed as a single "w" and the delimiters are spaces, so counting that
    // letter counts words.
    for (char c : result) words += c == 'w';
    done.push_back(words);
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(done, (std::vector<std::size_t>{25, 50, 60}));
}
