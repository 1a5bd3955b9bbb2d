// A browser of 10,000 elements (titled, every item with a question and an answer) as the user drives it:
// sorted by a click on its priority header, and a text search with its results opened in a subset
// browser, each up to the repainted grid; both should stay well under half a second. Each reports its
// processor time beside wall time (see TCostMeter); the collection is built once in "browser_bench_tmp"
// in the working folder (KORVANTIS_BENCH_KEEP=1 uses the one an earlier run left).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <memory>
#include <string>

#include "bench_million.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "foundation/queue.h"
#include "navigation/browser_rows.h"
#include "navigation/element_sets.h"
#include "navigation/text_search.h"
#include "navigation/ui/browser.h"

namespace {

constexpr std::int32_t kCount = 10000;
constexpr std::int32_t kFolders = kCount / 1000;

TCountingSink sink;

struct TBrowserCollection {
  TBrowserCollection() {
    SetMessageSink(&sink);
    const bool kept = KeptBenchCollection("browser_bench_tmp");
    path = MillionCollection("browser_bench_tmp", kCount, 100);
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    // A kept collection has its texts already: giving them again would add to every user list.
    if (kept) return;
    GiveTitles(db, kCount, kFolders);
    // Every item has a question and an answer of its own, as a user's items have.
    TComponentData set(&db);
    for (std::int32_t e = kFolders + 2; e <= kCount; ++e) GiveItemTexts(set, e);
  }
  std::string path;
  TDatabase db;
};

TBrowserCollection& Open() {
  static TBrowserCollection c;
  return c;
}

// A browser window opened on a set as the main window opens one: columns, the set, the window shown and
// painted.
std::unique_ptr<TBrowser> OpenBrowser(TDatabase& db, std::uint8_t kind, const TBrowserParameters& parameters) {
  TBrowserLinks links;
  links.ShownElement = [] { return 0; };
  auto browser = std::make_unique<TBrowser>(db, std::move(links));
  browser->SetUpColumns();
  auto items = std::make_unique<TItems>(kind);
  items->FillOut(parameters);
  browser->resize(1000, 700);
  browser->SetItems(std::move(items));
  SaveLastBrowser(*browser);
  browser->ShowBrowser();
  QApplication::processEvents();
  return browser;
}

void BM_SortAllElementsByPriority(benchmark::State& state) {
  TBrowserCollection& c = Open();
  std::unique_ptr<TBrowser> browser = OpenBrowser(c.db, ikAll, TBrowserParameters{});
  const int prior = browser->ColumnOfName("Prior");
  TCostMeter cost;
  for (auto _ : state) {
    cost.Start();
    // The header click posts the sort; the grid repaints after it.
    emit browser->Grid->horizontalHeader()->sectionClicked(prior);
    QApplication::processEvents();
    QApplication::processEvents();
    cost.Stop();
  }
  cost.Report(state, kCount);
  state.counters["rows"] = browser->ElementCount();
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_SortAllElementsByPriority)->Unit(benchmark::kMillisecond)->Iterations(5);

// A search whose hits are most of the collection ("Question"), and one of about a tenth ("Question 1"):
// the registry scanned, the users collected, the result browser opened and painted.
void BM_SearchToResultBrowser(benchmark::State& state) {
  TBrowserCollection& c = Open();
  const std::string text = state.range(0) == 0 ? "Question" : "Question 1";
  TCostMeter cost;
  std::int32_t rows = 0;
  for (auto _ : state) {
    cost.Start();
    TakeSearchSettings(text, false, false, false);
    SearchTexts();
    TBrowserParameters p;
    p.SubsetFile = SearchResultFile(0);
    std::unique_ptr<TBrowser> browser = OpenBrowser(c.db, ikSubset, p);
    rows = browser->ElementCount();
    cost.Stop();
  }
  cost.Report(state, kCount);
  state.counters["rows"] = rows;
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_SearchToResultBrowser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
