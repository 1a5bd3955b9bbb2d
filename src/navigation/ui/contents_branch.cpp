// The contents window's operations on the selected branch.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <exception>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "scheduling/advancement.h"

void TContentsWindow::CreateBranchMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("MIBranch");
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
  if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(branchAction_)))
    button->setPopupMode(QToolButton::InstantPopup);
}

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
    if (descendants.Count() == 0 || descendants.Get(1) != element) branch.Add(element, true);
    for (std::int32_t i = 1; i <= descendants.Count(); ++i) branch.Add(descendants.Get(i), true);
    branch.SaveToFile(JoinPath(db_.SubsetsFolder(), "\\advance.sub"));
    AdvanceTopicReview(kind, range);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot advance the branch", &e);
  }
}
