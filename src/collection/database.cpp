// The collection object itself: creation, paths and folders, the open-once discipline of the record files.
#include "collection/database.h"

#include "collection/algorithm_optimization_record.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/history.h"
#include "collection/retention.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

bool BatchOperationActive = false;
bool FutureStatisticsConfirmed = false;
std::string ScratchPath;

namespace {
// The collection object of the program: the main window's, or for a while a repair's or an import's.
TDatabase* programCollection = nullptr;

[[noreturn]] void NoCollectionOpen() { throw std::runtime_error("No collection is open"); }
}  // namespace

void SetCollectionObject(TDatabase* db) { programCollection = db; }

bool CollectionExists() { return programCollection != nullptr; }

bool IsTheCollection(const TDatabase& db) { return programCollection == &db; }

TCollectionObjectScope::TCollectionObjectScope(TDatabase* db) : kept_(programCollection) { programCollection = db; }

TCollectionObjectScope::~TCollectionObjectScope() { programCollection = kept_; }

TDatabase& TheCollection() {
  if (!programCollection) NoCollectionOpen();
  return *programCollection;
}

bool CollectionIsOpen() { return programCollection && programCollection->IsOpen; }

TDatabase& TheOpenCollection() {
  if (!CollectionIsOpen()) NoCollectionOpen();
  return *programCollection;
}

namespace {

TStandInNeighbours standInNeighbours;
ICollectionNeighbours* neighbours = nullptr;

// Bytes of the files below a folder that exists (the walk skips the exclusion list); 0 for none.
std::int64_t TreeSize(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) ? DirectoryTreeSize(folder) : 0;
}

}  // namespace

ICollectionNeighbours& CollectionNeighbours() { return neighbours ? *neighbours : standInNeighbours; }
void SetCollectionNeighbours(ICollectionNeighbours* n) { neighbours = n; }

TDatabase::TDatabase() {
  OptimizationRecord = std::make_shared<TOptimizationRecord>();
  OptimizationRecordBytes = std::uint16_t(OptimizationRecordSize());
  QuestionFont = AnswerFont = InterfaceFont = HighlighterFont = TFont{};
  ComponentData = std::make_shared<TComponentData>(this);
  // A held bulk write reaches the tree and the records only after the texts and components they point
  // to, and the records only after the tree: an element whose record arrived has its place in the tree
  // (the record holds no parent, so a repair could only heap it under "Recovered"); a node whose record
  // did not arrive lies beyond the elements, where the repair cuts it off.
  ContentsFile.SetDrainRank(1);
  ElementInfoFile.SetDrainRank(2);
}

TDatabase::~TDatabase() {
  ComponentData->Clear();
  // The owner closes the collection first; this only makes sure no descriptor outlives the object.
  KeepRepetitionHistoryOpen(*this, false);
  KeepRetentionFilesOpen(*this, false);
  CloseKnoFile();
}

void TDatabase::ReportMessage(const std::string& text) { ShowInformation(text); }

// ---- paths and folders ----

std::string TDatabase::CollectionFile(const std::string& relative) const {
  return ResolveCaseInsensitive(JoinPath(BasePath, relative));
}

std::string TDatabase::FolderOf(const std::string& relative, bool create, bool* exists) const {
  const std::string path = CollectionFile(relative);
  std::error_code ec;
  bool there = fs::is_directory(path, ec);
  // After a refused write nothing is made in the collection, a missing folder included.
  if (!there && create && !WriteGateClosed(path)) there = CreateDirectoryPath(path);
  if (exists) *exists = there;
  return path;
}

std::string TDatabase::InfoFolder(bool* exists) const { return FolderOf("\\info", false, exists); }
std::string TDatabase::ReportsFolder(bool* exists) const { return FolderOf("\\reports", true, exists); }
std::string TDatabase::SubsetsFolder(bool* exists) const { return FolderOf("\\subsets", true, exists); }
std::string TDatabase::TempFolder(bool* exists) const {
  // Viewing a file still works on a collection that takes no writes, and the collection is left as it was.
  if (KeepsWritesOut()) return SessionTempFolder(exists);
  return FolderOf("\\temp", true, exists);
}

bool TDatabase::KeepsWritesOut() const {
  return RecordFilesReadOnly || WritesStopped(*this) || (IsOpen && CurrentAccessLevel() == alReadOnly);
}

std::string TDatabase::TempFileName(const std::string& name) const {
  return JoinPath(TempFolder(), name + ".tmp");
}

std::string PlansFolder(bool* exists) {
  const std::string path = ResolveCaseInsensitive(JoinPath(ProgramFolder(), "\\plans"));
  std::error_code ec;
  const bool there = fs::is_directory(path, ec) || CreateDirectoryPath(path);
  if (exists) *exists = there;
  return path;
}

TRegistry* TDatabase::RegistryOfKind(int kind) const {
  switch (kind) {
    case 1: return TextRegistry.get();
    case 2: return FontRegistry.get();
    case 3: return LexiconRegistry.get();
    case 4: return ImageRegistry.get();
    case 5: return SoundRegistry.get();
    case 6: return VideoRegistry.get();
    case 7: return ScriptRegistry.get();
    case 8: return StyleRegistry.get();
    case 9: return BinaryRegistry.get();
    case 10: return TemplateRegistry.get();
    case 11: return TranslationRegistry.get();
    case 12: return PhoneticRegistries ? PhoneticRegistries->First.get() : nullptr;
    case 13: return PhoneticRegistries ? PhoneticRegistries->Second.get() : nullptr;
    case 14: return CommentRegistry.get();
    case 15: return OLERegistry.get();
    case 16: return CategoryRegistry.get();
    case 17: return TasklistRegistry.get();
    case 18: return ReferenceRegistry.get();
    default: return nullptr;
  }
}

std::int64_t TDatabase::CollectionSize() const {
  std::error_code ec;
  std::int64_t total = 0;
  const auto kno = fs::file_size(ResolveCaseInsensitive(KnoFileName()), ec);
  if (!ec) total += std::int64_t(kno);
  return total + TreeSize(ResolveCaseInsensitive(BasePath));
}

std::int64_t TDatabase::WorkingFoldersSize() const {
  // 64-bit: working folders of several gigabytes are not rare after years of imports.
  std::int64_t total = 0;
  for (const char* rel : {"\\temp", "\\html", "\\reports", "\\subsets"}) total += TreeSize(CollectionFile(rel));
  total += TreeSize(ResolveCaseInsensitive(JoinPath(ProgramFolder(), "\\plans\\reports")));
  return total;
}

std::int64_t TDatabase::SecondaryStorageSize() {
  std::int64_t total = 0;
  try {
    for (TRegistry* r : {TextRegistry.get(), OLERegistry.get(), ImageRegistry.get(), SoundRegistry.get(),
                         VideoRegistry.get(), ScriptRegistry.get(), BinaryRegistry.get()}) {
      if (!r) continue;
      const std::int64_t size = r->SecondaryFilesSize();
      if (size < 0) return -1;
      total += size;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing secondary storage size", &e);
  }
  return total;
}

// ---- the open-once discipline ----

namespace {

// The path is looked up, and the message made a string, only when the file is not open yet: nested
// scopes open it thousands of times (a pass once per record it reads).
void OpenRecordFile(const TDatabase& db, TRecordFile& file, bool& flag, bool& opened, const char* relative,
                    bool readOnly, const char* failure, bool failureNamesPath = false) {
  opened = false;
  if (flag) return;
  const std::string path = db.CollectionFile(relative);
  try {
    file.Open(path, readOnly);
    flag = true;
    opened = true;
  } catch (const std::exception& e) {
    FatalError(failureNamesPath ? failure + path : std::string(failure), &e);
  }
}

void CloseRecordFile(TRecordFile& file, bool& flag, bool opened, const char* failure) {
  if (!opened || !flag) return;
  flag = false;
  try {
    file.Close();
  } catch (const std::exception&) {
    ShowError(failure);
  }
}

}  // namespace

void TDatabase::OpenElementInfoFile(bool& opened) {
  OpenRecordFile(*this, ElementInfoFile, ElementInfoOpen, opened, "\\info\\elinfo.dat", RecordFilesReadOnly,
                 "Cannot open elinfo.dat");
}
void TDatabase::CloseElementInfoFile(bool opened) {
  CloseRecordFile(ElementInfoFile, ElementInfoOpen, opened, "Cannot close elinfo.dat");
}
void TDatabase::OpenContentsFile(bool& opened) {
  OpenRecordFile(*this, ContentsFile, ContentsOpen, opened, "\\info\\contents.dat", RecordFilesReadOnly,
                 "Cannot open contents.dat file");
}
void TDatabase::CloseContentsFile(bool opened) {
  CloseRecordFile(ContentsFile, ContentsOpen, opened, "Cannot close hierarchy file");
}
void TDatabase::OpenWorkloadFile(bool& opened) {
  // Read at random a few times in every review (the old day and the new): a few hundred kilobytes at most.
  WorkloadFile.SetKeepWhole(true);
  OpenRecordFile(*this, WorkloadFile, WorkloadOpen, opened, "\\info\\workload.dat", RecordFilesReadOnly,
                 "Cannot open file: ", true);
}
void TDatabase::KeepRecordFilesOpen(bool keep) {
  if (keep) {
    OpenElementInfoFile(keptElements_);
    OpenContentsFile(keptContents_);
    OpenWorkloadFile(keptWorkload_);
    KeepRetentionFilesOpen(*this, true);
    KeepRepetitionHistoryOpen(*this, true);
    return;
  }
  KeepRepetitionHistoryOpen(*this, false);
  KeepRetentionFilesOpen(*this, false);
  CloseWorkloadFile(keptWorkload_);
  CloseContentsFile(keptContents_);
  CloseElementInfoFile(keptElements_);
  keptElements_ = keptContents_ = keptWorkload_ = false;
  try {
    ComponentFile.Close();
  } catch (const std::exception&) {
    ShowError("Cannot close compon.dat");
  }
  FlushWrittenFiles(true);
}
void TDatabase::CloseWorkloadFile(bool opened) {
  CloseRecordFile(WorkloadFile, WorkloadOpen, opened, "Cannot close Workload.dat");
}
