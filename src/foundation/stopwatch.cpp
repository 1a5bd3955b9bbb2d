/*
 * Keeps elapsed time as the finished intervals in accumulated_ plus, while running, the ticks
 * since startedMs_, both as fractions of a day. Resume opens an interval and Stop adds it to the
 * total; reading the time changes neither part.
 */
#include "foundation/stopwatch.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "platform/clock.h"

namespace {
constexpr double kMsPerDay = 86400000.0;
}

void TStopWatch::SetElapsed(double days) { accumulated_ = days; }

void TStopWatch::Reset() {
  accumulated_ = 0;
  running_ = false;
}

void TStopWatch::Start() {
  accumulated_ = 0;
  Resume();
}

void TStopWatch::Resume() {
  // An interval already running is not added here, so call Stop first to keep it.
  startedMs_ = TickCount();
  running_ = true;
}

void TStopWatch::Stop() {
  if (!running_) return;
  accumulated_ += RunningInterval();
  running_ = false;
}

double TStopWatch::RunningInterval() const {
  const std::uint64_t now = TickCount();
  // A tick source that went back (a replaced clock in tests) gives no negative time.
  return now > startedMs_ ? double(now - startedMs_) / kMsPerDay : 0.0;
}

double TStopWatch::Elapsed() const { return running_ ? accumulated_ + RunningInterval() : accumulated_; }

std::string TStopWatch::ElapsedText() const {
  try {
    return FormatDateTime("hh:nn:ss", Elapsed());
  } catch (const std::exception&) {
    ShowError("Error creating time string");
    return {};
  }
}

std::string TStopWatch::ElapsedHoursText() const { return DayFractionToHoursText(Elapsed()); }

std::string DayFractionToHoursText(double days) {
  const double h = days * 24;
  // Each unit is cut to a whole number and its remainder passed down, so hours can exceed 24: 1.5
  // days give 36 hours. A remainder of 0.5 seconds gives 495 in the last field.
  const double hw = std::trunc(h);
  const double m = (h - hw) * 60;
  const double mw = std::trunc(m);
  const double s = (m - mw) * 60;
  const double sw = std::trunc(s);
  const double last = std::trunc((s - sw) * 990);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02.0f:%02.0f:%02.0f.%03.0f", hw, mw, sw, last);
  return buf;
}
