// The category registry and category.dat; the record-file helpers shared with the tasklist registry.
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/field_table.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

// ---------------------------------------------------------------------------------------------
// codecs

namespace {
namespace fc = field_codec;
constexpr fc::FieldTable<
    fc::Field<&TCategoryRecord::Root, fc::I32>, fc::Field<&TCategoryRecord::Hook, fc::I32>,
    fc::Field<&TCategoryRecord::ItemTemplate, fc::I32>, fc::Field<&TCategoryRecord::TopicTemplate, fc::I32>,
    fc::Field<&TCategoryRecord::TaskTemplate, fc::I32>, fc::Field<&TCategoryRecord::AppendParent, fc::I32>,
    fc::Field<&TCategoryRecord::AutoMerge, fc::U8>, fc::Field<&TCategoryRecord::ForgettingIndex, fc::U8>,
    fc::Field<&TCategoryRecord::Ordinal, fc::F64>, fc::Field<&TCategoryRecord::Reserved, fc::Raw<9>>>
    kCategoryRecordFields;
static_assert(kCategoryRecordFields.kSize == kCategoryRecordSize);
}  // namespace

KV_RECORD_CODEC(CategoryRecord, kCategoryRecordFields)

// ---------------------------------------------------------------------------------------------
// the record file (files open)

namespace RecordFile {


void Require(TRegistry& r) {
  if (!r.FilesOpen || !r.DataOpen) throw std::runtime_error("Record file not open");
}

void Pad(TRegistry& r, std::span<const std::uint8_t> defaults) {
  Require(r);
  // A read-only file cannot grow; the records it lacks read as the defaults.
  if (CurrentAccessLevel() == alReadOnly) return;
  const auto size = static_cast<std::int64_t>(defaults.size());
  for (std::int64_t n = r.DataFile.Size() / size; n < r.HighestPosition; ++n)
    r.DataFile.WriteAt(n * size, defaults.data(), defaults.size());
}

void Read(TRegistry& r, std::int32_t position, std::span<std::uint8_t> record) {
  Require(r);
  const auto at = static_cast<std::int64_t>(position - 1) * static_cast<std::int64_t>(record.size());
  if (position < 1) throw std::out_of_range("Record position " + std::to_string(position));
  if (at + static_cast<std::int64_t>(record.size()) > r.DataFile.Size()) return;
  r.DataFile.ReadAt(at, record.data(), record.size());
}

void Write(TRegistry& r, std::int32_t position, std::span<const std::uint8_t> record) {
  Require(r);
  if (position < 1) throw std::out_of_range("Record position " + std::to_string(position));
  r.DataFile.WriteAt(static_cast<std::int64_t>(position - 1) * static_cast<std::int64_t>(record.size()),
                     record.data(), record.size());
}

std::int32_t AddMember(TRegistry& r, std::string name, bool ask, std::span<const std::uint8_t> defaults,
                       std::span<const std::uint8_t> record, const std::string& failure) {
  const std::string requested = name;
  if (!r.PrepareNewName(name, ask)) return 0;
  try {
    TScope files(r);
    const std::int32_t position = r.AddText(name);
    if (position == 0) throw std::runtime_error("No member added");
    Pad(r, defaults);
    Write(r, position, record);
    return position;
  } catch (const std::exception&) {
    ShowError(failure + requested);
    return 0;
  }
}

}  // namespace RecordFile

// ---------------------------------------------------------------------------------------------
// the neighbours

namespace {
TStandInRecordRegistryNeighbours standInNeighbours;
IRecordRegistryNeighbours* installedNeighbours = nullptr;

std::array<std::uint8_t, kCategoryRecordSize> DefaultCategoryBytes() {
  TCategoryRecord d;
  SetDefaultCategory(d);
  std::array<std::uint8_t, kCategoryRecordSize> b{};
  EncodeCategoryRecord(d, b);
  return b;
}
}  // namespace

IRecordRegistryNeighbours& RecordRegistryNeighbours() {
  return installedNeighbours ? *installedNeighbours : standInNeighbours;
}
void SetRecordRegistryNeighbours(IRecordRegistryNeighbours* neighbours) { installedNeighbours = neighbours; }
bool RecordRegistryNeighboursInstalled() { return installedNeighbours != nullptr; }

bool TStandInRecordRegistryNeighbours::IsDescendant(std::int32_t child, std::int32_t ancestor) {
  if (ancestor == 1) return true;
  // Bounded by the map's size, so that a cycle in a test tree ends.
  for (std::size_t steps = parents.size() + 1; steps > 0 && child > 1; --steps) {
    const auto it = parents.find(child);
    if (it == parents.end()) return false;
    if (it->second == ancestor) return true;
    child = it->second;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// reading and writing categories

void SetDefaultCategory(TCategoryRecord& record) { record = TCategoryRecord{}; }

void GetCategory(TRegistry& registry, std::int32_t& position, TCategoryRecord& record) {
  SetDefaultCategory(record);
  if (position == 0 || registry.IsInvalidPosition(position)) return;
  if (registry.IsDeletedMember(position)) {
    ShowError("Category #" + std::to_string(position) + " has been deleted");
    position = 0;
    return;
  }
  try {
    RecordFile::TScope files(registry);
    RecordFile::Pad(registry, DefaultCategoryBytes());
    std::array<std::uint8_t, kCategoryRecordSize> b = DefaultCategoryBytes();
    RecordFile::Read(registry, position, b);
    record = DecodeCategoryRecord(b);
  } catch (const std::exception&) {
    registry.ReportError("Cannot get category " + std::to_string(position));
  }
}

void WriteCategory(TRegistry& registry, std::int32_t position, const TCategoryRecord& record) {
  if (position == 0) return;
  try {
    RecordFile::TScope files(registry);
    RecordFile::Pad(registry, DefaultCategoryBytes());
    std::array<std::uint8_t, kCategoryRecordSize> b{};
    EncodeCategoryRecord(record, b);
    RecordFile::Write(registry, position, b);
  } catch (const std::exception&) {
    // The collection's copies stay as they were: the file still holds the old record.
    ShowError("Error writing category\r\nPosition=" + std::to_string(position) + "\r\n" + "Hook=" +
              RegistryCollection().ElementCaption(record.Hook));
    return;
  }
  IRecordRegistryNeighbours& n = RecordRegistryNeighbours();
  if (position == n.CurrentCategory()) n.SetCurrentCategoryRecord(record);
  if (position == n.CurrentTasklistCategory()) n.SetCurrentTasklistCategoryRecord(record);
}

bool IsElementInCategory(TRegistry& registry, std::int32_t element, std::int32_t category) {
  try {
    RecordFile::TScope files(registry);
    std::int32_t position = category;
    TCategoryRecord record;
    GetCategory(registry, position, record);
    return element == record.Root || RecordRegistryNeighbours().IsDescendant(element, record.Root);
  } catch (const std::exception&) {
    ShowError("Error inspecting " + registry.GetMemberCaption(category));
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// the registry

TCategoryRegistry::TFirstMember::TFirstMember(TCategoryRegistry& registry) {
  IRegistryCollection& c = RegistryCollection();
  // Below full access no member can be added; the collection then has no current category yet.
  // A member file emptied under a name index that still names its members is damage: the opening offers
  // the repair, and nothing is added meanwhile. A repair that found every category deleted (the places
  // of lost ones kept) leaves none to choose: the collection gets its first category again.
  if (registry.RepairCopy || !c.Exists() || CurrentAccessLevel() != alFullAccess ||
      registry.IndexNamesBeyondMembers() || !registry.NoLiveMembers())
    return;
  TCategoryRecord record;
  SetDefaultCategory(record);
  record.AutoMerge = 0;
  const std::int32_t position = registry.AddCategory(record, ExtractFileName(c.BasePath()), false);
  if (position != 0) RecordRegistryNeighbours().SetCurrentCategory(position, record);
}

std::int32_t TCategoryRegistry::AddCategory(const TCategoryRecord& record, std::string name, bool ask) {
  std::array<std::uint8_t, kCategoryRecordSize> b{};
  EncodeCategoryRecord(record, b);
  return RecordFile::AddMember(*this, std::move(name), ask, DefaultCategoryBytes(), b, "Cannot add category: ");
}

std::int32_t TCategoryRegistry::RenameMember(std::int32_t position, const std::string& text, bool) {
  const std::int32_t result = TRegistry::RenameMember(position, text, true);
  RecordRegistryNeighbours().FillCategoryCombo();
  return result;
}

void TCategoryRegistry::DeleteMember(std::int32_t position, bool ask) {
  // Asked before the references go: below full access the member itself would stay.
  if (CurrentAccessLevel() != alFullAccess || IsInvalidPosition(position)) return;
  // After a refused write its references and files stay too: nothing of the member goes.
  if (WriteGateRefuses(BasePath() + ".mem")) return;
  if (SubsetCount(0) <= 1) {
    ShowError("Cannot delete the default category");
    return;
  }
  if (ask && !ConfirmMemberDeletion(position)) return;
  RecordRegistryNeighbours().RemoveCategoryReferences(position);
  TRegistry::DeleteMember(position, false);
  RecordRegistryNeighbours().FillCategoryCombo();
}
