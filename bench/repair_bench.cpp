// The check and repair on a consistent collection of 1,000,000 elements (1000 folders of 999 items,
// half of them memorized) on a warm cache: the basic check, and on 100,000 elements the basic,
// filespace and repetition history checks together. The interruption poll is timed too: the longest
// stretch between two polls of the box. Each run counts the descriptors the check left open (waiting for
// the flush of the closing). The collections go to a scratch folder in the working folder; one built by the
// run is written to the disk before it is checked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_million.h"
#include "bench_support.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/repair.h"
#include "components/component_data.h"
#include "foundation/dates.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

constexpr std::int32_t kToday = 1000;
TCountingSink sink;

std::string Name(std::int32_t count) { return "repair_bench_tmp_" + std::to_string(count); }

// A consistent collection of count elements; returns its header path.
std::string Collection(std::int32_t count) {
  SetMessageSink(&sink);
  return MillionCollection(Name(count), count, kToday);
}

// kept: the collection came from an earlier run (KORVANTIS_BENCH_KEEP), not built by this one.
void RunRepairOn(benchmark::State& state, const std::string& path, bool kept, const TRepairOptions& options,
                 bool afterUncleanEnd = false);

void RunRepair(benchmark::State& state, std::int32_t count, const TRepairOptions& options) {
  const bool kept = KeptBenchCollection(Name(count));
  RunRepairOn(state, Collection(count), kept, options);
}

void RunRepairOn(benchmark::State& state, const std::string& path, bool kept, const TRepairOptions& options,
                 bool afterUncleanEnd) {
  state.SetLabel(BenchCollectionLabel(kept));
  // A fresh collection's files reach the disk before the check is timed (FlushBenchCollection).
  if (!kept) state.counters["flushed_s"] = FlushBenchCollection(std::filesystem::path(path).parent_path());
  TCostMeter cost;
  std::int32_t elements = 0;
  for (auto _ : state) {
    TRDatabase repair;
    TProgressBox box;
    repair.Options = options;
    repair.MendsUserLists = afterUncleanEnd;
    repair.Box = &box;
    SetCollectionObject(&repair);
    RepairInProgress = true;
    std::string p = path;
    repair.OpenCollection(p, false);
    if (!repair.IsOpen) state.SkipWithError("not opened");
    box.StartWithReport("Collection integrity check and repairs", "Recover", true, false, 1);
    const auto descriptors = [] {
      return double(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
    };
    const double descriptorsBefore = descriptors();
    const auto start = std::chrono::steady_clock::now();
    cost.Start();
    repair.RunChecks();
    cost.Stop();
    elements = repair.ElementCount;
    state.counters["check_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["errors"] = repair.ErrorCount;
    // Descriptors still open (or waiting for the flush) that the check added.
    state.counters["extra_fds"] = descriptors() - descriptorsBefore;
    repair.CloseCollection();
    box.Finish();
    RepairInProgress = false;
    SetCollectionObject(nullptr);
  }
  cost.Report(state, elements);
  state.counters["messages"] = sink.count;
}

void BM_BasicCheckMillion(benchmark::State& state) { RunRepair(state, 1000000, TRepairOptions{}); }
BENCHMARK(BM_BasicCheckMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AllChecksHundredThousand(benchmark::State& state) {
  TRepairOptions all;
  all.Filespace = true;
  all.RepetitionHistory = true;
  RunRepair(state, 100000, all);
}
BENCHMARK(BM_AllChecksHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every element gets a title and every item a question and an answer text of its own (all members of
// the text registry).
std::string CollectionWithTexts(std::int32_t count, bool& kept) {
  kept = KeptBenchCollection(Name(count));
  const std::string path = Collection(count);
  if (kept) return path;
  TDatabase db;
  SetCollectionObject(&db);
  std::string p = path;
  db.OpenCollection(p, false);
  const std::int32_t folders = count / 1000;
  GiveTitles(db, count, folders);
  BatchOperationActive = true;
  {
    TComponentData set(&db);
    for (std::int32_t e = folders + 2; e <= count; ++e) {
      GiveItemTexts(set, e);
    }
  }
  BatchOperationActive = false;
  db.CloseCollection();
  SetCollectionObject(nullptr);
  return path;
}

// All checks but the lexicon, the registries rebuilt, on 100,000 elements with 200,000 texts, and on
// 1,000,000 with 2,000,000. A fresh collection is checked for the first time, as a user's grown one: its
// text registry has the titles' users first and the items' texts' users after them, so a title's list
// runs from the end of its user file back to its start. Checked once, its registries are rebuilt in
// element order.
void RunAllChecksWithRegistries(benchmark::State& state, std::int32_t count) {
  TRepairOptions all;
  all.Registries = true;
  all.Filespace = true;
  all.RepetitionHistory = true;
  bool kept = false;
  const std::string path = CollectionWithTexts(count, kept);
  RunRepairOn(state, path, kept, all);
}

// The basic check on 100,000 elements with 200,000 texts, and the check after an end without an orderly
// close on the same collection, which compares every member's users with the elements too.
void BM_BasicCheckWithTextsHundredThousand(benchmark::State& state) {
  bool kept = false;
  const std::string path = CollectionWithTexts(100000, kept);
  RunRepairOn(state, path, kept, TRepairOptions{});
}
BENCHMARK(BM_BasicCheckWithTextsHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CheckAfterUncleanEndHundredThousand(benchmark::State& state) {
  bool kept = false;
  const std::string path = CollectionWithTexts(100000, kept);
  RunRepairOn(state, path, kept, TRepairOptions{}, true);
}
BENCHMARK(BM_CheckAfterUncleanEndHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AllChecksWithRegistriesHundredThousand(benchmark::State& state) { RunAllChecksWithRegistries(state, 100000); }
BENCHMARK(BM_AllChecksWithRegistriesHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AllChecksWithRegistriesMillion(benchmark::State& state) { RunAllChecksWithRegistries(state, 1000000); }
BENCHMARK(BM_AllChecksWithRegistriesMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

// The filespace check alone on a collection of 20,000 slots that hold no files (all of them on the empty-slot
// list): the slot table's share of the check.
void BM_FilespaceCheckManySlots(benchmark::State& state) {
  constexpr std::int32_t kSlots = 20000;
  const std::string name = Name(1000) + "_slots";
  const bool kept = KeptBenchCollection(name);
  SetMessageSink(&sink);
  const std::string path = MillionCollection(name, 1000, kToday);
  if (!kept) {
    TDatabase db;
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    db.Header.Filespace = kSlots;
    const std::string emptySlots = db.EmptySlots->FileName;
    db.CloseCollection();
    SetCollectionObject(nullptr);
    TQueue slots;
    for (std::int32_t s = 1; s <= kSlots; ++s) slots.Add(s, true);
    slots.SaveToFile(emptySlots);
  }
  TRepairOptions filespace;
  filespace.Basic = false;
  filespace.Filespace = true;
  RunRepairOn(state, path, kept, filespace);
}
BENCHMARK(BM_FilespaceCheckManySlots)->Unit(benchmark::kMillisecond)->Iterations(2);

// The user presses Esc at once: the time until the check has stopped.
void BM_InterruptBasicCheck(benchmark::State& state) {
  state.SetLabel(BenchCollectionLabel(KeptBenchCollection(Name(1000000))));
  const std::string path = Collection(1000000);
  for (auto _ : state) {
    TRDatabase repair;
    TProgressBox box;
    repair.Box = &box;
    SetCollectionObject(&repair);
    RepairInProgress = true;
    std::string p = path;
    repair.OpenCollection(p, false);
    box.StartWithReport("Collection integrity check and repairs", "Recover", true, false, 1);
    box.RequestCancel();
    const auto start = std::chrono::steady_clock::now();
    repair.RunChecks();
    state.counters["stop_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!repair.Aborted) state.SkipWithError("not interrupted");
    repair.CloseCollection();
    box.Finish();
    RepairInProgress = false;
    SetCollectionObject(nullptr);
  }
}
BENCHMARK(BM_InterruptBasicCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
