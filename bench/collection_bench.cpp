// Collection record files at scale: 1,000,000 elements on disk (warm cache).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "collection/database.h"
#include "collection/records.h"
#include "foundation/access_level.h"
#include "foundation/queue.h"

namespace {

// Shared by the file builder, the loops over single records and the completeness checks, so that
// all of them change size together.
constexpr std::int32_t kElements = 1000000;

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A collection whose tree has fan-out 10 in breadth-first numbering (node n's parent is (n - 2) / 10 + 1).
struct TBigCollection {
  // Writes the header, the tree and the element records before the database is opened on them. An
  // earlier folder is removed first, so no stale file remains.
  TBigCollection() {
    folder = (std::filesystem::temp_directory_path() / "korvantis-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Big/info");
    db.NewDataRecord();
    db.Header.Total = kElements;
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(db.Header, std::span<std::uint8_t, kDataRecordSize>(header.data(), kDataRecordSize));
    WriteFile(folder + "/Big.Kno", header);

    // One slot more than there are elements, so that a node's number is its index. Slot 0 is
    // unused, and 0 as a link means no node.
    std::vector<TContentsNode> nodes(kElements + 1);
    for (std::int32_t n = 2; n <= kElements; ++n) {
      // Nodes 2 to 11 get parent 1, nodes 12 to 21 get parent 2. A parent's number is always lower
      // than its child's, which the descendant count below relies on.
      const std::int32_t p = (n - 2) / 10 + 1;
      TContentsNode& parent = nodes[std::size_t(p)];
      nodes[std::size_t(n)].Parent = p;
      if (parent.LastChild) {
        nodes[std::size_t(parent.LastChild)].NextSibling = n;
        nodes[std::size_t(n)].PrevSibling = parent.LastChild;
      } else {
        parent.FirstChild = n;
      }
      parent.LastChild = n;
      ++parent.Children;
    }
    // Running from the highest number down, each node's own count is complete before it is added
    // to its parent. A leaf adds 1, and the root ends at 999,999.
    for (std::int32_t n = kElements; n >= 2; --n) nodes[std::size_t(nodes[std::size_t(n)].Parent)].Descendants += 1 + nodes[std::size_t(n)].Descendants;
    std::vector<std::uint8_t> bytes(std::size_t(kElements) * kContentsNodeSize);
    for (std::int32_t n = 1; n <= kElements; ++n)
      EncodeContentsNode(nodes[std::size_t(n)], std::span<std::uint8_t, kContentsNodeSize>(
                                                    bytes.data() + std::size_t(n - 1) * kContentsNodeSize, kContentsNodeSize));
    WriteFile(folder + "/Big/info/contents.dat", bytes);

    // The buffer is reused for the element records, which are all encoded from one new item.
    bytes.assign(std::size_t(kElements) * kElementInfoSize, 0);
    TElementInfo e;
    db.NewElementInfo(e, ElementType::Item);
    for (std::int32_t n = 1; n <= kElements; ++n)
      EncodeElementInfo(e, std::span<std::uint8_t, kElementInfoSize>(
                               bytes.data() + std::size_t(n - 1) * kElementInfoSize, kElementInfoSize));
    WriteFile(folder + "/Big/info/elinfo.dat", bytes);

    std::string kno = folder + "/Big.Kno";
    SetAccessLevel(alFullAccess);
    db.LockCollection(kno, false);
    db.ReadDataRecord(kno);
  }
  // The header file is closed before the folder that holds it is deleted.
  ~TBigCollection() {
    db.CloseKnoFile();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  TDatabase db;
};

// Built on the first call and shared by all benchmarks here, so the million records are written
// once per process and removed at its exit.
TBigCollection& Big() {
  static TBigCollection big;
  return big;
}

void BM_ReadAllElementRecordsAndNodes(benchmark::State& state) {
  TDatabase& db = Big().db;
  std::vector<TElementInfo> records;
  std::vector<TContentsNode> nodes;
  for (auto _ : state) {
    db.ReadElementInfoRange(1, kElements, records);
    db.ReadAllContentsNodes(nodes);
    benchmark::DoNotOptimize(records.data());
    benchmark::DoNotOptimize(nodes.data());
  }
  // Checked after the loop, outside the timing: a short read would otherwise pass as a fast
  // result.
  if (records.size() != std::size_t(kElements) || nodes.size() != std::size_t(kElements)) state.SkipWithError("short read");
}
BENCHMARK(BM_ReadAllElementRecordsAndNodes)->Unit(benchmark::kMillisecond);

void BM_FullTreeWalk(benchmark::State& state) {
  TDatabase& db = Big().db;
  TQueue queue;
  for (auto _ : state) {
    db.CollectDescendants(1, queue);
    benchmark::DoNotOptimize(queue.Count());
  }
  // The expected count is the root plus its 999,999 descendants, so the queue must include the
  // starting node.
  if (queue.Count() != kElements) state.SkipWithError("walk incomplete");
}
BENCHMARK(BM_FullTreeWalk)->Unit(benchmark::kMillisecond);

void BM_ReadOneRecord(benchmark::State& state) {
  TDatabase& db = Big().db;
  bool opened = false;
  // Opening the file before the loop keeps that cost out of the timing; the flag set here is
  // handed to the closing call.
  db.OpenElementInfoFile(opened);
  TElementInfo e;
  std::int32_t n = 1;
  for (auto _ : state) {
    db.ReadElementInfo(n, e);
    // Jumps through the file instead of reading neighbours: 1, 8, 57, 400, 2801. The result stays
    // within 1 to kElements, and the product, at most 7,000,000, fits 32 bits.
    n = n * 7 % kElements + 1;
    benchmark::DoNotOptimize(e);
  }
  db.CloseElementInfoFile(opened);
}
BENCHMARK(BM_ReadOneRecord);

void BM_WriteOneRecord(benchmark::State& state) {
  TDatabase& db = Big().db;
  bool opened = false;
  db.OpenElementInfoFile(opened);
  TElementInfo e;
  db.NewElementInfo(e, ElementType::Item);
  std::int32_t n = 1;
  for (auto _ : state) {
    // Overwrites existing records in the shared collection with a new item's record, so the file
    // keeps its length.
    db.WriteElementInfo(n, e);
    n = n * 7 % kElements + 1;
  }
  db.CloseElementInfoFile(opened);
}
BENCHMARK(BM_WriteOneRecord);

// Uses the same opening and the same jumps as the element record benchmarks, so the figures for
// the two files can be compared.
void BM_ReadOneNode(benchmark::State& state) {
  TDatabase& db = Big().db;
  bool opened = false;
  db.OpenContentsFile(opened);
  TContentsNode node;
  std::int32_t n = 1;
  for (auto _ : state) {
    db.ReadContentsNode(n, node);
    n = n * 7 % kElements + 1;
    benchmark::DoNotOptimize(node);
  }
  db.CloseContentsFile(opened);
}
BENCHMARK(BM_ReadOneNode);

}  // namespace

BENCHMARK_MAIN();
