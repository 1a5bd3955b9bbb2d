#pragma once
// The help key: F1 in any window shows the help topic of the control that has the focus, taken from
// the help context of that control or its nearest parent that has one. The shipped help pages are
// put into the program folder when they are missing there.
#include <functional>

class QWidget;

void SetHelpContext(QWidget* widget, int context);
// A window whose page has no help context number names its topic instead; the key then shows that topic.
void SetHelpTopic(QWidget* window, const char* topic);
// The context of the widget or its nearest parent; 0 when none has one.
int HelpContextOf(const QWidget* widget);
// Installs the application-wide key; helpRequest gets the context of the focused control, or, when
// neither it nor its parents have one, what windowContext gives for its window (0: the start page).
void InstallHelpKey(std::function<void(int context)> helpRequest,
                    std::function<int(const QWidget* window)> windowContext = {});
// Writes the shipped pages into program folder + "/help/help/" where they are missing.
void InstallHelpPages();
