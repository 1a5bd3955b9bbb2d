#pragma once
// Registry files written directly for the benchmarks, in the layouts the registry writes itself
// (adding a million members one by one would dominate the runs).
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "registries/registry.h"
#include "registries/registry_records.h"

// NAME.mem, .rtx, .ptr, .lst and .rtf of a text-like registry: position p holds names[p - 1] (distinct
// names); the index lists the positions in name order.
inline void WriteBenchRegistry(const std::string& reg, const std::vector<std::string>& names) {
  std::vector<std::int32_t> order(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) order[i] = static_cast<std::int32_t>(i + 1);
  std::sort(order.begin(), order.end(),
            [&](std::int32_t a, std::int32_t b) { return CompareMemberNames(names[a - 1], names[b - 1]) < 0; });
  std::ofstream mem(reg + ".mem", std::ios::binary), rtx(reg + ".rtx", std::ios::binary),
      ptr(reg + ".ptr", std::ios::binary);
  std::ofstream(reg + ".lst", std::ios::binary);
  std::ofstream(reg + ".rtf", std::ios::binary);
  std::int64_t offset = 1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string record = EncodeRegistryTextRecord(names[i], static_cast<std::int32_t>(i + 1));
    TRegistryMember m;
    m.Format = tfUTF8Text;
    m.TextOffset = static_cast<std::int32_t>(offset);
    m.TextLength = static_cast<std::int32_t>(record.size());
    std::array<std::uint8_t, kRegistryMemberSize> b{};
    EncodeRegistryMember(m, b);
    mem.write(reinterpret_cast<const char*>(b.data()), b.size());
    rtx << record;
    offset += static_cast<std::int64_t>(record.size());
  }
  for (std::int32_t p : order) {
    const char le[4] = {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF), char((p >> 24) & 0xFF)};
    ptr.write(le, 4);
  }
}
