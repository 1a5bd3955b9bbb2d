// The scheduling tools at 1,000,000 overdue items: postponing with the priority method (simulated and
// real, with all writes), sorting the outstanding repetitions, spreading 100,000 priorities and mercy
// rescheduling of the whole backlog. The collection is built from raw files once per run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/records.h"
#include "collection/settings.h"
#include "foundation/formats.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "scheduling/mercy.h"
#include "scheduling/postpone.h"
#include "scheduling/repetition_sort.h"
#include "scheduling/spreading.h"

namespace {

namespace fs = std::filesystem;
// Build makes the items due on days 100 to 199, so with today at 200 each of them is overdue by 1
// to 100 days.
constexpr std::int32_t kToday = 200;

// The day is set by hand, so the collection can be created on day 1 and used on day 200 within the
// same run. Day 1 is noon of 10 March 2024 and each further day adds 1.0. Ticks grow by one per
// call, so they measure calls, not elapsed time.
class TDayClock : public IClock {
 public:
  TDateTime Now() override { return EncodeDate(2024, 3, 10) + 0.5 + (day - 1); }
  std::int32_t day = kToday;
  std::uint64_t TickMs() override { return ticks += 1; }
  std::uint64_t ticks = 0;
};

TCountingSink sink(mrYes);
TDayClock dayClock;

// Lays the records end to end, N bytes each, so element e starts at byte (e - 1) * N. N is given
// by the caller, since it cannot be deduced, and the fixed-size span lets the compiler match it
// against the encoder's own record size.
template <std::size_t N, typename T, typename F>
std::vector<std::uint8_t> Encode(const std::vector<T>& records, F encode) {
  std::vector<std::uint8_t> bytes(records.size() * N);
  for (std::size_t i = 0; i < records.size(); ++i) encode(records[i], std::span<std::uint8_t, N>(bytes.data() + i * N, N));
  return bytes;
}

// n overdue items under the root, due on days 100..199, priorities in element order.
std::unique_ptr<TDatabase> Build(std::int32_t n) {
  const fs::path base = fs::current_path() / "scheduling_bench_tmp" / "Sched";
  // Whatever an earlier run left is deleted, so the files written below are the whole collection.
  fs::remove_all(base.parent_path());
  fs::create_directories(base / "info");
  auto db = std::make_unique<TDatabase>();
  // The collection's first day is day 1; today is day kToday.
  dayClock.day = 1;
  db->NewDataRecord();
  dayClock.day = kToday;
  db->Header.Total = n;
  db->Header.Memorized = n - 1;
  db->Header.LastDay = 100;
  WriteFile(base.string() + ".Kno", [&] {
    std::vector<std::uint8_t> b(kDataRecordSize);
    EncodeDataRecord(db->Header, std::span<std::uint8_t, kDataRecordSize>(b.data(), kDataRecordSize));
    return b;
  }());
  const auto count = static_cast<std::size_t>(n);
  // These arrays are indexed by element number less one; slot 0 is the root.
  std::vector<TElementInfo> records(count);
  std::vector<TContentsNode> nodes(count);
  std::vector<std::int32_t> schedule(count), priority(count);
  std::vector<TWorkloadRecord> workload(400);
  for (std::int32_t e = 1; e <= n; ++e) {
    TElementInfo& r = records[std::size_t(e - 1)];
    db->NewElementInfo(r, e == 1 ? ElementType::Topic : ElementType::Item);
    priority[std::size_t(e - 1)] = e;
    if (e == 1) continue;
    r.Status = ElementStatus::Memorized;
    r.Repetitions = 3;
    r.Interval = 10;
    // Due day is 199 - e % 100. Element 2 was last repeated on day 187 and is due on 197, three
    // days ago; element 199 was last repeated on day 90 and is due on 100.
    r.LastRepetition = std::int16_t(kToday - 10 - (e % 100) - 1);
    r.UFactor = 2000;
    schedule[std::size_t(e - 1)] = r.LastRepetition + r.Interval;
    nodes[std::size_t(e - 1)].Parent = 1;
    // All items are children of the root in one sibling chain; 0 ends it at element 2 on the left
    // and at element n on the right.
    nodes[std::size_t(e - 1)].PrevSibling = e > 2 ? e - 1 : 0;
    nodes[std::size_t(e - 1)].NextSibling = e < n ? e + 1 : 0;
  }
  nodes[0].FirstChild = n > 1 ? 2 : 0;
  nodes[0].LastChild = n > 1 ? n : 0;
  nodes[0].Children = nodes[0].Descendants = n - 1;
  const std::string info = (base / "info").string();
  WriteFile(info + "/elinfo.dat", Encode<kElementInfoSize>(records, EncodeElementInfo));
  WriteFile(info + "/contents.dat", Encode<kContentsNodeSize>(nodes, EncodeContentsNode));
  WriteFile(info + "/workload.dat", Encode<kWorkloadRecordSize>(workload, EncodeWorkloadRecord));
  WriteFile(info + "/repetitions.dat", QueueBytes(schedule));
  WriteFile(info + "/priority.sub", QueueBytes(priority));
  for (const char* f : {"Ret.dat", "BackRet.dat", "RepetitionHist.dat", "intact.dat"}) WriteFile(info + "/" + f, {});
  TOptimizationRecord model;
  CreateOptimizationRecord(model);
  WriteOptimizationRecordFile(base.string(), true, false, model);

  std::string kno = base.string() + ".Kno";
  // A failure returns before the global collection pointer is set, so it cannot be left pointing
  // at the database destroyed here.
  if (!db->LockCollection(kno, false) || !db->ReadDataRecord(kno)) return nullptr;
  // The global pointer does not own the database: the caller must clear it before letting the
  // returned object go.
  SetCollectionObject(db.get());
  db->Settings = std::make_unique<TIniFile>(base.string() + "/collection.ini");
  db->ReadOptimizationRecord();
  AllocateOptimizationRecord(*db->OptimizationRecord);
  db->CreateQueues();
  db->KeepRecordFilesOpen(true);
  // The header's distributions and the workload follow the records, as commits would have left them.
  db->Header.Memorized = 0;
  // Starts at 2 because the root is not memorized. The count was set to zero first, as these
  // additions would otherwise come on top of the n - 1 read from the header.
  for (std::int32_t e = 2; e <= n; ++e) UpdateLearningParameters(*db, records[std::size_t(e - 1)], +1);
  db->LoadOrCollectOutstanding(true);
  return db;
}

// Wall time of one call in seconds, taken from the steady clock and so independent of the day
// clock installed for the program.
double Time(const std::function<void()>& f) {
  const auto a = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The steps share one collection and run in a fixed order, so each works on what the earlier ones
// left: the real postponing meets priorities already spread. Read the counters for the costs,
// because the benchmark's own time also includes Build.
void BM_SchedulingTools(benchmark::State& state) {
  SetMessageSink(&sink);
  SetClock(&dayClock);
  const auto n = std::int32_t(state.range(0));
  for (auto _ : state) {
    auto db = Build(n);
    if (!db) {
      state.SkipWithError("collection not opened");
      return;
    }
    TPostponeData s;
    s.PriorityLimit = 50;
    s.ItemPriority = 0.01;
    s.Simulate = true;
    state.counters["outstanding"] = db->OutstandingQueue->Count();
    state.counters["postpone_simulated_s"] = Time([&] {
      TQueue q;
      // The postponing gets a list of its own; filling it is part of the measured time.
      q.AddQueue(*db->OutstandingQueue, true);
      PostponeRepetitions(q, s);
    });
    state.counters["sort_s"] = Time([] { AutoSortRepetitions(true, 8, 20); });
    state.counters["spread_100k_s"] = Time([&] {
      TQueue set;
      // The root is left out. With n = 1,000,000 this gives elements 2 to 100,001, exactly
      // 100,000; with n = 100,000 it gives 99,999.
      for (std::int32_t e = 2; e <= std::min(n, 100001); ++e) set.Add(e, true);
      SpreadValues = {100, 0, 100, scSpread};
      // As the collection's set operation runs it: prepared once, then element by element.
      if (!ChangeSubsetPriorities(set)) return;
      // The index is raised before each call, so the first element is handled with index 1. If the
      // preparation refuses, this is not reached and the counter holds the preparation's time
      // alone.
      SpreadState.Index = 0;
      for (std::int32_t i = 1; i <= set.Count(); ++i) {
        ++SpreadState.Index;
        ChangeElementPriority(set.Get(i), std::uint8_t(db->GetStatus(set.Get(i))));
      }
    });
    s.Simulate = false;
    state.counters["postpone_real_s"] = Time([&] {
      TQueue q;
      q.AddQueue(*db->OutstandingQueue, true);
      PostponeRepetitions(q, s);
    });
    state.counters["postponed"] = PostponeStatistics.Postponed;
    // Postponing has moved repetitions, so the outstanding ones are gathered again, outside the
    // timed steps.
    db->LoadOrCollectOutstanding(true);
    state.counters["mercy_s"] = Time([&] {
      TMercyValues v;
      v.P = 100;
      v.G = 1;
      ComputeMercyValues(v, db->Today(), db->Header.LastDay, CollectionWorkload());
      state.counters["mercy_count"] = MercyReschedule(v, nullptr);
    });
    state.counters["messages"] = sink.count;
    // Queues and file are closed while the collection is still the current one; the pointer is
    // cleared before db is destroyed at the end of the iteration.
    db->FreeQueues();
    db->CloseKnoFile();
    SetCollectionObject(nullptr);
  }
}

}  // namespace

BENCHMARK(BM_SchedulingTools)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
