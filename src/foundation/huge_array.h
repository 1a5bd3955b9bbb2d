#pragma once
// A growable block of 32-bit values, 1-based, loaded and saved as a raw little-endian image with no
// header. The array does not know how many values are in use: its owner (TQueue) passes that count.
#include <cstdint>
#include <cstddef>
#include <string>

class THugeArray {
public:
  // Something that holds the block's values in another form for a while (one that changes faster)
  // and writes them into the block when the block is next read or changed.
  class TSource {
  public:
    // Writes the values into the block (through Data()).
    virtual void Produce(THugeArray& block) = 0;
    // The block goes away without having been read.
    virtual void Abandon(const THugeArray& block) = 0;

  protected:
    ~TSource() = default;
  };

  // Capacity 0 is taken as 1; the block starts zero-filled.
  explicit THugeArray(std::int32_t capacity = 1);
  ~THugeArray();
  THugeArray(const THugeArray&) = delete;
  THugeArray& operator=(const THugeArray&) = delete;

  // Number of values in the block; 0 only when it could not be allocated.
  std::int32_t Capacity() const { return static_cast<std::int32_t>(data_.size() - begin_); }
  // Value 1 of the block, for loops over many values (0-based from here). The writable form counts
  // as a change (Version).
  std::int32_t* Data() {
    Mutate();
    return data_.data() + begin_;
  }
  const std::int32_t* Data() const {
    Settle();
    return data_.data() + begin_;
  }

  // The values are source's until the block is next read or changed; growing does not count.
  void Defer(TSource* source);
  // Has a pending source write its values now.
  void Settle() const {
    if (source_) Produce();
  }
  // Differs after every access that may have changed values, and between any two blocks.
  std::uint64_t Version() const { return version_; }

  // Index 0 or below gives 0; above Capacity a fatal message and 0.
  std::int32_t GetItem(std::int32_t index) const;
  // Outside 1..Capacity a fatal message and nothing stored.
  void SetItem(std::int32_t index, std::int32_t value);

  // Reads the file's raw image from value 1 on, with as few large reads as the system allows; a shorter
  // file leaves the rest unchanged, a longer one is cut at Capacity after an error message. A missing
  // file is created empty, except at read-only access where nothing at all happens. A block smaller
  // than capacity first grows to it (the new places zero), without filling the places the file
  // overwrites. The block keeps its own copy: what happens to the file later never reaches it. most,
  // when not negative: the values read at most (those the file holds by its data; the rest is holes).
  void LoadFromFile(const std::string& fileName, std::int32_t capacity = 0, std::int64_t most = -1);
  // When Modified, replaces the file by values 1..count (never torn) and clears Modified.
  // Unless wait, the device flush is left to the next grouped flush (record_file.h). A caller that
  // knows the name as found on disk (onDisk) spares the lookup of its spelling.
  void SaveArray(const std::string& fileName, std::int32_t count, bool wait = true, bool onDisk = false);

  // Zeroes the whole block; Modified unchanged.
  void Reset();
  // Removes value index of 1..count: the rest moves down, the old last place becomes 0.
  void DeleteItem(std::int32_t index, std::int32_t& count);
  // First position of value in 1..count (count -1: the whole block); 0 when none.
  std::int32_t IndexOf(std::int32_t value, std::int32_t count) const;
  // Adds n zero values; false (after an error message) when the block cannot grow.
  bool Grow(std::int32_t n, bool mark);
  // Opens n places at index (0 taken as 1) by moving index..count up; grows as needed. The opened
  // places keep their old contents for the caller to fill.
  void InsertBlock(std::int32_t index, std::int32_t n, std::int32_t& count);
  // Back to one zero value; count becomes 0.
  void Clear(std::int32_t& count);

  bool Modified = false;

  // Growth step of the block (values).
  static constexpr std::int32_t GrowthStep = 10000;

private:
  void Produce() const;
  void Mutate() {
    Settle();
    data_.Written();
    ++version_;
  }
  // Removing the first value moves the block's start instead of every value (queues are taken from the
  // front); the room before the start is given back by moving the values once it is half the block.
  void Compact();

  // The block's memory: heap memory for a small block, a region of its own for a large one (kept for a
  // later block when this one goes), with a record of the values known to be zero so that growing and
  // zeroing skip them.
  class TStore {
  public:
    TStore() = default;
    ~TStore() { Release(); }
    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;
    std::int32_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // n values; the new places are zero when zero is set, otherwise left for the caller to fill (except
    // those known to be zero already). Throws std::bad_alloc.
    void resize(std::size_t n, bool zero);
    // A new block of n zero values in place of the old one. Throws std::bad_alloc.
    void assignZero(std::size_t n);
    // Drops the first k values; the rest moves down.
    void eraseFront(std::size_t k);
    // Before a write through data(): no value in use is known to be zero any longer.
    void Written() {
      if (zeroFrom_ < size_) zeroFrom_ = size_;
    }
    // From this value on (to the end of the memory) every value is zero.
    std::size_t ZeroFrom() const { return zeroFrom_; }
    // Zeroes values from..to, skipping those known to be zero.
    void Zero(std::size_t from, std::size_t to);

  private:
    void Release();
    void Grow(std::size_t n);
    std::int32_t* data_ = nullptr;
    std::size_t size_ = 0, room_ = 0;
    std::size_t zeroFrom_ = 0;
    std::size_t regionBytes_ = 0;  // 0: heap memory, else the length of the block's region
  };
  TStore data_;
  std::size_t begin_ = 0;
  mutable TSource* source_ = nullptr;
  std::uint64_t version_;
};
