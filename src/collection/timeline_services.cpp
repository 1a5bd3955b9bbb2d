// The timelines of the open collection and the learning blocks made of single learning acts.
#include "collection/timeline_services.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/paths.h"

std::string TimelineArgument;
std::unique_ptr<TSleepClass> SleepTimeline;
std::unique_ptr<TSleepClass> LearningTimeline;
std::string SleepTimelinePath;
std::string LearningTimelinePath;
TTimeBlock OpenBlock{-1.0f, -1.0f, 0, 0, {0, 0}};

namespace {

// An act opens a block this far either side of it (3 minutes).
constexpr double kActMargin = 1.0 / 480;
// Acts and blocks this close are one learning period (12 minutes).
constexpr double kJoinGap = 1.0 / 120;

bool OpenBlockClosed() { return OpenBlock.Start == -1.0f; }

void CloseOpenBlock() { OpenBlock.Start = OpenBlock.End = -1.0f; }

std::int32_t WholeDay(double t) {
  const std::int64_t d = checked::Trunc(t);
  if (d > 65535) checked::RangeError();
  return static_cast<std::int32_t>(d);
}

}  // namespace

void LoadTimelines() {
  if (!CollectionExists()) throw std::logic_error("No collection");
  if (UpperCaseAscii(TimelineArgument).find(".TIM") != std::string::npos)
    SleepTimelinePath = TimelineArgument;
  else
    SleepTimelinePath = JoinPath(ProgramFolder(), "\\sleep\\sleep.tim");
  LearningTimelinePath = TheCollection().CollectionFile("\\stats\\time.tim");
  SleepTimeline = std::make_unique<TSleepClass>();
  LearningTimeline = std::make_unique<TSleepClass>();
  SleepTimeline->LoadFromFile(SleepTimelinePath);
  LearningTimeline->LoadFromFile(LearningTimelinePath);
  CloseOpenBlock();
}

void CloseTimelines() {
  try {
    FlushOpenLearningBlock();
  } catch (const std::exception& e) {
    // The learning period is lost, the timelines must still be saved.
    ShowErrorWithException("Cannot register timeline activity", &e);
  }
  if (LearningTimeline && LearningTimeline->Modified) LearningTimeline->SaveToFile(LearningTimelinePath);
  if (SleepTimeline && SleepTimeline->Modified) SleepTimeline->SaveToFile(SleepTimelinePath);
  LearningTimeline.reset();
  SleepTimeline.reset();
}

void RegisterTimelineActivity(TDateTime time) {
  try {
    if (!LearningTimeline) return;
    TSleepClass& timeline = *LearningTimeline;
    const std::int32_t d = DayNumber(time);
    if (d == 0) return;
    if (d < timeline.FirstDay) timeline.FirstDay = d;
    timeline.EnsureDay(d);
    const double t = d + (time - std::trunc(time));
    if (ExtendOpenLearningBlock(t)) return;
    CommitOpenLearningBlock(true);
    OpenLearningBlock(t);
    CommitOpenLearningBlock(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot register timeline activity", &e);
  }
}

void FlushOpenLearningBlock() { CommitOpenLearningBlock(true); }

void OpenLearningBlock(double t) {
  OpenBlock = TTimeBlock{};
  OpenBlock.Start = static_cast<float>(t - kActMargin);
  OpenBlock.End = static_cast<float>(t + kActMargin);
}

bool ExtendOpenLearningBlock(double t) {
  if (OpenBlockClosed()) return false;
  if (OpenBlock.Start <= t && t <= OpenBlock.End) return true;
  if (t > OpenBlock.End && t - OpenBlock.End <= kJoinGap) {
    OpenBlock.End = static_cast<float>(t);
    return true;
  }
  if (t < OpenBlock.Start && OpenBlock.Start - t <= kJoinGap) {
    OpenBlock.Start = static_cast<float>(t);
    return true;
  }
  return false;
}

void UniteBlocks(TTimeBlock& a, const TTimeBlock& b) {
  a.Start = std::min(a.Start, b.Start);
  a.End = std::max(a.End, b.End);
}

bool MergeIntoBlock(std::int32_t d, std::int32_t b, bool write) {
  TSleepClass& timeline = *LearningTimeline;
  if (timeline.NoSuchBlock(d, b)) checked::RangeError();
  TSleepDay& day = timeline.Days[std::size_t(d - 1)];
  TTimeBlock& block = day[std::size_t(b - 1)];
  const bool near = double(OpenBlock.End) + kJoinGap >= block.Start && double(OpenBlock.Start) - kJoinGap <= block.End;
  if (!near) return false;
  timeline.Modified = true;
  UniteBlocks(OpenBlock, block);
  if (!write) return true;
  UniteBlocks(block, OpenBlock);
  const std::int32_t target = WholeDay(block.Start);
  if (target != d) {
    // The block now starts on an earlier day: file it there, where loading the file would put it.
    if (target < 1) checked::RangeError();
    const TTimeBlock moved = block;
    RemoveBlock(day, b);
    timeline.Days[std::size_t(target - 1)].push_back(moved);
    if (target < timeline.FirstDay) timeline.FirstDay = target;
  }
  timeline.NormalizeDay(target);
  CloseOpenBlock();
  return true;
}

bool CommitOpenLearningBlock(bool write) {
  if (OpenBlockClosed() || !LearningTimeline) return false;
  TSleepClass& timeline = *LearningTimeline;
  const std::int32_t d = WholeDay(OpenBlock.Start);
  if (timeline.NoSuchDay(d) || timeline.BlockCount(d) > 255) checked::RangeError();
  for (std::int32_t b = 1; b <= timeline.BlockCount(d); ++b)
    if (MergeIntoBlock(d, b, write)) return true;
  const TBlockCursor before = timeline.StepBlock(false, d, 1);
  if (!timeline.NoSuchBlock(before.Day, before.Block) && MergeIntoBlock(before.Day, before.Block, write)) return true;
  if (!timeline.NoSuchDay(d + 1) && timeline.BlockCount(d + 1) > 0 && MergeIntoBlock(d + 1, 1, write)) return true;
  if (!write) return false;
  timeline.Days[std::size_t(d - 1)].push_back(OpenBlock);
  // A period that began before midnight of the timeline's first day must still be saved.
  if (d < timeline.FirstDay) timeline.FirstDay = d;
  timeline.NormalizeDay(d);
  CloseOpenBlock();
  return false;
}

double GetTodayUseTime() {
  if (!LearningTimeline) return 0;
  if (OpenBlockClosed()) return LearningTimeline->GetTodayUseTime();
  // The learning period under way counts too. It lives in the open block until the period ends (the
  // use statistics are stored at closing before the timelines are closed), so it is measured as if
  // written, and the timeline and the open block are then put back as they stood.
  const TSleepClass timeline = *LearningTimeline;
  const TTimeBlock block = OpenBlock;
  double minutes = 0;
  try {
    FlushOpenLearningBlock();
    minutes = LearningTimeline->GetTodayUseTime();
  } catch (const std::exception& e) {
    *LearningTimeline = timeline;
    OpenBlock = block;
    throw;
  }
  *LearningTimeline = timeline;
  OpenBlock = block;
  return minutes;
}

namespace {

// The learning minutes of collection day c (-1: a day before the timeline's origin).
std::int32_t UseTimeOfDay(std::int32_t c) {
  const std::int32_t d = DayNumber(TheCollection().DayNumberToDate(c));
  if (d == 0) return -1;
  return checked::Field<std::int32_t>(checked::Round(LearningTimeline->GetUseTime(d)));
}

}  // namespace

void RecreateUseTimeStatistics(const std::string& path) {
  try {
    // Auto-save: what was stored is written when the queue goes, also after a failure.
    TQueue queue(path, true);
    if (!CollectionExists() || !LearningTimeline) throw std::logic_error("No learning timeline");
    const std::int32_t n = TheCollection().Today();
    if (n < 0) checked::RangeError();
    for (std::int32_t c = 1; c <= n; ++c)
      if (const std::int32_t minutes = UseTimeOfDay(c); minutes >= 0) queue.Put(c, minutes);
  } catch (const std::exception&) {
    ShowError("Error recreating past use time statistics");
  }
}

void FillPastUseTimeStatistics(TQueue& queue) {
  try {
    if (!CollectionExists() || !LearningTimeline) return;
    const std::int32_t n = TheCollection().Today();
    // Only the days the timeline holds can have minutes: collection day c is its day c + shift.
    const std::int64_t shift = checked::Trunc(TheCollection().DayNumberToDate(1) - TimelineOrigin);
    const std::int64_t from = std::max<std::int64_t>(std::max<std::int32_t>(1, LearningTimeline->FirstDay) - shift, 1);
    const std::int64_t to = std::min<std::int64_t>(LearningTimeline->DayCount() - shift, std::int64_t(n) - 1);
    for (std::int32_t c = std::int32_t(from); c <= to; ++c) {
      if (c <= queue.Count() && queue.Get(c) != 0) continue;
      if (const std::int32_t minutes = UseTimeOfDay(c); minutes > 0) queue.Put(c, minutes);
    }
  } catch (const std::exception&) {
    ShowError("Error recreating past use time statistics");
  }
}
