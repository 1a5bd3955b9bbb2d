/*
 * Turns heap counts and system memory figures into numbers and display texts. The heap functions
 * all go through ReadHeapStatus, which takes a new reading on each call, while the system report
 * fills a TMemoryStatusRecord and then formats it. Failed readings and failed formatting end in
 * fixed values or texts, not in exceptions for the caller.
 */
#include "foundation/memory_status.h"

#include <cmath>
#include <exception>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "platform/memory_status.h"

namespace {
}

double HeapShare(double free, double allocated) {
  const double sum = allocated + free;
  // With 300 allocated and 100 free the share is 300 / 400 = 0.75. The test keeps an empty reading
  // from dividing by zero.
  return sum > 0 ? allocated / sum : 1.0;
}

double ReadHeapStatus(double& free, double& allocated) {
  // Cleared first, so a failed reading leaves both at 0 and returns a share of 1.
  free = 0;
  allocated = 0;
  try {
    THeapCounts counts;
    if (!ReadHeapCounts(counts)) return 1.0;
    free = double(counts.free);
    allocated = double(counts.allocated);
    return HeapShare(free, allocated);
  } catch (const std::exception& e) {
    ShowErrorWithException("Out of memory", &e);
    return 1.0;
  }
}

double HeapAllocated() {
  double free = 0, allocated = 0;
  ReadHeapStatus(free, allocated);
  return allocated;
}

double HeapFree() {
  double free = 0, allocated = 0;
  ReadHeapStatus(free, allocated);
  return free;
}

double HeapLoad() {
  double free = 0, allocated = 0;
  return ReadHeapStatus(free, allocated);
}

std::string MemoryLoadTextOf(double share) {
  try {
    // Infinity and NaN have no percentage to format, so they show as a full heap.
    if (!std::isfinite(share)) return "100%";
    return FormatFloat("##.00%", share * 100);
  } catch (const std::exception&) {
    return "100%";
  }
}

std::string MemoryLoadText() { return MemoryLoadTextOf(HeapLoad()); }

namespace {
std::string SizeOrOutOfMemory(double bytes) {
  try {
    return SizeToText(bytes);
  } catch (const std::exception&) {
    return "Out of memory";
  }
}
}  // namespace

std::string UsedMemoryText() { return SizeOrOutOfMemory(HeapAllocated()); }
std::string FreeHeapText() { return SizeOrOutOfMemory(HeapFree()); }

std::string TotalHeapText() {
  double free = 0, allocated = 0;
  // One reading supplies both parts of the sum; adding HeapAllocated and HeapFree would mix two
  // moments.
  ReadHeapStatus(free, allocated);
  return SizeOrOutOfMemory(allocated + free);
}

void MemoryStatusFromSystem(const TSystemMemory& m, TMemoryStatusRecord& status) {
  // Starts from a blank record, so nothing from an earlier use of it stays.
  status = TMemoryStatusRecord();
  status.dwLength = sizeof(TMemoryStatusRecord);
  // Keeps the divisor above zero and the load within 0..100; otherwise the load stays 0. A total
  // of 8000 with 2000 available gives 6000 * 100 / 8000 = 75.
  if (m.memTotal > 0 && m.memAvailable <= m.memTotal)
    status.dwMemoryLoad = std::uint32_t((m.memTotal - m.memAvailable) * 100 / m.memTotal);
  status.ullTotalPhys = m.memTotal;
  status.ullAvailPhys = m.memAvailable;
  status.ullTotalPageFile = m.swapTotal;
  status.ullAvailPageFile = m.swapFree;
  status.ullTotalVirtual = m.addressSpace;
  // A mapped size at or above the address space gives 0 instead of a negative difference.
  status.ullAvailVirtual = m.addressSpace > m.mappedSize ? m.addressSpace - m.mappedSize : 0;
  status.ullAvailExtendedVirtual = 0;
}

void GetMemoryStatus(TMemoryStatusRecord& status) {
  TSystemMemory memory;
  // Filled before the reading: if that fails, the record still has its length and zero sizes, and
  // SystemMemoryText knows the failure by the zero physical total.
  status = TMemoryStatusRecord();
  status.dwLength = sizeof(TMemoryStatusRecord);
  if (ReadSystemMemory(memory)) MemoryStatusFromSystem(memory, status);
}

std::string SystemMemoryTextOf(const TMemoryStatusRecord& s) {
  std::string text = "Memory: Out of memory";
  try {
    // The text is assigned only once the whole report is built, so a size that fails to format
    // leaves the starting text and no half report.
    text = "Total physical memory: " + SizeToText(double(s.ullTotalPhys)) + CRLF +
           "Free physical memory: " + SizeToText(double(s.ullAvailPhys)) + CRLF +
           "Page file: " + SizeToText(double(s.ullTotalPageFile)) + CRLF +
           "Free page file: " + SizeToText(double(s.ullAvailPageFile)) + CRLF +
           "Virtual memory: " + SizeToText(double(s.ullTotalVirtual)) + CRLF +
           "Free virtual memory: " + SizeToText(double(s.ullAvailVirtual)) + CRLF +
           "Extended virtual memory: " + SizeToText(double(s.ullAvailExtendedVirtual));
  } catch (const std::exception&) {
    // The report goes on with the starting text.
  }
  return text;
}

std::string SystemMemoryText() {
  TMemoryStatusRecord status;
  GetMemoryStatus(status);
  // No physical memory means the status could not be read.
  if (status.ullTotalPhys == 0) return "Memory: Out of memory";
  return SystemMemoryTextOf(status);
}
