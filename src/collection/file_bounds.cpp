// The record files of a collection bounded by their real records at the opening.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/open_close.h"
#include "collection/records.h"
#include "collection/repair.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "platform/paths.h"

namespace {

// One workload record per collection day; days are 16-bit numbers.
constexpr std::int64_t kMostWorkloadDays = 65536;

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Cuts the file to at most keep records when it holds more; a line for the message when it did.
std::string CutTo(TRecordFile& file, std::int64_t keep, const char* name) {
  const std::int64_t bytes = file.Size();
  if (bytes <= keep * std::int64_t(file.RecordSize())) return {};
  file.Resize(keep);
  return std::string("\r\n") + name + ": " + std::to_string(bytes) + " bytes cut to " + std::to_string(keep) +
         " records";
}

// The folders that hold the collection's own files, read by name at the opening and after.
constexpr const char* kFileFolders[] = {"info", "registry", "stats", "tasks"};

// The entries of those folders that stand where a file is read but are no regular file nor folder: a
// FIFO, socket or device (also behind a link). Asked without opening anything.
std::vector<std::string> NonRegularFiles(const std::string& basePath) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const char* folder : kFileFolders) {
    std::error_code ec;
    const std::string dir = ResolveCaseInsensitive(JoinPath(basePath, std::string("\\") + folder));
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      const fs::file_status status = it->status(typeEc);
      const std::string name = it->path().filename().string();
      // The marker of a running session is asked its type where it is used (a FIFO there only says so).
      if (typeEc || status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular ||
          (folder == std::string("info") && SameText(name, "session.run")))
        continue;
      // A folder is refused by its readers at once (and stands in the way of a write the way a full disk
      // would): only what a reader could wait on or read without end is taken out here.
      if (status.type() == fs::file_type::directory) continue;
      found.push_back(it->path().string());
    }
  }
  return found;
}

}  // namespace

bool SetAsideNonRegularFiles(TDatabase& db, const std::string& kno, bool& repairAsked) {
  repairAsked = false;
  const std::string basePath = ChangeFileExt(kno, "");
  const std::vector<std::string> odd = NonRegularFiles(basePath);
  if (odd.empty()) return true;
  std::string names;
  for (const std::string& file : odd) names += "\r\n" + file;
  if (!RepairInProgress) {
    // Read as files, each would fail at every use: the collection does not open with them, and they stay.
    const std::string text = std::string(odd.size() == 1 ? "Cannot open collection: this is not a regular file"
                                                         : "Cannot open collection: these are not regular files") +
                             names + "\r\nCollection=" + kno;
    if (CollectionReadOnly(kno)) {
      ShowError(text);
      return false;
    }
    repairAsked = AskYesNo(text + "\r\n\r\nRepair the collection? They are moved into its recover folder and new "
                                  "files take their places") == mrYes;
    return false;
  }
  // The repair moves them aside; the opening then makes each file anew as it makes a missing one.
  const auto* repair = dynamic_cast<const TRDatabase*>(&db);
  const std::string recover =
      repair && !repair->RecoverFolder.empty() ? repair->RecoverFolder : JoinPath(basePath, "\\recover");
  for (const std::string& file : odd) {
    const std::filesystem::path from(file);
    const std::string target =
        (std::filesystem::path(recover) / "Not regular files" / from.parent_path().filename() / from.filename()).string();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    // Renamed, never copied: a copy would read it.
    if (!ec) RenamePath(file, target, ec);
    if (ec) {
      ShowError("Cannot repair the collection: this is not a regular file and cannot be moved aside\r\n" + file +
                "\r\nTo: " + target + "\r\n" + ec.message());
      return false;
    }
    // The learning model has no maker of a missing file at the opening: the defaults of a new collection.
    if (SameText(from.filename().string(), "kr8opt.dat") && SameText(from.parent_path().filename().string(), "info")) {
      const auto defaults = std::make_unique<TOptimizationRecord>();
      CreateOptimizationRecord(*defaults);
      if (!WriteOptimizationRecordFile(basePath, true, false, *defaults)) return false;
    }
    db.ReportMessage("Not a regular file, replaced by a new file\r\n   " + file + "\r\n   Moved to: " + target);
  }
  return true;
}

void CutOversizedRecordFiles(TDatabase& db) {
  if (CurrentAccessLevel() == alReadOnly || db.RecordFilesReadOnly) return;
  std::string cut;
  try {
    std::int64_t elements = -1;
    {
      TRecordFile file(kElementInfoSize);
      const std::string path = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\elinfo.dat"));
      if (IsFile(path)) {
        file.Open(path, false);
        // Every element's record holds something (a deleted one its status): zeros past the last are none,
        // beyond the elements the header counts.
        // Only a file longer than the header's count is looked into, so an ordinary opening reads nothing.
        const bool whole = file.Size() == file.Count() * std::int64_t(file.RecordSize());
        elements = whole && file.Count() <= db.Header.Total
                       ? file.Count()
                       : std::max(file.ContentRecords(), std::min<std::int64_t>(file.Count(), db.Header.Total));
        cut += CutTo(file, elements, "elinfo.dat");
        file.Close();
      }
    }
    const std::string contents = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\contents.dat"));
    if (elements >= 0 && IsFile(contents)) {
      TRecordFile file(kContentsNodeSize);
      file.Open(contents, false);
      // A node per element, none beyond (a detached node is all zeros: the count comes from the elements).
      cut += CutTo(file, elements, "contents.dat");
      file.Close();
    }
    // The learning queues name elements, each at most once: a queue longer than the elements holds
    // invalid entries, and its zeros at the end (no element is number 0) are none.
    for (const char* name : {"intact.dat", "repetitions.dat", "drill.dat"}) {
      const std::string path = ResolveCaseInsensitive(JoinPath(db.BasePath, std::string("\\info\\") + name));
      if (elements < 0 || !IsFile(path)) continue;
      TRecordFile file(4);
      file.Open(path, false);
      if (file.Count() > elements) cut += CutTo(file, file.ContentRecords(), name);
      file.Close();
    }
    const std::string workload = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\workload.dat"));
    if (IsFile(workload)) {
      TRecordFile file(kWorkloadRecordSize);
      file.Open(workload, false);
      if (file.Count() > kMostWorkloadDays) cut += CutTo(file, std::min(kMostWorkloadDays, file.ContentRecords()), "workload.dat");
      file.Close();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot cut the oversized files of " + db.KnoFileName(), &e);
    return;
  }
  if (!cut.empty())
    ShowInformation("Files longer than their records were cut to them:" + cut + "\r\n" + db.KnoFileName());
}
