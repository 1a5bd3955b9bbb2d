#pragma once
// The workload file "\info\workload.dat": per collection day the items and the other elements whose next
// repetition falls on it (TWorkloadRecord, 8 bytes, record n - 1 belongs to day n). It moves only through
// UpdateLearningParameters, so it stays in step with the memorized records; it only grows.
#include <cstdint>
#include <string>

#include "collection/records.h"

class TDatabase;

// One month's retention as the statistics window shows it.
struct TMonthlyRetention {
  std::int32_t Reserved0 = 0;
  std::int32_t GradedRepetitions = 0;
  std::int32_t AllRepetitions = 0;
  std::int32_t Reserved3 = 0;
  std::int32_t Reserved4 = 0;
  std::int32_t NewItems = 0;
  double RetentionSum = 0;      // graded repetitions x the day's retention, "Ret.dat"
  double BackRetentionSum = 0;  // the same from "BackRet.dat"
};

// items + others of the day, or -1 (and zero counts) for a day <= 0 or beyond the file.
std::int32_t GetDayWorkload(TDatabase& db, std::int32_t day, std::int32_t& items, std::int32_t& others);
// Moves one unit on day LastRepetition + Interval of the record (delta +1 or -1).
void UpdateWorkloadDay(TDatabase& db, const TElementInfo& record, int delta);
// One commit's workload changes (the old day and the new) wait from HoldWorkloadWrites until
// WriteHeldWorkload, which writes them together and reports a refused write as UpdateWorkloadDay does.
void HoldWorkloadWrites(TDatabase& db);
void WriteHeldWorkload(TDatabase& db);
// The last day with a positive workload, at least 1.
std::int32_t LastWorkloadDay(TDatabase& db);
std::int32_t GetMonthlyWorkload(TDatabase& db, int year, int month, std::int32_t& days, std::int32_t& others,
                                std::int32_t& items);
// Lines "d. mmm d, yyyy: items-others" for the days today + first .. today + last, appended to text.
void CollectWorkloadData(TDatabase& db, std::int32_t first, std::int32_t last, std::string& text);
void GetMonthlyRetention(TDatabase& db, int year, int month, std::int32_t& days, TMonthlyRetention& retention);
