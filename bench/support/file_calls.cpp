// Counts the calls of the program's own code that open or stat a file: every benchmark is linked with
// --wrap for them, so a pass reports its file look-ups beside its reads and writes (calls made inside the
// shared libraries, Qt's and the C++ library's, are not seen here).
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

std::atomic<std::uint64_t> BenchOpenCalls{0};
std::atomic<std::uint64_t> BenchStatCalls{0};

namespace {
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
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

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return __real_open(path, flags, mode);
}
int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return __real_open64(path, flags, mode);
}
int __wrap_openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  ++BenchOpenCalls;
  return __real_openat(dir, path, flags, mode);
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
}
