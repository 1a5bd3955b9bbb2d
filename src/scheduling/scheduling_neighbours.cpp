#include "scheduling/scheduling_neighbours.h"

#include <string>

#include "collection/database.h"
#include "foundation/messages.h"

namespace {
TStandInSchedulingNeighbours StandIn;
// Not owned here: the installer must keep the object alive until another one or null replaces it.
ISchedulingNeighbours* Installed = nullptr;
}  // namespace

ISchedulingNeighbours& SchedulingNeighbours() { return Installed ? *Installed : StandIn; }
void SetSchedulingNeighbours(ISchedulingNeighbours* neighbours) { Installed = neighbours; }

bool ISchedulingNeighbours::AskPendingPlacement(std::int32_t size, std::int32_t& position) {
  return GetIntValue("Position in the pending queue (size " + std::to_string(size) + ")", position, 1, size);
}

void ISchedulingNeighbours::SetElementTitle(std::int32_t element, const std::string& title) {
  if (CollectionIsOpen()) TheCollection().SetElementTitle(element, title);
}
