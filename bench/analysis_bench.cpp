// The analysis pages (fill and paint), the workload calendar over ten years and the repetitions graph
// of 100,000 elements. Painting needs a GUI application: run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/records.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "statistics/analysis_pages.h"
#include "statistics/ui/graph_painter.h"
#include "statistics/ui/repetition_graph_dialog.h"
#include "statistics/use_pages.h"
#include "statistics/workload_calendar.h"
#include "bench_qt_main.h"

namespace {

// Replaces the file at path with exactly these bytes. The binary mode keeps a byte equal to a
// newline from being altered, and an empty vector gives an empty file.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A collection header of a million elements, its memory model, five years of use statistics, ten
// years of schedule and, when asked, 100,000 items with five repetitions each.
struct TBenchCollection {
  // Writes all files first and only then opens the database on them. With historyElements at 0
  // neither the repetition history nor the element records are written, which spares the page and
  // calendar benchmarks that work.
  explicit TBenchCollection(std::int32_t historyElements) {
    folder = (std::filesystem::temp_directory_path() / "korvantis-analysis-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/A/info");
    std::filesystem::create_directories(folder + "/A/stats");
    // The fixed seed gives every run the same data, so that timings of different runs can be
    // compared.
    std::mt19937 rng(11);
    db.NewDataRecord();
    db.Header.Total = 1000000;
    db.Header.Memorized = 800000;
    // Values stay below 60000 and so fit the unsigned 16-bit counters without wrapping.
    for (auto& v : db.Header.ItemIntervalDistribution) v = std::uint16_t(rng() % 60000);
    for (auto& v : db.Header.ItemRepetitionDistribution) v = std::uint16_t(rng() % 60000);
    std::vector<std::uint8_t> header(kDataRecordSize);
    EncodeDataRecord(db.Header, std::span<std::uint8_t, kDataRecordSize>(header.data(), kDataRecordSize));
    WriteFile(folder + "/A.Kno", header);

    // The offsets below step by eight bytes, so they fall on record starts only while
    // kWorkloadRecordSize is 8. Bytes 0 and 2 of each record get 0 to 255, the others stay zero.
    std::vector<std::uint8_t> workload(3650 * kWorkloadRecordSize);
    for (std::size_t d = 0; d < 3650; ++d) {
      workload[d * 8] = std::uint8_t(rng());
      workload[d * 8 + 2] = std::uint8_t(rng());
    }
    WriteFile(folder + "/A/info/workload.dat", workload);
    // Four bytes for each of 1900 days, the same number of days that BM_AnalysisPage asks
    // PaintUseStatistics to show. All four day files get identical content.
    std::vector<std::uint8_t> day(1900 * 4);
    for (auto& b : day) b = std::uint8_t(rng() % 50);
    for (const char* name : {"itemreps", "topicreps", "outstanding", "itemoutstanding"})
      WriteFile(folder + "/A/stats/" + name + ".dat", day);

    if (historyElements > 0) {
      constexpr int kRepetitions = 5;
      std::vector<std::uint8_t> history(std::size_t(historyElements) * kRepetitions * kHistoryRecordSize);
      std::vector<std::uint8_t> elements(std::size_t(historyElements) * kElementInfoSize);
      std::vector<std::int32_t> days(std::size_t(historyElements) + 1, 0);
      // Records are laid out in blocks, one block per repetition number and inside it one record
      // per element. With 100,000 elements, repetition 2 of element 3 gets position 100,003.
      for (int rep = 1; rep <= kRepetitions; ++rep)
        for (std::int32_t n = 1; n <= historyElements; ++n) {
          const std::size_t position = std::size_t(rep - 1) * std::size_t(historyElements) + std::size_t(n);
          THistoryRecord r;
          r.Element = std::uint32_t(n);
          r.Repetitions = std::uint8_t(rep);
          r.Lapses = std::uint8_t(rng() % 4);
          // The first repetition has no interval and falls on day 1. Each later one adds 1 to 2000
          // days, so the fifth comes at day 8001 at the latest, well inside the 16-bit Day.
          r.Interval = rep == 1 ? 0 : std::uint16_t(1 + rng() % 2000);
          days[std::size_t(n)] += rep == 1 ? 1 : r.Interval;
          r.Day = std::int16_t(days[std::size_t(n)]);
          r.Grade = 4;
          r.AFactor = 2500;
          r.UFactor = 2000;
          // Links to the same element's record one block earlier: position 100,003 points to 3.
          // Positions count from 1, which leaves 0 free to end the chain at the first repetition.
          r.Next = rep == 1 ? 0 : std::uint32_t(position - std::size_t(historyElements));
          EncodeHistoryRecord(r, std::span<std::uint8_t, kHistoryRecordSize>(
                                     history.data() + (position - 1) * kHistoryRecordSize, kHistoryRecordSize));
        }
      TElementInfo e;
      db.NewElementInfo(e, ElementType::Item);
      e.Status = ElementStatus::Memorized;
      e.Repetitions = kRepetitions;
      e.UFactor = 2000;
      e.Interval = 20;
      for (std::int32_t n = 1; n <= historyElements; ++n) {
        // The chain starts at the newest repetition, in the last block: element 3 of 100,000 gets
        // 400,003. This must match the block layout used for the history above.
        e.RepHist = (kRepetitions - 1) * historyElements + n;
        EncodeElementInfo(e, std::span<std::uint8_t, kElementInfoSize>(
                                 elements.data() + std::size_t(n - 1) * kElementInfoSize, kElementInfoSize));
      }
      WriteFile(folder + "/A/info/RepetitionHist.dat", history);
      WriteFile(folder + "/A/info/elinfo.dat", elements);
    }
    // The same model is written beside the collection and kept in memory, because the curve,
    // matrix and 3D pages take it directly as an argument.
    CreateOptimizationRecord(model);
    WriteOptimizationRecordFile(folder + "/A", true, false, model);
    std::string kno = folder + "/A.Kno";
    SetAccessLevel(alFullAccess);
    db.LockCollection(kno, false);
    db.ReadDataRecord(kno);
    db.BasePath = folder + "/A";
    SetCollectionObject(&db);
  }
  ~TBenchCollection() {
    // The global pointer is cleared first so that it doesn't outlive db, and the header file is
    // closed before its folder is removed.
    SetCollectionObject(nullptr);
    db.CloseKnoFile();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  TDatabase db;
  TOptimizationRecord model;
};

// Fill and paint of one page of each kind, in the window's default size.
void BM_AnalysisPage(benchmark::State& state) {
  TBenchCollection c(0);
  QImage image(1062, 500, QImage::Format_RGB32);
  TGraph g;
  TGraph3D g3;
  // Kept as a copy, so the entry stays usable in the loop after the list it came from is gone.
  const TUseEntry use = UsesOfCategory(7)[0];  // derived from three day files
  for (auto _ : state) {
    // The painter lives for one iteration, so ending the painting on the image is part of the
    // measured time. Case 5 creates it too, though it only builds texts.
    QPainter p(&image);
    switch (state.range(0)) {
      case 0: ShowIntervalDistribution(g, c.db.Header, evAllElements); DrawGraph(p, g, image.size()); break;
      case 1: ShowForgettingCurve(g, c.model, 3, 5); DrawGraph(p, g, image.size()); break;
      case 2: ShowRFApproximation(g, c.model, 12); DrawGraph(p, g, image.size()); break;
      case 3: ShowRetention3D(g3, c.model, 7); DrawGraph3D(p, g3, image.size()); break;
      case 4: ShowCases3D(g3, c.model); DrawGraph3D(p, g3, image.size()); break;
      case 5: {
        const TMatrixTexts t = MatrixTexts(c.model, mtIntervals);
        benchmark::DoNotOptimize(t);
        break;
      }
      default:
        PaintUseStatistics(g, UseSeries(c.db, use), use.Name, use.Divisor, 1900);
        DrawGraph(p, g, image.size());
    }
  }
}
// Both ends are included, which gives seven runs: 0 to 5 pick their own case and 6 reaches the
// default one, the use statistics.
BENCHMARK(BM_AnalysisPage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// Opening the calendar: the daily page (six months) and the monthly page over ten years.
void BM_WorkloadCalendarTenYears(benchmark::State& state) {
  TBenchCollection c(0);
  for (auto _ : state) {
    // Six columns, months 1 to 6 of 2030. They show the workload whatever the argument is; the
    // argument changes only the yearly blocks below.
    for (int m = 0; m < 6; ++m) benchmark::DoNotOptimize(FillMonthColumn(c.db, wvWorkload, 1 + m, 2030, "c, ddd"));
    int y = 0, mo = 0, d = 0;
    // Only the year of the collection's day 1 is needed; the ten blocks then run from y to y + 9.
    DecodeDate(c.db.DayNumberToDate(1), y, mo, d);
    for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(FillYearBlock(c.db, int(state.range(0)), y + k));
  }
}
BENCHMARK(BM_WorkloadCalendarTenYears)->Arg(wvWorkload)->Arg(wvRepetitions)->Unit(benchmark::kMillisecond);

// The whole repetitions graph of 100,000 elements; the longest batch is what the window waits at most.
void BM_RepetitionsGraph(benchmark::State& state) {
  TBenchCollection c(std::int32_t(state.range(0)));
  std::vector<std::int32_t> elements(std::size_t(state.range(0)));
  // Element numbers start at 1, so index 0 holds element 1 and the last index holds the element
  // count.
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = std::int32_t(i + 1);
  double longest = 0;
  for (auto _ : state) {
    // A new dialog for each iteration makes every run process the elements from the start.
    TRepGraphDlg dialog(c.db, elements);
    QElapsedTimer batch;
    // Calls ProcessElements until it returns false. The time is taken before the exit test, so the
    // last batch counts too. Nanoseconds are divided by 1e6: 25,000,000 become 25 ms.
    for (;;) {
      batch.start();
      const bool more = dialog.ProcessElements();
      longest = std::max(longest, double(batch.nsecsElapsed()) / 1e6);
      if (!more) break;
    }
    benchmark::DoNotOptimize(dialog.Picture());
  }
  // The maximum over all iterations, not a mean, since longest is never reset between them.
  state.counters["longest_batch_ms"] = longest;
}
BENCHMARK(BM_RepetitionsGraph)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The helper selects the offscreen platform and creates the QApplication before a benchmark runs,
// which BENCHMARK_MAIN would not do.
int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
