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
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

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
// From this size on a file is mapped instead of read.
constexpr std::size_t kMapBytes = 256 * 1024;

std::size_t PageBytes() {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return page;
}
std::size_t RoundToPages(std::size_t bytes) { return (bytes + PageBytes() - 1) / PageBytes() * PageBytes(); }

}  // namespace

std::vector<THugeArray::TStore*>& THugeArray::MappedStores() {
  static std::vector<TStore*> stores;
  return stores;
}

void THugeArray::TStore::Release() {
  if (fileBytes_ > 0) {
    auto& stores = MappedStores();
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
  }
  if (regionBytes_ > 0)
    ::munmap(data_, regionBytes_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = room_ = zeroFrom_ = regionBytes_ = fileBytes_ = 0;
  device_ = inode_ = 0;
}

void THugeArray::TStore::assignZero(std::size_t n) {
  const std::size_t room = std::max<std::size_t>(n, 1);
  void* p = std::calloc(room, 4);
  if (!p) throw std::bad_alloc();
  Release();
  data_ = static_cast<std::int32_t*>(p);
  room_ = room;
  size_ = n;
  zeroFrom_ = 0;
}

void THugeArray::TStore::MoveToHeap(std::size_t room) {
  auto* heap = static_cast<std::int32_t*>(std::malloc(room * 4));
  if (!heap) throw std::bad_alloc();
  std::memcpy(heap, data_, size_ * 4);
  const std::size_t size = size_;
  Release();
  data_ = heap;
  room_ = room;
  size_ = size;
  zeroFrom_ = room;  // the new room holds anything
}

void THugeArray::TStore::Grow(std::size_t n) {
  // Room grows by half at least, so that growing by steps stays linear overall.
  const std::size_t room = std::max(n, room_ + room_ / 2);
  if (regionBytes_ > 0) {
    // Out of a file's mapping, which cannot grow past its room.
    MoveToHeap(room);
    return;
  }
  void* p = std::realloc(data_, room * 4);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<std::int32_t*>(p);
  room_ = room;
  zeroFrom_ = room;  // the new room holds anything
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

bool THugeArray::TStore::MapFile(int fd, std::size_t bytes, std::size_t n, std::uint64_t device, std::uint64_t inode) {
  if (bytes == 0 || bytes % 4 != 0 || bytes / 4 > n) return false;
  // Room past the values for the queue's growth and for the values a removal at the front moves.
  const std::size_t region = RoundToPages((n + n / 2) * 4);
  void* p = ::mmap(nullptr, region, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  const std::size_t mapped = RoundToPages(bytes);
  if (::mmap(p, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(p, region);
    return false;
  }
  Release();
  data_ = static_cast<std::int32_t*>(p);
  regionBytes_ = region;
  fileBytes_ = mapped;
  room_ = region / 4;
  size_ = n;
  // The last page reads as zeros past the file's end.
  zeroFrom_ = bytes / 4;
  device_ = device;
  inode_ = inode;
  MappedStores().push_back(this);
  return true;
}

void THugeArray::TStore::OwnPages(std::int64_t from, std::int64_t to) {
  const auto end = std::int64_t(fileBytes_);
  if (to < 0 || to > end) to = end;
  if (from < 0) from = 0;
  if (from >= to) return;
  const auto page = std::int64_t(PageBytes());
  // A write of the value it holds copies the page: from then on the file's changes do not show in it.
  auto* bytes = reinterpret_cast<volatile std::uint8_t*>(data_);
  for (std::int64_t at = from / page * page; at < to; at += page) bytes[at] = bytes[at];
}

void THugeArray::TStore::Unmap() {
  if (fileBytes_ > 0) MoveToHeap(room_);
}

void THugeArray::MappedFileChanging(std::uint64_t device, std::uint64_t inode, std::int64_t from, std::int64_t to) {
  // Called for every write of a record file: walked from the end, so that a block leaving the list (Unmap)
  // moves only entries already seen, and no copy of the list is made.
  std::vector<TStore*>& stores = MappedStores();
  for (std::size_t i = stores.size(); i-- > 0;) {
    TStore* store = stores[i];
    if (store->Inode() != inode || store->Device() != device) continue;
    // A cut takes even the copied pages past the new end out of every mapping: the block leaves it.
    if (to < 0)
      store->Unmap();
    else
      store->OwnPages(from, to);
  }
}

std::size_t THugeArray::MappedBlocks() { return MappedStores().size(); }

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

bool THugeArray::MapImage(const std::string& fileName, std::int32_t capacity) {
  if constexpr (std::endian::native != std::endian::little) return false;
  try {
    const std::string path = ResolveCaseInsensitive(fileName);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool mapped = false;
    try {
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) >= kMapBytes)
        mapped = data_.MapFile(fd, std::size_t(st.st_size), std::size_t(capacity), std::uint64_t(st.st_dev),
                               std::uint64_t(st.st_ino));
    } catch (const std::exception&) {
      mapped = false;
    }
    ::close(fd);
    if (!mapped) return false;
    begin_ = 0;
    ++version_;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void THugeArray::LoadFromFile(const std::string& fileName, std::int32_t capacity) {
  Settle();
  const std::int32_t old = Capacity();
  // A block of zeros only (a new queue's) takes a large file as a private mapping, without a read.
  if (data_.ZeroFrom() <= begin_ && MapImage(fileName, std::max(capacity, old))) return;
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
  try {
    const std::string path = ResolveCaseInsensitive(fileName);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      zeroNew();
      if (CurrentAccessLevel() == alReadOnly) return;
      WriteFileData(path, {}, true);
      return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) ThrowErrno("Cannot open", path);
    const std::uintmax_t size = fs::file_size(path);
    std::uintmax_t values = size / 4;
    if (values > static_cast<std::uintmax_t>(Capacity())) {
      ShowError(std::string("Size of memory image does not match the allocation") + CRLF + "File: " + fileName);
      values = static_cast<std::uintmax_t>(Capacity());
    }
    std::int32_t* d = Data();
    in.read(reinterpret_cast<char*>(d), static_cast<std::streamsize>(values * 4));
    const auto got = static_cast<std::size_t>(in.gcount()) / 4;
    filled = got;
    zeroNew();
    if constexpr (std::endian::native != std::endian::little)
      for (std::size_t i = 0; i < got; ++i) d[i] = FromLittleEndian(d[i]);
    if (got < values) ThrowErrno("Cannot read", path);
  } catch (const std::exception& e) {
    zeroNew();
    FatalError("Cannot reload HugeArray from " + fileName, &e);
  }
}

void THugeArray::SaveArray(const std::string& fileName, std::int32_t count, bool wait) {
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
      ReplaceFileWithoutWaiting(ResolveCaseInsensitive(fileName), reinterpret_cast<const std::uint8_t*>(values), bytes);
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
  // A large block (a mapped file's too) takes new zero memory instead of writing every page.
  if (data_.size() * 4 >= kMapBytes) {
    try {
      data_.assignZero(data_.size());
      return;
    } catch (const std::bad_alloc&) {
      // Zeroed in place below.
    }
  }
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
    // The vector keeps spare room geometrically, so growing by steps stays linear overall.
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
