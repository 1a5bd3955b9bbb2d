#pragma once
// The scheduling tools in the main window: their commands in the Learn menu, what they ask of the
// element, element data, statistics and workload windows, the element window's leech manager.
class QMenu;
class TKRMain;

// Adds the commands to the menu and installs the tools' links; called once the element window exists.
void InstallSchedulingTools(TKRMain& main, QMenu* learnMenu);
// Takes the links back (the main window's end).
void UninstallSchedulingTools();
