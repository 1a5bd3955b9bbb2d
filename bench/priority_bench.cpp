// The priority queue of a collection of 1,000,000 elements: reading a priority must be O(1), moving an
// element one pass over the entries between its old and new place, and rebuilding the index one pass
// over the queue. The element file (47 MB of pending topics) goes to a scratch folder in the working
// folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/queue.h"

namespace {

constexpr std::int32_t kCount = 1000000;

// The collection: element file, priority queue 1..kCount kept in memory only.
TDatabase& Collection() {
  static TDatabase* db = [] {
    const auto folder = std::filesystem::current_path() / "priority_bench_tmp";
    std::filesystem::create_directories(folder / "info");
    {
      std::ofstream out(folder / "info" / "elinfo.dat", std::ios::binary | std::ios::trunc);
      const std::string zeros(std::size_t(kCount) * kElementInfoSize, '\0');
      out.write(zeros.data(), std::streamsize(zeros.size()));
    }
    auto* d = new TDatabase;
    d->BasePath = folder.string();
    d->PriorityQueue = std::make_unique<TQueue>();
    d->PriorityQueue->SetCount(kCount);
    for (std::int32_t i = 0; i < kCount; ++i) d->PriorityQueue->Items.Data()[i] = i + 1;
    SetCollectionObject(d);
    PriorityQueueChanged();
    return d;
  }();
  return *db;
}

void BM_GetPriority(benchmark::State& state) {
  Collection();
  std::mt19937 gen(1);
  for (auto _ : state) benchmark::DoNotOptimize(GetPriority(std::int32_t(gen() % kCount) + 1));
}
BENCHMARK(BM_GetPriority);

void BM_PriorityPosition(benchmark::State& state) {
  Collection();
  std::mt19937 gen(2);
  for (auto _ : state) benchmark::DoNotOptimize(PriorityPosition(std::int32_t(gen() % kCount) + 1));
}
BENCHMARK(BM_PriorityPosition);

// The lookup without the index, for comparison: a scan of the queue.
void BM_PlainIndexOf(benchmark::State& state) {
  TDatabase& db = Collection();
  std::mt19937 gen(2);
  for (auto _ : state) benchmark::DoNotOptimize(db.PriorityQueue->IndexOf(std::int32_t(gen() % kCount) + 1));
}
BENCHMARK(BM_PlainIndexOf)->Unit(benchmark::kMicrosecond);

// Random element to a random percentage: on average a third of the queue shifts by one place.
void BM_SetPriority(benchmark::State& state) {
  Collection();
  std::mt19937 gen(3);
  for (auto _ : state) SetPriority(std::int32_t(gen() % kCount) + 1, double(gen() % 10001) / 100);
}
BENCHMARK(BM_SetPriority)->Unit(benchmark::kMicrosecond);

// The worst move: from the bottom to the top, the whole queue shifts.
void BM_SetPriorityBottomToTop(benchmark::State& state) {
  TDatabase& db = Collection();
  for (auto _ : state) SetPriority(db.PriorityQueue->Get(kCount), 0);
}
BENCHMARK(BM_SetPriorityBottomToTop)->Unit(benchmark::kMicrosecond);

// The same move the plain way (find, remove, find again, insert), for comparison.
void BM_PlainQueueBottomToTop(benchmark::State& state) {
  TDatabase& db = Collection();
  for (auto _ : state) {
    const std::int32_t e = db.PriorityQueue->Get(kCount);
    db.PriorityQueue->Remove(e);
    db.PriorityQueue->MoveTo(e, 1);
  }
  PriorityQueueChanged();
}
BENCHMARK(BM_PlainQueueBottomToTop)->Unit(benchmark::kMicrosecond);

// After the queue was changed elsewhere: the first lookup rebuilds the index.
void BM_RebuildIndex(benchmark::State& state) {
  Collection();
  for (auto _ : state) {
    PriorityQueueChanged();
    benchmark::DoNotOptimize(PriorityPosition(kCount / 2));
  }
}
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
