// Questions asked of a timeline: use time, conflicts, joined blocks, the main sleep, sleep statistics.
#include <cmath>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/timeline.h"
#include "foundation/messages.h"

namespace {
// Blocks this many hours apart or closer count as one sleep.
constexpr double kSleepJoinGap = 2.3;
}  // namespace

// A day below 1, before FirstDay or past the last held day gives 0. Otherwise the block lengths
// are turned from days into minutes and summed, so a block of 6 minutes adds 3.5 and one of 3
// minutes adds 3.
double TSleepClass::GetUseTime(std::int32_t d) const {
  double minutes = 0;
  if (d <= 0 || d < FirstDay || d > DayCount()) return 0;
  try {
    for (const TTimeBlock& block : Days[std::size_t(d - 1)]) {
      double m = (double(block.End) - double(block.Start)) * 24 * 60;
      // The margin around a learning act is no learning.
      if (m > 4) m = m - 2.5;
      minutes += checked::Finite(m);
    }
  } catch (const std::exception& e) {
    // After a failure the minutes summed so far are still returned.
    ShowErrorWithException("Cannot get use time for day #" + std::to_string(d), &e);
  }
  return minutes;
}

double TSleepClass::GetTodayUseTime() const { return GetUseTime(DayNumber(Date())); }

// Tests a new block from start to end, both timeline times. The walk begins at block 1 of the day
// of start and takes in the days below start + 2: for 100.25 these are days 100, 101 and 102.
bool TSleepClass::BlockConflict(double start, double end) const {
  const std::int32_t d = static_cast<std::int32_t>(checked::Trunc(start));
  if (d < 1) return false;
  // Element d - 2 is day d - 1. A block filed there can run past midnight: one that ends at 100.10
  // conflicts with a start at 100.05.
  if (!NoSuchDay(d - 1) && BlockCount(d - 1) > 0 && Days[std::size_t(d - 2)].back().End >= start) return true;
  TBlockCursor c{d, 1};
  while (!NoSuchBlock(c.Day, c.Block) && c.Day < start + 2) {
    const TTimeBlock& block = Days[std::size_t(c.Day - 1)][std::size_t(c.Block - 1)];
    // The third test catches a block lying wholly inside the new one: 100.30 to 100.35 contains
    // neither end of 100.25 to 100.40.
    if (BlockContains(block, start) || BlockContains(block, end) || (block.Start >= start && block.Start <= end))
      return true;
    c = StepBlock(true, c.Day, c.Block);
  }
  return false;
}

// Works on copies, so the timeline itself stays as it is. The gap is in hours. With a gap of 2.3,
// a block 99.90 to 100.02 and a block 100.10 to 100.30 lie 1.92 hours apart, less than either
// length, and are joined across midnight. A day not held or without blocks gives an empty list.
TSleepDay TSleepClass::ConsolidateBlocks(std::int32_t d, double gap) const {
  TSleepDay list;
  if (NoSuchDay(d) || BlockCount(d) == 0) return list;
  CopyBlocks(Days[std::size_t(d - 1)], list);
  if (d > 1 && BlockCount(d - 1) > 0) {
    TSleepDay before = Days[std::size_t(d - 2)];
    MergeCloseBlocks(before, gap);
    if (BlocksWithinGap(before.back(), list.front(), gap)) list.front() = JoinBlocks(before.back(), list.front());
  }
  if (!NoSuchDay(d + 1) && BlockCount(d + 1) > 0) {
    TSleepDay after = Days[std::size_t(d)];
    MergeCloseBlocks(after, gap);
    // With a single block in the list, front and back are the same one, so it can grow on both
    // sides.
    if (BlocksWithinGap(list.back(), after.front(), gap)) list.back() = JoinBlocks(list.back(), after.front());
  }
  MergeCloseBlocks(list, gap);
  return list;
}

// A block is filed under its starting day, so a time after midnight may belong to a block of day d
// - 1. For the same reason d may be one past the last held day.
TBlockFound TSleepClass::FindBlockAt(std::int32_t d, double hour, bool joined) const {
  TBlockFound result;
  if (d < 1 || d > DayCount() + 1) return result;
  const double t = DayTime(d, hour);
  const auto search = [&](std::int32_t day) {
    const TSleepDay list = joined ? ConsolidateBlocks(day, kSleepJoinGap) : Days[std::size_t(day - 1)];
    for (const TTimeBlock& block : list) {
      if (BlockContains(block, t)) {
        result = {true, block.Start, block.End};
        return true;
      }
    }
    return false;
  };
  if (d <= DayCount() && search(d)) return result;
  if (d < 2) return result;
  search(d - 1);
  return result;
}

// Takes blocks that end after 14:00 of the day before. For day 100 an end at 99.60 counts, one at
// 99.55 does not.
void TSleepClass::AddPreviousDayTail(TSleepDay& list, std::int32_t d) const {
  const std::int32_t p = d - 1;
  if (NoSuchDay(p)) return;
  for (const TTimeBlock& block : Days[std::size_t(p - 1)])
    if (block.End > p + 14.0 / 24) list.push_back(block);
}

// Takes blocks that start before 10:00 of the day after.
void TSleepClass::AddNextDayHead(TSleepDay& list, std::int32_t d) const {
  const std::int32_t n = d + 1;
  if (NoSuchDay(n)) return;
  for (const TTimeBlock& block : Days[std::size_t(n - 1)])
    if (block.Start < n + 10.0 / 24) list.push_back(block);
}

// The candidates come from day d and both neighbours, so a day that is not held can still have a
// main sleep.
TTimeBlock TSleepClass::GetMainSleep(std::int32_t d) const {
  TTimeBlock result;
  result.Start = result.End = -1.0f;
  TSleepDay list;
  if (!NoSuchDay(d)) list = Days[std::size_t(d - 1)];
  AddPreviousDayTail(list, d);
  AddNextDayHead(list, d);
  if (list.empty()) return result;
  // The previous day's blocks were appended after those of day d, so the list must be put in time
  // order before neighbours are joined.
  SortBlockList(list);
  MergeCloseBlocks(list, kSleepJoinGap);
  const std::int32_t longest = LongestBlock(list);
  if (longest != 0) result = list[std::size_t(longest - 1)];
  return result;
}

// Selects by Start alone, both limits included, and does not clip the blocks. Hour 6 of day 100
// covers 100.25 to 101.25, which is why two days are read. A day not held is reported and gives an
// empty list.
TSleepDay TSleepClass::GetBlocksIn24Hours(std::int32_t d, double hour) const {
  TSleepDay list;
  try {
    if (NoSuchDay(d)) checked::RangeError();
    const double from = d + hour / 24;
    const double to = d + (hour + 24) / 24;
    for (std::int32_t day = d; day <= d + 1 && day <= DayCount(); ++day)
      for (const TTimeBlock& block : Days[std::size_t(day - 1)])
        if (block.Start >= from && block.Start <= to) list.push_back(block);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting next 24 hour blocks on Day#" + std::to_string(d), &e);
  }
  return list;
}

// The window reaches back from the given hour of day d, but not before FirstDay; window and
// minimum are in hours. Blocks count by their End, and days and blocks are read backwards, so the
// first one taken supplies the Latest fields.
TSleepStatistics TSleepClass::GetSleepStatistics(std::int32_t d, double hour, double window, double minimum,
                                                 bool joined) const {
  TSleepStatistics r;
  if (NoSuchDay(d)) return r;
  try {
    const double e = d + hour / 24;
    double s = e - window / 24;
    if (s < FirstDay) s = FirstDay;
    for (std::int32_t c = d; c >= 1; --c) {
      TSleepDay day = Days[std::size_t(c - 1)];
      if (joined) MergeCloseBlocks(day, kSleepJoinGap);
      for (auto it = day.rbegin(); it != day.rend(); ++it) {
        const double hours = (double(it->End) - double(it->Start)) * 24;
        if (hours >= minimum && it->End <= e && it->End > s) {
          if (r.List.empty()) {
            r.LatestEnd = it->End;
            r.LatestStart = it->Start;
            r.LatestLength = hours;
          }
          r.List.push_back(*it);
        }
      }
      if (c <= s) break;
    }
    // Blocks of different days meet only in this list. Joining them before the sums lets the
    // joined length decide between night sleep and nap: 8 hours go to NightSleep, 1.5 to Naps.
    if (joined) MergeCloseBlocks(r.List, kSleepJoinGap);
    for (std::size_t i = 0; i < r.List.size(); ++i) {
      const double hours = BlockHours(r.List, static_cast<std::int32_t>(i + 1));
      if (hours > 3)
        r.NightSleep += hours;
      else
        r.Naps += hours;
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot get sleep statistics for day #" + std::to_string(d), &ex);
  }
  return r;
}
