#pragma once
// Operations that other windows and subsystems lend to the main menu, keyed by the menu item's name
// ("MINew", "MIQuickBackup", ...). The main window shows an item whose operation is not registered
// disabled, so a command never sits in a menu as a silent no-op.
#include <functional>
#include <string>

using TShellCommand = std::function<void()>;

// Registers (or replaces) the operation of a menu item; an empty function unregisters it.
void RegisterShellCommand(const std::string& item, TShellCommand run);
bool HasShellCommand(const std::string& item);
// Runs the item's operation; false when none is registered.
bool RunShellCommand(const std::string& item);
