#pragma once
// Mercy rescheduling: a backlog of overdue repetitions (and optionally those of the coming days) spread
// over a period at a number of repetitions per day, in an order set by weighted criteria.
#include <cstdint>
#include <functional>
#include <string>

class TQueue;

enum TMercyGiven : std::uint8_t { mgPerDay = 0, mgPeriod = 1, mgGather = 2 };

struct TMercyValues {
  std::int32_t N = 0;  // repetitions per day
  std::int32_t P = 1;  // rescheduling period, days
  std::int32_t G = 1;  // collecting period, days
  std::int32_t C = 0;  // elements to reschedule
  bool F = false;      // collect beyond the rescheduling period
  std::uint8_t E = mgPeriod;
  bool Subset = false;
  std::int32_t SubsetCount = 0;
};

// The workload of a collection day (negative outside the file counts as 0).
using TWorkloadOf = std::function<std::int32_t(std::int32_t day)>;

// Derives the other quantities from the one given last. T today, L the last learning day. A schedule
// longer than 1825 days is cut with a message (date text of T + 1824 from dateText).
void ComputeMercyValues(TMercyValues& v, std::int32_t T, std::int32_t L, const TWorkloadOf& workload,
                        const std::function<std::string(std::int32_t day, bool future)>& dateText = {});
// The fields as typed: the last modified (gather over period over per day) becomes E; values kept to
// their limits; false for a text that does not parse (the caller shows the value again).
bool ReadMercyField(const std::string& text, std::int32_t& value, std::int32_t max, bool atLeastOne);
// False for values that cannot schedule anything (no repetitions per day, no period).
bool MercyValuesValid(const TMercyValues& v);

// The positions (1-based, first .. last) of day k (1..P) for C elements over P days.
void MercyDayBlock(std::int32_t C, std::int32_t P, std::int32_t k, std::int32_t& first, std::int32_t& last);

// Collects, orders and reschedules. subset: the set in subset mode. Returns the count rescheduled.
std::int32_t MercyReschedule(const TMercyValues& v, const TQueue* subset);

// The collection's workload as TWorkloadOf.
TWorkloadOf CollectionWorkload();
