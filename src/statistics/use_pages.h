#pragma once
// The use page of the analysis window: day-by-day series of the collection's "\stats" files and the
// series derived from them (in memory: nothing is written), drawn into a TGraph over at most five years,
// with the pointer read-out and the drag gestures.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "statistics/graph.h"

class TDatabase;

// Series derived from two or three day files.
enum TDerivedSeries : int {
  dsNone = 0, dsReps, dsOutstandingTopics, dsTopics, dsTopicsMemorized, dsNewMemorized, dsNewItems, dsNewTopics,
  dsTopicLoad, dsElementOverload, dsItemOverload, dsTopicOverload
};

struct TUseEntry {
  std::string Tab;      // the tab's text
  std::string Name;     // the day file (or the derived series' name)
  int Divisor = 1;
  TDerivedSeries Derived = dsNone;
};

const std::vector<std::string>& UseCategoryNames();
// The uses of category 0..8; an empty list outside.
const std::vector<TUseEntry>& UsesOfCategory(int category);

// Value d - 1 is day d; a missing or unreadable file gives an empty series.
using TDaySeries = std::vector<std::int32_t>;
TDaySeries ReadDaySeries(const TDatabase& db, const std::string& name);
// Reads the day file of a name (tests hand in their own).
using TDayReader = std::function<TDaySeries(const std::string&)>;
// The derivations, one per derived series, from the day files the reader gives. A value beyond 32 bits
// throws a range error.
TDaySeries ShowRepetitions(const TDayReader& read);        // "reps"
TDaySeries ShowOutstandingTopics(const TDayReader& read);  // "otopic"
TDaySeries ShowTopicTotal(const TDayReader& read);         // "topic"
TDaySeries ShowTopicMemorized(const TDayReader& read);     // "topicmemorized"
TDaySeries ShowNewlyMemorized(const TDayReader& read);     // "new" from "memorized"
TDaySeries ShowNewItems(const TDayReader& read);           // "new" from "itemmemorized"
TDaySeries ShowNewTopics(const TDayReader& read);          // "new" from memorized topics
TDaySeries ShowTopicLoad(const TDayReader& read);          // "topicload"
TDaySeries ComputeElementOverload(const TDayReader& read); // "element overload"
TDaySeries ComputeItemOverload(const TDayReader& read);    // "item overload"
TDaySeries ComputeTopicOverload(const TDayReader& read);   // "topic overload"
// The derivation of a kind.
TDaySeries DeriveUseSeries(TDerivedSeries kind, const TDayReader& read);
// The series of a use: its day file, or its derivation.
TDaySeries UseSeries(const TDatabase& db, const TUseEntry& use);

// Fills the graph with the last days (at most 1825) ending today, leading empty days dropped down to
// the last ten points.
void PaintUseStatistics(TGraph& g, const TDaySeries& series, const std::string& name, int divisor, std::int32_t today);

// What a release at (x, y) after a press at (downX, downY) does: crop left or right of the pressed
// point, set the top to the pressed value, or raise the top by 10 %. False when the press was outside.
bool ApplyUseGesture(TGraph& g, int downX, int downY, int x, int y);
