/*
 * Holds at most one dragged component together with its record, source element and hint text.
 * Store runs its checks before it touches a member and Clear resets them together, so
 * componentNo_, which Empty tests, agrees with the rest.
 */
#include "shell/component_clipbox.h"

#include "foundation/messages.h"

TComponentClipBox::TResult TComponentClipBox::Store(const TSource& source, const TComponentDragData& data) {
  if (!Empty()) {
    ShowInformation("ClipBox not empty!");
    return TResult::NotEmpty;
  }
  if (!source.HasWindow) {
    ShowError("Internal error: Cannot identify component's parent element");
    return TResult::NoWindow;
  }
  if (!source.IsElementWindow) {
    ShowError("Internal error: Component's parent is not the element window");
    return TResult::NotElementWindow;
  }
  // Number 0 marks the empty box, so storing a component under it would leave Empty true.
  if (source.ComponentNo < 1 || source.ComponentNo > 100 || data.Record.empty()) {
    ShowError("Internal error: Invalid component for the ClipBox (component " + std::to_string(source.ComponentNo) +
              ", " + std::to_string(data.Record.size()) + " bytes)");
    return TResult::BadComponent;
  }
  componentNo_ = source.ComponentNo;
  elementNo_ = source.ElementNo;
  data_ = data;
  hint_ = "Component ClipBox\r\nComponent " + std::to_string(componentNo_) + " of\r\n\"" + source.ElementTitle + "\"";
  return TResult::Stored;
}

void TComponentClipBox::Clear() {
  componentNo_ = 0;
  elementNo_ = 0;
  data_ = {};
  hint_ = ClipBoxEmptyHint;
}
