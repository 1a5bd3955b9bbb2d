/*
 * Reads the mount table and takes file locks for the rest of the program. The mount text, from
 * /proc/self/mountinfo or set by a test, is cut into lines and blank-separated fields, and each
 * usable line becomes an entry that MountOfPath can search. The locking pair works on plain
 * descriptors: the one OpenWithExclusiveLock returns holds the lock until the caller hands it to
 * CloseLockedFile.
 */
#include "platform/file_system.h"
#include "platform/file_calls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string DecodeOctalEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '7' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Runs of blanks count as one separator, so no field is empty. The fields are views into line and
// last no longer than its text.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> mounts;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const std::vector<std::string_view> f = SplitBlanks(line);
    size_t dash = 0;
    // Optional fields vary in number, so the source and type are found from the "-" and not by a
    // fixed index. In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw" the dash is field 6, the type
    // field 7 and the source field 8.
    for (size_t k = 6; k < f.size(); ++k) {
      if (f[k] == "-") {
        dash = k;
        break;
      }
    }
    if (f.size() < 5 || dash == 0 || dash + 2 >= f.size()) continue;
    mounts.push_back({DecodeOctalEscapes(f[dash + 2]), DecodeOctalEscapes(f[4]), std::string(f[dash + 1])});
  }
  return mounts;
}

namespace {
// Mounts that tests set in place of the system's (a disc drive no test machine has).
std::optional<std::string>& MountInfoForTests() {
  static std::optional<std::string> text;
  return text;
}
}  // namespace

void SetMountInfoForTests(std::optional<std::string> text) { MountInfoForTests() = std::move(text); }

std::vector<TMountEntry> ReadMountTable() {
  if (MountInfoForTests()) return ParseMountInfo(*MountInfoForTests());
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return ParseMountInfo(s.str());
}

// The result points into mounts, so it is valid only while that vector lives unchanged.
const TMountEntry* MountOfPath(const std::vector<TMountEntry>& mounts, const std::string& path) {
  const TMountEntry* best = nullptr;
  for (const TMountEntry& m : mounts) {
    const std::string& mp = m.mountPoint;
    // The '/' after the prefix keeps "/media/usb" from holding "/media/usb2/a".
    const bool holds = mp == "/" || path == mp ||
                       (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
    // Later lines stack over earlier ones on the same point, so ties go to the later mount.
    if (holds && (!best || mp.size() >= best->mountPoint.size())) best = &m;
  }
  return best;
}

int OpenWithExclusiveLock(const std::string& path, std::string& error) {
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = FileErrorText(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may change it.
    error = errno == EWOULDBLOCK ? "busy" : std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool CloseLockedFile(int handle, std::string& error) {
  if (::close(handle) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
