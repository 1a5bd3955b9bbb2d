// Every item of the main window's menus does something a user can see when clicked: a dialog, a
// pop-up menu, a message, a window, an address handed to the desktop or a change of the program's
// state. Dialogs and pop-ups are closed as soon as they are up; every question is answered No.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <map>
#include <set>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "navigation/element_sets.h"
#include "exchange/file_choosers.h"
#include "foundation/desktop_files.h"
#include "foundation/messages.h"
#include "foundation/pictures.h"
#include "registries/media_members.h"
#include "main_window_fixture.h"
#include "shell/command_tables.h"
#include "shell/main_settings.h"
#include "shell/ui/main_actions.h"

namespace {

// Closes every dialog and pop-up the moment it is up and counts them.
class TModalCloser {
 public:
  TModalCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { CloseShown(); });
    timer_.start();
    // The program's file and folder choosers count as dialogs; each is cancelled.
    FileBrowserHook = [this](const TFileBrowserRequest&) {
      ++seen;
      return TFileBrowserReply{};
    };
    FolderDialogHook = [this](std::string&) {
      ++seen;
      return false;
    };
    InstallFileChooserHooks();
  }
  ~TModalCloser() {
    FileBrowserHook = nullptr;
    FolderDialogHook = nullptr;
    ChooseAnyFile = nullptr;
    ChooseSaveFileHook = nullptr;
    ChoosePictureFile = nullptr;
    ChooseRegistryFile = nullptr;
  }
  // A pop-up or a dialog left up when the command returned counts too.
  void CloseShown() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++seen;
      popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++seen;
      modal->close();
    }
  }
  int seen = 0;

 private:
  QTimer timer_;
};

// What a user could notice of a command.
struct TVisible {
  std::size_t Messages = 0, Opened = 0;
  std::set<QWidget*> Windows;
  std::map<QAction*, bool> Checks;
  int Level = 0, Mode = 0, Learning = 0, Sequence = 0, Components = 0, Current = 0;
  QWidget* Focus = nullptr;
  std::int32_t Element = 0, Elements = 0;
  bool operator==(const TVisible&) const = default;
};

class EveryCommandTest : public MainWindowTest {
 protected:
  TVisible Now() {
    TVisible v;
    v.Messages = sink.shown.size() + sink.prompts.size() + sink.systemMessages.size() + sink.intervalRequests.size();
    v.Opened = systemUi.opened.size();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !qobject_cast<QMenu*>(w)) v.Windows.insert(w);
    for (const TCommandRow& row : MainCommandRows())
      if (QAction* a = main->CommandAction(row.Name); a && a->isCheckable()) v.Checks[a] = a->isChecked();
    v.Level = main->UserLevel();
    v.Element = ElWind->ElementNo();
    v.Mode = ElWind->Core().ElementMode;
    v.Learning = ElWind->Core().LearningMode;
    v.Sequence = ElWind->Core().LearningSequence;
    v.Components = ElWind->Components().ComponentCount();
    v.Current = ElWind->Components().CurrentComponent;
    v.Focus = QApplication::focusWidget();
    v.Elements = Database->IsOpen ? Database->ElementCount() : -1;
    return v;
  }
  // The sample's first item: a question with its answer.
  std::int32_t FirstItem() {
    for (std::int32_t e = 1; e <= Database->ElementCount(); ++e) {
      TElementInfo info;
      Database->ReadElementInfo(e, info);
      if (info.Type == ElementType::Item && !Database->IsDeleted(e)) return e;
    }
    return 1;
  }
  // Clicks the item as the menu does; true when anything a user sees followed.
  bool Click(QAction* a, TModalCloser& closer) {
    for (int i = 0; i < 50; ++i) sink.Answer(mrNo);
    const TVisible before = Now();
    const int dialogs = closer.seen;
    a->trigger();
    Drain();
    closer.CloseShown();
    const bool effect = closer.seen != dialogs || !(Now() == before);
    sink.answers.clear();
    // Windows it opened close again, so the next command opens its own.
    std::vector<QPointer<QWidget>> opened;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !before.Windows.count(w) && !qobject_cast<QMenu*>(w) && w != ElWind && w != main.get())
        opened.emplace_back(w);
    for (const QPointer<QWidget>& w : opened)
      if (w) w->close();
    Drain();
    return effect;
  }
};

// The two menus that are never shown carry keys only.
bool InShortcutMenu(const TCommandRow& row) {
  for (const TCommandRow* r = &row; r && *r->Menu; r = FindCommandRow(r->Menu))
    if (std::string_view(r->Menu) == "MIElementShortcuts" || std::string_view(r->Menu) == "MIGlobalShortcuts") return true;
  return false;
}

// The items a click may reach: visible and enabled in their menu after it opened.
std::vector<const TCommandRow*> ShownItems(TKRMain& main) {
  std::vector<const TCommandRow*> items;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Submenu || row.Alias || *row.Name == '-') continue;
    if (InShortcutMenu(row)) continue;
    if (QMenu* menu = main.CommandMenu(row.Menu)) emit menu->aboutToShow();
    QAction* a = main.CommandAction(row.Name);
    if (a && a->isVisible() && a->isEnabled()) items.push_back(&row);
  }
  return items;
}

TEST_F(EveryCommandTest, EveryShownItemDoesSomethingVisible) {
  main->SetLevel(3);
  Drain();
  // Ending or hiding the program is tested where it is built.
  const std::set<std::string> ends{"MIExit", "MIHideKorvantis"};
  TModalCloser closer;
  std::vector<std::string> dead;
  std::size_t clicked = 0;
  for (const TCommandRow* row : ShownItems(*main)) {
    if (ends.count(row->Name)) continue;
    if (!Database->IsOpen) main->OpenLastCollection();
    ASSERT_TRUE(Database->IsOpen) << "before " << row->Name;
    if (main->UserLevel() != 3) main->SetLevel(3);
    const std::string name = row->Name;
    // Sorting fewer than two outstanding repetitions leaves the queue as it is.
    if (name == "MISortReps" && Database->GetOutstandingCount(false) < 2) continue;
    // The menus of a browser and a registry window drop from the window the user works in.
    if (name == "MIBrowserMenu") main->OpenBrowser(ikAll, {});
    if (name == "MIRegistryMenu") main->OpenReg(1);
    // Editing commands start from the element shown whole, answer included.
    if (std::string_view(row->Menu) == "MIEditText") {
      ElWind->Core().StopLearning(false);
      ElWind->Core().SetElementMode(emDisplay);
      ElWind->GoToElement(FirstItem());
    }
    // Learning commands start from a window that is not learning.
    if (std::string_view(row->Menu) == "Stages1" || name == "MILearnAll") ElWind->Core().StopLearning(false);
    Drain();
    // The menu decides again by what is shown now, as it does when it opens.
    if (QMenu* menu = main->CommandMenu(row->Menu)) emit menu->aboutToShow();
    QAction* a = main->CommandAction(row->Name);
    if (!a->isEnabled() || !a->isVisible()) continue;
    ++clicked;
    if (!Click(a, closer)) dead.push_back(row->Name);
    if (getenv("EVERY_COMMAND_TRACE")) fprintf(stderr, "clicked %s\n", row->Name);
  }
  EXPECT_GT(clicked, 190u);
  std::string names;
  for (const std::string& n : dead) names += n + "(" + FindCommandRow(n)->Menu + ") ";
  EXPECT_TRUE(dead.empty()) << names;
}

// The scheduling tools that the command surface takes over from the Learn menu's own code.
TEST_F(EveryCommandTest, SchedulingToolsOpenTheirDialogs) {
  TModalCloser closer;
  for (const int level : {2, 3}) {
    main->SetLevel(std::uint8_t(level));
    for (const char* name : {"MIMercy", "MISimulation", "MIPostponeAll", "MIPostponeTopics", "MIPostponeItems",
                             "MISortingCriteria"}) {
      QAction* a = FindMainAction(name);
      ASSERT_TRUE(a) << name;
      const int before = closer.seen;
      a->trigger();
      Drain();
      EXPECT_GT(closer.seen, before) << name << " at level " << level;
    }
  }
  // The key reaches Mercy at the Middle level.
  main->SetLevel(2);
  ElWind->activateWindow();
  QTest::qWaitForWindowActive(ElWind);
  const int before = closer.seen;
  QTest::keyClick(ElWind, Qt::Key_M, Qt::ShiftModifier | Qt::AltModifier);
  Drain();
  EXPECT_GT(closer.seen, before) << "Shift+Alt+M";
}

// Items whose operation is built are enabled at Professional and answer a click.
TEST_F(EveryCommandTest, ResetAndFileToolItemsHaveTheirOperations) {
  main->SetLevel(3);
  TModalCloser closer;
  for (const char* name : {"MIViewFAQ", "MIProcessCollection", "MIAboutPicture", "MIResetFI", "MIResetFIPriority",
                           "MIResetFirstGradeVsAF", "MIResetAvgRepetitionTime", "MIResetMatrices"}) {
    QAction* a = FindMainAction(name);
    ASSERT_TRUE(a) << name;
    if (QMenu* menu = main->CommandMenu(FindCommandRow(name)->Menu)) emit menu->aboutToShow();
    EXPECT_TRUE(a->isEnabled()) << name;
    const std::size_t messages = sink.shown.size();
    const int dialogs = closer.seen;
    a->trigger();
    Drain();
    closer.CloseShown();
    EXPECT_TRUE(sink.shown.size() > messages || closer.seen > dialogs) << name;
  }
  // Yes to the memory matrices' question gives the default model back.
  Database->OptimizationRecord->RFactorMatrix[5] = 9999;
  sink.Answer(mrYes);
  FindMainAction("MIResetMatrices")->trigger();
  Drain();
  TOptimizationRecord defaults;
  CreateOptimizationRecord(defaults);
  EXPECT_EQ(Database->OptimizationRecord->RFactorMatrix[5], defaults.RFactorMatrix[5]);
}

// A program whose stored level is Professional from its start.
class ProfessionalStartTest : public ProgramStartTest {};

TEST_F(ProfessionalStartTest, SchedulingToolsOpenTheirDialogs) {
  { std::ofstream(MainSettingsFileName()) << "[Korvantis]\nLevel=3\n"; }
  TKRMain& m = Start({});
  ASSERT_TRUE(Database->IsOpen) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(m.UserLevel(), 3);
  TModalCloser closer;
  for (const char* name : {"MIMercy", "MISimulation", "MIPostponeAll", "MISortingCriteria"}) {
    const int before = closer.seen;
    FindMainAction(name)->trigger();
    Drain();
    EXPECT_GT(closer.seen, before) << name;
  }
}

}  // namespace
