#pragma once
// What the plan's tests share: a clock they set, and whole files as bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"

class TPlanTestClock : public IClock {
 public:
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return 0; }
  TDateTime now = 0;
};

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}
