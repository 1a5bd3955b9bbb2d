// The sleep window's costs on ten years of sleep: painting a page of day rows, repainting the propensity
// window of three days, and scanning a million repetitions against the sleep log.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <random>

#include "bench_qt_main.h"
#include "collection/timeline_services.h"
#include "plan_sleep/ui/sleep_window.h"
#include "statistics/ui/graph_painter.h"

namespace {

// With 3,650 days from here, the last logged day is 9649.
constexpr int kFirstDay = 6000;
constexpr int kDays = 3650;

// The fixed seed gives each benchmark the same log. Sleep starts between 22:00 and almost 01:00
// and lasts 6.5 to about 8.5 hours. A start past midnight stays under day d: retire = 24.5 gives d
// + 1.02, half past midnight of the next day.
std::unique_ptr<TSleepClass> TenYears() {
  auto log = std::make_unique<TSleepClass>();
  std::mt19937 rng(3);
  for (int d = kFirstDay; d < kFirstDay + kDays; ++d) {
    const double retire = 22 + (rng() % 180) / 60.0;
    log->AddBlock(d, d + retire / 24, d + (retire + 6.5 + (rng() % 120) / 60.0) / 24);
    // Days divisible by 3 also get a nap from 14:00 to 14:24.
    if (d % 3 == 0) log->AddBlock(d, d + 14.0 / 24, d + 14.4 / 24);
  }
  return log;
}

void BM_TimelinePage(benchmark::State& state) {
  SleepTimeline = TenYears();
  LearningTimeline = std::make_unique<TSleepClass>();
  for (int d = kFirstDay; d < kFirstDay + kDays; ++d)
    for (int h = 9; h < 20; h += 2) LearningTimeline->AddBlock(d, d + h / 24.0, d + (h + 0.75) / 24);
  TSleepForm form;
  form.resize(1280, 900);
  form.show();
  // Lets Qt deliver the events of showing and resizing before the geometry is computed.
  QApplication::processEvents();
  form.ComputeGeometry();
  ComputeSleepModel(SleepTimeline.get());
  form.Approximations = true;
  // Needs the geometry computed above. Were R 30, the top day would be 9620, and thirty days from
  // there end on the last logged day.
  form.SetTopDay(kFirstDay + kDays - form.Geo.R);
  QImage image(form.TimelineBox->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    form.PaintTimeline(p);
  }
  form.hide();
  SleepTimeline.reset();
  LearningTimeline.reset();
}
BENCHMARK(BM_TimelinePage)->Unit(benchmark::kMillisecond);

void BM_PropensityRepaint(benchmark::State& state) {
  const auto log = TenYears();
  ComputeSleepModel(log.get());
  TSleepGraph graph(*log, kFirstDay + kDays - 2, 400);
  QImage image(1200, 400, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    graph.PaintUpper(p, image.size());
  }
}
BENCHMARK(BM_PropensityRepaint)->Unit(benchmark::kMillisecond);

void BM_HomeostaticScan(benchmark::State& state) {
  const auto log = TenYears();
  std::vector<THomeostaticRecord> records;
  std::mt19937 rng(5);
  for (int k = 0; k < 1000000; ++k) {
    const int day = kFirstDay + int(rng() % kDays);
    // The braces evaluate left to right, so the seed fixes every record. Days come in random
    // order; the last field runs from 1 to 3,650 and fits 16 bits.
    records.push_back({DayToDate(day), std::uint8_t(rng() % 144), std::int8_t(rng() % 6), std::uint32_t(1 + rng() % 50000),
                       std::int16_t(1 + day - kFirstDay)});
  }
  for (auto _ : state) {
    std::size_t at = 0;
    // The callback hands over one record per call and returns false when none are left.
    const THomeostaticResult r = ExportHomeostaticDecline(*log, 0.2, [&](THomeostaticRecord& out) {
      if (at >= records.size()) return false;
      out = records[at++];
      return true;
    }, nullptr);
    benchmark::DoNotOptimize(r.Cases);
  }
}
BENCHMARK(BM_HomeostaticScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
