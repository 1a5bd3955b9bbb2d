/*
 * Puts the registry windows' shared variables back to the values they had at the first call, which
 * has to come before anything changes them.
 */
#include "registries/ui/program_state.h"

#include "platform/start_values.h"
#include "registries/ui/registry_form.h"

void ResetRegistriesUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(RegistryForms);
    s.Keep(OpenRegistryKinds);
    s.Keep(ActiveRegistryForm);
    s.Keep(SearchRegistryForm);
    s.Keep(RegistryCascadeCount);
    s.Keep(RegistryLayoutX);
    s.Keep(RegistryLayoutY);
    s.Keep(RegistryWindowOwner);
    s.Keep(TRegistryForm::UseWebPane);
    s.Keep(RegistryFormLinks());
    return s;
  }();
  start.Restore();
}
