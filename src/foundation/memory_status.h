#pragma once
// How much memory the program and the system use: the heap share in the status bar, the heap in
// use in every progress box, and the memory lines of the system data report.
#include <cstdint>
#include <string>

// The system's memory status in the layout of the extended memory status (64 bytes).
struct TMemoryStatusRecord {
  std::uint32_t dwLength = 0;
  std::uint32_t dwMemoryLoad = 0;            // percent of physical memory in use
  std::uint64_t ullTotalPhys = 0;
  std::uint64_t ullAvailPhys = 0;
  std::uint64_t ullTotalPageFile = 0;        // swap
  std::uint64_t ullAvailPageFile = 0;
  std::uint64_t ullTotalVirtual = 0;         // address space of the process
  std::uint64_t ullAvailVirtual = 0;
  std::uint64_t ullAvailExtendedVirtual = 0; // none on this system
};
static_assert(sizeof(TMemoryStatusRecord) == 64);

// Heap free and allocated in bytes; returns the share in use, allocated / (allocated + free),
// or 1 when both are 0.
double ReadHeapStatus(double& free, double& allocated);
double HeapAllocated();
double HeapFree();
double HeapLoad();
// The share of the heap in use as "##.00%" ("100%" when it cannot be formatted).
std::string MemoryLoadText();
std::string UsedMemoryText();
std::string FreeHeapText();
std::string TotalHeapText();

void GetMemoryStatus(TMemoryStatusRecord& status);
// Seven lines on physical, page-file and virtual memory; "Memory: Out of memory" when unreadable.
std::string SystemMemoryText();

// The pieces above on given values (the readers call these).
double HeapShare(double free, double allocated);
std::string MemoryLoadTextOf(double share);
std::string SystemMemoryTextOf(const TMemoryStatusRecord& status);
struct TSystemMemory;
void MemoryStatusFromSystem(const TSystemMemory& memory, TMemoryStatusRecord& status);
