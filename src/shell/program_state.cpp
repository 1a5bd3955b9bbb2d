/*
 * Builds the list of kept variables once, in a function-local static, so later calls restore the
 * first call's values, not newer ones.
 */
#include "shell/program_state.h"

#include "platform/start_values.h"
#include "shell/collection_files.h"
#include "shell/status_bar.h"

void ResetShellState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(BatchMode);
    s.Keep(CollectionFileFault);
    s.Keep(SameFileSystemProbe);
    s.Keep(PendingLayoutName);
    s.Then(ResetShellCommandsState);
    return s;
  }();
  start.Restore();
}
