#pragma once
// Computing a repetition: from one item's learning state and the grade just given, the new repetition
// and lapse counts, A-Factor, interval, next repetition day and U-Factor, while the model of memory in
// the scratch copy of the optimization record learns from the repetition.
#include <cstdint>

#include "collection/algorithm_repetition_data.h"

// The whole computation; changes only the scratch copy and the record passed in.
void GetRepetitionData(TRepetitionData& data);

std::int32_t ComputeUsedInterval(std::int32_t elementNumber, std::int32_t today, std::int32_t lastRepetition);
double EstimateRepetitionsCategory(const TRepetitionData& data);
void RecordFactorChange(TRepetitionData& data, bool after);
double ComputeNewAFactor(const TRepetitionData& data);
double EstimateAFactor(const TRepetitionData& data);
std::int32_t ComputeNewInterval(TRepetitionData& data);
double SpacingEffectOFactor(std::int32_t oldInterval, std::int32_t usedInterval, std::int32_t& intervalBase,
                            double oFactor);
// Spreads an interval randomly by up to the spread (at most 100 days, less than the interval) around it;
// draws two values from the program's random source.
double DisperseOptimumInterval(double interval, double spread);
double ComputeNewUFactor(TRepetitionData& data);
void ReportUninitializedRepetitionData(const TRepetitionData& data);
