// The main window from start-up to shutdown on a program folder of its own: the first start on the
// sample collection, a collection named on the command line, an address on the command line, the pick
// list after closing, a second start waking the hidden first one, and the windows following the element
// window.
#include <gtest/gtest.h>

#include "plan_sleep/ui/plan_window.h"

#include <QCoreApplication>
#include <QAction>
#include <QMenu>
#include <QElapsedTimer>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include <map>

#include "collection/database.h"
#include "collection/repair.h"
#include "foundation/dates.h"
#include "shell/localization.h"
#include "shell/ui/localization_ui.h"
#include "navigation/ui/find_dialog.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/task_manager.h"
#include "navigation/ui/category_wizard.h"
#include "collection/ui/recovery_dialog.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/ui/screen_cursors.h"
#include "shell/main_settings.h"
#include "shell/collection_files.h"
#include "shell/ui/collection_file_commands.h"
#include "platform/ini.h"
#include "foundation/text_files.h"
#include "foundation/file_copy.h"
#include "foundation/progress_box.h"
#include "foundation/ui/progress_form.h"
#include "shell/ui/tips_dialog.h"
#include "shell/ui/options_dialog.h"
#include "plan_sleep/ui/sleep_window.h"
#include <signal.h>
#include <sys/wait.h>
#include "exchange/element_text_export.h"
#include "exchange/file_choosers.h"
#include "foundation/element_history.h"
#include "exchange/ui/import_txt_dlg.h"
#include "registries/ui/translation_export_dlg.h"
#include "foundation/desktop_files.h"
#include "foundation/text_files.h"
#include <QApplication>
#include <QTimer>
#include "collection/learning_queues.h"
#include "collection/learning_statistics_neighbours.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/subset_operations.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/script_interpreter.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/help.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "main_window_fixture.h"
#include <QToolBar>
#include "shell/ui/toolbar_dock.h"
#include "foundation/ui/ui_helpers.h"
#include "navigation/element_filter.h"
#include "navigation/ui/contents_window.h"
#include "platform/posted_messages.h"
#include "platform/single_instance.h"
#include "registries/ui/registry_form.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/collection_files.h"
#include "shell/desktop_integration.h"
#include "shell/sample_collection.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/main_actions.h"
#include "navigation/ui/ancestors_window.h"
#include "shell/ui/background_window.h"
#include "shell/ui/tray.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"

namespace {

class KRMainTest : public ProgramStartTest {};

TEST_F(KRMainTest, FirstStartOpensTheSampleCollectionOnItsFirstElement) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(SameText(TheCollection().BasePath, ChangeFileExt(TutorialCollectionPath(), "")));
  EXPECT_EQ(TheCollection().Header.Items, 30);
  ASSERT_NE(ElWind, nullptr);
  EXPECT_EQ(ElWind->ElementNo(), 1);
  ASSERT_NE(ElementDataWindow(), nullptr);
  EXPECT_EQ(ElementDataWindow()->ShownElement, 1) << "the element data window follows the first element";
  EXPECT_FALSE(ElementDataWindow()->CellText(1, "Type").empty());
  EXPECT_TRUE(ElWind->isVisible());
  EXPECT_FALSE(m.isVisible()) << "the dock is hidden after start-up";
  EXPECT_TRUE(exits.empty());

  // Closing puts the sample on the pick list and writes the settings.
  m.close();
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ElWind, nullptr);
  main.reset();
  TIniFile ini(MainSettingsFileName());
  EXPECT_TRUE(SameText(LastCollectionName(ini), ChangeFileExt(TutorialCollectionPath(), "")));
}

TEST_F(KRMainTest, CollectionOnTheCommandLineIsCreatedWhenMissing) {
  const std::string path = dir.File("Work/Biology.kno");
  std::filesystem::create_directories(dir.File("Work"));
  Start({path});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().BasePath, dir.File("Work/Biology"));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::YesNo).empty()) << "created without asking at start-up";
  // The sample collection is ready for later all the same.
  EXPECT_TRUE(SampleCollectionExists());
}

// The interface font chosen in an earlier run is the main form's again, on its toolbars too, in points:
// the status panels fit their captions by it.
TEST_F(KRMainTest, TheStoredInterfaceFontIsTheMainFormsAtTheNextStart) {
  {
    TIniFile ini(MainSettingsFileName());
    ini.WriteInteger("Application", "Font Size", 13);
    ini.WriteString("Application", "Font Style", "B");
  }
  TKRMain& m = Start({});
  EXPECT_EQ(m.font().pointSize(), 13);
  EXPECT_TRUE(m.font().bold());
  ASSERT_NE(m.Dock, nullptr);
  for (QToolBar* bar : {m.Dock->Actions, m.Dock->Tools, m.Dock->TimeBar}) {
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->font().pointSize(), 13) << bar->objectName().toStdString();
  }
  EXPECT_EQ(FitFontSize("x", 1000), 13);
}

// The RTF filter's letters are the main settings' "RTF filter": read at start-up, written with the settings,
// so the letters chosen in the filter's dialog are there at the next start.
TEST_F(KRMainTest, TheRTFFilterLettersComeBackAtTheNextStart) {
  { TIniFile(MainSettingsFileName()).WriteString("Reading", "RTF filter", "TWBASHrD"); }
  Start({});
  EXPECT_EQ(RTFFilterLetters, "TWBASHrD");
  RTFFilterLetters = "tWbaSHrd";  // as the filter's dialog leaves them
  main->close();
  main.reset();
  EXPECT_EQ(TIniFile(MainSettingsFileName()).ReadString("Reading", "RTF filter", ""), "tWbaSHrd");
  RTFFilterLetters = DefaultRTFFilterLetters;
  Start({});
  EXPECT_EQ(RTFFilterLetters, "tWbaSHrd");
  RTFFilterLetters = DefaultRTFFilterLetters;
}

TEST_F(KRMainTest, AddressOnTheCommandLineGoesToTheDesktopAndEnds) {
  const std::string before = "[Systems]\nSystem1=/somewhere/Old\n";
  { std::ofstream(MainSettingsFileName()) << before; }
  Start({"http://example.org/Page?Id=Ab"});
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"http://example.org/Page?Id=Ab"});
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_TRUE(main->Halted);
  main.reset();
  TIniFile ini(MainSettingsFileName());
  EXPECT_EQ(LastCollectionName(ini), "/somewhere/Old");
}

TEST_F(KRMainTest, SecondStartWakesTheHiddenFirst) {
  const std::string name = "KorvantisTest" + std::to_string(getpid());
  TSingleInstance first(name, dir.str());
  ASSERT_FALSE(first.CheckSingleInstance({}));
  TKRMain& m = Start({}, &first);
  m.MIHideKorvantisClick();
  ASSERT_TRUE(m.Hidden().Hidden());

  TSingleInstance second(name, dir.str());
  EXPECT_TRUE(second.CheckSingleInstance({}, 60000)) << "the new start ends";
  EXPECT_TRUE(Eventually([&] { return !m.Hidden().Hidden(); }));
  EXPECT_TRUE(ElWind->isVisible());
  EXPECT_FALSE(ElWind->isMinimized());
  // The program ends before its single-instance guard, as the main block has it.
  main.reset();
}

// A change of the access level reaches the translation pane while it is up: read-only, its texts cannot be edited.
TEST_F(KRMainTest, TheAccessLevelReachesTheOpenTranslationPane) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TTranslationDlg& pane = TranslationEditor(TheCollection(), ElWind);
  pane.show();
  ASSERT_TRUE(pane.TextMemo->isEnabled());
  SetAccessLevel(alReadOnly);
  m.ApplyAccessMode();
  EXPECT_FALSE(pane.TextMemo->isEnabled());
  EXPECT_FALSE(pane.TranslationMemo->isEnabled());
  SetAccessLevel(alFullAccess);
  m.ApplyAccessMode();
  EXPECT_TRUE(pane.TranslationMemo->isEnabled());
}

// Hidden, the program takes every window of its own out of sight, the path window included.
TEST_F(KRMainTest, HidingTheProgramTakesThePathWindowAlong) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(3);
  FindMainAction("MIAncestors")->trigger();
  Drain();
  QWidget* path = AncestorsWindow();
  ASSERT_TRUE(path && path->isVisible());
  m.MIHideKorvantisClick();
  Drain();
  for (QWidget* w : {static_cast<QWidget*>(ElWind), path}) {
    EXPECT_TRUE(!w->isVisible() || w->isMinimized()) << w->metaObject()->className();
  }
}

TEST_F(KRMainTest, ContentsFollowTheElementWindow) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  ElWind->GoToElement(3);
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), 3);
  EXPECT_EQ(contents->ContentsCurrentElement(), 3);
}

}  // namespace

namespace {

TEST_F(KRMainTest, StatisticsCountTheFirstCommittedRepetition) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_NE(stats, nullptr);
  const std::string before = stats->CellText("Memorized");
  main->MILearnClick();
  Drain();
  const std::int32_t shown = ElWind->ElementNo();
  ASSERT_GT(shown, 1) << ::testing::PrintToString(sink.Texts());
  // Learning raises the Synch button: the contents window does not follow the repetitions.
  EXPECT_FALSE(ElWind->SynchButton->isChecked());
  if (TheCollection().IsItem(shown)) {
    ElWind->ShowAnswerClick();
    ElWind->GradeClick(4);
  }
  ElWind->NextRepetitionClick();
  Drain();
  EXPECT_EQ(TheCollection().Header.Memorized, 1);
  EXPECT_NE(stats->CellText("Memorized"), before);
  EXPECT_NE(ElWind->ElementNo(), shown) << "learning went on to the next element";
}

}  // namespace

namespace {

TEST_F(KRMainTest, ClosingCommitsTheGradedRepetitionFirst) {
  Start({});
  // Learn until an item waits, graded, on its outcome page.
  const std::int32_t item = LearnUntilAnItemIsShown(*main);
  ASSERT_TRUE(TheCollection().IsItem(item));
  const std::int32_t memorizedBefore = TheCollection().Header.Memorized;
  ElWind->ShowAnswerClick();
  ElWind->GradeClick(5);
  main->close();
  ASSERT_FALSE(CollectionIsOpen());
  std::string path;
  TheCollection().OpenCollection(path, true);
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_EQ(TheCollection().Header.Memorized, memorizedBefore + 1);
  EXPECT_TRUE(TheCollection().IsMemorized(item));
  TheCollection().CloseCollection();
}

TEST_F(KRMainTest, TheFirstCloseOnlyClosesThePlanWindow) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TPlanDlg* plan = OpenPlanWindow(main.get());
  ASSERT_TRUE(plan && plan->isVisible());
  for (int i = 0; i < 3; ++i) sink.Answer(mrNo);  // plan changes are not kept
  main->close();
  Drain();
  EXPECT_FALSE(plan->isVisible());
  EXPECT_TRUE(CollectionIsOpen()) << "the program runs on";
  main->close();
  EXPECT_FALSE(CollectionIsOpen());
}

// The options dialog comes before the plan window: a close with both open closes the options dialog alone,
// the next one the plan window, and only the third ends the program.
TEST_F(KRMainTest, TheFirstCloseOnlyClosesTheOptionsDialogAndTheNextThePlanWindow) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  QPointer<TPlanDlg> plan = OpenPlanWindow(main.get());
  ASSERT_TRUE(plan && plan->isVisible());
  QAction* options = main->findChild<QAction*>("MIOptions");
  ASSERT_NE(options, nullptr);
  bool reached = false, closedByTheClose = false, runsOn = false;
  QTimer poll;
  int tries = 0;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    // The dialog may be gone once the close has run: never touched through a dangling pointer.
    QPointer<TOptions> dialog = OptionsDialog();
    // A generous bound: a loaded machine may take long to build the dialog.
    if ((!dialog || !dialog->isVisible()) && ++tries < 12000) return;
    poll.stop();
    if (!dialog) return;
    reached = true;
    main->close();
    closedByTheClose = !dialog || !dialog->isVisible();
    runsOn = CollectionIsOpen() && plan && plan->isVisible();
    if (dialog && dialog->isVisible()) dialog->reject();  // never left waiting
  });
  poll.start(10);
  options->trigger();
  poll.stop();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(closedByTheClose);
  EXPECT_TRUE(runsOn) << "the program and the plan window stay";
  EXPECT_EQ(OptionsDialog(), nullptr);
  ASSERT_TRUE(plan && plan->isVisible());
  for (int i = 0; i < 3; ++i) sink.Answer(mrNo);  // plan changes are not kept
  main->close();
  Drain();
  EXPECT_TRUE(!plan || !plan->isVisible());
  EXPECT_TRUE(CollectionIsOpen());
  main->close();
  EXPECT_FALSE(CollectionIsOpen());
}

TEST_F(KRMainTest, AbortedRunIsReportedOnceNamingTheNextCollection) {
  const std::string next = ChangeFileExt(MakeCollection("Next"), "");
  {
    TIniFile ini(MainSettingsFileName());
    ini.WriteBool("Termination", "Error", true);
    ini.WriteString("Termination", "Message", "Disk full");
    ini.WriteString("Termination", "Collection", "/gone/Old");
    ini.WriteString("Systems", "System1", next);
  }
  Start({});
  bool reported = false;
  for (const std::string& t : sink.Texts())
    reported = reported || (t.find("There were problems with terminating the most recent session") == 0 &&
                            t.find("Collection: /gone/Old\r\n") != std::string::npos &&
                            t.find("Next collection to open: " + next) != std::string::npos &&
                            t.find("Error: Disk full") != std::string::npos);
  EXPECT_TRUE(reported) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_EQ(TheCollection().BasePath, next);
  main.reset();
  TIniFile ini(MainSettingsFileName());
  EXPECT_FALSE(ini.ReadBool("Termination", "Error", true));
}

TEST_F(KRMainTest, SetElementTitleRefusesMissingElementsAndRenamesShownOnes) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  for (std::int32_t n : {0, 999}) {
    sink.Clear();
    EXPECT_EQ(main->SetElementTitle(n, "X"), 0);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Last(), "Cannot set title in Element #" + std::to_string(n) + "\r\nTitle: X\r\nCollection: " +
                               TheCollection().BasePath);
  }
  EXPECT_EQ(main->SetElementTitle(3, "Two\r\nlines"), 1);
  std::string title;
  TheCollection().GetDisplayTitle(3, title);
  EXPECT_EQ(title.find_first_of("\r\n"), std::string::npos) << title;
  EXPECT_EQ(title.substr(0, 3), "Two");
  main->ShowStatusText("Loading");
  EXPECT_EQ(main->StatusBarWindow->HintText(), "Loading");
  main->ShowStatusText("Done");
  EXPECT_TRUE(main->StatusBarWindow->HintText().empty());
}

}  // namespace

namespace {

TEST_F(KRMainTest, NextStartShowsTheElementShownLast) {
  Start({});
  ElWind->GoToElement(5);
  Drain();
  main->close();
  main.reset();
  Drain();
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_EQ(ElWind->ElementNo(), 5);
}

}  // namespace

namespace {

TEST_F(KRMainTest, NewCollectionOpensAndOpensAgainLater) {
  Start({});
  const std::string path = dir.File("Fresh.kno");
  main->CloseCollection();
  ASSERT_NE(CollectionFiles(), nullptr);
  ASSERT_TRUE(CollectionFiles()->CreateAndOpenCollection(path)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().BasePath, dir.File("Fresh"));
  std::string title;
  TheCollection().GetDisplayTitle(1, title);
  EXPECT_EQ(title, "Fresh");
  main->CloseCollection();
  // Checked like any collection at its next opening.
  std::string again = path;
  sink.Clear();
  EXPECT_TRUE(main->OpenCollection(again, true));
  EXPECT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().BasePath, dir.File("Fresh"));
}

}  // namespace

namespace {

TEST_F(KRMainTest, ClosingTheElementWindowEndsTheRunInOrder) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  // The scheduling tools take the set operations' priority changes and mercy while the window lives.
  for (int code : {9, 10, 11, 12, 32}) EXPECT_TRUE(SubsetOperationNeighbours().OperationAvailable(code)) << code;
  ElWind->close();
  Drain();
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ElWind, nullptr);
  EXPECT_TRUE(exits.empty()) << "an orderly end, not a halt";
  main.reset();
  for (int code : {9, 32}) EXPECT_FALSE(SubsetOperationNeighbours().OperationAvailable(code)) << code;
}

}  // namespace

namespace {

TEST_F(KRMainTest, PickListMenuOpensItsEntriesAndHidesForBeginners) {
  const std::string a = MakeCollection("Alpha");
  Start({});
  main->CloseCollection();  // the sample goes on the list too
  {
    std::string p = a;
    ASSERT_TRUE(main->OpenCollection(p, true));
  }
  main->Settings.Level = 0;
  main->UpdatePickListMenu();
  EXPECT_FALSE(main->SystemMenuItem(1)->isVisible());
  main->Settings.Level = 2;
  main->UpdatePickListMenu();
  QAction* first = main->SystemMenuItem(1);
  ASSERT_TRUE(first->isVisible());
  EXPECT_TRUE(first->text().startsWith(" &1 korvantis \t ")) << first->text().toStdString();
  EXPECT_FALSE(main->SystemMenuItem(2)->isVisible());
  main->ChooseFromPickList(1);
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_TRUE(SameText(TheCollection().BasePath, ChangeFileExt(TutorialCollectionPath(), "")));
  // Alpha went back on top when the sample opened.
  EXPECT_EQ(LastCollectionName(*main->MainIni), ChangeFileExt(a, ""));
}

}  // namespace

namespace {

// Counts the element-changed messages that reach the main window, by element.
class TElementChangeCounter : public QObject {
 public:
  std::map<std::int32_t, int> counts;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (TPostedMessageEvent::IsPrivate(e)) {
      const auto* m = static_cast<TPostedMessageEvent*>(e);
      if (TPrivateMessage(m->number) == TPrivateMessage::MainElementChanged) ++counts[std::int32_t(m->lParam)];
    }
    return false;
  }
};

TEST_F(KRMainTest, RepeatedElementChangesWaitingTogetherRefreshOnce) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TElementChangeCounter counter;
  main->installEventFilter(&counter);
  // A commit reports its element twice before the messages are handled.
  main->PostElementChanged(3);
  main->PostElementChanged(3);
  main->PostElementChanged(4);
  Drain();
  EXPECT_EQ(counter.counts, (std::map<std::int32_t, int>{{3, 1}, {4, 1}}));
  // Once handled, a later change of the same element is reported again.
  main->PostElementChanged(3);
  Drain();
  EXPECT_EQ(counter.counts[3], 2);
  main->removeEventFilter(&counter);
}

}  // namespace

namespace {

TEST_F(KRMainTest, HelpKeyInAModalWindowOpensThatWindowsOwnTopic) {
  TKRMain& m = Start({});
  const std::string folder = program + "/help/help/";
  systemUi.opened.clear();
  {
    TOptions options(m, ElWind);  // owned by the element window, yet not about it
    options.show();
    QTest::keyClick(options.PasswordEdit, Qt::Key_F1);
  }
  {
    TSleepForm timeline(ElWind);
    timeline.show();
    QTest::keyClick(&timeline, Qt::Key_F1);
  }
  // Windows opened from the menus: a browser, the find dialog and the task list.
  {
    TBrowser browser(TheCollection(), {}, ElWind);
    browser.show();
    QTest::keyClick(&browser, Qt::Key_F1);
    TFindDlg find(ElWind);
    find.show();
    QTest::keyClick(&find, Qt::Key_F1);
    TTaskManager tasks(TheCollection(), ElWind);
    tasks.show();
    QTest::keyClick(&tasks, Qt::Key_F1);
    TRecoveryDialog repair(false, false, ElWind);
    repair.show();
    QTest::keyClick(&repair, Qt::Key_F1);
    TCatWizDlg categories(TheCollection(), ElWind);
    categories.show();
    QTest::keyClick(&categories, Qt::Key_F1);
  }
  EXPECT_EQ(systemUi.opened, (std::vector<std::string>{"file://" + folder + "index.htm#options",
                                                       "file://" + folder + "index.htm#sleep",
                                                       "file://" + folder + "index.htm#browser",
                                                       "file://" + folder + "index.htm#search",
                                                       "file://" + folder + "index.htm#taskman",
                                                       "file://" + folder + "index.htm#recoveropt",
                                                       "file://" + folder + "index.htm#categs"}));
  // The shipped page has the timeline's section and says how a sleep is entered.
  std::ifstream page(folder + "index.htm");
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("id=\"sleep\""), std::string::npos);
  EXPECT_NE(text.find("click its start"), std::string::npos);
  EXPECT_NE(text.find("click its end"), std::string::npos);
  // It explains incremental reading: the article, the read-point, extracts, clozes and the queues.
  for (const char* words : {"id=\"reading\"", "Paste article", "<kbd>Ctrl+Alt+N</kbd>",
                            "read-point", "<kbd>Alt+X</kbd>", "<kbd>Alt+Z</kbd>", "extract",
                            "cloze", "topic and item queues"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST_F(KRMainTest, HelpKeyAndHelpMenuOpenTheShippedPagesAndTheSourceIsKept) {
  TKRMain& m = Start({});
  const std::string folder = program + "/help/help/";
  ASSERT_TRUE(std::filesystem::is_regular_file(folder + "index.htm"));
  std::ofstream(folder + "statistics.htm") << "<html>statistics</html>";
  std::ofstream(folder + "workload.htm") << "<html>workload</html>";
  systemUi.opened.clear();
  QTest::keyClick(ElWind, Qt::Key_F1);
  QTest::keyClick(StatisticsWindow(), Qt::Key_F1);
  QTest::keyClick(&OpenWorkloadWindow(TheCollection()), Qt::Key_F1);  // a window opened later
  for (QAction* a : m.HelpMenu->actions())
    if (a->text() == "&Contents") a->trigger();
  // The element window has no page of its own: its section of the start page.
  EXPECT_EQ(systemUi.opened, (std::vector<std::string>{"file://" + folder + "index.htm#element",
                                                       "file://" + folder + "statistics.htm",
                                                       "file://" + folder + "workload.htm",
                                                       "file://" + folder + "index.htm"}));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());

  // A chosen source survives the run; a page of its own is never overwritten.
  std::ofstream(folder + "index.htm") << "mine";
  HelpSettings.Source = 3;
  main.reset();
  TIniFile ini(program + "/bin/korvantis.ini");
  EXPECT_EQ(ini.ReadInteger("Help", "Source", 0), 3);
  Start({});
  EXPECT_EQ(HelpSettings.Source, 3);
  std::ifstream in(folder + "index.htm");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");

  // The translation's own help appears in the menu once it is there.
  std::filesystem::create_directories(program + "/translat/polish.help");
  std::ofstream(program + "/translat/polish.help/index.htm") << "pl";
  main->Language = "polish";
  emit main->HelpMenu->aboutToShow();
  systemUi.opened.clear();
  for (QAction* a : main->HelpMenu->actions())
    if (a->isVisible() && a->text() == "Polish help") a->trigger();
  EXPECT_EQ(systemUi.opened, std::vector<std::string>{"file://" + program + "/translat/polish.help/index.htm"});
}

TEST_F(KRMainTest, StatisticsAskTheProgramsOwnPrioritiesFiltersModeAndTimeline) {
  // A leech filter of the collection's own, read at the opening.
  const std::string path = dir.File("Work/Leeches.kno");
  std::filesystem::create_directories(dir.File("Work/Leeches"));
  { std::ofstream(dir.File("Work/Leeches/filter.ini")) << "[Leech]\nLapMin=2\nUseInt=0\n"; }
  Start({path});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(std::filesystem::exists(dir.File("Work/Leeches/stats/time.dat")));

  IStatisticsNeighbours& n = StatisticsNeighbours();
  TElementInfo leech;
  TheCollection().NewElementInfo(leech, ElementType::Item);
  leech.Status = ElementStatus::Memorized;
  leech.Lapses = 1;
  EXPECT_FALSE(n.ElementMatchesFilter(1, leech, "Leech", false));
  EXPECT_TRUE(n.ElementMatchesFilter(1, leech, "Leech", true)) << "one lapse more reaches the collection's minimum";
  EXPECT_EQ(n.LearningMode(), LearningNeighbours().LearningMode());
  main->MILearnClick();
  Drain();
  EXPECT_EQ(n.LearningMode(), LearningNeighbours().LearningMode());

  // Another collection: the sample, whose elements have priorities of their own.
  main->CloseCollection();
  std::string sample = TutorialCollectionPath();
  main->OpenCollection(sample, true);
  ASSERT_TRUE(CollectionIsOpen());
  for (std::int32_t e : {2, 10, 30}) {
    EXPECT_EQ(n.GetPriority(e), GetPriority(e));
    EXPECT_EQ(n.PriorityCategory(GetPriority(e)), PriorityCategory(GetPriority(e)));
  }
  EXPECT_GT(n.GetPriority(30), 0.0);
  EXPECT_EQ(LeechFilter.LapMin, 2) << "the filters are kept for the run: a collection without a filter file changes none";
  EXPECT_FALSE(LeechFilter.UseInt);
  EXPECT_EQ(LeechFilter.IntMax, 60) << "a key no file held keeps the program's default";
}

}  // namespace

namespace {

// Closing the collection in the middle of a repetition leaves an empty window whose learning
// commands are off or say why, never an error about element 0.
TEST_F(KRMainTest, ClosingWhileLearningLeavesNoElementAndNoLearningCommands) {
  Start({});
  main->MILearnClick();
  Drain();
  for (int guard = 0; guard < 5 && !TheCollection().IsItem(ElWind->ElementNo()); ++guard) {
    ElWind->NextRepetitionClick();
    Drain();
  }
  ASSERT_EQ(ElWind->ActivePage(), "Show Answer");
  sink.Clear();
  main->CloseCollection();
  Drain();
  ASSERT_FALSE(CollectionIsOpen());
  EXPECT_EQ(ElWind->ElementNo(), 0);
  EXPECT_EQ(ElWind->ActivePage(), "Display");
  EXPECT_EQ(ElWind->Components().ComponentCount(), 0);
  EXPECT_TRUE(ElWind->windowTitle().isEmpty());
  for (QWidget* b : std::initializer_list<QWidget*>{ElWind->Learn, ElWind->AddNew, ElWind->ShowAnswer,
                                                    ElWind->NextRepetition, ElWind->GradeButton(4), ElWind->NElementB,
                                                    ElWind->PElementB, ElWind->ParentB, ElWind->HomeB})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

  // Whatever reaches the window anyway finds no collection.
  ElWind->ShowAnswerClick();
  ElWind->GradeClick(4);
  ElWind->NextRepetitionClick();
  ElWind->LearnClick();
  ElWind->AddNewClick();
  ElWind->Core().Nexthierarchyelement1Click();
  ElWind->HomeBClick();
  main->MILearnClick();
  Drain();
  for (const std::string& text : sink.Texts()) EXPECT_EQ(text, "No collection is open");
  EXPECT_FALSE(sink.Texts().empty());

  // The next opening gives the commands back.
  std::string path = TutorialCollectionPath();
  ASSERT_TRUE(main->OpenCollection(path, true));
  Drain();
  EXPECT_TRUE(ElWind->Learn->isEnabled());
  EXPECT_TRUE(ElWind->AddNew->isEnabled());
  EXPECT_TRUE(ElWind->NElementB->isEnabled());
  EXPECT_FALSE(ElWind->windowTitle().isEmpty());
}

}  // namespace

namespace {

TEST_F(KRMainTest, StatisticsAndElementDataComeForwardRestoredWithTheirCommandsOn) {
  Start({});
  for (bool statistics : {true, false}) {
    QWidget* w = statistics ? static_cast<QWidget*>(StatisticsWindow()) : ElementDataWindow();
    ASSERT_NE(w, nullptr);
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    if (statistics)
      main->MIStatisticsClick();
    else
      main->MIElementDataClick();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized()) << statistics;
  }
  // Pressing SynchPar in the contents window shows the selected element there and restores it too.
  TElementDataWindow* data = ElementDataWindow();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  main->OpenContents(false);
  contents->MakeVisible(2, true);
  contents->SetSynchPar(false);
  data->showMinimized();
  ASSERT_TRUE(data->isMinimized());
  contents->SetSynchPar(true);
  EXPECT_FALSE(data->isMinimized());
  EXPECT_EQ(data->ShownElement, 2);

  TStatisticsWindow* stats = StatisticsWindow();
  for (QAction* a : {stats->WarriorLayoutBtn, stats->MIReport})
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(KRMainTest, EleventhPickListEntryOpensItsCollection) {
  std::vector<std::string> bases;
  for (int n = 1; n <= 11; ++n) bases.push_back(ChangeFileExt(MakeCollection("C" + std::to_string(n)), ""));
  Start({});
  main->Settings.Level = 2;
  {
    TIniFile& ini = *main->MainIni;
    for (int n = 1; n <= 11; ++n) ini.WriteString("Systems", "System" + std::to_string(n), bases[std::size_t(n - 1)]);
  }
  main->UpdatePickListMenu();
  QAction* last = main->SystemMenuItem(11);
  ASSERT_TRUE(last->isVisible());
  last->trigger();
  Drain();
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_TRUE(SameText(TheCollection().BasePath, bases[10]));
}

}  // namespace

namespace {

TEST_F(KRMainTest, EveryOpeningAppliesTheLevelsAndCutsAStaleFinalDrill) {
  const std::string other = MakeCollection("Other");
  const std::string base = ChangeFileExt(other, "");
  {
    TIniFile ini(base + "/collection.ini");
    ini.WriteInteger("Access", "Mode", alLearnOnly);
    ini.WriteInteger("Access", "Level", 2);
    ini.UpdateFile();
  }
  // A drill left from ten days ago.
  const std::string drill = base + "/info/drill.dat";
  {
    std::ofstream out(drill, std::ios::binary);
    const char bytes[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    out.write(bytes, sizeof bytes);
  }
  const std::time_t written = std::time(nullptr) - 10 * 86400;
  utimbuf times{written, written};
  ASSERT_EQ(::utime(drill.c_str(), &times), 0);

  Start({});
  ASSERT_EQ(CurrentAccessLevel(), alFullAccess);
  EXPECT_TRUE(ElWind->AddNew->isEnabled());
  EXPECT_FALSE(ElWind->HomeB->isVisibleTo(ElWind)) << "the sample is for beginners";
  std::string path = other;
  ASSERT_TRUE(main->OpenCollection(path, true));
  Drain();
  EXPECT_EQ(CurrentAccessLevel(), alLearnOnly);
  EXPECT_FALSE(ElWind->AddNew->isEnabled());
  EXPECT_TRUE(ElWind->Learn->isEnabled());
  EXPECT_TRUE(ElWind->HomeB->isVisibleTo(ElWind));
  ASSERT_NE(TheCollection().DrillQueue, nullptr);
  EXPECT_EQ(TheCollection().DrillQueue->Count(), 0);
}

}  // namespace

namespace {

bool MenuShown(QMenu* menu) { return menu->menuAction()->isVisible(); }

bool ItemShown(QMenu* menu, const char* name) {
  QAction* item = menu->findChild<QAction*>(name);
  if (!item) item = menu->findChild<QMenu*>(name)->menuAction();
  return item->isVisible();
}

bool ItemAvailable(QMenu* menu, const char* name) {
  QMenu* sub = menu->findChild<QMenu*>(name);
  QAction* item = sub ? sub->menuAction() : menu->findChild<QAction*>(name);
  return item->isVisible() && item->isEnabled();
}

TEST_F(KRMainTest, MenusFollowTheUserLevelAndTheAccessLevel) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  // A first start is at Beginner: File, its Level menu and Help only.
  EXPECT_EQ(m.UserLevel(), 0);
  EXPECT_FALSE(MenuShown(m.LearnMenu));
  EXPECT_FALSE(MenuShown(m.ToolsMenu));
  EXPECT_FALSE(MenuShown(m.WindowMenu));
  EXPECT_TRUE(MenuShown(m.FileMenu));
  EXPECT_TRUE(MenuShown(m.LevelMenu));
  EXPECT_FALSE(ItemShown(m.FileMenu, "MIExit"));
  EXPECT_FALSE(ItemShown(m.HelpMenu, "MIHelpGuide"));
  EXPECT_TRUE(ItemShown(m.HelpMenu, "MIAbout"));
  // A collection may hide the level from beginners; the File menu decides when it opens.
  CollectionSettings.HideLevel = true;
  emit m.FileMenu->aboutToShow();
  EXPECT_FALSE(MenuShown(m.LevelMenu));
  CollectionSettings.HideLevel = false;
  emit m.FileMenu->aboutToShow();
  EXPECT_TRUE(MenuShown(m.LevelMenu));
  // The level keys step round at every level, though their items show only at Professional.
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  QTest::keyClick(ElWind, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(m.UserLevel(), 3);
  QTest::keyClick(ElWind, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(m.UserLevel(), 0);
  QAction* beginner = m.LevelMenu->findChild<QAction*>("MIBeginner");
  EXPECT_TRUE(beginner->isChecked());
  EXPECT_FALSE(beginner->isEnabled());

  // Middle at full access: the menus come; the professional items stay hidden.
  m.LevelMenu->findChild<QAction*>("MIMiddle")->trigger();
  EXPECT_EQ(m.UserLevel(), 2);
  EXPECT_EQ(CollectionSettings.UserLevel, 2);
  EXPECT_TRUE(MenuShown(m.LearnMenu));
  EXPECT_TRUE(MenuShown(m.ToolsMenu));
  EXPECT_TRUE(MenuShown(m.WindowMenu));
  EXPECT_TRUE(ItemShown(m.FileMenu, "MIExit"));
  EXPECT_TRUE(ItemShown(m.HelpMenu, "MIHelpGuide"));
  EXPECT_TRUE(ItemShown(m.HelpMenu, "MIHelpWeb"));
  EXPECT_FALSE(ItemShown(m.HelpMenu, "MIHelpEMail"));
  EXPECT_FALSE(ItemAvailable(m.FileMenu, "MIExport"));
  EXPECT_FALSE(ItemShown(m.FileMenu, "MINextLevel"));
  EXPECT_TRUE(ItemAvailable(m.ToolsMenu, "MIStatisticsMenu"));
  EXPECT_TRUE(beginner->isEnabled());

  // Learn-only: Learn stays, the statistics submenu goes; read-only hides Learn as well.
  SetAccessLevel(alLearnOnly);
  m.ApplyAccessMode();
  EXPECT_TRUE(MenuShown(m.LearnMenu));
  EXPECT_FALSE(ItemAvailable(m.ToolsMenu, "MIStatisticsMenu"));
  SetAccessLevel(alReadOnly);
  m.ApplyAccessMode();
  EXPECT_FALSE(MenuShown(m.LearnMenu));
  EXPECT_TRUE(MenuShown(m.ToolsMenu));

  // Professional gives full access and everything of the File menu; child windows close.
  QPointer<TWorkload> workload = &OpenWorkloadWindow(TheCollection());
  ASSERT_TRUE(workload->isVisible());
  m.SetLevel(3);
  Drain();
  EXPECT_TRUE(workload.isNull() || !workload->isVisible());
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
  EXPECT_TRUE(MenuShown(m.LearnMenu));
  EXPECT_TRUE(ItemAvailable(m.FileMenu, "MIExport"));
  EXPECT_TRUE(ItemShown(m.FileMenu, "MINextLevel"));
  EXPECT_TRUE(ItemShown(m.HelpMenu, "MIHelpEMail"));

  // Back to Beginner: the statistics window is minimised and the menus go again.
  StatisticsWindow()->show();
  m.LevelMenu->findChild<QAction*>("MINextLevel")->trigger();  // from 3 round to 0
  EXPECT_EQ(m.UserLevel(), 0);
  EXPECT_TRUE(StatisticsWindow()->isMinimized());
  EXPECT_FALSE(MenuShown(m.LearnMenu));
  EXPECT_FALSE(MenuShown(m.ToolsMenu));
  m.SetLevel(2);

  // The level lasts: the next start comes back at it.
  main.reset();
  EXPECT_EQ(TIniFile(program + "/bin/korvantis.ini").ReadInteger("Korvantis", "Level", 0), 2);
  TKRMain& again = Start({});
  EXPECT_EQ(again.UserLevel(), 2);
  EXPECT_TRUE(MenuShown(again.LearnMenu));
}

// A script that lowers the access mode takes the rights from every window, not only the element window.
TEST_F(KRMainTest, AScriptsModeReachesTheMenusTheContentsAndTheDock) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(3);
  ASSERT_EQ(CurrentAccessLevel(), alFullAccess);
  m.OpenContents(false);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  ASSERT_NE(m.Dock, nullptr);
  const auto clipBoxShown = [&] {
    for (QAction* a : m.Dock->Actions->actions())
      if (m.Dock->Actions->widgetForAction(a) == m.Dock->CompClipBox) return a->isVisible();
    return false;
  };
  ASSERT_TRUE(MenuShown(m.LearnMenu));
  ASSERT_EQ(contents->Tree->contextMenuPolicy(), Qt::CustomContextMenu);
  ASSERT_TRUE(clipBoxShown());

  TElWindScripts::Of(*ElWind).Interpreter().ExecuteScriptCommand("MODE READ");
  Drain();
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
  EXPECT_FALSE(MenuShown(m.LearnMenu));
  EXPECT_EQ(contents->Tree->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(contents->Tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(clipBoxShown());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

TEST_F(KRMainTest, ImportAndExportRunFromTheFileMenu) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_FALSE(ItemAvailable(m.FileMenu, "MIImport"));
  m.SetLevel(3);
  ASSERT_TRUE(ItemAvailable(m.FileMenu, "MIImport"));
  QMenu* import = m.FileMenu->findChild<QMenu*>("MIImport");
  QMenu* exports = m.FileMenu->findChild<QMenu*>("MIExport");

  // Questions and answers: the file chosen first, then the dialog's Import.
  const std::string qa = dir.File("capitals.txt");
  std::ofstream(qa, std::ios::binary) << "Q: Capital of Italy?\nA: Rome\n\nQ: Capital of Japan?\nA: Tokyo\n";
  ChooseAnyFile = [&](const std::string&) { return qa; };
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<TImportTXTDlg*>(QApplication::activeModalWidget())) dialog->OKBtnClick();
  });
  const std::int32_t before = TheCollection().ElementCount();
  import->findChild<QAction*>("MIMCTText")->trigger();
  Drain();
  EXPECT_EQ(TheCollection().ElementCount(), before + 2) << ::testing::PrintToString(sink.Texts());

  // The whole collection as XML, the file chosen through the save dialog.
  const std::string xml = dir.File("all.xml");
  ChooseSaveFileHook = [&](const std::string&, const std::string&) { return xml; };
  sink.AnswerChecks("cf");
  exports->findChild<QAction*>("MIExportAsXML")->trigger();
  std::ifstream in(xml, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<Question>Capital of Japan?</Question><Answer>Tokyo</Answer>"), std::string::npos);
  EXPECT_EQ(systemUi.opened.size(), 1u) << "the written file is opened";
  ChooseAnyFile = nullptr;
  ChooseSaveFileHook = nullptr;
}

}  // namespace

namespace {

// A program that holds the collection open is killed: a child process opens it and is killed once it
// says the collection is open.
void KillWhileOpen(const std::string& path) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    TDatabase db;
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    const char opened = db.IsOpen ? 1 : 0;
    if (::write(fds[1], &opened, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  char opened = 0;
  ASSERT_EQ(::read(fds[0], &opened, 1), 1);
  ::close(fds[0]);
  ASSERT_EQ(opened, 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(KRMainTest, AStartAfterAKillChecksTheCollectionFirstAndShowsTheTipAfterwards) {
  const std::string path = MakeCollection("Killed");
  std::ofstream(program + "/bin/tips.txt") << "Q: Capital of France?\r\nA: Paris\r\n";
  // The program holding the collection open is killed.
  ASSERT_NO_FATAL_FAILURE(KillWhileOpen(path));
  ASSERT_TRUE(EndedWithoutClosing(ChangeFileExt(path, "")));

  // Started again with the tips on and the progress box on screen.
  SetProgressViewFactory(&CreateProgressForm);
  int shown = 0, shownDuringCheck = 0;
  QODDialogHook = [&](TQODDlg& d) {
    ++shown;
    if (RepairInProgress || CurrentProgressBox) ++shownDuringCheck;
    d.CloseBtn->click();
  };
  Start({path});
  ASSERT_TRUE(Eventually([&] { return shown > 0; }));
  SetProgressViewFactory(nullptr);
  QODDialogHook = nullptr;
  EXPECT_EQ(shownDuringCheck, 0) << "nothing modal over the check";
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(SameText(TheCollection().KnoFileName(), path));
}

// Killed while B was open, the program opens the collection used before B at the next start: B never
// went back on the pick list. B still carries the mark of its unfinished session for its own next opening.
TEST_F(KRMainTest, TheNextStartAfterAKillOpensTheCollectionUsedBeforeIt) {
  const std::string before = MakeCollection("Before"), killed = MakeCollection("Killed");
  {
    TIniFile ini(MainSettingsFileName());
    AddToPickList(ini, ChangeFileExt(before, ""), false);
    // What the killed run's opening wrote.
    ini.WriteString("Termination", "Collection", ChangeFileExt(killed, ""));
  }
  ASSERT_NO_FATAL_FAILURE(KillWhileOpen(killed));

  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(SameText(TheCollection().KnoFileName(), before));
  EXPECT_TRUE(EndedWithoutClosing(ChangeFileExt(killed, "")));
  m.CloseCollection();
  const std::vector<std::string> list = PickList(TIniFile(MainSettingsFileName()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(SameText(list[0], ChangeFileExt(before, "")));
}

// A start whose last collection cannot be opened by this program (a newer version) or whose upgrade the
// user declines ends the program there, writing no settings; the next start opens the collection used
// before it and goes on, instead of ending the same way at every start.
TEST_F(KRMainTest, TheStartAfterAHaltAtTheOpeningOpensTheCollectionUsedBeforeIt) {
  const struct {
    int version, answer;  // answer: to the upgrade question, -1 when none is asked
  } cases[] = {{17, -1}, {14, mrNo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::filesystem::remove_all(dir.File("Runs"));
    std::filesystem::create_directories(dir.File("Runs"));
    const std::string before = MakeCollection("Runs/Before"), halting = MakeCollection("Runs/Halting");
    {
      std::fstream f(halting, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(12);  // the version byte
      f.put(char(c.version));
    }
    {
      TIniFile ini(MainSettingsFileName());
      AddToPickList(ini, ChangeFileExt(before, ""), false);
      AddToPickList(ini, ChangeFileExt(halting, ""), false);
      ini.WriteInteger("Korvantis", "Level", 1);
    }
    exits.clear();
    systemUi.opened.clear();
    sink.Clear();
    sink.answers.clear();
    if (c.answer >= 0) sink.Answer(c.answer);
    Start({});
    EXPECT_TRUE(sink.answers.empty());
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(main->Halted);
    EXPECT_FALSE(CollectionIsOpen());
    ASSERT_FALSE(sink.Texts().empty());
    if (c.version > 16) {
      EXPECT_EQ(sink.Texts()[0].rfind("To open this collection you need a newer version of Korvantis!\r\nCollection: " +
                                          ChangeFileExt(halting, ""),
                                      0),
                0u)
          << sink.Texts()[0];
      ASSERT_EQ(systemUi.opened.size(), 1u) << "the page about versions, on the desktop";
      EXPECT_NE(systemUi.opened[0].find("versions"), std::string::npos) << systemUi.opened[0];
    } else {
      EXPECT_EQ(sink.Texts()[0].rfind("Old collection format detected!", 0), 0u) << sink.Texts()[0];
      EXPECT_TRUE(systemUi.opened.empty());
    }
    main->SetLevel(3);
    main.reset();
    EXPECT_EQ(TIniFile(MainSettingsFileName()).ReadInteger("Korvantis", "Level", -1), 1) << "a halted run saves nothing";

    exits.clear();
    sink.Clear();
    TKRMain& next = Start({});
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(next.Halted);
    ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(SameText(TheCollection().KnoFileName(), before));
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    next.close();
    main.reset();
  }
}

// Abort in the fatal box halts at once, as a kill would: the collection's files stay as they are (nothing
// of a state the program no longer trusts is written over them), and the next start checks the collection.
TEST_F(KRMainTest, AbortInTheFatalBoxHaltsWithTheCollectionsFilesAsTheyAre) {
  const std::string path = MakeCollection("Fatal");
  const std::string base = ChangeFileExt(path, "");
  Start({path});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  const auto files = [&] {
    const auto bytes = [](const std::string& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::map<std::string, std::string> out;
    for (const std::string& root : {path, base}) {
      if (std::filesystem::is_regular_file(root)) out[root] = bytes(root);
      if (std::filesystem::is_directory(root))
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
          if (e.is_regular_file()) out[e.path().string()] = bytes(e.path().string());
    }
    return out;
  };
  const auto before = files();
  ASSERT_TRUE(EndedWithoutClosing(base));
  sink.Clear();
  sink.Answer(mrNo);  // Abort
  FatalError("Something broke");
  EXPECT_TRUE(main->Halted);
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(CollectionIsOpen()) << "halted without closing the collection";
  EXPECT_TRUE(files() == before) << "the collection's files are left as they are";
  EXPECT_TRUE(EndedWithoutClosing(base)) << "the next start checks the collection";
  std::string collection, message;
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
  EXPECT_TRUE(SameText(collection, base));
  EXPECT_EQ(message, "Something broke");
}

// Closing the collection closes both search dialogs, so that no search runs against the next one.
TEST_F(KRMainTest, ClosingTheCollectionClosesTheSearchDialogs) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.ActFindStringExecute();
  ASSERT_TRUE(FindDlg().isVisible());
  ElWind->SearchDialog().show();
  m.CloseCollection();
  EXPECT_FALSE(FindDlg().isVisible());
  EXPECT_FALSE(ElWind->SearchDialog().isVisible());
}

// Another collection opens with the find dialog in its short form and its lists empty.
TEST_F(KRMainTest, OpeningAnotherCollectionFoldsTheFindDialogAndEmptiesItsLists) {
  const std::string other = MakeCollection("Other");
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.ActFindStringExecute();
  TFindDlg& dialog = FindDlg();
  ASSERT_TRUE(dialog.isVisible());
  dialog.ShowDetails();
  dialog.MustFindList->setPlainText("alpha");
  dialog.MayFindList->setPlainText("beta");
  dialog.MustNotFindList->setPlainText("gamma");
  std::string path = other;
  ASSERT_TRUE(m.OpenCollection(path, true)) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(dialog.DetailsShown());
  EXPECT_EQ(dialog.Details->text(), "&Details >>");
  EXPECT_TRUE(dialog.MustFindList->toPlainText().isEmpty());
  EXPECT_TRUE(dialog.MayFindList->toPlainText().isEmpty());
  EXPECT_TRUE(dialog.MustNotFindList->toPlainText().isEmpty());
}

// Esc in the main window closes an open search dialog and stops there; the next Esc hides the translation
// pane on its way to the element window.
TEST_F(KRMainTest, EscClosesTheSearchDialogFirstAndThenHidesTheTranslationPane) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  QAction* esc = m.findChild<QAction*>("MIEscape");
  ASSERT_NE(esc, nullptr);
  TTranslationDlg& pane = TranslationEditor(TheCollection(), ElWind);
  pane.show();
  m.ActFindStringExecute();
  ASSERT_TRUE(FindDlg().isVisible());
  esc->trigger();
  EXPECT_FALSE(FindDlg().isVisible());
  EXPECT_TRUE(pane.isVisible()) << "the first Esc stops at the search dialog";
  esc->trigger();
  EXPECT_FALSE(pane.isVisible());
}

// Hints show on the program's pale yellow.
TEST_F(KRMainTest, HintsShowOnAPaleYellow) {
  Start({});
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(255, 255, 196));
}

// The rocket and the sound cursor come from the program's own pictures, each with its hot spot.
TEST_F(KRMainTest, TheMainWindowLoadsTheRocketAndTheSoundCursors) {
  Start({});
  const struct {
    int number;
    const char* picture;
    QPoint hotSpot;
  } cases[] = {{crRocket, ":/korvantis/cursors/ROCKET.xpm", {1, 1}}, {crSound, ":/korvantis/cursors/SOUND.xpm", {2, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const QCursor cursor = ScreenCursor(c.number);
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.pixmap().toImage(), QPixmap(c.picture).toImage());
    EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
  }
}

// A registry window opened on a subset hides the translation pane, which saves its pair first.
TEST_F(KRMainTest, ARegistryWindowOnASubsetHidesTheTranslationPane) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TTranslationDlg& pane = TranslationEditor(TheCollection(), ElWind);
  pane.show();
  ASSERT_TRUE(m.OpenRegSubset(rkText, 0));
  EXPECT_TRUE(pane.isVisible()) << "the whole registry leaves it shown";
  ASSERT_TRUE(m.OpenRegSubset(rkText, 2));
  EXPECT_FALSE(pane.isVisible());
  RegistryWindow(rkText)->close();
}

// Esc pressed in the dock is the Escape item's: the translation pane goes, as from the element window.
TEST_F(KRMainTest, EscPressedInTheDockRunsTheEscapeItem) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(3);
  m.ShowDock(true);
  TTranslationDlg& pane = TranslationEditor(TheCollection(), ElWind);
  pane.show();
  m.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m, 60000));
  QTest::keyClick(&m, Qt::Key_Escape);
  Drain();
  EXPECT_FALSE(pane.isVisible());
}

// Esc past the search dialog brings the program's windows to the front (the background window stays behind
// them) before it closes the title editor and stops there.
TEST_F(KRMainTest, EscBringsTheWindowsToTheFrontBeforeItClosesTheTitleEditor) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(3);
  m.ShowDock(true);
  m.SetBackgroundVisible(true);
  QWidget* stats = StatisticsWindow();
  ASSERT_NE(stats, nullptr);
  stats->showNormal();
  Drain();
  struct TRaises : QObject {
    std::map<QObject*, int> count;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::ZOrderChange) ++count[o];
      return false;
    }
  } raises;
  for (QWidget* w : {static_cast<QWidget*>(&m), stats, static_cast<QWidget*>(m.Background)}) w->installEventFilter(&raises);
  ElWind->ShowTitleEditor(ElWind->ElementNo(), "Title");
  ASSERT_NE(ElWind->TitleEditor(), nullptr);
  m.findChild<QAction*>("MIEscape")->trigger();
  Drain();
  EXPECT_EQ(ElWind->TitleEditor(), nullptr);
  EXPECT_GT(raises.count[&m], 0) << "the dock";
  EXPECT_GT(raises.count[stats], 0) << "the statistics window";
  EXPECT_EQ(raises.count[m.Background], 0) << "the background stays behind";
  for (QWidget* w : {static_cast<QWidget*>(&m), stats, static_cast<QWidget*>(m.Background)}) w->removeEventFilter(&raises);
}

// Auto-postpone turned on asks whether to postpone now and then says it is on, whatever the answer; turned
// off it says so. Unless it postpones now, the day of the last auto-postpone is forgotten.
TEST_F(KRMainTest, AutoPostponeSaysItIsOnWhateverTheAnswerToPostponingNow) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  QAction* toggle = m.findChild<QAction*>("MIAutoPostpone");
  ASSERT_NE(toggle, nullptr);
  for (const int answer : {mrYes, mrNo, mrCancel}) {
    SCOPED_TRACE(answer);
    CollectionSettings.AutoPostpone = false;
    TheCollection().LastAutoPostpone = 5;
    sink.Clear();
    sink.Answer(answer);
    toggle->trigger();
    EXPECT_TRUE(CollectionSettings.AutoPostpone);
    if (answer != mrYes) {
      EXPECT_EQ(TheCollection().LastAutoPostpone, 0) << "postponed now only on Yes";
    }
    EXPECT_EQ(sink.Last(), "Auto-postpone has been turned on\r\nMaterial overload will be reduced at the beginning of each day");
  }
  sink.Clear();
  toggle->trigger();
  EXPECT_FALSE(CollectionSettings.AutoPostpone);
  EXPECT_EQ(sink.Last(), "Automatic postponing of repetitions has been turned off");
}

// A change to the shown element brings the element window's Memorize, Forget and Dismiss up to date.
TEST_F(KRMainTest, AnElementChangeUpdatesTheShownElementsButtons) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  const std::int32_t element = ShowFirstItem();
  ASSERT_GT(element, 0);
  const bool learn = ElWind->Learn->isEnabled(), commit = ElWind->Commit->isEnabled(),
             reset = ElWind->ResetButton->isEnabled(), dismiss = ElWind->Dismiss->isEnabled();
  for (QPushButton* b : {ElWind->Learn, ElWind->Commit, ElWind->ResetButton, ElWind->Dismiss}) b->setEnabled(!b->isEnabled());
  main->PostElementChanged(element);
  Drain();
  EXPECT_EQ(ElWind->Learn->isEnabled(), learn);
  EXPECT_EQ(ElWind->Commit->isEnabled(), commit);
  EXPECT_EQ(ElWind->ResetButton->isEnabled(), reset);
  EXPECT_EQ(ElWind->Dismiss->isEnabled(), dismiss);
}

// The date warning is asked only with the English interface.
TEST_F(KRMainTest, TheDateWarningIsLeftOutWithATranslatedInterface) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TheCollection().KnoFileDate = Now() - 12.2;
  main->SetLevel(0);
  InterfaceTranslation().SetLanguageName("Deutsch");
  sink.Clear();
  PostPrivateMessage(main.get(), TPrivateMessage::MainClockWarning);
  Drain();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Question).empty()) << ::testing::PrintToString(sink.Texts());
  InterfaceTranslation().SetLanguageName("None");
  sink.Answer(mrYes);
  PostPrivateMessage(main.get(), TPrivateMessage::MainClockWarning);
  Drain();
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Question).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question)[0].rfind("Warning! This collection has not been used for 12 days!", 0), 0u);
}

// From level Middle up the interface does not count as translated: the question after a repetition
// stays English though a language is chosen.
TEST_F(KRMainTest, FromLevelMiddleUpRepetitionsAskInEnglish) {
  Start({});
  ASSERT_TRUE(CollectionIsOpen());
  TInterfaceTranslation& t = InterfaceTranslation();
  const auto kept = t.Translated;
  t.SetLanguageName("Deutsch");
  t.Translated[27] = "Weiter";
  const struct {
    int level;
    const char* question;
  } cases[] = {{0, "Weiter?"}, {3, "Continue repetitions?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    main->SetLevel(c.level);
    ElWind->LearnClick();
    ASSERT_NE(ElWind->Core().LearningMode, lmNone);
    sink.Clear();
    sink.Answer(mrNo);
    ElWind->PostMessageToSelf(int(TPrivateMessage::ElContinue), 0, 0);
    Drain();
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts().back(), c.question);
  }
  t.Translated = kept;
  t.SetLanguageName("None");
}

// The level chosen reaches the settings file when the program ends in order, not while it runs.
TEST_F(KRMainTest, AChosenLevelReachesTheSettingsFileWhenTheProgramEnds) {
  TKRMain& m = Start({});
  QAction* professional = m.findChild<QAction*>("MIProfessional");
  ASSERT_NE(professional, nullptr);
  professional->trigger();
  Drain();
  ASSERT_EQ(m.UserLevel(), 3);
  EXPECT_EQ(TIniFile(MainSettingsFileName()).ReadInteger("Korvantis", "Level", -1), -1);
  m.close();
  main.reset();
  EXPECT_EQ(TIniFile(MainSettingsFileName()).ReadInteger("Korvantis", "Level", -1), 3);
}

}  // namespace

namespace {

// A collection made at start-up, two elements added from the Edit menu: the whole tree exports with
// the root's priority and no message.
TEST_F(KRMainTest, ANewCollectionsWholeTreeExportsWithTheRootInThePriorityQueue) {
  const std::string path = dir.File("Work/Fresh.kno");
  std::filesystem::create_directories(dir.File("Work"));
  Start({path});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  for (const char* name : {"MIAddNote", "MIAddItem"}) {
    QAction* add = main->findChild<QAction*>(name);
    ASSERT_NE(add, nullptr) << name;
    add->trigger();
    Drain();
  }
  EXPECT_EQ(TheCollection().ElementCount(), 3);
  sink.Clear();
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(1, dir.File("Work/all.txt")));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_GT(PriorityPosition(1), 0);
  ElementExportOptions() = TElementExportOptions();
}

}  // namespace

namespace {

// Answers the start-up question about the default program only after the messages posted meanwhile
// have been handled, as a box on screen does while it waits for the user.
class SlowAnswers : public ScriptedSink {
 public:
  std::function<void()> WhileAsked;
  int Show(const TMessageRequest& r) override {
    if (r.text.rfind("Do you want to change your default Korvantis?", 0) == 0 && WhileAsked) WhileAsked();
    return ScriptedSink::Show(r);
  }
};

TEST_F(KRMainTest, TheStartUpTipWaitsUntilTheStartUpQuestionIsAnswered) {
  std::ofstream(program + "/bin/tips.txt") << "Q: Capital of France?\r\nA: Paris\r\n";
  // Another program file is the registered default, so the start asks whether to change it.
  const std::string other = dir.File("other-korvantis");
  std::ofstream(other) << "";
  std::filesystem::create_directories(std::filesystem::path(KnoDesktopFilePath()).parent_path());
  std::ofstream(KnoDesktopFilePath()) << "[Desktop Entry]\nExec=" << other << " %f\n";
  int shown = 0, shownWhileAsked = 0;
  bool asked = false;
  QODDialogHook = [&](TQODDlg& d) {
    ++shown;
    d.CloseBtn->click();
  };
  auto answers = std::make_unique<SlowAnswers>();
  answers->Answer(mrNo);
  answers->WhileAsked = [&] {
    asked = true;
    Drain();
    shownWhileAsked = shown;
  };
  Start({});
  ASSERT_TRUE(Eventually([&] { return shown > 0; }));
  QODDialogHook = nullptr;
  answers.reset();
  SetMessageSink(&sink);
  EXPECT_TRUE(asked);
  EXPECT_EQ(shownWhileAsked, 0) << "the tip waited for the answer";
  EXPECT_EQ(shown, 1);
}

}  // namespace

namespace {

// The backup offered before an upgrade is the main window's copy of a collection: a copy that the main
// window cannot complete ends the program before anything is converted.
TEST_F(KRMainTest, TheBackupBeforeAnUpgradeIsTheMainWindowsCopyOfTheCollection) {
  Start({});
  main->CloseCollection();
  const auto olderLayout = [this](const std::string& name) {
    const std::string kno = MakeCollection(name);
    std::fstream f(kno, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(12);
    f.put(char(14));
    return kno;
  };
  std::string kno = olderLayout("Old");
  sink.Clear();
  sink.Answer(mrYes);
  sink.AnswerChoice(0);  // "Create a backup copy and continue"
  ASSERT_TRUE(main->OpenCollection(kno, true)) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(main->Halted);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Old-OldFormat.Kno")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("Old-OldFormat/info")));
  main->CloseCollection();

  kno = olderLayout("Other");
  CollectionFileFault = [](TFileStep step, const std::string&) { return step == TFileStep::CopyTree; };
  sink.Clear();
  sink.Answer(mrYes);
  sink.AnswerChoice(0);
  main->OpenCollection(kno, true);
  CollectionFileFault = nullptr;
  EXPECT_TRUE(main->Halted);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Other-OldFormat.Kno")));
  EXPECT_EQ(sink.Texts().size(), 2u) << ::testing::PrintToString(sink.Texts());  // the question, one error
}

// The folder of the last statistics report is proposed for the next one, in this run and the next: the
// main settings written at the end of the run keep it.
TEST_F(MainWindowTest, TheStatisticsReportFolderOutlivesTheRun) {
  const std::string folder = dir.File("My reports");
  std::filesystem::create_directories(folder);
  std::vector<std::string> proposed;
  ChooseSaveFileHook = [&](const std::string& file, const std::string&) {
    proposed.push_back(file);
    return JoinPath(folder, "report" + std::to_string(proposed.size()) + ".txt");
  };
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_TRUE(stats);
  stats->MIReport->trigger();
  Drain();
  ASSERT_TRUE(std::filesystem::exists(JoinPath(folder, "report1.txt")));
  main->SaveSettings();
  const auto same = [](std::string a, const std::string& b) {
    while (!a.empty() && a.back() == '/') a.pop_back();
    return a == b;
  };
  EXPECT_TRUE(same(main->MainIni->ReadString("Statistics", "Report Path", ""), folder))
      << main->MainIni->ReadString("Statistics", "Report Path", "");
  stats->MIReport->trigger();
  Drain();
  ChooseSaveFileHook = nullptr;
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_TRUE(same(std::filesystem::path(proposed[1]).parent_path().string(), folder)) << proposed[1];
}

// The main settings keep the path of the collection's FAQ file at the end of a run.
TEST_F(MainWindowTest, TheMainSettingsKeepTheCollectionsFAQFile) {
  const std::string before = CollectionSettings.FAQFile;
  CollectionSettings.FAQFile = dir.File("answers/faq.htm");
  main->SaveSettings();
  CollectionSettings.FAQFile = before;
  EXPECT_EQ(main->MainIni->ReadString("E-Mail", "FAQ file", ""), dir.File("answers/faq.htm"));
}

// The main window's save chooser asks before a chosen file is replaced, once, in the words of what the
// command writes; declined, the file stays as it was.
TEST_F(MainWindowTest, SavingOverAnExistingFileAsksOnce) {
  struct TCase {
    const char* command;
    std::function<void()> run;
    const char* question;
  };
  const TCase cases[] = {
      {"statistics report", [] { StatisticsWindow()->MIReport->trigger(); }, "Do you want to replace report?"},
      {"branch as text", [&] { main->findChild<QAction*>("MIExportText")->trigger(); },
       "Do you want to replace branch data?"},
      {"lexicon", [] { FindMainAction("Lexicon1")->trigger(); }, "Do you want to replace file?"},
      {"repetition history",
       [&] { main->FileMenu->findChild<QMenu*>("MIExport")->findChild<QAction*>("MIExportRepHistory")->trigger(); },
       "Do you want to replace file?"},
  };
  const std::string file = dir.File("kept/existing.txt");
  std::filesystem::create_directories(dir.File("kept"));
  ChooseSaveFileHook = [&](const std::string&, const std::string&) { return file; };
  const auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::size_t opened = systemUi.opened.size();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.command);
    for (const int answer : {mrNo, mrYes}) {
      // Replacing a branch goes on to its export options: only the refusal is followed here.
      if (answer == mrYes && std::string(c.command) == "branch as text") continue;
      std::ofstream(file, std::ios::binary | std::ios::trunc) << "mine";
      sink.Clear();
      sink.Answer(answer);
      c.run();
      Drain();
      std::vector<std::string> replace;
      for (const std::string& t : sink.Texts())
        if (t.rfind("Do you want to replace", 0) == 0) replace.push_back(t.substr(0, t.find("\r\n")));
      EXPECT_EQ(replace, std::vector<std::string>{c.question}) << ::testing::PrintToString(sink.Texts());
      sink.answers.clear();
      if (answer == mrNo) EXPECT_EQ(contents(), "mine");
      else EXPECT_NE(contents(), "mine");
    }
  }
  ChooseSaveFileHook = nullptr;
  EXPECT_GE(systemUi.opened.size(), opened + 2) << "the replaced files are opened";
}

// The translation export chooses its file with the main window's save dialog: a missing folder is offered
// to be made, not made behind the user's back.
TEST_F(MainWindowTest, TheTranslationExportSavesThroughTheMainWindowsChooser) {
  const std::string folder = JoinPath(TheCollection().BasePath, "translat");
  std::filesystem::remove_all(folder);
  std::vector<std::string> proposed;
  const std::string file = dir.File("out/translation.txt");
  std::filesystem::create_directories(dir.File("out"));
  ChooseSaveFileHook = [&](const std::string& path, const std::string&) {
    proposed.push_back(path);
    return file;
  };
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "folder made" : "folder declined");
    sink.Clear();
    sink.Answer(answer);
    bool reached = false;
    QTimer::singleShot(0, [&reached] {
      auto* dlg = qobject_cast<TTranslationExportDlg*>(QApplication::activeModalWidget());
      if (!dlg) {
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      reached = true;
      dlg->OK->click();
      if (dlg->isVisible()) dlg->reject();
    });
    main->findChild<QAction*>("MIExportTranslation")->trigger();
    Drain();
    EXPECT_TRUE(reached);
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts()[0].rfind("Create folder?\r\n", 0), 0u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(std::filesystem::is_directory(folder), answer == mrYes);
    EXPECT_TRUE(std::filesystem::exists(file));
    sink.answers.clear();
    std::filesystem::remove(file);
  }
  ChooseSaveFileHook = nullptr;
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(ExtractFileName(proposed[0]), "translat.txt");
}

}  // namespace

// The element text import through the main window's command: the first element it adds goes into the
// element window's history, whose newest entry the collection opened again shows.
TEST_F(MainWindowTest, TheFirstElementATextImportAddsIsInTheHistory) {
  TDatabase& db = TheCollection();
  const std::int32_t topic = db.AddElement(0, 1, ElementType::Topic, 2, 50.0);
  ASSERT_GT(topic, 0);
  db.SetElementTitle(topic, "Imported topic");
  const std::string file = dir.File("branch.txt");
  ElementExportOptions() = TElementExportOptions{1, true, true, true};
  ASSERT_TRUE(ExportBranchAsText(topic, file));
  const std::int32_t before = db.ElementCount();
  int asked = 0;
  ChooseAnyFile = [&](const std::string&) {
    ++asked;
    return file;
  };
  QAction* command = main->findChild<QAction*>("MIImportText");
  ASSERT_TRUE(command);
  ASSERT_TRUE(command->isEnabled());
  command->trigger();
  ChooseAnyFile = nullptr;
  EXPECT_EQ(asked, 1);
  Drain();
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  TDatabase& reopened = TheCollection();
  ASSERT_EQ(reopened.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
  // The newest entry of the history is what the collection opened again shows first.
  ASSERT_TRUE(ElWind);
  EXPECT_EQ(ElWind->ElementNo(), before + 1);
}
