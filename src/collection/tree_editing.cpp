// Editing the knowledge tree: moving branches, drop targets, deleting nodes and branches, the successor
// of a deleted node, arranging a branch in balanced folders and transplanting children. Every change
// keeps the sibling lists and the descendant counts of all ancestors right; a moved branch is walked
// only once, to check its links before anything changes, and then only its old and new ancestors.
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "collection/collection_neighbours.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/learning_queues.h"
#include "collection/element_operations.h"
#include "collection/organising.h"
#include "components/component_data.h"
#include "foundation/filespace.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "collection/templates.h"

namespace {

// Closes the gap a node leaves between its former neighbours.
void JoinSiblings(TDatabase& db, std::int32_t p0, std::int32_t s0) {
  if (p0 != 0) {
    TContentsNode previous;
    db.ReadContentsNode(p0, previous);
    previous.NextSibling = s0;
    db.WriteContentsNode(p0, previous);
  }
  if (s0 != 0) {
    TContentsNode next;
    db.ReadContentsNode(s0, next);
    next.PrevSibling = p0;
    db.WriteContentsNode(s0, next);
  }
}

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

TStandInOrganising standInOrganising;
IOrganisingNeighbours* organising = &standInOrganising;

// Clears the arranging flag however the arrangement ends.
class TArrangingFlag {
public:
  explicit TArrangingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TArrangingFlag() { flag_ = false; }
  TArrangingFlag(const TArrangingFlag&) = delete;
  TArrangingFlag& operator=(const TArrangingFlag&) = delete;

private:
  bool& flag_;
};

// Bulk tree work writes the priority and pending queues once at its end instead of after every
// single change (each change rewrites the whole file).
class TDeferredQueueSaves {
public:
  explicit TDeferredQueueSaves(TDatabase& db) {
    for (TQueue* q : {db.PriorityQueue.get(), db.PendingQueue.get(), db.DrillQueue.get()})
      if (q && q->AutoSave) {
        q->AutoSave = false;
        queues_.push_back(q);
      }
  }
  ~TDeferredQueueSaves() {
    for (TQueue* q : queues_) {
      q->AutoSave = true;
      q->Save();
    }
  }
  TDeferredQueueSaves(const TDeferredQueueSaves&) = delete;
  TDeferredQueueSaves& operator=(const TDeferredQueueSaves&) = delete;

private:
  std::vector<TQueue*> queues_;
};


std::vector<std::int32_t> QueueItems(const TQueue& q) {
  std::vector<std::int32_t> v(std::size_t(q.Count()));
  for (std::int32_t i = 1; i <= q.Count(); ++i) v[std::size_t(i - 1)] = q.Get(i);
  return v;
}

}  // namespace

TContentsCopyScope::TContentsCopyScope(TDatabase& db) : db_(db) {
  auto copy = std::make_unique<TDatabase::TContentsCopy>();
  db_.ReadAllContentsNodes(copy->nodes);
  copy->changed.assign(copy->nodes.size(), false);
  db_.ContentsCopy = std::move(copy);
}

TContentsCopyScope::~TContentsCopyScope() {
  try {
    db_.FlushContentsCopy();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write contents.dat", &e);
  }
}

IOrganisingNeighbours& OrganisingNeighbours() { return *organising; }
void SetOrganisingNeighbours(IOrganisingNeighbours* n) { organising = n ? n : &standInOrganising; }
bool OrganisingNeighboursInstalled() { return organising != &standInOrganising; }

bool TDatabase::MoveElement(std::int32_t n, std::int32_t target, int mode) {
  if (n == 0 || target == 0) {
    ShowError("Cannot move Element #0");
    return false;
  }
  if (target == n) {
    ShowInformation("Cannot move element onto itself\r\n" + Caption(n));
    return false;
  }
  try {
    TContentsScope contents(*this);
    const TCountReportScope once(*this);
    // A move over looping or disagreeing links would spread the damage: the tree is left as it is.
    std::int64_t size = 0;
    if (!TreeLinksHold(n, true, &size) || !TreeLinksHold(target, false)) return false;
    if (IsDescendant(target, n)) {
      ShowInformation("Cannot move an element to its own descendant:\r\n" + Caption(n) + "\r\n" + Caption(target));
      return false;
    }
    // The root has no siblings: nothing may stand before it.
    if (mode == 1 && target == 1) {
      ShowInformation("Cannot move an element before the root of the collection:\r\n" + Caption(n));
      return false;
    }
    if (mode != 1 && mode != 2) return false;
    // The branch moves with its own count, which must be whole.
    SettleDescendantCounts(*this);
    TContentsNode node, t;
    ReadContentsNode(n, node);
    // The branch weighs what the walk above met, not what its stored count says.
    const std::int32_t oldParent = node.Parent,
                       w = size > 0 ? std::int32_t(size) : std::clamp(node.Descendants, 0, DescendantBound()) + 1;
    if (mode == 1 && node.NextSibling == target) return false;
    ReadContentsNode(target, t);
    if (mode == 2 && t.LastChild == n) return false;

    std::int32_t p0 = 0, s0 = 0;
    if (mode == 2) {
      const std::int32_t last = t.LastChild;
      t.LastChild = n;
      if (t.FirstChild == 0) t.FirstChild = n;
      WriteContentsNode(target, t);
      AdjustDescendantCount(target, +w);
      if (last != 0) {
        TContentsNode l;
        ReadContentsNode(last, l);
        l.NextSibling = n;
        WriteContentsNode(last, l);
      }
      ReadContentsNode(n, node);
      p0 = node.PrevSibling;
      s0 = node.NextSibling;
      node.Parent = target;
      node.PrevSibling = last;
      node.NextSibling = 0;
      WriteContentsNode(n, node);
    } else {
      const std::int32_t q = t.PrevSibling, p = t.Parent;
      t.PrevSibling = n;
      if (t.NextSibling == n) t.NextSibling = 0;
      WriteContentsNode(target, t);
      ReadContentsNode(n, node);
      p0 = node.PrevSibling;
      s0 = node.NextSibling;
      node.Parent = p;
      node.PrevSibling = q;
      node.NextSibling = target;
      WriteContentsNode(n, node);
      if (q != 0) {
        TContentsNode previous;
        ReadContentsNode(q, previous);
        previous.NextSibling = n;
        WriteContentsNode(q, previous);
      }
      if (p != oldParent) {
        TContentsNode parent;
        ReadContentsNode(p, parent);
        if (parent.FirstChild == target) parent.FirstChild = n;
        WriteContentsNode(p, parent);
      }
      AdjustDescendantCount(p, +w);
    }

    if (oldParent != 0) {
      TContentsNode o;
      ReadContentsNode(oldParent, o);
      if (o.LastChild == n && !(mode == 2 && oldParent == target)) o.LastChild = p0;
      if (o.FirstChild == n) o.FirstChild = s0;
      if (o.FirstChild == target && mode == 1) o.FirstChild = n;
      WriteContentsNode(oldParent, o);
      AdjustDescendantCount(oldParent, -w);
    }
    JoinSiblings(*this, p0, s0);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot move element in the contents tree", &e);
    return false;
  }
}

void TDatabase::FindDropTarget(std::int32_t& target, std::uint8_t& mode) {
  if (mode != 3) return;
  try {
    TContentsNode t;
    ReadContentsNode(target, t);
    if (t.NextSibling != 0) {
      target = t.NextSibling;
      mode = 1;
    } else if (t.Parent != 0) {
      target = t.Parent;
      mode = 2;
    } else {
      target = 1;
      mode = 2;
    }
  } catch (const std::exception&) {
    ShowError("Error looking for drop target node");
  }
}

bool TDatabase::DeleteElement(std::int32_t n) {
  if (RefusesChange("delete the element")) return false;
  try {
    TContentsScope contents(*this);
    TContentsNode node;
    ReadContentsNode(n, node);
    if (node.Deleted != 0) {
      // Already unlinked: unlinking again would damage its former neighbours.
      ShowError("Deleting hierarchy element that has already been deleted #" + std::to_string(n));
      return false;
    }
    node.Deleted = 1;
    WriteContentsNode(n, node);
    const std::int32_t p = node.Parent, p0 = node.PrevSibling, s0 = node.NextSibling;
    if (p != 0) {
      TContentsNode parent;
      ReadContentsNode(p, parent);
      if (s0 == 0) parent.LastChild = p0;
      if (p0 == 0) parent.FirstChild = s0;
      WriteContentsNode(p, parent);
      AdjustDescendantCount(p, -1);
    }
    JoinSiblings(*this, p0, s0);
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot access element to delete");
    return false;
  }
}

namespace {

// Deletes a branch whose links have been checked, from its last node backwards, n last.
bool EraseBranch(TDatabase& db, std::int32_t n, TProgressBox* box, std::int64_t& processed) {
  if (box && box->Cancelled()) return false;
  try {
    // Each next node is found from the one erased before it: the last descendant of its previous sibling,
    // or its parent. A walk down from n for every node cost a deep branch its depth per node.
    std::int32_t x = db.LastDescendant(n);
    for (;;) {
      if (box) {
        if (box->Break()) return false;
        std::string title;
        db.GetDisplayTitle(x, title);
        box->ShowMessage("Deleting: \"" + title + "\"");
      }
      if (db.ArrangingInFolders && !db.IsDismissed(x)) {
        ShowError("Trying to delete an in-process element!\r\n" + Caption(x));
        return false;
      }
      TContentsNode node;
      db.ReadContentsNode(x, node);
      if (db.DeleteElement(x)) {
        db.RemoveFromPriorityQueue(x);
        ++processed;
      } else {
        x = n;
      }
      if (box) box->ShowDone(processed);
      if (x == n) return true;
      x = node.PrevSibling != 0 ? db.LastDescendant(node.PrevSibling) : node.Parent;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot iterate over hierarchy levels", &e);
    return false;
  }
}

}  // namespace

bool TDatabase::DeleteBranch(std::int32_t n, TProgressBox* box, std::int64_t& processed) {
  if (RefusesChange("delete the branch")) return false;
  // Over a loop the deletion would reach elements outside the branch.
  if (!TreeLinksHold(n, true)) return false;
  return EraseBranch(*this, n, box, processed);
}

bool TDatabase::DeleteNode(std::int32_t n) {
  if (n == 1) {
    ShowInformation("Cannot delete the root of the collection");
    return false;
  }
  if (RefusesChange("delete the element")) return false;
  bool result = false;
  const THourglassScope hourglass;
  const TCountReportScope once(*this);
  std::unique_ptr<TProgressBox> box;
  try {
    TElementFileScope elements(*this);
    TContentsScope contents(*this);
    // The branch is walked before anything changes; its real size, not a stored count, is the total.
    SettleDescendantCounts(*this);
    std::int64_t total = 0;
    if (!TreeLinksHold(n, true, &total)) return false;
    if (total > 1) {
      box = std::make_unique<TProgressBox>();
      box->Start("Deleting node", total);
    }
    // A branch is one change: its queues are saved and the windows told once, at the end.
    const bool batch = BatchOperationActive;
    std::unique_ptr<TDeferredQueueSaves> deferred;
    if (total > 1) {
      BatchOperationActive = true;
      deferred = std::make_unique<TDeferredQueueSaves>(*this);
    }
    std::int64_t processed = 0;
    // The erased elements leave the queues together, also when the user stops half-way. An enclosing
    // bulk deletion keeps collecting into its own list.
    TQueue erased;
    TQueue* const outer = DeferredQueueRemovals;
    if (total > 1 && !outer) DeferredQueueRemovals = &erased;
    auto finish = [&] {
      BatchOperationActive = batch;
      DeferredQueueRemovals = outer;
      TakeOutOfQueues(erased);
    };
    try {
      // The ancestors' counts are settled once at the end, not walked up for each erased node.
      // A false count above is told by the walk as it stands, with its stored figure.
      std::optional<TDeferredDescendantsScope> counts;
      bool countsHold = total > 1;
      for (std::int32_t a = n, steps = 0; countsHold && a > 0 && steps <= total + DescendantBound(); ++steps) {
        TContentsNode up;
        ReadContentsNode(a, up);
        if (std::int64_t(up.Descendants) - 1 > Header.Total) countsHold = false;
        a = up.Parent;
      }
      if (countsHold) counts.emplace(*this);
      result = EraseBranch(*this, n, box.get(), processed);
    } catch (...) {
      finish();
      throw;
    }
    finish();
    if (total > 1 && !batch) {
      SaveOutstandingQueues();
      LearningNeighbours().PostElementChanged(n);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete hierarchy node", &e);
  }
  if (box) box->Finish();
  return result;
}

bool TDatabase::DeleteElementNode(std::int32_t n) {
  try {
    TElementFileScope elements(*this);
    if (IsDeleted(n)) return true;
    if (HasChildren(n)) {
      // The node stays as an empty folder of its children. Dismissing (not only marking) keeps the
      // queues and the learning statistics of a memorized element in step.
      if (!IsDismissed(n)) DismissElement(n);
      ChangeElementType(n, ElementType::Topic, false, false);
      // The record lets go of its block too: an emptied folder must not show the old components.
      ClearComponentData(n);
    } else {
      DeleteNode(n);
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting " + Caption(n), &e);
    return false;
  }
}

std::int32_t TDatabase::GetDeleteSuccessor(std::int32_t n, std::int32_t& parent, bool& onlyChild) {
  parent = 0;
  onlyChild = false;
  try {
    TContentsScope contents(*this);
    TContentsNode node, p;
    ReadContentsNode(n, node);
    parent = node.Parent;
    if (parent == 0) return 0;
    ReadContentsNode(parent, p);
    onlyChild = p.Children == 1;
    if (onlyChild) return parent;
    return node.NextSibling != 0 ? node.NextSibling : node.PrevSibling;
  } catch (const std::exception&) {
    ShowError("Error determining delete successor");
    return 0;
  }
}

void TDatabase::CollectDispensableFolders(const TQueue& elements, TQueue& folders) {
  folders.Clear(false);
  std::unique_ptr<TProgressBox> box;
  try {
    TRegistryFilesScope texts(TextRegistry.get());
    TElementFileScope scope(*this);
    const std::int32_t count = elements.Count();
    if (count > 1000) {
      box = std::make_unique<TProgressBox>();
      box->Start("Collecting dispensable folders", count);
    }
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::int32_t e = elements.Get(i);
      if (box && i % 60 == 0) {
        box->ShowDone(i);
        if (box->Break()) break;
      }
      if (!IsDismissed(e)) continue;
      std::string title;
      GetTitle(e, false, title);
      if (!IsReplaceableTitle(e, title)) continue;
      folders.Add(e, true);
      if (box) box->ShowMessage(title);
    }
  } catch (const std::exception&) {
    ShowError("Error collecting dispensable folders");
  }
  if (box) box->Finish();
}

void TDatabase::CreateFolderTree(std::int32_t n, std::int32_t level, TProgressBox* box, TQueue& leaves,
                                 std::int32_t perFolder) {
  if (box) box->ShowMessage("Creating Folders: #" + std::to_string(n));
  if (level <= 1) {
    leaves.Add(n, true);
    return;
  }
  for (std::int32_t i = 0; i < perFolder; ++i) {
    const std::int32_t folder = AddElement(-1, n, ElementType::Topic, 2);
    if (folder == 0) throw std::runtime_error("Cannot add a folder under #" + std::to_string(n));
    DismissElement(folder);
    CreateFolderTree(folder, level - 1, box, leaves, perFolder);
  }
}

void TDatabase::DeleteEmptyBranch(std::int32_t n) {
  try {
    TContentsScope contents(*this);
    while (n > 1 && !HasChildren(n)) {
      const std::int32_t parent = Parent(n);
      if (!DeleteNode(n)) break;
      n = parent;
    }
  } catch (const std::exception&) {
    ShowError("Cannot delete empty branch");
  }
}

void TDatabase::DeleteNodes(const TQueue& nodes) {
  const TCountReportScope once(*this);
  for (std::int32_t i = 1; i <= nodes.Count(); ++i) {
    const std::int32_t n = nodes.Get(i);
    TContentsNode node;
    ReadContentsNode(n, node);
    if (node.Deleted == 0) DeleteNode(n);
  }
}

void TDatabase::ArrangeInFolders(std::int32_t n, std::int32_t perFolder, bool keepBranches) {
  TArrangingFlag flag(ArrangingInFolders);
  // One failure, one message: the arrangement stops at the first step refused and writes nothing more.
  const TFailureScope once;
  const TCountReportScope countOnce(*this);
  std::unique_ptr<TProgressBox> box;
  try {
    TDeferredQueueSaves deferred(*this);
    TElementFileScope elements(*this);
    TContentsScope contents(*this);
    // A broken branch is told at its first broken place before a folder is made or an element moved.
    if (!TreeLinksHold(n, true)) return;
    std::string title;
    GetDisplayTitle(n, title);
    TQueue collected;
    if (!CollectDescendants(n, collected)) return;
    std::vector<std::int32_t> e = QueueItems(collected);
    e.erase(std::remove(e.begin(), e.end(), n), e.end());
    collected.Clear(false);
    for (const std::int32_t x : e) collected.Add(x, true);
    TQueue dispensableQueue;
    CollectDispensableFolders(collected, dispensableQueue);
    collected.Clear(false);
    std::unordered_set<std::int32_t> dispensable;
    for (std::int32_t i = 1; i <= dispensableQueue.Count(); ++i) dispensable.insert(dispensableQueue.Get(i));

    const std::int32_t count = std::int32_t(e.size()) - std::int32_t(dispensable.size());
    const std::int32_t levels = LevelsForCount(count, perFolder);
    if (levels > 1) {
      const std::int32_t folders = GetFoldersPerFolder(count, levels, perFolder);
      if (folders < 1) return;
      if (ActiveProgressBox == nullptr && e.size() > 100) {
        box = std::make_unique<TProgressBox>();
        box->Start("Arranging in folders", std::int64_t(e.size()));
        ShowWaitHint("Wait! Creating folders");
        box->ShowMessage("Wait! Creating folders");
      }
      TQueue leaves;
      CreateFolderTree(n, levels, box.get(), leaves, folders);
      ShowWaitHint("");
      if (once.Failed()) {
        if (box) box->Finish();
        return;
      }
      if (box) box->ShowMessage("Moving elements");

      std::int32_t leaf = 1, filled = 0;
      std::int64_t taken = 0;
      std::optional<TContentsCopyScope> copy;
      copy.emplace(*this);
      for (std::size_t k = 0; k < e.size(); ++k) {
        const std::int32_t x = e[k];
        ++taken;
        if (box && taken % 50 == 0) {
          box->ShowDone(taken);
          if (box->Break()) break;
        }
        if (dispensable.count(x)) continue;
        if (filled >= perFolder) {
          ++leaf;
          filled = 0;
        }
        if (leaf > leaves.Count()) throw std::runtime_error("More elements than folders");
        MoveElement(x, leaves.Get(leaf), 2);
        if (once.Failed()) break;
        ++filled;
        if (keepBranches) {
          // Its branch follows it in tree order and travels with it; the links, not a stored count, say
          // where the branch ends.
          while (k + 1 < e.size() && IsDescendant(e[k + 1], x)) {
            dispensable.erase(e[k + 1]);
            ++k;
            ++taken;
          }
        }
      }
      copy.reset();
      if (once.Failed()) {
        if (box) box->Finish();
        return;
      }
      for (std::int32_t i = leaves.Count(); i > leaf; --i) DeleteEmptyBranch(leaves.Get(i));
      TQueue remaining;
      for (std::int32_t i = 1; i <= dispensableQueue.Count(); ++i)
        if (dispensable.count(dispensableQueue.Get(i))) remaining.Add(dispensableQueue.Get(i), true);
      DeleteNodes(remaining);
      if (box) box->Finish();
      box.reset();
    }
    if (once.Failed()) return;
    RenameFolders(n, n, title);
    OrganisingNeighbours().RefreshContentsNode(n);
    OrganisingNeighbours().ShowElement(n);
  } catch (const std::exception& ex) {
    ShowWaitHint("");
    ShowErrorWithException("Error arranging elements in folders", &ex);
  }
  if (box) box->Finish();
}

void TDatabase::TransplantChildren(std::int32_t source, std::int32_t target, bool showProgress, std::int32_t limit) {
  std::unique_ptr<TProgressBox> box;
  const TCountReportScope once(*this);
  try {
    TContentsScope contents(*this);
    TQueue children;
    CollectChildren(source, children);
    limit = std::min(limit, children.Count());
    if (showProgress) {
      box = std::make_unique<TProgressBox>();
      box->Start("Transplanting elements", limit);
    }
    for (std::int32_t i = 1; i <= limit; ++i) {
      MoveElement(children.Get(i), target, 2);
      UpdateMovedElementCategory(children.Get(i), 0);
      if (box) box->ShowDone(i);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot transplant items", &e);
  }
  if (box) box->Finish();
}
