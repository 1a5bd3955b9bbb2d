#pragma once
// The use statistics: one queue file per measured quantity, "\stats\<key>.dat" of the collection, value d
// belonging to collection day d (raw little-endian signed 32-bit values; 0 = no value recorded). They are
// brought up to date when the collection opens and closes and when the day changes.
#include <cstdint>
#include <string>

class TDatabase;
class TQueue;

// When a day's value is stored.
enum TStatisticRule : int {
  srFirstNonZero = 0,  // only when the day has no value yet and the new value is not 0
  srAlways = 1,
  srMaximum = 2,       // only when larger than the day's value
};

// "\stats\<key>.dat" of the collection.
std::string UseStatisticPath(const TDatabase& db, const std::string& key);
void UpdateUseStatistics(TDatabase& db);
// Throws when the value cannot be stored (a day before 1); the update reports it.
void StoreStatistic(TDatabase& db, const std::string& key, std::int32_t value, bool fillGaps, int rule);
// Days between the last recorded value before day and day itself receive that value.
void FillStatisticGaps(TDatabase& db, TQueue& queue, std::int32_t day);
// Cuts a per-day queue that holds days after tomorrow back to day, after one question per run.
void ConfirmFutureStatistics(TDatabase& db, TQueue& queue, const std::string& key, std::int32_t day);
// A product stored as a statistic: rounded to the nearest (halves to even); a value outside 32 bits throws.
std::int32_t StatisticValue(double value);
