#pragma once
// A file written (created or cut) in blocks of a megabyte: an export of many elements reaches it in a few
// large writes. A file stream alone writes every piece of a kilobyte or more at once, which is one write
// per element.
#include <ostream>
#include <streambuf>
#include <fstream>
#include <string>
#include <vector>

class TBlockBuffer : public std::streambuf {
public:
  static constexpr std::size_t kBlock = std::size_t(1) << 20;
  TBlockBuffer();
  bool Open(const std::string& path);
  // Writes what is held and closes the file; false when a write or the close failed.
  bool Close();

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool Drain();
  std::filebuf file_;
  std::vector<char> block_;
};

class TBlockOutputFile : public std::ostream {
public:
  explicit TBlockOutputFile(const std::string& path);
  ~TBlockOutputFile() override;
  // As a file stream's close: a failed write sets the fail state.
  void close();

private:
  TBlockBuffer buffer_;
};
