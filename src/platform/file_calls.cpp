#include "platform/file_calls.h"
#include "platform/name_changes.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KORVANTIS_HAVE_LIBURING
#include <liburing.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

int NotRegularFileError(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

namespace {

struct TArmed {
  TWriteFault fault;
  long calls = 0;
  long long written = 0;
};

std::optional<TArmed>& Armed() {
  static std::optional<TArmed> armed;
  return armed;
}

long refusedWrites = 0;

std::string PathOf(int fd) {
  char link[64];
  char target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return {};
  return std::string(target, std::size_t(n));
}

// ---- the write gate ----

struct TWriteGate {
  std::vector<std::string> places;  // absolute, without links; folders end in '/'
  bool closed = false;
  int error = 0;
  std::string path;
  long refusals = 0;
  unsigned long generation = 0;
};

TWriteGate& Gate() {
  static TWriteGate& gate = *new TWriteGate;
  return gate;
}

thread_local int gateBypass = 0;

// The path as the places are kept: absolute, links resolved as far as the path exists.
std::string GatePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : p.string();
}

bool UnderPlace(const std::string& path) {
  for (const std::string& place : Gate().places)
    if (path == place || (place.back() == '/' && path.compare(0, place.size(), place) == 0)) return true;
  return false;
}

// A refusal of a call that changed path: the first one in a guarded place closes the gate.
void NoteRefusal(int err, const std::string& path) {
  TWriteGate& g = Gate();
  if (g.places.empty() || !UnderPlace(GatePath(path))) return;
  ++g.refusals;
  if (g.closed) return;
  g.closed = true;
  g.error = err;
  g.path = path;
  ++g.generation;
}

// Whether the closed gate refuses a change of path (or of the file open as fd); counted as a refusal.
bool Refuses(const std::string& path) {
  TWriteGate& g = Gate();
  if (!g.closed || gateBypass > 0 || !UnderPlace(GatePath(path))) return false;
  ++g.refusals;
  ++refusedWrites;
  errno = g.error;
  return true;
}
bool RefusesFd(int fd) { return Gate().closed && gateBypass == 0 && Refuses(PathOf(fd)); }

// A file of a guarded place whose name something else took (a folder, a pipe), or whose folder became a
// file: its data has no place there, as on a full disk. Elsewhere the caller tells of it as before.
bool IsMisplacedWrite(int err) { return err == EISDIR || err == ENOTDIR || err == kNotRegularFile; }

// Passes a call's result through, counting a refusal; path names the file changed (asked only then).
template <typename T, typename P>
T Counted(T result, P&& path) {
  if (result < 0 && IsRefusedWrite(errno)) {
    const int err = errno;
    ++refusedWrites;
    if (!Gate().places.empty()) NoteRefusal(err, path());
    errno = err;
  } else if (result < 0 && IsMisplacedWrite(errno) && !Gate().places.empty()) {
    const int err = errno;
    const std::string changed = path();
    if (UnderPlace(GatePath(changed))) {
      ++refusedWrites;
      NoteRefusal(err, changed);
    }
    errno = err;
  }
  return result;
}

bool Matches(TFileCall call, const std::string& path) {
  const TWriteFault& f = Armed()->fault;
  return (f.calls & call) != 0 && (f.pathPart.empty() || path.find(f.pathPart) != std::string::npos);
}

bool MatchesFd(TFileCall call, int fd) {
  if (!Armed() || (Armed()->fault.calls & call) == 0) return false;
  if (Armed()->fault.pathPart.empty()) {
    // Only regular files count: a pipe or a socket is no disk.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }
  return Matches(call, PathOf(fd));
}

// True when this matching call must fail (errno is then set).
bool Refused() {
  TArmed& a = *Armed();
  ++a.calls;
  if (a.fault.spaceLeft >= 0 ? a.written >= a.fault.spaceLeft : a.calls >= a.fault.fromCall) {
    errno = a.fault.error;
    return true;
  }
  return false;
}

// True when an armed fault refuses this open (errno is then set).
bool OpenRefusedByFault(const std::string& path, int flags) {
  // A full disk still creates and opens files (they take no blocks until written).
  if (Armed() && Armed()->fault.spaceLeft < 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
    struct stat st {};
    const bool creates = (flags & O_CREAT) != 0 && ::stat(path.c_str(), &st) != 0;
    const bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    const TFileCall call = creates ? fcCreate : fcOpenForWrite;
    if ((creates || writes) && Matches(call, path) && Refused()) return true;
  }
  return Armed() && Armed()->fault.spaceLeft < 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0 &&
         Matches(fcOpenForRead, path) && Refused();
}

int DoFileOpen(const std::string& path, int flags, mode_t mode) {
  if (OpenRefusedByFault(path, flags)) return -1;
  return ::open(path.c_str(), flags, mode);
}

// The check after the open, which no change of the name in between escapes: only a regular file stays
// open. A descriptor opened non-blocking here for the look is made blocking again.
int KeepRegular(int fd, int flags, bool addedNonBlock, struct stat* status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    errno = err;
    return -1;
  }
  // Kept non-blocking, a descriptor would make io_uring give up its writes instead of waiting. F_SETFL
  // takes only the status flags (O_APPEND, O_NONBLOCK, ...) of the ones the open was given.
  if (addedNonBlock) ::fcntl(fd, F_SETFL, flags);
  if (status) *status = st;
  return fd;
}

// The open by name with O_NONBLOCK, for what the handle of the look cannot be reopened through (no /proc,
// or a name that keeps changing): a FIFO opened for reading opens at once and is refused by its type; one
// opened for writing without a reader fails with ENXIO. A lease (EWOULDBLOCK) is waited for as a plain
// open waits.
int OpenRegularByName(const std::string& path, int flags, mode_t mode, struct stat* status) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
  if (fd < 0) {
    const int err = errno;
    if (err != ENXIO && err != EWOULDBLOCK) return -1;
    if (const int refusal = NotRegularFileError(path)) {
      errno = refusal;
      return -1;
    }
    if (err != EWOULDBLOCK) {
      errno = err;
      return -1;
    }
    fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return -1;
  }
  return KeepRegular(fd, flags, (flags & O_NONBLOCK) == 0, status);
}

// Whether the regular file st, found under path, is that name's own file (not reached through a symbolic
// link, which the user chose) in a guarded place. Asked only of files with more than one name.
bool HardLinkedInGuardedPlace(const std::string& path, const struct stat& st) {
  if (Gate().places.empty()) return false;
  struct stat own {};
  return ::lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode) && own.st_ino == st.st_ino &&
         own.st_dev == st.st_dev && UnderPlace(GatePath(path));
}

// Opens only what is a regular file, and nothing else even for a moment: opening a FIFO releases a
// writer waiting on it, and opening a device can act on it. The name is first taken as a handle that
// opens nothing (O_PATH), its type asked of that handle, and only a regular file is then opened, through
// that same handle, so that the file opened is the one looked at. No terminal is taken (O_NOCTTY).
int OpenRegular(const std::string& path, int flags, mode_t mode, struct stat* status) {
  flags |= O_NOCTTY;
  // O_EXCL makes a new regular file or fails, whatever the name holds; a folder is asked for as one.
  if ((flags & O_DIRECTORY) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    const int fd = DoFileOpen(path, flags, mode);
    if (fd >= 0 && status && ::fstat(fd, status) != 0) *status = {};
    return fd;
  }
  if (OpenRefusedByFault(path, flags)) return -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int look = ::open(path.c_str(), O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
    if (look < 0) {
      if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
      // Nothing under the name: what is made now is a regular file.
      const int fd = ::open(path.c_str(), flags | O_EXCL, mode);
      if (fd >= 0) {
        if (status && ::fstat(fd, status) != 0) *status = {};
        return fd;
      }
      if (errno == EEXIST) continue;  // made by another meanwhile, or a link to nothing
      return -1;
    }
    struct stat st {};
    if (::fstat(look, &st) != 0) {
      const int err = errno;
      ::close(look);
      errno = err;
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(look);
      errno = S_ISDIR(st.st_mode)                                  ? EISDIR
              : S_ISLNK(st.st_mode) && (flags & O_NOFOLLOW) != 0 ? ELOOP
                                                                  : kNotRegularFile;
      return -1;
    }
    if ((flags & O_TRUNC) != 0 && st.st_nlink > 1 && HardLinkedInGuardedPlace(path, st)) {
      // Emptied in place, a file with other names too (hard links) would change under them. Its contents
      // go anyway: this name leaves the file to the others and gets a new one, with the same permissions.
      ::close(look);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
      const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_EXCL, st.st_mode & 07777);
      if (fd < 0) {
        if (errno == EEXIST) continue;  // made by another meanwhile
        return -1;
      }
      ::fchmod(fd, st.st_mode & 07777);  // the umask must not change them
      if (status && ::fstat(fd, status) != 0) *status = {};
      return fd;
    }
    char handle[32];
    std::snprintf(handle, sizeof handle, "/proc/self/fd/%d", look);
    if ((flags & (O_WRONLY | O_RDWR)) != 0 && (flags & O_TRUNC) == 0 && st.st_nlink > 1 &&
        HardLinkedInGuardedPlace(path, st)) {
      // Written in place (appended to, updated), a file with other names too (hard links) would change
      // under them: this name gets a copy of its own first, and the copy is opened.
      const int from = ::open(handle, O_RDONLY | O_CLOEXEC);
      const int err = errno;
      ::close(look);
      if (from < 0) {
        if (err == ENOENT) break;  // no /proc
        errno = err;
        return -1;
      }
      const int fd = FileOpenOwnCopy(path, from, flags, status);
      const int copyErr = errno;
      ::close(from);
      errno = copyErr;
      return fd;
    }
    // The handle is a link of its own: O_NOFOLLOW would refuse it; the name was looked at without it.
    const int fd = ::open(handle, flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW), mode);
    const int err = errno;
    ::close(look);
    if (fd >= 0) {
      // Opened through the handle, it is the very file looked at, whatever the name holds by now: its
      // status is that look's, but for an emptying open, which changed it.
      if ((flags & O_TRUNC) != 0) return KeepRegular(fd, flags, false, status);
      if (status) *status = st;
      return fd;
    }
    // No /proc: the open goes by the name again.
    if (err == ENOENT) break;
    errno = err;
    return -1;
  }
  return OpenRegularByName(path, flags, mode, status);
}

// A write at offset (-1: the descriptor's position). On a full disk only the bytes beyond the file's end
// need space: a write inside the file stores all, one past it what is left of the space, and a write
// that finds no space left fails.
ssize_t DoWrite(int fd, const void* data, size_t count, off_t offset) {
  auto write = [&](size_t n) { return offset < 0 ? ::write(fd, data, n) : ::pwrite(fd, data, n, offset); };
  if (!MatchesFd(fcWrite, fd)) return write(count);
  TArmed& a = *Armed();
  if (a.fault.spaceLeft < 0) return Refused() ? -1 : write(count);
  ++a.calls;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return write(count);
  // An appending descriptor writes at the file's end, wherever its position is.
  const off_t at = offset >= 0 ? offset : (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return write(count);
  const long long inside = std::max<long long>(0, std::min<long long>((long long)count, st.st_size - at));
  const long long room = a.fault.spaceLeft - a.written;
  const long long stored = std::min<long long>((long long)count, inside + std::max<long long>(0, room));
  if (count > 0 && stored == 0) {
    errno = a.fault.error;
    return -1;
  }
  const ssize_t n = write(size_t(stored));
  if (n > inside) a.written += n - inside;
  return n;
}

int DoFileSync(int fd) {
  if (MatchesFd(fcFlush, fd) && Armed()->fault.spaceLeft < 0 && Refused()) return -1;
  return ::fdatasync(fd);
}

int DoFileSyncAll(int fd) {
  if (MatchesFd(fcFlush, fd) && Armed()->fault.spaceLeft < 0 && Refused()) return -1;
  return ::fsync(fd);
}

// An armed rename fault for a new name (renames, links of unnamed files, swaps).
bool RenameRefusedByFault(const std::string& to) {
  return Armed() && Armed()->fault.spaceLeft < 0 && Matches(fcRename, to) && Refused();
}

int DoFileRename(const std::string& from, const std::string& to) {
  if (RenameRefusedByFault(to)) return -1;
  return ::rename(from.c_str(), to.c_str());
}

int DoFileResize(int fd, off_t length) {
  if (MatchesFd(fcResize, fd)) {
    // Growing a file takes space; cutting it gives none back to the seam's count.
    struct stat st {};
    const bool grows = ::fstat(fd, &st) == 0 && length > st.st_size;
    if (Armed()->fault.spaceLeft >= 0) {
      if (grows) {
        if (Armed()->written + (length - st.st_size) > Armed()->fault.spaceLeft) {
          ++Armed()->calls;
          errno = Armed()->fault.error;
          return -1;
        }
        Armed()->written += length - st.st_size;
      }
    } else if (Refused()) {
      return -1;
    }
  }
  return ::ftruncate(fd, length);
}

// ---- gathered writes ----

struct TWaitingWrite {
  int fd = -1;
  off_t offset = 0;
  std::string bytes;  // kept (with its capacity) for the next gathering's write
};

// One thread's gathering: the scopes open, the writes waiting (the first `waiting` entries of writes) and
// the first refusal since the outermost scope opened.
struct TGathering {
  int depth = 0;
  std::vector<TWaitingWrite> writes;
  std::size_t waiting = 0;
  std::size_t waitingBytes = 0;
  bool sending = false;  // writes made while a chain is sent (its test hook) go as single calls
  int refusedError = 0;
  std::string refusedPath;
};

thread_local TGathering gathering;
std::atomic<bool> plainForced{false};
std::atomic<long> submitCalls{0};

// More than this waits no longer: a chain fills the ring at most, and memory stays small.
constexpr std::size_t kChainLength = 64;
constexpr std::size_t kMostWaitingBytes = std::size_t(8) << 20;

#ifdef KORVANTIS_HAVE_LIBURING
// The thread's ring, set up at its first gathered write; a setup the system refuses (an old kernel, a
// filter on the call) leaves the thread writing with single calls.
struct TRing {
  io_uring ring{};
  int state = 0;  // 0 not tried, 1 ready, -1 not usable
  ~TRing() {
    if (state == 1) io_uring_queue_exit(&ring);
  }
};
thread_local TRing uring;

bool SendWaiting();

// A forked child shares the parent's ring: it must not touch it. What waits goes out before the fork;
// the child drops its copy of the ring and sets up its own when it gathers.
void BeforeFork() { SendWaiting(); }
void InForkedChild() {
  gathering.waiting = 0;
  gathering.waitingBytes = 0;
  if (uring.state == 1) io_uring_queue_exit(&uring.ring);
  uring.state = 0;
}

bool RingReady() {
  if (uring.state == 0) {
    static const bool handlers = ::pthread_atfork(BeforeFork, nullptr, InForkedChild) == 0;
    uring.state = handlers && io_uring_queue_init(unsigned(kChainLength), &uring.ring, 0) == 0 ? 1 : -1;
  }
  return uring.state == 1;
}

// A ring the kernel may still hold entries of is given up: what did not complete goes as single calls.
void GiveUpRing() {
  io_uring_queue_exit(&uring.ring);
  uring.state = -1;
}

// Sends writes [from, from + n) as one linked chain and waits for all of them; results[k] is the
// kernel's result of write from + k (-ECANCELED: not run, the chain broke before it).
void SendChain(std::size_t from, std::size_t n, std::vector<int>& results) {
  for (std::size_t k = 0; k < n; ++k) {
    const TWaitingWrite& w = gathering.writes[from + k];
    io_uring_sqe* sqe = io_uring_get_sqe(&uring.ring);
    io_uring_prep_write(sqe, w.fd, w.bytes.data(), unsigned(w.bytes.size()), std::uint64_t(w.offset));
    if (k + 1 < n) sqe->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(sqe, from + k);
  }
  ++submitCalls;
  const int submitted = io_uring_submit_and_wait(&uring.ring, unsigned(n));
  const std::size_t sent = submitted > 0 ? std::size_t(submitted) : 0;
  std::size_t got = 0;
  while (got < sent) {
    io_uring_cqe* cqe = nullptr;
    int r = io_uring_peek_cqe(&uring.ring, &cqe);
    if (r != 0) {
      ++submitCalls;
      r = io_uring_wait_cqe(&uring.ring, &cqe);
    }
    if (r == -EINTR || r == -EAGAIN) continue;
    if (r != 0) break;
    results[std::size_t(io_uring_cqe_get_data64(cqe))] = cqe->res;
    io_uring_cqe_seen(&uring.ring, cqe);
    ++got;
  }
  // Entries the kernel did not take, or completions not seen: the ring is not trusted again.
  if (sent != n || got != sent) GiveUpRing();
}
#else
bool RingReady() { return false; }
void SendChain(std::size_t, std::size_t, std::vector<int>&) {}
#endif

// Whether this write waits in the gathering.
bool Gathers(int fd, size_t count, off_t offset) {
  if (gathering.depth == 0 || gathering.sending || plainForced || offset < 0 || count == 0 ||
      count > kMostWaitingBytes)
    return false;
  // A fault decides at the call, as on the single path.
  if (Armed() && MatchesFd(fcWrite, fd)) return false;
  return RingReady();
}

void Wait(int fd, const void* data, size_t count, off_t offset) {
  TGathering& g = gathering;
  if (g.waiting == g.writes.size()) g.writes.emplace_back();
  TWaitingWrite& w = g.writes[g.waiting++];
  w.fd = fd;
  w.offset = offset;
  w.bytes.assign(static_cast<const char*>(data), count);
  g.waitingBytes += count;
}

// A write the chain did not complete, from the byte it stopped at, as single calls.
bool WriteAgain(const TWaitingWrite& w, std::size_t from) {
  const char* data = w.bytes.data();
  for (std::size_t done = from; done < w.bytes.size();) {
    if (RefusesFd(w.fd)) return false;
    const ssize_t n = Counted(DoWrite(w.fd, data + done, w.bytes.size() - done, off_t(w.offset + off_t(done))),
                              [&] { return PathOf(w.fd); });
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

bool SendWaiting() {
  TGathering& g = gathering;
  const std::size_t n = g.waiting;
  if (n == 0 || g.sending) return true;
  g.sending = true;
  static thread_local std::vector<int> results;
  results.assign(n, -ECANCELED);
  for (std::size_t from = 0; from < n && RingReady(); from += kChainLength) {
    const std::size_t length = std::min(kChainLength, n - from);
    SendChain(from, length, results);
    // A chain that broke leaves the rest to the single calls, in order.
    if (results[from + length - 1] != int(g.writes[from + length - 1].bytes.size())) break;
  }
  if (GatheredCompletionsHook) GatheredCompletionsHook();
  bool ok = true;
  for (std::size_t k = 0; k < n; ++k) {
    const TWaitingWrite& w = g.writes[k];
    const int result = results[k];
    if (result == int(w.bytes.size())) continue;
    if (!WriteAgain(w, result > 0 ? std::size_t(result) : 0)) {
      if (ok && g.refusedError == 0) {
        g.refusedError = errno;
        g.refusedPath = PathOf(w.fd);
      }
      ok = false;
    }
  }
  g.waiting = 0;
  g.waitingBytes = 0;
  g.sending = false;
  return ok;
}

bool WaitsFor(int fd) {
  const TGathering& g = gathering;
  for (std::size_t k = 0; k < g.waiting; ++k)
    if (g.writes[k].fd == fd) return true;
  return false;
}

}  // namespace

std::function<void()> GatheredCompletionsHook;

TGatheredWrites::TGatheredWrites() {
  if (gathering.depth++ > 0) return;
  gathering.refusedError = 0;
  gathering.refusedPath.clear();
}

TGatheredWrites::~TGatheredWrites() {
  SubmitGatheredWrites();
  --gathering.depth;
}

std::string TGatheredWrites::FirstRefusal() const {
  if (gathering.refusedError == 0) return {};
  return "Cannot write " + gathering.refusedPath + ": " + FileErrorText(gathering.refusedError);
}

// Asked before every read of a mapped file: nearly always nothing waits.
bool SubmitGatheredWrites() { return gathering.waiting == 0 || SendWaiting(); }
void ForcePlainWrites(bool plain) { plainForced = plain; }
bool WritesGather() { return !plainForced && RingReady(); }
long GatheredSubmitCalls() { return submitCalls; }

int FileClose(int fd) {
  if (WaitsFor(fd)) SubmitGatheredWrites();
  return ::close(fd);
}

int FileStat(int fd, struct stat* st) {
  SubmitGatheredWrites();
  return ::fstat(fd, st);
}

void ArmWriteFault(const TWriteFault& fault) { Armed() = TArmed{fault}; }
void DisarmWriteFault() { Armed().reset(); }
long WriteFaultCalls() { return Armed() ? Armed()->calls : 0; }

long long FreeSpace(const std::string& folder) {
  SubmitGatheredWrites();
  if (Armed() && Armed()->fault.spaceLeft >= 0 && Matches(fcWrite, folder))
    return std::max(0LL, Armed()->fault.spaceLeft - Armed()->written);
  return static_cast<long long>(std::filesystem::space(folder).available);
}

int FileOpen(const std::string& path, int flags, mode_t mode, struct stat* st) {
  SubmitGatheredWrites();
  // Emptying or making a file changes it; opening one to write it does not yet.
  if (Gate().closed && (flags & (O_TRUNC | O_CREAT)) != 0) {
    struct stat existing {};
    if (((flags & O_TRUNC) != 0 || ::stat(path.c_str(), &existing) != 0) && Refuses(path)) return -1;
  }
  const auto named = [&] { return path; };
  if ((flags & (O_CREAT | O_TRUNC | O_EXCL)) == (O_CREAT | O_TRUNC) && !Armed()) {
    // A file made now had nothing to empty: only a handle still holding a file of that name deleted from
    // outside can be concerned, not the handles of every file. An existing one is opened as asked below.
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_EXCL, mode);
    if (fd >= 0) {
      const TOwnNameChanges own;
      NoteNameChange(path);
      if (st && ::fstat(fd, st) != 0) *st = {};
      return Counted(fd, named);
    }
  }
  // An emptied file is another length under its name for the handles kept on it.
  if ((flags & O_TRUNC) != 0) NoteNameChange(path);
  const int fd = OpenRegular(path, flags, mode, st);
  // A missing file or one made by another at once is no refusal to store data.
  return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 ? Counted(fd, named) : fd;
}
std::string SessionTempFolder(bool* exists) {
  static std::mutex guard;
  static std::string base, folder;
  static std::vector<std::string>* made = nullptr;
  const std::lock_guard lock(guard);
  const char* tmp = ::getenv("TMPDIR");
  const std::string wanted = tmp && *tmp ? tmp : "/tmp";
  std::error_code ec;
  if (folder.empty() || base != wanted || !std::filesystem::is_directory(folder, ec)) {
    std::string pattern = ExcludeTrailingSeparator(wanted) + "/korvantis-XXXXXX";
    base = wanted;
    folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
    if (!folder.empty()) {
      if (!made) {
        made = new std::vector<std::string>;
        std::atexit([] {
          std::error_code ignored;
          for (const std::string& f : *made) std::filesystem::remove_all(f, ignored);
        });
      }
      made->push_back(folder);
    }
  }
  if (exists) *exists = !folder.empty();
  // None could be made: a name of this run's own, never the collection's.
  return folder.empty() ? ExcludeTrailingSeparator(wanted) + "/korvantis-unmade-" + std::to_string(::getpid()) : folder;
}
int FileCreateUnique(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path, mode_t mode) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t(::getpid()) << 32)};
  static std::mutex randomGuard;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    {
      const std::lock_guard lock(randomGuard);
      for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    }
    path = (std::filesystem::path(folder) / (name + suffix)).string();
    const int fd = FileOpen(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  path.clear();
  errno = EEXIST;
  return -1;
}
std::FILE* FileOpenForReading(const std::string& path) {
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}
int FileOpenOwnName(const std::string& path, int flags, bool& throughLink, mode_t mode, struct stat* st) {
  throughLink = false;
  const int fd = FileOpen(path, flags | O_NOFOLLOW, mode, st);
  if (fd >= 0 || errno != ELOOP) return fd;
  throughLink = true;
  return FileOpen(path, flags, mode, st);
}
bool ReadStoredBlocks(int in, off_t size, std::size_t block, const std::function<bool(std::string_view, off_t)>& put) {
  std::vector<char> buffer(block);
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    off_t hole = data < 0 ? size : ::lseek(in, data, SEEK_HOLE);
    if (data < 0) data = at;  // no hole support: all of it is data
    if (hole < 0 || hole > size) hole = size;
    for (off_t k = data; k < hole;) {
      int error = 0;
      const std::size_t n =
          FileReadAt(in, buffer.data(), std::size_t(std::min<off_t>(hole - k, off_t(buffer.size()))), k, error);
      if (error != 0) {
        errno = error;
        return false;
      }
      if (n == 0) break;
      if (!put(std::string_view(buffer.data(), n), k)) return false;
      k += off_t(n);
    }
    at = std::max(hole, at + 1);
  }
  return true;
}

bool ReadFileData(int in, off_t size, std::size_t limit, std::string& out) {
  out.clear();
  bool beyond = false;
  const bool whole = ReadStoredBlocks(in, size, std::size_t(1) << 20, [&](std::string_view block, off_t at) {
    if (std::uintmax_t(at) + block.size() > limit) {
      beyond = true;
      return false;
    }
    out.resize(std::size_t(at));  // a hole before this block
    out.append(block);
    return true;
  });
  if (!whole) {
    const int err = beyond ? EFBIG : errno;
    out.clear();
    out.shrink_to_fit();
    errno = err;
    return false;
  }
  if (off_t(out.size()) < size) out.erase(out.find_last_not_of('\0') + 1);
  return true;
}

int FileOpenOwnCopy(const std::string& path, int from, int flags, struct stat* status) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return -1;
  // A file locked by an opener (a collection's header) is that opener's: a copy would let a second one in.
  if (::flock(from, LOCK_EX | LOCK_NB) != 0) return -1;
  std::string folder = ExcludeTrailingSeparator(ExtractFilePath(path));
  if (folder.empty()) folder = path.compare(0, 1, "/") == 0 ? "/" : ".";
  const std::string temp = TemporaryNameIn(folder);
  const int out = FileOpen(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return -1;
  int fd = -1;
  const auto failed = [&] {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    ::close(out);
    ::unlink(temp.c_str());
    errno = err;
    return -1;
  };
  ::fchmod(out, st.st_mode & 07777);  // the umask must not change the file's permissions
  // The holes of a sparse file stay holes: the copy costs what the file stores, not what it states.
  if (!ReadStoredBlocks(from, st.st_size, std::size_t(1) << 20,
                        [&](std::string_view block, off_t at) { return FileWriteAll(out, block.data(), block.size(), at); }))
    return failed();
  if (FileResize(out, st.st_size) != 0 || FileSync(out) != 0) return failed();
  // The copy as the caller asked to open the name (appending, reading too), before it takes the name.
  char handle[32];
  std::snprintf(handle, sizeof handle, "/proc/self/fd/%d", out);
  fd = ::open(handle, flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC));
  if (fd < 0 && errno != ENOENT) return failed();
  if (FileRename(temp, path) != 0) return failed();
  ::close(out);
  if (fd < 0) return OpenRegularByName(path, flags & ~(O_CREAT | O_EXCL), 0666, status);  // no /proc
  if (status && ::fstat(fd, status) != 0) *status = {};
  return fd;
}
ssize_t FileWrite(int fd, const void* data, size_t count) {
  SubmitGatheredWrites();
  if (RefusesFd(fd)) return -1;
  return Counted(DoWrite(fd, data, count, -1), [fd] { return PathOf(fd); });
}
ssize_t FileWriteAt(int fd, const void* data, size_t count, off_t offset) {
  if (RefusesFd(fd)) return -1;
  if (Gathers(fd, count, offset)) {
    Wait(fd, data, count, offset);
    if (gathering.waiting >= kChainLength || gathering.waitingBytes >= kMostWaitingBytes) SubmitGatheredWrites();
    return ssize_t(count);
  }
  SubmitGatheredWrites();
  return Counted(DoWrite(fd, data, count, offset), [fd] { return PathOf(fd); });
}
int FileSync(int fd) {
  SubmitGatheredWrites();
  return Counted(DoFileSync(fd), [fd] { return PathOf(fd); });
}
int FileSyncAll(int fd) {
  SubmitGatheredWrites();
  return Counted(DoFileSyncAll(fd), [fd] { return PathOf(fd); });
}
int FileOpenUnnamed(const std::string& folder, mode_t mode) {
  SubmitGatheredWrites();
  // The gate and the faults know places by name: the file is asked about as a new one in its folder.
  const std::string inside = (folder.empty() ? std::string(".") : ExcludeTrailingSeparator(folder)) + "/.~unnamed";
  if (Refuses(inside)) return -1;
  const int fd = OpenRefusedByFault(inside, O_RDWR | O_CREAT)
                     ? -1
                     : ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  // EISDIR here is a file system without unnamed files: the caller names one instead.
  if (fd < 0 && errno == EISDIR) return -1;
  return Counted(fd, [&] { return inside; });
}
int FileLinkUnnamed(int fd, const std::string& to) {
  SubmitGatheredWrites();
  if (Refuses(to)) return -1;
  char handle[32];
  std::snprintf(handle, sizeof handle, "/proc/self/fd/%d", fd);
  const int linked =
      RenameRefusedByFault(to) ? -1 : ::linkat(AT_FDCWD, handle, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  if (linked == 0) NoteNameChange(to);
  return Counted(linked, [&] { return to; });
}
int FileRename(const std::string& from, const std::string& to) {
  SubmitGatheredWrites();
  if (Refuses(from) || Refuses(to)) return -1;
  NoteNameMove(from, to);
  return Counted(DoFileRename(from, to), [&] { return to; });
}
int FileExchangeNames(const std::string& a, const std::string& b) {
  if (RenameRefusedByFault(b)) return -1;
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}
int FileResize(int fd, off_t length) {
  SubmitGatheredWrites();
  if (RefusesFd(fd)) return -1;
  return Counted(DoFileResize(fd, length), [fd] { return PathOf(fd); });
}

bool FileWriteAll(int fd, const void* data, size_t count, off_t offset) {
  const auto* from = static_cast<const char*>(data);
  for (size_t done = 0; done < count;) {
    const ssize_t n = offset < 0 ? FileWrite(fd, from + done, count - done)
                                 : FileWriteAt(fd, from + done, count - done, off_t(offset + off_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

size_t FileReadAt(int fd, void* data, size_t count, off_t offset, int& error) {
  // A read sees what waits: it goes first.
  SubmitGatheredWrites();
  error = 0;
  auto* to = static_cast<char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, to + done, count - done, off_t(offset + off_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

void WriteFileData(const std::string& path, std::string_view data, bool append) {
  const int fd = FileOpen(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  if (fd < 0) throw std::system_error(errno, FileErrorCategory(), "Cannot create " + path);
  if (!FileWriteAll(fd, data.data(), data.size())) {
    const int err = errno;
    ::close(fd);
    throw std::system_error(err, FileErrorCategory(), "Cannot write " + path);
  }
  if (::close(fd) != 0) throw std::system_error(errno, FileErrorCategory(), "Cannot write " + path);
}

std::string FileErrorText(int err) { return err == kNotRegularFile ? "not a regular file" : std::strerror(err); }

namespace {
class TFileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int ev) const override { return FileErrorText(ev); }
  std::error_condition default_error_condition(int ev) const noexcept override {
    return std::error_condition(ev, std::generic_category());
  }
};
}  // namespace

const std::error_category& FileErrorCategory() {
  static const TFileErrorCategory category;
  return category;
}

bool IsRefusedWrite(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

long RefusedWriteCount() { return refusedWrites; }

bool FileWritable(const std::string& path) {
  if (Armed() && Armed()->fault.spaceLeft < 0 && Matches(fcOpenForWrite, path) && Refused()) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

void GuardWrites(const std::vector<std::string>& places) {
  TWriteGate& g = Gate();
  g.places.clear();
  for (const std::string& place : places) {
    if (place.empty()) continue;
    const bool folder = place.back() == '/';
    std::string p = GatePath(folder ? place.substr(0, place.size() - 1) : place);
    if (folder && (p.empty() || p.back() != '/')) p += '/';
    g.places.push_back(p);
  }
  g.closed = false;
  g.error = 0;
  g.path.clear();
  g.refusals = 0;
  ++g.generation;
}

void UnguardWrites() { GuardWrites({}); }
bool WriteGateGuards(const std::string& path) { return !Gate().places.empty() && UnderPlace(GatePath(path)); }

bool WriteGateClosed(const std::string& path) {
  return Gate().closed && (path.empty() || UnderPlace(GatePath(path)));
}

std::string WriteGateReason() {
  const TWriteGate& g = Gate();
  return g.closed ? "Cannot write " + g.path + ": " + FileErrorText(g.error) : std::string();
}

long WriteGateRefusals() { return Gate().refusals; }
unsigned long WriteGateGeneration() { return Gate().generation; }
bool WriteGateRefuses(const std::string& path) { return Refuses(path); }

TWriteGateBypass::TWriteGateBypass() { ++gateBypass; }
TWriteGateBypass::~TWriteGateBypass() { --gateBypass; }
