// The options table: limits, the values it reaches, the exclusions between switches and the stored
// collection password.
#include <gtest/gtest.h>

#include "collection/records.h"
#include "collection/settings.h"
#include "platform/ini.h"
#include "platform/password_hash.h"
#include "shell/main_settings.h"
#include "shell/options_table.h"
#include "shell_settings_support.h"

namespace {

// A value outside the range goes to the nearer end: for the index 2 becomes 3 and 21 becomes 20,
// for the font 4 becomes 6 and 20 becomes 14. A font size of -20 gives 14 and not 6, so a negative
// size is not simply raised to the lower end.
TEST(OptionsTable, ClampsTheForgettingIndexAndTheInterfaceFont) {
  const std::pair<int, int> fi[] = {{2, 3}, {3, 3}, {10, 10}, {20, 20}, {21, 20}};
  for (auto [in, out] : fi) EXPECT_EQ(ClampForgettingIndex(in), out) << in;
  const std::pair<int, int> font[] = {{20, 14}, {4, 6}, {-20, 14}, {9, 9}};
  for (auto [in, out] : font) EXPECT_EQ(ClampInterfaceFontSize(in), out) << in;
}

TEST(OptionsTable, RowsReachTheirValuesWithinTheirLimits) {
  TCollectionSettings collection;
  TMainSettings main;
  DataRecord header;
  // 25 is above the limit of 20: Get must return it as stored, and it becomes 20 only when the
  // clamped value is set.
  header.DefaultForgettingIndex = 25;
  std::uint16_t children = 100;
  const std::vector<TOptionSpec> rows = OptionTable({&collection, &main, &header, &children});
  // An unknown name throws, which fails the test, as there is no row to return a reference to.
  auto row = [&rows](const std::string& name) -> const TOptionSpec& {
    for (const TOptionSpec& r : rows)
      if (r.Control == name) return r;
    throw std::runtime_error(name);
  };
  EXPECT_EQ(row("FI").Get(), 25);
  row("FI").Set(ClampOption(row("FI"), row("FI").Get()));
  EXPECT_EQ(header.DefaultForgettingIndex, 20);
  row("ChildrenLimit").Set(ClampOption(row("ChildrenLimit"), 2));
  EXPECT_EQ(children, 5);
  row("MidnightShiftBar").Set(ClampOption(row("MidnightShiftBar"), 30));
  EXPECT_EQ(main.MidnightShift, 16);
  // The target is a switch, so a number other than 0 or 1 still has to arrive as true.
  row("SkipDrillBtn").Set(7);
  EXPECT_TRUE(collection.SkipDrill);
  row("LeechChoices").Set(3);
  EXPECT_EQ(collection.LeechMode, 3);
  EXPECT_EQ(row("LeechChoices").ChoiceControls.size(), 4u);
  // The defaults the collection's settings start from.
  EXPECT_EQ(row("RandomizeDrillBtn").Default, 1);
  // LeechMode is 3 and children is 5 by now, so the defaults 1 and 100 are independent of the
  // current values.
  EXPECT_EQ(row("LeechChoices").Default, 1);
  EXPECT_EQ(row("ChildrenLimit").Default, 100);
  EXPECT_TRUE(row("HideNavigation").Immediate);
  EXPECT_FALSE(row("HideLevelBox").Immediate);
  // Without an open collection the header's row is left out.
  const std::vector<TOptionSpec> closed = OptionTable({&collection, &main, nullptr, &children});
  EXPECT_TRUE(std::none_of(closed.begin(), closed.end(), [](const TOptionSpec& r) { return r.Control == "FI"; }));
}

// A ticked switch turns off the other action on the same gesture and the same action on the other
// gesture. Translation on middle click thus clears transcription on middle click and translation
// on mouse move, while transcription on mouse move stays.
TEST(OptionsTable, MouseSwitchesAndLeechesExcludeEachOther) {
  const struct {
    const char* ticked;
    TMouseSwitches before, after;
  } cases[] = {
      {"TranslationOnMiddleClick", {true, true, true, true}, {true, false, false, true}},
      {"TranscriptionOnMiddleClick", {true, true, true, true}, {false, true, true, false}},
      {"TranslationOnMouseMove", {true, true, true, true}, {false, true, true, false}},
      {"TranscriptionOnMouseMove", {true, true, true, true}, {true, false, false, true}},
      {"TranslationOnMiddleClick", {false, true, true, true}, {false, true, true, true}},  // unticked: nothing
  };
  for (const auto& c : cases) {
    TMouseSwitches s = c.before;
    ApplyMouseExclusions(c.ticked, s);
    EXPECT_EQ(std::tie(s.TranslationOnMiddleClick, s.TranscriptionOnMiddleClick, s.TranslationOnMouseMove,
                       s.TranscriptionOnMouseMove),
              std::tie(c.after.TranslationOnMiddleClick, c.after.TranscriptionOnMiddleClick,
                       c.after.TranslationOnMouseMove, c.after.TranscriptionOnMouseMove))
        << c.ticked;
  }
  bool semi = true;
  LeechModeChosen(2, semi);
  EXPECT_FALSE(semi);
  int mode = 2;
  // Ticking the box only moves mode 2 back to 1; mode 0 below is left alone.
  SemiLeechesTicked(true, mode);
  EXPECT_EQ(mode, 1);
  mode = 0;
  SemiLeechesTicked(true, mode);
  EXPECT_EQ(mode, 0);
}

}  // namespace
