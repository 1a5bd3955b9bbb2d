// What the HTML editor lets into a page: the script filter of pasted markup, link addresses, font sizes.
#include <gtest/gtest.h>

#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"

namespace {

// The accepted rows weigh as much as the refused ones. A ">" inside a quoted alt, the words
// "onion" and "ontology" in the text and an "&amp;" in an address all look like trouble to a plain
// search, so the filter has to tell tags, attribute names and values apart.
TEST(HtmlEditingRules, PastedMarkupThatCouldRunIsRecognisedHoweverWritten) {
  struct Case {
    const char* html;
    bool free;
  };
  // The refused rows disguise the same few things by case, by line breaks around "=", and by
  // blanks or a tab inside the scheme. In "&#106;avascript:" the reference stands for "j", so
  // references have to be decoded before the scheme is compared.
  const Case cases[] = {
      {"plain words", true},
      {"<p class=cloze>a <b>b</b> <a href=\"https://example.org/?a=1&amp;b=2\">c</a></p>", true},
      {"<img src='pic.png' alt=\"x > y\" width=3>", true},
      {"<span style=\"color: red\">onion</span> ontology", true},
      {"<SCRIPT>alert(1)</SCRIPT>", false},
      {"<p>x</p><script src=a.js></script>", false},
      {"<img src=x OnError=alert(1)>", false},
      {"<img src=x\nonerror\n=\nalert(1)>", false},
      {"<a href=\"JavaScript:alert(1)\">x</a>", false},
      {"<a href=' java\tscript:alert(1)'>x</a>", false},
      {"<a href=&#106;avascript:alert(1)>x</a>", false},
      {"<a href=vbscript:x>x</a>", false},
      {"<iframe src=\"https://example.org\"></iframe>", false},
      {"<object data=x></object>", false},
      {"<embed src=x>", false},
      {"<meta http-equiv=refresh content=\"0;url=https://example.org\">", false},
      {"<base href=\"file:///etc/\">", false},
      {"<div style=\"width: expression(alert(1))\">x</div>", false},
      {"<b title=\"<script>\">x</b>", true},  // inside a quoted value it is only text
  };
  // The markup is streamed into the message because a failing row would otherwise show only this
  // shared line.
  for (const Case& c : cases) EXPECT_EQ(IsScriptFree(c.html), c.free) << c.html;
}

TEST(HtmlEditingRules, LinkAddressesAndFontSizes) {
  // Besides web and mail addresses, a file, a page with an anchor and the element marker pass,
  // though the last two have no scheme.
  for (const char* ok : {"https://example.org/", "http://a.b/c?d=1", "mailto:a@b.c", "KorvantisElementNo=(12)",
                         "file:///home/u/a.htm", "page.htm#top"})
    EXPECT_TRUE(IsSafeLinkAddress(ok)) << ok;
  // An address of blanks alone is refused like an empty one. Case, a leading blank or a line break
  // inside "java\nscript" must not hide the scheme.
  for (const char* bad : {"", "   ", "javascript:alert(1)", " JAVASCRIPT:x", "java\nscript:x", "data:text/html,x",
                          "vbscript:x"})
    EXPECT_FALSE(IsSafeLinkAddress(bad)) << bad;
  // Pairs of input and result: everything below 1 becomes 1 and everything above 7 becomes 7,
  // while the limits themselves pass unchanged.
  const int sizes[][2] = {{-5, 1}, {0, 1}, {1, 1}, {4, 4}, {7, 7}, {8, 7}, {100, 7}};
  for (const auto& s : sizes) EXPECT_EQ(ClampFontSize(s[0]), s[1]) << s[0];
}

}  // namespace

namespace {

TEST(HtmlEditingRules, CaseChangeAltersTextNeverMarkup) {
  struct Case {
    const char* html;
    // 0 gives upper case, 1 lower case, and 2 lower case with only the first letter of the text
    // raised, so "tWO wORDS" becomes "Two words".
    int mode;
    const char* expected;
  };
  // Tags, comments, attribute values and entity names must come out byte for byte: "&NBSP;" is no
  // entity, and a changed "Page.htm" can name another file. With mode 2 the first letter is looked
  // for past the markup, so "<!-- Note -->ab" raises the "a" and not the comment.
  const Case cases[] = {
      {"two Words", 0, "TWO WORDS"},
      {"TWO WORDS", 1, "two words"},
      {"tWO wORDS", 2, "Two words"},
      {"<b class=Key>x</b> &amp; <a href=\"Page.htm\">y&nbsp;z</a>", 0,
       "<b class=Key>X</b> &amp; <a href=\"Page.htm\">Y&nbsp;Z</a>"},
      {"<I>ABC</I> &Eacute;", 1, "<I>abc</I> &Eacute;"},
      {"<span title='a > b'>AB</span>", 1, "<span title='a > b'>ab</span>"},
      {"<!-- Note -->ab", 2, "<!-- Note -->Ab"},
      {"\xC3\xA9t\xC3\xA9", 0, "\xC3\xA9T\xC3\xA9"},  // letters beyond a-z stay
      {"a & b", 0, "A & B"},                          // a lone ampersand is text
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeCaseOfHTML(c.html, c.mode), c.expected) << c.html << " " << c.mode;
}

TEST(HtmlEditingRules, StyleClassesAndLinksAreBuiltSafely) {
  // Inner FONT tags stay in place but get "zzz" added to their name, opening and closing alike.
  // Browsers do not know such an element and ignore its color, so the class of the new span
  // decides the look.
  EXPECT_EQ(StyleClassMarkup("<FONT color=red>x</Font> y", "Cloze"),
            "<span class=Cloze><FONTzzz color=red>x</Fontzzz> y</span>");
  // The class is written without quotes, so a blank in it would end the value and turn the rest,
  // such as "onclick=", into an attribute of its own. Such a name yields an empty string instead
  // of markup.
  EXPECT_EQ(StyleClassMarkup("x", "a b"), "");
  EXPECT_EQ(StyleClassMarkup("x", "x onclick=alert(1)"), "");
  // Address and text are both escaped. Without "&quot;" the quote before the 2 would close the
  // href early, and "<me>" would become a tag.
  EXPECT_EQ(LinkMarkup("https://example.org/?a=1&b=\"2\"", "<me>"),
            "<a href=\"https://example.org/?a=1&amp;b=&quot;2&quot;\">&lt;me&gt;</a>");
  // A refused address gives an empty string, not the bare text.
  EXPECT_EQ(LinkMarkup("javascript:alert(1)", "x"), "");
  EXPECT_EQ(LinkMarkup("KorvantisElementNo=(7)", "seven"), "<a href=\"KorvantisElementNo=(7)\">seven</a>");
}

TEST(HtmlEditingRules, SearchHighlightsLeaveHoweverTheEngineWroteThem) {
  struct Case {
    const char* html;
    const char* expected;
  };
  // The class name is compared whole and without regard to case, so "SearchHighlightX" keeps its
  // span. A removed highlight takes its closing tag and the end comment along but leaves inner
  // markup such as "<b>"; when unclosed, only the opening tag goes.
  const Case cases[] = {
      {"a <SPAN class=SearchHighlight>hit</span><!--EndHighlight--> b", "a hit b"},
      {"<span class=\"SearchHighlight\">one</span><!--EndHighlight--> and "
       "<span class='searchhighlight'><b>two</b></span><!--EndHighlight-->",
       "one and <b>two</b>"},
      {"<span class=\"Other\">keep</span>", "<span class=\"Other\">keep</span>"},
      {"<span class=\"SearchHighlightX\">keep</span>", "<span class=\"SearchHighlightX\">keep</span>"},
      {"<span class=SearchHighlight>unclosed", "unclosed"},
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    // A row has highlights exactly when its expected text differs from its input. The std::string
    // makes this compare characters instead of pointers, and the question comes before the
    // removal, which edits html in place.
    EXPECT_EQ(HasSearchHighlights(html), std::string(c.html) != c.expected) << c.html;
    RemoveSearchHighlights(html);
    EXPECT_EQ(html, c.expected);
  }
}

TEST(HtmlEditingRules, PlainTextMarkersOfShortPages) {
  EXPECT_EQ(MarkTextMarkers("H<SUB>2</SUB>O x<sup>2</sup>", "/c"), "H[sub]2[/sub]O x[sup]2[/sup]");
  EXPECT_EQ(MarkTextMarkers("<img src=\"file:///c/elements/1/a.png\"> <IMG alt='b' SRC='/c/pics/b.jpg'>", "/c/"),
            "[img 1/a.png] [img pics/b.jpg]");
  EXPECT_EQ(MarkTextMarkers("<img src=http://example.org/p.png>", "/c"), "[img http://example.org/p.png]");
  // The two conversions are not exact inverses: 10 points give size 3, and size 3 gives back 9
  // points.
  EXPECT_EQ(PointsToFontSize(10), 3);
  EXPECT_EQ(FontSizeToPoints(3), 9);
  // Points beyond the scale end at its limits, 2 at size 1 and 72 at size 7.
  EXPECT_EQ(PointsToFontSize(2), 1);
  EXPECT_EQ(PointsToFontSize(72), 7);
}

}  // namespace

TEST(HtmlEditingRules, ReferenceBlocksLeaveThePageHoweverTheEngineWroteThem) {
  struct Case {
    // The page without its block, and the block's content without the "#Korvantis Reference:"
    // label line.
    std::string page, rest, reference;
  } cases[] = {
      // As the reference registry writes it.
      {"<p>Text</p><br><br><hr Korvantis><KorvantisReference><FONT size=\"1\">#Korvantis Reference:</FONT>"
       "<br><FONT class=reference>#Title: T</FONT></KorvantisReference></BODY>",
       "<p>Text</p></BODY>", "<FONT class=reference>#Title: T</FONT>"},
      // As the engine serializes it.
      {"<p>Text</p><br>\n<br><hr korvantis=\"\"><korvantisreference><font class=\"reference\">#Title: T</font>"
       "</korvantisreference>",
       "<p>Text</p>", "<font class=\"reference\">#Title: T</font>"},
      // What the user wrote after the block is the page's own.
      {"<p>a</p><br><br><hr korvantis=\"\"><korvantisreference><font>#Korvantis Reference:</font><br>#Date: 2001"
       "</korvantisreference><p>typed below</p>",
       "<p>a</p><p>typed below</p>", "#Date: 2001"},
      // Breaks of the page before a block without its rule stay.
      {"<p>a</p><br><KORVANTISREFERENCE>#Date: 2001</KORVANTISREFERENCE>", "<p>a</p><br>", "#Date: 2001"},
      // A block without its closing marker runs to the end of the text.
      {"<p>a</p><korvantisreference>#Date: 2001", "<p>a</p>", "#Date: 2001"},
      {"<p>no block</p>", "<p>no block</p>", ""},
  };
  for (const Case& c : cases) {
    std::string html = c.page, reference;
    // The page is input and output at once, so the split must not overwrite it before it has read
    // what it needs.
    SplitHTMLReference(html, reference, html);
    EXPECT_EQ(html, c.rest) << c.page;
    EXPECT_EQ(reference, c.reference) << c.page;
  }
  // The element's text without its block, whichever form the page wrote it in.
  std::string rest;
  // The general function gets the engine's form, where a line break stands between the two "<br>",
  // and must take these and the rule away as well.
  RemoveReference(cases[1].page, rest);
  EXPECT_EQ(rest, "<p>Text</p>");
}

namespace {

TEST(HtmlEditingRules, TypedWebAddressesGetASchemeOnlyWhereTheyHaveNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.org/a", "http://example.org/a"},
      {"  https://example.org ", "https://example.org"},  // https stays
      {"HTTP://Example.org", "HTTP://Example.org"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"localhost:8080/page", "http://localhost:8080/page"},
      {"ftp://files.example.org", "ftp://files.example.org"},
      {"   ", ""},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(WebLinkAddress(typed), expected) << typed;
  // A script address keeps its scheme, so the link rules still refuse it.
  EXPECT_EQ(LinkMarkup(WebLinkAddress("javascript:alert(1)"), "x"), "");
}

}  // namespace

TEST(HtmlEditingRules, PlainTextShowsAsTextWithItsLines) {
  // "\r\n" counts as one line end, just like a lone "\n", so each gives a single "<br>". The
  // inserted breaks must not be escaped along with the "<" of the text.
  EXPECT_EQ(PlainTextToHTML("a < b & c\r\n<script>x</script>\nend"),
            "a &lt; b &amp; c<br>&lt;script&gt;x&lt;/script&gt;<br>end");
  EXPECT_EQ(PlainTextToHTML(""), "");
}
