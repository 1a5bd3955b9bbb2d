// Element queues of 1,000,000 entries: loading and saving the raw file (saving includes the flush
// to disk that keeps the file whole after a crash), sorting by keys, and the single-entry
// operations, which must stay linear or better. Files go to a scratch folder in the working folder,
// so run it from a folder on the disk to be measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "foundation/heap_sort.h"
#include "foundation/queue.h"

namespace {

constexpr std::int32_t kCount = 1000000;

const std::string& Folder() {
  static const std::string folder = [] {
    const auto p = std::filesystem::current_path() / "queue_bench_tmp";
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

void FillRandom(TQueue& q, std::int32_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  q.SetCount(n);
  for (std::int32_t i = 0; i < n; ++i) q.Items.Data()[i] = static_cast<std::int32_t>(gen() % (4 * n));
}

const std::string& MillionFile() {
  static const std::string file = [] {
    const std::string f = Folder() + "/million.dat";
    TQueue q;
    FillRandom(q, kCount, 1);
    q.SaveToFile(f);
    return f;
  }();
  return file;
}

void BM_LoadMillion(benchmark::State& state) {
  const std::string& file = MillionFile();
  for (auto _ : state) {
    TQueue q(file, false);
    benchmark::DoNotOptimize(q.Count());
  }
  state.SetBytesProcessed(state.iterations() * kCount * 4);
}
BENCHMARK(BM_LoadMillion)->Unit(benchmark::kMillisecond);

void BM_SaveMillion(benchmark::State& state) {
  TQueue q(MillionFile(), false);
  const std::string target = Folder() + "/saved.dat";
  for (auto _ : state) q.SaveToFile(target);
  state.SetBytesProcessed(state.iterations() * kCount * 4);
}
BENCHMARK(BM_SaveMillion)->Unit(benchmark::kMillisecond);

void BM_SortQueueMillion(benchmark::State& state) {
  TQueue values, keys;
  for (auto _ : state) {
    state.PauseTiming();
    FillRandom(values, kCount, 2);
    FillRandom(keys, kCount, 3);
    state.ResumeTiming();
    values.SortQueue(keys);
  }
}
BENCHMARK(BM_SortQueueMillion)->Unit(benchmark::kMillisecond);

// The same sort through the program-wide routine variables, for callers outside queues.
void BM_HeapSortRoutinesMillion(benchmark::State& state) {
  std::vector<std::int32_t> v(kCount), k(kCount);
  HeapSortPut = [&](std::int32_t value, std::int32_t key, std::int32_t p) {
    v[p - 1] = value;
    k[p - 1] = key;
  };
  HeapSortValue = [&](std::int32_t p) { return v[p - 1]; };
  HeapSortKey = [&](std::int32_t p) { return k[p - 1]; };
  for (auto _ : state) {
    state.PauseTiming();
    std::mt19937 gen(4);
    for (std::int32_t i = 0; i < kCount; ++i) v[i] = i, k[i] = static_cast<std::int32_t>(gen());
    state.ResumeTiming();
    HeapSort(kCount);
  }
}
BENCHMARK(BM_HeapSortRoutinesMillion)->Unit(benchmark::kMillisecond);

void BM_AppendMillion(benchmark::State& state) {
  for (auto _ : state) {
    TQueue q;
    for (std::int32_t i = 1; i <= kCount; ++i) q.Add(i, true);
    benchmark::DoNotOptimize(q.Count());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AppendMillion)->Unit(benchmark::kMillisecond);

// One search over the whole queue (the value is absent) and one removal from its middle.
void BM_FindInMillion(benchmark::State& state) {
  TQueue q;
  FillRandom(q, kCount, 5);
  for (auto _ : state) benchmark::DoNotOptimize(q.IndexOf(-1));
}
BENCHMARK(BM_FindInMillion)->Unit(benchmark::kMicrosecond);

void BM_RemoveAddInMillion(benchmark::State& state) {
  TQueue q;
  for (std::int32_t i = 1; i <= kCount; ++i) q.Add(i, true);
  for (auto _ : state) {
    q.Remove(kCount / 2);
    q.MoveTo(kCount / 2, kCount / 2);
  }
}
BENCHMARK(BM_RemoveAddInMillion)->Unit(benchmark::kMicrosecond);

// Set operations of large queues: linear, not one search per entry.
void BM_RemoveQueueMillion(benchmark::State& state) {
  TQueue other;
  FillRandom(other, kCount / 2, 6);
  for (auto _ : state) {
    state.PauseTiming();
    TQueue q;
    FillRandom(q, kCount, 7);
    state.ResumeTiming();
    q.RemoveQueue(other);
    q.AddQueue(other, false);
  }
}
BENCHMARK(BM_RemoveQueueMillion)->Unit(benchmark::kMillisecond);

// An auto-saved queue of 1000 entries (the element history): each push rewrites the file.
void BM_AutoSavedPush(benchmark::State& state) {
  const std::string file = Folder() + "/history.sub";
  TQueue q(file, false);
  for (std::int32_t i = 1; i <= 1000; ++i) q.Add(i, true);
  q.SaveNow();
  q.AutoSave = true;
  std::int32_t e = 0;
  for (auto _ : state) {
    q.PushFirst(++e % 1000 + 1);
  }
}
BENCHMARK(BM_AutoSavedPush)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
