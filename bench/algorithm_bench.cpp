// The repetition algorithm's main entry, run as the element window runs it: on a model that has learned
// from many repetitions, with the scratch copy reloaded at every computation.
#include <benchmark/benchmark.h>

#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition.h"

namespace {

TRepetitionData Item(int i) {
  TRepetitionData d;
  d.Today = 2000;
  d.Grade = static_cast<std::int8_t>(i % 6);
  d.FirstGrade = 4;
  d.Repetitions = static_cast<std::uint8_t>(1 + i % 12);
  d.Lapses = static_cast<std::uint8_t>(i % 4);
  d.OldInterval = 5 + i % 300;
  d.LastRepetition = 2000 - (3 + (i * 7) % 400);
  d.ForgettingIndex = 10;
  d.AFactor = 1.2 + (i % 50) * 0.1;
  d.UFactor = 1.5 + (i % 20) * 0.1;
  d.NormalizedGrade = d.GradeForgettingIndex = -1;
  return d;
}

void BM_GetRepetitionData(benchmark::State& state) {
  TOptimizationRecord record;
  CreateOptimizationRecord(record);
  AllocateOptimizationRecord(record);
  // Let the model learn so that counters, cases and curves are filled.
  for (int i = 0; i < 5000; ++i) {
    TRepetitionData d = Item(i);
    GetRepetitionData(d);
    CommitOptimizationRecord(d);
  }
  int i = 0;
  for (auto _ : state) {
    TRepetitionData d = Item(i++);
    GetRepetitionData(d);  // dirty after the previous one: reloads the scratch copy first
    benchmark::DoNotOptimize(d);
  }
  FreeOptimizationRecord();
}
BENCHMARK(BM_GetRepetitionData)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
