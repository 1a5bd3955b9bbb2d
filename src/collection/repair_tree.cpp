// The repair of the knowledge tree: a walk in tree order that checks each node's links against its
// neighbours and the element records, then the attachment of every element the walk did not reach.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "collection/element_file_scope.h"
#include "collection/program_state.h"
#include "collection/repair.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"

namespace {

constexpr const char* kLine = "\r\n   ";
std::string Num(std::int64_t n) { return std::to_string(n); }

}  // namespace

void TRDatabase::ReadNode(std::int32_t n, TContentsNode& node) { ReadContentsNode(n, node); }
void TRDatabase::WriteNode(std::int32_t n, const TContentsNode& node) { WriteContentsNode(n, node); }

void TRDatabase::AddMissingContentsNodes() {
  try {
    const std::int32_t count = ContentsNodeCount();
    if (count >= ElementCount) return;
    ReportMessage("Elements found outside the contents structure\r\n   Element number: " + Num(ElementCount) + kLine +
                  "Contents size: " + Num(count));
    TContentsNode zero;
    for (std::int32_t n = count + 1; n <= ElementCount; ++n) WriteNode(n, zero);
  } catch (const std::exception&) {
    ShowError("Error adding missing Contents elements");
  }
}

namespace {

// The elements marked as the chain of parents of the orphan being attached.
std::vector<std::int32_t> chain;
// The nodes of the child list being checked.
std::vector<std::int32_t> listMembers;

bool InRange(std::int32_t v, std::int32_t n) { return v >= 1 && v <= n; }

}  // namespace

// Takes a node out of its parent's list and its siblings' links, whatever its mark says, and leaves it
// an all-zero deleted node. Used for deleted elements found linked in the tree.
static void UnlinkDeletedNode(TRDatabase& db, std::int32_t f) {
  const std::int32_t n = db.ElementCount;
  TContentsNode node;
  db.ReadContentsNode(f, node);
  const std::int32_t p = InRange(node.PrevSibling, n) ? node.PrevSibling : 0;
  const std::int32_t x = InRange(node.NextSibling, n) ? node.NextSibling : 0;
  const std::int32_t parent = InRange(node.Parent, n) ? node.Parent : 0;
  if (parent && parent != f) {
    TContentsNode up;
    db.ReadContentsNode(parent, up);
    bool changed = false;
    if (up.FirstChild == f) up.FirstChild = x, changed = true;
    if (up.LastChild == f) up.LastChild = p, changed = true;
    if (changed) db.WriteContentsNode(parent, up);
  }
  if (p && p != f) {
    TContentsNode before;
    db.ReadContentsNode(p, before);
    if (before.NextSibling == f) {
      before.NextSibling = x;
      db.WriteContentsNode(p, before);
    }
  }
  if (x && x != f) {
    TContentsNode after;
    db.ReadContentsNode(x, after);
    if (after.PrevSibling == f) {
      after.PrevSibling = p;
      db.WriteContentsNode(x, after);
    }
  }
  TContentsNode zero;
  zero.Deleted = 1;
  db.WriteContentsNode(f, zero);
}

// Where the walk goes on after a deleted node that it cut out: its next sibling, else the next sibling of
// the nearest ancestor that has one.
static std::int32_t ResumeAfter(TRDatabase& db, std::int32_t f) {
  const std::int32_t n = db.ElementCount;
  TContentsNode node;
  db.ReadContentsNode(f, node);
  if (InRange(node.NextSibling, n) && !db.GetFlag(node.NextSibling, RepairFlag::Visited)) return node.NextSibling;
  std::int32_t c = InRange(node.Parent, n) ? node.Parent : 0;
  for (std::int32_t steps = 0; c > 1 && steps <= n; ++steps) {
    db.ReadContentsNode(c, node);
    if (InRange(node.NextSibling, n) && !db.GetFlag(node.NextSibling, RepairFlag::Visited)) return node.NextSibling;
    c = InRange(node.Parent, n) ? node.Parent : 0;
  }
  return 0;
}

void TRDatabase::RecoverContents() {
  const std::int32_t e0 = ErrorCount;
  bool opened = false;
  try {
    OpenContentsFile(opened);
    const std::int32_t n = ElementCount;
    LogNote("Verifying contents.dat (" + Num(ContentsNodeCount()) + " elements)");
    ProgressPrefix = "Verifying contents.dat (" + Num(ContentsNodeCount()) + " elements): ";
    AddMissingContentsNodes();
    if (n < 1) throw std::runtime_error("The collection has no root");
    // The walk reads every node several times (as itself, a neighbour, a parent, when it climbs).
    std::optional<TContentsCopyScope> copy;
    if (!ContentsCopy) copy.emplace(*this);
    TContentsNode root;
    ReadNode(1, root);
    const TContentsNode original = root;
    if (root.Parent != 0) ReportMessage("Non-zero parent of the root element"), root.Parent = 0;
    if (root.PrevSibling != 0) ReportMessage("Non-zero previous sibling of the root element"), root.PrevSibling = 0;
    if (root.NextSibling != 0) ReportMessage("Non-zero next sibling of the root element"), root.NextSibling = 0;
    if (root.FirstChild > n || root.FirstChild < 0)
      ReportMessage("Non-existent first child of the root element"), root.FirstChild = 0;
    if (root.LastChild > n || root.LastChild < 0)
      ReportMessage("Non-existent last child of the root element"), root.LastChild = 0;
    if (root.Deleted != 0) ReportMessage("Non-deleted element marked as deleted in the Contents"), root.Deleted = 0;
    if (!(root == original)) WriteNode(1, root);
    RecoverContentsNode(1);
    std::int32_t e = 0;
    ReadNode(1, root);
    e = root.FirstChild;
    std::int64_t count = 0;
    while (e > 0 && !Aborted) {
      // Polled every 64 nodes: often enough for Esc, rarely enough not to slow the walk with window events.
      if ((count & 63) == 0 && Box && Box->Break()) {
        Aborted = true;
        break;
      }
      if (GetFlag(e, RepairFlag::Visited)) {
        // A link back into the part already walked would make the walk go round for ever.
        ReportMessage("Bug in Recovery procedures!!! Please report!\r\n   Circular link was skipped; not recovered!");
        break;
      }
      if (GetFlag(e, RepairFlag::Deleted)) {
        // A deleted element still linked: cut out quietly, the walk goes on after it.
        const std::int32_t next = ResumeAfter(*this, e);
        try {
          UnlinkDeletedNode(*this, e);
        } catch (const std::exception&) {
          ShowError("Cannot recover element " + Num(e));
        }
        e = next;
        continue;
      }
      RecoverContentsNode(e);
      ++count;
      if (count % 20000 == 0 && Box) {
        Box->ShowMessage(ProgressPrefix + Num(count));
        Box->ShowDone(ProgressDone + std::int64_t(std::nearbyint(double(count) / n * (n / 2))));
      }
      e = NextInTree(e);
      if (count > std::int64_t(n) + 1) break;
    }
    // The orphans are attached through the file again (adding a node works on the file).
    copy.reset();
    if (!Aborted) AdoptOrphans();
    if (!Aborted && ErrorCount > e0) ReviewChildCounts();
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error recovering Contents", &ex);
  }
  try {
    CloseContentsFile(opened);
  } catch (...) {
  }
  Progress(ElementCount / 2, true);
}

void TRDatabase::RecoverContentsNode(std::int32_t n) {
  const std::int32_t last = ElementCount;
  try {
    TContentsNode n0, other;
    ReadNode(n, n0);
    if (GetFlag(n, RepairFlag::Visited))
      ReportMessage("Bug in Recovery procedures!!! Please report!\r\n   Circular link was skipped; not recovered!");
    if (n0.Deleted && !GetFlag(n, RepairFlag::Deleted)) {
      ReportMessage("Non-deleted element marked as deleted in the Contents");
      n0.Deleted = 0;
      WriteNode(n, n0);
    }
    if (n0.Deleted && GetFlag(n, RepairFlag::Deleted)) {
      if (n0.Parent || n0.FirstChild || n0.LastChild || n0.PrevSibling || n0.NextSibling)
        ReportMessage("Non-zero components of a deleted Contents element #" + Num(n));
      TContentsNode zero;
      zero.Deleted = 1;
      WriteNode(n, zero);
      return;  // nothing of a deleted node is linked any more
    }
    if (n0.FirstChild > last || n0.FirstChild < 0) {
      ReportMessage("Invalid first child. Branch=" + Num(n) + kLine + "Value=" + Num(n0.FirstChild));
      n0.FirstChild = InRange(n0.LastChild, last) ? n0.LastChild : 0;
      WriteNode(n, n0);
    }
    if (n0.LastChild > last || n0.LastChild < 0) {
      ReportMessage("Invalid last child. Branch=" + Num(n) + kLine + "Value=" + Num(n0.LastChild));
      n0.LastChild = n0.FirstChild;
      WriteNode(n, n0);
    }
    // Ends of the child list that are no children of n: the node itself, a node the walk has passed,
    // or one another list holds. Followed, they would make the walk go round.
    const auto foreign = [&](std::int32_t c) {
      return c == n || GetFlag(c, RepairFlag::Visited) || GetFlag(c, RepairFlag::Listed);
    };
    if (n0.FirstChild && foreign(n0.FirstChild)) {
      ReportMessage("Circular link! First child of #" + Num(n) + " is #" + Num(n0.FirstChild) + kLine +
                    "First child is now set to zero");
      n0.FirstChild = 0;
      n0.LastChild = 0;
      WriteNode(n, n0);
    }
    if (n0.LastChild && foreign(n0.LastChild)) {
      ReportMessage("Invalid last child. Branch=" + Num(n) + kLine + "Value=" + Num(n0.LastChild));
      n0.LastChild = 0;
      WriteNode(n, n0);
    }
    if (n0.NextSibling == n) {
      ReportMessage("Circular link! Next sibling of #" + Num(n) + " is #" + Num(n) + kLine +
                    "Next sibling is now set to zero");
      n0.NextSibling = 0;
      WriteNode(n, n0);
    }
    if ((n0.FirstChild == 0) != (n0.LastChild == 0)) {
      // One end of the list lost: the other end stands for both until the list is walked.
      if (n0.FirstChild == 0) n0.FirstChild = n0.LastChild;
      else n0.LastChild = n0.FirstChild;
      WriteNode(n, n0);
    }
    // 6-7: the ends of the child list
    if (n0.FirstChild) {
      const std::int32_t f = n0.FirstChild;
      ReadNode(f, other);
      if (other.Deleted || GetFlag(f, RepairFlag::Deleted)) {
        ReportMessage("Deleted element found in the Contents #" + Num(f));
        UnlinkDeletedNode(*this, f);
        ReadNode(n, n0);
      } else if (other.PrevSibling != 0) {
        ReportMessage("Invalid first child's sibling. Child=" + Num(f) + kLine + "Previous sibling=" +
                      Num(other.PrevSibling));
        other.PrevSibling = 0;
        WriteNode(f, other);
      }
    }
    if (n0.LastChild) {
      const std::int32_t l = n0.LastChild;
      ReadNode(l, other);
      if (other.Deleted || GetFlag(l, RepairFlag::Deleted)) {
        ReportMessage("Deleted element found in the Contents #" + Num(l));
        UnlinkDeletedNode(*this, l);
        ReadNode(n, n0);
        if (n0.LastChild == l || (n0.LastChild == 0 && n0.FirstChild != 0)) {
          ReportMessage("Changing last child of #" + Num(n) + " from the deleted element #" + Num(l) + " to #" +
                        Num(n0.FirstChild));
          n0.LastChild = n0.FirstChild;
          WriteNode(n, n0);
        }
      } else if (other.NextSibling != 0) {
        ReportMessage("Invalid last child's sibling. Child=" + Num(l) + kLine + "Next sibling=" + Num(other.NextSibling));
        other.NextSibling = 0;
        WriteNode(l, other);
      }
    }
    // 8-9: siblings out of range
    if (n0.NextSibling > last || n0.NextSibling < 0) {
      ReportMessage("Invalid next sibling. Branch=" + Num(n) + kLine + "Value=" + Num(n0.NextSibling));
      n0.NextSibling = 0;
      WriteNode(n, n0);
      if (InRange(n0.Parent, last)) {
        ReadNode(n0.Parent, other);
        other.LastChild = n;
        WriteNode(n0.Parent, other);
      }
    }
    if (n0.PrevSibling > last || n0.PrevSibling < 0) {
      ReportMessage("Invalid previous sibling. Branch=" + Num(n) + kLine + "Value=" + Num(n0.PrevSibling));
      n0.PrevSibling = 0;
      WriteNode(n, n0);
      // The parent's last child, as for a broken next sibling; a later sibling ending the list sets it back.
      if (InRange(n0.Parent, last)) {
        ReadNode(n0.Parent, other);
        other.LastChild = n;
        WriteNode(n0.Parent, other);
      }
    }
    // 10-11: the neighbours point back
    if (n0.PrevSibling) {
      const std::int32_t p = n0.PrevSibling;
      ReadNode(p, other);
      if (other.Deleted || GetFlag(p, RepairFlag::Deleted)) {
        ReportMessage("Deleted element found in the Contents #" + Num(p));
        UnlinkDeletedNode(*this, p);
        ReadNode(n, n0);
      } else {
        if (other.Parent != n0.Parent)
          ReportMessage("Sibling parents differ.\r\n   Element=" + Num(n) + " Parent=" + Num(n0.Parent) + kLine +
                        "Sibling=" + Num(p) + " Parent=" + Num(other.Parent));
        if (other.NextSibling != n) {
          ReportMessage("Previous sibling mismatch\r\n   Element=" + Num(n) + " has a previous sibling=" + Num(p) +
                        kLine + "Previous sibling=" + Num(p) + " has a next sibling=" + Num(other.NextSibling) + kLine +
                        "Setting previous sibling of element #" + Num(n) + " to zero");
          n0.PrevSibling = 0;
          WriteNode(n, n0);
        }
      }
    }
    if (n0.NextSibling) {
      const std::int32_t x = n0.NextSibling;
      ReadNode(x, other);
      if (other.Deleted || GetFlag(x, RepairFlag::Deleted)) {
        ReportMessage("Deleted element found in the Contents #" + Num(x));
        UnlinkDeletedNode(*this, x);
        ReadNode(n, n0);
      } else {
        if (other.Parent != n0.Parent)
          ReportMessage("Sibling parents differ.\r\n   Element=" + Num(n) + " Parent=" + Num(n0.Parent) + kLine +
                        "Sibling=" + Num(x) + " Parent=" + Num(other.Parent));
        if (other.PrevSibling != n) {
          ReportMessage("Next sibling mismatch\r\n   Element=" + Num(n) + " has a next sibling=" + Num(x) + kLine +
                        "Next sibling=" + Num(x) + " has a previous sibling=" + Num(other.PrevSibling));
          if (GetFlag(x, RepairFlag::Visited)) {
            n0.NextSibling = 0;
            ReportMessage("Setting next sibling of Element #" + Num(n) + " to zero");
            WriteNode(n, n0);
          } else {
            other.PrevSibling = n;
            WriteNode(x, other);
            ReportMessage("Setting previous sibling of Element #" + Num(x) + " to " + Num(n));
          }
        }
      }
    }
    // 12: the last of a list is its parent's last child
    if (n0.NextSibling == 0 && n != 1 && InRange(n0.Parent, last)) {
      ReadNode(n0.Parent, other);
      if (other.LastChild != n) {
        ReportMessage("Last child wrongly set at #" + Num(n0.Parent) + kLine + "Changed from #" + Num(other.LastChild) +
                      " to #" + Num(n));
        other.LastChild = n;
        WriteNode(n0.Parent, other);
      }
    }
    // 13-14: links back into the walked part
    if (n0.FirstChild && GetFlag(n0.FirstChild, RepairFlag::Visited)) {
      ReportMessage("Circular link! First child of #" + Num(n) + " is #" + Num(n0.FirstChild) + kLine +
                    "First child is now set to zero");
      n0.FirstChild = 0;
      n0.LastChild = 0;
      WriteNode(n, n0);
    }
    if (n0.NextSibling && GetFlag(n0.NextSibling, RepairFlag::Visited)) {
      ReportMessage("Circular link! Next sibling of #" + Num(n) + " is #" + Num(n0.NextSibling) + kLine +
                    "Next sibling is now set to zero");
      n0.NextSibling = 0;
      WriteNode(n, n0);
    }
    VerifyChildList(n, true);
    SetFlag(n, RepairFlag::Visited);
  } catch (const std::exception&) {
    ShowError("Cannot recover element " + Num(n));
  }
}

void TRDatabase::VerifyChildList(std::int32_t p, bool skipVisited) {
  const std::int32_t last = ElementCount;
  // The nodes of this list carry InList while it is walked, so that a node met again ends it.
  listMembers.clear();
  struct TUnmark {
    TRDatabase& db;
    ~TUnmark() {
      for (std::int32_t c : listMembers) db.ClearFlag(c, RepairFlag::InList);
      listMembers.clear();
    }
  } unmark{*this};
  try {
    TContentsNode parent, child;
    ReadNode(p, parent);
    const std::int32_t d = parent.Descendants, k = parent.Children;
    std::int64_t sum = 0;
    std::int32_t count = 0, previous = 0, c = parent.FirstChild;
    while (c > 0) {
      const bool outside = !InRange(c, last) || c == p;
      const bool again = !outside && GetFlag(c, RepairFlag::InList);
      const bool elsewhere = !outside && !again && skipVisited &&
                             (GetFlag(c, RepairFlag::Visited) || GetFlag(c, RepairFlag::Listed));
      if (outside || again || elsewhere) {
        if (outside)
          ReportMessage("Invalid next sibling. Branch=" + Num(previous ? previous : p) + kLine + "Value=" + Num(c));
        else if (again)
          ReportMessage("Circular link! Next sibling of #" + Num(previous) + " is #" + Num(c) + kLine +
                        "Next sibling is now set to zero");
        else
          ReportMessage("Element already located at another Contents branch\r\n   Element=" + Num(c) + kLine +
                        "Parent=" + Num(p));
        if (previous != 0) {
          ReadNode(previous, child);
          child.NextSibling = 0;
          WriteNode(previous, child);
          ReadNode(p, parent);
          parent.LastChild = previous;
          WriteNode(p, parent);
        } else {
          ReadNode(p, parent);
          parent.FirstChild = parent.LastChild = 0;
          WriteNode(p, parent);
        }
        return;
      }
      ReadNode(c, child);
      // A list longer than the collection can only run in a circle.
      if (++count > last) {
        ShowError("Child list for #" + Num(p) + " is over " + Num(last) + " elements!" + kLine + "Possibly circular");
        break;
      }
      SetFlag(c, RepairFlag::InList);
      listMembers.push_back(c);
      if (skipVisited) SetFlag(c, RepairFlag::Listed);
      sum += child.Descendants + 1;
      if (child.Parent != p) {
        ReportMessage("Wrong parent: " + ElementCaption(p) + kLine + "Child=" + Num(c) + " Parent=" + Num(child.Parent));
        child.Parent = p;
        WriteNode(c, child);
      }
      previous = c;
      c = child.NextSibling;
    }
    if (count > ChildrenPerBranchLimit) LogNote(Num(count) + " children at " + ElementCaption(p));
    if (count != k) {
      ReportMessage("Wrong children count at " + ElementCaption(p) + kLine + "Found=" + Num(count) + kLine +
                    "Reported=" + Num(k));
      ReadNode(p, parent);
      parent.Children = count;
      WriteNode(p, parent);
    }
    if (sum != d) {
      ReportMessage("Wrong descendant count at " + ElementCaption(p) + kLine + "Found=" + Num(sum) + kLine +
                    "Reported=" + Num(d));
      SetDescendantCount(p, std::int32_t(sum));
    }
  } catch (const std::exception&) {
    ShowError("Cannot set parents to Contents child list at " + ElementCaption(p));
  }
}

std::int32_t TRDatabase::CountDescendants(std::int32_t p) {
  const std::int32_t last = ElementCount;
  try {
    TContentsScope scope(*this);
    TContentsNode node;
    ReadNode(p, node);
    std::int64_t sum = 0;
    std::int32_t count = 0;
    for (std::int32_t c = node.FirstChild; InRange(c, last);) {
      ReadNode(c, node);
      sum += node.Descendants + 1;
      if (++count > last) {
        ShowError("Child list for #" + Num(p) + " is over " + Num(last) + " elements!" + kLine + "Possibly circular");
        break;
      }
      c = node.NextSibling;
    }
    return std::int32_t(std::min<std::int64_t>(sum, 0x7FFFFFFF));
  } catch (const std::exception&) {
    ShowError("Cannot determine Contents element count at element #" + Num(p));
    return 0;
  }
}

void TRDatabase::SetDescendantCount(std::int32_t e, std::int32_t value) {
  const std::int32_t last = ElementCount;
  try {
    TContentsScope scope(*this);
    TContentsNode node;
    ReadNode(e, node);
    node.Descendants = value;
    WriteNode(e, node);
    // Every ancestor up to the root is recounted; a climb longer than the collection has elements can only
    // be parent links running in a circle.
    std::int32_t a = node.Parent;
    for (std::int32_t steps = 1; InRange(a, last); ++steps) {
      if (Header.Total < 0 || steps > Header.Total || steps > last) {
        ReportMessage("Wrong element count in the branch #" + Num(e));
        break;
      }
      const std::int32_t count = CountDescendants(a);
      ReadNode(a, node);
      node.Descendants = count;
      WriteNode(a, node);
      a = node.Parent;
    }
  } catch (const std::exception&) {
    ShowError("Cannot set Contents element count at element #" + Num(e));
  }
}

std::int32_t TRDatabase::AddElement(std::int32_t category, std::int32_t parent, ElementType type, int mode) {
  const std::int32_t e = TDatabase::AddElement(category, parent, type, mode);
  if (e > ElementCount) {
    ElementCount = e;
    ElementFlags.resize(std::size_t(e), 0);
  } else if (e >= 1) {
    ElementFlags[std::size_t(e - 1)] = 0;  // a deleted number given again
  }
  return e;
}

void TRDatabase::AdoptOrphans() {
  RecoveredElement = 0;
  try {
    const std::int32_t n = ElementCount;
    for (std::int32_t e = 1; e <= n; ++e) {
      if (GetFlag(e, RepairFlag::Visited) || GetFlag(e, RepairFlag::Deleted)) continue;
      TContentsNode node;
      ReadNode(e, node);
      const std::int32_t parent = InRange(node.Parent, n) ? node.Parent : 0;
      chain.clear();
      AttachOrphan(parent, e);
      // The chain of parents this orphan marked is free again.
      for (std::int32_t c : chain) ClearFlag(c, RepairFlag::OnParentChain);
      chain.clear();
    }
  } catch (const std::exception&) {
    ShowError("Error adding orphaned Contents elements");
  }
}

void TRDatabase::AttachOrphan(std::int32_t p, std::int32_t e) {
  try {
    SetFlag(e, RepairFlag::OnParentChain);
    chain.push_back(e);
    for (std::int32_t steps = 0;; ++steps) {
      if (p == e) p = 0;
      if (p != 0 && GetFlag(p, RepairFlag::OnParentChain)) {
        ReportMessage("Parent " + Num(p) + " of element " + Num(e) + " is " + "also a descendant of " + Num(e));
        p = 0;
      }
      if (p == 0 && RecoveredElement == 0) {
        RecoveredElement = AddElement(0, 1, ElementType::Topic, 2);
        DismissElement(RecoveredElement);
        SetElementTitle(RecoveredElement, "Recovered");
        SetFlag(RecoveredElement, RepairFlag::Visited);
      }
      if (p == 0) p = RecoveredElement;
      if (GetFlag(p, RepairFlag::Deleted)) {
        TContentsNode node;
        ReadNode(p, node);
        p = InRange(node.Parent, ElementCount) && steps < ElementCount ? node.Parent : 0;
        continue;
      }
      break;
    }
    if (!GetFlag(p, RepairFlag::Visited)) {
      // A stored parent beyond the elements has no node to read: this attempt fails with its message.
      if (!InRange(p, ElementCount)) throw std::out_of_range("no node #" + Num(p));
      TContentsNode node;
      ReadNode(p, node);
      AttachOrphan(node.Parent, p);
      // Its own parent could not take it: it goes under "Recovered" now, where its own turn would put it,
      // so that attaching it later cannot drop the orphan hung under it.
      if (!GetFlag(p, RepairFlag::Visited)) AttachOrphan(0, p);
    }
    ReportMessage("Element " + Num(e) + " is missing from Contents" + kLine + "Adding the element as the last child of " +
                  (p == RecoveredElement ? std::string("\"Recovered\" branch")
                                         : "parent branch (Element #" + Num(p) + ")"));
    // The orphan keeps none of its old links: its own orphaned children come back one by one.
    TContentsNode fresh;
    WriteNode(e, fresh);
    AddContentsNode(e, p, 2);
    SetFlag(e, RepairFlag::Visited);
  } catch (const std::exception&) {
    ShowError("Cannot add parent element #" + Num(p) + " for #" + Num(e));
  }
}

void TRDatabase::ReviewChildCounts() {
  ShowInformation("Reviewing children and descendant counts due to errors in the tree structure");
  std::int32_t e = 1;
  for (std::int64_t steps = 0; e > 0 && steps <= ElementCount; ++steps) {
    VerifyChildList(e, false);
    e = NextInTree(e);
  }
}

void ResetRepairTreeState() {
  chain.clear();
  listMembers.clear();
}
