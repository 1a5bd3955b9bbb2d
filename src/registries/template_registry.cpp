// The template registry: named layouts kept as blocks with element number 0 in "\info\compon.dat".
// A layout stored as a template names members without being their user.
#include <stdexcept>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

namespace {
// The format of a member whose layout belongs to no element.
constexpr std::uint8_t kTemplateFormat = 3;

std::string ComponentFile() { return JoinPath(RegistryCollection().BasePath(), "\\info\\compon.dat"); }

// A scratch set for the component file of the registry's collection (named explicitly, so that no
// collection object is needed).
std::unique_ptr<TComponentData> ScratchSet() {
  return std::make_unique<TComponentData>(CollectionExists() ? &TheCollection() : nullptr);
}

std::uint16_t AllottedSize(std::int32_t slotData) {
  if (slotData < 0 || slotData > 65535) throw std::range_error("Allotted size out of range: " + std::to_string(slotData));
  return static_cast<std::uint16_t>(slotData);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// predefined templates

TTemplateRegistry::TFirstMembers::TFirstMembers(TTemplateRegistry& registry) {
  // A member file cut or emptied under a name index that still names its members is damage, not a new
  // registry: the opening offers the repair, and nothing is added meanwhile.
  if (registry.IndexNamesBeyondMembers()) return;
  if (registry.HighestPosition == 0 || registry.OnlyKeptPlaces()) registry.AddPredefinedTemplates();
}

void TRegistry::AddPredefinedTemplates() {
  if (RepairCopy) return;
  TFilesScope files(*this);
  auto scratch = ScratchSet();
  for (std::uint8_t kind = 1; kind <= kPredefinedTemplateCount; ++kind) {
    const std::string name = TemplateKindName(kind);
    std::int32_t position = 0;
    if (FindMemberPosition(name, position)) continue;
    scratch->SetPredefinedTemplate(kind);
    position = AddTemplate(name, 0, false, *scratch);
    SetMemberFormat(position, kTemplateFormat);
    scratch->Clear();
    scratch->ResetParameters(true);
  }
}

void TRegistry::MendNamedTemplates() {
  if (CurrentAccessLevel() != alFullAccess || HighestPosition <= 0) return;
  try {
    TFilesScope files(*this);
    files.Require();
    std::vector<TRegistryMember> members;
    ReadMemberRange(1, HighestPosition, members);
    for (std::int32_t p = 1; p <= std::int32_t(members.size()); ++p) {
      TRegistryMember& r = members[std::size_t(p - 1)];
      // A block written for a template always has an allotted size.
      if (r.TextOffset == 0 || r.Format != 0 || r.FilespaceSlot != 0 || r.SlotData != 0) continue;
      r.FilespaceSlot = -1;
      r.Format = kTemplateFormat;
      WriteMember(p, r);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot check the templates' layouts", &e);
  }
}

std::int32_t TRegistry::AddPredefinedTemplate(std::uint8_t kind) {
  // A kind without a name would make a nameless member.
  if (RepairCopy || kind == 0 || kind > kPredefinedTemplateCount) return 0;
  TFilesScope files(*this);
  const std::string name = TemplateKindName(kind);
  std::int32_t position = 0;
  if (FindMemberPosition(name, position)) return position;
  auto scratch = ScratchSet();
  scratch->SetPredefinedTemplate(kind);
  position = AddTemplate(name, 0, false, *scratch);
  SetMemberFormat(position, kTemplateFormat);
  return position;
}

// ---------------------------------------------------------------------------------------------
// storing layouts

std::int32_t TRegistry::AddTemplate(const std::string& name, std::int32_t element, bool keepContent,
                                    const TComponentData& layout) {
  // A member's name is a text: below full access none can be added, and no block may be written
  // for it either.
  if (CurrentAccessLevel() != alFullAccess) return 0;
  try {
    TFilesScope files(*this);
    files.Require();
    auto scratch = ScratchSet();
    scratch->Assign(layout, false);
    if (!keepContent) scratch->ClearRegistryMembers();
    scratch->AddUsers();  // element number 0: registers nothing
    const auto kind = static_cast<std::uint8_t>(RecordRegistryNeighbours().GetElementType(element));
    std::int32_t position = 0;
    if (FindMemberPosition(name, position)) {
      UnregisterTemplate(position);
      TRegistryMember r;
      ReadMember(position, r);
      std::int32_t block = r.FilespaceSlot;
      std::uint16_t allotted = AllottedSize(r.SlotData);
      if (!scratch->SaveToBuffer(0, ComponentFile(), block, allotted))
        throw std::runtime_error("The layout was not written");
      ReadMember(position, r);
      r.FilespaceSlot = block;
      r.SlotData = allotted;
      r.Format = kind;
      WriteMember(position, r);
    } else {
      std::int32_t block = -1;
      std::uint16_t allotted = 0;
      if (!scratch->SaveToBuffer(0, ComponentFile(), block, allotted))
        throw std::runtime_error("The layout was not written");
      position = AddObjectMember(name, block);
      if (position == 0) throw std::runtime_error("No member added");
      SetFilespaceSlotData(position, allotted);
      SetMemberFormat(position, kind);
    }
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add template", &e);
    return 0;
  }
}

std::int32_t TRegistry::OverwriteTemplateData(std::int32_t position, TComponentData& layout, bool merge,
                                              TComponentData& templateData) {
  std::int32_t result = -1;
  try {
    if (IsInvalidPosition(position)) return result;
    TFilesScope files(*this);
    files.Require();
    layout.ClearRegistryMembers();
    layout.ImportTemplateContent(templateData, merge ? 4 : 3);
    layout.ElementNo = 0;
    layout.Parameters.TasklistMember = 0;
    layout.Parameters.TaskEntry = 0;
    layout.Parameters.CategoryMember = 0;
    layout.AddUsers();
    templateData.RemoveUsers();
    TRegistryMember r;
    ReadMember(position, r);
    layout.ClearTemplateMarks(false);
    std::int32_t block = r.FilespaceSlot;
    std::uint16_t allotted = AllottedSize(r.SlotData);
    if (!layout.SaveToBuffer(0, ComponentFile(), block, allotted))
      throw std::runtime_error("The layout was not written");
    r.FilespaceSlot = block;
    r.SlotData = allotted;
    WriteMember(position, r);
    result = block;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot overwrite template data", &e);
  }
  return result;
}

void TRegistry::UnregisterTemplate(std::int32_t position) {
  try {
    TFilesScope files(*this);
    files.Require();
    TRegistryMember r;
    ReadMember(position, r);
    auto scratch = ScratchSet();
    std::int32_t block = r.FilespaceSlot;
    // The block stays in the component file.
    scratch->LoadComponentData(0, ComponentFile(), block);
    scratch->RemoveUsers();
    scratch->Clear();
  } catch (const std::exception&) {
    ReportError("Error unregistering template");
  }
}

// ---------------------------------------------------------------------------------------------
// deleting and finding

void TTemplateRegistry::DeleteMember(std::int32_t position, bool ask) {
  // Asked first: below full access the member would stay while its elements lost it.
  if (CurrentAccessLevel() != alFullAccess || IsInvalidPosition(position)) return;
  const bool impose = ask ? AskImposeTemplate() : true;
  RecordRegistryNeighbours().ImposeTemplate(position, impose);
  UnregisterTemplate(position);
  TRegistry::DeleteMember(position, ask);
}

std::int32_t TRegistry::FindTemplate(const std::string& name) {
  try {
    // Texts are UTF-8 throughout: the search under the UTF-8 form is this same search.
    std::int32_t position = 0;
    return FindMemberPosition(name, position) ? position : 0;
  } catch (const std::exception&) {
    ShowError("Error searching for a template");
    return 0;
  }
}
