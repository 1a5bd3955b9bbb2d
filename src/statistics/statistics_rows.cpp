// The statistics window's rows: names, hints and the value of each figure of the open collection.
#include "statistics/statistics_rows.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string_view>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "components/naming.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/queue.h"

namespace {

// Unit words after the figures.
const char* const kItems = " items";
// Each unit carries its leading space, so it can be appended straight to the figure.
const char* const kItemsPerDay = " items/day";
const char* const kSeconds = " sec";
const char* const kItemsPerYearPerMinute = " items/year/min";
const char* const kMinutesPerItem = " min/item";
const char* const kRepetitions = " reps";

// The names double as keys: StatisticsRowValue and the report compare against the same spellings,
// so a name changed only here would lose its value. The array must be filled completely, since an
// entry left out would hold a null name, which DefaultNames cannot turn into a string.
const std::array<TStatisticsRow, kStatisticsRows> kRows = {{
    {"Date", "Current date"},
    {"First day", "First day of the learning process"},
    {"Period", "Duration of the learning process from day one"},
    {"Total", "Number of elements in the collection"},
    {"Items+Topics", "Number of items plus the number of topics (and tasks) in the collection"},
    {"Memorized", "Number of elements in the learning process and their proportion among all elements"},
    {"Memorized items", "Number of memorized items and their proportion among memorized elements"},
    {"Memorized topics", "Number of memorized topics (and tasks) in the collection"},
    {"Memorized/Day", "Average number of items memorized per day of learning"},
    {"Pending", "Number of items that have not yet been memorized"},
    {"Dismissed", "Number of elements that will not enter the learning process"},
    {"Outstanding", "Items and topics scheduled for repetition (plus final drill if any)"},
    {"Retention", "Proportion of memorized material that is actually remembered"},
    {"Measured FI",
     "Proportion of items not remembered at repetitions (measured forgetting index) and today's forgetting index"},
    {"Average FI", "Average requested forgetting index for memorized items (and the default forgetting index)"},
    {"Burden", "Estimated average number of item and topic repetitions per day"},
    {"Burden +/-", "Today's change in the estimated average number of repetitions per day"},
    {"Workload", "Average time spent on responding to item questions per day"},
    {"Subset", "Number of memorized items, memorized topics, and pending elements in subset learning"},
    {"Alarm", "Time of the next alarm"},
    {"Time", "Time spent on answering questions and working with this collection today"},
    {"Avg time", "Average time spent on responding to a question"},
    {"Total time", "Total time spent on repetitions"},
    {"Lapses", "Average number of repetition failures per memorized item (and number of today's lapses)"},
    {"Speed", "Rough estimation of the acquisition rate in items per year per minute"},
    {"Cost", "Total time cost of memorizing a single item"},
    {"Daily cost", "Daily working time divided by the average number of new items memorized daily"},
    {"Interval", "Average current interval for memorized items"},
    {"Repetitions", "Average number of repetitions per memorized item"},
    {"Rep count", "Total number of repetitions made in the present collection"},
    {"Last Rep", "Average date of the last repetition for memorized items"},
    {"Next Rep", "Average date of the next repetition for memorized items"},
    {"Completion", "Date of expected memorizing the current material at the current speed"},
    {"A-Factor", "Average A-Factor among memorized items"},
}};

// Makes string copies, so the user's order can change while kRows keeps the default one.
std::array<std::string, kStatisticsRows> DefaultNames() {
  std::array<std::string, kStatisticsRows> names;
  for (int i = 0; i < kStatisticsRows; ++i) names[std::size_t(i)] = kRows[std::size_t(i)].Name;
  return names;
}

std::array<std::string, kStatisticsRows> rowNames = DefaultNames();

TStandInStatsWindowNeighbours standIn;
// Null means that standIn answers, so StatsWindowNeighbours has an object to return from the
// start.
IStatsWindowNeighbours* installed = nullptr;

std::string Fixed(int decimals, double x) { return FormatFixed(x, decimals); }

// A fixed text that reads as zero ("0.000", "-0.000") is shown as "0".
std::string FixedOrZero(int decimals, double x) {
  const std::string s = Fixed(decimals, x);
  // If a character other than minus, zero and point is left, a digit survived the rounding. With 3
  // decimals -0.0004 becomes "-0.000" and is shown as "0", while 0.0006 becomes "0.001" and stays.
  return s.find_first_not_of("-0.") == std::string::npos ? "0" : s;
}

// Clamps before narrowing to 16 bits, as the cast alone would wrap: 70000 days give 65535 instead
// of 4464, and -3 gives 0.
std::uint16_t DaysField(double days) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(checked::Round(days), 0, 65535));
}

// The figures of the header and the queues, each with the preview of the graded repetition.
struct TFigures {
  // Adds the preview changes once for all rows, so that rows sharing a figure agree. The sums are
  // copies taken now; h and p stay references into the database, so the object must not outlive
  // it.
  explicit TFigures(TDatabase& db) : h(db.Header), p(db.LastRepetitionFigures) {
    using namespace StatisticsPreview;
    memorized = double(h.Memorized) + p.Counts[Memorized];
    // A missing queue counts as empty, leaving just the preview's change.
    pending = double(db.PendingQueue ? db.PendingQueue->Count() : 0) + p.Counts[Pending];
    // The same preview count goes into both memorized totals, because Counts has no separate entry
    // for items.
    memorizedItems = double(h.MemorizedItems) + p.Counts[Memorized];
    measuredFI = h.MeasuredFI + p.Figures[ForgettingIndex];
    itemBurden = h.ItemBurden + p.Figures[ItemBurden];
    topicBurden = h.TopicBurden + p.Figures[TopicBurden];
    meanLapses = h.MeanLapses + p.Figures[Lapses];
    meanRepetitions = h.MeanRepetitions + p.Figures[MeanRepetitions];
    meanInterval = h.MeanInterval + p.Figures[MeanInterval];
    meanLastRepetition = h.MeanLastRepetition + p.Figures[MeanLastRepetition];
    meanAFactor = h.MeanAFactor + p.Figures[MeanAFactor];
    meanForgettingIndex = h.MeanForgettingIndex + p.Figures[MeanForgettingIndex];
    today = db.Today();
    // Item workload per day, in days.
    workload = h.AverageRepetitionTime / 3600 / 24 * itemBurden;
  }
  const DataRecord& h;
  const TLastRepetitionFigures& p;
  double memorized, pending, memorizedItems, measuredFI, itemBurden, topicBurden, meanLapses, today, workload;
  double meanRepetitions, meanInterval, meanLastRepetition, meanAFactor, meanForgettingIndex;
};

}  // namespace

const std::array<TStatisticsRow, kStatisticsRows>& StatisticsRowTable() { return kRows; }
// Hands out the live array, so a caller that reorders it also changes the order of the lines in
// the text report.
std::array<std::string, kStatisticsRows>& StatisticsRowNames() { return rowNames; }
void ResetStatisticsRowNames() { rowNames = DefaultNames(); }

// Searches kRows and not the user's order, so moving rows does not affect the hints.
std::string StatisticsRowHint(const std::string& name, const std::string& value) {
  if (name.empty()) return "Statistics window displays most important parameters of the learning process";
  for (const TStatisticsRow& row : kRows)
    if (name == row.Name) return std::string(row.Hint) + ": " + value;
  return name;
}

IStatsWindowNeighbours& StatsWindowNeighbours() { return installed ? *installed : standIn; }
// Stores the bare pointer without taking ownership: the object must stay alive until another one
// or null is set.
void SetStatsWindowNeighbours(IStatsWindowNeighbours* neighbours) { installed = neighbours; }

// These rows depend on the clock or the alarm, and StatisticsRowValue has no branch for them, so
// callers must get their text elsewhere.
bool IsTimeRow(const std::string& name) { return name == "Date" || name == "Alarm" || name == "Time"; }

std::string OutstandingCountText(TDatabase& db) {
  std::string text = "Error";
  try {
    using namespace StatisticsPreview;
    const auto& c = db.LastRepetitionFigures.Counts;
    // Widened to 64 bits before the preview's change is added, so the sum cannot overflow.
    const std::int64_t items = std::int64_t(db.OutstandingItems ? db.OutstandingItems->Count() : 0) + c[OutstandingItems];
    const std::int64_t topics =
        std::int64_t(db.OutstandingTopics ? db.OutstandingTopics->Count() : 0) + c[OutstandingTopics];
    const std::int64_t drill = std::int64_t(db.DrillQueue ? db.DrillQueue->Count() : 0) + c[Drill];
    text = std::to_string(items) + "+" + std::to_string(topics);
    // The third part appears only for a drill count above zero: 12 items and 3 topics read "12+3",
    // with 2 in the drill "12+3+2".
    if (drill > 0) text += "+" + std::to_string(drill);
  } catch (const std::exception& e) {
    // The failure may come after part of the text was built, so it is set again to keep a partial
    // count from being shown.
    text = "Error";
    ShowErrorWithException("Error updating the outstanding count", &e);
  }
  return text;
}

// Builds the text in stages, each replacing the one before: the dash, then the random set's
// counts, then the subset or branch pass. An exception therefore leaves the last finished stage to
// be returned.
std::string ShowSubsetLearning(TDatabase& db) {
  std::string text = "-";
  try {
    IStatsWindowNeighbours& n = StatsWindowNeighbours();
    std::int32_t current = 0, initial = 0;
    const bool random = n.RandomSetCounts(current, initial);
    // Seven elements left of twenty read "7/20 el.".
    if (random) text = std::to_string(current) + "/" + std::to_string(initial) + " el.";
    const int mode = LearningNeighbours().LearningMode();
    // Random learning (6) and the random test (7) show only their set.
    if (random && (mode == 6 || mode == 7)) return text;
    const TSubsetLearningFigures s = n.SubsetLearning();
    // An active pass takes over the text even when a random set was found; without one the random
    // counts or the dash remain.
    if (s.Active) {
      // The bare word stays as the text while the pass has no queues to count.
      text = s.Branch ? "Branch" : "Subset";
      if (s.HasQueues) {
        // The pass's own counts move only at the commit: a graded repetition shows ahead of it through
        // its preview changes.
        const auto& change = db.LastRepetitionFigures.Counts;
        // With 10 items left and a change of -1, 4 topics, 5 repeated and the title "Bio", the
        // text is "9+4+5 (Bio)". The repeated count is corrected by the change stored for pending
        // elements.
        text = std::to_string(s.ItemsLeft + change[StatisticsPreview::OutstandingItems]) + "+" +
               std::to_string(s.TopicsLeft + change[StatisticsPreview::OutstandingTopics]) + "+" +
               std::to_string(s.Repeated + change[StatisticsPreview::Pending]) + " (" + s.Title + ")";
      }
    }
  } catch (const std::exception&) {
    ShowError("Error displaying subset learning statistics");
  }
  return text;
}

// The first matching name returns its text. Rows reading f include the graded but uncommitted
// repetition, while those reading h directly show the committed header, so the choice between the
// two decides whether a row moves at once.
std::optional<std::string> StatisticsRowValue(TDatabase& db, const std::string& name) {
  // A view's comparison looks at the length first: the window asks for every row at each repetition.
  const std::string_view row = name;
  // Built before any name is compared, so even an unknown name costs a full set of sums.
  const TFigures f(db);
  const DataRecord& h = f.h;
  const auto el = [](double count) { return Fixed(0, count) + " el."; };
  if (row == "First day") return FormatDateTime("c", db.DayNumberToDate(1));
  if (row == "Period") return DaysToDurationText(DaysField(f.today));
  if (row == "Total") return std::to_string(h.Total) + " el.";
  if (row == "Items+Topics")
    return std::to_string(h.Items) + "+" + std::to_string(std::int64_t(h.Total) - h.Items) + " el.";
  if (row == "Memorized") {
    // The share is taken of memorized and pending together, leaving dismissed elements out: 150
    // memorized and 50 pending give "150 el. (75.0%)". Below one element the share is written as 0
    // to avoid dividing by zero.
    const double all = f.memorized + f.pending;
    return el(f.memorized) + " (" + (all < 1 ? std::string("0") : Fixed(1, f.memorized / all * 100)) + "%)";
  }
  if (row == "Memorized items") {
    std::string v = std::to_string(h.MemorizedItems) + kItems;
    // The share is left out when nothing is memorized, as there is nothing to divide by.
    if (h.Memorized >= 1) v += " (" + FormatFloat("0.#", double(h.MemorizedItems) / h.Memorized * 100) + "%)";
    return v;
  }
  if (row == "Memorized topics") {
    // Topics have no counter of their own here and are what remains of the memorized elements
    // after the items.
    const std::int64_t topics = std::int64_t(h.Memorized) - h.MemorizedItems;
    std::string v = std::to_string(topics) + " t.";
    if (h.Memorized >= 1) v += " (" + FormatFloat("0.#", double(topics) / h.Memorized * 100) + "%)";
    return v;
  }
  // 300 items over 120 days give 2.5000 items/day.
  if (row == "Memorized/Day") return Fixed(4, checked::Div(f.memorizedItems, f.today)) + kItemsPerDay;
  if (row == "Pending") return el(f.pending);
  // Derived as the rest: of 1000 elements with 200 pending and 700 memorized, 100 are dismissed.
  if (row == "Dismissed") return el(h.Total - f.pending - f.memorized);
  if (row == "Outstanding") return OutstandingCountText(db) + " el.";
  if (row == "Retention") return Fixed(2, ForgettingIndexToRetention(f.measuredFI)) + "%";
  if (row == "Measured FI") {
    std::string v = Fixed(2, f.measuredFI) + "% ";
    // The preview's flag is added so that the day's first graded repetition already brings up
    // today's index; on a day without repetitions the brackets are left out.
    const int today = db.DayRepetitions + f.p.Flags[StatisticsPreview::RepetitionFlag];
    if (today != 0) v += "(" + Fixed(1, TodaysMeasuredFI(db)) + "%)";
    return v;
  }
  if (row == "Average FI")
    return Fixed(2, f.meanForgettingIndex) + "% (" + std::to_string(h.DefaultForgettingIndex) + "%)";
  if (row == "Burden") return FixedOrZero(3, f.itemBurden) + "+" + FixedOrZero(3, f.topicBurden);
  if (row == "Burden +/-") {
    const std::string a = FixedOrZero(5, f.itemBurden - db.DayItemBurden);
    const std::string b = FixedOrZero(5, f.topicBurden - db.DayTopicBurden);
    // A negative second figure brings its own sign and needs no plus: 0.012 and -0.003 read
    // "0.01200-0.00300".
    const std::string v = b.find('-') != std::string::npos ? a + b : a + "+" + b;
    // This comparison relies on FixedOrZero, which turns changes too small for five decimals, and
    // a negative zero, into a plain "0".
    return v == "0+0" ? std::string("No change") : v;
  }
  if (row == "Workload") return RepetitionTimeText(f.workload);
  if (row == "Subset") return ShowSubsetLearning(db);
  if (row == "Avg time") return Fixed(3, h.AverageRepetitionTime) + kSeconds;
  if (row == "Total time") return h.TotalTime == 0 ? std::string("N/A") : RepetitionTimeText(h.TotalTime);
  if (row == "Lapses")
    return Fixed(3, f.meanLapses) + " (" +
           std::to_string(int(db.DayLapses) + f.p.Flags[StatisticsPreview::LapseFlag]) + ")";
  if (row == "Speed") {
    // Works from the committed item count, although the workload passed along includes the
    // preview.
    const double s = AnnualRatePerMinute(h.MemorizedItems, f.today, f.workload);
    return s >= 1 ? Fixed(0, s) + kItemsPerYearPerMinute : std::string("N/A");
  }
  if (row == "Cost") {
    // The total time is in days, so the result is multiplied by 24 and 60: half a day over 360
    // items gives 2.000 min/item. Without an item or any time there is no cost to show.
    if (f.memorizedItems >= 1 && h.TotalTime > 0)
      return Fixed(3, h.TotalTime / f.memorizedItems * 24 * 60) + kMinutesPerItem;
    return std::string("N/A");
  }
  if (row == "Daily cost") {
    // Must come before the divisions, because with no memorized items the daily number used as
    // divisor would be zero.
    if (f.memorizedItems < 1) return std::string("N/A");
    const double perDay = checked::Div(f.memorizedItems, f.today);
    // 6 seconds at a burden of 100 items make 10 minutes a day; at 4 new items a day that is 2.500
    // min/item.
    return Fixed(3, checked::Div(h.AverageRepetitionTime * f.itemBurden / 60, perDay)) + kMinutesPerItem;
  }
  if (row == "Interval") return DaysToDurationText(DaysField(f.meanInterval));
  if (row == "Repetitions") return Fixed(3, f.meanRepetitions) + kRepetitions;
  if (row == "Rep count") return FormatFloat("###,###,###,##0", h.TotalRepetitions);
  // A negative mean is raised to day 0 before it is turned into a date.
  if (row == "Last Rep")
    return DayToDateText(std::int32_t(std::max<std::int64_t>(checked::Round(f.meanLastRepetition), 0)));
  // Adds the two averages: a mean last repetition on day 200 and a mean interval of 30 give day
  // 230.
  if (row == "Next Rep")
    return DayToDateText(
        std::int32_t(std::max<std::int64_t>(checked::Round(f.meanLastRepetition + f.meanInterval), 0)));
  if (row == "Completion") {
    // A negative period stands for a goal that is not reached at the present speed, so it must be
    // caught before the test for less than a day.
    const double c = CompletionPeriod(db);
    if (c < 0) return std::string("never");
    if (c < 1) return std::string("today");
    // Rounding to a whole day removes the time of day: 100.3 plus 5.4 is 105.7 and becomes day
    // 106.
    return FormatDateTime("c", std::nearbyint(Now() + c));
  }
  if (row == "A-Factor") return Fixed(4, f.meanAFactor);
  // No value is different from an empty one: it tells the caller that the name is a clock row or
  // unknown.
  return std::nullopt;
}
