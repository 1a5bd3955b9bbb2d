#pragma once
// An order of distinct positive values (element numbers) that answers "at which place is v" and
// "put v at place p" in O(log n), where a plain array shifts everything behind the place. A B+ tree
// whose inner nodes count the values below each child; a table indexed by value finds a value's leaf.
#include <array>
#include <cstdint>
#include <vector>

class TOrderTree {
public:
  TOrderTree();

  // Takes values[0..n) in order; false (leaving the tree empty) when a value repeats or lies outside
  // 1..limit, which the tree cannot hold.
  bool Assign(const std::int32_t* values, std::int32_t n, std::int32_t limit);
  void Clear();

  std::int32_t Count() const { return count_; }
  // 1-based place of value, 0 when absent.
  std::int32_t Position(std::int32_t value) const;
  // Inserts a value that is not there at 1-based place (clamped to 1..Count()+1); value >= 1.
  void Insert(std::int32_t value, std::int32_t position);
  // False when the value is not there.
  bool Remove(std::int32_t value);
  // The values in order into out[0..Count()).
  void CopyTo(std::int32_t* out) const;

private:
  static constexpr int kLeaf = 256;
  static constexpr int kFan = 64;
  struct Leaf {
    std::int32_t parent = -1;
    std::int32_t count = 0;
    std::array<std::int32_t, kLeaf> v;
  };
  struct Inner {
    std::int32_t parent = -1;
    std::int32_t count = 0;
    std::array<std::int32_t, kFan> child;
    std::array<std::int32_t, kFan> size;  // values below each child
  };

  std::int32_t NewLeaf();
  std::int32_t NewInner();
  bool Full(std::int32_t node, int level) const;
  std::int32_t& ParentOf(std::int32_t node, int level);
  // Splits child j of parent (at level) in two; the parent has room for one more child.
  void SplitChild(std::int32_t parent, int j, int level);
  // Takes the empty node out of the tree, and any ancestor it leaves empty.
  void Prune(std::int32_t node, int level);
  void CopyNode(std::int32_t node, int level, std::int32_t*& out) const;

  std::vector<Leaf> leaves_;
  std::vector<Inner> inners_;
  std::vector<std::int32_t> freeLeaves_, freeInners_;
  std::int32_t root_ = 0;
  int height_ = 0;  // 0: the root is a leaf
  std::int32_t count_ = 0;
  std::vector<std::int32_t> leafOf_;  // leafOf_[value]: its leaf + 1, 0 when absent
};
