// An uncompressed AVI of grey frames, for video tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline void WriteTinyAvi(const std::string& path, int width, int height, int frames, int fps) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) & ~3u;
  const std::uint32_t frameSize = stride * std::uint32_t(height);
  std::string b;
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto tag = [&](const char* t) { b.append(t, 4); };
  // Fills in a size field first written as 0. The size runs from behind the field to the present
  // end of the buffer, so this must be called just when the list ends, before anything is appended
  // after it.
  auto sizeAt = [&](std::size_t at) {
    const std::uint32_t v = std::uint32_t(b.size() - at - 4);
    b.replace(at, 4, reinterpret_cast<const char*>(&v), 4);
  };
  tag("RIFF");
  const std::size_t riff = b.size();
  u32(0), tag("AVI "), tag("LIST");
  const std::size_t hdrl = b.size();
  u32(0), tag("hdrl"), tag("avih"), u32(56);
  // Starts with the microseconds per frame, 40000 at 25 fps; fps must not be 0.
  u32(1000000 / fps), u32(frameSize * fps), u32(0), u32(0x10), u32(frames), u32(0), u32(1), u32(frameSize);
  u32(width), u32(height), u32(0), u32(0), u32(0), u32(0);
  tag("LIST");
  const std::size_t strl = b.size();
  u32(0), tag("strl"), tag("strh"), u32(56), tag("vids"), tag("DIB "), u32(0), u16(0), u16(0), u32(0);
  u32(1), u32(fps), u32(0), u32(frames), u32(frameSize), u32(0xFFFFFFFF), u32(0);
  u16(0), u16(0), u16(std::uint16_t(width)), u16(std::uint16_t(height));
  tag("strf"), u32(40), u32(40), u32(width), u32(height), u16(1), u16(24), u32(0), u32(frameSize);
  u32(0), u32(0), u32(0), u32(0);
  // Both lists end at this point, the inner one inside the outer.
  sizeAt(strl);
  sizeAt(hdrl);
  tag("LIST");
  const std::size_t movi = b.size();
  u32(0), tag("movi");
  for (int i = 0; i < frames; ++i) {
    tag("00db"), u32(frameSize);
    b.append(frameSize, char(0x80));
  }
  sizeAt(movi);
  tag("idx1"), u32(std::uint32_t(frames) * 16);
  // Offsets count from the "movi" tag, and each frame takes 8 bytes of header plus its data: with
  // a frameSize of 48 the frames lie at 4, 60, 116.
  for (int i = 0; i < frames; ++i) tag("00db"), u32(0x10), u32(4 + std::uint32_t(i) * (8 + frameSize)), u32(frameSize);
  // Comes last because the outer size includes the index.
  sizeAt(riff);
  std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}
