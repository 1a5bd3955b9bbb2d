#pragma once
// The main window's command surface as data: every menu and item in menu order with its key and the
// command it runs, and the rules by which the user level and the access level show and enable them.
// The window builds its menus from these tables and asks ItemAccess whenever the level, the access or
// a menu's contents may have changed.
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TCommandRow {
  const char* Menu;     // the menu that holds the row ("" for the menu bar)
  const char* Name;     // the item's name; "-" is a separator
  const char* Key;      // portable key text ("Ctrl+Shift+K"); "" none
  const char* Caption;  // the caption a new item gets
  const char* Command;  // rows naming one command share one action; "" = the row's own name
  bool Submenu = false;
  // An alias only: the row names a command placed elsewhere and is not put into a menu itself.
  bool Alias = false;
};

// Rows of the main menu, in menu order; the last two top-level menus are never shown and carry keys.
const std::vector<TCommandRow>& MainCommandRows();
// The command a row runs (its own name when it shares none).
std::string CommandOf(const TCommandRow& row);
// The row of an item or command name; null when there is none.
const TCommandRow* FindCommandRow(std::string_view name);
// Keys taken in the window by its own handling (the element window's key event) and never given to
// an action: they show in the caption only.
bool IsEventKey(std::string_view key);
// Whether the row sits under the element shortcuts, whose keys work only while the element window is active.
bool UnderElementShortcuts(const TCommandRow& row);

// Condition: level >= MinLevel and access >= MinAccess (level 0 Beginner .. 3 Professional; access
// 0 read-only, 1 learn-only, 2 full). MinLevel 4 never holds.
struct TCondition {
  int MinLevel = 0;
  int MinAccess = 0;
  bool Holds(int level, int access) const { return level >= MinLevel && access >= MinAccess; }
};

struct TAccessRule {
  const char* Name;
  TCondition Visible;
  TCondition Enabled;
  bool OnShow = false;  // decided again when the menu opens (on top of the level-change rules)
};

const std::vector<TAccessRule>& AccessRules();

struct TItemAccess {
  bool Visible = true;
  bool Enabled = true;
};

// The item's state at a level and access: its own rules (with shown, also those decided when its menu
// opens), and disabled below a menu that needs full access (so a key cannot reach what the menu
// withholds). A menu hidden only by the level keeps its items' keys, as the hidden shortcut menus do.
TItemAccess ItemAccess(std::string_view name, int level, int access, bool shown = false);

// The level menu's visibility: the collection may hide it from beginners and basic users.
bool LevelMenuVisible(bool hideLevelOption, int level);

// Keys by row (same order as rows): a key taken by an earlier row of another command, or by the
// window's own handling (taken: key -> command), is dropped; rows of one command keep it together.
// Keys are compared as given, so callers pass them in one normalized form.
struct TKeyRow {
  std::string Command;
  std::string Key;
};
std::vector<std::string> ResolveKeys(const std::vector<TKeyRow>& rows,
                                     const std::map<std::string, std::string>& taken = {});

// The access level after the user level changed: raising it to Professional gives full access, unless
// a password guards the access or a script changed the level.
int AccessAfterLevelChange(int oldLevel, int newLevel, int access, bool passwordSet, bool byScript);
