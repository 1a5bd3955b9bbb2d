#include "foundation/block_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

TBlockReadBuffer::TBlockReadBuffer(std::size_t block) : block_(block > 0 ? block : 1) { setg(nullptr, nullptr, nullptr); }

TBlockReadBuffer::~TBlockReadBuffer() { Close(); }

bool TBlockReadBuffer::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  // A folder opens for reading too, but reads nothing: it is no file to read.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

void TBlockReadBuffer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  next_ = 0;
  setg(nullptr, nullptr, nullptr);
}

TBlockReadBuffer::int_type TBlockReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  ssize_t n = 0;
  do {
    n = ::pread(fd_, block_.data(), block_.size(), next_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    setg(block_.data(), block_.data(), block_.data());
    return traits_type::eof();
  }
  next_ += n;
  setg(block_.data(), block_.data(), block_.data() + n);
  return traits_type::to_int_type(*gptr());
}

TBlockReadBuffer::pos_type TBlockReadBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
  if (fd_ < 0 || !(which & std::ios_base::in)) return pos_type(off_type(-1));
  // The place of the next byte: the end of what is held less what is not taken yet.
  const std::int64_t here = next_ - (egptr() - gptr());
  if (dir == std::ios_base::cur) return seekpos(pos_type(off_type(here + off)), which);
  if (dir == std::ios_base::beg) return seekpos(pos_type(off), which);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return pos_type(off_type(-1));
  return seekpos(pos_type(off_type(st.st_size + off)), which);
}

TBlockReadBuffer::pos_type TBlockReadBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  const std::int64_t to = off_type(pos);
  if (fd_ < 0 || to < 0 || !(which & std::ios_base::in)) return pos_type(off_type(-1));
  const std::int64_t start = next_ - (egptr() - eback());
  if (eback() != nullptr && to >= start && to <= next_) {
    setg(eback(), eback() + (to - start), egptr());
  } else {
    next_ = to;
    setg(block_.data(), block_.data(), block_.data());
  }
  return pos;
}

TBlockInputFile::TBlockInputFile(std::size_t block) : std::istream(nullptr), buffer_(block) { rdbuf(&buffer_); }

void TBlockInputFile::open(const std::string& path) {
  if (buffer_.Open(path))
    clear();
  else
    setstate(std::ios::failbit);
}
