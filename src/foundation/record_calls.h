#pragma once
// The record reads and writes asked of any record file so far (held or kept ones too), for the benchmarks
// and tests that check a pass costs what its size says.
#include <cstdint>

std::uint64_t RecordCallCount();
