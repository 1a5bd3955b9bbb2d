/*
 * Keeps a sequence in a counted tree whose nodes are indexes into two vectors, leaves_ and
 * inners_; a level goes with each index, 0 meaning a leaf. Insert walks down from the root,
 * choosing children by their counts, while Position and Remove start at the leaf given by leafOf_
 * and climb the parent links. Child lists, counts, parent links and leafOf_ must therefore change
 * together. Growing a vector moves its nodes, so references to them are taken again after NewLeaf
 * or NewInner.
 */
#include "foundation/order_tree.h"

#include <algorithm>
#include <cstring>

TOrderTree::TOrderTree() { Clear(); }

void TOrderTree::Clear() {
  // An empty tree is still one leaf with no values, so Insert and CopyTo need no case for a
  // missing root.
  leaves_.assign(1, Leaf{});
  inners_.clear();
  freeLeaves_.clear();
  freeInners_.clear();
  root_ = 0;
  height_ = 0;
  count_ = 0;
  leafOf_.clear();
}

std::int32_t TOrderTree::NewLeaf() {
  if (!freeLeaves_.empty()) {
    const std::int32_t id = freeLeaves_.back();
    freeLeaves_.pop_back();
    leaves_[std::size_t(id)].parent = -1;
    leaves_[std::size_t(id)].count = 0;
    return id;
  }
  leaves_.emplace_back();
  return std::int32_t(leaves_.size() - 1);
}

std::int32_t TOrderTree::NewInner() {
  if (!freeInners_.empty()) {
    const std::int32_t id = freeInners_.back();
    freeInners_.pop_back();
    inners_[std::size_t(id)].parent = -1;
    inners_[std::size_t(id)].count = 0;
    return id;
  }
  inners_.emplace_back();
  return std::int32_t(inners_.size() - 1);
}

bool TOrderTree::Full(std::int32_t node, int level) const {
  return level == 0 ? leaves_[std::size_t(node)].count == kLeaf : inners_[std::size_t(node)].count == kFan;
}

std::int32_t& TOrderTree::ParentOf(std::int32_t node, int level) {
  return level == 0 ? leaves_[std::size_t(node)].parent : inners_[std::size_t(node)].parent;
}

bool TOrderTree::Assign(const std::int32_t* values, std::int32_t n, std::int32_t limit) {
  Clear();
  if (n <= 0) return true;
  std::int32_t top = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (values[i] < 1 || values[i] > limit) return false;
    top = std::max(top, values[i]);
  }
  leafOf_.assign(std::size_t(top) + 1, 0);
  // Leaves three-quarters full, so that the first insertions do not split at once.
  constexpr int fill = kLeaf * 3 / 4;
  std::vector<std::int32_t> level;
  std::vector<std::int32_t> sizes;
  leaves_.clear();
  for (std::int32_t i = 0; i < n; i += fill) {
    const std::int32_t id = NewLeaf();
    Leaf& l = leaves_[std::size_t(id)];
    l.count = std::min(fill, n - i);
    for (std::int32_t k = 0; k < l.count; ++k) {
      const std::int32_t v = values[i + k];
      if (leafOf_[std::size_t(v)] != 0) {
        Clear();
        return false;
      }
      leafOf_[std::size_t(v)] = id + 1;
      l.v[std::size_t(k)] = v;
    }
    level.push_back(id);
    sizes.push_back(l.count);
  }
  constexpr int fan = kFan * 3 / 4;
  // Each round packs up to 48 nodes under one parent. height_ is the level of the nodes being
  // packed, so it rises only after their parents are set. With 10000 values, 53 leaves go under
  // two inner nodes holding 9216 and 784 values, and these under one root: height 2.
  while (level.size() > 1) {
    std::vector<std::int32_t> up, upSizes;
    for (std::size_t i = 0; i < level.size(); i += fan) {
      const std::int32_t id = NewInner();
      Inner& in = inners_[std::size_t(id)];
      std::int32_t total = 0;
      for (std::size_t k = i; k < std::min(level.size(), i + fan); ++k) {
        in.child[std::size_t(in.count)] = level[k];
        in.size[std::size_t(in.count)] = sizes[k];
        ++in.count;
        total += sizes[k];
        ParentOf(level[k], height_) = id;
      }
      up.push_back(id);
      upSizes.push_back(total);
    }
    level.swap(up);
    sizes.swap(upSizes);
    ++height_;
  }
  root_ = level.front();
  count_ = n;
  return true;
}

std::int32_t TOrderTree::Position(std::int32_t value) const {
  if (value < 1 || std::size_t(value) >= leafOf_.size() || leafOf_[std::size_t(value)] == 0) return 0;
  std::int32_t node = leafOf_[std::size_t(value)] - 1;
  const Leaf& l = leaves_[std::size_t(node)];
  std::int32_t pos = std::int32_t(std::find(l.v.begin(), l.v.begin() + l.count, value) - l.v.begin()) + 1;
  for (std::int32_t parent = l.parent; parent >= 0;) {
    const Inner& in = inners_[std::size_t(parent)];
    // Adds what lies in the siblings to the left: the 3rd value of a second leaf, behind a first
    // leaf of 192, is at 195.
    for (int j = 0; in.child[std::size_t(j)] != node; ++j) pos += in.size[std::size_t(j)];
    node = parent;
    parent = in.parent;
  }
  return pos;
}

void TOrderTree::SplitChild(std::int32_t parent, int j, int level) {
  const std::int32_t c = inners_[std::size_t(parent)].child[std::size_t(j)];
  std::int32_t moved = 0;
  std::int32_t d = 0;
  if (level == 0) {
    d = NewLeaf();
    Leaf& a = leaves_[std::size_t(c)];
    Leaf& b = leaves_[std::size_t(d)];
    const int half = a.count / 2;
    b.count = a.count - half;
    std::copy(a.v.begin() + half, a.v.begin() + a.count, b.v.begin());
    a.count = half;
    // The moved values now live in leaf d; without this Position and Remove would search the old
    // leaf for them.
    for (int k = 0; k < b.count; ++k) leafOf_[std::size_t(b.v[std::size_t(k)])] = d + 1;
    moved = b.count;
  } else {
    d = NewInner();
    Inner& a = inners_[std::size_t(c)];
    Inner& b = inners_[std::size_t(d)];
    const int half = a.count / 2;
    b.count = a.count - half;
    std::copy(a.child.begin() + half, a.child.begin() + a.count, b.child.begin());
    std::copy(a.size.begin() + half, a.size.begin() + a.count, b.size.begin());
    a.count = half;
    for (int k = 0; k < b.count; ++k) {
      moved += b.size[std::size_t(k)];
      ParentOf(b.child[std::size_t(k)], level - 1) = d;
    }
  }
  ParentOf(d, level) = parent;
  Inner& p = inners_[std::size_t(parent)];
  for (int k = p.count; k > j + 1; --k) {
    p.child[std::size_t(k)] = p.child[std::size_t(k - 1)];
    p.size[std::size_t(k)] = p.size[std::size_t(k - 1)];
  }
  p.child[std::size_t(j + 1)] = d;
  p.size[std::size_t(j + 1)] = moved;
  // The two halves add up to the former size, so no count further up changes.
  p.size[std::size_t(j)] -= moved;
  ++p.count;
}

void TOrderTree::Insert(std::int32_t value, std::int32_t position) {
  if (std::size_t(value) >= leafOf_.size()) leafOf_.resize(std::max(std::size_t(value) + 1, leafOf_.size() * 2), 0);
  // A full root is put under a new root as its only child, holding all count_ values; the loop
  // below then splits it like any other full child.
  if (Full(root_, height_)) {
    const std::int32_t r = NewInner();
    Inner& in = inners_[std::size_t(r)];
    in.count = 1;
    in.child[0] = root_;
    in.size[0] = count_;
    ParentOf(root_, height_) = r;
    root_ = r;
    ++height_;
  }
  // p is the number of values that stay in front of the new one; below the root it is counted
  // within the current node.
  std::int32_t p = std::clamp(position, 1, count_ + 1) - 1;
  std::int32_t node = root_;
  for (int level = height_; level > 0; --level) {
    int j = 0;
    // Passes children as long as p lies beyond them. With sizes 192 and 116, p = 192 stays at the
    // end of the first child, while p = 200 goes to offset 8 in the second.
    const auto pick = [&] {
      const Inner& in = inners_[std::size_t(node)];
      while (j < in.count - 1 && p > in.size[std::size_t(j)]) p -= in.size[std::size_t(j++)];
    };
    pick();
    // Splitting before stepping down means each node entered has room, so no split travels back
    // up. The second pick goes on from the same j: with p = 200 in a full leaf of 256, the halves
    // hold 128 each and p becomes 72 in the right one.
    if (Full(inners_[std::size_t(node)].child[std::size_t(j)], level - 1)) {
      SplitChild(node, j, level - 1);
      pick();
    }
    Inner& in = inners_[std::size_t(node)];
    ++in.size[std::size_t(j)];
    node = in.child[std::size_t(j)];
  }
  Leaf& l = leaves_[std::size_t(node)];
  std::copy_backward(l.v.begin() + p, l.v.begin() + l.count, l.v.begin() + l.count + 1);
  l.v[std::size_t(p)] = value;
  ++l.count;
  leafOf_[std::size_t(value)] = node + 1;
  ++count_;
}

bool TOrderTree::Remove(std::int32_t value) {
  if (value < 1 || std::size_t(value) >= leafOf_.size() || leafOf_[std::size_t(value)] == 0) return false;
  const std::int32_t leaf = leafOf_[std::size_t(value)] - 1;
  leafOf_[std::size_t(value)] = 0;
  Leaf& l = leaves_[std::size_t(leaf)];
  const auto at = std::find(l.v.begin(), l.v.begin() + l.count, value);
  std::copy(at + 1, l.v.begin() + l.count, at);
  --l.count;
  --count_;
  std::int32_t node = leaf;
  for (std::int32_t parent = l.parent; parent >= 0;) {
    Inner& in = inners_[std::size_t(parent)];
    int j = 0;
    while (in.child[std::size_t(j)] != node) ++j;
    --in.size[std::size_t(j)];
    node = parent;
    parent = in.parent;
  }
  if (l.count == 0 && leaf != root_) Prune(leaf, 0);
  return true;
}

void TOrderTree::Prune(std::int32_t node, int level) {
  for (;;) {
    const std::int32_t parent = ParentOf(node, level);
    if (parent < 0) break;
    Inner& p = inners_[std::size_t(parent)];
    int j = 0;
    while (p.child[std::size_t(j)] != node) ++j;
    // Closes the gap in the parent's lists. Counts higher up stay as they are, since Remove has
    // already brought this node's to 0.
    for (int k = j; k + 1 < p.count; ++k) {
      p.child[std::size_t(k)] = p.child[std::size_t(k + 1)];
      p.size[std::size_t(k)] = p.size[std::size_t(k + 1)];
    }
    --p.count;
    (level == 0 ? freeLeaves_ : freeInners_).push_back(node);
    if (p.count > 0) break;
    node = parent;
    ++level;
  }
  // A root with one child gives way to the child; a root left with none leaves an empty tree.
  while (height_ > 0 && inners_[std::size_t(root_)].count == 1) {
    // Only the index goes on the free list; the node's contents stay readable for the next line,
    // as nothing is reused before the next NewInner.
    freeInners_.push_back(root_);
    root_ = inners_[std::size_t(root_)].child[0];
    --height_;
    // height_ is lowered first, so it is the child's level here; the -1 makes climbs end at the
    // new root.
    ParentOf(root_, height_) = -1;
  }
  if (height_ > 0 && inners_[std::size_t(root_)].count == 0) {
    std::vector<std::int32_t> table = std::move(leafOf_);
    Clear();
    leafOf_ = std::move(table);
  }
}

// out is passed by reference, so each leaf writes on where the one before it stopped.
void TOrderTree::CopyNode(std::int32_t node, int level, std::int32_t*& out) const {
  if (level == 0) {
    const Leaf& l = leaves_[std::size_t(node)];
    out = std::copy(l.v.begin(), l.v.begin() + l.count, out);
    return;
  }
  const Inner& in = inners_[std::size_t(node)];
  for (int j = 0; j < in.count; ++j) CopyNode(in.child[std::size_t(j)], level - 1, out);
}

void TOrderTree::CopyTo(std::int32_t* out) const { CopyNode(root_, height_, out); }
