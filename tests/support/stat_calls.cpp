/*
 * Defines functions with the names of the system's stat family, so calls that resolve to them by
 * name pass through here. Each one updates the counters in the one shared TStatCalls, then
 * forwards its arguments and returns the real result. Nothing is counted until a test arms that
 * object.
 */
#include "support/stat_calls.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

TStatCalls& StatCalls() {
  static TStatCalls calls;
  return calls;
}

namespace {

using TStatCall = int (*)(const char*, struct stat*);

// RTLD_NEXT looks past this program's own definition; finding the wrapper again would make it call
// itself without end.
TStatCall Real(const char* name) { return reinterpret_cast<TStatCall>(::dlsym(RTLD_NEXT, name)); }

void Count(const char* path) {
  TStatCalls& c = StatCalls();
  // A null path is forwarded uncounted, and an empty pathPart matches every path.
  if (c.counting && path && std::strstr(path, c.pathPart.c_str())) ++c.count;
}

// The handle's file is named by its link in /proc.
void CountHandle(int fd) {
  TStatCalls& c = StatCalls();
  if (!c.counting) return;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  if (std::strstr(path, c.pathPart.c_str())) ++c.handleCount;
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* buf) noexcept {
  static const TStatCall real = Real("stat");
  Count(path);
  return real(path, buf);
}

int lstat(const char* path, struct stat* buf) noexcept {
  static const TStatCall real = Real("lstat");
  Count(path);
  return real(path, buf);
}

int stat64(const char* path, struct stat64* buf) noexcept {
  static const auto real = reinterpret_cast<int (*)(const char*, struct stat64*)>(::dlsym(RTLD_NEXT, "stat64"));
  Count(path);
  return real(path, buf);
}

int lstat64(const char* path, struct stat64* buf) noexcept {
  static const auto real = reinterpret_cast<int (*)(const char*, struct stat64*)>(::dlsym(RTLD_NEXT, "lstat64"));
  Count(path);
  return real(path, buf);
}

int fstat(int fd, struct stat* buf) noexcept {
  // Looked up once, at the first call, whether or not counting is on.
  static const auto real = reinterpret_cast<int (*)(int, struct stat*)>(::dlsym(RTLD_NEXT, "fstat"));
  CountHandle(fd);
  return real(fd, buf);
}

int fstat64(int fd, struct stat64* buf) noexcept {
  static const auto real = reinterpret_cast<int (*)(int, struct stat64*)>(::dlsym(RTLD_NEXT, "fstat64"));
  CountHandle(fd);
  return real(fd, buf);
}

}  // extern "C"
