#include "registries/collection_link.h"

#include <filesystem>

#include "collection/fonts.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {
TStandaloneCollectionLink& StandIn() {
  static TStandaloneCollectionLink standIn;
  return standIn;
}
// Not owned: whoever installs a link keeps it alive and installs null before destroying it.
IRegistryCollection* installed = nullptr;
}  // namespace

IRegistryCollection& RegistryCollection() { return installed ? *installed : StandIn(); }
void SetRegistryCollection(IRegistryCollection* link) { installed = link; }

TRegistry* TStandaloneCollectionLink::RegistryOfKind(int kind) {
  auto it = registries.find(kind);
  return it == registries.end() ? nullptr : it->second;
}

// As the collection does: the element moves its use from the old reference member to the new one.
void TStandaloneCollectionLink::SetElementReference(std::int32_t element, std::int32_t member) {
  const std::int32_t old = GetElementReference(element);
  if (old == member) return;
  if (TRegistry* references = RegistryOfKind(rkReference)) {
    // The calls work on copies, so the map below stores the member asked for. Until then
    // GetElementReference still answers the old one.
    std::int32_t m = member, o = old;
    if (m > 0) references->AddUser(m, element);
    if (o > 0) references->RemoveUser(o, element);
  }
  if (member == 0)
    elementReferences.erase(element);
  else
    elementReferences[element] = member;
}

std::int32_t TStandaloneCollectionLink::AllocateFilespaceSlot(bool save, bool check) {
  std::int32_t slot;
  // The lowest free number goes first: with highestSlot 7 and 3 and 5 free, three calls give 3, 5
  // and 8.
  if (!freeSlots.empty()) {
    slot = *freeSlots.begin();
    freeSlots.erase(freeSlots.begin());
  } else {
    slot = ++highestSlot;
  }
  if (check && !ListMatching(GetSlotPath(slot, "*", 0), faOrdinaryFiles).empty())
    ShowError("Non-empty filespace slot #" + std::to_string(slot));
  PrepareSlotFolder(slot);
  return slot;
}

void TStandaloneCollectionLink::AddEmptySlot(std::int32_t slot) {
  if (slot <= 0) return;
  // A slot that still holds files stays in use, so its files must be deleted before this call, as
  // DeleteObjectFile does.
  if (!ListMatching(GetSlotPath(slot, "*", 0), faOrdinaryFiles).empty()) return;
  freeSlots.insert(slot);
}

std::string TStandaloneCollectionLink::GetSlotPath(std::int32_t slot, const std::string& extension, int mode) {
  const std::string relative = "\\elements\\" + ::GetSlotPath(slot);
  const std::string suffix = extension.empty() ? std::string() : "." + extension;
  const std::string primary = JoinPath(basePath, relative) + suffix;
  if (mode == 3) return JoinPath(SecondaryPath(), relative) + suffix;
  if (mode != 2) return primary;
  // The extension may be "*", so existence is tested by mask; the mask itself is returned, not the
  // file it matched.
  const auto exists = [](const std::string& mask) { return !FindFirstMatchingFile(mask).empty(); };
  if (exists(primary)) return primary;
  // A link in primary storage wins over a file in secondary storage.
  const std::string link = JoinPath(basePath, relative) + ".lnk";
  if (exists(link)) return link;
  const std::string secondary = JoinPath(SecondaryPath(), relative) + suffix;
  if (exists(secondary)) return secondary;
  const std::string secondaryLink = JoinPath(SecondaryPath(), relative) + ".lnk";
  if (exists(secondaryLink)) return secondaryLink;
  return primary;
}

void TStandaloneCollectionLink::PrepareSlotFolder(std::int32_t slot) {
  std::error_code ec;
  fs::create_directories(fs::path(GetSlotPath(slot, "", 0)).parent_path(), ec);
}

std::int32_t TStandaloneCollectionLink::CopyFileToSlot(const std::string& file, std::int32_t slot) {
  std::string ext = LowerCaseAscii(ExtractExtension(file));
  // GetSlotFile looks for a JPEG member under "jpg", so a file stored as "jpeg" would not be
  // found.
  if (ext == "jpeg") ext = "jpg";
  if (ext == "mpeg") ext = "mpg";
  if (ext == "html") ext = "htm";
  const bool fresh = slot == 0;
  if (fresh) slot = AllocateFilespaceSlot(true, true);
  if (!CopyFileToFilespace(file, GetSlotPath(slot, ext, 1))) {
    // Only a number allocated here goes back; a slot the caller passed in stays the caller's.
    if (fresh) AddEmptySlot(slot);
    return 0;
  }
  return slot;
}

bool TStandaloneCollectionLink::ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) {
  cancelled = false;
  if (slot <= 0 || (slot <= highestSlot && freeSlots.count(slot) == 0)) return false;
  while (highestSlot < slot) freeSlots.insert(++highestSlot);
  // Claiming 8 when highestSlot is 5 frees 6, 7 and 8, then takes 8, leaving 6 and 7 for later
  // allocations.
  freeSlots.erase(slot);
  return true;
}

std::string TStandaloneCollectionLink::TempFolder() {
  const std::string folder = JoinPath(basePath, "temp");
  std::error_code ec;
  // After a refused write nothing is made in the collection.
  if (!WriteGateClosed(folder)) fs::create_directories(folder, ec);
  return folder;
}

TFontRecord TStandaloneCollectionLink::AnswerFontRecord() {
  if (answerFont) return *answerFont;
  // Without its own setting the answer font follows the question font.
  return DefaultFontRecord();
}

TFontRecord TStandaloneCollectionLink::DefaultFontRecord() {
  if (defaultFont) return *defaultFont;
  TFontRecord r;
  FontToRecord(TFont{}, r);
  return r;
}
