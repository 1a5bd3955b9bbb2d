#include "platform/file_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fstream>

#include "platform/file_calls.h"

namespace {

using TFdBuffer = __gnu_cxx::stdio_filebuf<char>;

// The buffer owns the descriptor and closes it when it closes or goes.
std::unique_ptr<std::streambuf> BufferOn(int fd, std::ios::openmode mode, std::size_t size = 0) {
  auto buffer = std::make_unique<TFdBuffer>(fd, mode, size > 0 ? size : std::size_t(BUFSIZ) * 8);
  if (!buffer->is_open()) {
    ::close(fd);
    return nullptr;
  }
  return buffer;
}

bool IsOpen(const std::unique_ptr<std::streambuf>& buffer) {
  return static_cast<const std::filebuf*>(buffer.get())->is_open();
}

// Closes the file of a buffer; false when what waited could not be written or the close failed.
bool Close(std::unique_ptr<std::streambuf>& buffer) {
  if (!IsOpen(buffer)) return true;
  return static_cast<std::filebuf*>(buffer.get())->close() != nullptr;
}

}  // namespace

// A stream without a file holds a closed buffer, as a file stream does: it reads nothing, and a failed
// open sets only the fail state.
TInputFile::TInputFile() : std::istream(nullptr), buffer_(std::make_unique<std::filebuf>()) { rdbuf(buffer_.get()); }

TInputFile::TInputFile(const std::string& path, std::ios::openmode mode) : TInputFile() { open(path, mode); }

TInputFile::~TInputFile() = default;

bool TInputFile::is_open() const { return IsOpen(buffer_); }

void TInputFile::open(const std::string& path, std::ios::openmode mode, std::size_t bufferSize) {
  if (is_open()) {
    // As a file stream does: an open stream opens nothing more.
    setstate(std::ios::failbit);
    return;
  }
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  error_ = fd < 0 ? errno : 0;
  std::unique_ptr<std::streambuf> opened = fd >= 0 ? BufferOn(fd, mode | std::ios::in, bufferSize) : nullptr;
  if (!opened) {
    if (error_ == 0) error_ = EIO;
    setstate(std::ios::failbit);
    return;
  }
  buffer_ = std::move(opened);
  rdbuf(buffer_.get());  // clears the state
}

void TInputFile::close() {
  if (!Close(buffer_)) setstate(std::ios::failbit);
}

TOutputFile::TOutputFile() : std::ostream(nullptr), buffer_(std::make_unique<std::filebuf>()) { rdbuf(buffer_.get()); }

TOutputFile::TOutputFile(const std::string& path, std::ios::openmode mode) : TOutputFile() { open(path, mode); }

TOutputFile::~TOutputFile() { Close(buffer_); }

bool TOutputFile::is_open() const { return IsOpen(buffer_); }

void TOutputFile::open(const std::string& path, std::ios::openmode mode) {
  if (is_open()) {
    setstate(std::ios::failbit);
    return;
  }
  const bool append = (mode & std::ios::app) != 0;
  const int fd = FileOpen(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  error_ = fd < 0 ? errno : 0;
  std::unique_ptr<std::streambuf> opened = fd >= 0 ? BufferOn(fd, (mode | std::ios::out) & ~std::ios::trunc) : nullptr;
  if (!opened) {
    if (error_ == 0) error_ = EIO;
    setstate(std::ios::failbit);
    return;
  }
  buffer_ = std::move(opened);
  rdbuf(buffer_.get());
}

void TOutputFile::close() {
  if (!Close(buffer_)) setstate(std::ios::failbit);
}
