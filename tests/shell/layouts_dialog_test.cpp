// Window layouts on the running program: the Window menu's layout commands and items, the layouts
// dialog with scripted answers, and the layout "Last used" kept across closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "foundation/ui/window_placement_ui.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/ui/background_window.h"
#include "scheduling/ui/element_data_window.h"
#include "navigation/ui/ancestors_window.h"
#include "registries/ui/registry_form.h"
#include "shell/layouts.h"
#include "shell/shell_commands.h"
#include "shell/ui/main_actions.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/layouts_dialog.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"

namespace {

class LayoutsUiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(2);
    Drain();
    sink.Clear();
  }
  TWindowLayouts& L() { return *Layouts(); }
  QStringList Listed(const TLayouts& dialog) {
    QStringList names;
    for (int i = 0; i < dialog.ListBox1->count(); ++i) names << dialog.ListBox1->item(i)->text();
    return names;
  }
};

TEST_F(LayoutsUiTest, ASavedLayoutPutsTheElementWindowBack) {
  ElWind->showNormal();
  ElWind->setGeometry(120, 90, 640, 480);
  Drain();
  const QRect saved = ElWind->geometry();
  sink.AnswerInput("Desk");
  ASSERT_TRUE(RunShellCommand("MISaveLayout"));
  EXPECT_EQ(L().FindLayout("Desk"), 2) << ::testing::PrintToString(sink.Texts());  // after "Last used"
  ElWind->setGeometry(300, 200, 400, 300);
  Drain();
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  Drain();
  EXPECT_EQ(ElWind->geometry(), saved);
  // Also when the element window is hidden before the layout comes back (as at start-up).
  ElWind->hide();
  Drain();
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  Drain();
  EXPECT_EQ(ElWind->geometry(), saved);
  EXPECT_TRUE(ElWind->isVisible());
  EXPECT_EQ(L().CurrentLayoutName(), "Desk");
}

TEST_F(LayoutsUiTest, WindowMenuListsTheLayoutsAndItsItemsMakeTheDefault) {
  ASSERT_TRUE(L().SaveLayout("Alpha", false));
  ASSERT_TRUE(L().SaveLayout("Beta", false));
  UpdateLayoutMenu(main->WindowMenu);
  QAction* first = main->findChild<QAction*>("AL1");
  QAction* third = main->findChild<QAction*>("AL3");
  QAction* fourth = main->findChild<QAction*>("AL4");
  ASSERT_TRUE(first && third && fourth);
  EXPECT_EQ(first->text(), "&1 Last used");
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(third->text(), "&3 Beta");
  EXPECT_FALSE(fourth->isVisible());
  third->trigger();
  Drain();
  EXPECT_EQ(TheCollection().Settings->ReadString("Layouts", "Default", ""), "Beta");
  UpdateLayoutMenu(main->WindowMenu);
  EXPECT_TRUE(third->isChecked());
  EXPECT_FALSE(first->isChecked());
  // The keys of the default layout's commands.
  EXPECT_EQ(main->findChild<QAction*>("Defaultlayout1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
  EXPECT_EQ(main->findChild<QAction*>("Savelayout1")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
}

TEST_F(LayoutsUiTest, DialogAppliesSavesMakesDefaultAndDeletes) {
  ASSERT_TRUE(L().SaveLayout("Alpha", false));
  ASSERT_TRUE(L().SaveLayout("Contents", false));  // the contents window's own: not listed
  // Opened over an element window in a corner, with a font of the main window's own: in the middle of the
  // screen, in the main window's font.
  PlaceElementWindow(0, 0, 300, 200);
  QFont font = main->font();
  font.setPointSize(font.pointSize() + 3);
  main->setFont(font);
  TLayouts dialog(L(), ElWind);
  dialog.show();
  EXPECT_LE((dialog.frameGeometry().center() - ElWind->screen()->geometry().center()).manhattanLength(), 4)
      << dialog.frameGeometry().center().x() << "," << dialog.frameGeometry().center().y();
  EXPECT_EQ(dialog.font(), main->font());
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint) << "above the windows a layout moves";
  EXPECT_EQ(Listed(dialog), (QStringList{"Alpha", "Last used"}));
  EXPECT_TRUE(dialog.UseEsc->isChecked());
  EXPECT_FALSE(dialog.UseEsc->isEnabled());

  dialog.ListBox1->setCurrentRow(0);
  QTest::mouseClick(dialog.Apply, Qt::LeftButton);
  EXPECT_EQ(dialog.CurrentLayout->text(), "Current: Alpha");

  sink.AnswerInput("Gamma");
  QTest::mouseClick(dialog.Save, Qt::LeftButton);
  EXPECT_NE(sink.prompts.back().find("New Layout|Input name|Alpha"), std::string::npos);
  EXPECT_EQ(Listed(dialog), (QStringList{"Alpha", "Gamma", "Last used"}));

  dialog.ListBox1->setCurrentRow(1);
  QTest::mouseClick(dialog.Default, Qt::LeftButton);
  EXPECT_EQ(dialog.DefaultLayout->text(), "Default: Gamma");

  sink.Answer(mrNo);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Delete);
  EXPECT_EQ(sink.Last(), "Delete layout: Gamma");
  EXPECT_EQ(Listed(dialog).size(), 3);
  sink.Answer(mrYes);
  QTest::mouseClick(dialog.Delete, Qt::LeftButton);
  EXPECT_EQ(Listed(dialog), (QStringList{"Alpha", "Last used"}));
  EXPECT_EQ(dialog.ListBox1->currentItem()->text(), "Last used");
  EXPECT_EQ(L().FindLayout("Gamma"), 0);
  EXPECT_EQ(dialog.DefaultLayout->text(), "Default: Last used");

  dialog.ListBox1->clearSelection();
  dialog.ListBox1->setCurrentItem(nullptr);
  QTest::mouseClick(dialog.Delete, Qt::LeftButton);
  EXPECT_EQ(sink.Last(), "No layout selected");
}

TEST_F(LayoutsUiTest, ToolbarsFloatOrDockAsTheLayoutKeepsThem) {
  ASSERT_NE(main->Dock, nullptr);
  QToolBar* format = main->Dock->ToolbarByName("Format");
  main->Dock->FloatToolbar(format, 100, 120);
  Drain();
  ASSERT_TRUE(L().SaveLayout("Bars", false));
  TToolbarPlacement stored;
  ASSERT_TRUE(ParseToolbarPlacement(L().LayoutFile()->ReadString("Bars", "Format", ""), stored));
  EXPECT_FALSE(stored.Docked);
  ASSERT_TRUE(ParseToolbarPlacement(L().LayoutFile()->ReadString("Bars", "Tools", ""), stored));
  EXPECT_TRUE(stored.Docked);
  main->Dock->DockAllToolbars();
  ASSERT_TRUE(main->Dock->IsDocked(format));
  ASSERT_TRUE(L().ApplyLayout("Bars"));
  Drain();
  EXPECT_FALSE(main->Dock->IsDocked(format));
  EXPECT_TRUE(main->Dock->IsDocked(main->Dock->ToolbarByName("Tools")));
}

TEST_F(LayoutsUiTest, TheReadingLayoutFloatsThreeToolbarsInAColumnAndShowsTheDock) {
  ASSERT_TRUE(RunShellCommand("MIWarriorLayout"));
  Drain();
  EXPECT_EQ(L().CurrentLayoutName(), "Warrior");
  EXPECT_TRUE(main->isVisible());
  int top = -1;
  for (const char* name : {"Format", "Compose", "Read"}) {
    QToolBar* bar = main->Dock->ToolbarByName(name);
    EXPECT_FALSE(main->Dock->IsDocked(bar)) << name;
    const QRect r = main->Dock->FloatingGeometry(bar);
    EXPECT_GT(r.width(), 32) << name;
    EXPECT_GT(r.top(), top) << name;
    top = r.top();
  }
  EXPECT_GT(L().FindLayout("Warrior"), 0);
}

// The built-in arrangements start below the dock, measured as the dock is once its toolbars are docked; the
// toolbars the reading layout floats stay above the windows. Both minimize the contents window.
TEST_F(LayoutsUiTest, BuiltInArrangementsStartBelowTheDockAndMinimizeTheContentsWindow) {
  int classicTop = -1;
  for (const char* command : {"Classic1", "MIWarriorLayout"}) {
    main->ShowDock(false);
    TContentsWindow* contents = ContentsWindow();
    ASSERT_NE(contents, nullptr);
    contents->showNormal();
    Drain();
    ASSERT_TRUE(RunShellCommand(command)) << command;
    Drain();
    ASSERT_TRUE(main->isVisible()) << command;
    EXPECT_TRUE(contents->isVisible()) << command;
    EXPECT_TRUE(contents->isMinimized()) << command;
    const int dockBottom = main->frameGeometry().bottom();
    for (const char* name : {"Format", "Compose", "Read"}) {
      QToolBar* bar = main->Dock->ToolbarByName(name);
      if (main->Dock->IsDocked(bar)) continue;
      EXPECT_TRUE(bar->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << command << " " << name;
      // Inside the screen: one reaching past its edge is pushed back over the dock by the window manager.
      EXPECT_LE(bar->geometry().right(), bar->screen()->geometry().right()) << command << " " << name;
    }
    for (QWidget* w : {static_cast<QWidget*>(ElWind), static_cast<QWidget*>(StatisticsWindow())}) {
      if (w) {
        EXPECT_GT(w->frameGeometry().top(), dockBottom) << command << " " << w->windowTitle().toStdString();
      }
    }
    // The reading layout's band starts where Classic's does.
    if (classicTop < 0)
      classicTop = ElWind->frameGeometry().top();
    else
      EXPECT_EQ(ElWind->frameGeometry().top(), classicTop);
  }
}

TEST_F(LayoutsUiTest, ClosingTheCollectionKeepsLastUsed) {
  ElWind->setGeometry(111, 99, 700, 500);
  Drain();
  main->CloseCollection();
  TIniFile file(JoinPath(ProgramFolder(), "bin/layout.ini"));
  TLayoutPlacement p;
  ASSERT_TRUE(ParsePlacement(file.ReadString(LastUsedLayout, "Element", ""), p));
  EXPECT_EQ(p.Left, 111);
  EXPECT_EQ(p.Width, 700);
}

TEST_F(LayoutsUiTest, OpeningTheWorkloadKeepsLastUsedFirst) {
  ElWind->setGeometry(131, 97, 700, 500);
  Drain();
  QAction* workload = main->findChild<QAction*>("MIWorkload");
  ASSERT_NE(workload, nullptr);
  const auto lastUsedLeft = [] {
    TLayoutPlacement p;
    TIniFile file(JoinPath(ProgramFolder(), "bin/layout.ini"));
    return ParsePlacement(file.ReadString(LastUsedLayout, "Element", ""), p) ? p.Left : -1;
  };
  workload->trigger();
  Drain();
  ASSERT_NE(WorkloadWindow(), nullptr);
  EXPECT_EQ(lastUsedLeft(), 131);
  // An open workload window only comes to the front.
  ElWind->setGeometry(211, 97, 700, 500);
  Drain();
  workload->trigger();
  Drain();
  EXPECT_EQ(lastUsedLeft(), 131);
  WorkloadWindow()->close();
  Drain();
}

// The first browser keeps the arrangement from before it as "Last used"; another kind opened over it
// does not take the browser's arrangement for that.
TEST_F(LayoutsUiTest, OpeningTheFirstBrowserKeepsLastUsedFirst) {
  const auto lastUsedLeft = [] {
    TLayoutPlacement p;
    TIniFile file(JoinPath(ProgramFolder(), "bin/layout.ini"));
    return ParsePlacement(file.ReadString(LastUsedLayout, "Element", ""), p) ? p.Left : -1;
  };
  ElWind->setGeometry(131, 97, 700, 500);
  Drain();
  ASSERT_NE(lastUsedLeft(), 131);
  FindMainAction("MIBrowseAll")->trigger();
  Drain();
  ASSERT_NE(BrowserOfKind(0), nullptr);
  EXPECT_EQ(lastUsedLeft(), 131);
  ElWind->setGeometry(211, 97, 700, 500);
  Drain();
  FindMainAction("MIBrowseTopics")->trigger();
  Drain();
  ASSERT_NE(BrowserOfKind(5), nullptr);
  EXPECT_EQ(lastUsedLeft(), 131);
  BrowserOfKind(5)->close();
  Drain();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The contents window opens in its own layout and its closing puts back the arrangement from before it;
// Split with element stores the split as that layout, and a split in two is closed without storing.
TEST_F(LayoutsUiTest, TheContentsWindowKeepsItsOwnArrangementAndGivesTheOneBeforeItBack) {
  const QRect desk = PlaceElementWindow(120, 90, 640, 480);
  ASSERT_TRUE(L().SaveLayout("Desk", false));
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  contents.hide();
  ASSERT_EQ(L().FindLayout(ContentsLayout), 0);
  const auto reopen = [&] {
    contents.hide();
    main->OpenContents(false);
    Drain();
    ASSERT_TRUE(contents.isVisible());
    EXPECT_EQ(L().CurrentLayoutName(), ContentsLayout);
  };

  reopen();
  // On the screen whole: a window is never brought back past the screen's edge.
  const QRect beside = PlaceElementWindow(150, 60, 400, 300);
  contents.close();
  Drain();
  EXPECT_NE(L().FindLayout(ContentsLayout), 0) << "the arrangement with the contents is kept";
  EXPECT_EQ(L().CurrentLayoutName(), "Desk");
  EXPECT_EQ(ElWind->geometry(), desk);

  PlaceElementWindow(300, 200, 400, 300);
  reopen();
  EXPECT_EQ(ElWind->geometry(), beside) << "the contents window's arrangement comes back";

  // Split in two: the closing leaves both contents layouts and keeps the one stored.
  contents.SplitWithContents();
  Drain();
  EXPECT_EQ(L().CurrentLayoutName(), DoubleContentsLayout);
  PlaceElementWindow(200, 150, 500, 350);
  contents.close();
  Drain();
  EXPECT_EQ(L().CurrentLayoutName(), "Desk");
  EXPECT_EQ(ElWind->geometry(), desk);
  reopen();
  EXPECT_EQ(ElWind->geometry(), beside);

  // Split with element stores its arrangement as the contents window's layout.
  contents.SplitWithElement();
  Drain();
  const QRect split = ElWind->geometry();
  ASSERT_NE(split, beside);
  PlaceElementWindow(300, 200, 400, 300);
  ASSERT_TRUE(L().ApplyLayout(ContentsLayout));
  Drain();
  EXPECT_EQ(ElWind->geometry(), split);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A layout the user chose while the contents window was up is the one on top when it closes: that
// arrangement comes back, as any layout left on top does.
TEST_F(LayoutsUiTest, ClosingTheContentsWindowAppliesTheLayoutChosenOverIt) {
  PlaceElementWindow(120, 90, 640, 480);
  ASSERT_TRUE(L().SaveLayout("Desk", false));
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  contents.hide();
  main->OpenContents(false);
  Drain();
  ASSERT_TRUE(contents.isVisible());
  ASSERT_EQ(L().CurrentLayoutName(), ContentsLayout);
  const QRect study = PlaceElementWindow(150, 60, 400, 300);
  ASSERT_TRUE(L().SaveLayout("Study", false));
  ASSERT_TRUE(L().ApplyLayout("Study"));
  Drain();
  ASSERT_TRUE(contents.isVisible());
  PlaceElementWindow(300, 200, 420, 320);
  contents.close();
  Drain();
  EXPECT_FALSE(contents.isVisible());
  EXPECT_EQ(L().CurrentLayoutName(), "Study");
  EXPECT_EQ(ElWind->geometry(), study) << "the layout on top is applied";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Resizing the contents window drags the element window (and the element data window) along when the
// element window stands at its right edge, less than 50 pixels from it; one farther away stays.
TEST_F(LayoutsUiTest, ResizingTheContentsWindowMovesTheElementWindowsAtItsEdge) {
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  main->OpenContents(false);
  Drain();
  ASSERT_TRUE(contents.isVisible());
  contents.showNormal();
  contents.setGeometry(10, 40, 300, 400);
  Drain();
  const int edge = contents.frameGeometry().right() + 1;
  PlaceElementWindow(edge + 20, 60, 400, 300);
  const QRect before = ElWind->frameGeometry();
  contents.resize(360, 400);
  Drain();
  const int moved = contents.frameGeometry().right() + 1;
  // At the edge, or as near to it as the screen's edge lets it be.
  const QRect area = AvailableArea(ElWind);
  EXPECT_EQ(ElWind->frameGeometry().left(), std::min(moved, area.right() + 1 - ElWind->frameGeometry().width()));
  EXPECT_TRUE(area.contains(ElWind->frameGeometry()));
  EXPECT_EQ(ElWind->frameGeometry().top(), before.top());
  EXPECT_EQ(ElWind->frameGeometry().height(), before.height());

  PlaceElementWindow(moved + 200, 60, 400, 300);
  const QRect far = ElWind->frameGeometry();
  contents.resize(300, 400);
  Drain();
  EXPECT_EQ(ElWind->frameGeometry(), far);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The first registry window to take its place keeps the arrangement as "Last used"; when the last one
// closes, the current layout is left and the one below it ("Last used" when none) comes back, unless the
// browser's or the contents window's layout is the current one.
TEST_F(LayoutsUiTest, RegistryWindowsGiveTheArrangementFromBeforeThemBack) {
  const auto lastUsedLeft = [] {
    TLayoutPlacement p;
    TIniFile file(JoinPath(ProgramFolder(), "bin/layout.ini"));
    return ParsePlacement(file.ReadString(LastUsedLayout, "Element", ""), p) ? p.Left : -1;
  };
  const auto openBoth = [] {
    FindMainAction("MIText")->trigger();
    Drain();
    PlaceElementWindow(300, 200, 400, 300);
    FindMainAction("MIStyle")->trigger();
    Drain();
    ASSERT_TRUE(RegistryWindow(rkText) && RegistryWindow(rkStyle));
  };
  const QRect desk = PlaceElementWindow(120, 90, 640, 480);
  ASSERT_TRUE(L().SaveLayout("Desk", false));
  L().ClearLayoutStack();
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  openBoth();
  EXPECT_EQ(lastUsedLeft(), desk.left()) << "kept at the first window only";
  RegistryWindow(rkText)->close();
  Drain();
  EXPECT_EQ(L().LayoutStack(), std::vector<std::string>{"Desk"}) << "a registry window is still open";
  EXPECT_EQ(ElWind->geometry().topLeft(), QPoint(300, 200));
  RegistryWindow(rkStyle)->close();
  Drain();
  EXPECT_EQ(L().LayoutStack(), std::vector<std::string>{LastUsedLayout});
  EXPECT_EQ(ElWind->geometry(), desk);

  // The browser's and the contents window's own layouts stay current.
  for (const std::string& own : {L().BrowserLayoutName(), std::string(ContentsLayout)}) {
    L().PushLayoutName(own);
    openBoth();
    RegistryWindow(rkText)->close();
    RegistryWindow(rkStyle)->close();
    Drain();
    EXPECT_EQ(L().CurrentLayoutName(), own);
    EXPECT_EQ(ElWind->geometry().topLeft(), QPoint(300, 200)) << own;
    L().PopLayoutName();
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Ctrl+K picks a component's hyperlink in the contents window, which is in the contents window's
// arrangement while it picks; its closing gives the arrangement from before back.
TEST_F(LayoutsUiTest, PickingAHyperlinkKeepsTheContentsLayoutOnlyWhileTheContentsWindowIsUp) {
  ASSERT_TRUE(L().SaveLayout("Desk", false));
  ASSERT_TRUE(L().ApplyLayout("Desk"));
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  contents.hide();
  Drain();
  const std::vector<std::string> before = L().LayoutStack();
  ASSERT_NE(ShowFirstItem(), 0);
  ElWind->Components().SetCurrentComponent(1);
  QAction* hyperlink = ElWind->findChild<QAction*>("MIHyperlink");
  ASSERT_NE(hyperlink, nullptr);
  hyperlink->trigger();
  Drain();
  ASSERT_TRUE(contents.isVisible());
  ASSERT_TRUE(contents.Pick.Picking());
  EXPECT_EQ(L().CurrentLayoutName(), ContentsLayout);

  contents.close();
  Drain();
  EXPECT_EQ(L().LayoutStack(), before);
  EXPECT_EQ(L().FindLayout(ContentsLayout), 0) << "a picking is not the contents window's own arrangement";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(LayoutsUiTest, EscInTheElementWindowReturnsToTheDefaultLayout) {
  ElWind->showNormal();
  ElWind->setGeometry(150, 80, 620, 440);
  Drain();
  const QRect work = ElWind->geometry();
  ASSERT_TRUE(L().SaveLayout("Work", true));
  L().PushLayoutName("Classic");
  ElWind->setGeometry(300, 200, 400, 300);
  Drain();
  ASSERT_NE(ElWind->ElementNo(), 0);
  ElWind->ExecuteEscProcedure();
  Drain();
  EXPECT_EQ(ElWind->geometry(), work);
  EXPECT_EQ(L().LayoutStack(), std::vector<std::string>{"Work"});
  // Back in its default layout, Esc leaves the windows where they are.
  ElWind->setGeometry(300, 200, 400, 300);
  Drain();
  ElWind->ExecuteEscProcedure();
  Drain();
  EXPECT_EQ(ElWind->geometry().topLeft(), QPoint(300, 200));
  // In the contents window's own layout Esc brings that window back instead.
  TContentsWindow& contents = EnsureContentsWindow(TheCollection());
  contents.hide();
  L().PushLayoutName("Contents");
  ElWind->ExecuteEscProcedure();
  Drain();
  EXPECT_TRUE(contents.isVisible());
  EXPECT_EQ(L().CurrentLayoutName(), "Contents");
  EXPECT_EQ(ElWind->geometry().topLeft(), QPoint(300, 200));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A collection kept at the Beginner level, opened from a Professional one in the reading layout, shows as a
// change of level to Beginner does: no background, no dock, no floating toolbars, the statistics, element
// data and path windows out of the way.
TEST_F(LayoutsUiTest, ABeginnersCollectionOpenedFromTheReadingLayoutHidesTheProfessionalWindows) {
  const std::string beginners = MakeCollection("Beginners");
  TIniFile(JoinPath(ChangeFileExt(beginners, ""), "collection.ini")).WriteInteger("Access", "Level", 0);
  main->SetLevel(3);
  ASSERT_TRUE(RunShellCommand("MIWarriorLayout"));
  Drain();
  ASSERT_TRUE(main->Background && main->Background->isVisible());
  ASSERT_TRUE(main->isVisible());
  ASSERT_FALSE(main->Dock->IsDocked(main->Dock->ToolbarByName("Format")));
  const std::string professional = TheCollection().BasePath + ".kno";
  std::string path = beginners;
  ASSERT_TRUE(main->OpenCollection(path, true)) << ::testing::PrintToString(sink.Texts());
  Drain();
  ASSERT_EQ(main->UserLevel(), 0);
  EXPECT_FALSE(main->Background->isVisible());
  EXPECT_FALSE(main->isVisible()) << "the dock";
  for (const char* name : {"Format", "Compose", "Read"}) EXPECT_FALSE(main->Dock->ToolbarByName(name)->isVisible()) << name;
  for (QWidget* w : {static_cast<QWidget*>(StatisticsWindow()), static_cast<QWidget*>(ElementDataWindow()),
                     static_cast<QWidget*>(AncestorsWindow())}) {
    if (w) {
      EXPECT_TRUE(!w->isVisible() || w->isMinimized()) << w->windowTitle().toStdString();
    }
  }
  EXPECT_TRUE(ElWind->isVisible() && !ElWind->isMinimized());
  // Back in the professional collection its arrangement comes back with its level.
  std::string sample = professional;
  ASSERT_TRUE(main->OpenCollection(sample, true)) << ::testing::PrintToString(sink.Texts());
  Drain();
  ASSERT_EQ(main->UserLevel(), 3);
  EXPECT_TRUE(main->Background->isVisible());
  EXPECT_TRUE(main->isVisible()) << "the dock";
  EXPECT_FALSE(main->Dock->IsDocked(main->Dock->ToolbarByName("Format")));
  EXPECT_TRUE(main->Dock->ToolbarByName("Format")->isVisible());
}

}  // namespace
