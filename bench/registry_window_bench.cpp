// The registry window on a text registry of 1,000,000 members (offscreen, list pane only): opening,
// paging, the name box, sorting by use (fresh and from its cache) and finding a word into a subset.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_qt_main.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/ui/registry_form.h"
#include "registry_bench_files.h"

namespace fs = std::filesystem;

namespace {
constexpr int kMembers = 1000000;

// Answers every question with the next scripted answer (Yes when none is left) and shows nothing.
struct TQuietSink : IMessageSink {
  // Answers are taken from the front, one per question. The sort passes assign a whole new list
  // before each call, so an answer left unused by one iteration cannot slip into the next.
  std::vector<int> answers;
  int Show(const TMessageRequest&) override {
    if (answers.empty()) return mrYes;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool InputMemo(const std::string&, const std::string&, std::string&) override { return false; }
  int ChooseOption(const TChoiceRequest&) override { return -1; }
  void SystemMessage(const std::string&, const std::string&) override {}
};

// The raw text has 8 to 23 characters (8 + 0..15) drawn from 27: the small letters and the space.
// The - 1 keeps the closing zero of the array out of the draw.
std::string RandomName(std::mt19937& gen) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
  std::string s;
  const int n = 8 + static_cast<int>(gen() % 16);
  for (int i = 0; i < n; ++i) s += letters[gen() % (sizeof letters - 1)];
  return TRegistry::NormalizeText(s);
}

// The program-wide link and sink point into this object, so it has to outlive every window. As the
// last member, texts is destroyed first, while the link it works with still exists.
struct TBench {
  TStandaloneCollectionLink link;
  TQuietSink sink;
  std::vector<std::string> names;
  std::unique_ptr<TTextRegistry> texts;

  TBench() {
    const fs::path base = fs::temp_directory_path() / "korvantis_registry_window_bench" / "coll";
    // Files left in this folder by an earlier run are dropped, so each run starts from the same
    // registry.
    fs::remove_all(base.parent_path());
    fs::create_directories(base / "registry");
    link.basePath = base.string();
    SetRegistryCollection(&link);
    SetMessageSink(&sink);
    SetAccessLevel(alFullAccess);
    std::mt19937 gen(12345);
    // The number after # makes the names distinct, as WriteBenchRegistry requires, even where two
    // random parts are equal.
    for (int i = 0; i < kMembers; ++i) names.push_back(RandomName(gen) + "#" + std::to_string(i));
    WriteBenchRegistry((base / "registry" / "text").string(), names);
    // Created only now, because the registry needs the link's folder and the files written above.
    // The link gets a bare pointer, and ownership stays with texts.
    texts = std::make_unique<TTextRegistry>();
    link.registries[rkText] = texts.get();
    TRegistryForm::UseWebPane = false;
  }
};

// Built at the first call. Each pass calls this before its loop, so generating the million names
// is not timed.
TBench& Bench() {
  static TBench bench;
  return bench;
}

TRegistryForm* OpenWindow() {
  OpenRegistryWindow(rkText, 0, nullptr);
  TRegistryForm* f = RegistryWindow(rkText);
  f->resize(800, 600);
  // Handles the events that opening and resizing have queued, so their cost belongs to the opening
  // and not to the first key that follows.
  QApplication::processEvents();
  return f;
}

void CloseWindow() {
  CloseRegistryWindows();
  QApplication::processEvents();
}

void BM_OpenWindow(benchmark::State& state) {
  Bench();
  for (auto _ : state) {
    benchmark::DoNotOptimize(OpenWindow());
    state.PauseTiming();
    CloseWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageDown(benchmark::State& state) {
  Bench();
  TRegistryForm* f = OpenWindow();
  for (auto _ : state) {
    f->ListKey(Qt::Key_PageDown);
    // Back to the first member once the top row passes 999,900, so that later presses still have
    // pages to move through. This jump is timed too.
    if (f->TopIndex > kMembers - 100) f->ListKey(Qt::Key_Home);
  }
  CloseWindow();
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

void BM_EndAndHome(benchmark::State& state) {
  Bench();
  TRegistryForm* f = OpenWindow();
  for (auto _ : state) {
    f->ListKey(Qt::Key_End);
    f->ListKey(Qt::Key_Home);
  }
  // Two keys per iteration, so the items rate counts single key presses.
  state.SetItemsProcessed(state.iterations() * 2);
  CloseWindow();
}
BENCHMARK(BM_EndAndHome)->Unit(benchmark::kMillisecond);

void BM_ScrollDrag(benchmark::State& state) {
  Bench();
  TRegistryForm* f = OpenWindow();
  std::mt19937 gen(5);
  // The remainder is 0 to 999,999, and adding 1 gives a list place from 1 to 1,000,000.
  for (auto _ : state) f->ShowPage(std::int32_t(gen() % kMembers) + 1, 0, true);
  CloseWindow();
}
BENCHMARK(BM_ScrollDrag)->Unit(benchmark::kMillisecond);

void BM_NameBoxKeystroke(benchmark::State& state) {
  auto& b = Bench();
  TRegistryForm* f = OpenWindow();
  std::mt19937 gen(7);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& name = b.names[gen() % kMembers];
    // The first 1 to 6 characters of an existing name, so the typed text has at least one member
    // that starts with it.
    const QString prefix = QString::fromStdString(name.substr(0, 1 + gen() % 6));
    state.ResumeTiming();
    f->ComboBox1->setEditText(prefix);
  }
  CloseWindow();
}
BENCHMARK(BM_NameBoxKeystroke)->Unit(benchmark::kMillisecond);

void BM_SortByUse(benchmark::State& state) {
  auto& b = Bench();
  for (auto _ : state) {
    state.PauseTiming();
    TRegistryForm* f = OpenWindow();
    // The first question of the sort is answered No and any further one Yes, since the list is
    // then empty.
    b.sink.answers = {mrNo};
    state.ResumeTiming();
    f->SortRegistry(stUseFrequency);
    state.PauseTiming();
    CloseWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortByUse)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortReopenCached(benchmark::State& state) {
  auto& b = Bench();
  for (auto _ : state) {
    state.PauseTiming();
    TRegistryForm* f = OpenWindow();
    b.sink.answers = {mrYes};
    state.ResumeTiming();
    f->SortRegistry(stUseFrequency);
    state.PauseTiming();
    CloseWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortReopenCached)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindWordIntoSubset(benchmark::State& state) {
  Bench();
  for (auto _ : state) {
    state.PauseTiming();
    TRegistryForm* f = OpenWindow();
    f->SearchText = "abcd";
    if (!f->Registry->NextSubsetNumber(f->NewSubset)) break;
    state.ResumeTiming();
    f->RunSearch(0);
    state.PauseTiming();
    // Read before the window is closed, as f is not to be used afterwards. Each iteration
    // overwrites the counter, so the last one is reported.
    state.counters["found"] = f->FoundCount;
    CloseWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FindWordIntoSubset)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
