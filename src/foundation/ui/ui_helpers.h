#pragma once
// Small helpers the windows share: menu items shown and enabled together, font sizes that fit a
// width, and the message pump that holds back the user's input.
#include <cstdint>
#include <string>

class QAction;
class QLabel;
class QString;
class QWidget;

// A text from a collection, a file or a web page shown as it is, never as a page: markup in it would be
// drawn, and the pictures it names read from their files (a FIFO there would hang the window).
void SetPlainText(QLabel* label, const QString& text);
// The same text as a tooltip shows it as it is (empty for none).
QString PlainToolTip(const QString& text);
// The words a tooltip shows, for a line that shows text only (the hint line shows a control's tooltip).
QString ToolTipWords(const QString& tip);
// The same text for the tray icon's tooltip and balloon: the desktop's tray shows it as text, Qt's own
// tray draws it as a page when it looks like one. A text that looks like a page gets an invisible word
// joiner after each '<' and '&': it reads the same and is a page nowhere.
QString PlainTrayText(const QString& text);

// The window speaks in the main window's font (a window does not inherit its owner's); the main window
// is the top-level window named "KRMain". Without one the font is left as it is.
void TakeMainWindowFont(QWidget* form);
// The main window (the top-level window named "KRMain"); nullptr before it exists.
QWidget* MainWindowWidget();
// Enabled and visible together.
void SetMenuItemAvailable(QAction* item, bool on);
// Escape closes the window, as it closes the program's other tool windows (an action "MIClose").
void CloseOnEscape(QWidget* window);

// The largest size, from the main window's font size down, at which the text plus 3 pixels is narrower
// than width; below 7 the search stops (6 is returned). 0 when measuring fails.
int FitFontSize(const std::string& text, int width);
// The label's font takes the size at which its caption fits its width.
void FitPanelFont(QLabel* panel);

// Kinds of messages ProcessMessagesDeferringInput keeps for later (the others are dropped).
inline constexpr std::uint8_t pmKeepKeyboard = 1, pmKeepMouse = 2, pmKeepClose = 4, pmKeepActivation = 8,
                              pmKeepPrivate = 16;
// Lets pending messages run (painting, timers, other windows' work) while keyboard, mouse, close,
// activation and private messages are taken out: kept for afterwards by their flag, else dropped.
// Reports when the element window's element changed meanwhile.
void ProcessMessagesDeferringInput(std::uint8_t flags);
// Whether Esc was pressed among the input ProcessMessagesDeferringInput took out since last asked: the
// key's state for a loop that stops on Esc while the pump holds the keys back.
bool TakeHeldEscape();
// Lets pending messages run and takes the waiting keyboard input out up to the first Escape key-down
// (the keys before it are lost); the keys after it and all other input stay for their windows. True
// when an Escape key-down was met.
bool TakeKeysUpToEscape();
