/*
 * Each stat wrapper here counts a matching path in the shared StatCalls() record, then forwards
 * the call to the next definition in library search order.
 */
#include "collection/stat_calls.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

TStatCalls& StatCalls() {
  // Built on first use, so a stat call during another source's static initialisation finds it
  // constructed.
  static TStatCalls calls;
  return calls;
}

namespace {

using TStatCall = int (*)(const char*, struct stat*);

// RTLD_NEXT skips the wrapper itself, which would otherwise call itself without end.
TStatCall Real(const char* name) { return reinterpret_cast<TStatCall>(::dlsym(RTLD_NEXT, name)); }

void Count(const char* path) {
  TStatCalls& c = StatCalls();
  // Runs before the real call, so failed lookups count too.
  if (c.counting && path && std::strstr(path, c.pathPart.c_str())) ++c.count;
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

}  // extern "C"
