// TComponentHost: putting the components in a new order; members read again by the components
// that show them.
#include <stdexcept>

#include "collection/database.h"
#include "components/component_records.h"
#include "element_window/component_groups.h"
#include "element_window/component_order.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "foundation/messages.h"
#include "registries/registry.h"

// Returns false without touching anything when access is not full. Otherwise the players are
// closed, the edits saved and the controls removed before the data changes. The element is then
// either laid out by its template or marked modified and saved, and in both cases shown again.
bool TComponentHost::ApplyComponentOrder(const std::vector<int>& order) {
  try {
    if (!FullAccess()) return false;
    CloseAllPlayers();
    // The controls are numbered as the components were: their contents go in first, then they go.
    SaveEditors();
    ClearObjects();
    // The old number would point at a different component once the order has changed, so none is
    // current.
    CurrentComponent = 0;
    // A refused order is thrown rather than returned, because the controls are already gone: the
    // catch below reports it and has the element loaded again through its handler.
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

// A component's type decides which kinds of member it can have, and each of those is read again in
// turn.
void TComponentHost::ReloadComponentMembers(int n) {
  try {
    for (std::uint8_t kind : MemberKindsOfType(data_->GetComponentType(n))) ReloadMember(n, kind);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reloading a component", &e);
  }
}

void TComponentHost::ReloadMemberElsewhere(int n, std::uint8_t kind) {
  const std::int32_t member = data_->GetRegistryMember(n, kind);
  // Zero means no member. Without this exit every component lacking a member of that kind would
  // count as sharing it.
  if (member == 0) return;
  try {
    if (kind == rkSound || kind == rkVideo) CloseAllPlayers();
    // Component n itself is passed over, as its caller deals with it. If components 1 and 3 both
    // show member 12 and n is 1, then 3 is reloaded.
    for (int j = 1; j <= data_->ComponentNo; ++j)
      if (j != n && data_->GetRegistryMember(j, kind) == member) ReloadMember(j, kind);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot reload new member at position #" + std::to_string(member), &e);
  }
}

bool TComponentHost::LinkExternalFile(int n, const std::string& file) {
  try {
    if (!FullAccess() || n < 1 || n > data_->ComponentNo || file.empty()) return false;
    const std::uint8_t type = data_->GetComponentType(n);
    if (!ComponentLinksOutsideFiles(type)) return false;
    const std::uint8_t kind = ComponentTypeToRegistryKind(type);
    TRegistry* registry = db_.RegistryOfKind(kind);
    if (!registry) return false;
    const bool media = type == ctSound || type == ctVideo;
    if (media) CloseAllPlayers();
    const std::int32_t member = registry->LinkExternalFile(file);
    if (member == 0) return false;
    // The file may resolve to the member already linked here. Nothing is relinked then, but a
    // sound or video is still played and the result is still true.
    if (member != data_->GetRegistryMember(n, kind)) {
      LinkRegistryMember(n, member, kind);
      ReloadMemberElsewhere(n, kind);
    }
    if (media && OnPlayComponent) OnPlayComponent(n);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot link the file to the component", &e);
    return false;
  }
}
