// The element text format at scale: writing the text of 100,000 elements, reading their component
// sections back, the statistics of a million elements without text sizes, and one collection preview.
// The element written is a typical picture item: a question, an answer, a picture and a background.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_collection.h"
#include "bench_support.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/history.h"
#include "collection/records.h"
#include "components/collection_preview.h"
#include "components/component_data.h"
#include "components/element_text.h"
#include "components/subset_statistics.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace {

namespace fs = std::filesystem;

TCountingSink sink;

class TOpenCollection : public TBenchCollection {
public:
  TOpenCollection() : TBenchCollection("element-text", sink) {
    element = db.AddElement(0, 1, ElementType::Item, 2);
    std::ofstream((folder_ / "pic.png").string(), std::ios::binary) << std::string(20000, 'p');
    SilentRegistryChanges = true;
    const std::int32_t picture = db.ImageRegistry->ImportObject((folder_ / "pic.png").string(), "Andes");
    SilentRegistryChanges = false;
    TComponentData set(&db);
    set.ElementNo = element;
    set.AddComponent(1, ctText);
    set.SetTextItem(1, db.TextRegistry->AddText("Which mountain range runs along the west of South America?"), false);
    set.AddComponent(2, ctText);
    set.SetTextItem(2, db.TextRegistry->AddText(std::string(400, 'a') + "\r\nthe Andes"), false);
    set.AddComponent(3, ctImage);
    set.SetImageMember(3, picture);
    set.Parameters.BackgroundImage = picture;
    set.Save(element);
    ElementTextImport().Source = db.BasePath;
  }
  std::int32_t element = 0;
};

TOpenCollection& Open() {
  static TOpenCollection c;
  return c;
}

// What an export or import run keeps open for its whole loop.
struct TRunScopes {
  explicit TRunScopes(TDatabase& db)
      : elements(db), contents(db), history(db), texts(db.TextRegistry.get()), images(db.ImageRegistry.get()),
        fonts(db.FontRegistry.get()), references(db.ReferenceRegistry.get()) {}
  TElementFileScope elements;
  TContentsScope contents;
  THistoryFileScope history;
  TRegistryFilesScope texts, images, fonts, references;
  TElementTextRun files;
};

void BM_WriteElementText100k(benchmark::State& state) {
  TOpenCollection& c = Open();
  TComponentData set(&c.db);
  set.Load(c.element);
  std::size_t bytes = 0;
  TRunScopes run(c.db);
  for (auto _ : state) {
    bytes = 0;
    for (int i = 0; i < 100000; ++i) {
      std::string text;
      TElementTextWriter out(text);
      set.ElementToText(out);
      bytes += text.size();
    }
  }
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_WriteElementText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadComponentSections100k(benchmark::State& state) {
  TOpenCollection& c = Open();
  TComponentData source(&c.db);
  source.Load(c.element);
  TElementTextLines section;
  TElementTextWriter out(section);
  source.ComponentsToText(out);
  TRunScopes run(c.db);
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      TComponentData read(&c.db);
      TElementTextLines lines = section;
      read.LoadFromList(lines, false, false);
      benchmark::DoNotOptimize(read.ComponentNo);
    }
  }
  state.counters["lines"] = double(section.size());
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_ReadComponentSections100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million element records written raw: three in four memorized items, the rest topics and tasks.
void BM_StatisticsOfAMillion(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("korvantis-statistics-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "info");
  const std::int32_t count = 1000000;
  {
    std::vector<std::uint8_t> bytes(std::size_t(count) * kElementInfoSize);
    for (std::int32_t i = 0; i < count; ++i) {
      TElementInfo r;
      r.Type = i % 4 == 3 ? (i % 8 == 3 ? ElementType::Topic : ElementType::Task) : ElementType::Item;
      r.Status = i % 4 == 3 ? ElementStatus::Pending : ElementStatus::Memorized;
      r.Interval = std::uint16_t(1 + i % 300);
      r.Repetitions = std::uint8_t(1 + i % 9);
      r.AFactor = 2500;
      r.UFactor = 1800;
      r.LastRepetition = 1;
      EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(bytes.data() + std::size_t(i) * kElementInfoSize,
                                                                      kElementInfoSize));
    }
    WriteFile(folder / "info" / "elinfo.dat", bytes);
    WriteFile(folder / "info" / "RepetitionHist.dat", {});
  }
  TDatabase db;
  db.BasePath = (folder).string();
  SetMessageSink(&sink);
  TSubsetStatistics s;
  for (auto _ : state) {
    s = TSubsetStatistics();
    THistoryFileScope history(db);
    std::vector<TElementInfo> records;
    const std::int32_t step = 65536;
    for (std::int32_t first = 1; first <= count; first += step) {
      db.ReadElementInfoRange(first, std::min(step, count - first + 1), records);
      for (std::size_t k = 0; k < records.size(); ++k)
        AccumulateSubsetStatistics(db, first + std::int32_t(k), records[k], s);
    }
  }
  state.counters["items"] = s.Items;
  state.counters["messages"] = sink.count;
  SetMessageSink(nullptr);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_StatisticsOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CollectionPreview(benchmark::State& state) {
  TOpenCollection& c = Open();
  // Seen from another window: the open collection's header is locked, so preview a closed copy.
  const fs::path copy = c.folder_ / "copy";
  std::error_code ec;
  fs::create_directories(copy, ec);
  fs::copy(c.folder_ / "Bench", copy / "Copy", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  fs::copy_file(ResolveCaseInsensitive((c.folder_ / "Bench.kno").string()), copy / "Copy.Kno",
                fs::copy_options::overwrite_existing, ec);
  for (auto _ : state) {
    const TCollectionPreview p = BuildCollectionPreview((copy / "Copy.Kno").string(), nullptr);
    benchmark::DoNotOptimize(p.Text.size());
  }
}
BENCHMARK(BM_CollectionPreview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
