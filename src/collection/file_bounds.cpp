// The record files of a collection bounded by their real records at the opening.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "collection/database.h"
#include "collection/open_close.h"
#include "collection/records.h"
#include "foundation/access_level.h"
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

}  // namespace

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
