// The HTML component control on a 1 MB article: showing it, a keystroke reaching the page, the plain
// text, the selection as offsets, and the content read back for saving. Needs QtWebEngine: run with
// QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "components/ui/web_control.h"

namespace {

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct TBenchWeb {
  TBenchWeb() {
    web.resize(800, 600);
    web.show();
    Pump(100);
  }
  void Load(const std::string& html) {
    web.SetStoredText(html);
    if (!web.WaitForDocument(20000)) throw std::runtime_error("the page did not load");
  }
  TWeb web{nullptr};
};

TBenchWeb& Shared() {
  static TBenchWeb* b = [] {
    auto* w = new TBenchWeb;
    w->Load(BenchArticle(1 << 20));
    w->web.SetEditMode(true);
    Pump(100);
    return w;
  }();
  return *b;
}

void BM_ShowArticle(benchmark::State& state) {
  TBenchWeb b;
  const std::string html = BenchArticle(std::size_t(state.range(0)));
  for (auto _ : state) b.Load(html);
  state.SetLabel(std::to_string(html.size() / 1024) + " KB");
}
BENCHMARK(BM_ShowArticle)->Arg(1 << 20)->Arg(3 << 20)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same article shown in the editing state (the page then keeps what it held, to tell an edit
// undone from a change).
void BM_ShowArticleEditing(benchmark::State& state) {
  TBenchWeb b;
  b.web.SetEditMode(true);
  const std::string html = BenchArticle(1 << 20);
  for (auto _ : state) b.Load(html);
}
BENCHMARK(BM_ShowArticleEditing)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeystrokeReachesPage(benchmark::State& state) {
  TWeb& web = Shared().web;
  web.SetSelection(0, 0);
  QWidget* target = web.focusProxy() ? web.focusProxy() : &web;
  web.setFocus();
  int expected = 0;
  QVariant v;
  web.Run("document.body.textContent.length", v);
  expected = v.toInt();
  for (auto _ : state) {
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x"));
    ++expected;
    // Until the page holds the character.
    for (int k = 0; k < 500; ++k) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (web.Run("document.body.textContent.length", v) && v.toInt() >= expected) break;
    }
  }
}
BENCHMARK(BM_KeystrokeReachesPage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ExtractText(benchmark::State& state) {
  TWeb& web = Shared().web;
  std::string text;
  for (auto _ : state) {
    if (!web.ExtractText(text)) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(text);
  }
  state.SetLabel(std::to_string(text.size() / 1024) + " KB of text");
}
BENCHMARK(BM_ExtractText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SelectionOffsets(benchmark::State& state) {
  TWeb& web = Shared().web;
  int start = 0, length = 0;
  for (auto _ : state) {
    // Near the end of the article, the far case for counting characters.
    if (!web.SetSelection(600000, 20) || !web.GetSelection(start, length)) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_SelectionOffsets)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveArticle(benchmark::State& state) {
  TWeb& web = Shared().web;
  const auto file = std::filesystem::temp_directory_path() / "korvantis-html-bench.htm";
  std::string html;
  for (auto _ : state) {
    if (!web.StoredText(html)) state.SkipWithError("no answer");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << html;
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveArticle)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
