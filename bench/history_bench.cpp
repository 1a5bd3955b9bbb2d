// The repetition history at scale: appending records (one positioned write each), reading chains, and
// rebuilding the whole file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "collection/database.h"
#include "collection/history.h"
#include "collection/records.h"
#include "foundation/access_level.h"

namespace {

// The two sizes fix the layout of the history file: 10,000 chains of 20 records, 200,000 in all.
// The benchmarks share one collection built on first use; the appends add to its history file, the
// reader follows its chains and the recovery rewrites it, so an earlier benchmark changes what a
// later one finds.
constexpr std::int32_t kElements = 10000;
constexpr int kRepetitions = 20;

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// kElements memorized items, each with a chain of kRepetitions records interleaved with the others'.
struct THistoryCollection {
  // Writes the files directly as encoded records, without adding elements or repeating them one by
  // one, and then opens the result through the database.
  THistoryCollection() {
    folder = (std::filesystem::temp_directory_path() / "korvantis-history-bench").string();
    // Clears what an interrupted run may have left; a folder that is not there is no error.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/H/info");
    db.NewDataRecord();
    db.Header.Total = kElements;
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(db.Header, std::span<std::uint8_t, kDataRecordSize>(header.data(), kDataRecordSize));
    WriteFile(folder + "/H.Kno", header);

    std::vector<std::uint8_t> history(std::size_t(kElements) * kRepetitions * kHistoryRecordSize);
    std::vector<std::uint8_t> elements(std::size_t(kElements) * kElementInfoSize);
    for (int rep = 1; rep <= kRepetitions; ++rep)
      for (std::int32_t n = 1; n <= kElements; ++n) {
        const std::size_t position = std::size_t(rep - 1) * kElements + std::size_t(n);  // 1-based
        THistoryRecord r;
        r.Element = std::uint32_t(n);
        r.Repetitions = std::uint8_t(rep);
        r.Day = std::int16_t(rep * 10);
        r.Interval = rep == 1 ? 0 : 10;
        r.Grade = 4;
        r.AFactor = 2500;
        r.UFactor = 2000;
        // Points back to the same element's record one repetition earlier; 0 ends the chain, which
        // is free for that because positions start at 1. Element 5 at repetition 3 has position 2
        // * 10,000 + 5 = 20,005 and Next 10,005.
        r.Next = rep == 1 ? 0 : std::uint32_t(position - kElements);
        EncodeHistoryRecord(r, std::span<std::uint8_t, kHistoryRecordSize>(
                                   history.data() + (position - 1) * kHistoryRecordSize, kHistoryRecordSize));
      }
    TElementInfo e;
    db.NewElementInfo(e, ElementType::Item);
    e.Status = ElementStatus::Memorized;
    e.Repetitions = kRepetitions;
    // The day of the newest history record, 20 * 10 = 200, so that element and history agree.
    e.LastRepetition = kRepetitions * 10;
    e.Interval = 20;
    e.UFactor = 2000;
    for (std::int32_t n = 1; n <= kElements; ++n) {
      // The chain is entered at its newest record: 19 * 10,000 + 5 = 190,005 for element 5.
      // Nothing else in e differs between elements.
      e.RepHist = (kRepetitions - 1) * kElements + n;
      EncodeElementInfo(e, std::span<std::uint8_t, kElementInfoSize>(
                               elements.data() + std::size_t(n - 1) * kElementInfoSize, kElementInfoSize));
    }
    WriteFile(folder + "/H/info/RepetitionHist.dat", history);
    WriteFile(folder + "/H/info/elinfo.dat", elements);
    db.Header.Memorized = kElements;

    std::string kno = folder + "/H.Kno";
    SetAccessLevel(alFullAccess);
    db.LockCollection(kno, false);
    db.ReadDataRecord(kno);
  }
  ~THistoryCollection() {
    // The file is closed before the folder holding it is removed.
    db.CloseKnoFile();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  TDatabase db;
};

THistoryCollection& Collection() {
  static THistoryCollection c;
  return c;
}

// Appends while an outer operation holds the file open (a commit inside a batch): the append itself.
void BM_AppendHistoryRecordNested(benchmark::State& state) {
  TDatabase& db = Collection().db;
  THistoryFileScope scope(db);
  std::int32_t link = 1;
  int rep = kRepetitions;
  for (auto _ : state) {
    // The repetition number stays within 2 to 251 and so fits a byte: the first is 21 % 250 + 2 =
    // 23, and after 251 comes 2 again.
    AddHistoryRecord(db, 1, ++rep % 250 + 2, 0, 10, 300, 5, 4, 2.5, 10, 2, link);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendHistoryRecordNested);

// One commit's append on its own: opening and closing the file around the write.
void BM_AppendHistoryRecordAlone(benchmark::State& state) {
  TDatabase& db = Collection().db;
  std::int32_t link = 2;
  int rep = kRepetitions;
  for (auto _ : state) {
    AddHistoryRecord(db, 2, ++rep % 250 + 2, 0, 10, 300, 5, 4, 2.5, 10, 2, link);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendHistoryRecordAlone);

void BM_ReadElementHistory(benchmark::State& state) {
  TDatabase& db = Collection().db;
  THistoryFileScope scope(db);
  TElementHistory history;
  std::int32_t n = 100;
  for (auto _ : state) {
    ReadElementHistory(db, n, history);
    // Visits elements in scattered order: 100, 701, 4,908, 4,357 and so on, within 1 to kElements.
    // The remainder by 16 cycles through 4, 13, 12 and 5, so elements 1 and 2, which the append
    // benchmarks write records for, are not reached.
    n = n * 7 % kElements + 1;
    benchmark::DoNotOptimize(history.data());
  }
  // Looks at the last chain read only.
  if (history.size() != std::size_t(kRepetitions)) state.SkipWithError("short chain");
}
BENCHMARK(BM_ReadElementHistory);

// Rebuilds 200,000 records in 10,000 chains (the first run compacts; later ones copy contiguous chains).
void BM_RecoverRepetitionHistory(benchmark::State& state) {
  TDatabase& db = Collection().db;
  for (auto _ : state) {
    bool cancelled = false;
    RecoverRepetitionHistory(db, cancelled);
    if (cancelled) state.SkipWithError("cancelled");
  }
}
BENCHMARK(BM_RecoverRepetitionHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
