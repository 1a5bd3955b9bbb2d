// Creating a collection: finding the likeliest header path, creating the header and the learning model
// of a new collection, and the files of the collection folder that the first opening creates.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/day_subsets.h"
#include "collection/open_close.h"
#include "collection/priority_queue.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "platform/name_changes.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(ResolveCaseInsensitive(path), ec);
}

bool Missing(const std::string& path) {
  std::error_code ec;
  return !fs::exists(path, ec);
}

// The value that marks the start of a component file.
constexpr std::uint16_t kComponentFileSignature = 54321;

// Lies in the folder of a collection being created until its first opening made it whole.
std::string CreationMarkerPath(const std::string& kno) {
  return JoinPath(ChangeFileExt(kno, ""), "\\info\\creating.run");
}

bool CreationInterrupted(const std::string& kno) {
  std::error_code ec;
  return fs::exists(ResolveCaseInsensitive(CreationMarkerPath(kno)), ec);
}

// The files the first opening makes of an interrupted creation go: none holds anything of the user's
// yet, and any of them may be cut short. The creation then runs again.
void ForgetInterruptedCreation(const std::string& kno) {
  const std::string base = ResolveCaseInsensitive(ChangeFileExt(kno, ""));
  const std::string marker = ResolveCaseInsensitive(CreationMarkerPath(kno));
  std::error_code ec;
  for (const char* sub : {"\\info", "\\registry"})
    for (fs::directory_iterator it(ResolveCaseInsensitive(JoinPath(base, sub)), ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file(ec) && it->path().string() != marker) RemovePath(it->path(), ec);
}

}  // namespace

void MarkCollectionCreated(const std::string& kno) {
  std::error_code ec;
  // No kept handle holds the marker: the handles of the other files keep what they know.
  const TOwnNameChanges own;
  RemovePath(ResolveCaseInsensitive(CreationMarkerPath(kno)), ec);
}

bool TDatabase::GuessLikeliestPath(std::string& path) {
  try {
    const std::string folder = ExtractFilePath(path);
    const std::string name = ChangeFileExt(ExtractFileName(path), "");
    std::vector<std::string> candidates;
    if (UpperCaseAscii(path).find(".KNO") != std::string::npos) candidates.push_back(path);
    if (!name.empty()) {
      candidates.push_back(folder + name + ".Kno");
      candidates.push_back(JoinPath(ProgramFolder(), "\\systems\\" + name + ".Kno"));
      const std::string relative = folder + name + ".Kno";
      if (!relative.empty() && relative[0] != '/') candidates.push_back(JoinPath(ProgramFolder(), relative));
      std::string alone = name + ".Kno";
      ExpandRelativePath(alone);
      candidates.push_back(alone);
    }
    for (const std::string& candidate : candidates) {
      if (IsFile(candidate)) {
        path = ResolveCaseInsensitive(candidate);
        return true;
      }
    }
    path = (folder.empty() ? IncludeTrailingSeparator(JoinPath(ProgramFolder(), "\\systems")) : folder) +
           (name.empty() ? std::string("noname") : name) + ".Kno";
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot guess the likeliest path for: " + path, &e);
  }
  return false;
}

bool TDatabase::AgreeToCreate(std::string& path, bool ask, bool& create) {
  create = false;
  try {
    if (GuessLikeliestPath(path)) {
      // Killed while it was being created: it is created again, without asking, since nothing in it is
      // the user's yet.
      create = CreationInterrupted(path) && CurrentAccessLevel() != alReadOnly;
      return true;
    }
    // Something that is no regular file stands at the header's name (as guessed: a caller may name the
    // collection's folder): the collection exists but cannot be opened, and nothing is made over it.
    {
      std::error_code ec;
      const std::string at = ResolveCaseInsensitive(path);
      const fs::file_status status = fs::status(at, ec);
      if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
        ShowError("Cannot open collection: this is not a regular file\r\n" + at);
        return false;
      }
    }
    // The access level is the open collection's while one is open.
    if (!IsOpen && IsFile(path) && IsFileReadOnly(path)) SetAccessLevel(alReadOnly);
    if (CurrentAccessLevel() == alReadOnly) {
      ShowError("Collection " + path + " does not exist");
      return false;
    }
    if (ask && AskYesNo("Collection " + path + " does not exist" + "\r" + "\n" + "Do you want to create it?") != mrYes)
      return false;
    create = true;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create collection at: " + path, &e);
    return false;
  }
}

bool TDatabase::CreateAbsent(std::string& path, bool ask, bool& created) {
  created = false;
  if (IsOpen) {
    ShowError("Database not closed in CreateAbsent");
    return false;
  }
  bool create = false;
  if (!AgreeToCreate(path, ask, create)) return false;
  if (!create) return true;
  try {
    if (IsFile(path) && CreationInterrupted(path)) ForgetInterruptedCreation(path);
    if (!CreateCollectionFiles(path)) return false;
    created = true;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create collection at: " + path, &e);
    return false;
  }
}

bool TDatabase::CreateCollectionFiles(const std::string& path) {
  try {
    const std::string folder = ExtractFileDir(path);
    std::error_code ec;
    if (!CreateDirectoryPath(folder) || !fs::is_directory(folder, ec)) {
      ShowError("Cannot locate collection path\r\n" + path);
      return false;
    }
    // A file that has the collection folder's name is the user's, not ours: it is never deleted.
    // Checked before anything is written, so a refusal leaves no half-made collection.
    const std::string collectionFolder = ResolveCaseInsensitive(ChangeFileExt(path, ""));
    if (fs::exists(collectionFolder, ec) && !fs::is_directory(collectionFolder, ec)) {
      ShowError("Cannot create collection\r\nA file has the name of the collection folder:\r\n" + collectionFolder);
      return false;
    }
    if (!CanCreateFile(path)) {
      ShowError("This file cannot be created\r\n" + path);
      return false;
    }
    SetAccessLevel(alFullAccess);
    // First of all the mark of a creation under way: a creation stopped anywhere is made again.
    CreateDirectoryPath(JoinPath(collectionFolder, "\\info"));
    WriteFileData(ResolveCaseInsensitive(CreationMarkerPath(path)), {});
    NewDataRecord();
    std::array<std::uint8_t, kDataRecordSize> image{};
    EncodeDataRecord(Header, image);
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    CreateOptimizationRecord(*OptimizationRecord);
    return WriteOptimizationRecord(ChangeFileExt(path, ""), true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create collection\r\n" + path, &e);
    return false;
  }
}

// ---- the files of the collection folder ----

void TDatabase::CreateMissingFiles() {
  // Read-only access writes nothing; what is missing stays missing.
  if (CurrentAccessLevel() == alReadOnly) return;
  try {
    std::error_code ec;
    if (!fs::is_directory(ResolveCaseInsensitive(BasePath), ec)) CreateDirectoryWithPrompts(BasePath, false, false);
    ResetOpenFlags();
    // The repetition schedule of an older layout is built by the upgrade, not yet part of this build.
    if (Missing(CollectionFile("\\info\\elinfo.dat"))) {
      // An older "iteminfo.dat" is converted by the upgrade (not yet part of this build).
      CreateElementInfoFile();
    }
    if (Missing(CollectionFile("\\info\\contents.dat"))) CreateContentsFile();
    if (Missing(CollectionFile("\\info\\compon.dat"))) CreateComponentFile();
    if (Missing(CollectionFile("\\info\\workload.dat"))) CreateWorkloadFile();
    // The activities run while the collection opens write their reports there.
    ReportsFolder();
    // The day subsets read the element file: they are built once it exists.
    GenerateHistorySubsets(*this);
    if (Missing(ResolveCaseInsensitive(PriorityQueuePath()))) GeneratePriorityQueue();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating collection files and folders", &e);
  }
}

void TDatabase::CreateElementInfoFile() {
  try {
    bool there = false;
    InfoFolder(&there);
    if (!there) there = CreateDirectoryWithPrompts(JoinPath(BasePath, "\\info"), false, false);
    if (!there) throw std::runtime_error("Cannot create " + JoinPath(BasePath, "\\info"));
    TElementInfo root;
    NewElementInfo(root, ElementType::Topic);
    root.Status = ElementStatus::Dismissed;
    root.TitlePtr = 0;
    root.Ordinal = 0;
    std::array<std::uint8_t, kElementInfoSize> bytes{};
    EncodeElementInfo(root, bytes);
    ElementInfoFile.Open(JoinPath(BasePath, "\\info\\elinfo.dat"), false, true);
    ElementInfoOpen = true;
    ElementInfoFile.Write(0, bytes.data());
    CloseElementInfoFile(true);
  } catch (const std::exception& e) {
    FatalError("Cannot create item information file elinfo.dat", &e);
    return;
  }
  ::SetPriority(1, 0);
}

void TDatabase::CreateContentsFile() {
  try {
    bool there = false;
    InfoFolder(&there);
    if (!there) there = CreateDirectoryWithPrompts(JoinPath(BasePath, "\\info"), false, false);
    if (!there) throw std::runtime_error("Cannot create " + JoinPath(BasePath, "\\info"));
    TContentsNode node;
    ClearContentsNode(node);
    std::array<std::uint8_t, kContentsNodeSize> bytes{};
    EncodeContentsNode(node, bytes);
    WriteFileAtomically(JoinPath(BasePath, "\\info\\contents.dat"),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    FatalError("Cannot create contents.dat file", &e);
  }
}

void TDatabase::CreateComponentFile() {
  const std::string path = JoinPath(BasePath, "\\info\\compon.dat");
  try {
    const char bytes[4] = {char(kComponentFileSignature & 0xFF), char(kComponentFileSignature >> 8), 0, 0};
    WriteFileAtomically(path, std::string_view(bytes, sizeof bytes));
  } catch (const std::exception& e) {
    FatalError("Cannot create component file\r\n" + path, &e);
  }
}

void TDatabase::CreateWorkloadFile() {
  try {
    bool there = false;
    InfoFolder(&there);
    if (!there) there = CreateDirectoryWithPrompts(JoinPath(BasePath, "\\info"), false, false);
    if (!there) throw std::runtime_error("Cannot create " + JoinPath(BasePath, "\\info"));
    WriteFileAtomically(JoinPath(BasePath, "\\info\\workload.dat"), std::string_view());
  } catch (const std::exception& e) {
    FatalError("Cannot create Workload.dat file", &e);
  }
}

std::int64_t TDatabase::ComponentFileSize() const {
  std::error_code ec;
  const auto size = fs::file_size(CollectionFile("\\info\\compon.dat"), ec);
  return ec ? 0 : std::int64_t(size);
}

void TDatabase::ClearContentsNode(TContentsNode& node) { node = TContentsNode{}; }
