// The text registry at 1,000,000 members: opening, finding by name, adding.
// The member, text and index files are generated directly (adding a million members one by one
// would dominate the run), in the layouts the registry writes itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/registry_records.h"
#include "registry_bench_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMembers = 1000000;

std::string RandomName(std::mt19937& gen) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::string s;
  const int n = 8 + static_cast<int>(gen() % 16);
  for (int i = 0; i < n; ++i) s += letters[gen() % (sizeof letters - 1)];
  return TRegistry::NormalizeText(s);
}

struct TBenchCollection {
  TStandaloneCollectionLink link;
  std::vector<std::string> names;  // names[p - 1] is the text of position p

  TBenchCollection() {
    const fs::path base = fs::temp_directory_path() / "korvantis_registry_bench" / "coll";
    fs::remove_all(base.parent_path());
    fs::create_directories(base / "registry");
    link.basePath = base.string();
    SetRegistryCollection(&link);

    std::mt19937 gen(12345);
    names.reserve(kMembers);
    while (names.size() < static_cast<std::size_t>(kMembers)) names.push_back(RandomName(gen));
    // Names must be distinct.
    std::vector<std::int32_t> order(kMembers);
    for (int i = 0; i < kMembers; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return CompareMemberNames(names[a - 1], names[b - 1]) < 0; });
    for (std::size_t i = 1; i < order.size(); ++i)
      if (names[order[i] - 1] == names[order[i - 1] - 1]) names[order[i] - 1] += "#" + std::to_string(i);

    WriteBenchRegistry((base / "registry" / "text").string(), names);
  }
};

TBenchCollection& Collection() {
  static TBenchCollection collection;
  return collection;
}

void BM_OpenTextRegistry(benchmark::State& state) {
  Collection();
  for (auto _ : state) {
    auto r = std::make_unique<TTextRegistry>();
    benchmark::DoNotOptimize(r->HighestPosition);
  }
}
BENCHMARK(BM_OpenTextRegistry)->Unit(benchmark::kMillisecond);

// Lookups right after opening: the first one reads the member and text files into memory.
void BM_FindByNameCold(benchmark::State& state) {
  auto& c = Collection();
  std::mt19937 gen(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto r = std::make_unique<TTextRegistry>();
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back(c.names[gen() % kMembers]);
    state.ResumeTiming();
    std::int32_t index = 0;
    for (const auto& k : keys) benchmark::DoNotOptimize(r->FindMember(k, index));
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FindByNameCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// Lookups in a registry that has been in use for a while.
void BM_FindByName(benchmark::State& state) {
  auto& c = Collection();
  TTextRegistry r;
  std::mt19937 gen(2);
  std::int32_t index = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r.FindMember(c.names[gen() % kMembers], index));
}
BENCHMARK(BM_FindByName)->Unit(benchmark::kMicrosecond);

// Adds of new names inside one outermost open/close pair (as imports do), the closing save of
// the 4 MB name index included.
void BM_AddBatch(benchmark::State& state) {
  Collection();
  std::mt19937 gen(3);
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto r = std::make_unique<TTextRegistry>();
    std::int32_t index = 0;
    r->FindMember("warm-up", index);  // reads the member and text files into memory
    std::vector<std::string> fresh;
    for (int i = 0; i < batch; ++i) fresh.push_back(RandomName(gen) + "~new" + std::to_string(i));
    state.ResumeTiming();
    bool opened = false;
    r->OpenFiles(opened);
    for (const auto& t : fresh) benchmark::DoNotOptimize(r->AddText(t));
    r->CloseFiles(opened);
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AddBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
