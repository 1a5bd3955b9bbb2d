/*
 * Puts PlanDlg back to the value it had on the first call.
 */
#include "plan_sleep/ui/program_state.h"

#include "plan_sleep/ui/plan_window.h"
#include "platform/start_values.h"

void ResetPlanSleepUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(PlanDlg);
    return s;
  }();
  start.Restore();
}
