/*
 * A function-local static records three globals on the first call; each call, the first included,
 * then restores them.
 */
#include "element_window/program_state.h"

#include "element_window/element_window_core.h"
#include "element_window/mailing.h"
#include "platform/start_values.h"

void ResetElementWindowState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(VideoWatchAddress);
    s.Keep(LeechPostponeInterval);
    s.Keep(HistoryRecordingSuspended);
    return s;
  }();
  start.Restore();
}
