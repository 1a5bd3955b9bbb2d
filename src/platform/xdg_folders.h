#pragma once
// The user's folders of the desktop's base-directory rules, in place of the Windows shell folders.
#include <string>

// $XDG_CONFIG_HOME (when absolute), else ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME (when absolute), else ~/.local/share.
std::string XdgDataHome();
