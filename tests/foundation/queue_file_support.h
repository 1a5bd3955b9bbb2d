#pragma once
// Raw queue files for tests: little-endian 32-bit values, no header.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Image(const std::vector<std::int32_t>& values) {
  std::string s;
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) s += static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  return s;
}

inline void WriteValues(const std::string& path, const std::vector<std::int32_t>& values) {
  WriteBytes(path, Image(values));
}

// Values of a queue file as written on disk; empty when the file is missing.
inline std::vector<std::int32_t> ReadValues(const std::string& path) {
  const std::string s = ReadBytes(path);
  std::vector<std::int32_t> v;
  for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= std::uint32_t(static_cast<unsigned char>(s[i + b])) << (8 * b);
    v.push_back(static_cast<std::int32_t>(u));
  }
  return v;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Random numbers from a script: each entry is the 0-based choice out of its range (Random) or the
// real itself (RandomReal), turned into the 32 bits that give it.
class ScriptedRandom : public IRandomSource {
public:
  ScriptedRandom() { SetRandomSource(this); }
  ~ScriptedRandom() override { SetRandomSource(nullptr); }
  void Choice(std::uint32_t pick, std::uint32_t range) {
    bits_.push_back(static_cast<std::uint32_t>(((std::uint64_t(pick) << 32) + range - 1) / range));
  }
  void Real(double r) { bits_.push_back(static_cast<std::uint32_t>(r * 4294967296.0)); }
  std::uint32_t Next() override {
    if (next_ >= bits_.size()) return 0;
    return bits_[next_++];
  }
  void Seed(std::uint32_t) override {}
  std::size_t Used() const { return next_; }

private:
  std::vector<std::uint32_t> bits_;
  std::size_t next_ = 0;
};
