#include <gtest/gtest.h>

#include <string>

#include "foundation/html_text.h"

#include <vector>

#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "support/scripted_sink.h"

namespace {

std::string PlainText(const std::string& html, int mode = 0) {
  std::string text;
  HTMLToPlainText(html, mode, text);
  return text;
}

TEST(HtmlText, HTMLToPlainText) {
  struct Case {
    std::string html, text;
  };
  const Case cases[] = {
      {"a<br>b", "a\r\nb"},
      {"x &amp;lt; y", "x &lt; y"},                       // the ampersand is decoded once only
      {"x &bogus; y", "x y"},                              // unknown entities are dropped
      {"<P align=center>one<P>two", "one\r\ntwo"},         // a tag with attributes is just removed
      {"<html><body>\r\n\r\n\r\n\r\n\r\n\r\nend</body></html>", "end"},
      {"a\r\n\r\n\r\n\r\n\r\n\r\n\r\nb", "a\r\nb"},        // two passes over runs of three line breaks
      {"&lt;b&gt; &quot;q&quot; &apos;s&apos;&nbsp;&copy;&euro;", "<b> \"q\" 's' ©€"},
      {"&#65;&#x42;&#X43;&#$44;&#0x45;", "ABCDE"},
      {"<B>bold</B> and <i>italic</i>", "bold and italic"},
      // What the page hides is no text (a hidden help popup would title every pasted page); a class of
      // that name hides nothing without its stylesheet.
      {"<div hidden><div>popup</div>more</div>shown", "shown"},
      {"<p aria-hidden=\"true\">icon</p><p class=\"hidden\">b</p>", "b"},
      {"<span style=\"DISPLAY: None\">a</span>b<input type=hidden>c<br/>d", "bcd"},
      {"<div style=\"visibility:hidden\">x</div>y", "y"},
      // Scripts and styles are code, never text.
      {"a<script type=text/javascript>var s = '<b>';</script>b<style>p{}</style>c", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainText(c.html), c.text) << c.html;
    EXPECT_EQ(PlainText(c.html, 1), c.text) << c.html;
  }
  std::string same = "a<br>b";
  HTMLToUTF8Text(same, same);  // the output may be the input
  EXPECT_EQ(same, "a\r\nb");
}

class TCursorUi : public ISystemUi {
 public:
  void SetWaitCursor(bool wait) override { waits.push_back(wait); }
  std::vector<bool> waits;
};

// The hourglass shows while a text converts, and the arrow comes back after it.
TEST(HtmlText, ConversionShowsTheHourglassAndRestoresTheArrow) {
  TCursorUi ui;
  SetSystemUi(&ui);
  EXPECT_EQ(PlainText("a<br>b"), "a\r\nb");
  EXPECT_EQ(ui.waits, (std::vector<bool>{true, false}));
  SetSystemUi(nullptr);
}

TEST(HtmlText, NumericReferences) {
  struct Case {
    std::string text, result;
  };
  const Case cases[] = {
      {"&#65;&#x42;", "AB"},
      {"&#8364; &#128512;", "€ 😀"},
      {"&#55296;x", "\uFFFDx"},          // a surrogate is no character
      {"&#1114112;x", "\uFFFDx"},        // beyond U+10FFFF
      {"&#99999999999;x", "\uFFFDx"},    // does not fit
      {"&#12a;x", "\uFFFDx"},            // bad digits
      {"&#0;x", "\uFFFDx"},
      {"&#;x", "\uFFFDx"},
      {"AT&#T and more", "AT&#T and more"},  // no ';' follows: nothing to decode, nothing lost
  };
  for (const Case& c : cases) {
    std::string result;
    DecodeNumericEntities(c.text, false, result);
    EXPECT_EQ(result, c.result) << c.text;
  }
}

TEST(HtmlText, EntitiesOutward) {
  std::string text;
  WideToNumericEntities("café 😀 <x>", text);
  EXPECT_EQ(text, "caf&#233; &#128512; <x>");

  WideToHTMLText("\r\n<p><b>\r\nHello é</b></p>\r\n", text);
  EXPECT_EQ(text, "Hello &#233;");
  WideToHTMLText("<p unclosed", text);
  EXPECT_EQ(text, "");

  EXPECT_TRUE(HasHTMLMarkup("a < b"));
  EXPECT_TRUE(HasHTMLMarkup("x&nbsp;y"));
  EXPECT_TRUE(HasHTMLMarkup("&#65;"));
  EXPECT_FALSE(HasHTMLMarkup("plain & simple; text"));
}

TEST(HtmlReference, PlainTextForm) {
  std::string reference = "old", rest;
  SplitReference("Body text\r\n\r\n#Korvantis Reference:\r\n#Title: A title\r\n", reference, rest);
  EXPECT_EQ(reference, "#Title: A title");
  EXPECT_EQ(rest, "Body text");

  // Without the marker, a short text comes back whole as both.
  SplitReference("Just text \r\n", reference, rest);
  EXPECT_EQ(reference, "Just text");
  EXPECT_EQ(rest, "Just text");

  // 1440 characters or more after the marker: no reference is taken.
  const std::string longText = "x\r\n#Korvantis Reference:" + std::string(1440, 'y');
  reference = "kept";
  SplitReference(longText, reference, rest);
  EXPECT_EQ(reference, "kept");
  EXPECT_EQ(rest, longText);

  RemoveReference("Body\n#Korvantis Reference:\n#Author: Me", rest);
  EXPECT_EQ(rest, "Body");
}

TEST(HtmlReference, HtmlForm) {
  const std::string html =
      "<P>Body</P><hr Korvantis><KorvantisReference></font><br>#Korvantis Reference:<br>#Title: T<br>"
      "#Link: http://x<br></KorvantisReference>";
  std::string reference, rest;
  SplitReference(html, reference, rest);
  EXPECT_EQ(reference, "#Title: T<br>#Link: http://x");
  EXPECT_EQ(rest, "<P>Body</P>");

  // A block without the marker line is only taken out of the text.
  SplitReference("a<KorvantisReference>b</KORVANTISREFERENCE>c", reference, rest);
  EXPECT_EQ(reference, "b");
  EXPECT_EQ(rest, "ac");
}

TEST(HtmlMarkup, BodyAndEditingFlags) {
  std::string html = "<HTML><BODY>x</body></HTML>";
  InsertBeforeBodyEnd(html, "<p>end</p>");
  EXPECT_EQ(html, "<HTML><BODY>x<p>end</p></BODY></HTML>");
  html = "<html>x</html>";
  InsertBeforeBodyEnd(html, "!");
  EXPECT_EQ(html, "<html>x!</HTML>");
  html = "x";
  InsertBeforeBodyEnd(html, "!");
  EXPECT_EQ(html, "x!");

  html = "<BODY contentEditable=true style=\"DIRECTION: rtl\" id=1>text";
  EXPECT_TRUE(RemoveBodyEditableFlag(html));
  EXPECT_EQ(html, "<BODY style=\"DIRECTION: rtl\">text");
  html = "<body CONTENTEDITABLE=false bgcolor=red>text";
  EXPECT_TRUE(RemoveBodyEditableFlag(html));
  EXPECT_EQ(html, "<BODY>text");
  html = "<BODY>text";
  EXPECT_FALSE(RemoveBodyEditableFlag(html));
}

TEST(HtmlMarkup, FontMarkupToClasses) {
  std::string html =
      "<FONT style=\"BACKGROUND-COLOR: #7be1e1\">e</FONT><font color=#800000>c</font>"
      "<FONT face=Arial size=2 style=\"BACKGROUND-COLOR: #ffff00\">z</FONT>"
      "<SPAN style=\"BACKGROUND-COLOR: #86c2ff\">r</SPAN>";
  EXPECT_TRUE(FontMarkupToClasses(html));
  EXPECT_EQ(html,
            "<FONT class=extract>e</FONT><FONT class=clozed>c</font><FONT face=Arial size=2 class=cloze>z</FONT>"
            "<SPAN class=RefText>r</SPAN>");
  EXPECT_FALSE(FontMarkupToClasses(html));
}

TEST(HtmlMarkup, PeelHTMLTags) {
  std::string html =
      "<HTML><HEAD></HEAD>\r\n<BODY>\r\n<LINK rel=stylesheet href=x.css><P>Text with "
      "<FONT style=\"BACKGROUND-COLOR: #dfbdbd\">cloze</FONT></P>\r\n<P>&nbsp;</P><BR>"
      "<hr Korvantis><KorvantisReference>#Korvantis Reference:<br>#Title: T</KorvantisReference>"
      "</BODY></HTML>\r\n";
  EXPECT_TRUE(PeelHTMLTags(html));
  EXPECT_EQ(html, "Text with <FONT class=clozed>cloze</FONT></P>\r\n<P>&nbsp;");

  html = "<BODY contentEditable=true style=\"color: red\" >x";
  EXPECT_TRUE(PeelHTMLTags(html));
  EXPECT_EQ(html, "<BODY>x");

  html = "{KorvantisYouTube:abc,1} &amp; more";
  EXPECT_TRUE(PeelHTMLTags(html));
  EXPECT_EQ(html, "{KorvantisYouTube:abc,1} & more");

  html = "already clean";
  EXPECT_FALSE(PeelHTMLTags(html));
}

// The '>' that closes a tag: one inside a quoted attribute value belongs to the value.
TEST(HtmlMarkup, TagEndSkipsQuotedValues) {
  const struct {
    const char* html;
    std::size_t end;
  } cases[] = {
      {"<a href=x>", 9},
      {"<a title=\"a>b\" href=x>", 21},
      {"<a title='a>b' href=\"y\">t", 23},
      {"<a title = \"a>b\">", 16},
      {"<p class=a>b>", 10},                    // unquoted: the first '>'
      {"<p don't>", 8},                         // a quote not after '=' starts no value
      {"<a title=\"never closed>text", 22},     // an unclosed quote: the next '>'
      {"<a title=\"x\"", std::string::npos},  // no end
      {"x<b>", 3},
  };
  for (const auto& c : cases) {
    const std::string_view html(c.html);
    EXPECT_EQ(TagEnd(html, html.find('<')), c.end) << c.html;
  }
  std::string tag;
  FirstImageTag("<img alt=\"1 > 0\" src=\"p.png\">", tag);
  EXPECT_EQ(tag, "<img src=\"p.png\">");
  std::string html = "<a title=\"a>b\" href=\"x\">text", tags;
  TakeLeadingTags(html, tags);
  EXPECT_EQ(tags, "<a title=\"a>b\" href=\"x\">");
  EXPECT_EQ(html, "text");
}

TEST(HtmlMarkup, TagHelpers) {
  std::string tag;
  FirstImageTag("<p><IMG\r\n alt=x SRC=\"pic.png\" width=5>", tag);
  EXPECT_EQ(tag, "<img SRC=\"pic.png\">");
  FirstImageTag("<img alt=x width=5>", tag);
  EXPECT_EQ(tag, "<img width=5>");
  FirstImageTag("<p>no picture</p>", tag);
  EXPECT_EQ(tag, "");

  std::string html = "  <p> <b>text<i>", tags;
  TakeLeadingTags(html, tags);
  EXPECT_EQ(tags, "<p><b>");
  EXPECT_EQ(html, "text<i>");
  html = "<p";
  TakeLeadingTags(html, tags);
  EXPECT_EQ(html, "<p");
  EXPECT_EQ(tags, "");

  std::string first = "<b>Héllo</b> world", second = "<i>hÉllo there", common;
  TakeCommonPrefix(first, second, common);
  EXPECT_EQ(common, "H");  // é and É differ: only a-z fold
  first = "<b>abc</b>x", second = "ABC<i>y";
  TakeCommonPrefix(first, second, common);
  EXPECT_EQ(common, "abc");
  EXPECT_EQ(first, "x");
  EXPECT_EQ(second, "y");
}

TEST(HtmlMarkup, ExtractEmailAddress) {
  struct Case {
    std::string text, address;
  };
  const std::string tooLong = std::string(69, 'a') + "@example.org";  // 81 characters
  const Case cases[] = {
      {"From: x\r\nReply-To: <me@example.org>\r\n", "me@example.org"},
      {"write [mailto:Someone@Example.org] now", "Someone@Example.org"},
      {"<a href=\"mailto:a@b.c\">mail</a>", "a@b.c"},
      {"[MAILTO:x@y.z", "x@y.z"},
      {"Reply-To: <" + tooLong + ">", ""},
      {"no address", ""},
  };
  for (const Case& c : cases) {
    std::string address = "old";
    ExtractEmailAddress(c.text, address);
    EXPECT_EQ(address, c.address) << c.text;
  }
}

TEST(HtmlMarkup, IsYouTubeMarkup) {
  EXPECT_TRUE(IsYouTubeMarkup("<p>{KorvantisYouTube:abc,10}</p>"));
  EXPECT_FALSE(IsYouTubeMarkup("{KorvantisYouTube:abc}"));
  // Starting at the 250th character counts, even though the marker ends after it; one later does not.
  EXPECT_TRUE(IsYouTubeMarkup(std::string(240, ' ') + "{KorvantisYouTube:a,1}"));
  EXPECT_TRUE(IsYouTubeMarkup(std::string(249, ' ') + "{KorvantisYouTube:a,1}"));
  EXPECT_FALSE(IsYouTubeMarkup(std::string(250, ' ') + "{KorvantisYouTube:a,1}"));
  EXPECT_FALSE(IsYouTubeMarkup("{KorvantisYouTube:" + std::string(60, 'x') + ",}"));
  // The bounds count characters: a title in another script takes two bytes a letter.
  std::string letters;
  for (int i = 0; i < 120; ++i) letters += "\xC3\xA9";  // 120 letters, 240 bytes
  EXPECT_TRUE(IsYouTubeMarkup(letters + "{KorvantisYouTube:a,1}"));
  EXPECT_TRUE(IsYouTubeMarkup("{KorvantisYouTube:" + letters.substr(0, 60) + ",1}"));  // 33 letters to "}"
  EXPECT_TRUE(IsYouTubeMarkup(letters + letters + "{KorvantisYouTube:a,1}"));  // starts at letter 241
  EXPECT_FALSE(IsYouTubeMarkup(letters + letters + letters.substr(0, 20) + "{KorvantisYouTube:a,1}"));
  EXPECT_FALSE(IsYouTubeMarkup("{KorvantisYouTube:" + letters.substr(0, 100) + ",1}"));
}

// The conversion's steps: "<br>" and "<p>" (and the bare "<div>" the editing engine starts a line with)
// become line breaks, every other tag goes, runs of three line breaks become one, entities are decoded.
// The text between the tags is kept as it stands. Scripts and styles are no text.
TEST(HtmlText, PlainTextFollowsTheStepsOfTheConversion) {
  struct Case {
    const char* name;
    std::string html, text;
  };
  const Case cases[] = {
      {"line breaks and blanks of the text stay", "<p>It records the\ninterdependencies   between\r\n\tfiles.</p>",
       "It records the\ninterdependencies   between\r\n\tfiles."},
      {"a plain line break", "a\r\nb", "a\r\nb"},
      {"other block tags are removed", "<h1>Valgrind User Manual</h1><div class=\"toc\"><dl><dt>2. Using</dt></dl></div>",
       "Valgrind User Manual2. Using"},
      {"a paragraph tag with attributes", "a<p align=center>b", "ab"},
      {"the editing engine's lines", "<div>a</div><div>b</div>", "a\r\nb"},
      {"paragraph ends", "<p>commentary</p>have following form", "commentaryhave following form"},
      {"list items", "<ul>\n  <li>detailing</li>\n  <li>error reports</li>\n</ul>", "  detailing\n  error reports"},
      {"inline markup", "a <b>bold</b>\n<i>word</i>", "a bold\nword"},
      {"table cells", "<table><tr><td>Name</td><td>Size</td></tr>\n<tr><td>ninja</td><td>1</td></tr></table>",
       "NameSize\nninja1"},
      {"breaks in a row", "a<br><br><br><br>b<br/>c", "a\r\n\r\nbc"},
      {"style and script are no text, the title is",
       "<html><head><title>Underscore.js</title><style type=\"text/css\">body { font-size: 14px; }</style>"
       "<script>var a = '<p>';</script></head><body><!-- generated -->\n<p>Underscore is a library.</p>"
       "<STYLE>p { margin: 0 }</STYLE><script src=x.js></script>end</body></html>",
       "Underscore.js\n\r\nUnderscore is a library.end"},
      {"an unclosed script", "a<script>if (x < 3) b();", "a"},
      {"preformatted text", "<p>Run:</p><pre>ninja -C build\n  all    targets</pre>", "Run:ninja -C build\n  all    targets"},
      {"a quoted > in a tag", "<a title=\"x > y\" href='a>b'>link</a> text", "link text"},
      {"a < that starts no tag", "x < y and <3", "x < y and <3"},
      {"a blank entity stays", "a&nbsp;&nbsp;b", "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainText(c.html, 1), c.text) << c.name;
}

// A large page: the conversion keeps every word and drops every tag.
TEST(HtmlText, LargePage) {
  std::string html = "<html><body>";
  for (int i = 0; i < 30000; ++i)
    html += "<p class=x>Line " + std::to_string(i) + " &amp; <b>bold</b>&#233;</p>\r\n";
  html += "</body></html>";
  std::string text;
  BatchInProgress = true;
  HTMLToUTF8Text(html, text);
  BatchInProgress = false;
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_NE(text.find("Line 29999 & boldé"), std::string::npos);
  EXPECT_EQ(text.substr(0, 17), "Line 0 & boldé\r\n");
}

}  // namespace
