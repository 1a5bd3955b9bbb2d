// Figures derived from the learning statistics: the measured forgetting index, difficulty, the completion
// period of the pending queue, the burden of a branch and the leech test.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/subset_operations.h"
#include "collection/history.h"
#include "collection/learning_statistics.h"
#include "collection/learning_statistics_neighbours.h"
#include "collection/retention.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/ini.h"

namespace {

double Real48Field(double x) { return checked::Real48Value(checked::Finite(x)); }

TDefaultStatisticsNeighbours standIn;
// Not owned: the installed object must live as long as it stays installed.
IStatisticsNeighbours* installed = nullptr;

}  // namespace

IStatisticsNeighbours& StatisticsNeighbours() { return installed ? *installed : standIn; }
// Null brings the default implementation back.
void SetStatisticsNeighbours(IStatisticsNeighbours* neighbours) { installed = neighbours; }

// The fourth root gives low percentages more categories than an even split would: 1% gives 20 *
// 0.316 = 6.3, so category 6, while 100% gives 20.
int TDefaultStatisticsNeighbours::PriorityCategory(double percent) {
  // Also catches zero and negative values; pow of a negative base with this exponent would give
  // NaN, which clamp does not bring into range.
  if (percent < 0.0001) return 1;
  const double category = std::nearbyint(20 * std::pow(percent / 100, 0.25));
  return static_cast<int>(std::clamp(category, 1.0, 20.0));
}

std::string TDefaultStatisticsNeighbours::DisplayTitle(std::int32_t element) {
  return CollectionNeighbours().ElementCaption(element);
}

void TDefaultStatisticsNeighbours::GetRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention,
                                                     int& graded, int& total) {
  ::GetRetentionOfDay(db, back, day, retention, graded, total);
}

std::int32_t TDefaultStatisticsNeighbours::GetNewItemsOfDay(TDatabase& db, std::int32_t day) {
  return ::GetNewItemsOfDay(db, day);
}

void TDefaultStatisticsNeighbours::OpenRepetitionHistory(TDatabase& db, bool& opened) {
  ::OpenRepetitionHistory(db, opened);
}

void TDefaultStatisticsNeighbours::CloseRepetitionHistory(bool opened) { ::CloseRepetitionHistory(opened); }

std::vector<THistoryDay> TDefaultStatisticsNeighbours::ElementHistory(TDatabase& db, std::int32_t element) {
  TElementHistory history;
  std::int32_t link = 0;
  // The call takes link as an argument, but its value is not used afterwards; only the history is
  // copied into the plain day records.
  UpdateErroneousHistory(db, element, !db.IsItem(element), history, link);
  std::vector<THistoryDay> days;
  days.reserve(history.size());
  for (const THistoryRecord& r : history)
    days.push_back({static_cast<std::int32_t>(r.Element), r.Day, r.Interval});
  return days;
}

double TodaysStatsValue(TDatabase& db, const char* key) {
  // The day's counters as they stand now: the settings file gets them at most once a minute, so the last
  // repetitions would be missing from a figure read back from it.
  const std::string_view name(key);
  // The three named counters come from memory and need neither the settings file nor the day test
  // below.
  if (name == "Repetitions") return db.DayRepetitions;
  if (name == "Lapses") return db.DayLapses;
  if (name == "RepTime") return db.DayRepTime;
  if (!db.Settings) return 0;
  const TIniFile::TOwnValuesScope own(*db.Settings);
  // The "Stats" day counters belong to the day written beside them; another day starts them at 0.
  if (db.Settings->ReadInteger("Stats", "Day", 0) != db.Today()) return 0;
  return db.Settings->ReadFloat("Stats", key, 0);
}

// ---- measured forgetting index ----

double ForgettingIndexChange(const TDatabase& db, bool passed) {
  try {
    const double m = db.Header.MeasuredFI;
    const double n = db.Header.MeasuredFICount;
    // Turns the percentage back into a number of failures, adds this grade and returns only the
    // difference. With an index of 10 over 99 grades, a failure gives (9.9 + 1) * 100 / 100 =
    // 10.9, a change of +0.9; a pass gives 9.9, a change of -0.1. With no grades yet the divisor
    // is 1, so the first grade decides alone.
    return checked::Finite(checked::Div(((m / 100) * n + (passed ? 0 : 1)) * 100, n + 1) - m);
  } catch (const std::exception&) {
    ShowError("Error computing change of the forgetting index");
    return 0;
  }
}

// Applies the change kept in LastRepetitionFigures instead of computing it again. Both the overall
// index and the priority category move on a copy, so an exception leaves the header as it was.
void UpdateMeasuredForgettingIndex(TDatabase& db, std::int32_t element) {
  try {
    const int mode = StatisticsNeighbours().LearningMode();
    if (mode != 1 && mode != 3 && mode != 4) return;
    DataRecord h = db.Header;
    const double change = db.LastRepetitionFigures.Figures[RepetitionFigure::ForgettingIndex];
    h.MeasuredFI = Real48Field(h.MeasuredFI + change);
    // The count stops at 60000, within 16 bits. From then on ForgettingIndexChange gives each new
    // grade the same weight, 1 / 60001.
    if (h.MeasuredFICount < 60000) ++h.MeasuredFICount;
    const int c = StatisticsNeighbours().PriorityCategory(StatisticsNeighbours().GetPriority(element));
    // The category comes from a replaceable implementation, so it is checked before it becomes an
    // index.
    if (c < 1 || c > 20) checked::RangeError();
    TPriorityFI& category = h.PriorityFI[std::size_t(c - 1)];
    // Halving both keeps their ratio and makes room in the counter: 600000 over 60000 becomes
    // 300000 over 30000, still 10. Later grades then weigh more than the halved ones.
    if (category.Count >= 60000) {
      category.Sum = Real48Field(category.Sum / 2);
      category.Count = static_cast<std::uint16_t>(category.Count / 2);
    }
    // Adds 100 or 0 per grade, so Sum / Count reads as a percentage.
    category.Sum = Real48Field(category.Sum + (change > 0 ? 100 : 0));
    category.Count = checked::Field<std::uint16_t>(category.Count + 1);
    db.Header = h;
  } catch (const std::exception&) {
    ShowError("Error updating forgetting index");
  }
}

void ResetMeasuredForgettingIndex(TDatabase& db) {
  db.Header.MeasuredFI = 0;
  // With the count at 0 the old index carries no weight in the next ForgettingIndexChange.
  db.Header.MeasuredFICount = 0;
}

double ComputeTodaysMeasuredFI(TDatabase& db, bool smoothed) {
  double result = 0;
  try {
    const auto& figures = db.LastRepetitionFigures;
    // The flags add a grade that the element window has not committed yet, so the figure already
    // includes it.
    const double n = TodaysStatsValue(db, "Repetitions") + figures.Flags[RepetitionFigure::RepetitionFlag];
    // Without a repetition today there is no ratio to form, and the overall index stands in.
    if (n == 0) return result = db.Header.MeasuredFI;
    const double lapses = TodaysStatsValue(db, "Lapses") + figures.Flags[RepetitionFigure::LapseFlag];
    const double x = checked::Div(lapses, n) * 100;
    result = x;
    // The overall index counts as ten extra repetitions, which steadies the figure early in the
    // day. With an index of 10 and 2 lapses in 5 repetitions, x is 40 and the result (100 + 200) /
    // 15 = 20.
    if (smoothed) result = checked::Div(db.Header.MeasuredFI * 10 + n * x, n + 10);
  } catch (const std::exception&) {
    ShowError("Error computing today's measured forgetting index");
  }
  return result;
}

double TodaysMeasuredFI(TDatabase& db) { return ComputeTodaysMeasuredFI(db, false); }

void ResetAverageRepetitionTime(TDatabase& db) {
  db.Header.AverageRepetitionTime = 5.0;
  db.Header.TimedRepetitions = 0;
}

// ---- difficulty ----

double ComputeDifficulty(const TElementInfo& r, TDifficultyTerms& terms) {
  // Cleared before the early return, so the caller gets zeros and not leftover values for a record
  // that is not memorized.
  terms.fill(0);
  if (r.Status != ElementStatus::Memorized) return 0.9;
  // A first grade above 5 is outside the scale and counts as 3.
  const double g = r.FirstGrade > 5 ? 3 : r.FirstGrade;
  // Each term is x / (x + k) with x at least 0, so every term stays within 0..1 (an A-Factor above 10
  // would otherwise give a negative term, and 17.0 a division by zero).
  const auto term = [](double x, double k) {
    x = std::max(x, 0.0);
    return x / (x + k);
  };
  terms[0] = term(6 - g, 3);
  terms[1] = term(20.0 - r.Repetitions, 15);
  terms[2] = term(r.Lapses, 2);
  // k is the distance at which a term reaches one half: an interval of 200 gives 2800 / 5600 =
  // 0.5. Intervals of 3000 and more give 0.
  terms[3] = term(3000.0 - r.Interval, 2800);
  terms[4] = term(10 - r.AFactor / 1000.0, 7);
  // The weights add up to 28, so the weighted mean stays within 0..1 like its terms.
  return (terms[0] * 1 + terms[1] * 6 + terms[2] * 8 + terms[3] * 8 + terms[4] * 5) / 28;
}

double ElementDifficulty(const TElementInfo& record) {
  TDifficultyTerms terms;
  return ComputeDifficulty(record, terms);
}

// ---- completion period, branch burden, leech ----

double CompletionPeriod(TDatabase& db) {
  try {
    const double memorized =
        double(db.Header.MemorizedItems) + db.LastRepetitionFigures.Counts[RepetitionFigure::MemorizedCount];
    // Average number of items memorized per day, with today's day number as the divisor: 500 items
    // on day 100 give 5 a day, and 50 pending elements then take 10 days.
    const double rate = checked::Div(memorized, db.Today());
    const std::int32_t pending = db.PendingQueue ? db.PendingQueue->Count() : 0;
    // At a rate of 0 an empty queue is complete already; -1 tells the caller that no period can be
    // given for a queue that still holds elements.
    if (rate == 0) return pending == 0 ? 0 : -1;
    return checked::Div(pending, rate);
  } catch (const std::exception&) {
    ShowError("Error computing the completion period");
    return 0;
  }
}

bool IsLeech(TDatabase& db, std::int32_t element, bool flag) {
  TElementInfo r;
  db.ReadElementInfo(element, r);
  // The leech test itself belongs to the installed neighbour; this routine supplies the freshly
  // read record and passes flag on unchanged.
  return StatisticsNeighbours().ElementMatchesFilter(element, r, "Leech", flag);
}
