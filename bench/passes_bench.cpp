// Passes over a whole collection of 1,000,000 elements (1,000 folders of 999 items, half of them
// memorized) on a warm cache: the subset statistics of all elements, the element set of all elements,
// the whole contents tree as text, the repetition graph of all elements, the sort keys of all elements, the export of 100,000 items (with a
// question and an answer each) as element text and as XML, their import back into the collection, and
// 100,000 pending items memorized. Each reports its processor time, read and write system calls and
// wall time (see TCostMeter); the collection is built once in "passes_bench_tmp" in the working folder,
// and each figure is labelled "fresh" (built by this run) or "kept" (KORVANTIS_BENCH_KEEP).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_million.h"
#include "bench_support.h"
#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "navigation/contents_tree.h"
#include "navigation/element_sets.h"
#include "platform/paths.h"
#include "statistics/repetition_graph.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kCount = 1000000;
constexpr std::int32_t kFolders = kCount / 1000;
constexpr std::int32_t kExported = 100000;

// Answers yes, and the first choice (the default interval of Memorize).
class TAnsweringSink : public TCountingSink {
public:
  int ChooseOption(const TChoiceRequest&) override { return 0; }
};
TAnsweringSink sink;

// The collection, open for the whole run; the items of the first hundred folders have texts. A kept one
// (KORVANTIS_BENCH_KEEP) has them from the run that built it, and whatever later passes of that run did.
struct TPassCollection {
  TPassCollection() {
    SetMessageSink(&sink);
    kept = KeptBenchCollection("passes_bench_tmp");
    path = MillionCollection("passes_bench_tmp", kCount, 1000);
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    if (!kept) GiveTitles(db, kCount, kFolders);
    BatchOperationActive = true;
    TComponentData set(&db);
    for (std::int32_t e = kFolders + 2; e <= kCount && exported.Count() < kExported; ++e) {
      if ((e - kFolders - 2) % kFolders >= 100) continue;
      if (!kept) GiveItemTexts(set, e);
      exported.Add(e, true);
    }
    BatchOperationActive = false;
    // Written to the disk before any pass is timed, as a user's collection lies there.
    if (!kept) flushed = FlushBenchCollection(std::filesystem::path(path).parent_path());
  }
  std::string path;
  bool kept = false;
  double flushed = 0;
  TDatabase db;
  TQueue exported;
};

TPassCollection& Open() {
  static TPassCollection c;
  return c;
}

template <class F>
void Measure(benchmark::State& state, double elements, F pass) {
  state.SetLabel(BenchCollectionLabel(Open().kept));
  TCostMeter cost;
  for (auto _ : state) {
    cost.Start();
    pass();
    cost.Stop();
  }
  cost.Report(state, elements);
  state.counters["messages"] = sink.count;
  if (!Open().kept) state.counters["flushed_s"] = Open().flushed;
}

void BM_SubsetStatisticsOfAll(benchmark::State& state) {
  TPassCollection& c = Open();
  TQueue all;
  for (std::int32_t e = 1; e <= kCount; ++e) all.Add(e, true);
  Measure(state, kCount, [&] { c.db.ExecuteSubsetOperation(all, SubsetOp::CollectStatistics); });
  state.counters["items"] = SubsetOperation.Statistics.Items;
}
BENCHMARK(BM_SubsetStatisticsOfAll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ElementSetOfAll(benchmark::State& state) {
  Open();
  std::int32_t found = 0;
  Measure(state, kCount, [&] {
    TItems items(ikAll);
    items.FillOut(TBrowserParameters{});
    found = items.Count();
  });
  state.counters["found"] = found;
}
BENCHMARK(BM_ElementSetOfAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// Written to its file as the contents window's save writes it.
void BM_ContentsTreeAsText(benchmark::State& state) {
  TPassCollection& c = Open();
  TTreeTextOptions options;
  options.Expanded = true;
  options.Descendants = true;
  const std::string file = (fs::current_path() / "passes_bench_tmp" / "Contents.txt").string();
  std::int64_t lines = 0;
  Measure(state, kCount, [&] {
    TAtomicFileWriter out(file);
    lines = 0;
    WriteTreeText(c.db, options, nullptr, nullptr, [&](std::string_view block) {
      lines += std::count(block.begin(), block.end(), '\n');
      out.Write(block);
    });
    out.Commit();
  });
  state.counters["lines"] = double(lines);
  state.counters["bytes"] = double(fs::file_size(file));
}
BENCHMARK(BM_ContentsTreeAsText)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RepetitionGraphOfAll(benchmark::State& state) {
  TPassCollection& c = Open();
  std::vector<std::int32_t> all;
  for (std::int32_t e = 1; e <= kCount; ++e) all.push_back(e);
  std::int64_t points = 0;
  Measure(state, kCount, [&] {
    TRepGraphStats stats;
    bool historyOpened = false, elementsOpened = false;
    OpenRepetitionHistory(c.db, historyOpened);
    c.db.OpenElementInfoFile(elementsOpened);
    ProcessRepGraphElements(c.db, all, 0, stats, [&](int, int, double) { ++points; }, [] { return false; });
    c.db.CloseElementInfoFile(elementsOpened);
    CloseRepetitionHistory(historyOpened);
  });
  state.counters["points"] = double(points);
}
BENCHMARK(BM_RepetitionGraphOfAll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SortKeysOfAll(benchmark::State& state) {
  TPassCollection& c = Open();
  TQueue all, keys;
  for (std::int32_t e = 1; e <= kCount; ++e) all.Add(e, true);
  Measure(state, kCount, [&] { c.db.GetSortKeys(all, keys, 3); });
}
BENCHMARK(BM_SortKeysOfAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The goal rows of the exchange at scale: the export of 100,000 items as element text out of a
// collection of a million elements, and (below) their import into it. bench/exchange_bench.cpp measures
// the same steps on a collection of the 100,000 items alone.
void BM_ExportText100kOfMillion(benchmark::State& state) {
  TPassCollection& c = Open();
  const std::string file = (fs::current_path() / "passes_bench_tmp" / "elements.txt").string();
  Measure(state, kExported, [&] { ExportElementsAsText(c.exported, file); });
  state.counters["bytes"] = double(fs::file_size(file));
}
BENCHMARK(BM_ExportText100kOfMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportXML100kOfMillion(benchmark::State& state) {
  TPassCollection& c = Open();
  const std::string file = (fs::current_path() / "passes_bench_tmp" / "elements.xml").string();
  Measure(state, kExported, [&] { WriteXMLExport(c.exported, file); });
  state.counters["bytes"] = double(fs::file_size(file));
}
BENCHMARK(BM_ExportXML100kOfMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

// The two files above imported as new elements (each made here when it ran alone).
void BM_ImportText100kIntoMillion(benchmark::State& state) {
  TPassCollection& c = Open();
  const std::string file = (fs::current_path() / "passes_bench_tmp" / "elements.txt").string();
  if (!fs::exists(file)) ExportElementsAsText(c.exported, file);
  const std::int32_t before = c.db.ElementCount();
  ResetPeak();
  // syscr counts the collection's reads too (the text registry's, mostly): the file's own are counted apart.
  BenchWatchedFile = file;
  const std::uint64_t reads = BenchWatchedReads, bytes = BenchWatchedBytes;
  Measure(state, kExported, [&] { ImportCollectionText(imElementText, file); });
  BenchWatchedFile.clear();
  state.counters["imported"] = c.db.ElementCount() - before;
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
  state.counters["file_reads"] = double(BenchWatchedReads - reads);
  // How many times the file's bytes were read: 1 is one read of the whole file.
  state.counters["file_passes"] = double(BenchWatchedBytes - bytes) / double(fs::file_size(file));
}
BENCHMARK(BM_ImportText100kIntoMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportXML100kIntoMillion(benchmark::State& state) {
  TPassCollection& c = Open();
  const std::string file = (fs::current_path() / "passes_bench_tmp" / "elements.xml").string();
  if (!fs::exists(file)) WriteXMLExport(c.exported, file);
  const std::int32_t before = c.db.ElementCount();
  ResetPeak();
  Measure(state, kExported, [&] { ReadXMLLearningMaterial(file, false); });
  state.counters["imported"] = c.db.ElementCount() - before;
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
}
BENCHMARK(BM_ImportXML100kIntoMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

// The browser's Memorize on 100,000 pending items, the default interval chosen.
void BM_Memorize100kPending(benchmark::State& state) {
  TPassCollection& c = Open();
  TQueue pending;
  for (std::int32_t i = 1; i <= c.db.PendingQueue->Count() && pending.Count() < 100000; ++i)
    pending.Add(c.db.PendingQueue->Get(i), true);
  const std::int32_t before = c.db.Header.Memorized;
  Measure(state, 100000, [&] { c.db.ExecuteSubsetOperation(pending, SubsetOp::Memorize); });
  state.counters["memorized"] = c.db.Header.Memorized - before;
}
BENCHMARK(BM_Memorize100kPending)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
