/*
 * Reads memory figures from /proc text through one line parser, FindKb, and heap figures from
 * mallinfo2. ReadSystemMemory ties the parsing together: it needs MemTotal to succeed, then adds
 * the process's address space limit and mapped size. The last two functions act on memory instead:
 * one advises the kernel about a range, the other tunes malloc around passes that may nest.
 */
#include "platform/memory_status.h"

#include "platform/paths.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The value of "Key:   123 kB" lines, in bytes.
bool FindKb(const std::string& text, const char* key, std::uint64_t& bytes) {
  std::istringstream in(text);
  std::string line;
  // The colon and the match at the line's start keep "Cached" from matching "SwapCached:".
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const char* p = line.c_str() + prefix.size();
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p) return false;
    std::string unit(end);
    const auto first = unit.find_first_not_of(" \t");
    // For "MemTotal:  2 kB", v is 2 and unit "kB", which gives 2048.
    unit = first == std::string::npos ? std::string() : unit.substr(first);
    // /proc gives kB (1024 bytes); a value without unit is a plain count.
    bytes = (unit.rfind("kB", 0) == 0) ? v * 1024ULL : v;
    return true;
  }
  return false;
}

}  // namespace

bool ReadHeapCounts(THeapCounts& counts) {
  const struct mallinfo2 mi = mallinfo2();
  // Blocks that malloc maps directly are counted in hblkhd and not in uordblks, so the sum needs
  // both.
  counts.allocated = mi.uordblks + mi.hblkhd;
  counts.free = mi.fordblks;
  return true;
}

bool ParseMemInfo(const std::string& text, TSystemMemory& memory) {
  if (!FindKb(text, "MemTotal", memory.memTotal)) return false;
  if (!FindKb(text, "MemAvailable", memory.memAvailable)) {
    // FindKb writes only when it succeeds, so a missing line counts as 0 in the sum.
    std::uint64_t freeMem = 0, buffers = 0, cached = 0;
    FindKb(text, "MemFree", freeMem);
    FindKb(text, "Buffers", buffers);
    FindKb(text, "Cached", cached);
    memory.memAvailable = freeMem + buffers + cached;
  }
  FindKb(text, "SwapTotal", memory.swapTotal);
  FindKb(text, "SwapFree", memory.swapFree);
  return true;
}

std::uint64_t ParseStatusVmSize(const std::string& text) {
  std::uint64_t v = 0;
  return FindKb(text, "VmSize", v) ? v : 0;
}

std::uint64_t ProcessAddressSpace() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return limit.rlim_cur;
  // 47-bit user space of x86-64 and of the usual 64-bit layouts; 3 GB on 32-bit systems.
  return sizeof(void*) == 8 ? (std::uint64_t(1) << 47) : (std::uint64_t(3) << 30);
}

bool ReadSystemMemory(TSystemMemory& memory) {
  // Clears what an earlier call left, as optional lines that are missing leave their fields
  // untouched.
  memory = TSystemMemory();
  // Both are a few kilobytes; the bound only keeps an odd system from costing memory.
  constexpr std::size_t kProcFileBound = 1 << 20;
  if (!ParseMemInfo(ReadSmallFile("/proc/meminfo", kProcFileBound).value_or(""), memory)) return false;
  memory.addressSpace = ProcessAddressSpace();
  memory.mappedSize = ParseStatusVmSize(ReadSmallFile("/proc/self/status", kProcFileBound).value_or(""));
  return true;
}


void AdviseLargePages(void* at, std::size_t bytes) {
  constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
  // Rounds the start up and the end down: 5 MB at address 3 MB gives 4 to 8 MB, while 2 MB at
  // address 1 MB gives an empty range and no call.
  const auto from = (reinterpret_cast<std::uintptr_t>(at) + kLarge - 1) & ~(kLarge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void KeepFreedMemoryInPass(bool start) {
  static int depth = 0;
  if (start) {
    if (depth++ > 0) return;
    constexpr int kWhole = 1 << 30;
    ::mallopt(M_MMAP_THRESHOLD, kWhole);
    ::mallopt(M_TRIM_THRESHOLD, kWhole);
    return;
  }
  // Only the end that brings depth back to 0 restores the thresholds: of start, start, end, end,
  // just the last one. An end without a start is ignored.
  if (depth == 0 || --depth > 0) return;
  constexpr int kLarge = 32 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kLarge);
  ::mallopt(M_TRIM_THRESHOLD, 2 * kLarge);
  ::malloc_trim(0);
}
