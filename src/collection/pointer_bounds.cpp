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
#include "platform/file_streams.h"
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

constexpr std::int64_t kScannedMemberBytes = std::int64_t(65536) * kRegistryMemberSize;

// A line for each member file with live members whose texts lie outside its text file or have a length
// no text record can have; those registries go into told. One sequential read of each member file of at
// most 65,536 members.

std::string TextsOutsideFiles(const std::string& folder, std::vector<std::string>& told) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (LowerCaseAscii(it->path().extension().string()) == ".mem") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  std::string lines;
  std::vector<std::uint8_t> bytes;
  for (const fs::path& file : files) {
    // A task list's lost name is told and mended by the opening of the list, which names it after the
    // files that hold its tasks.
    if (LowerCaseAscii(file.stem().string()) == "tasklist") continue;
    fs::path texts = file;
    texts.replace_extension(".rtx");
    const std::int64_t textBytes = FileLength(ResolveCaseInsensitive(texts.string()));
    // A large registry is left to its reads, which tell a text outside the file once: reading every
    // member at each opening would cost a big collection's opening more than all the rest of it.
    const std::int64_t memberBytes = FileLength(file.string());
    if (textBytes < 0 || memberBytes <= 0 || memberBytes > kScannedMemberBytes) continue;
    std::int64_t damaged = 0, first = 0, position = 0;
    try {
      TInputFile in(file.string());
      if (!in.is_open()) continue;
      constexpr std::size_t kChunk = 4096 * kRegistryMemberSize;
      for (;;) {
        bytes.resize(kChunk);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        const auto got = std::size_t(in.gcount());
        for (std::size_t at = 0; at + kRegistryMemberSize <= got; at += kRegistryMemberSize) {
          ++position;
          const TRegistryMember r =
              DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize>(bytes.data() + at, kRegistryMemberSize));
          // As the text read sees it: no text, an empty one, a length too short, or bytes past the end.
          if (r.TextOffset == 0 || r.Redirected != 0 || r.TextLength == 0 ||
              r.TextLength == std::int32_t(kTextTrailerSize))
            continue;
          if (r.TextOffset < 0 || r.TextLength < 7 ||
              std::int64_t(r.TextOffset) - 1 + std::int64_t(r.TextLength) - std::int64_t(kTextTrailerSize) > textBytes) {
            if (damaged++ == 0) first = position;
          }
        }
        if (got < kChunk) break;
      }
    } catch (const std::exception&) {
      continue;  // its reader tells what is wrong with it
    }
    if (damaged == 0) continue;
    told.push_back(LowerCaseAscii(file.stem().string()));
    lines += "\r\nregistry/" + file.filename().string() + ": the texts of " + std::to_string(damaged) +
             (damaged == 1 ? " member" : " members") + " (the first #" + std::to_string(first) +
             ") lie outside registry/" + texts.filename().string();
  }
  return lines;
}

}  // namespace

TPointerCheck CheckPointersIntoFiles(TDatabase& db) {
  const std::string folder = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\registry"));
  std::vector<std::string> told;
  const std::string indexes = IndexesPastMembers(folder) + TextsOutsideFiles(folder, told);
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
