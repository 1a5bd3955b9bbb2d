// Counts the calls of the program's own code that open, stat or flush a file: every benchmark is linked with
// --wrap for them, so a pass reports its file look-ups beside its reads and writes (calls made inside the
// shared libraries, Qt's and the C++ library's, are not seen here). The reads of one watched file are
// counted too (calls and bytes), so a pass can say how often it read its input whole: the read calls of
// the whole process (syscr) are mostly the collection's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

std::atomic<std::uint64_t> BenchOpenCalls{0};
std::atomic<std::uint64_t> BenchStatCalls{0};
std::atomic<std::uint64_t> BenchSyncCalls{0};
std::string BenchWatchedFile;
std::atomic<std::uint64_t> BenchWatchedReads{0};
std::atomic<std::uint64_t> BenchWatchedBytes{0};

namespace {
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// The descriptor the watched file was last opened on (-1: not open).
std::atomic<int> watchedFd{-1};

int Opened(const char* path, int fd) {
  if (fd >= 0 && !BenchWatchedFile.empty() && std::strcmp(path, BenchWatchedFile.c_str()) == 0) watchedFd = fd;
  return fd;
}

ssize_t Counted(int fd, ssize_t n) {
  if (n > 0 && fd == watchedFd.load()) {
    ++BenchWatchedReads;
    BenchWatchedBytes += std::uint64_t(n);
  }
  return n;
}
}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_fstat(int fd, struct stat* st);
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_fstatat(int dir, const char* path, struct stat* st, int flags);
int __real_close(int fd);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
ssize_t __real_read(int fd, void* to, size_t count);
ssize_t __real_pread(int fd, void* to, size_t count, off_t offset);
ssize_t __real_pread64(int fd, void* to, size_t count, off_t offset);

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return Opened(path, __real_open(path, flags, mode));
}
int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return Opened(path, __real_open64(path, flags, mode));
}
int __wrap_openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return Opened(path, __real_openat(dir, path, flags, mode));
}
int __wrap_fstat(int fd, struct stat* st) {
  ++BenchStatCalls;
  return __real_fstat(fd, st);
}
int __wrap_stat(const char* path, struct stat* st) {
  ++BenchStatCalls;
  return __real_stat(path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
  ++BenchStatCalls;
  return __real_lstat(path, st);
}
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags) {
  ++BenchStatCalls;
  return __real_fstatat(dir, path, st, flags);
}
int __wrap_fsync(int fd) {
  ++BenchSyncCalls;
  return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
  ++BenchSyncCalls;
  return __real_fdatasync(fd);
}
int __wrap_close(int fd) {
  int expected = fd;
  watchedFd.compare_exchange_strong(expected, -1);
  return __real_close(fd);
}
ssize_t __wrap_read(int fd, void* to, size_t count) { return Counted(fd, __real_read(fd, to, count)); }
ssize_t __wrap_pread(int fd, void* to, size_t count, off_t offset) {
  return Counted(fd, __real_pread(fd, to, count, offset));
}
ssize_t __wrap_pread64(int fd, void* to, size_t count, off_t offset) {
  return Counted(fd, __real_pread64(fd, to, count, offset));
}
}
