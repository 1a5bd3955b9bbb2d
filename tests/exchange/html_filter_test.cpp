// The HTML filter's letters and the table filter, on small pages.
#include <gtest/gtest.h>

#include "exchange/html_filter.h"
#include "foundation/system_info.h"
#include "support/recording_system_ui.h"
#include "support/scripted_sink.h"

namespace {

std::string Filtered(const std::string& letters, const std::string& html) {
  HTMLFilterOptions() = letters;
  std::string result;
  FilterHTML(html, result);
  return result;
}

}  // namespace

TEST(HTMLFilter, TheLettersAndTheirRules) {
  ScriptedSink sink;
  const struct {
    const char* letters;
    const char* html;
    const char* expected;
  } cases[] = {
      // Default letters: paragraphs become breaks, scripts go with their content, fonts stay.
      {"tofPCYBSIux", "<body><p>one</p><p>two</p><script>alert(1)</script><font color=red>x</font></body>",
       "<body><br>one<br>two<font color=red>x</font></body>"},
      {"FU", "<font color=red>x</font>", "<zzzFont color=red>x</zzzFont>"},
      {"S", "<a onclick=\"go()\">onclick=here</a>", "<a \"go()\">onclick=here</a>"},
      // A '>' in a quoted value does not end the tag: the script attribute after it goes too.
      {"S", "<a title=\"a>b\" onclick=\"go()\">t</a>", "<a title=\"a>b\" \"go()\">t</a>"},
      {"C", "a<!-- note -->b<!-- open", "ab<!-- open"},
      {"Y", "<p style=\"MARGIN-LEFT: 5px\" class=x>t</p>", "<p LEFT: 5px\" class=x>t</p>"},
      {"P", "<h2 class=big>Title</h2>text", "<p><b>Title</b><br>text"},
      {"T", "<table><tr><td>a</td></tr></table>", "a"},
      {"B", "<form>f<input type=text><button>b</button></form>", "f"},
      {"I", "x<iframe src=a></iframe>y", "xy"},
      {"S", "", "HTML code"},
      // Only the end of a paragraph goes; a "</p>" without its paragraph stays.
      {"P", "x</p><p>a</p>", "x</p><br>a"},
      // After the elements only the opening tags left go: closing tags without their element stay.
      {"SBI", "x</script></object></frame></select></option></button></textarea>y",
       "x</script></object></frame></select></option></button></textarea>y"},
      {"S", "a<script src=x>b<object data=y>c", "abc"},
      // "<H", a digit and any rest is a heading.
      {"P", "<h3x class=a>T</h3>", "<p><b>T</b><br>"},
      // The double blank left where a tag went becomes one.
      {"S", "a <script>x</script> b", "a b"},
      {"F", "one <font color=red> two", "one two"},
      // A style attribute loses its name, so none of it applies, and its layout properties lose their
      // names; with undo both are marked instead, so that removing every "zzz" gives it back.
      {"Y", "<p style=\"MARGIN-LEFT: 5px; COLOR: red; LINE-HEIGHT: 2\">t</p>", "<p LEFT: 5px; COLOR: red; HEIGHT: 2\">t</p>"},
      {"YF", "<span STYLE=\"font-size: 9pt; display: none\">t</span>", "<span size: 9pt;  none\">t</span>"},
      {"YU", "<p style=\"MARGIN-LEFT: 5px; COLOR: red\">t</p>", "<p zzzstyle=\"zzzMARGIN-LEFT: 5px; COLOR: red\">t</p>"},
      {"YFU", "<span style=\"font-size: 9pt; display: none\">t</span>",
       "<span zzzstyle=\"zzzfont-size: 9pt; zzzdisplay: none\">t</span>"},
      // Font styles inside a span stop applying too, not only the span's own, with or without undo.
      {"F", "<span><b style=\"FONT-WEIGHT: bold\">x</b></span>", "<span><b zzzstyle=\"FONT-WEIGHT: bold\">x</b></span>"},
      {"F", "<SPAN style=\"FONT-SIZE: 20pt\"><span style=\"font-family: x\">a</span></SPAN><span style=\"FONT-SIZE: 9pt\">",
       "<SPAN zzzstyle=\"FONT-SIZE: 20pt\"><span zzzstyle=\"font-family: x\">a</span></SPAN><span zzzstyle=\"FONT-SIZE: 9pt\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(Filtered(c.letters, c.html), c.expected) << c.letters << " " << c.html;
}

// A forwarded mail's header: the first dash form without its "Subject:" gives way to the second form.
TEST(HTMLFilter, AMailHeaderOfEitherDashFormIsFormatted) {
  ScriptedSink sink;
  const std::string second =
      "<br>----- Original Message -----<br>From: \"Ann\" &lt;<A href=\"mailto:a@x\">a@x</A>&gt;<br>Subject: Hi<br>body";
  const std::string formatted =
      "<FONT size=1 style=\"BACKGROUND-COLOR: #ffff80\">From: Ann [mailto:<A href=mailto:a@x>a@x</A>];<br>"
      "<b>Subject:</b><FONT style=\"BACKGROUND-COLOR: #0000ff\" color=#ffffff size=2><STRONG> Hi</FONT></FONT></STRONG><hr>"
      "<br>body";
  EXPECT_EQ(Filtered("E", second), "<br>" + formatted);
  EXPECT_EQ(Filtered("E", second + "<br>-----Original Message----- cut short"),
            "<br>" + formatted + "<br>-----Original Message----- cut short");
}

TEST(HTMLFilter, TheReferenceBlockIsNeverChanged) {
  ScriptedSink sink;
  const std::string block = "<KorvantisReference><font>#Title: <p>x</p><script>s</script></font>";
  // The leading "<p>" goes, so its "</p>" has no paragraph and stays.
  EXPECT_EQ(Filtered("FPSC", "<p>a</p>" + block), "a</p>" + block + "</KorvantisReference>");
}

TEST(HTMLFilter, TablesBecomeBulletedLists) {
  ScriptedSink sink;
  const std::string table =
      "<table><tr><th>Name</th><th> </th></tr><tr><td>Ann <b>B</b></td><td><a href=\"x\">link</a></td></tr>"
      "<tr></tr></table>";
  TableHeaderRow = false;
  TableColumnBullets = false;
  std::string html = "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>";
  BulletizeTables(html);
  EXPECT_EQ(html,
            "<ul><li>a <span class=tablelabel>|</span> b <span class=tablelabel>|</span> <li>c <span "
            "class=tablelabel>|</span> d <span class=tablelabel>|</span> </ul>");
  TableHeaderRow = true;
  html = table;
  BulletizeTables(html);
  EXPECT_EQ(html, "<ul><li>Ann B <span class=tablelabel>|[Name]</span> <a href=\"x\">link</a> <span "
                  "class=tablelabel>|</span> </ul>");
  TableColumnBullets = true;
  html = "<table><tr><td>h</td></tr><tr><td>v</td></tr>";  // no closing tag: to the end
  BulletizeTables(html);
  EXPECT_EQ(html, "<ul><li><ul><LI>v <span class=tablelabel>|[h]</span> </ul></ul>");
  TableHeaderRow = TableColumnBullets = false;

  sink.AnswerChecks("tOfPCYBSIux");
  sink.AnswerChecks("");  // the table options cancelled
  EXPECT_FALSE(SelectHTMLFilterOptions());
}

// Every data cell of a row comes first, then its header cells, wherever they stand in the row.
TEST(HTMLFilter, HeaderCellsOfARowFollowItsDataCells) {
  ScriptedSink sink;
  TableHeaderRow = TableColumnBullets = false;
  const struct {
    const char *row, *cells;
  } cases[] = {
      {"<tr><th>Born</th><td>1879</td></tr>", "1879|Born|"},
      {"<tr><td>a</td><th>b</th><td>c</td></tr>", "a|c|b|"},
      {"<TR><TH>x</TH><TH>y</TH></TR>", "x|y|"},
      {"<tr><th>Born<td>1879</td></tr>", "1879|Born|"},  // an unclosed header runs to the end of the row
      {"<tr>only text</tr>", "only text|"},
  };
  for (const auto& c : cases) {
    std::string html = std::string("<table>") + c.row + "</table>";
    BulletizeTables(html);
    std::string cells = html;
    for (const char* drop : {"<ul>", "</ul>", "<li>", " <span class=tablelabel>", "</span> "})
      for (std::size_t p; (p = cells.find(drop)) != std::string::npos;) cells.erase(p, std::string(drop).size());
    EXPECT_EQ(cells, c.cells) << c.row;
  }
  // The same through the filter's "Bulletize Tables" letter.
  EXPECT_NE(Filtered("O", "<table><tr><th>Born</th><td>1879</td></tr></table>").find("Born"), std::string::npos);
}

TEST(HTMLFilter, FiltersUnderTheHourglassAndGivesTheArrowBack) {
  ScriptedSink sink;
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  const std::string filtered = Filtered("S", "a<script>x</script>b");
  SetSystemUi(nullptr);
  EXPECT_EQ(filtered, "ab");
  ASSERT_FALSE(ui.waits.empty());
  EXPECT_TRUE(ui.waits.front());
  EXPECT_FALSE(ui.waits.back());
}
