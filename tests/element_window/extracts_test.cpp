// The rules of extracts, clozes and the reading tools that need no window.
#include <gtest/gtest.h>

#include "collection/algorithm_services.h"
#include "components/component_records.h"
#include "element_window/extracts.h"
#include "element_window/reading_tools.h"

TEST(ExtractRules, OrdinalsPrioritiesAndFactors) {
  // Spaced by the collection's size in ten-thousands (at least 1), never below 2.
  EXPECT_DOUBLE_EQ(NewChildOrdinal(500, 0, 10), 11);
  EXPECT_DOUBLE_EQ(NewChildOrdinal(500, 3, 10), 14);
  EXPECT_DOUBLE_EQ(NewChildOrdinal(50000, 1, 10), 20);
  EXPECT_DOUBLE_EQ(NewChildOrdinal(15000, 0, 10), 11.5);
  EXPECT_DOUBLE_EQ(NewChildOrdinal(10, 0, 0), 2);
  EXPECT_DOUBLE_EQ(RaisedSourcePriority(40), 39.8);
  EXPECT_DOUBLE_EQ(SourceAFactorAfterExtract(2.01), 1.96);
  EXPECT_DOUBLE_EQ(SourceAFactorAfterExtract(1.01), 1.01);
  EXPECT_DOUBLE_EQ(ClozeSourcePriority(50, 0.5), 47.5);
  EXPECT_DOUBLE_EQ(SpreadChildPriority(20, 1, 0), 23);
  EXPECT_DOUBLE_EQ(SpreadChildPriority(20, 0, 1), 17);
}

TEST(ExtractRules, ProcessedColoursAndFonts) {
  const struct {
    int style;
    std::int32_t back;
    const char* css;
  } cases[] = {{1, 0xE1E17B, "#7BE1E1"}, {2, 0xBDBDDF, "#DFBDBD"}, {3, 0xEFDBFF, "#FFDBEF"}, {4, 0x00FFFF, "#FFFF00"},
               {8, 0xFFFFDD, "#DDFFFF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessedBackColor(c.style), c.back) << c.style;
    EXPECT_EQ(ColorToCSS(ProcessedBackColor(c.style)), c.css) << c.style;
  }
  EXPECT_EQ(ProcessedBackColor(0), kWindowColor);
  EXPECT_EQ(ProcessedBackColor(9), kWindowColor);

  TProcessedFont f;
  EXPECT_FALSE(ProcessedFont(0, f));
  ASSERT_TRUE(ProcessedFont(3, f));
  EXPECT_TRUE(f.StrikeOut && !f.Italic && !f.Serif);
  EXPECT_EQ(f.Size, 5);
  EXPECT_EQ(f.Color, 0x000080);
  ASSERT_TRUE(ProcessedFont(7, f));
  EXPECT_TRUE(f.Bold && f.Serif && !f.Italic);
  ASSERT_TRUE(ProcessedFont(12, f));  // above 8: the default
  EXPECT_TRUE(f.Italic && !f.Bold && f.Size == 10 && f.Color == 0);
}

TEST(ExtractRules, AnswerPlacement) {
  const struct {
    TBox question;
    TBox answer, moved;
  } cases[] = {
      // Fits above the answer: stays.
      {{10, 10, 300, 100}, {10, 400, 250, 75}, {10, 10, 300, 100}},
      // Overlaps: moved up.
      {{10, 350, 300, 100}, {10, 400, 250, 75}, {10, 290, 300, 100}},
      // Too tall: top 5, the answer's top less 10 as its height.
      {{10, 20, 300, 480}, {10, 400, 250, 75}, {10, 5, 300, 390}},
      // Never shorter than 30.
      {{10, 20, 300, 480}, {10, 40, 250, 8}, {10, 5, 300, 30}},
  };
  const int heights[] = {500, 500, 500, 50};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TAnswerPlacement p = PlaceAnswerComponent(cases[i].question, 500, heights[i]);
    EXPECT_EQ(p.Answer, cases[i].answer) << i;
    EXPECT_EQ(p.Question, cases[i].moved) << i;
    EXPECT_EQ(p.QuestionMoved, !(cases[i].moved == cases[i].question)) << i;
  }
}

TEST(ExtractRules, ReadPointsAndReadingAmount) {
  EXPECT_EQ(ReadPointOfSelection(0, 0), (TReadPoint{0, 1}));
  EXPECT_EQ(ReadPointOfSelection(10, 0), (TReadPoint{9, 1}));
  EXPECT_EQ(ReadPointOfSelection(10, 4), (TReadPoint{10, 4}));
  EXPECT_EQ(ReadPointAfterExtract(10, 4), (TReadPoint{13, 1}));
  EXPECT_EQ(ReadPointSelectionLength(0), 1);
  EXPECT_DOUBLE_EQ(RemainingReadingAmount(4000, 1500), 2.5);
  // A read-point past the end (the text shrank) leaves nothing to read, not a negative amount.
  EXPECT_DOUBLE_EQ(RemainingReadingAmount(1000, 1500), 0);
}

// A cloze is titled by the sentence that holds its marker; a sentence too long for a title keeps the
// words just before the marker.
TEST(ExtractRules, ClozeTitles) {
  std::string longSentence = "Start";
  for (int i = 0; i < 20; ++i) longSentence += " word" + std::to_string(i);
  struct Case {
    const char* name;
    std::string text, title;
  };
  const Case cases[] = {
      {"sentence among sentences", "<p>First one. The capital of Peru is [...]. Last one.</p>",
       "The capital of Peru is [...]."},
      {"lines of a page", "<h1>Rivers</h1><p>The [...] is long\nand wide</p><p>Next</p>", "The [...] is long and wide"},
      {"a short sentence stays whole", "Chances are you're set up like this already, if you intended to debug your "
                                       "program with GNU [...], or some other debugger.",
       "Chances are you're set up like this already, if you intended to debug your program with GNU [...], or some "
       "other debugger."},
      {"a long sentence keeps the words before the marker",
       longSentence + " and the [...] follows, " + std::string(120, 'y') + ".",
       ""},
      {"no marker: the text's start", "<p>Plain words. More words.</p>", "Plain words. More words."},
      // A term and its definition read as one line: "term: definition".
      {"a definition term", "<dl><dt><code><span class=cloze>[...]</span></code></dt>\n<dd><p>The toolchain used when "
                            "no override is set. It can be a channel.</p></dd><dt>profile</dt><dd>A set.</dd></dl>",
       "[...]: The toolchain used when no override is set."},
      // Only paragraphs and line breaks end a line: the next term runs on.
      {"a definition", "<DL><DT>default-toolchain</DT> <DD>The [...] used.<DT>profile</DT><DD>A set.</DD></DL>",
       "default-toolchain: The [...] used.profile: A set."},
  };
  for (const Case& c : cases) {
    const std::string title = ClozeTitleOfText(c.text);
    if (c.title.empty()) {
      EXPECT_EQ(title.rfind("... ", 0), 0u) << c.name << ": " << title;
      EXPECT_NE(title.find("word19 and the [...] follows"), std::string::npos) << c.name << ": " << title;
    } else {
      EXPECT_EQ(title, c.title) << c.name;
    }
  }
  EXPECT_EQ(ClozeTitleOfText("Line one\r\nThe [...] here.\r\nLine three", false), "The [...] here.");
}

TEST(ReadingTools, EnumerationVariants) {
  const std::string example = "<p>{water/beer/juice} helps avoid kidney stones</p>";
  EXPECT_EQ(EnumerationVariants(example),
            (std::vector<std::string>{"<p>water helps avoid kidney stones</p>", "<p>beer helps avoid kidney stones</p>",
                                      "<p>juice helps avoid kidney stones</p>"}));
  // Markup inside the braces keeps its slashes; the braces need not come first.
  EXPECT_EQ(EnumerationVariants("Drink {<b>tea</b>/milk}."),
            (std::vector<std::string>{"Drink <b>tea</b>.", "Drink milk."}));
  // A leading enumeration decomposes too; empty options are skipped.
  EXPECT_EQ(EnumerationVariants("{a//b} c"), (std::vector<std::string>{"a c", "b c"}));
  // A whole page is read from its body on.
  EXPECT_EQ(EnumerationVariants("<head><style>p {a: url(/x)}</style></head><body class=k>{c/d}</body>"),
            (std::vector<std::string>{"<head><style>p {a: url(/x)}</style></head><body class=k>c</body>",
                                      "<head><style>p {a: url(/x)}</style></head><body class=k>d</body>"}));
  for (const char* none : {"no braces", "{no slash}", "{open/ended", "closed/only}", "<b>x</b>{one}",
                           "<style>{a/b}</style><body>none</body>"})
    EXPECT_TRUE(EnumerationVariants(none).empty()) << none;
}

TEST(ReadingTools, SplitDismemberAndExtractedTexts) {
  EXPECT_EQ(SplitArticleParts("<p>a</p>###SplitMark###<p>b</p>###SplitMark######SplitMark###<p>c</p>"),
            (std::vector<std::string>{"<p>a</p>", "<p>b</p>", "<p>c</p>"}));
  EXPECT_EQ(SplitArticleParts("<p>whole</p>"), (std::vector<std::string>{"<p>whole</p>"}));
  EXPECT_TRUE(SplitArticleParts("###SplitMark###").empty());

  // Three components, the second propagated: two children, each with the second and one other.
  const std::vector<TDismemberedChild> plan = DismemberPlan(3, {false, true, false});
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Component, 1);
  EXPECT_EQ(plan[0].Deleted, (std::vector<int>{3}));
  EXPECT_EQ(plan[1].Component, 3);
  EXPECT_EQ(plan[1].Deleted, (std::vector<int>{1}));
  EXPECT_EQ(DismemberPlan(2, {true, true}).size(), 0u);
  EXPECT_EQ(DismemberPlan(3, {}).front().Deleted, (std::vector<int>{3, 2}));

  std::string kept;
  EXPECT_TRUE(RemoveExtractedTexts(
      "<p>keep <font class=\"extract\" style=\"background-color: #7BE1E1\">gone <font>nested</font> too</font>"
      " end <FONT class=extract>old</FONT>!</p>",
      kept));
  EXPECT_EQ(kept, "<p>keep  end !</p>");
  EXPECT_FALSE(RemoveExtractedTexts("<p><font color=red>stays</font></p>", kept));
}

TEST(ReadingTools, FindExtractsOfAnArticle) {
  // Elements 2..6: 3 and 5 come from article 2, 4 is deleted, 6 comes from elsewhere.
  const auto exists = [](std::int32_t e) { return e != 4; };
  const auto source = [](std::int32_t e) { return e == 3 || e == 5 || e == 4 ? 2 : e == 6 ? 9 : 0; };
  EXPECT_EQ(FindExtracts(2, 6, exists, source), (std::vector<std::int32_t>{2, 3, 5}));
  EXPECT_EQ(ExtractSource(5, 2), 2);
  EXPECT_EQ(ExtractSource(2, 0), 2);
  int calls = 0;
  FindExtracts(1, 1000, exists, source, [&](std::int32_t done, std::size_t) {
    ++calls;
    return done < 400;
  });
  EXPECT_EQ(calls, 2);
}

TEST(ReadingRules, FirstEditSkipsWhatCannotBeEditedAndKeepsToItsSide) {
  const struct {
    std::uint8_t type;
    bool readOnly;
    bool skipped;
  } kinds[] = {{ctText, false, false}, {ctSpell, false, false}, {ctRTF, false, false}, {ctRTF, true, false},
               {ctHTML, false, false}, {ctHTML, true, true},   {ctSound, false, true}, {ctImage, false, true},
               {ctScript, false, true}, {ctOLE, false, true}};
  for (const auto& k : kinds)
    EXPECT_EQ(IsNotEditableText(k.type, k.readOnly), k.skipped) << int(k.type) << " " << k.readOnly;

  using C = TEditCandidate;
  // A picture, a read-only page and a hidden text come before the question's text; the answer side
  // holds only a picture, which is taken when no text is there.
  const std::vector<C> element = {{ctImage, false, true, false}, {ctHTML, true, true, false},
                                  {ctText, false, false, false}, {ctRTF, false, true, false},
                                  {ctImage, false, true, true},  {ctText, false, false, true}};
  EXPECT_EQ(FirstComponentToEdit(element, 'Q'), 4);
  EXPECT_EQ(FirstComponentToEdit(element, 'q'), 4);
  EXPECT_EQ(FirstComponentToEdit(element, 'A'), 5);
  EXPECT_EQ(FirstComponentToEdit({{ctText, false, false, true}}, 'A'), 0);
  EXPECT_EQ(FirstComponentToEdit({}, 'Q'), 0);
  // E: Text, Sound, RTF and HTML (read-only too), the last first; spelling pads and pictures stay.
  const std::vector<C> texts = {{ctSpell, false, true, false}, {ctText, false, true, false}, {ctImage, false, true, false},
                                {ctSound, false, true, true},  {ctHTML, true, true, true}};
  EXPECT_EQ(TextsToEdit(texts), (std::vector<int>{5, 4, 2}));
}
