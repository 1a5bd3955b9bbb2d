// Editing components: the editor frame opened on a component of a shown element (made anew each
// time: the frame, its memo or the control moved into it, state and colours), for a long text and
// for a picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <fstream>

#include "bench_collection.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/element_window_core.h"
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

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
