#pragma once
// Questions that the rest of the program asks of the memory model: typical and future intervals, the
// first interval of a new item, A-Factors of new topics and extracts, the topic A-Factor after a change
// of interval by hand, ordinals of new children, the ordering key of mercy, and statistics formulas.
// None of them changes the optimization record.
#include <array>
#include <cstdint>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"

double TypicalInterval(int repetitions, double aFactor);
int FutureReps(int repetitions, const TOptimizationRecord& matrix, double forgettingIndex, double aFactor,
               double interval);
double FutureIntervalMultiplier(const TOptimizationRecord& matrix, int repetition, double forgettingIndex,
                                double aFactor);
int TopicFutureReps(std::int32_t interval, double aFactor);
// The first interval of row 1 of the scratch copy, dispersed by the spread fraction when above 0.
// Throws std::logic_error when no optimization record is allocated.
std::int32_t FirstInterval(double spread);
double ComputeLoadDays(double items, double meanRepetitions, double meanLapses);
int IntervalCategory(double interval);

// The collection's six mercy bytes, filled from its settings and edited by the mercy options.
struct TMercyWeights {
  std::uint8_t Importance = 0;
  std::uint8_t Lateness = 0;
  std::uint8_t Investment = 0;
  std::uint8_t Easiness = 0;
  std::uint8_t Recency = 0;
  std::uint8_t Mode = 0;
};

// Recency, Investment, Easiness, Importance, Lateness, MercyOrdinal.
using TMercyCriteria = std::array<double, 6>;
std::int32_t ComputeMercyOrdinals(TRepetitionData& data, std::int32_t period, const TMercyWeights& weights,
                                  TMercyCriteria& criteria, double priority);

double NewChildOrdinal(std::int32_t elementTotal, std::int32_t children, double parentOrdinal);
double NewTopicAFactor(std::int32_t textLength);
double NewExtractAFactor(std::int32_t textLength, double parentAFactor);
void AdjustTopicAFactor(double& aFactor, std::int32_t oldInterval, std::int32_t newInterval, bool damped);
double ForgettingIndexToRetention(double forgettingIndex);
double AnnualRatePerMinute(double count, double days, double time);
