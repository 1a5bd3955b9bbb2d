// Window layouts: the arithmetic of the built-in arrangements and of restoring, the layout file's index
// (limits, renumbering, names) and applying, with the windows replaced by a recorder.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/access_level.h"
#include "platform/ini.h"
#include "scheduling/leech.h"
#include "shell/layouts.h"
#include "shell_settings_support.h"

namespace {

// Stands in for the real windows: what the layouts set lands in plain maps and flags that a test
// can read or prepare directly. The refused and refuse members make single calls throw, so a test
// can choose the step at which applying a layout fails.
class TRecordedWindows : public ILayoutWindows {
 public:
  TScreenSize Screen() override { return screen; }
  int UserLevel() override { return level; }
  // Looks the key up with count, so asking about an unknown window does not create it.
  // WindowPlacement uses operator[] and does insert an entry of default values, after which the
  // window counts as existing.
  bool WindowExists(const std::string& key) override { return windows.count(key) != 0; }
  TLayoutPlacement WindowPlacement(const std::string& key) override { return windows[key]; }
  // The refusal comes before the record is touched, so a refused window keeps its old size and
  // place. State in p is not taken over here; it changes only through SetWindowState and
  // ShowWindow. Without withPosition, Left and Top stay as they were.
  void SizeWindow(const std::string& key, const TLayoutPlacement& p, bool withPosition) override {
    if (key == refusedSize) throw std::runtime_error("No size for this window");
    TLayoutPlacement& w = windows[key];
    if (withPosition) {
      w.Left = p.Left;
      w.Top = p.Top;
    }
    w.Width = p.Width;
    w.Height = p.Height;
  }
  void SetWindowState(const std::string& key, int state, bool) override { windows[key].State = state; }
  // Throws before recording, so a refused toolbar has no entry in floated at all.
  void FloatToolbar(const std::string& caption, const TLayoutRect& r) override {
    if (caption == refusedToolbar) throw std::runtime_error("The toolbar cannot float");
    floated[caption] = r;
  }
  std::vector<std::string> ToolbarCaptions() override { return captions; }
  // In this record state 0 is a window that is shown and 1 one that is not, the same numbers the
  // stored placements carry as their fifth value.
  void ShowWindow(const std::string& key, bool show) override { windows[key].State = show ? 0 : 1; }
  // Keeps the calls in order with repeats, so a test sees which windows had only their own
  // placement restored, and how often.
  void RestoreFormPlacement(const std::string& window) override { reduced.push_back(window); }
  bool DockVisible() override { return dock; }
  void SetDockVisible(bool show) override { dock = show; }
  bool StatusBarSwitch() override { return status; }
  void SetStatusBarSwitch(bool on) override { status = on; }
  // The one place where refuseApply acts, so with it set an apply fails when it reaches this call.
  void HideOffscreenMainWindow() override {
    if (refuseApply) throw std::runtime_error("The windows cannot be placed");
  }

  // The expected numbers of the fixture tests follow from this size, for example 974 = 1024 - 50
  // as the furthest left edge. Changing it means working out those numbers again.
  TScreenSize screen{1024, 768};
  int level = 3;
  bool dock = false, status = false, refuseApply = false;
  std::string refusedSize, refusedToolbar;
  std::vector<std::string> captions;
  std::map<std::string, TLayoutRect> floated;
  // The starting state: a shown Dock and Element and a Statistics window in state 1. WindowExists
  // is false for other keys until something adds them.
  std::map<std::string, TLayoutPlacement> windows{{"Dock", {0, 0, 1024, 120, 0}},
                                                  {"Element", {100, 100, 600, 400, 0}},
                                                  {"Statistics", {0, 0, 300, 500, 1}}};
  std::vector<std::string> reduced;
};

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The directory has to come first because both ini paths are made from it, and the recorder has to
// come before the layouts, which are constructed on it.
class LayoutsTest : public ::testing::Test {
 protected:
  // The access level is set through a free function and outlives the fixture, so it is set here
  // and again in TearDown; one test lowers it to read-only. The two hooks give the layouts a
  // collection, where the default layout's name is kept, apart from the layout file with the index
  // and the placements.
  void SetUp() override {
    SetAccessLevel(alFullAccess);
    layouts.CollectionIni = [this] { return &collection; };
    layouts.CollectionName = [] { return std::string("sample"); };
    layouts.OpenLayoutFile(path);
  }
  void TearDown() override { SetAccessLevel(alFullAccess); }
  // Reads the index straight from the layout file, counting from 1. A missing entry gives an empty
  // string, which is how a test sees that a number is no longer used.
  std::string Key(int n) { return layouts.LayoutFile()->ReadString("Layouts", "Layout" + std::to_string(n), ""); }

  TempDir dir;
  ScriptedSink sink;
  std::string path = dir.File("layout.ini");
  TIniFile collection{dir.File("collection.ini")};
  TRecordedWindows windows;
  TWindowLayouts layouts{windows};
};

// The statistics widths match 33 % of the screen: 337.92 gives 338 and 264 is exact, while 1600
// would give 528 and stops at 350. The element window takes the rest, 1600 - 350 = 1250. The path
// list matches 26 % of that rest: 178.36 gives 178, 139.36 gives 139, and 1250 gives 325.
TEST(LayoutArithmetic, ClassicAndReadingWidthsFollowTheScreen) {
  const struct {
    int width, height, statistics, element, path;
  } cases[] = {{1024, 768, 338, 686, 178}, {800, 600, 264, 536, 139}, {1600, 1200, 350, 1250, 325}};
  for (const auto& c : cases) {
    const TClassicArrangement classic = ClassicArrangement({c.width, c.height}, 0, 0);
    EXPECT_EQ(classic.Statistics.Width, c.statistics) << c.width;
    EXPECT_EQ(classic.Element.Left, c.statistics) << c.width;
    EXPECT_EQ(classic.Element.Width, c.element) << c.width;
    const TReadingArrangement reading = ReadingArrangement({c.width, c.height}, 0, 0);
    EXPECT_EQ(reading.PathList.Width, c.path) << c.width;
    EXPECT_EQ(reading.ElementData.Width, c.element - c.path) << c.width;
  }
  // 1024 x 768: the data window is 35 % of the band (268.8 -> 269) under the element window.
  const TClassicArrangement a = ClassicArrangement({1024, 768}, 0, 0);
  // The two windows share the band without a gap: 499 + 269 = 768, and the data window starts at
  // 499, where the element window ends.
  EXPECT_EQ(a.Element, (TLayoutRect{338, 0, 686, 499}));
  EXPECT_EQ(a.ElementData, (TLayoutRect{338, 499, 686, 269}));
  // A shown dock moves everything down (at most 160) and the band keeps at least screen - 200.
  const TClassicArrangement docked = ClassicArrangement({1024, 768}, 300, 20);
  // The dock's 300 is cut to 160 for the top edge, and the height 568 is 768 - 200, the floor
  // itself.
  EXPECT_EQ(docked.Statistics, (TLayoutRect{0, 160, 338, 568}));
}

// The margins are halves of what is left over: (1000 - 700) / 2 = 150 and (800 - 640) / 2 = 80.
// The state passed in, 2, comes through unchanged.
TEST(LayoutArithmetic, DefaultPlacementIsCentred) {
  // 1000 x 0.7 and 0.8, centred.
  EXPECT_EQ(DefaultStoredPlacement({1000, 800}, 2), (TLayoutPlacement{150, 80, 700, 640, 2}));
}

// The Dock's height is held between 100 and 170. For Statistics, left -5 becomes 0, top 2000
// becomes 718 so that 50 pixels stay in view, width 10 is raised to 230 and height 5000 is cut to
// the screen's 768. Element loses its state 1 where Contents keeps it. The result tells whether
// anything was corrected.
TEST(LayoutArithmetic, RestoredPlacementsAreKeptOnScreen) {
  const struct {
    const char* key;
    TLayoutPlacement stored, restored;
    bool changed;
  } cases[] = {
      {"Dock", {0, 0, 1024, 300, 0}, {0, 0, 1024, 170, 0}, true},
      {"Dock", {0, 0, 1024, 50, 0}, {0, 0, 1024, 100, 0}, true},
      {"Statistics", {-5, 2000, 10, 5000, 0}, {0, 718, 230, 768, 0}, true},
      {"Element", {10, 10, 500, 400, 1}, {10, 10, 500, 400, 0}, true},
      {"Contents", {10, 10, 500, 400, 1}, {10, 10, 500, 400, 1}, false},
  };
  for (const auto& c : cases) {
    // The limiting works in place, so it gets a copy and the table row stays as it was.
    TLayoutPlacement p = c.stored;
    EXPECT_EQ(LimitWindowPlacement(c.key, {1024, 768}, p), c.changed) << c.key;
    EXPECT_EQ(p, c.restored) << c.key;
  }
  // The left edge goes to 1024 - 50 = 974 and the width is raised from 10 to 32; top and height
  // are already acceptable.
  TToolbarPlacement bar{2000, 5, 10, 40, false};
  EXPECT_TRUE(LimitToolbarPlacement({1024, 768}, bar));
  EXPECT_EQ(bar, (TToolbarPlacement{974, 5, 32, 40, false}));
  // The limits come in the order left, right, top, bottom. Left -20 is raised to 10, and top 900
  // becomes 700 - 40 = 660 so that the whole height fits.
  EXPECT_EQ(KeepToolbarInside({-20, 900, 100, 40}, 10, 1000, 0, 700), (TLayoutRect{10, 660, 100, 40}));
  // The right side gives 1000 - 100 = 900. The bottom limit 0 lies above the top limit 20, and the
  // toolbar still ends up at 20 and not at 0 - 40.
  EXPECT_EQ(KeepToolbarInside({950, 5, 100, 40}, 0, 1000, 20, 0), (TLayoutRect{900, 20, 100, 40}));
  // Reading toolbars: right-aligned where they fit beside the task box, else left where they start.
  EXPECT_EQ(ReadingToolbarLefts(1024, 300, {200, 900}), (std::vector<int>{819, 819}));
}

// A name becomes a section header in the layout file, so brackets and line breaks are dropped and
// outer blanks trimmed; a bare number gets a word in front. The name of the index section is
// refused in lower case too, since a layout saved there would overwrite the index. A name that
// strips down to nothing is refused as well.
TEST(LayoutNames, TypedNamesBecomeSectionNames) {
  const struct {
    const char* typed;
    const char* name;
    bool allowed;
  } cases[] = {{"7", "Layout 7", true},    {" Reading ", "Reading", true}, {"[Odd]\nname", "Oddname", true},
               {"layouts", "layouts", false}, {"[]", "", false},          {"contents", "contents", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeLayoutName(c.typed), c.name) << c.typed;
    // The check is made on the normalized name, the one that would be stored: "[]" is refused only
    // because nothing is left of it.
    EXPECT_EQ(LayoutNameAllowed(NormalizeLayoutName(c.typed)), c.allowed) << c.typed;
  }
  EXPECT_TRUE(IsWindowOwnLayoutName("contents"));
  EXPECT_TRUE(IsWindowOwnLayoutName("browser x"));
  // The title is cut to 60 characters before the prefix goes on, so the whole name has 68.
  EXPECT_EQ(BrowserLayoutNameOf(std::string(70, 'a')), "Browser " + std::string(60, 'a'));
}

TEST_F(LayoutsTest, SavingIndexesNamesAndTheFirstBecomesTheDefault) {
  ASSERT_TRUE(layouts.SaveLayout("Work", false));
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), "Work");
  // A placement is stored as left, top, width, height and state in brackets.
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Element", ""), "[100,100,600,400,0]");
  // A minimized window without a stored placement is recorded at the standard one.
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Statistics", ""), "[153,77,717,614,1]");
  ASSERT_TRUE(layouts.SaveLayout("Read", false));
  // The changed width shows below whether the second save of the same layout really overwrote its
  // section.
  windows.windows["Element"].Width = 700;
  ASSERT_TRUE(layouts.SaveLayout("work", false));  // the stored one, found case-insensitively
  // Still two: the save under "work" went to the entry "Work" and kept its spelling, its place 1
  // and its role as the default.
  EXPECT_EQ(layouts.Number(), 2);
  EXPECT_EQ(layouts.FindLayout("WORK"), 1);
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Element", ""), "[100,100,700,400,0]");
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), "Work");
  const std::vector<TLayoutListEntry> list = layouts.ListLayouts(false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].IsDefault);
  // A default given by number names the stored layout at that place.
  collection.WriteString("Layouts", "Default", "2");
  EXPECT_EQ(layouts.GetDefaultLayoutName(), "Read");
}

TEST_F(LayoutsTest, TypedNamesAreNormalizedAndTheIndexNameIsRefused) {
  // The answer has to be queued before the call that asks for it. "7" is stored under its
  // normalized name.
  sink.AnswerInput("7");
  ASSERT_TRUE(layouts.AskLayoutNameAndSave("Noname", false));
  EXPECT_EQ(Key(1), "Layout 7");
  sink.AnswerInput("Layouts");
  EXPECT_FALSE(layouts.AskLayoutNameAndSave("Noname", false));
  // A refused name must leave both counts alone, the one in memory and the one in the file, or the
  // index would claim a layout that has no name.
  EXPECT_EQ(layouts.Number(), 1);
  EXPECT_EQ(layouts.LayoutFile()->ReadInteger("Layouts", "Number", 0), 1);
  // The name of a window's own layout is accepted and stored as typed, but a message tells the
  // user that it is reserved.
  sink.AnswerInput("contents");
  EXPECT_TRUE(layouts.AskLayoutNameAndSave("Noname", false));
  EXPECT_EQ(Key(2), "contents");
  EXPECT_NE(sink.Texts().back().find("reserved for Korvantis"), std::string::npos);
}

TEST_F(LayoutsTest, TheLimitKeepsNewNamesOutButStoredOnesAreSaved) {
  {
    // The inner scope ends this writer before the layouts open the same path again. The file
    // claims 150 layouts but names only the first.
    TIniFile file(path);
    file.WriteInteger("Layouts", "Number", 150);
    file.WriteString("Layouts", "Layout1", LastUsedLayout);
  }
  layouts.OpenLayoutFile(path);
  EXPECT_EQ(sink.Last(), "Too many layouts: 150");
  EXPECT_EQ(layouts.Number(), MaxLayouts);
  // A new name needs a new place in the index, and none is left. FindLayout then gives 0, its
  // answer for a name that is not stored.
  EXPECT_FALSE(layouts.SaveLayout("New one", false));
  EXPECT_EQ(sink.Last(), "Too many layouts. Delete some and repeat the operation");
  EXPECT_EQ(layouts.FindLayout("New one"), 0);
  // This name already holds place 1, so saving it needs no new place and works even with a full
  // index.
  EXPECT_TRUE(layouts.SaveLayout(LastUsedLayout, false));
  EXPECT_TRUE(layouts.LayoutFile()->SectionExists(LastUsedLayout));
}

// Places have no gaps: removing C from place 3 moves D from 4 to 3 and E from 5 to 4, and the old
// fifth key must no longer name anything. A default stored as the number 4 would then mean E, so
// it has to be changed along with the index.
TEST_F(LayoutsTest, DeletingRenumbersTheRest) {
  for (const char* name : {"A", "B", "C", "D", "E"}) ASSERT_TRUE(layouts.SaveLayout(name, false));
  collection.WriteString("Layouts", "Default", "4");  // "D" by number
  ASSERT_TRUE(layouts.DeleteLayout("c"));
  EXPECT_EQ(layouts.Number(), 4);
  EXPECT_EQ(layouts.LayoutFile()->ReadInteger("Layouts", "Number", 0), 4);
  EXPECT_EQ((std::vector<std::string>{Key(1), Key(2), Key(3), Key(4), Key(5)}),
            (std::vector<std::string>{"A", "B", "D", "E", ""}));
  EXPECT_FALSE(layouts.LayoutFile()->SectionExists("C"));
  // The default named by its old number follows its layout.
  EXPECT_EQ(layouts.GetDefaultLayoutName(), "D");
  // Now the default itself is deleted. The collection is given the last used layout's name
  // instead, although no layout of that name is stored here.
  ASSERT_TRUE(layouts.DeleteLayout("D"));
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), LastUsedLayout);
  EXPECT_FALSE(layouts.DeleteLayout("Nothing"));
  EXPECT_EQ(sink.Last(), "Cannot find layout: Nothing");
}

TEST_F(LayoutsTest, ApplyingRestoresWithinLimitsAndWritesCorrectionsBack) {
  ASSERT_TRUE(layouts.SaveLayout("Work", false));
  // The stored values are put outside the limits on purpose: 300 is above the Dock's 170, and
  // Element may not come back in state 1. Both the window and the file must show the corrected
  // values afterwards.
  layouts.LayoutFile()->WriteString("Work", "Dock", "[0,0,1024,300,0]");
  layouts.LayoutFile()->WriteString("Work", "Element", "[5,6,700,500,1]");
  // This key decides whether the dock is shown; the recorder starts with the dock hidden, so the
  // change can be seen.
  layouts.LayoutFile()->WriteBool("Work", "Toolbar", true);
  ASSERT_TRUE(layouts.ApplyLayout("Work"));
  EXPECT_EQ(windows.windows["Dock"].Height, 170);
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Dock", ""), "[0,0,1024,170,0]");
  EXPECT_EQ(windows.windows["Element"], (TLayoutPlacement{5, 6, 700, 500, 0}));
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Element", ""), "[5,6,700,500,0]");
  EXPECT_TRUE(windows.dock);
  EXPECT_EQ(layouts.CurrentLayoutName(), "Work");
  // Without positions nothing is written back.
  layouts.LayoutFile()->WriteString("Work", "Dock", "[0,0,1024,300,0]");
  // The file is put back to 300 first, so a correction written in this mode would show as 170.
  layouts.RestoreWindowFromLayout("Work", "Dock", false);
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "Dock", ""), "[0,0,1024,300,0]");
  // A layout that is not stored is reported, not applied.
  sink.Clear();
  // The failed apply must not touch the stack of names: the current layout is still the one
  // applied before.
  EXPECT_FALSE(layouts.ApplyLayout("Gone"));
  EXPECT_EQ(sink.Last(), "Cannot find layout: Gone");
  EXPECT_EQ(layouts.CurrentLayoutName(), "Work");
}

// A window that cannot take its size still takes its state, and a toolbar that cannot float is reported
// by its name; the layout goes on with the rest.
TEST_F(LayoutsTest, AWindowOrToolbarThatCannotBePlacedIsReportedAndTheRestIsApplied) {
  // The captions are set before saving, so both toolbars are known throughout the test.
  windows.captions = {"Read", "Tools"};
  ASSERT_TRUE(layouts.SaveLayout("Work", false));
  // These placements are within the limits, so only the two refusals below can keep one from being
  // applied.
  layouts.LayoutFile()->WriteString("Work", "Statistics", "[10,20,350,400,0]");
  layouts.LayoutFile()->WriteString("Work", "Element", "[5,6,700,500,0]");
  layouts.LayoutFile()->WriteString("Work", "Read", "[40,50,200,40,0]");
  layouts.LayoutFile()->WriteString("Work", "Tools", "[60,70,200,40,0]");
  windows.refusedSize = "Statistics";
  windows.refusedToolbar = "Read";
  sink.Clear();
  ASSERT_TRUE(layouts.ApplyLayout("Work"));
  // The messages also fix the order of work: toolbars are placed before windows. Each has a line
  // of its own and then the text of the exception.
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                              "Error showing toolbar Read\r\nThe toolbar cannot float",
                              "Cannot resize Statistics window in Work layout\r\nNo size for this window"}));
  // The size stays at the old 300 x 500 because the recorder throws before writing, while the
  // state still goes from 1 to 0.
  EXPECT_EQ(windows.windows["Statistics"], (TLayoutPlacement{0, 0, 300, 500, 0})) << "shown all the same";
  EXPECT_EQ(windows.windows["Element"], (TLayoutPlacement{5, 6, 700, 500, 0}));
  // The floated toolbar is 5 wider than the stored 200; the other values are taken as they are.
  EXPECT_EQ(windows.floated["Tools"], (TLayoutRect{60, 70, 205, 40}));
  EXPECT_EQ(windows.floated.count("Read"), 0u);
}

// The leech manager's place is one value: a layout saves where the dialog was left and applying it
// brings the dialog up there; a place off the screen is brought back onto it.
TEST_F(LayoutsTest, LayoutsKeepTheLeechManagersPlace) {
  // These two are globals shared with the rest of the program, so the test sets them itself and
  // puts them back to 0 at its end.
  LeechDialogLeft = 120;
  LeechDialogTop = 90;
  ASSERT_TRUE(layouts.SaveLayout("Work", false));
  // Only left and top carry meaning here; size and state are stored as zeros.
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "LeechManager", ""), "[120,90,0,0,0]");
  // Cleared so that 120 and 90 can only come back from the file.
  LeechDialogLeft = LeechDialogTop = 0;
  ASSERT_TRUE(layouts.ApplyLayout("Work"));
  EXPECT_EQ(LeechDialogLeft, 120);
  EXPECT_EQ(LeechDialogTop, 90);
  // Left 5000 becomes 1024 - 50 = 974 and top -40 becomes 0, and the corrected place is written
  // back to the file.
  layouts.LayoutFile()->WriteString("Work", "LeechManager", "[5000,-40,0,0,0]");
  ASSERT_TRUE(layouts.ApplyLayout("Work"));
  EXPECT_EQ(LeechDialogLeft, 974);
  EXPECT_EQ(LeechDialogTop, 0);
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Work", "LeechManager", ""), "[974,0,0,0,0]");
  LeechDialogLeft = LeechDialogTop = 0;
}

TEST_F(LayoutsTest, ADefaultWithoutALayoutBringsTheStandardArrangement) {
  // Switched on so that the standard arrangement can be seen to hide it.
  windows.dock = true;
  // False means that no stored layout was applied, not that nothing happened: the windows are
  // arranged, the result is saved as the last used layout, and that becomes the default. The
  // second call therefore finds a layout and gives true. No message is shown on the way.
  EXPECT_FALSE(layouts.ApplyDefaultLayout());
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
  EXPECT_FALSE(windows.dock);
  EXPECT_EQ(windows.windows["Element"], (TLayoutPlacement{50, 50, 500, 300, 0}));
  EXPECT_EQ(layouts.FindLayout(LastUsedLayout), 1);
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), LastUsedLayout);
  EXPECT_TRUE(layouts.ApplyDefaultLayout());
}

// Making a layout the default applies it and names it the collection's default even when applying it
// fails; a default that names no stored layout brings the standard arrangement at the next opening.
TEST_F(LayoutsTest, ALayoutMadeTheDefaultIsTheDefaultEvenWhenApplyingItFails) {
  ASSERT_TRUE(layouts.SaveLayout("Work", false));
  ASSERT_TRUE(layouts.SaveLayout("Read", false));
  ASSERT_EQ(collection.ReadString("Layouts", "Default", ""), "Work");
  // From here an apply throws inside the recorder; the exception must end as one message and not
  // leave SetDefaultLayout.
  windows.refuseApply = true;
  layouts.SetDefaultLayout("Read");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error restoring windows layout\r\nThe windows cannot be placed"});
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), "Read");
  windows.refuseApply = false;
  sink.Clear();
  // Nothing stored has this name, and it is written as the default all the same. The next
  // ApplyDefaultLayout finds no such layout and replaces the name with the last used one.
  layouts.SetDefaultLayout("Nowhere");
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), "Nowhere");
  sink.Clear();
  EXPECT_FALSE(layouts.ApplyDefaultLayout());
  EXPECT_EQ(collection.ReadString("Layouts", "Default", ""), LastUsedLayout);
}

TEST_F(LayoutsTest, LowerLevelsKeepOnlyTheWindowPlacementAndReadOnlyWritesNothing) {
  // At level 1 the layout is not looked up: an unknown name still gives true, and only the Element
  // window's own placement is restored. A name that belongs to a window, such as "Contents",
  // restores that window instead.
  windows.level = 1;
  ASSERT_TRUE(layouts.ApplyLayout("Anything"));
  EXPECT_EQ(windows.reduced, (std::vector<std::string>{"Element"}));
  ASSERT_TRUE(layouts.ApplyLayout("Contents"));
  EXPECT_EQ(windows.reduced.back(), "Contents");
  // Saved at a lower level, applied at a higher one: the window's placement still comes back.
  ASSERT_TRUE(layouts.SaveLayout("Low", false));
  windows.level = 3;
  // Emptied so that the entry checked below can only come from the apply at level 3.
  windows.reduced.clear();
  EXPECT_TRUE(layouts.ApplyLayout("Low"));
  EXPECT_EQ(windows.reduced, (std::vector<std::string>{"Element"}));
  SetAccessLevel(alReadOnly);
  // The refusal comes before the index is changed, so the name cannot be found afterwards.
  EXPECT_FALSE(layouts.SaveLayout("Work", false));
  EXPECT_EQ(layouts.FindLayout("Work"), 0);
}

TEST_F(LayoutsTest, ClassicIsSavedAndTheStackKeepsOneCopyOfEachName) {
  // "Classic" is put at the bottom first, so applying it has to move the existing copy to the top
  // instead of adding a second one.
  layouts.PushLayoutName("Classic");
  layouts.PushLayoutName("Work");
  windows.windows["Parameters"] = {};
  layouts.ApplyClassicLayout();
  EXPECT_EQ(layouts.LayoutStack(), (std::vector<std::string>{"Work", "Classic"}));
  // No dock is shown, so the band takes the full 768 and the width is the 338 of the arithmetic
  // test.
  EXPECT_EQ(windows.windows["Statistics"], (TLayoutPlacement{0, 0, 338, 768, 0}));
  EXPECT_EQ(layouts.LayoutFile()->ReadString("Classic", "Statistics", ""), "[0,0,338,768,0]");
  // The last element is the top of the stack. Taking it off makes the name below it the current
  // layout.
  EXPECT_EQ(layouts.PopLayoutName(), "Classic");
  EXPECT_EQ(layouts.CurrentLayoutName(), "Work");
}

TEST_F(LayoutsTest, EscReturnsToADefaultThatIsNotTheCurrentOne) {
  ASSERT_TRUE(layouts.SaveLayout("Work", true));
  // Stored as well, so the third row is not refused merely because its layout is missing.
  ASSERT_TRUE(layouts.SaveLayout(LastUsedLayout, false));
  // A return replaces the whole stack with the default's name. It is left alone when the default
  // is already on top, compared without regard to case, and when the default is the last used
  // layout.
  const struct {
    const char* def;
    std::vector<std::string> stack;
    bool applied;
    std::vector<std::string> after;
  } cases[] = {
      {"Work", {"Contents", "Classic"}, true, {"Work"}},
      {"work", {"Classic", "Work"}, false, {"Classic", "Work"}},  // already the current one
      {"Last used", {"Classic"}, false, {"Classic"}},
      {"", {"Classic"}, false, {"Classic"}},                      // read as "Last used"
  };
  for (const auto& c : cases) {
    collection.WriteString("Layouts", "Default", c.def);
    // The stack is emptied for each row, since an applied row leaves its own name behind.
    layouts.ClearLayoutStack();
    for (const std::string& name : c.stack) layouts.PushLayoutName(name);
    EXPECT_EQ(layouts.EscapeToDefaultLayout(), c.applied) << c.def;
    EXPECT_EQ(layouts.LayoutStack(), c.after) << c.def;
  }
  // Without an open collection there is no default to return to.
  layouts.CollectionIni = [] { return static_cast<TIniFile*>(nullptr); };
  // The name is written into the ini directly, but the hook now gives null, so the layouts have no
  // default to read. They give false without a message.
  collection.WriteString("Layouts", "Default", "Work");
  EXPECT_FALSE(layouts.EscapeToDefaultLayout());
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

}  // namespace
