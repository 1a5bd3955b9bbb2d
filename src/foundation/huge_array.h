#pragma once
// A growable block of 32-bit values, 1-based, loaded and saved as a raw little-endian image with no
// header. The array does not know how many values are in use: its owner (TQueue) passes that count.
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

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

  // Reads the file's raw image from value 1 on; a shorter file leaves the rest unchanged, a longer
  // one is cut at Capacity after an error message. A missing file is created empty, except at
  // read-only access where nothing at all happens. A block smaller than capacity first grows to it
  // (the new places zero), without filling the places the file overwrites. A large file
  // loaded into a block of zeros is mapped rather than read (TStore).
  void LoadFromFile(const std::string& fileName, std::int32_t capacity = 0);
  // When Modified, replaces the file by values 1..count (never torn) and clears Modified.
  // Unless wait, the device flush is left to the next grouped flush (record_file.h).
  void SaveArray(const std::string& fileName, std::int32_t count, bool wait = true);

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

  // Bytes from..to of the file (device, inode) are about to be written, or (to -1) the file is about to
  // be cut or overwritten whole: every block that maps the file takes its own copy of those pages, or of
  // all its values, first. Throws std::bad_alloc.
  static void MappedFileChanging(std::uint64_t device, std::uint64_t inode, std::int64_t from, std::int64_t to);
  // Blocks that map a file now (for the tests).
  static std::size_t MappedBlocks();

  // Growth step of the block (values).
  static constexpr std::int32_t GrowthStep = 10000;

private:
  void Produce() const;
  // Maps the file into the block as its first values (capacity values in all); false when it is not a
  // large regular file that can be mapped (the block is then unchanged).
  bool MapImage(const std::string& fileName, std::int32_t capacity);
  void Mutate() {
    Settle();
    data_.Written();
    ++version_;
  }
  // Removing the first value moves the block's start instead of every value (queues are taken from the
  // front); the room before the start is given back by moving the values once it is half the block.
  void Compact();

  // The block's memory: heap memory (which a new block reuses warm), or for a block loaded from a
  // large file, a private mapping of the file: its pages stay the page cache's, read without a copy,
  // until the block writes one (copy on write; nothing ever reaches the file). Every write, cut or copy
  // over such a file in this process tells the block first (MappedFileChanging), which then takes its
  // own copy of the pages concerned (of all its values before a cut, which would take even copied pages
  // away), so that the block keeps the values it loaded.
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
    // n values whose first bytes (a multiple of 4) are those of the open file fd; false (nothing changed)
    // when it cannot be mapped.
    bool MapFile(int fd, std::size_t bytes, std::size_t n, std::uint64_t device, std::uint64_t inode);
    // Bytes from..to of the mapped file are about to change: those pages become the block's own.
    void OwnPages(std::int64_t from, std::int64_t to);
    // The file is about to be cut or overwritten whole: the values move to memory of the block's own.
    // Throws std::bad_alloc.
    void Unmap();
    std::uint64_t Device() const { return device_; }
    std::uint64_t Inode() const { return inode_; }
    bool MapsFile() const { return fileBytes_ > 0; }

  private:
    void Release();
    void Grow(std::size_t n);
    // The values [0, size_) move to heap memory of room values.
    void MoveToHeap(std::size_t room);
    std::int32_t* data_ = nullptr;
    std::size_t size_ = 0, room_ = 0;
    std::size_t zeroFrom_ = 0;
    std::size_t regionBytes_ = 0;  // 0: heap memory, else the length of the file's mapping and its room
    std::size_t fileBytes_ = 0;    // the mapping's first bytes that map a file (whole pages)
    std::uint64_t device_ = 0, inode_ = 0;
  };
  TStore data_;
  // The stores that map a file now.
  static std::vector<TStore*>& MappedStores();
  std::size_t begin_ = 0;
  mutable TSource* source_ = nullptr;
  std::uint64_t version_;
};
