// Rules of new articles, task elements and video fragments, case by case.
#include <gtest/gtest.h>

#include "element_window/articles.h"
#include "foundation/messages.h"

namespace {

// The question depends on the current setting, so Yes confirms it and No reverses it: with
// filtering off, No to skipping turns it on. Any other answer listed here leaves the setting as it
// was.
TEST(Articles, OnlyYesOrNoDecidesHTMLFiltering) {
  EXPECT_EQ(FilterHTMLQuestion(true), "Apply HTML filter for easier processing?");
  EXPECT_EQ(FilterHTMLQuestion(false), "Skip HTML filtering to retain the orignal format?");
  const struct {
    bool on;
    int answer;
    bool after;
  } cases[] = {
      {true, mrYes, true},     {true, mrNo, false},     {false, mrYes, false},  {false, mrNo, true},
      {true, mrCancel, true},  {true, mrNone, true},    {false, mrCancel, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterHTMLAfterAnswer(c.on, c.answer), c.after) << c.on << " " << c.answer;
}

// Fields count from the right in steps of 60: 1:02:03 is 3600 + 120 + 3 = 3723. Outer spaces are
// ignored. One bad field spoils the whole text, so "1:x" gives 0 and not 60.
TEST(Articles, VideoPositions) {
  const struct {
    std::string text;
    double seconds;
  } cases[] = {{"1:02:03", 3723}, {" 2:30 ", 150}, {"45", 45}, {"0:00:00", 0}, {"abc", 0}, {"-5", 0}, {"", 0},
               {"1:x", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(VideoPositionSeconds(c.text), c.seconds) << c.text;
}

TEST(Articles, ThreeVideoFragments) {
  // The second range starts a second before the first one ends; such overlaps are kept, not
  // trimmed.
  const auto list = VideoFragmentsOfOptions(
      {{"Extract #1", "0:10 - 1:20"}, {"Extract #2", "1:19 - 2:30"}, {"Ending", "59:59 - 1:00:30"}});
  ASSERT_EQ(list.size(), 3u);
  const struct {
    const char* name;
    double start, stop;
    std::string text;
  } expected[] = {
      {"Extract #1", 10, 80, "{KorvantisYouTube:vid,00:10,01:20,00:00}"},
      {"Extract #2", 79, 150, "{KorvantisYouTube:vid,01:19,02:30,00:00}"},
      // From one hour up the position keeps its hours.
      {"Ending", 3599, 3630, "{KorvantisYouTube:vid,59:59,1:00:30,00:00}"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_DOUBLE_EQ(list[i].start, expected[i].start);
    EXPECT_DOUBLE_EQ(list[i].stop, expected[i].stop);
    EXPECT_EQ(VideoFragmentText("vid", list[i].start, list[i].stop), expected[i].text);
  }
  EXPECT_EQ(VideoFragmentTitle("Ending", "Rivers talk"), "Ending (from: Rivers talk)");
  EXPECT_DOUBLE_EQ(VideoFragmentPriority(50, 0), 28);
  EXPECT_DOUBLE_EQ(VideoFragmentPriority(50, 0.5), 35.5);
  // The list is cut at 255 fragments, and the rest are dropped.
  std::vector<std::pair<std::string, std::string>> many(300, {"x", "0 - 1"});
  EXPECT_EQ(VideoFragmentsOfOptions(many).size(), 255u);
}

// The current position is the first number passed but the last field of the markup. Here 5 becomes
// 00:05 at the end, after start 65 as 01:05 and stop 4000 as 1:06:40. Text without markup comes
// back unchanged.
TEST(Articles, PositionsReadBackIntoTheMarkup) {
  EXPECT_EQ(VideoTextWithPositions("Rivers talk {KorvantisYouTube:vid,0,1000:00}", 5, 65, 4000),
            "Rivers talk {KorvantisYouTube:vid,01:05,1:06:40,00:05}");
  EXPECT_EQ(VideoTextWithPositions("no markup here", 1, 2, 3), "no markup here");
}

}  // namespace
