/*
 * Builds its list of kept values and reset steps in a function-local static, so the capture
 * happens once, on the first call. Each call, that first one included, ends by running Restore on
 * the same list.
 */
#include "scheduling/program_state.h"

#include "collection/priority_queue.h"
#include "platform/start_values.h"
#include "scheduling/advancement.h"
#include "scheduling/element_data.h"
#include "scheduling/postpone.h"
#include "scheduling/scheduling_neighbours.h"
#include "scheduling/spreading.h"

void ResetSchedulingState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(AdvanceTotals);
    s.Keep(PriorityConversionCount);
    s.Keep(DefaultPostponeData);
    s.Keep(PostponeStatistics);
    s.Keep(SpreadValues);
    s.Keep(SpreadState);
    s.Then([] { SetElementDataNeighbours(nullptr); });
    s.Then(ResetElementDataRowNames);
    s.Keep(ElementSummaryText());
    s.Then(ResetPostponeRunState);
    s.Then([] { SetSchedulingNeighbours(nullptr); });
    return s;
  }();
  start.Restore();
}
