// The contents window's commands that change the knowledge tree: adding, folders, renaming, deleting,
// moving by drag and drop or by picking, categories and folder arrangement. The collection makes each
// change; both contents windows then re-read only the branches it touched.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <set>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "navigation/contents_editing.h"
#include "navigation/contents_tree.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/category_wizard.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "platform/posted_messages.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {

// Carries out the commands that edit the tree and builds the toolbar and menu that start them. A
// change typically goes to db_ first, then the affected parents are reloaded and a node is brought
// back into view. Adding runs from the click handlers through AddElement to InsertNewNode. Moving
// runs through MoveOneNode, which saves each window's view state before the links change and
// restores it after the reload. Mode 2 means under the target, the other modes mean beside it.
// Element 1 is treated as the root, and 0 stands for no element.
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }

std::string Quoted(TDatabase& db, std::int32_t element) {
  std::string title;
  db.GetDisplayTitle(element, title);
  return "\"" + title + "\"";
}

// Every contents window, this one first.
std::vector<TContentsWindow*> BothWindows(TContentsWindow* self) {
  std::vector<TContentsWindow*> all{self};
  // With a single window open the list holds just this one, so callers loop over it without
  // testing for a second.
  if (TContentsWindow* other = self->OtherWindow()) all.push_back(other);
  return all;
}

}  // namespace

// ---- re-reading what a change touched ----

namespace {

// Reads the element's children again, reopening the branches that were open below it.
void ReloadKeepingOpen(TContentsWindow& w, std::int32_t element) {
  TContentsModel& m = w.Model();
  const QModelIndex node = m.IndexOf(element);
  if (!node.isValid()) return;
  // Element numbers are kept instead of model indexes, because the reload replaces the nodes and
  // the old indexes would no longer be valid.
  std::vector<std::int32_t> open;
  std::vector<QModelIndex> stack{node};
  while (!stack.empty()) {
    const QModelIndex at = stack.back();
    stack.pop_back();
    // A closed node ends the walk down its branch, so branches left open beneath a closed one are
    // not remembered. If the element itself is closed, the list stays empty and its children are
    // read again without opening it.
    if (!w.Tree->isExpanded(at)) continue;
    open.push_back(m.ElementAt(at));
    // Children are pushed last to first so that they are popped first to last, and a parent is
    // always recorded before its children. With 10 open over 11 (open), 12 (closed) and 13 (open),
    // the list becomes 10, 11, 13.
    for (int r = m.rowCount(at) - 1; r >= 0; --r) stack.push_back(m.index(r, 0, at));
  }
  w.Tree->collapse(node);
  m.ReloadNode(element);
  for (const std::int32_t e : open) {
    const QModelIndex again = m.IndexOf(e);
    // A branch that was moved away or deleted by the change has no node here any more and is
    // skipped.
    if (!again.isValid()) continue;
    // The children must be read before the node is expanded and before the next entry is looked
    // up, since a deeper branch can be found only once its parent's children are in the model.
    m.LoadChildren(again);
    w.Tree->expand(again);
  }
}

// The parents whose children changed, without those inside another one's branch (its reload reads them).
std::vector<std::int32_t> OutermostOf(TDatabase& db, std::vector<std::int32_t> elements) {
  std::sort(elements.begin(), elements.end());
  // unique removes only neighbouring duplicates, which is why the sort comes first. A move within
  // one parent passes the same number twice and should reload it once.
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  // Zero is the parent of the root and names no branch to reload. For example {7, 0, 7, 4} becomes
  // {4, 7} here, and if 7 lies inside 4 the result is just {4}.
  elements.erase(std::remove(elements.begin(), elements.end(), 0), elements.end());
  std::vector<std::int32_t> out;
  for (const std::int32_t e : elements) {
    bool inside = false;
    for (const std::int32_t other : elements)
      if (other != e && db.IsDescendant(e, other)) inside = true;
    if (!inside) out.push_back(e);
  }
  return out;
}

}  // namespace

// Reloads the parent's children, since the element's own node may have appeared, changed or gone.
// A caller that already knows the parent passes it; 0 makes the collection look it up.
void TContentsWindow::RefreshBranch(std::int32_t element, std::int32_t parent) {
  // The root has no parent to reload, so its own children are read again.
  if (element == 1) {
    ReloadKeepingOpen(*this, 1);
    return;
  }
  if (parent == 0) parent = db_.Parent(element);
  const QModelIndex node = model_->IndexOf(parent);
  // A parent whose children were not read yet needs no refresh: they will be read in their new
  // state when the branch is opened.
  if (!node.isValid() || !model_->IsRestored(node)) return;
  const QModelIndex was = model_->IndexOf(element);
  // Taken before the reload, which replaces the node. The rectangle is valid for a node laid out
  // in open branches, even when it is scrolled out of sight, and invalid under a closed one.
  const bool visible = was.isValid() && Tree->visualRect(was).isValid();
  ReloadKeepingOpen(*this, parent);
  // A deleted element has no node to show again.
  if (visible && !db_.IsDeleted(element)) LocateNode(element);
}

// ---- adding ----

std::int32_t TContentsWindow::AddElement(std::int32_t category, std::int32_t target, int mode, ElementType type) {
  if (!FullAccess() || !db_.IsOpen) return 0;
  try {
    // A target that does not pass the check is replaced by the root, so the element is still
    // added.
    if (!db_.VerifyHook(target, false)) target = 1;
    // The root can have no sibling, so "after the root" becomes "under the root".
    if (mode == 1 && target == 1) mode = 2;
    // The children that count are those of the parent the element will join: the target's parent
    // for a sibling, the target itself for a child.
    const std::int32_t counted = mode == 1 ? db_.Parent(target) : target;
    const std::int32_t children = counted > 0 ? db_.GetChildrenCount(counted) : 0;
    // This only informs the user; the element is added all the same. ChildrenLimitOverride
    // silences the message.
    if (children > ChildrenPerBranchLimit && !ChildrenLimitOverride)
      ShowInformation("Too many children" + CRLF + "Your current children limit is: " +
                      std::to_string(ChildrenPerBranchLimit) + CRLF +
                      "You can change the limit at Tools:Options:Korvantis");
    // After the target: before its next sibling, else as its parent's last child.
    std::int32_t place = target;
    // FindDropTarget may change both arguments, so it works on copies. The caller's target and
    // mode stay as they were for InsertNewNode, which has its own reading of them: 1 for after, 2
    // for under.
    std::uint8_t placeMode = std::uint8_t(mode == 1 ? 3 : 2);
    db_.FindDropTarget(place, placeMode);
    // -1: the category of the branch the element joins.
    const std::int32_t added = db_.AddElement(category, place, type, placeMode);
    if (added == 0) return 0;
    if (db_.PendingQueue) db_.PendingQueue->Add(added, false);
    // Only an explicit category names the new element after itself. With -1 no title is set here.
    if (category >= 1) {
      std::string name;
      db_.GetCategoryName(category, name);
      db_.SetChildTitle(added, name);
    }
    if (OnElementChanged) OnElementChanged(added);
    InsertNewNode(target, added, mode);
    return added;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding an element to the contents tree", &e);
    return 0;
  }
}

void TContentsWindow::InsertNewNode(std::int32_t target, std::int32_t element, int mode) {
  try {
    // The element is already stored at this point, so this only finds which branch to read again:
    // the target itself for a child, its parent for a sibling.
    const std::int32_t parent = mode == 2 ? target : db_.Parent(target);
    // Where the parent's children are not read, the new node comes when they are.
    TContentsWindow* other = OtherWindow();
    // The second window follows only when it has already read that parent's children; the branch
    // is not loaded there just for the new node.
    if (other) {
      const QModelIndex node = other->model_->IndexOf(parent);
      if (node.isValid() && other->model_->IsRestored(node)) {
        ReloadKeepingOpen(*other, parent);
        other->SelectElement(element, true);
      }
    }
    const QModelIndex node = model_->IndexOf(parent);
    // The reload is skipped for an unread branch, but MakeVisible below still runs, so the new
    // element is shown in either case.
    if (node.isValid() && model_->IsRestored(node)) ReloadKeepingOpen(*this, parent);
    // Here the new node is always shown: its title goes into editing.
    MakeVisible(element, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating contents tree node", &e);
  }
}

std::int32_t TContentsWindow::InsertAtSelection(ElementType type) {
  try {
    const std::int32_t selected = ContentsCurrentElement();
    // The root takes the new element as a child, and any other selection takes it as the next
    // sibling. The -1 leaves the category to the branch it joins.
    return selected == 1 ? AddChild(-1, 1, type) : AddSibling(-1, selected, type);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot insert element at selection", &e);
    return 0;
  }
}

void TContentsWindow::NewFolder() {
  if (!FullAccess() || !db_.IsOpen) return;
  try {
    const std::int32_t folder = InsertAtSelection(ElementType::Topic);
    if (folder == 0) return;
    // A folder only holds other elements, so it is dismissed from learning as soon as it exists.
    db_.DismissElement(folder);
    const std::int32_t parent = db_.Parent(folder);
    std::string base;
    // The name starts from the parent's title: under "Physics" the base is "Physics (folder)".
    if (parent != 0) db_.GetDisplayTitle(parent, base);
    base += " (folder)";
    std::string number;
    db_.SetOutlineNumberTitle(parent, folder, number, base);
    std::string title;
    // The title is read back, because the numbering call decides what is stored and it may differ
    // from the base.
    db_.GetDisplayTitle(folder, title);
    SetContentsTitle(folder, title);
    UpdateNodeImage(folder, true);
    if (OnElementChosen) OnElementChosen(folder);
    // This must come before RenameClick, which edits whichever node is current in the tree.
    MakeVisible(folder, true);
    RenameClick();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating folder", &e);
  }
}

// ---- titles ----

void TContentsWindow::RenameClick() {
  if (!FullAccess()) return;
  const QModelIndex current = Tree->currentIndex();
  if (current.isValid()) Tree->edit(current);
}

void TContentsWindow::TitleEdited(std::int32_t element, const std::string& title) {
  // Also reached from in-place editing in the tree, so access is checked here again and not only
  // when editing starts.
  if (!FullAccess() || element <= 0) return;
  // When the SetElementTitle callback is set it stores the title in place of the direct write, so
  // exactly one of the two does it.
  if (SetElementTitle) {
    SetElementTitle(element, title);
  } else {
    db_.SetElementTitle(element, title);
  }
  // Both windows show what was stored (an empty title gives the default one).
  SetContentsTitle(element, std::string());
}

// ---- deleting ----

std::vector<std::int32_t> TContentsWindow::SelectionQueue() {
  std::vector<std::int32_t> out;
  try {
    // Visible order is tree order; a selected node inside a closed branch still counts.
    QModelIndexList selected = Tree->selectionModel()->selectedIndexes();
    std::vector<std::int32_t> elements;
    for (const QModelIndex& i : selected) elements.push_back(model_->ElementAt(i));
    // With nothing selected, the current node stands in for the selection.
    if (elements.empty() && Tree->currentIndex().isValid()) elements.push_back(SelectedElement());
    // Tree order: by the sibling positions along the path from the root.
    std::vector<std::pair<std::vector<std::int32_t>, std::int32_t>> ordered;
    for (const std::int32_t e : elements) {
      std::vector<std::int32_t> path, key;
      // An element with no path from the root is left out. The root itself needs no path and keeps
      // an empty key, which sorts before all others.
      if (e != 1 && !PathFromRoot(db_, e, path)) continue;
      // Each key lists the sibling positions from the top down, and vectors compare element by
      // element with a prefix first. Keys {2}, {2, 1} and {3} therefore sort as a parent, its
      // child, then the parent's next sibling.
      for (const std::int32_t step : path) key.push_back(db_.SiblingPosition(step));
      ordered.push_back({std::move(key), e});
    }
    std::sort(ordered.begin(), ordered.end());
    // One element can be selected through several indexes, so repeats are dropped while the sorted
    // order is kept.
    for (const auto& [ordinal, e] : ordered)
      if (e > 0 && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create selection queue", &e);
  }
  return out;
}

void TContentsWindow::DeleteSelection() {
  if (!FullAccess() || !db_.IsOpen) return;
  // The queue is built once, before the first deletion, because each deletion changes the tree and
  // its selection. Its order puts a parent before its descendants.
  for (const std::int32_t e : SelectionQueue()) {
    // An element that went together with an earlier one in the queue is passed over without
    // another question.
    if (db_.IsDeleted(e)) continue;
    if (OnElementChosen) OnElementChosen(e);
    // The rest of the selection stays on show while the user is asked about this one.
    if (!MakeVisible(e, false).isValid()) return;
    // A result of 0 ends the whole run, leaving the rest of the selection untouched.
    if (DeleteCurrent(true) == 0) return;
  }
}

// ---- moving ----

namespace {

// The window whose tree a drop came from, while its move runs; it shows the moved element's successor.
TContentsWindow* dropSource = nullptr;

}  // namespace

// Stricter than a valid rectangle: the whole row must lie inside the viewport, so a row cut off at
// the edge or scrolled away does not count.
bool TContentsWindow::NodeFullyVisible(std::int32_t element) {
  const QModelIndex node = model_->IndexOf(element);
  if (!node.isValid()) return false;
  const QRect rect = Tree->visualRect(node);
  return rect.isValid() && Tree->viewport()->rect().contains(rect);
}

// Must run before the links change, since the old parent, the successor and the open branches can
// be read only from the tree as it was. RestoreMoveState uses the result.
void TContentsWindow::SaveMoveState(std::int32_t element, std::int32_t target) {
  TMoveState& s = MoveState;
  // Clears what an earlier move left, so no old flag or successor carries over.
  s = TMoveState();
  s.TargetParent = db_.Parent(target);
  bool onlyChild = false;
  // Besides returning the successor, this call fills in OldParent.
  s.Successor = db_.GetDeleteSuccessor(element, s.OldParent, onlyChild);
  const auto expanded = [this](std::int32_t e) {
    const QModelIndex node = model_->IndexOf(e);
    return node.isValid() && Tree->isExpanded(node);
  };
  s.TargetLoadedVisible = NodeFullyVisible(target);
  s.TargetExpandedVisible = s.TargetLoadedVisible && expanded(target);
  // A parent of 0 has no node that could be closed, so it counts as expanded.
  s.TargetParentExpanded = s.TargetParent == 0 || expanded(s.TargetParent);
  s.OldParentExpanded = s.OldParent == 0 || expanded(s.OldParent);
}

void TContentsWindow::RestoreMoveState(std::int32_t element, std::int32_t target, int mode) {
  const TMoveState& s = MoveState;
  // Reads a branch's children without opening it, and only where its node is laid out in open
  // branches.
  const auto loadWhenVisible = [this](std::int32_t e) {
    const QModelIndex node = model_->IndexOf(e);
    if (node.isValid() && Tree->visualRect(node).isValid()) model_->LoadChildren(node);
  };
  const auto oldParentBack = [&] {
    const QModelIndex node = model_->IndexOf(s.OldParent);
    // The old parent is opened again only if it was open before the move; otherwise its children
    // are at most read and it stays closed.
    if (s.OldParent > 0 && s.OldParentExpanded && node.isValid()) {
      model_->LoadChildren(node);
      Tree->expand(node);
    } else if (s.OldParent > 0) {
      loadWhenVisible(s.OldParent);
    }
  };
  if (mode == 1) {
    // With the target's parent closed before the move, neither node is brought into view, so the
    // move does not open that branch.
    if (s.TargetParentExpanded) {
      MakeVisible(target, true);
      MakeVisible(element, true);
    }
    oldParentBack();
  } else {
    oldParentBack();
    // A target that was not open on screen stays closed; only its children are read.
    const QModelIndex node = model_->IndexOf(target);
    if (!s.TargetExpandedVisible && node.isValid()) Tree->collapse(node);
    // The element is made visible first and the target second, so that the target ends as the node
    // in view.
    if (s.TargetExpandedVisible) MakeVisible(element, true);
    if (s.TargetLoadedVisible) MakeVisible(target, true);
    loadWhenVisible(target);
  }
  // Runs last so that the source window of a drop ends on the successor, whatever the lines above
  // brought into view. Other windows and moves not started by a drop skip it.
  if (this == dropSource && s.Successor > 0) MakeVisible(s.Successor, true);
}

bool TContentsWindow::MoveOneNode(std::int32_t element, std::int32_t target, int mode) {
  try {
    const std::vector<TContentsWindow*> windows = BothWindows(this);
    // Both windows record their state here, as either may have the affected branches open in its
    // own way.
    for (TContentsWindow* w : windows) w->SaveMoveState(element, target);
    // Both parents are read before the move, because afterwards the element's parent is already
    // the new one.
    const std::int32_t oldParent = db_.Parent(element);
    const std::int32_t newParent = mode == 2 ? target : db_.Parent(target);
    // A refused move returns before anything is reloaded, so the windows keep their nodes and only
    // the saved state has changed.
    if (!MoveElementToPlace(db_, element, target, mode)) return false;
    // Containment is judged in the tree after the move. If the old parent lies inside the new
    // parent's branch, one reload of the new parent covers both.
    const std::vector<std::int32_t> parents = OutermostOf(db_, {oldParent, newParent});
    for (TContentsWindow* w : windows)
      for (const std::int32_t p : parents) {
        const QModelIndex node = w->model_->IndexOf(p);
        if (node.isValid()) ReloadKeepingOpen(*w, p);
      }
    // The moved element's ancestors read its new descendant counts.
    for (const std::int32_t p : parents) UpdateNodeImage(p, true);
    // Comes after the reloads, which replace the nodes that this opens and selects.
    for (TContentsWindow* w : windows) w->RestoreMoveState(element, target, mode);
    // The element window needs telling only when it shows the moved element itself, whose path
    // from the root has changed.
    if (ShownElement && ShownElement() == element) {
      if (OnElementChanged) OnElementChanged(element);
      RefreshPathWindow();
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error moving a tree node", &e);
    return false;
  }
}

// The requested place is resolved first, and FindDropTarget may change the target as well as the
// mode. MoveOneNode expects that resolved pair.
bool TContentsWindow::MoveNode(std::int32_t element, std::int32_t target, int mode) {
  if (!FullAccess() || !db_.IsOpen) return false;
  std::uint8_t m = std::uint8_t(mode);
  db_.FindDropTarget(target, m);
  return MoveOneNode(element, target, m);
}

void TContentsWindow::MoveQueue(const std::vector<std::int32_t>& elements, std::int32_t target, int mode) {
  if (!FullAccess() || !db_.IsOpen) return;
  try {
    ShowHourglass();
    std::uint8_t m = std::uint8_t(mode);
    // The place is resolved once for the whole queue, so every element is moved against the same
    // target and mode.
    db_.FindDropTarget(target, m);
    // Results are ignored on purpose: MoveOneNode reports its own exceptions and returns false,
    // and the remaining elements are still moved.
    for (const std::int32_t e : elements) MoveOneNode(e, target, m);
    ShowArrow();
    DraggedElement = 0;
  } catch (const std::exception& e) {
    ShowArrow();
    // Cleared on failure too, so that the finished drag leaves no element behind for a later drop
    // test.
    DraggedElement = 0;
    ShowErrorWithException("Cannot move tree element queue", &e);
  }
}

void TContentsWindow::MoveDroppedSelection(std::int32_t target, int mode) {
  // Set only around this call, so that RestoreMoveState can tell a drop from a move by menu.
  // MoveSelection handles standard exceptions itself, so the reset below is reached after those as
  // well.
  dropSource = this;
  MoveSelection(target, mode);
  dropSource = nullptr;
}

void TContentsWindow::MoveSelection(std::int32_t target, int mode) {
  try {
    // The queue is taken from the selection before the first move, since the reloads that follow
    // replace the selected nodes.
    MoveQueue(SelectionQueue(), target, mode);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error moving tree nodes", &e);
  }
}

void TContentsWindow::StartDrag() {
  // Reset first, so a drag that starts while the tree is updating carries 0 and not the element of
  // an earlier drag.
  DraggedElement = 0;
  if (Updating) return;
  DraggedElement = FullAccess() ? SelectedElement() : 0;
  // Dragging and picking a target are two ways to choose a place, so starting a drag ends a pick
  // in progress.
  EndPicking();
}

// Runs in the window under the pointer, while the dragged element belongs to the source, which may
// be the other window. Either window being in the middle of an update refuses the drop.
bool TContentsWindow::DragOverAccepted(TContentsWindow* source, std::int32_t target, int mode) {
  if (!FullAccess() || !source || Updating || source->Updating || target <= 0 || !db_.IsOpen) return false;
  return DropAccepted(db_, source->DraggedElement, target, mode);
}

// Runs in the receiving window but does not move anything itself; it posts the mode and target to
// the source, whose selection is the one to move.
void TContentsWindow::DropOn(TContentsWindow* source, std::int32_t target, int mode) {
  if (!FullAccess() || !source) return;
  try {
    if (target <= 0) {
      ShowError("Receiving node is nil at TreeViewDragDrop");
      return;
    }
    // The move runs in the source window after the drag has ended.
    PostPrivateMessage(source, TPrivateMessage::ContentsMoveSelection, mode, target);
  } catch (const std::exception& e) {
    ShowErrorWithException("Drag-and-drop error", &e);
  }
}

void TContentsWindow::MoveClick() {
  if (!FullAccess()) return;
  const std::int32_t element = SelectedElement();
  // Excludes both no selection (0) and the root (1), which cannot be moved.
  if (element <= 1) return;
  Tree->setCursor(Qt::DragMoveCursor);
  // The element is fixed now, so choosing the target may change the selection. MoveToBranchClick
  // passes 0 instead.
  StartPicking(PickMode::Move, this, element, 0, 0);
}

void TContentsWindow::MoveToBranchClick() {
  if (!FullAccess() || SelectedElement() == 0) return;
  StartPicking(PickMode::MoveToBranch, this, 0, 0, 0);
}

// ---- categories ----

void TContentsWindow::MoveSelectionToCategory(std::int32_t category) {
  if (!FullAccess() || !db_.IsOpen) return;
  TRegistry* registry = db_.RegistryOfKind(rkCategory);
  if (!registry) return;
  // GetCategory takes the position by reference and may change it; 0 afterwards means there is no
  // such category.
  std::int32_t position = category;
  TCategoryRecord record;
  GetCategory(*registry, position, record);
  if (position == 0) return;
  db_.StoreCategory(category, record);
  // Mode 2 puts the selection under the category's hook.
  MoveSelection(record.Hook, 2);
}

void TContentsWindow::MoveToCategoryClick() {
  if (!FullAccess() || !db_.IsOpen || SelectedElement() <= 0) return;
  // The callback is in place before the registry window opens. It receives the asking window as a
  // plain QObject, and the cast ignores any form that is not a contents window.
  RegistryFormLinks().MoveToCategory = [](QObject* form, std::int32_t category) {
    if (auto* w = qobject_cast<TContentsWindow*>(form)) w->MoveSelectionToCategory(category);
  };
  if (!OpenRegistryWindow(rkCategory, 0, nullptr)) return;
  if (TRegistryForm* form = RegistryWindow(rkCategory))
    form->OpenForLink(ltMoveToCategory, this, CollectionSettings.CurrentCategory, 0, SelectedElement());
}

// False means the request could not be started: closed collection, the root or no element, or no
// category registry. Once past those checks the result is true, even where the category is absent,
// the move is refused or an exception was reported, so true does not prove that the element moved.
bool TContentsWindow::MoveToCategory(std::int32_t element, std::int32_t category, bool askTemplate,
                                     std::int32_t templ) {
  if (!db_.IsOpen || element <= 1) return false;
  try {
    TRegistry* registry = db_.RegistryOfKind(rkCategory);
    if (!registry) return false;
    std::int32_t position = category;
    TCategoryRecord record;
    GetCategory(*registry, position, record);
    if (position < 1) return true;
    db_.StoreCategory(position, record);
    if (ExecuteUncommittedRepetition) ExecuteUncommittedRepetition();
    // The element window's history keeps the way back: the parent, and a sibling that takes the place.
    std::int32_t parent = 0;
    bool onlyChild = false;
    // Parent, successor and the only-child flag are read before the move, because they describe
    // the place the element is leaving.
    const std::int32_t successor = db_.GetDeleteSuccessor(element, parent, onlyChild);
    const bool shown = ShownElement && ShownElement() == element;
    if (shown && RecordInHistory) {
      if (parent > 0) RecordInHistory(parent);
      // The successor can be the parent itself, for which a second entry would be a repeat.
      if (successor > 0 && successor != parent) RecordInHistory(successor);
    }
    std::int32_t target = record.Hook;
    std::uint8_t mode = 2;
    db_.FindDropTarget(target, mode);
    if (!MoveOneNode(element, target, mode)) return true;
    if (askTemplate) {
      std::int32_t argument = templ;
      // Without the callback the given template is applied unasked; with it, the user may change
      // the template, or cancel and keep the element as it is.
      if (!AskPictureTemplate || AskPictureTemplate(element, argument) != mrCancel)
        db_.ApplyCategoryTemplate(element, argument, record);
    }
    if (shown) {
      // If the element was the last child, the element window goes to the emptied parent;
      // otherwise it reloads the element it already shows.
      if (onlyChild && parent > 0) {
        if (OnElementChosen) OnElementChosen(parent);
        MakeVisible(parent, true);
        if (OnLastChildRemoved) OnLastChildRemoved(parent);
      } else if (ReloadShownElement) {
        ReloadShownElement();
      }
    }
    db_.SetElementCategory(element, position);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot move element to category", &e);
  }
  return true;
}

void TContentsWindow::ConvertToCategory(std::int32_t element) {
  if (!FullAccess() || !db_.IsOpen || element <= 0) return;
  try {
    TRegistry* registry = db_.RegistryOfKind(rkCategory);
    if (!registry) return;
    std::string name;
    db_.GetDisplayTitle(element, name);
    ShortenAnsiString(name, 50);
    if (!InputText("New Category", "Input name", name) || name.empty()) return;
    // An element without a title member also takes the entered name as its title, so the branch
    // and the category read alike.
    if (db_.GetTitleMember(element) == 0) TitleEdited(element, name);
    std::int32_t current = CollectionSettings.CurrentCategory;
    TCategoryRecord record;
    // The current category's record serves as the starting point, so settings not overwritten
    // below carry over to the new category.
    GetCategory(*registry, current, record);
    // Root and hook start as the same element: the branch is the category, and new elements go
    // directly under its top.
    record.Root = record.Hook = element;
    record.ItemTemplate = 13;
    std::string message;
    // The second argument is the fallback for a template that is absent: 13 for items, 11 for
    // topics and tasks, the same numbers ApplyNewTemplate uses.
    db_.ReplaceMissingTemplate(record.ItemTemplate, 13, message, "item");
    db_.ReplaceMissingTemplate(record.TopicTemplate, 11, message, "topic");
    db_.ReplaceMissingTemplate(record.TaskTemplate, 11, message, "task");
    record.AutoMerge = 1;
    record.ForgettingIndex = 10;
    record.Ordinal = 100.0;
    const std::int32_t category = static_cast<TCategoryRegistry*>(registry)->AddCategory(record, name, false);
    if (category == 0) return;
    RecordRegistryNeighbours().SetCurrentCategory(category, record);
    db_.SetElementCategory(element, category);
    TElementInfo info;
    db_.ReadElementInfo(element, info);
    // An element that is already dismissed is left alone, which saves a needless image update and
    // notification.
    if (info.Status != ElementStatus::Dismissed) {
      db_.DismissElement(element);
      UpdateNodeImage(element, true);
      // The element window, showing it, follows the new status.
      if (OnElementChanged) OnElementChanged(element);
    }
    db_.StoreCategory(category, record);
    RecordRegistryNeighbours().FillCategoryCombo();
    MakeVisible(record.Hook, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert the branch to a category", &e);
  }
}

namespace {

// The current category's registry, member and record; false when there is none.
bool CurrentCategoryRecord(TDatabase& db, TRegistry*& registry, std::int32_t& category, TCategoryRecord& record) {
  registry = db.RegistryOfKind(rkCategory);
  if (!registry) return false;
  category = CollectionSettings.CurrentCategory;
  // The category is passed by reference and comes back as 0 when the current one does not exist,
  // which the return value reports.
  GetCategory(*registry, category, record);
  return category != 0;
}

}  // namespace

void TContentsWindow::MakeRootClick() {
  if (!FullAccess() || !db_.IsOpen) return;
  const std::int32_t a = SelectedElement();
  TRegistry* registry = nullptr;
  std::int32_t category = 0;
  TCategoryRecord record;
  if (a <= 0 || !CurrentCategoryRecord(db_, registry, category, record)) return;
  if (record.Root == a) {
    ShowInformation("OK");
    return;
  }
  std::string name;
  db_.GetCategoryName(category, name);
  if (AskYesNo("Change the root of the default Contents category?" + CRLF + "Branch: \"" + name + "\"" + CRLF +
               "From: " + Quoted(db_, record.Root) + CRLF + "To: " + Quoted(db_, a)) != mrYes)
    return;
  // Keeps the hook inside the root's branch. With hook 25 under root 20, choosing a new root 30
  // that does not contain 25 moves the hook to 30 as well; choosing one above 25 leaves it.
  if (!db_.IsDescendant(record.Hook, a)) record.Hook = a;
  record.Root = a;
  WriteCategory(*registry, category, record);
  // The neighbours hold the current category's record too, so they get the changed one after it is
  // written.
  RecordRegistryNeighbours().SetCurrentCategoryRecord(record);
}

void TContentsWindow::MakeHookClick() {
  if (!FullAccess() || !db_.IsOpen) return;
  const std::int32_t a = SelectedElement();
  TRegistry* registry = nullptr;
  std::int32_t category = 0;
  TCategoryRecord record;
  if (a <= 0 || !CurrentCategoryRecord(db_, registry, category, record)) return;
  if (record.Hook == a) {
    ShowInformation("No change");
    return;
  }
  // The same rule from the other side: a hook outside the root's branch becomes the root too. It
  // is settled before the question so that the message shows the resulting root, and answering no
  // simply drops this local record.
  if (!db_.IsDescendant(a, record.Root)) record.Root = a;
  std::string name, root;
  db_.GetCategoryName(category, name);
  db_.GetDisplayTitle(record.Root, root);
  if (AskYesNo("Change hook?" + CRLF + "Category: \"" + name + "\"" + CRLF + "Old Hook: " + Quoted(db_, record.Hook) +
               CRLF + "New Hook: " + Quoted(db_, a) + CRLF + "Root: " + root) != mrYes)
    return;
  record.Hook = a;
  WriteCategory(*registry, category, record);
  RecordRegistryNeighbours().SetCurrentCategoryRecord(record);
}

// ---- folders ----

void TContentsWindow::ArrangeInFolders(std::int32_t element, bool regroup) {
  if (!FullAccess() || !db_.IsOpen || element <= 0) return;
  // The command tells its first failure only, the refresh after a refused arrangement included.
  const TFailureScope once;
  try {
    // A broken branch is told before the user is asked for a folder size.
    if (!db_.TreeLinksHold(element, true)) return;
    // Five descendants are the most that one smallest folder would hold, so at or below that there
    // is nothing to divide.
    if (db_.GetDescendantCount(element) <= 5) {
      ShowInformation("Nothing to arrange" + CRLF + ElementCaption(element));
      return;
    }
    const TFolderSizeRange range = ChildrenPerFolderRange(ChildrenPerBranchLimit);
    if (!range.Possible) {
      ShowInformation("Cannot arrange in folders" + CRLF + "Your current children limit is: " +
                      std::to_string(ChildrenPerBranchLimit) + CRLF + "A folder holds at least 5 children" + CRLF +
                      "You can change the limit at Tools:Options:Korvantis");
      return;
    }
    std::string title;
    db_.GetDisplayTitle(element, title);
    // The proposal is only the starting value; the dialog keeps the answer between Low and High,
    // which come from the children limit.
    std::int32_t perFolder = range.Proposal;
    if (!GetIntValue("Number of children per folder: " + title, perFolder, range.Low, range.High)) return;
    db_.ArrangeInFolders(element, perFolder, regroup);
    // Reloading goes through the element's parent, or through the root itself for element 1, and
    // happens in both windows since both may show the branch.
    for (TContentsWindow* w : BothWindows(this)) w->RefreshBranch(element);
    const std::int32_t next = db_.NextInTree(element);
    // Shows the element that follows in tree order, and falls back to the arranged element when
    // there is none.
    MakeVisible(next != 0 ? next : element, true);
    RecordRegistryNeighbours().FillCategoryCombo();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot arrange the branch in folders", &e);
  }
}

// ---- commands ----

std::uint8_t DefaultNewType = 0;

namespace {
// Any value other than 1 gives a topic, matching the combo box, which shows Item only for 1.
ElementType NewType() { return DefaultNewType == 1 ? ElementType::Item : ElementType::Topic; }
}  // namespace

void TContentsWindow::UpdateElementCommands() {
  // The actions do not exist until CreateEditCommands has run.
  if (!copyAction_) return;
  const bool full = FullAccess();
  copyAction_->setEnabled(full && bool(CopyElementText));
  duplicateAction_->setEnabled(full && bool(DuplicateShownElement));
  pasteAction_->setEnabled(full && bool(PasteElementData) &&
                           QApplication::clipboard()->text().startsWith("Begin Element #"));
}

void TContentsWindow::CopyClick() {
  const std::int32_t element = SelectedElement();
  if (element <= 0 || !CopyElementText) return;
  // The copy callback takes no element and works on what the element window shows, so the element
  // is chosen there first.
  if (OnElementChosen) OnElementChosen(element);
  CopyElementText();
}

void TContentsWindow::PasteClick() {
  // The clipboard may have changed since the menu set the command's state, so its opening text is
  // tested again before an element is added to receive the data.
  if (!FullAccess() || !PasteElementData || !QApplication::clipboard()->text().startsWith("Begin Element #")) return;
  const std::int32_t added = AddChild(-1, ContentsCurrentElement(), ElementType::Topic);
  if (added == 0) return;
  if (OnElementChosen) OnElementChosen(added);
  PasteElementData();
  // An empty title makes the tree show the stored one, which the pasted data may have changed.
  SetContentsTitle(added, std::string());
}

void TContentsWindow::DuplicateClick() {
  const std::int32_t element = SelectedElement();
  if (!FullAccess() || element <= 0 || !DuplicateShownElement) return;
  ViewElement(true);
  DuplicateShownElement();
  // Back in front without being restored, on the copy the element window now shows.
  raise();
  activateWindow();
  Tree->setFocus();
  // The copy is identified through the element window, which shows it after duplicating.
  const std::int32_t copy = ShownElement ? ShownElement() : 0;
  if (copy > 0) {
    RefreshBranch(copy);
    MakeVisible(copy, true);
  }
}

void TContentsWindow::DismissClick() {
  const std::int32_t element = SelectedElement();
  if (!FullAccess() || element <= 0 || !DismissShownElement) return;
  if (OnElementChosen) OnElementChosen(element);
  // If the element window did not switch to this element, stop here, because the dismissal below
  // acts on whatever is shown there.
  if (ShownElement && ShownElement() != element) return;
  // The element window asks and dismisses; the contents come back with the new image.
  DismissShownElement();
  UpdateNodeImage(element, true);
  ShowContents(true);
}

void TContentsWindow::AddNewElementClick() { AddNewChild(NewType()); }

void TContentsWindow::AddNewChild(ElementType type) {
  const std::int32_t added = AddChild(-1, ContentsCurrentElement(), type);
  if (added == 0) return;
  ApplyNewTemplate(added, type);
  // Editing starts after the template is applied, so the title is typed into an element that
  // already has its layout.
  RenameClick();
}

void TContentsWindow::InsertNewElementClick() {
  // The type is read once, so the element and its template agree even if the choice changes in
  // between.
  const ElementType type = NewType();
  const std::int32_t added = InsertAtSelection(type);
  if (added == 0) return;
  ApplyNewTemplate(added, type);
  RenameClick();
}

void TContentsWindow::ApplyNewTemplate(std::int32_t element, ElementType type) {
  if (OnElementChosen) OnElementChosen(element);
  // A new element starts in the predefined layout of its type instead of an empty window.
  if (ApplyBuiltInLayout) ApplyBuiltInLayout(element, type == ElementType::Item ? 13 : 11);
}

void TContentsWindow::closeEvent(QCloseEvent* event) {
  // Only the main contents window, and only while it is really on screen, hands over its layout.
  // It also tells whether a pick is still waiting for an answer.
  if (this == ContentsWindow() && isVisible() && !isMinimized() && LeaveContentsLayout)
    LeaveContentsLayout(Pick.LinkStatus != TPickLinkStatus::Inactive);
  QWidget::closeEvent(event);
}

void TContentsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The second window depends on the main one and is closed with it; hiding the second one alone
  // does nothing here.
  if (this == ContentsWindow() && SecondContents()) CloseSecondWindow();
}

void TContentsWindow::CreateEditCommands() {
  editBar_ = new QToolBar(this);
  editBar_->setObjectName("EditBar");
  auto* menu = new QMenu(this);
  menu->setObjectName("MIEdit");
  auto add = [this](QWidget* where, const char* name, const QString& text, const QString& hint, auto slot,
                    bool full = true) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    where->addAction(a);
    connect(a, &QAction::triggered, this, slot);
    // Commands that need full access are collected here so that they can be handled as a group.
    // Those passed false stay out, either because they change nothing or because their state is
    // set elsewhere.
    if (full) fullAccessActions_.push_back(a);
    return a;
  };
  auto key = [this](QAction* a, const QKeySequence& k) {
    a->setShortcut(k);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut limited to a widget and its children counts from the widgets the action was added
    // to. Without adding it to the window itself, the key would not work while the tree has the
    // focus.
    addAction(a);
  };
  add(editBar_, "ViewBtn", "View", "Show the selected element in the element window", [this] { ViewElement(true); },
      false);
  learnAction_ = add(editBar_, "LearnBtn", "Learn", "Learn the selected branch (Ctrl+Alt+L)", [this] { LearnClick(); },
                     false);
  addAction_ = add(editBar_, "AddBtn", "Add", "Add a child of the type chosen beside", [this] { AddNewElementClick(); });
  insertAction_ = add(editBar_, "InsertBtn", "Insert", "Insert an element after the selected one (Insert)",
                      [this] { InsertNewElementClick(); });
  deleteAction_ = add(editBar_, "DeleteBtn", "Delete", "Delete the selected elements with their branches (Delete)",
                      [this] { DeleteSelection(); });
  typeCombo_ = new QComboBox(this);
  typeCombo_->setObjectName("TypeCombo");
  typeCombo_->addItems({"Topic", "Item"});
  // Set before the signal is connected, so building the window does not write the choice back.
  // DefaultNewType is shared, so a second window starts with the last type chosen.
  typeCombo_->setCurrentIndex(DefaultNewType == 1 ? 1 : 0);
  connect(typeCombo_, &QComboBox::currentTextChanged, this,
          [](const QString& text) { DefaultNewType = text.contains("Topic") ? 0 : 1; });
  typeComboAction_ = editBar_->addWidget(typeCombo_);
  typeComboAction_->setObjectName("TypeComboBtn");
  editBar_->addSeparator();
  acceptAction_ = add(editBar_, "AcceptBtn", "Accept", "Hand the selected element to the window that asked for it",
                      [this] { AcceptClick(); }, false);
  // Accepting makes sense only while another window waits for an element, so the button starts
  // disabled.
  acceptAction_->setEnabled(false);
  splitElementAction_ = add(editBar_, "SplitElementBtn", "Split with element",
                            "The contents beside the element window", [this] { SplitWithElement(); }, false);
  splitContentsAction_ = add(editBar_, "SplitContentsBtn", "Split with contents",
                             "A second contents window beside this one, to drag between them",
                             [this] { SplitWithContents(); }, false);

  add(menu, "MIAddElement", "Add &element", "A child of the type chosen beside", [this] { AddNewElementClick(); });
  add(menu, "MIAddItem", "Add &item", "A new item under the selected element",
      [this] { AddNewChild(ElementType::Item); });
  add(menu, "MIAddTopic", "Add &topic", "A new topic under the selected element",
      [this] { AddNewChild(ElementType::Topic); });
  add(menu, "MIFolder", "&Folder", "A dismissed topic after the selected element, named after its parent",
      [this] { NewFolder(); });
  key(add(menu, "MIRename", "&Rename", "Edit the title of the selected element (F2)", [this] { RenameClick(); }),
      QKeySequence(Qt::Key_F2));
  add(menu, "MIDelete", "&Delete", "Delete the selected elements with their branches", [this] { DeleteSelection(); });
  menu->addSeparator();
  key(add(menu, "MIMove", "&Move", "Pick the element to move the selected one under", [this] { MoveClick(); }),
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  add(menu, "MIMoveToBranch", "Move to &branch", "Pick the element to move the selection under",
      [this] { MoveToBranchClick(); });
  add(menu, "MIMoveToCategory", "Move to categor&y", "Choose a category to move the selection under its hook",
      [this] { MoveToCategoryClick(); });
  key(add(menu, "MIConvertToCategory", "Convert branch to &category", "The selected branch becomes a new category",
          [this] { ConvertToCategory(SelectedElement()); }),
      QKeySequence(Qt::CTRL | Qt::Key_K));
  add(menu, "MIMakeRoot", "Make &root", "The selected element becomes the current category's root",
      [this] { MakeRootClick(); });
  add(menu, "MIMakeHook", "Make &hook", "New elements of the current category go under the selected element",
      [this] { MakeHookClick(); });
  menu->addSeparator();
  add(menu, "MIArrangeInFolders", "&Arrange in folders", "All elements of the branch in folders of equal size",
      [this] { ArrangeInFolders(SelectedElement(), false); });
  add(menu, "MIRegroupInFolders", "Re&group in folders", "Folders without severing parent-child links",
      [this] { ArrangeInFolders(SelectedElement(), true); });
  menu->addSeparator();
  add(menu, "MIFindTitle", "Fi&nd...", "Find a title among the nodes on show", [this] { FindClick(); }, false);
  key(add(menu, "MIFindNextTitle", "Find ne&xt", "Find the next title with the same text (F3)",
          [this] { FindNextClick(); }, false),
      QKeySequence(Qt::Key_F3));
  // The batch menu drops near the pointer, over the selected branch.
  processBranchAction_ = add(menu, "MIProcessBranch", "Pr&ocess branch", "Operations on the selected branch",
                             [this] { PopupProcessMenu(1, QCursor::pos() - QPoint(15, 15)); }, false);
  menu->addSeparator();
  // Commands whose element-window side is not built yet are shown, disabled.
  key(add(menu, "MIDismiss", "Dis&miss", "Dismiss the selected element in the element window",
          [this] { DismissClick(); }),
      QKeySequence(Qt::CTRL | Qt::Key_D));
  // Copy, Paste and Duplicate are the element window's; they are enabled once it offers them.
  copyAction_ = add(menu, "MICopy", "Cop&y", "Copy the selected element as text", [this] { CopyClick(); }, false);
  pasteAction_ = add(menu, "MIPaste", "&Paste", "Paste an element copied as text under the selected one",
                     [this] { PasteClick(); }, false);
  duplicateAction_ = add(menu, "MIDuplicate", "D&uplicate", "Duplicate the selected element",
                         [this] { DuplicateClick(); }, false);
  key(duplicateAction_, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
  // The state of Copy, Paste and Duplicate depends on the callbacks and the clipboard, so it is
  // worked out each time the menu opens.
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateElementCommands(); });
  add(menu, "MINewCategory", "New categor&y", "A new category with its branch, hook and templates",
      [this] { NewCategoryWizard(db_, this); });
  add(menu, "MINewTasklist", "New tas&klist", "A new category with a task list of its own",
      [this] { NewTasklistWizard(db_, this); });
  QAction* edit = menu->menuAction();
  edit->setText("Edit");
  edit->setObjectName("EditMenu");
  toolBar_->addAction(edit);
  // The toolbar creates the button when the action is added, so it can be fetched only after that.
  // Instant popup opens the menu on a plain click, as the Edit action has no command of its own.
  if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(edit)))
    button->setPopupMode(QToolButton::InstantPopup);
}
