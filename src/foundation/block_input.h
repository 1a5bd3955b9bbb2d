#pragma once
// A file read in blocks of a megabyte: a pass over a large text file (an import read line by line, then
// read again block by block) reads it in a few large reads. A file stream alone reads 8 KB at a time and
// asks the system for its place at every tellg; here the place is counted, and a seek inside the block
// held moves within it.
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

class TBlockReadBuffer : public std::streambuf {
public:
  static constexpr std::size_t kBlock = std::size_t(1) << 20;
  explicit TBlockReadBuffer(std::size_t block = kBlock);
  ~TBlockReadBuffer() override;
  TBlockReadBuffer(const TBlockReadBuffer&) = delete;
  TBlockReadBuffer& operator=(const TBlockReadBuffer&) = delete;
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  int fd_ = -1;
  std::int64_t next_ = 0;  // the file offset just after the bytes held
  std::vector<char> block_;
};

class TBlockInputFile : public std::istream {
public:
  // block: bytes per read (tests make it small).
  explicit TBlockInputFile(std::size_t block = TBlockReadBuffer::kBlock);
  // Opens the file for reading; the fail state when it cannot be opened.
  void open(const std::string& path);
  bool is_open() const { return buffer_.IsOpen(); }
  void close() { buffer_.Close(); }

private:
  TBlockReadBuffer buffer_;
};
