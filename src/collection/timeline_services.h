#pragma once
// The two timelines of the open collection: the sleep log (edited by hand in the sleep window) and the
// learning timeline "\stats\time.tim", which grows by itself. Learning acts close together are collected
// in one open learning block, written into the learning timeline when the learning period ends.
#include <cstdint>
#include <memory>
#include <string>

#include "collection/timeline.h"

class TQueue;

// The program's command-line argument 1 (the main block sets it): a ".tim" file named there is the
// sleep log.
extern std::string TimelineArgument;

// Both null while no collection is open.
extern std::unique_ptr<TSleepClass> SleepTimeline;
extern std::unique_ptr<TSleepClass> LearningTimeline;
extern std::string SleepTimelinePath;
extern std::string LearningTimelinePath;
// Closed when Start is -1.
extern TTimeBlock OpenBlock;

// Called when the collection (reached through its accessor) opens and closes.
void LoadTimelines();
void CloseTimelines();

// Records a learning act at a date-time; reports "Cannot register timeline activity" on failure.
void RegisterTimelineActivity(TDateTime time);
void FlushOpenLearningBlock();
void OpenLearningBlock(double t);
bool ExtendOpenLearningBlock(double t);
bool CommitOpenLearningBlock(bool write);
// Joins the open block with block b of day d of the learning timeline when they lie within 12 minutes.
bool MergeIntoBlock(std::int32_t d, std::int32_t b, bool write);
void UniteBlocks(TTimeBlock& a, const TTimeBlock& b);

// Today's learning minutes from the learning timeline (0 without one), with the learning period under
// way counted as if it were written (nothing changes).
double GetTodayUseTime();
// Writes "\stats\time.dat": value c = the learning minutes of collection day c, for every day up to today.
void RecreateUseTimeStatistics(const std::string& path);
// Past days of that file that hold no value (0) take the learning minutes the timeline holds for them:
// a day whose learning was never stored (the program stayed open past midnight, the timeline was filled
// in later) would otherwise show no use at all. Today and the days that hold a value stay as they are.
void FillPastUseTimeStatistics(TQueue& queue);
