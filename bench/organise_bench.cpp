// Organising a collection at scale: a topic of 100,000 pending items under the root, arranged in folders
// of 10, deleted as a branch, dismissed and given ordinals as a set and as a branch; a deleted category's references
// removed by a scan of 1,000,000 elements. Each run builds the collection afresh in a scratch folder of
// the working folder (the build is not timed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/subset_operations.h"
#include "registries/registry.h"
#include "collection/settings.h"
#include "foundation/messages.h"
#include "bench_support.h"
#include "foundation/queue.h"
#include "navigation/contents_editing.h"
#include "platform/paths.h"

namespace {

constexpr std::int32_t kItems = 100000;


TCountingSink sink;

// A new collection made by the program, then given element 2 (a topic under the root) with kItems
// pending items under it; opened in db. Returns the header path.
std::string Build(TDatabase& db, std::int32_t items = kItems) {
  SetMessageSink(&sink);
  const auto folder = std::filesystem::current_path() / "organise_bench_tmp";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  SetProgramFolderForTests((folder / "program").string());
  std::string kno = (folder / "Big.Kno").string();
  db.OpenCollection(kno, false);
  db.CloseCollection();

  const std::int32_t total = items + 2;
  std::vector<TContentsNode> nodes(std::size_t(total) + 1);
  nodes[1].FirstChild = nodes[1].LastChild = 2;
  nodes[1].Children = 1;
  nodes[1].Descendants = total - 1;
  nodes[2].Parent = 1;
  nodes[2].Children = items;
  nodes[2].Descendants = items;
  nodes[2].FirstChild = 3;
  nodes[2].LastChild = total;
  for (std::int32_t n = 3; n <= total; ++n) {
    nodes[std::size_t(n)].Parent = 2;
    nodes[std::size_t(n)].PrevSibling = n > 3 ? n - 1 : 0;
    nodes[std::size_t(n)].NextSibling = n < total ? n + 1 : 0;
  }
  std::vector<std::uint8_t> bytes(std::size_t(total) * kContentsNodeSize);
  for (std::int32_t n = 1; n <= total; ++n)
    EncodeContentsNode(nodes[std::size_t(n)], std::span<std::uint8_t, kContentsNodeSize>(
                                                  bytes.data() + std::size_t(n - 1) * kContentsNodeSize, kContentsNodeSize));
  const auto info = folder / "Big" / "info";
  WriteFile(info / "contents.dat", bytes);
  bytes.assign(std::size_t(total) * kElementInfoSize, 0);
  std::vector<std::int32_t> pending, priority;
  for (std::int32_t n = 1; n <= total; ++n) {
    TElementInfo e;
    db.NewElementInfo(e, n <= 2 ? ElementType::Topic : ElementType::Item);
    if (n <= 2) e.Status = ElementStatus::Dismissed;
    EncodeElementInfo(e, std::span<std::uint8_t, kElementInfoSize>(bytes.data() + std::size_t(n - 1) * kElementInfoSize,
                                                                   kElementInfoSize));
    if (n > 2) pending.push_back(n);
    priority.push_back(n);
  }
  WriteFile(info / "elinfo.dat", bytes);
  WriteFile(info / "intact.dat", QueueBytes(pending));
  WriteFile(info / "priority.sub", QueueBytes(priority));
  // The header's counts follow the new elements.
  {
    std::fstream kf(kno, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<std::uint8_t> header(kDataRecordSize);
    kf.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    DataRecord h = DecodeDataRecord(std::span<const std::uint8_t>(header.data(), header.size()));
    h.Total = total;
    h.Items = items;
    EncodeDataRecord(h, std::span<std::uint8_t, kDataRecordSize>(header.data(), header.size()));
    kf.seekp(0);
    kf.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  }
  db.OpenCollection(kno, false);
  return kno;
}

void BM_ArrangeInFolders(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TDatabase db;
    SetCollectionObject(&db);
    Build(db);
    state.ResumeTiming();
    db.ArrangeInFolders(2, 10, false);
    state.PauseTiming();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ArrangeInFolders)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DeleteBranch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TDatabase db;
    SetCollectionObject(&db);
    Build(db);
    state.ResumeTiming();
    db.DeleteNode(2);
    state.PauseTiming();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteBranch)->Unit(benchmark::kSecond)->Iterations(1);

// A fresh collection per run; only run(db) is timed.
void TimeOnFreshCollection(benchmark::State& state, const std::function<void(TDatabase&)>& run) {
  for (auto _ : state) {
    state.PauseTiming();
    TDatabase db;
    SetCollectionObject(&db);
    Build(db);
    state.ResumeTiming();
    run(db);
    state.PauseTiming();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    state.ResumeTiming();
  }
}

// Every item of the topic as one set (the set is built inside the timing, a small part of the run).
void RunOnAllItems(benchmark::State& state, int code) {
  TimeOnFreshCollection(state, [code](TDatabase& db) {
    TQueue set;
    for (std::int32_t n = 3; n <= kItems + 2; ++n) set.Add(n, true);
    db.ExecuteSubsetOperation(set, code);
  });
}

void BM_SubsetDismiss(benchmark::State& state) { RunOnAllItems(state, SubsetOp::Dismiss); }
BENCHMARK(BM_SubsetDismiss)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SubsetPositionOrdinals(benchmark::State& state) { RunOnAllItems(state, SubsetOp::PositionOrdinals); }
BENCHMARK(BM_SubsetPositionOrdinals)->Unit(benchmark::kSecond)->Iterations(1);

// The contents window's batch operation on the topic's branch: collecting the branch in tree order,
// then the run over it.
void RunOnBranch(benchmark::State& state, int code) {
  TimeOnFreshCollection(state, [code](TDatabase& db) { RunBranchOperation(db, 2, code); });
}

void BM_BranchDismiss(benchmark::State& state) { RunOnBranch(state, SubsetOp::Dismiss); }
BENCHMARK(BM_BranchDismiss)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BranchPositionOrdinals(benchmark::State& state) { RunOnBranch(state, SubsetOp::PositionOrdinals); }
BENCHMARK(BM_BranchPositionOrdinals)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RemoveCategoryReferences(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TDatabase db;
    SetCollectionObject(&db);
    Build(db, 1000000);
    // More users than a list walk serves: the whole element file is scanned.
    const std::int32_t m = CollectionSettings.CurrentCategory;
    for (std::int32_t e = 3; e < 3 + 600; ++e) {
      std::int32_t p = m;
      db.CategoryRegistry->AddUser(p, e);
    }
    state.counters["users"] = db.CategoryRegistry->GetUserCount(m);
    state.counters["elements"] = db.ElementCount();
    state.ResumeTiming();
    db.RemoveCategoryReferences(m);
    state.PauseTiming();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveCategoryReferences)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
