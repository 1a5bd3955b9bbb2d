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
  // A read of a block or more goes straight into the caller's memory: a file read whole takes one read.
  std::streamsize xsgetn(char_type* out, std::streamsize count) override;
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

// Memory for a large file's bytes read whole (the text import holds a file of a hundred megabytes). It is
// mapped for the purpose with large pages asked for: touching fresh memory a 4 KB page at a time costs
// more than reading the file. Move-only; the bytes go with it.
class THeldBytes {
public:
  THeldBytes() = default;
  ~THeldBytes() { Clear(); }
  THeldBytes(THeldBytes&& other) noexcept;
  THeldBytes& operator=(THeldBytes&& other) noexcept;
  THeldBytes(const THeldBytes&) = delete;
  THeldBytes& operator=(const THeldBytes&) = delete;
  // Room for size bytes, the bytes held before dropped; false when the memory cannot be had.
  bool Allocate(std::size_t size);
  // Fewer bytes count (the room stays).
  void Shorten(std::size_t size) { size_ = size < size_ ? size : size_; }
  // The bytes before offset are done with: the memory of the whole pages among them is given back (they
  // read as zeros after), so that a reader going through the bytes once does not hold them all at its end.
  void Release(std::size_t offset);
  void Clear();
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

private:
  char* data_ = nullptr;
  std::size_t size_ = 0, mapped_ = 0, released_ = 0;
};
