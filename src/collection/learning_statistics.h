#pragma once
// Learning statistics kept in the collection header: the counts, burdens, means and distributions over the
// memorized elements, moved one element at a time, and the figures derived from them (measured forgetting
// index, difficulty, completion period, branch burden, leech test).
//
// Invariant: the header's statistics and the workload file equal the sum of the contributions of all
// memorized records. Every change of a memorized record therefore goes between
// UpdateLearningParameters(old record, -1) and UpdateLearningParameters(new record, +1).
//
// Every routine guards its own work: a failure is reported through the message layer and the routine
// returns its neutral value.
#include <array>
#include <cstdint>

#include "collection/records.h"

class TDatabase;

// Where the element window keeps its uncommitted adjustments in TDatabase::LastRepetitionFigures.
namespace RepetitionFigure {
inline constexpr int MemorizedCount = 0;   // Counts[]: memorized adjustment
inline constexpr int ForgettingIndex = 0;  // Figures[]: change of MeasuredFI kept until the commit
inline constexpr int LapseFlag = 0;        // Flags[]: today's lapse adjustment
inline constexpr int RepetitionFlag = 1;   // Flags[]: today's repetition adjustment
}  // namespace RepetitionFigure

// Adds (delta +1) or removes (delta -1) one record's contribution. Non-memorized records contribute
// nothing; while the repair runs removals do nothing and the workload file is left alone. The counts,
// means (UpdateMean) and distributions (UpdateDistributions) change on a copy of the header that
// replaces it only when every step succeeded.
void UpdateLearningParameters(TDatabase& db, const TElementInfo& record, int delta);
// 1/new - 1/old; a zero interval gives no term.
double BurdenChange(double oldInterval, double newInterval);
// Change of MeanLapses: (new - old) / Memorized, 0 when nothing is memorized.
double LapsesChange(const TDatabase& db, std::int32_t oldLapses, std::int32_t newLapses);

// ---- measured forgetting index ----
double ForgettingIndexChange(const TDatabase& db, bool passed);
void UpdateMeasuredForgettingIndex(TDatabase& db, std::int32_t element);
void ResetMeasuredForgettingIndex(TDatabase& db);
double ComputeTodaysMeasuredFI(TDatabase& db, bool smoothed);
double TodaysMeasuredFI(TDatabase& db);
void ResetAverageRepetitionTime(TDatabase& db);
// The memory model back to its defaults, written with the header (nothing in read-only access).
void ResetOptimizationRecord(TDatabase& db);

// ---- derived figures ----
// First grade, repetitions, lapses, interval, A-Factor: each in 0..1.
using TDifficultyTerms = std::array<double, 5>;
double ComputeDifficulty(const TElementInfo& record, TDifficultyTerms& terms);
double ElementDifficulty(const TElementInfo& record);
double CompletionPeriod(TDatabase& db);
double ComputeBranchBurden(TDatabase& db, std::int32_t node);
bool IsLeech(TDatabase& db, std::int32_t element, bool flag);

// Today's value of a day counter of the collection settings section "Stats" ("Repetitions", "Lapses",
// "RepTime"): the stored value when "Stats"/"Day" is today, else 0.
double TodaysStatsValue(TDatabase& db, const char* key);
