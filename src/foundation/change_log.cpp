#include "foundation/change_log.h"
#include "platform/name_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace {

constexpr std::uint32_t kMagic = 0x4C49564Bu;  // "KVIL"
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 16;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

std::uint32_t EntryCheck(std::uint64_t sum, std::int64_t number, const TChangeLog::TEntry& e) {
  std::uint64_t h = Mix(sum, static_cast<std::uint64_t>(number));
  for (std::int32_t v : e) h = Mix(h, static_cast<std::uint32_t>(v));
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) out[b] = std::uint8_t(v >> (8 * b));
}
std::uint32_t GetU32(const std::uint8_t* in) {
  return std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) | (std::uint32_t(in[3]) << 24);
}

}  // namespace

std::uint64_t TChangeLog::Checksum(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint64_t h = Mix(0x2545F4914F6CDD1Dull, size);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = Mix(h, w);
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i < size; ++i, ++k) tail |= std::uint64_t(p[i]) << (8 * k);
  return Mix(h, tail);
}

bool TChangeLog::Exists(const std::string& file) { return ::access(PathOf(file).c_str(), F_OK) == 0; }

TChangeLog::~TChangeLog() { Close(); }

void TChangeLog::Close() {
  if (fd_ < 0) return;
  FlushBeforeClose(fd_);
  FileClose(fd_);
  fd_ = -1;
}

void TChangeLog::SetBase(std::int32_t count, std::uint64_t sum) {
  Close();
  baseCount_ = count;
  baseSum_ = sum;
  entries_ = 0;
  bytes_ = 0;
}

std::vector<TChangeLog::TEntry> TChangeLog::Read(const std::string& file, std::int64_t mostEntries) {
  std::vector<TEntry> entries;
  Close();
  entries_ = 0;
  bytes_ = 0;
  cut_ = false;
  struct stat st {};
  const int fd = FileOpen(PathOf(file), O_RDONLY | O_CLOEXEC, 0666, &st);
  if (fd < 0) return entries;
  // Read only as far as a log its owner wrote can reach (a torn last entry included).
  const std::int64_t most = static_cast<std::int64_t>(kHeaderSize) +
                            std::max<std::int64_t>(mostEntries, 0) * static_cast<std::int64_t>(kEntrySize) +
                            static_cast<std::int64_t>(kEntrySize) - 1;
  std::vector<std::uint8_t> log;
  if (st.st_size > 0) {
    cut_ = st.st_size > most;
    log.resize(static_cast<std::size_t>(std::min<std::int64_t>(st.st_size, most)));
    int error = 0;
    log.resize(FileReadAt(fd, log.data(), log.size(), 0, error));
  }
  ::close(fd);
  if (cut_)
    ShowError("This change log is longer than its file can need: only its first " + std::to_string(mostEntries) +
              " changes are read, and the file is written whole at the next save\r\n" + PathOf(file) + "\r\n" +
              std::to_string(st.st_size) + " bytes");
  // What lies beyond is replaced by the next append like a torn tail.
  bytes_ = cut_ ? static_cast<std::int64_t>(st.st_size) : static_cast<std::int64_t>(log.size());
  if (log.size() < kHeaderSize || GetU32(log.data()) != kMagic ||
      static_cast<std::int32_t>(GetU32(log.data() + 4)) != baseCount_ ||
      (std::uint64_t(GetU32(log.data() + 8)) | (std::uint64_t(GetU32(log.data() + 12)) << 32)) != baseSum_)
    return entries;
  for (std::size_t at = kHeaderSize; at + kEntrySize <= log.size(); at += kEntrySize) {
    const std::uint8_t* p = log.data() + at;
    const TEntry e{static_cast<std::int32_t>(GetU32(p)), static_cast<std::int32_t>(GetU32(p + 4)),
                   static_cast<std::int32_t>(GetU32(p + 8))};
    if (GetU32(p + 12) != EntryCheck(baseSum_, static_cast<std::int64_t>(entries.size()), e)) break;
    entries.push_back(e);
  }
  entries_ = static_cast<std::int64_t>(entries.size());
  return entries;
}

bool TChangeLog::Append(const std::string& file, const std::vector<TEntry>& entries, bool onDisk) {
  if (entries.empty()) return true;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kHeaderSize + entries.size() * kEntrySize);
  std::int64_t offset = static_cast<std::int64_t>(kHeaderSize) + entries_ * static_cast<std::int64_t>(kEntrySize);
  if (entries_ == 0) {
    offset = 0;
    bytes.resize(kHeaderSize);
    PutU32(bytes.data(), kMagic);
    PutU32(bytes.data() + 4, static_cast<std::uint32_t>(baseCount_));
    PutU32(bytes.data() + 8, static_cast<std::uint32_t>(baseSum_));
    PutU32(bytes.data() + 12, static_cast<std::uint32_t>(baseSum_ >> 32));
  }
  std::int64_t number = entries_;
  for (const TEntry& e : entries) {
    std::uint8_t out[kEntrySize];
    for (int k = 0; k < 3; ++k) PutU32(out + 4 * k, static_cast<std::uint32_t>(e[std::size_t(k)]));
    PutU32(out + 12, EntryCheck(baseSum_, number++, e));
    bytes.insert(bytes.end(), out, out + kEntrySize);
  }
  // A new log replaces whatever an earlier file left under the name. The name is looked up (found
  // case-insensitively) only when the log opens and the owner does not know it: appends to an open log
  // ask the system nothing about it.
  if (fd_ < 0) {
    fd_ = FileOpen(PathOf(onDisk ? file : ResolveCaseInsensitive(file)),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (entries_ == 0 ? O_TRUNC : 0), 0666);
    removalsSeen_ = NameChangeCount(PathOf(file));
  }
  if (fd_ < 0) return false;
  // A log deleted by another writer of the file (which wrote it whole) takes no more entries. Only a
  // change of the log's name made since the log was last seen under it can have been that.
  struct stat st {};
  const std::uint64_t removals = NameChangeCount(PathOf(file));
  if (entries_ > 0 && removalsSeen_ != removals && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) return false;
  removalsSeen_ = removals;
  // Entries beyond the valid ones (a torn tail found by Read) must not follow the new ones.
  if (entries_ > 0 && bytes_ > offset && FileResize(fd_, offset) != 0) return false;
  // Through the file layer's one write routine: a refusal is counted (the commit stops writing after
  // it) and the layer's fault hooks reach the log as they reach every file.
  if (!FileWriteAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset))) return false;
  FlushLater(fd_);
  entries_ = number;
  bytes_ = offset + static_cast<std::int64_t>(bytes.size());
  return true;
}

void TChangeLog::Remove(const std::string& file) {
  Close();
  entries_ = 0;
  bytes_ = 0;
  std::error_code ec;
  {
    const TOwnNameChanges own;
    RemovePath(PathOf(file), ec);
  }
  if (ec) throw std::runtime_error("Cannot delete " + PathOf(file) + ": " + ec.message());
}
