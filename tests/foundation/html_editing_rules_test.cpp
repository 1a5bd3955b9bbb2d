// What the HTML editor lets into a page: the script filter of pasted markup, link addresses, font sizes.
#include <gtest/gtest.h>

#include "foundation/html_editing_rules.h"

namespace {

TEST(HtmlEditingRules, PastedMarkupThatCouldRunIsRecognisedHoweverWritten) {
  struct Case {
    const char* html;
    bool free;
  };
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
  for (const Case& c : cases) EXPECT_EQ(IsScriptFree(c.html), c.free) << c.html;
}

TEST(HtmlEditingRules, LinkAddressesAndFontSizes) {
  for (const char* ok : {"https://example.org/", "http://a.b/c?d=1", "mailto:a@b.c", "KorvantisElementNo=(12)",
                         "file:///home/u/a.htm", "page.htm#top"})
    EXPECT_TRUE(IsSafeLinkAddress(ok)) << ok;
  for (const char* bad : {"", "   ", "javascript:alert(1)", " JAVASCRIPT:x", "java\nscript:x", "data:text/html,x",
                          "vbscript:x"})
    EXPECT_FALSE(IsSafeLinkAddress(bad)) << bad;
  const int sizes[][2] = {{-5, 1}, {0, 1}, {1, 1}, {4, 4}, {7, 7}, {8, 7}, {100, 7}};
  for (const auto& s : sizes) EXPECT_EQ(ClampFontSize(s[0]), s[1]) << s[0];
}

}  // namespace
