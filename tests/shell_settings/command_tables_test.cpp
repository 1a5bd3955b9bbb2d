// The command tables: the level and access rules as one function, and keys that never land on two
// commands.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/command_tables.h"

namespace {

struct TCase {
  const char* item;
  int level;
  int access;
  bool shown;  // the menu has opened
  bool visible;
  bool enabled;
};

TEST(CommandTables, LevelAndAccessRules) {
  const TCase cases[] = {
      // Professional down to Beginner: the menu bar keeps File and Help only.
      {"MIEdit", 0, 2, false, false, true},
      {"MISearch", 0, 2, false, false, true},
      {"MILearn", 0, 2, false, false, true},
      {"MIView", 0, 2, false, false, true},
      {"MITools", 0, 2, false, false, false},
      {"MIWindow", 0, 2, false, false, true},
      {"MIFile", 0, 2, false, true, true},
      {"MIHelpMenu", 0, 2, false, true, true},
      {"MIExit", 0, 2, false, false, true},
      {"MIHelpGuide", 0, 2, false, false, true},
      {"MIAbout", 0, 2, false, true, true},
      {"MIEdit", 3, 2, false, true, true},
      {"MIImport", 3, 2, false, true, true},
      {"MIImport", 2, 2, false, false, false},
      // Learn-only at Middle: Edit goes, Search and Learn stay; deleting and copying show disabled.
      {"MIEdit", 2, 1, false, false, true},
      {"MISearch", 2, 1, false, true, true},
      {"MILearn", 2, 1, false, true, true},
      {"MIDelete", 2, 1, false, true, false},
      {"MICopy", 2, 1, false, true, false},
      {"MIRecover", 2, 1, false, true, false},
      // What the hidden Edit menu holds cannot be reached by its key either.
      {"MIAddItem", 2, 1, false, true, false},
      {"MIAddNewItem", 2, 1, false, true, false},
      {"MIAddItem", 2, 2, false, true, true},
      // A read-only collection: Search and Learn are hidden at every level, but Ctrl+F stays to say why.
      {"MISearch", 3, 0, false, false, true},
      {"MILearn", 3, 0, false, false, true},
      {"MIFindElements", 3, 0, false, true, true},
      {"MIFindSubstring", 3, 0, false, false, false},
      {"Memorize1", 3, 0, false, false, false},
      // The statistics menu: by the access on level change; only at Professional once the menu opens.
      {"MIStatisticsMenu", 2, 2, false, true, true},
      {"MIStatisticsMenu", 2, 2, true, false, true},
      {"MIStatisticsMenu", 3, 2, true, true, true},
      {"MIStatisticsMenu", 3, 1, true, false, false},
      {"MIAddNote", 1, 2, true, false, true},
      {"MIAddNote", 2, 2, true, true, true},
      // A shared command's own rule: MIDelete runs ActDelete.
      {"ActDelete", 3, 1, false, true, false},
      {"MIResetRepetitionHistory", 3, 2, false, false, true},
      {"MIElementShortcuts", 3, 2, false, false, true},
      // Items without a rule.
      {"MIBrowseAll", 0, 0, true, true, true},
  };
  for (const TCase& c : cases) {
    const TItemAccess state = ItemAccess(c.item, c.level, c.access, c.shown);
    EXPECT_EQ(state.Visible, c.visible) << c.item << " level " << c.level << " access " << c.access;
    EXPECT_EQ(state.Enabled, c.enabled) << c.item << " level " << c.level << " access " << c.access;
  }
  EXPECT_FALSE(LevelMenuVisible(true, 1));
  EXPECT_TRUE(LevelMenuVisible(true, 2));
  EXPECT_TRUE(LevelMenuVisible(false, 0));
}

TEST(CommandTables, RaisingTheLevelDoesNotLiftAGuardedAccess) {
  struct {
    int from, to, access;
    bool password, script;
    int expected;
  } cases[] = {
      {1, 3, 0, false, false, 2},  // Professional gives full access
      {2, 3, 1, false, false, 2},
      {2, 3, 0, true, false, 0},  // unless a password guards it
      {2, 3, 1, false, true, 1},  // or a script asks
      {3, 0, 1, false, false, 1},  // lowering keeps it
      {3, 3, 0, false, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AccessAfterLevelChange(c.from, c.to, c.access, c.password, c.script), c.expected)
        << c.from << "->" << c.to << " access " << c.access;
}

TEST(CommandTables, OneKeyOneCommand) {
  // The first command in menu order keeps a key that the form gives twice.
  std::vector<TKeyRow> rows;
  for (const TCommandRow& row : MainCommandRows())
    if (!row.Submenu && *row.Key) rows.push_back({CommandOf(row), row.Key});
  const std::vector<std::string> keys = ResolveKeys(rows);
  std::map<std::string, std::string> owner;
  std::map<std::string, std::string> keyOf;
  std::size_t i = 0;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Submenu || !*row.Key) continue;
    const std::string& key = keys[i++];
    if (!key.empty()) {
      auto [it, inserted] = owner.emplace(key, CommandOf(row));
      EXPECT_TRUE(inserted || it->second == CommandOf(row)) << key << " on " << it->second << " and " << row.Name;
    }
    keyOf[row.Name] = key;
  }
  EXPECT_EQ(keyOf["Registrymember1"], "Ctrl+Shift+K");
  EXPECT_EQ(keyOf["MILinkExternal"], "");
  EXPECT_EQ(keyOf["Dragup1"], "Ctrl+Alt+Up");
  EXPECT_EQ(keyOf["Parentelement1"], "");
  // Items of one command share the key: they are one action.
  EXPECT_EQ(keyOf["MIAddItem"], "Alt+A");
  EXPECT_EQ(keyOf["MIAddNewItem"], "Alt+A");
  EXPECT_EQ(keyOf["Task1"], "Ctrl+Alt+A");
  EXPECT_EQ(keyOf["WebSearch1"], "Ctrl+F3");
  // A key the window keeps for itself is not given away.
  const std::vector<std::string> taken = ResolveKeys({{"A", "Ctrl+M"}, {"B", "Ctrl+M"}}, {{"Ctrl+M", "B"}});
  EXPECT_EQ(taken, (std::vector<std::string>{"", "Ctrl+M"}));
}

TEST(CommandTables, RowsAreWellFormed) {
  std::set<std::string> menus{""}, names;
  for (const TCommandRow& row : MainCommandRows()) {
    EXPECT_TRUE(menus.count(row.Menu)) << row.Name << " sits in " << row.Menu << ", declared later or never";
    if (row.Submenu) menus.insert(row.Name);
    if (std::string(row.Name) == "-" || row.Alias) continue;
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name << " twice";
  }
  for (const TAccessRule& rule : AccessRules())
    EXPECT_NE(FindCommandRow(rule.Name), nullptr) << rule.Name << " has a rule but no row";
  EXPECT_TRUE(IsEventKey("Tab"));
  EXPECT_EQ(CommandOf(*FindCommandRow("MIAddNewTask")), "ActAddTask");
  EXPECT_EQ(FindCommandRow("ActAddTask")->Name, std::string("MIAddNewTask"));
}

}  // namespace
