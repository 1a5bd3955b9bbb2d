#pragma once
// Elapsed time in days (the unit of TDateTime) across pauses. Every progress box owns one; the main
// window owns one that the user starts and stops.
//
// Intervals are measured on the monotonic tick, so that a run over midnight, one longer than a day,
// or one during which the wall clock is changed all count their true length.
#include <cstdint>
#include <string>

class TStopWatch {
public:
  // Accumulated = days; a running interval goes on.
  void SetElapsed(double days);
  void Reset();
  // Starts from zero.
  void Start();
  // Starts a new interval, keeping what was accumulated.
  void Resume();
  // Adds the running interval; a stopwatch that is not running is left as it is.
  void Stop();
  double Elapsed() const;
  // "hh:nn:ss" (hours wrap at 24).
  std::string ElapsedText() const;
  // DayFractionToHoursText of Elapsed (hours do not wrap).
  std::string ElapsedHoursText() const;
  bool Running() const { return running_; }

private:
  double RunningInterval() const;

  double accumulated_ = 0;
  std::uint64_t startedMs_ = 0;
  bool running_ = false;
};

// "h:mm:ss.fff" with hours in full (at least two digits); the last field counts 990 per second,
// so it never exceeds 989.
std::string DayFractionToHoursText(double days);
