// Reference labels, the reference block and the reference texts, case by case.
#include <gtest/gtest.h>

#include "element_window/references_text.h"
#include "foundation/formats.h"
#include "support/scripted_sink.h"

namespace {

// Checks how reference values are cleaned, combined, stored in a document and read back. A raw
// selection becomes a clean value, may be chained with an older one, and is then put into the
// document's reference block. Renewing works on the document text and returns a new one, so the
// tests feed each result into the next call. Reading the block back as plain lines closes the
// circle. Where the user has to choose, a scripted sink gives the answer.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search goes on one character after each hit, so overlapping occurrences would be counted
  // too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ReferencesText, LabelWordsAreCleanedOff) {
  // A leading label word goes only if it stands alone and suits the label: Byron keeps its first
  // two letters, and a Comment keeps its By. Letter case does not matter for author words, but the
  // phrase about a selected portion must start with a capital. Quotes, commas and line breaks
  // around the value go as well.
  const struct {
    const char* label;
    std::string value, cleaned;
  } cases[] = {
      {"Author", "By: John Smith,", "John Smith"},
      {"Author", "by John Smith", "John Smith"},
      {"Author", "AUTHORS: Ann Lee", "Ann Lee"},
      {"Author", "From: \"Bob\"", "Bob"},
      {"Author", "Byron Hale", "Byron Hale"},
      {"Date", "Date: May 1, 2020", "May 1, 2020"},
      {"Source", "from Nature", "Nature"},
      {"Title", "Subject: Rivers", "Rivers"},
      {"Title", "Selected portion of: Rivers", "Rivers"},
      {"Title", "selected portion of: Rivers", "selected portion of: Rivers"},
      {"Comment", "\r\n \"By the way\",", "By the way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is cleaned in place, so the test works on a copy.
    std::string v = c.value;
    ParseReferenceFields(c.label, v);
    EXPECT_EQ(v, c.cleaned);
  }
}

TEST(ReferencesText, ValueOfASelection) {
  // The time is fixed and passed in, so the row for an empty date can expect an exact text.
  const TDateTime now = EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 0, 0);
  // Breaks and paragraphs become commas, entities become characters, and runs of blanks or commas
  // shrink to one. An empty selection means the current time for a Date, but stays empty for a
  // Title.
  const struct {
    const char* label;
    std::string html, value;
  } cases[] = {
      {"Author", "By: John Smith,", "John Smith"},
      {"Author", "<b>Author: Ann</b><br>Lee", "Ann, Lee"},
      {"Source", "#Source: Nature<p>  vol. 3", "Nature, vol. 3"},
      {"Title", "A  &amp; B ,, C", "A & B, C"},
      {"Date", "", "Mar 07, 2026 - 14:05"},
      {"Title", "   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(ReferenceValueOfSelection(c.label, c.html, now), c.value);
  }
}

TEST(ReferencesText, ChainingTwoValues) {
  ScriptedSink sink;
  EXPECT_EQ(ChainReferences("Rivers", "Rivers"), "Rivers");
  // An old value of Web import gives way to the new one without a question, just as two equal
  // values do.
  EXPECT_EQ(ChainReferences("Rivers", "Web import"), "Rivers");
  EXPECT_TRUE(sink.prompts.empty());
  // The new value is the first argument. Choices 0 and 3 keep both and differ only in order; 4 and
  // -1 give an empty result.
  const struct {
    int choice;
    std::string result;
  } cases[] = {{0, "Old : New"}, {1, "New"}, {2, "Old"}, {3, "New : Old"}, {4, ""}, {-1, ""}};
  for (const auto& c : cases) {
    sink.AnswerChoice(c.choice);
    EXPECT_EQ(ChainReferences("New", "Old"), c.result) << c.choice;
  }
  EXPECT_EQ(sink.prompts.back(), "Which reference should be used?");
}

TEST(ReferencesText, ADocumentWithoutBlockGetsTheWholeBlockBeforeTheBodyEnd) {
  // The expected text is spelled out in full because the block's markup is what later calls search
  // for when they renew or extract it.
  const std::string doc = "<HTML><BODY><p>Rivers run.</p></BODY></HTML>";
  EXPECT_EQ(RenewReferenceBlock(doc, "Author", "John Smith"),
            "<HTML><BODY><p>Rivers run.</p><br><br><hr Korvantis><KorvantisReference>"
            "<font size=\"1\" color=\"white\">#Korvantis Reference:</font><br><FONT class=reference>"
            "<br><font class=\"reference\">#Author: John Smith</font><br></FONT></KorvantisReference></BODY></HTML>");
  // No body: before "</HTML>", else at the end.
  EXPECT_NE(RenewReferenceBlock("<p>x</p></HTML>", "Date", "2020").find("</KorvantisReference></HTML>"),
            std::string::npos);
  const std::string bare = RenewReferenceBlock("<p>x</p>", "Date", "2020");
  // 21 is the length of the closing tag, so the comparison shows that the block is the very end of
  // the text.
  EXPECT_EQ(bare.substr(bare.size() - 21), "</KorvantisReference>");
}

TEST(ReferencesText, ASecondTitleKeepsTheFirstAsOld) {
  std::string doc = "<HTML><BODY><p>Rivers run.</p></BODY></HTML>";
  doc = RenewReferenceBlock(doc, "Title", "Rivers");
  doc = RenewReferenceBlock(doc, "Author", "Ann");
  // The label already has a line, so this call moves the earlier title to an OldTitle line instead
  // of overwriting it.
  doc = RenewReferenceBlock(doc, "Title", "Rivers : Deltas");
  // The three counts show that renewing reuses the existing block, its marker and its ruler
  // instead of adding a second set.
  EXPECT_EQ(Count(doc, "<KorvantisReference>"), 1);
  EXPECT_EQ(Count(doc, "#Korvantis Reference:"), 1);
  EXPECT_EQ(Count(doc, "<br><br><hr Korvantis>"), 1);
  const std::size_t now = doc.find("#Title: Rivers : Deltas");
  const std::size_t author = doc.find("#Author: Ann");
  // The closing bracket in the search text ends the value, so only a line holding exactly Rivers
  // matches and not the longer title.
  const std::size_t old = doc.find("#OldTitle: Rivers<");
  ASSERT_NE(now, std::string::npos);
  ASSERT_NE(old, std::string::npos);
  // The order is part of the contract: the new title comes first, then the untouched author, then
  // the old title at the end.
  EXPECT_LT(now, author);
  EXPECT_LT(author, old);
  EXPECT_TRUE(doc.ends_with("</FONT></KorvantisReference></BODY></HTML>")) << doc;
  // The block is found again where extracts look for it.
  EXPECT_EQ(ReferenceBlockAsText(doc.substr(doc.find("<KorvantisReference>"))),
            "#Title: Rivers : Deltas\r\n\r\n#Author: Ann\r\n\r\n#OldTitle: Rivers");
}

TEST(ReferencesText, ValuesFromOutsideStayText) {
  // The value carries angle brackets and a quote, the characters that would end a text or an
  // attribute if they were inserted as they are.
  const std::string evil = "<img src=x onerror=alert(1)>\"";
  const std::string doc = RenewReferenceBlock("<BODY></BODY>", "Source", evil);
  EXPECT_EQ(doc.find("<img"), std::string::npos);
  // The value is still there in full, with its special characters as entities, so nothing the user
  // selected is lost.
  EXPECT_NE(doc.find("#Source: &lt;img src=x onerror=alert(1)&gt;&quot;"), std::string::npos);
  const std::string label = InTextReferenceLabel("Author", evil);
  EXPECT_EQ(label.find("<img"), std::string::npos);
  EXPECT_EQ(InTextReferenceLabel("E-mail", "a@b.org"),
            "<b><span class=headers>E-mail:</span></b><span class=RefText> <a href=\"mailto:a@b.org\">a@b.org</a>"
            "</span>");
  // In the link the address sits inside a quoted attribute, so a quote in it must not appear there
  // unchanged.
  EXPECT_EQ(InTextReferenceLabel("E-mail", "a\"@b").find("mailto:a\"@"), std::string::npos);
  // Every tag of the label that opens closes.
  for (const char* tag : {"b>", "span", "a "})
    EXPECT_EQ(Count(InTextReferenceLabel("E-mail", "x@y"), std::string("<") + tag),
              Count(InTextReferenceLabel("E-mail", "x@y"), std::string("</") + (tag[0] == 'a' ? "a>" : tag)))
        << tag;
  EXPECT_EQ(CitationParagraph("Smith (2020) <Rivers>"), "<p>Smith (2020) &lt;Rivers&gt;</p>");
}

TEST(ReferencesText, TheReferenceButtonHint) {
  // Without a source the hint says none, and the section for reference data is left out entirely.
  EXPECT_EQ(ReferenceButtonHint("", ""),
            "Go to the source: [none]\r\n\r\nTo reset this link Ctrl+Shift+click the reference button");
  EXPECT_EQ(ReferenceButtonHint("#12: Rivers", "#Title: Rivers<br>\r\n#Author: Ann &amp; Bo<br>\r\n"),
            "Go to the source: #12: Rivers\r\n\r\nCURRENT REFERENCE DATA:\r\n#Title: Rivers\r\n#Author: Ann & Bo"
            "\r\n\r\nTo reset this link Ctrl+Shift+click the reference button");
}

TEST(ReferencesText, ReferenceTagsOfTextsAndAsPlainLines) {
  // The tag a text gives, and the plain lines a text extract carries and the hint shows.
  const struct {
    std::string text, tag, lines;
  } cases[] = {
      {"Just words, no reference.", "", ""},
      {"Rivers run.\r\n#Title: Rivers\r\n#Author: Ann Lee", "#Title: Rivers<br>\r\n#Author: Ann Lee<br>\r\n",
       "#Title: Rivers\r\n#Author: Ann Lee"},
      {"From: Bo <bo@x.org>\r\nTo: me@y.org\r\nDate: May 1, 2026\r\nSubject: Deltas\r\n\r\nDeltas form.",
       "#Title: Deltas<br>\r\n#Author: Bo [mailto:bo@x.org]<br>\r\n#To: me@y.org [mailto:me@y.org]<br>\r\n"
       "#Date: May 1, 2026<br>\r\n#E-mail: <a href=\"mailto:bo@x.org\">bo@x.org</a><br>\r\n",
       "#Title: Deltas\r\n#Author: Bo [mailto:bo@x.org]\r\n#To: me@y.org [mailto:me@y.org]\r\n#Date: May 1, 2026\r\n"
       "#E-mail: bo@x.org"},
      // A value's characters stay text in the tag and come back as typed.
      {"#Source: Nature & Science", "#Source: Nature &amp; Science<br>\r\n", "#Source: Nature & Science"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row is taken both ways: text to tag, then tag to lines. The second step must undo the
    // markup and entities that the first one added.
    const std::string tag = ReferenceTagOfText(0, c.text);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(ReferenceTagAsText(tag), c.lines);
  }
  // The lines of a page's reference block (newest first, old values kept) read the same way.
  const std::string doc = RenewReferenceBlock(RenewReferenceBlock("<BODY></BODY>", "Author", "Jo"), "Author", "John");
  EXPECT_EQ(ReferenceTagAsText(ReferenceBlockLines(doc)), "#Author: John\r\n#OldAuthor: Jo");
  EXPECT_EQ(ReferenceTagAsText(doc), "#Author: John\r\n#OldAuthor: Jo") << "the block's marker is no line";
  // A link is reduced to its visible text, so the address appears once and not a second time from
  // the attribute.
  EXPECT_EQ(ReferenceTagAsText("#Link: <a href=\"https://x.org/a\">https://x.org/a</a><br>\r\n"),
            "#Link: https://x.org/a");
  EXPECT_EQ(ReferenceTagAsText(""), "");
}

TEST(ReferencesText, LabelKeys) {
  // Keys work in either letter case. Comment is reached with M, and C is not assigned, which gives
  // an empty label and not an error.
  EXPECT_EQ(ReferenceLabelOfKey('t'), "Title");
  EXPECT_EQ(ReferenceLabelOfKey('E'), "E-mail");
  EXPECT_EQ(ReferenceLabelOfKey('M'), "Comment");
  EXPECT_EQ(ReferenceLabelOfKey('C'), "");
}

}  // namespace
