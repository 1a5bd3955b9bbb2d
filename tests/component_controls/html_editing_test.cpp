// HTML components edited in place by the stand-in control: typing in editing state, what is stored
// (the body's content with simple tags, plain text when nothing is markup), read-only display states,
// and nothing written for an unchanged document, below full access, or for markup it cannot keep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include "component_controls/component_host_fixture.h"
#include "foundation/access_level.h"
#include "foundation/text_helpers.h"

namespace {

class HtmlEditingTest : public ComponentHostTest {
 protected:
  // An item of two HTML components: 1 the question (holding `question`), 2 the answer (empty).
  std::int32_t MakeHtmlElement(const std::string& question) {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    EXPECT_TRUE(set.AddComponent(2, ctHTML));
    set.SetCoordinates(1, 10, 10, 400, 120);
    set.SetCoordinates(2, 10, 150, 400, 120);
    set.SetAnswerDisplay(2);
    if (!question.empty()) set.SetComponentText(1, question);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  THtmlStandIn* Html(int n) { return qobject_cast<THtmlStandIn*>(host->Control(n)); }
  void ShowActive() {
    scroll->show();
    scroll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scroll.get()));
  }
};

TEST_F(HtmlEditingTest, TypedTextIsStoredAndDisplayStatesShowItReadOnly) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("");
  host->LoadComponents(e, false);
  THtmlStandIn* html = Html(1);
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(html->isReadOnly()) << "display state";

  host->SetComponentState(1, emEditing);
  EXPECT_TRUE(html->Editable());
  EXPECT_EQ(html->textInteractionFlags(), Qt::TextEditorInteraction);
  host->SetDefaultFocus();
  ASSERT_EQ(QApplication::focusWidget(), html);
  QTest::keyClicks(QApplication::focusWidget(), "Capital of Peru?");
  host->SaveEditors();
  EXPECT_TRUE(modified & msOwnData);
  EXPECT_EQ(host->GetComponentText(1), "Capital of Peru?") << "a plain line stays a plain text";
  EXPECT_EQ(html->toPlainText().toStdString(), "Capital of Peru?") << "the caret's document is kept";

  // Formatting turns it into HTML: bold in a second paragraph.
  QTextCursor cursor(html->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("Lima", bold);
  modified = 0;
  host->SaveEditors();
  EXPECT_TRUE(modified & msOwnData);
  const std::string stored = host->GetComponentText(1);
  EXPECT_EQ(stored, "Capital of Peru?</P><P><B>Lima</B>");

  TSaveRoute route;
  route.Element = e;
  route.WriteOwn = true;
  host->WriteComponentData(route);
  EXPECT_EQ(StoredText(e, 1), stored);

  host->SetComponentState(1, emDisplay);
  EXPECT_TRUE(html->isReadOnly());
  EXPECT_FALSE(html->Editable());
  EXPECT_EQ(html->toPlainText().toStdString(), "Capital of Peru?\nLima");
  // Learning states show it read-only too.
  host->SetComponentStates(emQuestion);
  EXPECT_TRUE(html->isReadOnly());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlEditingTest, NothingIsSavedForAnUnchangedDocumentOrBelowFullAccess) {
  const std::string original = "Old <B>text</B>";
  const std::int32_t e = MakeHtmlElement(original);
  host->LoadComponents(e, false);
  const std::int32_t member = host->ComponentData().GetTextItem(1);
  ASSERT_GT(member, 0);
  THtmlStandIn* html = Html(1);
  ASSERT_NE(html, nullptr);

  // Entering and leaving editing, and an edit undone, store nothing.
  host->SetComponentState(1, emEditing);
  host->SaveEditors();
  QTest::keyClicks(html, "x");
  QTest::keyClick(html, Qt::Key_Backspace);
  EXPECT_TRUE(html->document()->isModified());
  host->SaveEditors();
  host->SetComponentState(1, emDisplay);
  EXPECT_EQ(host->ComponentData().GetTextItem(1), member);
  EXPECT_EQ(modified, 0);

  for (TAccessLevel level : {alReadOnly, alLearnOnly}) {
    SCOPED_TRACE(int(level));
    // Access lowered while editing: typed text is not written and the display shows the stored text.
    host->SetComponentState(1, emEditing);
    SetAccessLevel(level);
    QTextCursor(html->document()).insertText("changed ");
    host->SaveEditors();
    host->SetComponentState(1, emDisplay);
    EXPECT_EQ(host->ComponentData().GetTextItem(1), member);
    EXPECT_EQ(html->toPlainText().toStdString(), "Old text");
    // Below full access editing state leaves the document read-only.
    host->SetComponentState(1, emEditing);
    EXPECT_TRUE(html->isReadOnly());
    host->SetComponentState(1, emDisplay);
    SetAccessLevel(alFullAccess);
  }
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(StoredText(e, 1), original);
}

TEST_F(HtmlEditingTest, MarkupTheStandInCannotKeepIsNotEditable) {
  const std::string table = "<TABLE><TR><TD>cell</TD></TR></TABLE>";
  host->LoadComponents(MakeHtmlElement(table), false);
  host->SetComponentState(1, emEditing);
  EXPECT_FALSE(Html(1)->Editable());
  EXPECT_TRUE(Html(1)->isReadOnly());
  host->SaveEditors();
  EXPECT_EQ(host->GetComponentText(1), table);
  // The empty answer is editable all the same; emptied again it keeps no text.
  host->SetComponentState(2, emEditing);
  EXPECT_TRUE(Html(2)->Editable());
  QTest::keyClicks(Html(2), "Lima");
  host->SaveEditors();
  EXPECT_EQ(host->GetComponentText(2), "Lima");
  Html(2)->selectAll();
  QTest::keyClick(Html(2), Qt::Key_Delete);
  host->SaveEditors();
  EXPECT_EQ(host->ComponentData().GetTextItem(2), 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  struct Case {
    const char* html;
    bool editable;
  };
  for (const Case& c : {Case{"plain text", true}, Case{"<P>a <b>b</b> <I>c</I><br><a href=\"x\">d</a></P>", true},
                        Case{"<UL><LI>a</LI></UL><ol type=a><li>b</li></ol><h2 align=center>t</h2>", true},
                        Case{"<FONT color=#ff0000 face=Arial size=4>r</FONT>", true},
                        Case{"<SPAN style=\"BACKGROUND-COLOR: #ffff00; font-size: 12pt\">y</SPAN>", true},
                        Case{"<FONT class=cloze>z</FONT>", false}, Case{"<SPAN style=\"border: 1px\">y</SPAN>", false},
                        Case{"<!-- note -->x", false}, Case{"<script>x()</script>", false},
                        Case{"<a name=top>x</a>", false}, Case{"<P>broken", true}, Case{"<P", false}})
    EXPECT_EQ(StandInCanEditHtml(c.html), c.editable) << c.html;
}

TEST_F(HtmlEditingTest, TheStoredFormIsTheBodysContentWithSimpleTags) {
  struct Case {
    const char* shown;
    const char* stored;
  };
  const Case cases[] = {
      {"", ""},
      {"Paris", "Paris"},
      {"a &lt; b &amp; \"c\"", "a &lt; b &amp; &quot;c&quot;"},
      {"<b>bold</b> and <i>italic</i>", "<B>bold</B> and <I>italic</I>"},
      {"<p>one</p><p>two</p>", "one</P><P>two"},
      {"<ul><li>a</li><li>b</li></ul>", "<UL><LI>a</LI><LI>b</LI></UL>"},
      {"<ol><li>1</li></ol><p>after</p>", "<OL><LI>1</LI></OL><P>after"},
      {"<p>line<br>break</p>", "line<BR>break"},
      {"<p><a href=\"https://example.org/?a=1&amp;b=2\">link</a></p>",
       "<A href=\"https://example.org/?a=1&amp;b=2\">link</A>"},
      {"<p>x<sup>2</sup> <u>u</u> <s>s</s></p>", "x<SUP>2</SUP> <U>u</U> <S>s</S>"},
      {"<FONT color=#ff0000 face=Arial size=4>r</FONT>", "<FONT color=#ff0000 face=\"Arial\" size=4>r</FONT>"},
      {"<h2 align=center>Title</h2><p>text</p>", "<H2 align=center>Title</H2><P>text"},
  };
  THtmlStandIn html(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    html.SetStoredText(c.shown);
    const std::string stored = html.StoredText();
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(stored.find("style="), std::string::npos);
    // Stored and shown again, it stores the same.
    html.SetStoredText(stored);
    EXPECT_EQ(html.StoredText(), stored);
  }
  // A table, which the simple form does not write, keeps Qt's body content.
  html.SetStoredText("<table><tr><td>cell</td></tr></table>");
  const std::string stored = html.StoredText();
  EXPECT_NE(FindNoCase(stored, "<table"), std::string::npos) << stored;
  EXPECT_EQ(FindNoCase(stored, "<body"), std::string::npos) << stored;
}

}  // namespace
