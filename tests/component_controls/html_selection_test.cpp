// HTML components while they are edited: typing survives every reload of the component (a linked
// font, a reloaded element), and the window's selection services (word, restoring, clearing, undo).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTest>
#include <QWebEnginePage>

#include "support/eventually.h"

#include "collection/ui/qt_fonts.h"
#include "component_controls/html_fixture.h"
#include "components/ui/web_control.h"
#include "foundation/access_level.h"
#include "foundation/text_helpers.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"

namespace {

class HtmlSelectionTest : public HtmlComponentTest {
 protected:
  // Types text at the end of component n's page in editing state.
  void TypeAtEnd(int n, const QString& text) {
    host->SetCurrentComponent(n);
    host->SetComponentState(n, emEditing);
    TWeb* web = Html(n);
    ASSERT_TRUE(web && web->WaitForDocument() && web->Editable());
    web->setFocus();
    QWidget* keys = web->focusProxy() ? web->focusProxy() : web;
    QTest::keyClick(keys, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(keys, text);
    ASSERT_TRUE(Eventually([&] { return Shown(web).endsWith(text); }));
  }
};

TEST_F(HtmlSelectionTest, TypingSurvivesLinkingAFontAndReloadingTheComponents) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Original</p>");
  host->LoadComponents(e, false);
  TypeAtEnd(1, " typed");

  // Linking a font member reloads the control: what was typed is stored first.
  TFontRecord record;
  record.Name = "DejaVu Serif";
  record.Size = 14;
  const std::int32_t font = db.FontRegistry->AddFont(record, "", false);
  ASSERT_GT(font, 0);
  host->LinkRegistryMember(1, font, rkFont);
  EXPECT_EQ(host->ComponentData().GetFontMember(1), font);
  EXPECT_EQ(host->GetComponentText(1), "Original typed");
  EXPECT_EQ(Shown(Html(1)), QString("Original typed"));

  // The same for a reload of every component, forced or not.
  for (bool force : {false, true}) {
    TypeAtEnd(1, force ? " two" : " one");
    host->ReloadComponents(force);
    EXPECT_TRUE(Shown(Html(1)).endsWith(force ? " two" : " one")) << force;
  }
  EXPECT_EQ(host->GetComponentText(1), "Original typed one two");

  // A control marked modified is saved even where its words did not change.
  TWeb* web = Html(1);
  ASSERT_TRUE(web->WaitForDocument());
  web->MarkModified();
  EXPECT_TRUE(web->Modified());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlSelectionTest, WordsSelectionsAndUndoOfThePage) {
  ShowActive();
  const std::int32_t e = MakeHtmlElement("<p>Run <b>fast</b>er, don't stop</p>", "<p>second page</p>");
  host->LoadComponents(e, false);
  host->SetCurrentComponent(1);
  host->SetComponentState(1, emEditing);
  TWeb* web = Html(1);
  ASSERT_TRUE(web && web->WaitForDocument());

  // A word runs across markup and stops before an apostrophe inside it.
  struct Case {
    int start, length;
    const char* selected;
  } cases[] = {{4, 0, "faster"}, {5, 1, "aster"}, {12, 1, "don"}, {12, 0, "don"}, {15, 0, ""}, {10, 0, ""}, {18, 0, "stop"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(web->SetSelection(c.start, c.length));
    EXPECT_TRUE(host->SelectWord(1));
    EXPECT_EQ(web->SelectedText(), c.selected) << c.start;
  }

  // Restoring tells whether anything differed; the same selection again is no change.
  EXPECT_TRUE(host->RestoreHTMLSelection(1, 4, 0, 6));
  EXPECT_EQ(web->SelectedText(), "faster");
  EXPECT_FALSE(host->RestoreHTMLSelection(1, 4, 0, 6));
  int start = -1, top = -1, length = -1;
  ASSERT_TRUE(host->GetHTMLSelection(1, start, top, length));
  EXPECT_EQ(start, 4);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(host->LocateEditedText(), 1);
  host->SetCurrentComponent(2);
  EXPECT_EQ(host->LocateEditedText(), 1) << "the first edited text when the current one is not edited";

  // Clearing selections reports the one found, then none.
  EXPECT_TRUE(host->RemoveTextSelections());
  EXPECT_EQ(web->SelectedText(), "");
  EXPECT_FALSE(host->RemoveTextSelections());

  // Undo from anywhere in the window takes back the last edit and leaves the state alone.
  host->SetCurrentComponent(1);
  ASSERT_TRUE(web->SetSelection(0, 3));
  ASSERT_TRUE(web->ExecCommand("insertText", "Walk"));
  EXPECT_TRUE(Shown(web).startsWith("Walk"));
  host->UndoComponentEdit();
  ASSERT_TRUE(Eventually([&] { return Shown(web).startsWith("Run"); }));
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emEditing);

  // Below full access nothing is undone.
  ASSERT_TRUE(web->ExecCommand("insertText", "X"));
  SetAccessLevel(alReadOnly);
  host->UndoComponentEdit();
  SetAccessLevel(alFullAccess);
  // An undo sent to the engine would run before a later edit command does.
  web->page()->triggerAction(QWebEnginePage::SelectAll);
  ASSERT_TRUE(Eventually([&] { return !web->SelectedText().empty(); }));
  EXPECT_TRUE(Shown(web).contains("X"));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlSelectionTest, PlainTextsSelectWordsAndUndoOnlyWhileEdited) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  host->SetCurrentComponent(2);
  host->SetComponentState(2, emEditing);
  QPlainTextEdit* memo = host->Editor(2)->Memo;
  ASSERT_NE(memo, nullptr);
  QTextCursor c = memo->textCursor();
  c.setPosition(1);
  memo->setTextCursor(c);
  EXPECT_TRUE(host->SelectWord(2));
  EXPECT_EQ(memo->textCursor().selectedText(), QString("aris"));
  memo->textCursor().insertText("ound");
  EXPECT_EQ(memo->toPlainText(), QString("Pound"));
  host->UndoComponentEdit();
  EXPECT_EQ(memo->toPlainText(), QString("Paris"));
  EXPECT_EQ(host->LocateEditedText(), 2);
  host->SetComponentState(2, emDisplay);
  EXPECT_EQ(host->LocateEditedText(), 0);
  host->UndoComponentEdit();  // a text in display is left alone
  EXPECT_EQ(host->GetComponentText(2), "Paris");

  // A selected word ends before an apostrophe or a hyphen.
  host->SetComponentState(2, emEditing);
  memo->setPlainText("isn't it well-known");
  for (const auto& [from, word] : {std::pair{0, "isn"}, std::pair{9, "well"}, std::pair{11, "ll"}}) {
    QTextCursor at = memo->textCursor();
    at.setPosition(from);
    memo->setTextCursor(at);
    EXPECT_TRUE(host->SelectWord(2));
    EXPECT_EQ(memo->textCursor().selectedText(), QString(word)) << from;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(HtmlSelectionTest, MessagesPostedBeforeAWaitComeAfterItInTheirOrder) {
  TWeb web(nullptr);
  web.SetStoredText("<p>x</p>");
  ASSERT_TRUE(web.WaitForDocument());
  struct TReceiver : QObject {
    std::vector<int> got;
    bool event(QEvent* e) override {
      if (const auto* m = dynamic_cast<const TPostedMessageEvent*>(e)) {
        got.push_back(m->number);
        return true;
      }
      return QObject::event(e);
    }
  } receiver;
  PostPrivateMessage(&receiver, TPrivateMessage::ElGoToElement, 0, 1);
  PostPrivateMessage(&receiver, TPrivateMessage::ElReadPoint, 0, 1);
  QVariant v;
  ASSERT_TRUE(web.Run("1 + 1", v));
  EXPECT_EQ(v.toInt(), 2);
  EXPECT_TRUE(receiver.got.empty()) << "no command starts in the middle of a wait";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(receiver.got, (std::vector<int>{int(TPrivateMessage::ElGoToElement), int(TPrivateMessage::ElReadPoint)}));

  // The control's own message marks it modified.
  EXPECT_FALSE(web.Modified());
  PostPrivateMessage(&web, TPrivateMessage::ElModified);
  QCoreApplication::sendPostedEvents(&web);
  EXPECT_TRUE(web.Modified());
}

// A long page lays out only what is in view. The scroll position a read-point keeps is still the one of the
// whole layout (where reading the page back scrolls to), and the view keeps showing what it showed while
// the blocks above it take their real size; the rest of the page stays unlaid.
TEST_F(HtmlSelectionTest, TheReadPointOfALongPageKeepsTheScrollPositionOfTheWholeLayout) {
  ShowActive();
  // Blocks whose height differs skipped, laid out alone, and laid out with their neighbours (a paragraph's
  // margins pass through its box only in the whole layout): the whole page is shorter than it first seems.
  std::string page;
  for (int i = 0; page.size() < 400u * 1024; ++i)
    page += "<div><p>Paragraph " + std::to_string(i) + " of a long article.</p></div>";
  page += "<p>END</p>";
  const auto read = [](TWeb* web, const QString& script) {
    QVariant v;
    return web->Run(script, v) ? v.toInt() : -1;
  };
  const auto top = [](TWeb* web) {
    QVariant v;
    return web->Run("(function () { var r = document.caretRangeFromPoint(5, 5);"
                    " return r ? r.startContainer.textContent : ''; })()",
                    v)
               ? v.toString().toStdString()
               : std::string("(no answer)");
  };
  for (const double at : {0.0, 0.3, 0.7}) {  // of the page's first height
    SCOPED_TRACE(at);
    TWeb* web = LoadedHtml(MakeHtmlElement(page));
    ASSERT_TRUE(web);
    // Scrolled as the view was, the blocks passed over never laid out.
    read(web, QString("window.scrollTo(0, Math.round(document.documentElement.scrollHeight * %1)), 0").arg(at));
    ASSERT_TRUE(PageSettles(web)) << "the blocks come into view are laid out";
    const int shown = read(web, "document.scrollingElement.scrollTop");
    const std::string seen = top(web);
    ASSERT_TRUE(web->PlaceCaretAt(5, 5));
    ASSERT_TRUE(host->StoreReadPoint(1));
    const int stored = host->ComponentData().Parameters.ReadPointScrollTop;
    EXPECT_EQ(top(web), seen) << "the view shows what it showed";
    EXPECT_EQ(read(web, "document.body.innerText.indexOf('END') < 0"), 1) << "the rest is not laid out";
    const int whole = read(web, "korvantis.exactLayout(), document.scrollingElement.scrollTop");
    EXPECT_EQ(stored, whole) << "shown " << shown;
    EXPECT_EQ(top(web), seen);
    if (at > 0.5) { EXPECT_LT(whole, shown) << "the whole layout puts the same text higher up"; }
  }
}

}  // namespace
