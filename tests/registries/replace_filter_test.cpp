// Replace filters: reading a filter file, passing texts through it, filtering registry members.
#include <filesystem>

#include "registries/replace_filter.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFilterTest : public RegistryTest {
protected:
  bool Load(const std::string& text) {
    const std::string file = (dir.path() / "filter.flt").string();
    WriteText(file, text);
    return LoadReplaceFilter(file);
  }
  std::string Apply(std::string text, bool cutToEnd = false) {
    std::string comment;
    ApplyReplaceFilter(text, cutToEnd, comment);
    return text;
  }
};

}  // namespace

TEST_F(ReplaceFilterTest, FileSectionsAndEntries) {
  ASSERT_TRUE(Load("[Replace]\r\ncolour color\r\n'grey cat' 'gray cat'\r\nA B\r\nB C\r\n"
                   "[cut] junk\r\n#13 COMMENT\r\n[DELIMITERS]\r\n{{ }}\r\n<< >> comment\r\n"
                   "[OPTIONS]\r\n  full reverse\r\nReverse\r\n[EXCLUDE]\r\nskip this line\r\n"));
  const TReplaceFilter& f = ReplaceFilter();
  ASSERT_EQ(f.ReplaceList.size(), 5u);
  EXPECT_EQ(f.ReplaceList[1].Find, "gray cat");  // REVERSE exchanges the two texts
  EXPECT_EQ(f.ReplaceList[1].Replacement, "grey cat");
  EXPECT_EQ(f.ReplaceList[4].Find, "");  // "#13", a cut: REVERSE exchanges its texts too
  EXPECT_EQ(f.ReplaceList[4].Replacement, "\r");
  EXPECT_TRUE(f.ReplaceList[4].Comment);
  ASSERT_EQ(f.DelimiterList.size(), 2u);
  EXPECT_TRUE(f.DelimiterList[1].Comment);
  EXPECT_EQ(f.ExcludeList, std::vector<std::string>{"skip this line"});
  EXPECT_TRUE(f.Reverse);  // the first line of options counts as FULL only, the second as REVERSE
  // "A B" then "B C": the second undoes nothing the first did.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Warning! Futile conversion\r\nA->B->C\r\nLines: 3 and 4"});

  // Reversed, a cut has nothing left to find: the text keeps what the cut would take out.
  ASSERT_TRUE(Load("[OPTIONS]\r\nREVERSE\r\n[REPLACE]\r\ncolour color\r\n[CUT]\r\njunk\r\n"));
  EXPECT_EQ(Apply("the color of junk"), "the colour of junk");

  // A reversed replacement of 25 characters is found by its first 20.
  sink.Clear();
  ASSERT_TRUE(Load("[OPTIONS]\r\nREVERSE\r\n[REPLACE]\r\nx abcdefghijklmnopqrstuvwxy\r\n"));
  EXPECT_EQ(ReplaceFilter().ReplaceList[0].Find, "abcdefghijklmnopqrst");
  // The next load starts without REVERSE.
  ASSERT_TRUE(Load("[REPLACE]\r\nx y\r\n"));
  EXPECT_FALSE(ReplaceFilter().Reverse);
  // Nor does it go on in the section the last file ended in: lines before the first section line mean
  // the same whatever was loaded before.
  ASSERT_TRUE(Load("p q\r\n[REPLACE]\r\nr s\r\n"));
  ASSERT_EQ(ReplaceFilter().ReplaceList.size(), 1u);
  EXPECT_EQ(ReplaceFilter().ReplaceList[0].Find, "r");

  std::string many = "[REPLACE]\r\n";
  for (int i = 0; i < 135; ++i) many += "a" + std::to_string(i) + " b\r\n";
  sink.Clear();
  ASSERT_TRUE(Load(many));
  EXPECT_EQ(ReplaceFilter().ReplaceList.size(), 130u);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Too many filter strings\r\n(max=130)"});
  sink.Clear();
  EXPECT_FALSE(LoadReplaceFilter((dir.path() / "none.flt").string()));
  EXPECT_EQ(sink.Last().rfind("Cannot load filter\r\n", 0), 0u);
}

TEST_F(ReplaceFilterTest, CutsReplacementsAndComments) {
  ASSERT_TRUE(Load("[DELIMITERS]\r\n[del] [/del]\r\n(( )) COMMENT\r\n[REPLACE]\r\ncat dog\r\naa a\r\nb bb\r\n"
                   "[CUT]\r\nNOTE: COMMENT\r\n"));
  struct Case {
    const char* text;
    bool cutToEnd;
    const char* result;
    const char* comment;
  } cases[] = {
      {"a [DEL]secret[/Del] cat and cat", false, "a  dog and dog", ""},
      {"| keep [del]open to the end", false, "| keep [del]open to the end", ""},  // nothing cut, nothing trimmed
      {"| keep [del]open to the end", true, "keep", ""},
      // Every occurrence in the text as it stood is replaced once; what a replacement put in is not
      // searched again, so a replacement holding the text found neither loops nor leaves a later one.
      {"aaaa", false, "aa", ""},
      {"b and b", false, "bb and bb", ""},
      {"see ((one)) and ((two))", false, "see ((one)) and ((two))", "one | two"},
      {"NOTE: cat", false, "dog", "NOTE:"},
      {"nothing here", false, "nothing here", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text, comment;
    const bool changed = ApplyReplaceFilter(text, c.cutToEnd, comment);
    EXPECT_EQ(text, c.result) << c.text;
    EXPECT_EQ(comment, c.comment) << c.text;
    EXPECT_EQ(changed, std::string(c.text) != c.result) << c.text;
  }
  // Texts far beyond 255 characters are filtered to their end.
  const std::string longText = std::string(400, 'x') + " cat";
  EXPECT_EQ(Apply(longText), std::string(400, 'x') + " dog");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ReplaceFilterTest, RegistryMembersAreFilteredAndCommentsTagged) {
  TTextRegistry r;
  const std::int32_t p = r.AddWideItem("The colour of ((sky))", 5);
  const std::int32_t q = r.AddWideItem("unchanged", 5);
  ASSERT_TRUE(Load("[DELIMITERS]\r\n(( )) COMMENT\r\n[REPLACE]\r\ncolour color\r\n"));
  std::int32_t counter = 0;
  ReplaceFilter().KindCode = "T1";
  EXPECT_TRUE(r.FilterRegistryMember(p, 5, counter));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Text(r, p), "The color of ((sky))");
  EXPECT_EQ(link.comments[5], "<T1>sky</T1>");
  EXPECT_EQ(ReplaceFilter().KindCode, "");
  EXPECT_FALSE(r.FilterRegistryMember(q, 5, counter));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Text(r, q), "unchanged");
  // Without an element nothing goes to a comment.
  ReplaceFilter().KindCode = "C";
  const std::int32_t s = r.AddWideItem("((a)) colour", 6);
  EXPECT_TRUE(r.FilterRegistryMember(s, 0, counter));
  EXPECT_EQ(link.comments.count(6), 0u);
  // A text of several lines and more than a list row's 180 characters is filtered whole.
  const std::string tail(300, 'x');
  const std::int32_t longText = r.AddWideItem("colour line\r\nsecond line " + tail, 0);
  EXPECT_TRUE(r.FilterRegistryMember(longText, 0, counter));
  EXPECT_EQ(Text(r, longText), "color line\r\nsecond line " + tail);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}
