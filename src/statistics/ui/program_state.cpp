/*
 * Later calls restore ElementView to the value it had at the first call.
 */
#include "statistics/ui/program_state.h"

#include "platform/start_values.h"
#include "statistics/ui/analysis_window.h"

void ResetStatisticsUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(ElementView);
    return s;
  }();
  start.Restore();
}
