#pragma once
// The "statistics" operation over an element set: each element's counts and sums are added into the
// shared subset operation record, and a report compares the set with the whole collection.
#include <cstdint>
#include <string>

#include "platform/clock.h"

class TDatabase;
struct TElementInfo;

// The statistics fields of the shared subset operation record.
struct TSubsetStatistics {
  double ItemBurden = 0;   // memorized items: 1 / interval
  double TopicBurden = 0;  // every other memorized element: 1 / interval
  std::int32_t Items = 0, Topics = 0, Tasks = 0;
  std::int32_t Memorized = 0, Pending = 0, Dismissed = 0;
  std::int32_t RequestedCases = 0;  // memorized items
  std::int32_t MeasuredCases = 0;   // their graded repetitions
  std::int32_t FirstCases = 0, LastCases = 0;
  double MeasuredRecallSum = 0, FirstRecallSum = 0, LastRecallSum = 0;
  double RequestedFISum = 0;
  double ItemPostpones = 0, TopicPostpones = 0;
  double ItemRepetitions = 0, TopicRepetitions = 0;
  double ItemIntervals = 0, TopicIntervals = 0;
  double ItemAFactors = 0, TopicAFactors = 0;
  // Sums of text sizes; 64 bits, since a large set's texts pass 2 GB.
  std::int64_t ItemTextSize = 0, TopicTextSize = 0;
  bool TextSizes = false;  // collect text sizes (slow: every element's components are read)
};

// Adds one element (its record read by the caller); a deleted element adds nothing.
void AccumulateSubsetStatistics(TDatabase& db, std::int32_t element, const TElementInfo& info,
                                TSubsetStatistics& statistics);
// The report, lines joined by CR LF; today is the date in its heading.
std::string SubsetStatisticsReport(TDatabase& db, const TSubsetStatistics& statistics, TDateTime today);
// Shows the report as information.
void ShowSubsetStatistics(TDatabase& db, const TSubsetStatistics& statistics);
