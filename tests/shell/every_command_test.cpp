// Every item of the main window's menus does something a user can see when clicked: a dialog, a
// pop-up menu, a message, a window, an address handed to the desktop or a change of the program's
// state. Dialogs and pop-ups are closed as soon as they are up; every question is answered No.
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "components/component_records.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "navigation/element_sets.h"
#include "exchange/file_choosers.h"
#include "foundation/desktop_files.h"
#include "foundation/messages.h"
#include "foundation/access_level.h"
#include "foundation/pictures.h"
#include "foundation/text_files.h"
#include "navigation/ui/contents_window.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "shell/ui/background_window.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/analysis_window.h"
#include "statistics/ui/statistics_window.h"
#include "registries/media_members.h"
#include "main_window_fixture.h"
#include "shell/command_tables.h"
#include "shell/main_settings.h"
#include "shell/ui/main_actions.h"
#include "shell/layouts.h"
#include "shell/ui/layout_commands.h"
#include "platform/paths.h"
#include "shell/web_help.h"
#include "foundation/mail.h"
#include "foundation/msg_dialog_logic.h"
#include "support/fake_mail_program.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "navigation/ui/browser.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_editor.h"
#include "registries/ui/registry_form.h"

namespace {

// Labels that show an ampersand as it stands: a key letter with no field for the key to go to.
void CollectLiteralAmpersands(QWidget* window, std::set<std::string>& out) {
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->text().contains('&') && !l->buddy() && l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text()))
      out.insert(window->windowTitle().toStdString() + ": " + l->text().toStdString());
}

// Closes every dialog and pop-up the moment it is up and counts them.
class TModalCloser {
 public:
  TModalCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { CloseShown(); });
    timer_.start();
    // The program's file and folder choosers count as dialogs; each is cancelled.
    FileBrowserHook = [this](const TFileBrowserRequest& r) {
      ++seen;
      reached.push_back("file:" + r.Title + "|" + r.FileName + "|" + r.Filter + "|" + std::to_string(r.FileKind));
      return TFileBrowserReply{};
    };
    FolderDialogHook = [this](std::string&) {
      ++seen;
      reached.push_back("folder");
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
      reached.push_back("popup:" + popup->objectName().toStdString());
      popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++seen;
      reached.push_back(std::string("dialog:") + modal->metaObject()->className() + ":" + modal->windowTitle().toStdString());
      CollectLiteralAmpersands(modal, ampersands);
      modal->close();
    }
  }
  int seen = 0;
  // What the dialogs, pop-ups and choosers put up were (for the tests that check where a command leads).
  std::vector<std::string> reached;
  std::set<std::string> ampersands;

 private:
  QTimer timer_;
};

// What a user could notice of a command.
struct TVisible {
  std::size_t Messages = 0, Opened = 0, Edited = 0, Started = 0;
  std::set<QWidget*> Windows;
  std::map<QAction*, bool> Checks;
  int Level = 0, Mode = 0, Learning = 0, Sequence = 0, Components = 0, Current = 0;
  QWidget* Focus = nullptr;
  std::int32_t Element = 0, Elements = 0;
  bool operator==(const TVisible&) const = default;
};

class EveryCommandTest : public MainWindowTest {
 protected:
  // The mail program and the desktop's opener are recorded, never started: a command that hands them
  // something shows as such.
  RecordingProgramRunner programs;
  TVisible Now() {
    TVisible v;
    v.Messages = sink.shown.size() + sink.prompts.size() + sink.systemMessages.size() + sink.intervalRequests.size();
    v.Opened = systemUi.opened.size();
    v.Edited = systemUi.edited.size();
    v.Started = programs.calls.size();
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
    v.Elements = CollectionIsOpen() ? TheCollection().ElementCount() : -1;
    return v;
  }
  // The sample's first item: a question with its answer.
  std::int32_t FirstItem() {
    for (std::int32_t e = 1; e <= TheCollection().ElementCount(); ++e) {
      TElementInfo info;
      TheCollection().ReadElementInfo(e, info);
      if (info.Type == ElementType::Item && !TheCollection().IsDeleted(e)) return e;
    }
    return 1;
  }
  // Clicks the item as the menu does; true when anything a user sees followed.
  bool Click(QAction* a, TModalCloser& closer) { return Click([a] { a->trigger(); }, closer); }
  bool Click(const std::function<void()>& click, TModalCloser& closer) {
    for (int i = 0; i < 50; ++i) sink.Answer(mrNo);
    const TVisible before = Now();
    const int dialogs = closer.seen;
    click();
    Drain();
    closer.CloseShown();
    const bool effect = closer.seen != dialogs || !(Now() == before);
    sink.answers.clear();
    // Windows it opened close again, so the next command opens its own; so do the windows a closing one
    // brings back (a browser's closing puts the arrangement from before the browser back).
    for (int round = 0; round < 5; ++round) {
      std::vector<QPointer<QWidget>> opened;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.Windows.count(w) && !qobject_cast<QMenu*>(w) && w != ElWind && w != main.get())
          opened.emplace_back(w);
      if (opened.empty()) break;
      for (const QPointer<QWidget>& w : opened)
        if (w) {
          CollectLiteralAmpersands(w, closer.ampersands);
          w->close();
        }
      Drain();
    }
    return effect;
  }
  // The shown element as the user sees it, a line each.
  std::string ElementLines() {
    std::string s;
    TComponentHost& h = ElWind->Components();
    const std::int32_t e = ElWind->ElementNo();
    s += "element:" + std::to_string(e) + "\n";
    s += "mode:" + std::to_string(ElWind->Core().ElementMode) + "\n";
    s += "learning:" + std::to_string(ElWind->Core().LearningMode) + "\n";
    s += "page:" + ElWind->ActivePage() + "\n";
    s += "current:" + std::to_string(h.CurrentComponent) + "\n";
    for (int n = 1; n <= h.ComponentCount(); ++n) {
      int left = 0, top = 0, width = 0, height = 0;
      h.ComponentRect(n, left, top, width, height);
      s += "component:" + h.DescribeComponent(n) + " at " + std::to_string(left) + "," + std::to_string(top) + " " +
           std::to_string(width) + "x" + std::to_string(height) + " state " +
           std::to_string(h.ComponentData().GetComponentState(n)) + "\n";
    }
    s += "components:" + std::to_string(h.ComponentCount()) + "\n";
    // A translation or transcription shown in a text's place, and how each picture is sized.
    for (int n = 1; n <= h.ComponentCount(); ++n) {
      if (h.IsTextSubstituted(n)) s += "substituted " + std::to_string(n) + "\n";
      if (h.GetType(n) == ctImage)
        s += "stretch " + std::to_string(n) + ":" + std::to_string(h.ComponentData().GetStretch(n)) + "\n";
    }
    const TElementParameters& p = h.ComponentData().Parameters;
    s += "readpoint:" + std::to_string(p.ReadPointComponent) + ":" + std::to_string(p.ReadPointStart) + "+" +
         std::to_string(p.ReadPointLength) + "\n";
    for (int n = 1; n <= h.ComponentCount(); ++n)
      if (QWidget* editor = h.Editor(n); editor && editor->isVisible())
        s += "editor " + std::to_string(n) + ":" + std::to_string(editor->x()) + "," + std::to_string(editor->y()) + "\n";
    // A page's text as its editor holds it (an edit reaches the member when the element is saved).
    for (int n = 1; n <= h.ComponentCount(); ++n)
      if (auto* web = qobject_cast<TWeb*>(h.Control(n)); web && web->isVisible()) {
        std::string page;
        if (web->StoredText(page)) {
          for (char& c : page)
            if (c == '\r' || c == '\n') c = ' ';
          s += "page " + std::to_string(n) + ":" + page + "\n";
          int start = 0, length = 0;
          if (web->GetSelection(start, length))
            s += "selection " + std::to_string(n) + ":" + std::to_string(start) + "+" + std::to_string(length) + "\n";
        }
      }
    if (CollectionIsOpen()) {
      TDatabase& db = TheCollection();
      s += "status:" + (e > 0 ? std::to_string(int(db.GetStatus(e))) : std::string("-")) + "\n";
      s += "drill:" + std::to_string(db.DrillQueue ? db.DrillQueue->Count() : 0) + "\n";
      s += "outstanding:" + std::to_string(db.GetOutstandingCount(false)) + "\n";
      s += "elements:" + std::to_string(db.ElementCount()) + "\n";
      TElementInfo info;
      if (e > 0) db.ReadElementInfo(e, info);
      s += "schedule:" + std::to_string(info.LastRepetition) + "+" + std::to_string(info.Interval) + "\n";
    }
    return s;
  }
  // Clicks the item as the menu does, every question answered No and every text asked "a probe", and
  // tells what it reached, a line each: the switches that changed, the window made active, the level, the
  // random test, the layout applied, the messages and questions, the addresses handed to the desktop, the
  // dialogs, pop-ups and choosers, and the windows it opened (closed again afterwards).
  std::string ClickAndSay(QAction* a, TModalCloser& closer) { return ClickAndSay([a] { a->trigger(); }, closer); }
  std::string ClickAndSay(const std::function<void()>& click, TModalCloser& closer) {
    sink.Clear();
    for (int i = 0; i < 50; ++i) sink.Answer(mrNo);
    for (int i = 0; i < 5; ++i) sink.AnswerInput("a probe");
    const int level = main->UserLevel();
    // What the Window menu switches.
    const auto switches = [&] {
      std::string state = std::string("dock:") + (main->isVisible() ? "on" : "off") + "\n";
      state += std::string("statusbar:") + (main->StatusBarWindow && main->StatusBarWindow->isVisible() ? "on" : "off") + "\n";
      state += std::string("background:") + (main->Background && main->Background->isVisible() ? "on" : "off") + "\n";
      state += std::string("hints:") + (main->Dock->HintsOn() ? "on" : "off") + "\n";
      for (QToolBar* bar : main->Dock->Toolbars())
        if (bar) state += "toolbar:" + bar->windowTitle().toStdString() + ":" + (main->Dock->IsDocked(bar) ? "docked" : bar->isVisible() ? "floating" : "hidden") + "\n";
      return state;
    };
    const std::string switched = switches() + ElementLines();
    QWidget* activeBefore = QApplication::activeWindow();
    main->RandomTestCaption.clear();
    Layouts()->ClearLayoutStack();
    const std::size_t opened = systemUi.opened.size(), edited = systemUi.edited.size();
    const std::size_t started = programs.calls.size();
    closer.reached.clear();
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    click();
    Drain();
    closer.CloseShown();
    std::string reach;
    {
      // The switches and the element's lines that changed, as they are now.
      std::istringstream was(switched), now(switches() + ElementLines());
      std::set<std::string> lines;
      for (std::string line; std::getline(was, line);) lines.insert(line);
      for (std::string line; std::getline(now, line);)
        if (!lines.count(line)) reach += line + "\n";
    }
    if (QApplication::activeWindow() != activeBefore && QApplication::activeWindow())
      reach += std::string("active:") + QApplication::activeWindow()->metaObject()->className() + "\n";
    if (main->UserLevel() != level) reach += "level:" + std::to_string(main->UserLevel()) + "\n";
    if (!main->RandomTestCaption.empty())
      reach += "test:" + main->RandomTestCaption + "\n";
    if (!Layouts()->CurrentLayoutName().empty()) reach += "layout:" + Layouts()->CurrentLayoutName() + "\n";
    for (const auto& e : sink.shown) reach += "msg:" + e.text + "\n";
    for (const std::string& p : sink.prompts) reach += "ask:" + p + "\n";
    for (std::size_t i = opened; i < systemUi.opened.size(); ++i) reach += "open:" + systemUi.opened[i] + "\n";
    for (std::size_t i = edited; i < systemUi.edited.size(); ++i) reach += "edit:" + systemUi.edited[i] + "\n";
    for (std::size_t i = started; i < programs.calls.size(); ++i) reach += "run:" + ExtractFileName(programs.calls[i].program) + "\n";
    for (const std::string& r : closer.reached) reach += r + "\n";
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || before.count(w) || qobject_cast<QMenu*>(w)) continue;
      if (auto* b = qobject_cast<TBrowser*>(w))
        reach += "browser:" + std::to_string(b->Kind) + ":" + ExtractFileName(b->Params.SubsetFile) + "\n";
      if (auto* r = qobject_cast<TRegistryForm*>(w)) reach += "registry:" + std::to_string(r->Kind) + "\n";
      reach += std::string("window:") + w->metaObject()->className() + ":" + w->windowTitle().toStdString() + "\n";
    }
    sink.answers.clear();
    sink.inputs.clear();
    for (int round = 0; round < 5; ++round) {
      std::vector<QPointer<QWidget>> up;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w) && !qobject_cast<QMenu*>(w) && w != ElWind && w != main.get()) up.emplace_back(w);
      if (up.empty()) break;
      for (const QPointer<QWidget>& w : up)
        if (w) w->close();
      Drain();
    }
    return reach;
  }
};

// The two menus that are never shown carry keys only; the one that holds the row ("" for neither).
std::string_view ShortcutMenuOf(const TCommandRow& row) {
  for (const TCommandRow* r = &row; r && *r->Menu; r = FindCommandRow(r->Menu))
    if (std::string_view(r->Menu) == "MIElementShortcuts" || std::string_view(r->Menu) == "MIGlobalShortcuts") return r->Menu;
  return {};
}
bool InShortcutMenu(const TCommandRow& row) { return !ShortcutMenuOf(row).empty(); }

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
    if (!CollectionIsOpen()) main->OpenLastCollection();
    ASSERT_TRUE(CollectionIsOpen()) << "before " << row->Name;
    if (main->UserLevel() != 3) main->SetLevel(3);
    const std::string name = row->Name;
    // Sorting fewer than two outstanding repetitions leaves the queue as it is.
    if (name == "MISortReps" && TheCollection().GetOutstandingCount(false) < 2) continue;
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
  std::string labels;
  for (const std::string& l : closer.ampersands) labels += "\n" + l;
  EXPECT_TRUE(closer.ampersands.empty()) << labels;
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
  ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000));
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
  TheCollection().OptimizationRecord->RFactorMatrix[5] = 9999;
  sink.Answer(mrYes);
  FindMainAction("MIResetMatrices")->trigger();
  Drain();
  TOptimizationRecord defaults;
  CreateOptimizationRecord(defaults);
  EXPECT_EQ(TheCollection().OptimizationRecord->RFactorMatrix[5], defaults.RFactorMatrix[5]);
}

// Yes to the first-grade question gives the default curve to the model, its file and the next repetition,
// without an error about the model's memory.
TEST_F(EveryCommandTest, TheFirstGradeResetReachesTheModelItsFileAndTheNextRepetition) {
  main->SetLevel(3);
  TDatabase& db = TheCollection();
  TOptimizationRecord defaults;
  CreateOptimizationRecord(defaults);
  db.OptimizationRecord->SetFirstGrade(3, 1.25);
  db.OptimizationRecord->FirstGradeCount(3) = 77;
  LoadTemporaryOptimizationRecord();
  QAction* a = FindMainAction("MIResetFirstGradeVsAF");
  ASSERT_TRUE(a);
  if (QMenu* menu = main->CommandMenu(FindCommandRow("MIResetFirstGradeVsAF")->Menu)) emit menu->aboutToShow();
  sink.Clear();
  sink.Answer(mrYes);
  a->trigger();
  Drain();
  for (const auto& shown : sink.shown) EXPECT_EQ(shown.text.find("already allocated"), std::string::npos) << shown.text;
  EXPECT_EQ(db.OptimizationRecord->FirstGradeGraph, defaults.FirstGradeGraph);
  EXPECT_EQ(db.OptimizationRecord->FirstGradeCounts, defaults.FirstGradeCounts);
  // The scratch copy taken before the reset is not what the next repetition computes on.
  EXPECT_TRUE(OptimizationRecordDirty());
  TOptimizationRecord stored;
  ReadOptimizationRecordFile(db.BasePath, true, 16, stored);
  EXPECT_EQ(stored.FirstGradeGraph, defaults.FirstGradeGraph);
  EXPECT_EQ(stored.FirstGradeCounts, defaults.FirstGradeCounts);
}

// An action the element window owns follows that window's rules.
bool OwnedByElementWindow(const QAction* a) {
  for (const QObject* o = a->parent(); o; o = o->parent())
    if (o == ElWind) return true;
  return false;
}

// At Professional with full access and a collection open, after every menu opened once, no row that its
// level and access rules enable is left disabled for want of an operation (key-only rows included).
TEST_F(EveryCommandTest, NoItemWaitsForAnOperation) {
  main->SetLevel(3);
  Drain();
  ASSERT_EQ(CurrentAccessLevel(), alFullAccess);
  for (const TCommandRow& row : MainCommandRows())
    if (row.Submenu)
      if (QMenu* menu = main->CommandMenu(row.Name)) emit menu->aboutToShow();
  main->ApplyCommandStates(nullptr);
  std::string waiting;
  std::size_t rows = 0;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Submenu || row.Alias || *row.Name == '-') continue;
    if (!ItemAccess(row.Name, 3, alFullAccess).Enabled) continue;
    ++rows;
    QAction* a = main->CommandAction(row.Name);
    // Rows never shown, and the pick list's and the layouts' rows that their own code fills.
    if (a && !a->isVisible()) continue;
    if (!a)
      waiting += std::string(row.Name) + "(no action) ";
    else if (!a->isEnabled() && !OwnedByElementWindow(a))
      waiting += std::string(row.Name) + "(" + row.Menu + ") ";
  }
  EXPECT_GT(rows, 300u);
  EXPECT_EQ(waiting, "");
  // The key-only rows of element commands are the element window's own commands.
  for (const auto& [row, own] : {std::pair{"Translateall1", "MITranslate"}, std::pair{"EMail1", "MIEMail"},
                                 std::pair{"MIShowReference", "MIShowReference"}})
    EXPECT_EQ(main->CommandAction(row), ElWind->findChild<QAction*>(own)) << row;
}

// Alt+Q asks for a reference label only in a page component being edited: on any other component, or
// on a page that is only displayed, it asks nothing.
TEST_F(EveryCommandTest, ReferenceKeyActsOnlyInAnEditedPage) {
  main->SetLevel(3);
  ElWind->GoToElement(FirstItem());
  Drain();
  TComponentHost& host = ElWind->Components();
  ASSERT_GT(host.ComponentCount(), 1);
  int asked = 0, quiet = 0;
  for (const int mode : {emEditing, emDisplay})
    for (int n = 1; n <= host.ComponentCount(); ++n) {
      ElWind->Core().SetElementMode(mode);
      host.CurrentComponent = std::uint8_t(n);
      const bool page = host.GetType(n) == ctHTML && mode == emEditing;
      const std::size_t prompts = sink.prompts.size();
      sink.Answer(mrCancel);
      main->CommandAction("Reference1")->trigger();
      Drain();
      sink.answers.clear();
      EXPECT_EQ(sink.prompts.size() > prompts, page) << "component " << n << " mode " << mode;
      (page ? asked : quiet) += 1;
    }
  EXPECT_GT(asked, 0);
  EXPECT_GT(quiet, 0);
}

// The Format toolbar's element buttons reach the element window's operations.
TEST_F(EveryCommandTest, FormatBarButtonsReachTheElementWindow) {
  main->SetLevel(3);
  ElWind->GoToElement(FirstItem());
  Drain();
  TModalCloser closer;
  QToolBar* bar = main->Dock->FormatBar;
  ASSERT_TRUE(bar);
  const auto button = [bar](const char* name) { return bar->findChild<QToolButton*>(name); };
  // Copy puts the element's text on the clipboard; Paste makes a new element of it.
  QApplication::clipboard()->clear();
  ASSERT_TRUE(button("CopyElementButton"));
  button("CopyElementButton")->click();
  Drain();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("Begin ElementInfo #"));
  const std::int32_t elements = TheCollection().ElementCount();
  button("PasteButton")->click();
  Drain();
  EXPECT_EQ(TheCollection().ElementCount(), elements + 1);
  for (const char* name : {"DeleteButton", "ToolButton47", "ToolButton48", "EditFile"}) {
    ASSERT_TRUE(button(name)) << name;
    EXPECT_TRUE(button(name)->isEnabled()) << name;
    ElWind->GoToElement(FirstItem());
    Drain();
    EXPECT_TRUE(Click([&] { button(name)->click(); }, closer)) << name;
  }
}

// The statistics window's report and reading layout, the analysis window's help and the hint line's
// double click.
TEST_F(EveryCommandTest, StatisticsAnalysisAndHintLineCommandsAnswer) {
  main->SetLevel(3);
  TModalCloser closer;
  FindMainAction("MIStatistics")->trigger();
  Drain();
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_TRUE(stats);
  ASSERT_TRUE(stats->MIReport->isEnabled());
  const int dialogs = closer.seen;
  stats->MIReport->trigger();
  Drain();
  EXPECT_GT(closer.seen, dialogs) << "the report asks for its file";
  main->SetBackgroundVisible(false);
  ASSERT_TRUE(stats->WarriorLayoutBtn->isEnabled());
  stats->WarriorLayoutBtn->trigger();
  Drain();
  EXPECT_TRUE(main->Background && main->Background->isVisible()) << "the reading layout shows the background";

  TAnalysisDlg& analysis = OpenAnalysisWindow(TheCollection());
  ASSERT_TRUE(analysis.HelpBtn->isEnabled());
  const std::size_t opened = systemUi.opened.size();
  analysis.HelpBtn->click();
  Drain();
  ASSERT_GT(systemUi.opened.size(), opened);
  EXPECT_NE(systemUi.opened.back().find("analysis"), std::string::npos) << systemUi.opened.back();
  analysis.close();

  ASSERT_TRUE(main->StatusBarWindow);
  for (int i = 0; i < 2; ++i) {
    const bool hints = main->Dock->HintsOn();
    QTest::mouseDClick(main->StatusBarWindow->HintBar, Qt::LeftButton);
    Drain();
    EXPECT_NE(main->Dock->HintsOn(), hints);
  }
}

// File > Export > Lexicon: three lines a word in the order the words came, deleted words left out.
TEST_F(EveryCommandTest, LexiconExportWritesAnEntryPerWord) {
  main->SetLevel(3);
  ASSERT_TRUE(TheCollection().LexiconRegistry);
  TRegistry& lexicon = *TheCollection().LexiconRegistry;
  std::int32_t kept = 0;
  {
    TFilesScope files(lexicon);
    for (std::int32_t p = 1; p <= lexicon.HighestPosition; ++p) kept += lexicon.IsDeletedMember(p) ? 0 : 1;
    lexicon.AddText("alpha");
    const std::int32_t gone = lexicon.AddText("gone");
    lexicon.AddText("beta");
    lexicon.DeleteMember(gone, false);
  }
  std::filesystem::create_directories(TheCollection().ReportsFolder());
  const std::string file = TheCollection().ReportsFolder() + "/lexicon_test.txt";
  ChooseSaveFileHook = [&](const std::string& proposed, const std::string&) {
    EXPECT_NE(proposed.find("lexicon.txt"), std::string::npos) << proposed;
    return file;
  };
  const std::size_t opened = systemUi.opened.size();
  FindMainAction("Lexicon1")->trigger();
  Drain();
  ChooseSaveFileHook = nullptr;
  const std::string text = ReadStringFromTextFile(file);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  ASSERT_EQ(lines.size(), std::size_t(3 * (kept + 2))) << text;
  const std::vector<std::string> last(lines.end() - 6, lines.end());
  EXPECT_EQ(last, (std::vector<std::string>{"Q: ", "A: alpha", "", "Q: ", "A: beta", ""}));
  EXPECT_EQ(text.find("gone"), std::string::npos);
  EXPECT_GT(systemUi.opened.size(), opened) << "the file is opened";
}

// The contents window's New category and New tasklist open the category wizard.
TEST_F(EveryCommandTest, ContentsWindowOffersTheCategoryWizard) {
  main->SetLevel(3);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  TModalCloser closer;
  for (const char* name : {"MINewCategory", "MINewTasklist"}) {
    QAction* a = contents->findChild<QAction*>(name);
    ASSERT_TRUE(a) << name;
    if (QMenu* menu = contents->findChild<QMenu*>("MIEdit")) emit menu->aboutToShow();
    EXPECT_TRUE(a->isEnabled()) << name;
    const int dialogs = closer.seen;
    Layouts()->ClearLayoutStack();
    a->trigger();
    Drain();
    EXPECT_GT(closer.seen, dialogs) << name;
    // The contents window's own layout follows the wizard.
    EXPECT_EQ(Layouts()->CurrentLayoutName(), ContentsLayout) << name;
  }
}

// The top menu a row sits under.
std::string TopMenu(const TCommandRow& row) {
  const TCommandRow* r = &row;
  while (*r->Menu && FindCommandRow(r->Menu) && *FindCommandRow(r->Menu)->Menu) r = FindCommandRow(r->Menu);
  return r->Menu;
}

// Every row of the menus, one by one on the main window at Professional: the item sits in the menu its row names
// and carries the row's key; for the File, View, Tools, Window and Help menus one click reaches the operation the
// row names (what it put up or handed on holds the row's mark: a question or message, a dialog or pop-up, a file
// or folder chooser, a browser of a kind or subset file, an address given to the desktop, a window or a switch).
TEST_F(EveryCommandTest, ItemsSitInTheirMenusWithTheirKeysAndReachTheirOperations) {
  main->SetLevel(3);
  Drain();
  // Addresses of our own, so each help row shows which page it opened.
  TWebHelpAddresses& web = main->WebHelp;
  web.Troubleshooter = "https://t.test/trouble";
  web.FAQPage = "https://t.test/faqpage";
  web.Downloads = "https://t.test/downloads";
  web.Videos = "https://t.test/videos";
  web.Wiki = "https://wiki.test/";
  web.HelpSite = "helpsite.test";
  web.WikiSite = "wikisite.test";
  web.Forum = "forum.test";
  web.WebSearch = "https://search.test/";
  web.Groups = "https://groups.test/";
  web.Support = "https://t.test/support";
  // The collection's own path, where its file commands' browsers start.
  const std::string base = TheCollection().BasePath;
  // The row's mark; rows left out of the table are those a click must not reach from here (never shown,
  // ending or hiding the program, enabled only by what the sample does not hold, or their own tests).
  const std::map<std::string, std::string> marks = {
      // File
      {"MIOpen", "file:|||0"},
      {"MIReopenCollection", "file:|||0"},  // the chooser goes to the file browser with no list
      {"MINew", "Noname.kno"},
      {"MICopy", "file:|" + base + " (copy).kno||0"},
      {"MIDelete", "msg:Delete collection?"},
      {"MIRecover", "dialog:TRecoveryDialog:Repair Options"},
      {"MIMerge", "file:|" + ExtractFilePath(base) + "||0"},
      {"MIFolders", "folder"},
      {"MIMCTText", "file:||"},
      {"ImportQA_XML", "file:|*.xml|"},
      {"MIImportXMLLearningProcess", "file:|*.xml|"},
      {"MIImportLearning", "file:"},
      {"MIImportText", "file:"},
      {"MITranslationImport", "ask:Translation Language|Filename:"},
      {"MIImportRepHistory", "file:|*.txt|"},
      {"MIExportDocument", "file:|korvantis.htm|"},
      {"MIExportQA", "ask:Question&&Answer export options:"},
      {"MIExportAsXML", "ask:Select XML export options:"},
      {"MIHTMLExport", "dialog:THTMLForm:HTML export"},
      {"MIExportRepHistory", "file:Repetition History|Repetition History.txt|"},
      {"MIExportText", "file:|NodeAsText.txt||1"},
      {"MITransferSubset", "file:|*.sub|"},
      {"MIExportTranslation", "dialog:TTranslationExportDlg"},
      {"Lexicon1", "file:|lexicon.txt|"},
      {"MIViewHTML", "msg:HTML files not found"},
      {"MIReport", "file:|*.txt|"},
      {"MIViewFAQ", "msg:You have not created any FAQs yet"},
      {"MIReset", "msg:Do you want to reset the entire collection?"},
      {"MISemiCopy", "file:|" + base + " (copy).kno||0"},
      {"MIMove", "file:|" + base + " (copy).kno||0"},
      {"MIRename", "file:|" + base + ".kno||0"},
      {"MIQuickBackup", "ask:Do you want to back up this collection?"},
      {"MIGarbage", "msg:Deleting files:"},
      {"MIProperties", "msg:Collection name: korvantis"},
      {"MIInstallIcons", "msg:This will install Korvantis icons on your desktop"},
      {"MIBeginner", "level:0"},
      {"MIBasic", "level:1"},
      {"MIMiddle", "level:2"},
      {"MIWarrior", "layout:Warrior"},
      {"MINextLevel", "level:0"},
      {"MIPreviousLevel", "level:2"},
      {"MIProcessCollection", "popup:MIProcess"},
      // View
      {"MIBrowseAll", "browser:0:"},
      {"MIPriorityBrowser", "browser:3:"},
      {"MIBrowsePending", "browser:1:"},
      {"MIBrowseDismissed", "browser:12:"},
      {"MIBrowseTopics", "browser:5:"},
      {"MIBrowseItems", "browser:6:"},
      {"MIAllTasks", "browser:10:"},
      {"MILast", "browser:17:last_browser.sub"},
      {"MIBrowseSearched", "browser:17:searched.sub"},
      {"MIBrowseSubset", "file:|*.sub|"},
      {"MIBrowseFilter", "dialog:TElementFilter:Element filter"},
      {"MILearned", "browser:17:learn.sub"},
      {"MIReview", "browser:17:review.sub"},
      {"MIElementsToPostpone", "browser:17:postponing.sub"},
      {"MIPostponedElements", "browser:17:postponed.sub"},
      {"Advanced1", "browser:17:advance.sub"},
      {"MIPreviousBrowser", "browser:17:prev_browser.sub"},
      {"MIBrowseLeeches", "dialog:TElementFilter:Leech Catcher"},
      {"MISemiLeeches", "dialog:TElementFilter:Leech Catcher"},
      {"MIBrowseRange", "ask:Range [1.."},
      {"MIHistory", "browser:19:"},
      {"MIBrowseNode", "browser:17:last_branch.sub"},
      // Tools
      {"MIWorkload", "window:TWorkload"},
      {"MIPlan", "window:TPlanDlg"},
      {"MITime", "dialog:TSleepForm"},
      {"MIMercy", "dialog:TMercyForm"},
      {"MITasklist", "dialog:TTaskManager"},
      {"MIElementStatistics", "window:TElementDataWindow"},
      {"MIAnalysis", "window:TAnalysisDlg"},
      {"MISimulation", "dialog:TSimDlg"},
      {"MIGenerateReport", "file:|korvantis_"},
      {"MIResetFI", "msg:Reset the measured forgetting index?"},
      {"MIResetFIPriority", "msg:Compute the measured forgetting index"},
      {"MIResetFirstGradeVsAF", "msg:Do you want to return to the default correlation"},
      {"MIResetAvgRepetitionTime", "msg:Reset the average response time records?"},
      {"MIResetMatrices", "msg:Do you want to delete the information describing your memory?"},
      {"MIRandomizePending", "msg:Do you want to randomize pending queue?"},
      {"MIRandomAll", "test:"},
      {"MIRandomPending", "test:"},
      {"MIRandomDismissed", "test:"},
      {"MIRandomTopics", "test:"},
      {"MIRandomItems", "test:"},
      {"MIRandomFilter", "dialog:TElementFilter:Element filter"},
      {"MIRandomLeeches", "dialog:TElementFilter:Leech Catcher"},
      {"MIRandomSubset", "file:|*.sub|"},
      {"MIRandomNode", "window:TContentsWindow"},
      {"MIOptions", "dialog:TOptions"},
      // Window
      {"MIToolbars", "dock:"},
      {"MIReadToolbar", "toolbar:Read:"},
      {"MIComposeToolbar", "toolbar:Compose:"},
      {"MIFormatToolbar", "toolbar:Format:"},
      {"MIToolsToolbar", "toolbar:Tools:"},
      {"MITimeToolbar", "toolbar:Time:"},
      {"MIActionsToolbar", "toolbar:Actions:"},
      {"MIDockToolbars", ":docked"},
      {"MIStatusBar", "statusbar:"},
      {"MIBackground", "background:"},
      {"MIHints", "hints:"},
      {"MISelectCategory", "popup:"},
      {"MISelectTasklist", "popup:"},
      {"MIOpenContents", "window:TContentsWindow"},
      {"MILayouts", "dialog:TLayouts:Layouts"},
      {"Defaultlayout1", "layout:"},
      {"MIWarriorLayout", "layout:Warrior"},
      {"Classic1", "layout:Classic"},
      {"MISaveLayout", "ask:New Layout|Input name|"},
      {"Savelayout1", "ask:New Layout|Input name|"},
      {"MIBackColor", "dialog:QColorDialog"},
      {"MIBackgroundPicture", "file:"},
      {"MIAboutPicture", "file:"},
      // Help
      {"MIFrontPage", "index.htm#help"},
      {"MIHelpGuide", "index.htm#guide"},
      {"MIHelpContents", "help/help/index.htm\n"},
      {"MITroubleshooter", "open:https://t.test/trouble"},
      {"MIFAQHelp", "open:https://t.test/faqpage"},
      {"MIHintsAndTips", "index.htm#hints"},
      {"MIHelpContext", "index.htm#helpmenu"},
      {"MIInternetHelp", "open:https://t.test/downloads"},
      {"MIVideos", "open:https://t.test/videos"},
      {"MISearchWiki", "open:https://wiki.test/index.php?title=Special%3ASearch&search=a+probe&ns0=1&fulltext=Search"},
      {"MISearchHelp", "open:https://search.test/search?q=site%3Ahelpsite.test%20a%20probe"},
      {"MISearchViriraduredezi", "open:https://search.test/search?q=site%3Awikisite.test%20a%20probe"},
      {"MIGoogleSearch", "open:https://search.test/search?q=Korvantis+a%20probe"},
      {"MISearchForum", "open:https://search.test/search?q=site%3Aforum.test%20a%20probe"},
      {"MISearchGroups", "open:https://groups.test/groups?hl=en&lr=&ie=UTF-8&edition=us&q=korvantis+a%20probe"},
      {"MIFAQ", "open:https://t.test/faqpage"},
      {"MIEmailSupport", "open:https://t.test/support"},
      {"MIFeedback", "dialog:QDialog:Questionnaire"},
      {"MITipOfTheDay", "dialog:QDialog:Question of the day"},
      {"MIAbout", "dialog:TAboutBox"},
  };
  const std::set<std::string> menus = getenv("MENU_PROBE_ALL") ? std::set<std::string>{"MIEdit", "MISearch", "MILearn"} : std::set<std::string>{"MIFile", "MIView", "MITools", "MIWindow", "MIHelpMenu"};
  // The subsets of the last browser and of the last search, and the tips file, are there.
  std::filesystem::create_directories(TheCollection().SubsetsFolder());
  main->OpenBrowser(ikAll, main->CurrentBrowserParameters);
  Drain();
  main->CloseBrowsers();
  std::filesystem::copy_file(JoinPath(TheCollection().SubsetsFolder(), "last_browser.sub"),
                             JoinPath(TheCollection().SubsetsFolder(), "searched.sub"));
  std::ofstream(JoinPath(ProgramFolder(), "bin/tips.txt")) << "Q: Capital of France?\r\nA: Paris\r\n";
  TModalCloser closer;
  std::string misplaced, keys, wrong, trace;
  std::size_t probed = 0;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Submenu || row.Alias || *row.Name == '-' || InShortcutMenu(row)) continue;
    const std::string name = row.Name;
    QAction* a = main->CommandAction(name);
    if (!a) {
      misplaced += name + "(none) ";
      continue;
    }
    QMenu* menu = main->CommandMenu(row.Menu);
    if (!menu || !menu->actions().contains(a)) misplaced += name + "(not in " + row.Menu + ") ";
    if (*row.Key && !IsEventKey(row.Key)) {
      const QKeySequence key = QKeySequence::fromString(QString::fromUtf8(row.Key), QKeySequence::PortableText);
      if (!a->shortcuts().contains(key) && !a->text().endsWith("\t" + key.toString(QKeySequence::NativeText)) &&
          !a->text().endsWith(QString("\t") + row.Key))
        keys += name + "(" + row.Key + ") ";
    }
    const auto mark = marks.find(name);
    const bool all = getenv("MENU_PROBE_ALL") && menus.count(TopMenu(row)) && name != "MIExit" && name != "MIHideKorvantis";
    if (mark == marks.end() && !all) continue;
    if (!CollectionIsOpen()) main->OpenLastCollection();
    ASSERT_TRUE(CollectionIsOpen()) << "before " << name;
    if (main->UserLevel() != 3) main->SetLevel(3);
    Drain();
    // The last browser's subset, as a browser leaves it.
    if (name == "MILast")
      std::filesystem::copy_file(JoinPath(TheCollection().SubsetsFolder(), "searched.sub"),
                                 JoinPath(TheCollection().SubsetsFolder(), "last_browser.sub"),
                                 std::filesystem::copy_options::overwrite_existing);
    if (QMenu* m = main->CommandMenu(row.Menu)) emit m->aboutToShow();
    if (!a->isEnabled() || !a->isVisible()) {
      if (mark == marks.end()) continue;
      wrong += name + "(disabled) ";
      continue;
    }
    ++probed;
    const std::string reach = ClickAndSay(a, closer);
    if (getenv("MENU_PROBE_TRACE")) trace += "== " + name + "\n" + reach;
    if (mark != marks.end() && reach.find(mark->second) == std::string::npos) wrong += name + "{" + reach + "} ";
  }
  if (!trace.empty()) fprintf(stderr, "%s", trace.c_str());
  EXPECT_EQ(misplaced, "");
  EXPECT_EQ(keys, "");
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(probed, marks.size());
}

// The items that the sample collection as it starts leaves disabled reach their operations on a collection
// that holds what they need: memorized elements, a final drill of two, an outstanding repetition, a
// translation registry with a member, a phonetic registry, the interface language's help pages; the bug
// report goes to the mail program.
TEST_F(EveryCommandTest, ItemsEnabledByWhatTheCollectionHoldsReachTheirOperations) {
  main->SetLevel(3);
  Drain();
  TDatabase& db = TheCollection();
  // Three items memorized and put into the final drill through the element commands.
  std::vector<std::int32_t> items;
  for (std::int32_t e = 1; e <= db.ElementCount() && items.size() < 3; ++e)
    if (db.IsItem(e) && !db.IsDeleted(e) && !db.IsMemorized(e)) items.push_back(e);
  ASSERT_EQ(items.size(), 3u);
  for (const std::int32_t e : items) {
    ElWind->GoToElement(e);
    Drain();
    sink.Answer(mrYes);
    FindMainAction("Memorize1")->trigger();
    Drain();
    FindMainAction("Drill1")->trigger();
    Drain();
  }
  ASSERT_EQ(db.Header.Memorized, 3) << ::testing::PrintToString(sink.Texts());
  ASSERT_GE(db.DrillQueue->Count(), 2);
  // The first one's repetition falls due today.
  db.OutstandingQueue->Add(items[0], false);
  ASSERT_EQ(db.GetOutstandingCount(false), 1);
  db.TranslationName = "german";
  db.CreateTranslationRegistry();
  ASSERT_TRUE(db.TranslationRegistry);
  db.TranslationRegistry->AddText("Katze");
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  db.PhoneticRegistries->AddPair("cat", "kaet");
  main->Language = "GERMAN";
  const std::string help = JoinPath(ProgramFolder(), "translat/GERMAN.help/index.htm");
  std::filesystem::create_directories(ExtractFilePath(help));
  std::ofstream(help) << "<html></html>";
  TempDir mailFolder;
  FakeMailProgram mail(mailFolder.str());
  const std::map<std::string, std::string> marks = {
      {"MIExportLearning", "file:|korvantis.txt|"},
      {"MIBrowseOutstanding", "browser:4:"},
      {"MIBrowseMemorized", "browser:13:"},
      {"MIBrowseDrill", "browser:2:"},
      {"MIRandomizeDrill", "msg:Do you want to randomize final drill?"},
      {"MIRandomMemorized", "test:"},
      {"MITranslation", "registry:11\n"},
      {"MIPronunciation", "registry:12\n"},
      {"MIPronunciationBySound", "registry:13\n"},
      {"MIAddPronunciation", "dialog:TAddTranscription:Add pronunciation"},
      {"MILocalizedHelp", "open:file://" + help},
      {"MIBugReport", ""},
  };
  TModalCloser closer;
  std::string wrong;
  for (const auto& [name, mark] : marks) {
    QAction* a = main->CommandAction(name);
    ASSERT_TRUE(a) << name;
    if (QMenu* m = main->CommandMenu(FindCommandRow(name)->Menu)) emit m->aboutToShow();
    if (!a->isEnabled() || !a->isVisible()) {
      wrong += name + "(disabled) ";
      continue;
    }
    const std::string reach = ClickAndSay(a, closer);
    if (reach.find(mark) == std::string::npos) wrong += name + "{" + reach + "} ";
    if (getenv("MENU_PROBE_TRACE")) fprintf(stderr, "== %s\n%s", name.c_str(), reach.c_str());
  }
  EXPECT_EQ(wrong, "");
  // Yes to the drill's question shuffles it and says so; the drill keeps its elements.
  std::vector<std::int32_t> drill;
  for (std::int32_t i = 1; i <= db.DrillQueue->Count(); ++i) drill.push_back(db.DrillQueue->Get(i));
  sink.Clear();
  sink.Answer(mrYes);
  FindMainAction("MIRandomizeDrill")->trigger();
  Drain();
  EXPECT_EQ(sink.Last(), "Final drill randomized");
  std::vector<std::int32_t> shuffled;
  for (std::int32_t i = 1; i <= db.DrillQueue->Count(); ++i) shuffled.push_back(db.DrillQueue->Get(i));
  std::sort(drill.begin(), drill.end());
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, drill);
  // The bug report: the publisher's address, the report's subject, the open collection in its body.
  const std::string mailed = mail.Arguments();
  EXPECT_NE(mailed.find("--subject\nKorvantis Report\n"), std::string::npos) << mailed;
  EXPECT_NE(mailed.find(db.BasePath), std::string::npos) << mailed;
  EXPECT_EQ(mailed.substr(mailed.size() - std::string(FaultReportAddress).size() - 1),
            std::string(FaultReportAddress) + "\n") << mailed;
}

// Every key of the two menus that carry keys only, pressed in the element window on an item being edited
// (an item without a key, or whose key an earlier item takes, is triggered as its menu would): what the
// user then sees is what the row's operation does. Each row waits for a few pages to load: on a loaded
// machine one menu's rows take minutes, so each menu is a suite of its own.
class ShortcutMenuKeysTest : public EveryCommandTest, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(ShortcutMenuKeysTest, DoWhatTheirRowsSay) {
  main->SetLevel(3);
  Drain();
  const std::int32_t item = FirstItem();
  // Rows that act on a selection get the question's "is" selected.
  const std::set<std::string> selecting = {"Setreadingpoint1", "Clearreadpoint1", "Gotoreadpoint1", "Extract1", "ScheduleExtract1", "Cloze1", "Reference1",
                                           "MICapitalize", "MIBoldFont", "Italicfont1", "Underlinefont1",
                                           "Increasefontsize1", "Decreasefontsize1", "WebSearch1"};
  const std::map<std::string, std::string> marks = {
      // Element shortcuts
      {"Registrymember1", "registry:1\n"},
      {"Renamemember1", "msg:You need to choose a non-text component to rename"},
      {"MILinkExternal", "file:||"},
      {"MIImportFile", "file:||"},
      {"MIHyperlink", "window:TContentsWindow"},
      {"Deletecurrentcomponent1", "msg:Delete HTML component?"},
      {"Componentorder1", "dialog:TOrderEditor:Component order"},
      {"Hyperlink1", "window:TContentsWindow"},
      {"Setreadingpoint1", "readpoint:1:5+2"},
      {"Clearreadpoint1", "readpoint:0:0+0"},
      {"Gotoreadpoint1", "selection 1:5+2"},
      {"Viewsource1", "edit:/"},
      {"MISaveLocally", "file:|"},
      {"Undo1", "page 1:What is the capital of France?"},
      {"Nextcomponent1", "current:2"},
      {"Dragup1", "editor 1:10,17"},
      {"Dragdown1", "editor 1:10,19"},
      {"Dragleft1", "editor 1:9,18"},
      {"Dragright1", "editor 1:11,18"},
      {"MIShortcutAhead", "element:"},
      {"Back1", "element:" + std::to_string(item) + "\n"},
      {"FirstElement1", "element:1\n"},
      {"LastElement1", "element:" + std::to_string(TheCollection().ElementCount()) + "\n"},
      {"Nextelement1", "element:" + std::to_string(item + 1) + "\n"},
      {"Previouselement1", "element:"},
      {"Parentelement1", "element:" + std::to_string(item) + "\n"},
      {"MIPostpone1", "msg:Do you want to postpone this branch:"},
      {"MILearnBranch", "msg:Do you want to learn this branch:"},
      {"Extract1", "page 1:What <font class=\"extract\""},
      {"ScheduleExtract1", "dialog:TPriorityDlg:Priority"},
      {"Cloze1", "page 1:What <font style=\"background-color: rgb(223, 189, 189);\">is</font>"},
      {"Reference1", "ask:Select the reference label"},
      {"MICapitalize", "page 1:What Is the capital of France?"},
      {"EMail1", "ask:Sending mail|Address:|"},
      // Global shortcuts
      {"MINextComponent", "current:2"},
      {"MIElementParameters", "dialog:TElementPars:Item #"},
      {"Prioritydialog1", "dialog:TPriorityDlg:Priority"},
      // A new element is shown; it may take a deleted element's place, so the count need not grow.
      {"MIDuplicate", "element:"},
      {"Swap1", "component:Component #1 (HTML): \"Paris\""},
      {"MIEditingMode", "mode:0"},
      {"Viewfile1", "open:file://"},
      {"MIEditFile", "open:/"},
      {"Viewsource2", "edit:/"},
      {"Plaintext1", "msg:This text contains no formatting"},
      {"Memorize1", "status:1"},
      {"Reset1", "dialog:TSetPendingDlg:Pending queue"},
      {"Dismiss1", "msg:Ignore this element in learning?"},
      {"Drill1", "drill:"},
      {"Jumpinterval1", "schedule:"},
      {"Shifttolater1", "msg:Element has been reviewed already"},
      {"Forcerepetition1", "page:Show Answer"},
      {"Done1", "ask:Select options:"},
      {"Repetitionhistory2", "window:TRepHistoryForm:Repetition history"},
      {"MINewFont", "registry:2\n"},
      {"MIBoldFont", "page 1:What <b>is</b>"},
      {"Italicfont1", "page 1:What <i>is</i>"},
      {"Underlinefont1", "page 1:What <u>is</u>"},
      {"Increasefontsize1", "page 1:<font size=\"4\">What is the capital of France?</font>"},
      {"Decreasefontsize1", "page 1:<font size=\"2\">What is the capital of France?</font>"},
      {"ElWindApplyTemplate", "registry:10\n"},
      {"MISaveDefaultTemplate", "ask:Template Registry|Input template name|"},
      {"MIEscape", "mode:2"},
      {"MITestRepetition", "learning:8"},
      {"Popupmenu1", "popup:ElementMenu"},
      {"MIShowReference", "msg:\n"},
      {"Downloadimages1", "dialog:TImgDown:Download images"},
      {"Spellcheck1", "msg:Spelling check complete"},
      {"MIProcessImageOptions", "msg:No images to process"},
      {"Translateall1", "substituted 3\n"},
      {"Transliterateall1", "substituted 1\n"},
      {"Switchimagestretch1", "stretch 3:2\n"},
      {"FilterRTF1", "ask:Select HTML codes to be filtered:"},
      {"Repeatautoplay1", "msg:Played again\n"},
      {"deHTMLize1", "page 1:What is"},
      {"WebSearch1", "ask:Searching|Text:|is\n"},
  };
  // What the rows that need more than the item's two pages find added to its copy: a label with a translation,
  // a transcription of "capital", a picture, a script that autoplay runs again, "is" in bold.
  TDatabase& db = TheCollection();
  const auto addComponent = [&](std::uint8_t type, const std::function<void(TComponentData&, int)>& link) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(ElWind->ElementNo()));
    const int n = set.ComponentNo + 1;
    ASSERT_TRUE(set.AddComponent(n, type));
    link(set, n);
    set.SetCoordinates(n, 10, 300, 160, 40);
    set.SetAutoPlay(false);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(ElWind->ElementNo()));
    ElWind->ReloadElement();
    Drain();
  };
  const std::map<std::string, std::function<void()>> prepare = {
      {"Translateall1", [&] {
         const std::int32_t member = db.TextRegistry->AddText("Cat of the translation probe");
         db.TranslationName = "german";
         if (!db.TranslationRegistry) db.CreateTranslationRegistry();
         for (int i = 1; db.TranslationRegistry->HighestPosition < member - 1; ++i)
           db.TranslationRegistry->AddText("Filler " + std::to_string(i));
         if (db.TranslationRegistry->HighestPosition < member) db.TranslationRegistry->AddText("Katze");
         addComponent(ctText, [&](TComponentData& set, int n) { set.SetTextItem(n, member, false); });
       }},
      {"Transliterateall1", [&] {
         db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
         db.PhoneticRegistries->AddPair("capital", "kapitl");
       }},
      {"Switchimagestretch1", [&] {
         const std::string file = JoinPath(program, "probe.png");
         QImage picture(64, 32, QImage::Format_RGB32);
         picture.fill(Qt::green);
         ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
         SilentRegistryChanges = true;
         const std::int32_t member = db.ImageRegistry->ImportObject(file, "probe");
         SilentRegistryChanges = false;
         ASSERT_GT(member, 0);
         addComponent(ctImage, [&](TComponentData& set, int n) {
           set.SetImageMember(n, member);
           set.SetStretch(n, 0);
         });
       }},
      {"Repeatautoplay1", [&] {
         std::int32_t member = AddEmptyObjectMember(*db.ScriptRegistry, "Played again");
         ASSERT_TRUE(SaveScript(*db.ScriptRegistry, {"MESSAGE Played again"}, member, false));
         addComponent(ctScript, [&](TComponentData& set, int n) { set.SetScriptMember(n, member); });
       }},
  };
  TModalCloser closer;
  // An item whose key an earlier item takes is triggered as its menu would.
  std::set<std::string> pressed, shared;
  for (const TCommandRow& row : MainCommandRows())
    if (!row.Submenu && !row.Alias && *row.Key && InShortcutMenu(row) && !pressed.insert(row.Key).second) shared.insert(row.Name);
  std::string wrong, trace;
  for (const TCommandRow& row : MainCommandRows()) {
    // A row that names another menu's item (its key is that item's) is pressed as well.
    if (row.Submenu || *row.Name == '-' || ShortcutMenuOf(row) != GetParam()) continue;
    const std::string name = row.Name;
    if (!CollectionIsOpen()) main->OpenLastCollection();
    ASSERT_TRUE(CollectionIsOpen()) << "before " << name;
    // A copy of the item of its own, shown after the item (so there is a step back), its question current
    // with its first word selected.
    ElWind->Core().StopLearning(false);
    ElWind->GoToElement(item);
    Drain();
    ElWind->findChild<QAction*>("MIDuplicate")->trigger();
    Drain();
    ASSERT_NE(ElWind->ElementNo(), item) << name;
    if (prepare.count(name)) {
      ASSERT_NO_FATAL_FAILURE(prepare.at(name)()) << name;
    }
    ElWind->Core().SetElementMode(emEditing);
    ElWind->Components().SetCurrentComponent(1);
    ElWind->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ElWind, 60000)) << name;
    Drain();
    QPointer<TWeb> web = qobject_cast<TWeb*>(ElWind->Components().Control(1));
    ASSERT_TRUE(web && web->WaitForDocument()) << name;
    if (selecting.count(name)) {
      ASSERT_TRUE(web->SetSelection(5, 2)) << name;  // "is"
    }
    // Markup to filter or strip: "is" in bold; " is" selected, from the plain text before the bold word.
    if (name == "deHTMLize1" || name == "FilterRTF1") {
      ASSERT_TRUE(web->SetSelection(5, 2)) << name;
      ElWind->Components().SetFontStyle(0);
      ASSERT_TRUE(Eventually([&] {
        std::string page;
        return web->StoredText(page) && page.find("<b>is</b>") != std::string::npos;
      })) << name;
      ASSERT_TRUE(web->SetSelection(4, name == "deHTMLize1" ? 3 : 0)) << name;
    }
    // A read-point on "is", the selection then moved to the start.
    if (name == "Clearreadpoint1" || name == "Gotoreadpoint1") {
      ASSERT_TRUE(ElWind->Components().StoreReadPoint(1)) << name;
      ASSERT_TRUE(web->SetSelection(0, 0)) << name;
    }
    // Ahead is forward in the history from a step back; Ctrl+E from the element shown whole; the dragging
    // keys move a component being dragged.
    if (name == "MIShortcutAhead") ElWind->BackButtonClick();
    // Translations and transcriptions take the place of texts that are shown, not edited.
    if (name == "MIEditingMode" || name == "Translateall1" || name == "Transliterateall1")
      ElWind->Core().SetElementMode(emDisplay);
    if (row.Menu == std::string("Dragging1")) ElWind->Components().SetComponentState(1, emDragging);
    // Something to undo: "is" typed over.
    if (name == "Undo1") {
      ASSERT_TRUE(web->SetSelection(5, 2)) << name;
      QTest::keyClicks(QApplication::focusWidget(), "xy");
      ASSERT_TRUE(Eventually([&] {
        std::string page;
        return web->StoredText(page) && page.find("What xy the") != std::string::npos;
      })) << name;
    }
    Drain();
    // A step back shows another element, whose page is another control.
    web = qobject_cast<TWeb*>(ElWind->Components().Control(1));
    QAction* a = main->CommandAction(name);
    ASSERT_TRUE(a) << name;
    const bool byKey = *row.Key && !shared.count(name);
    const QKeySequence key = QKeySequence::fromString(QString::fromUtf8(row.Key), QKeySequence::PortableText);
    if (getenv("MENU_PROBE_TRACE")) fprintf(stderr, "== %s%s%s\n", name.c_str(), byKey ? " key " : " item ", row.Key);
    const std::string reach = ClickAndSay([&] {
      if (!byKey) {
        a->trigger();
        return;
      }
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ElWind;
      std::string page;
      if (web) web->StoredText(page);
      QTest::keyClick(target, Qt::Key(key[0].key()), key[0].keyboardModifiers());
      // The page applies a format on its own time.
      if (marks.count(name) && marks.at(name).find("page 1:") != std::string::npos)
        Eventually([&] {
          std::string now;
          return web && web->StoredText(now) && now != page;
        });
    }, closer);
    trace += "== " + name + (byKey ? " key " : " item ") + row.Key + "\n" + reach;
    const auto mark = marks.find(name);
    if (mark == marks.end() || reach.find(mark->second) == std::string::npos) wrong += name + "{" + reach + "} ";
  }
  EXPECT_EQ(marks.size(), 75u);
  EXPECT_FALSE(trace.empty()) << "no row in " << GetParam();
  EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(Element, ShortcutMenuKeysTest, ::testing::Values(std::string_view("MIElementShortcuts")));
INSTANTIATE_TEST_SUITE_P(Global, ShortcutMenuKeysTest, ::testing::Values(std::string_view("MIGlobalShortcuts")));

// A program whose stored level is Professional from its start.
class ProfessionalStartTest : public ProgramStartTest {};

TEST_F(ProfessionalStartTest, SchedulingToolsOpenTheirDialogs) {
  { std::ofstream(MainSettingsFileName()) << "[Korvantis]\nLevel=3\n"; }
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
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
