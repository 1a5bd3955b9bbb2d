// The main window as the toolbar dock: the main menu moving between the dock and the element window,
// the status bar's hint line and the background window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QToolBar>
#include <QToolTip>
#include <QEvent>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/pictures.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "navigation/ui/browser.h"
#include "platform/ini.h"
#include "navigation/ui/contents_window.h"
#include "registries/ui/registry_form.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/shell_commands.h"
#include "shell/timers.h"
#include "shell/ui/background_window.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/main_timers.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/statistics_window.h"

namespace {

// Hints of controls and menu items reach the status bar's hint line; tooltips stay off while hints
// are off.
class THintFilter : public QObject {
 public:
  explicit THintFilter(TKRMain& main) : QObject(&main), main_(main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::ToolTip:
        return main_.Dock && !main_.Dock->HintsOn();
      case QEvent::StatusTip:
        main_.ShowHintInStatusBar(static_cast<QStatusTipEvent*>(e)->tip().toStdString());
        return false;
      case QEvent::Enter:
        if (watched->isWidgetType()) {
          const QString tip = static_cast<QWidget*>(watched)->toolTip();
          if (!tip.isEmpty()) main_.ShowHintInStatusBar(ToolTipWords(tip).toStdString());
        }
        return false;
      case QEvent::Leave:
        if (watched->isWidgetType() && !static_cast<QWidget*>(watched)->toolTip().isEmpty())
          main_.ShowHintInStatusBar("");
        return false;
      default:
        return false;
    }
  }

 private:
  TKRMain& main_;
};

constexpr const char* kContextMenuItems[] = {"MIElementMenu", "MIContentsMenu", "MIBrowserMenu", "MIRegistryMenu"};

// The windows whose Alt+F10 is the Edit > Menus item that UpdateContextMenuShortcuts gave the key to.
bool HasMenuItemForContextKey(const QWidget* window, const QWidget* main) {
  return window == main || window == ElWind || qobject_cast<const TContentsWindow*>(window) ||
         qobject_cast<const TBrowser*>(window) || qobject_cast<const TRegistryForm*>(window);
}

// Alt+F10 opens the context menu of the window in front. In the program's own windows it runs the
// Edit > Menus item holding the key (the item's key alone would work only where the main menu is, and
// would compete with the windows' own Alt+F10); any other window (a dialog, a tool window) gets a
// keyboard context-menu event at its focused control.
class TContextMenuKey : public QObject {
 public:
  explicit TContextMenuKey(TKRMain& main) : QObject(&main), main_(main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers modifiers = k->modifiers() & ~Qt::KeypadModifier;
    const bool windowMenu = k->key() == Qt::Key_F10 && modifiers == Qt::AltModifier;
    if (!windowMenu && !IsContextMenuKey(k->key(), modifiers)) return false;
    QWidget* window = QApplication::activeWindow();
    if (!window || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window) return false;
    // A page that gave up the component menu leaves the key to the engine, which opens its own menu.
    if (!windowMenu && GivesKeyToEngine(static_cast<QWidget*>(watched))) return false;
    k->accept();
    if (e->type() != QEvent::KeyPress) return true;
    if (!windowMenu) {
      ContextMenuAtFocus(window);
      return true;
    }
    if (HasMenuItemForContextKey(window, &main_)) {
      for (const char* name : kContextMenuItems)
        if (QAction* item = main_.CommandAction(name);
            item && item->isEnabled() && item->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_F10))) {
          item->trigger();
          break;
        }
    } else {
      ContextMenuAtFocus(window);
    }
    return true;
  }

  // Shift+F10, and the Menu key where the window system does not turn it into a menu request itself,
  // open the context menu of the focused control, as a right click there does.
  static bool IsContextMenuKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_F10) return modifiers == Qt::ShiftModifier;
    return key == Qt::Key_Menu && modifiers == Qt::NoModifier && QGuiApplication::platformName() != QLatin1String("xcb");
  }

  static bool GivesKeyToEngine(const QWidget* w) {
    for (; w; w = w->parentWidget())
      if (const auto* page = qobject_cast<const TWeb*>(w)) return !page->OwnMenu;
    return false;
  }

  // A keyboard menu request at the focused control of the window: at its caret or current item, else
  // at its middle. Unanswered, it goes on to the control's parents.
  static void ContextMenuAtFocus(QWidget* window) {
    QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                          ? QApplication::focusWidget()
                          : window;
    const QRect caret = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = caret.isValid() && target->rect().contains(caret.center()) ? caret.center() : target->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &menu);
  }

 private:
  TKRMain& main_;
};

}  // namespace

void TKRMain::UpdateContextMenuShortcuts() {
  try {
    QAction* element = CommandAction(kContextMenuItems[0]);
    QAction* contents = CommandAction(kContextMenuItems[1]);
    QAction* browser = CommandAction(kContextMenuItems[2]);
    QAction* registry = CommandAction(kContextMenuItems[3]);
    if (!element || !contents || !browser || !registry) return;
    const QKeySequence key(Qt::ALT | Qt::Key_F10);
    // The hidden element-menu row names the same key; Qt would fire neither of two actions on one key.
    if (QAction* hidden = CommandAction("Popupmenu1")) {
      QList<QKeySequence> keys = hidden->shortcuts();
      if (keys.removeAll(key) > 0) hidden->setShortcuts(keys);
    }
    bool anyBrowser = false;
    for (int kind = 0; kind < BrowserKindCount && !anyBrowser; ++kind) anyBrowser = BrowserOfKind(std::uint8_t(kind));
    for (QAction* a : {element, contents, browser, registry}) a->setShortcut(QKeySequence());
    browser->setEnabled(anyBrowser);
    registry->setEnabled(OpenRegistryKinds != 0);
    // A window is activated before the one in front until then is deactivated: the browser or registry
    // window still current from before is not the active one.
    QAction* holder = element;
    if (qobject_cast<TContentsWindow*>(QApplication::activeWindow()))
      holder = contents;
    else if (CurrentBrowser() && CurrentBrowser()->isActiveWindow())
      holder = browser;
    else if (ActiveRegistryForm && ActiveRegistryForm->isActiveWindow())
      holder = registry;
    if (holder == browser || holder == registry) holder->setEnabled(true);
    holder->setShortcut(key);
    if (holder == element && ElWind) {
      ElWind->MICopyTextsClick();
      if (QAction* component = CommandAction("MIComponentMenu"))
        component->setEnabled(ElWind->Components().ComponentCount() > 0);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating context menu shortcuts", &e);
  }
}

void TKRMain::CreateDock() {
  if (Dock) return;
  Dock = new TToolbarDock(*this);
  Dock->OnShowDock = [this](bool show) { ShowDock(show); };
  Dock->OnEscape = [this] { Escape(); };
  Dock->OnSelectCategory = [this](std::int32_t member, bool go) { SelectCategory(member, go); };
  Dock->OnSelectTasklist = [this](std::int32_t member, bool go) {
    SelectTasklist(member);
    if (go) GoToTasklistElement(member);
  };
  CategoryCombo = Dock->CategoryCombo;
  // The time displays are the Time toolbar's.
  delete MemoryLabel;
  delete AlarmDisplay;
  MemoryLabel = Dock->MemoryLabel;
  AlarmDisplay = Dock->AlarmDisplay;
  Dock->Timers = timers_.get();
  if (ElWind) ElWind->OnRepetitionStopwatch = [this](bool running) { Dock->FollowRepetitionStopwatch(running); };
  if (ElWind) ElWind->OnSourceViewChanged = [this](bool on) { Dock->FollowSourceView(on); };
  if (StatusBarWindow) {
    StatusBarWindow->UserLevel = [this] { return UserLevel(); };
    StatusBarWindow->OnToggleHints = [this] { SetHints(!Dock->HintsOn()); };
  }
  qApp->installEventFilter(new THintFilter(*this));
  qApp->installEventFilter(new TContextMenuKey(*this));
  // Hints show on a pale yellow.
  QPalette hints = QToolTip::palette();
  hints.setColor(QPalette::ToolTipBase, QColor(255, 255, 196));
  QToolTip::setPalette(hints);

  RegisterDockCommands();
  resize(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().width() : 1024,
         height());
}

void TKRMain::RegisterDockCommands() {
  const auto toolbarItem = [this](QToolBar* toolbar) { return [this, toolbar] { Dock->ToggleToolbarItem(toolbar); }; };
  const std::pair<const char*, TShellCommand> commands[] = {
      {"ActShowDock", [this] { ActShowDockExecute(); }},
      {"ActBackground", [this] { ActBackgroundExecute(); }},
      {"MIDockToolbars", [this] { Dock->DockAllToolbars(); }},
      {"MIToolsToolbar", toolbarItem(Dock->Tools)},
      {"MIActionsToolbar", toolbarItem(Dock->Actions)},
      {"MIFormatToolbar", toolbarItem(Dock->FormatBar)},
      {"MITimeToolbar", toolbarItem(Dock->TimeBar)},
      {"MIReadToolbar", toolbarItem(Dock->Reading)},
      {"MIComposeToolbar", toolbarItem(Dock->Compose)},
      {"MIShowComposeToolbar", [this] {
         // Floated at the element window's corner, so that it comes up on that window's screen, and from
         // there to the middle of the screen.
         QToolBar* compose = Dock->Compose;
         const QPoint corner = ElWind ? ElWind->frameGeometry().topLeft() : QPoint(1, 1);
         Dock->FloatToolbar(compose, corner.x(), corner.y());
         const QScreen* screen = compose->screen() ? compose->screen() : QGuiApplication::primaryScreen();
         if (!screen) return;
         const QRect area = screen->availableGeometry();
         compose->adjustSize();
         compose->move(area.center().x() - compose->width() / 2, area.center().y() - compose->height() / 2);
       }},
      {"MIStatusBar", [this] { SetStatusBarVisible(!(StatusBarWindow && StatusBarWindow->isVisible())); }},
      {"MIHints", [this] { SetHints(!Dock->HintsOn()); }},
      {"MISelectCategory", [this] { DropDownToolsCombo(Dock->CategoryCombo); }},
      {"MISelectTasklist", [this] { DropDownToolsCombo(Dock->TaskCombo); }},
      {"TasklistButton", [this] { TasklistButtonClick(); }},
      {"MISetAlarm", [this] { timers_->PostAskAlarm(); }},
      {"MIResetAlarm", [this] { timers_->PostCancelAlarm(); }},
      {"MIBackColor", [this] { MIBackColorClick(); }},
      {"MIBackgroundPicture", [this] { MIBackgroundPictureClick(); }},
  };
  for (const auto& [name, run] : commands) RegisterShellCommand(name, run);
  // The Window menu's items show what is on.
  const auto check = [this](const char* name, bool on) {
    if (QAction* a = CommandAction(name)) {
      a->setCheckable(true);
      a->setChecked(on);
    }
  };
  const auto refresh = [this, check] {
    check("MIToolbars", isVisible());
    check("MIStatusBar", StatusBarWindow && StatusBarWindow->isVisible());
    check("MIHints", Dock->HintsOn());
    check("MIBackground", Background && Background->isVisible());
    const std::pair<const char*, QToolBar*> items[] = {
        {"MIToolsToolbar", Dock->Tools},     {"MIActionsToolbar", Dock->Actions}, {"MIFormatToolbar", Dock->FormatBar},
        {"MITimeToolbar", Dock->TimeBar},    {"MIReadToolbar", Dock->Reading},    {"MIComposeToolbar", Dock->Compose}};
    for (const auto& [name, bar] : items) check(name, Dock->ToolbarShown(bar));
  };
  for (const char* menu : {"MIWindow", "MIToolbarMenu"})
    if (QMenu* m = CommandMenu(menu)) connect(m, &QMenu::aboutToShow, this, refresh);
}

void TKRMain::UnregisterDockCommands() {
  for (const char* name : {"ActShowDock", "ActBackground", "MIDockToolbars", "MIToolsToolbar", "MIActionsToolbar",
                           "MIFormatToolbar", "MITimeToolbar", "MIReadToolbar", "MIComposeToolbar",
                           "MIShowComposeToolbar", "MIStatusBar", "MIHints", "MISelectCategory", "MISelectTasklist", "TasklistButton",
                           "MISetAlarm", "MIResetAlarm", "MIBackColor", "MIBackgroundPicture"})
    RegisterShellCommand(name, {});
}

void TKRMain::DropDownToolsCombo(QComboBox* combo) {
  ShowDock(true);
  Dock->ShowToolbar(Dock->Tools, 0, 0);
  ApplyDockAccess();
  combo->setFocus();
  combo->showPopup();
}

void TKRMain::MIBackColorClick() {
  if (!Background) return;
  const bool locked = LockDeactivation(true);
  const QColor chosen = BackColorDialogHook ? BackColorDialogHook(Background->palette().color(QPalette::Window))
                                            : QColorDialog::getColor(Background->palette().color(QPalette::Window),
                                                                     ElWind ? static_cast<QWidget*>(ElWind) : this);
  UnlockDeactivation(locked);
  if (!chosen.isValid()) return;
  Background->SetBackgroundColor(chosen);
  // Kept as 0x00BBGGRR with the collection's settings, and written there at once.
  CollectionSettings.BackgroundColor = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
  if (CollectionIsOpen() && TheCollection().Settings)
    TheCollection().Settings->WriteInteger("Defaults", "Background Color", CollectionSettings.BackgroundColor);
  SetBackgroundVisible(true);
}

void TKRMain::MIBackgroundPictureClick() {
  if (!Background) return;
  std::string path = Background->PicturePath();
  // The new picture (or none) is already shown; the colour under it stays.
  if (!ChangeProgramPicture(path, ppBackground)) return;
  SetBackgroundVisible(true);
}

void TKRMain::GiveMenusToElementWindow(bool give) {
  if (!ElWind || give == menusGiven_) return;
  QMenuBar* bar = ElWind->menuBar();
  QRect g = ElWind->geometry();
  if (give) {
    QAction* before = bar->actions().isEmpty() ? nullptr : bar->actions().first();
    for (QAction* menu : menuBar()->actions()) bar->insertAction(before, menu);
    bar->setVisible(true);
    // The client area stays where it was: the window grows by the menu bar, as high as it is with the
    // menus in it.
    if (ElWind->isVisible() && !ElWind->isMaximized()) g.setTop(g.top() - bar->sizeHint().height());
  } else {
    const int height = bar->isVisible() ? bar->sizeHint().height() : 0;
    for (QAction* menu : menuBar()->actions()) bar->removeAction(menu);
    bar->setVisible(!bar->actions().isEmpty());
    if (ElWind->isVisible() && !ElWind->isMaximized()) g.setTop(g.top() + height);
  }
  if (g != ElWind->geometry() && g.height() > 0) {
    ElWind->setGeometry(g);
    // At the screen's top the window grows downwards instead.
    if (ElWind->isVisible()) KeepFormOnScreen(ElWind);
  }
  menusGiven_ = give;
}

void TKRMain::ShowDock(bool show) {
  try {
    if (!ElWind) {
      setVisible(show);
      return;
    }
    if (!show) hide();
    if (show) {
      GiveMenusToElementWindow(false);
      move(0, 0);
      this->show();
      if (Dock && Dock->TopPanel->count() == 0) Dock->DockToolbar(Dock->Tools);
      if (Dock) Dock->SizeDock();
    } else {
      // With the navigation hidden the element window stays without a menu.
      GiveMenusToElementWindow(!CollectionSettings.HideNavigation);
    }
    if (ElWind->isVisible()) ElWind->ActivateWindow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying the toolbar dock", &e);
  }
}

void TKRMain::ActShowDockExecute() { ShowDock(!isVisible()); }

void TKRMain::ActBackgroundExecute() { SetBackgroundVisible(!(Background && Background->isVisible())); }

void TKRMain::SetBackgroundVisible(bool visible) {
  if (!Background || Background->isVisible() == visible) return;
  try {
    if (visible) {
      // Until a layout places it, it covers the work area.
      if (!Background->testAttribute(Qt::WA_Resized)) Background->FillWorkArea();
      Background->show();
      Background->lower();
    } else {
      Background->hide();
    }
    if (!visible || !timers_->ApplicationActive()) return;
    // The program's windows come back in front of it.
    for (QWidget* w : {static_cast<QWidget*>(ElementDataWindow()), static_cast<QWidget*>(StatisticsWindow())})
      if (w && w->isVisible()) w->raise();
    if (TContentsWindow* contents = ContentsWindow()) {
      // Shown and in front, restored when minimized; the element window keeps the focus.
      const bool quiet = contents->testAttribute(Qt::WA_ShowWithoutActivating);
      contents->setAttribute(Qt::WA_ShowWithoutActivating);
      if (contents->isMinimized())
        contents->showNormal();
      else
        contents->show();
      contents->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
      contents->raise();
    }
    if (ElWind) ElWind->ActivateWindow();
    if (isVisible()) raise();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting the background pane", &e);
  }
}

void TKRMain::SetHints(bool on) {
  if (Dock) Dock->SetHints(on);
}

void TKRMain::ShowHintInStatusBar(const std::string& hint) {
  if (!StatusBarWindow || BatchMode) return;
  if (!Dock || !Dock->HintsBox || !Dock->HintsBox->isChecked()) return;
  const std::string line = HintLineText(hint);
  StatusBarWindow->ShowHintText(line, line.size() > 1);
}

void TKRMain::FillTasklistCombo() {
  if (Dock) Dock->FillTasklistCombo(Dock->TaskCombo);
}

void TKRMain::ShowToolbars() {
  if (Dock) Dock->ShowToolbars();
}

void TKRMain::HideUndockedToolbars() {
  if (Dock) Dock->HideUndockedToolbars();
}

void TKRMain::ApplyDockAccess() {
  if (Background && CollectionSettings.BackgroundColor >= 0) {
    const std::int32_t c = CollectionSettings.BackgroundColor;
    Background->SetBackgroundColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
  // The status bar follows the level (Beginners see none).
  SetStatusBarVisible(StatusBarOption());
  if (!Dock) return;
  Dock->ApplyAccess(UserLevel(), CurrentAccessLevel());
  Dock->UpdateHintsBox();
  std::int32_t category = CollectionSettings.CurrentCategory;
  if (CollectionIsOpen()) FillCategoryCombo(Dock->CategoryCombo, category);
  FillTasklistCombo();
}
