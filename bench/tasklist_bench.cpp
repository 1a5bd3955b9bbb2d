// Task lists at 10,000 tasks: sorting the list by priority, and the task manager filling its grid.
#include <benchmark/benchmark.h>

#include "bench_collection.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "collection/settings.h"
#include "collection/task_priority.h"
#include "collection/tasklist.h"
#include "foundation/queue.h"
#include "navigation/ui/task_manager.h"

namespace {

// A collection whose current list holds count tasks of varied value, time and deadline.
class TTaskBench {
 public:
  explicit TTaskBench(int count) : collection_("tasks", sink_) {
    TTasklist& list = *collection_.db.Tasklist;
    bool opened = false;
    list.OpenFile(opened);
    list.PriorityQueue().AutoSave = false;
    for (int i = 0; i < count; ++i) {
      const std::int32_t k = list.AddTask(1, "Task " + std::to_string(i), (i * 37) % 1000, 1 + (i * 13) % 90);
      if (i % 3 == 0) {
        TTaskData r;
        list.ReadTask(k, r);
        r.DeadlineFunction = dfStandard;
        r.Deadline = Now() + 1 + i % 30;
        list.WriteTask(k, r);
      }
    }
    list.PriorityQueue().AutoSave = true;
    list.PriorityQueue().SaveNow();
    list.CloseFile(opened);
  }
  TDatabase& db() { return collection_.db; }

 private:
  TCountingSink sink_;
  TBenchCollection collection_;
};

TTaskBench& Bench() {
  static TTaskBench bench(10000);
  return bench;
}

void BM_SortTenThousandTasks(benchmark::State& state) {
  TTasklist& list = *Bench().db().Tasklist;
  for (auto _ : state) {
    // Reversed first, so every run really reorders the list.
    list.PriorityQueue().Reverse();
    list.Sort();
  }
}
BENCHMARK(BM_SortTenThousandTasks)->Unit(benchmark::kMillisecond);

void BM_TaskManagerOpensOnTenThousandTasks(benchmark::State& state) {
  TDatabase& db = Bench().db();
  for (auto _ : state) {
    TTaskManager manager(db);
    manager.Refresh(0, true);
    benchmark::DoNotOptimize(manager.StringGrid1->rowCount());
  }
}
BENCHMARK(BM_TaskManagerOpensOnTenThousandTasks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
