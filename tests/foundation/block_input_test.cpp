// A file read in large blocks: lines come back as a file stream gives them, the places tellg tells lead
// back to the same lines wherever the blocks cut the file, and a long file takes a read per block.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/block_input.h"
#include "support/read_calls.h"
#include "support/temp_dir.h"

namespace {

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + std::string(std::size_t(i % 13), 'x') + "\r\n";
  return text + "last without an end";
}

TEST(BlockInput, LinesAndPlacesAreThoseOfTheFileWhereverTheBlocksCutIt) {
  TempDir dir;
  const std::string path = dir.File("lines.txt");
  const std::string text = Lines(300);
  std::ofstream(path, std::ios::binary) << text;
  std::vector<std::string> expected;
  std::vector<std::int64_t> places;
  {
    std::ifstream in(path, std::ios::binary);
    for (std::string line; places.push_back(in.tellg()), std::getline(in, line);) expected.push_back(line);
  }
  for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(64), text.size(), std::size_t(1) << 20}) {
    SCOPED_TRACE(block);
    TBlockInputFile in(block);
    in.open(path);
    ASSERT_TRUE(in.is_open());
    std::vector<std::string> lines;
    std::vector<std::int64_t> at;
    for (std::string line; at.push_back(in.tellg()), std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);
    // The last line has no end: the stream fails at it, as a file stream does.
    at.back() = places.back();
    EXPECT_EQ(at, places);
    // Back and forth to places inside and outside the block held.
    for (const std::size_t k : {std::size_t(150), std::size_t(3), std::size_t(4), std::size_t(299), std::size_t(0)}) {
      in.clear();
      in.seekg(places[k]);
      std::string line;
      ASSERT_TRUE(std::getline(in, line)) << k;
      EXPECT_EQ(line, expected[k]) << k;
    }
  }
}

// A read of the rest after some lines (the import holding a file whole) takes what the block holds and
// the rest in one read, and leaves the place at the end of the file.
TEST(BlockInput, ALongReadAfterSomeLinesGivesTheRestInOneRead) {
  TempDir dir;
  const std::string path = dir.File("rest.txt");
  const std::string text = Lines(3000);
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_GT(text.size(), std::size_t(40000));
  for (const std::size_t block : {std::size_t(7), std::size_t(4096), text.size() / 2, text.size() + 1}) {
    SCOPED_TRACE(block);
    TBlockInputFile in(block);
    in.open(path);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    const std::int64_t at = in.tellg();
    std::string rest(text.size(), '?');
    const long before = ReadCalls();
    in.read(rest.data(), std::streamsize(rest.size()));
    const long reads = ReadCalls() - before;
    rest.resize(std::size_t(in.gcount()));
    EXPECT_EQ(rest, text.substr(std::size_t(at)));
    EXPECT_TRUE(in.eof());
    // The read that finds the end comes after the one that reads the rest, and those of reading the count.
    EXPECT_LE(reads, 2 + 2) << reads;
    in.clear();
    EXPECT_EQ(std::int64_t(in.tellg()), std::int64_t(text.size()));
    in.seekg(at);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line + "\n", text.substr(std::size_t(at), line.size() + 1));
  }
}

TEST(BlockInput, AMissingFileOrAFolderDoesNotOpen) {
  TempDir dir;
  for (const std::string& path : {dir.File("missing.txt"), dir.str()}) {
    TBlockInputFile in;
    in.open(path);
    EXPECT_FALSE(in.is_open()) << path;
    EXPECT_TRUE(in.fail()) << path;
  }
}

TEST(BlockInput, ALongFileIsReadInAReadPerBlock) {
  TempDir dir;
  const std::string path = dir.File("long.txt");
  const std::string text = Lines(200000);
  ASSERT_GT(text.size(), std::size_t(3) << 20);
  std::ofstream(path, std::ios::binary) << text;
  TBlockInputFile in;
  in.open(path);
  const long before = ReadCalls();
  std::size_t bytes = 0;
  for (std::string line; std::getline(in, line);) bytes += line.size() + 1;
  const long reads = ReadCalls() - before;
  EXPECT_EQ(bytes, text.size() + 1);
  // A read per block, one more that finds the end, and those of reading the count itself.
  EXPECT_LE(reads, long(text.size() / TBlockReadBuffer::kBlock) + 1 + 3);
}

// Held bytes given back as a reader goes through them: whatever the offsets, the bytes from each offset on
// keep their values; the whole pages before it read as zeros once what is given back reaches a large page.
TEST(HeldBytes, PagesBeforeTheOffsetGoBackAndTheBytesFromItStay) {
  constexpr std::size_t kMB = std::size_t(1) << 20, kPage = 4096, kSize = 7 * kMB + 123;
  THeldBytes held;
  ASSERT_TRUE(held.Allocate(kSize));
  const auto byteAt = [](std::size_t i) { return char('a' + i % 23); };
  for (std::size_t i = 0; i < kSize; ++i) held.data()[i] = byteAt(i);
  struct TCase {
    std::size_t offset, zerosTo;
  };
  const TCase cases[] = {
      {kMB + 5, 0},                          // less than a large page: kept until more can go at once
      {3 * kMB + kPage + 1, 3 * kMB + kPage},  // the whole pages before it
      {2 * kMB, 3 * kMB + kPage},            // backwards: nothing comes back
      {4 * kMB, 3 * kMB + kPage},            // less than a large page more
      {kSize + 10, 7 * kMB},                 // beyond the end: the bytes' last part page stays
  };
  THeldBytes moved;
  for (const TCase& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset));
    // Moved on the way: what was given back goes with the bytes.
    if (&c == &cases[3]) moved = std::move(held);
    THeldBytes& bytes = &c < &cases[3] ? held : moved;
    bytes.Release(c.offset);
    ASSERT_EQ(bytes.size(), kSize);
    std::size_t zeros = 0, kept = 0;
    for (std::size_t i = 0; i < c.zerosTo; ++i) zeros += bytes.data()[i] == 0;
    for (std::size_t i = c.zerosTo; i < kSize; ++i) kept += bytes.data()[i] == byteAt(i);
    EXPECT_EQ(zeros, c.zerosTo);
    EXPECT_EQ(kept, kSize - c.zerosTo);
  }
}

}  // namespace
