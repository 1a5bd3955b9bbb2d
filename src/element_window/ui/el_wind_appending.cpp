// TElWind: new elements made from the element window (the AddNew button and the commands that append
// an element), with the contents tree showing the new node.
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "components/component_records.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"

namespace {

// The new node under parent: the parent's branch is read again; where its children were on show, the
// new node is shown and selected alone. Element 0: a node that went again.
void ShowNewNode(std::int32_t parent, std::int32_t element) {
  TContentsWindow* contents = ContentsWindow();
  bool open = false;
  if (contents) {
    const QModelIndex node = contents->Model().IndexOf(parent);
    open = node.isValid() && contents->Model().IsRestored(node);
  }
  RefreshContentsNode(parent);
  if (open && element != 0) contents->MakeVisible(element, true);
}

}  // namespace

std::int32_t TElWind::AppendElement(std::uint8_t type, std::uint8_t branch, bool commitFlag, bool applyTemplate) {
  if (CurrentAccessLevel() != alFullAccess || !core_->CollectionAvailable()) return 0;
  const bool changed = LockWindowPainting(true);
  if (isMinimized()) showNormal();
  const std::int32_t element = core_->AppendElement(type, branch, commitFlag, applyTemplate, ShowNewNode);
  // Releasing the lock also restores the arrow cursor.
  ToggleWindowPainting(changed);
  if (element != 0) SetDefaultFocus();
  return element;
}

std::int32_t TElWind::AppendNewElement(std::uint8_t type, bool commitFlag) {
  return AppendElement(type, bkCategory, commitFlag, true);
}

void TElWind::AddNewClick() {
  const std::int32_t element = AppendNewElement(std::uint8_t(ElementType::Item), false);
  if (element == 0) return;
  SetPriority(element, 13);
  // The learner types the question first, whatever component the layout puts before it.
  TComponentData& data = host_->ComponentData();
  for (int n = 1; n <= data.ComponentNo; ++n) {
    const std::uint8_t type = data.GetComponentType(n);
    if ((type == ctText || type == ctRTF || type == ctHTML) && data.IsQuestionComponent(n)) {
      if (n != host_->CurrentComponent) {
        host_->CurrentComponent = 0;
        host_->SetCurrentComponent(n);  // moves the shadow and, in an active window, the focus
      }
      if (isActiveWindow()) host_->FocusComponent(n);
      break;
    }
  }
}
