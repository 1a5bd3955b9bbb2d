#pragma once
// Memory counts of the process and the system, read from the allocator and /proc, and advice on the
// process's own memory.
#include <cstddef>
#include <cstdint>
#include <string>

// The allocator's heap: bytes handed out and bytes kept free for reuse.
struct THeapCounts {
  std::uint64_t free = 0;
  std::uint64_t allocated = 0;
};
bool ReadHeapCounts(THeapCounts& counts);

// The system's memory in bytes; the names follow /proc/meminfo.
struct TSystemMemory {
  std::uint64_t memTotal = 0;
  std::uint64_t memAvailable = 0;
  std::uint64_t swapTotal = 0;
  std::uint64_t swapFree = 0;
  std::uint64_t addressSpace = 0;   // what the process may map
  std::uint64_t mappedSize = 0;     // what it has mapped (VmSize)
};

// Fills the /proc/meminfo fields from its text (values in kB there); false when MemTotal is missing.
// Without MemAvailable (old kernels) the available memory is MemFree + Buffers + Cached.
bool ParseMemInfo(const std::string& text, TSystemMemory& memory);
// VmSize of /proc/self/status in bytes; 0 when absent.
std::uint64_t ParseStatusVmSize(const std::string& text);
// The address space a process may use: the address-space limit when one is set, else the usual
// user address space of the architecture.
std::uint64_t ProcessAddressSpace();
bool ReadSystemMemory(TSystemMemory& memory);


// Asks for large pages (2 MB) over the whole ones within [at, at + bytes): memory of tens of megabytes
// about to be filled costs a fault per small page, far more than the filling. Only advice: memory the
// system will not give so stays as it is. Call it before the memory is first touched.
void AdviseLargePages(void* at, std::size_t bytes);

// While a pass over a whole collection runs (the outermost of nested calls), memory the allocator gets
// back stays with it for the pass's next buffers, large ones too, instead of going back to the system:
// every page new to the process costs a fault when first touched, and a check at a million elements
// makes and drops buffers of megabytes phase after phase. When the pass ends, what is left free goes
// back, and later large buffers come straight from the system again (from 32 MB, as the allocator's
// own adjustment has it once such buffers were made).
void KeepFreedMemoryInPass(bool start);
