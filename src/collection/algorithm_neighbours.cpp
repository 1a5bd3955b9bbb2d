/*
 * Keeps the algorithm's one replaceable link to its surroundings; setting null restores the
 * built-in default, so the reference stays valid.
 */
#include "collection/algorithm_neighbours.h"

namespace {
TStandInAlgorithmNeighbours standIn;
IAlgorithmNeighbours* current = &standIn;
}  // namespace

IAlgorithmNeighbours& AlgorithmNeighbours() { return *current; }
void SetAlgorithmNeighbours(IAlgorithmNeighbours* neighbours) { current = neighbours ? neighbours : &standIn; }

std::string UsedIntervalHelpAddress() { return "https://korvantis.org/help/usedinterval.htm"; }
