/*
 * Checks the memory figures on two levels: pure functions that compute shares and parse texts
 * fixed in the tests, and live readings of the running process. Fixed texts allow exact
 * comparison, while live values are only held to bounds or to their wording. A parsed system
 * record is filled first and then turned into the status record from which the report lines are
 * made.
 */
#include "foundation/memory_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/numbers.h"
#include "platform/memory_status.h"

namespace {

TEST(MemoryStatusTest, HeapShareAndLoadText) {
  EXPECT_EQ(HeapShare(0, 0), 1.0);  // nothing reported counts as full
  // 100 used of 300 free plus 100 used gives 0.25.
  EXPECT_EQ(HeapShare(300, 100), 0.25);
  struct Case {
    double share;
    const char* text;
  } cases[] = {{0.005, ".50%"}, {1.0, "100.00%"}, {0.5, "50.00%"}, {0.1234, "12.34%"}};
  for (const Case& c : cases) EXPECT_EQ(MemoryLoadTextOf(c.share), c.text) << c.share;
}

TEST(MemoryStatusTest, HeapSizesAreInBytes) {
  const double before = HeapAllocated();
  constexpr std::size_t kSize = 64u << 20;
  auto block = std::make_unique<char[]>(kSize);
  // Writing to the block keeps the allocation from being optimized away. The bounds below catch a
  // wrong unit, as 64 MB counted in kB would add only 65536.
  std::memset(block.get(), 1, kSize);
  const double after = HeapAllocated();
  EXPECT_GE(after - before, double(kSize));
  EXPECT_LT(after - before, 2.0 * kSize);
  const std::string used = UsedMemoryText();
  EXPECT_NE(used.find(" MB"), std::string::npos) << used;
  EXPECT_GT(HeapLoad(), 0.0);
  EXPECT_LE(HeapLoad(), 1.0);
}

const char* const kMemInfo =
    "MemTotal:       16303040 kB\n"
    "MemFree:         1204568 kB\n"
    "MemAvailable:    9876544 kB\n"
    "Buffers:          402312 kB\n"
    "Cached:          7402816 kB\n"
    "SwapCached:            0 kB\n"
    "SwapTotal:       2097148 kB\n"
    "SwapFree:        2097148 kB\n";

TEST(MemoryStatusTest, ParsesProcTextsInBytes) {
  TSystemMemory m;
  ASSERT_TRUE(ParseMemInfo(kMemInfo, m));
  EXPECT_EQ(m.memTotal, 16303040ULL * 1024);
  EXPECT_EQ(m.memAvailable, 9876544ULL * 1024);
  EXPECT_EQ(m.swapTotal, 2097148ULL * 1024);

  // Kernels without MemAvailable: free, buffers and cache.
  TSystemMemory old;
  ASSERT_TRUE(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\n", old));
  // 100 + 20 + 30 = 150 kB.
  EXPECT_EQ(old.memAvailable, 150ULL * 1024);
  TSystemMemory none;
  EXPECT_FALSE(ParseMemInfo("garbage", none));

  // VmPeak comes first and must not be taken for VmSize.
  EXPECT_EQ(ParseStatusVmSize("Name:\tkorvantis\nVmPeak:\t  300 kB\nVmSize:\t  250000 kB\n"), 250000ULL * 1024);
  EXPECT_EQ(ParseStatusVmSize("Name: x\n"), 0u);
}

TEST(MemoryStatusTest, SystemMemoryLinesInTableOrder) {
  TSystemMemory m;
  ASSERT_TRUE(ParseMemInfo(kMemInfo, m));
  m.addressSpace = 3000000000ULL;
  m.mappedSize = 1000000000ULL;
  TMemoryStatusRecord s;
  MemoryStatusFromSystem(m, s);
  EXPECT_EQ(s.dwLength, 64u);
  // (16303040 - 9876544) / 16303040 is 0.394, cut to 39.
  EXPECT_EQ(s.dwMemoryLoad, 39u);
  EXPECT_EQ(s.ullAvailVirtual, 2000000000ULL);
  // Sizes use decimal units: 16303040 * 1024 bytes make 16.69431296 GB.
  EXPECT_EQ(SystemMemoryTextOf(s),
            "Total physical memory: 16.69431296 GB\r\nFree physical memory: 10.113581056 GB\r\n"
            "Page file: 2.147479552 GB\r\nFree page file: 2.147479552 GB\r\nVirtual memory: 3 GB\r\n"
            "Free virtual memory: 2 GB\r\n"
            "Extended virtual memory: 0 bytes");
  // The live reading has the same seven lines.
  const std::string live = SystemMemoryText();
  EXPECT_EQ(live.rfind("Total physical memory: ", 0), 0u) << live;
  EXPECT_NE(live.find("\r\nExtended virtual memory: 0 bytes"), std::string::npos);
}

}  // namespace
