#include "foundation/record_file.h"
#include "foundation/read_bounds.h"
#include "foundation/record_calls.h"
#include "platform/file_calls.h"
#include "platform/name_changes.h"
#include "platform/memory_status.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "foundation/messages.h"
#include "platform/paths.h"
#include "foundation/write_points.h"

// Drains the held pages of the files of a lower rank (see TRecordFile::SetDrainRank).
void DrainHeldBelow(int rank);

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw std::system_error(err, FileErrorCategory(), what + " " + path);
}

// The files written since the last flush: open ones by object, closed ones by a descriptor of their own
// that the flush closes. Everything runs on the GUI thread.
struct TFlushList {
  std::vector<TRecordFile*> open;
  std::vector<std::pair<int, std::string>> closed;
  std::vector<int> foreign;  // descriptors their owners keep open
  std::chrono::steady_clock::time_point last{};
  std::uint64_t flushes = 0;
};

// The key of a closed file's waiting descriptor: one per file, since a sync through any descriptor of
// a file writes all of its data.
std::string InodeKey(std::uint64_t device, std::uint64_t inode) {
  return "#inode " + std::to_string(device) + ":" + std::to_string(inode);
}

// Never destroyed: files kept in other static objects close (and hand over their descriptors) at exit.
TFlushList& Waiting() {
  static TFlushList& list = *new TFlushList;
  return list;
}

void Forget(TRecordFile* file) {
  auto& open = Waiting().open;
  open.erase(std::remove(open.begin(), open.end(), file), open.end());
}

// The write-back scopes' state: the files holding pages, in the order they first held one.
constexpr std::int64_t kPage = 4096;
constexpr std::size_t kHeldPageLimit = 8192;  // 32 MB held, then drained
constexpr std::size_t kDrainChunk = 256;      // pages per write when draining

constexpr std::size_t kSlabPages = 256;     // pages taken from the system at a time

struct TWriteBackState {
  int depth = 0;
  std::vector<TRecordFile*> files;
  std::size_t pages = 0;
  // The pages' memory, in slabs of many pages: a bulk write holds and drains thousands of pages again
  // and again, and an allocation for each costs more than the copy. Pages written out wait in spare
  // for the next ones; the slabs go when no scope is open and no file holds a page.
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs;
  std::vector<std::uint8_t*> spare;
  // Pages put together for one write when their memory lies apart: kDrainChunk pages, made once and
  // never filled beforehand (a pass that ends its scope every few thousand records filled a megabyte
  // with zeros each time).
  std::unique_ptr<std::uint8_t[]> run;
};

TWriteBackState& Held() {
  static TWriteBackState& state = *new TWriteBackState;
  return state;
}

// Taken from the low end up: pages held one after another lie one after another and drain in one piece.
void SpareSlab(std::uint8_t* slab) {
  for (std::size_t i = kSlabPages; i-- > 0;) Held().spare.push_back(slab + i * std::size_t(kPage));
}

// A page's room (kPage bytes, contents left from before).
std::uint8_t* TakePage() {
  auto& state = Held();
  if (state.spare.empty()) {
    state.slabs.emplace_back(new std::uint8_t[kSlabPages * std::size_t(kPage)]);
    SpareSlab(state.slabs.back().get());
  }
  std::uint8_t* page = state.spare.back();
  state.spare.pop_back();
  return page;
}

void GiveBackPage(std::uint8_t* page) { Held().spare.push_back(page); }

void ReleasePagesWhenUnused() {
  TWriteBackState& state = Held();
  if (state.depth > 0 || !state.files.empty()) return;
  std::vector<std::uint8_t*>().swap(state.spare);
  std::vector<std::unique_ptr<std::uint8_t[]>>().swap(state.slabs);
}

// The bulk read scopes' state: the files with a view mapped.
struct TBulkReadState {
  int depth = 0;
  std::uint64_t pass = 0;
  std::vector<const TRecordFile*> viewed;
};

TBulkReadState& BulkRead() {
  static TBulkReadState& state = *new TBulkReadState;
  return state;
}

// The open handles of each file (device, inode), so that a write through one makes the others forget
// the records they keep.
using TFileId = std::pair<std::uint64_t, std::uint64_t>;
std::map<TFileId, std::vector<const TRecordFile*>>& OpenHandles() {
  static auto& handles = *new std::map<TFileId, std::vector<const TRecordFile*>>;
  return handles;
}

// The handles of files made by Create whose identity was not asked yet, each under numbers of its own (a
// device no file system has): no other handle can be on such a file, since every opening asks theirs
// first. The day's new history list of a review is made so without a look.
std::vector<TRecordFile*>& Unidentified() {
  static auto& handles = *new std::vector<TRecordFile*>;
  return handles;
}
constexpr std::uint64_t kNoDevice = ~std::uint64_t(0);
std::uint64_t madeFiles = 0;

}  // namespace

std::size_t TRecordFile::THeldPages::Home(std::int64_t page) const {
  return std::size_t((std::uint64_t(page) * 0x9E3779B97F4A7C15ull) >> 20) & (pages_.size() - 1);
}

std::uint8_t* TRecordFile::THeldPages::Find(std::int64_t page) const {
  if (count_ == 0) return nullptr;
  for (std::size_t i = Home(page);; i = (i + 1) & (pages_.size() - 1)) {
    if (pages_[i] == page) return bytes_[i];
    if (pages_[i] < 0) return nullptr;
  }
}

std::uint8_t*& TRecordFile::THeldPages::Entry(std::int64_t page) {
  // At most half full, so that a search meets a free entry soon.
  if (2 * (count_ + 1) > pages_.size()) {
    std::vector<std::int64_t> pages(std::max<std::size_t>(64, 2 * pages_.size()), -1);
    std::vector<std::uint8_t*> bytes(pages.size(), nullptr);
    pages.swap(pages_);
    bytes.swap(bytes_);
    for (std::size_t k = 0; k < pages.size(); ++k)
      if (pages[k] >= 0) {
        std::size_t i = Home(pages[k]);
        while (pages_[i] >= 0) i = (i + 1) & (pages_.size() - 1);
        pages_[i] = pages[k];
        bytes_[i] = bytes[k];
      }
  }
  std::size_t i = Home(page);
  while (pages_[i] >= 0 && pages_[i] != page) i = (i + 1) & (pages_.size() - 1);
  if (pages_[i] < 0) {
    pages_[i] = page;
    bytes_[i] = nullptr;
    ++count_;
  }
  return bytes_[i];
}

std::vector<std::pair<std::int64_t, std::uint8_t*>> TRecordFile::THeldPages::Sorted() const {
  std::vector<std::pair<std::int64_t, std::uint8_t*>> sorted;
  sorted.reserve(count_);
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] >= 0) sorted.emplace_back(pages_[i], bytes_[i]);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void TRecordFile::THeldPages::clear() {
  std::vector<std::int64_t>().swap(pages_);
  std::vector<std::uint8_t*>().swap(bytes_);
  count_ = 0;
}

TRecordFile::~TRecordFile() {
  if (fd_ < 0) return;
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; the descriptor is gone either way.
  }
}

void TRecordFile::Open(const std::string& path, bool readOnly, bool create) {
  if (fd_ >= 0) Close();
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create && !readOnly) flags |= O_CREAT;
  bool link = false;
  struct stat st {};
  int fd = FileOpenOwnName(path, flags, link, 0666, &st);
  if (fd < 0) Fail("Cannot open", path, errno);
  if (!readOnly && !link && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    // Written in place, a file with other names too (hard links) would change under them: this name
    // gets a copy of its own first. The file layer does so in the collection's places; a record file
    // elsewhere gets one too.
    const int own = FileOpenOwnCopy(path, fd, flags & ~O_CREAT, &st);
    const int err = errno;
    ::close(fd);
    if (own < 0) Fail("Cannot copy", path, err);
    fd = own;
  }
  try {
    // A file made without a look may be this one. Each leaves the list as it is asked.
    while (!Unidentified().empty()) Unidentified().back()->Identify();
  } catch (...) {
    ::close(fd);
    throw;
  }
  Take(fd, path, readOnly, readOnly ? ReadableBytes(st) : std::int64_t(st.st_size));
  regular_ = S_ISREG(st.st_mode);
  ownNameMode_ = regular_ && !link ? int(st.st_mode & 07777) : -1;
  identified_ = true;
  Join(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

bool TRecordFile::Create(const std::string& path) {
  if (fd_ >= 0) Close();
  bool link = false;
  const int fd = FileOpenOwnName(path, O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, link);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) Fail("Cannot create", path, errno);
  Take(fd, path, false, 0);
  regular_ = true;
  ownNameMode_ = -1;  // not asked
  identified_ = false;
  Join(kNoDevice, ++madeFiles);
  Unidentified().push_back(this);
  return true;
}

void TRecordFile::Take(int fd, const std::string& path, bool readOnly, std::int64_t size) {
  fd_ = fd;
  readOnly_ = readOnly;
  path_ = path;
  ForgetKept();
  ForgetWhole();
  count_ = size / std::int64_t(recordSize_);
  diskSize_ = size;
  linkSeen_ = NameChangeCount(path);
  linkKnown_ = true;
}

void TRecordFile::Join(std::uint64_t device, std::uint64_t inode) {
  device_ = device;
  inode_ = inode;
  siblings_ = &OpenHandles()[{device_, inode_}];
  // Another handle's writes waiting in its copy would be missed by this one's reads.
  for (const TRecordFile* f : *siblings_) const_cast<TRecordFile*>(f)->WriteWaiting();
  siblings_->push_back(this);
  SizedEverywhere(diskSize_);
}

void TRecordFile::Identify() {
  struct stat st {};
  if (FileStat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  // Alone under its own numbers until now: no other handle could reach the file.
  OpenHandles().erase({device_, inode_});
  auto& made = Unidentified();
  made.erase(std::find(made.begin(), made.end(), this));
  identified_ = true;
  device_ = std::uint64_t(st.st_dev);
  inode_ = std::uint64_t(st.st_ino);
  siblings_ = &OpenHandles()[{device_, inode_}];
  siblings_->push_back(this);
}

void TRecordFile::Close() {
  if (fd_ < 0) return;
  std::exception_ptr unwritten;
  try {
    WriteDeferred();
  } catch (...) {
    unwritten = std::current_exception();
  }
  point_.reset();
  siblings_->erase(std::find(siblings_->begin(), siblings_->end(), this));
  if (siblings_->empty()) OpenHandles().erase({device_, inode_});
  siblings_ = nullptr;
  if (!identified_) {
    auto& made = Unidentified();
    made.erase(std::find(made.begin(), made.end(), this));
  }
  ForgetKept();
  ForgetWhole();
  DropView();
  if (!held_.empty()) {
    try {
      Drain();
    } catch (...) {
      // The pages are dropped with the handle; the caller hears of the failure after the handle is closed
      // as any other, off the grouped flush's list.
      DropHeld();
      if (!unwritten) unwritten = std::current_exception();
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (unflushed_) {
    // The next grouped flush syncs the file through its own descriptor.
    unflushed_ = false;
    Forget(this);
    // A file closed and opened again between two flushes keeps one waiting descriptor, not one per close.
    // The file is the one the handle opened: its device and inode need no look. A file made without a
    // look waits under no key (at worst one descriptor more for its file).
    const std::string key = identified_ ? InodeKey(device_, inode_) : std::string();
    auto& closed = Waiting().closed;
    const bool waiting = !key.empty() && std::any_of(closed.begin(), closed.end(),
                                                     [&](const auto& entry) { return entry.second == key; });
    if (!waiting) {
      const int kept = ::dup(fd);
      if (kept >= 0) closed.emplace_back(kept, key);
      else FileSync(fd);
    }
  }
  if (FileClose(fd) != 0 && !unwritten) Fail("Cannot close", path_, errno);
  if (unwritten) std::rethrow_exception(unwritten);
}

void TRecordFile::Written() {
  if (unflushed_) return;
  unflushed_ = true;
  Waiting().open.push_back(this);
}

void TRecordFile::Sync() {
  WriteWaiting();
  Drain();
  if (!unflushed_ || fd_ < 0) return;
  if (FileSync(fd_) != 0) Fail("Cannot flush", path_, errno);
  unflushed_ = false;
  Forget(this);
}

namespace {
std::uint64_t recordCalls = 0;
}  // namespace

std::uint64_t RecordCallCount() { return recordCalls; }

std::size_t TRecordFile::ReadAt(std::int64_t offset, void* out, std::size_t count) const {
  if (fd_ < 0 || offset < 0) return 0;
  if (keepWhole_ && ReadWhole(offset, out, count)) return count;
  if (!held_.empty()) return ReadHeld(offset, out, count);
  return ReadDisk(offset, out, count);
}

std::size_t TRecordFile::ReadDisk(std::int64_t offset, void* out, std::size_t count) const {
  if (BulkRead().depth > 0 && ReadViewed(offset, out, count)) return count;
  int error = 0;
  const std::size_t done = FileReadAt(fd_, out, count, off_t(offset), error);
  if (error != 0) Fail("Cannot read", path_, error);
  return done;
}

void TRecordFile::WriteAt(std::int64_t offset, const void* data, std::size_t count) {
  ++recordCalls;
  if (fd_ < 0) Fail("Cannot write to a closed file", path_, EBADF);
  if (readOnly_) Fail("Cannot write to a read-only file", path_, EACCES);
  if (offset < 0) Fail("Cannot write before the start of", path_, EINVAL);
  // Every handle of the file forgets what it keeps of these bytes first: what a failed write left is not known.
  ForgetKeptEverywhere(offset, std::int64_t(count));
  if (!deferring_ || !Defer(offset, data, count)) {
    // What waits goes first: a write never overtakes an earlier one.
    WriteWaiting();
    try {
      if (Held().depth > 0) Hold(offset, data, count);
      else WriteThrough(offset, data, count);
    } catch (...) {
      ForgetWhole();
      throw;
    }
    KeepWritten(offset, data, count);
  }
  // The last whole record written is the one kept.
  const auto size = std::int64_t(recordSize_);
  const std::int64_t last = (offset + std::int64_t(count)) / size - 1;
  if (last >= 0 && last * size >= offset) Keep(last, static_cast<const std::uint8_t*>(data) + (last * size - offset));
}

void TRecordFile::Keep(std::int64_t index, const std::uint8_t* bytes) const {
  // The other record kept is the one used last but one.
  if (kept_[0].index != index) std::swap(kept_[0], kept_[1]);
  kept_[0].bytes.assign(bytes, bytes + recordSize_);
  kept_[0].index = index;
  if (kept_[1].index == index) kept_[1].index = -1;
}

void TRecordFile::SetKeepWhole(bool keep) {
  keepWhole_ = keep;
  if (!keep) ForgetWhole();
}

void TRecordFile::LoadWhole() const {
  if (wholeKept_) return;
  // Every record the handle counts, in one read (what is held included).
  std::vector<std::uint8_t> bytes(std::size_t(count_) * recordSize_);
  bytes.resize(held_.empty() ? ReadDisk(0, bytes.data(), bytes.size()) : ReadHeld(0, bytes.data(), bytes.size()));
  whole_.swap(bytes);
  wholeKept_ = true;
}

bool TRecordFile::ReadWhole(std::int64_t offset, void* out, std::size_t count) const {
  LoadWhole();
  if (offset + std::int64_t(count) > std::int64_t(whole_.size())) return false;
  std::memcpy(out, whole_.data() + offset, count);
  return true;
}

void TRecordFile::KeepWritten(std::int64_t offset, const void* data, std::size_t count) {
  if (!wholeKept_) return;
  // Past the end of the copy lie bytes it never saw.
  if (offset > std::int64_t(whole_.size())) return ForgetWhole();
  if (std::size_t(offset) + count > whole_.size()) whole_.resize(std::size_t(offset) + count);
  std::memcpy(whole_.data() + offset, data, count);
}

bool TRecordFile::Defer(std::int64_t offset, const void* data, std::size_t count) {
  if (Held().depth > 0 || !siblings_ || siblings_->size() != 1) return false;
  LoadWhole();
  if (offset > std::int64_t(whole_.size())) return false;
  KeepWritten(offset, data, count);
  deferred_.emplace_back(offset, offset + std::int64_t(count));
  const std::int64_t records = (offset + std::int64_t(count)) / std::int64_t(recordSize_);
  if (records > count_) count_ = records;
  return true;
}

void TRecordFile::WriteDeferred() {
  deferring_ = false;
  WriteWaiting();
}

void TRecordFile::WriteWaiting() {
  if (deferred_.empty()) return;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  runs.swap(deferred_);
  std::sort(runs.begin(), runs.end());
  // Runs that touch, or start on the page the one before ends on, make one write: the bytes between
  // them are the file's own, as the copy holds them.
  std::size_t last = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    auto& run = runs[last];
    if (runs[i].first <= run.second || runs[i].first / kPage == (run.second - 1) / kPage)
      run.second = std::max(run.second, runs[i].second);
    else
      runs[++last] = runs[i];
  }
  runs.resize(last + 1);
  for (const auto& [from, to] : runs) {
    try {
      ForgetKeptEverywhere(from, to - from);
      WriteThrough(from, whole_.data() + from, std::size_t(to - from));
    } catch (...) {
      // The runs not written are lost with the copy: the handle counts what the file holds.
      ForgetWhole();
      ForgetKept();
      count_ = diskSize_ / std::int64_t(recordSize_);
      throw;
    }
  }
}

void TRecordFile::ForgetKeptEverywhere(std::int64_t offset, std::int64_t count) const {
  if (!siblings_) return;
  // A whole copy follows only its own handle's writes.
  for (const TRecordFile* f : *siblings_)
    if (f != this) f->ForgetWhole();
  // Each handle counts its records in its own size.
  for (const TRecordFile* f : *siblings_) {
    ++f->changes_;
    for (TKept& k : f->kept_) {
      const auto size = std::int64_t(f->recordSize_);
      if (k.index >= 0 && k.index * size < offset + count && offset < (k.index + 1) * size) k.index = -1;
    }
  }
}

void TRecordFile::WriteThrough(std::int64_t offset, const void* data, std::size_t count) {
  if (point_ && offset < point_->size) KeepBefore(offset, count);
  // The file's length before the write, when the handle's count of it can be trusted.
  const std::int64_t before = linkKnown_ ? diskSize_ : -1;
  if (!FileWriteAll(fd_, data, count, off_t(offset))) {
    const int error = errno;
    // A refused write past the end (a full disk) may have stored part of it: nothing of it stays beyond
    // the old end (a file of bytes holds records too: a registry's members), and no part of a record
    // stays behind. Cutting needs no room, and belongs to the refusal: the closed gate lets it pass.
    struct stat st {};
    if (offset + std::int64_t(count) > diskSize_ && FileStat(fd_, &st) == 0) {
      std::int64_t whole = before >= 0 && before < std::int64_t(st.st_size) ? before : std::int64_t(st.st_size);
      whole = whole / std::int64_t(recordSize_) * std::int64_t(recordSize_);
      if (whole < std::int64_t(st.st_size)) {
        const TWriteGateBypass cutting;
        TBulkReadScope::Shrunk(device_, inode_, whole);
        ForgetKeptEverywhere(whole, std::numeric_limits<std::int64_t>::max());
        if (FileResize(fd_, off_t(whole)) == 0) {
          diskSize_ = std::min(diskSize_, whole);
          count_ = std::min(count_, whole / std::int64_t(recordSize_));
        }
      }
    }
    // What part of a refused write stored is not known: the next look at the length asks the system.
    SizeUnknownEverywhere();
    Fail("Cannot write", path_, error);
  }
  Written();
  GrownEverywhere(offset + std::int64_t(count));
  const std::int64_t end = (offset + std::int64_t(count)) / std::int64_t(recordSize_);
  if (end > count_) count_ = end;
}

void TRecordFile::DropHeld() {
  auto& files = Held().files;
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
  Held().pages -= held_.size();
  for (const auto& [page, bytes] : held_.Sorted()) GiveBackPage(bytes);
  held_.clear();
  ForgetLastPage();
  ForgetWhole();
  ReleasePagesWhenUnused();
}

void TRecordFile::KeepPoint() {
  if (fd_ < 0) return;
  WriteWaiting();
  struct stat st {};
  if (FileStat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  if (!point_) point_ = std::make_unique<TPoint>();
  point_->size = std::int64_t(st.st_size);
  point_->before.clear();
}

void TRecordFile::KeepBefore(std::int64_t offset, std::size_t count) {
  const std::int64_t end = std::min(offset + std::int64_t(count), point_->size);
  for (std::int64_t page = offset / kPage; page * kPage < end; ++page) {
    auto [it, added] = point_->before.try_emplace(page);
    if (!added) continue;
    // Each page's bytes at the point, read once before its first write after it.
    std::vector<std::uint8_t>& bytes = it->second;
    bytes.resize(std::size_t(std::min(kPage, point_->size - page * kPage)));
    try {
      bytes.resize(ReadDisk(page * kPage, bytes.data(), bytes.size()));
    } catch (...) {
      point_->before.erase(it);
      throw;
    }
  }
}

bool TRecordFile::RestorePoint() {
  if (!point_ || fd_ < 0) return false;
  // Putting back what followed a refused write belongs to the refusal: the closed gate lets it pass.
  const TWriteGateBypass restoring;
  bool changed = !held_.empty() || !point_->before.empty() || !deferred_.empty();
  deferred_.clear();
  if (!held_.empty()) DropHeld();
  ForgetKeptEverywhere(0, std::numeric_limits<std::int64_t>::max());
  ForgetWhole();
  int failed = 0;
  for (const auto& [page, bytes] : point_->before)
    if (!bytes.empty() && !FileWriteAll(fd_, bytes.data(), bytes.size(), off_t(page * kPage))) failed = errno;
  point_->before.clear();
  struct stat st {};
  if (FileStat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  if (std::int64_t(st.st_size) > point_->size) {
    changed = true;
    TBulkReadScope::Shrunk(device_, inode_, point_->size);
    if (FileResize(fd_, off_t(point_->size)) != 0) failed = errno;
    else st.st_size = off_t(point_->size);
  }
  if (changed) Written();
  SizedEverywhere(std::int64_t(st.st_size));
  if (failed != 0) SizeUnknownEverywhere();
  count_ = diskSize_ / std::int64_t(recordSize_);
  if (failed != 0) Fail("Cannot put back", path_, failed);
  return changed;
}

// Serves a read inside what the file holds from the view, mapping (again) when the file has grown past
// it; false sends the read to the file.
bool TRecordFile::ReadViewed(std::int64_t offset, void* out, std::size_t count) const {
  const std::uint8_t* bytes = Viewed(offset, count);
  if (!bytes) return false;
  std::memcpy(out, bytes, count);
  return true;
}

const std::uint8_t* TRecordFile::Viewed(std::int64_t offset, std::size_t count) const {
  const std::int64_t end = offset + std::int64_t(count);
  if (end > diskSize_ || count == 0) return nullptr;
  // The view shows the file: writes still waiting to be sent would be missed.
  SubmitGatheredWrites();
  if (!view_ || std::size_t(end) > viewSize_) {
    DropView();
    // The length is asked again: a handle elsewhere in the program may have added to the file.
    struct stat st {};
    if (FileStat(fd_, &st) != 0) return nullptr;
    diskSize_ = std::int64_t(st.st_size);
    if (end > diskSize_) return nullptr;
    // Room for the file to grow before the next mapping; pages past its end are never touched.
    const std::size_t size = std::size_t(diskSize_) + std::size_t(diskSize_) / 4 + (1 << 20);
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    view_ = static_cast<const std::uint8_t*>(p);
    viewSize_ = size;
    BulkRead().viewed.push_back(this);
  }
  return view_ + offset;
}

const std::uint8_t* TRecordFile::ViewAt(std::int64_t offset, std::size_t count) const {
  ++recordCalls;
  if (fd_ < 0 || offset < 0 || keepWhole_ || !held_.empty() || BulkRead().depth == 0) return nullptr;
  return Viewed(offset, count);
}

void TRecordFile::DropView() const {
  if (!view_) return;
  ::munmap(const_cast<std::uint8_t*>(view_), viewSize_);
  view_ = nullptr;
  viewSize_ = 0;
  auto& viewed = BulkRead().viewed;
  viewed.erase(std::remove(viewed.begin(), viewed.end(), this), viewed.end());
}

// Held pages: each page written in the scope is read from the file once, then changed in memory.
void TRecordFile::Hold(std::int64_t offset, const void* data, std::size_t count) {
  TWriteBackState& state = Held();
  if (held_.empty()) {
    heldSize_ = Size();
    state.files.push_back(this);
  }
  const auto* from = static_cast<const std::uint8_t*>(data);
  const std::int64_t end = offset + std::int64_t(count);
  for (std::int64_t at = offset; at < end;) {
    const std::int64_t page = at / kPage;
    const std::int64_t in = at - page * kPage;
    const std::int64_t n = std::min(kPage - in, end - at);
    if (page != lastPage_) {
      std::uint8_t* bytes = held_.Find(page);
      if (!bytes) {
        bytes = TakePage();
        held_.Entry(page) = bytes;
        ++state.pages;
        // A page written whole needs nothing of the file; past the file's end it reads as zeros.
        if (n < kPage) {
          std::size_t got = 0;
          try {
            if (page * kPage < heldSize_) got = ReadDisk(page * kPage, bytes, std::size_t(kPage));
          } catch (...) {
            std::fill(bytes, bytes + kPage, std::uint8_t(0));
            throw;
          }
          std::fill(bytes + got, bytes + kPage, std::uint8_t(0));
        }
      }
      lastPage_ = page;
      lastBytes_ = bytes;
    }
    std::copy(from, from + n, lastBytes_ + in);
    from += n;
    at += n;
  }
  if (end > heldSize_) heldSize_ = end;
  const std::int64_t records = end / std::int64_t(recordSize_);
  if (records > count_) count_ = records;
  // Over the limit: the files drained first go out; the late ones wait for their point.
  if (state.pages > kHeldPageLimit) ::DrainHeldBelow(1);
}

std::size_t TRecordFile::ReadHeld(std::int64_t offset, void* out, std::size_t count) const {
  if (offset >= heldSize_) return 0;
  count = std::size_t(std::min<std::int64_t>(std::int64_t(count), heldSize_ - offset));
  auto* to = static_cast<std::uint8_t*>(out);
  const std::int64_t end = offset + std::int64_t(count);
  for (std::int64_t at = offset; at < end;) {
    const std::int64_t page = at / kPage;
    const std::uint8_t* bytes = page == lastPage_ ? lastBytes_ : nullptr;
    if (!bytes) {
      if (std::uint8_t* found = held_.Find(page)) {
        lastPage_ = page;
        lastBytes_ = found;
        bytes = found;
      }
    }
    if (bytes) {
      const std::int64_t in = at - page * kPage;
      const std::int64_t n = std::min(kPage - in, end - at);
      std::copy(bytes + in, bytes + in + n, to + (at - offset));
      at += n;
      continue;
    }
    // Up to the next held page from the file; past the file's end (before a held page) reads as zeros.
    std::int64_t next = page + 1;
    while (next * kPage < end && !held_.Find(next)) ++next;
    const std::int64_t stop = std::min(end, next * kPage);
    const std::size_t want = std::size_t(stop - at);
    const std::size_t got = ReadDisk(at, to + (at - offset), want);
    std::fill(to + (at - offset) + got, to + (at - offset) + want, std::uint8_t(0));
    at = stop;
  }
  return count;
}

void TRecordFile::Drain() {
  if (held_.empty()) return;
  if (drainRank_ > 0) ::DrainHeldBelow(drainRank_);
  DrainOwn();
}

void TRecordFile::DrainOwn() {
  TWriteBackState& state = Held();
  if (held_.empty()) {
    // Nothing to write: the file leaves the list, or a drain of every file would come back to it forever.
    state.files.erase(std::remove(state.files.begin(), state.files.end(), this), state.files.end());
    return;
  }
  const std::vector<std::pair<std::int64_t, std::uint8_t*>> pages = held_.Sorted();
  // Contiguous pages go out in one write, never past the file's length.
  std::size_t first = 0;
  try {
    while (first < pages.size()) {
      std::size_t last = first + 1;
      bool together = true;  // the pages' memory in one piece too: written from where it lies
      while (last < pages.size() && pages[last].first == pages[last - 1].first + 1 && last - first < kDrainChunk) {
        together = together && pages[last].second == pages[last - 1].second + kPage;
        ++last;
      }
      const std::uint8_t* data = pages[first].second;
      if (!together) {
        if (!state.run) state.run = std::make_unique_for_overwrite<std::uint8_t[]>(kDrainChunk * std::size_t(kPage));
        for (std::size_t k = first; k < last; ++k)
          std::copy(pages[k].second, pages[k].second + kPage, state.run.get() + (k - first) * std::size_t(kPage));
        data = state.run.get();
      }
      const std::int64_t start = pages[first].first * kPage;
      const std::size_t size =
          std::size_t(std::min<std::int64_t>(std::int64_t(last - first) * kPage, heldSize_ - start));
      // Another handle may keep what it read of the file meanwhile.
      ForgetKeptEverywhere(start, std::int64_t(size));
      WriteThrough(start, data, size);
      state.pages -= last - first;
      first = last;
    }
  } catch (...) {
    // The pages written go back; the rest stay held.
    held_.clear();
    for (std::size_t k = 0; k < pages.size(); ++k)
      if (k < first) GiveBackPage(pages[k].second);
      else held_.Entry(pages[k].first) = pages[k].second;
    ForgetLastPage();
    throw;
  }
  for (const auto& [page, bytes] : pages) GiveBackPage(bytes);
  held_.clear();
  ForgetLastPage();
  state.files.erase(std::remove(state.files.begin(), state.files.end(), this), state.files.end());
  ReleasePagesWhenUnused();
}

std::int64_t TRecordFile::Size() const {
  if (!held_.empty()) return heldSize_;
  if (fd_ < 0) Fail("Cannot size a closed file", path_, EBADF);
  struct stat st {};
  if (FileStat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  return readOnly_ ? ReadableBytes(st) : std::int64_t(st.st_size);
}

bool TRecordFile::Linked() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

std::int64_t TRecordFile::LinkedSize() const {
  if (fd_ < 0) return -1;
  // Only a change of this name by this process (or a refused write) since the last look can have unlinked
  // the file or changed its length: no other process writes the collection's files while it is locked.
  const std::uint64_t names = NameChangeCount(path_);
  if (!linkKnown_ || linkSeen_ != names) {
    struct stat st {};
    if (FileStat(fd_, &st) != 0 || st.st_nlink == 0) return -1;
    SizedEverywhere(std::int64_t(st.st_size));
    linkSeen_ = names;
    linkKnown_ = true;
  }
  return held_.empty() ? diskSize_ : heldSize_;
}

bool TRecordFile::IsAt(const std::string& path) const {
  if (fd_ < 0) return false;
  if (!identified_) {
    try {
      const_cast<TRecordFile*>(this)->Identify();
    } catch (const std::exception&) {
      return false;
    }
  }
  // The handle's file is the one it opened: only the name is looked up.
  struct stat named {};
  return ::stat(path.c_str(), &named) == 0 && device_ == std::uint64_t(named.st_dev) &&
         inode_ == std::uint64_t(named.st_ino);
}

bool TRecordFile::Read(std::int64_t index, std::uint8_t* out) const {
  ++recordCalls;
  if (fd_ < 0 || index < 0) return false;
  // Within a pass the view shows what a kept record would (a write forgets those): straight from there.
  if (!keepWhole_ && held_.empty() && BulkRead().depth > 0)
    if (const std::uint8_t* bytes = Viewed(index * std::int64_t(recordSize_), recordSize_)) {
      std::memcpy(out, bytes, recordSize_);
      return true;
    }
  if (keepWhole_ && ReadWhole(index * std::int64_t(recordSize_), out, recordSize_)) return true;
  for (const TKept& k : kept_)
    if (k.index == index) {
      std::copy(k.bytes.begin(), k.bytes.end(), out);
      Keep(index, out);  // the one used last
      return true;
    }
  const std::int64_t offset = index * std::int64_t(recordSize_);
  // Within a pass the view serves a record read again as cheaply as a kept one: nothing is kept.
  if (BulkRead().depth > 0 && held_.empty() && ReadViewed(offset, out, recordSize_)) return true;
  if (ReadAt(offset, out, recordSize_) != recordSize_) return false;
  Keep(index, out);
  return true;
}

std::int64_t TRecordFile::ReadRange(std::int64_t index, std::int64_t count, std::uint8_t* out) const {
  ++recordCalls;
  if (fd_ < 0 || index < 0 || count <= 0) return 0;
  const std::size_t got = ReadAt(index * std::int64_t(recordSize_), out, std::size_t(count) * recordSize_);
  return std::int64_t(got / recordSize_);
}

void TRecordFile::WriteRange(std::int64_t index, std::int64_t count, const std::uint8_t* data) {
  if (count <= 0) return;
  WriteAt(index * std::int64_t(recordSize_), data, std::size_t(count) * recordSize_);
}

void TRecordFile::Resize(std::int64_t count) {
  if (fd_ < 0 || readOnly_) Fail("Cannot resize", path_, EBADF);
  // Grown while writes wait: the zeros wait with them (the record that follows lands in the same write).
  const auto end = count * std::int64_t(recordSize_);
  if (deferring_ && count >= count_ && Held().depth == 0 && siblings_->size() == 1) {
    LoadWhole();
    if (std::int64_t(whole_.size()) == count_ * std::int64_t(recordSize_)) {
      if (end > std::int64_t(whole_.size())) deferred_.emplace_back(std::int64_t(whole_.size()), end);
      whole_.resize(std::size_t(end));
      count_ = count;
      return;
    }
  }
  WriteWaiting();
  Drain();
  // A view must not reach past the end of a cut file: every handle's view of it goes first.
  TBulkReadScope::Shrunk(device_, inode_, count * std::int64_t(recordSize_));
  ForgetKeptEverywhere(0, std::numeric_limits<std::int64_t>::max());
  if (FileResize(fd_, off_t(count * std::int64_t(recordSize_))) != 0) {
    const int error = errno;
    ForgetWhole();
    SizeUnknownEverywhere();
    Fail("Cannot resize", path_, error);
  }
  Written();
  if (wholeKept_) whole_.resize(std::size_t(count) * recordSize_);
  count_ = count;
  SizedEverywhere(count * std::int64_t(recordSize_));
}

std::int64_t TRecordFile::ContentRecords(std::int64_t most, bool dense) const {
  if (fd_ < 0) return 0;
  const_cast<TRecordFile*>(this)->WriteWaiting();
  const auto record = std::int64_t(recordSize_);
  const std::int64_t size = most < 0 ? Size() : std::min(Size(), most * record);
  // The end of the last stretch of data (a file system without holes has one, the whole file).
  std::int64_t end = 0;
  if (held_.empty()) {
    std::int64_t stored = 0;  // the bytes of data met so far
    for (off_t at = 0; at < size;) {
      const off_t data = ::lseek(fd_, at, SEEK_DATA);
      if (data < 0 || data >= size) break;
      if (dense && data > 2 * stored + kDenseSlack) break;
      const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
      if (hole < 0) {
        end = size;
        break;
      }
      stored += hole - data;
      end = hole;
      at = hole;
    }
  } else {
    end = size;
  }
  end = std::min(end, size);
  // Back from there, a block at a time, to the last byte other than zero.
  std::vector<std::uint8_t> block(std::size_t(1) << 20);
  while (end > 0) {
    const std::int64_t from = std::max<std::int64_t>(0, end - std::int64_t(block.size()));
    const std::size_t got = ReadAt(from, block.data(), std::size_t(end - from));
    for (std::int64_t i = std::int64_t(got); i-- > 0;)
      if (block[std::size_t(i)] != 0) return (from + i) / record + 1;
    end = from;
  }
  return 0;
}

void TRecordFile::GrownEverywhere(std::int64_t size) const {
  if (!siblings_) {
    diskSize_ = std::max(diskSize_, size);
    return;
  }
  for (const TRecordFile* f : *siblings_) f->diskSize_ = std::max(f->diskSize_, size);
}

void TRecordFile::SizedEverywhere(std::int64_t size) const {
  diskSize_ = size;
  if (siblings_)
    for (const TRecordFile* f : *siblings_) f->diskSize_ = size;
}

void TRecordFile::SizeUnknownEverywhere() const {
  linkKnown_ = false;
  if (siblings_)
    for (const TRecordFile* f : *siblings_) f->linkKnown_ = false;
}

std::shared_ptr<const std::uint8_t> TRecordFile::Map(std::size_t& bytes) const {
  bytes = 0;
  if (fd_ < 0) Fail("Cannot map a closed file", path_, EBADF);
  const_cast<TRecordFile*>(this)->WriteWaiting();
  if (!held_.empty()) {
    // The map shows the file with what is held, without writing it before its point.
    if (heldSize_ <= 0) return nullptr;
    const std::size_t size = std::size_t(heldSize_);
    std::shared_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    ReadHeld(0, copy.get(), size);
    bytes = size;
    return std::shared_ptr<const std::uint8_t>(copy, copy.get());
  }
  struct stat st {};
  if (FileStat(fd_, &st) != 0) Fail("Cannot size", path_, errno);
  if (st.st_size <= 0) return nullptr;
  const std::size_t size = std::size_t(st.st_size);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
  if (p == MAP_FAILED) Fail("Cannot map", path_, errno);
  bytes = size;
  return std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(p),
                                             [size](const std::uint8_t* q) { ::munmap(const_cast<std::uint8_t*>(q), size); });
}

TBulkReadScope::TBulkReadScope() {
  if (BulkRead().depth++ > 0) return;
  ++BulkRead().pass;
  KeepFreedMemoryInPass(true);
}

TBulkReadScope::~TBulkReadScope() {
  if (--BulkRead().depth > 0) return;
  const std::vector<const TRecordFile*> viewed = BulkRead().viewed;
  for (const TRecordFile* f : viewed) f->DropView();
  KeepFreedMemoryInPass(false);
}

bool TBulkReadScope::Active() { return BulkRead().depth > 0; }

std::uint64_t TBulkReadScope::Pass() { return BulkRead().depth > 0 ? BulkRead().pass : 0; }

void TBulkReadScope::Shrunk(std::uint64_t device, std::uint64_t inode, std::int64_t size) {
  const std::vector<const TRecordFile*> viewed = BulkRead().viewed;
  for (const TRecordFile* f : viewed)
    if (f->device_ == device && f->inode_ == inode) {
      f->DropView();
      f->diskSize_ = std::min(f->diskSize_, size);
    }
}

TWriteBackScope::TWriteBackScope() { ++Held().depth; }

TWriteBackScope::~TWriteBackScope() {
  try {
    Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write the changes", &e);
  }
}

void TWriteBackScope::Finish() {
  if (!open_) return;
  open_ = false;
  --Held().depth;
  if (Held().depth > 0) return;
  DrainWriteBack();
  ReleasePagesWhenUnused();
}

void DrainHeldBelow(int rank) {
  // Each file of a lower rank in the order it first held a page; a failure leaves the rest held.
  for (;;) {
    TRecordFile* next = nullptr;
    for (TRecordFile* f : Held().files)
      if (f->drainRank_ < rank && (!next || f->drainRank_ < next->drainRank_)) next = f;
    if (!next) return;
    next->DrainOwn();
  }
}

bool LateFilesWaitForScopeEnd = false;

void DrainWriteBack() {
  DrainHeldBelow(LateFilesWaitForScopeEnd && Held().depth > 0 ? 1 : std::numeric_limits<int>::max());
}

void DrainEveryFile() { DrainHeldBelow(std::numeric_limits<int>::max()); }

void AbandonWriteBack() {
  TWriteBackState& state = Held();
  for (TRecordFile* f : state.files) {
    for (const auto& [page, bytes] : f->held_.Sorted()) GiveBackPage(bytes);
    f->held_.clear();
    f->ForgetLastPage();
    f->ForgetKept();
    f->ForgetWhole();
    struct stat st {};
    if (f->fd_ >= 0 && FileStat(f->fd_, &st) == 0) f->count_ = std::int64_t(st.st_size) / std::int64_t(f->recordSize_);
  }
  state.files.clear();
  state.pages = 0;
  ReleasePagesWhenUnused();
}

bool FlushWrittenFiles(bool force) {
  try {
    DrainWriteBack();
  } catch (const std::exception&) {
    return false;
  }
  TFlushList& w = Waiting();
  if (w.open.empty() && w.closed.empty() && w.foreign.empty()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!force && w.flushes > 0 && now - w.last < std::chrono::seconds(1)) return true;
  bool ok = true;
  const std::vector<TRecordFile*> open = w.open;
  for (TRecordFile* f : open) {
    try {
      f->Sync();
    } catch (const std::exception&) {
      ok = false;
    }
  }
  std::vector<std::pair<int, std::string>> closed;
  closed.swap(w.closed);
  for (const auto& [fd, key] : closed) {
    if (FileSync(fd) != 0) ok = false;
    ::close(fd);
  }
  std::vector<int> foreign;
  foreign.swap(w.foreign);
  for (int fd : foreign)
    if (FileSync(fd) != 0) ok = false;
  w.last = now;
  ++w.flushes;
  return ok;
}

void FlushLater(int fd) {
  auto& foreign = Waiting().foreign;
  if (std::find(foreign.begin(), foreign.end(), fd) == foreign.end()) foreign.push_back(fd);
}

void FlushBeforeClose(int fd) {
  auto& foreign = Waiting().foreign;
  const auto it = std::find(foreign.begin(), foreign.end(), fd);
  if (it == foreign.end()) return;
  foreign.erase(it);
  FileSync(fd);
}

void FlushAndCloseLater(int fd, const std::string& key) {
  auto& closed = Waiting().closed;
  if (!key.empty())
    for (auto& [earlier, name] : closed)
      if (name == key) {
        FileClose(earlier);
        earlier = fd;
        return;
      }
  closed.emplace_back(fd, key);
}

std::uint64_t DeviceFlushCount() { return Waiting().flushes; }

namespace {
// The permissions each path got at its last replacement here, while no other change concerned its name:
// the file there is still the one this process wrote, and the next replacement needs no look.
struct TReplacedMode {
  mode_t mode;
  std::uint64_t seen;
};
std::unordered_map<std::string, TReplacedMode>& ReplacedModes() {
  static std::unordered_map<std::string, TReplacedMode> modes;
  return modes;
}
}  // namespace

void KnowReplacedFileMode(const std::string& path, unsigned mode) {
  auto& modes = ReplacedModes();
  if (modes.size() >= 256) modes.clear();
  modes[path] = {mode_t(mode & 07777), NameChangeCount(path)};
}

void ReplaceFileWithoutWaiting(const std::string& path, const std::uint8_t* data, std::size_t size) {
  struct stat st {};
  auto& modes = ReplacedModes();
  const auto known = modes.find(path);
  bool exists;
  if (known != modes.end() && known->second.seen == NameChangeCount(path)) {
    exists = true;
    st.st_mode = S_IFREG | known->second.mode;
  } else {
    exists = ::lstat(path.c_str(), &st) == 0;
  }
  if (exists && S_ISLNK(st.st_mode)) {
    modes.erase(path);
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return;
  }
  // A name the sweep of killed writers' temporaries knows: a kill before the rename leaves nothing for good.
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = TemporaryNameIn(dir);
    fd = FileOpen(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (st.st_mode & 07777) : 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100))
      throw std::system_error(errno, FileErrorCategory(), "Cannot create " + temp);
  }
  if (exists) ::fchmod(fd, st.st_mode & 07777);  // the umask must not change an existing file's permissions
  if (!FileWriteAll(fd, data, size)) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::system_error(err, FileErrorCategory(), "Cannot write " + temp);
  }
  if (FileRename(temp, path) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::system_error(err, FileErrorCategory(), "Cannot replace " + path);
  }
  FlushAndCloseLater(fd, path);
  if (!exists) return;  // the umask chose the mode: looked at next time
  KnowReplacedFileMode(path, st.st_mode);
}


namespace {
struct TReadBounds {
  std::mutex lock;
  // (device, inode, length when bounded) -> the bytes read
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::int64_t>, std::int64_t> bytes;
};
TReadBounds& ReadBounds() {
  static TReadBounds bounds;
  return bounds;
}
}  // namespace

void BoundFileReads(const std::string& path, std::int64_t bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || bytes >= std::int64_t(st.st_size)) return;
  TReadBounds& bounds = ReadBounds();
  const std::lock_guard guard(bounds.lock);
  bounds.bytes[{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size)}] =
      std::max<std::int64_t>(bytes, 0);
}

void ForgetFileReadBounds() {
  TReadBounds& bounds = ReadBounds();
  const std::lock_guard guard(bounds.lock);
  bounds.bytes.clear();
}

std::int64_t ReadableBytes(const struct stat& st) {
  TReadBounds& bounds = ReadBounds();
  const std::lock_guard guard(bounds.lock);
  if (bounds.bytes.empty()) return st.st_size;
  const auto it = bounds.bytes.find({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size)});
  return it == bounds.bytes.end() ? std::int64_t(st.st_size) : it->second;
}

std::int64_t ReadableBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 ? -1 : ReadableBytes(st);
}

std::int64_t RecordsByContent(const std::string& path, std::size_t recordSize) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (std::int64_t(st.st_size) <= std::int64_t(st.st_blocks) * 512 + TRecordFile::kDenseSlack)
    return std::int64_t(st.st_size) / std::int64_t(recordSize);
  TRecordFile file(recordSize);
  file.Open(path, true);
  const std::int64_t count = std::min(file.Count(), file.ContentRecords(-1, true));
  file.Close();
  return count;
}
