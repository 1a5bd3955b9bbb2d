// Shared pieces of the collection benchmarks: a message sink that counts what a step reports, and raw
// file writers for building large collections quickly.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "platform/file_calls.h"

// The open and stat calls of the program's own code so far (bench/support/file_calls.cpp).
#include <atomic>
extern std::atomic<std::uint64_t> BenchOpenCalls;
extern std::atomic<std::uint64_t> BenchStatCalls;
extern std::atomic<std::uint64_t> BenchSyncCalls;
// The file whose reads are counted (its path as opened), and its read calls and bytes read so far.
extern std::string BenchWatchedFile;
extern std::atomic<std::uint64_t> BenchWatchedReads;
extern std::atomic<std::uint64_t> BenchWatchedBytes;

// Paragraphs with some formatting and links, as an imported article has, of at least the given size.
inline std::string BenchArticle(std::size_t bytes) {
  std::string html;
  for (int i = 0; html.size() < bytes; ++i)
    html += "<p>Paragraph " + std::to_string(i) +
            " of the article: <b>spaced repetition</b> schedules each review just before it would be "
            "forgotten, and <a href=\"https://example.org/" + std::to_string(i) +
            "\">incremental reading</a> turns long texts into items.</p>\n";
  return html;
}

// A step that reports anything is a fault here: the first few are printed, all are counted.
class TCountingSink : public IMessageSink {
public:
  explicit TCountingSink(int answer = mrYes) : answer_(answer) {}
  int Show(const TMessageRequest& r) override {
    if (++count <= 3) std::fprintf(stderr, "message: %s\n", r.text.c_str());
    return answer_;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool InputMemo(const std::string&, const std::string&, std::string&) override { return false; }
  int ChooseOption(const TChoiceRequest&) override { return -1; }
  std::string ChooseCheckedLetters(const TChecksRequest&) override { return {}; }
  bool GetInterval(TIntervalRequest&) override { return false; }
  int AskPassword(const TPasswordRequest&) override { return 0; }
  void SystemMessage(const std::string&, const std::string&) override {}
  int count = 0;

private:
  int answer_;
};

// The process's peak memory (kB) since it started or since the last ResetPeak.
inline long PeakKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Element numbers as a raw queue file holds them: 32-bit little-endian.
inline std::vector<std::uint8_t> QueueBytes(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = std::uint8_t(std::uint32_t(values[i]) >> (8 * b));
  return bytes;
}

// What a step cost the process: processor time (user and system, from getrusage), the read and write
// system calls it made (/proc/self/io; the writes gathered into io_uring submissions are counted by their
// io_uring_enter calls, enters) and wall time. A loaded machine stretches wall time; the first
// three say what the code does.
struct TProcessCost {
  double cpu = 0, wall = 0, reads = 0, writes = 0, faults = 0, opens = 0, stats = 0, syncs = 0, enters = 0;

  static TProcessCost Now() {
    TProcessCost c;
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    c.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    c.faults = double(u.ru_minflt + u.ru_majflt);
    c.opens = double(BenchOpenCalls.load());
    c.stats = double(BenchStatCalls.load());
    c.syncs = double(BenchSyncCalls.load());
    c.enters = double(GatheredSubmitCalls());
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
      if (key == "syscr:") c.reads = value;
      if (key == "syscw:") c.writes = value;
    }
    return c;
  }
  TProcessCost operator-(const TProcessCost& o) const {
    return {cpu - o.cpu,         wall - o.wall,   reads - o.reads, writes - o.writes,
            faults - o.faults,   opens - o.opens, stats - o.stats, syncs - o.syncs, enters - o.enters};
  }
  TProcessCost& operator+=(const TProcessCost& o) {
    cpu += o.cpu, wall += o.wall, reads += o.reads, writes += o.writes, faults += o.faults;
    opens += o.opens, stats += o.stats, syncs += o.syncs, enters += o.enters;
    return *this;
  }
};

// Sums the cost of the steps it watches; Report puts the mean per run beside wall time as counters
// (cpu_s, wall_s, syscr, syscw, page faults, the open and stat calls of our code and, given the elements
// a run went over, syscr_per_element and looks_per_element: opens and stats per element).
class TCostMeter {
public:
  void Start() {
    ProfileMeasured(true);
    start_ = TProcessCost::Now();
  }
  void Stop() {
    total_ += TProcessCost::Now() - start_;
    ++runs_;
    ProfileMeasured(false);
  }
  void Report(benchmark::State& state, double elements = 0) const {
    const double n = runs_ > 0 ? runs_ : 1;
    state.counters["cpu_s"] = total_.cpu / n;
    state.counters["wall_s"] = total_.wall / n;
    state.counters["syscr"] = total_.reads / n;
    state.counters["syscw"] = total_.writes / n;
    state.counters["faults"] = total_.faults / n;
    state.counters["opens"] = total_.opens / n;
    state.counters["stats"] = total_.stats / n;
    state.counters["syncs"] = total_.syncs / n;
    state.counters["enters"] = total_.enters / n;
    if (elements > 0) {
      state.counters["syscr_per_element"] = total_.reads / n / elements;
      state.counters["looks_per_element"] = (total_.opens + total_.stats) / n / elements;
    }
  }

  // With PERF_CTL_FIFO naming the control fifo of `perf record -D -1 --control fifo:...`, a profile
  // covers the measured steps only, not the building of their collection.
  static void ProfileMeasured(bool on) {
    if (const char* fifo = std::getenv("PERF_CTL_FIFO")) std::ofstream(fifo) << (on ? "enable" : "disable") << '\n' << std::flush;
  }

private:
  TProcessCost start_, total_;
  int runs_ = 0;
};
