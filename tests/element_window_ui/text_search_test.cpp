// The element window's text search (F3, the Find button, the find dialog), its hyperlinks (the element
// hyperlink button, component hyperlinks, links typed into pages), the source view and the RTF filter,
// and the Format toolbar.
#include "navigation/ui/contents_window.h"
#include "support/eventually.h"
#include "support/recording_system_ui.h"
#include "support/rtf_member.h"
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/format_bar.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/access_level.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/text_search_dialog.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {

class TextSearchTest : public ElWindTest {
 protected:
  TComponentHost& Host() { return window->Components(); }
  TWeb* Web() { return qobject_cast<TWeb*>(Host().Control(1)); }
  QString Page() {
    QVariant v;
    TWeb* web = Web();
    return web && web->WaitForDocument() && web->Run("document.body.innerText", v) ? v.toString().trimmed() : "(none)";
  }
  void Find(const QString& text) {
    TTextSearchDlg& dialog = window->SearchDialog();
    ASSERT_TRUE(dialog.isVisible());
    dialog.FindEdit->setText(text);
    QTest::mouseClick(dialog.FindNextBtn, Qt::LeftButton);
  }
};

TEST_F(TextSearchTest, APlainTextIsSearchedWithTheDialogsOptions) {
  ShowOne(ctText, "Capital of France, capital of Peru");
  window->MISearchTextClick();
  TTextSearchDlg& dialog = window->SearchDialog();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Kind(), 9);
  EXPECT_TRUE(dialog.UpButton->isEnabled()) << "a plain text searches both ways";
  QPlainTextEdit* memo = Host().Editor(1)->Memo;
  ASSERT_NE(memo, nullptr);
  Find("capital");
  EXPECT_EQ(memo->textCursor().selectionStart(), 0);
  Find("capital");
  EXPECT_EQ(memo->textCursor().selectionStart(), 19);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Match case finds only the lower-case word; a word not there says so, naming the component.
  memo->moveCursor(QTextCursor::Start);
  dialog.MatchCaseBox->setChecked(true);
  Find("capital");
  EXPECT_EQ(memo->textCursor().selectionStart(), 19);
  Find("Peru!");
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Search string not found: \"Peru!\"\r\n\r\nComponent #1", 0), 0u) << sink.Last();
}

// F3 on a picture edits the first text that can be edited instead: a read-only page is passed over.
TEST_F(TextSearchTest, FindInTextOnAPictureEditsTheFirstEditableTextInstead) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    const std::uint8_t types[] = {ctImage, ctHTML, ctText};
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(set.AddComponent(n, types[n - 1]));
      set.SetCoordinates(n, 10, 10 + 110 * (n - 1), 300, 100);
    }
    set.SetComponentText(2, "<p>read only</p>");
    set.SetReadOnly(2, 1);
    set.SetComponentText(3, "plain");
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  Host().SetCurrentComponent(1);
  QAction* f3 = window->findChild<QAction*>("MIFindInText");
  ASSERT_NE(f3, nullptr);
  f3->trigger();
  EXPECT_EQ(Host().CurrentComponent, 3);
  EXPECT_EQ(Host().ComponentData().GetComponentState(3), emEditing);
  EXPECT_NE(Host().ComponentData().GetComponentState(2), emEditing);
  EXPECT_FALSE(window->SearchDialog().isVisible()) << "nothing is searched";
}

TEST_F(TextSearchTest, HitsInAPageAreMarkedAndVisitedInTurnAndNeverStored) {
  ShowOne(ctHTML, "<p>one two <b>one</b> three</p>");
  window->FindBtnClick();
  TTextSearchDlg& dialog = window->SearchDialog();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Kind(), 10);
  EXPECT_FALSE(dialog.UpButton->isEnabled()) << "a page is searched downwards only";
  EXPECT_FALSE(dialog.MatchCaseBox->isEnabled());
  Find("ONE");
  EXPECT_FALSE(dialog.isVisible()) << "a hit closes the dialog";
  TWeb* web = Web();
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->HighlightShown);
  int start = -1, length = -1;
  ASSERT_TRUE(web->GetSelection(start, length));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 3);

  // F3 goes to the next hit; past the last one the dialog opens again.
  window->MISearchTextClick();
  ASSERT_TRUE(web->GetSelection(start, length));
  EXPECT_EQ(start, 8);
  window->MISearchTextClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The marks never reach the stored page.
  ASSERT_TRUE(web->ExecCommand("insertText", "x"));
  Host().SaveEditors();
  std::string stored;
  Host().ComponentData().GetComponentHTML(1, stored);
  EXPECT_EQ(FindNoCase(stored, "SearchHighlight"), std::string::npos) << stored;
}

// Words the page splits over several elements (a highlighted code line, a word half in bold) are found
// like any other, though they get no mark.
TEST_F(TextSearchTest, AHitAcrossThePagesElementsIsFound) {
  ShowOne(ctHTML, "<p>Set the <b>B</b>uild-Depends field.</p><div class=\"highlight\"><pre><span></span>"
                  "<span class=\"n\">Build</span><span class=\"o\">-</span><span class=\"n\">Depends</span>"
                  "<span class=\"p\">:</span> <span class=\"n\">python2</span><span class=\"o\">.</span>"
                  "<span class=\"mi\">7</span>\n</pre></div>");
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  TTextSearchDlg& dialog = window->SearchDialog();
  for (const char* text : {"Build-Depends: python2.7", "build-depends FIELD"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(web->SetSelection(0, 0));
    window->FindBtnClick();
    ASSERT_TRUE(dialog.isVisible());
    Find(text);
    EXPECT_FALSE(dialog.isVisible()) << "a hit closes the dialog";
    EXPECT_EQ(web->SelectedText(), std::string(text) == "build-depends FIELD" ? "Build-Depends field" : text);
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A chapter of a manual saved from a browser: no-break spaces in its headings and captions, sentences
// broken across the lines of the source, a soft hyphen. A text is found and marked as the page shows it.
TEST_F(TextSearchTest, TextIsFoundAsThePageShowsItWhateverItsBlanks) {
  ShowOne(ctHTML,
          "<div class=\"titlepage\"><h2 class=\"title\"><a name=\"archives\"></a>Chapter&nbsp;10.&nbsp;Archives</h2></div>\n"
          "<p>Some words before the table.</p>\n"
          "<div class=\"table\"><p class=\"title\"><b>Table&nbsp;10.1.&nbsp;List of\n   archive tools</b></p></div>\n"
          "<p>Use the tar\u2009command or com&shy;pression tools.</p>");
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  TTextSearchDlg& dialog = window->SearchDialog();
  const struct {
    const char* typed;
    const char* found;  // the page's text selected, as it shows
  } cases[] = {{"Table 10.1. List of archive", "Table 10.1. List of archive"},
               {"chapter 10. archives", "Chapter 10. Archives"},
               {"list of  archive tools", "List of archive tools"},
               {"tar command", "tar command"},
               {"compression", "com\u00ADpression"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(web->SetSelection(0, 0));
    sink.Clear();
    window->FindBtnClick();
    ASSERT_TRUE(dialog.isVisible());
    Find(c.typed);
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
    EXPECT_FALSE(dialog.isVisible()) << "a hit closes the dialog";
    EXPECT_EQ(QString::fromStdString(web->SelectedText()).simplified().toStdString(), c.found);
  }
  // Hits are marked as they are found: the caption (one text in the page's source) gets its mark.
  ASSERT_TRUE(web->SetSelection(0, 0));
  window->FindBtnClick();
  Find("Table 10.1. List of archive");
  EXPECT_TRUE(web->HighlightShown);
  QVariant marked;
  ASSERT_TRUE(web->Run("Array.prototype.map.call(document.querySelectorAll('span.SearchHighlight'),"
                       " function (s) { return s.textContent.replace(/\\s+/g, ' '); }).join('|')",
                       marked));
  EXPECT_EQ(marked.toString().toStdString(), "Table 10.1. List of archive");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A hit found before the article's read-point stays selected when the window is activated again after the
// search; every later activation goes back to the read-point, as a newly shown element does.
TEST_F(TextSearchTest, AHitStaysShownOnceAndLaterActivationsGoBackToTheReadPoint) {
  std::string page = "<p>The inflateEnd call frees the state.</p>";
  for (int i = 0; i < 40; ++i) page += "<p>Paragraph " + std::to_string(i) + " about the stream.</p>";
  const std::int32_t e = ShowOne(ctHTML, page);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the element is shown: it has no read-point yet
  Host().SetComponentState(1, 0);
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  QVariant at;
  ASSERT_TRUE(web->Run("korvantis.textOf(document.body).indexOf('Paragraph 38')", at));
  ASSERT_TRUE(web->SetSelection(at.toInt(), 1));
  window->SetReadPointAtSelection();
  ASSERT_EQ(Host().ComponentData().Parameters.ReadPointComponent, 1);
  window->FindBtnClick();
  Find("inflateEnd");
  ASSERT_EQ(web->SelectedText(), "inflateEnd");
  // The window comes back from the search with the hit, not the read-point.
  QWidget other;
  const auto activateAgain = [&] {
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  activateAgain();
  EXPECT_EQ(web->SelectedText(), "inflateEnd");
  // Each later activation goes back to the read-point.
  activateAgain();
  EXPECT_EQ(web->SelectedText(), "P");
  // Shown anew, the element goes to its read-point.
  window->GoToElement(1);
  window->GoToElement(e);
  web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(web->SelectedText(), "P");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextSearchTest, AnElementWithoutTextsSaysSo) {
  ShowOne(ctRect, "");
  window->FindBtnClick();
  EXPECT_EQ(sink.Last(), "This element does not contain texts that can be searched");
}

TEST_F(TextSearchTest, HyperlinksOfTheElementAndOfItsComponents) {
  const std::int32_t target = AddItem("target", "answer");
  const std::int32_t gone = AddItem("gone", "answer");
  const std::int32_t e = ShowOne(ctText, "source");
  Host().ComponentData().Parameters.Hyperlink = target;
  window->UpdateDisplayButtons();
  EXPECT_TRUE(window->HyperlinkBtn->isEnabled());
  window->HyperlinkBtnClick(Qt::NoModifier);
  EXPECT_EQ(window->ElementNo(), target);

  // A deleted target: the hyperlink goes, with a word why; Shift+Ctrl clears it at once.
  window->GoToElement(e);
  ASSERT_TRUE(db.DeleteNode(gone)) << sink.Last();
  ASSERT_TRUE(db.IsDeleted(gone));
  sink.Clear();
  Host().ComponentData().Parameters.Hyperlink = gone;
  window->HyperlinkBtnClick(Qt::NoModifier);
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_EQ(sink.Last(), "The element #" + std::to_string(gone) + " has already been deleted");
  EXPECT_EQ(Host().ComponentData().Parameters.Hyperlink, 0);
  EXPECT_FALSE(window->HyperlinkBtn->isEnabled());
  Host().ComponentData().Parameters.Hyperlink = target;
  window->HyperlinkBtnClick(Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(Host().ComponentData().Parameters.Hyperlink, 0);
  EXPECT_EQ(window->ElementNo(), e);
  // The word why names the element's own reference: where the lost source was.
  ShowOne(ctText, "Deltas\r\n#Title: Rivers\r\n#Author: Ann Lee");
  Host().ComponentData().Parameters.Hyperlink = gone;
  window->HyperlinkBtnClick(Qt::NoModifier);
  EXPECT_EQ(sink.Last(), "The element #" + std::to_string(gone) + " has already been deleted\r\n\r\n#Title: Rivers\r\n\r\n#Author: Ann Lee");
  window->GoToElement(e);

  // A component's hyperlink typed as a number: a deleted element is refused and asked again.
  sink.Clear();
  Host().SetCurrentComponent(1);
  sink.AnswerInput(std::to_string(gone));
  sink.AnswerInput(std::to_string(target));
  window->MIHyperlinkNumberClick();
  EXPECT_EQ(Host().ComponentData().GetHyperlink(1), target);
  EXPECT_EQ(sink.Last(), "Element #" + std::to_string(gone) + " has been deleted");
  sink.Answer(mrNo);
  window->MIDeleteHyperlinkClick();
  EXPECT_EQ(Host().ComponentData().GetHyperlink(1), target);
  sink.Answer(mrYes);
  window->MIDeleteHyperlinkClick();
  EXPECT_EQ(Host().ComponentData().GetHyperlink(1), 0);

  // Ctrl+K: the target picked in the contents window.
  window->MIHyperlinkClick();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  ASSERT_TRUE(contents->MakeVisible(target, true).isValid());
  EXPECT_TRUE(contents->Pick.AcceptEnabled);
  contents->AcceptClick();
  EXPECT_EQ(window->ElementNo(), e);
  EXPECT_EQ(Host().ComponentData().GetHyperlink(1), target);
}

TEST_F(TextSearchTest, LinksTypedIntoAPage) {
  ShowOne(ctHTML, "<p>Korvantis site and element</p>");
  Host().SetComponentState(1, 0);
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(10, 4));
  sink.AnswerInput("example.org/news");
  window->MILinkToURLClick();
  ASSERT_TRUE(web->SetSelection(19, 7));
  sink.AnswerInput("https://example.org/secure");
  window->MILinkToURLClick();
  ASSERT_TRUE(web->SetSelection(0, 9));
  sink.AnswerInput("javascript:alert(1)");
  window->MILinkToURLClick();
  std::string page;
  ASSERT_TRUE(web->StoredText(page));
  EXPECT_NE(page.find("<a href=\"http://example.org/news\">site</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<a href=\"https://example.org/secure\">element</a>"), std::string::npos) << page;
  EXPECT_EQ(FindNoCase(page, "javascript"), std::string::npos) << page;
  EXPECT_EQ(sink.Last().rfind("This address cannot be linked", 0), 0u) << sink.Last();

  // An element link proposes the number found in the selection to the main window's question, which
  // answers with the element linked.
  sink.Clear();
  ASSERT_TRUE(web->SelectAll());
  ASSERT_TRUE(web->PasteHTML("see 2"));
  ASSERT_TRUE(web->SetSelection(4, 1));
  std::int32_t proposed = 0;
  TElWind::OnAskElementNumber = [&proposed](std::int32_t start) {
    proposed = start;
    return 1;
  };
  window->MILinkToElementNoClick();
  TElWind::OnAskElementNumber = nullptr;
  EXPECT_EQ(proposed, 2);
  ASSERT_TRUE(web->StoredText(page));
  EXPECT_NE(page.find("href=\"KorvantisElementNo=(1)\""), std::string::npos) << page;
}

TEST_F(TextSearchTest, TheSourceOfATextIsEditedAsText) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  ShowOne(ctHTML, "<p>Old <b>page</b></p>");
  window->MIViewSourceClick();
  ASSERT_EQ(ui.edited.size(), 1u) << ::testing::PrintToString(sink.Texts());
  const std::string file = ui.edited[0];
  EXPECT_NE(ReadWholeFile(file).find("<p>Old <b>page</b></p>"), std::string::npos) << ReadWholeFile(file);
  {
    std::ofstream out(file, std::ios::trunc);
    out << "<p>New <i>page</i></p>";
  }
  // The program activated again takes the edit back (the main window's outside-edit return).
  for (int n = 1; n <= Host().ComponentCount(); ++n) Host().ReloadComponentTexts(n);
  window->ReloadElement();
  window->Core().OutsideEdit = false;
  std::string stored;
  Host().ComponentData().GetComponentHTML(1, stored);
  EXPECT_NE(stored.find("<p>New <i>page</i></p>"), std::string::npos) << stored;
  EXPECT_EQ(Page(), QString("New page"));

  // Below full access nothing opens.
  SetAccessLevel(alReadOnly);
  window->MIViewSourceClick();
  SetAccessLevel(alFullAccess);
  SetSystemUi(nullptr);
  EXPECT_EQ(ui.edited.size(), 1u);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The filtered codes go through the component's working file into its own text member.
TEST_F(TextSearchTest, F6FiltersTheCodesOfAnRTFTextInItsOwnMember) {
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\tab two   three <http://x.org/a> end\\par}";
  ShowOne(ctRTF, rtf);
  const std::int32_t before = Host().ComponentData().GetTextItem(1);
  const std::string keep = RTFFilterLetters;
  sink.AnswerChecks("tWbaSHrD");
  window->MIFilterClick();
  EXPECT_EQ(RTFFilterLetters, "tWbaSHrD");
  RTFFilterLetters = keep;
  const std::int32_t after = Host().ComponentData().GetTextItem(1);
  EXPECT_EQ(after, before) << "the component's member takes the filtered text";
  EXPECT_FALSE(std::filesystem::exists(
      JoinPath(db.TempFolder(), std::to_string(window->ElementNo()) + "-1.rtf")))
      << "the working file goes once taken";
  const std::string filtered = db.TextRegistry->ReadRTFDocument(after);
  EXPECT_NE(filtered.find("one\\tab two three"), std::string::npos) << filtered;
  EXPECT_EQ(filtered.find("<http"), std::string::npos) << filtered;
  EXPECT_EQ(ReadStringFromTextFile(JoinPath(db.TempFolder(), "unfiltered.rtf")), rtf);
  EXPECT_EQ(sink.Last().rfind("File size reduced by ", 0), 0u) << sink.Last();
  EXPECT_NE(sink.Last(), "File size reduced by 0 bytes");

  // Cancelled options change nothing.
  sink.Clear();
  sink.AnswerChecks("");
  window->MIFilterClick();
  EXPECT_EQ(Host().ComponentData().GetTextItem(1), after);
}

TEST_F(TextSearchTest, WebSearchFromTheComponentMenuOffersTheTextTrimmedForEditing) {
  ShowOne(ctText, " Paris, capital of France.");
  window->OpenComponentMenu(1, 0, 0);
  QAction* item = window->findChild<QAction*>("MIWebSearch");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  window->ComponentMenu->close();
  // Nothing selected: the element's first text, without the separators at its ends.
  sink.CancelInput();
  item->trigger();
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_EQ(sink.prompts[0], "Searching|Text:|Paris, capital of France");
  // What the user leaves is trimmed again: separators alone search for nothing.
  sink.Clear();
  sink.AnswerInput(" ;. ");
  item->trigger();
  EXPECT_EQ(sink.prompts.size(), 1u) << sink.prompts.back();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// "HTML menu" hands a page's right click to the engine's own menu; "Korvantis menu" takes it back, and so
// does filling the page again. A read-only page shows the engine's menu.
TEST_F(TextSearchTest, TheHTMLMenuItemHandsThePagesRightClickToTheEnginesMenu) {
  ShowOne(ctHTML, "<p>A page of text</p>");
  ASSERT_EQ(Page(), QString("A page of text"));
  auto rightClick = [this] {
    window->ComponentMenu->close();
    const QPoint at(20, 20);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, Web()->mapToGlobal(at));
    QApplication::sendEvent(Web(), &e);
    return window->ComponentMenu->isVisible();
  };
  auto engineMenu = [this] {
    for (QMenu* m : Web()->findChildren<QMenu*>())
      if (m->isVisible()) return m;
    return static_cast<QMenu*>(nullptr);
  };
  ASSERT_TRUE(rightClick());
  QAction* htmlMenu = window->findChild<QAction*>("MIHTMLMenu");
  QAction* ownMenu = window->findChild<QAction*>("MIKorvantisMenu");
  ASSERT_TRUE(htmlMenu && ownMenu);
  EXPECT_TRUE(htmlMenu->isVisible());
  EXPECT_TRUE(ownMenu->isVisible());
  EXPECT_TRUE(ownMenu->isChecked());
  window->ComponentMenu->close();

  htmlMenu->trigger();
  EXPECT_FALSE(rightClick()) << "the component menu still opens";
  // The engine's own menu, asked for by the engine after a right click on the page.
  QWidget* surface = Web()->focusProxy() ? Web()->focusProxy() : Web();
  QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_TRUE(Eventually([&] { return engineMenu() != nullptr; }));
  DrainPostedEvents();
  int shown = 0;
  for (QMenu* m : Web()->findChildren<QMenu*>()) shown += m->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 1) << "one menu per click";
  EXPECT_FALSE(window->ComponentMenu->isVisible());
  engineMenu()->close();
  window->OpenComponentMenu(1, 0, 0);
  EXPECT_TRUE(htmlMenu->isChecked());
  window->ComponentMenu->close();

  ownMenu->trigger();
  EXPECT_TRUE(rightClick());
  htmlMenu->trigger();
  Host().ReloadComponents(true);
  EXPECT_TRUE(rightClick()) << "filled again";
  window->ComponentMenu->close();

  Host().SetReadOnly(1, true);
  EXPECT_FALSE(rightClick()) << "a read-only page";
  Host().ReloadComponents(true);
  EXPECT_FALSE(rightClick()) << "a read-only page filled again";
}

// "Open in new window" opens the link pressed last in a page outside the program, or, without one, the
// page's own file.
TEST_F(TextSearchTest, OpenInNewWindowOpensThePressedLinkOrThePage) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  ShowOne(ctHTML, "<a href=\"https://example.org/a\" style=\"display:block;height:140px\">a link</a>");
  ASSERT_EQ(Page(), QString("a link"));
  window->OpenComponentMenu(1, 0, 0);
  window->ComponentMenu->close();
  QAction* open = window->findChild<QAction*>("MIOpenInNewWindow");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisible());
  // The link pressed last in a page (the page reports the link under the mouse at a press).
  TWeb::LastClickedLink = "https://example.org/a";
  DrainPostedEvents();
  ui.opened.clear();
  open->trigger();
  EXPECT_EQ(ui.opened, std::vector<std::string>{"https://example.org/a"});
  TWeb::LastClickedLink.clear();
  ui.opened.clear();
  open->trigger();
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ui.opened[0].rfind("file://", 0), 0u) << ui.opened[0];
  SetSystemUi(nullptr);
}

TEST_F(TextSearchTest, EditStyleWithoutASheetMakesANamedOneAndOpensItsEditor) {
  ShowOne(ctHTML, "<p>page</p>");
  std::int32_t edited = -1;
  Host().EditStyle = [&edited](std::int32_t& member, const std::string& className) {
    edited = member;
    EXPECT_EQ(className, "Text");
  };
  sink.AnswerChoice(1);  // "Create a new stylesheet"
  sink.AnswerInput("Plain page");
  Host().MIEditStyleClick();
  ASSERT_EQ(sink.prompts.size(), 2u);
  EXPECT_EQ(sink.prompts[1].rfind("Stylesheet name|Input name:|", 0), 0u) << sink.prompts[1];
  const std::int32_t sheet = Host().GetStylesheet(1);
  ASSERT_GT(sheet, 0);
  EXPECT_EQ(edited, sheet);
  std::string name;
  std::int32_t p = sheet;
  db.StyleRegistry->GetMemberText(p, name);
  EXPECT_EQ(name, "Plain page");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextSearchTest, F6OnAnRTFTextHoldingTheReadPointMovesItToTheSelectionFirst) {
  ShowOne(ctRTF, "{\\rtf1\\ansi one two three four\\par}");
  TElementParameters& p = Host().ComponentData().Parameters;
  p.ReadPointComponent = 1;
  p.ReadPointStart = 0;
  p.ReadPointLength = 1;
  Host().SelectText(1, 4, 3);
  // Even when the options are cancelled, the reader's place was taken first.
  sink.AnswerChecks("");
  window->MIFilterClick();
  EXPECT_EQ(p.ReadPointComponent, 1);
  EXPECT_EQ(p.ReadPointStart, 4);
  EXPECT_EQ(p.ReadPointLength, 3);
}

// The page is filtered in its own member; a page another element shows too stays as that element has it,
// the filtered one becoming this component's own member.
TEST_F(TextSearchTest, F6FiltersAPageInItsOwnMemberWithTheChosenHTMLRules) {
  const std::int32_t e = ShowOne(ctHTML, "<p>page<!-- a note --></p>");
  const std::int32_t before = Host().ComponentData().GetTextItem(1);
  sink.AnswerChecks("");
  window->MIFilterClick();
  EXPECT_EQ(Host().ComponentData().GetTextItem(1), before) << "cancelled options change nothing";

  sink.AnswerChecks("tofpCybsiux");  // comments only
  window->MIFilterClick();
  EXPECT_EQ(Host().ComponentData().GetTextItem(1), before) << "the component's member takes the filtered page";
  const std::string filtered = db.TextRegistry->ReadHTMLPage(before);
  EXPECT_NE(filtered.find("page"), std::string::npos) << filtered;
  EXPECT_EQ(filtered.find("a note"), std::string::npos) << filtered;
  std::string page;
  Host().ComponentData().GetComponentHTML(1, page);
  EXPECT_EQ(page.find("a note"), std::string::npos) << page;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The same page shown by a second element too.
  const std::int32_t shared = ShowOne(ctHTML, "<p>words<!-- a note --></p>");
  const std::int32_t member = Host().ComponentData().GetTextItem(1);
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.SetTextItem(1, member, false);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  window->GoToElement(shared);
  Host().SetCurrentComponent(1);
  sink.AnswerChecks("tofpCybsiux");
  window->MIFilterClick();
  const std::int32_t own = Host().ComponentData().GetTextItem(1);
  EXPECT_NE(own, member);
  EXPECT_EQ(db.TextRegistry->ReadHTMLPage(own).find("a note"), std::string::npos);
  EXPECT_NE(db.TextRegistry->ReadHTMLPage(member).find("a note"), std::string::npos) << "the other element's page";
}

TEST_F(TextSearchTest, F6ShortensTheEncyclopediasNameAndCleansItsArticleWhenTheUserWantsIt) {
  ShowOne(ctHTML, "<p>Rivers - <i>Wikipedia, the free</i> encyclopedia</p><p>Rivers flow.</p>");
  const std::int32_t before = Host().ComponentData().GetTextItem(1);
  // No: the ordinary filter options are asked for (cancelled here).
  sink.Answer(mrNo);
  sink.AnswerChecks("");
  window->MIFilterClick();
  EXPECT_EQ(Host().ComponentData().GetTextItem(1), before);
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().front(), "Apply Wikipedia filter?");

  sink.Clear();
  sink.Answer(mrYes);
  window->MIFilterClick();
  const std::int32_t after = Host().ComponentData().GetTextItem(1);
  EXPECT_EQ(after, before) << "the cleaned page is the component's own member's";
  std::string page;
  Host().ComponentData().GetComponentHTML(1, page);
  EXPECT_NE(page.find("Rivers - <i>Wikipedia</i>"), std::string::npos) << page;
  EXPECT_EQ(page.find("free"), std::string::npos) << page;
  EXPECT_NE(page.find("Rivers flow."), std::string::npos) << page;
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Apply Wikipedia filter?"});
}

TEST_F(TextSearchTest, LinkFontAndLinkStyleOpenTheirRegistryWindowAsTheComponentsChooser) {
  ShowOne(ctHTML, "<p>page</p>");
  for (const std::uint8_t kind : {rkFont, rkStyle}) {
    if (kind == rkFont)
      Host().MILinkFontClick();
    else
      Host().MILinkStyleClick();
    TRegistryForm* form = RegistryWindow(kind);
    ASSERT_NE(form, nullptr) << int(kind);
    EXPECT_EQ(form->LinkType, ltLinkComponent);
    EXPECT_EQ(form->LinkComponent, 1);
    EXPECT_EQ(form->LinkForm, window.get());
  }
  CloseRegistryWindows();
  // The link submenu's font item does the same (offered once the font registry has a font).
  ASSERT_GT(db.FontRegistry->AddFont(TFontRecord{"Arial", 0, 0, 10, 0}, "Arial", false), 0);
  window->OpenComponentMenu(1, 0, 0);
  window->ComponentMenu->close();
  QAction* fontLink = window->findChild<QAction*>("MIFontLink");
  ASSERT_NE(fontLink, nullptr);
  EXPECT_TRUE(fontLink->isVisible());
  fontLink->trigger();
  ASSERT_NE(RegistryWindow(rkFont), nullptr);
  EXPECT_EQ(RegistryWindow(rkFont)->LinkType, ltLinkComponent);
  CloseRegistryWindows();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextSearchTest, TheFormatToolbarActsOnTheCurrentComponent) {
  ShowOne(ctHTML, "<p>plain words</p>");
  TFormatBar* bar = window->FormatBar;
  ASSERT_NE(bar, nullptr);
  for (const char* on : {"CopyElementButton", "PasteButton", "DeleteButton", "ToolButton47", "ToolButton48", "EditFile"})
    EXPECT_TRUE(bar->Button(on)->isEnabled()) << on;
  Host().SetComponentState(1, 0);
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(0, 5));
  bar->Button("BoldButton")->click();
  ASSERT_TRUE(web->SetSelection(6, 5));
  bar->Button("SuperScript")->click();
  ASSERT_TRUE(web->SetSelection(0, 11));
  bar->Button("AlignCenter")->click();
  std::string page;
  ASSERT_TRUE(web->StoredText(page));
  EXPECT_NE(FindNoCase(page, "<b>plain</b>"), std::string::npos) << page;
  EXPECT_NE(FindNoCase(page, "<sup>words</sup>"), std::string::npos) << page;
  EXPECT_NE(FindNoCase(page, "center"), std::string::npos) << page;

  // The mode buttons move the whole element.
  bar->Button("View1Button")->click();
  EXPECT_NE(Host().ComponentData().GetComponentState(1), 0);
  bar->Button("EditButtonB")->click();
  EXPECT_EQ(Host().ComponentData().GetComponentState(1), 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Bold, italic and underline change a text, a spell pad or a sound at once, but a rich text or a page
// only while it is being edited; a shown one is left as it is.
TEST_F(TextSearchTest, FontStylesChangeARichTextOnlyWhileItIsEdited) {
  TFormatBar* bar = window->FormatBar;
  ASSERT_NE(bar, nullptr);
  ShowOne(ctText, "plain words");
  Host().SetCurrentComponent(1);
  TFont font;
  ASSERT_TRUE(Host().GetComponentFont(1, font));
  const bool wasBold = font.Style & fsBold;
  bar->Button("BoldButton")->click();
  ASSERT_TRUE(Host().GetComponentFont(1, font));
  EXPECT_NE(bool(font.Style & fsBold), wasBold);

  ShowOne(ctRTF, "Rich words");
  Host().SetCurrentComponent(1);
  ASSERT_GE(Host().ComponentData().GetComponentState(1), emDisplay);
  auto* rtf = qobject_cast<TRtfView*>(Host().Control(1));
  ASSERT_NE(rtf, nullptr);
  const QString before = rtf->toHtml();
  bar->Button("BoldButton")->click();
  EXPECT_GE(Host().ComponentData().GetComponentState(1), emDisplay) << "a shown rich text stays shown";
  EXPECT_EQ(rtf->toHtml().toStdString(), before.toStdString());
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextSearchTest, EscFirstTakesASelectionOffAPage) {
  ShowOne(ctHTML, "<p>Some long words</p>");
  TWeb* web = Web();
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_TRUE(web->SetSelection(5, 4));
  const std::int32_t shown = window->ElementNo();
  const int mode = window->Core().ElementMode;
  window->ExecuteEscProcedure();
  EXPECT_EQ(web->SelectedText(), "");
  EXPECT_EQ(window->ElementNo(), shown);
  EXPECT_EQ(window->Core().ElementMode, mode);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

namespace {

// Without a translation registry a Ctrl+click leaves the text its own click, with no message.
TEST_F(TextSearchTest, CtrlClickOnATextWithoutTranslationsLeavesTheClickToTheText) {
  ShowOne(ctText, "Bonjour");
  ASSERT_FALSE(db.TranslationRegistry);
  sink.Clear();
  EXPECT_FALSE(window->ComponentCtrlClick(1));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

// The text registry cannot take the filtered page (no file may be written whole, as on a full disk): the
// registry's own report is the one message, and the component keeps its page as it was.
TEST_F(TextSearchTest, AFilteredPageTheRegistryCannotTakeIsReportedOnce) {
  ShowOne(ctHTML, "<p>page<!-- a note --></p>");
  const std::int32_t before = Host().ComponentData().GetTextItem(1);
  sink.AnswerChecks("tofpCybsiux");  // comments only
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 8;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  window->MIFilterClick();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Host().ComponentData().GetTextItem(1), before);
  EXPECT_NE(db.TextRegistry->ReadHTMLPage(before).find("a note"), std::string::npos);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("Cannot save HTML file", 0), 0u) << sink.Last();
}

// A filtered selection is its markup filtered: bold print, links and paragraphs stay, the comment goes,
// and no emptied paragraph is left behind.
TEST_F(TextSearchTest, F6OnASelectionFiltersItsMarkupAndKeepsItsLook) {
  ShowOne(ctHTML, "<p><b>Bold words</b> and <a href=\"x.htm\">a link</a><!-- a note --></p><p>Second para</p>");
  Host().SetCurrentComponent(1);
  Host().SetComponentState(1, emEditing);
  ASSERT_TRUE(Web() && Web()->WaitForDocument());
  ASSERT_TRUE(Web()->SetSelection(0, 32));
  sink.AnswerChecks("tofpCybsiux");  // comments only
  window->MIFilterClick();
  std::string page;
  Host().ComponentData().GetComponentHTML(1, page);
  // The paragraph marks at the page's two ends are peeled off when it is stored.
  EXPECT_NE(page.find("<b>Bold words</b> and <a href=\"x.htm\">a link</a></p><p>Second para"), std::string::npos)
      << page;
  EXPECT_EQ(page.find("a note"), std::string::npos) << page;
  EXPECT_EQ(page.find("<p></p>"), std::string::npos) << page;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Filtering an edited page gives the reader the selection or the caret back: a filtered selection stays
// selected, and a whole page reloaded after its filter keeps the caret where it was.
TEST_F(TextSearchTest, F6OnAnEditedPageGivesBackTheSelectionAndTheCaret) {
  ShowOne(ctHTML, "<p>one two three four five six seven eight</p><p>nine ten<!-- a note --></p>");
  Host().SetCurrentComponent(1);
  Host().SetComponentState(1, emEditing);
  const struct {
    int start, length;
  } cases[] = {{4, 9}, {14, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Web() && Web()->WaitForDocument());
    ASSERT_TRUE(Web()->SetSelection(c.start, c.length));
    sink.AnswerChecks("tofpCybsiux");  // comments only
    window->MIFilterClick();
    ASSERT_TRUE(Web() && Web()->WaitForDocument());
    int start = -1, length = -1;
    ASSERT_TRUE(Web()->GetSelection(start, length));
    EXPECT_EQ(start, c.start) << c.length;
    EXPECT_EQ(length, c.length) << c.start;
    EXPECT_EQ(Host().ComponentData().GetComponentState(1), emEditing);
  }
  std::string page;
  Host().ComponentData().GetComponentHTML(1, page);
  EXPECT_EQ(page.find("a note"), std::string::npos) << page;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace
