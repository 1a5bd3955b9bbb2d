// TElWind: deleting the shown element. The contents window asks and deletes, so the tree, the queues
// and the windows stay in step; the element window then shows what comes after.
#include <exception>

#include "collection/database.h"
#include "components/naming.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/ui/contents_window.h"

void TElWind::DeleteElement(bool confirm) {
  if (CurrentAccessLevel() != alFullAccess || !core_->CollectionAvailable()) return;
  const std::int32_t element = core_->ElementNo;
  if (element == 0) return;
  try {
    if (element == 1) {
      ShowInformation("Cannot delete the root element");
      return;
    }
    if (db_.IsDeleted(element)) return;
    TContentsWindow& contents = EnsureContentsWindow(db_);
    if (!contents.MakeVisible(element, true).isValid()) {
      ShowError("Cannot make element visible in Contents\r\n" + ElementCaption(element));
      return;
    }
    core_->DeactivateElement();
    if (core_->ElementNo != element) {
      ShowError("Element changed!\r\nFrom: " + ElementCaption(element) + "\r\nTo: " + ElementCaption(core_->ElementNo));
      return;
    }
    const std::int32_t successor = contents.DeleteCurrent(confirm);
    // The contents window may have shown the successor already (the shell links its choice here).
    if (successor > 0 && core_->ElementNo != successor) GoToElement(successor);
    ActivateElement(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete " + ElementCaption(element), &e);
  }
}

void TElWind::DeleteCurrentElement() {
  DeleteElement(true);
  core_->ResumePreviousLearningMode();
}

bool TElWind::ConfirmAndDeleteElement(std::int32_t element, bool checkEmpty) {
  if (CurrentAccessLevel() != alFullAccess || element <= 1 || db_.IsDeleted(element)) return false;
  try {
    if (checkEmpty && db_.CheckComponentCount(element) &&
        AskYesNo("This element is not empty!\r\nDelete anyway?\r\n" + ElementCaption(element)) != mrYes)
      return false;
    const std::int32_t parent = db_.Parent(element);
    // The window shows the root before any deletion from the task manager, whichever element it showed.
    GoToElement(1);
    if (!db_.DeleteElementNode(element)) return false;
    if (TContentsWindow* contents = ContentsWindow()) contents->UpdateCaption();
    if (parent > 0) RefreshContentsNode(parent);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete " + ElementCaption(element), &e);
    return false;
  }
}
