/*
 * Remembers the repair options hook at the first call and restores it on every call.
 */
#include "collection/ui/program_state.h"

#include "collection/ui/recovery_dialog.h"
#include "platform/start_values.h"

void ResetCollectionUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(RepairOptionsHook);
    return s;
  }();
  start.Restore();
}
