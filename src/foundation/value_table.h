#pragma once
// A compact hash table from 32-bit values to counts, for the set operations over queues and subset
// files: one pass over a million entries instead of one search per entry. Open addressing with
// linear probing, value and count side by side (one cache line per probe); it only grows. Counts
// never go below 0.
#include <cstdint>
#include <vector>

class TValueTable {
public:
  explicit TValueTable(std::size_t expected = 0) { Rehash(Capacity(expected)); }

  // The count of value, created as 0 when absent.
  std::int32_t& operator[](std::int32_t value) {
    std::size_t i = Slot(value);
    if (slots_[i].count == kEmpty) {
      if ((size_ + 1) * 2 > slots_.size()) {
        Rehash(slots_.size() * 2);
        i = Slot(value);
      }
      slots_[i] = {value, 0};
      ++size_;
    }
    return slots_[i].count;
  }
  // The count of value, null when absent.
  std::int32_t* Find(std::int32_t value) {
    TEntry& e = slots_[Slot(value)];
    return e.count == kEmpty ? nullptr : &e.count;
  }
  bool Contains(std::int32_t value) const { return slots_[Slot(value)].count != kEmpty; }
  // Set use: true when the value was not there yet.
  bool Insert(std::int32_t value) {
    std::int32_t& n = (*this)[value];
    return n++ == 0;
  }
  std::size_t Size() const { return size_; }
  // Loops over many values call this a few values ahead: the probes are memory-bound.
  void Prefetch(std::int32_t value) const { __builtin_prefetch(&slots_[Home(value)]); }

private:
  static constexpr std::int32_t kEmpty = -1;
  struct TEntry {
    std::int32_t value = 0;
    std::int32_t count = kEmpty;
  };

  static std::size_t Capacity(std::size_t expected) {
    std::size_t c = 16;
    while (c < expected * 2) c *= 2;
    return c;
  }
  std::size_t Home(std::int32_t value) const {
    return (static_cast<std::uint32_t>(value) * 0x9E3779B97F4A7C15ull) >> shift_;
  }
  std::size_t Slot(std::int32_t value) const {
    std::size_t i = Home(value);
    while (slots_[i].count != kEmpty && slots_[i].value != value) i = (i + 1) & (slots_.size() - 1);
    return i;
  }
  void Rehash(std::size_t capacity) {
    std::vector<TEntry> old(capacity);
    old.swap(slots_);
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
    for (const TEntry& e : old)
      if (e.count != kEmpty) slots_[Slot(e.value)] = e;
  }

  std::vector<TEntry> slots_;
  std::size_t size_ = 0;
  int shift_ = 60;
};
