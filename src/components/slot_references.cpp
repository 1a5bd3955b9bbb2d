// Filespace slots of files brought in by an import: the map from the source collection's slots to
// this collection's, and the texts whose slot and element references must be rewritten afterwards.
#include <string>

#include "collection/database.h"
#include "components/element_text.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "platform/paths.h"
#include "foundation/html_text.h"
#include "registries/registry.h"

namespace {

// The anchor openings of the text whose link begins with one of the keys (the text in upper case).
bool HasInternalAnchor(const std::string& upper) {
  for (std::size_t a = upper.find("<A"); a != std::string::npos; a = upper.find("<A", a + 2)) {
    if (a + 2 >= upper.size() || (upper[a + 2] != ' ' && upper[a + 2] != '\t' && upper[a + 2] != '\r' &&
                                  upper[a + 2] != '\n'))
      continue;
    const std::size_t close = TagEnd(upper, a);
    const std::string tag = upper.substr(a, close == std::string::npos ? std::string::npos : close - a);
    const std::size_t href = tag.find("HREF=");
    if (href == std::string::npos) continue;
    std::size_t v = href + 5;
    if (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) ++v;
    for (const char* key : {"KORVANTISSLOTFILE=(", "KORVANTISELEMENTNO=("})
      if (tag.compare(v, std::string(key).size(), key) == 0) return true;
  }
  return false;
}

}  // namespace

bool FileHasSlotReferences(const std::string& file) {
  const std::string upper = UpperCaseAscii(ReadStringFromTextFile(file));
  if (upper.find("SRC=\"") != std::string::npos &&
      (upper.find("_FILES\\") != std::string::npos || upper.find("_FILES/") != std::string::npos))
    return true;
  return HasInternalAnchor(upper);
}

void RenumberSlot(std::uint8_t kind, std::int32_t member, const std::string& file) {
  TElementTextImport& import = ElementTextImport();
  if (!import.SlotRenumbering) return;
  try {
    TRegistry* r = CollectionExists() ? TheCollection().RegistryOfKind(kind) : nullptr;
    if (!r || member <= 0) return;
    // The source slot is the number that names the file.
    std::int32_t old = 0;
    const std::string stem = ExtractFileName(ChangeFileExt(file, ""));
    if (stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) return;
    old = std::stoi(stem);
    const std::int32_t slot = r->GetFilespaceSlot(member);
    if (old <= 0 || slot <= 0) return;
    import.RenumberedSlots[old] = slot;
    if (kind == rkText) {
      std::string name;
      int status = 0;
      std::int32_t p = member;
      r->GetSlotFile(p, 0, name, false, status);
      if (status == sfFound && FileHasSlotReferences(name)) import.RevisitSlots.push_back(slot);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error renumbering slots and elements", &e);
  }
}
