#pragma once
// The repetitions graph: every repetition of a set of elements by repetition number and interval, and
// for each number of lapses the curve of mean intervals.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "collection/history.h"
#include "foundation/record_file.h"

class TDatabase;

struct TRepGraphStats {
  // [lapses 0..10][repetition 1..25]
  std::array<std::array<std::int32_t, 26>, 11> Count{};
  std::array<std::array<double, 26>, 11> Mean{};

  // Counts one history record; false for a first repetition. The plotted cell comes back (repetitions
  // above 25 at 25, lapses above 10 at 10, intervals above 3000 at 3000 and 0 as 1).
  bool PlotRepetition(const THistoryRecord& r, int& repetition, int& lapses, double& interval);
};

// Pixel of (repetition, interval) on a box of that size.
void RepGraphPointOf(int width, int height, int repetition, double interval, int& x, int& y);
// Cells drawn on a lapse curve need this many repetitions.
int MinimumCurveCount(std::int32_t memorized);
// "Laps=0" .. "Laps=4", then "Laps>5" for the curves of 5 and more.
std::string LapseCurveLabel(int lapses);

// Reads one element's history (deleted elements and elements without history give nothing) and hands
// every counted repetition to plot.
template <typename F>
void ProcessRepGraphElement(TDatabase& db, std::int32_t element, TRepGraphStats& stats, F plot);
void ReadRepGraphHistory(TDatabase& db, std::int32_t element, TElementHistory& history);

template <typename F>
void ProcessRepGraphElement(TDatabase& db, std::int32_t element, TRepGraphStats& stats, F plot) {
  TElementHistory history;
  ReadRepGraphHistory(db, element, history);
  for (const THistoryRecord& r : history) {
    int repetition = 0, lapses = 0;
    double interval = 0;
    if (stats.PlotRepetition(r, repetition, lapses, interval)) plot(repetition, lapses, interval);
  }
}

// Processes elements from next on until the last or until stop() says so (checked before each), the
// files read in bulk; an element that cannot be read is skipped, as a deleted one. Returns the new next.
template <typename F, typename S>
std::size_t ProcessRepGraphElements(TDatabase& db, const std::vector<std::int32_t>& elements, std::size_t next,
                                    TRepGraphStats& stats, F plot, S stop) {
  const TBulkReadScope bulk;
  while (next < elements.size() && !stop()) {
    try {
      ProcessRepGraphElement(db, elements[next++], stats, plot);
    } catch (const std::exception&) {
    }
  }
  return next;
}
