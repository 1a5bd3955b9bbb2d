/*
 * Snapshots the listed globals into a function-local static the first time through, then restores
 * from that one snapshot on each call. The static's initializer runs once, so a value changed
 * before the first call is taken as its start value.
 */
#include "element_window/ui/program_state.h"

#include "components/ui/web_control.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/player_pane.h"
#include "platform/start_values.h"
#include "registries/ui/phonetic_dialogs.h"

void ResetElementWindowUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(PhoneticDialogRunner);
    s.Keep(HTMLLoading);
    s.Keep(ElWind);
    s.Keep(TPlayerForm::ContinuousPlay);
    s.Keep(TWeb::TimeoutMs);
    s.Keep(TWeb::LoadTimeoutMs);
    s.Keep(TElWindScripts::OnSetUserLevel);
    s.Keep(TElWindScripts::OnAccessLevelChanged);
    s.Keep(TElWindScripts::OnShowStatusBar);
    s.Keep(TElWindScripts::OnShowTips);
    s.Keep(TElWind::OnChooseTemplateFileToSave);
    s.Keep(TElWind::OnAskElementNumber);
    // Resetters registered next to the kept values, for state no Keep line here names.
    s.Then(ResetChildCreationState);
    s.Then(ResetMailFormState);
    return s;
  }();
  start.Restore();
}
