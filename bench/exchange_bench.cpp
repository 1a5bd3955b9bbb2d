// The exchange at scale: 100,000 question-and-answer pairs imported into a collection, then the
// 100,000 items exported as element text and as XML, both files imported again (with the peak memory of
// each import), and the replacement inside a 1 MB page. The collection holds the 100,000 items alone: the
// export and import of 100,000 as text out of and into a million elements are BM_ExportText100kOfMillion
// and BM_ImportText100kIntoMillion of bench/passes_bench.cpp.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_collection.h"
#include "bench_support.h"
#include "collection/database.h"
#include "components/element_text.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/html_filter.h"
#include "exchange/qa_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/html_replace.h"

namespace {

namespace fs = std::filesystem;

// The five exchange benchmarks share one collection and hand their data on through it: the
// question-and-answer import fills it, the two exports write it to files in its folder, and the
// last two read those files back as new elements. They rely on that order, which is the order of
// registration. The two HTML benchmarks work on strings alone. The sink is handed to the
// collection's base class, and its count runs on through the process, since nothing here sets it
// back.
TCountingSink sink;

class TOpenCollection : public TBenchCollection {
public:
  TOpenCollection() : TBenchCollection("exchange", sink) {}
};

// Built on the first call, whichever benchmark makes it, and kept until the process ends; at exit
// it is destroyed before sink, which was constructed earlier.
TOpenCollection& Open() {
  static TOpenCollection c;
  return c;
}


void BM_ImportQA100k(benchmark::State& state) {
  TOpenCollection& c = Open();
  const std::string file = (c.folder_ / "qa.txt").string();
  {
    // The inner block closes the stream, and so flushes it, before the import opens the file.
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 100000; ++i)
      out << "Q: Question number " << i << "?\r\nA: Answer number " << i << "\r\n\r\n";
  }
  TCostMeter cost;
  for (auto _ : state) {
    cost.Start();
    benchmark::DoNotOptimize(ImportQAText(file, true));
    cost.Stop();
  }
  cost.Report(state, 100000);
  state.counters["elements"] = c.db.ElementCount();
}
// One pass only: a further one would import the same file into the shared collection again.
BENCHMARK(BM_ImportQA100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// Exports whatever the shared collection holds, so the 100,000 items are there only when
// BM_ImportQA100k ran earlier in the same process.
void BM_ExportElementText100k(benchmark::State& state) {
  TOpenCollection& c = Open();
  const std::string file = (c.folder_ / "elements.txt").string();
  ResetPeak();
  TCostMeter cost;
  for (auto _ : state) {
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    cost.Start();
    benchmark::DoNotOptimize(ExportBranchAsText(1, file));
    cost.Stop();
  }
  cost.Report(state, 100000);
  state.counters["bytes"] = double(fs::file_size(file));
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
}
BENCHMARK(BM_ExportElementText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportXML100k(benchmark::State& state) {
  TOpenCollection& c = Open();
  const std::string file = (c.folder_ / "elements.xml").string();
  TQueue all;
  // Element numbers run from 1 to ElementCount() inclusive; filling the queue is left out of the
  // timed part.
  for (std::int32_t n = 1; n <= c.db.ElementCount(); ++n) all.Add(n, true);
  ResetPeak();
  TCostMeter cost;
  for (auto _ : state) {
    cost.Start();
    benchmark::DoNotOptimize(WriteXMLExport(all, file));
    cost.Stop();
  }
  cost.Report(state, 100000);
  state.counters["bytes"] = double(fs::file_size(file));
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
}
BENCHMARK(BM_ExportXML100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The files of the two exports above (made here when they ran alone) imported as new elements.
template <class Make, class Import>
void RunImport(benchmark::State& state, const char* name, Make make, Import import) {
  TOpenCollection& c = Open();
  const std::string file = (c.folder_ / name).string();
  // Made only when absent, and untimed. After both exports the two files hold the same elements;
  // when the imports run without them, the XML file is made after the text import and so also
  // holds the elements that one added.
  if (!fs::exists(file)) make(c, file);
  // Taken right before the import, so the difference below counts only what the import added.
  const std::int32_t before = c.db.ElementCount();
  ResetPeak();
  TCostMeter cost;
  for (auto _ : state) {
    cost.Start();
    import(file);
    cost.Stop();
  }
  cost.Report(state, 100000);
  state.counters["imported"] = c.db.ElementCount() - before;
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
  // A running total: messages from benchmarks run earlier in the process are in it too.
  state.counters["messages"] = sink.count;
}

void BM_ImportElementText100k(benchmark::State& state) {
  RunImport(
      state, "elements.txt",
      [](TOpenCollection&, const std::string& file) {
        ElementExportOptions() = TElementExportOptions{1, true, true, true};
        ExportBranchAsText(1, file);
      },
      [](const std::string& file) { ImportCollectionText(imElementText, file); });
}
BENCHMARK(BM_ImportElementText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportXML100k(benchmark::State& state) {
  RunImport(
      state, "elements.xml",
      [](TOpenCollection& c, const std::string& file) {
        TQueue all;
        for (std::int32_t n = 1; n <= c.db.ElementCount(); ++n) all.Add(n, true);
        WriteXMLExport(all, file);
      },
      [](const std::string& file) { ReadXMLLearningMaterial(file, false); });
}
BENCHMARK(BM_ImportXML100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReplaceTextInHTML1MB(benchmark::State& state) {
  // The line is 64 bytes, so 15,625 of them make exactly 1,000,000 bytes, with one "river" in
  // each, inside its own tags.
  std::string page;
  while (page.size() < 1000000) page += "<p>Some <b>words</b> about the <i>river</i> and its banks.</p>\r\n";
  std::string result;
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceTextInHTML(page, "river", "stream", result, 0));
}
BENCHMARK(BM_ReplaceTextInHTML1MB)->Unit(benchmark::kMillisecond);

// The HTML filter with the default letters over a 1 MB page of paragraphs, tables, scripts and styles.
void BM_FilterHTML1MB(benchmark::State& state) {
  std::string page = "<html><body>";
  // Whole blocks are added, so the page ends a little past 1,000,000 bytes and never in the middle
  // of a tag.
  while (page.size() < 1000000)
    page += "<p style=\"MARGIN-LEFT: 5px\">Some <font color=red>words</font> about the river.</p>"
            "<table><tr><td>a</td><td>b</td></tr></table><script>var x = 1;</script><!-- note -->\r\n";
  page += "</body></html>";
  HTMLFilterOptions() = "tofPCYBSIux";
  std::string result;
  for (auto _ : state) FilterHTML(page, result);
  state.counters["bytes"] = double(result.size());
}
BENCHMARK(BM_FilterHTML1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
