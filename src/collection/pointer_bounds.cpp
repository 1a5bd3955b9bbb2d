// The registries' name indexes checked once at the opening against their member files: a member file cut
// or emptied (by hand, a failed copy) leaves names pointing past its end, which every read would otherwise
// meet again. Element blocks past compon.dat's end are told by the first read that meets one.
#include "collection/pointer_bounds.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/pointer_reports.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/registry_records.h"

namespace {

namespace fs = std::filesystem;

// A regular file's length, -1 for none.
std::int64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return std::int64_t(st.st_size);
}

// A line for each name index (".ptr", ".su1" .. ".su5") that names a member beyond its member file.
std::string IndexesPastMembers(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  std::string lines;
  for (const fs::path& file : files) {
    const std::string kind = LowerCaseAscii(file.extension().string());
    if (!(kind == ".ptr" || (kind.size() == 4 && kind.compare(0, 3, ".su") == 0 && kind[3] >= '1' && kind[3] <= '5')))
      continue;
    if (FileLength(file.string()) <= 0) continue;
    fs::path members = file;
    members.replace_extension(".mem");
    const std::int64_t memberBytes = FileLength(ResolveCaseInsensitive(members.string()));
    // A registry being swapped for its repaired copy (killed meanwhile) has no member file yet: the
    // swap's completion at this opening deals with it.
    if (memberBytes < 0) continue;
    const std::int64_t count = memberBytes / std::int64_t(kRegistryMemberSize);
    std::int64_t highest = 0;
    try {
      TMemberIndex index;
      index.LoadFromFile(file.string());
      for (const std::int32_t p : index.ToVector()) highest = std::max<std::int64_t>(highest, p);
    } catch (const std::exception&) {
      continue;  // its reader tells what is wrong with it
    }
    if (highest > count)
      lines += "\r\nregistry/" + file.filename().string() + " names member #" + std::to_string(highest) + ", " +
               "registry/" + members.filename().string() + " holds " + std::to_string(count);
  }
  return lines;
}

constexpr std::int64_t kScannedMemberBytes = std::int64_t(65536) * kRegistryMemberSize;

// The small files the opening's checks read, each whole in one call and once (null: absent, empty, past
// the bound or unreadable: its reader tells what is wrong with it).
struct TSmallFiles {
  std::map<std::string, std::vector<std::uint8_t>> held;
  const std::vector<std::uint8_t>* Get(const std::string& path) {
    if (auto it = held.find(path); it != held.end()) return it->second.empty() ? nullptr : &it->second;
    std::vector<std::uint8_t>& bytes = held[path];
    const std::int64_t length = FileLength(path);
    if (length <= 0 || length > kScannedMemberBytes) return nullptr;
    const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    bytes.resize(std::size_t(length));
    int error = 0;
    bytes.resize(FileReadAt(fd, bytes.data(), bytes.size(), 0, error));
    FileClose(fd);
    return bytes.empty() ? nullptr : &bytes;
  }
};

// A line for each member file with live members whose texts lie outside its text file or have a length
// no text record can have, and one for each with redirections that lead to no member; those registries go
// into told. One read of each member file of at most
// 65,536 members.

std::string TextsOutsideFiles(const std::string& folder, TSmallFiles& small, std::vector<std::string>& told) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (LowerCaseAscii(it->path().extension().string()) == ".mem") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  std::string lines;
  for (const fs::path& file : files) {
    // A task list's lost name is told and mended by the opening of the list, which names it after the
    // files that hold its tasks.
    if (LowerCaseAscii(file.stem().string()) == "tasklist") continue;
    fs::path texts = file;
    texts.replace_extension(".rtx");
    const std::int64_t textBytes = FileLength(ResolveCaseInsensitive(texts.string()));
    if (textBytes < 0) continue;
    // A large registry is left to its reads, which tell a text outside the file once: reading every
    // member at each opening would cost a big collection's opening more than all the rest of it (the
    // small files' reader takes none over its bound).
    const std::vector<std::uint8_t>* held = small.Get(file.string());
    if (!held) continue;
    const std::vector<std::uint8_t>& bytes = *held;
    const std::size_t got = bytes.size();
    const auto count = static_cast<std::int32_t>(got / kRegistryMemberSize);
    const auto member = [&](std::int32_t p) {
      return DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize>(
          bytes.data() + std::size_t(p - 1) * kRegistryMemberSize, kRegistryMemberSize));
    };
    // Redirections that lead to no member (themselves, a circle, outside the members) too.
    TRedirectionEnds chains;
    std::int64_t damaged = 0, first = 0, misled = 0, firstMisled = 0;
    for (std::int32_t position = 1; position <= count; ++position) {
      const TRegistryMember r = member(position);
      if (TextRecordDamaged(r, textBytes) && damaged++ == 0) first = position;
      if (r.Redirected != 0 && FollowRedirections(position, count, member, chains).Kind != TRedirectionEnd::Member &&
          misled++ == 0)
        firstMisled = position;
    }
    if (damaged == 0 && misled == 0) continue;
    told.push_back(LowerCaseAscii(file.stem().string()));
    if (damaged != 0)
      lines += "\r\nregistry/" + file.filename().string() + ": the texts of " + std::to_string(damaged) +
               (damaged == 1 ? " member" : " members") + " (the first #" + std::to_string(first) +
               ") lie outside registry/" + texts.filename().string();
    if (misled != 0)
      lines += "\r\nregistry/" + file.filename().string() + ": the redirections of " + std::to_string(misled) +
               (misled == 1 ? " member" : " members") + " (the first #" + std::to_string(firstMisled) +
               ") lead to no member";
  }
  return lines;
}

// A line when task list records (of the lists tasklist.mem holds) name a category that category.mem
// does not hold: a negative number, one beyond its members, or a member it holds as deleted while its name
// index still names it (a proper deletion leaves the index). Making such a list current clears the number;
// told here, with the repair offered, so that the opening writes nothing on the damaged file's word.
std::string TasklistCategoriesOutside(const std::string& folder, TSmallFiles& small, std::vector<std::string>& told) {
  const std::int64_t lists = FileLength(ResolveCaseInsensitive(folder + "/tasklist.mem"));
  const std::string categoryMembers = ResolveCaseInsensitive(folder + "/category.mem");
  const std::int64_t categoryBytes = FileLength(categoryMembers);
  const std::vector<std::uint8_t>* categories = small.Get(categoryMembers);
  const std::vector<std::uint8_t>* records = small.Get(ResolveCaseInsensitive(folder + "/tasklist.dat"));
  // An emptied category.mem holds no category; one past the bound is left to the reads.
  if (lists <= 0 || !records || categoryBytes < 0 || (categoryBytes > 0 && !categories)) return {};
  const std::int64_t listCount = lists / std::int64_t(kRegistryMemberSize);
  const std::int64_t categoryCount = categories ? std::int64_t(categories->size() / kRegistryMemberSize) : 0;
  std::int64_t damaged = 0, first = 0;
  try {
    std::optional<TMemberIndex> index;
    const auto held = [&](std::int32_t c) {
      if (c == 0) return true;
      if (c < 0 || c > categoryCount) return false;
      const TRegistryMember m = DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize>(
          categories->data() + std::size_t(c - 1) * kRegistryMemberSize, kRegistryMemberSize));
      if (m.TextOffset != 0) return true;
      if (!index) {
        index.emplace();
        const std::string names = ResolveCaseInsensitive(folder + "/category.ptr");
        if (FileLength(names) > 0) index->LoadFromFile(names);
      }
      return index->IndexOf(c) == 0;
    };
    for (std::int64_t t = 1; t <= listCount && std::size_t(t) * kTasklistRecordSize <= records->size(); ++t) {
      const TTasklistRecord r = DecodeTasklistRecord(std::span<const std::uint8_t, kTasklistRecordSize>(
          records->data() + std::size_t(t - 1) * kTasklistRecordSize, kTasklistRecordSize));
      if (!held(r.Category) || !held(r.Archive))
        if (damaged++ == 0) first = t;
    }
  } catch (const std::exception&) {
    return {};  // their readers tell what is wrong with them
  }
  if (damaged == 0) return {};
  told.push_back("tasklist.dat");
  return "\r\nregistry/tasklist.dat: " + std::to_string(damaged) + (damaged == 1 ? " task list" : " task lists") +
         " (the first #" + std::to_string(first) + ") name categories that registry/category.mem does not hold";
}

}  // namespace

TPointerCheck CheckPointersIntoFiles(TDatabase& db) {
  const std::string folder = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\registry"));
  std::vector<std::string> told;
  TSmallFiles small;
  const std::string indexes =
      IndexesPastMembers(folder) + TextsOutsideFiles(folder, small, told) + TasklistCategoriesOutside(folder, small, told);
  SetDamagedTextsTold(std::move(told));
  // Element blocks past the end of compon.dat are told by the first read that meets one: scanning every
  // element record here would read the whole element file at each opening.
  ResetComponentPointerReports();
  if (indexes.empty()) return TPointerCheck::Whole;
  const std::string text = "Some files of the collection point past the end of others:" + indexes +
                           "\r\nCollection=" + db.KnoFileName();
  if (CurrentAccessLevel() != alFullAccess || db.RecordFilesReadOnly) {
    ShowError(text);
    return TPointerCheck::Told;
  }
  // The names of lost members read as deleted members meanwhile, and no new member takes their places.
  return AskYesNo(text + "\r\n\r\nRepair the collection? The name indexes are made again from the members, "
                         "and the places of the lost members are kept") == mrYes
             ? TPointerCheck::RepairChosen
             : TPointerCheck::Told;
}
