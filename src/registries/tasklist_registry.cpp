// The tasklist registry and tasklist.dat. The task files of a list ("\tasks\" + name + ".dat", ".ptr",
// ".txt") belong to the task lists themselves; this file only moves and deletes them with the member.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/field_table.h"
#include "registries/category_tasklist.h"

#include "foundation/file_utils.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

namespace {
std::array<std::uint8_t, kTasklistRecordSize> DefaultTasklistBytes() {
  TTasklistRecord d;
  SetDefaultTasklist(d);
  std::array<std::uint8_t, kTasklistRecordSize> b{};
  EncodeTasklistRecord(d, b);
  return b;
}

std::string TaskFile(const std::string& name, const char* extension) {
  return ResolveCaseInsensitive(JoinPath(RegistryCollection().BasePath(), "\\tasks\\" + TasklistFileName(name) + extension));
}
}  // namespace

bool IsValidTasklistName(const std::string& name) {
  // The files are "\tasks\" + name + an extension: without a separator the name stays one file name in
  // that folder ("Notes..old.dat" is such a name). Only dots is no file name ("." and ".." are folders).
  if (!IsValidFileName(name)) return false;
  return name.find_first_not_of('.') != std::string::npos;
}

namespace {
// A file name holds at most 255 bytes; the longest ending a list's file takes is ".dat"/".ptr"/".txt".
constexpr std::size_t kMaxTasklistFileStem = 255 - 4;
constexpr std::size_t kShortenedStem = 200;

bool HoldsControlCharacter(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Names are read back with bytes that are no UTF-8 replaced (three bytes each): the files follow that form.
std::string AsRead(const std::string& name) {
  if (IsValidUtf8(name)) return name;
  std::string wide;
  UTF8ToWideString(name, wide);
  return wide;
}
}  // namespace

bool TasklistNameFitsFiles(const std::string& name) {
  if (HoldsControlCharacter(name)) return false;
  return AsRead(name).size() <= kMaxTasklistFileStem;
}

std::string TasklistFileName(std::string name) {
  // A list's name never reaches outside "\tasks\": separators and the like become plain characters.
  // Ordinary names are their files' names exactly: stored collections rely on them.
  if (IsValidTasklistName(name) && TasklistNameFitsFiles(name)) return name;
  const std::string original = name;
  name = AsRead(name);
  // The same name always gives the same files.
  for (char& c : name)
    if (!IsValidFileName(std::string(1, c)) || HoldsControlCharacter(std::string(1, c))) c = '_';
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] == '.' && name[i + 1] == '.') name[i] = '_';
  if (name.find_first_not_of('.') == std::string::npos)
    for (char& c : name) c = '_';
  if (name.size() > kMaxTasklistFileStem) {
    // Too long for a file name: a shortened form, told apart from other long names by a hash of the whole.
    std::size_t cut = kShortenedStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    std::uint32_t hash = 2166136261u;
    for (const char c : original) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", hash);
    name = name.substr(0, cut) + tail;
  }
  return name.empty() ? "Invalid Name" : name;
}

namespace {
namespace fc = field_codec;
constexpr fc::FieldTable<fc::Field<&TTasklistRecord::Category, fc::I32>, fc::Field<&TTasklistRecord::Archive, fc::I32>,
                         fc::Field<&TTasklistRecord::Value, fc::F64>, fc::Field<&TTasklistRecord::Time, fc::F64>,
                         fc::Field<&TTasklistRecord::Reserved, fc::I32>,
                         fc::Field<&TTasklistRecord::AutoEvaluate, fc::U8>>
    kTasklistRecordFields;
static_assert(kTasklistRecordFields.kSize == kTasklistRecordSize);
}  // namespace

KV_RECORD_CODEC(TasklistRecord, kTasklistRecordFields)

void SetDefaultTasklist(TTasklistRecord& record) {
  record = TTasklistRecord{};
  record.Category = record.Archive = RecordRegistryNeighbours().CurrentCategory();
}

void GetTasklist(TRegistry& registry, std::int32_t& position, TTasklistRecord& record) {
  SetDefaultTasklist(record);
  if (position == 0 || registry.IsInvalidPosition(position)) return;
  if (registry.IsDeletedMember(position)) {
    ShowError("Tasklist #" + std::to_string(position) + " has been deleted");
    position = 0;
    return;
  }
  try {
    RecordFile::TScope files(registry);
    const auto defaults = DefaultTasklistBytes();
    RecordFile::Pad(registry, defaults);
    auto b = defaults;
    RecordFile::Read(registry, position, b);
    record = DecodeTasklistRecord(b);
  } catch (const std::exception&) {
    registry.ReportError("Cannot get tasklist " + std::to_string(position));
  }
}

// Failures reach the caller.
void WriteTasklistRecord(TRegistry& registry, std::int32_t position, const TTasklistRecord& record) {
  if (position == 0) return;
  RecordFile::TScope files(registry);
  RecordFile::Pad(registry, DefaultTasklistBytes());
  std::array<std::uint8_t, kTasklistRecordSize> b{};
  EncodeTasklistRecord(record, b);
  RecordFile::Write(registry, position, b);
}

TTasklistRegistry::TFirstMember::TFirstMember(TTasklistRegistry& registry) {
  // Not over a name index that names lost members (the opening offers the repair), but again after a
  // repair that left no live tasklist.
  if (registry.RepairCopy || registry.IndexNamesBeyondMembers() || !registry.NoLiveMembers()) return;
  // Its record is the default one, appended by the next open.
  const std::int32_t position = registry.AddText("Tasks");
  if (position != 0) RecordRegistryNeighbours().SetCurrentTasklist(position);
}

namespace {
// One message and nothing added or renamed: such a name could never have its files.
bool RefuseNameWithoutFiles(const std::string& name, const char* what) {
  if (TasklistNameFitsFiles(name)) return false;
  ShowError(std::string(what) + "the name is too long for a file name or holds control characters (" +
            std::to_string(name.size()) + " bytes)");
  return true;
}
}  // namespace

std::int32_t TTasklistRegistry::AddTasklist(const TTasklistRecord& record, std::string name, bool ask) {
  if (RefuseNameWithoutFiles(name, "Cannot add tasklist: ")) return 0;
  std::array<std::uint8_t, kTasklistRecordSize> b{};
  EncodeTasklistRecord(record, b);
  return RecordFile::AddMember(*this, std::move(name), ask, DefaultTasklistBytes(), b, "Cannot add tasklist: ");
}

std::int32_t TTasklistRegistry::RenameMember(std::int32_t position, const std::string& text, bool) {
  // Below full access nothing is renamed, so no task file may move either.
  if (CurrentAccessLevel() != alFullAccess) return 0;
  if (RefuseNameWithoutFiles(text, "Cannot rename tasklist: ")) return 0;
  std::int32_t p = position;
  std::string oldName;
  GetOwnMemberText(p, oldName);
  const std::int32_t result = TRegistry::RenameMember(position, CapitalizeText(text), true);
  p = position;
  std::string newName;
  GetOwnMemberText(p, newName);
  newName = CapitalizeText(newName);
  IRecordRegistryNeighbours& n = RecordRegistryNeighbours();
  n.FreeTasklist();
  if (!oldName.empty() && !newName.empty() && oldName != newName) {
    // The ".txt" export stays under the old name. The queue goes first: a list whose ".dat" is under its
    // name has its ".ptr" there too, and a ".dat" left behind is taken back when the list opens.
    for (const char* extension : {".ptr", ".dat"}) {
      const std::string from = TaskFile(oldName, extension);
      std::error_code ec;
      if (std::filesystem::exists(from, ec))
        MoveFileOrCopy(from, JoinPath(RegistryCollection().BasePath(), "\\tasks\\" + TasklistFileName(newName) + extension));
    }
  }
  n.SetCurrentTasklist(n.CurrentTasklist());
  // The main window's tasklist box shows the lists by name: the old name goes from it.
  if (oldName != newName) n.FillTasklistCombo();
  return result;
}

void TTasklistRegistry::DeleteMember(std::int32_t position, bool ask) {
  // Asked before anything goes: below full access the member itself would stay without its tasks.
  if (CurrentAccessLevel() != alFullAccess || IsInvalidPosition(position)) return;
  // After a refused write its references and files stay too: nothing of the member goes.
  if (WriteGateRefuses(BasePath() + ".mem")) return;
  IRecordRegistryNeighbours& n = RecordRegistryNeighbours();
  if (position == n.CurrentTasklist()) {
    ShowInformation("Cannot delete current tasklist");
    return;
  }
  // The question comes before the references and task files go; No changes nothing.
  if (ask && !ConfirmMemberDeletion(position)) return;
  n.RemoveTasklistReferences(position);
  std::int32_t p = position;
  std::string name;
  GetOwnMemberText(p, name);
  if (!name.empty())
    for (const char* extension : {".ptr", ".dat", ".txt"}) {
      std::error_code ec;
      RemovePath(TaskFile(name, extension), ec);
    }
  TRegistry::DeleteMember(position, false);
  n.FillTasklistCombo();
}
