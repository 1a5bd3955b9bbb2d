/*
 * Checks the running learning statistics in the database header and the workload file against
 * values worked out independently. Most tests feed records to UpdateLearningParameters with +1 or
 * -1, then compare the header, the decoded workload and the messages caught by the sink. A
 * randomized run is compared with a full recount, and smaller tests pin single contributions,
 * refused updates, full counters and overflow. The remaining tests cover the measured forgetting
 * index, difficulty, completion period and branch burden, setting header fields, day counters or
 * scripted neighbours directly before the call.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_services.h"
#include "collection/element_operations.h"
#include "collection/learning_statistics.h"
#include "foundation/queue.h"
#include "learning_statistics_fixture.h"
#include "platform/ini.h"

namespace {

using LearningStatsTest = StatisticsTest;

// The header statistics recomputed from scratch over a set of memorized records.
struct TExpected {
  // Carries just the statistics that Recount fills; its other fields keep their defaults, so the
  // tests compare field by field and not the whole header.
  DataRecord header;
  std::map<int, std::pair<int, int>> workload;  // day -> items, others
};

// Builds each mean from a plain sum divided once at the end, unlike the header under test, which
// is updated record by record. Records must have at least one repetition, because the repetition
// cell is found by subtracting 1. With no records the means stay at their defaults, as the
// division is skipped.
TExpected Recount(const std::vector<TElementInfo>& records, std::uint8_t defaultFI) {
  TExpected x;
  DataRecord& h = x.header;
  double sums[6] = {};
  for (const TElementInfo& r : records) {
    const bool item = r.Type == ElementType::Item;
    ++h.Memorized;
    if (item) ++h.MemorizedItems;
    // An interval of 0 adds no burden, which also avoids dividing by zero. An interval of 4 adds
    // 0.25.
    if (r.Interval) (item ? h.ItemBurden : h.TopicBurden) += 1.0 / r.Interval;
    sums[0] += r.Repetitions;
    sums[1] += r.Interval;
    sums[2] += r.LastRepetition;
    // Topics and tasks add 0 lapses but still count in the divisor, so they pull the mean down.
    sums[3] += item ? r.Lapses : 0;
    sums[4] += item ? r.AFactor / 1000.0 : 3.0;
    // An item with forgetting index 0 has none of its own and takes the collection default; other
    // types count as 10.
    sums[5] += item ? (r.ForgettingIndex ? r.ForgettingIndex : defaultFI) : 10.0;
    const int a = AFactorCategory(int(r.Type), r.AFactor / 1000.0);
    ++(item ? h.ItemAFactorDistribution : h.TopicAFactorDistribution)[a - 1];
    ++(item ? h.ItemIntervalDistribution : h.TopicIntervalDistribution)[IntervalCategory(r.Interval) - 1];
    // Cell 19 gathers 20 and more repetitions: both 20 and 30 land there, while 3 lands in cell 2.
    ++(item ? h.ItemRepetitionDistribution : h.TopicRepetitionDistribution)[std::min<int>(r.Repetitions, 20) - 1];
    // Lapses start at 0, so the count is the index itself, and cell 14 gathers 14 and more.
    if (item) ++h.LapsesDistribution[std::min<int>(r.Lapses, 14)];
    // The element is due on its last repetition day plus its interval: day 5 with interval 10
    // falls on day 15.
    auto& day = x.workload[r.LastRepetition + r.Interval];
    ++(item ? day.first : day.second);
  }
  const double n = h.Memorized;
  if (n > 0) {
    h.MeanRepetitions = sums[0] / n;
    h.MeanInterval = sums[1] / n;
    h.MeanLastRepetition = sums[2] / n;
    h.MeanLapses = sums[3] / n;
    h.MeanAFactor = sums[4] / n;
    h.MeanForgettingIndex = sums[5] / n;
  }
  return x;
}

// Draws values that the statistics accept without a message: at least one repetition, an A-Factor
// above 1 and a last repetition on day 1 or later, so the due day is never 0. The upper bounds
// reach past the 20-repetition and 14-lapse caps, so the gathering cells are exercised too.
TElementInfo RandomRecord(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Item is listed twice, so about half of the records are items.
  const ElementType types[] = {ElementType::Item, ElementType::Item, ElementType::Topic, ElementType::Task};
  const ElementType type = types[pick(0, 3)];
  const bool item = type == ElementType::Item;
  return MemorizedRecord(type, pick(1, 30), item ? pick(0, 20) : 0, pick(0, 400), pick(1, 300),
                         item ? pick(1200, 10000) : pick(1010, 6500), item ? pick(0, 30) : 0);
}

TEST_F(LearningStatsTest, HeaderEqualsTheSumOverMemorizedElementsAfterAddChangeRemove) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 rng(20240310);
  std::vector<std::optional<TElementInfo>> pool(60);
  for (int step = 0; step < 2000; ++step) {
    auto& slot = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
    const int action = std::uniform_int_distribution<int>(0, 2)(rng);
    // An empty slot is filled whatever action was drawn. A filled one is emptied on action 0,
    // about one time in three, and otherwise replaced.
    if (!slot) {
      slot = RandomRecord(rng);
      UpdateLearningParameters(db, *slot, +1);
    } else if (action == 0) {
      // The removal must pass the very record that was added, since its values decide which cells
      // and sums are reduced.
      UpdateLearningParameters(db, *slot, -1);
      slot.reset();
    } else {
      // A change: the old record out, the new one in.
      UpdateLearningParameters(db, *slot, -1);
      slot = RandomRecord(rng);
      UpdateLearningParameters(db, *slot, +1);
    }
  }
  std::vector<TElementInfo> memorized;
  for (const auto& r : pool)
    if (r) memorized.push_back(*r);
  const TExpected x = Recount(memorized, db.Header.DefaultForgettingIndex);
  // A reference, so the checks after the final removals read the updated header and not a copy.
  const DataRecord& h = db.Header;
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(h.Memorized, x.header.Memorized);
  EXPECT_EQ(h.MemorizedItems, x.header.MemorizedItems);
  EXPECT_NEAR(h.ItemBurden, x.header.ItemBurden, 1e-9);
  EXPECT_NEAR(h.TopicBurden, x.header.TopicBurden, 1e-9);
  const std::pair<double, double> means[] = {{h.MeanRepetitions, x.header.MeanRepetitions},
                                             {h.MeanInterval, x.header.MeanInterval},
                                             {h.MeanLastRepetition, x.header.MeanLastRepetition},
                                             {h.MeanLapses, x.header.MeanLapses},
                                             {h.MeanAFactor, x.header.MeanAFactor},
                                             {h.MeanForgettingIndex, x.header.MeanForgettingIndex}};
  // The means are adjusted up to thousands of times and gather rounding error, so the tolerance is
  // relative, with 1e-6 as its floor for values below 1.
  for (const auto& [got, want] : means) EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want)));
  EXPECT_EQ(h.ItemAFactorDistribution, x.header.ItemAFactorDistribution);
  EXPECT_EQ(h.TopicAFactorDistribution, x.header.TopicAFactorDistribution);
  EXPECT_EQ(h.ItemIntervalDistribution, x.header.ItemIntervalDistribution);
  EXPECT_EQ(h.TopicIntervalDistribution, x.header.TopicIntervalDistribution);
  EXPECT_EQ(h.ItemRepetitionDistribution, x.header.ItemRepetitionDistribution);
  EXPECT_EQ(h.TopicRepetitionDistribution, x.header.TopicRepetitionDistribution);
  EXPECT_EQ(h.LapsesDistribution, x.header.LapsesDistribution);
  const auto workload = Workload();
  // Days run from 1, so day d is read at index d - 1. Days in the file on which nothing is due
  // must hold zeros, including those whose elements were removed again.
  for (std::size_t d = 1; d <= workload.size(); ++d) {
    const auto it = x.workload.find(int(d));
    const std::pair<int, int> want = it == x.workload.end() ? std::pair<int, int>{0, 0} : it->second;
    EXPECT_EQ(workload[d - 1].Items, want.first) << "day " << d;
    EXPECT_EQ(workload[d - 1].Others, want.second) << "day " << d;
  }

  // Removing every element empties everything; the means become exactly 0.
  for (const auto& r : memorized) UpdateLearningParameters(db, r, -1);
  EXPECT_EQ(h.Memorized, 0);
  EXPECT_EQ(h.MemorizedItems, 0);
  for (double mean : {h.MeanRepetitions, h.MeanInterval, h.MeanLastRepetition, h.MeanLapses, h.MeanAFactor,
                      h.MeanForgettingIndex})
    EXPECT_EQ(mean, 0);
  // Unlike the means, the burdens are allowed a small remainder, because adding and subtracting
  // fractions such as 1/3 need not cancel exactly.
  EXPECT_NEAR(h.ItemBurden, 0, 1e-9);
  EXPECT_NEAR(h.TopicBurden, 0, 1e-9);
  for (const auto& w : Workload()) EXPECT_EQ(w.Items + w.Others, 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(LearningStatsTest, AddingOneItemMovesEachStatisticByItsContribution) {
  // Interval 10 gives a burden of 1/10, and last repetition 5 makes the item due on day 15.
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Item, 3, 0, 10, 5, 2500), +1);
  const DataRecord& h = db.Header;
  EXPECT_EQ(h.Memorized, 1);
  EXPECT_EQ(h.MemorizedItems, 1);
  EXPECT_NEAR(h.ItemBurden, 0.1, 1e-12);
  EXPECT_EQ(h.TopicBurden, 0);
  EXPECT_EQ(h.MeanForgettingIndex, 10);  // the header's default for a record without its own
  EXPECT_EQ(h.MeanAFactor, 2.5);
  EXPECT_EQ(h.ItemAFactorDistribution[AFactorCategory(1, 2.5) - 1], 1);
  EXPECT_EQ(h.ItemIntervalDistribution[IntervalCategory(10) - 1], 1);
  EXPECT_EQ(h.ItemRepetitionDistribution[2], 1);
  EXPECT_EQ(h.LapsesDistribution[0], 1);
  const auto w = Workload();
  // The file starts empty and grows just far enough to hold day 15, the last of 15 records.
  ASSERT_EQ(w.size(), 15u);
  EXPECT_EQ(w[14].Items, 1);

  // A topic counts 3.0 and 10.0 towards the A-Factor and forgetting-index means and no lapses.
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Topic, 2, 7, 4, 1, 1800), +1);
  EXPECT_EQ(h.MeanAFactor, (2.5 + 3.0) / 2);
  EXPECT_EQ(h.MeanForgettingIndex, 10);
  EXPECT_EQ(h.MeanLapses, 0);
  EXPECT_NEAR(h.TopicBurden, 0.25, 1e-12);
  EXPECT_EQ(Workload()[4].Others, 1);
}

TEST_F(LearningStatsTest, NonMemorizedRecordsAndRepairRemovalsChangeNothing) {
  // Differs from a countable item in its status alone, so the status must be what keeps it out.
  TElementInfo pending = MemorizedRecord(ElementType::Item, 3, 0, 10, 5, 2500);
  pending.Status = ElementStatus::Pending;
  UpdateLearningParameters(db, pending, +1);
  // Compares the whole header with that of a newly made database, so a change in any compared
  // field would show.
  EXPECT_EQ(db.Header, [&] { TDatabase fresh; fresh.NewDataRecord(); return fresh.Header; }());

  const TElementInfo item = MemorizedRecord(ElementType::Item, 3, 0, 10, 5, 2500);
  UpdateLearningParameters(db, item, +1);
  const DataRecord before = db.Header;
  const auto workloadBefore = FileBytes(WorkloadPath());
  // The flag is a global that the fixture clears again in TearDown.
  RepairInProgress = true;
  UpdateLearningParameters(db, item, -1);
  EXPECT_EQ(db.Header, before);
  // The repair's additions count, but leave the workload file alone.
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Item, 1, 0, 30, 5, 2500), +1);
  EXPECT_EQ(db.Header.Memorized, 2);
  EXPECT_EQ(FileBytes(WorkloadPath()), workloadBefore);
}

TEST_F(LearningStatsTest, RefusedRemovalsReportAndLeaveEmptyCellsAtZero) {
  // The totals claim one item while the distributions and the workload file are empty, so the
  // removal finds nothing to take from the cells.
  db.Header.Memorized = 1;
  db.Header.MemorizedItems = 1;
  db.Header.ItemBurden = 0.1;
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Item, 3, 0, 10, 3, 2500), -1);
  // One refusal does not stop the next step: five messages arrive in the order of the updates.
  // A-Factor 2.5 falls in category 5, and the due day is 3 + 10 = 13.
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Wrong A-Factor distribution in category #5",
                                                    "Wrong interval distribution",
                                                    "Wrong repetition distribution for category #3",
                                                    "Wrong lapses distribution",
                                                    "Cannot upldate workload statistics for day 13"}));
  EXPECT_EQ(db.Header.ItemAFactorDistribution, decltype(db.Header.ItemAFactorDistribution){});
  EXPECT_EQ(db.Header.LapsesDistribution, decltype(db.Header.LapsesDistribution){});
  // The totals are still reduced although the cells refused, and the burden ends at 0.1 - 1/10 =
  // 0.
  EXPECT_EQ(db.Header.Memorized, 0);
  EXPECT_EQ(db.Header.ItemBurden, 0);
}

TEST_F(LearningStatsTest, FaultyRecordsAreReportedNotCounted) {
  struct Case {
    TElementInfo record;
    std::vector<std::string> messages;
  } cases[] = {
      {MemorizedRecord(ElementType::Item, 3, 0, 10, 3, 900), {"Wrong AFactor in UpdateAFActorDistribution: 0.900"}},
      {MemorizedRecord(ElementType::Topic, 0, 0, 10, 3, 1500), {"Error updating repetition distribution"}},
      // Day 0 has no workload record.
      {MemorizedRecord(ElementType::Item, 1, 0, 0, 0, 2500), {"Cannot upldate workload statistics for day 0"}},
  };
  // The header is not reset between the cases, so the checks after the loop see the combined
  // result of all three.
  for (const Case& c : cases) {
    sink.Clear();
    UpdateLearningParameters(db, c.record, +1);
    // The exact match also shows that the fault stays with one statistic and the others are
    // updated without a message.
    EXPECT_EQ(sink.Texts(), c.messages);
  }
  EXPECT_EQ(db.Header.ItemAFactorDistribution[AFactorCategory(1, 2.5) - 1], 1);  // only the last case's
  EXPECT_EQ(db.Header.TopicRepetitionDistribution, decltype(db.Header.TopicRepetitionDistribution){});
  // The first two cases are both due on day 3 + 10 = 13, which sets the length of the file.
  EXPECT_EQ(Workload().size(), 13u);  // nothing written for day 0
}

// A full cell keeps its count (only the A-Factor distribution says so), and a removal from an empty cell
// is refused and reported even where the distribution counts fewer elements than are memorized.
TEST_F(LearningStatsTest, FullCellsKeepTheirCountAndEmptyCellsRefuseRemovals) {
  using TCells = std::vector<std::uint16_t>;
  struct Case {
    const char* distribution;
    // Returns a copy of the whole distribution, so a snapshot taken before the update is not
    // altered by it.
    std::function<TCells(DataRecord&)> cells;
    std::function<std::uint16_t&(DataRecord&)> cell;  // the record's cell
    std::vector<std::string> fullMessages;
    std::string emptyMessage;
  };
  // Due on day 13 with no lapses, three repetitions and A-Factor 2.5; these values pick the cell
  // in each case below.
  const TElementInfo record = MemorizedRecord(ElementType::Item, 3, 0, 10, 3, 2500);
  const int aFactorCategory = AFactorCategory(1, 2.5);
  auto all = [](auto& a) { return TCells(a.begin(), a.end()); };
  const Case cases[] = {
      {"A-Factor", [&](DataRecord& h) { return all(h.ItemAFactorDistribution); },
       [&](DataRecord& h) -> std::uint16_t& { return h.ItemAFactorDistribution[aFactorCategory - 1]; },
       {"Cannot update A-Factor distribution"},
       "Wrong A-Factor distribution in category #" + std::to_string(aFactorCategory)},
      {"interval", [&](DataRecord& h) { return all(h.ItemIntervalDistribution); },
       [](DataRecord& h) -> std::uint16_t& { return h.ItemIntervalDistribution[IntervalCategory(10) - 1]; }, {},
       "Wrong interval distribution"},
      {"repetition", [&](DataRecord& h) { return all(h.ItemRepetitionDistribution); },
       [](DataRecord& h) -> std::uint16_t& { return h.ItemRepetitionDistribution[3 - 1]; }, {},
       "Wrong repetition distribution for category #3"},
      {"lapses", [&](DataRecord& h) { return all(h.LapsesDistribution); },
       [](DataRecord& h) -> std::uint16_t& { return h.LapsesDistribution[0]; }, {}, "Wrong lapses distribution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distribution);
    db.NewDataRecord();  // every case starts from an empty header
    // Every other cell holds a few counts, the record's cell is full.
    for (std::uint16_t* p : {&db.Header.ItemAFactorDistribution[0], &db.Header.ItemIntervalDistribution[0],
                             &db.Header.ItemRepetitionDistribution[0], &db.Header.LapsesDistribution[1]})
      *p = 7;
    // This is the largest 16-bit count; one more would wrap to 0 and lose the whole cell.
    c.cell(db.Header) = 65535;
    const TCells before = c.cells(db.Header);
    sink.Clear();
    UpdateLearningParameters(db, record, +1);
    EXPECT_EQ(sink.Texts(), c.fullMessages);
    EXPECT_EQ(c.cells(db.Header), before);
    // A full cell does not keep the element from being counted as memorized.
    EXPECT_EQ(db.Header.Memorized, 1);

    // The record's cell emptied while many elements are memorized: the removal is refused all the same.
    c.cell(db.Header) = 0;
    // With a million memorized elements the total gives no reason to refuse, so the refusal must
    // come from the cell itself.
    db.Header.Memorized = db.Header.MemorizedItems = 1000000;
    const TCells emptied = c.cells(db.Header);
    sink.Clear();
    UpdateLearningParameters(db, record, -1);
    const auto texts = sink.Texts();
    // Looks for the message among the texts, so reports from other statistics do not fail the
    // case.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.emptyMessage), texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_EQ(c.cells(db.Header), emptied);
  }
}

TEST_F(LearningStatsTest, CountThatWouldOverflowFailsWithoutTouchingTheHeader) {
  // One more element would pass the 32-bit limit, so the addition has to fail before any header
  // field changes.
  db.Header.Memorized = std::numeric_limits<std::int32_t>::max();
  const DataRecord before = db.Header;
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Item, 3, 0, 10, 3, 2500), +1);
  ASSERT_EQ(sink.shown.size(), 1u);
  // Finding the text at position 0 makes this a prefix test; what follows the line break is left
  // open.
  EXPECT_EQ(sink.Last().rfind("Error updating learning parameters\r\n", 0), 0u) << sink.Last();
  EXPECT_EQ(db.Header, before);
  // The workload file must stay empty too, so a failed count leaves no trace on disk.
  EXPECT_TRUE(Workload().empty());
}

TEST_F(LearningStatsTest, BurdenAndLapsesChanges) {
  // The change is the new reciprocal minus the old one, with interval 0 counting as no burden.
  // From 2 to 4 it is 0.25 - 0.5 = -0.25.
  EXPECT_EQ(BurdenChange(0, 4), 0.25);
  EXPECT_EQ(BurdenChange(4, 0), -0.25);
  EXPECT_EQ(BurdenChange(2, 4), -0.25);
  EXPECT_EQ(BurdenChange(0, 0), 0);
  EXPECT_EQ(LapsesChange(db, 1, 3), 0);  // nothing memorized
  db.Header.Memorized = 4;
  // The change in the mean is the added lapses over the memorized count: (3 - 1) / 4 = 0.5.
  EXPECT_EQ(LapsesChange(db, 1, 3), 0.5);
}

TEST_F(LearningStatsTest, MeasuredForgettingIndexChange) {
  db.Header.MeasuredFI = 10;
  db.Header.MeasuredFICount = 9;
  // A failure counts as 100 and a success as 0. With nine results averaging 10, a failure gives
  // (90 + 100) / 10 = 19, a change of 9, and a success gives 90 / 10 = 9, a change of -1.
  EXPECT_NEAR(ForgettingIndexChange(db, false), 9, 1e-12);
  EXPECT_NEAR(ForgettingIndexChange(db, true), -1, 1e-12);
  db.Header.MeasuredFI = 0;
  db.Header.MeasuredFICount = 0;
  // With no earlier results the first failure sets the mean to 100 by itself.
  EXPECT_EQ(ForgettingIndexChange(db, false), 100);
}

TEST_F(LearningStatsTest, UpdateMeasuredForgettingIndexByPriorityCategory) {
  struct Case {
    double percent;
    int category;
  } categories[] = {{0, 1}, {0.00005, 1}, {1, 6}, {50, 17}, {100, 20}};
  for (const auto& c : categories) EXPECT_EQ(stats.PriorityCategory(c.percent), c.category) << c.percent;

  // Priority 50 is category 17, so this element's results go to PriorityFI[16].
  stats.priorities[7] = 50;
  db.Header.MeasuredFI = 10;
  db.Header.MeasuredFICount = 59999;
  db.Header.PriorityFI[16] = {60000, 3000};
  // The change is taken from the last repetition's figures: 9 raises the mean from 10 to 19 and,
  // being positive, counts as a failure.
  db.LastRepetitionFigures.Figures[RepetitionFigure::ForgettingIndex] = 9;
  UpdateMeasuredForgettingIndex(db, 7);
  EXPECT_EQ(db.Header.MeasuredFI, 19);
  EXPECT_EQ(db.Header.MeasuredFICount, 60000);
  // Halving 60000 and 3000 gives 30000 and 1500; the failure then adds 1 to the count and 100 to
  // the sum.
  EXPECT_EQ(db.Header.PriorityFI[16], (TPriorityFI{30001, 1600}));  // halved, then the failure counted

  // The count stops at 60000; a success adds 0 to the category's sum.
  db.LastRepetitionFigures.Figures[RepetitionFigure::ForgettingIndex] = -1;
  UpdateMeasuredForgettingIndex(db, 7);
  EXPECT_EQ(db.Header.MeasuredFICount, 60000);
  EXPECT_EQ(db.Header.PriorityFI[16], (TPriorityFI{30002, 1600}));

  // Outside standard, subset and review learning nothing moves.
  const DataRecord before = db.Header;
  // The calls above ran in mode 1, the scripted default.
  for (int mode : {0, 2, 5, 6, 7, 8}) {
    stats.mode = mode;
    UpdateMeasuredForgettingIndex(db, 7);
  }
  EXPECT_EQ(db.Header, before);
  EXPECT_TRUE(sink.shown.empty());
}

// The day's counters as learning leaves them, not as the settings file last got them (at most once a
// minute): two quick repetitions, the second a lapse, count both.
TEST_F(LearningStatsTest, TodaysMeasuredForgettingIndexFromTheDayCounters) {
  db.Settings = std::make_unique<TIniFile>(dir.File("collection.ini"));
  db.Header.MeasuredFI = 10;
  // Without repetitions today the result is the long-term value unchanged.
  EXPECT_EQ(ComputeTodaysMeasuredFI(db, true), 10);  // no repetitions today

  db.Settings->WriteInteger("Stats", "Day", db.Today());
  // These stored figures would give 0 lapses in 1 repetition, so a reading from the settings would
  // show up as a wrong result.
  db.Settings->WriteInteger("Stats", "Repetitions", 1);
  db.Settings->WriteInteger("Stats", "Lapses", 0);
  db.DayRepetitions = 8;
  db.DayLapses = 1;
  // The flags add the repetition in hand to the day's counters: 8 + 1 repetitions and 1 + 1
  // lapses, hence 2 of 9.
  db.LastRepetitionFigures.Flags[RepetitionFigure::RepetitionFlag] = 1;
  db.LastRepetitionFigures.Flags[RepetitionFigure::LapseFlag] = 1;
  const double x = 2.0 / 9 * 100;
  EXPECT_DOUBLE_EQ(TodaysMeasuredFI(db), x);
  // The long-term value weighs as much as 10 repetitions, so today's 9 shift it only in part: (100
  // + 200) / 19, about 15.79.
  EXPECT_DOUBLE_EQ(ComputeTodaysMeasuredFI(db, true), (10 * 10 + 9 * x) / 19);
}

TEST_F(LearningStatsTest, Difficulty) {
  TDifficultyTerms terms;
  // At these values four of the five terms are zero, which leaves the first-grade term alone.
  TElementInfo r = MemorizedRecord(ElementType::Item, 20, 0, 3000, 1, 10000);
  r.FirstGrade = 5;
  // The sum is divided by 28, the total of the weights 1, 6, 8, 8 and 5 written out in the next
  // case.
  EXPECT_DOUBLE_EQ(ComputeDifficulty(r, terms), 0.25 / 28);
  EXPECT_EQ(terms, (TDifficultyTerms{0.25, 0, 0, 0, 0}));

  r = MemorizedRecord(ElementType::Item, 0, 2, 0, 1, 3000);
  r.FirstGrade = 8;  // none yet: taken as 3
  // Grade 3 gives 0.5 for the first term, and A-Factor 3.0 gives (10 - 3) / (17 - 3) = 7/14 for
  // the last. The weighted sum is about 14.57, so the difficulty is about 0.52.
  const double want = (1 * 0.5 + 6 * (20.0 / 35) + 8 * 0.5 + 8 * (3000.0 / 5800) + 5 * (7.0 / 14)) / 28;
  EXPECT_DOUBLE_EQ(ElementDifficulty(r), want);

  // A-Factors of 10 and above give a zero term (17.0 would divide by zero).
  r.AFactor = 17000;
  EXPECT_TRUE(std::isfinite(ComputeDifficulty(r, terms)));
  EXPECT_EQ(terms[4], 0);

  r.Status = ElementStatus::Pending;
  // An element that is not memorized gets a fixed 0.9, and the terms left by the previous call are
  // cleared.
  EXPECT_EQ(ComputeDifficulty(r, terms), 0.9);
  EXPECT_EQ(terms, TDifficultyTerms{});
}

TEST_F(LearningStatsTest, CompletionPeriod) {
  SetToday(10);
  // Without a pending queue there is nothing to complete, so the period is 0.
  EXPECT_EQ(CompletionPeriod(db), 0);
  db.PendingQueue = std::make_unique<TQueue>();
  db.PendingQueue->Add(5, true);
  db.PendingQueue->Add(6, true);
  // Two elements wait but no item has been learned, so there is no pace to divide by and -1 is
  // returned.
  EXPECT_EQ(CompletionPeriod(db), -1);
  db.Header.MemorizedItems = 4;
  // The item memorized in the current repetition is added to the header's 4. Five items in 10 days
  // is 0.5 a day, so the two pending elements need 4 days.
  db.LastRepetitionFigures.Counts[RepetitionFigure::MemorizedCount] = 1;
  EXPECT_DOUBLE_EQ(CompletionPeriod(db), 2 / 0.5);
}

TEST_F(LearningStatsTest, BranchBurdenSumsMemorizedElementsOfTheBranch) {
  // 1 root; 2 under 1; 3, 4 under 2; 5 under 1.
  const std::string kno = MakeCollection("Tree", {0, 0, 1, 2, 2, 1});
  TDatabase tree;
  ASSERT_TRUE(Open(tree, kno));
  sink.Clear();
  // Element n is stored at index n - 1, so records[1] belongs to element 2.
  std::vector<TElementInfo> records(5);
  records[1] = MemorizedRecord(ElementType::Topic, 1, 0, 4, 1, 2000);
  records[2] = MemorizedRecord(ElementType::Item, 1, 0, 2, 1, 2500);
  records[3] = MemorizedRecord(ElementType::Item, 1, 0, 8, 1, 2500);
  // Dismissed elements have no burden, so the 1/8 of element 4 must be missing from the sum.
  records[3].Status = ElementStatus::Dismissed;
  // Element 5 lies outside the branch of 2, and its 0.1 must not appear.
  records[4] = MemorizedRecord(ElementType::Item, 1, 0, 10, 1, 2500);
  WriteElements(tree.BasePath + "/info/elinfo.dat", records);
  SubsetOperation.Statistics.ItemBurden = 7;  // left by an earlier statistics run
  SubsetOperation.Processed = 40;
  // The leftover 7 and 40 in the shared SubsetOperation record have to be cleared by the call, or
  // they would be added to its totals.
  EXPECT_DOUBLE_EQ(ComputeBranchBurden(tree, 2), 0.25 + 0.5);
  // Summed by the statistics step of the subset operations, in their record: the branch's three
  // elements visited, the item's and the topic's burden apart.
  EXPECT_EQ(SubsetOperation.Processed, 3);
  EXPECT_DOUBLE_EQ(SubsetOperation.Statistics.ItemBurden, 0.5);
  EXPECT_DOUBLE_EQ(SubsetOperation.Statistics.TopicBurden, 0.25);
  // The dismissed item is counted here although it adds nothing to the burden.
  EXPECT_EQ(SubsetOperation.Statistics.Items, 2);
  EXPECT_EQ(SubsetOperation.Statistics.Topics, 1);
  tree.Header.ItemBurden = 3;
  tree.Header.TopicBurden = 1.5;
  // For the root the header totals are used and not the records: 3 + 1.5 = 4.5, whereas the
  // memorized records would add up to 0.85.
  EXPECT_EQ(ComputeBranchBurden(tree, 1), 4.5);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace
