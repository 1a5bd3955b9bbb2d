// One step of daily learning in a collection of 1,000,000 memorized items: the next element (the head of
// the outstanding queue), the preview of a grade and the commit with all its writes. The collection files
// are generated directly in a scratch folder in the working folder; 10,000 items are due today.
// Reports the median of single steps (counter "median_us") beside the mean that the library measures,
// and the two whole-file writes of the commit on their own. Memorizing a pending queue in a batch has a
// collection of its own.
#include <optional>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/records.h"
#include "collection/subset_operations.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/clock.h"

namespace {

constexpr std::int32_t kCount = 1000000;
constexpr std::int32_t kToday = 1000;

TCountingSink sink(0);
TStandInLearningNeighbours learning;

TDatabase& Collection() {
  static TDatabase* db = [] {
    SetMessageSink(&sink);
    learning.sequence = lsOutstanding;
    SetLearningNeighbours(&learning);
    const auto folder = std::filesystem::current_path() / "commit_bench_tmp";
    std::filesystem::remove_all(folder);
    const auto info = folder / "c" / "info";
    std::filesystem::create_directories(info);

    auto* d = new TDatabase;
    d->NewDataRecord();
    DataRecord& h = d->Header;
    h.FirstDay = std::uint16_t(h.FirstDay - (kToday - 1));
    h.Total = h.Memorized = h.MemorizedItems = h.Items = kCount;
    h.LastDay = kToday;
    h.ItemAFactorDistribution.fill(30000);
    h.ItemIntervalDistribution.fill(30000);
    h.ItemRepetitionDistribution.fill(30000);
    h.LapsesDistribution.fill(30000);

    std::vector<std::uint8_t> records(std::size_t(kCount) * kElementInfoSize);
    std::vector<std::int32_t> schedule(kCount), outstanding, priority(kCount);
    std::vector<TWorkloadRecord> workload(kToday + 400);
    double burden = 0;
    for (std::int32_t e = 1; e <= kCount; ++e) {
      TElementInfo r;
      d->NewElementInfo(r, ElementType::Item);
      r.Status = ElementStatus::Memorized;
      r.Interval = std::uint16_t(10 + e % 90);
      const std::int32_t due = e % 100 == 0 ? kToday : kToday + 1 + e % 300;
      r.LastRepetition = std::int16_t(due - r.Interval);
      r.Repetitions = 3;
      r.FirstGrade = 4;
      r.AFactor = 2500;
      r.UFactor = 2000;
      EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(records.data() + (e - 1) * kElementInfoSize,
                                                                     kElementInfoSize));
      schedule[e - 1] = due;
      ++workload[due - 1].Items;
      if (due == kToday) outstanding.push_back(e);
      priority[e - 1] = e;
      burden += 1.0 / r.Interval;
    }
    h.ItemBurden = burden;
    WriteFile(info / "elinfo.dat", records);
    std::vector<std::uint8_t> days(workload.size() * kWorkloadRecordSize);
    for (std::size_t i = 0; i < workload.size(); ++i)
      EncodeWorkloadRecord(workload[i], std::span<std::uint8_t, kWorkloadRecordSize>(
                                            days.data() + i * kWorkloadRecordSize, kWorkloadRecordSize));
    WriteFile(info / "workload.dat", days);
    WriteFile(info / "repetitions.dat", QueueBytes(schedule));
    WriteFile(info / "priority.sub", QueueBytes(priority));
    WriteFile(info / "Outstanding.sub", QueueBytes(outstanding));
    WriteFile(info / "OutstandingItems.sub", QueueBytes(outstanding));
    for (const char* f : {"Ret.dat", "BackRet.dat", "RepetitionHist.dat"}) WriteFile(info / f, {});
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(h, std::span<std::uint8_t, kDataRecordSize>(header.data(), kDataRecordSize));
    const std::string kno = (folder / "c.Kno").string();
    WriteFile(kno, header);
    TOptimizationRecord model;
    CreateOptimizationRecord(model);
    WriteOptimizationRecordFile((folder / "c").string(), true, false, model);

    std::string path = kno;
    if (!d->LockCollection(path, false) || !d->ReadDataRecord(path)) std::abort();
    AllocateOptimizationRecord(*d->OptimizationRecord);
    d->CreateQueues();
    SetCollectionObject(d);
    PriorityQueueChanged();
    if (d->Today() != kToday || d->OutstandingQueue->Count() != std::int32_t(outstanding.size())) std::abort();
    return d;
  }();
  return *db;
}

void Finish(benchmark::State& state, std::vector<double>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p90_us"] = times[times.size() * 9 / 10];
  state.counters["messages"] = sink.count;
}

// Next element, grade 4, commit: what the element window does for each outstanding item. The variant
// with argument 1 commits automatically, which leaves out the saving of the queues (step 11) and shows
// what the rest of the commit costs.
void BM_NextElementAndCommit(benchmark::State& state) {
  TDatabase& db = Collection();
  const bool automatic = state.range(0) != 0;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t e = db.RemoveDeletedFromQueues();
    if (e == 0) {
      state.SkipWithError("no outstanding element left");
      break;
    }
    TRepetitionData data;
    db.ComputeRepetitionResults(e, 4, data, false);
    db.CommitItemOptimizationData(e, data, automatic);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  Finish(state, times);
}
BENCHMARK(BM_NextElementAndCommit)->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The header with the optimization record (each replaced whole and flushed).
void BM_WriteDataRecord(benchmark::State& state) {
  TDatabase& db = Collection();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    db.WriteDataRecord(true);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  Finish(state, times);
}
BENCHMARK(BM_WriteDataRecord)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The outstanding queues and the 4 MB schedule (each replaced whole and flushed).
void BM_SaveOutstandingQueues(benchmark::State& state) {
  TDatabase& db = Collection();
  std::vector<double> times;
  for (auto _ : state) {
    db.RepetitionSchedule->Items.Modified = true;
    db.OutstandingQueue->Items.Modified = true;
    db.OutstandingItems->Items.Modified = true;
    const auto start = std::chrono::steady_clock::now();
    db.SaveOutstandingQueues();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  Finish(state, times);
}
BENCHMARK(BM_SaveOutstandingQueues)->Iterations(100)->Unit(benchmark::kMicrosecond);

// Memorizing a whole pending queue of 20,000 (70,000) items as the subset operation "memorize" with a fixed
// interval, each item taken out of the queue file as it goes; all fall due on one day, so
// 70,000 pass the day's cap of 65,535 ("messages" counts the reports). A collection of its own.
// Answers the operation's question: a fixed interval of 5 days.
class TFixedIntervalSink : public TCountingSink {
public:
  int ChooseOption(const TChoiceRequest& r) override {
    const auto it = std::find(r.keys.begin(), r.keys.end(), "F");
    return it == r.keys.end() ? -1 : int(it - r.keys.begin());
  }
  bool GetInterval(TIntervalRequest& r) override {
    r.interval = 5;
    return true;
  }
} memorizeSink;

void BM_MemorizePending(benchmark::State& state) {
  const auto kPending = std::int32_t(state.range(0));
  SetMessageSink(&sink);
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = std::filesystem::current_path() / "memorize_bench_tmp";
    std::filesystem::remove_all(folder);
    const auto info = folder / "p" / "info";
    std::filesystem::create_directories(info);
    auto db = std::make_unique<TDatabase>();
    db->NewDataRecord();
    DataRecord& h = db->Header;
    h.FirstDay = std::uint16_t(h.FirstDay - (kToday - 1));
    h.LastDay = kToday;
    h.Total = kPending + 1;
    h.Items = kPending;
    std::vector<std::uint8_t> records(std::size_t(kPending + 1) * kElementInfoSize);
    std::vector<std::int32_t> pending, priority;
    for (std::int32_t e = 1; e <= kPending + 1; ++e) {
      TElementInfo r;
      db->NewElementInfo(r, e == 1 ? ElementType::Topic : ElementType::Item);
      if (e == 1) r.Status = ElementStatus::Dismissed;
      else pending.push_back(e);
      EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(records.data() + (e - 1) * kElementInfoSize,
                                                                     kElementInfoSize));
      priority.push_back(e);
    }
    WriteFile(info / "elinfo.dat", records);
    WriteFile(info / "intact.dat", QueueBytes(pending));
    WriteFile(info / "priority.sub", QueueBytes(priority));
    for (const char* f : {"workload.dat", "Ret.dat", "BackRet.dat", "RepetitionHist.dat"}) WriteFile(info / f, {});
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(h, std::span<std::uint8_t, kDataRecordSize>(header.data(), kDataRecordSize));
    const std::string kno = (folder / "p.Kno").string();
    WriteFile(kno, header);
    TOptimizationRecord model;
    CreateOptimizationRecord(model);
    WriteOptimizationRecordFile((folder / "p").string(), true, false, model);
    std::string path = kno;
    if (!db->LockCollection(path, false) || !db->ReadDataRecord(path)) std::abort();
    AllocateOptimizationRecord(*db->OptimizationRecord);
    db->CreateQueues();
    // As an opened collection keeps them.
    db->KeepRecordFilesOpen(true);
    std::optional<TCollectionObjectScope> inPlace(std::in_place, db.get());
    PriorityQueueChanged();
    TQueue set;
    for (std::int32_t e : pending) set.Add(e, true);
    memorizeSink.count = 0;
    SetMessageSink(&memorizeSink);
    state.ResumeTiming();
    db->ExecuteSubsetOperation(set, SubsetOp::Memorize);
    state.PauseTiming();
    SetMessageSink(&sink);
    state.counters["left_pending"] = db->PendingQueue->Count();
    state.counters["memorized"] = db->Header.Memorized;
    state.counters["messages"] = memorizeSink.count;
    db->KeepRecordFilesOpen(false);
    db.reset();
    inPlace.reset();
    PriorityQueueChanged();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MemorizePending)->Arg(20000)->Arg(70000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
