#include "registries/registry_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "platform/field_table.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace {

namespace fc = field_codec;

constexpr fc::FieldTable<fc::Field<&TRegistryMember::UserCount, fc::I32>,
                         fc::Field<&TRegistryMember::Format, fc::U8>,
                         fc::Field<&TRegistryMember::Redirected, fc::U8>,
                         fc::Field<&TRegistryMember::RedirectTo, fc::I32>,
                         fc::Field<&TRegistryMember::TextOffset, fc::I32>,
                         fc::Field<&TRegistryMember::TextLength, fc::I32>,
                         fc::Field<&TRegistryMember::UserListHead, fc::I32>,
                         fc::Field<&TRegistryMember::FilespaceSlot, fc::I32>,
                         fc::Field<&TRegistryMember::SlotData, fc::I32>>
    kRegistryMemberFields;
static_assert(kRegistryMemberFields.kSize == kRegistryMemberSize);

constexpr fc::FieldTable<fc::Field<&TRegistryUser::Element, fc::I32>, fc::Field<&TRegistryUser::Previous, fc::I32>>
    kRegistryUserFields;
static_assert(kRegistryUserFields.kSize == kRegistryUserSize);

// What follows a member's text in NAME.rtx.
struct TTextTrailer {
  std::uint8_t Zero = 0;
  std::int32_t Position = 0;
  std::uint8_t One = 1;
};
constexpr fc::FieldTable<fc::Field<&TTextTrailer::Zero, fc::U8>, fc::Field<&TTextTrailer::Position, fc::I32>,
                         fc::Field<&TTextTrailer::One, fc::U8>>
    kTextTrailerFields;
static_assert(kTextTrailerFields.kSize == kTextTrailerSize);

}  // namespace

KV_RECORD_CODEC(RegistryMember, kRegistryMemberFields)

KV_RECORD_CODEC(RegistryUser, kRegistryUserFields)

void AppendRegistryTextRecord(std::string& bytes, std::string_view text, std::int32_t position) {
  TTextTrailer trailer;
  trailer.Position = position;
  std::array<std::uint8_t, kTextTrailerSize> tail{};
  kTextTrailerFields.Encode(trailer, tail);
  bytes.append(text);
  bytes.append(tail.begin(), tail.end());
}

std::string EncodeRegistryTextRecord(std::string_view text, std::int32_t position) {
  std::string bytes;
  bytes.reserve(text.size() + kTextTrailerSize);
  AppendRegistryTextRecord(bytes, text, position);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// TRegistryFile

TRegistryFile::~TRegistryFile() {
  try {
    Close();
    file_.Close();
  } catch (...) {
    // A destructor must not throw; the handle is gone either way.
  }
}

std::size_t TRegistryFile::ImageLimit = std::size_t(12) << 20;

void TRegistryFile::Open(const std::string& path, bool writable, bool create) {
  Close();
  // The kept handle serves while the name still leads to its file (not deleted, not replaced).
  if (!(file_.IsOpen() && path == path_ && writable == writable_ && file_.IsAt(path))) {
    // Another file now (replaced under the name, or another name): what is held may not be its bytes.
    DropImage();
    try {
      file_.Close();
    } catch (...) {
      // Only the old handle is lost.
    }
    try {
      file_.Open(path, !writable, create && writable);
      if (keepPoint_) file_.KeepPoint();
    } catch (const std::system_error& e) {
      throw std::runtime_error("Cannot open " + path + ": " + FileErrorText(e.code().value()));
    }
  }
  try {
    size_ = file_.Size();
  } catch (const std::system_error&) {
    throw std::runtime_error("Cannot seek in " + path);
  }
  checkedInPass_ = TBulkReadScope::Pass();
  if (imageSize_ != size_) DropImage();
  open_ = true;
  path_ = path;
  writable_ = writable;
}

bool TRegistryFile::Reopen(bool writable) {
  if (open_) return true;
  if (!file_.IsOpen() || writable != writable_) return false;
  const std::uint64_t pass = TBulkReadScope::Pass();
  if (pass == 0 || pass != checkedInPass_) {
    const std::int64_t size = file_.LinkedSize();
    if (size < 0) return false;
    size_ = size;
    checkedInPass_ = pass;
  }
  if (imageSize_ != size_) DropImage();
  open_ = true;
  return true;
}

void TRegistryFile::Close() {
  if (!open_) return;
  open_ = false;
  if (!keepImage_) DropImage();
}

void TRegistryFile::KeepPoint() {
  keepPoint_ = true;
  file_.KeepPoint();
}

void TRegistryFile::DropPoint() {
  keepPoint_ = false;
  file_.DropPoint();
}

bool TRegistryFile::RestorePoint() {
  if (!file_.HasPoint()) return false;
  try {
    if (!file_.RestorePoint()) return false;
    // What the image holds may be of the bytes taken back; the length is the file's again.
    DropImage();
    size_ = file_.Size();
  } catch (const std::system_error& e) {
    DropImage();
    try {
      size_ = file_.Size();
    } catch (const std::system_error&) {
    }
    throw std::runtime_error("Cannot put back " + path_ + ": " + FileErrorText(e.code().value()));
  }
  return true;
}

void TRegistryFile::KeepImage(bool keep) {
  keepImage_ = keep;
  if (!keep) DropImage();
}

void TRegistryFile::DropImage() {
  std::vector<TImageBlock>().swap(blocks_);
  std::vector<std::uint32_t>().swap(held_);
  hand_ = 0;
  imageSize_ = -1;
}

TRegistryFile::TImageBlock& TRegistryFile::Block(std::size_t b) {
  if (blocks_.size() <= b) blocks_.resize(b + 1);
  TImageBlock& block = blocks_[b];
  if (block.data) {
    block.used = true;
    return block;
  }
  std::unique_ptr<std::uint8_t[]> data;
  if (held_.size() >= std::max<std::size_t>(1, ImageLimit / kImageBlock)) {
    // Clock sweep: a block used since the hand last passed gets another round.
    for (;;) {
      if (hand_ >= held_.size()) hand_ = 0;
      TImageBlock& old = blocks_[held_[hand_]];
      if (!old.used) break;
      old.used = false;
      ++hand_;
    }
    data = std::move(blocks_[held_[hand_]].data);
    blocks_[held_[hand_]].length = 0;
    held_[hand_] = static_cast<std::uint32_t>(b);
    ++hand_;
  } else {
    data = std::make_unique_for_overwrite<std::uint8_t[]>(kImageBlock);
    held_.push_back(static_cast<std::uint32_t>(b));
  }
  const std::int64_t start = static_cast<std::int64_t>(b * kImageBlock);
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kImageBlock, size_ - start));
  if (file_.ReadAt(start, data.get(), want) != want) {
    DropImage();
    throw std::runtime_error("Cannot read " + path_);
  }
  block.data = std::move(data);
  block.length = static_cast<std::uint32_t>(want);
  block.used = true;
  imageSize_ = size_;
  return block;
}

bool TRegistryFile::ReadImage(std::int64_t offset, void* data, std::size_t n) {
  if (!HasImage() || offset < 0 || offset + static_cast<std::int64_t>(n) > imageSize_) return false;
  auto* out = static_cast<std::uint8_t*>(data);
  for (std::size_t done = 0; done < n;) {
    const auto at = static_cast<std::size_t>(offset) + done;
    const std::size_t b = at / kImageBlock, in = at % kImageBlock;
    if (b >= blocks_.size() || !blocks_[b].data) return false;
    TImageBlock& block = blocks_[b];
    const std::size_t take = std::min<std::size_t>(n - done, block.length - in);
    std::memcpy(out + done, block.data.get() + in, take);
    block.used = true;
    done += take;
  }
  return true;
}

std::size_t TRegistryFile::ReadSomeAt(std::int64_t offset, void* data, std::size_t n) {
  if (!open_) throw std::runtime_error("File not open");
  if (offset < 0) throw std::runtime_error("Negative offset in " + path_);
  try {
    if (!keepImage_) return file_.ReadAt(offset, data, n);
    // In a pass over the collection the file is read through its mapping: what the image does not hold
    // comes from there as it is, instead of bringing in (and pushing out) a whole block for a few bytes.
    if (TBulkReadScope::Active() && !ReadImage(offset, data, n)) {
      if (offset >= size_) return 0;
      return file_.ReadAt(offset, data, static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset)));
    }
    if (held_.empty()) imageSize_ = size_;
    const std::int64_t end = std::min<std::int64_t>(offset + static_cast<std::int64_t>(n), size_);
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    for (std::int64_t at = offset; at < end;) {
      const auto b = static_cast<std::size_t>(at) / kImageBlock, in = static_cast<std::size_t>(at) % kImageBlock;
      const TImageBlock& block = Block(b);
      const std::size_t take =
          std::min<std::size_t>(static_cast<std::size_t>(end - at), block.length > in ? block.length - in : 0);
      if (take == 0) break;
      std::memcpy(out + done, block.data.get() + in, take);
      done += take;
      at += static_cast<std::int64_t>(take);
    }
    return done;
  } catch (const std::system_error& e) {
    throw std::runtime_error("Cannot read " + path_ + ": " + FileErrorText(e.code().value()));
  }
}

const std::uint8_t* TRegistryFile::ViewAt(std::int64_t offset, std::size_t n) const {
  if (!open_ || offset < 0 || n == 0 || offset + static_cast<std::int64_t>(n) > size_) return nullptr;
  if (keepImage_) {
    if (!TBulkReadScope::Active()) return nullptr;
    // A range the image holds whole is read from the image (ReadSomeAt).
    bool whole = HasImage() && offset + static_cast<std::int64_t>(n) <= imageSize_;
    for (std::size_t b = static_cast<std::size_t>(offset) / kImageBlock;
         whole && b <= (static_cast<std::size_t>(offset) + n - 1) / kImageBlock; ++b)
      whole = b < blocks_.size() && blocks_[b].data;
    if (whole) return nullptr;
  }
  return file_.ViewAt(offset, n);
}

void TRegistryFile::ReadAt(std::int64_t offset, void* data, std::size_t n) {
  if (offset + static_cast<std::int64_t>(n) > size_)
    throw std::runtime_error("Read beyond the end of " + path_);
  if (ReadSomeAt(offset, data, n) != n) throw std::runtime_error("Short read in " + path_);
}

void TRegistryFile::KeepInStep(std::int64_t offset, const void* data, std::size_t n, std::int64_t oldSize) {
  if (held_.empty()) {
    imageSize_ = size_;
    return;
  }
  // The block that held the old end grows as the file did: with zeros up to the written bytes.
  if (size_ > oldSize) {
    const auto b = static_cast<std::size_t>(oldSize) / kImageBlock;
    if (b < blocks_.size() && blocks_[b].data) {
      TImageBlock& block = blocks_[b];
      const auto grown =
          static_cast<std::uint32_t>(std::min<std::int64_t>(kImageBlock, size_ - static_cast<std::int64_t>(b * kImageBlock)));
      std::memset(block.data.get() + block.length, 0, grown - block.length);
      block.length = grown;
    }
  }
  const auto* in = static_cast<const std::uint8_t*>(data);
  const auto first = static_cast<std::size_t>(offset) / kImageBlock;
  const auto last = (static_cast<std::size_t>(offset) + n - 1) / kImageBlock;
  for (std::size_t b = first; b <= last && b < blocks_.size(); ++b) {
    if (!blocks_[b].data) continue;
    const std::int64_t start = static_cast<std::int64_t>(b * kImageBlock);
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(offset + static_cast<std::int64_t>(n), start + std::int64_t(kImageBlock));
    std::memcpy(blocks_[b].data.get() + (from - start), in + (from - offset), static_cast<std::size_t>(to - from));
  }
  imageSize_ = size_;
}

void TRegistryFile::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  if (!open_) throw std::runtime_error("File not open");
  if (!writable_) throw std::runtime_error("File opened for reading only: " + path_);
  if (offset < 0) throw std::runtime_error("Negative offset in " + path_);
  if (n == 0) return;
  try {
    file_.WriteAt(offset, data, n);
  } catch (const std::system_error& e) {
    // What reached the file is unknown: the image reads it again.
    DropImage();
    throw std::runtime_error("Cannot write " + path_ + ": " + FileErrorText(e.code().value()));
  }
  const std::int64_t oldSize = size_;
  size_ = std::max(size_, offset + static_cast<std::int64_t>(n));
  if (keepImage_) KeepInStep(offset, data, n, oldSize);
}

// ---------------------------------------------------------------------------------------------
// TMemberIndex

namespace {
// Small enough that an insertion moves little, large enough that the blocks' starts stay few.
constexpr std::size_t kBlockTarget = 512;
constexpr std::size_t kBlockMax = 1024;
}  // namespace

namespace {
enum : std::int32_t { kOpInsert = 1, kOpDelete = 2, kOpSet = 3 };
}  // namespace

std::int32_t TMemberIndex::LogThreshold = 4096;

namespace {
// From this size on, an index file is read when its positions are first asked for.
constexpr off_t kReadWhenAsked = 64 * 1024;
}  // namespace

namespace {
std::uint64_t NextIndexStamp() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TMemberIndex::TMemberIndex() : stamp_(NextIndexStamp()) {}
TMemberIndex::~TMemberIndex() { CloseUnread(); }

void TMemberIndex::Record(std::int32_t op, std::int32_t index, std::int32_t position) {
  stamp_ = NextIndexStamp();
  Modified = true;
  if (wholeWrite_) return;
  // More changes than the log may hold: the next save writes the file whole anyway.
  if (static_cast<std::int64_t>(changes_.size()) + log_.Entries() >= std::max<std::int64_t>(LogThreshold, count_ / 64)) {
    wholeWrite_ = true;
    std::vector<TChangeLog::TEntry>().swap(changes_);
    return;
  }
  changes_.push_back({op, index, position});
}

void TMemberIndex::Locate(std::int32_t index, std::size_t& block, std::size_t& offset) const {
  // index is 1-based and within 1..count_.
  const std::int32_t zero = index - 1;
  // A name search ends its probes inside one block: the block of the last lookup is tried first.
  std::size_t b = lastBlock_;
  if (b >= blocks_.size() || zero < starts_[b] || zero - starts_[b] >= static_cast<std::int32_t>(blocks_[b].size())) {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), zero);
    b = static_cast<std::size_t>(it - starts_.begin()) - 1;
    lastBlock_ = b;
  }
  block = b;
  offset = static_cast<std::size_t>(zero - starts_[block]);
}

void TMemberIndex::Renumber(std::size_t fromBlock) {
  for (std::size_t b = fromBlock; b < blocks_.size(); ++b)
    starts_[b] = b == 0 ? 0 : starts_[b - 1] + static_cast<std::int32_t>(blocks_[b - 1].size());
}

void TMemberIndex::Shift(std::size_t fromBlock, std::int32_t by) {
  // One entry more or less in a block moves the starts of the blocks after it alike: a plain loop the
  // compiler runs many entries at a time, where Renumber must go one block after the other.
  std::int32_t* starts = starts_.data();
  for (std::size_t b = fromBlock, n = starts_.size(); b < n; ++b) starts[b] += by;
}

std::int32_t TMemberIndex::Get(std::int32_t index) const {
  Settle();
  if (index < 1 || index > count_) return 0;
  std::size_t b, o;
  Locate(index, b, o);
  return blocks_[b][o];
}

void TMemberIndex::Set(std::int32_t index, std::int32_t position) {
  Settle();
  if (index < 1 || index > count_) throw std::out_of_range("Index " + std::to_string(index) + " beyond the subset");
  std::size_t b, o;
  Locate(index, b, o);
  blocks_[b][o] = position;
  Record(kOpSet, index, position);
}

void TMemberIndex::Insert(std::int32_t index, std::int32_t position) {
  Settle();
  index = std::clamp(index, 1, count_ + 1);
  if (blocks_.empty()) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockTarget);
    starts_.push_back(0);
  }
  std::size_t b, o;
  if (index == count_ + 1) {
    b = blocks_.size() - 1;
    o = blocks_[b].size();
  } else {
    Locate(index, b, o);
  }
  auto& blk = blocks_[b];
  blk.insert(blk.begin() + static_cast<std::ptrdiff_t>(o), position);
  ++count_;
  if (blk.size() > kBlockMax) {
    std::vector<std::int32_t> tail(blk.begin() + static_cast<std::ptrdiff_t>(blk.size() / 2), blk.end());
    blk.resize(blk.size() / 2);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b) + 1, 0);
    Renumber(b + 1);
  } else {
    Shift(b + 1, 1);
  }
  Record(kOpInsert, index, position);
}

void TMemberIndex::Delete(std::int32_t index) {
  Settle();
  if (index < 1 || index > count_) return;
  std::size_t b, o;
  Locate(index, b, o);
  blocks_[b].erase(blocks_[b].begin() + static_cast<std::ptrdiff_t>(o));
  --count_;
  if (blocks_[b].empty() && blocks_.size() > 1) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
    Renumber(b == 0 ? 0 : b);
  } else {
    Shift(b + 1, -1);
  }
  Record(kOpDelete, index, 0);
}

std::int32_t TMemberIndex::IndexOf(std::int32_t position) const {
  Settle();
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    auto it = std::find(blocks_[b].begin(), blocks_[b].end(), position);
    if (it != blocks_[b].end()) return starts_[b] + static_cast<std::int32_t>(it - blocks_[b].begin()) + 1;
  }
  return 0;
}

void TMemberIndex::Clear() {
  CloseUnread();
  stamp_ = NextIndexStamp();
  if (count_ != 0) Modified = true;
  wholeWrite_ = true;
  blocks_.clear();
  starts_.clear();
  count_ = 0;
}

void TMemberIndex::Rebuild(std::vector<std::int32_t> all) {
  CloseUnread();
  stamp_ = NextIndexStamp();
  blocks_.clear();
  starts_.clear();
  count_ = static_cast<std::int32_t>(all.size());
  for (std::size_t i = 0; i < all.size(); i += kBlockTarget) {
    const std::size_t end = std::min(all.size(), i + kBlockTarget);
    blocks_.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(end));
    starts_.push_back(static_cast<std::int32_t>(i));
  }
}

void TMemberIndex::Assign(const std::vector<std::int32_t>& positions) {
  Rebuild(positions);
  Modified = true;
  wholeWrite_ = true;
}

std::vector<std::int32_t> TMemberIndex::ToVector() const {
  Settle();
  std::vector<std::int32_t> all;
  all.reserve(static_cast<std::size_t>(count_));
  for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
  return all;
}

void TMemberIndex::LoadFromFile(const std::string& path) {
  CloseUnread();
  stamp_ = NextIndexStamp();
  struct stat st {};
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC, 0666, &st);
  if (fd < 0 && errno != ENOENT) throw std::runtime_error("Cannot open " + path + ": " + FileErrorText(errno));
  if (fd >= 0 && st.st_size >= kReadWhenAsked && !TChangeLog::Exists(path)) {
    // The handle keeps the file as it is now, whatever is renamed or replaced before the reading.
    blocks_.clear();
    starts_.clear();
    count_ = static_cast<std::int32_t>(std::min<std::int64_t>(st.st_size / 4, 0x7FFFFFFF));
    std::vector<TChangeLog::TEntry>().swap(changes_);
    diskPath_ = path;
    wholeWrite_ = false;
    Modified = false;
    unreadFd_ = fd;
    return;
  }
  ReadFile(path, fd);
}

void TMemberIndex::CloseUnread() {
  if (unreadFd_ >= 0) ::close(unreadFd_);
  unreadFd_ = -1;
}

void TMemberIndex::ReadUnread() {
  const int fd = unreadFd_;
  unreadFd_ = -1;
  try {
    ReadFile(diskPath_, fd);
  } catch (const std::exception& e) {
    Rebuild({});
    FatalError("Cannot load registry members", &e);
  }
}

void TMemberIndex::ReadFile(const std::string& path, int fd) {
  std::vector<std::int32_t> all;
  std::uint64_t sum = TChangeLog::Checksum(nullptr, 0);
  if (fd >= 0) {
    // One read of the whole file into memory that nothing fills first.
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    const auto size = sized ? static_cast<std::size_t>(std::max<off_t>(0, st.st_size)) : 0;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size + 1]);
    int error = 0;
    const std::size_t got = sized ? FileReadAt(fd, bytes.get(), size, 0, error) : 0;
    ::close(fd);
    if (!sized || got != size) throw std::runtime_error("Cannot read " + path);
    all.reserve(size / 4);
    for (std::size_t i = 0; i < size / 4; ++i) {
      const std::uint8_t* b = bytes.get() + 4 * i;
      all.push_back(static_cast<std::int32_t>(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                              (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24)));
    }
    sum = TChangeLog::Checksum(bytes.get(), size);
  }
  Rebuild(std::move(all));
  diskPath_ = path;
  log_.SetBase(count_, sum);
  wholeWrite_ = false;
  // The changes saved after the file was written, up to the first that does not apply.
  std::int64_t applied = 0;
  // Each save's log stays within the limit of the index as it then is, one member more per entry at most.
  for (const TChangeLog::TEntry& e : log_.Read(path, std::max<std::int64_t>(LogThreshold, count_ / 63 + 1))) {
    const auto [op, index, position] = e;
    if (op == kOpInsert && index >= 1 && index <= count_ + 1)
      Insert(index, position);
    else if (op == kOpDelete && index >= 1 && index <= count_)
      Delete(index);
    else if (op == kOpSet && index >= 1 && index <= count_)
      Set(index, position);
    else
      break;
    ++applied;
  }
  if (applied < log_.Entries() || log_.Cut()) wholeWrite_ = true;
  std::vector<TChangeLog::TEntry>().swap(changes_);
  // A log that was cut short or ran long is folded in at the next save.
  Modified = wholeWrite_;
}

void TMemberIndex::SaveChanges(const std::string& path) {
  Settle();
  if (wholeWrite_ || path != diskPath_ || count_ < LogThreshold ||
      log_.Entries() + static_cast<std::int64_t>(changes_.size()) > std::max<std::int64_t>(LogThreshold, count_ / 64) ||
      !log_.Append(path, changes_)) {
    // The file written whole holds the same contents and drops the log.
    SaveToFile(path);
    return;
  }
  changes_.clear();
  Modified = false;
}

void TMemberIndex::SaveToFile(const std::string& path) {
  Settle();
  // Laid out block by block in one buffer: a million positions, not a million appends (and no
  // filling of the buffer before).
  const std::size_t size = static_cast<std::size_t>(count_) * 4;
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size + 1);
  std::uint8_t* out = bytes.get();
  for (const auto& b : blocks_)
    for (std::int32_t v : b) {
      const auto u = static_cast<std::uint32_t>(v);
      out[0] = std::uint8_t(u), out[1] = std::uint8_t(u >> 8), out[2] = std::uint8_t(u >> 16), out[3] = std::uint8_t(u >> 24);
      out += 4;
    }
  // Renamed over the old file (a killed process leaves one or the other); the device flush is grouped.
  ReplaceFileWithoutWaiting(path, bytes.get(), size);
  // The log described the old file: it goes after the new one is in place (a log left by a crash
  // between the two does not match the new file and is ignored).
  log_.Remove(path);
  log_.SetBase(count_, TChangeLog::Checksum(bytes.get(), size));
  std::vector<TChangeLog::TEntry>().swap(changes_);
  diskPath_ = path;
  wholeWrite_ = false;
}
