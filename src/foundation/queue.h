#pragma once
// An ordered 1-based list of 32-bit values (mostly element numbers, 0 = none), optionally bound to a
// file of raw little-endian values with no header (count = file size div 4). With AutoSave the file
// is written after each single change (append, removal, push); bulk changes (Put, SetCount, the
// sorts, Reverse, Shuffle, PopLast, RemoveZeros, Clear) leave saving to the caller. An empty queue is
// stored as no file. Save respects the access level; SaveToFile does not (export-like writers).
//
// A save writes only the values that changed, at their place in the file, through a handle kept open
// for the queue's life (flushed to the device in groups, see record_file.h). A change that moves more
// than a few pages of values (a removal near the front of a long queue) replaces the file whole
// instead, so that a crash leaves the old queue or the new one. A long queue changed by single moves
// (the priority queue, the pending queue: EnableChangeLog) keeps such changes in a change log beside
// its file instead (foundation/change_log.h), read back whenever the file is loaded and folded into
// the file when the log grows long and when the queue goes.
#include <cstdint>
#include <string>

#include <vector>

#include "foundation/change_log.h"
#include "foundation/huge_array.h"
#include "foundation/record_file.h"

class TQueue {
public:
  // A queue that lives in memory only.
  TQueue();
  // Loads the file when it exists (found case-insensitively), otherwise starts empty. A file that cannot
  // be read (not a file, no read permission) is reported, with failure when given instead of the
  // queue's own message, and the queue never saves over it.
  // A caller that found the name on disk itself, or found no file of it in any case (onDisk), spares the
  // lookup of its spelling.
  TQueue(const std::string& fileName, bool autoSave, const std::string& failure = {}, bool onDisk = false);
  // Saves a last time when AutoSave is on.
  ~TQueue();
  TQueue(const TQueue&) = delete;
  TQueue& operator=(const TQueue&) = delete;

  std::int32_t Count() const { return count_; }
  // Whether the constructor found no file to load / opened its file and keeps it open.
  bool FileMissing() const { return missing_; }
  bool FileOpened() const { return file_.IsOpen(); }

  // Reloads from FileName / loads another file (FileName unchanged); Count = file size div 4.
  void Load();
  void LoadFromFile(const std::string& fileName);
  // Writes FileName when AutoSave is on / regardless of AutoSave; nothing at read-only access.
  void Save();
  void SaveNow();
  // Writes any file whatever the access level; an empty queue deletes it.
  void SaveToFile(const std::string& fileName);

  std::int32_t Get(std::int32_t position) const;
  void Put(std::int32_t position, std::int32_t value);
  // Put that also writes the one value into the file in place when the file holds exactly the saved
  // queue, so that a table indexed by element number is not rewritten whole for each change.
  void PutAndStore(std::int32_t position, std::int32_t value);
  // While held, PutAndStore writes nothing; the end of the hold writes what they changed at once (a
  // commit stores an element's schedule day twice: 0 off its old day, then its new day).
  void HoldStores(bool hold);
  void SetCount(std::int32_t n);
  std::int32_t First() const { return Get(1); }
  std::int32_t PopFirst();
  std::int32_t PopLast();
  std::int32_t IndexOf(std::int32_t value) const;
  bool Contains(std::int32_t value) const { return IndexOf(value) != 0; }

  void Add(std::int32_t value, bool allowDuplicates);
  void AddFirst(std::int32_t value, bool allowDuplicates);
  void PushFirst(std::int32_t value) { AddFirst(value, false); }
  void AddQueue(const TQueue& other, bool allowDuplicates);
  bool Remove(std::int32_t value);
  void RemoveQueue(const TQueue& other);
  void DeleteAt(std::int32_t position);
  void MoveTo(std::int32_t value, std::int32_t position);

  void Clear(bool zeroBlock);
  void ZeroItems();
  void RemoveZeros();
  void Reverse();
  void Shuffle();
  // Orders the entries by the parallel key queue, largest key first; the keys move along.
  void SortQueue(TQueue& keys);
  // Lowest priority first (largest position in the collection's priority queue); elements
  // outside the priority queue last. Leaves restoring the cursor to the caller.
  void SortByPriority();

  // Code that writes Items directly tells which 1-based positions first..last it changed (the file
  // and the quick membership answers follow).
  void Changed(std::int32_t first, std::int32_t last);
  // Takes the value at position from (0: a new value, the queue grows by one) and puts it at position
  // to of the queue without it, the values in between shifting by one. Throws std::runtime_error when
  // the queue cannot grow.
  void MoveValue(std::int32_t from, std::int32_t to, std::int32_t value);
  // Saves single moves, removals and insertions of this long queue to a log beside the file.
  void EnableChangeLog();
  // Entries in that log (0: the file alone holds the queue).
  std::int64_t LogEntries() const { return log_.Entries(); }
  // Below this many values a queue is written whole or in place (tests lower it).
  static std::int32_t LogThreshold;

  bool AutoSave = false;
  THugeArray Items;
  std::string FileName;

private:
  // 0-based positions [from, to) differ from the file.
  void Touch(std::int32_t from, std::int32_t to = 0x7FFFFFFF);
  void Clean();
  // Writes the changed values in place; false when the change is too large for that (unless anySize)
  // or the file cannot be opened, leaving the whole-file save to the caller.
  bool WriteInPlace(bool anySize);
  void NoteValue(std::int32_t value) {
    if (value > maxValue_) maxValue_ = value;
  }
  void SaveIf(bool force);
  // Appends without saving; false when the block could not grow.
  bool Append(std::int32_t value);
  bool RemoveQuietly(std::int32_t value);
  void InsertAt(std::int32_t position, std::int32_t value);
  // A queue that saves itself opens its own file for writing as it loads it and keeps the handle: the
  // load takes the length the opening gives and the saves write through the same handle, so neither
  // asks the system about the file again. False when the file cannot be opened so (missing_ tells a
  // file that is not there): the usual load then looks and reports.
  bool LoadThroughHandle();
  // Loads the file into a block of at least capacity values.
  void LoadInto(const std::string& fileName, std::int32_t capacity = 0);
  // A single change for the log; loggable tells whether the queue held only logged changes before it.
  void Logged(std::int32_t from, std::int32_t to, std::int32_t value, bool loggable);
  bool OnlyLoggedChanges() const { return onlyLogged_ && Items.Version() == loggedVersion_; }
  // Appends the waiting changes to the log; false when the file must be written whole instead.
  bool SaveToLog();
  // The own file was written whole or deleted: its log goes.
  void FileReplaced();
  // FileName as found on disk (case-insensitively), looked up again only after a change of that name
  // the queue did not make itself.
  const std::string& DiskName() const;
  // The queue wrote its file whole under DiskName: the name found still holds.
  void KeepDiskName(bool known) const;
  // Applies the log beside path to the values just loaded from it; false when part of it did not apply.
  bool ApplyLog(const std::string& path, bool own);
  void MoveInPlace(std::int32_t from, std::int32_t to, std::int32_t value);

  bool missing_ = false;  // the constructor's opening found no file (until a write in place makes or opens it)
  bool logOn_ = false;
  bool baseKnown_ = false;   // the log's base (count and checksum) is the own file's
  bool onlyLogged_ = false;  // since the file last held the queue, only the changes in changes_
  bool folding_ = false;     // the last save: the log goes into the file
  bool holdStores_ = false;  // PutAndStore waits for the end of the hold
  bool storesHeld_ = false;  // and some did: only their values differ from the file
  std::uint64_t loggedVersion_ = 0;
  std::vector<TChangeLog::TEntry> changes_;
  TChangeLog log_;

  std::int32_t count_ = 0;
  TRecordFile file_{4};
  std::int32_t fileCount_ = -1;  // values in the file as last read or written, -1 unknown
  std::int32_t dirtyFrom_ = 0, dirtyTo_ = 0x7FFFFFFF;
  // No value above maxValue_ is in the queue (when maxKnown_): new element numbers are found absent at once.
  mutable std::int32_t maxValue_ = 0;
  mutable bool maxKnown_ = false;
  mutable std::string diskName_, diskNameFor_;
  mutable std::uint64_t diskNameSeen_ = 0;
};
