#include "foundation/queue.h"
#include "foundation/read_bounds.h"
#include "platform/file_calls.h"
#include "platform/name_changes.h"
#include "foundation/queue_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/collection_services.h"
#include "foundation/heap_sort.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "foundation/value_table.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {
constexpr std::int32_t Step = THugeArray::GrowthStep;
constexpr std::int32_t kAhead = 16;  // prefetch distance of the hash-table loops

// Closes the kept handle; a failed close only loses the handle.
void Drop(TRecordFile& file) {
  try {
    file.Close();
  } catch (const std::exception&) {
  }
}

// Number of whole values in the file, 0 when it is missing. A file that states far more than it stores
// (a sparse one) holds the values its data fills from the start: its holes are no entries.
std::int32_t ValuesInFile(const std::string& path) {
  const std::int64_t size = ReadableBytes(path);
  if (size < 0) return 0;
  const auto values = std::uint64_t(std::min(size / 4, RecordsByContent(path, 4)));
  return values > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(values);
}

// Entries a queue's change log may hold before the file is written whole. A short queue logs only the
// changes too large to write in place, and its log goes into the file sooner: applying it after a crash
// moves the whole queue per entry.
std::int64_t LogLimit(std::int32_t count) {
  return count >= TQueue::LogThreshold ? std::max<std::int64_t>(TQueue::LogThreshold, count / 64)
                                       : std::max<std::int64_t>(1024, count / 16);
}

// The most entries a log for a file of count values can hold: each append stays within LogLimit of the
// queue as it then is, which grows by at most one value per entry.
std::int64_t MostLogEntries(std::int32_t count) {
  return std::max<std::int64_t>({TQueue::LogThreshold, 1024, std::int64_t(count) / 15 + 1});
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Deletes the file of an empty queue; false after a fatal message when that fails.
bool DeleteQueueFile(const std::string& path, const std::string& fileName) {
  std::error_code ec;
  {
    // The queue's own file: the handles of other files need not look.
    const TOwnNameChanges own;
    RemovePath(path, ec);
  }
  if (!ec) return true;
  const fs::filesystem_error e("cannot delete the file", path, ec);
  FatalError(std::string("Cannot swap HugeArray memory to disk") + CRLF + fileName, &e);
  return false;
}
}  // namespace

std::int32_t TQueue::LogThreshold = 65536;

namespace {
// fileCount_ of an empty queue whose file this queue found missing or deleted itself (else -1: unknown).
constexpr std::int32_t kNoFile = -2;

std::map<std::string, std::uint64_t>& FileWrites() {
  static std::map<std::string, std::uint64_t>& writes = *new std::map<std::string, std::uint64_t>;
  return writes;
}

// One file however its name is spelled by the program (names are found case-insensitively, with either
// separator), without asking the system.
std::string WritesKey(const std::string& fileName) {
  std::string key = LowerCaseAscii(fileName);
  std::replace(key.begin(), key.end(), '\\', '/');
  return std::filesystem::path(key).lexically_normal().string();
}

// The count of a name as the program spells it: every review notes and asks for the same few names, so each
// spelling's key is worked out once (the map's entries stay where they are).
std::uint64_t& WritesOf(const std::string& fileName) {
  static auto& bySpelling = *new std::unordered_map<std::string, std::uint64_t*>;
  auto it = bySpelling.find(fileName);
  if (it == bySpelling.end()) it = bySpelling.emplace(fileName, &FileWrites()[WritesKey(fileName)]).first;
  return *it->second;
}

// Counted before the write is tried: a write that failed halfway changed the file too.
void NoteFileWrite(const std::string& fileName) {
  if (!fileName.empty()) ++WritesOf(fileName);
}
}  // namespace

std::uint64_t QueueFileWrites(const std::string& fileName) { return WritesOf(fileName); }

TQueue::TQueue() : Items(Step) {}

TQueue::TQueue(const std::string& fileName, bool autoSave, const std::string& failure, bool onDisk)
    : Items(1), FileName(fileName) {
  if (onDisk) KeepDiskName(true);
  try {
    DrainWriteBack();  // the file is read by name
    if (autoSave && LoadThroughHandle()) {
      AutoSave = true;
      return;
    }
    const std::string& path = DiskName();
    const bool exists = !missing_ && FileExists(path);
    std::error_code ec;
    if (exists && !fs::is_regular_file(path, ec)) throw std::runtime_error("Not a file: " + path);
    if (exists && ::access(path.c_str(), R_OK) != 0) throw std::system_error(errno, FileErrorCategory(), path);
    const std::int32_t n = exists ? ValuesInFile(path) : 0;
    const auto capacity = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n) + Step, 0x7FFFFFFF));
    if (n > 0)
      LoadInto(FileName, capacity);
    else
      Items.Grow(capacity - 1, false);
    // Last, so that a queue whose creation failed never saves.
    AutoSave = autoSave;
  } catch (const std::exception& e) {
    if (failure.empty())
      ShowErrorWithException(std::string("Error creating queue:") + CRLF + fileName, &e);
    else
      ShowError(failure);
    AutoSave = false;
  }
}

bool TQueue::LoadThroughHandle() {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (CurrentAccessLevel() == alReadOnly) return false;
  const auto open = [this](const std::string& name) {
    try {
      file_.Open(name, false, false);
      return 0;
    } catch (const std::system_error& e) {
      return e.code().value() != 0 ? e.code().value() : EIO;
    } catch (const std::exception&) {
      return EIO;
    }
  };
  // A name that opens as spelled is the name the lookup would find first: it is not looked up.
  int err = open(FileName);
  if (err == 0) {
    diskName_ = diskNameFor_ = FileName;
    KeepDiskName(true);
  } else if (err == ENOENT && DiskName() != FileName) {
    err = open(diskName_);
  }
  // Not there: an empty queue, known to have no file (the usual load would only look again).
  missing_ = err == ENOENT;
  if (err != 0) return false;
  const std::string& path = diskName_;
  const std::int64_t size = file_.LinkedSize();  // known from the opening
  // A long file may state more than it stores: the usual load reads it by its data.
  if (!file_.IsRegular() || size < 0 || size / 4 > 0x7FFFFFFF - Step ||
      (size > TRecordFile::kDenseSlack && RecordsByContent(path, 4) < size / 4)) {
    Drop(file_);
    return false;
  }
  const auto n = static_cast<std::int32_t>(size / 4);
  if (!Items.Grow(n + Step - 1, false) || Items.Capacity() < n ||
      file_.ReadRange(0, n, reinterpret_cast<std::uint8_t*>(Items.Data())) != n) {
    // The usual load reports what failed.
    Drop(file_);
    return false;
  }
  count_ = n;
  maxKnown_ = false;
  baseKnown_ = false;
  // Its first whole replacement keeps these permissions without a look at the name.
  if (file_.OwnNameMode() >= 0) KnowReplacedFileMode(path, unsigned(file_.OwnNameMode()));
  const bool complete = ApplyLog(path, true);
  Touch(0);
  Items.Modified = !complete;
  if (complete) Clean();
  return true;
}

TQueue::~TQueue() {
  try {
    folding_ = true;
    Save();
  } catch (...) {
    // A destructor must not throw; Save reports its own failures.
  }
}

void TQueue::LoadInto(const std::string& fileName, std::int32_t capacity) {
  DrainWriteBack();  // the file is read by name
  // The name is looked up once for the whole load.
  const std::string path = fileName == FileName ? DiskName() : ResolveCaseInsensitive(fileName);
  const std::int32_t n = ValuesInFile(path);
  // Take the whole file rather than cutting it at the current capacity: Count never exceeds it.
  if (n > Items.Capacity())
    capacity = std::max(capacity, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(n) + Step, 0x7FFFFFFF)));
  Items.LoadFromFile(path, capacity, n);
  count_ = std::min(n, Items.Capacity());
  maxKnown_ = false;
  const bool own = count_ == n && SameFile(path, fileName == FileName ? path : DiskName());
  if (own) baseKnown_ = false;
  const bool complete = count_ != n || ApplyLog(path, own);
  Touch(0);
  // The memory now equals the file (with its log), the condition for writing changes in place.
  if (own && complete) {
    Items.Modified = false;
    Clean();
  } else if (own) {
    Items.Modified = true;
  }
}

bool TQueue::ApplyLog(const std::string& path, bool own) {
  const bool present = TChangeLog::Exists(path);
  if (!present && !(own && logOn_)) return true;
  TChangeLog other;
  TChangeLog& log = own ? log_ : other;
  log.SetBase(count_, TChangeLog::Checksum(std::as_const(Items).Data(), std::size_t(count_) * 4));
  if (own) baseKnown_ = true;
  if (!present) return true;
  const std::vector<TChangeLog::TEntry> entries = log.Read(path, MostLogEntries(count_));
  std::size_t applied = 0;
  for (const auto& [from, to, value] : entries) {
    // Each change names the value it moves: one that does not fit ends the log here.
    const bool fits = from == 0 ? to >= 1 && to <= count_ + 1
                                : from <= count_ && std::as_const(Items).Data()[from - 1] == value && to >= 0 && to <= count_;
    if (from < 0 || !fits) break;
    MoveInPlace(from, to, value);
    NoteValue(value);
    ++applied;
  }
  // A log that does not apply whole (or was cut) is folded into the file by the next save.
  return applied == entries.size() && !log.Cut();
}

void TQueue::MoveInPlace(std::int32_t from, std::int32_t to, std::int32_t value) {
  const std::int32_t n = count_;
  if (to == 0) {
    Items.DeleteItem(from, count_);
    Items.Modified = true;
    Touch(from - 1);
    return;
  }
  if (from == 0) {
    SetCount(n + 1);
    if (count_ != n + 1) throw std::runtime_error("Cannot grow the queue " + FileName);
  }
  std::int32_t* d = Items.Data();
  const std::int32_t first = from > 0 ? from : n + 1;
  if (first < to)
    std::memmove(d + first - 1, d + first, std::size_t(to - first) * sizeof *d);
  else if (first > to)
    std::memmove(d + to, d + to - 1, std::size_t(first - to) * sizeof *d);
  d[to - 1] = value;
  Changed(std::min(first, to), std::max(first, to));
}

void TQueue::MoveValue(std::int32_t from, std::int32_t to, std::int32_t value) {
  const bool loggable = OnlyLoggedChanges();
  MoveInPlace(from, to, value);
  NoteValue(value);
  Logged(from, to, value, loggable);
}

void TQueue::EnableChangeLog() {
  logOn_ = true;
  // A queue that equals its file takes the file as the log's base now.
  if (!baseKnown_ && !Items.Modified && fileCount_ == count_ && log_.Entries() == 0) {
    log_.SetBase(count_, TChangeLog::Checksum(std::as_const(Items).Data(), std::size_t(count_) * 4));
    baseKnown_ = true;
    Clean();
  }
}

void TQueue::Logged(std::int32_t from, std::int32_t to, std::int32_t value, bool loggable) {
  if (!logOn_ || !loggable || !baseKnown_ || static_cast<std::int64_t>(changes_.size()) + log_.Entries() >= LogLimit(count_)) {
    onlyLogged_ = false;
    std::vector<TChangeLog::TEntry>().swap(changes_);
    return;
  }
  changes_.push_back({from, to, value});
  onlyLogged_ = true;
  loggedVersion_ = Items.Version();
}

bool TQueue::SaveToLog() {
  if (!logOn_ || !baseKnown_ || !OnlyLoggedChanges() || changes_.empty() ||
      log_.Entries() + static_cast<std::int64_t>(changes_.size()) > LogLimit(count_))
    return false;
  // The log finds the file's name itself, only when it opens.
  NoteFileWrite(FileName);
  if (!log_.Append(DiskName(), changes_, true)) return false;
  changes_.clear();
  dirtyFrom_ = 0x7FFFFFFF;
  dirtyTo_ = 0;
  Items.Modified = false;
  return true;
}

const std::string& TQueue::DiskName() const {
  const std::uint64_t seen = NameChangeCount(FileName);
  if (diskName_.empty() || diskNameFor_ != FileName || diskNameSeen_ != seen) {
    diskName_ = ResolveCaseInsensitive(FileName);
    diskNameFor_ = FileName;
    diskNameSeen_ = seen;
  }
  return diskName_;
}

void TQueue::KeepDiskName(bool known) const {
  if (!known) return;
  if (diskNameFor_ != FileName) diskName_ = diskNameFor_ = FileName;
  diskNameSeen_ = NameChangeCount(FileName);
}

void TQueue::FileReplaced() {
  const std::string path = DiskName();
  if (logOn_ || log_.Entries() > 0 || TChangeLog::Exists(path)) {
    try {
      log_.Remove(path);
    } catch (const std::exception&) {
      // A log left beside the new file does not match it and is ignored.
    }
  }
  baseKnown_ = logOn_;
  if (logOn_) log_.SetBase(count_, TChangeLog::Checksum(std::as_const(Items).Data(), std::size_t(count_) * 4));
}

void TQueue::Touch(std::int32_t from, std::int32_t to) {
  dirtyFrom_ = std::min(dirtyFrom_, std::max(from, 0));
  dirtyTo_ = std::max(dirtyTo_, to);
  onlyLogged_ = false;
}

void TQueue::Clean() {
  dirtyFrom_ = 0x7FFFFFFF;
  dirtyTo_ = 0;
  fileCount_ = count_;
  changes_.clear();
  onlyLogged_ = true;
  loggedVersion_ = Items.Version();
}

void TQueue::Changed(std::int32_t first, std::int32_t last) {
  Touch(first - 1, last);
  Items.Modified = true;
  maxKnown_ = false;
}

std::int32_t TQueue::IndexOf(std::int32_t value) const {
  if (!maxKnown_) {
    const std::int32_t* d = Items.Data();
    maxValue_ = count_ > 0 ? *std::max_element(d, d + count_) : std::numeric_limits<std::int32_t>::min();
    maxKnown_ = true;
  }
  if (value > maxValue_) return 0;
  return Items.IndexOf(value, count_);
}

bool TQueue::WriteInPlace(bool anySize) {
  // A few pages: written at once, so that a killed process never leaves part of them.
  constexpr std::int32_t kInPlaceValues = 4096;
  // The file is the log's base: it changes only when written whole.
  if (log_.Entries() > 0) return false;
  std::int32_t from = dirtyFrom_, to = std::min(dirtyTo_, count_);
  if (fileCount_ < 0) from = 0, to = count_;
  if (fileCount_ >= 0 && fileCount_ < count_) to = count_;
  if (from > to) from = to;
  // Too large whatever the file holds (a file changed behind the queue's back only widens it): the file
  // is not even asked.
  if (!anySize && to - from > kInPlaceValues) return false;
  try {
    // One look tells that the kept file is still there and its length. A file already holding writes of
    // this scope was checked when it took the first: asked again, a batch that stores a value per element
    // (memorizing, scheduling) makes a system call for each.
    std::int64_t size = !file_.IsOpen() ? -1 : file_.Holding() ? file_.Size() : file_.LinkedSize();
    if (size < 0) {
      Drop(file_);
      // A file the queue's opening found missing is made anew, without a look (a day's first repetition
      // makes the day's history list); one made meanwhile is opened.
      if (!missing_ || !file_.Create(DiskName())) file_.Open(DiskName(), false, true);
      missing_ = false;
      size = file_.LinkedSize();  // known from the opening
    }
    // Changed behind the queue's back: the whole queue.
    if (size != std::int64_t(fileCount_) * 4) from = 0, to = count_;
    if (!anySize && to - from > kInPlaceValues) return false;
    NoteFileWrite(FileName);
    const auto n = static_cast<std::size_t>(to - from);
    // Read through the const form: writing the file changes no value.
    const std::int32_t* values = std::as_const(Items).Data();
    if constexpr (std::endian::native == std::endian::little) {
      file_.WriteRange(from, std::int64_t(n), reinterpret_cast<const std::uint8_t*>(values + from));
    } else {
      std::vector<std::uint8_t> image(n * 4);
      for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint32_t>(values[std::size_t(from) + i]);
        for (int b = 0; b < 4; ++b) image[i * 4 + std::size_t(b)] = static_cast<std::uint8_t>(v >> (8 * b));
      }
      file_.WriteRange(from, std::int64_t(n), image.data());
    }
    if (std::max(size, std::int64_t(to) * 4) > std::int64_t(count_) * 4) file_.Resize(count_);
    Items.Modified = false;
    Clean();
    // A later log describes the file as it is now.
    if (logOn_) {
      log_.SetBase(count_, TChangeLog::Checksum(values, std::size_t(count_) * 4));
      baseKnown_ = true;
    }
    return true;
  } catch (const std::exception&) {
    Drop(file_);
    return false;
  }
}

void TQueue::Load() { LoadInto(FileName); }

void TQueue::LoadFromFile(const std::string& fileName) { LoadInto(fileName); }

void TQueue::SaveIf(bool force) {
  if (!force && !AutoSave) return;
  if (CurrentAccessLevel() == alReadOnly || FileName.empty()) return;
  if (count_ > 0) {
    // The last save of a queue with a log writes the file whole.
    const bool fold = folding_ && log_.Entries() > 0;
    if (fold) Items.Modified = true;
    if (!Items.Modified) return;
    // A long queue logs its single moves; a short one writes a small change in place and logs what
    // would move more (an entry taken from or put at its front), instead of rewriting the file per change.
    // (A kilobyte or more of a short queue moving is worth a log entry: the navigation history moves
    // its whole list each time an element is shown.)
    const std::int32_t dirty = std::min(dirtyTo_, count_) - std::min(dirtyFrom_, count_);
    const bool wide = logOn_ && dirty >= 256;
    if (!fold && (count_ >= LogThreshold || wide ? SaveToLog() || WriteInPlace(false)
                                                 : WriteInPlace(false) || SaveToLog()))
      return;
    NoteFileWrite(FileName);
    // Written whole under the name found on disk, which therefore still holds.
    const std::string disk = DiskName();
    {
      // The queue's own file: the handles of other files need not look.
      const TOwnNameChanges own;
      Items.SaveArray(disk, count_, false, true);
    }
    KeepDiskName(!Items.Modified && diskName_ == disk && diskNameFor_ == FileName);
    if (!Items.Modified) {
      // Replaced whole: the kept handle holds the old file.
      Drop(file_);
      Clean();
      FileReplaced();
    }
    return;
  }
  // Empty and unchanged since its file was found gone: nothing to write and nothing to look for (the
  // outstanding topics of a day without topics are saved at each review).
  if (!Items.Modified && fileCount_ == kNoFile) return;
  Drop(file_);
  NoteFileWrite(FileName);
  const std::string path = DiskName();
  bool gone = false;
  if (!FileExists(path)) {
    gone = !Items.Modified;
    Items.SaveArray(FileName, count_);
  } else if (DeleteQueueFile(path, FileName)) {
    // The missing file now stands for the empty queue: nothing is left to write.
    Items.Modified = false;
    KeepDiskName(path == diskName_);  // deleted under the name found: a new file takes it again
    gone = true;
  }
  if (!Items.Modified) FileReplaced();
  fileCount_ = gone ? kNoFile : -1;
}

void TQueue::Save() { SaveIf(false); }

void TQueue::SaveNow() { SaveIf(true); }

void TQueue::SaveToFile(const std::string& fileName) {
  if (fileName.empty()) {
    ShowError("Empty filename in TQueue.SaveToFile");
    return;
  }
  const std::string path = ResolveCaseInsensitive(fileName);
  // Writing a copy elsewhere must not hide unsaved changes from the queue's own file.
  const bool ownFile = !FileName.empty() && SameFile(path, ResolveCaseInsensitive(FileName));
  const bool wasModified = Items.Modified;
  NoteFileWrite(fileName);
  if (ownFile) NoteFileWrite(FileName);
  if (count_ > 0 || !FileExists(path)) {
    Items.Modified = true;
    Items.SaveArray(fileName, count_);
    if (!ownFile) Items.Modified = wasModified;
  } else if (DeleteQueueFile(path, fileName) && ownFile) {
    Items.Modified = false;
  }
  if (ownFile) {
    Drop(file_);
    if (!Items.Modified) {
      Clean();
      FileReplaced();
    }
  }
}

std::int32_t TQueue::Get(std::int32_t position) const {
  if (position < 1 || position > count_) return 0;
  return Items.Data()[position - 1];
}

void TQueue::Put(std::int32_t position, std::int32_t value) {
  if (position > count_) SetCount(position);
  Items.SetItem(position, value);
  Touch(position - 1, position);
  NoteValue(value);
}

void TQueue::PutAndStore(std::int32_t position, std::int32_t value) {
  const bool inPlace = (!Items.Modified || storesHeld_) && position >= 1 && position <= count_ &&
                       !FileName.empty() && CurrentAccessLevel() != alReadOnly;
  Put(position, value);
  if (!inPlace) return;  // the next save writes the whole file
  if (holdStores_) {
    storesHeld_ = true;
    return;
  }
  WriteInPlace(false);
}

void TQueue::HoldStores(bool hold) {
  holdStores_ = hold;
  if (hold || !storesHeld_) return;
  storesHeld_ = false;
  // Nothing else changed since the file was written: the held values alone differ.
  if (Items.Modified) WriteInPlace(false);
}

void TQueue::SetCount(std::int32_t n) {
  if (n < 0) n = 0;
  if (n > Items.Capacity()) {
    // One growth to the capacity the steps of 10000 would reach.
    const std::int64_t steps = (static_cast<std::int64_t>(n) - Items.Capacity() + Step - 1) / Step;
    const std::int64_t by = std::min<std::int64_t>(steps * Step, 0x7FFFFFFF - Items.Capacity());
    Items.Grow(static_cast<std::int32_t>(by), true);
  }
  const std::int32_t before = count_;
  count_ = std::min(n, Items.Capacity());
  Items.Modified = true;
  Touch(std::min(before, count_));
  // Places beyond the old end keep what the block held there.
  if (count_ > before) maxKnown_ = false;
}

std::int32_t TQueue::PopFirst() {
  if (count_ == 0) return 0;
  const std::int32_t value = std::as_const(Items).Data()[0];
  const bool loggable = OnlyLoggedChanges();
  Items.DeleteItem(1, count_);
  Touch(0);
  Logged(1, 0, value, loggable);
  Save();
  return value;
}

std::int32_t TQueue::PopLast() {
  if (count_ == 0) return 0;
  const bool loggable = OnlyLoggedChanges();
  const std::int32_t position = count_;
  const std::int32_t value = Items.Data()[count_ - 1];
  Items.DeleteItem(count_, count_);
  Touch(count_);
  Logged(position, 0, value, loggable);
  return value;
}

bool TQueue::Append(std::int32_t value) {
  if (count_ >= Items.Capacity() && !Items.Grow(Step, false)) return false;
  const bool loggable = OnlyLoggedChanges();
  Touch(count_, count_ + 1);
  Items.Data()[count_++] = value;
  Items.Modified = true;
  NoteValue(value);
  Logged(0, count_, value, loggable);
  return true;
}

void TQueue::Add(std::int32_t value, bool allowDuplicates) {
  if (!allowDuplicates && Contains(value)) return;
  if (Append(value)) Save();
}

bool TQueue::RemoveQuietly(std::int32_t value) {
  const std::int32_t position = IndexOf(value);
  if (position == 0) return false;
  const bool loggable = OnlyLoggedChanges();
  Items.DeleteItem(position, count_);
  Touch(position - 1);
  Logged(position, 0, value, loggable);
  return true;
}

void TQueue::InsertAt(std::int32_t position, std::int32_t value) {
  const bool loggable = OnlyLoggedChanges();
  const std::int32_t before = count_;
  Items.InsertBlock(position, 1, count_);
  if (count_ == before) return;  // the block could not grow
  const std::int32_t at = std::clamp(position, 1, count_);
  Items.Data()[at - 1] = value;
  Touch(at - 1);
  NoteValue(value);
  Logged(0, at, value, loggable);
}

void TQueue::AddFirst(std::int32_t value, bool allowDuplicates) {
  // One write for the whole move: removing the earlier occurrence does not save by itself.
  if (!allowDuplicates) RemoveQuietly(value);
  InsertAt(1, value);
  Save();
}

void TQueue::AddQueue(const TQueue& other, bool allowDuplicates) {
  // A queue without a change log takes another's values in one growth and one copy.
  if (allowDuplicates && &other != this && !logOn_) {
    const std::int32_t n = other.count_, from = count_;
    if (n == 0) return;
    SetCount(count_ + n);
    if (count_ == from + n) {
      std::memcpy(Items.Data() + from, other.Items.Data(), std::size_t(n) * sizeof(std::int32_t));
      Changed(from + 1, count_);
      Save();
      return;
    }
    count_ = from;  // the block could not grow: one value at a time, as far as it goes
  }
  // Copy first: the other queue may be this one.
  const std::vector<std::int32_t> values(other.Items.Data(), other.Items.Data() + other.count_);
  bool changed = false;
  if (allowDuplicates) {
    for (std::int32_t v : values) changed |= Append(v);
  } else {
    // A set of the values present keeps this linear; the order is that of adding one by one.
    TValueTable present(static_cast<std::size_t>(count_) + values.size());
    const std::int32_t* d = std::as_const(Items).Data();
    for (std::int32_t i = 0; i < count_; ++i) {
      if (i + kAhead < count_) present.Prefetch(d[i + kAhead]);
      present.Insert(d[i]);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i + kAhead < values.size()) present.Prefetch(values[i + kAhead]);
      if (present.Insert(values[i])) changed |= Append(values[i]);
    }
  }
  // The file ends the same as after saving per entry, written once.
  if (changed) Save();
}

bool TQueue::Remove(std::int32_t value) {
  if (!RemoveQuietly(value)) return false;
  Save();
  return true;
}

void TQueue::RemoveQueue(const TQueue& other) {
  // Removing the first occurrence once per entry of the other queue removes, for each value, its
  // first k occurrences (k = how often the other queue holds it): one pass does the same.
  if (other.count_ == 0 || count_ == 0) return;
  TValueTable toRemove(static_cast<std::size_t>(other.count_));
  const std::int32_t* o = other.Items.Data();
  for (std::int32_t i = 0; i < other.count_; ++i) {
    if (i + kAhead < other.count_) toRemove.Prefetch(o[i + kAhead]);
    ++toRemove[o[i]];
  }
  std::int32_t* d = Items.Data();
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count_; ++i) {
    if (i + kAhead < count_) toRemove.Prefetch(d[i + kAhead]);
    std::int32_t* left = toRemove.Find(d[i]);
    if (left && *left > 0) {
      --*left;
      continue;
    }
    d[kept++] = d[i];
  }
  if (kept == count_) return;
  std::fill(d + kept, d + count_, 0);
  count_ = kept;
  Items.Modified = true;
  Touch(0);
  Save();
}

void TQueue::DeleteAt(std::int32_t position) {
  if (position <= 0) return;
  if (position > count_) {
    ShowError("Removing from beyond the queue's end at position #" + std::to_string(position));
    return;
  }
  Items.DeleteItem(position, count_);
  Touch(position - 1);
  Save();
}

void TQueue::MoveTo(std::int32_t value, std::int32_t position) {
  RemoveQuietly(value);
  if (position > count_) {
    if (!Append(value)) return;
  } else {
    InsertAt(position, value);
  }
  Save();
}

void TQueue::Clear(bool zeroBlock) {
  count_ = 0;
  if (zeroBlock) Items.Reset();
  Touch(0);
  maxKnown_ = false;
}

void TQueue::ZeroItems() {
  Items.Reset();
  // The entries changed, so a later save must write them.
  if (count_ > 0) Items.Modified = true;
  Touch(0);
  maxKnown_ = false;
}

void TQueue::RemoveZeros() {
  if (count_ == 0) return;
  std::int32_t* d = Items.Data();
  std::int32_t* end = std::remove(d, d + count_, 0);
  const auto kept = static_cast<std::int32_t>(end - d);
  if (kept == count_) return;
  std::fill(d + kept, d + count_, 0);
  count_ = kept;
  Items.Modified = true;
  Touch(0);
}

void TQueue::Reverse() {
  if (count_ < 2) return;
  std::reverse(Items.Data(), Items.Data() + count_);
  Items.Modified = true;
  Touch(0);
}

void TQueue::Shuffle() {
  if (count_ < 2) return;
  ShowHourglass();
  std::int32_t* d = Items.Data();
  for (std::int32_t p = 0; p < count_; ++p) {
    const std::int32_t q = Random(count_);
    if (q != p) std::swap(d[p], d[q]);
  }
  Items.Modified = true;
  Touch(0);
  ShowArrow();
}

void TQueue::SortQueue(TQueue& keys) {
  if (keys.count_ != count_) {
    ShowError(std::string("Size mismatch at TQueue.SortQueue") + CRLF + "Queue size: " + std::to_string(count_) +
              CRLF + "Ordinal queue size: " + std::to_string(keys.count_));
    return;
  }
  HeapSortArrays(Items.Data(), keys.Items.Data(), count_);
  if (count_ > 0) {
    Items.Modified = true;
    keys.Items.Modified = true;
    Touch(0);
    keys.Touch(0);
  }
}

void TQueue::SortByPriority() {
  ShowHourglass();
  TQueue keys;
  keys.SetCount(count_);
  ICollectionServices& collection = CollectionServices();
  const std::int32_t* d = std::as_const(Items).Data();
  std::int32_t* k = keys.Items.Data();
  for (std::int32_t i = 0; i < count_; ++i) k[i] = collection.PriorityPosition(d[i]);
  SortQueue(keys);
}
