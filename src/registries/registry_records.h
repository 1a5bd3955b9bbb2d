#pragma once
// The packed records of a registry's files, the random-access file they live in, and the
// in-memory name index of a subset.
//
//   NAME.mem  30-byte member records (position n = record n)
//   NAME.rtx  text records: text bytes, byte 0, position (int32), byte 1
//   NAME.lst  8-byte user records, chained newest first per member
//   NAME.ptr, NAME.su1..su5  raw int32 positions of subsets 0..5
// No file has a header; all numbers are little-endian.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "foundation/change_log.h"
#include "foundation/record_file.h"
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr std::size_t kRegistryMemberSize = 30;
inline constexpr std::size_t kRegistryUserSize = 8;
inline constexpr std::size_t kRegistryIndexSize = 4;
// Byte 0, the position and byte 1 after the text.
inline constexpr std::size_t kTextTrailerSize = 6;

struct TRegistryMember {
  std::int32_t UserCount = 0;
  std::uint8_t Format = 0;
  std::uint8_t Redirected = 0;
  std::int32_t RedirectTo = 0;
  std::int32_t TextOffset = 0;    // 1-based offset in NAME.rtx; 0 = deleted
  std::int32_t TextLength = 0;    // text + 6 trailer bytes
  std::int32_t UserListHead = 0;  // record number in NAME.lst; 0 = none
  std::int32_t FilespaceSlot = 0;
  std::int32_t SlotData = 0;

  bool operator==(const TRegistryMember&) const = default;
};

struct TRegistryUser {
  std::int32_t Element = 0;
  std::int32_t Previous = 0;

  bool operator==(const TRegistryUser&) const = default;
};

void EncodeRegistryMember(const TRegistryMember& r, std::span<std::uint8_t, kRegistryMemberSize> out);
TRegistryMember DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize> in);
void EncodeRegistryUser(const TRegistryUser& r, std::span<std::uint8_t, kRegistryUserSize> out);
TRegistryUser DecodeRegistryUser(std::span<const std::uint8_t, kRegistryUserSize> in);
// The bytes of a text record: the (normalised) text, byte 0, the position, byte 1.
std::string EncodeRegistryTextRecord(std::string_view text, std::int32_t position);
// The same bytes added to the end of bytes.
void AppendRegistryTextRecord(std::string& bytes, std::string_view text, std::int32_t position);

// A file of bytes read and written at offsets (0-based here), on the record-file layer: every write
// reaches the file at once, so a killed process loses none. Closing keeps the handle, and opening the
// same file again (still under its name) takes it back without opening anew. Throws
// std::runtime_error on failures so that the registry routines report them with their own texts.
class TRegistryFile {
public:
  TRegistryFile() = default;
  ~TRegistryFile();
  TRegistryFile(const TRegistryFile&) = delete;
  TRegistryFile& operator=(const TRegistryFile&) = delete;

  // create: a missing file is created empty; writable false opens for reading only.
  void Open(const std::string& path, bool writable, bool create);
  void Close();
  // Opens the kept handle again when it has the same access and its file is still linked; false
  // otherwise. The system is asked only after the program renamed, deleted or replaced a file since
  // the handle last looked (TRecordFile::LinkedSize), and then once per pass over the collection.
  bool Reopen(bool writable);
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  std::int64_t Size() const { return size_; }
  void ReadAt(std::int64_t offset, void* data, std::size_t n);
  // Reads what is there (up to n bytes); returns the count.
  std::size_t ReadSomeAt(std::int64_t offset, void* data, std::size_t n);
  // In a pass over the collection: the n bytes at offset as ReadAt gives them, straight from the file's
  // mapping (TRecordFile::ViewAt); null when ReadAt would take them from elsewhere or cannot read them.
  const std::uint8_t* ViewAt(std::int64_t offset, std::size_t n) const;
  void WriteAt(std::int64_t offset, const void* data, std::size_t n);
  void Append(const void* data, std::size_t n) { WriteAt(size_, data, n); }

  // With an image the file is held in memory block by block: a block is read at its first use and kept in
  // step with every write; past ImageLimit bytes the block unused longest (clock order) is given back.
  // The image outlives Close and is dropped at the next Open when the file's size differs.
  void KeepImage(bool keep);
  bool HasImage() const { return keepImage_ && !held_.empty(); }
  // Reads from the image alone (the file may be closed); false when a block of the range is not held
  // or the range lies beyond the file.
  bool ReadImage(std::int64_t offset, void* data, std::size_t n);
  void DropImage();
  std::size_t ImageBytes() const { return held_.size() * kImageBlock; }

  // A bulk add's points (TRecordFile::KeepPoint); a file first opened after the point keeps the point
  // from its opening, when it is as the point left it. RestorePoint returns whether the file was
  // changed since the point; it throws when putting back failed.
  void KeepPoint();
  void DropPoint();
  bool RestorePoint();
  bool HasPoint() const { return file_.HasPoint(); }

  static constexpr std::size_t kImageBlock = 16384;
  // Bytes of one file's image (tests lower it).
  static std::size_t ImageLimit;

private:
  struct TImageBlock {
    std::unique_ptr<std::uint8_t[]> data;  // kImageBlock bytes, the first length of them the file's
    std::uint32_t length = 0;
    bool used = false;
  };
  // The held block b, read now when it is not held.
  TImageBlock& Block(std::size_t b);
  void KeepInStep(std::int64_t offset, const void* data, std::size_t n, std::int64_t oldSize);

  bool keepImage_ = false;
  std::vector<TImageBlock> blocks_;   // by block number
  std::vector<std::uint32_t> held_;   // numbers of the held blocks: the clock's ring
  std::size_t hand_ = 0;
  std::int64_t imageSize_ = -1;       // the file's size the held blocks agree with

  TRecordFile file_{1};
  bool open_ = false;
  std::string path_;
  std::int64_t size_ = 0;
  bool writable_ = false;
  std::uint64_t checkedInPass_ = 0;  // the bulk read pass in which size_ was last taken from the file
  bool keepPoint_ = false;
};

// The positions of one subset in their order, 1-based. Kept in blocks so that inserting into a
// large index does not move the whole array.
//
// A large index is not rewritten for every change: SaveChanges appends the changes since the last save
// (insert, delete, set) to a change log beside the file ("NAME.ptr.~log", foundation/change_log.h),
// which loading applies. The log is folded into the file when it grows past a share of the index and
// by SaveToFile, so a closed registry leaves the plain file alone.
class TMemberIndex {
public:
  TMemberIndex();
  ~TMemberIndex();
  TMemberIndex(const TMemberIndex&) = delete;
  TMemberIndex& operator=(const TMemberIndex&) = delete;
  std::int32_t Count() const { return count_; }
  // 0 outside 1..Count.
  std::int32_t Get(std::int32_t index) const;
  void Set(std::int32_t index, std::int32_t position);
  // index 1..Count+1 (clamped).
  void Insert(std::int32_t index, std::int32_t position);
  void Delete(std::int32_t index);
  // First index holding the position, 0 when absent.
  std::int32_t IndexOf(std::int32_t position) const;
  void Clear();
  void Assign(const std::vector<std::int32_t>& positions);
  std::vector<std::int32_t> ToVector() const;

  // A missing file reads as empty. A file whose size is not a multiple of 4 loses its tail. The
  // positions are read when first asked for (an opening need not read every name index of a large
  // collection); a file with a change log beside it is read at once.
  void LoadFromFile(const std::string& path);
  // The whole index as the file, written so that a crash leaves old or new contents (the device flush
  // is grouped, see record_file.h); a change log beside it goes.
  void SaveToFile(const std::string& path);
  // The changes since the last load or save appended to the log, or the whole file when the index is
  // small, the log long, or the index replaced (Clear, Assign). Throws std::runtime_error.
  void SaveChanges(const std::string& path);
  // Entries in the log beside the file (0: the file alone holds the index).
  std::int64_t LogEntries() const { return log_.Entries(); }
  // Below this many positions an index is always written whole (tests lower it).
  static std::int32_t LogThreshold;
  // Changes with every change of the positions (also a load), and no two indexes share a value: what
  // was learnt from the index holds while its stamp is the same.
  std::uint64_t Stamp() const { return stamp_; }

  bool Modified = false;

private:
  // Reads the file LoadFromFile left unread; a failure reports once and leaves the index empty.
  void Settle() const {
    if (unreadFd_ >= 0) const_cast<TMemberIndex*>(this)->ReadUnread();
  }
  void ReadUnread();
  void CloseUnread();
  // Reads the open file (fd < 0: none, the index is empty), closes it and applies the log beside path.
  void ReadFile(const std::string& path, int fd);
  void Locate(std::int32_t index, std::size_t& block, std::size_t& offset) const;
  void Rebuild(std::vector<std::int32_t> all);
  void Renumber(std::size_t fromBlock);
  void Shift(std::size_t fromBlock, std::int32_t by);
  void Record(std::int32_t op, std::int32_t index, std::int32_t position);

  std::vector<TChangeLog::TEntry> changes_;  // since the last load or save, while they fit the log
  bool wholeWrite_ = true;  // the next save writes the file whole (nothing loaded, replaced, too many changes)
  std::string diskPath_;    // the file loaded or saved last
  TChangeLog log_;

  int unreadFd_ = -1;  // the file of diskPath_ as loaded, its count_ positions not read yet
  std::vector<std::vector<std::int32_t>> blocks_;
  std::vector<std::int32_t> starts_;  // 0-based index of each block's first entry
  mutable std::size_t lastBlock_ = 0;  // the block Locate found last
  std::int32_t count_ = 0;
  std::uint64_t stamp_ = 0;
};

// Whether a member record's text can be given by no read: a text offset before the file, a length no text
// record has, or bytes past the end of a text file of textBytes. Records without a text are not damaged.
inline bool TextRecordDamaged(const TRegistryMember& r, std::int64_t textBytes) {
  if (r.TextOffset == 0 || r.Redirected != 0 || r.TextLength == 0 || r.TextLength == std::int32_t(kTextTrailerSize))
    return false;
  return r.TextOffset < 0 || r.TextLength < 7 ||
         std::int64_t(r.TextOffset) - 1 + std::int64_t(r.TextLength) - std::int64_t(kTextTrailerSize) > textBytes;
}

// Where a member's chain of redirections leads: to a member that is not redirected (at), or nowhere, when it
// leaves the members (at: the position outside them) or comes back on itself (at: the member met again).
struct TRedirectionEnd {
  enum TKind : std::uint8_t { Member, Outside, Circular, Walking } Kind = Member;
  std::int32_t At = 0;
};
using TRedirectionEnds = std::unordered_map<std::int32_t, TRedirectionEnd>;

// Follows the redirections from position through read(p) (a TRegistryMember for p in 1..count). known keeps
// where the chains of the redirected members walked so far end, so that walks from every member of a file
// take linear time together, and one walk takes time linear in its chain.
template <class TRead>
TRedirectionEnd FollowRedirections(std::int32_t position, std::int32_t count, TRead&& read, TRedirectionEnds& known) {
  std::vector<std::int32_t> walked;
  TRedirectionEnd end;
  for (std::int32_t at = position;;) {
    if (at <= 0 || at > count) {
      end = {TRedirectionEnd::Outside, at};
      break;
    }
    if (const auto it = known.find(at); it != known.end()) {
      end = it->second.Kind == TRedirectionEnd::Walking ? TRedirectionEnd{TRedirectionEnd::Circular, at} : it->second;
      break;
    }
    const TRegistryMember r = read(at);
    if (r.Redirected == 0) {
      end = {TRedirectionEnd::Member, at};
      break;
    }
    known[at] = {TRedirectionEnd::Walking, at};
    walked.push_back(at);
    at = r.RedirectTo;
  }
  for (const std::int32_t p : walked) known[p] = end;
  return end;
}
