#include "platform/file_calls.h"
#include "platform/name_changes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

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

// Passes a call's result through, counting a refusal.
template <typename T>
T Counted(T result) {
  if (result < 0 && IsRefusedWrite(errno)) ++refusedWrites;
  return result;
}

std::string PathOf(int fd) {
  char link[64];
  char target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return {};
  return std::string(target, std::size_t(n));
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

int DoFileOpen(const std::string& path, int flags, mode_t mode) {
  // A full disk still creates and opens files (they take no blocks until written).
  if (Armed() && Armed()->fault.spaceLeft < 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
    struct stat st {};
    const bool creates = (flags & O_CREAT) != 0 && ::stat(path.c_str(), &st) != 0;
    const bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    const TFileCall call = creates ? fcCreate : fcOpenForWrite;
    if ((creates || writes) && Matches(call, path) && Refused()) return -1;
  }
  return ::open(path.c_str(), flags, mode);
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

int DoFileRename(const std::string& from, const std::string& to) {
  if (Armed() && Armed()->fault.spaceLeft < 0 && Matches(fcRename, to) && Refused()) return -1;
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

}  // namespace

void ArmWriteFault(const TWriteFault& fault) { Armed() = TArmed{fault}; }
void DisarmWriteFault() { Armed().reset(); }
long WriteFaultCalls() { return Armed() ? Armed()->calls : 0; }

long long FreeSpace(const std::string& folder) {
  if (Armed() && Armed()->fault.spaceLeft >= 0 && Matches(fcWrite, folder))
    return std::max(0LL, Armed()->fault.spaceLeft - Armed()->written);
  return static_cast<long long>(std::filesystem::space(folder).available);
}

int FileOpen(const std::string& path, int flags, mode_t mode) {
  // An emptied file is another length under its name for the handles kept on it.
  if ((flags & O_TRUNC) != 0) NoteNameChange(path);
  const int fd = DoFileOpen(path, flags, mode);
  // A missing file or one made by another at once is no refusal to store data.
  return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 ? Counted(fd) : fd;
}
ssize_t FileWrite(int fd, const void* data, size_t count) { return Counted(DoWrite(fd, data, count, -1)); }
ssize_t FileWriteAt(int fd, const void* data, size_t count, off_t offset) {
  return Counted(DoWrite(fd, data, count, offset));
}
int FileSync(int fd) { return Counted(DoFileSync(fd)); }
int FileSyncAll(int fd) { return Counted(DoFileSyncAll(fd)); }
int FileRename(const std::string& from, const std::string& to) {
  NoteNameMove(from, to);
  return Counted(DoFileRename(from, to));
}
int FileResize(int fd, off_t length) { return Counted(DoFileResize(fd, length)); }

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
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + path);
  if (!FileWriteAll(fd, data.data(), data.size())) {
    const int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "Cannot write " + path);
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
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
