// Unit conversion of selected quantities, the speed note of a selected time and the web-search trim.
#include <gtest/gtest.h>

#include "foundation/text_tools.h"

namespace {

TEST(TextTools, UnitsConvertWithTheirFactorsAndSuffixes) {
  struct Case {
    int unit;
    const char* selected;
    const char* expected;
  };
  const Case cases[] = {
      {0, "10", "283.5 g"},
      {1, "2:8", "1.134 kg"},         // 0.907184 + 0.2268
      {1, "2", "0.907 kg"},           // no ounces
      {2, "1:0", "6.35 kg"},
      {3, " 12 ", "30.48 cm"},
      {4, "6:2", "1.88 m"},           // 1.8288 + 0.0508
      {4, ".5", "0.152 m"},           // a leading point gets its zero
      {6, "1,000", "1609 km"},        // thousands separators go
      {7, "10;", "18.5 km/h"},
      {14, "212", "100 C"},
      {14, "-40", "-40 C"},
      {15, "100", "9.29 sq m"},
      {16, "1", "2.589 sq km"},
      {18, "100", "74 kW"},
      {4, "6:x", "1.829 m"},          // an unreadable second number counts as 0
  };
  for (const Case& c : cases) {
    std::string result, error;
    EXPECT_TRUE(ConvertUnitText(c.unit, c.selected, result, error)) << c.selected << " " << error;
    EXPECT_EQ(result, c.expected) << c.unit << " " << c.selected;
  }
  std::string result, error;
  EXPECT_FALSE(ConvertUnitText(3, "twelve", result, error));
  EXPECT_EQ(error, "Wrong unit number\r\ntwelve");
  EXPECT_FALSE(ConvertUnitText(3, "", result, error));
  EXPECT_FALSE(ConvertUnitText(19, "1", result, error));
}

TEST(TextTools, SpeedNeedsATimeAndTrimsLeaveTheWords) {
  std::string note;
  ASSERT_TRUE(SpeedNote(0.5, 10, note));
  EXPECT_EQ(note, "   (20 km/h to cover 10 km in 0.5 hours)");
  EXPECT_FALSE(SpeedNote(0, 10, note)) << "no speed over no time";
  EXPECT_EQ(TrimSearchText(" -+ spaced repetition.; "), "spaced repetition");
  EXPECT_EQ(TrimSearchText(".,;"), "");
}

}  // namespace
