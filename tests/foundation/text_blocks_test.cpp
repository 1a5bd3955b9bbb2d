/*
 * Checks cutting tagged and nested blocks out of texts, shortening and comparing texts, and
 * writing and reading number lists. Both block removers are also run against slow step-by-step
 * versions on random texts from a fixed seed, so a mismatch comes back on the next run. The
 * long-text test sets a progress view factory and the BatchInProgress flag, which are global, and
 * resets both at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/progress_box.h"
#include "foundation/text_blocks.h"
#include "foundation/text_lists.h"
#include "support/scripted_sink.h"

namespace {

std::string Upper(std::string s) { return UpperCaseAscii(s); }

// The block extraction written out step by step with erase and insert: slow, but plainly right.
bool ReferenceExtract(std::string& text, std::string& extracted, const std::string& open, bool keep, bool toEnd,
                      bool all, const std::string& placeholder, const std::string& close) {
  extracted.clear();
  bool result = false;
  for (;;) {
    // Each pass searches from the start of the text again, so a marker formed by a cut is found
    // too. A placeholder that holds the marker could then be found without end, which is why the
    // random test skips such pairs.
    const std::size_t p = Upper(text).find(Upper(open));
    if (open.empty() || p == std::string::npos) break;
    // An empty close never matches, so the block then has no end and is taken only when toEnd is
    // set.
    const std::size_t c = close.empty() ? std::string::npos : Upper(text).find(Upper(close), p + open.size());
    if (c == std::string::npos && !toEnd) break;
    const std::size_t end = c == std::string::npos ? text.size() : c + close.size();
    result = true;
    std::string piece = text.substr(p, end - p);
    if (!keep) {
      piece.erase(0, open.size());
      // Only a close that was found is cut off; a block that runs to the end of the text has none.
      if (c != std::string::npos) piece.resize(piece.size() - close.size());
    }
    extracted += piece;
    text.erase(p, end - p);
    text.insert(p, placeholder);
    if (text.empty()) break;
    for (;;) {
      const std::size_t d = text.find("  ");
      // Only the first double space of the whole text is looked at, and it is closed up only if it
      // touches the cut. For "x [[y]] z" the cut at 2 leaves a double space at 1, which shrinks to
      // one. For "a  <i> b" the cut is at 3 and the first double space at 1, so all three spaces
      // stay.
      if (d == std::string::npos || d + 1 < p || d > p + 1) break;
      text.erase(d, 1);
    }
    if (!all) break;
  }
  return result;
}

TEST(TextBlocks, ExtractTaggedTextCases) {
  struct Case {
    std::string text, open;
    bool keep, toEnd, all;
    std::string placeholder, close, result, extracted;
  };
  // In the third case the last [[ has no close, so toEnd takes it through the end of the text: two
  // placeholders go in and "y" and "w" come out. The fourth case has the same text without toEnd
  // and leaves "[[w" alone.
  const Case cases[] = {
      {"a<b>c<d>e", "<", true, false, true, "", ">", "ace", "<b><d>"},
      {"a<b>c<d>e", "<", false, false, false, "", ">", "ac<d>e", "b"},
      {"x [[y]] z [[w", "[[", false, true, true, "#", "]]", "x # z #", "yw"},
      {"x [[y]] z [[w", "[[", false, false, true, "", "]]", "x z [[w", "y"},
      {"x <B>y</b> z", "<b>", false, false, true, "", "</B>", "x z", "y"},
      {"a  <i> b", "<", true, false, true, "", ">", "a   b", "<i>"},  // an earlier double space wins
  };
  for (Case c : cases) {
    std::string extracted;
    EXPECT_TRUE(ExtractTaggedText(c.text, extracted, c.open, c.keep, c.toEnd, c.all, c.placeholder, c.close));
    EXPECT_EQ(c.text, c.result);
    EXPECT_EQ(extracted, c.extracted);
  }
  // The old content shows that extracted is emptied even when no marker is found.
  std::string text = "no markers", extracted = "old";
  EXPECT_FALSE(ExtractTaggedText(text, extracted, "<", false, true, true, "", ">"));
  EXPECT_EQ(text, "no markers");
  EXPECT_EQ(extracted, "");
}

// Random texts over a small alphabet reach the awkward spots: markers across a cut, placeholders
// next to spaces, double spaces on both sides of a cut, blocks without a close.
TEST(TextBlocks, ExtractTaggedTextMatchesStepByStepVersion) {
  std::mt19937 random(12345);
  const std::string alphabet = "ab<> ";
  // "<A" checks that markers match in either case, and the marker of two spaces meets the closing
  // up of double spaces.
  const std::vector<std::pair<std::string, std::string>> markers = {
      {"<", ">"}, {"ab", "ba"}, {"a<", ">"}, {"<A", "b>"}, {"  ", "a"}};
  const std::vector<std::string> placeholders = {"", " ", "b", "  b ", "xy"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const auto& [open, close] = markers[random() % markers.size()];
    const std::string& placeholder = placeholders[random() % placeholders.size()];
    if (placeholder.find(open) != std::string::npos) continue;
    const bool keep = random() & 1, toEnd = random() & 2, all = random() & 4;
    std::string expected = text, expectedExtracted, actual = text, actualExtracted;
    const bool expectedResult =
        ReferenceExtract(expected, expectedExtracted, open, keep, toEnd, all, placeholder, close);
    const bool actualResult = ExtractTaggedText(actual, actualExtracted, open, keep, toEnd, all, placeholder, close);
    ASSERT_EQ(actual, expected) << "text=[" << text << "] open=[" << open << "] ph=[" << placeholder << "]";
    ASSERT_EQ(actualExtracted, expectedExtracted) << text;
    ASSERT_EQ(actualResult, expectedResult) << text;
  }
}

// The search goes on behind an inserted placeholder, so the < in it is not taken for a new block.
// The unclosed "<y" is replaced as well because toEnd is set.
TEST(TextBlocks, PlaceholderHoldingTheMarkerEnds) {
  std::string text = "a<x>b<y", extracted;
  EXPECT_TRUE(ExtractTaggedText(text, extracted, "<", true, true, true, "<z>", ">"));
  EXPECT_EQ(text, "a<z>b<z>");
}

class CancellingView : public IProgressView {
public:
  // Static, because the factory makes the view during the call and the test never holds it.
  static inline int shown = 0;
  void ShowBox(const std::string& caption) override {
    ++shown;
    EXPECT_EQ(caption, "Processing tags");
  }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return true; }
  void HideBox() override {}
};

TEST(TextBlocks, LongTextsShowProgressAndStopWhenCancelled) {
  SetProgressViewFactory([]() -> std::unique_ptr<IProgressView> { return std::make_unique<CancellingView>(); });
  std::string text;
  while (text.size() <= 500000) text += "<a>bc";
  std::string copy = text;
  CancellingView::shown = 0;
  // Cancelling keeps the removals already made, and the call still returns true.
  EXPECT_TRUE(RemoveTaggedBlocks(copy, "<", ">"));
  EXPECT_EQ(CancellingView::shown, 1);
  // Each removal moves the next marker to 1, 3, 5, ...: the one at position 33 asks the box and stops.
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "bc";
  // Sixteen removed blocks leave 32 characters of "bc", so the next marker starts at the 33rd and
  // its first two characters fill up the 34.
  EXPECT_EQ(copy.substr(0, 34), expected + "<a");

  // In a batch no box is shown, so nothing can cancel and all the blocks go.
  BatchInProgress = true;
  copy = text;
  CancellingView::shown = 0;
  RemoveTaggedBlocks(copy, "<", ">");
  EXPECT_EQ(CancellingView::shown, 0);
  EXPECT_EQ(copy.find('<'), std::string::npos);
  BatchInProgress = false;
  SetProgressViewFactory(nullptr);
}

TEST(TextBlocks, NestedBlocks) {
  const std::string open = "<font class=extract>", nested = "<font", close = "</font>";
  std::string result;
  // Markers match in either case. The inner <font x> adds a level, so the first </font> closes
  // only that and the block ends at the second. The later block stays because one call removes one
  // block.
  EXPECT_TRUE(RemoveNestedBlock("a<FONT class=extract>b<font x>c</font>d</FONT>e<font class=extract>f</font>g", open,
                                nested, result, close));
  EXPECT_EQ(result, "ae<font class=extract>f</font>g");
  RemoveAllNestedBlocks("a<FONT class=extract>b<font x>c</font>d</FONT>e<font class=extract>f</font>g", open, nested,
                        result, close);
  EXPECT_EQ(result, "aeg");

  // Unbalanced: the text stays and the repetition ends.
  const std::string unbalanced = "a<font class=extract>b<font x>c</font>d";
  EXPECT_FALSE(RemoveNestedBlock(unbalanced, open, nested, result, close));
  EXPECT_EQ(result, unbalanced);
  RemoveAllNestedBlocks("x<font class=extract>y</font>" + unbalanced, open, nested, result, close);
  EXPECT_EQ(result, "x" + unbalanced);
  RemoveAllNestedBlocks("<font class=extract>", open, nested, result, close);
  EXPECT_EQ(result, "<font class=extract>");

  // A marker that forms across a removed block is found like any other.
  RemoveAllNestedBlocks("<<f>x</f>f>y</f>z", "<f>", "<f", result, "</f>");
  // Removing "<f>x</f>" joins the first < with "f>", and the "<f>y</f>" formed that way goes as
  // well.
  EXPECT_EQ(result, "z");
}

// Removing all blocks in one sweep gives what removing them one at a time from the start gives.
TEST(TextBlocks, AllNestedBlocksMatchesOneAtATime) {
  std::mt19937 random(777);
  const std::string alphabet = "<>/fx";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::string expected = text, next;
    while (FindNoCase(expected, "<f>") != std::string::npos &&
           RemoveNestedBlock(expected, "<f>", "<f", next, "</f>"))
      expected = next;
    std::string actual;
    RemoveAllNestedBlocks(text, "<f>", "<f", actual, "</f>");
    ASSERT_EQ(actual, expected) << text;
  }
}

TEST(TextShorten, ShortenString) {
  std::string result;
  ShortenString("short", 10, result);
  EXPECT_EQ(result, "short");
  ShortenString("The quick brown fox jumps over", 20, result);
  // The 15 characters up to a space and the four of " ..." make 19, within the limit of 20.
  EXPECT_EQ(result, "The quick brown ...");
  std::string withThree;
  ShortenString("The quick brown fox jumps over", 3, withThree);
  ShortenString("The quick brown fox jumps over", 10, result);
  EXPECT_EQ(withThree, result);
  EXPECT_EQ(result, "The q ...");  // never below n div 2 characters
  ShortenString("abcdefghijklmnopqrstuvwxyz", 20, result);  // no separator: stops at n div 2
  EXPECT_EQ(result, "abcdefghij ...");
  // 12 div 2 is 6 characters: five letters and the space, after which " ..." adds its own. Six
  // bytes would hold only three of these letters.
  ShortenString("ééééé ééééé ééééé ééééé", 12, result);  // characters, not bytes
  EXPECT_EQ(result, "ééééé  ...");

  std::string ansi = "one two three four five six";
  ShortenAnsiString(ansi, 12);
  EXPECT_EQ(ansi, "one two ...");
}

TEST(TextShorten, AbbreviateMiddleAndSingleLines) {
  std::string result;
  AbbreviateMiddle("abcdefghijklmnopqrst", 10, result);
  // One character, three dots and six characters fill the limit of 10, so the tail gets the larger
  // share.
  EXPECT_EQ(result, "a...opqrst");
  AbbreviateMiddle("abc", 10, result);
  EXPECT_EQ(result, "abc");
  AbbreviateMiddle(std::string(600, 'x'), 10, result);  // long differences are fine
  EXPECT_EQ(result.size(), 10u);
  AbbreviateMiddle("ääääääääääääääääääää", 10, result);
  EXPECT_EQ(result, "ä...ääääää");

  std::string text = "  line one\r\n  line   two\r\n";
  ToSingleLine(text);
  EXPECT_EQ(text, "line one line two");
  ToSingleLineWide(" a\r\nb\n", result);
  EXPECT_EQ(result, "a.. b");
  text = "\r\nx\r\ny\r\n";
  JoinLines(text, " | ");
  EXPECT_EQ(text, "x | y");
}

TEST(TextCompare, LooseAnswers) {
  struct Case {
    std::string answer, expected;
    bool same;
  };
  // Both / and ; separate accepted answers, and matching one of them is enough. Letter case
  // counts, while double spaces and the ! do not. The empty part behind "a/" does not accept an
  // empty answer.
  const Case cases[] = {
      {"a , b", "a,b", true},       {"b", "a/b", true},          {"a", "a / b", true},
      {"(c)", "a;b;c", true},       {"d", "a;b;c", false},       {"", "", true},
      {"", "a/", false},            {"Paris", "paris", false},   {"New  York!", "New York", true},
      {"x", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameTextIgnoringSpacing(c.answer, c.expected), c.same) << c.answer << " | " << c.expected;
  EXPECT_TRUE(SameTrimmedText(" [x]. ", "x"));
  // Texts with nothing left after trimming do not match, even when they are equal.
  EXPECT_FALSE(SameTrimmedText("...", "..."));
}

TEST(TextCompare, ContainsWholeWord) {
  const TCharSet separators = MakeCharSet(" ,.");
  struct Case {
    std::string word, text;
    bool found;
  };
  // The ends of the text count as separators, and a hit inside "concat" does not end the search
  // for a whole word further on.
  const Case cases[] = {
      {"cat", "a cat.", true},   {"cat", "cat", true},     {"cat", "concat cats", false},
      {"cat", "concat cat", true}, {"ab", "abab", false},  {"aa", "xaaa", false},
      {"", "text", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsWholeWord(c.word, c.text, separators), c.found) << c.text;
}

TEST(TextNumberLists, RoundTripsAndReading) {
  const std::vector<TPoint> points = {{1, 2}, {3, 4}};
  EXPECT_EQ(PointArrayToText(points, 2), "[(1,2)(3,4)]");
  std::vector<TPoint> read;
  EXPECT_EQ(TextToPointArray("[(1,2)(3,4)]", read), 2);
  EXPECT_EQ(read, points);
  EXPECT_EQ(PointArrayToText({}, 0), "[]");

  EXPECT_EQ(IntArrayToText({5, -6, 7}, 3), "[5,-6,7]");
  std::vector<std::int32_t> ints;
  // The x is skipped and not counted, so five parts give four numbers.
  EXPECT_EQ(TextToIntArray("list: [5,-6,x,7.5,8.5]", ints), 4);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{5, -6, 8, 8}));  // halves to even

  // A rectangle takes two points, so the third is left out. Reading returns the count of points,
  // not of rectangles: 4 for the two below.
  EXPECT_EQ(RectArrayToText({{1, 2}, {3, 4}, {5, 6}}, 3), "[(1,2,3,4)]");
  EXPECT_EQ(RectArrayToText({{1, 2}}, 1), "[]");
  EXPECT_EQ(TextToRectArray("[(1,2,3,4)(5,6,7,8)]", read), 4);
  EXPECT_EQ(read, (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));

  EXPECT_EQ(TextToPointArray("[(123456,2)]", read), 1);  // parts are cut to five characters
  EXPECT_EQ(read[0], (TPoint{12345, 2}));
}

TEST(TextNumberLists, OverflowIsReported) {
  ScriptedSink sink;
  std::vector<std::int32_t> ints;
  // 3e10 does not fit into 32 bits, so reading stops there: one number is kept and the 2 is not
  // reached.
  EXPECT_EQ(TextToIntArray("[1,3e10,2]", ints), 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot convert list to an array", 0), 0u);
  std::vector<TPoint> points;
  // "-1e99" is exactly five characters long, so it survives the cut to five and still overflows.
  EXPECT_EQ(TextToPointArray("[(1,2)(-1e99,3)]", points), 1);
  EXPECT_EQ(sink.Last(), "Cannot convert point list to an array");
}

}  // namespace
