// The user-space instructions this thread retires, from the processor's own counter: a measure of a step's
// work that the machine's load and speed do not move. Where the system refuses the counter (no hardware
// counter in a virtual machine, perf_event_paranoid too high) it is simply not there: Available() is false.
// Total() reads it with one read call at the end; Now() reads it without a system call (rdpmc), where the
// system lets user code do so, so that steps inside the counted span can be counted one by one without
// adding to the read calls the benchmarks report.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

class TInstructionCounter {
public:
  TInstructionCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = int(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ < 0) return;
    void* page = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED, fd_, 0);
    if (page != MAP_FAILED) page_ = static_cast<perf_event_mmap_page*>(page);
  }
  ~TInstructionCounter() {
    if (page_) ::munmap(page_, size_t(::sysconf(_SC_PAGESIZE)));
    if (fd_ >= 0) ::close(fd_);
  }
  TInstructionCounter(const TInstructionCounter&) = delete;
  TInstructionCounter& operator=(const TInstructionCounter&) = delete;

  bool Available() const { return fd_ >= 0; }
  void Start() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  void Stop() {
    if (fd_ >= 0) ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
  }
  // The count since Start (0 without the counter).
  std::uint64_t Total() const {
    std::uint64_t value = 0;
    if (fd_ >= 0 && ::read(fd_, &value, sizeof value) != sizeof value) value = 0;
    return value;
  }

#if defined(__x86_64__) || defined(__i386__)
  // The running count read in user space: false where the system does not allow it (then use Total).
  bool Now(std::uint64_t& count) const {
    if (!page_) return false;
    std::uint32_t seq = 0;
    do {
      seq = page_->lock;
      __atomic_signal_fence(__ATOMIC_SEQ_CST);
      const std::uint32_t index = page_->index;
      if (!page_->cap_user_rdpmc || index == 0) return false;
      std::uint32_t lo = 0, hi = 0;
      __asm__ volatile("rdpmc" : "=a"(lo), "=d"(hi) : "c"(index - 1));
      const unsigned shift = 64 - page_->pmc_width;
      const auto pmc = std::int64_t((std::uint64_t(hi) << 32 | lo) << shift) >> shift;
      count = std::uint64_t(page_->offset + pmc);
      __atomic_signal_fence(__ATOMIC_SEQ_CST);
    } while (page_->lock != seq);
    return true;
  }
#else
  bool Now(std::uint64_t&) const { return false; }
#endif

private:
  int fd_ = -1;
  perf_event_mmap_page* page_ = nullptr;
};
