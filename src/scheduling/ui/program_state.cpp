/*
 * Registers three window-state variables once, on the first call, and restores them through the
 * same object on every call.
 */
#include "scheduling/ui/program_state.h"

#include "platform/start_values.h"
#include "scheduling/ui/element_parameters_dialog.h"
#include "scheduling/ui/leech_manager_dialog.h"

void ResetSchedulingUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(LeechDialogLeft);
    s.Keep(LeechDialogTop);
    s.Keep(OpenElementPars);
    return s;
  }();
  start.Restore();
}
