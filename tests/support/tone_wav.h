// A mono 16-bit WAV of a square tone, for media tests and benchmarks.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline void WriteToneWav(const std::string& path, int ms, int rate, int period, int amplitude) {
  // 8000 Hz for 500 ms gives 4000 samples. The product is an int, so at 44100 Hz ms can be at most
  // 48695.
  const int samples = rate * ms / 1000;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // 36 is the header after this field: 4 + 24 + 8 bytes.
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out.write("data", 4);
  u32(samples * 2);
  // period must not be 0; a period of 5 gives two high samples, then three low.
  for (int i = 0; i < samples; ++i)
    u16(std::uint16_t(std::int16_t((i % period < period / 2) ? amplitude : -amplitude)));
}
