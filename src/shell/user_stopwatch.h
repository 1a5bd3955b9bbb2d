#pragma once
// The stopwatch of the Time toolbar. It counts the repetition time of the day: started with the day's
// repetition time as its reading, each stop adds the time of its run, between 0 and one minute.
#include <optional>

#include "foundation/stopwatch.h"

class TUserStopwatch {
 public:
  // Nothing when running (false). Unless keep, the reading becomes dayRepTime; then it runs on.
  bool Start(bool keep, double dayRepTime);
  // The time of this run in days, limited to 0 .. 1/1440; nothing when it was not running.
  std::optional<double> Stop();
  // Back to zero; a running stopwatch goes on from zero.
  void Reset();
  bool Running() const { return watch_.Running(); }
  double Elapsed() const { return watch_.Elapsed(); }
  const TStopWatch& Watch() const { return watch_; }
  // The last interval Stop gave.
  double LastInterval() const { return lastInterval_; }

 private:
  TStopWatch watch_;
  double base_ = 0;  // the reading when this run began (or was reset)
  double lastInterval_ = 0;
};
