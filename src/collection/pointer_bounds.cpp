// The pointers from one collection file into another, checked once at the opening: a member file or
// compon.dat cut or emptied (by hand, a failed copy) leaves names and elements pointing past its end,
// which every read would otherwise meet again.
#include "collection/pointer_bounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/records.h"
#include "components/pointer_reports.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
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

// The elements whose block in compon.dat lies at or past its end or runs past it, and the first of them.
std::string ComponentsPastFile(const TDatabase& db) {
  const std::string elinfo = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\elinfo.dat"));
  const std::int64_t bytes = FileLength(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\compon.dat")));
  if (FileLength(elinfo) <= 0 || bytes < 0) return {};
  std::int64_t past = 0, first = 0;
  try {
    TRecordFile blocks(1);
    blocks.Open(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\compon.dat")), true);
    TRecordFile file(kElementInfoSize);
    file.Open(elinfo, true);
    // In runs: one pass over the records, bounded by what the file holds.
    constexpr std::int64_t kRun = 4096;
    std::vector<std::uint8_t> run(std::size_t(kRun) * kElementInfoSize);
    for (std::int64_t at = 0; at < file.Count(); at += kRun) {
      const std::int64_t got = file.ReadRange(at, std::min(kRun, file.Count() - at), run.data());
      for (std::int64_t k = 0; k < got; ++k) {
        const TElementInfo r = DecodeElementInfo(
            std::span<const std::uint8_t, kElementInfoSize>(run.data() + k * kElementInfoSize, kElementInfoSize));
        if (r.Status == ElementStatus::Deleted || r.ComponentPtr < 0) continue;
        // A block is its marker and length (two bytes each) and at most 65535 bytes: only those that start
        // that near the end can run past it, and only their heads are read.
        if (r.ComponentPtr < bytes - 4 - 65535) continue;
        if (r.ComponentPtr + 4 <= bytes) {
          std::uint8_t head[4] = {};
          if (blocks.ReadAt(r.ComponentPtr, head, 4) == 4 &&
              std::int64_t(r.ComponentPtr) + 4 + (head[2] | head[3] << 8) <= bytes)
            continue;
        }
        if (past++ == 0) first = at + k + 1;
      }
      if (got < std::min(kRun, file.Count() - at)) break;
    }
    file.Close();
    blocks.Close();
  } catch (const std::exception&) {
    return {};  // its reader tells what is wrong with it
  }
  if (past == 0) return {};
  return "\r\n" + std::to_string(past) + (past == 1 ? " element's" : " elements'") +
         " component data runs past the end of info/compon.dat (" + std::to_string(bytes) +
         " bytes), the first at element #" + std::to_string(first) +
         "\r\nSuch elements show no components until the file is put back from a backup";
}

}  // namespace

TPointerCheck CheckPointersIntoFiles(TDatabase& db) {
  const std::string indexes = IndexesPastMembers(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\registry")));
  const std::string components = ComponentsPastFile(db);
  ResetComponentPointerReports(!components.empty());
  if (indexes.empty() && components.empty()) return TPointerCheck::Whole;
  const std::string text = "Some files of the collection point past the end of others:" + indexes + components +
                           "\r\nCollection=" + db.KnoFileName();
  if (indexes.empty() || CurrentAccessLevel() != alFullAccess || db.RecordFilesReadOnly) {
    ShowError(text);
    return TPointerCheck::Told;
  }
  // The names of lost members read as deleted members meanwhile, and no new member takes their places.
  return AskYesNo(text + "\r\n\r\nRepair the collection? The name indexes are made again from the members, "
                         "and the places of the lost members are kept") == mrYes
             ? TPointerCheck::RepairChosen
             : TPointerCheck::Told;
}
