// Extracts and clozes in a 1 MB article, as the user makes them: from the key to the window being back
// on the article at its read-point. Needs QtWebEngine: run with QT_QPA_PLATFORM=offscreen
// QTWEBENGINE_DISABLE_SANDBOX=1.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QAction>
#include <string>

#include "bench_collection.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"

namespace {

TCountingSink sink;

class TReadingBench : public TBenchCollection {
 public:
  TReadingBench() : TBenchCollection("extract", sink) {
    SetAccessLevel(alFullAccess);
    article = db.AddElement(0, 1, ElementType::Topic, 2);
    TComponentData set(&db);
    set.ElementNo = article;
    set.AddComponent(1, ctHTML);
    set.SetCoordinates(1, 10, 10, 700, 500);
    set.SetComponentText(1, BenchArticle(1 << 20));
    set.Save(article);
    window = std::make_unique<TElWind>(db);
    window->resize(900, 700);
    window->show();
    window->activateWindow();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ~TReadingBench() { window.reset(); }
  // The article shown in editing with a passage in its middle selected.
  TWeb* Select(std::int32_t element, int start, int length) {
    if (window->ElementNo() != element) window->GoToElement(element);
    window->Components().SetCurrentComponent(1);
    window->Components().SetComponentState(1, emEditing);
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    if (!web || !web->WaitForDocument(20000) || !web->SetSelection(start, length)) throw std::runtime_error("no selection");
    return web;
  }
  // The command of the window's key (Alt+X, Alt+Z).
  void Command(const char* name) {
    if (auto* a = window->findChild<QAction*>(name)) a->trigger();
  }
  std::int32_t article = 0;
  std::unique_ptr<TElWind> window;
};

TReadingBench& Bench() {
  static TReadingBench* b = new TReadingBench;
  return *b;
}

// Extract (Alt+X) on a sentence in the middle of the article; the clock stops when the window is back on the
// article with its read-point set.
void BM_ExtractFromArticle(benchmark::State& state) {
  TReadingBench& b = Bench();
  int start = 400000;
  for (auto _ : state) {
    b.Select(b.article, start, 120);
    start += 1000;
    QElapsedTimer t;
    t.start();
    b.Command("MIRememberExtract");
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (b.window->ElementNo() != b.article || b.window->Components().ComponentData().Parameters.ReadPointComponent != 1)
      state.SkipWithError("not back at the read-point");
    // The first extract after the page loaded also lays the whole page out once (for the read-point's
    // scroll position): shown apart.
    if (!state.counters.count("first_ms")) state.counters["first_ms"] = ms;
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_ExtractFromArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Cloze (Alt+Z) on a word of the same article: the item is made without leaving the article.
void BM_ClozeInArticle(benchmark::State& state) {
  TReadingBench& b = Bench();
  int start = 600000;
  for (auto _ : state) {
    b.Select(b.article, start, 10);
    start += 1000;
    QElapsedTimer t;
    t.start();
    b.Command("MIRememberCloze");
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (b.window->ElementNo() != b.article) state.SkipWithError("not back on the article");
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_ClozeInArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return RunOffscreenBenchmarks(argc, argv);
}
