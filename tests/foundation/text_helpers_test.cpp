/*
 * Checks string routines that mostly edit their argument in place and hand a cut-off piece back
 * through an output argument, so most tests look at both the piece and what is left. Token and
 * line cutting comes first, then cutting at a marker, replacing, trimming, list edits, decoding
 * and caseless search. Replacement is also compared with a simple reference loop over random
 * texts. The generator there has a fixed seed and the tests share no variables, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/text_helpers.h"
#include "support/scripted_sink.h"

namespace {

// Takes the text by value because NextToken eats it from the front. The loop ends when nothing is
// left, so it relies on each call shortening the text. An empty text gives an empty list, whereas
// "\r\n" gives one empty token.
std::vector<std::string> AllTokens(std::string text, char delimiter) {
  std::vector<std::string> tokens;
  std::string token;
  while (!text.empty()) {
    NextToken(text, delimiter, token);
    tokens.push_back(token);
  }
  return tokens;
}

TEST(TextTokens, NextTokenCases) {
  struct Case {
    std::string text;
    char delimiter;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"'a,b',c", ',', {"a,b", "", "c"}},         // quoted token, then the empty field before c
      {"  x  ", ' ', {"x"}},                       // blanks on both sides
      {"a,,b", ',', {"a", "", "b"}},               // empty field kept with a comma
      {";;a;;b;", ';', {"a", "b"}},                // other delimiters skip leading repeats
      {"one two\r\n \r\n", ' ', {"one", "two"}},   // trailing line ends dropped
      {"'open,x", ',', {"'open", "x"}},            // an unmatched quote is put back
      {"\r\n", ',', {""}},
  };
  // The whole list is compared, so a stray last token shows too: ";;a;;b;" must leave nothing
  // after b, or the loop would add a third entry.
  for (const Case& c : cases) EXPECT_EQ(AllTokens(c.text, c.delimiter), c.tokens) << c.text;
}

// Runs the overload that narrows a string_view against the one that shortens a string. The view
// moves while the text under it stays whole, so the same text can then go to AllTokens. It mixes
// quoted, empty and blank-holding fields with a trailing line end.
TEST(TextTokens, ViewFormMatchesStringForm) {
  const std::string text = "'q,1',a,,b c,'',\r\n";
  std::string_view view(text);
  std::vector<std::string> fromView;
  std::string token;
  while (!view.empty()) {
    NextToken(view, ',', token);
    fromView.push_back(token);
  }
  EXPECT_EQ(fromView, AllTokens(text, ','));
}

TEST(TextTokens, NextTokenBySet) {
  const TCharSet set = MakeCharSet("/;");
  std::string text = "//a/;b;", token;
  // The leading "//" is skipped, and the "/;" after a goes with the token, which leaves "b;".
  NextTokenBySet(text, set, token);
  EXPECT_EQ(token, "a");
  EXPECT_EQ(text, "b;");
  NextTokenBySet(text, set, token);
  EXPECT_EQ(token, "b");
  EXPECT_EQ(text, "");
  // On an empty text the token is cleared; otherwise it would still hold "b" from the call before.
  NextTokenBySet(text, set, token);
  EXPECT_EQ(token, "");
}

TEST(TextTokens, TakeKeyValueLine) {
  std::vector<std::string> list = {"  Name = some = value ", "next"};
  std::string name, value;
  // The split is at the first '=', so the second one stays in the value. The name loses its blanks
  // on both sides, the value just those at its end, and the line leaves the list.
  TakeKeyValueLine(list, name, value);
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(value, " some = value");
  ASSERT_EQ(list.size(), 1u);
  std::string line;
  TakeFirstLine(list, line);
  EXPECT_EQ(line, "next");
  // The list is empty by now, and line must be emptied instead of keeping "next".
  TakeFirstLine(list, line);
  EXPECT_EQ(line, "");
}

TEST(TextCuts, TakeBefore) {
  std::string text = "keyXYrest", before;
  // With false the case is ignored, so "xy" matches "XY" at index 3. The marker itself ends up in
  // neither part.
  TakeBefore(text, "xy", false, before);
  EXPECT_EQ(before, "key");
  EXPECT_EQ(text, "rest");
  text = "keyXYrest";
  TakeBefore(text, "xy", true, before);  // missing: the whole text, which is emptied
  EXPECT_EQ(before, "keyXYrest");
  EXPECT_EQ(text, "");
}

TEST(TextCuts, TakeAfterLast) {
  std::string text = "x##y##z", after;
  TakeAfterLast(text, "##", true, after);
  EXPECT_EQ(text, "x##y");
  EXPECT_EQ(after, "z");

  text = "abMARKcdmarkef";
  TakeAfterLast(text, "mark", false, after);
  EXPECT_EQ(text, "abMARKcd");
  EXPECT_EQ(after, "EF");  // ignoring case, after comes back in upper case

  // The match at index 1 uses up two characters and the search goes on at index 3, where "#y"
  // holds no match. A search from the end would have matched at index 2 and given "x#" and "y".
  text = "x###y";  // matches are skipped over, so the last one starts at the first '#'
  TakeAfterLast(text, "##", true, after);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(after, "#y");

  text = "none";
  // Without a match the text stays and after gets a copy of all of it, upper-cased here.
  // TakeBefore differs: it empties the text in that case.
  TakeAfterLast(text, "#", false, after);
  EXPECT_EQ(text, "none");
  EXPECT_EQ(after, "NONE");
}

TEST(TextCuts, TakeAfterLastWideUsesUnicodeUpperCase) {
  std::string text = "Straße: über straße: größe", after;
  // Upper-casing turns ß into SS, so the eight letters of the marker match the seven of "straße:".
  // The cut must therefore be mapped back to the original text, whose kept part retains its
  // spelling.
  TakeAfterLastWide(text, "STRASSE:", false, after);
  EXPECT_EQ(text, "Straße: über ");
  EXPECT_EQ(after, " GRÖSSE");
}

TEST(TextReplace, ReplaceAll) {
  std::string text = "aaa";
  // Inserted text is not searched again: three matches give six letters and the call ends.
  EXPECT_EQ(ReplaceAll(text, "a", "aa"), 3);
  EXPECT_EQ(text, "aaaaaa");
  // An empty search text matches nothing, so the count is 0.
  EXPECT_EQ(ReplaceAll(text, "", "x"), 0);
  text = "Hello HELLO hello";
  EXPECT_EQ(ReplaceAll(text, "hello", "bye"), 3);
  EXPECT_EQ(text, "bye bye bye");
  text = "Hello HELLO hello";
  EXPECT_EQ(ReplaceAllEx(text, "hello", "bye", frMatchCase), 1);
  EXPECT_EQ(text, "Hello HELLO bye");
  text = "É é";  // only a-z fold
  EXPECT_EQ(ReplaceAllWide(text, "é", "e"), 1);
  EXPECT_EQ(text, "É e");
}

// Shrinking replacements are made in place; growing ones build a new text. Both must agree with
// a plain search-and-append over an upper-cased copy.
TEST(TextReplace, ReplaceAllMatchesPlainVersion) {
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(99);
  // So few letters make matches frequent, in both cases and overlapping, as with "aa" in "aAa".
  // Replacements of 0 to 3 characters against search texts of 1 or 2 cover shrinking, equal and
  // growing results.
  const std::string alphabet = "aAbB<";
  const std::string finds[] = {"a", "ab", "<b", "aa"};
  const std::string replacements[] = {"", "x", "XY", "abc"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 20);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const std::string& find = finds[random() % 4];
    const std::string& replacement = replacements[random() % 4];
    std::string expected;
    int expectedCount = 0;
    const std::string upper = UpperCaseAscii(text), upperFind = UpperCaseAscii(find);
    std::size_t pos = 0;
    // Positions are found in the upper-cased copy but used to cut the original, which works
    // because folding a-z keeps the length. Searching on from pos, just past the last match, rules
    // out overlapping matches.
    for (std::size_t f = upper.find(upperFind); f != std::string::npos; f = upper.find(upperFind, pos)) {
      expected += text.substr(pos, f - pos) + replacement;
      pos = f + find.size();
      ++expectedCount;
    }
    expected += text.substr(pos);
    std::string actual = text;
    ASSERT_EQ(ReplaceAll(actual, find, replacement), expectedCount) << text;
    ASSERT_EQ(actual, expected) << text;
  }
  std::string text = "abcabc";  // a replacement taken from the text itself
  // Both views point into the text being changed: "abc" is sought and the "a" at index 3 replaces
  // it. Writing the first result must not disturb what the second match is compared with.
  EXPECT_EQ(ReplaceAll(text, std::string_view(text).substr(0, 3), std::string_view(text).substr(3, 1)), 2);
  EXPECT_EQ(text, "aa");
}

TEST(TextReplace, ReplaceInsideBlocks) {
  std::string text = "x=1 <F x=1 y> x=1 <F X=1> <F x=1";
  // The replacement comes before the search text in the arguments. The x=1 between the blocks
  // stays, X=1 matches regardless of case, and the last "<F " has no ">" and so is no block.
  EXPECT_EQ(ReplaceInsideBlocks(text, "<F ", ">", "c", "x=1"), 2);
  EXPECT_EQ(text, "x=1 <F c y> x=1 <F c> <F x=1");
  std::string noOpen = "x=1 <G x=1>";
  EXPECT_EQ(ReplaceInsideBlocks(noOpen, "<F ", ">", "c", "x=1"), 0);
  EXPECT_EQ(noOpen, "x=1 <G x=1>");
}

TEST(TextTrim, TrimSubstring) {
  struct Case {
    std::string text, sub;
    bool left, right;
    std::string result;
    bool removed;
  };
  const Case cases[] = {
      {"<br><BR>x<br>", "<br>", true, true, "x", true},
      {"<br><br>", "<br>", true, false, "", true},
      {"<BR>", "<br>", false, true, "", true},
      {"<br>", "<br><br>", true, true, "<br>", false},
      {"x<br>", "<br>", true, false, "x<br>", false},
      {"x", "", true, true, "x", false},
  };
  // Each case is copied because TrimSubstring edits the text. Repeats are removed ignoring case,
  // the result tells whether anything went, and an empty sub must remove nothing.
  for (Case c : cases) {
    EXPECT_EQ(TrimSubstring(c.text, c.sub, c.left, c.right), c.removed) << c.text;
    EXPECT_EQ(c.text, c.result);
  }
}

TEST(TextTrim, CharSetsAndWideCharacters) {
  std::string text = "--ab--";
  EXPECT_TRUE(TrimCharSet(text, MakeCharSet("-"), false, true));
  EXPECT_EQ(text, "--ab");
  EXPECT_FALSE(TrimCharSet(text, MakeCharSet("x"), true, true));

  text = "«éa»é";
  // Trimming goes by whole characters from both ends: « and é on the left, é and » on the right.
  EXPECT_TRUE(TrimWideChars(text, "«»é", true, true));
  EXPECT_EQ(text, "a");
  text = "ü";  // a listed byte that is only part of a character does not count
  // In UTF-8 ü is C3 BC, so trimming by bytes would leave a lone BC.
  EXPECT_FALSE(TrimWideChars(text, "\xC3", true, true));
}

TEST(TextSmall, Routines) {
  // The count is taken modulo 256, so 258 gives two characters. Spaces throws at 256 instead of
  // wrapping.
  EXPECT_EQ(CharString(258, '*'), "**");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(-1), "");
  EXPECT_THROW(Spaces(256), std::out_of_range);
  EXPECT_EQ(CapitalizeText("hELLO wORLD"), "Hello world");
  EXPECT_EQ(CapitalizeText(""), "");

  std::string address = "example.org";
  AddHttpPrefix(address);
  EXPECT_EQ(address, "http://example.org");
  AddHttpPrefix(address);
  EXPECT_EQ(address, "http://example.org");

  std::string reversed;
  ReverseText("abc", reversed);
  EXPECT_EQ(reversed, "cba");
  // The order of characters is reversed, while the two bytes of é and the three of € keep theirs.
  ReverseText("aé€", reversed);
  EXPECT_EQ(reversed, "€éa");
}

TEST(TextLists, AddMissingAndRemoveListed) {
  std::vector<std::string> list = {"a", "b"};
  // The empty string is skipped, and the second "c" finds the first one already added.
  AddMissingStrings({"b", "", "c", "c", "d"}, list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c", "d"}));

  list = {"x", "a", "y", "a", "z", "a"};
  // Each listed entry removes one match: "a" is listed twice, so two of the three go, and an entry
  // without a match is ignored.
  RemoveListedStrings(list, {"a", "z", "a", "missing"});
  EXPECT_EQ(list, (std::vector<std::string>{"x", "y", "a"}));

  list = {"straße", "abc"};
  UpperCaseStrings(list);
  EXPECT_EQ(list, (std::vector<std::string>{"STRASSE", "ABC"}));
}

TEST(TextEncodings, Utf8AndCodePages) {
  std::string wide;
  UTF8ToWideString("caf\xC3\xA9", wide);
  EXPECT_EQ(wide, "café");
  // The invalid byte becomes one replacement character and decoding goes on with the next letter.
  UTF8ToWideString("bad\xFFtext", wide);
  EXPECT_EQ(wide, "bad\uFFFDtext");

  CodePageToWide("\x80 x", 1252, wide);
  EXPECT_EQ(wide, "€ x");
  // A long text is converted whole.
  EXPECT_TRUE(CodePageToWide(std::string(20000, 'a') + "\x80", 1252, wide));
  EXPECT_EQ(wide, std::string(20000, 'a') + "€");
  EXPECT_FALSE(CodePageToWide("x", 99999, wide));
}

TEST(TextSearch, FindNoCase) {
  EXPECT_EQ(FindNoCase("xxAbCabc", "abc"), 2u);
  EXPECT_EQ(FindNoCase("xxAbCabc", "abc", 3), 5u);
  EXPECT_EQ(FindNoCase("<P>", "<p>"), 0u);
  EXPECT_EQ(FindNoCase("ab", "abc"), std::string::npos);
  // An empty search text is not found, unlike with std::string::find, which would return 0.
  EXPECT_EQ(FindNoCase("ab", ""), std::string::npos);
}

}  // namespace
