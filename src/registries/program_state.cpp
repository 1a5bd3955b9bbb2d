/*
 * Takes one snapshot of the registries' adjustable globals, then on each call writes it back and
 * runs the steps that clear their hooks and caches.
 */
#include "registries/program_state.h"

#include "platform/start_values.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/media_members.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "registries/registry_records.h"

void ResetRegistriesState() {
  // A function-local static is built on the first call only, so flags changed later never enter
  // the snapshot.
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(IndexSavingEnabled);
    s.Keep(SilentRegistryChanges);
    s.Keep(RepairCopyMode);
    s.Keep(UnattendedRun);
    s.Keep(ChooseRegistryFile);
    s.Keep(TMemberIndex::LogThreshold);
    s.Keep(TRegistryFile::ImageLimit);
    s.Then([] { SetRecordRegistryNeighbours(nullptr); });
    s.Then([] { SetRegistryCollection(nullptr); });
    s.Then(ResetReplaceFilterState);
    s.Then([] { SetDamagedTextsTold({}); });
    return s;
  }();
  start.Restore();
}
