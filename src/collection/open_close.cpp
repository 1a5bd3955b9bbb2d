// Opening and closing a collection: the ordered steps that take the collection object from closed to
// open and back, and the checks and preparations the opening runs.
#include "collection/open_close.h"
#include "platform/name_changes.h"
#include "collection/program_state.h"
#include "collection/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/collection_links.h"
#include "collection/collection_neighbours.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/pointer_bounds.h"
#include "components/pointer_reports.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/repair.h"
#include "collection/retention.h"
#include "collection/timeline_services.h"
#include "collection/use_statistics.h"
#include "foundation/read_bounds.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/element_history.h"
#include "foundation/failure_scope.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

// Per open collection object, the writes the system had refused when it opened.
std::map<const TDatabase*, long>& RefusedWritesAtOpen() {
  static std::map<const TDatabase*, long> counts;
  return counts;
}

unsigned long outerOpenings = 0;

IOpeningNeighbours standIn;
IOpeningNeighbours* installed = nullptr;
TOpeningConsent openingConsent;

bool OpeningConsented(TDatabase& db) {
  if (!openingConsent) return true;
  const TOpeningConsent consent = std::move(openingConsent);
  openingConsent = nullptr;
  return consent(db);
}

// A collection from elsewhere (an archive) may hold links that lead out of its folder; writing through
// them would change files the collection does not own, so such a collection is not opened. The header
// file and the collection folder themselves may be links only to places beside them. The documents folder
// of the temporary files is checked like any other: the program's own links there lead to member files
// inside the collection.
bool LinksStayInside(const std::string& kno) {
  std::error_code ec;
  const std::string folder = ResolveCaseInsensitive(ChangeFileExt(kno, ""));
  const std::string beside = fs::weakly_canonical(fs::absolute(kno, ec).parent_path(), ec).string();
  TLinkOut out;
  bool leaves = false;
  for (const std::string& own : {kno, folder}) {
    if (leaves || !fs::is_symlink(fs::symlink_status(own, ec))) continue;
    out.target = FinalLinkTarget(own);
    out.link = own;
    leaves = out.target.empty() || !IsCanonicalPathWithin(beside, out.target);
  }
  // A link to a device, FIFO or socket where the collection reads a file is that file's own fault,
  // named (and set aside by the repair) with the other entries that are no regular file.
  std::vector<std::string> odd;
  for (const std::string& entry : NonRegularFiles(folder))
    odd.push_back(fs::path(entry).lexically_relative(folder).generic_string());
  if (!leaves) leaves = FindLinkLeavingFolder(folder, out, odd);
  if (!leaves) return true;
  // A link that leads round in a loop leads nowhere: it is named as one.
  (void)fs::status(out.link, ec);
  if (ec == std::errc::too_many_symbolic_link_levels) {
    ShowError("Cannot open collection: a link in it leads round in a loop\r\nCollection=" + kno + "\r\nLink=" +
              out.link);
    return false;
  }
  ShowError("Cannot open collection: a link in it leads outside its folder\r\nCollection=" + kno + "\r\nLink=" +
            out.link + "\r\nTarget=" + out.target);
  return false;
}

// The on-line help of the write-access message.
constexpr const char* kWriteAccessHelp = "https://korvantis.org/help/write-access.htm";

// The timelines belong to the program's collection object (they reach it through its accessor).
bool OwnsTimelines(const TDatabase& db) { return IsTheCollection(db); }

// Frees every per-collection object without writing anything more, uninstalls the links and releases
// the lock. Each part is guarded so that one failure leaves no reference behind.
void DropCollectionObjects(TDatabase& db) {
  auto guarded = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  guarded([&] { db.EmptySlots.reset(); });
  guarded([&] {
    if (OptimizationRecordAllocated()) FreeOptimizationRecord();
  });
  guarded([&] { ReleaseModelFile(db.BasePath); });
  guarded([&] {
    if (OwnsTimelines(db) && (SleepTimeline || LearningTimeline)) CloseTimelines();
  });
  guarded([&] {
    db.RepetitionSchedule.reset();
    db.PendingQueue.reset();
    db.DrillQueue.reset();
    db.PriorityQueue.reset();
    db.OutstandingQueue.reset();
    db.OutstandingItems.reset();
    db.OutstandingTopics.reset();
    db.RandomTestQueue.reset();
    db.History.reset();
    PriorityQueueChanged();
  });
  guarded([&] { FreeCollectionRegistries(db); });
  guarded([&] { db.Tasklist.reset(); });
  guarded([&] { db.Settings.reset(); });
  guarded([&] { db.KeepRecordFilesOpen(false); });
  guarded([&] { db.CloseKnoFile(); });
  if (db.Links) db.Links->Uninstall();
  db.IsOpen = false;
}

}  // namespace

unsigned long OuterOpeningCount() { return outerOpenings; }

IOpeningNeighbours& OpeningNeighbours() { return installed ? *installed : standIn; }
void SetOpeningConsent(TOpeningConsent consent) { openingConsent = std::move(consent); }

void ResetOpeningState() {
  RefusedWritesAtOpen().clear();
  openingConsent = nullptr;
}
void SetOpeningNeighbours(IOpeningNeighbours* neighbours) { installed = neighbours; }

void IOpeningNeighbours::InstallFontFile(const std::string& path) { ::InstallFontFile(path); }

bool IOpeningNeighbours::TestRegistryFolderWritable(const std::string& headerPath, bool& newWindows) {
  newWindows = false;
  const std::string header = MapUNCPathToDrive(headerPath);
  const std::string folder =
      ResolveCaseInsensitive(JoinPath(ChangeFileExt(header, ""), "\\registry"));
  std::error_code ec;
  const bool existed = fs::is_directory(folder, ec);
  if (!existed) {
    fs::create_directories(folder, ec);
    if (ec) return false;
  }
  const std::string probe = JoinPath(folder, "\\KorvantisRegistryAccess.reg");
  const int fd = FileOpen(probe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool writable = fd >= 0;
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
  }
  if (!existed) fs::remove(folder, ec);
  return writable;
}

// ---- opening ----

void TDatabase::OpenCollection(std::string& path, bool verify) {
  if (path.empty()) path = SampleCollectionName;
  if (IsOpen) CloseCollection();
  struct TOpeningMark {
    bool was = CollectionOpening;
    TOpeningMark() {
      if (!was) ++outerOpenings;
      CollectionOpening = true;
    }
    ~TOpeningMark() { CollectionOpening = was; }
  } mark;
  try {
    path = MapUNCPathToDrive(path);
    if (CheckBackupCollection(path)) return;
    if (!LockCollection(path, verify)) return;
    // Unlocked until now, the files may have been changed by anyone: every handle kept from before
    // looks at its file again.
    NoteNameChange();
    if (!LinksStayInside(path)) {
      CloseKnoFile();
      return;
    }
    // Before anything reads a file of the folder: what is no regular file there is refused once, here,
    // instead of by every reader at every use.
    bool repairAsked = false;
    if (!SetAsideNonRegularFiles(*this, path, repairAsked)) {
      CloseKnoFile();
      if (!repairAsked || !QuickRepairAfterCrash(path, "Replacing what is not a regular file",
                                                 "Collection entries that were not regular files are moved aside "
                                                 "and made anew: the records, counters, queues and tree are checked"))
        return;
      MarkSessionClosed(ChangeFileExt(path, ""));
      if (!LockCollection(path, verify) || !SetAsideNonRegularFiles(*this, path, repairAsked)) {
        CloseKnoFile();
        return;
      }
    }
    if (!CheckWriteAccess(path)) {
      CloseKnoFile();
      return;
    }
    if (!ReadDataRecord(path) || !OpeningConsented(*this)) {
      CloseKnoFile();
      return;
    }
    // After a repair run on the closed files: the session counts as closed, and the header is locked and
    // read again.
    const auto reopenRepaired = [&] {
      MarkSessionClosed(BasePath);
      if (LockCollection(path, verify) && ReadDataRecord(path)) return true;
      CloseKnoFile();
      return false;
    };
    // Element records or tree nodes cut short are damage that the repair mends from the other files: the
    // user hears of it once and is offered the repair, and nothing is cut or added on their word before.
    // After an end without closing the checks below mend them without a question.
    if (!RepairInProgress && CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly &&
        !EndedWithoutClosing(BasePath)) {
      if (const std::string missing = ShortRecordFiles(*this); !missing.empty()) {
        const std::string kno = KnoFileName();
        CloseKnoFile();
        if (AskYesNo("The collection's files hold fewer records than it counts (a file cut short or a damaged "
                     "header)" + missing + "\r\nCollection=" + kno +
                     "\r\n\r\nRepair the collection? The missing records are rebuilt from its other files; "
                     "without the repair it does not open") != mrYes ||
            !QuickRepairAfterCrash(kno, "Mending missing records",
                                   "The collection's files held fewer records than it counts: the missing records "
                                   "are rebuilt and the records, counters, queues and tree are checked"))
          return;
        if (!reopenRepaired()) return;
        if (const std::string left = ShortRecordFiles(*this); !left.empty()) {
          CloseKnoFile();
          ShowError("Cannot open collection: the repair left its files cut short" + left + "\r\nCollection=" + kno);
          return;
        }
      }
    }
    CutOversizedRecordFiles(*this);
    // Killed or cut off last time: the basic checks mend the records, counters, queues and tree from the
    // element records before anything reads them (once; a failed check leaves the normal opening).
    if (!RepairInProgress && CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly &&
        EndedWithoutClosing(BasePath)) {
      const std::string kno = KnoFileName();
      CloseKnoFile();
      QuickRepairAfterCrash(kno);
      if (!reopenRepaired()) return;
    }
    // Names and elements pointing past the end of a cut member file or compon.dat: told once, here, with
    // the repair offered where it mends them, instead of by every read.
    if (!RepairInProgress && CheckPointersIntoFiles(*this) == TPointerCheck::RepairChosen) {
      const std::string kno = KnoFileName();
      CloseKnoFile();
      QuickRepairAfterCrash(kno, "Mending pointers past the end of files",
                            "Name indexes that name members their member files lost are made again, the places "
                            "of those members kept; the records, counters, queues and tree are checked");
      if (!reopenRepaired()) return;
      ResetComponentPointerReports();
    }
    if (!OptimizationRecordAllocated()) AllocateOptimizationRecord(*OptimizationRecord);
    // From here on the registries and the foundation reach this collection.
    if (!Links) Links = std::make_shared<TCollectionLinks>(*this);
    Links->Install();

    UpdateApplicationTitle();
    LoadSettings();
    RunFileUpgrades();
    CreateQueues();
    PriorityQueueChanged();
    if (OwnsTimelines(*this)) {
      try {
        LoadTimelines();
      } catch (const std::exception& e) {
        ShowErrorWithException("Cannot load timelines", &e);
      }
    }
    if (!RepairInProgress && CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly) RemoveRepairLeftovers(BasePath);
    CreateRegistries();
    CreateMissingFiles();
    KeepRecordFilesOpen(true);
    OpeningNeighbours().LoadInterfaceTranslation();
    VerifyDataRecord();
    LoadOrCollectOutstanding(false);
    VerifySecondaryStorage();
    InitCollectionVariables();
    InstallCollectionFonts(IncludeTrailingSeparator(JoinPath(BasePath, "\\font")));
    LoadEmptySlots();
    UpdateUseStatistics(*this);
    VerifyRetentionData(*this);
    // After every upgrade step: writing the header marks it with today's layout.
    TakeOverOldPassword();
    IsOpen = true;
    // Whole now: a creation that was under way is complete.
    if (CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly) MarkCollectionCreated(KnoFileName());
    RefusedWritesAtOpen()[this] = RefusedWriteCount();
    if (CurrentAccessLevel() != alReadOnly && !RecordFilesReadOnly) MarkSessionOpen(BasePath);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open collection files at " + path, &e);
    // Nothing half-opened may keep files or answer the links: the object is plainly closed.
    DropCollectionObjects(*this);
  }
}

// ---- closing ----

void TDatabase::CloseCollection() {
  if (!IsOpen) return;
  const std::string shown = BasePath + "." + "Kno";
  // A close that cannot write (a full disk) fails in many of its steps: the user hears of it once.
  const TFailureScope failures;
  // Every step runs even when one before it failed: a failure must not lose what the others save.
  std::exception_ptr failure;
  auto step = [&](auto&& f) {
    try {
      f();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([&] { UpdateUseStatistics(*this); });
  step([&] {
    SaveEmptySlots();
    EmptySlots.reset();
  });
  step([&] { WriteDataRecord(true); });
  step([&] { WriteSettings(); });
  // After the settings are written: a pass that was not stopped can be rebuilt at the next opening.
  step([&] { FreeBranchLearning(); });
  step([&] {
    if (OptimizationRecordAllocated()) FreeOptimizationRecord();
  });
  step([&] {
    if (OwnsTimelines(*this)) CloseTimelines();
  });
  step([&] {
    if (PendingQueue || PriorityQueue || History) FreeQueues();
  });
  step([&] { FreeCollectionRegistries(*this); });
  step([&] { Settings.reset(); });
  step([&] { KeepRecordFilesOpen(false); });
  // Whatever a failed step left behind goes too; the header file is closed last, releasing the lock.
  const std::string base = BasePath;
  DropCollectionObjects(*this);
  EndWriteGuard(*this);
  ForgetFileReadBounds();
  // Closed in order: the next opening need not check the collection. Writes the system refused meanwhile
  // leave the mark of an unclean end, so that the next opening checks what they left.
  const auto opened = RefusedWritesAtOpen().extract(this);
  if (!failure && !opened.empty() && RefusedWriteCount() == opened.mapped()) MarkSessionClosed(base);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot close " + shown, &e);
    } catch (...) {
      ShowError("Cannot close " + shown);
    }
  }
}

// ---- the checks and preparations of the opening ----

bool TDatabase::CheckBackupCollection(const std::string& path) {
  const auto at = path.find("(((");
  const std::string tail = at == std::string::npos ? std::string() : UpperCaseAscii(path.substr(at + 3));
  if (tail.rfind("BACKUP OF ", 0) != 0 || tail.find("CREATED ON ") == std::string::npos ||
      tail.find(")))") == std::string::npos || tail.find('-') == std::string::npos)
    return false;
  return AskYesNoCancelDefaultNo(
             "This is a backup collection!\r\nAre you sure you want to open it?\r\nCollection name: \r\n(((" + tail) !=
         mrYes;
}

bool TDatabase::CheckWriteAccess(const std::string& path) {
  bool newWindows = false;
  if (OpeningNeighbours().TestRegistryFolderWritable(path, newWindows)) return true;
  std::string text = "You do not have administrative permissions to write to this collection:\r\n" + path + "\r\n";
  if (newWindows)
    text += "\r\n" + std::string("In Vista, you can use Run as Administrator (right click on Korvantis icon)") + "\r\n";
  std::string upper = UpperCaseAscii(path);
  std::replace(upper.begin(), upper.end(), '/', '\\');
  if (upper.find("\\PROGRAM FILES\\") != std::string::npos)
    text += "\r\n" + std::string("You can move this collection out from the \\Program Files\\ folder");
  ShowErrorWithLink(text, kWriteAccessHelp);
  return false;
}

void TDatabase::UpdateApplicationTitle() {
  try {
    const std::string title =
        CollectionName + " (Korvantis " + "2008" + ": " + IncludeTrailingSeparator(ExtractFileDir(KnoFileName())) + ")";
    OpeningNeighbours().SetTitles(title, "Statistics [" + CollectionName + "]");
  } catch (const std::exception&) {
    ShowError("Cannot update application title");
  }
}

void TDatabase::VerifySecondaryStorage() {
  std::string s = SecondaryPath == BasePath ? std::string() : SecondaryPath;
  if (s.empty()) return;
  try {
    if (!IsCDDrive(s)) return;
    if (!CDLabel.empty()) {
      // The interface's own reminder of a removable medium, translated with the other labels.
      ShowInformation(LearningNeighbours().InterfaceText(49) + " " + CDLabel);
      return;
    }
    std::string name = ExtractFileName(ExcludeTrailingSeparator(s));
    if (name.empty()) name = CollectionName;
    ShowInformation("Cannot find " + name + " files in drive " + ExcludeTrailingSeparator(s) + ":");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying secondary storage\r\n" + s, &e);
  }
}

void TDatabase::InitCollectionVariables() {
  try {
    CreateWithoutAsking = false;
    DrillStarted = false;
    RefreshCurrentCategory();
    std::int32_t tasklist = CollectionSettings.CurrentTasklist;
    SetCurrentTasklist(tasklist, false);
    OpeningNeighbours().HideFindDetails();
    CollectionNeighbours().StopLearning();
    ArrangingInFolders = false;
  } catch (const std::exception&) {
    ShowError("Error initializing collection variables");
  }
}

void TDatabase::InstallCollectionFonts(const std::string& folder) {
  try {
    std::error_code ec;
    const std::string dir = ResolveCaseInsensitive(ExcludeTrailingSeparator(folder));
    if (!fs::is_directory(dir, ec)) return;
    // Offering a font marks it offered by renaming it: in read-only access nothing in the collection is
    // renamed, so its own fonts are not offered; the program's fonts are.
    if (CurrentAccessLevel() == alReadOnly && !BasePath.empty()) {
      const fs::path base = fs::weakly_canonical(fs::path(ExcludeTrailingSeparator(BasePath)), ec);
      const fs::path at = fs::weakly_canonical(fs::path(dir), ec);
      const auto [b, a] = std::mismatch(base.begin(), base.end(), at.begin(), at.end());
      if (b == base.end()) return;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file(ec) && !name.empty() && name[0] != '_' &&
          SameText(ExtractExtension(name), "ttf"))
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string full = JoinPath(dir, name);
      if (AskYesNo("Install font " + name + "?" + "\r\n" + full) == mrYes) OpeningNeighbours().InstallFontFile(full);
      RenamePath(full, JoinPath(dir, "_" + name));
    }
  } catch (const std::exception&) {
    ShowError("Error installing fonts");
  }
}

void TDatabase::ResetOpenFlags() {
  CreateWithoutAsking = false;
  ElementInfoOpen = ContentsOpen = WorkloadOpen = false;
}
