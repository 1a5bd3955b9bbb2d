/*
 * Answers questions about components without changing them. Some answers come from a walk over the
 * component numbers, which run from 1 to ComponentNo, so 0 is free to mean "none". The others
 * depend on the component type alone and come from a switch, whose default covers types with
 * nothing to offer.
 */
#include "element_window/component_groups.h"

#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/element_window_core.h"
#include "registries/registry.h"

// Types are compared, not registry kinds, so a text and a spelling component together fail. kind
// is written only on success.
bool GetGroupPrimaryRegistry(const TComponentData& data, std::uint8_t& kind) {
  int first = 0;
  for (int n = 1; n <= data.ComponentNo; ++n) {
    if (data.GetComponentState(n) != emEditing) continue;
    if (first == 0)
      first = n;
    else if (data.GetComponentType(n) != data.GetComponentType(first))
      return false;
  }
  if (first == 0) return false;
  kind = ComponentTypeToRegistryKind(data.GetComponentType(first));
  return true;
}

// One selected component of another type is enough for false. Components being dragged count here,
// unlike in GetGroupPrimaryRegistry.
bool GroupUsesFonts(const TComponentData& data) {
  bool any = false;
  for (int n = 1; n <= data.ComponentNo; ++n) {
    const std::uint8_t state = data.GetComponentState(n);
    if (state != emEditing && state != emDragging) continue;
    const std::uint8_t type = data.GetComponentType(n);
    if (type != ctText && type != ctSpell && type != ctSound) return false;
    any = true;
  }
  return any;
}

// A sound component lists three kinds because it shows a text and its font besides the sound.
std::vector<std::uint8_t> MemberKindsOfType(std::uint8_t type) {
  switch (type) {
    case ctText:
    case ctSpell:
      return {rkText, rkFont};
    case ctImage:
      return {rkImage};
    case ctSound:
      return {rkSound, rkText, rkFont};
    case ctVideo:
      return {rkVideo};
    case ctRTF:
    case ctHTML:
      return {rkText};
    case ctOLE:
      return {rkOLE};
    default:
      return {};
  }
}

// An empty name finds nothing; otherwise it would match the first component without a registered
// name.
int FindComponentByName(const TComponentData& data, const std::string& name) {
  for (int n = 1; n <= data.ComponentNo; ++n)
    if (data.GetRegisteredName(n, true) == name && !name.empty()) return n;
  return 0;
}

bool ComponentLinksOutsideFiles(std::uint8_t type) {
  switch (type) {
    case ctText:
    case ctImage:
    case ctSound:
    case ctVideo:
    case ctScript:
    case ctBinary:
    case ctRTF:
    case ctHTML:
      return true;
    default:
      return false;
  }
}
