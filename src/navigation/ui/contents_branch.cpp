// The contents window's operations on the selected branch.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <exception>

#include "collection/database.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "scheduling/advancement.h"

void TContentsWindow::CreateBranchMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("MIBranch");
  // Gives each entry its name, its hint as both status tip and tool tip, and its handler. The menu
  // owns the actions and the window owns the menu, so nothing here needs deleting.
  auto add = [this, menu](const char* name, const char* text, const char* hint, void (TContentsWindow::*handler)()) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setStatusTip(hint);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, handler);
  };
  add("MIAdvanceAll", "Advance &all", "Bring forward the review of the topics and items of the branch",
      &TContentsWindow::MIAdvanceAllClick);
  add("MIAdvanceItems", "Advance &items", "Bring forward the review of the items of the branch",
      &TContentsWindow::MIAdvanceItemsClick);
  add("MIAdvanceTopics", "Advance &topics", "Bring forward the review of the topics of the branch",
      &TContentsWindow::MIAdvanceTopicsClick);
  branchAction_ = menu->menuAction();
  branchAction_->setText("Branch");
  branchAction_->setToolTip("Operations on the selected branch");
  toolBar_->addAction(branchAction_);
  // The tool bar makes the button when the action is added, so it can be looked up only now.
  // Instant popup lets a press anywhere on the button open the menu, not just one on its arrow.
  if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(branchAction_)))
    button->setPopupMode(QToolButton::InstantPopup);
}

// The kind goes unchanged to the interval prompt and to the advance itself. Nothing is collected
// or written until the prompt has been answered.
void TContentsWindow::AdvanceBranch(std::uint8_t kind) {
  if (CurrentAccessLevel() != alFullAccess || !db_.IsOpen) return;
  const std::int32_t element = SelectedElement();
  if (element <= 0) return;
  std::uint16_t range = 0;
  if (!InputIntervalRange(range, kind)) return;
  try {
    // The element first, then its descendants in tree order.
    TQueue descendants, branch;
    if (!db_.CollectDescendants(element, descendants)) return;
    // The element is put in front only if the collected queue does not already start with it. For
    // element 5, both 8, 9 and 5, 8, 9 give 5, 8, 9. The queue counts from 1, and the test for an
    // empty one must precede Get(1).
    if (descendants.Count() == 0 || descendants.Get(1) != element) branch.Add(element, true);
    for (std::int32_t i = 1; i <= descendants.Count(); ++i) branch.Add(descendants.Get(i), true);
    // Written before the call below, which receives only the kind and the range and not the queue.
    branch.SaveToFile(JoinPath(db_.SubsetsFolder(), "\\advance.sub"));
    AdvanceTopicReview(kind, range);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot advance the branch", &e);
  }
}

// The root and an element other than the one on show are refused even when ask is false; only the
// questions are skipped then. An exception counts as a refusal.
bool TContentsWindow::VerifyDelete(std::int32_t element, bool ask) {
  try {
    if (element == 1) {
      ShowError("Cannot delete the tree root\r\n" + ElementCaption(1));
      return false;
    }
    const std::int32_t shown = ShownElement ? ShownElement() : element;
    if (shown != element) {
      ShowError("Element changed!\r\nFrom: " + ElementCaption(shown) + "\r\nTo: " + ElementCaption(element));
      return false;
    }
    if (!ask) return true;
    const std::int32_t n = db_.GetDescendantCount(element);
    const std::string words = n == 1 ? "a child" : std::to_string(n) + " descendants";
    // An element with descendants takes two confirmations, one without takes only the second. No
    // and Cancel both refuse. A count of 1 reads "a child", 3 reads "3 descendants".
    if (n > 0 && AskYesNoCancel("Warning! This element has " + words + "!\r\n" + ElementCaption(element) +
                                "\r\nContinue?") != mrYes)
      return false;
    const std::string question = n > 0 ? "Delete element and " + words + "?" : std::string("Delete element?");
    return AskYesNoCancel(question + "\r\n" + ElementCaption(element)) == mrYes;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error at delete verification", &e);
    return false;
  }
}

// Returns the element to go on with, or 0 when nothing was deleted.
std::int32_t TContentsWindow::DeleteCurrent(bool ask) {
  if (CurrentAccessLevel() != alFullAccess || !db_.IsOpen) return 0;
  const std::int32_t element = SelectedElement();
  try {
    if (element <= 0 || !VerifyDelete(element, ask)) return 0;
    ShowHourglass();
    std::int32_t parent = 0;
    bool onlyChild = false;
    // Asked while the element still has its place in the tree; parent and onlyChild are kept for
    // the steps after the deletion.
    const std::int32_t successor = db_.GetDeleteSuccessor(element, parent, onlyChild);
    // The element window moves to the successor before the element goes. This has to follow
    // VerifyDelete, which requires the element itself to be on show.
    if (OnElementChosen) OnElementChosen(successor);
    // The other window reads the parent's children again and shows the successor again if it had it on
    // show; the open branches beside the element stay open in both windows.
    TContentsWindow* other = OtherWindow();
    // Recorded before the other window's branch is refreshed, which could change what is open
    // there.
    bool successorShownThere = false;
    if (other) {
      const QModelIndex there = other->FindContentsNode(successor);
      successorShownThere = there.isValid() && other->Tree->visualRect(there).isValid();
    }
    DeleteContentsNode(element);
    const bool deleted = db_.DeleteNode(element);
    if (other) {
      other->RefreshBranch(element, parent);
      if (successorShownThere)
        if (const QModelIndex there = other->LocateNode(successor); there.isValid()) other->Tree->scrollTo(there);
    }
    // The node has already left this window's tree, so a refused deletion reloads the tree and
    // brings the element back on show in both places.
    if (!deleted) {
      ReloadTree();
      MakeVisible(element, true);
      if (OnElementChosen) OnElementChosen(element);
    } else {
      if (OnElementChanged) OnElementChanged(element);
      MakeVisible(successor, true);
      // The last child gone: the element window warns on its parent, unless the parent is learned itself.
      if (onlyChild && parent > 0 && !db_.IsMemorized(parent) && OnLastChildRemoved) OnLastChildRemoved(parent);
    }
    // Filling the box checks every category: one whose root or hook went with the branch is mended.
    RecordRegistryNeighbours().FillCategoryCombo();
    // Focus goes to the tree only if this window is already the active one, so a deletion started
    // elsewhere does not pull it away.
    if (isActiveWindow()) Tree->setFocus();
    ShowArrow();
    return deleted ? successor : 0;
  } catch (const std::exception& e) {
    // The hourglass may be on when the exception arrives, so the arrow is restored before the
    // message appears.
    ShowArrow();
    ShowErrorWithException("Cannot delete Contents node", &e);
    return 0;
  }
}
