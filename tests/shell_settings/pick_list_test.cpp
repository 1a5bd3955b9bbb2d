#include <string>
#include <vector>

#include "platform/ini.h"
#include "shell/main_settings.h"
#include "shell_settings_support.h"

namespace {

using List = std::vector<std::string>;

void WriteList(TIniFile& ini, const List& list) {
  ini.EraseSection("Systems");
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].empty()) ini.WriteString("Systems", "System" + std::to_string(i + 1), list[i]);
}

// The list without its trailing empty places.
List Trimmed(List list) {
  while (!list.empty() && list.back().empty()) list.pop_back();
  return list;
}

List Letters(const std::string& letters) {
  List list;
  for (char c : letters) list.push_back(c == '_' ? "" : "/c/" + std::string(1, c));
  return list;
}

}  // namespace

TEST_F(ShellSettingsTest, AddToPickListPutsThePathOnTopOnce) {
  struct Case {
    const char* name;
    List before;
    std::string added;
    List after;
  };
  const Case cases[] = {
      {"moves to the top", Letters("BAC"), "/c/A", Letters("ABC")},
      {"new on a full list drops the eleventh", Letters("ABCDEFGHIJK"), "/c/X", Letters("XABCDEFGHIJ")},
      {"existing on a full list keeps all", Letters("ABCDEFGHIJK"), "/c/F", Letters("FABCDEGHIJK")},
      {"extension dropped", Letters("AB"), "/c/N.kno", Letters("NAB")},
      // Equal names in other case are one collection; the new spelling is kept.
      {"case-insensitive", {"/Data/COLL", "/x/Y"}, "/data/Coll.KNO", {"/data/Coll", "/x/Y"}},
      // A gap must not leave a stale copy behind the written entries.
      {"gap does not duplicate", Letters("A_B"), "/c/A", Letters("AB")},
      {"empty list", {}, "/c/A", Letters("A")},
  };
  for (const Case& c : cases) {
    TIniFile ini(dir.File("pick.ini"));
    WriteList(ini, c.before);
    AddToPickList(ini, c.added, false);
    EXPECT_EQ(Trimmed(ReadPickList(ini)), c.after) << c.name;
    EXPECT_EQ(LastCollectionName(ini), c.after.front()) << c.name;
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ShellSettingsTest, RemoveFirstFromPickListMovesEveryEntryUp) {
  struct Case {
    List before;
    List after;
  };
  const Case cases[] = {
      {Letters("ABC"), Letters("BC")},
      // A gap stays a gap: the first place is then empty.
      {Letters("A_C"), Letters("_C")},
      {Letters("ABCDEFGHIJK"), Letters("BCDEFGHIJK")},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TIniFile ini(dir.File("pick.ini"));
    WriteList(ini, c.before);
    RemoveFirstFromPickList(ini, false);
    EXPECT_EQ(Trimmed(ReadPickList(ini)), c.after);
  }
}

TEST_F(ShellSettingsTest, ReadOnlyPickListNeverChanges) {
  TIniFile ini(dir.File("pick.ini"));
  WriteList(ini, Letters("ABC"));
  AddToPickList(ini, "/c/X", true);
  RemoveFirstFromPickList(ini, true);
  EXPECT_EQ(Trimmed(ReadPickList(ini)), Letters("ABC"));
}

TEST_F(ShellSettingsTest, OpenCloseCycleKeepsTheOrder) {
  // A, C listed while B is open; closing B puts it on top.
  TIniFile ini(dir.File("pick.ini"));
  WriteList(ini, Letters("ABC"));
  AddToPickList(ini, "/c/B", false);  // opening B: its entry goes to the top ...
  RemoveFirstFromPickList(ini, false);  // ... and leaves the list while it is open
  EXPECT_EQ(Trimmed(ReadPickList(ini)), Letters("AC"));
  AddToPickList(ini, "/c/B.kno", false);  // closing B
  EXPECT_EQ(Trimmed(ReadPickList(ini)), Letters("BAC"));
}

// Name and folder whole: cut, a backup's name loses its date and deep folders of one name look alike.
TEST_F(ShellSettingsTest, PickListCaptionShowsNameAndFolder) {
  EXPECT_EQ(PickListCaption("/home/User/Docs/My Collection"), "My Collection \t /home/User/Docs");
  const std::string backup = "(((Backup of LPIC created on 2026-05-01 10-00-00)))";
  EXPECT_EQ(PickListCaption("/a/" + backup), backup + " \t /a");
  const std::string deep = "/home/someone/Documents/Korvantis collections/data3";
  EXPECT_EQ(PickListCaption(deep + "/LPIC"), "LPIC \t " + deep);
}
