#pragma once
// A checked log of small changes kept beside a large file ("FILE.~log"), so that a change to a long
// ordered list costs one short append instead of rewriting the file.
//
// Layout: a 16-byte header (magic, the file's value count, the file's 64-bit checksum), then 16-byte
// entries of three 32-bit values and a check of them with the entry's number. A log belongs to the
// file its header describes: one written for an earlier file (the file was replaced after it) is
// ignored, and reading stops at the first entry that fails its check (a write torn by a crash). The
// owner writes the file whole and removes the log when the log grows long and when it closes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TChangeLog {
public:
  using TEntry = std::array<std::int32_t, 3>;

  TChangeLog() = default;
  ~TChangeLog();
  TChangeLog(const TChangeLog&) = delete;
  TChangeLog& operator=(const TChangeLog&) = delete;

  static std::string PathOf(const std::string& file) { return file + ".~log"; }
  // Whether a log lies beside file (one system call).
  static bool Exists(const std::string& file);
  static std::uint64_t Checksum(const void* data, std::size_t size);

  // The file now holds count values with this checksum and no log is kept for it.
  void SetBase(std::int32_t count, std::uint64_t sum);
  // The valid entries of the log beside file when it belongs to the base set last; they count as
  // kept (Entries) and later appends follow the last of them. No more than mostEntries are read: a log
  // longer than its owner ever writes (or sparse) is cut there, said once, and Cut tells the owner to
  // write the file whole.
  std::vector<TEntry> Read(const std::string& file, std::int64_t mostEntries);
  bool Cut() const { return cut_; }
  // Appends the entries (a new log starts with the header); false when the log could not be written.
  // onDisk: file is spelled as found on disk (the log's name needs no lookup).
  bool Append(const std::string& file, const std::vector<TEntry>& entries, bool onDisk = false);
  // Deletes the log beside file (the file was written whole). Throws std::runtime_error when it stays.
  void Remove(const std::string& file);
  std::int64_t Entries() const { return entries_; }

private:
  void Close();

  int fd_ = -1;
  // NameChangeCount of the log's name when the open log was last known to be under it.
  std::uint64_t removalsSeen_ = 0;
  std::int64_t entries_ = 0;
  std::int64_t bytes_ = 0;  // the log's length as found or written
  std::int32_t baseCount_ = 0;
  std::uint64_t baseSum_ = 0;
  bool cut_ = false;  // the last Read met more than it may hold
};
