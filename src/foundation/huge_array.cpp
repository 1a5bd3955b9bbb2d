#include "foundation/huge_array.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/read_bounds.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace {

std::string Bytes(std::int64_t values) { return std::to_string(values * 4); }

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& name) {
  throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

std::int32_t FromLittleEndian(std::int32_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}
}  // namespace

namespace {
// Each block counts its versions from its own start, far from every other block's.
std::atomic<std::uint64_t> nextVersionBase{1};
}  // namespace

// ---- the block's memory ----

namespace {
// From this size on a block lives in a region of its own (below).
constexpr std::size_t kLargeBytes = 256 * 1024;

std::size_t PageBytes() {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return page;
}
// A region's length: whole eighths of the power of two below it (at most an eighth more than asked),
// so that a queue loaded again fits the region it had when it was built, a few values shorter.
std::size_t RegionBytes(std::size_t bytes) {
  const std::size_t step = std::max(std::bit_floor(bytes) / 8, PageBytes());
  return (bytes + step - 1) / step * step;
}

// Large blocks live in regions mapped for them. The regions of blocks that went away are kept for the
// next ones: pages this process has touched cost nothing to touch again, while new pages cost the
// system a fault each (a collection closed and opened again reads its queues into the same memory).
struct TRegion {
  void* at;
  std::size_t bytes;
};
constexpr std::size_t kPoolRegions = 16;
constexpr std::size_t kPoolBytes = std::size_t(64) << 20;
std::vector<TRegion>& Pool() {
  // Room for one more than it keeps, so that giving a region back never allocates.
  static auto& pool = *[] {
    auto* p = new std::vector<TRegion>;
    p->reserve(kPoolRegions + 1);
    return p;
  }();
  return pool;
}

// A region of at least bytes (whole pages): the smallest kept one that is large enough (its contents
// are left over; fresh is cleared), else new zero memory.
TRegion TakeRegion(std::size_t bytes, bool& fresh) {
  std::vector<TRegion>& pool = Pool();
  auto best = pool.end();
  for (auto it = pool.begin(); it != pool.end(); ++it)
    if (it->bytes >= bytes && (best == pool.end() || it->bytes < best->bytes)) best = it;
  if (best != pool.end()) {
    const TRegion r = *best;
    pool.erase(best);
    fresh = false;
    return r;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Large pages where the system offers them, all taken now: a fault per small page costs far more.
  // Either request may be refused; the pages then come at their first touch.
  ::madvise(p, bytes, MADV_HUGEPAGE);
  ::madvise(p, bytes, MADV_POPULATE_WRITE);
  fresh = true;
  return {p, bytes};
}

// Keeps the region for a later block, or gives it back when the pool is full (the smallest kept ones
// go first).
void GiveRegion(TRegion region) {
  std::vector<TRegion>& pool = Pool();
  pool.push_back(region);
  std::sort(pool.begin(), pool.end(), [](const TRegion& a, const TRegion& b) { return a.bytes > b.bytes; });
  std::size_t total = 0;
  for (const TRegion& r : pool) total += r.bytes;
  while (!pool.empty() && (pool.size() > kPoolRegions || total > kPoolBytes)) {
    total -= pool.back().bytes;
    ::munmap(pool.back().at, pool.back().bytes);
    pool.pop_back();
  }
}
}  // namespace

void THugeArray::TStore::Release() {
  if (regionBytes_ > 0)
    GiveRegion({data_, regionBytes_});
  else
    std::free(data_);
  data_ = nullptr;
  size_ = room_ = zeroFrom_ = regionBytes_ = 0;
}

void THugeArray::TStore::assignZero(std::size_t n) {
  const std::size_t bytes = std::max<std::size_t>(n, 1) * 4;
  if (bytes < kLargeBytes) {
    void* p = std::calloc(bytes / 4, 4);
    if (!p) throw std::bad_alloc();
    Release();
    data_ = static_cast<std::int32_t*>(p);
    regionBytes_ = 0;
    room_ = bytes / 4;
    size_ = n;
    zeroFrom_ = 0;
    return;
  }
  bool fresh = false;
  const TRegion r = TakeRegion(RegionBytes(bytes), fresh);
  Release();
  data_ = static_cast<std::int32_t*>(r.at);
  regionBytes_ = r.bytes;
  room_ = r.bytes / 4;
  size_ = n;
  zeroFrom_ = 0;
  if (!fresh) std::memset(data_, 0, r.bytes);
}

void THugeArray::TStore::Grow(std::size_t n) {
  // Room grows by half at least, so that growing by steps stays linear overall.
  const std::size_t room = std::max(n, room_ + room_ / 2);
  if (regionBytes_ == 0 && room * 4 < kLargeBytes) {
    void* p = std::realloc(data_, room * 4);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<std::int32_t*>(p);
    room_ = room;
    zeroFrom_ = room;  // the new room holds anything
    return;
  }
  bool fresh = false;
  const TRegion r = TakeRegion(RegionBytes(room * 4), fresh);
  std::memcpy(r.at, data_, size_ * 4);
  const std::size_t size = size_;
  // A new region is zero past the values copied; a kept one holds anything.
  const std::size_t zeroFrom = fresh ? std::min(zeroFrom_, size_) : r.bytes / 4;
  Release();
  data_ = static_cast<std::int32_t*>(r.at);
  regionBytes_ = r.bytes;
  room_ = r.bytes / 4;
  size_ = size;
  zeroFrom_ = zeroFrom;
}

void THugeArray::TStore::resize(std::size_t n, bool zero) {
  if (n > room_) Grow(n);
  if (zero && n > size_) Zero(size_, n);
  size_ = n;
}

void THugeArray::TStore::Zero(std::size_t from, std::size_t to) {
  to = std::min(to, zeroFrom_);
  if (from < to) std::memset(data_ + from, 0, (to - from) * 4);
}

void THugeArray::TStore::eraseFront(std::size_t k) {
  Written();
  std::memmove(data_, data_ + k, (size_ - k) * 4);
  size_ -= k;
}

THugeArray::THugeArray(std::int32_t capacity) : version_(nextVersionBase.fetch_add(std::uint64_t(1) << 40)) {
  if (capacity < 1) capacity = 1;
  try {
    data_.assignZero(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    ShowError(std::string("Out of memory!") + CRLF + "Allocating " + Bytes(capacity) + " bytes");
  }
}

THugeArray::~THugeArray() {
  if (source_) source_->Abandon(*this);
}

void THugeArray::Defer(TSource* source) {
  Settle();
  source_ = source;
}

void THugeArray::Produce() const {
  TSource* source = source_;
  source_ = nullptr;
  source->Produce(const_cast<THugeArray&>(*this));
}

std::int32_t THugeArray::GetItem(std::int32_t index) const {
  if (index <= 0) return 0;
  if (index > Capacity()) {
    FatalError("Reading from beyond HugeArray allocation");
    return 0;
  }
  return Data()[index - 1];
}

void THugeArray::SetItem(std::int32_t index, std::int32_t value) {
  if (index > Capacity() || index < 1) {
    const std::string details =
        std::string(CRLF) + "Index=" + std::to_string(index) + CRLF + "Value=" + std::to_string(value);
    FatalError((index < 1 ? "Writing below HugeArray allocation" : "Writing beyond HugeArray allocation") + details);
    return;
  }
  Data()[index - 1] = value;
  Modified = true;
}

void THugeArray::LoadFromFile(const std::string& fileName, std::int32_t capacity, std::int64_t most) {
  Settle();
  const std::int32_t old = Capacity();
  // The places growth adds are zeroed below, except those the file fills and those still zero.
  std::size_t filled = 0;
  if (capacity > old) {
    try {
      data_.resize(begin_ + static_cast<std::size_t>(capacity), false);
    } catch (const std::exception&) {
      ShowError("Cannot resize HugeArray from " + Bytes(old) + " to " + Bytes(capacity) + " bytes");
      capacity = old;
    }
  }
  const std::size_t knownZero = data_.ZeroFrom();
  const auto zeroNew = [&] {
    if (capacity <= old) return;
    std::int32_t* d = data_.data();
    const std::size_t from = begin_ + std::max<std::size_t>(std::size_t(old), filled);
    const std::size_t to = std::min(begin_ + std::size_t(capacity), knownZero);
    if (from < to) std::fill(d + from, d + to, 0);
  };
  int fd = -1;
  try {
    const std::string path = ResolveCaseInsensitive(fileName);
    // Not through a link, the name is the file itself: its replacement needs no look at it.
    bool link = false;
    fd = FileOpenOwnName(path, O_RDONLY | O_CLOEXEC, link);
    if (fd < 0 && errno == ENOENT) {
      zeroNew();
      if (CurrentAccessLevel() == alReadOnly) return;
      WriteFileData(path, {}, true);
      return;
    }
    if (fd < 0) ThrowErrno("Cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowErrno("Cannot open", path);
    if (!link && S_ISREG(st.st_mode)) KnowReplacedFileMode(path, unsigned(st.st_mode));
    std::uintmax_t values = std::uintmax_t(ReadableBytes(st)) / 4;
    if (most >= 0) values = std::min(values, std::uintmax_t(most));
    if (values > static_cast<std::uintmax_t>(Capacity())) {
      ShowError(std::string("Size of memory image does not match the allocation") + CRLF + "File: " + fileName);
      values = static_cast<std::uintmax_t>(Capacity());
    }
    // The whole image in one read as a rule: the system splits it only at its own limits.
    auto* d = reinterpret_cast<char*>(Data());
    const std::size_t wanted = std::size_t(values) * 4;
    int readError = 0;
    const std::size_t done = FileReadAt(fd, d, wanted, 0, readError);
    ::close(fd);
    fd = -1;
    const std::size_t got = done / 4;
    filled = got;
    zeroNew();
    if constexpr (std::endian::native != std::endian::little) {
      auto* v = reinterpret_cast<std::int32_t*>(d);
      for (std::size_t i = 0; i < got; ++i) v[i] = FromLittleEndian(v[i]);
    }
    if (got < values) {
      // A file cut while it was read ends early without an error of its own.
      errno = readError != 0 ? readError : EIO;
      ThrowErrno("Cannot read", path);
    }
  } catch (const std::exception& e) {
    if (fd >= 0) ::close(fd);
    zeroNew();
    FatalError("Cannot reload HugeArray from " + fileName, &e);
  }
}

void THugeArray::SaveArray(const std::string& fileName, std::int32_t count, bool wait, bool onDisk) {
  if (!Modified) return;
  if (count > Capacity()) {
    ShowError(std::string("Saving request beyond memory allocation at THugeArray.SaveArray") + CRLF + "File=" +
              fileName);
    count = Capacity();
  }
  if (count < 0) count = 0;
  try {
    const auto bytes = static_cast<std::size_t>(count) * 4;
    const std::int32_t* values = std::as_const(*this).Data();
    if (!wait && std::endian::native == std::endian::little) {
      ReplaceFileWithoutWaiting(onDisk ? fileName : ResolveCaseInsensitive(fileName),
                                reinterpret_cast<const std::uint8_t*>(values), bytes);
    } else if constexpr (std::endian::native == std::endian::little) {
      WriteFileAtomically(ResolveCaseInsensitive(fileName),
                          std::string_view(reinterpret_cast<const char*>(values), bytes));
    } else {
      std::string image(bytes, '\0');
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const auto v = static_cast<std::uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b) image[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
      }
      WriteFileAtomically(ResolveCaseInsensitive(fileName), image);
    }
    Modified = false;
  } catch (const std::exception& e) {
    FatalError(std::string("Cannot swap HugeArray memory to disk") + CRLF + fileName, &e);
  }
}

void THugeArray::Reset() {
  Mutate();
  std::fill(data_.data() + begin_, data_.data() + data_.size(), 0);
}

void THugeArray::Compact() {
  if (begin_ == 0) return;
  data_.eraseFront(begin_);
  begin_ = 0;
}

void THugeArray::DeleteItem(std::int32_t index, std::int32_t& count) {
  if (index == 0) {
    ShowError("Deleting at Index=0 from HugeArray");
    return;
  }
  // Outside the used values nothing may move: the last value would be lost.
  if (index < 0 || index > count || count > Capacity()) {
    ShowError("Cannot delete HugeArray item at index " + std::to_string(index));
    return;
  }
  Mutate();
  if (index == 1 && count > 64) {
    // The block keeps its capacity: one zero place at the end for the one at the start.
    ++begin_;
    data_.resize(data_.size() + 1, true);
    --count;
    Modified = true;
    if (begin_ > data_.size() / 2) Compact();
    return;
  }
  auto* d = Data();
  std::memmove(d + index - 1, d + index, static_cast<std::size_t>(count - index) * sizeof(std::int32_t));
  d[count - 1] = 0;
  --count;
  Modified = true;
}

std::int32_t THugeArray::IndexOf(std::int32_t value, std::int32_t count) const {
  if (count == -1 || count > Capacity()) count = Capacity();
  if (count <= 0) return 0;
  const std::int32_t* d = Data();
  const std::int32_t* end = d + count;
  const std::int32_t* it = std::find(d, end, value);
  return it == end ? 0 : static_cast<std::int32_t>(it - d) + 1;
}

bool THugeArray::Grow(std::int32_t n, bool mark) {
  if (n <= 0) return true;
  const std::int64_t old = Capacity();
  const std::int64_t wanted = old + n;
  if (wanted > std::numeric_limits<std::int32_t>::max()) {
    ShowError("Cannot resize HugeArray from " + Bytes(old) + " to " + Bytes(wanted) + " bytes");
    return false;
  }
  try {
    // The memory keeps spare room geometrically, so growing by steps stays linear overall.
    data_.resize(begin_ + static_cast<std::size_t>(wanted), true);
  } catch (const std::exception&) {
    ShowError("Cannot resize HugeArray from " + Bytes(old) + " to " + Bytes(wanted) + " bytes");
    return false;
  }
  if (mark) Modified = true;
  return true;
}

void THugeArray::InsertBlock(std::int32_t index, std::int32_t n, std::int32_t& count) {
  Mutate();
  Modified = true;
  if (n <= 0 || count < 0 || count > Capacity()) return;
  const std::int64_t needed = static_cast<std::int64_t>(count) + n - Capacity();
  if (needed > 0) {
    // As many growth steps as the block needs, so that a large block never runs past the end.
    const std::int64_t steps = (needed + GrowthStep - 1) / GrowthStep;
    const std::int64_t by = steps * GrowthStep;
    if (by > std::numeric_limits<std::int32_t>::max()) {
      FatalError("Cannot insert HugeArray block at " + std::to_string(index) + " (size=" + std::to_string(n) + ")");
      return;
    }
    if (!Grow(static_cast<std::int32_t>(by), false)) return;
  }
  if (index < 1) index = 1;
  if (index > count + 1) index = count + 1;
  if (index == 1 && std::size_t(n) <= begin_ && Capacity() - count >= n) {
    // Into the room before the start; as many unused places leave the end, so the capacity stays.
    begin_ -= std::size_t(n);
    data_.resize(data_.size() - std::size_t(n), false);
    count += n;
    return;
  }
  auto* d = Data();
  std::memmove(d + index - 1 + n, d + index - 1, static_cast<std::size_t>(count - index + 1) * sizeof(std::int32_t));
  count += n;
}

void THugeArray::Clear(std::int32_t& count) {
  Mutate();
  Modified = true;
  data_.assignZero(1);
  begin_ = 0;
  count = 0;
}
