// The window-free text tools of the exchange: similarity, question-and-answer lines, replacement inside
// HTML, the video markup and the merging of translations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "components/video_markup.h"
#include "exchange/qa_import.h"
#include "exchange/registry_text_import.h"
#include "exchange/text_similarity.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "registries/html_replace.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

TEST(TextSimilarity, IdenticalChangedAndEmptyTexts) {
  EXPECT_DOUBLE_EQ(TextSimilarity("The capital of France", "The capital of France"), 1.0);
  EXPECT_LT(TextSimilarity("The capital of France", "Quantum chromodynamics"), 0.1);
  const double close = TextSimilarity("The capital of France is Paris", "The capital of France is Paris!");
  EXPECT_GT(close, 0.8);
  EXPECT_LT(close, 1.0);
  EXPECT_DOUBLE_EQ(NGramMatch("abc", "ab", 5), 0.0) << "a does not occur in the shorter b";
  EXPECT_DOUBLE_EQ(NGramMatch("ab", "abc", 5), 0.8);
  EXPECT_DOUBLE_EQ(NGramMatch("abcdef", "abcxyz", 3), 0.25);
  EXPECT_DOUBLE_EQ(WordMatch("one two", "two, three"), 0.5);
  EXPECT_DOUBLE_EQ(WordMatch("x", ""), 0.0);
  // Characters, not bytes: a two-byte letter is one character of an n-gram.
  EXPECT_DOUBLE_EQ(NGramMatch("żółw", "żółw!", 4), 0.5);
  // An empty text is never found, not even in a text shorter than the n-gram.
  EXPECT_DOUBLE_EQ(NGramMatch("", "abc", 5), 0.0);
  EXPECT_LT(TextSimilarity("", "abc"), 0.5);
  // The joined lines are made plain text: a line break inside a word does not split it.
  EXPECT_DOUBLE_EQ(TextSimilarity("photo\r\nsynthesis", "photosynthesis"), 1.0);
}

// Dates as the exports write them ("dd.mm.yy") read back as written; a two-digit year below 87 is of
// this century.
TEST(StoredDates, TwoDigitYearsReadBackAsWritten) {
  ScriptedSink sink;
  const struct {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {{"01.02.86", true, 2086, 2, 1},   {"12.12.26", true, 2026, 12, 12}, {"31.12.99", true, 1999, 12, 31},
               {"05.06.2087", true, 2087, 6, 5}, {"1.2", false, 0, 0, 0},          {"aa.bb.cc", false, 0, 0, 0}};
  for (const auto& c : cases) {
    bool ok = false;
    const TDateTime date = ParseDottedDate(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.text;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST(QAText, LinesBecomeItems) {
  const auto items = ParseQAText({"Q: First?", "A: one", "A: two", "", "Q:Second?", "A:xanswer", "Apple pie",
                                  "Q: Only a question", "Q: Pending by Apple?", "Apple", "Q: MC?", "A1: red",
                                  "A2: green", "A: green"});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Question, "First?");
  EXPECT_EQ(items[0].Answers[0], "one\r\ntwo");
  EXPECT_EQ(items[0].Count, 1);
  EXPECT_EQ(items[1].Question, "Second?");
  EXPECT_EQ(items[1].Answers[0], "answer") << "no blank after the colon: the first character is lost";
  // Consecutive question lines form one question; "Apple" makes the item pending without an answer.
  EXPECT_EQ(items[2].Question, "Only a question\r\nPending by Apple?");
  EXPECT_EQ(items[2].Count, 0);
  EXPECT_EQ(items[3].Question, "MC?");
  EXPECT_EQ(items[3].Answers[0], "green");
  EXPECT_EQ(items[3].Answers[1], "red");
  EXPECT_EQ(items[3].Count, 2);
  EXPECT_TRUE(ParseQAText({"Q: a", "Q: b"}).empty()) << "only question lines add nothing";
}

// Blanks, line breaks and the code 2 are trimmed from a line's text; a tab is text and stays.
TEST(QAText, OnlyBlanksLineBreaksAndCode2AreTrimmed) {
  const auto items = ParseQAText({"Q:\tIndented? \x02", "A: \x02 \tone\t\r\n", "A1: \tfirst", "A2: second\t"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Question, "\tIndented?");
  EXPECT_EQ(items[0].Answers[0], "\tone\t");
  EXPECT_EQ(items[0].Answers[1], "\tfirst");
  EXPECT_EQ(items[0].Answers[2], "second\t");
}

TEST(QAText, EncodingsAndLineEnds) {
  TempDir dir;
  const std::string utf16 = dir.File("u16.txt");
  {
    std::ofstream out(utf16, std::ios::binary);
    const std::u16string text = u"Q: Zażółć?\r\nA: gęślą\r\n";
    out << "\xFF\xFE";
    for (char16_t c : text) out << char(c & 0xFF) << char(c >> 8);
  }
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(ReadQAFile(utf16, true, lines, error));
  const auto items = ParseQAText(lines);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Question, "Zażółć?");
  EXPECT_EQ(items[0].Answers[0], "gęślą");

  const std::string lf = dir.File("lf.txt");
  std::ofstream(lf, std::ios::binary) << "Q: one\nA: 1\nQ: two\nA: 2";
  ASSERT_TRUE(ReadQAFile(lf, true, lines, error));
  EXPECT_EQ(ParseQAText(lines).size(), 2u);

  const std::string latin = dir.File("latin.txt");
  std::ofstream(latin, std::ios::binary) << "Q: caf\xE9?\r\nA: yes\r\n";
  ASSERT_TRUE(ReadQAFile(latin, false, lines, error));
  EXPECT_EQ(ParseQAText(lines)[0].Question, "café?");

  // With decoding on (the default), a line that is not UTF-8 was written in the Windows code page; a byte 2
  // inside a line is a line break.
  const std::string windows = dir.File("windows.txt");
  std::ofstream(windows, std::ios::binary) << "\x51\x3a\x20\x71\x0d\x0a\x41\x3a\x20\xe9\x0d\x0a"
                                           << "Q: two\x02lines\r\nA: caf\xC3\xA9\r\n";
  ASSERT_TRUE(ReadQAFile(windows, true, lines, error));
  const auto decoded = ParseQAText(lines);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].Answers[0], "é");
  EXPECT_EQ(decoded[1].Question, "two\r\nlines");
  EXPECT_EQ(decoded[1].Answers[0], "café");

  const std::string binary = dir.File("bin.txt");
  std::ofstream(binary, std::ios::binary) << std::string("Q: a\0b", 6);
  EXPECT_FALSE(ReadQAFile(binary, true, lines, error));
  EXPECT_EQ(error, "This is not a text file");
}

// The answer's prefix ("A:" and one more character) is three characters, however many bytes they take
// once the line is read in its encoding.
TEST(QAText, TheAnswerPrefixIsCountedInCharacters) {
  TempDir dir;
  const auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    bool decode;
    const char* answer;
    const char* sixth;
  } cases[] = {
      {"Windows-1252 letter after the colon", "Q: q\r\nA:\xE9\r\n", true, "", ""},
      {"Windows-1252 letter, then more", "Q: q\r\nA:\xE9t\xE9\r\n", true, "t\xC3\xA9", ""},
      {"numbered answer, decoding off", "Q: q\r\nA: x\r\nA6\xA9 six\r\n", false, "x", "six"},
      {"numbered answer, nothing after", "Q: q\r\nA: x\r\nA6\xA9\r\n", false, "x", ""},
      {"UTF-16 letter after the colon", utf16(u"Q: q\r\n") + std::string("\x41\x00\x3a\x00\x2d\x4e\x0d", 7), true, "", ""},
      {"UTF-16 letter, then more", utf16(u"Q: q\r\nA:\u4E2D\u4E2D!\r") + "\x0D", true, "\xE4\xB8\xAD!", ""},
      {"UTF-8 letter after the colon", "Q: q\r\nA:\xC3\xA9" "caf\xC3\xA9\r\n", true, "caf\xC3\xA9", ""},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("answer.txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(ReadQAFile(file, c.decode, lines, error)) << c.name << ": " << error;
    const auto items = ParseQAText(lines);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].Question, "q") << c.name;
    EXPECT_EQ(items[0].Answers[0], c.answer) << c.name;
    if (*c.sixth) { EXPECT_EQ(items[0].Answers[1], c.sixth) << c.name; }
    for (const std::string& a : items[0].Answers) EXPECT_TRUE(IsValidUtf8(a)) << c.name;
  }
}

// A line that is neither a question nor an answer line is passed over: it neither ends an item nor
// parts two answer lines. Answers before any question make an item with an empty question.
TEST(QAText, StrayLinesArePassedOverAndAnswersWithoutAQuestionMakeAnItem) {
  std::vector<std::size_t> addedAt;
  const auto items = ParseQAText({"A: orphan answer", "Q: Capital of France?", "A: Paris", "", "-- a stray line",
                                  "A: on the Seine", "<HR>", "Q: Empty answer?", "A:", "Q: Never answered?"},
                                 &addedAt);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Question, "");
  EXPECT_EQ(items[0].Answers[0], "orphan answer");
  EXPECT_EQ(items[1].Question, "Capital of France?");
  EXPECT_EQ(items[1].Answers[0], "Paris\r\non the Seine");
  EXPECT_EQ(items[2].Question, "Empty answer?");
  EXPECT_EQ(items[2].Count, 0);
  // Each item is complete at the question line after it; a question never answered makes none.
  EXPECT_EQ(addedAt, (std::vector<std::size_t>{1, 7, 9}));
  // The end of the file completes a pending item.
  ParseQAText({"Q: Last?", "A: yes"}, &addedAt);
  EXPECT_EQ(addedAt, (std::vector<std::size_t>{2}));
}

TEST(HTMLReplace, MatchesAcrossTagsAndOnlyInText) {
  ScriptedSink sink;
  const struct {
    const char* html;
    const char* search;
    const char* replacement;
    int options;
    const char* expected;
  } cases[] = {
      {"a wo<b>rd</b> here", "word", "text", 32, "a te<b>xt</b> here"},
      {"<a title=\"word\">word</a>", "word", "x", 32, "<a title=\"word\">x</a>"},
      {"WORD and word", "word", "Term", 0, "Term and Term"},
      {"WORD and word", "word", "Term", 32, "WORD and Term"},
      {"a &lt;b&gt; c", "<b>", "&", 32, "a &amp; c"},
      {"ab", "ab", "abcd", 32, "abcd"},
      {"abc", "abc", "x", 32, "x"},
      {"aaa", "aa", "b", 32, "ba"},
  };
  for (const auto& c : cases) {
    std::string result;
    ASSERT_TRUE(ReplaceTextInHTML(c.html, c.search, c.replacement, result, c.options)) << c.html;
    EXPECT_EQ(result, c.expected) << c.html << " / " << c.search;
  }
  std::string text = "&lt; <b>";
  EscapeHTMLEntities(text);
  EXPECT_EQ(text, "&amp;lt; &lt;b&gt;");
  EXPECT_TRUE(sink.shown.empty());
}

// The file form rewrites a page only from a whole read: a page that cannot be read, or a folder in its
// place, is left as it was with one message.
TEST(ReplaceText, AFileThatCannotBeReadIsLeftAsItWas) {
  ScriptedSink sink;
  TempDir dir;
  const std::string page = dir.File("page.htm");
  const std::string html = "<p>The word and the <b>wo</b>rd</p>";
  std::ofstream(page, std::ios::binary) << html;
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct TDisarm {
    ~TDisarm() { DisarmWriteFault(); }
  } disarm;
  ArmWriteFault({EIO, fcOpenForRead, "page.htm", 1});
  EXPECT_FALSE(ReplaceTextInHTMLFile(page, "word", "term", 32));
  DisarmWriteFault();
  EXPECT_EQ(bytes(page), html);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Error reading file:", 0), 0u) << sink.Last();

  sink.Clear();
  const std::string folder = dir.File("folder.htm");
  std::filesystem::create_directories(folder + "/inside");
  EXPECT_FALSE(ReplaceTextInHTMLFile(folder, "word", "term", 32));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("Error replacing texts in an HTML file\r\n" + folder, 0), 0u) << sink.Last();

  sink.Clear();
  EXPECT_TRUE(ReplaceTextInHTMLFile(page, "word", "term", 32));
  EXPECT_EQ(bytes(page), "<p>The term and the <b>te</b>rm</p>");
  EXPECT_TRUE(sink.shown.empty());
}

TEST(VideoMarkup, ParsesBuildsAndWritesThePage) {
  std::string before, id, start, stop, resume;
  const std::string text = YouTubeElementText("https://www.youtube.com/watch?v=abc_12-X&list=PL1", "Tom & Jerry {1}");
  EXPECT_EQ(text, "Tom and Jerry [1] {KorvantisYouTube:abc_12-X,0,1000:00}");
  ASSERT_TRUE(ParseYouTubeMarkup(text, before, id, start, stop, resume));
  EXPECT_EQ(before, "Tom and Jerry [1]");
  EXPECT_EQ(id, "abc_12-X");
  EXPECT_EQ(stop, "1000:00");
  EXPECT_EQ(resume, "");
  double s = 0, e = 0, r = 0;
  ASSERT_TRUE(ParseYouTubeMarkupTimes(text, before, id, s, e, r));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 60000);
  EXPECT_EQ(r, 0);
  // The stop time ends at the first closing brace.
  ASSERT_TRUE(ParseYouTubeMarkup("{KorvantisYouTube:v1,0,1:00} then, more}", before, id, start, stop, resume));
  EXPECT_EQ(stop, "1:00");
  std::string markup;
  MakeYouTubeMarkup("v1", markup, 65, 125, 0);
  EXPECT_EQ(markup, "{KorvantisYouTube:v1,01:05,02:05,00:00}");
  MakeYouTubeMarkup("v1", markup, 3725, 7200, 0);
  EXPECT_EQ(markup, "{KorvantisYouTube:v1,1:02:05,2:00:00,00:00}");
  // Times are written as a clock shows them: a fraction of a second is dropped.
  MakeYouTubeMarkup("v1", markup, 59.5, 119.99, 0.9);
  EXPECT_EQ(markup, "{KorvantisYouTube:v1,00:59,01:59,00:00}");
  const struct {
    const char* text;
    double start, stop;
  } ranges[] = {{"1:20 - 2:30", 80, 150}, {"1.5 - 2:30.25", 1.5, 150.25}, {"  1:20 - 2:30", 80, 150}, {"x - 0:10", 0, 10}};
  for (const auto& r : ranges) {
    ParseVideoTimeRange(r.text, s, e);
    EXPECT_NEAR(s, r.start, 1e-9) << r.text;
    EXPECT_NEAR(e, r.stop, 1e-9) << r.text;
  }
  // The address test is case-sensitive.
  EXPECT_TRUE(IsYouTubeAddress("http://www.youtube.com/watch?feature=x&v=abc"));
  EXPECT_FALSE(IsYouTubeAddress("http://www.YouTube.com/watch?feature=x&v=abc"));
  EXPECT_FALSE(IsYouTubeAddress("http://www.youtube.com/watch?V=abc"));
  EXPECT_FALSE(IsYouTubeAddress("http://www.youtube.com/results?q=v=1"));

  TempDir dir;
  YouTubePlayerPage() = DefaultYouTubePlayerPage();
  const std::string page = dir.File("yt.htm");
  ASSERT_TRUE(WriteYouTubePlayerPage(page, "{KorvantisYouTube:ab\"><script>x,1:00<b>,2:00,0:30}"));
  std::ifstream in(page);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("id=\"videoid\" value=\"abscriptx\"") == std::string::npos &&
                    html.find("value=\"abscriptx\"") == std::string::npos
                ? std::string::npos
                : 0u,
            std::string::npos);
  EXPECT_NE(html.find("value=\"1:00\" id=\"startvideoat\""), std::string::npos);
  EXPECT_NE(html.find("value=\"2:00\" id=\"stopvideoat\""), std::string::npos);
  EXPECT_NE(html.find("value=\"0:30\" id=\"resumevideoat\""), std::string::npos);
  EXPECT_EQ(html.find("<script>x"), std::string::npos);
  // The page's inputs in the order the element window reads them.
  std::vector<std::string> ids;
  for (std::size_t at = html.find("<input"); at != std::string::npos; at = html.find("<input", at + 1)) {
    const std::size_t idAt = html.find("id=\"", at);
    ids.push_back(html.substr(idAt + 4, html.find('"', idAt + 4) - idAt - 4));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"extractName", "videoid", "imposeboundries", "resumevideoat", "startvideoat",
                                           "stopvideoat", "repeat", "customPromptVisible"}));
  // A player error offers a link that reports it by e-mail.
  EXPECT_NE(html.find("a.href='mailto:"), std::string::npos);
  EXPECT_FALSE(WriteYouTubePlayerPage(dir.File("none.htm"), "no markup here"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.htm")));
}

TEST(RegistryTextImport, HeadersAndMerging) {
  ScriptedSink sink;
  std::int32_t member = 0;
  EXPECT_TRUE(IsPositionHeader("***** #3 Text (Pos=17)", member));
  EXPECT_EQ(member, 17);
  EXPECT_FALSE(IsPositionHeader("***** #3 Text (Pos=x)", member));
  EXPECT_FALSE(IsPositionHeader("#3 Text (Pos=17)", member));
  EXPECT_TRUE(IsNamedHeader("***** #3 Transl (Pos=17)", "Transl"));
  const struct {
    const char *oldText, *newText, *merged;
  } cases[] = {{"cat / dog", "dog / mouse", "cat / dog / mouse"}, {"house", "house boat", "house boat"}};
  for (const auto& c : cases) {
    std::string n = c.newText;
    MergeTranslations("text", c.oldText, n);
    EXPECT_EQ(n, c.merged);
  }
}
