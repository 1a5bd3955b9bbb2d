// The registries' name indexes checked once at the opening against their member files: a member file cut
// or emptied (by hand, a failed copy) leaves names pointing past its end, which every read would otherwise
// meet again. Element blocks past compon.dat's end are told by the first read that meets one.
#include "collection/pointer_bounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/pointer_reports.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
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

}  // namespace

TPointerCheck CheckPointersIntoFiles(TDatabase& db) {
  const std::string indexes = IndexesPastMembers(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\registry")));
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
