// The main window as the toolbar dock: toolbars docking, floating and hiding, the main menu moving
// between the dock and the element window, the drags of the Compose toolbar and the component clipbox,
// the stopwatch, the status bar and the background window.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <functional>
#include <fstream>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QStatusTipEvent>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "element_window/component_drag.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/format_bar.h"
#include "element_window/ui/player_pane.h"
#include "support/tone_wav.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/ui/ui_helpers.h"
#include "main_window_fixture.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "support/eventually.h"
#include "support/open_watch.h"
#include "scheduling/element_data.h"
#include "shell/ui/background_window.h"
#include "foundation/pictures.h"
#include "shell/ui/main_actions.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/status_bar_window.h"
#include "shell/timers.h"
#include "shell/ui/toolbar_dock.h"
#include "shell/ui/main_timers.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"
#include "plan_sleep/ui/plan_window.h"
#include "shell/ui/layout_commands.h"
#include <QTableWidget>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QLabel>

namespace {

class ToolbarDockTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(main->Dock, nullptr);
    dock = main->Dock;
    dock->StartDrag = [this](QMimeData* data, QWidget*) {
      drags.emplace_back();
      for (const QString& f : data->formats()) drags.back()[f.toStdString()] = data->data(f).toStdString();
      delete data;
      return dropTaken;
    };
  }
  // Element 3 gets a sound component playing a tone imported as a member of the sound registry.
  void AddSoundToElement3(const char* file, std::string& wav, std::int32_t& sound, TPlayerForm*& pane) {
    SetAccessLevel(alFullAccess);
    wav = (std::filesystem::path(TheCollection().TempFolder()) / file).string();
    std::filesystem::create_directories(TheCollection().TempFolder());
    WriteToneWav(wav, 2000, 8000, 40, 3000);
    SilentRegistryChanges = true;
    sound = ImportFileAsMember(*TheCollection().SoundRegistry, wav, "tone", false, true, 0);
    SilentRegistryChanges = false;
    ASSERT_GT(sound, 0);
    ElWind->GoToElement(3);
    TComponentHost& host = ElWind->Components();
    const int n = host.ComponentCount() + 1;
    ASSERT_TRUE(host.ComponentData().AddComponent(n, ctSound));
    host.ComponentData().SetSoundMember(n, sound);
    host.ComponentData().SetCoordinates(n, 10, 300, 200, 60);
    host.CreateComponentControl(n);
    host.LoadComponentContent(n);
    pane = qobject_cast<TPlayerForm*>(host.Control(n));
    ASSERT_NE(pane, nullptr);
  }
  bool ElementWindowHasMenu(const char* name) const {
    for (QAction* a : ElWind->menuBar()->actions())
      if (a->menu() && a->menu()->objectName() == name) return true;
    return false;
  }
  TToolbarDock* dock = nullptr;
  std::vector<std::map<std::string, std::string>> drags;
  bool dropTaken = true;
};

TEST_F(ToolbarDockTest, TheMainMenuMovesBetweenTheDockAndTheElementWindow) {
  // Start-up hides the dock: the element window carries the menu.
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(ElementWindowHasMenu("MIFile"));
  QAction* showDock = FindMainAction("ActShowDock");
  ASSERT_NE(showDock, nullptr);
  EXPECT_EQ(showDock->shortcut(), QKeySequence("Ctrl+Alt+F11"));
  EXPECT_TRUE(ElWind->actions().contains(showDock)) << "the key works in the element window too";
  showDock->trigger();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(ElementWindowHasMenu("MIFile"));
  EXPECT_EQ(main->pos(), QPoint(0, 0));
  showDock->trigger();
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(ElementWindowHasMenu("MIFile"));
  // With the navigation hidden, hiding the dock leaves the element window without a menu.
  main->ShowDock(true);
  CollectionSettings.HideNavigation = true;
  main->ShowDock(false);
  EXPECT_FALSE(ElementWindowHasMenu("MIFile"));
  CollectionSettings.HideNavigation = false;
}

// Navigation hidden and the dock hidden: the element window has no menu. Turning the navigation on in the
// options brings the main menu into the element window, since it is the only window on screen.
TEST_F(ToolbarDockTest, ShowingTheNavigationWithoutTheDockGivesTheElementWindowTheMainMenu) {
  TOptions dialog(*main);
  auto* hide = static_cast<QCheckBox*>(dialog.Control("HideNavigation"));
  ASSERT_NE(hide, nullptr);
  ASSERT_FALSE(hide->isChecked());
  hide->click();
  EXPECT_TRUE(CollectionSettings.HideNavigation);
  main->ShowDock(true);
  main->ShowDock(false);
  ASSERT_FALSE(ElementWindowHasMenu("MIFile"));
  hide->click();
  EXPECT_FALSE(CollectionSettings.HideNavigation);
  EXPECT_TRUE(ElementWindowHasMenu("MIFile"));
  EXPECT_TRUE(ElWind->menuBar()->isVisible());
  dialog.reject();
}

TEST_F(ToolbarDockTest, ToolbarsDockFloatAndHide) {
  struct Name {
    const char* name;
    QToolBar* toolbar;
  };
  for (const Name& n : {Name{"Tools", dock->Tools}, Name{"Actions", dock->Actions}, Name{"Format", dock->FormatBar},
                        Name{"Time", dock->TimeBar}, Name{"Read", dock->Reading}, Name{"Compose", dock->Compose},
                        Name{"Reading", nullptr}, Name{"tools", nullptr}}) {
    EXPECT_EQ(dock->ToolbarByName(n.name), n.toolbar) << n.name;
    if (n.toolbar) { EXPECT_TRUE(dock->IsToolbarDocked(n.name)) << n.name; }
  }
  EXPECT_TRUE(dock->IsToolbarDocked("tIME")) << "the page caption is compared in upper case";
  EXPECT_EQ(dock->TopPanel->count(), 6);
  EXPECT_EQ(dock->TopPanel->tabPosition(), QTabWidget::South);
  main->ShowDock(true);
  dock->BringToolbarToFront("Compose");
  EXPECT_EQ(dock->ActiveToolbarName(), "Compose");

  dock->FloatToolbar(dock->Reading, 120, 140);
  EXPECT_FALSE(dock->IsDocked(dock->Reading));
  EXPECT_TRUE(dock->Reading->isWindow());
  EXPECT_TRUE(dock->Reading->windowFlags() & Qt::WindowStaysOnTopHint) << "not covered by the element window";
  EXPECT_TRUE(dock->ToolbarShown(dock->Reading));
  EXPECT_EQ(dock->FloatingGeometry(dock->Reading).topLeft(), QPoint(120, 140));
  dock->ConstrainFloatingToolbars(0, 0, 0, 100);
  EXPECT_EQ(dock->Reading->geometry().bottom() + 1, 100) << "a toolbar starting below the bound is lifted";
  dock->HideToolbar(dock->Reading);
  EXPECT_FALSE(dock->ToolbarShown(dock->Reading));
  // Window > Toolbars on a hidden toolbar: without layouts it docks again.
  dock->ToggleToolbarItem(dock->Reading);
  EXPECT_TRUE(dock->IsDocked(dock->Reading));
  EXPECT_TRUE(dock->ToolbarShown(dock->Reading));
  dock->ToggleToolbarItem(dock->Reading);
  EXPECT_FALSE(dock->ToolbarShown(dock->Reading)) << "a checked item turns the toolbar off";

  // The last toolbar leaving the dock hides it and gives the menu to the element window.
  for (QToolBar* bar : dock->Toolbars())
    if (dock->IsDocked(bar)) dock->FloatToolbar(bar, 10, 10);
  EXPECT_EQ(dock->TopPanel->count(), 0);
  EXPECT_EQ(dock->ActiveToolbarName(), "");
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(ElementWindowHasMenu("MIFile"));
  // Showing the dock again with nothing docked docks the Tools toolbar.
  main->ShowDock(true);
  EXPECT_TRUE(dock->IsDocked(dock->Tools));
  EXPECT_EQ(dock->TopPanel->count(), 1);
  // Deactivating the program hides the floating toolbars; activating shows them again.
  dock->HideUndockedToolbars();
  EXPECT_FALSE(dock->Actions->isVisible());
  dock->ShowToolbars();
  EXPECT_TRUE(dock->Actions->isVisible());
  EXPECT_FALSE(dock->Reading->isVisible()) << "a hidden toolbar stays hidden";
  // A toolbar docked while the dock is hidden comes off it when it is asked for.
  dock->DockAllToolbars();
  EXPECT_EQ(dock->TopPanel->count(), 6);
  main->ShowDock(false);
  dock->ShowToolbar(dock->TimeBar, 0, 0);
  EXPECT_FALSE(dock->IsDocked(dock->TimeBar));
  EXPECT_TRUE(dock->TimeBar->isVisible());
}

TEST_F(ToolbarDockTest, ButtonsShareTheMainMenusActionsAndTheWindowMenuReachesTheDock) {
  main->SetLevel(3);
  for (const char* button : {"ToolButton1", "ToolButton3", "ToolButton11"}) {
    auto* b = dock->Actions->findChild<QToolButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    EXPECT_NE(b->defaultAction(), nullptr) << button;
  }
  EXPECT_EQ(dock->Actions->findChild<QToolButton*>("ToolButton1")->defaultAction(), FindMainAction("ActFindString"));
  EXPECT_EQ(dock->Actions->findChild<QToolButton*>("ToolButton11")->defaultAction(), FindMainAction("MIRecover"));

  // Window > Toolbar items: a shown toolbar goes off, Dock all brings every one back.
  main->ShowDock(true);
  QAction* tools = FindMainAction("MIToolsToolbar");
  ASSERT_NE(tools, nullptr);
  main->ApplyCommandStates(nullptr);
  EXPECT_TRUE(tools->isEnabled());
  tools->trigger();
  EXPECT_FALSE(dock->ToolbarShown(dock->Tools));
  FindMainAction("MIDockToolbars")->trigger();
  EXPECT_EQ(dock->TopPanel->count(), 6);
  EXPECT_TRUE(dock->ToolbarShown(dock->Tools));
  emit main->CommandMenu("MIWindow")->aboutToShow();
  EXPECT_TRUE(FindMainAction("MIToolbars")->isChecked());
  EXPECT_FALSE(FindMainAction("MIBackground")->isChecked());

  const bool shown = main->StatusBarWindow->isVisible();
  FindMainAction("MIStatusBar")->trigger();
  EXPECT_NE(main->StatusBarWindow->isVisible(), shown);
  FindMainAction("MIStatusBar")->trigger();
  EXPECT_EQ(main->StatusBarWindow->isVisible(), shown);

  main->BackColorDialogHook = [](const QColor&) { return QColor(0x10, 0x20, 0x30); };
  FindMainAction("MIBackColor")->trigger();
  EXPECT_TRUE(main->Background->isVisible());
  EXPECT_EQ(CollectionSettings.BackgroundColor, 0x302010);
  // Kept with the collection: reopened, the background has the colour again.
  std::string path = TheCollection().KnoFileName();
  main->CloseCollection();
  Drain();
  CollectionSettings.BackgroundColor = -16777200;
  ASSERT_TRUE(main->OpenCollection(path, true));
  Drain();
  EXPECT_EQ(CollectionSettings.BackgroundColor, 0x302010);
  EXPECT_EQ(main->Background->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
}

// The Tools toolbar's registry buttons open their registry to choose the current member: the chosen
// task list becomes the current one.
TEST_F(ToolbarDockTest, TheTasklistButtonOpensTheTasklistRegistryToChooseTheCurrentOne) {
  main->SetLevel(3);
  main->ApplyCommandStates(nullptr);
  auto* button = dock->Tools->findChild<QToolButton*>("TasklistButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  ASSERT_GE(TheCollection().TasklistRegistry->HighestPosition, 1);
  CollectionSettings.CurrentTasklist = 0;
  dock->TaskCombo->setEditText("an older name");
  button->click();
  Drain();
  QPointer<TRegistryForm> form = RegistryWindow(rkTasklist);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->LinkType, ltSelectTasklist);
  form->GoToMemberIndex(1, true);
  dock->TaskCombo->showPopup();
  form->AcceptClick();
  Drain();
  EXPECT_EQ(CollectionSettings.CurrentTasklist, 1);
  // The toolbar's box names the chosen list, its list closed.
  std::string name;
  TheCollection().CurrentTasklistName(name);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(dock->TaskCombo->currentText().toStdString(), name);
  EXPECT_FALSE(dock->TaskCombo->view()->isVisible());
  if (form) form->close();
  Drain();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Edit > Add component > Compose toolbar floats the Compose toolbar in the middle of the screen, docked or not before.
TEST_F(ToolbarDockTest, TheComposeToolbarItemFloatsTheToolbarInTheMiddleOfTheScreen) {
  main->SetLevel(3);
  for (const bool docked : {true, false}) {
    if (docked) {
      dock->DockAllToolbars();
    } else {
      dock->FloatToolbar(dock->Compose, 5, 5);
    }
    Drain();
    ASSERT_EQ(dock->IsDocked(dock->Compose), docked);
    FindMainAction("MIShowComposeToolbar")->trigger();
    Drain();
    QToolBar* compose = dock->Compose;
    EXPECT_FALSE(dock->IsDocked(compose)) << docked;
    EXPECT_TRUE(compose->isVisible()) << docked;
    const QPoint middle = compose->screen()->availableGeometry().center();
    EXPECT_LE((compose->geometry().center() - middle).manhattanLength(), 4) << docked;
  }
}

// Ctrl+F4 opens the Window menu in the window that carries the menus: the dock, or the element window while the
// dock is hidden.
TEST_F(ToolbarDockTest, CtrlF4OpensTheWindowMenu) {
  main->SetLevel(3);
  for (const bool dockShown : {true, false}) {
    main->ShowDock(dockShown);
    Drain();
    QWidget* window = dockShown ? static_cast<QWidget*>(main.get()) : static_cast<QWidget*>(ElWind);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000)) << dockShown;
    QTest::keyClick(window, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == main->WindowMenu; }, 60000))
        << dockShown;
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Drain();
  }
}

TEST_F(ToolbarDockTest, ComposeButtonsDragTheirComponentType) {
  struct Case {
    const char* button;
    std::uint8_t type;
  };
  for (const Case& c : {Case{"TextButton", ctText}, Case{"ToolButton46", ctImage}, Case{"ToolButton59", ctDownLine},
                        Case{"ToolButton27", ctHTML}, Case{"ToolButton54", ctOLE}}) {
    auto* b = dock->Compose->findChild<QToolButton*>(c.button);
    ASSERT_NE(b, nullptr) << c.button;
    drags.clear();
    QTest::mousePress(b, Qt::LeftButton);
    ASSERT_EQ(drags.size(), 1u) << c.button;
    EXPECT_EQ(drags[0][kComponentToolMime], std::to_string(c.type)) << c.button;
    EXPECT_EQ(dock->ComponentType, c.type);
  }
}

// The Numbers button stays down exactly while the numbers show: the Edit button takes them away and
// raises it, and one press shows them again.
TEST_F(ToolbarDockTest, TheEditButtonTakesTheComponentNumbersAwayAndRaisesTheirButton) {
  SetAccessLevel(alFullAccess);
  ElWind->GoToElement(3);
  ASSERT_GT(ElWind->Components().ComponentCount(), 0);
  auto* numbers = dock->Compose->findChild<QToolButton*>("NumberButton");
  auto* edit = dock->Compose->findChild<QToolButton*>("ToolButton60");
  ASSERT_TRUE(numbers && edit);
  numbers->click();
  ASSERT_TRUE(ElWind->Components().ComponentNumbersShown());
  edit->click();
  EXPECT_FALSE(ElWind->Components().ComponentNumbersShown());
  EXPECT_FALSE(numbers->isChecked());
  EXPECT_EQ(ElWind->Components().ComponentData().GetComponentState(1), 0);
  numbers->click();
  EXPECT_TRUE(ElWind->Components().ComponentNumbersShown());
  numbers->click();
}

TEST_F(ToolbarDockTest, AComponentStartingToPlayClosesTheMainWindowsPlayer) {
  std::string wav;
  std::int32_t sound = 0;
  TPlayerForm* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddSoundToElement3("dock-tone.wav", wav, sound, pane));
  pane->MediaPlayer1.SetMuted(true);
  dock->OpenMediaPlayer(dock->MediaPlayer1, wav, true);
  ASSERT_TRUE(dock->MediaPlayer1.IsOpen());
  dock->MediaPlayer1.SetMuted(true);
  pane->PlayComponent(true);
  EXPECT_TRUE(pane->MediaPlayer1.IsOpen());
  EXPECT_FALSE(dock->MediaPlayer1.IsOpen());
  ElWind->StopAllPlayers();
}

// A player opening a file closes the other players on it: the main window's player (a grade sound) and
// the player of the sound registry window in front.
TEST_F(ToolbarDockTest, APlayerOpeningAFileClosesTheMainAndRegistryPlayersOnIt) {
  std::string wav;
  std::int32_t sound = 0;
  TPlayerForm* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddSoundToElement3("shared-tone.wav", wav, sound, pane));
  dock->MediaPlayer1.SetMuted(true);
  dock->PlaySoundMember(sound);
  ASSERT_TRUE(dock->MediaPlayer1.IsOpen());
  EXPECT_FALSE(pane->MediaPlayer1.IsOpen()) << "the sound's own player gave the file up";
  ASSERT_TRUE(OpenRegistryWindow(rkSound, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkSound);
  ASSERT_NE(form, nullptr);
  form->FormActivate();
  ASSERT_EQ(ActiveRegistryForm, form);
  // The registry window plays the member's file, the one the sound plays.
  form->OpenPlayer(pane->MediaFile());
  ASSERT_TRUE(form->MediaPlayer1 && form->MediaPlayer1->IsOpen());
  form->MediaPlayer1->SetMuted(true);

  ASSERT_TRUE(pane->OpenPlayer());
  EXPECT_FALSE(dock->MediaPlayer1.IsOpen());
  EXPECT_FALSE(form->MediaPlayer1->IsOpen());
  CloseRegistryWindows();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The View buttons of the Format and Compose toolbars are Esc: an open search dialog closes first and the
// element is left as it is; the next click ends the editing.
TEST_F(ToolbarDockTest, TheViewButtonsAreEscAndCloseTheSearchDialogFirst) {
  SetAccessLevel(alFullAccess);
  main->SetLevel(3);
  ElWind->GoToElement(3);
  struct Case {
    QToolBar* bar;
    const char* button;
  };
  const Case cases[] = {{dock->FormatBar, "View1Button"}, {dock->Compose, "ToolButton62"},
                        {ElWind->FormatBar, "View1Button"}};
  TComponentData& data = ElWind->Components().ComponentData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* view = c.bar->findChild<QToolButton*>(c.button);
    ASSERT_NE(view, nullptr);
    ElWind->Core().SetElementMode(emEditing);
    ASSERT_EQ(data.GetComponentState(1), emEditing);
    ShowSearchDialog(1, ElWind);
    ASSERT_TRUE(FindDlg(ElWind).isVisible());
    view->click();
    EXPECT_FALSE(FindDlg(ElWind).isVisible());
    EXPECT_EQ(data.GetComponentState(1), emEditing) << "the element is left as it is";
    view->click();
    EXPECT_NE(data.GetComponentState(1), emEditing);
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// The component menu buttons: on an element without components a hint shows at the mouse position less
// 20 pixels each way; with components the component menu drops below the button.
TEST_F(ToolbarDockTest, TheComponentMenuButtonsHintAtTheMouseOrDropTheMenuBelowThemselves) {
  SetAccessLevel(alFullAccess);
  main->SetLevel(3);
  main->ShowDock(true);
  const std::int32_t empty = TheCollection().AddElement(0, 1, ElementType::Topic, 2);
  ASSERT_GT(empty, 0);
  struct Case {
    const char* toolbar;
    const char* button;
  };
  for (const Case& c : {Case{"Format", "CompMenu1"}, Case{"Compose", "CompMenu2"}}) {
    SCOPED_TRACE(c.button);
    dock->BringToolbarToFront(c.toolbar);
    Drain();
    auto* button = dock->ToolbarByName(c.toolbar)->findChild<QToolButton*>(c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ElWind->GoToElement(empty);
    ASSERT_EQ(ElWind->Components().ComponentCount(), 0);
    QCursor::setPos(300, 200);
    sink.Clear();
    button->click();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.Last(), "Use Edit : Add components to add texts, pictures, sounds, etc.");
    EXPECT_EQ(QPoint(sink.shown[0].x, sink.shown[0].y), QPoint(280, 180));

    ElWind->GoToElement(3);
    ElWind->Components().SetCurrentComponent(1);
    button->click();
    QMenu* menu = ElWind->ComponentMenu;
    ASSERT_TRUE(menu->isVisible());
    const QPoint below = button->mapToGlobal(button->rect().bottomLeft());
    EXPECT_EQ(menu->pos().x(), below.x());
    // The menu starts below the button unless the screen makes it go up.
    if (menu->geometry().bottom() < menu->screen()->geometry().bottom()) {
      EXPECT_EQ(menu->pos().y(), below.y());
    }
    menu->hide();
  }
}

// Showing the dock takes the menu off the element window, which moves down by the menu bar's height and
// becomes as much shorter, so that its client area stays where it was; hiding the dock gives the menu
// back the same way. A repeated show or hide moves nothing; with "Hide Navigation" on, hiding the dock
// gives no menu and moves nothing.
TEST_F(ToolbarDockTest, TheElementWindowsClientAreaStaysWhileTheMenuMoves) {
  main->ShowDock(false);
  const QRect start = PlaceElementWindow(100, 120, 600, 400);
  ASSERT_TRUE(ElementWindowHasMenu("MIFile"));
  const int bar = ElWind->menuBar()->height();
  ASSERT_GT(bar, 0);
  QWidget* client = ElWind->centralWidget();
  const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
  const auto clientArea = [client] {
    Drain();
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
  };
  main->ShowDock(true);
  EXPECT_EQ(ElWind->geometry(), start.adjusted(0, bar, 0, 0));
  EXPECT_EQ(clientArea(), area);
  main->ShowDock(true);
  EXPECT_EQ(ElWind->geometry(), start.adjusted(0, bar, 0, 0));
  main->ShowDock(false);
  EXPECT_EQ(ElWind->geometry(), start);
  EXPECT_EQ(clientArea(), area);
  main->ShowDock(false);
  EXPECT_EQ(ElWind->geometry(), start);

  main->ShowDock(true);
  CollectionSettings.HideNavigation = true;
  main->ShowDock(false);
  CollectionSettings.HideNavigation = false;
  EXPECT_FALSE(ElementWindowHasMenu("MIFile"));
  EXPECT_EQ(ElWind->geometry(), start.adjusted(0, bar, 0, 0));
}

// Constraining the floating toolbars moves each visible floating one inside the bounds (0: no bound):
// a toolbar is lifted only when it starts below the bottom; docked and hidden toolbars stay put.
TEST_F(ToolbarDockTest, ConstrainingMovesOnlyVisibleFloatingToolbarsInsideTheBounds) {
  main->ShowDock(true);
  QToolBar* bar = dock->TimeBar;
  // -1: the toolbar ends at the right or bottom bound.
  struct Case {
    int x, y, left, right, top, bottom, wantX, wantY;
  };
  const Case cases[] = {
      {50, 300, 100, 0, 0, 0, 100, 300}, {300, 300, 0, 500, 0, 0, -1, 300}, {50, 500, 0, 0, 0, 400, 50, -1},
      {50, 20, 0, 0, 100, 0, 50, 100},   {50, 390, 0, 0, 0, 400, 50, 390},  {30, 20, 0, 0, 0, 0, 30, 20},
      {5, 10, 10, 0, 100, 400, 10, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    dock->FloatToolbar(bar, c.x, c.y);
    const QSize size = bar->size();
    dock->ConstrainFloatingToolbars(c.left, c.right, c.top, c.bottom);
    const QPoint want(c.wantX < 0 ? c.right - size.width() : c.wantX, c.wantY < 0 ? c.bottom - size.height() : c.wantY);
    EXPECT_EQ(bar->geometry().topLeft(), want);
    EXPECT_EQ(bar->size(), size);
  }
  dock->FloatToolbar(dock->Actions, 10, 500);
  dock->HideToolbar(dock->Actions);
  const QRect hidden = dock->Actions->geometry();
  const QRect docked = dock->Tools->geometry();
  dock->ConstrainFloatingToolbars(100, 400, 100, 400);
  EXPECT_EQ(dock->Actions->geometry(), hidden);
  EXPECT_EQ(dock->Tools->geometry(), docked);
  EXPECT_TRUE(dock->IsDocked(dock->Tools));
}

TEST_F(ToolbarDockTest, TheClipBoxParksOneComponentAndDragsItBack) {
  SetAccessLevel(alFullAccess);
  main->SetLevel(3);
  ElWind->GoToElement(3);
  TComponentHost& host = ElWind->Components();
  ASSERT_GE(host.ComponentCount(), 1);
  host.SetCurrentComponent(1);
  TComponentDragData data;
  data.Type = host.GetType(1);
  data.Width = 50;
  data.Height = 20;
  const auto record = host.ComponentData().ComponentRecord(1);
  data.Record.assign(record.begin(), record.end());
  QMimeData mime;
  mime.setData(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(data)));
  mime.setData(kElementMime, "3");

  // A drop left of the clipbox button is refused.
  main->ShowDock(true);
  dock->BringToolbarToFront("Actions");
  const int left = dock->CompClipBox->mapTo(dock->Actions, QPoint(0, 0)).x();
  EXPECT_FALSE(dock->ClipBoxAccepts(left - 5));
  EXPECT_TRUE(dock->ClipBoxAccepts(left + 2));

  // Only the element window may park a component.
  EXPECT_FALSE(dock->StoreComponentInClipBox(mime, main.get()));
  EXPECT_TRUE(dock->ClipBox.Empty());
  ASSERT_TRUE(dock->StoreComponentInClipBox(mime, ElWind));
  EXPECT_TRUE(dock->CompClipBox->isEnabled());
  EXPECT_TRUE(dock->CompClipBox->isChecked());
  EXPECT_TRUE(dock->CompClipBox->toolTip().startsWith("Component ClipBox\r\nComponent 1 of\r\n\""));
  sink.Clear();
  EXPECT_FALSE(dock->StoreComponentInClipBox(mime, ElWind));
  EXPECT_EQ(sink.Last(), "ClipBox not empty!");

  // A drag that no drop takes keeps the component; a taken one empties the clipbox.
  dropTaken = false;
  QTest::mousePress(dock->CompClipBox, Qt::LeftButton);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0][kComponentClipMime], EncodeComponentDrag(data));
  EXPECT_FALSE(dock->ClipBox.Empty());
  dropTaken = true;
  QTest::mousePress(dock->CompClipBox, Qt::LeftButton);
  EXPECT_TRUE(dock->ClipBox.Empty());
  EXPECT_EQ(dock->CompClipBox->toolTip(), "Component ClipBox (empty)");

  // Ctrl+click empties it without a drag.
  ASSERT_TRUE(dock->StoreComponentInClipBox(mime, ElWind));
  drags.clear();
  dock->CompClipBoxMouseDown(Qt::ControlModifier);
  EXPECT_TRUE(drags.empty());
  EXPECT_TRUE(dock->ClipBox.Empty());
  EXPECT_FALSE(dock->CompClipBox->isEnabled());
}

// Deleting the very component the clipbox holds empties the clipbox; deleting another keeps it.
TEST_F(ToolbarDockTest, DeletingTheParkedComponentEmptiesTheClipBox) {
  SetAccessLevel(alFullAccess);
  ElWind->GoToElement(3);
  TComponentHost& host = ElWind->Components();
  ASSERT_GE(host.ComponentCount(), 2);
  auto park = [&](int n) {
    host.SetCurrentComponent(n);
    TComponentDragData data;
    data.Type = host.GetType(n);
    data.Width = 50;
    data.Height = 20;
    const auto record = host.ComponentData().ComponentRecord(n);
    data.Record.assign(record.begin(), record.end());
    QMimeData mime;
    mime.setData(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(data)));
    mime.setData(kElementMime, "3");
    return dock->StoreComponentInClipBox(mime, ElWind);
  };
  ASSERT_TRUE(park(1));
  ASSERT_EQ(dock->ClipBox.ComponentNo(), 1);
  host.DeleteComponent(2, false);
  EXPECT_FALSE(dock->ClipBox.Empty());
  host.DeleteComponent(1, false);
  EXPECT_TRUE(dock->ClipBox.Empty());
  EXPECT_FALSE(dock->CompClipBox->isEnabled());
}

TEST_F(ToolbarDockTest, StopwatchButtonAddsItsRunToTheDaysRepetitionTime) {
  double day = 0.01;
  dock->DayRepTime = [&day]() -> double& { return day; };
  QTest::mouseClick(dock->TimerButton, Qt::LeftButton);
  EXPECT_TRUE(dock->Stopwatch.Running());
  EXPECT_TRUE(dock->TimerButton->isChecked());
  // The main window's display timer shows it, in lime.
  EXPECT_TRUE(main->Timers().RepetitionTimer.isActive());
  EXPECT_EQ(main->Timers().RepetitionTimer.interval(), 250);
  EXPECT_EQ(dock->TimerDisplay->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  dock->TimerDisplay->clear();
  main->Timers().RepetitionTimerTimer();
  EXPECT_EQ(dock->TimerDisplay->text().size(), 10) << dock->TimerDisplay->text().toStdString();
  EXPECT_TRUE(dock->TimerDisplay->text().startsWith(" 00:")) << dock->TimerDisplay->text().toStdString();
  QTest::mouseClick(dock->ResetTimer, Qt::LeftButton);
  QTest::mouseClick(dock->TimerButton, Qt::LeftButton);
  EXPECT_FALSE(dock->Stopwatch.Running());
  EXPECT_FALSE(dock->TimerButton->isChecked());
  EXPECT_FALSE(main->Timers().RepetitionTimer.isActive());
  EXPECT_EQ(dock->TimerDisplay->text().toStdString(), StopwatchDisplayText(dock->Stopwatch.Watch()));
  EXPECT_GE(day, 0.01) << "a reset never takes time away";
  EXPECT_LE(day, 0.01 + 1.0 / 1440);
  // The element window's question runs it from the day's time; its end adds nothing here (the element
  // window counts its repetitions itself).
  const double before = day;
  ElWind->Core().SetElementMode(emQuestion);
  EXPECT_TRUE(dock->Stopwatch.Running());
  EXPECT_TRUE(dock->TimerButton->isChecked());
  ElWind->Core().SetElementMode(emDisplay);
  EXPECT_FALSE(dock->Stopwatch.Running());
  EXPECT_EQ(day, before);
}

TEST_F(ToolbarDockTest, ALevelChangeGivesTheDockItsOwnHeightAgain) {
  main->SetLevel(2);
  main->ShowDock(true);
  Drain();
  const int own = main->height();
  main->resize(main->width(), own + 300);
  Drain();
  ASSERT_EQ(main->height(), own + 300);
  main->LevelMenu->findChild<QAction*>("MINextLevel")->trigger();
  Drain();
  EXPECT_EQ(main->UserLevel(), 3);
  EXPECT_EQ(main->height(), own);
}

TEST_F(ToolbarDockTest, StatusBarFollowsTheLevelAndFallsBackToTheSummary) {
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_NE(bar, nullptr);
  main->SetLevel(0);
  SetStatusBarVisible(true);
  EXPECT_FALSE(bar->isVisible()) << "Beginners see no status bar";
  main->SetLevel(2);
  SetStatusBarVisible(true);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(StatusBarOption());

  main->ShowStatusText("Working");
  EXPECT_EQ(bar->HintText(), "Working");
  EXPECT_EQ(bar->HintColor(), QColor(Qt::yellow));
  main->SetLevel(3);
  ElementSummaryText() = "Reps=1 Int=2";
  main->ShowStatusText("Done");
  EXPECT_EQ(bar->HintText(), "Reps=1 Int=2");
  EXPECT_EQ(bar->HintColor(), QColor(Qt::white));
  main->SetLevel(2);
  main->ShowHintInStatusBar("");
  EXPECT_EQ(bar->HintText(), "");
  // Hints off clears the line; the hints box follows.
  main->ShowStatusText("A hint");
  main->SetHints(false);
  EXPECT_FALSE(dock->HintsBox->isChecked());
  EXPECT_EQ(bar->HintText(), "");
  main->SetHints(true);
  EXPECT_TRUE(dock->HintsBox->isChecked());
  SetStatusBarVisible(false);
  EXPECT_FALSE(bar->isVisible());
}

// A control's hint reaches the hint line, on yellow, only while the Hints box is ticked.
TEST_F(ToolbarDockTest, HintsReachTheHintLineOnlyWhileTheHintsBoxIsTicked) {
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_NE(bar, nullptr);
  main->SetLevel(2);
  SetStatusBarVisible(true);
  const auto hint = [&](const char* text) {
    QStatusTipEvent tip{QString(text)};
    QCoreApplication::sendEvent(dock->HintsBox, &tip);
  };
  ASSERT_TRUE(dock->HintsBox->isChecked());
  hint("Open a collection\r\nfrom the list");
  EXPECT_EQ(bar->HintText(), " Open a collection from the list");
  EXPECT_EQ(bar->HintColor(), QColor(Qt::yellow));
  dock->HintsBox->click();
  ASSERT_FALSE(dock->HintsBox->isChecked());
  EXPECT_EQ(bar->HintText(), "");
  const QColor face = bar->HintColor();
  hint("Close the collection");
  EXPECT_EQ(bar->HintText(), "") << "hints are off";
  EXPECT_EQ(bar->HintColor(), face);
  dock->HintsBox->click();
  ASSERT_TRUE(dock->HintsBox->isChecked());
  hint("Close the collection");
  EXPECT_EQ(bar->HintText(), " Close the collection");
  EXPECT_EQ(bar->HintColor(), QColor(Qt::yellow));
}

// The hint line shows text: a control's tooltip that names an element (the clipbox names it on its third
// line, which the hint line joins to the first) and a page's link are drawn as they are and read no picture
// they name; a tooltip kept as a page for its markup shows its words.
TEST_F(ToolbarDockTest, TheHintLineShowsNamesAsTheyAreAndReadsNoFile) {
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_NE(bar, nullptr);
  main->SetLevel(2);
  SetStatusBarVisible(true);
  Drain();
  ASSERT_TRUE(dock->HintsBox->isChecked());
  const std::string secret = dir.File("secret.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(secret), "PNG"));
  const QString img = "<img src=" + QString::fromStdString(secret) + ">";
  QWidget control(main.get());
  struct {
    const char* what;
    std::function<void()> show;
    QString shown;
  } cases[] = {
      {"a tooltip naming an element",
       [&] {
         control.setToolTip("Component ClipBox\r\nComponent 1 of\r\n\"" + img + " & more\"");
         QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
         QCoreApplication::sendEvent(&control, &enter);
       },
       " Component ClipBox Component 1 of \"" + img + " & more\""},
      {"a tooltip kept as a page",
       [&] {
         control.setToolTip(PlainToolTip(img + " & more"));
         QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
         QCoreApplication::sendEvent(&control, &enter);
       },
       " " + img + " & more"},
      {"a page's link", [&] { ShellServices().SetHintLine((img + " & more").toStdString()); }, img + " & more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOpenWatch watch(secret);
    ASSERT_TRUE(watch.Watching());
    c.show();
    bar->HintBar->grab();
    EXPECT_EQ(QString::fromStdString(bar->HintText()), c.shown);
    EXPECT_FALSE(watch.Opened()) << "the hint line drew the text as a page and read the picture it names";
  }
}

// A wait hint stands before work that keeps the event loop busy: the hint line is drawn when it is set.
TEST_F(ToolbarDockTest, AWaitHintIsDrawnBeforeTheWorkItAnnounces) {
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_NE(bar, nullptr);
  main->SetLevel(2);
  SetStatusBarVisible(true);
  Drain();
  ASSERT_TRUE(bar->HintBar->isVisible());
  struct TPaints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  bar->HintBar->installEventFilter(&paints);
  ShowWaitHint("Sorting");  // no event is processed until the work ends
  EXPECT_EQ(bar->HintText(), "Please wait: Sorting");
  EXPECT_GT(paints.count, 0);
  bar->HintBar->removeEventFilter(&paints);
  ShowWaitHint("");
}

TEST_F(ToolbarDockTest, AltF10OpensTheContextMenuOfTheWindowInFront) {
  QWidget other;
  other.setContextMenuPolicy(Qt::CustomContextMenu);
  int menus = 0;
  QObject::connect(&other, &QWidget::customContextMenuRequested, [&menus] { ++menus; });
  other.show();
  QApplication::setActiveWindow(&other);
  other.setFocus();
  Drain();
  if (QApplication::activeWindow() != &other) GTEST_SKIP() << "no active window on this platform";
  QTest::keyClick(&other, Qt::Key_F10, Qt::AltModifier);
  EXPECT_EQ(menus, 1);
  QTest::keyClick(&other, Qt::Key_F10);
  EXPECT_EQ(menus, 1) << "F10 alone is not the key";
}

// Alt+F10 belongs to the Edit > Menus item of the window made active last, and pressed in that window
// it drops that window's menu; the browser and registry items are enabled only while such a window is
// open.
TEST_F(ToolbarDockTest, AltF10IsHeldByTheMenuItemOfTheActiveWindow) {
  const QKeySequence altF10("Alt+F10");
  const char* const names[] = {"MIElementMenu", "MIContentsMenu", "MIBrowserMenu", "MIRegistryMenu"};
  std::map<std::string, QAction*> items;
  for (const char* name : names) ASSERT_TRUE(items[name] = FindMainAction(name)) << name;
  const auto holders = [&] {
    std::string held;
    for (const char* name : names)
      if (items[name]->shortcuts().contains(altF10)) held += std::string(held.empty() ? "" : " ") + name;
    return held;
  };
  const auto activate = [](QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    return Eventually([w] { return QApplication::activeWindow() == w; });
  };
  if (!activate(ElWind)) GTEST_SKIP() << "no active window on this platform";
  EXPECT_EQ(holders(), "MIElementMenu");
  EXPECT_FALSE(items["MIBrowserMenu"]->isEnabled());
  EXPECT_FALSE(items["MIRegistryMenu"]->isEnabled());

  main->OpenBrowser(ikAll, {});
  main->OpenReg(1);
  Drain();
  TBrowser* browser = BrowserOfKind(ikAll);
  TRegistryForm* registry = RegistryWindow(1);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(browser && registry && contents);
  const struct {
    QWidget* window;
    const char* item;
    QMenu* menu;
  } rows[] = {{contents, "MIContentsMenu", contents->findChild<QMenu*>("MIEdit")},
              {browser, "MIBrowserMenu", browser->PopupMenu1},
              {registry, "MIRegistryMenu", registry->PopupMenu1},
              {ElWind, "MIElementMenu", ElWind->ElementMenu}};
  for (const auto& row : rows) {
    ASSERT_TRUE(activate(row.window)) << row.item;
    EXPECT_EQ(holders(), row.item);
    EXPECT_TRUE(items["MIBrowserMenu"]->isEnabled()) << row.item;
    EXPECT_TRUE(items["MIRegistryMenu"]->isEnabled()) << row.item;
    ASSERT_TRUE(row.menu) << row.item;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == row.window ? focus : row.window, Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return row.menu->isVisible(); })) << row.item << " menu dropped";
    row.menu->close();
    ASSERT_TRUE(Eventually([] { return !qobject_cast<QMenu*>(QApplication::activeWindow()); }));
  }

  // Closed, their items are disabled when Edit > Menus opens.
  browser->close();
  registry->close();
  Drain();
  ASSERT_TRUE(activate(ElWind));
  emit main->CommandMenu("MIMenus")->aboutToShow();
  EXPECT_EQ(holders(), "MIElementMenu");
  EXPECT_FALSE(items["MIBrowserMenu"]->isEnabled()) << "no browser open";
  EXPECT_FALSE(items["MIRegistryMenu"]->isEnabled()) << "no registry window open";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// With the tree split in two, Alt+F10 pressed in the second contents window drops the second window's own
// menu, and so does Edit > Menus > Contents menu taken afterwards from the element window; once the second
// window is gone, the item drops the first window's menu again.
TEST_F(ToolbarDockTest, AltF10InTheSecondContentsWindowDropsItsOwnMenu) {
  const auto activate = [](QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    return Eventually([w] { return QApplication::activeWindow() == w; });
  };
  if (!activate(ElWind)) GTEST_SKIP() << "no active window on this platform";
  SetAccessLevel(alFullAccess);
  TContentsWindow* first = ContentsWindow();
  ASSERT_TRUE(first);
  first->SplitWithContents();
  Drain();
  QPointer<TContentsWindow> second = SecondContents();
  ASSERT_TRUE(second);
  QMenu* firstMenu = first->findChild<QMenu*>("MIEdit");
  QMenu* secondMenu = second->findChild<QMenu*>("MIEdit");
  ASSERT_TRUE(firstMenu && secondMenu && firstMenu != secondMenu);
  const auto dropped = [](QMenu* menu, QMenu* other) {
    const bool shown = Eventually([menu] { return menu->isVisible(); });
    const bool otherShown = other->isVisible();
    menu->close();
    other->close();
    Eventually([] { return !qobject_cast<QMenu*>(QApplication::activeWindow()); });
    return shown && !otherShown;
  };

  ASSERT_TRUE(activate(first));
  ASSERT_TRUE(activate(second));
  QTest::keyClick(second->Tree, Qt::Key_F10, Qt::AltModifier);
  EXPECT_TRUE(dropped(secondMenu, firstMenu)) << "Alt+F10 in the second window";

  ASSERT_TRUE(activate(ElWind));
  main->CommandAction("MIContentsMenu")->trigger();
  EXPECT_TRUE(dropped(secondMenu, firstMenu)) << "the contents window used last";

  first->CloseSecondWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(second);
  ASSERT_TRUE(activate(ElWind));
  main->CommandAction("MIContentsMenu")->trigger();
  const bool firstShown = Eventually([firstMenu] { return firstMenu->isVisible(); });
  firstMenu->close();
  EXPECT_TRUE(firstShown) << "the first window once the second is gone";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The element window made active keeps Alt+F10 on its element menu and sets up its own menus for the element
// shown: the component menu item only with components, Ctrl+C on the first Copy item that applies.
TEST_F(ToolbarDockTest, TheElementWindowMadeActiveSetsUpItsComponentMenuItemAndItsCopyKey) {
  const auto activate = [](QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    return Eventually([w] { return QApplication::activeWindow() == w; });
  };
  QAction* component = FindMainAction("MIComponentMenu");
  ASSERT_TRUE(component);
  const auto ctrlC = [] {
    std::string held;
    for (const char* name : {"MICopyQA", "MICopyComponent", "MICopyText", "MICopyElementText"})
      if (auto* a = ElWind->findChild<QAction*>(name); a && a->shortcut() == QKeySequence("Ctrl+C")) held += name;
    return held;
  };
  const std::int32_t empty = TheCollection().AddElement(0, 1, ElementType::Topic, 2);
  ASSERT_GT(empty, 0);
  const struct {
    std::int32_t element;
    bool components;
    const char* copy;
  } rows[] = {{empty, false, "MICopyElementText"}, {ShowFirstItem(), true, "MICopyQA"}};
  for (const auto& row : rows) {
    if (!activate(main.get())) GTEST_SKIP() << "no active window on this platform";
    ElWind->GoToElement(row.element);
    Drain();
    ASSERT_EQ(ElWind->ElementNo(), row.element);
    ASSERT_TRUE(activate(ElWind));
    EXPECT_EQ(component->isEnabled(), row.components) << row.element;
    EXPECT_EQ(ctrlC(), row.copy) << row.element;
  }
}

TEST_F(ToolbarDockTest, StatisticsCountersReachTheStatusBar) {
  main->SetLevel(2);
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  TStatBar* bar = main->StatusBarWindow;
  EXPECT_TRUE(bar->isVisible()) << "shown from the Basic level up by default";
  EXPECT_FALSE(bar->MemorizedLabel->text().isEmpty());
  EXPECT_FALSE(bar->OutstandingLabel->text().isEmpty());
  main->SetLevel(0);
  EXPECT_FALSE(bar->isVisible());
}

// A long outstanding count shrinks the status bar's font until the count fits its panel; a short one gives
// the main window's size back.
TEST_F(ToolbarDockTest, TheOutstandingCountFitsItsPanel) {
  main->SetLevel(2);
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_NE(stats, nullptr);
  TStatBar* bar = main->StatusBarWindow;
  ASSERT_TRUE(bar->isVisible());
  const int full = main->font().pointSize();
  ASSERT_GT(full, 7);
  const auto refreshAt = [&](int width) {
    bar->OutstandingLabel->setFixedWidth(width);
    bar->StatusPanel->layout()->activate();
    Drain();
    stats->RefreshStatistics();
    EXPECT_EQ(bar->OutstandingLabel->width(), width);
  };
  TheCollection().DayMaxOutstanding = 123456789;
  refreshAt(60);
  const std::string text = bar->OutstandingLabel->text().toStdString();
  ASSERT_NE(text, "0");
  EXPECT_EQ(bar->font().pointSize(), FitFontSize(text, 56));
  EXPECT_LT(bar->font().pointSize(), full);
  EXPECT_EQ(bar->OutstandingLabel->font().pointSize(), bar->font().pointSize());

  refreshAt(600);
  EXPECT_EQ(bar->font().pointSize(), full);
}

// The background coming up brings the contents window along, shown and restored, beside the element window.
TEST_F(ToolbarDockTest, TheBackgroundComingUpShowsTheContentsWindow) {
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  QAction* action = FindMainAction("ActBackground");
  ASSERT_NE(action, nullptr);
  for (const bool minimized : {false, true}) {
    SCOPED_TRACE(minimized ? "minimized" : "hidden");
    main->SetBackgroundVisible(false);
    if (minimized)
      contents->showMinimized();
    else
      contents->hide();
    Drain();
    action->trigger();
    Drain();
    EXPECT_TRUE(main->Background->isVisible());
    EXPECT_TRUE(contents->isVisible());
    EXPECT_FALSE(contents->isMinimized());
  }
}

TEST_F(ToolbarDockTest, BackgroundWindowToggles) {
  TBack* back = main->Background;
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->isEnabled()) << "clicks on it do nothing";
  EXPECT_TRUE(back->PicturePath().empty());
  QAction* action = FindMainAction("ActBackground");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+Alt+F10"));
  action->trigger();
  EXPECT_TRUE(back->isVisible());
  EXPECT_EQ(back->geometry(), QGuiApplication::primaryScreen()->availableGeometry()) << "it fills the work area";
  action->trigger();
  EXPECT_FALSE(back->isVisible());
}

// The element window's "Use on desktop": the picture becomes the background and shows at once.
TEST_F(ToolbarDockTest, APictureUsedOnTheDesktopShowsInTheVisibleBackgroundWindow) {
  SetAccessLevel(alFullAccess);
  TDatabase& db = TheCollection();
  const std::string file = program + "/wall.png";
  QImage picture(64, 32, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(file, "wall");
  SilentRegistryChanges = false;
  ASSERT_GT(member, 0);
  const std::int32_t element = ShowFirstItem();
  ASSERT_GT(element, 0);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(element));
  const int n = set.ComponentNo + 1;
  ASSERT_TRUE(set.AddComponent(n, ctImage));
  set.SetImageMember(n, member);
  set.SetCoordinates(n, 10, 10, 100, 50);
  ASSERT_TRUE(set.Save(element));
  ElWind->ReloadElement();
  ElWind->Components().SetCurrentComponent(n);
  main->SetBackgroundVisible(false);

  ElWind->MIUseOnDesktopClick();
  EXPECT_TRUE(main->Background->isVisible());
  EXPECT_FALSE(main->Background->PicturePath().empty());
  EXPECT_EQ(QImage(QString::fromStdString(main->Background->PicturePath())).size(), QSize(64, 32));
}

TEST_F(ToolbarDockTest, BackgroundPictureIsTheJpgElseTheGif) {
  const std::string images = program + "/bin/images";
  std::filesystem::create_directories(images);
  EXPECT_EQ(BackgroundPicturePath(), "");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(images + "/background.gif"), "GIF") ||
              picture.save(QString::fromStdString(images + "/background.gif"), "PNG"));
  EXPECT_EQ(BackgroundPicturePath(), images + "/background.gif");
  ASSERT_TRUE(picture.save(QString::fromStdString(images + "/background.jpg"), "JPG"));
  EXPECT_EQ(BackgroundPicturePath(), images + "/background.jpg");
  main->Background->ShowBackground();
  EXPECT_EQ(main->Background->PicturePath(), images + "/background.jpg");
}

// A background picture chosen as a PNG is stored under its own extension: it shows at once over the
// colour the user chose, and a background window made later (the next start) finds it again.
TEST_F(ToolbarDockTest, APngBackgroundPictureShowsOverTheChosenColourAndComesBack) {
  const std::string file = program + "/wall.png";
  QImage picture(64, 32, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  main->BackColorDialogHook = [](const QColor&) { return QColor(0x10, 0x20, 0x30); };
  FindMainAction("MIBackColor")->trigger();
  const auto chooser = ChoosePictureFile;
  ChoosePictureFile = [file] { return file; };
  FindMainAction("MIBackgroundPicture")->trigger();
  ChoosePictureFile = chooser;
  EXPECT_TRUE(main->Background->isVisible());
  ASSERT_FALSE(main->Background->PicturePath().empty());
  EXPECT_EQ(QImage(QString::fromStdString(main->Background->PicturePath())).size(), QSize(64, 32));
  EXPECT_EQ(main->Background->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  const std::string shown = main->Background->PicturePath();
  EXPECT_EQ(BackgroundPicturePath(), shown);
  main->Background->ShowBackground();
  EXPECT_EQ(main->Background->PicturePath(), shown);
}

// A background file that is no picture is reported once; the window keeps its colour alone.
TEST_F(ToolbarDockTest, ABrokenBackgroundPictureIsReportedOnceAndOnlyTheColourShows) {
  const std::string images = program + "/bin/images";
  std::filesystem::create_directories(images);
  {
    std::ofstream out(images + "/background.jpg", std::ios::binary);
    out << "not a picture at all";
  }
  sink.Clear();
  main->Background->ShowBackground();
  EXPECT_TRUE(main->Background->PicturePath().empty());
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[0].rfind("Cannot load image", 0), 0u) << sink.Texts()[0];
}

}  // namespace

namespace {

// The calendar's size and place go to the program's settings as it closes, and a calendar made later starts
// from them.
TEST_F(ToolbarDockTest, TheCalendarKeepsItsSizeAndPlaceInTheProgramsSettings) {
  OpenWorkload();
  Drain();
  TWorkload* workload = WorkloadWindow();
  ASSERT_TRUE(workload);
  workload->resize(777, 555);
  workload->move(33, 44);
  Drain();
  const QRect frame = workload->frameGeometry();
  workload->close();
  Drain();
  const TWorkloadSettings& kept = main->Settings.Workload;
  EXPECT_EQ(kept.Width, 777);
  EXPECT_EQ(kept.Height, 555);
  EXPECT_EQ(kept.Left, frame.left());
  EXPECT_EQ(kept.Top, frame.top());
  main->Settings.Workload.Width = 640;
  main->Settings.Workload.Height = 480;
  TWorkload fresh(TheCollection());
  EXPECT_EQ(fresh.size(), QSize(640, 480));
}

// The workload calendar and the plan window push the floating toolbars aside while they are active;
// the calendar keeps the column widths the user dragged for its next opening.
TEST_F(ToolbarDockTest, WorkloadPlanAndRegistryWindowsStepTheFloatingToolbarsAsideAndTheCalendarKeepsItsWidths) {
  dock->FloatToolbar(dock->Reading, 120, 140);
  ASSERT_TRUE(dock->Reading->isVisible());
  OpenWorkload();
  Drain();
  TWorkload* workload = WorkloadWindow();
  ASSERT_TRUE(workload);
  QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(workload, &activate);
  EXPECT_FALSE(dock->Reading->isVisible());
  QApplication::sendEvent(workload, &deactivate);
  EXPECT_TRUE(dock->Reading->isVisible());

  ASSERT_GT(workload->StringGrid1->columnCount(), 3);
  workload->StringGrid1->setColumnWidth(1, 222);
  workload->close();
  Drain();
  EXPECT_EQ(main->Settings.Workload.ColWidth[1], 222);
  OpenWorkload();
  Drain();
  workload = WorkloadWindow();
  ASSERT_TRUE(workload);
  EXPECT_EQ(workload->StringGrid1->columnWidth(1), 222);
  workload->close();
  Drain();

  TPlanDlg* plan = OpenPlanWindow(main.get());
  ASSERT_TRUE(plan);
  QApplication::sendEvent(plan, &activate);
  EXPECT_FALSE(dock->Reading->isVisible());
  // The program coming back while the plan window is open: the toolbars come, then the plan window's
  // activation takes the undocked ones away again.
  Drain();
  ASSERT_NE(ElWind->ElementNo(), 0);
  main->Timers().AppActivated();
  EXPECT_FALSE(dock->Reading->isVisible());
  for (int i = 0; i < 3; ++i) sink.Answer(mrNo);
  plan->close();
  Drain();
  EXPECT_TRUE(dock->Reading->isVisible());

  main->OpenReg(1);
  Drain();
  TRegistryForm* registry = RegistryWindow(1);
  ASSERT_TRUE(registry);
  QApplication::sendEvent(registry, &activate);
  EXPECT_FALSE(dock->Reading->isVisible());
  QApplication::sendEvent(registry, &deactivate);
  EXPECT_TRUE(dock->Reading->isVisible());
  registry->close();
  Drain();
}

TEST_F(ToolbarDockTest, TheSourceButtonShowsTheElementWindowsSourceView) {
  main->SetLevel(3);
  auto* source = dock->Compose->findChild<QToolButton*>("ViewSourceBtn");
  ASSERT_NE(source, nullptr);
  ElWind->GoToElement(3);
  // Esc and a move to another element leave the source view: the button comes up with it.
  struct TCase {
    const char* how;
    std::function<void()> leave;
  };
  const TCase cases[] = {
      {"Esc", [] { ElWind->Core().EscapeInElement(); }},
      {"another element", [] { ElWind->GoToElement(ElWind->ElementNo() == 3 ? 2 : 3); }},
  };
  for (const TCase& c : cases) {
    source->click();
    ASSERT_TRUE(ElWind->Core().SourceView) << c.how;
    c.leave();
    EXPECT_FALSE(ElWind->Core().SourceView) << c.how;
    EXPECT_FALSE(source->isChecked()) << c.how;
  }
}

}  // namespace
