/*
 * Connects the window layouts to the program's real windows and keeps the stack of layout names in
 * step as browsers, contents and registry windows come and go. An adapter turns window keys and
 * toolbar captions into widgets, and the layout engine reads and moves the windows through it. One
 * static record holds both objects from installation to removal; the shell commands, the Window
 * menu and the free functions reach the engine through it. Functions that enter a window's layout
 * apply or push its name, and those that leave it pop names and apply what is then on top.
 */
#include "shell/ui/layout_commands.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/window_placement.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/layouts.h"
#include "shell/shell_commands.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layouts_dialog.h"
#include "shell/ui/background_window.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"

namespace {

// The program's windows as the layouts see them: the main window is the toolbar dock; the toolbars, the
// status bar and the background window are the dock's.
class TProgramLayoutWindows : public ILayoutWindows {
 public:
  explicit TProgramLayoutWindows(TKRMain& main) : main_(main) {}

  // Looks the window up afresh on each call, so no pointer is kept to a window that may close. An
  // unknown key and a window that does not exist both give null, which the callers must check.
  QWidget* Window(const std::string& key) {
    if (key == "Dock") return &main_;
    if (key == "Element") return ElWind;
    if (key == "Contents") return ContentsWindow();
    if (key == "Statistics") return StatisticsWindow();
    if (key == "Parameters") return ElementDataWindow();
    if (key == "Pathlist") return AncestorsWindow();
    return nullptr;
  }

  TScreenSize Screen() override {
    TScreenSize s;
    // With no primary screen the size keeps the defaults of TScreenSize.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      s.Width = screen->size().width();
      s.Height = screen->size().height();
    }
    return s;
  }
  int UserLevel() override { return main_.UserLevel(); }
  int CaptionHeight() override { return main_.style()->pixelMetric(QStyle::PM_TitleBarHeight); }
  bool WindowExists(const std::string& key) override { return Window(key) != nullptr; }

  TLayoutPlacement WindowPlacement(const std::string& key) override {
    QWidget* w = Window(key);
    if (!w) return {};
    // A maximized window reports the rectangle it would return to, so the stored size is not that
    // of the whole screen.
    const QRect g = w->isMaximized() ? w->normalGeometry() : w->geometry();
    int state = wsNormal;
    // A hidden window counts as minimized, matching SetWindowState, which hides a window for that
    // state. This test comes first, so a window both hidden and maximized is also reported as
    // minimized.
    if (!w->isVisible() || w->isMinimized())
      state = wsMinimized;
    else if (w->isMaximized())
      state = wsMaximized;
    return {g.x(), g.y(), g.width(), g.height(), state};
  }

  void SizeWindow(const std::string& key, const TLayoutPlacement& p, bool withPosition) override {
    QWidget* w = Window(key);
    if (!w) return;
    // The window leaves the maximized state before it is given its size, unless it is meant to
    // stay maximized.
    if (p.State != wsMaximized && w->isMaximized()) w->showNormal();
    if (withPosition)
      w->setGeometry(p.Left, p.Top, p.Width, p.Height);
    else
      w->resize(p.Width, p.Height);
  }
  void SetWindowState(const std::string& key, int state, bool withPosition) override {
    QWidget* w = Window(key);
    if (!w) return;
    if (state == wsMinimized) {
      w->hide();
      return;
    }
    if (state == wsMaximized) {
      w->showMaximized();
    } else {
      w->showNormal();
      // A stored place from a larger screen, or a size the window cannot shrink to, stays on this screen.
      if (withPosition) KeepFormOnScreen(w);
    }
  }
  void MinimizeWindow(const std::string& key) override {
    QWidget* w = Window(key);
    if (!w) return;
    // showMinimized would bring a hidden window into view as a minimized one, so a hidden window
    // only gets the flag and stays hidden.
    if (w->isVisible())
      w->showMinimized();
    else
      w->setWindowState(w->windowState() | Qt::WindowMinimized);
  }

  // The rectangle covers the window with its frame, whereas SizeWindow uses setGeometry, which
  // leaves out the title bar and borders. The two kinds of rectangle must not be mixed, or the
  // window shifts by its caption.
  void PlaceFrame(const std::string& key, const TLayoutPlacement& frame) override {
    QWidget* w = Window(key);
    if (!w) return;
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    SetFrameBounds(w, QRect(frame.Left, frame.Top, frame.Width, frame.Height));
    w->showNormal();
  }

  void ShowWindow(const std::string& key, bool show) override {
    if (QWidget* w = Window(key)) w->setVisible(show);
  }
  void BringToFront(const std::string& key) override {
    if (QWidget* w = Window(key)) w->raise();
  }
  void ConvertElementCoordinates(int& top, int sign, int& height) override {
    if (!ElWind) return;
    // The bars count only once the window shows them (a restored element window is shown anyway).
    if (sign < 0 && !ElWind->isVisible()) ElWind->show();
    ElWind->SaveWindowCoordinates(top, sign, height);
  }
  void SaveFormPlacement(const std::string& window) override {
    if (QWidget* w = Window(window)) ::SaveFormPlacement(w, window);
  }
  void RestoreFormPlacement(const std::string& window) override {
    QWidget* w = Window(window);
    if (!w) return;
    // An element window never placed in this collection gets a comfortable size before it is centred.
    if (window == "Element" && PlanRestore(window, FormWindowState(w)).action == TRestorePlan::Center)
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // At most four fifths of the available area and never above 1000 by 680: an area of 1920
        // by 1040 gives 1000 by 680, one of 1100 by 800 gives 880 by 640.
        const QRect area = screen->availableGeometry();
        w->resize(std::min(1000, area.width() * 4 / 5), std::min(680, area.height() * 4 / 5));
      }
    ::RestoreFormPlacement(w, window);
    // The element window must end up on screen even if it was hidden or minimized; the other
    // windows are left as the restore made them.
    if (window == "Element" && (!w->isVisible() || w->isMinimized())) w->showNormal();
  }
  void ActivateElementWindow() override {
    if (ElWind) ElWind->ActivateWindow();
  }
  void BringWorkloadToFront() override {
    if (TWorkload* workload = WorkloadWindow()) workload->raise();
  }
  bool LockDeactivation() override { return main_.LockDeactivation(true); }
  void UnlockDeactivation(bool changed) override { main_.UnlockDeactivation(changed); }
  void HideOffscreenMainWindow() override {
    if (main_.geometry().top() > 1000) main_.hide();
  }
  void OpenPathList() override {
    TAncestors& path = EnsureAncestorsWindow(TheCollection(), &main_);
    // The element is set before the window is shown. Without an element window the path keeps the
    // element it had.
    if (ElWind) path.PathElement = ElWind->ElementNo();
    path.show();
  }
  // ---- the dock's parts ----
  QToolBar* Bar(const std::string& caption) { return main_.Dock ? main_.Dock->ToolbarByName(caption) : nullptr; }
  std::vector<std::string> ToolbarCaptions() override {
    if (!main_.Dock) return {};
    return {"Actions", "Compose", "Format", "Read", "Time", "Tools"};
  }
  TToolbarPlacement ToolbarPlacement(const std::string& caption) override {
    QToolBar* t = Bar(caption);
    if (!t) return {};
    // Bar returns a toolbar only when the dock exists, so Dock needs no check of its own once a
    // toolbar was found.
    const QRect g = main_.Dock->FloatingGeometry(t);
    // A toolbar that is not shown counts as docked, so only one that is both floating and shown is
    // reported as floating.
    const bool docked = main_.Dock->IsToolbarDocked(caption) || !main_.Dock->ToolbarShown(t);
    return {g.x(), g.y(), g.width(), g.height(), docked};
  }
  void DockToolbar(const std::string& caption) override {
    if (QToolBar* t = Bar(caption)) main_.Dock->DockToolbar(t);
  }
  void FloatToolbar(const std::string& caption, const TLayoutRect& r) override {
    QToolBar* t = Bar(caption);
    if (!t) return;
    main_.Dock->FloatToolbar(t, r.Left, r.Top);
    // Without a size the toolbar keeps its own.
    if (r.Width > 0 && r.Height > 0) main_.Dock->SetFloatingGeometry(t, QRect(r.Left, r.Top, r.Width, r.Height));
  }
  void DockAllToolbars() override {
    if (main_.Dock) main_.Dock->DockAllToolbars();
  }
  std::string ActiveToolbarName() override { return main_.Dock ? main_.Dock->ActiveToolbarName() : "Tools"; }
  bool BringToolbarToFront(const std::string& caption) override {
    if (!Bar(caption)) return false;
    main_.Dock->BringToolbarToFront(caption);
    return true;
  }
  void SetEmptyDockHeight() override {
    if (main_.Dock) main_.Dock->SizeDock();
  }
  int StatusBarHeight() override {
    TStatBar* bar = StatBar();
    return bar && bar->isVisible() ? bar->frameGeometry().height() : 0;
  }
  bool BackgroundVisible() override { return main_.Background && main_.Background->isVisible(); }
  void SetBackgroundVisible(bool visible) override { main_.SetBackgroundVisible(visible); }
  bool StatusBarSwitch() override { return StatusBarOption(); }
  void SetStatusBarSwitch(bool on) override { SetStatusBarVisible(on); }
  int DockHeight() override {
    if (!main_.isVisible()) return 0;
    // Docked toolbars size the dock only once its layout runs; run it now. A dock just shown may not be
    // framed yet: its caption is counted all the same.
    if (QLayout* layout = main_.layout()) layout->activate();
    const int caption = main_.geometry().top() - main_.frameGeometry().top();
    // The larger of two measures wins. With a height of 100 and no frame yet, the caption is 0 and
    // a style caption of 24 gives 124; once framed with a caption of 30 and a lower border of 8,
    // the frame height of 138 wins over 130.
    return std::max(main_.frameGeometry().height(), (caption > 0 ? caption : CaptionHeight()) + main_.height());
  }
  int TaskComboRight() override {
    QComboBox* combo = main_.Dock ? main_.Dock->TaskCombo : nullptr;
    // mapTo needs the combo to lie inside the main window, so a missing combo or one in another
    // window gives 0.
    if (!combo || !main_.isAncestorOf(combo)) return 0;
    // Measured in the dock, which may not be on screen yet.
    return main_.geometry().x() + combo->mapTo(&main_, QPoint(combo->width(), 0)).x();
  }
  int ReadingRowHeight() override {
    QToolBar* tools = Bar("Tools");
    // With a toolbar hint of 30 and a caption of 24 the row is 53 high; without the toolbar, 24
    // stands in for the hint and the row is 47.
    return std::max(24, (tools ? tools->sizeHint().height() : 24) + CaptionHeight() - 1);
  }
  bool DockVisible() override { return main_.isVisible(); }
  void SetDockVisible(bool show) override {
    // ShowDock is called only on a real change, so asking for the current state has no effect.
    if (show != main_.isVisible()) main_.ShowDock(show);
  }

 private:
  TKRMain& main_;
};

struct TInstalled {
  // Declared before layouts, which is built on it: members are destroyed in reverse order, so the
  // windows object outlives the layouts.
  std::unique_ptr<TProgramLayoutWindows> windows;
  std::unique_ptr<TWindowLayouts> layouts;
  TKRMain* main = nullptr;
};
TInstalled& Installed() {
  static TInstalled installed;
  return installed;
}

// The layout items follow the stored layouts whenever the Window menu opens.
void FollowWindowMenu(TKRMain& main) {
  if (QMenu* window = main.WindowMenu)
    QObject::connect(window, &QMenu::aboutToShow, &main, [window] { UpdateLayoutMenu(window); });
}

}  // namespace

// Null before InstallLayoutCommands and after UninstallLayoutCommands, so callers must check it.
TWindowLayouts* Layouts() { return Installed().layouts.get(); }

namespace {
// The layouts while a collection is open (they name the collection's browser layout and default).
TWindowLayouts* OpenCollectionLayouts() {
  TWindowLayouts* l = Layouts();
  return l && CollectionIsOpen() ? l : nullptr;
}
}  // namespace

void InstallLayoutCommands(TKRMain& main) {
  TInstalled& in = Installed();
  in.main = &main;
  in.windows = std::make_unique<TProgramLayoutWindows>(main);
  in.layouts = std::make_unique<TWindowLayouts>(*in.windows);
  // This hook and the next ask for the open collection at each call, so one installed engine
  // serves whichever collection is open; with none open they give null and an empty name.
  in.layouts->CollectionIni = []() -> TIniFile* {
    return CollectionIsOpen() ? TheCollection().Settings.get() : nullptr;
  };
  in.layouts->CollectionName = []() -> std::string {
    return CollectionIsOpen() ? TheCollection().CollectionName : std::string();
  };
  // A layout file that cannot be opened is reported, and the commands are registered all the same.
  try {
    in.layouts->OpenLayoutFile(JoinPath(ProgramFolder(), "bin/layout.ini"));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open the layout file", &e);
  }
  // The commands capture this reference, which stays valid until the layouts object is destroyed.
  // UninstallLayoutCommands therefore clears the commands first.
  TWindowLayouts& l = *in.layouts;
  RegisterShellCommand("MILayouts", [] { ShowLayouts(); });
  RegisterShellCommand("Defaultlayout1", [&l] { l.ApplyDefaultLayout(); });
  RegisterShellCommand("ActApplyDefaultLayout", [&l] { l.ApplyDefaultLayout(); });
  RegisterShellCommand("Savelayout1", [&l] { l.SaveLayoutAs(true); });
  RegisterShellCommand("ActSaveDefaultLayout", [&l] { l.SaveLayoutAs(true); });
  RegisterShellCommand("MISaveLayout", [&l] { l.SaveLayoutAs(false); });
  RegisterShellCommand("Classic1", [&l] { l.ApplyClassicLayout(); });
  RegisterShellCommand("MIWarriorLayout", [&l] {
    // Applied before it is saved, so what is stored is the arrangement the windows really took.
    l.ApplyReadingLayout();
    l.SaveLayout(ReadingLayout, false);
  });
  RegisterShellCommand("MIWarrior", [&l, &main] {
    // The level changes first, because the layout engine can ask for it through UserLevel while it
    // arranges the windows.
    main.SetLevel(3);
    l.ApplyReadingLayout();
    l.SaveLayout(ReadingLayout, true);
  });
  // The names AL1 to AL9 are also the object names UpdateLayoutMenu looks for, so the two must
  // change together.
  for (int n = 1; n <= 9; ++n) RegisterShellCommand("AL" + std::to_string(n), [n] { ApplyCustomLayout(n); });
  RegisterShellCommand("UpdateLayoutMenu", [&main] { UpdateLayoutMenu(main.WindowMenu); });
  RegisterShellCommand("MIOptions", [&main] { OpenOptionsDialog(main); });
  FollowWindowMenu(main);
}

// Undoes the installation in a fixed order: the commands go first, as they refer to the layouts;
// then the layout file is closed; then the layouts go before the windows object they were built
// on. A command added to InstallLayoutCommands must be added to this list too.
void UninstallLayoutCommands() {
  for (const char* name : {"MILayouts", "Defaultlayout1", "ActApplyDefaultLayout", "Savelayout1", "ActSaveDefaultLayout",
                           "MISaveLayout", "Classic1", "MIWarriorLayout", "MIWarrior", "UpdateLayoutMenu", "MIOptions"})
    RegisterShellCommand(name, {});
  for (int n = 1; n <= 9; ++n) RegisterShellCommand("AL" + std::to_string(n), {});
  TInstalled& in = Installed();
  if (in.layouts) in.layouts->CloseLayoutFile();
  in.layouts.reset();
  in.windows.reset();
  in.main = nullptr;
}

void ApplyCollectionDefaultLayout() {
  TWindowLayouts* l = Layouts();
  if (!l) return;
  // A toolbar the user shows again comes back where "Last used" keeps it.
  if (TKRMain* main = Installed().main; main && main->Dock && !main->Dock->RestoreToolbarFromLayout)
    main->Dock->RestoreToolbarFromLayout = [](QToolBar* toolbar) {
      // The hook stays in the dock, so it asks for the layouts when it runs rather than keeping a
      // pointer; after the removal it finds null and does nothing.
      if (TWindowLayouts* layouts = Layouts())
        layouts->RestoreToolbarFromLayout(LastUsedLayout, TToolbarDock::ToolbarName(toolbar));
    };
  // Needs only the installed layouts, not an open collection, unlike the functions that follow.
  l->ApplyDefaultLayout();
}

void SaveLastUsedLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->SaveLayout(LastUsedLayout, false);
}

void ApplyBrowserWindowLayout() {
  // If the layout cannot be applied, its name is pushed all the same, so that
  // LeaveBrowserWindowLayout finds it on top, saves the arrangement under it and pops it.
  if (TWindowLayouts* l = OpenCollectionLayouts())
    if (!l->ApplyLayout(l->BrowserLayoutName(), false)) l->PushLayoutName(l->BrowserLayoutName());
}

void PushBrowserWindowLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->PushLayoutName(l->BrowserLayoutName());
}

void SaveBrowserWindowLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->SaveLayout(l->BrowserLayoutName(), false);
}

// If another layout is current by now, nothing is saved under the browser's name and nothing is
// popped, but the layout on top is still applied.
void LeaveBrowserWindowLayout() {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l) return;
  // The browser's own arrangement is kept for the next browser and leaves the stack.
  if (l->CurrentLayoutName() == l->BrowserLayoutName()) {
    l->SaveLayout(l->BrowserLayoutName(), false);
    l->PopLayoutName();
  }
  // The windows take the arrangement now on top, also one the user chose while the browser was open.
  if (const std::string top = l->CurrentLayoutName(); !top.empty()) l->ApplyLayout(top, false);
}

void PlaceElementWindowByDefaultLayout() {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l || !ElWind) return;
  // Shown in its normal state first; without a default layout this is all that happens.
  ElWind->showNormal();
  if (const std::string name = l->GetDefaultLayoutName(); !name.empty()) l->RestoreWindowFromLayout(name, "Element", true);
}

void EnterContentsWindowLayout(bool wasHidden) {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l) return;
  // The user's arrangement is saved before the contents change it. While the browser's layout is
  // current this is skipped, or the browser's arrangement would replace the last used one.
  if (l->CurrentLayoutName() != l->BrowserLayoutName()) l->SaveLayout(LastUsedLayout, false);
  if (wasHidden) ApplyContentsWindowLayout();
}

void ApplyContentsWindowLayout() {
  // The name is pushed even when the layout cannot be applied, so that LeaveContentsWindowLayout
  // has it to pop.
  if (TWindowLayouts* l = OpenCollectionLayouts())
    if (!l->ApplyLayout(ContentsLayout, false)) l->PushLayoutName(ContentsLayout);
}

void SaveContentsWindowLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->SaveLayout(ContentsLayout, false);
}

void PushContentsLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->PushLayoutName(ContentsLayout);
}

void PushDoubleContentsLayout() {
  if (TWindowLayouts* l = OpenCollectionLayouts()) l->PushLayoutName(DoubleContentsLayout);
}

void LeaveContentsWindowLayout(bool picking) {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l) return;
  // An arrangement made only for picking, or the one with two contents windows, must not replace
  // the normal contents layout. The loop then pops names as long as the top one contains
  // ContentsLayout, so several pushes in a row are undone together.
  if (!picking && l->CurrentLayoutName() != DoubleContentsLayout) l->SaveLayout(ContentsLayout, false);
  while (l->CurrentLayoutName().find(ContentsLayout) != std::string::npos) l->PopLayoutName();
  // The windows take the arrangement now on top, also one the user chose while the contents were open.
  if (const std::string below = l->CurrentLayoutName(); !below.empty()) l->ApplyLayout(below, false);
}

void LeaveRegistryWindowLayout() {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l) return;
  const std::string current = l->CurrentLayoutName();
  // The browser and the contents have their own leaving functions, which save and pop their names;
  // popping here would take a name from under them.
  if (SameText(current, l->BrowserLayoutName()) || SameText(current, ContentsLayout)) return;
  l->PopLayoutName();
  l->ApplyLayout(l->CurrentLayoutName(), false);
}

// Puts the element window at the given left edge and the data window directly below it. The result
// is the left edge the element window really got, which may differ from the one asked for; without
// an element window it is the value passed in.
int PlaceElementWindowsBeside(int left, int width) {
  if (!ElWind) return left;
  if (ElWind->isMinimized() || ElWind->isMaximized()) ElWind->showNormal();
  const QRect area = AvailableArea(ElWind);
  const int height = ElWind->frameGeometry().height();
  SetFrameBounds(ElWind, QRect(left, area.top(), width, height));
  // An element window that cannot be that narrow stays on the screen further left; the data window
  // keeps below it.
  const QRect element = ElWind->frameGeometry();
  if (TElementDataWindow* data = ElementDataWindow()) {
    // QRect's bottom is the last row inside, hence the added 1. An element window ending at row
    // 699 puts the data window at 700, and in an area ending at row 1039 it gets 1040 - 700 = 340
    // rows, with 100 as the least.
    const int top = element.bottom() + 1;
    SetFrameBounds(data, QRect(element.left(), top, element.width(), std::max(100, area.bottom() + 1 - top)));
    data->show();
    data->raise();
  }
  return element.left();
}

void KeepElementWindowsRightOf(int left) {
  if (!ElWind || !ElWind->isVisible() || ElWind->isMinimized() || ElWind->isMaximized()) return;
  const QRect area = AvailableArea(ElWind);
  // The width reaches to the right end of the area: with a last column of 1919 and a left edge of
  // 400 it is 1520. Below 100 nothing is moved.
  const int width = area.right() + 1 - left;
  if (width < 100) return;
  const QRect element = ElWind->frameGeometry();
  TElementDataWindow* data = ElementDataWindow();
  // The border between the two windows is the lower of the element's end and the data window's
  // top. If the element ends at row 699, a data window at 720 makes it grow to meet 720, while one
  // at 650 is moved down to 700.
  const int edge = std::max(element.bottom() + 1, data ? data->frameGeometry().top() : 0);
  SetFrameBounds(ElWind, QRect(left, element.top(), width, edge - element.top()));
  if (data) SetFrameBounds(data, QRect(left, edge, width, std::max(100, area.bottom() + 1 - edge)));
}

void KeepElementWindowsOnContentsEdge(int right) {
  if (!ElWind || !ElWind->isVisible() || ElWind->isMinimized() || ElWind->isMaximized()) return;
  // Only a window already near the edge follows it: with the edge at 400, a left side of 430 is
  // moved and one of 450 is left where the user put it.
  if (std::abs(ElWind->frameGeometry().left() - right) >= 50) return;
  const QRect area = AvailableArea(ElWind);
  const int width = area.right() + 1 - right;
  if (width < 100) return;
  for (QWidget* w : {static_cast<QWidget*>(ElWind), static_cast<QWidget*>(ElementDataWindow())}) {
    if (!w) continue;
    const QRect g = w->frameGeometry();
    // Only the left edge and width change; each window keeps its own top and height.
    SetFrameBounds(w, QRect(right, g.top(), width, g.height()));
  }
}

// Tries three targets in order: the contents window if its layout is current, then a browser, then
// the default layout. True means one of them took the key; a contents layout without a contents
// window falls through to the next.
bool EscapeToWindows() {
  TWindowLayouts* l = OpenCollectionLayouts();
  if (!l) return false;
  if (SameText(l->CurrentLayoutName(), ContentsLayout))
    if (TContentsWindow* contents = ContentsWindow()) {
      contents->ShowContents(true);
      return true;
    }
  if (TKRMain* main = Installed().main; main && main->ActivateBrowser()) return true;
  return l->EscapeToDefaultLayout();
}

void OpenWorkload() {
  if (!CollectionIsOpen()) return;
  TKRMain* main = Installed().main;
  // The result of the lock is kept and handed back to the unlock, which is reached after a
  // reported failure too because the exception is caught in between.
  const bool locked = main && main->LockDeactivation(true);
  try {
    OpenWorkloadWindow(TheCollection());
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open Workload", &e);
  }
  if (main) main->UnlockDeactivation(locked);
}

void UpdateLayoutMenu(QMenu* windowMenu) {
  TWindowLayouts* l = Layouts();
  if (!l || !windowMenu) return;
  try {
    // ApplyCustomLayout reads the list with the same argument and picks by position, so the item
    // numbers match only while both use the same call.
    const std::vector<TLayoutListEntry> list = l->ListLayouts(false);
    for (int n = 1; n <= 9; ++n) {
      QAction* item = nullptr;
      for (QAction* a : windowMenu->actions())
        if (a->objectName() == QString("AL%1").arg(n)) item = a;
      if (!item) continue;
      // With three layouts, AL1 to AL3 show entries 0 to 2 and AL4 to AL9 are hidden rather than
      // removed, so a later update can show them again.
      if (std::size_t(n) > list.size()) {
        item->setVisible(false);
        continue;
      }
      const TLayoutListEntry& entry = list[std::size_t(n - 1)];
      // The digit after the ampersand becomes the item's key. Ampersands in the layout's own name
      // are escaped, or Qt would take them as key marks too.
      item->setText(QString("&%1 ").arg(n) + QString::fromStdString(LiteralAmpersands(entry.Name)));
      item->setCheckable(true);
      item->setChecked(entry.IsDefault);
      item->setEnabled(true);
      item->setVisible(true);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating the layout menu", &e);
  }
}

void ApplyCustomLayout(int n) {
  TWindowLayouts* l = Layouts();
  if (!l) return;
  // The item's caption names the layout; the list gives the same name without the menu's escaping.
  const std::vector<TLayoutListEntry> list = l->ListLayouts(false);
  // The list is read again at the click, so a number beyond its present end is ignored.
  if (n < 1 || std::size_t(n) > list.size()) return;
  l->SetDefaultLayout(list[std::size_t(n - 1)].Name);
}

void ShowLayouts() {
  TWindowLayouts* l = Layouts();
  if (!l) return;
  // The dialog works on the installed layouts by reference, so they must stay installed until exec
  // returns.
  TLayouts dialog(*l, ElWind ? static_cast<QWidget*>(ElWind) : Installed().main);
  dialog.exec();
}
