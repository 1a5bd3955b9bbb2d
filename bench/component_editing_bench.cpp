// Editing components: the editor frame opened on a component of a shown element (made anew each
// time: the frame, its memo or the control moved into it, state and colours), for a long text and
// for a picture; a 50,000-word text spell-checked against the installed English dictionary.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScrollArea>
#include <algorithm>
#include <fstream>
#include <vector>

#include "bench_collection.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/element_window_core.h"
#include "element_window/spell_check.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "registries/registry.h"

namespace {

TCountingSink sink;

class TEditedElement : public TBenchCollection {
 public:
  TEditedElement() : TBenchCollection("component-editing", sink) {
    element = db.AddElement(0, 1, ElementType::Item, 2);
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string file = (folder_ / "pic.png").string();
    picture.save(QString::fromStdString(file));
    SilentRegistryChanges = true;
    const std::int32_t image = db.ImageRegistry->ImportObject(file, "Andes");
    SilentRegistryChanges = false;
    TComponentData set(&db);
    set.ElementNo = element;
    set.AddComponent(1, ctText);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "The Andes run along the whole western edge of South America.\r\n";
    set.SetTextItem(1, db.TextRegistry->AddText(text), false);
    set.SetCoordinates(1, 10, 10, 500, 300);
    set.AddComponent(2, ctImage);
    set.SetImageMember(2, image);
    set.SetCoordinates(2, 520, 10, 400, 300);
    // 50,000 words, every one in the dictionary: 5,000 different words of the dictionary itself.
    std::vector<std::string> words;
    std::ifstream dic("/usr/share/hunspell/en_US.dic");
    for (std::string line; std::getline(dic, line) && words.size() < 5000;) {
      const std::string word = line.substr(0, line.find('/'));
      if (word.size() > 2 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
          std::hash<std::string>()(word) % 7 == 0)
        words.push_back(word);
    }
    if (words.empty()) words = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog"};
    std::string essay;
    for (int i = 0; i < 50000; ++i) {
      essay += words[std::size_t(i) * 7919 % words.size()];
      essay += i % 12 == 11 ? ".\r\n" : " ";
    }
    set.AddComponent(3, ctText);
    set.SetTextItem(3, db.TextRegistry->AddText(essay), false);
    set.SetCoordinates(3, 10, 320, 900, 300);
    set.Save(element);
    scroll.setWidget(new QWidget);
    scroll.resize(1000, 700);
    scroll.show();
    host = std::make_unique<TComponentHost>(db, &scroll);
    host->LoadComponents(element, false);
    QApplication::processEvents();
  }
  ~TEditedElement() { host.reset(); }
  std::int32_t element = 0;
  QScrollArea scroll;
  std::unique_ptr<TComponentHost> host;
};

TEditedElement& Element() {
  static TEditedElement e;
  return e;
}

// Arg: the component (1 a 200-line text put into editing, 2 a picture put into dragging).
void BM_OpenEditorFrame(benchmark::State& state) {
  TEditedElement& e = Element();
  const int n = int(state.range(0));
  const int editState = n == 1 ? emEditing : emDragging;
  for (auto _ : state) {
    e.host->SetComponentState(n, editState);
    QApplication::processEvents();  // laid out
    benchmark::DoNotOptimize(e.host->Editor(n)->grab());  // and painted
    state.PauseTiming();
    if (!e.host->Editor(n) || !e.host->Editor(n)->isVisible()) ++sink.count;
    e.host->SetComponentState(n, emDisplay);
    e.host->FreeComponentEditor(n);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_OpenEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50);

// A check that finds nothing: 50,000 words stepped through and looked up, the box polled, the
// text stored and shown again. The dictionary is loaded once beforehand, as the program keeps it.
void BM_SpellCheck50kWords(benchmark::State& state) {
  TEditedElement& e = Element();
  std::string failure;
  static std::unique_ptr<ISpellDictionary> english = OpenSpellDictionary("en_US", failure);
  if (!english) {
    state.SkipWithError(failure.c_str());
    return;
  }
  e.host->SpellDictionary = [] { return english.get(); };
  int asked = 0;
  e.host->RunDialog = [&asked](QDialog& d) {
    ++asked;
    d.reject();
    return 0;
  };
  for (auto _ : state) e.host->SpellCheckComponent(3);
  state.counters["asked"] = asked;
  state.counters["messages"] = sink.count;  // the one "Spelling check complete" per run
}
BENCHMARK(BM_SpellCheck50kWords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
