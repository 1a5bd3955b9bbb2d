#pragma once
// The status bar's logic without the window: the bar of the day's outstanding work, the idle hint
// line and the download-progress throttle. Time comes from the injectable clock.
#include <cstdint>
#include <string>

class TDatabase;

// The three parts of the outstanding bar of width W: done [0, M), drill [M, L), still to do [L, W).
// A part whose end lies before its start is empty.
struct TOutstandingBarParts {
  int M = 0, L = 0;
  bool planned = false;  // T != 0: the done part is painted blue, else in the face colour
};
// O outstanding, D drill, T the day's planned total; each taken as at least 0.
TOutstandingBarParts OutstandingBarParts(std::int64_t O, std::int64_t D, std::int64_t T, int W);
// The same from the open collection (outstanding and drill with the shown repetition's preview, the
// day's maximum with its adjustment).
TOutstandingBarParts OutstandingBarParts(TDatabase& db, int W);

// ClearHint's first step: " " and "Done" become empty; anything else stays.
std::string NormalizedIdleHint(const std::string& hint);

// At most one progress text every quarter of a second; the first one after Reset always passes.
class TDownloadThrottle {
 public:
  // True when a text may be shown now (and remembers the time).
  bool Due();
  void Reset() { last_ = 0; }
  double Last() const { return last_; }

 private:
  double last_ = 0;  // the time of the last text, 0 none
};


// A batch operation runs: HTML controls take no focus and the status bar's hint line stays.
extern bool BatchMode;
