// Members of the opening that the lock and the header reading call.
#include <filesystem>
#include <system_error>

#include "collection/database.h"
#include "collection/algorithm_optimization_record.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

// Stand-in until creating collections is built: an existing header file is found, nothing is created.
bool TDatabase::CreateAbsent(std::string& path, bool ask, bool& created) {
  created = false;
  if (IsOpen) {
    ShowError("Database not closed in CreateAbsent");
    return false;
  }
  path = ResolveCaseInsensitive(path);
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return true;
  ShowError("Collection " + path + " does not exist");
  return false;
}

bool TDatabase::VerifyCollectionFiles(const std::string& path) {
  try {
    const std::string folder = ResolveCaseInsensitive(ChangeFileExt(path, ""));
    auto nonEmpty = [&](const char* rel) {
      std::error_code ec;
      const auto size = fs::file_size(ResolveCaseInsensitive(JoinPath(folder, rel)), ec);
      return !ec && size > 0;
    };
    std::error_code ec;
    return fs::is_directory(folder, ec) && nonEmpty("\\info\\compon.dat") && nonEmpty("\\registry\\text.ptr");
  } catch (const std::exception&) {
    ShowError("Error verifying presence of collection files");
    return false;
  }
}

// Stand-in until the upgrade of older layouts is built: every header may be opened as it is.
bool TDatabase::UpgradeOldFormat() { return true; }

void TDatabase::ReadOptimizationRecord() {
  ReadOptimizationRecordFile(BasePath, CurrentAccessLevel() == alReadOnly, Header.Version, *OptimizationRecord);
}

bool TDatabase::WriteOptimizationRecord(const std::string& basePath, bool create) {
  return WriteOptimizationRecordFile(basePath, create, CurrentAccessLevel() == alReadOnly, *OptimizationRecord);
}
