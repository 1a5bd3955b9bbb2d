/*
 * Stands in for the calls that write, rename, link and remove files by defining functions of the
 * same names. Each wrapper works out whether its target counts and asks Pass for a verdict, then
 * returns -1 or forwards to the real function. All share the one trap from WriteTrap; until a test
 * arms it they only forward. Writes are judged by the file their descriptor is open on, the other
 * calls by name.
 */
#include "support/write_trap.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

TWriteTrap& WriteTrap() {
  static TWriteTrap trap;
  return trap;
}

namespace {

// Finds the next definition after this program's own, so a wrapper reaches the real function and
// not itself.
template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Compares the text as given, without resolving links or relative parts; an empty folder lets
// every path count.
bool Under(const char* path) {
  const std::string& under = WriteTrap().under;
  if (under.empty()) return true;
  return std::string(path).rfind(under, 0) == 0;
}

bool CountedFd(int fd) {
  struct stat st {};
  // Pipes, sockets and terminals do not count, so output to them does not shift the number of a
  // chosen write.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  char target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return false;
  target[n] = '\0';
  return Under(target);
}

// False when the write must fail; kills the process at the chosen write.
bool Pass(bool counted) {
  TWriteTrap& t = WriteTrap();
  if (!t.counting || !counted) return true;
  ++t.count;
  // Counting is off while the hook runs, so its own writes pass straight through and do not call
  // the hook again. The real write has not happened yet, so the hook sees the files as they were
  // before it.
  if (t.beforeWrite) {
    t.counting = false;
    t.beforeWrite(t.count);
    t.counting = true;
  }
  // With killAt 3, two counted writes have been forwarded and the third never is. SIGKILL cannot
  // be caught, so no destructor or buffer flush runs afterwards.
  if (t.killAt > 0 && t.count >= t.killAt) ::kill(::getpid(), SIGKILL);
  // With failAt 3, writes 1 and 2 go through and each one from 3 on fails until the trap is
  // changed.
  if (t.failAt > 0 && t.count >= t.failAt) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool Armed() { return WriteTrap().counting; }

bool CountsRemovals() { return WriteTrap().counting && WriteTrap().countRemovals; }

// A name relative to a folder descriptor, made whole so that Under can place it.
std::string AtPath(int dir, const char* path) {
  // For a descriptor open on /tmp/a, the name "b" becomes "/tmp/a/b"; absolute names and those
  // relative to the working folder stay as they are.
  if (path[0] == '/' || dir == AT_FDCWD) return path;
  char link[64];
  char target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return path;
  return std::string(target, std::size_t(n)) + "/" + path;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  // Armed is asked first, which spares the descriptor lookup when the trap is off. On a refusal
  // the real call is skipped and errno is already set by Pass.
  if (Armed() && !Pass(CountedFd(fd))) return -1;
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (Armed() && !Pass(CountedFd(fd))) return -1;
  return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (Armed() && !Pass(CountedFd(fd))) return -1;
  return real(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (Armed() && !Pass(CountedFd(fd))) return -1;
  return real(fd, iov, count);
}

int rename(const char* from, const char* to) noexcept {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  // The new name decides: a file moved into the watched folder counts, one moved out of it does
  // not.
  if (Armed() && !Pass(Under(to))) return -1;
  return real(from, to);
}

// Gives a file its name (an unnamed file written whole): counted as a rename is.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
  static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (Armed() && !Pass(Under(to))) return -1;
  return real(fromDir, from, toDir, to, flags);
}

// Two names swapped in one step: counted as a rename to the second.
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (Armed() && !Pass(Under(to))) return -1;
  return real(fromDir, from, toDir, to, flags);
}

// Removals, counted only when the test asks (countRemovals).
int unlink(const char* path) noexcept {
  static auto real = Real<int (*)(const char*)>("unlink");
  if (CountsRemovals() && !Pass(Under(path))) return -1;
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
  static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  // Only the name is looked at, not the kind of file, so removing a folder through this call
  // counts too.
  if (CountsRemovals() && !Pass(Under(AtPath(dir, path).c_str()))) return -1;
  return real(dir, path, flags);
}

int remove(const char* path) noexcept {
  static auto real = Real<int (*)(const char*)>("remove");
  if (CountsRemovals() && !Pass(Under(path))) return -1;
  return real(path);
}

}  // extern "C"
