#pragma once
// Added material (an import, a paste) gets new element numbers and new filespace slots: the links inside
// its HTML texts are rewritten through three maps that the adding fills. The maps live from before the
// adding until after the relinking.
#include <cstdint>
#include <memory>
#include <string>

class TQueue;

// Position: old element number; value: the new one (0: not added).
extern std::unique_ptr<TQueue> ElementNumberMap;
// Position: old slot number; value: the new slot (0: not mapped).
extern std::unique_ptr<TQueue> SlotNumberMap;
// The new slots of the HTML texts that were added.
extern std::unique_ptr<TQueue> AddedHTMLSlots;

// The page text with its slot-file links, element links and saved-page resource links mapped; slot
// is the page's own slot (relative paths start there).
std::string RelinkHTMLText(const std::string& text, std::int32_t slot);
// One relative slot path (a saved page's folder) mapped to the new slot; unchanged but for its
// backslashes when it is no slot path or its slot is not mapped.
std::string MapSlotLink(std::int32_t slot, const std::string& link);
