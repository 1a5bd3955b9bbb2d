#pragma once
// The one layer of positioned file I/O under the collection's files: a file of fixed-size records (the
// element, tree and workload files, the queues) or of bytes (record size 1: the component file, the
// header). Every read or write is one positioned I/O (pread/pwrite), so nested users share the handle
// without seeking.
//
// Writes reach the page cache at once, so a returned write survives the process being killed; flushing
// to the device is grouped: FlushWrittenFiles syncs every file written since the last flush, at most
// about once a second unless forced (closing a collection forces it). A file closed with unflushed
// writes hands its descriptor to the next flush.
//
// While a TWriteBackScope is open (a batch that rewrites many records, such as postponing a backlog),
// writes are held in memory by page and reach the file in offset order, contiguous pages in one write,
// when the scope ends, when the held pages pass a limit, before any commit point (DrainWriteBack) and
// before a close, sync or resize. Reads (and maps) see the held pages. Outside a scope nothing is held.
// Files that name what others hold (the element records, then the tree) are drained after every other
// file and never by the limit, so a killed bulk write leaves no record whose texts and components are
// not in their files.
//
// The last two records read or written through a handle are kept with it, so that reading them again (the
// one element a review works on, the day's retention records, the workload of the old and the new day)
// costs no system call. A write over one through any handle of the same file, a resize or a dropped
// write-back forgets it. A small file read at random (the workload of every day) can be kept whole instead
// (SetKeepWhole): read once, then kept up by this handle's writes and forgotten on any other handle's.
//
// While a TBulkReadScope is open (a pass over the whole collection), the file's bytes are read through
// one read-only shared mapping of it made at the first read, so that walking a million records costs a
// few system calls instead of one per record or field; writes made meanwhile (through any handle of the
// process) are seen through it, as the page cache is one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TRecordFile {
public:
  explicit TRecordFile(std::size_t recordSize) : recordSize_(recordSize) {}
  ~TRecordFile();
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  // Opens an existing file (created when create is set); throws std::system_error naming the file.
  void Open(const std::string& path, bool readOnly, bool create = false);
  // Makes the file, which is not there yet, and opens it for writing; false, with nothing opened, when a
  // file of that name is there. Throws std::system_error naming the file on any other failure. A file made
  // so is not looked at: it is empty and plain, and no other handle can be on it until an opening, which
  // asks its identity first.
  bool Create(const std::string& path);
  void Close();  // throws std::system_error when the close fails
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the file opened is a plain file (not a folder, device or pipe), as its opening found it.
  bool IsRegular() const { return fd_ >= 0 && regular_; }
  // The permissions of a plain file opened under its own name, not through a symbolic link (else -1).
  int OwnNameMode() const { return fd_ >= 0 ? ownNameMode_ : -1; }
  bool ReadOnly() const { return readOnly_; }
  const std::string& Path() const { return path_; }
  std::size_t RecordSize() const { return recordSize_; }

  // Number of whole records in the file: measured when it opens and kept up by the writes and Resize
  // (the collection's lock keeps other writers out), so counting costs no I/O.
  std::int64_t Count() const { return fd_ >= 0 ? count_ : 0; }
  // Record index (0-based) into out (RecordSize bytes); false when the file ends before the record.
  bool Read(std::int64_t index, std::uint8_t* out) const;
  // Reads up to count records from index into out; returns the number of whole records read.
  std::int64_t ReadRange(std::int64_t index, std::int64_t count, std::uint8_t* out) const;
  // Writes one record at index (index = Count() appends); throws std::system_error on failure or
  // when fewer bytes were written.
  void Write(std::int64_t index, const std::uint8_t* data) { WriteRange(index, 1, data); }
  // Writes count records from index in one positioned write.
  void WriteRange(std::int64_t index, std::int64_t count, const std::uint8_t* data);
  // The whole file mapped for reading (the walks over every record), unmapped when the last copy of
  // the pointer goes; bytes receives its size. Null for an empty file; throws std::system_error.
  std::shared_ptr<const std::uint8_t> Map(std::size_t& bytes) const;
  // Cuts or extends (with zeros) the file to count records.
  void Resize(std::int64_t count);
  // The records up to the last one holding a byte other than zero: what the file really holds. The holes
  // of a sparse file are skipped unread, so a file that only states a large size costs what it stores.
  // Only the first most records are looked at (all when -1). dense: data past a hole that leaves the file
  // before it mostly empty (beyond kDenseSlack bytes) was not written with the records and is not counted,
  // so a byte put far past them costs nothing either.
  std::int64_t ContentRecords(std::int64_t most = -1, bool dense = false) const;
  static constexpr std::int64_t kDenseSlack = std::int64_t(1) << 20;

  // Byte-level access for files of variable blocks: up to count bytes at offset (the number read);
  // WriteAt writes them all or throws. Size is the file's length in bytes, asked of the system.
  std::size_t ReadAt(std::int64_t offset, void* out, std::size_t count) const;
  // Within a bulk read scope: the count bytes at offset as ReadAt would give them, straight from the
  // file's mapping (no copy), valid until the next read or write through any handle; null when they do
  // not come from the mapping (outside a scope, held or kept writes, beyond the end): then ReadAt.
  const std::uint8_t* ViewAt(std::int64_t offset, std::size_t count) const;
  void WriteAt(std::int64_t offset, const void* data, std::size_t count);
  std::int64_t Size() const;
  // False when the file was deleted or replaced under its name since it opened (a new file under the
  // same name is not this one).
  bool Linked() const;
  // Whether writes of a write-back scope wait in memory for this file.
  bool Holding() const { return !held_.empty(); }
  // Grows with every write, resize or dropped write through any handle of this file: records read
  // before are as the file holds them while it stays the same.
  std::uint64_t Changes() const { return changes_; }
  // The file's length in bytes when it is still linked under a name; -1 when closed, deleted or replaced.
  // The system is asked only after this process renamed, deleted, replaced or emptied some file since
  // the handle last looked (NameChangeCount) or after a write it refused: otherwise the length is the
  // one every write and resize through the file's handles kept (the collection's lock keeps other
  // processes out).
  std::int64_t LinkedSize() const;
  // True when path names this very file now (not a file put in its place or a moved one's successor).
  bool IsAt(const std::string& path) const;

  // Syncs this file's writes to the device now (nothing when none are waiting).
  void Sync();
  // Writes the pages held by a write-back scope to the file now; throws std::system_error. A file
  // drained late has the files drained before it written first.
  void Drain();
  // 0: drained in the order first held; 1, 2, ...: after every file of a lower rank, never by the limit.
  void SetDrainRank(int rank) { drainRank_ = rank; }
  // Keeps the file's records in memory from the first read while the file is open (across openings):
  // reads of them cost no system call; writes reach the file as before and the copy too.
  void SetKeepWhole(bool keep);
  // For a file kept whole: writes wait in the copy until WriteDeferred (one commit's writes), which writes
  // them in offset order, those within one page or touching in one write. Writes go out at once instead
  // while a write-back scope is open or another handle of the file is (its reads would miss them); a
  // close, resize, sync or map writes what waits first. WriteDeferred throws std::system_error.
  void DeferWrites() { deferring_ = keepWhole_; }
  void WriteDeferred();
  bool Deferring() const { return deferring_; }

  // A point to put the file back to (a bulk add's last point): from KeepPoint on, a write that reaches
  // the file first keeps the bytes it replaces below the file's length at the point. KeepPoint again
  // moves the point to now; DropPoint and Close forget it.
  void KeepPoint();
  void DropPoint() { point_.reset(); }
  bool HasPoint() const { return point_ != nullptr; }
  // After a write the system refused: what is held for the file is dropped, the kept bytes go back in
  // place (a full disk needs no room for them) and the file is cut to its length at the point. Returns
  // whether the file was changed since the point (held, written or grown); throws std::system_error
  // when a write or the cut fails.
  bool RestorePoint();

private:
  friend void DrainWriteBack();
  friend void AbandonWriteBack();
  friend void DrainHeldBelow(int rank);
  void DrainOwn();
  void Written();
  void WriteThrough(std::int64_t offset, const void* data, std::size_t count);
  void Hold(std::int64_t offset, const void* data, std::size_t count);
  std::size_t ReadHeld(std::int64_t offset, void* out, std::size_t count) const;
  std::size_t ReadDisk(std::int64_t offset, void* out, std::size_t count) const;

  std::size_t recordSize_;
  int fd_ = -1;
  bool readOnly_ = false;
  bool unflushed_ = false;
  std::string path_;
  std::int64_t count_ = 0;
  // The held pages: page index -> the page as written (kPage bytes lent by the scope). Open addressing:
  // a bulk write holds thousands of pages of one file and comes back to them at random.
  class THeldPages {
  public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::uint8_t* Find(std::int64_t page) const;
    // The page's entry, null when the page was not held (the caller then puts its bytes there).
    std::uint8_t*& Entry(std::int64_t page);
    // Every page with its bytes, in page order.
    std::vector<std::pair<std::int64_t, std::uint8_t*>> Sorted() const;
    void clear();

  private:
    std::size_t Home(std::int64_t page) const;
    std::vector<std::int64_t> pages_;  // -1: a free entry
    std::vector<std::uint8_t*> bytes_;
    std::size_t count_ = 0;
  };
  THeldPages held_;
  // The held page met last: runs of writes and reads stay on one page, and need no look-up in held_.
  // Cleared with every page that leaves held_ (a page's bytes do not move while it is held).
  mutable std::int64_t lastPage_ = -1;
  mutable std::uint8_t* lastBytes_ = nullptr;
  // Drops what is held for the file unwritten (a failed close, a refused write).
  void DropHeld();
  void ForgetLastPage() const {
    lastPage_ = -1;
    lastBytes_ = nullptr;
  }
  std::int64_t heldSize_ = 0;                               // the file's length with the held pages
  int drainRank_ = 0;
  struct TPoint {
    std::int64_t size = 0;                                    // the file's length at the point
    std::map<std::int64_t, std::vector<std::uint8_t>> before;  // page index -> its bytes at the point
  };
  std::unique_ptr<TPoint> point_;
  void KeepBefore(std::int64_t offset, std::size_t count);

  // The kept records, the one used last first: index (-1: none) and bytes.
  struct TKept {
    std::int64_t index = -1;
    std::vector<std::uint8_t> bytes;
  };
  void Keep(std::int64_t index, const std::uint8_t* bytes) const;
  void ForgetKept() const {
    kept_[0].index = kept_[1].index = -1;
    ++changes_;
  }
  mutable std::uint64_t changes_ = 0;
  // Every open handle of this file forgets the kept records within [offset, offset + count).
  void ForgetKeptEverywhere(std::int64_t offset, std::int64_t count) const;
  mutable TKept kept_[2];
  // The whole file as kept (SetKeepWhole), valid while wholeKept_.
  bool keepWhole_ = false;
  mutable bool wholeKept_ = false;
  mutable std::vector<std::uint8_t> whole_;
  bool ReadWhole(std::int64_t offset, void* out, std::size_t count) const;
  void ForgetWhole() const {
    wholeKept_ = false;
    std::vector<std::uint8_t>().swap(whole_);
  }
  void KeepWritten(std::int64_t offset, const void* data, std::size_t count);
  bool deferring_ = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> deferred_;  // [from, to) waiting in the copy
  bool Defer(std::int64_t offset, const void* data, std::size_t count);
  void WriteWaiting();
  void LoadWhole() const;
  std::vector<const TRecordFile*>* siblings_ = nullptr;  // the open handles of this file, this one among them

  friend class TBulkReadScope;
  bool ReadViewed(std::int64_t offset, void* out, std::size_t count) const;
  const std::uint8_t* Viewed(std::int64_t offset, std::size_t count) const;
  void DropView() const;
  std::uint64_t device_ = 0, inode_ = 0;
  // Whether device_ and inode_ are the file's; a file made by Create has numbers of its own until asked.
  bool identified_ = false;
  void Identify();
  // The fields every opening sets, then the handle among those of its file.
  void Take(int fd, const std::string& path, bool readOnly, std::int64_t size);
  void Join(std::uint64_t device, std::uint64_t inode);
  bool regular_ = false;
  int ownNameMode_ = -1;
  mutable std::int64_t diskSize_ = 0;  // bytes in the file, kept by the writes and resizes of every handle
  // The name change count when the handle last found its file linked; stale after a refused write.
  mutable std::uint64_t linkSeen_ = 0;
  mutable bool linkKnown_ = false;
  // Every handle of the file (this one among them) takes the file's new length, or forgets it.
  void GrownEverywhere(std::int64_t size) const;
  void SizedEverywhere(std::int64_t size) const;
  void SizeUnknownEverywhere() const;
  mutable const std::uint8_t* view_ = nullptr;
  mutable std::size_t viewSize_ = 0;
};

// The records of recordSize the file at path holds by its data, as the collection's opening keeps them:
// one that states far more than it stores the records its data fills from the start (its holes unread,
// no records), another all it states. 0 when there is no regular file there.
std::int64_t RecordsByContent(const std::string& path, std::size_t recordSize);

// Reads of every record file come through a read-only mapping while it lives (scopes nest; the
// outermost one unmaps). For passes over every element: the checks, statistics, the tree's walks,
// exports, element sets, sort keys. Single reads outside a pass stay single positioned reads.
class TBulkReadScope {
public:
  TBulkReadScope();
  ~TBulkReadScope();
  TBulkReadScope(const TBulkReadScope&) = delete;
  TBulkReadScope& operator=(const TBulkReadScope&) = delete;
  static bool Active();
  // The number of the pass running (each outermost scope is a new one); 0 outside any.
  static std::uint64_t Pass();

private:
  friend class TRecordFile;
  // Every view of a file cut to size goes, and no handle reads past the new end.
  static void Shrunk(std::uint64_t device, std::uint64_t inode, std::int64_t size);
};

// Holds the writes of every record file while it lives (scopes nest; the outermost one drains). Finish
// drains early and reports a failed write by throwing; the destructor drains and shows any failure.
class TWriteBackScope {
public:
  TWriteBackScope();
  ~TWriteBackScope();
  TWriteBackScope(const TWriteBackScope&) = delete;
  TWriteBackScope& operator=(const TWriteBackScope&) = delete;
  void Finish();

private:
  bool open_ = true;
};
// Writes every held page of every file (a commit point calls it first, so a returned commit has all of
// its writes in the files). Throws std::system_error; pages of files not yet written stay held.
void DrainWriteBack();
// The same for the files drained late too, in their order, while the scopes stay open (a bulk add's
// point writes everything added so far and goes on holding).
void DrainEveryFile();

// Drops every held page of every file, unwritten (after a write the system refused, what is held cannot
// reach the files in order); each file counts its records on disk again.
void AbandonWriteBack();

// Syncs every file written since the last flush; unless force, only when the last flush is at least
// a second old. Returns false when a sync failed (the files stay waiting for the next flush).
bool FlushWrittenFiles(bool force);
// A descriptor of another layer written since the last flush (the locked header file): the next
// grouped flush syncs it. Before closing it, its owner calls FlushBeforeClose.
void FlushLater(int fd);
void FlushBeforeClose(int fd);
// A descriptor handed over: the next grouped flush syncs and closes it. A later one with the same
// non-empty key (a file replaced again) takes the earlier one's place, which closes unsynced.
void FlushAndCloseLater(int fd, const std::string& key = {});
// Replaces the file whole through a new file renamed over it, so that a killed process leaves the old
// contents or the new; the new file reaches the device with the next grouped flush. A symbolic link has
// its target replaced, flushed at once. Throws std::system_error.
void ReplaceFileWithoutWaiting(const std::string& path, const std::uint8_t* data, std::size_t size);
// A reader that opened path without following a link tells its permissions, so that the first
// replacement need not look at the name.
void KnowReplacedFileMode(const std::string& path, unsigned mode);
// Counts of device flushes made, for the benchmarks and tests.
std::uint64_t DeviceFlushCount();
