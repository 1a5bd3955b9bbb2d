// One search dialog at a time across the program's windows: the registry window's find dialog opens on the
// last search's text and options and closes any other, and the windows close the open search dialog before
// they show something else.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <functional>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "foundation/ui/text_search_dialog.h"
#include "main_window_fixture.h"
#include "navigation/text_search.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {

class SearchDialogsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetAccessLevel(alFullAccess);
    ResetSearch();
  }
  // The element-finding dialog opened from the Search menu.
  TFindDlg& OpenFindElements() {
    main->findChild<QAction*>("MIFindElements")->trigger();
    Drain();
    return FindDlg();
  }
  // The contents window's title search dialog, open.
  TTextSearchDlg* OpenContentsFind() {
    main->OpenContents(false);
    Drain();
    TContentsWindow* contents = ContentsWindow();
    if (!contents) return nullptr;
    contents->FindClick();
    Drain();
    return &contents->FindDialog();
  }
};

// The registry window's Find takes the text and the options the contents window's find dialog was left
// with, and the contents window's dialog closes as it opens; opening that one again closes the registry
// window's, whose options it takes in turn. The registry window's search runs with what its dialog says.
TEST_F(SearchDialogsTest, TheRegistryWindowsFindDialogIsTheOneSearchDialog) {
  TRegistry& texts = *TheCollection().TextRegistry;
  ASSERT_GT(texts.AddText("qwyxz marker"), 0);
  ASSERT_TRUE(main->OpenReg(rkText));
  Drain();
  TRegistryForm* form = RegistryWindow(rkText);
  ASSERT_TRUE(form);

  TTextSearchDlg* titles = OpenContentsFind();
  ASSERT_TRUE(titles && titles->isVisible());
  titles->FindEdit->setText("QWYXZ");
  titles->MatchCaseBox->setChecked(true);
  titles->WholeWordBox->setChecked(true);

  form->MenuItem("MIFindFirst")->trigger();
  Drain();
  TTextSearchDlg* find = form->FindDialog;
  ASSERT_TRUE(find && find->isVisible());
  EXPECT_FALSE(titles->isVisible()) << "one search dialog at a time";
  EXPECT_EQ(find->FindEdit->text(), "QWYXZ");
  EXPECT_TRUE(find->MatchCaseBox->isChecked());
  EXPECT_TRUE(find->WholeWordBox->isChecked());

  // Its own search honours the case it shows, then finds once the case is let go.
  sink.Clear();
  find->FindNextBtn->click();
  Drain();
  EXPECT_EQ(sink.Last(), "Text not found\r\n\"QWYXZ\"");
  find->MatchCaseBox->setChecked(false);
  find->WholeWordBox->setChecked(false);
  sink.Clear();
  find->FindNextBtn->click();
  Drain();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  ASSERT_EQ(OpenContentsFind(), titles);
  EXPECT_TRUE(titles->isVisible());
  EXPECT_FALSE(find->isVisible()) << "one search dialog at a time";
  EXPECT_FALSE(titles->MatchCaseBox->isChecked());
  EXPECT_FALSE(titles->WholeWordBox->isChecked());
  titles->CancelBtn->click();
  Drain();
}

// A registry window opened or closed, an element window going to another element and a browser taking a new
// set each close the open search dialog first; the element shown again keeps it open.
TEST_F(SearchDialogsTest, WindowsCloseTheSearchDialogBeforeTheyShowSomethingElse) {
  TDatabase& db = TheCollection();
  std::vector<std::int32_t> live;
  for (std::int32_t e = 1; e <= db.ElementCount() && live.size() < 2; ++e)
    if (!db.IsDeleted(e)) live.push_back(e);
  ASSERT_EQ(live.size(), 2u);
  ElWind->GoToElement(live[0]);
  Drain();
  ASSERT_EQ(ElWind->ElementNo(), live[0]) << ::testing::PrintToString(sink.Texts());

  TFindDlg& dialog = OpenFindElements();
  ASSERT_TRUE(dialog.isVisible());
  ElWind->GoToElement(live[0]);
  Drain();
  EXPECT_TRUE(dialog.isVisible()) << "the same element shown again";
  ElWind->GoToElement(live[1]);
  Drain();
  EXPECT_FALSE(dialog.isVisible()) << "the element window shows another element";

  OpenFindElements();
  ASSERT_TRUE(dialog.isVisible());
  main->OpenBrowser(ikAll, {});
  Drain();
  ASSERT_TRUE(BrowserOfKind(ikAll));
  EXPECT_EQ(ElWind->ElementNo(), live[1]) << "the browser found the element shown among its rows";
  EXPECT_FALSE(dialog.isVisible()) << "the browser shows a new set";

  OpenFindElements();
  ASSERT_TRUE(dialog.isVisible());
  ASSERT_TRUE(main->OpenReg(rkText));
  Drain();
  QPointer<TRegistryForm> form = RegistryWindow(rkText);
  ASSERT_TRUE(form);
  EXPECT_FALSE(dialog.isVisible()) << "the registry window shows a registry";

  OpenFindElements();
  ASSERT_TRUE(dialog.isVisible());
  form->close();
  Drain();
  EXPECT_FALSE(dialog.isVisible()) << "the registry window closes";
  EXPECT_FALSE(CloseSearchDialog()) << "closed through the search state";
}

}  // namespace

namespace {

// The contents window's title search opens downwards with case and whole words off, whatever the last
// element search chose: a title in another case, and a word inside a longer one, are found.
TEST_F(SearchDialogsTest, TheTitleSearchOpensWithoutTheLastSearchsCaseAndWholeWords) {
  TDatabase& db = TheCollection();
  const std::int32_t marked = db.AddElement(0, 1, ElementType::Topic, 2);
  db.SetElementTitle(marked, "Qwyxz markers");
  TFindDlg& elements = OpenFindElements();
  elements.Matchcase->setChecked(true);
  elements.Matchwords->setChecked(true);
  elements.Cancel->click();
  Drain();
  ASSERT_TRUE(Search.CaseSensitive && Search.MatchWords);

  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  TTextSearchDlg* titles = OpenContentsFind();
  ASSERT_TRUE(titles && titles->isVisible());
  EXPECT_FALSE(titles->MatchCaseBox->isChecked());
  EXPECT_FALSE(titles->WholeWordBox->isChecked());
  EXPECT_TRUE(titles->DownButton->isChecked());
  EXPECT_TRUE(titles->UpButton->isEnabled()) << "the direction stays the user's choice";

  sink.Clear();
  titles->FindEdit->setText("QWYXZ MARK");
  titles->FindNextBtn->click();
  Drain();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(contents->ContentsCurrentElement(), marked);
}

// Find next (F3) in the contents window looks for the text the main window's find dialog was given, in the
// direction that dialog shows; a hit closes the dialog. The dialog's Find over the titles runs the same search.
TEST_F(SearchDialogsTest, FindNextInTheContentsWindowTakesTheMainWindowsFindDialog) {
  TDatabase& db = TheCollection();
  const std::int32_t one = db.AddElement(0, 1, ElementType::Topic, 2);
  db.SetElementTitle(one, "Qwyxz one");
  const std::int32_t two = db.AddElement(0, 1, ElementType::Topic, 2);
  db.SetElementTitle(two, "Qwyxz two");
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  contents->MakeVisible(1, true);
  QAction* findNext = contents->findChild<QAction*>("MIFindNextTitle");
  ASSERT_TRUE(findNext);

  // Typed in the main window's Find texts, the text is what F3 looks for among the titles.
  main->findChild<QAction*>("MIFindSubstring")->trigger();
  Drain();
  auto* find = main->findChild<TTextSearchDlg*>("MainFindDialog");
  ASSERT_TRUE(find && find->isVisible());
  find->FindEdit->setText("qwyxz");
  sink.Clear();
  findNext->trigger();
  Drain();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(contents->ContentsCurrentElement(), one);
  EXPECT_FALSE(find->isVisible()) << "a hit closes the search dialog";
  findNext->trigger();
  Drain();
  EXPECT_EQ(contents->ContentsCurrentElement(), two);

  // The title search opens that same dialog; turned upwards, F3 goes back up the tree.
  contents->FindClick();
  Drain();
  TTextSearchDlg* titles = &contents->FindDialog();
  ASSERT_EQ(titles, find);
  ASSERT_TRUE(titles->isVisible());
  EXPECT_EQ(titles->Kind(), 4);
  titles->UpButton->setChecked(true);
  titles->CancelBtn->click();
  Drain();
  findNext->trigger();
  Drain();
  EXPECT_EQ(contents->ContentsCurrentElement(), one);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // Its Find searches down again from the element found.
  contents->FindClick();
  Drain();
  ASSERT_TRUE(titles->isVisible());
  titles->DownButton->setChecked(true);
  titles->FindNextBtn->click();
  Drain();
  EXPECT_EQ(contents->ContentsCurrentElement(), two);
  EXPECT_FALSE(titles->isVisible());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Searching the collection for a given text starts from a fresh search state: a search dialog still open is
// closed first, so its Find cannot run later on that state.
TEST_F(SearchDialogsTest, SearchingForAGivenTextClosesTheOpenSearchDialog) {
  main->findChild<QAction*>("MIFindSubstring")->trigger();
  Drain();
  auto* find = main->findChild<TTextSearchDlg*>("MainFindDialog");
  ASSERT_TRUE(find && find->isVisible());
  find->FindEdit->setText("qwyxz");
  main->SearchCollectionText("nothing of the kind");
  Drain();
  EXPECT_FALSE(find->isVisible());
  EXPECT_FALSE(CloseSearchDialog()) << "the search state holds no open dialog";
  EXPECT_EQ(Search.SearchKind, 3);
}

// At read-only access a browser's text search (Ctrl+F) and the contents window's branch search open the
// element-finding dialog; the search itself is what is refused, and nothing is found or shown.
TEST_F(SearchDialogsTest, ReadOnlyAccessRefusesTheBrowsersAndTheBranchsSearchWhenItRuns) {
  TDatabase& db = TheCollection();
  const std::int32_t branch = db.AddElement(0, 1, ElementType::Topic, 2);
  db.SetElementTitle(branch, "Needle branch");
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* browser = BrowserOfKind(ikAll);
  ASSERT_TRUE(browser);
  main->OpenContents(false);
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  contents->ReloadTree();
  contents->MakeVisible(branch, true);
  SetAccessLevel(alReadOnly);

  struct TCase {
    const char* name;
    int kind;
    std::function<void()> open;
  } cases[] = {
      {"browser", 5, [&] {
         for (QAction* a : browser->findChildren<QAction*>())
           if (a->text() == "Search te&xts...") a->trigger();
       }},
      {"branch", 8, [&] {
         contents->show();
         contents->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(contents, 60000));
         contents->Tree->setFocus();
         QTest::keyClick(contents->Tree, Qt::Key_F, Qt::ControlModifier);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink.Clear();
    c.open();
    Drain();
    TFindDlg& dialog = FindDlg();
    ASSERT_TRUE(dialog.isVisible()) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Search.SearchKind, c.kind);
    dialog.FindText->setText("needle");
    dialog.FindNextBtn->click();
    Drain();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot search in Read-Only mode"}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(BrowserOfKind(ikSubset), nullptr) << "nothing searched";
  }
  SetAccessLevel(alFullAccess);
}

}  // namespace

namespace {

// Find texts closes an open text registry window before its dialog opens; the texts found open the window
// again on them.
TEST_F(SearchDialogsTest, FindTextsClosesTheOpenTextRegistryWindowFirst) {
  TRegistry& texts = *TheCollection().TextRegistry;
  const std::int32_t found = texts.AddText("Qwyxz needle");
  ASSERT_GT(found, 0);
  ASSERT_TRUE(main->OpenReg(rkText));
  Drain();
  QPointer<TRegistryForm> before = RegistryWindow(rkText);
  ASSERT_TRUE(before);
  main->findChild<QAction*>("MIFindSubstring")->trigger();
  Drain();
  EXPECT_FALSE(before) << "the open text registry window closes";
  auto* dialog = main->findChild<TTextSearchDlg*>("MainFindDialog");
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(Search.SearchKind, 2);
  QTest::keyClicks(dialog->FindEdit, "qwyxz");
  QTest::keyClick(dialog->FindEdit, Qt::Key_Return);
  Drain();
  TRegistryForm* after = RegistryWindow(rkText);
  ASSERT_TRUE(after) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(texts.CurrentSubset, 1);
  ASSERT_EQ(texts.SubsetCount(1), 1);
  EXPECT_EQ(texts.GetSubsetPosition(1), found);
}

// At read-only access Find texts still opens its dialog; the search is what is refused, once, and no
// registry window opens on anything found.
TEST_F(SearchDialogsTest, ReadOnlyAccessRefusesFindTextsWhenItRuns) {
  ASSERT_GT(TheCollection().TextRegistry->AddText("Qwyxz needle"), 0);
  SetAccessLevel(alReadOnly);
  main->MIFindSubstringClick();
  Drain();
  auto* dialog = main->findChild<TTextSearchDlg*>("MainFindDialog");
  ASSERT_TRUE(dialog && dialog->isVisible()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Search.SearchKind, 2);
  QTest::keyClicks(dialog->FindEdit, "qwyxz");
  QTest::keyClick(dialog->FindEdit, Qt::Key_Return);
  Drain();
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot search in Read-Only mode"}));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(RegistryWindow(rkText), nullptr) << "nothing searched";
  SetAccessLevel(alFullAccess);
}

}  // namespace
