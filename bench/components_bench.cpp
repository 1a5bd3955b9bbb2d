// Loading and saving one element's components: one read and one write of its block in the component
// file, with and without the element record around them. A typical element is a picture item: two HTML
// texts and an image.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "collection/database.h"
#include "components/component_data.h"

namespace {

namespace fs = std::filesystem;

class TBenchCollection {
public:
  TBenchCollection() {
    folder_ = fs::temp_directory_path() / ("korvantis-components-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "info");
    std::ofstream(folder_ / "info" / "elinfo.dat", std::ios::binary);
    db.BasePath = folder_.string();
    TElementInfo info;
    db.NewElementInfo(info, ElementType::Item);
    db.WriteElementInfo(1, info);
    TComponentData set(&db);
    set.ElementNo = 1;
    set.SetPredefinedTemplate(3);
    set.Save(1);
    db.ReadElementInfo(1, info);
    position = info.ComponentPtr;
    allotted = info.MaxCompSize;
    file = db.CollectionFile("\\info\\compon.dat");
  }
  ~TBenchCollection() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  TDatabase db;
  std::string file;
  std::int32_t position = -1;
  std::uint16_t allotted = 0;

private:
  fs::path folder_;
};

TBenchCollection& Collection() {
  static TBenchCollection collection;
  return collection;
}

// The block alone: one read of it into the set and one in-place write of it.
void BM_LoadAndSaveBlock(benchmark::State& state) {
  TBenchCollection& c = Collection();
  TComponentData set(&c.db);
  for (auto _ : state) {
    set.Clear();
    std::int32_t position = c.position;
    set.LoadComponentData(1, c.file, position);
    std::uint16_t allotted = c.allotted;
    set.SaveToBuffer(1, c.file, position, allotted);
    benchmark::DoNotOptimize(position);
  }
}
BENCHMARK(BM_LoadAndSaveBlock);

// What the element window does: Load(n) and Save(n), each with the element's record.
void BM_LoadAndSaveElement(benchmark::State& state) {
  TBenchCollection& c = Collection();
  TComponentData set(&c.db);
  for (auto _ : state) {
    set.Clear();
    set.Load(1);
    set.SetModified(true);
    set.Save(1);
    benchmark::DoNotOptimize(set.ComponentNo);
  }
}
BENCHMARK(BM_LoadAndSaveElement);

}  // namespace

BENCHMARK_MAIN();
