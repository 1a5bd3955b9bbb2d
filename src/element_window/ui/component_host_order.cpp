// TComponentHost: putting the components in a new order.
#include <stdexcept>

#include "collection/database.h"
#include "element_window/component_order.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "foundation/messages.h"

bool TComponentHost::ApplyComponentOrder(const std::vector<int>& order) {
  try {
    if (!FullAccess()) return false;
    CloseAllPlayers();
    // The controls are numbered as the components were: their contents go in first, then they go.
    SaveEditors();
    ClearObjects();
    CurrentComponent = 0;
    if (!data_->ReorderComponents(order)) throw std::invalid_argument("The new order does not name every component once");
    if (OrderNeedsOwnLayout(*data_) && data_->ElementNo != 0 && db_.GetElementTemplate(data_->ElementNo) != 0) {
      ImposeTemplateData();
    } else {
      Modify(msTemplateLook | msOwnData);
      if (OnSaveElement) OnSaveElement();
    }
    if (OnReloadElement)
      OnReloadElement();
    else
      ReloadComponents(true);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error ordering components", &e);
    if (OnReloadElement) OnReloadElement();
    return false;
  }
}
