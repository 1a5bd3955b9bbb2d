// The clean-up of encyclopedia and help-wiki articles, on pages as browsers serialise them today and
// as the clean-up's rules expect them.
#include <gtest/gtest.h>

#include "exchange/encyclopedia_cleanup.h"
#include "exchange/html_filter.h"

namespace {

// An article as a browser of today gives it: lower-case tags, quoted attributes.
const char* const TodayArticle =
    "<div id=\"top\">site frame</div>\n"
    "<h1 class=\"firstHeading\">Photosynthesis</h1>\n"
    "<h3 id=\"siteSub\">From Wikipedia, the free encyclopedia</h3>\n"
    "<div id=\"contentSub\">(Redirected from <a href=\"/wiki/Photosynthesize\">x</a>)</div>\n"
    "<div id=\"jump-to-nav\">Jump to navigation</div>\n"
    "<p>Plants turn <a href=\"/wiki/Light\" title='Light'>light</a> into sugar."
    "<img src=\"/math/abc.png\"></p>\n"
    "<table class=\"toc\" summary=\"Contents\"><tr><td>1 Overview</td></tr></table>\n"
    "<h2><span class=\"editsection\">[edit]</span>Overview</h2>\n"
    "<script>var tracking = 1;</script>\n"
    "<p>See <a href=\"/w/index.php?title=Leaf&amp;action=edit\">leaf</a>.</p>\n"
    "<div class=\"printfooter\">Retrieved from \"https://x\"</div><div>categories</div>";

// The filter letters that HTMLFilterOptions() hands out are shared by the whole process and can be
// assigned through the call. This fixture keeps a copy from before each test and puts it back
// afterwards, so letters changed by a clean-up that fails half-way don't reach the next test.
class EncyclopediaCleanup : public ::testing::Test {
 protected:
  void SetUp() override { saved = HTMLFilterOptions(); }
  void TearDown() override { HTMLFilterOptions() = saved; }
  std::string saved;
};

}  // namespace

// Each row fixes one rule of the form the clean-up searches for. Tag names go to upper case and
// attribute names to lower case. Quotes fall away around a plain word (id=contentSub) but stay
// around a value with a space or slash and around an empty one. A double quote inside a
// single-quoted value becomes &quot;. Comments and script bodies pass through untouched, and a <
// that opens no tag, as in 3<4, stays text.
TEST(ArticleSerialisation, TagsAndSimpleValuesTakeTheRulesForm) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<div id=\"contentSub\" class='a b'>x</div>", "<DIV id=contentSub class=\"a b\">x</DIV>"},
      {"<a HREF=\"/wiki/Foo\">Foo</a>", "<A href=\"/wiki/Foo\">Foo</A>"},
      {"<br/><img src=x.png alt=\"\" />", "<BR><IMG src=x.png alt=\"\">"},
      {"<table class=\"toc\" id=toc>", "<TABLE class=toc id=toc>"},
      {"<input disabled value='say \"hi\"'>", "<INPUT disabled value=\"say &quot;hi&quot;\">"},
      {"<!-- <b>kept</b> --><script>if (a<b) x='<p>';</script>",
       "<!-- <b>kept</b> --><SCRIPT>if (a<b) x='<p>';</SCRIPT>"},
      {"a < b and 3<4", "a < b and 3<4"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseArticleHTML(c.in), c.out) << c.in;
}

// The page is normalised first because the clean-up looks for its markers in that form; the raw
// browser text spells the same tags differently.
TEST_F(EncyclopediaCleanup, ATodaysArticleLosesItsFrameAndKeepsWorkingLinks) {
  const std::string html = CleanWikipediaArticle(NormaliseArticleHTML(TodayArticle));
  // rfind with position 0 can match only at the very start, so a result of 0 means "starts with".
  // The heading's text has moved into the font tag.
  EXPECT_EQ(html.rfind("<b><font size=\"5\">Photosynthesis</font></b><p><p>", 0), 0u) << html;
  // "1 Overview" stands only in the table of contents, while the section heading reads "Overview"
  // without the number. The two can therefore be told apart: the first must go and the second must
  // stay.
  for (const char* gone : {"site frame", "From Wikipedia", "Redirected", "Jump to", "1 Overview", "[edit]",
                           "tracking", "categories", "Retrieved"})
    EXPECT_EQ(html.find(gone), std::string::npos) << gone << "\n" << html;
  EXPECT_NE(html.find("href=\"https://en.wikipedia.org/wiki/Light\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"https://en.wikipedia.org/math/abc.png\""), std::string::npos) << html;
  // The check stops after title=Leaf, so the spelling of the ampersand that follows is left open.
  EXPECT_NE(html.find("href=\"https://en.wikipedia.org/w/index.php?title=Leaf"), std::string::npos) << html;
  EXPECT_NE(html.find("Plants turn"), std::string::npos);
  EXPECT_NE(html.find("Overview"), std::string::npos);
  // The copy was taken in SetUp, before the clean-up ran, so equality here shows that the clean-up
  // itself restored the letters, ahead of TearDown.
  EXPECT_EQ(HTMLFilterOptions(), saved) << "the filter letters of the user are restored";
}

// With neither a heading nor a footer to cut at, nothing may be cut: both paragraphs survive and
// the title line is still written, with an empty title.
TEST_F(EncyclopediaCleanup, MissingMarkersKeepHeadAndTail) {
  const std::string html = CleanWikipediaArticle("<P>head text</P><P>tail text</P>");
  EXPECT_NE(html.find("head text"), std::string::npos);
  EXPECT_NE(html.find("tail text"), std::string::npos);
  EXPECT_EQ(html.rfind("<b><font size=\"5\"></font></b><p><p>", 0), 0u);
}

TEST_F(EncyclopediaCleanup, HelpWikiPagesPointAtTheHelpSite) {
  const std::string html = CleanHelpWikiArticle(NormaliseArticleHTML(
      "<h1 class=firstHeading>Topic</h1><p><a href=\"/wiki/Item\">i</a><img src=\"/images/a.png\"></p>"));
  EXPECT_NE(html.find("href=\"https://korvantis.org/wiki/Item\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"https://korvantis.org/images/a.png\""), std::string::npos) << html;
  // A video page passes through the dispatch by kind unchanged, without even the title line put in
  // front.
  EXPECT_EQ(CleanArticleByKind("<p>video</p>", pkVideo), "<p>video</p>");
}

// A video page gives its description, its channel as the author and the channel with the views as the
// comment; then it stands for its address.
TEST(ArticleTitles, AVideoPageGivesItsDetails) {
  std::string html = NormaliseArticleHTML(
      "<html><body><div class=\"watch-video-desc description\"><span>Cats at play</span></div>"
      "<div id=\"watch-channel-stats\">Kitten Channel<br>12 videos</div><div>x</div>"
      "<div id=\"watch-views-div\">1,234 views</div></body></html>");
  std::string author, comment, description;
  // html is read and then overwritten: the page goes in and its address comes out, which is why it
  // isn't const. The channel name ends at the <br>, so "12 videos" doesn't become part of the
  // author.
  ReadYouTubePageDetails(html, "https://www.youtube.com/watch?v=abcdefghijk", author, comment, description);
  EXPECT_EQ(description, "Cats at play");
  EXPECT_EQ(author, "Kitten Channel");
  EXPECT_EQ(comment.rfind("From Kitten Channel", 0), 0u) << comment;
  EXPECT_NE(comment.find(" (1,234 views)"), std::string::npos) << comment;
  EXPECT_EQ(html, "https://www.youtube.com/watch?v=abcdefghijk");
}

// The kind decides which site name is taken off, so "Any - Wikipedia" keeps its ending under
// pkOther. For videos the site name is a prefix, not a suffix.
TEST(ArticleTitles, SuffixesAndSources) {
  const struct {
    std::uint8_t kind;
    const char* in;
    const char* out;
  } cases[] = {
      {pkEncyclopedia, "Photosynthesis - Wikipedia", "Photosynthesis"},
      {pkEncyclopedia, "Photosynthesis - Wikipedia, the free encyclopedia", "Photosynthesis"},
      {pkEncyclopedia, "No suffix", "No suffix"},
      {pkVideo, "YouTube - Cats playing", "Cats playing"},
      {pkHelpWiki, "Learning - Korvantis Help", "Learning"},
      {pkHelpWiki, "Learning - ViriradurEdezi", "Learning"},
      {pkOther, "Any - Wikipedia", "Any - Wikipedia"},
  };
  for (const auto& c : cases) {
    // CleanArticleTitle edits its argument in place, so each row works on a copy.
    std::string t = c.in;
    CleanArticleTitle(t, c.kind);
    EXPECT_EQ(t, c.out) << c.in;
  }
  // "Web import" adds nothing to the site's name, and neither does an empty name, but another name
  // such as "Biology" follows it after a colon.
  EXPECT_EQ(ArticleSource(pkEncyclopedia, "Web import"), "Wikipedia");
  EXPECT_EQ(ArticleSource(pkEncyclopedia, "Biology"), "Wikipedia: Biology");
  EXPECT_EQ(ArticleSource(pkHelpWiki, ""), "Korvantis Wiki");
}

// An encyclopedia page needs both signs: the same Leaf address counts only when the title ends in
// the site's name. Edit addresses and Special: pages are refused even with that title. Help and
// video pages are recognised here with plain titles.
TEST(ArticleKinds, AddressAndTitleDecide) {
  const struct {
    const char* address;
    const char* title;
    std::uint8_t kind;
  } cases[] = {
      {"https://en.wikipedia.org/wiki/Leaf", "Leaf - Wikipedia", pkEncyclopedia},
      {"https://en.wikipedia.org/wiki/Leaf", "Leaf", pkOther},
      {"https://en.wikipedia.org/w/index.php?title=Leaf&action=edit", "Leaf - Wikipedia", pkOther},
      {"https://en.wikipedia.org/wiki/Special:Random", "Random - Wikipedia", pkOther},
      {"https://korvantis.org/wiki/Start", "Start", pkHelpWiki},
      {"https://www.youtube.com/watch?v=abcdefghijk", "Video", pkVideo},
      {"http://127.0.0.1/page.htm", "Page", pkOther},
  };
  for (const auto& c : cases) EXPECT_EQ(PageKind(c.address, c.title), c.kind) << c.address;
}
