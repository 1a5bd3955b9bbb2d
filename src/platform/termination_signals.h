#pragma once
// The end of the desktop session or a polite kill reaches a program as SIGTERM (SIGHUP when its
// terminal goes, SIGINT from a terminal's Ctrl+C). Instead of dying on the spot with an element half
// edited, the program is told on its GUI thread and ends in order.
#include <functional>

// Installs the handler for SIGTERM, SIGHUP and SIGINT; onSignal runs from the event loop. A second
// install replaces the callback. Returns false when the signals could not be routed.
bool InstallTerminationHandler(std::function<void()> onSignal);
// Gives the signals back to their default action (the next one ends the process at once).
void RemoveTerminationHandler();
