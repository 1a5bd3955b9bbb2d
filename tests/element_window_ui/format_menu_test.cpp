// The Format menu's paragraph commands as the user reaches them: lists and indents on a page and on a
// rich text, the highlight's style class, and the stylesheet items.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/format_bar.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/text_helpers.h"
#include "support/rtf_member.h"

namespace {

class FormatMenuTest : public ElWindTest {
 protected:
  // Taller than the fixture's: three paragraphs stay in view.
  std::int32_t ShowOne(std::uint8_t type, const std::string& text) { return ElWindTest::ShowOne(type, text, 200); }
  TComponentHost& Host() { return window->Components(); }
  TWeb* Web() { return qobject_cast<TWeb*>(Host().Control(1)); }
  void Click(const char* item) {
    QAction* action = window->findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
  }
  std::string Body() {
    TWeb* web = Web();
    return web && web->WaitForDocument() ? web->GetHTMLText(false) : "(none)";
  }
};

// A shown page is put into editing by the command itself, which then lists or indents the selected
// paragraphs; a second use of the same list command takes the list off again.
TEST_F(FormatMenuTest, ListAndIndentItemsEditAShownPageAndActOnItsSelection) {
  ShowOne(ctHTML, "<p>one</p><p>two</p>");
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_GE(Host().ComponentData().GetComponentState(1), emDisplay);
  ASSERT_TRUE(web->SetSelection(0, 3));
  Click("MIBullets");
  EXPECT_EQ(Host().ComponentData().GetComponentState(1), emEditing);
  EXPECT_NE(FindNoCase(Body(), "<ul><li>one"), std::string::npos) << Body();
  Click("MIBullets");
  EXPECT_EQ(FindNoCase(Body(), "<ul>"), std::string::npos) << Body();
  ASSERT_TRUE(web->SetSelection(4, 3));
  Click("MINumbering");
  EXPECT_NE(FindNoCase(Body(), "<ol><li>two"), std::string::npos) << Body();
  Click("MIIndent");
  EXPECT_NE(FindNoCase(Body(), "<ol><ol>"), std::string::npos) << Body();
  Click("MIOutdent");
  EXPECT_EQ(FindNoCase(Body(), "<ol><ol>"), std::string::npos) << Body();
  EXPECT_NE(FindNoCase(Body(), "<ol><li>two"), std::string::npos) << Body();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The Format toolbar's buttons do the same, the window then active again.
  TFormatBar* bar = window->FormatBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(web->SetSelection(0, 3));
  bar->Button("Numbers")->click();
  EXPECT_NE(FindNoCase(Body(), "<ol><li>one"), std::string::npos) << Body();
  bar->Button("Indent")->click();
  EXPECT_NE(FindNoCase(Body(), "<ol><ol><li>one"), std::string::npos) << Body();
  bar->Button("Outdent")->click();
  bar->Button("Numbers")->click();
  EXPECT_EQ(FindNoCase(Body(), "<li>one"), std::string::npos) << Body();
  bar->Button("Bullets")->click();
  EXPECT_NE(FindNoCase(Body(), "<ul><li>one"), std::string::npos) << Body();
  bar->Button("Bullets")->click();
  EXPECT_EQ(FindNoCase(Body(), "<li>one"), std::string::npos) << Body();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // What the commands did is stored with the element.
  ASSERT_TRUE(web->SetSelection(4, 3));
  Click("MIBullets");
  window->ExecuteEscProcedure();
  window->SaveElement();
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(window->ElementNo()));
  std::string stored;
  set.GetComponentHTML(1, stored);
  EXPECT_NE(FindNoCase(stored, "<ul><li>two"), std::string::npos) << stored;
}

// A rich text takes bullets on and off for every paragraph of its selection; both list items give
// bullets there. Indents are for pages only; a plain text has no lists.
TEST_F(FormatMenuTest, ARichTextTogglesBulletsOnEveryParagraphOfItsSelection) {
  ShowOne(ctRTF, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\par two\\par three\\par}");
  auto* rtf = qobject_cast<TRtfView*>(Host().Control(1));
  ASSERT_NE(rtf, nullptr);
  auto listed = [rtf] {
    std::string shape;
    for (QTextBlock b = rtf->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) shape += b.textList() ? "*" : "-";
    return shape;
  };
  auto selectAll = [rtf] {
    QTextCursor c(rtf->document());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    rtf->setTextCursor(c);
  };
  selectAll();
  Click("MINumbering");
  EXPECT_EQ(Host().ComponentData().GetComponentState(1), emEditing);
  EXPECT_EQ(listed(), "***");
  QTextBlock first = rtf->document()->begin();
  ASSERT_NE(first.textList(), nullptr);
  EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc) << "numbering gives bullets too";
  selectAll();
  Click("MIBullets");
  EXPECT_EQ(listed(), "---") << "the whole selection leaves the list";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  Click("MIIndent");
  EXPECT_EQ(sink.Last(), "Only HTML components support indent commands");
  sink.Clear();
  ShowOne(ctText, "plain");
  Click("MIBullets");
  EXPECT_EQ(sink.Last(), "This component type does not support bulleted text");
  Click("MINumbering");
  EXPECT_EQ(sink.Last(), "This component type does not support numbered text");
}

// The highlight on a page: a shown page is put into editing and wholly selected when nothing is;
// the selection is wrapped in the class's span with its font tags disabled, the read-point the page
// holds follows the caret, and the page keeps the focus.
TEST_F(FormatMenuTest, HighlightWrapsTheSelectionInTheClassAndMovesTheReadPoint) {
  ShowOne(ctHTML, "<p>Read <font color=\"#ff0000\">this</font> now</p>");
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  Host().ComponentData().Parameters.ReadPointComponent = 1;
  Click("MIHighlight");
  EXPECT_EQ(Host().ComponentData().GetComponentState(1), emEditing);
  EXPECT_NE(FindNoCase(Body(), "<span class=\"Highlight\">"), std::string::npos) << Body();
  EXPECT_NE(FindNoCase(Body(), "<fontzzz"), std::string::npos) << "the font inside is disabled: " << Body();
  EXPECT_NE(FindNoCase(Body(), "now</span>"), std::string::npos) << "nothing selected: the whole text " << Body();

  ASSERT_TRUE(web->SelectAll());
  ASSERT_TRUE(web->PasteHTML("<p>one two three</p>"));
  ASSERT_TRUE(web->SetSelection(4, 3));
  Click("MIIgnoreText");
  EXPECT_NE(FindNoCase(Body(), "one <span class=\"Ignore\">two</span> three"), std::string::npos) << Body();
  const TElementParameters& p = Host().ComponentData().Parameters;
  EXPECT_EQ(p.ReadPointComponent, 1);
  EXPECT_EQ(p.ReadPointStart, 6) << "the character before the caret, behind the marked word";
  EXPECT_TRUE(window->isActiveWindow());
  EXPECT_TRUE(web->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == web);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The default style item takes the page's sheet away; the element is left modified, so leaving it
// stores the change.
TEST_F(FormatMenuTest, TheDefaultStyleItemIsStoredWhenTheElementIsLeft) {
  TRegistry* styles = db.RegistryOfKind(rkStyle);
  ASSERT_NE(styles, nullptr);
  const std::int32_t sheet = styles->AddObjectMember("Green", db.AllocateFilespaceSlot(true, true));
  ASSERT_GT(sheet, 0);
  const std::int32_t e = AddElement(1, ElementType::Item);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 500, 200);
    set.SetComponentText(1, "<p>styled</p>");
    ASSERT_TRUE(set.SetStyleMember(1, sheet));
    ASSERT_TRUE(set.Save(e));
  }
  const std::int32_t other = AddElement(1, ElementType::Item);
  window->GoToElement(e);
  Host().SetCurrentComponent(1);
  ASSERT_EQ(Host().GetStylesheet(1), sheet);
  sink.Answer(mrNo);  // the sheet nobody uses now stays in the registry
  Click("Defaultstyle1");
  EXPECT_EQ(Host().GetStylesheet(1), 0);
  EXPECT_EQ(window->Core().ModifyStatus & (msTemplateLook | msOwnData), msTemplateLook | msOwnData);
  window->GoToElement(other);
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(e));
  EXPECT_EQ(stored.GetStyleMember(1), 0);
}

}  // namespace
