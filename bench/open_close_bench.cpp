// Opening and closing a collection of 1,000,000 memorized items, 100,000 of them due today, on a warm
// cache. The first opening of the day collects today's outstanding queues anew (the file of the last
// collection is removed before each run); the opening again reads them from that file. The collection goes to a scratch
// folder in the working folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "foundation/dates.h"
#include "foundation/queue.h"
#include "foundation/messages.h"
#include "bench_support.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

// Times opening a large collection without its outstanding file, opening it again with that file
// present, and closing it. Collection() writes the header, element records and queues directly to
// disk, once per process, and the three benchmarks share the result. Each one registers its own
// TDatabase as the collection object, opens and closes it in turn, and clears the registration
// before the database goes out of scope. A cost meter brackets just the measured call, while
// preparation is done with the timer paused or before the loop.
constexpr std::int32_t kCount = 1000000;
constexpr std::int32_t kToday = 1000;


// Shared by the three benchmarks and not reset between them, so the "messages" counter is a
// running total.
TCountingSink sink;

// Writes the collection once; returns its header path.
std::string Collection() {
  static const std::string path = [] {
    SetMessageSink(&sink);
    const auto folder = std::filesystem::current_path() / "open_close_bench_tmp";
    std::filesystem::remove_all(folder);
    const auto base = folder / "Big";
    const auto info = base / "info";
    std::filesystem::create_directories(info);
    std::filesystem::create_directories(base / "History");
    SetProgramFolderForTests((folder / "program").string());

    TDatabase maker;
    maker.NewDataRecord();
    const double days = std::trunc(Date()) - std::trunc(BaseDate);
    // Makes today day 1000, counting the first day as 1: if today is 45,000 days after BaseDate,
    // FirstDay is 44,001, and 44,001 + 999 = 45,000.
    maker.Header.FirstDay = std::uint16_t(days - (kToday - 1));
    maker.Header.LastDay = kToday;
    maker.Header.Total = maker.Header.Items = kCount;
    maker.Header.Memorized = maker.Header.MemorizedItems = kCount;
    // With an interval of 10 days each item adds a tenth of a repetition a day, 100,000 in all.
    maker.Header.ItemBurden = kCount / 10.0;
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(maker.Header, std::span<std::uint8_t, kDataRecordSize>(header.data(), header.size()));
    WriteFile(folder / "Big.Kno", header);

    std::vector<std::uint8_t> records(std::size_t(kCount) * kElementInfoSize);
    std::vector<std::int32_t> schedule(kCount), priority(kCount);
    for (std::int32_t e = 1; e <= kCount; ++e) {
      TElementInfo r;
      maker.NewElementInfo(r, ElementType::Item);
      r.Status = ElementStatus::Memorized;
      r.Repetitions = 3;
      r.Interval = 10;
      // Every tenth element was last repeated on day 990 and falls due on 990 + 10 = 1000, today;
      // the others fall due on 995 + 10 = 1005. That gives the 100,000 due items the benchmarks
      // check for.
      r.LastRepetition = std::int16_t(e % 10 == 0 ? kToday - 10 : kToday - 5);
      EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(
                               records.data() + std::size_t(e - 1) * kElementInfoSize, kElementInfoSize));
      // Element numbers start at 1 and the arrays at 0, hence e - 1. The due day must agree with
      // the record just encoded.
      schedule[std::size_t(e - 1)] = r.LastRepetition + r.Interval;
      priority[std::size_t(e - 1)] = e;
    }
    WriteFile(info / "elinfo.dat", records);
    WriteFile(info / "contents.dat", std::vector<std::uint8_t>(std::size_t(kCount) * kContentsNodeSize, 0));
    WriteFile(info / "compon.dat", {0x31, 0xD4, 0, 0});
    WriteFile(info / "workload.dat", {});
    WriteFile(info / "repetitions.dat", QueueBytes(schedule));
    WriteFile(info / "priority.sub", QueueBytes(priority));
    WriteFile(info / "Ret.dat", {});
    WriteFile(info / "BackRet.dat", {});
    TOptimizationRecord model;
    CreateOptimizationRecord(model);
    WriteOptimizationRecordFile(base.string(), true, false, model);
    return (folder / "Big.Kno").string();
  }();
  return path;
}

// Turns .../Big.Kno into .../Big/info/Outstanding.sub. A file that is not there is no error.
void RemoveOutstandingFile(const std::string& path) {
  std::filesystem::remove(ChangeFileExt(path, "") + "/info/Outstanding.sub");
}

void BM_OpenCollection(benchmark::State& state) {
  const std::string path = Collection();
  TDatabase db;
  SetCollectionObject(&db);
  TCostMeter cost;
  for (auto _ : state) {
    state.PauseTiming();
    // Closes what the previous pass opened, untimed, then removes the file so that this opening
    // has to collect the queues again.
    db.CloseCollection();
    RemoveOutstandingFile(path);
    std::string p = path;
    state.ResumeTiming();
    cost.Start();
    db.OpenCollection(p, false);
    cost.Stop();
    // IsOpen is tested first, so the queue is looked at only in an open collection. SkipWithError
    // marks the run as failed but does not leave the loop body.
    if (!db.IsOpen || db.OutstandingItems->Count() != kCount / 10) state.SkipWithError("not opened as expected");
  }
  // The loop closes at the start of a pass, so the last opening is still to be closed here, while
  // db is registered.
  db.CloseCollection();
  SetCollectionObject(nullptr);
  cost.Report(state, kCount);
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_OpenCollection)->Unit(benchmark::kMillisecond)->Iterations(5);

// The opening again the same day: the outstanding queues are read from the file the first opening wrote.
void BM_OpenCollectionAgain(benchmark::State& state) {
  const std::string path = Collection();
  TDatabase db;
  SetCollectionObject(&db);
  {
    // An untimed opening from a known state: whatever ran before, the file is written anew for the
    // passes below.
    RemoveOutstandingFile(path);
    std::string p = path;
    db.OpenCollection(p, false);
    db.CloseCollection();
  }
  TCostMeter cost;
  for (auto _ : state) {
    std::string p = path;
    cost.Start();
    db.OpenCollection(p, false);
    cost.Stop();
    if (!db.IsOpen || db.OutstandingItems->Count() != kCount / 10) state.SkipWithError("not opened as expected");
    state.PauseTiming();
    // Closed untimed and without removing the file, so the next pass finds it again.
    db.CloseCollection();
    state.ResumeTiming();
  }
  SetCollectionObject(nullptr);
  cost.Report(state, kCount);
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_OpenCollectionAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CloseCollection(benchmark::State& state) {
  const std::string path = Collection();
  TDatabase db;
  SetCollectionObject(&db);
  TCostMeter cost;
  for (auto _ : state) {
    state.PauseTiming();
    // Gives each pass the same start, so what is closed has just been through a first opening of
    // the day.
    RemoveOutstandingFile(path);
    std::string p = path;
    db.OpenCollection(p, false);
    if (!db.IsOpen) state.SkipWithError("not opened");
    state.ResumeTiming();
    cost.Start();
    db.CloseCollection();
    cost.Stop();
  }
  SetCollectionObject(nullptr);
  cost.Report(state);
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_CloseCollection)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
