// Adding an element: its record, its node linked into the knowledge tree, the header's counts, a
// priority and a learning act on the timeline.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>
#include <stdexcept>
#include <string>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// What the ancestors of each node owe in descendants while a bulk add of db defers them.
struct TDeferredDescendants {
  TDatabase* db = nullptr;
  std::unordered_map<std::int32_t, std::int32_t> owed;
} deferred;

}  // namespace

void DeferDescendantCounts(TDatabase* db) {
  deferred.db = db;
  deferred.owed.clear();
}

TDeferredDescendantsScope::TDeferredDescendantsScope(TDatabase& db) : db_(db) {
  if (deferred.db != nullptr) return;
  DeferDescendantCounts(&db_);
  own_ = true;
}

TDeferredDescendantsScope::~TDeferredDescendantsScope() {
  if (!own_) return;
  SettleDescendantCounts(db_);
  DeferDescendantCounts(nullptr);
}

void TDatabase::WriteContentsNode(std::int32_t n, const TContentsNode& node) {
  if (ContentsCopy && n >= 1 && std::size_t(n) <= ContentsCopy->nodes.size()) {
    ContentsCopy->nodes[std::size_t(n - 1)] = node;
    ContentsCopy->changed[std::size_t(n - 1)] = true;
    return;
  }
  bool opened = false;
  OpenContentsFile(opened);
  try {
    // Writing past count + 1 would leave a hole of zero nodes.
    if (n < 1 || n > ContentsFile.Count() + 1)
      throw std::out_of_range("Node #" + std::to_string(n) + " beyond the end of contents.dat");
    std::array<std::uint8_t, kContentsNodeSize> bytes{};
    EncodeContentsNode(node, bytes);
    ContentsFile.Write(n - 1, bytes.data());
  } catch (...) {
    CloseContentsFile(opened);
    throw;
  }
  CloseContentsFile(opened);
}

void TDatabase::AddElementRecord(std::int32_t& n, ElementType type, std::int32_t category) {
  bool opened = false;
  try {
    OpenElementInfoFile(opened);
    n = AllocateElementNumber();
    TElementInfo record;
    NewElementInfo(record, type);
    // A pending element carries its creation day, except in a collection that never memorized anything.
    if (Header.Memorized > 0) record.LastRepetition = Today();
    if (category != 0 && category == CollectionSettings.CurrentCategory && CategoryRegistry) {
      TCategoryRecord c;
      std::int32_t position = category;
      GetCategory(*CategoryRegistry, position, c);
      if (position > 0) {
        record.ForgettingIndex = c.ForgettingIndex;
        if (c.Ordinal != 0) record.Ordinal = c.Ordinal;
      }
    }
    WriteElementInfo(n, record);
  } catch (const std::exception&) {
    ShowError("Cannot add a new item record");
  }
  CloseElementInfoFile(opened);
}

namespace {
// A false stored count must not wrap around: the sum stays within what the field holds.
std::int32_t AddedCount(std::int32_t stored, std::int64_t delta) {
  return std::int32_t(std::clamp<std::int64_t>(std::int64_t(stored) + delta, INT32_MIN, INT32_MAX));
}
}  // namespace

void TDatabase::ReportFalseDescendantCount(std::int32_t a, std::int64_t stored) {
  // The repair recounts the branch itself.
  if (RepairInProgress) return;
  if (CountReportDepth > 0 && FalseCountTold) return;
  FalseCountTold = true;
  ShowError("Element count at #" + std::to_string(a) + " greater than element total" + "\r\n   " +
            "Descendants total: " + std::to_string(stored) + "\r\n   " +
            "Collection total: " + std::to_string(Header.Total) + "\r\n   " + "Use File : Repair collection");
}

void TDatabase::AdjustDescendantCount(std::int32_t n, std::int32_t delta) {
  try {
    TContentsNode node;
    ReadContentsNode(n, node);
    if (delta > 0) node.Children = AddedCount(node.Children, 1);
    if (delta < 0) node.Children = AddedCount(node.Children, -1);
    node.Descendants = AddedCount(node.Descendants, delta);
    WriteContentsNode(n, node);
    if (deferred.db == this) {
      if (node.Parent > 0) deferred.owed[node.Parent] += delta;
      return;
    }
    const std::int64_t magnitude = delta < 0 ? -std::int64_t(delta) : delta;
    // No chain of ancestors is longer than the tree: a longer one runs in a circle.
    std::int32_t steps = ContentsNodeCount();
    for (std::int32_t a = node.Parent; a > 0;) {
      if (--steps < 0) {
        ReportTreeCycle(a);
        return;
      }
      TContentsNode up;
      ReadContentsNode(a, up);
      if (up.Descendants - magnitude > Header.Total) {
        ReportFalseDescendantCount(a, up.Descendants);
        return;
      }
      up.Descendants = AddedCount(up.Descendants, delta);
      WriteContentsNode(a, up);
      a = up.Parent;
    }
  } catch (const std::exception&) {
    ShowError("Cannot set hierarchy element count at " + Caption(n));
  }
}

void SettleDescendantCounts(TDatabase& db) {
  if (deferred.db != &db || deferred.owed.empty()) return;
  struct TOwed {
    std::int32_t delta = 0, waiting = 0, parent = 0;  // waiting: children in the map not yet settled
  };
  const TDatabase::TCountReportScope once(db);
  std::unordered_map<std::int32_t, TOwed> owed;
  owed.reserve(deferred.owed.size() * 2);
  for (const auto& [n, delta] : deferred.owed) owed[n].delta += delta;
  deferred.owed.clear();
  try {
    // Every ancestor of an owing node joins the map, each chain walked only up to a node already in it (a
    // chain running in a circle ends there too).
    std::vector<std::int32_t> order;
    order.reserve(owed.size());
    for (const auto& entry : owed) order.push_back(entry.first);
    for (std::size_t i = 0; i < order.size(); ++i) {
      TContentsNode node;
      db.ReadContentsNode(order[i], node);
      owed[order[i]].parent = node.Parent;
      if (node.Parent <= 0) continue;
      const auto [it, added] = owed.try_emplace(node.Parent);
      ++it->second.waiting;
      if (added) order.push_back(node.Parent);
    }
    // From the leaves of the map upwards: a node is written when all it owes from below is known.
    std::vector<std::int32_t> ready;
    for (const auto& [n, o] : owed)
      if (o.waiting == 0) ready.push_back(n);
    std::size_t settled = 0;
    bool stopped = false;  // a count found wrong leaves the nodes above it to the repair
    while (!ready.empty()) {
      const std::int32_t n = ready.back();
      ready.pop_back();
      ++settled;
      const TOwed o = owed[n];
      if (o.delta != 0) {
        TContentsNode node;
        db.ReadContentsNode(n, node);
        const std::int64_t magnitude = o.delta < 0 ? -std::int64_t(o.delta) : o.delta;
        if (node.Descendants - magnitude > db.Header.Total) {
          db.ReportFalseDescendantCount(n, node.Descendants);
          stopped = true;
          continue;
        }
        node.Descendants = AddedCount(node.Descendants, o.delta);
        db.WriteContentsNode(n, node);
      }
      if (o.parent <= 0) continue;
      TOwed& up = owed[o.parent];
      up.delta += o.delta;
      if (--up.waiting == 0) ready.push_back(o.parent);
    }
    if (!stopped && settled < owed.size())
      for (const auto& [n, o] : owed)
        if (o.waiting > 0) {
          ShowError("Circular branch in Contents\r\nParent node: #" + std::to_string(n) + "\r\n" +
                    "Use File : Repair collection");
          break;
        }
  } catch (const std::exception&) {
    ShowError("Cannot set hierarchy element count at " + Caption(owed.begin()->first));
  }
}

void TDatabase::AddContentsNode(std::int32_t n, std::int32_t target, int mode) {
  bool opened = false;
  try {
    OpenContentsFile(opened);
    TContentsNode fresh;
    if (mode == 1) {
      TContentsNode t;
      ReadContentsNode(target, t);
      const std::int32_t p = t.Parent, q = t.PrevSibling;
      t.PrevSibling = n;
      WriteContentsNode(target, t);
      // The new node goes in before anything links to it.
      fresh.Parent = p;
      fresh.PrevSibling = q;
      fresh.NextSibling = target;
      WriteContentsNode(n, fresh);
      if (p != 0) {
        TContentsNode parent;
        ReadContentsNode(p, parent);
        if (parent.FirstChild == target) parent.FirstChild = n;
        WriteContentsNode(p, parent);
        AdjustDescendantCount(p, +1);
      }
      if (q != 0) {
        TContentsNode previous;
        ReadContentsNode(q, previous);
        previous.NextSibling = n;
        WriteContentsNode(q, previous);
      }
    } else if (mode == 2) {
      TContentsNode t;
      ReadContentsNode(target, t);
      const std::int32_t last = t.LastChild;
      t.LastChild = n;
      if (t.FirstChild == 0) t.FirstChild = n;
      // In a bulk add the target's counts go in with its links, in one write, and its ancestors' are owed.
      const bool owed = deferred.db == this;
      if (owed) {
        ++t.Children;
        t.Descendants += 1;
      }
      WriteContentsNode(target, t);
      fresh.Parent = target;
      fresh.PrevSibling = last;
      WriteContentsNode(n, fresh);
      if (!owed)
        AdjustDescendantCount(target, +1);
      else if (t.Parent > 0)
        deferred.owed[t.Parent] += 1;
      if (last != 0) {
        TContentsNode previous;
        ReadContentsNode(last, previous);
        previous.NextSibling = n;
        WriteContentsNode(last, previous);
      }
    }
  } catch (const std::exception&) {
    ShowError("Cannot add hierarchy element");
  }
  CloseContentsFile(opened);
}

bool TDatabase::RefusesChange(const std::string& action) {
  if (WritesStopped(*this)) return true;
  if (CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly) return false;
  TellCollectionReadOnly(action, KnoFileName());
  return true;
}

std::int32_t TDatabase::AddElement(std::int32_t category, std::int32_t target, ElementType type, int mode,
                                   std::optional<double> priority) {
  std::int32_t n = 0;
  // After a refused write nothing more is added: the refusal was told, and this one is its echo.
  if (WriteGateRefuses(KnoFileName()) || RefusesChange("add an element")) return 0;
  try {
    AddElementRecord(n, type, category);
    if (n == 0) throw std::runtime_error("No element number");
    // A refused write stops the add where it stands: the steps after it would only echo the refusal.
    if (WritesStopped(*this)) return 0;
    AddContentsNode(n, target, mode);
    if (WritesStopped(*this)) return 0;
    SaturatingIncrement(Header.Total);
    // A given priority places the element once, not at a random place first and then again.
    ::SetPriority(n, priority ? *priority : 3 + 33 * RandomReal());
    if (type == ElementType::Item) SaturatingIncrement(Header.Items);
    if (category == -1) GetElementCategory(target, category);
    if (category > 0) SetElementCategory(n, category);
    RegisterTimelineActivity(Now());
  } catch (const std::exception& e) {
    FatalError("Cannot add new element at " + std::to_string(target), &e);
  }
  return n;
}

void TDatabase::FlushContentsCopy() {
  if (!ContentsCopy) return;
  const std::unique_ptr<TContentsCopy> copy = std::move(ContentsCopy);
  bool opened = false;
  OpenContentsFile(opened);
  try {
    std::array<std::uint8_t, kContentsNodeSize> bytes{};
    for (std::size_t i = 0; i < copy->nodes.size(); ++i)
      if (copy->changed[i]) {
        EncodeContentsNode(copy->nodes[i], bytes);
        ContentsFile.Write(std::int64_t(i), bytes.data());
      }
  } catch (...) {
    CloseContentsFile(opened);
    throw;
  }
  CloseContentsFile(opened);
}
