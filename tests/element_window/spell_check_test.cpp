// Checking spelling word by word without a window: the stepping over a text, the user's answers,
// a stepping routine that does not advance, and the installed Hunspell dictionary.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "element_window/spell_check.h"
#include "platform/spell_dictionary.h"

namespace {

// A plain ASCII text with the stepping of the element window.
class TTextTarget : public ISpellTarget {
 public:
  explicit TTextTarget(std::string text) : text(std::move(text)) {}
  int TextLength() override { return int(text.size()); }
  // The selection is only remembered here. SelectedText and ReplaceSelection act on it, and the
  // next SelectNextWord searches from its start.
  void SelectText(int s, int l) override { start = s, length = l; }
  // The search begins at the selection's start, not its end, so a caller that leaves a word
  // selected is given the same word again. It has to move the selection past a handled word first.
  bool SelectNextWord(int& s, int& l) override {
    ++steps;
    if (stuck) {  // a broken stepping that always reports the same place
      s = 0, l = 0;
      return true;
    }
    // Widening byte by byte keeps the offsets equal to those in text only because the text is
    // ASCII. A multi-byte character would become several units here.
    const std::u16string wide(text.begin(), text.end());
    FindNextWord(wide, start, s, l);
    // FindNextWord reports a negative start when no word is left. That becomes an empty selection
    // at the end of the text, and the call still returns true, so the end shows in the position
    // and not in the result.
    if (s < 0) s = TextLength(), l = 0;
    start = s, length = l;
    return true;
  }
  std::string SelectedText() override { return text.substr(std::size_t(start), std::size_t(length)); }
  // The replacement stays selected with its new length, which lets the caller step over it whole:
  // "teh" at 0 replaced by "the big" leaves start 0 and length 7.
  int ReplaceSelection(const std::string& t) override {
    text.replace(std::size_t(start), std::size_t(length), t);
    length = int(t.size());
    return length;
  }
  std::string text;
  int start = 0, length = 0, steps = 0;
  bool stuck = false;
};

// Words match exactly, case included, so "Don't" is unknown until a test adds it beside "don't".
// Only "teh" has suggestions.
class TWordList : public ISpellDictionary {
 public:
  std::set<std::string> words{"the", "cat", "sat", "on", "mat", "a", "don't"};
  bool Check(const std::string& w) override { return words.count(w) > 0; }
  std::vector<std::string> Suggest(const std::string& w) override {
    return w == "teh" ? std::vector<std::string>{"the", "ten"} : std::vector<std::string>{};
  }
};

// Plays the user: answers are used up from the front, one per question, while asked and
// suggestions grow in step, so the same index in both belongs to one question.
struct TScript {
  std::vector<std::pair<TSpellAnswer, std::string>> answers;
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> suggestions;
  TSpellCheckHooks Hooks() {
    TSpellCheckHooks h;
    // The hook holds a pointer to this script, so the script must outlive the hooks made from it,
    // and answers set later are still seen.
    h.Ask = [this](const TSpellQuestion& q, std::string& replacement) {
      asked.push_back(q.Word);
      suggestions.push_back(q.Suggestions);
      // A question beyond the scripted answers cancels the check, so an unexpected one shows up as
      // Cancelled where a test expects Complete.
      if (answers.empty()) return TSpellAnswer::Cancel;
      // The binding copies the pair, so answer and text stay valid after the front element is
      // erased.
      auto [answer, text] = answers.front();
      answers.erase(answers.begin());
      replacement = text;
      return answer;
    };
    return h;
  }
};

TEST(SpellCheck, UnknownWordsAreAskedAboutAndChangedIgnoredOrLeftByTheAnswers) {
  using A = TSpellAnswer;
  struct Case {
    const char* what;
    const char* before;
    std::vector<std::pair<A, std::string>> answers;
    const char* after;
    // The words asked about, in order. Repeats count: "teh" left in place twice is listed twice,
    // since leaving one occurrence does not settle the next.
    std::vector<std::string> asked;
    TSpellCheckEnd end;
  };
  const Case cases[] = {
      {"no misspelling", "the cat sat on the mat", {}, "the cat sat on the mat", {}, TSpellCheckEnd::Complete},
      {"change and ignore", "teh cat sat on the matt", {{A::Change, "the"}, {A::Ignore, ""}},
       "the cat sat on the matt", {"teh", "matt"}, TSpellCheckEnd::Complete},
      {"an emptied replacement leaves the word", "teh cat sat on teh mat", {{A::Change, ""}, {A::Change, ""}},
       "teh cat sat on teh mat", {"teh", "teh"}, TSpellCheckEnd::Complete},
      {"cancel stops at once", "teh cat sat on teh matt", {{A::Cancel, ""}}, "teh cat sat on teh matt", {"teh"},
       TSpellCheckEnd::Cancelled},
      // The next word is looked for after a longer replacement, not inside it.
      {"longer replacement", "teh cat sat on the matt", {{A::Change, "the big"}, {A::Ignore, ""}},
       "the big cat sat on the matt", {"teh", "matt"}, TSpellCheckEnd::Complete},
      {"shorter replacement", "thee cat sat on teh mat", {{A::Change, "a"}, {A::Change, "the"}},
       "a cat sat on the mat", {"thee", "teh"}, TSpellCheckEnd::Complete},
  };
  for (const Case& c : cases) {
    TTextTarget target(c.before);
    TWordList words;
    // The answers are copied from the case because the script erases them as it goes.
    TScript script{c.answers, {}, {}};
    EXPECT_EQ(RunSpellCheck(target, words, script.Hooks()), c.end) << c.what;
    EXPECT_EQ(target.text, c.after) << c.what;
    EXPECT_EQ(script.asked, c.asked) << c.what;
    EXPECT_EQ(target.start, 0) << c.what << ": the caret goes back to the start";
  }
}

// "Don't!" and "don't" must each arrive as one word without the punctuation. Split at the
// apostrophe, they would give pieces that are not in the list, and asked would hold more than
// "teh".
TEST(SpellCheck, SuggestionsComeInTheDictionarysOrderAndWordsKeepTheirApostrophes) {
  TTextTarget target("Don't! teh, don't");
  TWordList words;
  words.words.insert("Don't");
  TScript script{{{TSpellAnswer::Ignore, ""}}, {}, {}};
  EXPECT_EQ(RunSpellCheck(target, words, script.Hooks()), TSpellCheckEnd::Complete);
  EXPECT_EQ(script.asked, std::vector<std::string>{"teh"});
  ASSERT_EQ(script.suggestions.size(), 1u);
  EXPECT_EQ(script.suggestions[0], (std::vector<std::string>{"the", "ten"}));
}

TEST(SpellCheck, AStepperThatDoesNotAdvanceStillEndsAndEscInterrupts) {
  TTextTarget target("the cat sat on the mat");
  target.stuck = true;
  TWordList words;
  // No answers are scripted, so a single question in the stuck run would end it as Cancelled.
  TScript script;
  EXPECT_EQ(RunSpellCheck(target, words, script.Hooks()), TSpellCheckEnd::Complete);
  // The text has 22 characters, so at most 23 steps are allowed even though each one reports
  // position 0 again.
  EXPECT_LE(target.steps, target.TextLength() + 1) << "one character per step at least";

  TTextTarget again("teh cat sat on teh mat");
  int polls = 0;
  script.answers = {{TSpellAnswer::Ignore, ""}, {TSpellAnswer::Ignore, ""}};
  TSpellCheckHooks hooks = script.Hooks();
  // Returning true from Progress stops the check. The first poll lets it go on and the second
  // interrupts it, before the second "teh" is asked about.
  hooks.Progress = [&](int) { return ++polls == 2; };
  EXPECT_EQ(RunSpellCheck(again, words, hooks), TSpellCheckEnd::Interrupted);
  // The script is shared with the stuck run above, so a count of one also shows that the stuck run
  // asked nothing.
  EXPECT_EQ(script.asked.size(), 1u);
}

TEST(SpellCheck, WordsAreLettersAndDigitsWithApostrophesInside) {
  struct Case {
    std::u16string text;
    // Offsets count UTF-16 units, not bytes: in "Über café" the second word starts at 5, though
    // "Ü" takes two bytes in UTF-8. A start of -1 means no word was found, and the length is then
    // not compared.
    int from, start, length;
  };
  const Case cases[] = {
      {u"  hello world", 0, 2, 5},  {u"hello world", 5, 6, 5},     {u"rock'n'roll!", 0, 0, 11},
      {u"'quoted'", 0, 1, 6},       {u"Über café", 4, 5, 4},        {u"...", 0, -1, 0},
      {u"x1 2y", 2, 3, 2},          {u"Москва, город", 0, 0, 6},
  };
  for (const Case& c : cases) {
    int start = 0, length = 0;
    FindNextWord(c.text, c.from, start, length);
    EXPECT_EQ(start, c.start) << std::string(c.text.begin(), c.text.end());
    if (c.start >= 0) {
      EXPECT_EQ(length, c.length) << std::string(c.text.begin(), c.text.end());
    }
  }
}

// The word run a selection is extended by: an apostrophe belongs to it only between two word characters,
// the first of which may be the selection's last; the underscore and character 127 are word characters.
TEST(SpellCheck, AWordRunTakesAnApostropheOnlyInsideTheWord) {
  struct Case {
    std::u16string text;
    bool inWord;
    // The offset just past the run, which is also the number of characters to extend by. It is 0
    // for " leading" even with inWord set, because a space ends the run at once.
    int end;
  } cases[] = {
      {u"", false, 0},          {u"word rest", false, 4}, {u"don't stop", false, 5}, {u"'t stop", true, 2},
      {u"'t stop", false, 0},   {u"well-known", false, 4}, {u"snake_case", false, 10}, {u"Zürich, CH", false, 6},
      {u"it' s", false, 2},     {u" leading", true, 0},   {u"a\u007Fb c", false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordEnd(c.text, 0, c.inWord), c.end) << std::string(c.text.begin(), c.text.end()) << " " << c.inWord;
}

TEST(SpellCheck, TheInstalledEnglishDictionaryKnowsWordsAndSuggestsFixes) {
  std::string failure;
  auto english = THunspellDictionary::Open("en_US", failure);
  // This must be an ASSERT: the lines below use the pointer, and a missing dictionary should end
  // the test with the reason from failure.
  ASSERT_NE(english, nullptr) << failure << " (hunspell-en-us is installed by tools/ensure-deps.sh)";
  EXPECT_EQ(english->Language(), "en_US");
  EXPECT_TRUE(english->Check("house"));
  EXPECT_TRUE(english->Check("doesn't"));
  EXPECT_FALSE(english->Check("hous"));
  const std::vector<std::string> s = english->Suggest("hous");
  // The suggestion is looked for anywhere in the list, as its place depends on the installed
  // dictionary.
  EXPECT_NE(std::find(s.begin(), s.end(), "house"), s.end());
  // A language that is not installed falls back to an installed one.
  EXPECT_NE(THunspellDictionary::Open("xx_YY", failure), nullptr);
  // Unlike Open with an unknown language, OpenFiles given a path without files has no fallback and
  // returns null.
  EXPECT_EQ(THunspellDictionary::OpenFiles("/nonexistent/none", failure), nullptr);
  EXPECT_FALSE(failure.empty());
}

}  // namespace
