#include "foundation/huge_array.h"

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

THugeArray::THugeArray(std::int32_t capacity) : version_(nextVersionBase.fetch_add(std::uint64_t(1) << 40)) {
  if (capacity < 1) capacity = 1;
  try {
    data_.assign(static_cast<std::size_t>(capacity), 0);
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

void THugeArray::LoadFromFile(const std::string& fileName, std::int32_t capacity) {
  // The places growth adds are zeroed below, except those the file fills.
  const std::int32_t old = Capacity();
  std::size_t filled = 0;
  if (capacity > old) {
    try {
      Settle();
      data_.resize(begin_ + static_cast<std::size_t>(capacity));
    } catch (const std::exception&) {
      ShowError("Cannot resize HugeArray from " + Bytes(old) + " to " + Bytes(capacity) + " bytes");
      capacity = old;
    }
  }
  const auto zeroNew = [&] {
    if (capacity <= old) return;
    std::int32_t* d = data_.data() + begin_;
    std::fill(d + std::max<std::size_t>(std::size_t(old), filled), d + capacity, 0);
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
  std::fill(data_.begin() + std::ptrdiff_t(begin_), data_.end(), 0);
}

void THugeArray::Compact() {
  if (begin_ == 0) return;
  data_.erase(data_.begin(), data_.begin() + std::ptrdiff_t(begin_));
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
    data_.push_back(0);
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
    data_.resize(begin_ + static_cast<std::size_t>(wanted), 0);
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
    data_.resize(data_.size() - std::size_t(n));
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
  decltype(data_)(1, 0).swap(data_);
  begin_ = 0;
  count = 0;
}
