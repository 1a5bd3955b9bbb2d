// Finding texts: the string routines, the registry scan for elements, the lists and their sifting, saved
// search definitions, the element-finding dialog's reading of its lists, and the web search tools.
#include <QApplication>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/settings.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/ui/text_search_dialog.h"
#include "platform/ini.h"
#include "navigation/contents_fixture.h"
#include "support/main_window_font.h"
#include "navigation/text_search.h"
#include "navigation/ui/find_dialog.h"
#include "navigation/web_search.h"
#include "registries/member_controls.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/rtf_texts.h"

namespace {

TEST(TextRoutinesTest, FindStringInTextHonoursCaseWholeWordsAndDirection) {
  const struct {
    const char* text;
    const char* subject;
    std::uint32_t options;
    std::int64_t position;
  } cases[] = {
      {"cat", "cat and category", frDown | frWholeWord, 2},  // a whole word at the very start
      {"cat", "category", frDown | frWholeWord, 0},          // not inside a longer word
      {"CAT", "the cat", frDown, 6},                          // case folded
      {"CAT", "the cat", frDown | frMatchCase, 0},
      {"cat", "cat cat", 0, 6},                               // searching up finds the last
      {"é", "café", frDown, 5},                               // bytes beyond ASCII compare as they are
      {"É", "café", frDown, 5},                               // accented letters fold too
      {"école", "L'ÉCOLE", frDown | frWholeWord, 4},
      {"É", "café", frDown | frMatchCase, 0},
      {"ÉCOL", "l'école", frDown | frWholeWord, 0},            // an accented letter is part of its word
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindStringInText(c.text, c.subject, c.options), c.position) << c.text << " in " << c.subject;
  std::string s = "a a";
  EXPECT_TRUE(ReplaceAllInText(s, "a", "aa", frDown));
  EXPECT_EQ(s, "aa aa");
  EXPECT_FALSE(ReplaceAllInText(s, "b", "x", frDown));
}

// Shows the window, if it is not shown, and makes it the active one; false when it never became active.
bool MakeActive(QWidget& w) {
  w.show();
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w, 60000);
}

class TextSearchTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ResetSearch();
  }
  std::vector<std::int32_t> Found() {
    TQueue q;
    q.LoadFromFile(SearchResultFile(0));
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    return v;
  }
};

TEST_F(TextSearchTest, RegistryScanFindsTheElementsUsingTheTexts) {
  const std::int32_t cat = Add(1, "The Cat sat"), category = Add(1, "A category"), dog = Add(1, "Dog");
  EXPECT_TRUE(SearchRegistryText("cat", 0));
  std::vector<std::int32_t> found = Found();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::int32_t>{cat, category})) << "any letter case";
  Search.MatchWords = true;
  SearchRegistryText("cat", 0);
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{cat})) << "whole words drop \"category\"";
  // A pattern that begins with a character that makes no word stands whole between blanks.
  const std::int32_t tagged = Add(1, "Sorted #todo list");
  Add(1, "#todolist");
  SearchRegistryText("#todo", 0);
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{tagged})) << ::testing::PrintToString(sink.Texts());
  Search.MatchWords = false;
  SearchRegistryText("zebra", 0);
  EXPECT_EQ(Search.HitCount, 0);
  EXPECT_TRUE(ReportNoHits());
  EXPECT_EQ(sink.Last(), "\"\" not found");
  (void)dog;
}

// The scan reads the registry's text file itself: the hits become the registry's next subset (with a
// rank file beside it), and a pattern never matches inside the member numbers that follow the texts.
TEST_F(TextSearchTest, RegistryScanWritesTheHitSubsetAndIgnoresMemberNumbers) {
  std::vector<std::int32_t> elements;
  for (int i = 1; i <= 70; ++i) elements.push_back(Add(1, "x" + std::to_string(i)));
  const std::int32_t cat = Add(1, "The Cat sat");
  TRegistry& texts = *db.TextRegistry;
  const auto values = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int32_t> v;
    std::int32_t x = 0;
    while (in.read(reinterpret_cast<char*>(&x), 4)) v.push_back(x);
    return v;
  };
  // Member 65's number begins with the byte "A", member 70's with "F".
  for (const char* letter : {"a", "F"}) {
    EXPECT_TRUE(SearchRegistryText(letter, 0));
    EXPECT_EQ(Search.HitCount, letter[0] == 'a' ? 1 : 0) << letter;  // only "The Cat sat"
  }
  EXPECT_TRUE(SearchRegistryText("cat", 0));
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{cat}));
  const std::vector<std::int32_t> hits = values(texts.IndexFileName(1));
  ASSERT_EQ(hits.size(), 1u);
  std::string text;
  std::int32_t member = hits[0];
  texts.GetOwnMemberText(member, text);
  EXPECT_EQ(text, "The Cat sat");
  EXPECT_EQ(values(texts.BasePath() + ".ord"),
            (std::vector<std::int32_t>{texts.HighestPosition - texts.GetMemberIndex(hits[0]) + 1}));
  EXPECT_EQ(texts.CurrentSubset, 0) << "the registry returns to its first subset";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Many hits gather their users in a progress box named after the pattern, as every collection of the
// users of registry members does.
class TCollectingView : public IProgressView {
 public:
  static inline std::vector<std::string> captions;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TCollectingView>(); }
};

TEST_F(TextSearchTest, ManyHitsCollectTheirUsersInAProgressBox) {
  for (int i = 1; i <= 301; ++i) Add(1, "needle " + std::to_string(i));
  TCollectingView::captions.clear();
  SetProgressViewFactory(&TCollectingView::Make);
  EXPECT_TRUE(SearchRegistryText("needle", 0));
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(Found().size(), 301u);
  EXPECT_NE(std::find(TCollectingView::captions.begin(), TCollectingView::captions.end(),
                      "Collecting elements using members (\"NEEDLE\")"),
            TCollectingView::captions.end())
      << ::testing::PrintToString(TCollectingView::captions);
}

// Putting the hits in force as a subset of their own hides the element window's translation window first,
// while the whole registry is still in force, as every choice of a subset does.
TEST_F(TextSearchTest, RegistryScanHidesTheTranslationWindowBeforeItsHitsAreInForce) {
  const std::int32_t cat = Add(1, "The Cat sat");
  TRegistry& texts = *db.TextRegistry;
  std::vector<bool> hitsInForceAtHiding;
  struct TUnhook {
    ~TUnhook() { HideTranslationEditorHook = nullptr; }
  } unhook;
  HideTranslationEditorHook = [&] { hitsInForceAtHiding.push_back(texts.CurrentSubset == 1); };
  EXPECT_TRUE(SearchRegistryText("cat", 0));
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{cat}));
  EXPECT_EQ(hitsInForceAtHiding, (std::vector<bool>{false}));
  EXPECT_EQ(texts.CurrentSubset, 0);
}

// The files a search and a registry sort write whole, each a second name (a hard link) of a file outside
// the collection: the outside files keep their bytes and permissions, the collection's names get the new
// contents (the sort's key file is deleted after use).
TEST_F(TextSearchTest, WholeFileWritesLeaveHardLinkedOutsideFilesAlone) {
  Add(1, "Another cat");
  Add(1, "another dog");
  Add(1, "A bird");
  const std::string base = db.TextRegistry->BasePath(), kno = dir.File("Tree");
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  db.CloseCollection();
  const struct {
    const char* suffix;
    int records;  // of the new contents; -1: deleted
  } cases[] = {{".su1", 2}, {".ord", 2}, {".SRT", 3}, {".TMP", -1}};
  // Six numbers of existing members: the opening finds nothing wrong with the subset file.
  const std::int32_t numbers[] = {1, 2, 3, 3, 2, 1};
  const std::string outsideBytes(reinterpret_cast<const char*>(numbers), sizeof numbers);
  for (const auto& c : cases) {
    const std::string outside = dir.File(std::string("outside") + c.suffix);
    std::ofstream(outside, std::ios::binary) << outsideBytes;
    ASSERT_EQ(::chmod(outside.c_str(), 0660), 0);
    std::filesystem::remove(base + c.suffix);
    ASSERT_EQ(::link(outside.c_str(), (base + c.suffix).c_str()), 0) << c.suffix;
  }
  std::string path = kno;
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  ResetSearch();
  ASSERT_TRUE(SearchRegistryText("another", 0));
  ASSERT_EQ(Search.HitCount, 2);
  const std::int32_t sorted = WriteRegistrySort(*db.TextRegistry, stFileSize, [](std::int32_t p) { return -p; }, nullptr);
  ASSERT_GE(sorted, 3);
  for (const auto& c : cases) {
    const std::string outside = dir.File(std::string("outside") + c.suffix), inside = base + c.suffix;
    EXPECT_EQ(bytesOf(outside), outsideBytes) << c.suffix;
    struct stat st {};
    if (c.records < 0) {
      EXPECT_FALSE(std::filesystem::exists(inside)) << c.suffix;
      continue;
    }
    ASSERT_EQ(::stat(inside.c_str(), &st), 0) << c.suffix;
    EXPECT_EQ(st.st_nlink, 1u) << c.suffix;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << c.suffix;
    EXPECT_EQ(bytesOf(inside).size(), 4u * std::size_t(c.records == 3 ? sorted : c.records)) << c.suffix;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(TextSearchTest, ListsUniteMayFindAndSiftByMustAndMustNot) {
  const std::int32_t a = Add(1, "alpha beta"), b = Add(1, "beta gamma"), c = Add(1, "gamma delta");
  Search.ListSearch = true;
  Search.MayFind = {"ALPHA", "GAMMA"};
  SearchTexts();
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{a, b, c}));

  Search.MayFind.clear();
  Search.MustFind = {"BETA", "GAMMA"};
  SearchTexts();
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{b})) << "only the first is scanned, the second sifts";

  Search.MustFind = {"GAMMA"};
  Search.MustNotFind = {"DELTA"};
  SearchTexts();
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{b}));
}

// A must-not-find phrase excludes an element whatever its letter case, even when the search matches
// the case of the text.
TEST_F(TextSearchTest, AMustNotFindPhraseExcludesInAnyCase) {
  const std::int32_t kept = Add(1, "gamma one");
  Add(1, "gamma Delta");
  TFindDlg& dialog = FindDlg();
  dialog.OnFind = [] {
    CloseSearchDialog();
    SearchTexts();
  };
  ShowSearchDialog(3, nullptr);
  dialog.ShowDetails();
  QTest::keyClicks(dialog.FindText, "gamma");
  dialog.Matchcase->setChecked(true);
  QTest::keyClicks(dialog.MustNotFindList, "DELTA");
  dialog.FindNextBtn->click();
  EXPECT_EQ(Found(), (std::vector<std::int32_t>{kept}));
  dialog.OnFind = nullptr;
  dialog.Matchcase->setChecked(false);
  dialog.HideDetails();
}

// While the texts are searched the main window's floating toolbars step aside and the element window's
// deactivation lock is held; both are given back after the scan. A search dialog comes up under the lock,
// and a closed one lets the element window set its default focus.
class TSearchSurroundingsLog : public ITextSearchNeighbours {
 public:
  void HideUndockedToolbars() override { log.push_back("hide"); }
  void ShowToolbars() override { log.push_back("show"); }
  bool LockDeactivation() override {
    log.push_back("lock");
    Watch();
    return true;
  }
  void UnlockDeactivation(bool locked) override {
    log.push_back(locked ? "unlock" : "unlock nothing");
    Watch();
  }
  void ElementWindowDefaultFocus() override { log.push_back("default focus"); }
  // Whether the dialog watched is on show as the lock is taken and given back.
  void Watch() {
    if (watched) log.push_back(watched->isVisible() ? "shown" : "hidden");
  }
  std::vector<std::string> log;
  QWidget* watched = nullptr;
};

TEST_F(TextSearchTest, TheScanStepsTheToolbarsAsideAndClosingTheDialogGivesTheFocusBack) {
  const std::int32_t cat = Add(1, "The Cat sat");
  TSearchSurroundingsLog log;
  SetTextSearchNeighbours(&log);
  for (const bool lists : {false, true}) {
    log.log.clear();
    ResetSearch();
    Search.SearchText = "cat";
    Search.ListSearch = lists;
    Search.MayFind = {"CAT"};
    SearchTexts();
    EXPECT_EQ(Found(), (std::vector<std::int32_t>{cat})) << lists;
    EXPECT_EQ(log.log, (std::vector<std::string>{"hide", "lock", "unlock", "show"})) << lists;
  }
  // Each search dialog comes up while the lock is held; closing it gives the element window its default
  // focus back, and a closed one is left alone.
  log.log.clear();
  log.watched = &FindDlg();
  ShowSearchDialog(3, nullptr);
  EXPECT_TRUE(CloseSearchDialog());
  EXPECT_FALSE(CloseSearchDialog());
  EXPECT_EQ(log.log, (std::vector<std::string>{"lock", "hidden", "unlock", "shown", "default focus"}));
  TTextSearchDlg titles(nullptr);
  log.log.clear();
  log.watched = &titles;
  ShowSearchDialog(titles, 4);
  EXPECT_TRUE(CloseSearchDialog());
  EXPECT_EQ(log.log, (std::vector<std::string>{"lock", "hidden", "unlock", "shown", "default focus"}));
  log.watched = nullptr;
  SetTextSearchNeighbours(nullptr);
}

TEST_F(TextSearchTest, DefinitionsAreSavedLoadedAndDeleted) {
  Search.SearchText = "word";
  Search.MustFind = {"one", "two"};
  Search.MustNotFind = {"three"};
  Search.CaseSensitive = true;
  SaveSearchDefinition("Mine");
  ResetSearch();
  LoadSearchDefinition("Mine");
  EXPECT_EQ(Search.SearchText, "word");
  EXPECT_EQ(Search.MustFind, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Search.MustNotFind, (std::vector<std::string>{"three"}));
  EXPECT_TRUE(Search.CaseSensitive);
  EXPECT_EQ(ReadSearchDefinitionNames(), (std::vector<std::string>{"Mine"}));
  sink.Answer(6);
  DeleteSearchDefinition("Mine");
  EXPECT_TRUE(ReadSearchDefinitionNames().empty());
}

// While the element-finding dialog is open, windows are not activated by the mouse moving over them;
// closing it takes the collection's own setting back.
TEST_F(TextSearchTest, SearchDialogTurnsActivationOnMouseMoveOffWhileOpen) {
  db.Settings->WriteBool("Access", "Activate on mouse move", true);
  CollectionSettings.ActivateOnMouseMove = true;
  ShowSearchDialog(3, nullptr);
  EXPECT_FALSE(CollectionSettings.ActivateOnMouseMove);
  EXPECT_TRUE(CloseSearchDialog());
  EXPECT_TRUE(CollectionSettings.ActivateOnMouseMove);
  EXPECT_FALSE(CloseSearchDialog()) << "already closed";
}

// Leaving the dialog by its Cancel button or by Esc closes the search as well: the setting comes back and
// the text typed is kept for the next search.
TEST_F(TextSearchTest, CancelAndEscOfTheSearchDialogGiveActivationOnMouseMoveBack) {
  db.Settings->WriteBool("Access", "Activate on mouse move", true);
  for (const bool esc : {false, true}) {
    CollectionSettings.ActivateOnMouseMove = true;
    ShowSearchDialog(3, nullptr);
    TFindDlg& d = FindDlg(nullptr);
    ASSERT_TRUE(d.isVisible());
    ASSERT_FALSE(CollectionSettings.ActivateOnMouseMove);
    d.FindText->setText(esc ? "typed then Esc" : "typed then Cancel");
    if (esc)
      QTest::keyClick(d.FindText, Qt::Key_Escape);
    else
      d.Cancel->click();
    EXPECT_FALSE(d.isVisible()) << esc;
    EXPECT_TRUE(CollectionSettings.ActivateOnMouseMove) << esc;
    EXPECT_EQ(Search.SearchText, esc ? "typed then Esc" : "typed then Cancel");
    EXPECT_FALSE(CloseSearchDialog()) << "already closed";
  }
}

// Tab in the long form's lists moves between the dialog's controls and never enters the phrase.
TEST_F(TextSearchTest, TabInTheListsOfTheSearchDialogMovesToTheNextControl) {
  ShowSearchDialog(3, nullptr);
  TFindDlg& d = FindDlg(nullptr);
  // The offscreen platform may still hold the dialog's window as focused from an earlier test's showing, so
  // no focus change tells the application that the dialog is active again: it is told here.
  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(MakeActive(d));
  d.ShowDetails();
  for (QPlainTextEdit* list : {d.MustFindList, d.MayFindList, d.MustNotFindList}) {
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClicks(list, "one");
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->toPlainText(), "one");
    EXPECT_FALSE(list->hasFocus());
  }
  CloseSearchDialog();
}

// A long search text is cut to 120 bytes on a character boundary, so the text searched and reported is
// still whole characters.
TEST_F(TextSearchTest, ALongSearchTextIsCutBetweenCharacters) {
  TFindDlg& d = FindDlg(nullptr);
  d.FindText->setText("a" + QString(60, QChar(0x0436)));  // 121 bytes in UTF-8
  d.ReadDialogLists();
  EXPECT_EQ(Search.SearchText, ("a" + QString(59, QChar(0x0436))).toStdString());
}

// The element-finding dialog comes back where the user left it ("Find").
TEST_F(TextSearchTest, FindDialogComesBackWhereItWasLeft) {
  QWidget other;
  other.show();
  QPoint left;
  {
    TFindDlg d;
    ASSERT_TRUE(MakeActive(d));
    d.move(70, 50);
    QApplication::processEvents();
    left = d.pos();
    ASSERT_TRUE(MakeActive(other));
    d.hide();
  }
  TFindDlg again;
  ASSERT_TRUE(MakeActive(again));
  QApplication::processEvents();
  EXPECT_EQ(again.pos(), left);
  again.hide();
}

// The long form is kept with the placement: the next dialog (the next run) opens with its lists.
TEST_F(TextSearchTest, FindDialogComesBackInItsLongForm) {
  QWidget other;
  other.show();
  for (const bool details : {true, false}) {
    {
      TFindDlg d;
      ASSERT_TRUE(MakeActive(d));
      // The Details button, as the user folds or unfolds the lists.
      if (d.MayFindList->isVisible() != details) d.Details->click();
      ASSERT_EQ(d.MayFindList->isVisible(), details);
      ASSERT_TRUE(MakeActive(other));
      d.hide();
    }
    TFindDlg again;
    ASSERT_TRUE(MakeActive(again));
    QApplication::processEvents();
    EXPECT_EQ(again.MayFindList->isVisible(), details) << details;
    EXPECT_EQ(again.Details->text(), details ? "<< &Details" : "&Details >>");
    ASSERT_TRUE(MakeActive(other));
    again.hide();
  }
}

// Both find dialogs speak in the main window's font, whatever window owns them; the Unicode dialog takes
// the element window's selection as the search text when it opens, and the definition saved last is
// remembered in the collection's settings.
TEST_F(TextSearchTest, FindDialogsTakeTheMainWindowsFontTheSelectionAndTheSavedName) {
  const TLargerMainWindowFont mainWindow;
  QWidget owner;
  {
    TFindDlg d(&owner);
    EXPECT_EQ(d.font(), mainWindow.font);
    EXPECT_FALSE(d.Delete->icon().isNull());
    EXPECT_FALSE(d.LastUsed->icon().isNull());
    sink.AnswerInput("Mine");
    d.SaveClick();
    EXPECT_EQ(CollectionSettings.LastSearchDefinition, "Mine");
    EXPECT_EQ(d.SearchDefinitions->findText("Mine"), 0) << "offered at once";
  }
  Search.SearchText = "earlier";
  TFindUnicodeDlg unicode("Straße", &owner);
  EXPECT_EQ(unicode.font(), mainWindow.font);
  unicode.show();
  EXPECT_EQ(unicode.FindText1->text(), QString::fromUtf8("Straße"));
  EXPECT_EQ(Search.SearchText, "Straße");
  unicode.reject();
  EXPECT_EQ(Search.SearchText, "Straße") << "kept for the next search";
  CollectionSettings.LastSearchDefinition.clear();
}

// Whatever the element window has selected when the Unicode dialog opens is the search text from then on:
// nothing selected leaves no earlier text behind, a long selection is cut to the search text's length.
TEST_F(TextSearchTest, TheUnicodeDialogTakesTheSelectionAsTheSearchTextEvenWhenEmpty) {
  QWidget owner;
  const std::string longText(130, 'a');
  const struct {
    std::string selected, searchText;
  } cases[] = {{"Straße", "Straße"}, {"", ""}, {longText, longText.substr(0, 120)}};
  for (const auto& c : cases) {
    Search.SearchText = "earlier";
    TFindUnicodeDlg unicode(c.selected, &owner);
    unicode.show();
    EXPECT_EQ(unicode.FindText1->text().toStdString(), c.selected);
    EXPECT_EQ(Search.SearchText, c.searchText) << c.selected;
    unicode.reject();
    EXPECT_EQ(Search.SearchText, c.searchText) << "kept after Cancel: " << c.selected;
  }
}

TEST_F(TextSearchTest, FindDialogReadsItsListsAsTheFieldsSay) {
  TFindDlg dialog;
  dialog.FindText->setText("first");
  dialog.MayFindList->setPlainText("second\nthird");
  dialog.MustNotFindList->setPlainText("third");
  dialog.ReadDialogLists();
  EXPECT_EQ(Search.MayFind, (std::vector<std::string>{"first", "second"})) << "a must-not phrase leaves May find";
  EXPECT_TRUE(Search.MustFind.empty());

  dialog.MustFindList->setPlainText("other");
  dialog.ReadDialogLists();
  EXPECT_EQ(Search.MustFind, (std::vector<std::string>{"first", "other"}));
  EXPECT_EQ(sink.Last(), "\"May find\" entries are meaningless if \"Must find\" is non-empty");

  dialog.FindText->clear();
  sink.AnswerInput("");
  dialog.SaveClick();
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_NE(sink.prompts.back().find("Noname"), std::string::npos);

  std::string opened;
  dialog.OpenAddress = [&](const std::string& url) { opened = url; };
  dialog.FindText->setText("a");
  dialog.MustFindList->setPlainText("b&c");
  dialog.MayFindList->clear();
  dialog.GoogleClick();
  ASSERT_NE(opened.find("/search?&q="), std::string::npos) << opened;
  // "&" would split the query: it is escaped, the operators stay.
  EXPECT_EQ(opened.substr(opened.find("/search?&q=")), "/search?&q=a%20b%26c%20-third");
}

// The Web button with nothing but blanks to search for opens the bare search page through the shell.
TEST_F(TextSearchTest, TheWebButtonWithABlankQueryOpensTheSearchPage) {
  TFindDlg dialog;
  dialog.FindText->setText("   ");
  dialog.MustFindList->clear();
  dialog.MayFindList->clear();
  dialog.MustNotFindList->clear();
  dialog.Google->click();
  ASSERT_EQ(systemUi.opened.size(), 1u);
  const std::string& opened = systemUi.opened.front();
  const std::string end = "/search?&q=";
  ASSERT_GE(opened.size(), end.size()) << opened;
  EXPECT_EQ(opened.substr(opened.size() - end.size()), end) << opened;
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// The dialog's keys: Alt+A, Alt+O and Alt+N open the long form at their list, Alt+X and Alt+T go back to
// the search text, Alt+C toggles match case.
TEST_F(TextSearchTest, FindDialogKeysReachTheirFields) {
  TFindDlg dialog;
  ASSERT_TRUE(MakeActive(dialog));
  const struct {
    Qt::Key key;
    QWidget* focus;
  } cases[] = {{Qt::Key_A, dialog.MustFindList}, {Qt::Key_T, dialog.FindText}, {Qt::Key_O, dialog.MayFindList},
               {Qt::Key_X, dialog.FindText},     {Qt::Key_N, dialog.MustNotFindList}, {Qt::Key_T, dialog.FindText}};
  for (const auto& c : cases) {
    QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), c.focus) << QKeySequence(c.key).toString().toStdString();
  }
  EXPECT_TRUE(dialog.DetailsShown());
  const bool matchCase = dialog.Matchcase->isChecked();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
  // A mnemonic clicks its box as an animated click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.Matchcase->isChecked() != matchCase; }, 60000));
}

TEST_F(TextSearchTest, WebToolsFileIsRenewedWhenTooShortAndTemplatesEscapeTheText) {
  std::filesystem::create_directories(std::filesystem::path(SearchToolsFile()).parent_path());
  std::ofstream(SearchToolsFile()) << "abcde";
  std::vector<TSearchTool> tools = LoadSearchTools();
  ASSERT_EQ(tools.size(), 10u);
  EXPECT_EQ(tools.back().Name, "&Collection");
  EXPECT_EQ(tools.back().URL, "SearchKorvantis+%TheText%");
  std::ofstream(SearchToolsFile()) << "No comma here at all\r\n";
  tools = LoadSearchTools();
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].Name, "No comma here at all");
  EXPECT_TRUE(tools[0].URL.empty());
  // Every line makes a tool, an empty one too, so that the letters stay with the lines the user wrote.
  std::ofstream(SearchToolsFile()) << "&A, https://a.org/%TheText%\r\n\r\n&C, https://c.org/%TheText%\r\n";
  tools = LoadSearchTools();
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_TRUE(tools[1].Name.empty());
  EXPECT_EQ(tools[2].Name, "&C");

  EXPECT_EQ(ListSearchQuery({"m1", "m2"}, {"may"}, {"not"}), "m1 m2 OR may -not");
}

// A chosen tool's template gets the text with its blanks, commas, quotation marks and "&" escaped and
// every other character as typed, and whatever address the user's template makes is opened, a web
// address or not.
TEST_F(TextSearchTest, AChosenToolOpensItsTemplateWithTheTextPutIn) {
  std::filesystem::create_directories(std::filesystem::path(SearchToolsFile()).parent_path());
  std::ofstream(SearchToolsFile()) << "&Web, https://x.org/?q=%TheText%&again=%TheText%\r\n"
                                      "&Mail, mailto:me@example.org?subject=%TheText%\r\n";
  const struct {
    int choice;
    const char* text;
    const char* opened;
  } cases[] = {
      {0, "a b,\"c&d#e%f", "https://x.org/?q=a%20b%2C%22c%26d%23e%25f&again=a%20b%2C%22c%26d%23e%25f"},
      {1, "one two", "mailto:me@example.org?subject=one%20two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    systemUi.opened.clear();
    sink.Clear();
    sink.AnswerChoice(c.choice);
    EXPECT_FALSE(SearchWebFor(c.text, nullptr));
    ASSERT_EQ(sink.optionTexts.size(), 1u);
    EXPECT_EQ(sink.optionTexts[0], (std::vector<std::string>{"&Web", "&Mail", "Define your own tools", "Cancel"}));
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(systemUi.opened, std::vector<std::string>{c.opened});
  }
}

// Only the tools that keep a letter of their own are offered: "A" to "W"; the 24th line would take the
// "X" of defining the tools.
TEST_F(TextSearchTest, ToolsBeyondTheLetterWAreNotOffered) {
  std::filesystem::create_directories(std::filesystem::path(SearchToolsFile()).parent_path());
  {
    std::ofstream file(SearchToolsFile());
    for (int i = 1; i <= 30; ++i) file << "T" << i << ", https://t" << i << ".org/?q=%TheText%\r\n";
  }
  sink.AnswerChoice(22);
  EXPECT_FALSE(SearchWebFor("w", nullptr));
  ASSERT_EQ(sink.optionTexts.size(), 1u);
  const std::vector<std::string>& offered = sink.optionTexts[0];
  ASSERT_EQ(offered.size(), 25u);
  EXPECT_EQ(offered[22], "T23");
  EXPECT_EQ(offered[23], "Define your own tools");
  EXPECT_EQ(offered[24], "Cancel");
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"https://t23.org/?q=w"});
}

}  // namespace

namespace {

TEST(TextControlsTest, FindInAnEditSelectsTheHitAndReplaceAllGoesOnAfterEachReplacement) {
  QLineEdit edit("one two one");
  edit.setCursorPosition(0);
  ASSERT_TRUE(FindTextInControl(&edit, "one", frDown));
  EXPECT_EQ(edit.selectionStart(), 0);
  ASSERT_TRUE(FindTextInControl(&edit, "one", frDown));
  EXPECT_EQ(edit.selectionStart(), 8) << "after the selection";
  EXPECT_FALSE(FindTextInControl(&edit, "one", frDown));

  TRtfText rich(PlainTextToRtf("a a"));
  EXPECT_TRUE(ReplaceAllInRichEdit(rich, "a", "aa", frDown));
  EXPECT_EQ(rich.PlainText(), "aa aa");
  EXPECT_FALSE(ReplaceAllInRichEdit(rich, "b", "bb", frDown));
}

}  // namespace
