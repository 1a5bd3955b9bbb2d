#pragma once
// Element learning operations outside the grade-and-commit cycle (TDatabase members in
// element_operations.cpp): memorize, dismiss, undismiss, force a repetition, reschedule, postpone, reset.
// Each keeps the queues, the header statistics and the repetition history in step.
#include <cstdint>

#include "components/subset_statistics.h"

// The change count of the running subset operation: every element operation that changes an element adds
// 1, so that a batch can report how many it changed. The operation's other parameters and counters come
// with the subset operations.
struct TSubsetOperationRecord {
  std::int32_t Changes = 0;
  double BlendWeight = 0;  // 0 .. 1: how far blended ordinals move toward the subset's order
  TSubsetStatistics Statistics;  // what the "collect learning statistics" operation adds up
};
extern TSubsetOperationRecord SubsetOperation;
