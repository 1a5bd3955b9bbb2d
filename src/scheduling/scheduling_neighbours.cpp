#include "scheduling/scheduling_neighbours.h"

namespace {
TStandInSchedulingNeighbours StandIn;
ISchedulingNeighbours* Installed = nullptr;
}  // namespace

ISchedulingNeighbours& SchedulingNeighbours() { return Installed ? *Installed : StandIn; }
void SetSchedulingNeighbours(ISchedulingNeighbours* neighbours) { Installed = neighbours; }
