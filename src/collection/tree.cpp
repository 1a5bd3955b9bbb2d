// The knowledge tree ("\info\contents.dat"): node reads, single steps, the tree-order walk and the
// queries built on it. Each step is one positioned read of one node; walks over large branches read the
// whole file once and walk in memory.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "collection/collection_neighbours.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/record_fields.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "platform/memory_status.h"

namespace {

class TContentsFileScope {
public:
  explicit TContentsFileScope(TDatabase& db) : db_(db) { db_.OpenContentsFile(opened_); }
  ~TContentsFileScope() { db_.CloseContentsFile(opened_); }
  TContentsFileScope(const TContentsFileScope&) = delete;
  TContentsFileScope& operator=(const TContentsFileScope&) = delete;

private:
  TDatabase& db_;
  bool opened_ = false;
};

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }
std::string Num(std::int32_t n) { return std::to_string(n); }

// Branches with more descendants than this are walked in memory.
constexpr std::int32_t kInMemoryWalk = 2000;

}  // namespace

void TDatabase::ReadContentsNode(std::int32_t n, TContentsNode& node) {
  if (ContentsCopy && n >= 1 && std::size_t(n) <= ContentsCopy->nodes.size()) {
    node = ContentsCopy->nodes[std::size_t(n - 1)];
    return;
  }
  TContentsFileScope scope(*this);
  std::array<std::uint8_t, kContentsNodeSize> bytes{};
  if (n < 1 || !ContentsFile.Read(n - 1, bytes.data()))
    throw std::out_of_range("Read beyond end of file: node #" + Num(n) + " of contents.dat");
  node = DecodeContentsNode(bytes);
}

std::int32_t TDatabase::ContentsNodeCount() {
  TContentsFileScope scope(*this);
  const std::int64_t count = ContentsFile.Count();
  if (count > 0x7FFFFFFF) throw std::overflow_error("Integer overflow: contents.dat too large");
  return static_cast<std::int32_t>(count);
}

void TDatabase::ReadAllContentsNodes(std::vector<TContentsNode>& nodes) {
  if (ContentsCopy) {
    nodes = ContentsCopy->nodes;
    return;
  }
  TContentsFileScope scope(*this);
  std::size_t bytes = 0;
  const auto map = ContentsFile.Map(bytes);
  const std::size_t count = bytes / kContentsNodeSize;
  if (nodes.capacity() < count) {
    // A million nodes are 40 MB of new memory: in large pages, not a fault for every 4 KB.
    std::vector<TContentsNode>().swap(nodes);
    nodes.reserve(count);
    AdviseLargePages(nodes.data(), count * sizeof(TContentsNode));
  }
  nodes.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    nodes[i] = DecodeContentsNode(
        std::span<const std::uint8_t, kContentsNodeSize>(map.get() + i * kContentsNodeSize, kContentsNodeSize));
}

// ---- single steps ----

std::int32_t TDatabase::Parent(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.Parent;
  } catch (const std::exception&) {
    ShowError("Cannot locate parent of #" + Num(n));
    return 1;
  }
}

std::int32_t TDatabase::FirstChild(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.FirstChild;
  } catch (const std::exception&) {
    ShowError("Cannot locate first child");
    return 1;
  }
}

std::int32_t TDatabase::LastChild(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.LastChild;
  } catch (const std::exception&) {
    ShowError("Cannot locate last child");
    return 1;
  }
}

std::int32_t TDatabase::NextSibling(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.NextSibling;
  } catch (const std::exception&) {
    ShowError("Cannot find next sibling");
    return 0;
  }
}

std::int32_t TDatabase::PreviousSibling(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.PrevSibling;
  } catch (const std::exception&) {
    ShowError("Cannot find previous sibling");
    return 0;
  }
}

bool TDatabase::HasChildren(std::int32_t n) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    return node.FirstChild > 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot find children of " + Num(n), &e);
    return false;
  }
}

// The most nodes a branch below one node can hold: a stored count beyond it is false, and whatever it
// sizes (a queue, a loop, a progress total) is bounded by the real tree instead.
std::int32_t TDatabase::DescendantBound() {
  std::int64_t nodes = ContentsNodeCount();
  if (ContentsCopy) nodes = std::max<std::int64_t>(nodes, std::int64_t(ContentsCopy->nodes.size()));
  return std::int32_t(std::max<std::int64_t>(nodes - 1, 0));
}

std::int32_t TDatabase::GetChildrenCount(std::int32_t n) {
  try {
    TContentsFileScope scope(*this);
    TContentsNode node;
    ReadContentsNode(n, node);
    // The count is stored in 32 bits and a folder may hold more than 65535 children: the real tree
    // bounds it, not a 16-bit range.
    if (node.Children < 0) throw std::range_error("Range check error");
    return std::min(node.Children, DescendantBound());
  } catch (const std::exception&) {
    ShowError("Cannot get children count for element #" + Num(n));
    return 1;
  }
}

std::int32_t TDatabase::GetDescendantCount(std::int32_t n) {
  SettleDescendantCounts(*this);
  try {
    TContentsFileScope scope(*this);
    TContentsNode node;
    ReadContentsNode(n, node);
    return std::clamp(node.Descendants, 0, DescendantBound());
  } catch (const std::exception&) {
    ShowError("Cannot get descendant count for " + Caption(n));
    return 0;
  }
}

void TDatabase::ReportTreeCycle(std::int32_t n) {
  ++TreeCyclesReported;
  ShowError("Circular branch in Contents\r\nParent node: #" + Num(n) + "\r\n" + "Use File : Repair collection");
}

// ---- walks ----

std::int32_t TDatabase::NextInTree(std::int32_t n) {
  TContentsFileScope scope(*this);
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    if (node.FirstChild != 0) return node.FirstChild;
    // Climbing: a damaged file whose parents form a circle must not hang the walk.
    std::int64_t steps = std::int64_t(ContentsNodeCount()) + 1;
    std::int32_t c = n;
    // The climb starts at n, whose node is at hand.
    for (bool first = true; c > 1; first = false) {
      if (--steps < 0) {
        ReportTreeCycle(c);
        return 0;
      }
      if (!first) ReadContentsNode(c, node);
      if (node.NextSibling != 0) return node.NextSibling;
      c = node.Parent;
    }
    return 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get the neighbour of " + Caption(n), &e);
    return 0;
  }
}

std::int32_t TTreeWalk::Next(std::int32_t n) {
  if (brokenAt_ != 0 || n <= 0) return 0;
  if (met_.empty()) met_.assign(std::size_t(std::max(db_.ContentsNodeCount(), 0)) + 1, false);
  if (std::size_t(n) < met_.size()) met_[std::size_t(n)] = true;
  const std::int32_t next = root_ != 0 ? NextInBranch(n) : db_.NextInTree(n);
  if (next <= 0) return 0;
  if (std::size_t(next) >= met_.size() || met_[std::size_t(next)]) {
    brokenAt_ = n;
    return 0;
  }
  met_[std::size_t(next)] = true;
  return next;
}

std::int32_t TTreeWalk::NextInBranch(std::int32_t n) {
  const std::int32_t count = std::int32_t(met_.size()) - 1;
  const auto inTree = [count](std::int32_t k) { return k >= 1 && k <= count; };
  try {
    TContentsNode node, other;
    db_.ReadContentsNode(n, node);
    if (node.FirstChild != 0) {
      if (!inTree(node.FirstChild)) return BreakAt(n);
      db_.ReadContentsNode(node.FirstChild, other);
      if (other.Parent != n || other.PrevSibling != 0) return BreakAt(n);
      return node.FirstChild;
    }
    if (node.LastChild != 0) return BreakAt(n);
    // Every node met names the parent it was reached from, so the climb stays on met nodes and ends at the
    // branch's root; the bound only guards against a file changed under the walk.
    std::int32_t c = n;
    for (std::int32_t steps = count; c != root_; --steps) {
      if (steps < 0) return BreakAt(c);
      if (node.NextSibling != 0) {
        if (!inTree(node.NextSibling)) return BreakAt(c);
        db_.ReadContentsNode(node.NextSibling, other);
        if (other.PrevSibling != c || other.Parent != node.Parent) return BreakAt(c);
        return node.NextSibling;
      }
      const std::int32_t p = node.Parent;
      if (!inTree(p)) return BreakAt(c);
      db_.ReadContentsNode(p, node);
      if (node.LastChild != c) return BreakAt(p);
      c = p;
    }
    return 0;
  } catch (const std::exception&) {
    return BreakAt(n);
  }
}

namespace {

// The node at which n's place in the tree fails, 0 when it holds: its parent and neighbours name it, each
// neighbour's own further neighbour names that neighbour (a sibling list turning back next to n), its
// children's ends name it, and its ancestors reach the root, which has no parent.
std::int32_t BrokenPlace(TDatabase& db, std::int32_t n, std::int32_t count) {
  const auto inTree = [count](std::int32_t k) { return k >= 1 && k <= count; };
  if (!inTree(n)) return n;
  TContentsNode node, parent, other, further;
  db.ReadContentsNode(n, node);
  if (node.FirstChild == 0 || node.LastChild == 0) {
    if (node.FirstChild != node.LastChild) return n;
  } else {
    if (!inTree(node.FirstChild) || !inTree(node.LastChild)) return n;
    db.ReadContentsNode(node.FirstChild, other);
    if (other.Parent != n || other.PrevSibling != 0) return n;
    db.ReadContentsNode(node.LastChild, other);
    if (other.Parent != n || other.NextSibling != 0) return n;
  }
  if (n == 1) return node.Parent == 0 && node.PrevSibling == 0 && node.NextSibling == 0 ? 0 : 1;
  if (!inTree(node.Parent)) return n;
  db.ReadContentsNode(node.Parent, parent);
  if (node.PrevSibling == 0) {
    if (parent.FirstChild != n) return n;
  } else {
    const std::int32_t q = node.PrevSibling;
    if (!inTree(q)) return n;
    db.ReadContentsNode(q, other);
    if (other.NextSibling != n || other.Parent != node.Parent) return n;
    if (other.PrevSibling == 0) {
      if (parent.FirstChild != q) return q;
    } else {
      if (!inTree(other.PrevSibling)) return q;
      db.ReadContentsNode(other.PrevSibling, further);
      if (further.NextSibling != q) return q;
    }
  }
  if (node.NextSibling == 0) {
    if (parent.LastChild != n) return n;
  } else {
    const std::int32_t s = node.NextSibling;
    if (!inTree(s)) return n;
    db.ReadContentsNode(s, other);
    if (other.PrevSibling != n || other.Parent != node.Parent) return n;
    if (other.NextSibling == 0) {
      if (parent.LastChild != s) return s;
    } else {
      if (!inTree(other.NextSibling)) return s;
      db.ReadContentsNode(other.NextSibling, further);
      if (further.PrevSibling != s) return s;
    }
  }
  std::int32_t a = node.Parent;
  for (std::int32_t steps = count; a != 1; --steps) {
    if (steps < 0 || !inTree(a)) return a;
    db.ReadContentsNode(a, other);
    if (other.Parent == 0) return a;
    a = other.Parent;
  }
  db.ReadContentsNode(1, other);
  return other.Parent == 0 ? 0 : 1;
}

}  // namespace

bool TDatabase::TreeLinksHold(std::int32_t n, bool branch, std::int64_t* size) {
  std::int32_t broken = n;
  try {
    TContentsFileScope scope(*this);
    broken = BrokenPlace(*this, n, ContentsNodeCount());
    if (broken == 0 && branch) {
      // A large branch is walked in a copy of the whole file, read at once, not one read per node. Its
      // stored count may be stale: a walk that runs long takes the copy on the way.
      std::optional<TContentsCopyScope> copy;
      TContentsNode root;
      ReadContentsNode(n, root);
      if (!ContentsCopy && root.Descendants > kInMemoryWalk) copy.emplace(*this);
      TTreeWalk walk(*this, n);
      std::int64_t nodes = 0;
      for (std::int32_t c = n; c != 0; c = walk.Next(c))
        if (++nodes == kInMemoryWalk && !ContentsCopy) copy.emplace(*this);
      broken = walk.BrokenAt();
      if (size) *size = nodes;
    }
  } catch (const std::exception&) {
    // A link beyond the file is damage like any other.
  }
  if (broken == 0) return true;
  ReportTreeCycle(broken);
  return false;
}

std::int32_t TDatabase::LastDescendant(std::int32_t n) {
  TContentsFileScope scope(*this);
  std::int32_t result = n;
  try {
    std::int64_t steps = std::int64_t(ContentsNodeCount()) + 1;
    TContentsNode node;
    ReadContentsNode(result, node);
    while (node.LastChild != 0) {
      if (--steps < 0) {
        ReportTreeCycle(result);
        break;
      }
      result = node.LastChild;
      ReadContentsNode(result, node);
    }
  } catch (const std::exception&) {
    ShowError("Cannot find successor to hierarchy element " + Num(n));
  }
  return result;
}

std::int32_t TDatabase::PreviousInTree(std::int32_t n) {
  if (n == 1) return 0;
  TContentsFileScope scope(*this);
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    if (node.PrevSibling != 0) return LastDescendant(node.PrevSibling);
    return node.Parent;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot find predecessor to hierarchy element " + Num(n), &e);
    return 0;
  }
}

std::int32_t TDatabase::BranchEnd(std::int32_t n) {
  TContentsFileScope scope(*this);
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    if (node.FirstChild == 0 && n != 1) n = node.Parent;
    const std::int32_t next = NextInTree(LastDescendant(n));
    return next == 0 ? 1 : next;
  } catch (const std::exception&) {
    ShowError("Cannot access last review element");
    return 1;
  }
}

bool TDatabase::IsDescendant(std::int32_t child, std::int32_t ancestor) {
  if (ancestor == 1) return true;
  if (child == 0) {
    ShowError("Child cannot be #0 at IsDescendant");
    return false;
  }
  if (child == 1) return false;
  TContentsFileScope scope(*this);
  try {
    const std::int32_t count = ContentsNodeCount();
    for (std::int64_t steps = std::int64_t(count) + 1; steps > 0; --steps) {
      if (child > count || child < 1) {
        ShowError("Child access beyond contents file\r\nChild #" + Num(child) + "\r\n" + "File size: " + Num(count));
        return false;
      }
      TContentsNode node;
      ReadContentsNode(child, node);
      if (node.Parent == ancestor) return true;
      if (node.Parent == 1 || node.Parent == 0) return false;
      child = node.Parent;
    }
    ReportTreeCycle(child);
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Knowledge tree error while determining if " + Num(child) + " is child of " + Num(ancestor), &e);
    return false;
  }
}

void TDatabase::GetAncestorPath(std::int32_t n, TQueue& queue) {
  try {
    queue.Clear(false);
    if (!ElementExists(n)) return;
    TContentsFileScope scope(*this);
    // A path is a few levels: it is searched as it stands, and a set is made only for a long one.
    std::unordered_set<std::int32_t> seen;
    const auto onPath = [&](std::int32_t p) {
      if (seen.empty()) {
        if (queue.Count() <= 16) {
          for (std::int32_t i = 1; i <= queue.Count(); ++i)
            if (queue.Get(i) == p) return true;
          return false;
        }
        for (std::int32_t i = 1; i <= queue.Count(); ++i) seen.insert(queue.Get(i));
      }
      return seen.count(p) != 0;
    };
    queue.Add(n, true);
    std::int32_t p = Parent(n);
    while (p != 0) {
      queue.Add(p, true);
      if (!seen.empty()) seen.insert(p);
      TContentsNode node;
      ReadContentsNode(p, node);
      p = node.Parent;
      if (p != 0 && onPath(p)) {
        ReportTreeCycle(p);
        return;
      }
    }
  } catch (const std::exception&) {
    ShowError("Cannot get hierarchy path list");
  }
}

std::int32_t TDatabase::CommonParent(std::int32_t a, std::int32_t b) {
  std::int32_t result = 1;
  try {
    TContentsFileScope scope(*this);
    TQueue pathA, pathB;
    GetAncestorPath(a, pathA);
    GetAncestorPath(b, pathB);
    const std::int32_t ca = pathA.Count(), cb = pathB.Count();
    for (std::int32_t i = 1; i < ca && i < cb; ++i) {
      const std::int32_t x = pathA.Get(ca - i), y = pathB.Get(cb - i);
      if (x != y) break;
      result = x;
    }
  } catch (const std::exception&) {
    ShowError("Cannot determine common parent");
  }
  return result;
}

void TDatabase::CollectChildren(std::int32_t n, TQueue& queue) {
  try {
    TContentsFileScope scope(*this);
    std::int32_t count = 0;
    {
      const THourglassScope hourglass;
      count = GetChildrenCount(n);
    }
    if (count == 0) return;
    std::unique_ptr<TProgressBox> box;
    if (count > 400) {
      box = std::make_unique<TProgressBox>();
      box->Start("Collecting elements", count);
    }
    // A sibling list that ends has no repeat (each node names one next sibling), so nodes are only
    // remembered once the list runs longer than its parent's count; then the first repeat ends it.
    std::vector<std::int32_t> chain;
    std::unordered_set<std::int32_t> seen;
    bool circular = false;
    std::int32_t c = NextInTree(n);
    while (c != 0) {
      chain.push_back(c);
      if (box && chain.size() % 30 == 0) {
        box->ShowDone(std::int32_t(chain.size()));
        if (box->Break()) break;
      }
      c = NextSibling(c);
      if (c == 0 || chain.size() < std::size_t(count)) continue;
      if (seen.empty())
        for (std::size_t i = 0; i < chain.size(); ++i)
          if (!seen.insert(chain[i]).second) {
            chain.resize(i);
            circular = true;
            break;
          }
      if (circular || !seen.insert(c).second) {
        circular = true;
        break;
      }
    }
    for (const std::int32_t child : chain) queue.Add(child, true);
    if (circular) ShowError("Circular branch at Element #" + Num(n) + "\r\n" + "Use File : Repair collection");
    if (box) box->Finish();
  } catch (const std::exception&) {
    ShowError("Cannot collect descendants of " + Caption(n));
  }
}

bool TDatabase::CollectDescendants(std::int32_t n, TQueue& queue) {
  // A broken branch fails at several steps of the walk: the first failure is told, the rest are not.
  const TFailureScope once;
  bool result = true;
  std::unique_ptr<TProgressBox> box;
  const THourglassScope hourglass;
  try {
    TContentsFileScope scope(*this);
    queue.Clear(false);
    const std::int32_t d = GetDescendantCount(n);
    // A count of none is believed only of a node without children: the walk follows the links.
    const bool leaf = [&] {
      try {
        TContentsNode top;
        ReadContentsNode(n, top);
        return top.FirstChild == 0;
      } catch (const std::exception&) {
        return true;  // told by the count's read
      }
    }();
    if (d <= 0 && leaf) {
      queue.Add(n, true);
      return true;
    }
    const std::int64_t total = std::int64_t(d) + 1;
    if (total > 100) {
      box = std::make_unique<TProgressBox>();
      std::string title;
      GetDisplayTitle(n, title);
      box->Start("Collecting elements in: " + title, total);
    }
    // A loop or a broken link met on the way to the branch's end was told: the walk would tell it again.
    const std::uint64_t cycles = TreeCyclesReported;
    const std::int32_t end = BranchEnd(n);
    if (TreeCyclesReported != cycles || once.Failed()) {
      queue.Clear(false);
      if (box) box->Finish();
      return false;
    }
    // The queue is sized once: growing it entry by entry would copy it over and over.
    queue.SetCount(std::int32_t(std::min<std::int64_t>(total, 0x7FFFFFFF)));
    std::int32_t added = 0;
    auto step = [&](std::int32_t c) {
      queue.Put(++added, c);
      if (box && added % 100 == 0) {
        box->ShowDone(added);
        if (box->Break()) return false;
      }
      return true;
    };
    if (d > kInMemoryWalk) {
      // The same walk over the mapped file: no read per step. Fields are assembled from their bytes.
      std::size_t bytes = 0;
      const auto map = ContentsFile.Map(bytes);
      const std::int32_t count = std::int32_t(bytes / kContentsNodeSize);
      const std::uint8_t* base = map.get();
      auto field = [&](std::int32_t k, std::size_t offset) -> std::int32_t {
        if (k < 1 || k > count) throw std::out_of_range("Node #" + Num(k) + " beyond contents.dat");
        std::int32_t v;
        field_codec::I32::Get(base + std::size_t(k - 1) * kContentsNodeSize + offset, v);
        return v;
      };
      constexpr std::size_t kParent = kContentsNodeFields.OffsetOf<&TContentsNode::Parent>(),
                            kFirstChild = kContentsNodeFields.OffsetOf<&TContentsNode::FirstChild>(),
                            kNextSibling = kContentsNodeFields.OffsetOf<&TContentsNode::NextSibling>();
      std::int32_t c = n;
      // A pre-order walk visits each node once; more steps than nodes means the links are damaged.
      for (std::int64_t guard = std::int64_t(count) + 1;; --guard) {
        if (guard < 0) {
          ReportTreeCycle(c);
          break;
        }
        if (!step(c)) {
          result = false;
          break;
        }
        const std::int32_t first = field(c, kFirstChild);
        if (first != 0) {
          c = first;
        } else {
          std::int32_t up = c;
          c = 0;
          for (std::int64_t climb = count; up > 1 && climb > 0; --climb) {
            const std::int32_t next = field(up, kNextSibling);
            if (next != 0) {
              c = next;
              break;
            }
            up = field(up, kParent);
          }
        }
        if (c == end || c == 0) break;
      }
    } else {
      std::int32_t c = n;
      const std::int32_t count = ContentsNodeCount();
      std::int64_t guard = std::int64_t(count) + 1;
      do {
        if (--guard < 0) {
          ReportTreeCycle(c);
          break;
        }
        // A link beyond the tree is no element: the walk stops there, said once below.
        if (c < 1 || c > count) throw std::out_of_range("Node #" + Num(c) + " beyond contents.dat");
        if (!step(c)) {
          result = false;
          break;
        }
        c = NextInTree(c);
      } while (c != end && c != 0);
    }
    queue.SetCount(added);
    // A walk that met a loop (told once) did not collect the branch.
    if (TreeCyclesReported != cycles) {
      queue.Clear(false);
      result = false;
    }
  } catch (const std::exception& e) {
    // What was collected up to the broken link is not the branch.
    queue.Clear(false);
    result = false;
    ShowErrorWithException("Cannot collect descendants of " + Caption(n), &e);
  }
  if (box) box->Finish();
  return result;
}

namespace {

// n's place in the list of children of parent (its node at hand), from 1.
std::int32_t PlaceAmongChildren(TDatabase& db, std::int32_t n, const TContentsNode& parent, std::int32_t limit) {
  // A damaged list may be empty, end early or run in a circle: the walk stops at its end or the tree's size.
  std::int32_t c = parent.FirstChild;
  TContentsNode node;
  for (std::int32_t i = 1; i <= limit; ++i) {
    if (c == 0) break;
    if (c == n) return i;
    db.ReadContentsNode(c, node);
    c = node.NextSibling;
  }
  throw std::runtime_error("Element #" + Num(n) + " is not in its parent's list of children");
}

}  // namespace

std::int32_t TDatabase::SiblingPositionOrThrow(std::int32_t n) {
  TContentsFileScope scope(*this);
  const std::int32_t limit = ContentsNodeCount();
  TContentsNode node;
  ReadContentsNode(n, node);
  ReadContentsNode(node.Parent, node);
  return PlaceAmongChildren(*this, n, node, limit);
}

std::int32_t TDatabase::SiblingPosition(std::int32_t n) {
  TContentsFileScope scope(*this);
  std::int32_t i = 1;
  try {
    const std::int32_t limit = ContentsNodeCount();
    TContentsNode node;
    ReadContentsNode(n, node);
    ReadContentsNode(node.Parent, node);
    for (std::int32_t c = node.FirstChild; c != n && c != 0 && i <= limit; ++i) {
      ReadContentsNode(c, node);
      c = node.NextSibling;
    }
  } catch (const std::exception&) {
    // A link that leads nowhere ends the list there.
  }
  return i;
}

std::int32_t TDatabase::TreeOrdinalOrThrow(std::int32_t n) {
  TContentsFileScope scope(*this);
  long double r = 0;
  std::int32_t c = n;
  const std::int32_t limit = ContentsNodeCount();
  // Read here, not through the accessors that show a message each: the caller tells a broken branch once.
  // Each level's node is read once: the parent read at one level is the node of the next.
  TContentsNode node, parent;
  bool read = false;
  for (std::int64_t steps = std::int64_t(limit) + 1; c != 1; --steps) {
    if (steps < 0 || c == 0) throw std::runtime_error("Circular or broken branch at #" + Num(c));
    if (!read) ReadContentsNode(c, node);
    read = true;
    const std::int32_t p = node.Parent;
    ReadContentsNode(p, parent);
    if (parent.Children < 0 || parent.Children > std::max(limit, 65535)) throw std::range_error("Range check error");
    const long double m = parent.Children;
    const long double k = PlaceAmongChildren(*this, c, parent, limit);
    const long double lo = k / (m + 1), hi = (k + 1) / (m + 1);
    r = lo + (hi - lo) * r;
    c = p;
    node = parent;
  }
  return 1000000000 - static_cast<std::int32_t>(std::nearbyint(static_cast<double>(r * 1000000000.0L)));
}

std::int32_t TDatabase::TreeOrdinal(std::int32_t n) {
  try {
    return TreeOrdinalOrThrow(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get tree ordinal\r\n" + Caption(n), &e);
    return 0;
  }
}
