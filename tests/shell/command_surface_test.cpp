// The main window's command surface: no key on two actions in either window that carries the main
// menu, one action per command wherever it sits, operations lent by other windows lighting up, and the
// items following the level and the access.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <functional>
#include <map>
#include <set>

#include <filesystem>
#include <fstream>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "exchange/mail_import.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "foundation/desktop_files.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "foundation/access_level.h"
#include "main_window_fixture.h"
#include "shell/command_tables.h"
#include "shell/shell_commands.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/ui/background_window.h"
#include "shell/ui/collection_chooser_dialog.h"
#include "shell/ui/main_actions.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/statistics_window.h"

namespace {

using CommandSurfaceTest = MainWindowTest;

void CollectMenuActions(QMenu* menu, std::set<QAction*>& actions) {
  for (QAction* a : menu->actions()) {
    actions.insert(a);
    if (a->menu()) CollectMenuActions(a->menu(), actions);
  }
}

// Every action whose key can fire in the window: its own, those added to it, those of its menu bar.
std::map<std::string, std::set<QAction*>> KeysOf(QMainWindow* window) {
  std::set<QAction*> actions;
  for (QAction* a : window->findChildren<QAction*>()) actions.insert(a);
  for (QAction* a : window->actions()) actions.insert(a);
  for (QAction* top : window->menuBar()->actions()) {
    actions.insert(top);
    if (top->menu()) CollectMenuActions(top->menu(), actions);
  }
  std::map<std::string, std::set<QAction*>> keys;
  for (QAction* a : actions)
    for (const QKeySequence& key : a->shortcuts()) keys[key.toString().toStdString()].insert(a);
  // The menu bar's own letters are keys too.
  for (QAction* top : window->menuBar()->actions()) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(top->text());
    if (!mnemonic.isEmpty()) keys[mnemonic.toString().toStdString()].insert(top);
  }
  return keys;
}

// Activates the element window, notes the control its default focus goes to and moves the focus to
// another control of the window; that default control, null when the window has no other control.
QWidget* FocusAwayFromTheDefault() {
  ElWind->activateWindow();
  if (!QTest::qWaitForWindowActive(ElWind, 60000)) return nullptr;
  ElWind->SetDefaultFocus();
  Drain();
  QWidget* expected = ElWind->focusWidget();
  if (!expected) return nullptr;
  for (QWidget* w : ElWind->findChildren<QWidget*>())
    if (w != expected && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus();
      return ElWind->focusWidget() == w ? expected : nullptr;
    }
  return nullptr;
}

// Runs act on the modal window as soon as one is shown (the caller then opens it).
void WhenAModalWindowShows(const std::function<void(QWidget*)>& act) {
  QTimer::singleShot(20, [act] {
    if (QWidget* modal = QApplication::activeModalWidget())
      act(modal);
    else
      WhenAModalWindowShows(act);
  });
}

// Picture processing on an element without pictures says so and puts the focus where the element window
// keeps it, wherever it was in the window.
TEST_F(CommandSurfaceTest, PictureProcessingWithoutPicturesGivesTheElementWindowItsDefaultFocus) {
  main->SetLevel(3);
  ElWind->GoToElement(2);
  Drain();
  ASSERT_EQ(ElWind->FirstImageComponent(), 0);
  QWidget* expected = FocusAwayFromTheDefault();
  ASSERT_NE(expected, nullptr);
  sink.Clear();
  QTest::keyClick(ElWind, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
  Drain();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"No images to process"});
  EXPECT_EQ(ElWind->focusWidget(), expected) << (ElWind->focusWidget() ? ElWind->focusWidget()->objectName().toStdString() : "none");
}

// Closing the mail window gives the element window its default focus back, wherever it was before.
TEST_F(CommandSurfaceTest, ClosingTheMailWindowGivesTheElementWindowItsDefaultFocus) {
  const std::string mail = dir.File("Mail");
  std::filesystem::create_directories(mail);
  SaveMailFolders(TheCollection(), TMailFolders{mail, mail, mail + "/.Archive"});
  ElWind->GoToElement(2);
  Drain();
  QWidget* expected = FocusAwayFromTheDefault();
  ASSERT_NE(expected, nullptr);
  bool closed = false;
  WhenAModalWindowShows([&](QWidget* modal) {
    closed = true;
    modal->close();
  });
  QAction* item = main->findChild<QAction*>("MIImportMail");
  ASSERT_NE(item, nullptr);
  item->trigger();
  Drain();
  EXPECT_TRUE(closed);
  EXPECT_EQ(ElWind->focusWidget(), expected) << (ElWind->focusWidget() ? ElWind->focusWidget()->objectName().toStdString() : "none");
}

// The chooser of transfer targets lays its panes out by the widths the collection keeps.
TEST_F(CommandSurfaceTest, TheTransferTargetChooserKeepsItsPaneWidthsInTheCollection) {
  TIniFile& settings = *TheCollection().Settings;
  settings.WriteString("Collections", "Collection #1", dir.File("Other.kno"));
  settings.WriteInteger("Window", "Split1", 20);
  settings.WriteInteger("Window", "Split2", 50);
  double first = 0, second = 0;
  WhenAModalWindowShows([&](QWidget* modal) {
    if (auto* chooser = qobject_cast<TTargetDlg*>(modal)) {
      first = double(chooser->ListBox1->width()) / chooser->width();
      second = double(chooser->ListBox2->width()) / chooser->width();
    }
    modal->close();
  });
  ASSERT_TRUE(ElWind->OnChooseTransferTarget);
  EXPECT_EQ(ElWind->OnChooseTransferTarget(), "");
  EXPECT_NEAR(first, 0.20, 0.03);
  EXPECT_NEAR(second, 0.50, 0.03);
}

// A key reaches its command as the command's menu would offer it if it opened now: the Learn menu last
// opened while the final drill was empty does not keep Ctrl+F2 from starting the drill there is now.
TEST_F(CommandSurfaceTest, AKeyFindsItsCommandAsItsMenuWouldOfferItNow) {
  main->SetLevel(3);
  Drain();
  TDatabase& db = TheCollection();
  ASSERT_TRUE(db.DrillQueue);
  db.DrillQueue->Clear(false);
  emit main->LearnMenu->aboutToShow();
  QAction* drill = FindMainAction("MILearnDrill");
  ASSERT_TRUE(drill);
  ASSERT_FALSE(drill->isEnabled()) << "the menu offers no drill";
  db.DrillQueue->Add(2, false);
  ElWind->show();
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  QTest::keyClick(ElWind, Qt::Key_F2, Qt::ControlModifier);
  Drain();
  EXPECT_EQ(ElWind->Core().LearningSequence, 3) << ::testing::PrintToString(sink.Texts());
}

// A key applies the rules of the menus holding it once per press, however many parents of the control
// it was typed in it passes on its way up, and whether it was typed in a control or sent to the window.
TEST_F(CommandSurfaceTest, AKeyAppliesItsMenusRulesOncePerPress) {
  main->SetLevel(3);
  Drain();
  TheCollection().DrillQueue->Clear(false);
  int applied = 0;
  QObject::connect(main->LearnMenu, &QMenu::aboutToShow, main.get(), [&applied] { ++applied; });
  ElWind->show();
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  Drain();
  QWidget* control = QApplication::focusWidget();
  ASSERT_TRUE(control);
  int depth = 0;
  for (QWidget* w = control; w && w != ElWind; w = w->parentWidget()) ++depth;
  ASSERT_GE(depth, 2) << control->metaObject()->className();
  for (QWidget* target : {control, static_cast<QWidget*>(ElWind), control}) {
    const std::string name = target->metaObject()->className();
    applied = 0;
    QTest::keyClick(target, Qt::Key_F2, Qt::ControlModifier);
    Drain();
    EXPECT_EQ(applied, 1) << name;
  }
  // Two presses are two: the second is not taken for the first.
  applied = 0;
  QTest::keyClick(control, Qt::Key_F2, Qt::ControlModifier);
  QTest::keyClick(control, Qt::Key_F2, Qt::ControlModifier);
  Drain();
  EXPECT_EQ(applied, 2);
}

// The global shortcuts of element commands (download images, picture processing, view source) work in the dock
// as well as in the element window.
TEST_F(CommandSurfaceTest, GlobalShortcutsOfElementCommandsWorkInTheDockToo) {
  main->SetLevel(3);
  main->ShowDock(true);
  ElWind->GoToElement(2);
  Drain();
  for (QWidget* window : {static_cast<QWidget*>(ElWind), static_cast<QWidget*>(main.get())}) {
    for (const auto& [key, mods] : {std::pair{Qt::Key_F8, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                    std::pair{Qt::Key_F8, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)},
                                    std::pair{Qt::Key_F6, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}}) {
      const std::string name = window->metaObject()->className() + std::string(" ") +
                               QKeySequence(int(key) | int(mods)).toString().toStdString();
      sink.Clear();
      for (int i = 0; i < 5; ++i) sink.Answer(mrNo);
      const std::size_t edited = systemUi.edited.size();
      int dialogs = 0;
      QTimer closer;
      QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
          ++dialogs;
          modal->close();
        }
      });
      closer.start(5);
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000)) << name;
      QTest::keyClick(window, key, mods);
      Drain();
      closer.stop();
      // View source hands the page's file to the text editor; the others ask or show something.
      EXPECT_TRUE(dialogs > 0 || !sink.shown.empty() || !sink.prompts.empty() || systemUi.edited.size() > edited)
          << name;
      sink.answers.clear();
    }
  }
}

TEST_F(CommandSurfaceTest, NoKeyOnTwoActionsInOneWindow) {
  for (QMainWindow* window : {static_cast<QMainWindow*>(main.get()), static_cast<QMainWindow*>(ElWind)}) {
    std::size_t count = 0;
    for (const auto& [key, actions] : KeysOf(window)) {
      count += actions.size();
      if (actions.size() < 2) continue;
      std::string names;
      for (QAction* a : actions) names += " " + a->objectName().toStdString() + "(" + a->text().toStdString() + ")";
      ADD_FAILURE() << window->metaObject()->className() << ": " << key << " on" << names;
    }
    EXPECT_GT(count, 120u) << "the shortcut menus' keys reach the window";
  }
  // A key two items of the command table name: the first item in menu order keeps it.
  EXPECT_EQ(FindMainAction("Registrymember1")->shortcut(), QKeySequence("Ctrl+Shift+K"));
  EXPECT_TRUE(FindMainAction("MILinkExternal")->shortcut().isEmpty());
  EXPECT_EQ(FindMainAction("Dragup1")->shortcut(), QKeySequence("Ctrl+Alt+Up"));
  EXPECT_FALSE(FindMainAction("Parentelement1")->shortcuts().contains(QKeySequence("Ctrl+Alt+Up")));
}

// The element shortcuts work only while the element window is active: leaving it takes their keys off
// (the rename item's Alt+R too), coming back or activating an element gives them back.
TEST_F(CommandSurfaceTest, ElementShortcutsWorkOnlyWhileTheElementWindowIsActive) {
  QMenu* shortcuts = main->CommandMenu("MIElementShortcuts");
  QAction* rename = FindMainAction("Renamemember1");
  QAction* postpone = FindMainAction("MIPostpone1");
  ASSERT_TRUE(rename && postpone);
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  const QList<QKeySequence> postponeKeys = postpone->shortcuts();
  EXPECT_EQ(postponeKeys, QList<QKeySequence>{QKeySequence("Ctrl+Alt+P")});
  const auto on = [&](bool expected) {
    EXPECT_EQ(shortcuts->isEnabled(), expected);
    EXPECT_EQ(rename->isEnabled(), expected);
    EXPECT_EQ(rename->shortcut(), expected ? QKeySequence("Alt+R") : QKeySequence());
    EXPECT_EQ(postpone->shortcuts(), expected ? postponeKeys : QList<QKeySequence>());
  };
  on(true);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  on(false);
  EXPECT_EQ(FindMainAction("Prioritydialog1")->shortcut(), QKeySequence("Alt+P")) << "global shortcuts stay";
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  on(true);
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  ElWind->ActivateElement(false);
  on(true);
}

TEST_F(CommandSurfaceTest, OneActionPerCommandWhereverItSits) {
  QAction* add = FindMainAction("MIAddItem");
  ASSERT_TRUE(add);
  EXPECT_EQ(FindMainAction("MIAddNewItem"), add);
  EXPECT_TRUE(main->CommandMenu("MIEdit")->actions().contains(add));
  EXPECT_TRUE(main->CommandMenu("MIAddPage")->actions().contains(add));
  EXPECT_EQ(FindMainAction("Task1"), FindMainAction("ActAddTask"));
  EXPECT_EQ(FindMainAction("MIInvisibleWorkload"), FindMainAction("MIWorkload"));
  // Commands the element window carries are its actions, reachable from the main menu's names.
  EXPECT_EQ(FindMainAction("Memorize1"), ElWind->findChild<QAction*>("MIRemember"));
  EXPECT_EQ(FindMainAction("Repetitionhistory2")->shortcut(), QKeySequence("Ctrl+Shift+H"));
  EXPECT_FALSE(FindMainAction("MIFindInText")->text().isEmpty()) << "a key-only action shows in the menu captioned";
  EXPECT_EQ(FindMainAction("NoSuchItem"), nullptr);
  // The menu bar in the command table's order, the shortcut menus never shown.
  QStringList top;
  for (QAction* a : main->menuBar()->actions()) top << a->objectName();
  EXPECT_EQ(top.join(","), "MIFile,MIEdit,MISearch,MILearn,MIView,MITools,MIWindow,MIHelpMenu,MIElementShortcuts,"
                           "MIGlobalShortcuts");
  EXPECT_FALSE(main->CommandMenu("MIGlobalShortcuts")->menuAction()->isVisible());
  // Every item of the menus is an item of the table.
  std::set<QAction*> all;
  for (QAction* top : main->menuBar()->actions()) CollectMenuActions(top->menu(), all);
  std::set<QAction*> rows;
  for (const TCommandRow& row : MainCommandRows()) rows.insert(main->CommandAction(row.Name));
  for (QAction* a : all)
    if (!a->isSeparator()) { EXPECT_TRUE(rows.count(a)) << a->objectName().toStdString() << " is no item of the table"; }
}

// Edit > Paste article shows the key the element window answers, and the key pastes one article in
// either window (the two windows never fight over it).
TEST_F(CommandSurfaceTest, PasteArticleShowsItsKeyAndTheKeyPastesOnceInEitherWindow) {
  main->SetLevel(2);
  Drain();
  QAction* paste = FindMainAction("MIPasteArticle");
  ASSERT_TRUE(paste);
  EXPECT_TRUE(main->CommandMenu("MIEdit")->actions().contains(paste));
  EXPECT_TRUE(paste->text().endsWith("\tCtrl+Alt+N")) << paste->text().toStdString();
  for (QWidget* w : {static_cast<QWidget*>(ElWind), static_cast<QWidget*>(main.get())}) {
    SCOPED_TRACE(w->objectName().toStdString());
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 60000));
    QApplication::clipboard()->setText("Deltas of rivers");
    const std::int32_t before = TheCollection().ElementCount();
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    Drain();
    EXPECT_EQ(TheCollection().ElementCount(), before + 1);
  }
}

TEST_F(CommandSurfaceTest, LentOperationsLightUpWhenRegistered) {
  main->SetLevel(3);
  QAction* backup = FindMainAction("MIQuickBackup");
  ASSERT_TRUE(backup);
  RegisterShellCommand("MIQuickBackup", {});
  emit main->CommandMenu("MIFileTools")->aboutToShow();
  EXPECT_FALSE(backup->isEnabled()) << "nothing lends it yet";
  int runs = 0;
  RegisterShellCommand("MIQuickBackup", [&] { ++runs; });
  emit main->CommandMenu("MIFileTools")->aboutToShow();
  EXPECT_TRUE(backup->isEnabled());
  EXPECT_EQ(backup->shortcut(), QKeySequence("Shift+F12"));
  ElWind->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
  QTest::keyClick(ElWind, Qt::Key_F12, Qt::ShiftModifier);
  EXPECT_EQ(runs, 1) << "the key works in the element window";
  // The access that hides the file tools takes the key away too.
  SetAccessLevel(alLearnOnly);
  main->ApplyAccessMode();
  EXPECT_FALSE(backup->isEnabled());
  SetAccessLevel(alFullAccess);
  main->ApplyAccessMode();
  EXPECT_TRUE(backup->isEnabled());
  RegisterShellCommand("MIQuickBackup", {});
  main->ApplyAccessMode();
  EXPECT_FALSE(backup->isEnabled());
  // An operation lent under an item's name takes the place of the main window's own; the layout
  // items stay hidden until the layouts fill them in.
  int created = 0;
  RegisterShellCommand("MINew", [&] { ++created; });
  FindMainAction("ActNew")->trigger();
  RegisterShellCommand("MINew", {});
  EXPECT_EQ(created, 1);
  EXPECT_FALSE(FindMainAction("AL1")->isVisible());
}

TEST_F(CommandSurfaceTest, ItemsFollowTheLevelAndTheAccess) {
  const auto shown = [&](const char* name) { return FindMainAction(name)->isVisible(); };
  main->SetLevel(3);
  for (const char* name : {"MIEdit", "MISearch", "MILearn", "MIView", "MITools", "MIWindow"}) EXPECT_TRUE(shown(name)) << name;
  main->SetLevel(0);
  for (const char* name : {"MIEdit", "MISearch", "MILearn", "MIView", "MITools", "MIWindow"}) EXPECT_FALSE(shown(name)) << name;
  EXPECT_TRUE(shown("MIFile"));
  // Learn-only at Middle.
  main->SetLevel(2);
  SetAccessLevel(alLearnOnly);
  main->ApplyAccessMode();
  EXPECT_FALSE(shown("MIEdit"));
  EXPECT_TRUE(shown("MISearch"));
  EXPECT_TRUE(shown("MILearn"));
  EXPECT_TRUE(shown("MIDelete"));
  EXPECT_FALSE(FindMainAction("MIDelete")->isEnabled());
  EXPECT_TRUE(shown("MICopy"));
  EXPECT_FALSE(FindMainAction("MICopy")->isEnabled());
  // The Tools menu hides the statistics below Professional when it opens.
  SetAccessLevel(alFullAccess);
  main->ApplyAccessMode();
  EXPECT_TRUE(shown("MIStatisticsMenu"));
  emit main->ToolsMenu->aboutToShow();
  EXPECT_FALSE(shown("MIStatisticsMenu"));
  main->SetLevel(3);
  emit main->ToolsMenu->aboutToShow();
  EXPECT_TRUE(shown("MIStatisticsMenu"));
}


// A subset browsed from the View menu is that browser's own: the random test of a subset still asks for its
// file, and without one starts nothing.
TEST_F(CommandSurfaceTest, TheRandomSubsetTestAsksForItsFileAfterASubsetWasBrowsed) {
  main->SetLevel(3);
  FindMainAction("MILearned")->trigger();
  Drain();
  ASSERT_TRUE(BrowserOfKind(ikSubset));
  TheCollection().FreeRandomTest();
  int asked = 0;
  main->ChooseSubsetFileHook = [&](bool save) {
    EXPECT_FALSE(save);
    ++asked;
    return std::string();
  };
  FindMainAction("MIRandomSubset")->trigger();
  Drain();
  main->ChooseSubsetFileHook = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(TheCollection().RandomTestQueue);
}

// The File, View, Tools and Help menus decide their items again when they open, by what the collection
// holds and by the level.
TEST_F(CommandSurfaceTest, TheFileViewToolsAndHelpMenusDecideTheirItemsWhenTheyOpen) {
  main->SetLevel(3);
  Drain();
  TDatabase& db = TheCollection();
  const auto open = [&](const char* menu) {
    emit main->CommandMenu(menu)->aboutToShow();
  };
  const auto enabled = [&](const char* name) { return FindMainAction(name)->isEnabled(); };
  const auto visible = [&](const char* name) { return FindMainAction(name)->isVisible(); };
  const std::string subsets = db.SubsetsFolder();
  std::filesystem::create_directories(subsets);
  for (const char* file : {"last_browser.sub", "searched.sub"}) std::filesystem::remove(JoinPath(subsets, file));
  // View: the queues and the subset files.
  ASSERT_TRUE(db.PendingQueue && db.DrillQueue);
  const std::int32_t pending = db.PendingQueue->Count();
  ASSERT_GT(pending, 0);
  db.DrillQueue->Clear(false);
  const std::int32_t memorized = db.Header.Memorized;
  db.Header.Memorized = 0;
  open("MIView");
  EXPECT_TRUE(enabled("MIBrowsePending"));
  EXPECT_FALSE(enabled("MIBrowseDrill"));
  EXPECT_FALSE(enabled("MIBrowseMemorized"));
  EXPECT_EQ(enabled("MIBrowseDismissed"), db.Header.Total - pending > 0);
  EXPECT_FALSE(enabled("MILast"));
  EXPECT_FALSE(enabled("MIBrowseSearched"));
  EXPECT_TRUE(visible("MIOtherBrowsers"));
  db.DrillQueue->Add(ShowFirstItem(), false);
  db.Header.Memorized = db.Header.Total - pending;
  for (const char* file : {"last_browser.sub", "searched.sub"}) std::ofstream(JoinPath(subsets, file)) << "1234";
  open("MIView");
  EXPECT_TRUE(enabled("MIBrowseDrill"));
  EXPECT_TRUE(enabled("MIBrowseMemorized"));
  EXPECT_FALSE(enabled("MIBrowseDismissed")) << "every element memorized or pending";
  EXPECT_TRUE(enabled("MILast"));
  EXPECT_TRUE(enabled("MIBrowseSearched"));
  // File: the learning-process export needs memorized elements.
  open("MIExport");
  EXPECT_TRUE(enabled("MIExportLearning"));
  db.Header.Memorized = 0;
  open("MIExport");
  EXPECT_FALSE(enabled("MIExportLearning"));
  db.Header.Memorized = memorized;
  // Help: the tip of the day also without its file (it then says so); the localized help with its pages,
  // under the language's name.
  const std::string tips = JoinPath(ProgramFolder(), "bin/tips.txt");
  std::filesystem::remove(tips);
  main->Language = "GERMAN";
  std::filesystem::remove_all(JoinPath(ProgramFolder(), "translat"));
  open("MIHelpMenu");
  EXPECT_TRUE(enabled("MITipOfTheDay"));
  EXPECT_FALSE(visible("MILocalizedHelp"));
  std::ofstream(tips) << "Q: Capital of France?\r\nA: Paris\r\n";
  std::filesystem::create_directories(JoinPath(ProgramFolder(), "translat/GERMAN.help"));
  std::ofstream(JoinPath(ProgramFolder(), "translat/GERMAN.help/index.htm")) << "<html></html>";
  open("MIHelpMenu");
  EXPECT_TRUE(enabled("MITipOfTheDay"));
  EXPECT_TRUE(visible("MILocalizedHelp"));
  EXPECT_EQ(FindMainAction("MILocalizedHelp")->text().toStdString(), "German help");
  // Below Professional the View, Tools and Help menus keep their professional items out of sight.
  main->SetLevel(2);
  Drain();
  for (const char* menu : {"MIView", "MITools", "MIHelpMenu"}) open(menu);
  for (const char* name : {"MIOtherBrowsers", "MITasklist", "MIStatisticsMenu", "MIRandomize", "MIRandomTests", "MIHelpEMail"})
    EXPECT_FALSE(visible(name)) << name;
  main->SetLevel(3);
  Drain();
  for (const char* menu : {"MIView", "MITools", "MIHelpMenu"}) open(menu);
  for (const char* name : {"MIOtherBrowsers", "MITasklist", "MIStatisticsMenu", "MIRandomize", "MIRandomTests", "MIHelpEMail"})
    EXPECT_TRUE(visible(name)) << name;
}

// The Search menu's registry items by their member counts: at Professional always there with the count, once
// however often the menu opens; below it an empty registry's item is gone and the count is not shown.
TEST_F(CommandSurfaceTest, TheSearchMenuCountsTheRegistriesOnceAtProfessional) {
  ASSERT_EQ(TheCollection().ImageRegistry ? TheCollection().ImageRegistry->SubsetCount(0) : 0, 0);
  const std::int32_t texts = TheCollection().TextRegistry->SubsetCount(0);
  ASSERT_GT(texts, 0);
  main->SetLevel(3);
  for (int i = 0; i < 2; ++i) emit main->SearchMenu->aboutToShow();
  EXPECT_EQ(FindMainAction("MIImage")->text().toStdString(), "&Images (0)");
  EXPECT_TRUE(FindMainAction("MIImage")->isVisible());
  EXPECT_EQ(FindMainAction("MIText")->text().toStdString(), "&Texts (" + std::to_string(texts) + ")");
  EXPECT_EQ(FindMainAction("MITranslation")->text().toStdString(), "Translation") << "no translation registry";
  main->SetLevel(2);
  emit main->SearchMenu->aboutToShow();
  EXPECT_FALSE(FindMainAction("MIImage")->isVisible());
  EXPECT_TRUE(FindMainAction("MIText")->isVisible());
  EXPECT_EQ(FindMainAction("MIText")->text().toStdString(), "&Texts");
}

TEST_F(CommandSurfaceTest, EveryBrowserKindARegistryWindowAndARandomTestOpenFromTheMenus) {
  main->SetLevel(3);
  main->EditElementFilterHook = [](int) { return true; };
  main->OpenBrowser(ikAll, {});
  Drain();
  const std::string subset = JoinPath(TheCollection().SubsetsFolder(), "kinds.sub");
  std::filesystem::copy_file(JoinPath(TheCollection().SubsetsFolder(), "last_browser.sub"), subset);
  main->ChooseSubsetFileHook = [&](bool) { return subset; };
  sink.AnswerInput("1-3");  // the element range
  sink.AnswerInput("150");  // a threshold outside 0..100 is asked again
  sink.AnswerInput("50");
  for (const std::uint8_t kind : {0, 1, 2, 3, 4, 5, 6, 10, 12, 13, 14, 15, 16, 17, 18, 19, 21}) {
    main->OpenBrowser(kind, {});
    Drain();
    ASSERT_TRUE(BrowserOfKind(kind)) << "kind " << int(kind) << ": " << ::testing::PrintToString(sink.Texts());
    int open = 0;
    for (int k = 0; k < 22; ++k) open += BrowserOfKind(std::uint8_t(k)) != nullptr;
    EXPECT_EQ(open, 1) << "one browser at a time (kind " << int(kind) << ")";
  }
  // Registry windows from the Search menu.
  FindMainAction("MIText")->trigger();
  Drain();
  ASSERT_TRUE(RegistryWindow(1));
  EXPECT_TRUE(RegistryWindow(1)->isVisible());
  FindMainAction("MIStyle")->trigger();
  Drain();
  ASSERT_TRUE(RegistryWindow(8));
  // A random test over the items, from the Tools menu; the element window walks it.
  FindMainAction("MIRandomItems")->trigger();
  Drain();
  ASSERT_TRUE(TheCollection().RandomTestQueue);
  EXPECT_GT(main->RandomTestCount, 0);
  EXPECT_EQ(main->RandomTestCaption, "Items");
}

TEST_F(CommandSurfaceTest, TranslationImportTakesAPlainNameAndDeletesOnlyItsOwnFiles) {
  main->SetLevel(3);
  const std::string folder = TheCollection().CollectionFile("\\translat");
  std::filesystem::create_directories(folder);
  for (const char* file : {"en.rtx", "en.dat", "english.rtx", "en-us.rtx"}) std::ofstream(JoinPath(folder, file)) << "x";
  const auto exists = [&](const char* file) { return std::filesystem::exists(JoinPath(folder, file)); };
  // A name that leaves the folder or matches more than itself is refused, and nothing changes.
  for (const char* bad : {"../en", "en*", "e?"}) {
    sink.AnswerInput(bad);
    FindMainAction("MITranslationImport")->trigger();
    EXPECT_NE(sink.Last().find("plain file name"), std::string::npos) << bad;
  }
  EXPECT_TRUE(exists("en.rtx") && exists("english.rtx") && exists("en-us.rtx"));
  // Replacing "en": its files go, its neighbours stay.
  ChooseAnyFile = [](const std::string&) { return std::string(); };
  sink.AnswerInput("en");
  sink.Answer(mrNo);   // not merged
  sink.Answer(mrYes);  // the original deleted
  FindMainAction("MITranslationImport")->trigger();
  ChooseAnyFile = nullptr;
  EXPECT_FALSE(exists("en.dat"));
  EXPECT_TRUE(exists("english.rtx"));
  EXPECT_TRUE(exists("en-us.rtx"));
  EXPECT_EQ(TheCollection().TranslationName, "en");
  EXPECT_EQ(TheCollection().Settings->ReadString("Language", "System Translation", ""), "en");
}

// On a full disk the translation import stores its choice before it drops anything: the refusal leaves the
// registry in use and its name as they were and is told once; with writing stopped a second try says nothing.
TEST_F(CommandSurfaceTest, ATranslationImportRefusedByAFullDiskChangesNothing) {
  main->SetLevel(3);
  TDatabase& db = TheCollection();
  db.TranslationName = "fr";
  db.CreateTranslationRegistry();
  ASSERT_TRUE(db.TranslationRegistry);
  const auto registry = db.TranslationRegistry;
  const std::string settingsFile = db.Settings->FileName();
  const auto content = [&] {
    std::ifstream in(settingsFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string before = content();
  const std::string stored = db.Settings->ReadString("Language", "System Translation", "-");
  struct TFaultOff {
    ~TFaultOff() { DisarmWriteFault(); }
  } off;
  TWriteFault full;
  full.pathPart = db.BasePath;
  ArmWriteFault(full);
  ChooseAnyFile = [](const std::string&) { return std::string(); };
  sink.Clear();
  for (int attempt = 0; attempt < 2; ++attempt) {
    sink.AnswerInput("de");
    EXPECT_NO_THROW(FindMainAction("MITranslationImport")->trigger());
    DisarmWriteFault();  // space comes back: the collection stays closed to writes
  }
  ChooseAnyFile = nullptr;
  EXPECT_EQ(db.TranslationName, "fr");
  EXPECT_EQ(db.TranslationRegistry, registry);
  EXPECT_EQ(content(), before);
  EXPECT_EQ(db.Settings->ReadString("Language", "System Translation", "-"), stored);
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("Cannot import translation registry\r\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find(kWritesStoppedLine), std::string::npos) << texts[0];
}

TEST_F(CommandSurfaceTest, AScriptOrAGuardedAccessKeepsTheAccessWhenTheLevelRises) {
  main->SetLevel(1);
  SetAccessLevel(alLearnOnly);
  main->SetLevel(3, true);
  EXPECT_EQ(CurrentAccessLevel(), alLearnOnly) << "a script may change the level, never the access";
  main->SetLevel(1);
  main->AccessPasswordSet = [] { return true; };
  main->SetLevel(3);
  EXPECT_EQ(CurrentAccessLevel(), alLearnOnly) << "a password guards the access";
  main->SetLevel(1);
  main->AccessPasswordSet = nullptr;
  main->SetLevel(3);
  EXPECT_EQ(CurrentAccessLevel(), alFullAccess);
}

// The element window asks element numbers (the link to an element in a page) through the main window's
// question, with the number it proposes preset.
TEST_F(CommandSurfaceTest, TheElementWindowAsksElementNumbersThroughTheMainWindow) {
  ASSERT_TRUE(TElWind::OnAskElementNumber);
  sink.AnswerInput("2");
  EXPECT_EQ(TElWind::OnAskElementNumber(3), 2);
  ASSERT_EQ(sink.prompts.size(), 1u);
  EXPECT_EQ(sink.prompts[0].rfind("Element number|Input element number [1..", 0), 0u) << sink.prompts[0];
  EXPECT_EQ(sink.prompts[0].substr(sink.prompts[0].size() - 2), "|3") << sink.prompts[0];
}

TEST_F(CommandSurfaceTest, GoToAsksAgainUntilTheNumberIsAnElement) {
  main->SetLevel(3);
  const std::int32_t count = TheCollection().ElementCount();
  sink.AnswerInput("0");
  sink.AnswerInput(std::to_string(count + 1));
  sink.AnswerInput("x");
  sink.AnswerInput("2");
  FindMainAction("MIGoTo")->trigger();
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), 2);
  sink.CancelInput();
  FindMainAction("MIGoTo")->trigger();
  EXPECT_EQ(ElWind->ElementNo(), 2) << "cancelled: nothing shown";
}

}  // namespace

namespace {

TEST_F(CommandSurfaceTest, ALevelChangeClosesTheMirrorAndBelowMiddleSetsTheToolWindowsAside) {
  main->SetLevel(3);
  Drain();
  QToolBar* reading = main->Dock->Reading;
  main->Dock->FloatToolbar(reading, 100, 100);
  reading->show();
  ContentsWindow()->SplitWithContents();
  ASSERT_NE(SecondContents(), nullptr);
  main->SetBackgroundVisible(true);
  std::vector<QWidget*> tools{StatisticsWindow(), ElementDataWindow(), AncestorsWindow()};
  for (QWidget* w : tools) {
    ASSERT_NE(w, nullptr);
    w->showNormal();
  }
  main->SetLevel(2);
  Drain();
  EXPECT_EQ(SecondContents(), nullptr) << "every level change closes the second contents window";
  EXPECT_TRUE(reading->isVisible()) << "staying at Middle or above leaves the toolbars";

  ContentsWindow()->SplitWithContents();
  main->SetLevel(1);
  Drain();
  EXPECT_EQ(SecondContents(), nullptr);
  EXPECT_FALSE(reading->isVisible());
  EXPECT_FALSE(main->Background->isVisible());
  for (QWidget* w : tools) EXPECT_TRUE(w->isMinimized()) << w->metaObject()->className();

  // Coming up from below Middle, undocked toolbars stay hidden until the user shows them.
  reading->show();
  main->SetLevel(2);
  EXPECT_FALSE(reading->isVisible());
}

}  // namespace
