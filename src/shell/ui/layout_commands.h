#pragma once
// The main window's side of window layouts: the program's real windows behind ILayoutWindows, the layout
// file opened for the main window's life, the layout commands of the Window and Level menus and the
// options command (registered as shell commands), the layout items AL1..AL9 and the layouts dialog.
#include <string>

class QMenu;
class TKRMain;
class TWindowLayouts;

// Called once by the main window at its creation (after its menus exist) and at its destruction.
void InstallLayoutCommands(TKRMain& main);
void UninstallLayoutCommands();
// The layouts of the run; null before InstallLayoutCommands.
TWindowLayouts* Layouts();

// The collection's default layout after an opening (the standard arrangement when none is stored).
void ApplyCollectionDefaultLayout();
// "Last used", saved before a collection closes and before the level changes.
void SaveLastUsedLayout();
// The browser's own layout (named for the collection): applied as a browser opens, or only pushed when it
// was never stored; pushed by the browser's standard size; saved as the arrangement with the browser.
void ApplyBrowserWindowLayout();
void PushBrowserWindowLayout();
void SaveBrowserWindowLayout();
// A browser closes: while its layout is the current one, it is saved and popped and the layout then on
// top is applied, which brings back the arrangement from before the browser.
void LeaveBrowserWindowLayout();
// The element window in normal state where the collection's default layout places it; a place that had
// to be corrected is written back.
void PlaceElementWindowByDefaultLayout();
// The contents window opens: "Last used" is saved unless the browser's layout is the current one, and a
// window that was hidden or minimised comes in its own layout "Contents" (only its name pushed when none is
// stored).
void EnterContentsWindowLayout(bool wasHidden);
// "Contents" applied (only its name pushed when none is stored).
void ApplyContentsWindowLayout();
void SaveContentsWindowLayout();
// Only the name goes on the stack (the element window's hyperlink picking in the contents window).
void PushContentsLayout();
void PushDoubleContentsLayout();
// The first contents window closes: its arrangement is saved as "Contents" (not while split or picking),
// the contents layouts are popped from the top of the stack and the layout then on top is applied.
void LeaveContentsWindowLayout(bool picking);
// The last registry window leaves its place: unless the browser's layout or "Contents" is the current one,
// the current name is popped and the layout then on top ("Last used" when none) is applied.
void LeaveRegistryWindowLayout();
// The element window at the top of the work area from left over width, its height kept, and the element
// data window below it down to the bottom (Split with element, a browser's standard size).
int PlaceElementWindowsBeside(int left, int width);
// A browser's right edge moved: the element window (normal) goes right of it from its own top down to
// the lower of its bottom and the element data window's top, over the rest of the work area, and the
// element data window from there to the bottom.
void KeepElementWindowsRightOf(int left);
// The contents window's right edge moved: an element window whose left edge lies less than 50 pixels
// from it moves onto it with the element data window, each keeping its top and height, both running
// to the right edge of the work area.
void KeepElementWindowsOnContentsEdge(int right);
// Esc past the element window's element: the contents window when its layout is the current one, else an
// open browser, else the collection's default layout; true when one of them came back.
bool EscapeToWindows();
// The main window's Workload command: the open window comes to the front; else "Last used" is saved and
// the window opens.
void OpenWorkload();
// Fills AL1..AL9 of the menu from the stored layouts (at most nine, the default one checked).
void UpdateLayoutMenu(QMenu* windowMenu);
// AL1..AL9: the n-th shown layout becomes the collection's default (and is applied).
void ApplyCustomLayout(int n);
// The layouts dialog (modal).
void ShowLayouts();
