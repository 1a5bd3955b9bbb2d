#include "foundation/block_input.h"
#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

TBlockReadBuffer::TBlockReadBuffer(std::size_t block) : block_(block > 0 ? block : 1) { setg(nullptr, nullptr, nullptr); }

TBlockReadBuffer::~TBlockReadBuffer() { Close(); }

bool TBlockReadBuffer::Open(const std::string& path) {
  Close();
  // Only a regular file opens: a folder reads nothing, a FIFO could keep the reading waiting.
  fd_ = FileOpen(path, O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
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

std::streamsize TBlockReadBuffer::xsgetn(char_type* out, std::streamsize count) {
  std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
  if (done > 0) {
    std::memcpy(out, gptr(), std::size_t(done));
    gbump(int(done));
  }
  if (count - done < std::streamsize(block_.size()) || fd_ < 0) {
    // A short rest comes through the block, as single reads do.
    while (done < count && underflow() != traits_type::eof()) {
      const std::streamsize n = std::min<std::streamsize>(count - done, egptr() - gptr());
      std::memcpy(out + done, gptr(), std::size_t(n));
      gbump(int(n));
      done += n;
    }
    return done;
  }
  // The block held is used up: what follows it comes from the file straight into out.
  while (done < count) {
    ssize_t n = 0;
    do {
      n = ::pread(fd_, out + done, std::size_t(count - done), next_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    next_ += n;
    done += n;
  }
  setg(block_.data(), block_.data(), block_.data());
  return done;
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

THeldBytes::THeldBytes(THeldBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)), released_(std::exchange(other.released_, 0)) {}

THeldBytes& THeldBytes::operator=(THeldBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

bool THeldBytes::Allocate(std::size_t size) {
  Clear();
  if (size == 0) return true;
  // Whole large pages (2 MB), so that the last one can be a large page too.
  constexpr std::size_t kLarge = std::size_t(2) << 20;
  const std::size_t length = (size + kLarge - 1) / kLarge * kLarge;
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  // Only advice: without large pages the memory is the same, only slower to touch.
  ::madvise(p, length, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  size_ = size;
  mapped_ = length;
  return true;
}

void THeldBytes::Clear() {
  if (data_) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = mapped_ = released_ = 0;
}

void THeldBytes::Release(std::size_t offset) {
  // Whole 4 KB pages; given back in steps of a large page at least, so that few calls are made.
  constexpr std::size_t kPage = 4096, kStep = std::size_t(2) << 20;
  const std::size_t upTo = std::min(offset, size_) / kPage * kPage;
  if (data_ == nullptr || upTo < released_ + kStep) return;
  ::madvise(data_ + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}
