#pragma once
// Timelines: time blocks (intervals of real time) filed under the day on which they start. One class
// serves the sleep log and the collection's learning timeline.
//
// Timeline days count from 1 January 2000 (day 1); a timeline time is the day number plus the fraction of
// the day (06:00 of day 100 is 100.25). Blocks hold their times as 32-bit floats, in memory and in the
// ".tim" files alike: 12 bytes per block, no header, blocks written day by day.
//
// Block positions in a day or a block list are 1-based, as the windows number them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"

struct TTimeBlock {
  float Start = 0;
  float End = 0;
  // 0: the awakening at End is marked as forced; any other value: not marked (blocks added by hand
  // start with 0xFF, learning blocks keep 0).
  std::uint8_t NaturalAwakening = 0;
  // 0: the retirement at Start is marked as delayed; any other value: not marked.
  std::uint8_t NaturalRetirement = 0;
  std::uint8_t Spare[2] = {0, 0};
};
inline constexpr std::size_t kTimeBlockSize = 12;

void EncodeTimeBlock(const TTimeBlock& block, std::span<std::uint8_t, kTimeBlockSize> out);
// The spare bytes are not read.
TTimeBlock DecodeTimeBlock(std::span<const std::uint8_t, kTimeBlockSize> in);

using TSleepDay = std::vector<TTimeBlock>;
// Element d - 1 holds day d.
using TSleepData = std::vector<TSleepDay>;

// ---- timeline days ----
// The date-time of 1 January 2000, 00:00.
inline constexpr TDateTime TimelineOrigin = 36526.0;
// The day of a date-time (the date less the origin plus 1, truncated); 0 before the origin; above 65535
// a range error (std::out_of_range).
std::uint16_t DayNumber(TDateTime date);
// Midnight at the start of day d.
TDateTime DayToDate(double d);
// d + hour / 24.
double DayTime(double d, double hour);
// The time of day of a timeline time, in hours.
double HourOfDay(double t);
// "mmm d, yyyy, ddd".
std::string DayDateText(std::int32_t d);

// ---- block lists ----
void CopyBlocks(const TSleepDay& source, TSleepDay& destination);
void SwapBlocks(TSleepDay& list, std::int32_t a, std::int32_t b);
void RemoveBlock(TSleepDay& list, std::int32_t i);
// The most blocks a day holds: a day's sort takes no more, so loading and registering keep within it.
inline constexpr std::size_t kMaxDayBlocks = 128;
// Stable bubble sort by Start; more than 128 blocks is a range error.
void SortDayBlocks(TSleepDay& list);
// Stable sort by Start of any length: lists joined from a day and its neighbours may pass a day's bound.
void SortBlockList(TSleepDay& list);
double BlockHours(const TSleepDay& list, std::int32_t i);
bool BlockContains(const TTimeBlock& block, double t);
// Close when the gap between them (hours; negative when they overlap) is at most gap and shorter than
// one of the two blocks.
bool BlocksWithinGap(const TTimeBlock& a, const TTimeBlock& b, double gap);
void MergeBlockPair(TSleepDay& list, std::int32_t a, std::int32_t b);
void MergeCloseBlocks(TSleepDay& list, double gap);
TTimeBlock JoinBlocks(const TTimeBlock& first, const TTimeBlock& second);
std::int32_t LongestBlock(const TSleepDay& list);
// Whole minutes by which two blocks overlap and the "From ... to ..." text of the overlap; blocks that
// lie apart give 0 and an empty text. A failure gives the text "Cannot test for a time block overlap".
std::int32_t OverlapMinutes(const TTimeBlock& a, const TTimeBlock& b, std::string& text);
// Overlap of day d of timeline a with the neighbouring blocks of timeline b.
std::int32_t CrossOverlapMinutes(const TSleepData& a, const TSleepData& b, std::int32_t d, std::string& text);

struct TBlockCursor {
  std::int32_t Day = 0;
  std::int32_t Block = 0;
};

struct TBlockFound {
  bool Found = false;
  double Start = 0;
  double End = 0;
};

struct TSleepStatistics {
  TSleepDay List;
  double Naps = 0;
  double NightSleep = 0;
  double LatestLength = -1;
  double LatestStart = -1;
  double LatestEnd = -1;
};

class TSleepClass {
public:
  // Empty, FirstDay today.
  TSleepClass();

  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  std::int32_t DayCount() const { return static_cast<std::int32_t>(Days.size()); }
  bool NoSuchDay(std::int32_t d) const { return d <= 0 || d > DayCount(); }
  bool NoSuchBlock(std::int32_t d, std::int32_t b) const;
  // The block's count of day d (which must be held).
  std::int32_t BlockCount(std::int32_t d) const { return static_cast<std::int32_t>(Days[std::size_t(d - 1)].size()); }

  TTimeBlock AddBlock(std::int32_t d, double start, double end);
  void DeleteBlock(std::int32_t d, std::int32_t b);
  // Sorts day d and joins its blocks that lie within 30 seconds of each other; a day past
  // kMaxDayBlocks then has its closest blocks joined until it is within it.
  void NormalizeDay(std::int32_t d);
  TBlockCursor StepBlock(bool forward, std::int32_t d, std::int32_t b) const;

  // Learning minutes of day d.
  double GetUseTime(std::int32_t d) const;
  double GetTodayUseTime() const;
  bool BlockConflict(double start, double end) const;
  TSleepDay ConsolidateBlocks(std::int32_t d, double gap) const;
  TBlockFound FindBlockAt(std::int32_t d, double hour, bool joined) const;
  // Start = End = -1 when there is none.
  TTimeBlock GetMainSleep(std::int32_t d) const;
  void AddPreviousDayTail(TSleepDay& list, std::int32_t d) const;
  void AddNextDayHead(TSleepDay& list, std::int32_t d) const;
  TSleepDay GetBlocksIn24Hours(std::int32_t d, double hour) const;
  TSleepStatistics GetSleepStatistics(std::int32_t d, double hour, double window, double minimum, bool joined) const;

  // Makes day d exist (d up to 65535; a larger day is a range error).
  void EnsureDay(std::int32_t d);

  bool Modified = false;
  std::int32_t FirstDay = 0;
  TSleepData Days;
};
