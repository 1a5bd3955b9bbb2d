/*
 * Moves whole records between memory and one file descriptor, turning a record index into a byte
 * offset for each call. Transfers are repeated until complete, resuming after partial ones and
 * interrupted calls. System errors leave as exceptions through Fail, while a file that merely ends
 * too soon shows in the return value. On a closed file the reads return nothing, but Write, Resize
 * and Map throw.
 */
#include "collection/record_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw std::system_error(err, std::generic_category(), what + " " + path);
}
}  // namespace

// A failed close goes unreported here, since a destructor must not throw; call Close to learn of
// it.
TRecordFile::~TRecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The members are set only once the file is open and sized, so a failure leaves the object closed.
// With readOnly, create has no effect.
void TRecordFile::Open(const std::string& path, bool readOnly, bool create) {
  if (fd_ >= 0) Close();
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create && !readOnly) flags |= O_CREAT;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) Fail("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    Fail("Cannot size", path, err);
  }
  fd_ = fd;
  readOnly_ = readOnly;
  path_ = path;
  // The division drops an incomplete last record: 100 bytes of 47-byte records count as 2.
  count_ = std::int64_t(st.st_size) / std::int64_t(recordSize_);
}

void TRecordFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before closing, so that after a failure the destructor does not close the same number
  // again, by then perhaps another file's.
  fd_ = -1;
  if (::close(fd) != 0) Fail("Cannot close", path_, errno);
}

bool TRecordFile::Read(std::int64_t index, std::uint8_t* out) const {
  if (fd_ < 0 || index < 0) return false;
  std::size_t done = 0;
  while (done < recordSize_) {
    const ssize_t n = ::pread(fd_, out + done, recordSize_ - done, off_t(index * std::int64_t(recordSize_) + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path_, errno);
    }
    // End of file; out may already hold part of the record.
    if (n == 0) return false;
    done += std::size_t(n);
  }
  return true;
}

std::int64_t TRecordFile::ReadRange(std::int64_t index, std::int64_t count, std::uint8_t* out) const {
  if (fd_ < 0 || index < 0 || count <= 0) return 0;
  const std::size_t want = std::size_t(count) * recordSize_;
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::pread(fd_, out + done, want - done, off_t(index * std::int64_t(recordSize_) + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path_, errno);
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  // With 8-byte records, 20 bytes read give 2; the 4 left over are in out but not counted.
  return std::int64_t(done / recordSize_);
}

void TRecordFile::Write(std::int64_t index, const std::uint8_t* data) {
  if (fd_ < 0) Fail("Cannot write to a closed file", path_, EBADF);
  if (readOnly_) Fail("Cannot write to a read-only file", path_, EACCES);
  std::size_t done = 0;
  while (done < recordSize_) {
    const ssize_t n = ::pwrite(fd_, data + done, recordSize_ - done, off_t(index * std::int64_t(recordSize_) + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path_, errno);
    }
    // Writing nothing sets no errno, so an error code is supplied.
    if (n == 0) Fail("Cannot write", path_, EIO);
    done += std::size_t(n);
  }
  // Writing past the end also counts the gap: index 5 in a file of 3 records gives 6, with records
  // 3 and 4 read as zeros.
  if (index >= count_) count_ = index + 1;
}

void TRecordFile::Resize(std::int64_t count) {
  if (fd_ < 0 || readOnly_) Fail("Cannot resize", path_, EBADF);
  if (::ftruncate(fd_, off_t(count * std::int64_t(recordSize_))) != 0) Fail("Cannot resize", path_, errno);
  count_ = count;
}

std::shared_ptr<const std::uint8_t> TRecordFile::Map(std::size_t& bytes) const {
  bytes = 0;
  if (fd_ < 0) Fail("Cannot map a closed file", path_, EBADF);
  // Sized afresh in bytes, as an incomplete last record is mapped too.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  // mmap refuses a length of zero.
  if (st.st_size <= 0) return nullptr;
  const std::size_t size = std::size_t(st.st_size);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
  if (p == MAP_FAILED) Fail("Cannot map", path_, errno);
  bytes = size;
  // The mapping outlives Close; its deleter carries the size munmap needs.
  return std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(p),
                                             [size](const std::uint8_t* q) { ::munmap(const_cast<std::uint8_t*>(q), size); });
}
