#pragma once
// A file written in blocks of a megabyte: an export of many elements reaches it in a few large writes. A
// file stream alone writes every piece of a kilobyte or more at once, which is one write per element.
//
// The file is built under a temporary name in its folder and takes the chosen name only when it is
// closed whole (close()): an export killed, failed or given up half-way leaves nothing under that name,
// and a file that stood there stays as it was. A name that is no regular file (a device, a pipe, a
// folder) is refused without being opened; a file this process may not write is written in place.
#include <memory>
#include <ostream>
#include <streambuf>
#include <fstream>
#include <string>
#include <vector>

class TAtomicFileWriter;
class TOutputFile;

class TBlockBuffer : public std::streambuf {
public:
  static constexpr std::size_t kBlock = std::size_t(1) << 20;
  TBlockBuffer();
  ~TBlockBuffer() override;
  bool Open(const std::string& path);
  // Writes what is held and puts the file in place; false when a write, the close or the renaming failed
  // (nothing is then under the name but what stood there before).
  bool Close();
  // Drops what was written: the name keeps what stood there before.
  void Discard();
  // Why the last write or close failed ("" when none did).
  const std::string& Failure() const { return failure_; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool Drain();
  std::unique_ptr<TAtomicFileWriter> atomic_;
  std::unique_ptr<TOutputFile> direct_;  // in place, for a name that is no regular file
  std::vector<char> block_;
  std::string failure_;
};

class TBlockOutputFile : public std::ostream {
public:
  explicit TBlockOutputFile(const std::string& path);
  // Not closed: what was written is dropped.
  ~TBlockOutputFile() override;
  // As a file stream's close: a failed write sets the fail state. Only a close puts the file in place.
  void close();
  // Gives the file up: nothing is put in place.
  void discard();
  const std::string& failure() const { return buffer_.Failure(); }

private:
  TBlockBuffer buffer_;
};
