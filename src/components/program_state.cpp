/*
 * Restores the components' shared state in one call, by replaying a list of reset steps and
 * remembered values that is built once.
 */
#include "components/program_state.h"

#include "components/collection_link.h"
#include "components/component_registry_links.h"
#include "components/element_text.h"
#include "components/element_window_link.h"
#include "components/pointer_reports.h"
#include "components/registry_link.h"
#include "platform/start_values.h"

void ResetComponentsState() {
  // The static initializer runs on the first call alone, so the import and export options must
  // still hold their starting values then.
  static const TStartValues start = [] {
    TStartValues s;
    s.Then([] { SetCollectionLink(nullptr); });
    s.Then([] { InstallCollectionRegistryLink(nullptr); });
    s.Keep(ElementTextImport());
    s.Keep(ElementExportOptions());
    s.Then(ResetElementTextRunState);
    s.Then(ResetPictureDragState);
    s.Then([] { ResetComponentPointerReports(); });
    s.Then([] { SetElementWindowLink(nullptr); });
    return s;
  }();
  start.Restore();
}
