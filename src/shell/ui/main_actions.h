#pragma once
// The main window's command actions by name: an item's name ("MIQuickBackup") or its command's name
// ("ActAddTask"). Toolbars and other windows put these actions on their buttons, so a command has one
// action wherever it shows (its key, its enabled state). Null before the main window exists or for
// an unknown name.
#include <QString>

class QAction;

QAction* FindMainAction(const QString& name);
