// The learning-parameter update (one memorized record out and back in) must cost the same whatever the
// size of the collection and of its workload file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "collection/database.h"
#include "collection/learning_statistics.h"
#include "collection/records.h"

namespace {

struct TBenchCollection {
  explicit TBenchCollection(std::int64_t workloadDays, std::int32_t memorized) {
    folder = (std::filesystem::temp_directory_path() / "korvantis-statistics-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Bench/info");
    std::ofstream(folder + "/Bench/info/workload.dat", std::ios::binary | std::ios::trunc)
        .write(std::string(std::size_t(workloadDays) * kWorkloadRecordSize, '\0').data(),
               std::streamsize(workloadDays * kWorkloadRecordSize));
    db.BasePath = folder + "/Bench";
    db.NewDataRecord();
    std::mt19937 rng(7);
    for (int k = 0; k < 1000; ++k) {
      TElementInfo r;
      r.Type = k % 3 ? ElementType::Item : ElementType::Topic;
      r.Status = ElementStatus::Memorized;
      r.Repetitions = std::uint8_t(1 + rng() % 20);
      r.Lapses = std::uint8_t(rng() % 5);
      r.Interval = std::uint16_t(1 + rng() % 300);
      // Last repetitions stay within the signed 16-bit field.
      r.LastRepetition = std::int16_t(1 + rng() % std::uint32_t(std::min<std::int64_t>(workloadDays - 301, 32000)));
      r.AFactor = std::uint16_t(1300 + rng() % 5000);
      records.push_back(r);
    }
    // The counts of a large collection, with the sample already counted in.
    for (const auto& r : records) UpdateLearningParameters(db, r, +1);
    db.Header.Memorized += memorized;
    db.Header.MemorizedItems += memorized / 2;
  }
  ~TBenchCollection() { std::filesystem::remove_all(folder); }

  std::string folder;
  TDatabase db;
  std::vector<TElementInfo> records;
};

// A change of one memorized element: its old record out, its new record in.
void BM_UpdateLearningParameters(benchmark::State& state) {
  TBenchCollection c(state.range(0), std::int32_t(state.range(1)));
  bool opened = false;
  if (state.range(2)) c.db.OpenWorkloadFile(opened);
  std::size_t k = 0;
  for (auto _ : state) {
    const TElementInfo& r = c.records[k++ % c.records.size()];
    UpdateLearningParameters(c.db, r, -1);
    UpdateLearningParameters(c.db, r, +1);
  }
  c.db.CloseWorkloadFile(opened);
  state.SetItemsProcessed(state.iterations() * 2);
}
// workload days, memorized elements, workload file held open by the caller (1) or opened per call (0).
BENCHMARK(BM_UpdateLearningParameters)
    ->Args({1000, 100, 1})
    ->Args({60000, 1000000, 1})
    ->Args({1000, 100, 0})
    ->Args({60000, 1000000, 0});

}  // namespace

BENCHMARK_MAIN();
