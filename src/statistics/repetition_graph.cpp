#include "statistics/repetition_graph.h"

#include <algorithm>
#include <cmath>

#include "collection/database.h"
#include "collection/records.h"

bool TRepGraphStats::PlotRepetition(const THistoryRecord& r, int& repetition, int& lapses, double& interval) {
  // A first repetition (of a new item, or the failed one that restarts the count after a lapse) has
  // no interval of a run behind it: it is left out.
  if (r.Repetitions <= 1) return false;
  repetition = std::min<int>(r.Repetitions, 25);
  lapses = std::min<int>(r.Lapses, 10);
  // An interval of 0 would have no logarithm: it counts as one day.
  interval = std::clamp<double>(r.Interval, 1, 3000);
  auto& count = Count[std::size_t(lapses)][std::size_t(repetition)];
  auto& mean = Mean[std::size_t(lapses)][std::size_t(repetition)];
  mean = (count * mean + interval) / (count + 1);
  ++count;
  return true;
}

void RepGraphPointOf(int width, int height, int repetition, double interval, int& x, int& y) {
  x = int(std::nearbyint(repetition * (width - 15) / 25.0)) + 10;
  y = height - 30 - int(std::nearbyint((height - 38) * std::log2(std::max(1.0, interval)) / std::log2(3000.0)));
}

int MinimumCurveCount(std::int32_t memorized) { return memorized > 20000 ? 3 : memorized > 10000 ? 2 : 1; }

std::string LapseCurveLabel(int lapses) {
  return lapses >= 5 ? std::string("Laps>5") : "Laps=" + std::to_string(lapses);
}

void ReadRepGraphHistory(TDatabase& db, std::int32_t element, TElementHistory& history) {
  history.clear();
  TElementInfo info;
  db.ReadElementInfo(element, info);
  if (info.Status == ElementStatus::Deleted || info.RepHist == 0) return;
  ReadElementHistory(db, element, history);
}
