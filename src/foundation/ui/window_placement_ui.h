#pragma once
// Forms remember where the user put them (see foundation/window_placement.h for the entries and
// the arithmetic). On Wayland the compositor decides positions and stacking: moves and topmost
// requests are then hints it may ignore, and nothing fails.
#include <string>

class QEvent;
class QMenu;
class QPoint;
class QRect;
class QWidget;

void SaveFormPlacement(QWidget* form, const std::string& name);
void RestoreFormPlacement(QWidget* form, const std::string& name);
void RestoreFormBounds(QWidget* form, const std::string& name, bool restoreWidth, bool restoreHeight);
// For a form's change event: activation restores the placement and deactivation saves it.
void FollowActivationPlacement(QWidget* form, const QEvent* event, const std::string& name);
void CenterForm(QWidget* form);
// Gives a top-level form the client rectangle whose frame, title bar included, is `frame` cut to the
// available area of its screen. Before the window manager has framed the form, the frame of another
// shown window stands for its own.
void SetFrameBounds(QWidget* form, const QRect& frame);
// The frame's corner at left, top and a client of width x height, kept inside the available area.
void SetFormBounds(QWidget* form, int left, int top, int width, int height);
// Moves a shown top-level form, and shrinks it when it is larger, so that its frame lies inside the
// available area; a form that cannot shrink that far keeps its left and top edges on the screen.
void KeepFormOnScreen(QWidget* form);
// The available area (without panels) of the form's screen.
QRect AvailableArea(const QWidget* form);
// Pops the menu up at the point, moved inside the available area: a menu placed on the whole screen
// would lie partly under a panel.
void PopupOnScreen(QMenu* menu, const QPoint& at);
void CenterOverForm(QWidget* form, QWidget* parent);

// From now on a dialog opens at least as wide as its title with the title bar's buttons, so that a short
// dialog's title is not cut.
void KeepDialogTitlesWhole();
// The width a top-level window needs to show its title whole.
int TitleWidth(const QWidget* window);

// Where SetWindowZOrder puts a window.
enum class TZOrder { Topmost, NotTopmost, Top, Bottom };
void SetWindowZOrder(QWidget* form, TZOrder where);
void SetStayOnTop(QWidget* form, bool on);
void ForceForegroundWindow(QWidget* window);
// Shows the window in front, restored only when it was minimized: a maximized window stays maximized.
void BringWindowToFront(QWidget* window);

// The form's stored window state: 0 normal, 1 minimized, 2 maximized.
int FormWindowState(const QWidget* form);
