/*
 * Gathers in one object the start values of flags scattered over the collection code, together
 * with the actions that clear interfaces and caches, and replays both on every call. The list is
 * built once, by the first call, from whatever the variables hold at that moment, so that call has
 * to come before anything changes them.
 */
#include "collection/program_state.h"

#include "collection/algorithm_neighbours.h"
#include "collection/algorithm_services.h"
#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/commit.h"
#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/history_services.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics_neighbours.h"
#include "collection/open_close.h"
#include "collection/organising.h"
#include "collection/relinking.h"
#include "collection/repair.h"
#include "collection/settings.h"
#include "collection/subset_learning.h"
#include "collection/subset_operations.h"
#include "collection/templates.h"
#include "platform/start_values.h"

void ResetCollectionState() {
  static const TStartValues start = [] {
    TStartValues s;
    // A new program-wide flag needs its own line here, or its value outlives the reset.
    s.Keep(BatchOperationActive);
    s.Keep(FutureStatisticsConfirmed);
    s.Keep(ScratchPath);
    s.Keep(SubsetLearn);
    s.Keep(BulkAddActive);
    s.Keep(SubsetOperation);
    s.Keep(MergingComponents);
    s.Keep(CommitStepHook);
    s.Keep(RepairOptions);
    s.Keep(RegistriesSwapped);
    s.Keep(ElementNumberMap);
    s.Keep(SlotNumberMap);
    s.Keep(AddedHTMLSlots);
    s.Keep(CollectionSettings);
    // Installed interfaces go back to null, not to a remembered pointer, so one installed before
    // the first call is gone after it as well.
    s.Then([] { SetCollectionObject(nullptr); });
    s.Then([] { SetOrganisingNeighbours(nullptr); });
    s.Then([] { SetStatisticsNeighbours(nullptr); });
    s.Then([] { SetElementNeighbours(nullptr); });
    s.Then([] { SetAlgorithmNeighbours(nullptr); });
    s.Then([] { SetCommitNeighbours(nullptr); });
    s.Then([] { SetOpeningNeighbours(nullptr); });
    s.Then([] { SetCollectionNeighbours(nullptr); });
    s.Then([] { SetLearningNeighbours(nullptr); });
    s.Then([] { SetSubsetOperationNeighbours(nullptr); });
    s.Then([] { SetHistoryServices(nullptr); });
    // These caches are private to their files, as lastSave is to priority_queue.cpp, so each
    // brings a reset function instead of being kept by value.
    s.Then(ResetOptimizationRecordState);
    s.Then(ResetPriorityIndexState);
    s.Then(ResetOptimizationFileState);
    s.Then(ResetHistorySubsetState);
    s.Then(ResetRepetitionHistoryState);
    s.Then(ResetRetentionState);
    s.Then(ResetOpeningState);
    s.Then(ResetRepairState);
    s.Then(ResetRepairTreeState);
    s.Then(ResetSubsetOperationState);
    s.Then(ResetTextExportState);
    s.Then(ResetWorkloadState);
    return s;
  }();
  start.Restore();
}
