// The HTML export at scale: a branch of 10,000 elements (100 topics of 99 questions each) published as
// linked pages.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_collection.h"
#include "bench_support.h"
#include "components/naming.h"
#include "exchange/html_export.h"
#include "foundation/queue.h"
#include "registries/category_tasklist.h"

namespace {

namespace fs = std::filesystem;

// Constructed before the collection that takes it, and destroyed after it at exit.
TCountingSink sink;

class TBranch : public TBenchCollection {
 public:
  // Adds 100 topics under element 1 with 99 questions each: 100 * (1 + 99) = 10,000 elements.
  // Automatic saving of the priority queue is off meanwhile, so it has to be turned on again and
  // the queue saved once at the end.
  TBranch() : TBenchCollection("htmlexport", sink) {
    db.PriorityQueue->AutoSave = false;
    for (int t = 0; t < 100; ++t) {
      const std::int32_t topic = db.AddElement(0, 1, ElementType::Topic, 2);
      db.SetElementTitle(topic, "Topic " + std::to_string(t));
      TCategoryRecord category;
      // Ties the questions added next to the topic just made.
      category.Hook = topic;
      for (int i = 0; i < 99; ++i) {
        TItemTexts texts;
        texts.Count = 1;
        texts.Question = "Question " + std::to_string(t) + "." + std::to_string(i) + " & more?";
        texts.Answers[0] = "Answer " + std::to_string(i);
        db.AddQAItem(category, texts);
      }
    }
    db.PriorityQueue->AutoSave = true;
    db.PriorityQueue->Save();
  }
};

void BM_ExportBranchAsHTML10k(benchmark::State& state) {
  // Built on the first entry, ahead of the loop, so the building is not timed.
  static TBranch c;
  THTMLExportSettings s;
  s.Title = "Bench";
  s.EMail = "bench@example.org";
  const std::string folder = (c.folder_ / "html").string();
  int pages = 0;
  for (auto _ : state) pages = RunHTMLExport(c.db, 1, s, folder);
  state.counters["elements"] = c.db.ElementCount();
  state.counters["pages"] = pages;
  std::uintmax_t bytes = 0;
  // Sums the entries directly in the folder; this iterator does not go down into subfolders.
  for (const auto& e : fs::directory_iterator(folder)) bytes += e.file_size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportBranchAsHTML10k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
