#pragma once
// File streams whose files open through FileOpen: a name that is no regular file (a FIFO, a device, a
// socket, a folder) fails to open at once, as a missing file does, instead of a read or write waiting on
// it for ever. Used where a std::ifstream or std::ofstream would be. Error() gives the reason of a
// failed open (FileErrorText of it for a message).
#include <cstddef>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

class TInputFile : public std::istream {
 public:
  TInputFile();
  explicit TInputFile(const std::string& path, std::ios::openmode mode = std::ios::in | std::ios::binary);
  ~TInputFile() override;
  // bufferSize: bytes read from the file at a time (0: the usual).
  void open(const std::string& path, std::ios::openmode mode = std::ios::in | std::ios::binary,
            std::size_t bufferSize = 0);
  bool is_open() const;
  void close();
  // The errno of the last failed open; 0 after one that succeeded.
  int Error() const { return error_; }

 private:
  std::unique_ptr<std::streambuf> buffer_;
  int error_ = 0;
};

// Opened for writing: emptied first (std::ios::trunc, the default) or appended to (std::ios::app); the
// file is created when missing.
class TOutputFile : public std::ostream {
 public:
  TOutputFile();
  explicit TOutputFile(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::binary);
  ~TOutputFile() override;
  void open(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::binary);
  bool is_open() const;
  // Writes what waits in the buffer and closes the file; the fail state when either failed.
  void close();
  int Error() const { return error_; }

 private:
  std::unique_ptr<std::streambuf> buffer_;
  int error_ = 0;
};
