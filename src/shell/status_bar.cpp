/*
 * Works out the status bar's figures and texts without drawing anything.
 */
#include "shell/status_bar.h"

#include <algorithm>
#include <cmath>

#include "collection/database.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "statistics/statistics_rows.h"

bool BatchMode = false;

// L and M are measured from the left edge. With O = 30, D = 10, T = 100 and W = 200, L is 140 and
// M is 120: done fills 0 to 120, drill 120 to 140 and the rest up to 200. When O + D exceeds T, M
// is negative and the done part is empty.
TOutstandingBarParts OutstandingBarParts(std::int64_t O, std::int64_t D, std::int64_t T, int W) {
  O = std::max<std::int64_t>(O, 0);
  D = std::max<std::int64_t>(D, 0);
  T = std::max<std::int64_t>(T, 0);
  TOutstandingBarParts p;
  p.planned = T != 0;
  // Nothing planned: the done part takes the full width, and the division by T is avoided.
  if (T == 0) {
    p.L = p.M = W;
    return p;
  }
  const double t = double(T), w = double(W);
  p.L = int(std::nearbyint((1 - double(O) / t) * w));
  p.M = int(std::nearbyint((1 - double(O + D) / t) * w));
  return p;
}

TOutstandingBarParts OutstandingBarParts(TDatabase& db, int W) {
  using namespace StatisticsPreview;
  const auto& c = db.LastRepetitionFigures.Counts;
  const std::int64_t O = db.GetOutstandingCount(true);
  const std::int64_t D = std::int64_t(db.DrillQueue ? db.DrillQueue->Count() : 0) + c[Drill];
  const std::int64_t T = std::int64_t(db.DayMaxOutstanding) + c[DayOutstanding];
  return OutstandingBarParts(O, D, T, W);
}

std::string NormalizedIdleHint(const std::string& hint) {
  return hint == " " || hint == "Done" ? std::string() : hint;
}

bool TDownloadThrottle::Due() {
  constexpr double quarterSecond = 0.25 / 86400;
  const double now = Now();
  // A clock set back also lets the next text through.
  if (last_ != 0 && now >= last_ && now - last_ < quarterSecond) return false;
  // Only a text let through moves the time; refused calls do not, so a steady stream still shows
  // one each quarter second.
  last_ = now;
  return true;
}

