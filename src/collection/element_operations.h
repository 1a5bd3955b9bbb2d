#pragma once
// Element learning operations outside the grade-and-commit cycle (TDatabase members in
// element_operations.cpp): memorize, dismiss, undismiss, force a repetition, reschedule, postpone, reset.
// Each keeps the queues, the header statistics and the repetition history in step.
#include <cstdint>
#include <memory>
#include <string>

#include "components/subset_statistics.h"

class TQueue;

// The parameters and counters of a subset operation, carried from the caller and the option dialogs to
// the per-element step. Every element operation that changes an element adds 1 to Changes, so that a
// batch can report how many it changed.
struct TSubsetOperationRecord {
  std::uint8_t Operation = 0;
  bool Running = false;  // while ExecuteSubsetOperation runs Operation
  std::int32_t Total = 0;
  double RangeLow = 0, RangeHigh = 0;  // ordinals of codes 16 and 17
  std::uint16_t MinInterval = 1, MaxInterval = 0;  // memorizing; MaxInterval 0: the default interval
  std::int32_t Changes = 0;
  std::int32_t Processed = 0;  // elements visited, deleted ones excepted
  std::int32_t ForgettingIndex = 0;
  double TopicAFactor = 0;
  double AFactorScale = 1;
  double Ordinal = 0;
  double OrdinalStep = 0;
  double BlendWeight = 0;
  std::int32_t Template = 0;
  std::int32_t Picture = 0;
  std::int32_t TransferTarget = 0;
  std::int32_t TransferCategory = 0;  // 0 keeps the moved elements' categories
  std::string Title;
  std::uint16_t ProgressPeriod = 150;
  std::shared_ptr<TQueue> BlendSubset;  // freed after the run
  TSubsetStatistics Statistics;  // what the "collect learning statistics" operation adds up
};
extern TSubsetOperationRecord SubsetOperation;
