#pragma once
// Filespace slots outside the collection object: whether a slot counts as free, and the move of an
// old ".mpeg" slot file to its ".mpg" name. The slot members themselves are in database.h.
#include <cstdint>
#include <string>

class IRegistryCollection;
class TDatabase;

// True when the slot is on the free list or above the highest slot allocated so far.
bool VerifySlotAllocation(TDatabase& collection, std::int32_t slot);
// For the extension "mpg": when path does not exist, its ".mpeg" twin (or that of the slot's own
// path, which then becomes path) is renamed to it. The registries call it through their link to the
// collection when they name a video member's file.
void RenameMpegToMpg(IRegistryCollection& collection, std::string& path, std::int32_t slot,
                     const std::string& extension);
