/*
 * Returns the navigation windows' shared variables and hooks to the values they had at program
 * start.
 */
#include "navigation/ui/program_state.h"
#include "navigation/ui/category_wizard.h"

#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/task_manager.h"
#include "platform/start_values.h"

void ResetNavigationUiState() {
  // A static local is initialised once, so the first call fixes the values; calling it after
  // something has changed them would keep the changed ones.
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(BrowserColumns);
    s.Keep(BrowserServices);
    s.Keep(DefaultNewType);
    s.Keep(ProcessSource);
    s.Keep(ProcessForm);
    s.Keep(CurrentOperation);
    s.Keep(ProcessBrowserSubset);
    s.Keep(PathWindowFollows);
    s.Then([] { SetTaskManagerNeighbours(nullptr); });
    s.Then([] { SetContentsWindowSetup(nullptr); });
    s.Then(ResetContentsPickingState);
    s.Keep(CategoryWizardLinks());
    return s;
  }();
  start.Restore();
}
