// The statistics window's figures after a day of timed repetitions, read against the element records
// they summarize, and the day's progress in the status bar across an unclean end of the program.
#include <cmath>

#include "collection/algorithm_services.h"
#include "components/naming.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "platform/ini.h"
#include "statistics_window_fixture.h"

namespace {

class StatisticsFiguresTest : public StatisticsWindowFixture {
 protected:
  void SetUp() override {
    StatisticsWindowFixture::SetUp();
    CollectionSettings.SkipDrill = true;
  }
  // Items memorized today with a first interval of one day.
  void Memorize(std::initializer_list<std::int32_t> items) {
    for (std::int32_t item : items) {
      core->GoToElement(item);
      ASSERT_TRUE(core->MemorizeCurrentElement(3));
    }
  }
  // The program closes the collection and opens it again days later.
  void ReopenAfter(int days) {
    core->CollectionClosed();
    db.CloseCollection();
    clock.now += days;
    std::string path = dir.File("Learn");
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    // As the main window does after an opening.
    window->RefreshStatistics();
  }
  // One outstanding item answered after seconds and graded.
  void Repeat(int seconds, int grade) {
    ASSERT_EQ(core->ElementMode, emQuestion);
    clock.ticks += std::uint64_t(seconds) * 1000;
    core->ShowAnswerClick();
    core->GradeClick(grade);
    core->NextRepetitionClick();
  }
};

std::string Fixed(int decimals, double x) {
  static const char* const patterns[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
  return FormatFloat(patterns[decimals], x);
}

// Every figure after three items repeated in 6, 10 and 20 seconds (one of them forgotten), against what
// the records, the times and the clock say.
TEST_F(StatisticsFiguresTest, EveryFigureAgreesWithTheRecordsAndTheTimes) {
  const std::int32_t a = AddItem(), b = AddItem(), c = AddItem();
  AddItem();                                 // stays pending
  AddElement(1, ElementType::Topic);         // stays pending
  const std::int32_t dismissed = AddItem();
  ASSERT_TRUE(db.DismissElement(dismissed));
  Memorize({a, b, c});
  ReopenAfter(1);
  // The memorizing counted, so that the count is kept rather than estimated at the first repetition.
  db.Header.TotalRepetitions = 3;

  core->StartLearning(lsOutstanding);
  Repeat(6, 4);
  Repeat(10, 2);
  Repeat(20, 5);
  // The pending item's question is on show now: it changes no figure until it is graded.
  window->RefreshStatistics();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // What the records say.
  int live = 0, items = 0, memorized = 0, memorizedItems = 0, lapses = 0;
  double burden = 0, repetitions = 0, interval = 0, last = 0, next = 0, afactor = 0;
  for (std::int32_t e = 1; e <= db.ElementCount(); ++e) {
    const TElementInfo r = Record(e);
    if (r.Status == ElementStatus::Deleted) continue;
    ++live;
    if (r.Type == ElementType::Item) ++items;
    if (r.Status != ElementStatus::Memorized) continue;
    ++memorized;
    ASSERT_EQ(r.Type, ElementType::Item);
    ++memorizedItems;
    burden += 1.0 / r.Interval;
    repetitions += r.Repetitions;
    interval += r.Interval;
    last += r.LastRepetition;
    next += r.LastRepetition + r.Interval;
    afactor += r.AFactor / 1000.0;
    lapses += r.Lapses;
    EXPECT_EQ(r.LastRepetition, db.Today()) << "element " << e << " was repeated today";
  }
  ASSERT_EQ(memorized, 3);
  const int pending = 2, today = db.Today();
  ASSERT_EQ(today, 2);
  const double seconds = (6 + 10 + 20) / 3.0;
  const double workload = seconds / 86400 * burden;

  const struct {
    const char* row;
    std::string expected;
  } rows[] = {
      {"First day", FormatDateTime("c", db.DayNumberToDate(1))},
      {"Period", DaysToDurationText(2)},
      {"Total", std::to_string(live) + " el."},
      {"Items+Topics", std::to_string(items) + "+" + std::to_string(live - items) + " el."},
      {"Memorized", "3 el. (" + Fixed(1, 3.0 / (3 + pending) * 100) + "%)"},
      {"Memorized items", "3 items (100%)"},
      {"Memorized topics", "0 t. (0%)"},
      {"Memorized/Day", Fixed(4, 3.0 / today) + " items/day"},
      {"Pending", "2 el."},
      {"Dismissed", std::to_string(live - pending - memorized) + " el."},
      {"Outstanding", "0+0 el."},
      {"Measured FI", "33.33% (33.3%)"},
      {"Burden", Fixed(3, burden) + "+0"},
      {"Workload", RepetitionTimeText(workload)},
      {"Avg time", Fixed(3, seconds) + " sec"},
      {"Total time", "36 sec."},
      {"Lapses", Fixed(3, lapses / 3.0) + " (1)"},
      {"Speed", Fixed(0, AnnualRatePerMinute(3, today, workload)) + " items/year/min"},
      {"Cost", Fixed(3, 36.0 / 86400 / 3 * 24 * 60) + " min/item"},
      {"Daily cost", Fixed(3, seconds * burden / 60 / (3.0 / today)) + " min/item"},
      {"Interval", DaysToDurationText(std::uint16_t(std::nearbyint(interval / 3)))},
      {"Repetitions", Fixed(3, repetitions / 3) + " reps"},
      {"Rep count", "6"},
      {"Last Rep", DayToDateText(today)},
      {"Next Rep", DayToDateText(std::int32_t(std::nearbyint(next / 3)))},
      {"A-Factor", Fixed(4, afactor / 3)},
  };
  for (const auto& r : rows) EXPECT_EQ(Row(r.row), r.expected) << r.row;
  EXPECT_EQ(neighbours.memorizedLabel, "3/5");
  EXPECT_EQ(neighbours.outstandingLabel, "(0+0)/3");
}

// The day's progress (how much of the day's outstanding work is done) is kept after every repetition:
// a program killed in the middle of the day shows the same progress when it starts again.
TEST_F(StatisticsFiguresTest, DaysProgressSurvivesAnUncleanEnd) {
  const std::int32_t a = AddItem(), b = AddItem(), c = AddItem();
  Memorize({a, b, c});
  ReopenAfter(1);
  ASSERT_EQ(neighbours.outstandingLabel, "(3+0)/3");

  core->StartLearning(lsOutstanding);
  // The counters reach the file at most once a minute: the second repetition comes a minute later.
  Repeat(5, 4);
  Repeat(61, 2);
  window->RefreshStatistics();
  ASSERT_EQ(neighbours.outstandingLabel, "(1+0)/3");
  ASSERT_EQ(db.DayRepetitions, 2);

  // What a kill leaves on the disk: the settings file as it is now, read by a reader of its own.
  {
    const TIniFile ini(db.Settings->FileName());
    EXPECT_EQ(ini.ReadInteger("Stats", "Day", 0), db.Today());
    EXPECT_EQ(ini.ReadInteger("Stats", "Max outstanding", 0), 3);
    EXPECT_EQ(ini.ReadInteger("Stats", "Repetitions", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Stats", "Lapses", 0), 1);
    EXPECT_GT(ini.ReadFloat("Stats", "RepTime", 0), 0);
  }
  // The next start reads them back.
  db.DayMaxOutstanding = 0;
  db.DayRepetitions = db.DayLapses = 0;
  db.ReadSettings();
  window->RefreshStatistics();
  EXPECT_EQ(neighbours.outstandingLabel, "(1+0)/3");
  EXPECT_EQ(db.DayRepetitions, 2);
  EXPECT_EQ(db.DayLapses, 1);

  // A day whose work is done is stored as a close stores it.
  Repeat(5, 4);
  TIniFile ini(db.Settings->FileName());
  EXPECT_EQ(ini.ReadInteger("Stats", "Max outstanding", -1), 0);
  EXPECT_EQ(db.DayMaxOutstanding, 3);
}

}  // namespace
