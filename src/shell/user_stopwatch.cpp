/*
 * Measures single runs on a running total: Start notes the reading in base_, and Stop returns the
 * growth since then, so a run of 90 seconds gives 1/1440 day, one minute.
 */
#include "shell/user_stopwatch.h"

#include <algorithm>

bool TUserStopwatch::Start(bool keep, double dayRepTime) {
  if (watch_.Running()) return false;
  if (!keep) watch_.SetElapsed(dayRepTime);
  base_ = watch_.Elapsed();
  watch_.Resume();
  return true;
}

std::optional<double> TUserStopwatch::Stop() {
  if (!watch_.Running()) return std::nullopt;
  watch_.Stop();
  constexpr double minute = 1.0 / 1440;
  lastInterval_ = std::clamp(watch_.Elapsed() - base_, 0.0, minute);
  return lastInterval_;
}

void TUserStopwatch::Reset() {
  const bool running = watch_.Running();
  watch_.Reset();
  base_ = 0;
  if (running) watch_.Start();
}
