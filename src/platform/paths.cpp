#include "platform/paths.h"
#include "platform/file_calls.h"
#include "platform/xdg_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace {

inline bool IsSep(char c) { return c == '/' || c == '\\'; }

// Index of the last separator ('/' or '\'), or npos.
size_t LastSep(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i)
    if (IsSep(p[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Index of the dot that starts the extension of the name part, or npos.
size_t ExtDot(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (IsSep(p[i - 1])) return std::string_view::npos;
    if (p[i - 1] == '.') return i - 1;
  }
  return std::string_view::npos;
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Child(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::string& TestFolder() {
  static std::string folder;
  return folder;
}

void (*fallbackWatch)() = nullptr;

}  // namespace

std::string UpperCaseAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCaseAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const unsigned char y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string ToNativePath(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

std::string ExcludeTrailingSeparator(std::string_view path) {
  size_t n = path.size();
  while (n > 1 && IsSep(path[n - 1])) --n;
  return std::string(path.substr(0, n));
}

std::string IncludeTrailingSeparator(std::string_view path) {
  std::string r(path);
  if (!r.empty() && !IsSep(r.back())) r += '/';
  return r;
}

std::string JoinPath(std::string_view base, std::string_view rel) {
  std::string r = ToNativePath(rel);
  size_t skip = 0;
  while (skip < r.size() && r[skip] == '/') ++skip;
  r.erase(0, skip);
  if (base.empty()) return r;
  std::string b = ExcludeTrailingSeparator(base);
  if (r.empty()) return b;
  if (b == "/") return "/" + r;
  return b + "/" + r;
}

std::string ExtractFileName(std::string_view path) {
  const size_t i = LastSep(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtractFilePath(std::string_view path) {
  const size_t i = LastSep(path);
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view path) {
  const size_t i = LastSep(path);
  if (i == std::string_view::npos) return std::string();
  if (i == 0) return std::string(path.substr(0, 1));  // "/x" -> "/"
  return std::string(path.substr(0, i));
}

std::string ExtractFileExt(std::string_view path) {
  const size_t i = ExtDot(path);
  return i == std::string_view::npos ? std::string() : std::string(path.substr(i));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t i = ExtDot(path);
  std::string r(i == std::string_view::npos ? path : path.substr(0, i));
  r += ext;
  return r;
}

bool FindNameInFolder(const std::string& folder, const std::string& name, bool wantFolder, std::string& found) {
  found.clear();
  // Listed through the descriptor itself: opendir would also ask for the folder's status.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char buffer[16384];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      const std::string_view entry = e->d_name;
      if (entry == "." || entry == ".." || !SameText(entry, name)) continue;
      if (!found.empty() && entry >= found) continue;
      if (wantFolder && !IsDirectory(Child(folder, std::string(entry)))) continue;
      found = entry;
    }
  }
  ::close(fd);
  return true;
}

std::string ResolveCaseInsensitive(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  const bool absolute = path[0] == '/';
  const bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::string cur = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    const std::string exact = Child(cur, part);
    if (part == "." || part == ".." || Exists(exact)) {
      cur = exact;
      continue;
    }
    // Search this folder for the component; a component before the last must be a folder.
    std::string best;
    if (!FindNameInFolder(cur.empty() ? "." : cur, part, k + 1 < parts.size(), best) || best.empty()) return path;
    cur = Child(cur, best);
  }
  if (trailing && cur != "/") cur += '/';
  return cur;
}

namespace {
// $HOME, else the account's home, else /tmp: a folder the program can still write to.
std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return ExcludeTrailingSeparator(value);
  return JoinPath(HomeFolder(), fallback);
}
}  // namespace

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ProgramFolder() {
  if (!TestFolder().empty()) return TestFolder();
  if (const char* home = std::getenv("KORVANTIS_HOME"); home && *home) return ExcludeTrailingSeparator(home);
  if (fallbackWatch) fallbackWatch();
  return JoinPath(XdgDataHome(), "korvantis");
}

std::string EnsureProgramFolder() {
  const std::string folder = ProgramFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !IsDirectory(folder))
    throw std::runtime_error("Cannot create the program folder " + folder +
                             (ec ? ": " + ec.message() : std::string()));
  return folder;
}

void SetProgramFolderForTests(const std::string& folder) { TestFolder() = ExcludeTrailingSeparator(folder); }

TFolderWatch WatchProgramFolderFallback(TFolderWatch watch) { return std::exchange(fallbackWatch, watch); }

namespace {

// A temporary name of the writer below: ".~" pid "-" counter ".tmp"; the pid, or 0 when the name is not one.
pid_t WriterOfTemporaryName(const char* name, unsigned long& number) {
  if (std::strncmp(name, ".~", 2) != 0) return 0;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(name + 2, &end, 10);
  if (errno != 0 || end == name + 2 || pid <= 0 || *end != '-' || !std::isdigit(static_cast<unsigned char>(end[1])))
    return 0;
  number = std::strtoul(end + 1, &end, 10);
  return std::strcmp(end, ".tmp") == 0 ? pid_t(pid) : 0;
}

std::atomic<unsigned> temporaryCounter{0};
std::mutex sweepGuard;
std::set<std::string> sweptFolders;
pid_t sweeper = 0;
// This process's temporaries numbered below this belong to a run that has ended (a test's restart).
unsigned long ownEndedBelow = 0;

// Replacements once wrote their new contents to the name followed by ".~new", with no writer in the name: a
// file so named is always a leftover now.
bool IsLeftoverReplacement(const char* name) {
  const std::size_t n = std::strlen(name);
  return n > 5 && std::strcmp(name + n - 5, ".~new") == 0;
}

// A writer killed before its rename leaves its temporary file behind: the next writer into that folder
// removes those whose process is gone. Once per folder and run, so writing many files costs one listing.
void RemoveTemporariesOfEndedWriters(const std::string& dir) {
  unsigned long ownEnded = 0;
  {
    std::lock_guard lock(sweepGuard);
    // A forked process is a run of its own: what its parent swept, it sweeps again once.
    if (sweeper != ::getpid()) {
      sweptFolders.clear();
      sweeper = ::getpid();
    }
    if (!sweptFolders.insert(dir).second) return;
    ownEnded = ownEndedBelow;
  }
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsLeftoverReplacement(entry->d_name)) {
      unsigned long number = 0;
      const pid_t pid = WriterOfTemporaryName(entry->d_name, number);
      if (pid == 0 || (pid == self && number >= ownEnded)) continue;
      if (pid != self && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;  // that writer may still be at work
    }
    struct stat st {};
    const std::string path = JoinPath(dir, entry->d_name);
    if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlink(path.c_str());
  }
  ::closedir(folder);
}

}  // namespace

std::string TemporaryNameIn(const std::string& dir) {
  RemoveTemporariesOfEndedWriters(dir);
  return JoinPath(dir, ".~" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++) + ".tmp");
}

void EndRunOfTemporaryWritersForTests() {
  std::lock_guard lock(sweepGuard);
  sweptFolders.clear();
  ownEndedBelow = temporaryCounter;
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path, int knownMode) : path_(path), target_(path) {
  // Through a symbolic link: replace the file it points to, not the link.
  std::error_code ec;
  const bool link = knownMode < 0 && std::filesystem::is_symlink(target_, ec);
  if (link) {
    auto resolved = std::filesystem::weakly_canonical(target_, ec);
    if (!ec) target_ = resolved.string();
  }
  struct stat st;
  const bool exists = knownMode >= 0 || ::stat(target_.c_str(), &st) == 0;
  const mode_t mode = knownMode >= 0 ? mode_t(knownMode & 07777) : exists ? (st.st_mode & 07777) : 0666;
  if (exists && !link) mode_ = int(mode);
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  dir_ = dir;
  exists_ = exists;
  // The unnamed file is named through /proc at the end; without /proc it could not be.
  static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
  if (procFds) {
    fd_ = FileOpenUnnamed(dir, mode);
    unnamed_ = fd_ >= 0;
    // A killed writer's temporary (of the moment between naming and rename) goes as it did before.
    if (unnamed_) RemoveTemporariesOfEndedWriters(dir);
    // Some file systems make no unnamed files: those get a named temporary.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      Fail("cannot create a temporary file in " + dir, errno);
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    tmp_ = TemporaryNameIn(dir);
    fd_ = FileOpen(tmp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) Fail("cannot create a temporary file in " + dir, errno);
  }
  if (exists) ::fchmod(fd_, mode);  // the umask must not change an existing file's permissions
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

void TAtomicFileWriter::Fail(const std::string& what, int err) const {
  throw std::system_error(err, FileErrorCategory(), "Cannot write the file " + path_ + ": " + what);
}

void TAtomicFileWriter::Abandon(const std::string& what) {
  const int err = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  Fail(what, err);
}

void TAtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) Fail("the file is closed", EBADF);
  if (!FileWriteAll(fd_, bytes.data(), bytes.size())) Abandon("write failed");
}

void TAtomicFileWriter::WriteAt(std::string_view bytes, off_t offset) {
  if (fd_ < 0) Fail("the file is closed", EBADF);
  if (!FileWriteAll(fd_, bytes.data(), bytes.size(), offset)) Abandon("write failed");
}

void TAtomicFileWriter::Resize(off_t length) {
  if (fd_ < 0) Fail("the file is closed", EBADF);
  if (FileResize(fd_, length) != 0) Abandon("cannot set the length");
}

bool TAtomicFileWriter::StampModified(TFileModified& modified) {
  modified = TFileModified{};
  struct timespec times[2];
  if (fd_ < 0 || ::clock_gettime(CLOCK_REALTIME, &times[1]) != 0) return false;
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  if (::futimens(fd_, times) != 0) return false;
  modified.sec = times[1].tv_sec;
  modified.nsec = times[1].tv_nsec;
  return true;
}

bool TAtomicFileWriter::SetModified(const struct timespec& modified) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = modified;
  return fd_ >= 0 && ::futimens(fd_, times) == 0;
}

void TAtomicFileWriter::Commit(bool flush) {
  if (fd_ < 0) Fail("the file is closed", EBADF);
  if (flush && FileSync(fd_) != 0) Abandon("flush failed");
  if (unnamed_) {
    // A new file takes its name in one step. One that replaces a file is named beside it first, as a
    // name cannot be given over another; the rename below then replaces the old file whole.
    bool named = !exists_ && FileLinkUnnamed(fd_, target_) == 0;
    if (!named && !exists_ && errno != EEXIST) Abandon("cannot name the file");
    for (int attempt = 0; !named; ++attempt) {
      tmp_ = TemporaryNameIn(dir_);
      named = FileLinkUnnamed(fd_, tmp_) == 0;
      if (!named && (errno != EEXIST || attempt > 100)) {
        tmp_.clear();
        Abandon("cannot name the file");
      }
    }
    if (tmp_.empty()) {
      const int closed = ::close(fd_);
      fd_ = -1;
      if (closed != 0) {
        // The new name holds what may not be whole: it goes again, as a temporary would.
        const int err = errno;
        ::unlink(target_.c_str());
        Fail("close failed", err);
      }
      return;
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    const int err = errno;
    ::unlink(tmp_.c_str());
    Fail("close failed", err);
  }
  if (FileRename(tmp_, target_) != 0) {
    const int err = errno;
    ::unlink(tmp_.c_str());
    Fail("cannot replace the file", err);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  WriteFileAtomically(path, content, -1);
}

int WriteFileAtomically(const std::string& path, std::string_view content, int knownMode) {
  TAtomicFileWriter file(path, knownMode);
  file.Write(content);
  file.Commit();
  return file.Mode();
}

int WriteFileAtomically(const std::string& path, std::string_view content, int knownMode, TFileModified& modified) {
  TAtomicFileWriter file(path, knownMode);
  file.Write(content);
  file.StampModified(modified);
  try {
    file.Commit();
  } catch (...) {
    modified = TFileModified{};
    throw;
  }
  return file.Mode();
}

namespace {

// The file's bytes, at most bound of them; false with errno set when it cannot be opened or read, EFBIG
// when it holds more. The stated size is taken from the opened file and checked before anything is read
// (a sparse file may state gigabytes); the count read is checked too, for files that state none (/proc).
bool ReadFileBytes(const std::string& path, std::size_t bound, std::string& content) {
  content.clear();
  struct stat st {};
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC, 0666, &st);
  if (fd < 0) return false;
  const auto fail = [&](int err) {
    ::close(fd);
    content.clear();
    errno = err;
    return false;
  };
  if (st.st_size > 0 && std::uintmax_t(st.st_size) > bound) return fail(EFBIG);
  if (st.st_size > 0) content.reserve(std::size_t(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      if (std::size_t(n) > bound - content.size()) return fail(EFBIG);
      content.append(block, std::size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return fail(errno);
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::string content;
  if (!ReadFileBytes(path, std::numeric_limits<std::size_t>::max(), content))
    throw std::runtime_error("Cannot read " + path + ": " + FileErrorText(errno));
  return content;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t bound) {
  std::string content;
  if (!ReadFileBytes(path, bound, content)) return std::nullopt;
  return content;
}
