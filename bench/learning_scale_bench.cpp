// Learning at scale, end to end, at 100,000 and 1,000,000 items: adding the items in a batch as imports
// do, opening (first of the day and again), starting to learn, one review (next, load, grade, commit)
// with the element window's non-painting work (title, component texts, element data, statistics rows),
// one Add new, and the peak memory of the learning process. All the items are due.
//
// The collection is built once per size in "learning_scale_bench_tmp" in the working folder and kept;
// set KORVANTIS_BENCH_REBUILD=1 to build it again (that is when "adding_s" is measured). The adding runs
// in a child process so that its memory does not count as the learning process's peak.
// KORVANTIS_BENCH_REVIEWS and KORVANTIS_BENCH_ADDS change the number of reviews (3000) and Add new (20).
// KORVANTIS_BENCH_THINK_MS pauses that long between reviews, outside the timed part, as a learner does
// before the next key press (0: the reviews run back to back, each one charged for any time slice of
// another process it straddles).
// KORVANTIS_BENCH_PLAIN_WRITES=1 writes with one call per write, as without io_uring, to compare.
// review_instructions counts the user-space instructions of the reviewing thread per review (and, where
// the counter can be read without a system call, review_instructions_median): absent where the system
// gives no hardware counter.
// The same collections serve the sorting of all their elements by every column.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "element_window/element_window_core.h"
#include "exchange/run_scopes.h"
#include "foundation/messages.h"
#include "bench_support.h"
#include "support/instruction_counter.h"
#include "foundation/queue.h"
#include "navigation/text_search.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "scheduling/element_data.h"
#include "statistics/statistics_rows.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// This thread's processor milliseconds: a review's own work, without the time it waited for the processor
// (writes the kernel runs in its io_uring workers are not in it: review_cpu_ms, of the whole process, is).
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process's processor seconds (the machine is shared: wall time alone says little).
double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The real clock moved on by a number of days.
class TShiftedClock : public IClock {
public:
  TDateTime Now() override {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return 25569.0 + std::chrono::duration<double>(t).count() / 86400.0 + days;
  }
  std::uint64_t TickMs() override {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  }
  double days = 0;
};

TCountingSink sink(mrNo);
TShiftedClock shifted;

// The element window's work that is not painting: the title, the component texts, the element data and
// the statistics rows of the element shown, the prediction texts of a graded repetition.
class TWorkingView : public IElWindView {
public:
  explicit TWorkingView(TDatabase& db) : db_(db) {}
  void ShowPage(const std::string&) override {}
  void SetComponentStates(int) override {}
  bool HasAnswerComponents() override { return true; }
  void SetDefaultFocus() override {}
  void PostAutoplay(std::int32_t) override {}
  void ActivateElement(std::int32_t element) override {
    std::string title;
    db_.GetTitle(element, true, title);
    TComponentData set(&db_);
    if (set.Load(element))
      for (int n = 1; n <= set.ComponentNo; ++n) {
        std::string text;
        set.GetComponentText(n, text);
        work_ += text.size();
      }
    work_ += title.size();
  }
  void DeactivateElement(std::int32_t) override {}
  void ResetElementState() override {}
  void CloseElementDialogs() override {}
  void SetViewSource(bool) override {}
  void ShowRepetitionOutcome(bool item, int, const TRepetitionData& data, int) override {
    if (item) work_ += ItemRepetitionTexts(db_, data, "").size();
  }
  void GiveRepetitionFeedback() override {}
  void ClearShownRepetitionData(bool) override {}
  void StartRepetitionStopwatch() override {}
  void StopRepetitionStopwatch() override {}
  void UpdateHistoryButtons(bool, bool) override {}
  void UpdateDisplayButtons() override {}
  bool GoBackInWebPages() override { return false; }
  void SaveEditors() override {}
  void SetTemplateFlags(std::uint8_t) override {}
  void WriteComponentData(const TSaveRoute&) override {}
  void ShowElementData(std::int32_t element) override {
    const TElementDataFill fill = ComputeElementData(db_, element);
    (void)fill;
    RefreshStatistics();
  }
  void ActivateWindow() override {}
  bool VideoPromptOpen() override { return false; }
  void RefreshAnalysisWindows() override {}
  bool HTMLLoading() override { return false; }
  void AbandonHTMLLoading() override {}
  void PostMessage(int, std::int32_t, std::int32_t) override {}
  void RefreshStatistics() override {
    for (const TStatisticsRow& row : StatisticsRowTable())
      if (auto v = StatisticsRowValue(db_, row.Name)) work_ += v->size();
  }

private:
  TDatabase& db_;
  std::size_t work_ = 0;
};


// Bytes the process has handed to write calls so far.
double WrittenBytes() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("wchar:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

std::string Folder(std::int32_t n) {
  return (fs::current_path() / "learning_scale_bench_tmp" / std::to_string(n)).string();
}
std::string HeaderPath(std::int32_t n) { return Folder(n) + "/Scale.Kno"; }

// Adds n items in folders of 1000 under the root, as an import adds them (record, node, priority,
// pending queue, texts, title, in a bulk-add scope), then memorizes them all with intervals of 1..20 days from
// today, each with the history record of that repetition. Returns the seconds of the adding alone.
double BuildCollection(std::int32_t n) {
  fs::remove_all(Folder(n));
  fs::create_directories(Folder(n));
  TDatabase db;
  SetCollectionObject(&db);
  db.CreateWithoutAsking = true;
  std::string path = HeaderPath(n);
  db.OpenCollection(path, false);
  if (!db.IsOpen) return -1;
  const auto start = Clock::now();
  {
    // What an import keeps open for its whole loop, then the bulk add.
    const TExchangeRunScopes run(db);
    TBulkAddScope bulk(db);
    std::int32_t folder = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (i % 1000 == 0) folder = db.AddElement(0, 1, ElementType::Topic, 2);
      const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
      db.PendingQueue->Add(e, false);
      TItemTexts texts;
      texts.Count = 1;
      texts.Question = "Question number " + std::to_string(i) + " of the scale test?";
      texts.Answers[0] = "Answer " + std::to_string(i);
      db.LoadImportedComponentData(e, texts);
      db.SetElementTitle(e, texts.Question);
      bulk.ElementDone();
    }
  }
  const double adding = Seconds(start, Clock::now());
  std::fprintf(stderr, "added %d items in %.1f s\n", n, adding);

  // Memorized directly, not through reviews: the schedule, the statistics, the workload and the history
  // (each item's first repetition, and the day's history list) as a commit leaves them.
  const std::int32_t today = db.Today();
  bool opened = false;
  db.OpenElementInfoFile(opened);
  {
    const TExchangeRunScopes run(db);
    TBulkAddScope bulk(db);
    for (std::int32_t e = 2; e <= db.ElementCount(); ++e) {
      TElementInfo r;
      db.ReadElementInfo(e, r);
      if (r.Type != ElementType::Item) continue;
      r.Status = ElementStatus::Memorized;
      r.Repetitions = 1;
      r.FirstGrade = 4;
      r.LastRepetition = std::int16_t(today);
      r.Interval = std::uint16_t(1 + e % 20);
      // A first repetition's U-Factor is its interval.
      r.UFactor = std::uint16_t(r.Interval * 1000);
      std::int32_t link = r.RepHist;
      AddHistoryRecord(db, e, 1, 0, 0, today, -1, r.FirstGrade, r.AFactor / 1000.0, 10, r.Interval, link);
      r.RepHist = link;
      db.WriteElementInfo(e, r);
      db.ScheduleElement(e, today + r.Interval);
      bulk.ElementDone();
    }
  }
  db.CloseElementInfoFile(opened);
  db.PendingQueue->Clear(true);
  db.PendingQueue->SaveNow();
  db.SaveOutstandingQueues();
  db.CloseCollection();
  SetCollectionObject(nullptr);
  return adding;
}

// The peak memory of the process that built the collection last (0: none built in this run).
double addingPeakMB = 0;

// Builds in a child process; the adding seconds and the child's peak memory come back through a pipe.
double EnsureCollection(std::int32_t n) {
  const bool rebuild = std::getenv("KORVANTIS_BENCH_REBUILD") != nullptr;
  if (!rebuild && fs::exists(Folder(n) + "/built")) return 0;
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const double s = BuildCollection(n);
    if (s >= 0) std::ofstream(Folder(n) + "/built") << s << "\n";
    const double sent[2] = {s, PeakKilobytes() / 1024.0};
    (void)!::write(fds[1], sent, sizeof sent);
    ::_exit(0);
  }
  ::close(fds[1]);
  double s = -1;
  double got[2] = {-1, 0};
  if (::read(fds[0], got, sizeof got) == sizeof got) {
    s = got[0];
    addingPeakMB = got[1];
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return s;
}

// A count from the environment (to profile one step alone), else the default.
int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

void BM_LearningAtScale(benchmark::State& state) {
  const auto n = std::int32_t(state.range(0));
  ForcePlainWrites(EnvCount("KORVANTIS_BENCH_PLAIN_WRITES", 0) != 0);
  SetMessageSink(&sink);
  SetProgramFolderForTests(fs::absolute("learning_scale_bench_tmp/program").string());
  shifted.days = 0;
  SetClock(&shifted);
  const double adding = EnsureCollection(n);
  if (adding < 0) {
    state.SkipWithError("cannot build the collection");
    return;
  }
  // A new day: every item is due (intervals up to 20 days), the first opening collects them.
  shifted.days = 30;
  while (fs::exists(Folder(n) + "/days" + std::to_string(int(shifted.days)))) shifted.days += 1;
  std::ofstream(Folder(n) + "/days" + std::to_string(int(shifted.days))) << "\n";
  TStandInLearningNeighbours learning;
  SetLearningNeighbours(&learning);

  for (auto _ : state) {
    TDatabase db;
    SetCollectionObject(&db);
    std::string path = HeaderPath(n);
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    TProcessCost calls = TProcessCost::Now();
    TCostMeter::ProfileMeasured(true);
    db.OpenCollection(path, false);
    TCostMeter::ProfileMeasured(false);
    const double openFirst = Seconds(t0, Clock::now());
    const double openFirstCpu = CpuSeconds() - c0;
    const TProcessCost openFirstCalls = TProcessCost::Now() - calls;
    if (!db.IsOpen) {
      state.SkipWithError("not opened");
      break;
    }
    const std::int32_t due = db.GetOutstandingCount(false);
    db.CloseCollection();
    t0 = Clock::now();
    c0 = CpuSeconds();
    calls = TProcessCost::Now();
    TCostMeter::ProfileMeasured(true);
    db.OpenCollection(path, false);
    TCostMeter::ProfileMeasured(false);
    const double openAgain = Seconds(t0, Clock::now());
    const double openAgainCpu = CpuSeconds() - c0;
    const TProcessCost openAgainCalls = TProcessCost::Now() - calls;

    TWorkingView view(db);
    TElWindCore core(db, view);
    t0 = Clock::now();
    c0 = CpuSeconds();
    core.StartLearning(lsOutstanding);
    const double start = Seconds(t0, Clock::now());
    const double startCpu = CpuSeconds() - c0;

    std::vector<double> reviews, reviewsCpu;
    const int count = EnvCount("KORVANTIS_BENCH_REVIEWS", 3000);
    const int thinkMs = EnvCount("KORVANTIS_BENCH_THINK_MS", 0);
    const double written = WrittenBytes();
    // The meter also lets a profile (PERF_CTL_FIFO) cover the reviews alone.
    TCostMeter meter;
    meter.Start();
    // The instructions of the reviews, counted on this thread (absent where the system refuses the counter);
    // each review's own count where it can be read without a system call.
    TInstructionCounter instructions;
    std::vector<double> reviewsInstructions;
    std::uint64_t i0 = 0, i1 = 0;
    instructions.Start();
    const TProcessCost before = TProcessCost::Now();
    for (int i = 0; i < count && core.ElementNo != 0; ++i) {
      if (thinkMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(thinkMs));
      const bool each = instructions.Now(i0);
      const double cpu0 = ThreadCpuMs();
      t0 = Clock::now();
      core.ShowAnswerClick();
      core.GradeClick(i % 7 == 0 ? 2 : 4);
      core.NextRepetitionClick();
      reviews.push_back(Seconds(t0, Clock::now()) * 1000);
      reviewsCpu.push_back(ThreadCpuMs() - cpu0);
      if (each && instructions.Now(i1)) reviewsInstructions.push_back(double(i1 - i0));
    }
    const TProcessCost reviewing = TProcessCost::Now() - before;
    instructions.Stop();
    const double instructionsTotal = double(instructions.Total());
    meter.Stop();
    const double reviewBytes = reviews.empty() ? 0 : (WrittenBytes() - written) / double(reviews.size());
    core.StopLearning(false);

    std::vector<double> adds;
    const int addCount = EnvCount("KORVANTIS_BENCH_ADDS", 20);
    for (int i = 0; i < addCount; ++i) {
      t0 = Clock::now();
      core.AppendElement(1, bkCategory, false, true, {});
      adds.push_back(Seconds(t0, Clock::now()) * 1000);
    }
    t0 = Clock::now();
    db.CloseCollection();
    const double close = Seconds(t0, Clock::now());
    SetCollectionObject(nullptr);

    state.counters["due"] = due;
    state.counters["adding_s"] = adding;
    state.counters["adding_peak_MB"] = addingPeakMB;
    state.counters["review_written_bytes"] = reviewBytes;
    state.counters["open_first_s"] = openFirst;
    state.counters["open_first_cpu_s"] = openFirstCpu;
    state.counters["start_cpu_ms"] = startCpu * 1000;
    state.counters["open_again_s"] = openAgain;
    state.counters["open_again_cpu_s"] = openAgainCpu;
    // The read and write calls of each opening.
    state.counters["open_first_syscr"] = openFirstCalls.reads;
    state.counters["open_first_syscw"] = openFirstCalls.writes;
    state.counters["open_again_syscr"] = openAgainCalls.reads;
    state.counters["open_again_syscw"] = openAgainCalls.writes;
    // What the reviews cost the process in all, per review: processor time and read/write calls.
    const double done = reviews.empty() ? 1 : double(reviews.size());
    state.counters["review_cpu_ms"] = reviewing.cpu / done * 1000;
    state.counters["review_syscr"] = reviewing.reads / done;
    state.counters["review_syscw"] = reviewing.writes / done;
    state.counters["review_faults"] = reviewing.faults / done;
    // The file look-ups and flushes of our own code per review: a count the load does not move.
    state.counters["review_opens"] = reviewing.opens / done;
    state.counters["review_stats"] = reviewing.stats / done;
    state.counters["review_syncs"] = reviewing.syncs / done;
    state.counters["review_enters"] = reviewing.enters / done;
    // Every system call of a review the counters see: the goal is a count, which the load does not move.
    state.counters["review_calls"] =
        (reviewing.reads + reviewing.writes + reviewing.opens + reviewing.stats + reviewing.syncs + reviewing.enters) / done;
    if (instructions.Available()) {
      state.counters["review_instructions"] = instructionsTotal / done;
      if (!reviewsInstructions.empty()) state.counters["review_instructions_median"] = Percentile(reviewsInstructions, 0.5);
    }
    state.counters["start_ms"] = start * 1000;
    state.counters["review_median_ms"] = Percentile(reviews, 0.5);
    state.counters["review_p99_ms"] = Percentile(reviews, 0.99);
    // Wall minus processor time is the time a review waited for the processor (preemption).
    state.counters["review_cpu_median_ms"] = Percentile(reviewsCpu, 0.5);
    state.counters["review_cpu_p99_ms"] = Percentile(reviewsCpu, 0.99);
    state.counters["think_ms"] = thinkMs;
    state.counters["reviews"] = double(reviews.size());
    state.counters["add_new_median_ms"] = Percentile(adds, 0.5);
    state.counters["close_s"] = close;
    state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
    state.counters["messages"] = sink.count;
  }
  SetLearningNeighbours(nullptr);
  SetClock(nullptr);
  SetMessageSink(nullptr);
}
BENCHMARK(BM_LearningAtScale)->Arg(10000)->Arg(100000)->Arg(280000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// Runs body on the built collection of the benchmark's size, opened afresh for each iteration.
template <class Body>
void OnCollection(benchmark::State& state, Body body) {
  const auto n = std::int32_t(state.range(0));
  SetMessageSink(&sink);
  SetProgramFolderForTests(fs::absolute("learning_scale_bench_tmp/program").string());
  if (EnsureCollection(n) < 0) {
    state.SkipWithError("cannot build the collection");
    return;
  }
  for (auto _ : state) {
    TDatabase db;
    SetCollectionObject(&db);
    std::string path = HeaderPath(n);
    db.OpenCollection(path, false);
    if (!db.IsOpen) {
      state.SkipWithError("not opened");
      break;
    }
    body(db, n);
    db.CloseCollection();
    SetCollectionObject(nullptr);
  }
  SetMessageSink(nullptr);
}

// Sorting a browser of all the elements by each column's key and by tree order (keys, then the sort), as
// the browser does; counters give the milliseconds per criterion and the slowest.
void BM_SortAllElements(benchmark::State& state) {
  OnCollection(state, [&](TDatabase& db, std::int32_t) {
    double slowest = 0;
    for (std::uint8_t criterion = 1; criterion <= 16; ++criterion) {
      TQueue elements, keys;
      elements.SetCount(db.ElementCount());
      for (std::int32_t e = 1; e <= db.ElementCount(); ++e) elements.Put(e, e);
      const auto t0 = Clock::now();
      db.GetSortKeys(elements, keys, criterion);
      elements.SortQueue(keys);
      const double ms = Seconds(t0, Clock::now()) * 1000;
      state.counters["key" + std::to_string(criterion) + "_ms"] = ms;
      slowest = std::max(slowest, ms);
    }
    state.counters["slowest_ms"] = slowest;
  });
}
BENCHMARK(BM_SortAllElements)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// A text search over the whole text registry as the find dialog runs it (every member text scanned, the
// users of the hits collected): the first search after opening, then the same search again.
void BM_SearchText(benchmark::State& state) {
  OnCollection(state, [&](TDatabase&, std::int32_t n) {
    ResetSearch();
    TakeSearchSettings("number " + std::to_string(n / 2) + " of", false, false, false);
    for (const char* pass : {"first", "again"}) {
      const auto t0 = Clock::now();
      const double c0 = CpuSeconds();
      SearchRegistryText(Search.SearchText, 0);
      state.counters[std::string(pass) + "_s"] = Seconds(t0, Clock::now());
      state.counters[std::string(pass) + "_cpu_s"] = CpuSeconds() - c0;
    }
    state.counters["hits"] = Search.HitCount;
    state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
  });
}
BENCHMARK(BM_SearchText)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
