// The driver of the check and repair, its report, the copies made before it writes, and the basic
// checks after an end without an orderly close.
#include "collection/repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "collection/element_file_scope.h"
#include "collection/history.h"
#include "collection/tasklist.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/shell_services.h"
#include "foundation/record_file.h"
#include "foundation/small_dialogs.h"
#include "platform/file_calls.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ini.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/kept_component_file.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/user_records.h"

namespace fs = std::filesystem;

TRepairOptions RepairOptions;
bool RegistriesSwapped = false;

void PresetRepairOptions(int kind) {
  const bool upgrade = kind == 1;
  RepairOptions.Basic = true;
  RepairOptions.Registries = upgrade;
  RepairOptions.Translation = upgrade;
  RepairOptions.RepetitionHistory = upgrade;
  RepairOptions.Tasklists = false;
  RepairOptions.Filespace = false;
  RepairOptions.Lexicon = false;
  RepairOptions.Backup = false;
}

TRDatabase::TRDatabase() = default;
TRDatabase::~TRDatabase() = default;

// ---- report ----

void TRDatabase::ReportMessage(const std::string& text) {
  ++ErrorCount;
  try {
    if (!Box) return;
    if (!ReportStarted) {
      EarlyReports.push_back(text);
      return;
    }
    if (ErrorCount < 3000) {
      Box->LogMessage(text, true);
    } else if (ErrorCount == 3000) {
      Box->LogMessage("Too many errors!!!", true);
    } else if (ErrorCount % 100 == 0) {
      Box->ShowCount("Errors", ErrorCount);
      Box->SetErrors(ErrorCount);
    }
  } catch (const std::exception&) {
    ErrorCount /= 2;
  }
}

void TRDatabase::ReportCorrection(const std::string& label, double oldValue, double newValue) {
  // The debugging version shows one decimal more.
  const std::string pattern = ShellServices().DebuggingVersion() ? "0.00000" : "0.0000";
  const std::string before = FormatFloat(pattern, oldValue), after = FormatFloat(pattern, newValue);
  if (before != after) ReportMessage(label + " has been corrected from " + before + " to " + after);
}

void TRDatabase::LogNote(const std::string& text) {
  if (Box) Box->LogMessage(text, false);
}

void TRDatabase::LogError(const std::string& text) {
  if (Box) Box->LogMessage(text, true);
}

bool TRDatabase::Progress(std::int64_t units, bool poll) {
  ProgressDone += units;
  if (!poll || !Box) return false;
  if (ProgressDone > Box->TotalCount()) Box->SetTotal(ProgressDone);
  Box->ShowDone(ProgressDone);
  if (Box->Break()) {
    Aborted = true;
    return true;
  }
  return false;
}

void TRDatabase::ShowProgress(const std::string& message) {
  if (!Box) return;
  if (!message.empty()) Box->ShowMessage(message);
  if (ProgressDone > Box->TotalCount()) Box->SetTotal(ProgressDone);
  Box->ShowDone(ProgressDone);
}

// ---- flags ----

bool TRDatabase::GetFlag(std::int32_t n, std::int32_t flag) {
  if (n == 0) return false;
  if (n < 0 || std::size_t(n) > ElementFlags.size()) {
    ShowError("Cannot verify flag for item #" + std::to_string(n));
    return false;
  }
  return (ElementFlags[std::size_t(n - 1)] & flag) != 0;
}

void TRDatabase::SetFlag(std::int32_t n, std::int32_t flag) {
  if (n < 1 || std::size_t(n) > ElementFlags.size()) {
    ShowError("Cannot set flag for item #" + std::to_string(n));
    return;
  }
  ElementFlags[std::size_t(n - 1)] |= flag;
}

void TRDatabase::ClearFlag(std::int32_t n, std::int32_t flag) {
  if (n < 1 || std::size_t(n) > ElementFlags.size()) {
    ShowError("Cannot set flag for item #" + std::to_string(n));
    return;
  }
  ElementFlags[std::size_t(n - 1)] &= ~flag;
}

// ---- the run ----

std::int64_t TRDatabase::ProgressBudget() {
  std::int64_t budget = 0;
  try {
    const std::int64_t n = ElementCount;
    if (Options.Basic) budget += n + n / 2 + n / 100;
    if (Options.Filespace) {
      std::int64_t b = 0;
      for (TRegistry* r : {TextRegistry.get(), OLERegistry.get(), ImageRegistry.get(), SoundRegistry.get(),
                           VideoRegistry.get(), ScriptRegistry.get(), StyleRegistry.get(), BinaryRegistry.get()})
        if (r) b += r->HighestPosition;
      budget += 10 * b + 5 * std::int64_t(std::max(Header.Filespace, 0));
    }
    if (Options.Registries) {
      std::int64_t k = 0;
      for (TRegistry* r : {TextRegistry.get(), FontRegistry.get(), ReferenceRegistry.get(), OLERegistry.get(),
                           TasklistRegistry.get(), CategoryRegistry.get(), ImageRegistry.get(), SoundRegistry.get(),
                           VideoRegistry.get(), ScriptRegistry.get(), StyleRegistry.get(), BinaryRegistry.get(),
                           TemplateRegistry.get()})
        if (r) k += r->HighestPosition;
      if (Options.Translation && TranslationRegistry) k += TranslationRegistry->HighestPosition;
      budget += 26 * k + 400 * n + 5 * n + 2 * k;
    }
    if (Options.Lexicon && TextRegistry) budget += 3000 * std::int64_t(TextRegistry->HighestPosition);
    if (Options.RepetitionHistory) budget += 300 * n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error estimating time of the recovery", &e);
  }
  return std::max<std::int64_t>(budget, 1);
}

void TRDatabase::RunChecks() {
  // Every check walks the whole collection.
  const TBulkReadScope bulk;
  try {
    ElementCount = SizeCollection();
    SlotCountAtStart = Header.Filespace;
    ItemsPerDay = std::make_unique<TQueue>();
    TopicsPerDay = std::make_unique<TQueue>();
    if (Options.Basic) SaveDistributions();
    ElementFlags.assign(std::size_t(std::max(ElementCount, 0)), 0);
    Aborted = false;
    EmptyElements = 0;
    ProgressDone = 0;
    if (Box) Box->SetTotal(ProgressBudget());
  } catch (const std::exception& e) {
    ShowErrorWithException("Error recovering " + CollectionName, &e);
    Aborted = true;
    return;
  }
  try {
    // What the opening found comes first in the report.
    ReportStarted = true;
    for (const std::string& text : EarlyReports)
      if (Box) Box->LogMessage(text, true);
    EarlyReports.clear();
    LogNote("Checking " + std::to_string(ElementCount) + " records");
    if (!RecoverFolder.empty()) LogNote("Files as they were before the repair: " + RecoverFolder);
    // A rebuild of the repetition history cut short is finished before anything follows the links.
    CompleteRepetitionHistoryRebuild(*this);
    // Before any check reads the lists' names, so that a registry rebuild does not bury their tasks.
    MendLostTasklistNames();
    if (Options.Basic) {
      if (!Aborted) RecoverElementInfo();
      if (!Aborted) RecoverContents();
      if (!Aborted) VerifyPriorityQueue();
      if (!Aborted) RecoverSchedule();
      if (!Aborted) VerifyDistributions();
      if (!Aborted) VerifyNameIndexes();
      if (!Aborted) VerifyTasklistRecords();
      if (!Aborted) VerifyTaskAgreement();
      if (!Aborted) VerifyUserLists();
    }
    if (!Aborted && Options.Registries) RecoverRegistries();
    if (!Aborted && Options.Filespace) VerifyFilespaceSlots();
    if (!Aborted && Options.Lexicon) RebuildLexicon();
    if (!Aborted) ReportFilespaceChange();
    if (!Aborted && Options.RepetitionHistory) {
      bool cancelled = false;
      RecoverRepetitionHistory(*this, cancelled);
      if (cancelled) Aborted = true;
    }
    if (!Aborted && Box) Box->FlushReport();
    if (Options.Basic && Aborted) RestoreDistributions();
    if (!Aborted) VerifyLastDay();
    if (!Aborted && (Options.Filespace || Options.Registries)) RemoveEmptyFolders();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error recovering " + CollectionName, &e);
  }
  // The corrected queues reach their files before the collection closes.
  try {
    for (TQueue* q : {PriorityQueue.get(), PendingQueue.get(), RepetitionSchedule.get()})
      if (q) q->SaveNow();
    SaveOutstandingQueues();
    if (Settings && !Aborted) Settings->WriteInteger("Learning", "Outstanding day", 0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving the outstanding queue", &e);
  }
  ItemsPerDay.reset();
  TopicsPerDay.reset();
  ElementFlags.clear();
  FormattedTexts.clear();
}

void TRDatabase::VerifyNameIndexes() {
  LogNote("Verifying registry name indexes");
  for (TRegistry* r : {TextRegistry.get(), CommentRegistry.get(), FontRegistry.get(), ReferenceRegistry.get(),
                       OLERegistry.get(), ImageRegistry.get(), SoundRegistry.get(), VideoRegistry.get(),
                       StyleRegistry.get(), ScriptRegistry.get(), BinaryRegistry.get(), TemplateRegistry.get(),
                       CategoryRegistry.get(), TasklistRegistry.get()}) {
    if (!r) continue;
    try {
      if (r->MendNameIndex()) ReportMessage("The name index of the " + LowerCaseAscii(r->Name) + " registry was rebuilt");
    } catch (const std::exception& e) {
      ReportMessage("Cannot verify the name index of the " + LowerCaseAscii(r->Name) + " registry: " + e.what());
    }
  }
}

// A list whose name text was lost (a cut tasklist.rtx) is named as the opening names it on Yes, after its
// own files, so that it keeps its tasks; left, the rebuild would name it anew and its tasks would be lost.
void TRDatabase::MendLostTasklistNames() {
  if (!TasklistRegistry || CurrentAccessLevel() != alFullAccess || RecordFilesReadOnly) return;
  TRegistry& lists = *TasklistRegistry;
  // The lookups meet the lost text too: the report tells it.
  lists.NoteDamagedTextTold();
  for (std::int32_t t = 1; t <= lists.HighestPosition; ++t) {
    try {
      if (!lists.IsMemberTextLost(t)) continue;
      bool kept = false;
      const std::string name = NameForLostTasklist(*this, lists, kept);
      lists.RenameMember(t, name, false);
      ReportMessage("The name of task list #" + std::to_string(t) + " was lost: it is named \"" + name + "\"" +
                    (kept ? " after the files that hold its tasks" : ""));
    } catch (const std::exception& e) {
      ReportMessage("Cannot mend the name of task list #" + std::to_string(t) + ": " + e.what());
    }
  }
}

// After the name indexes: a category the member file lost is a deleted place now, and a task list that
// names it or a number no category has (the opening leaves those alone) gets 0 here.
void TRDatabase::VerifyTasklistRecords() {
  if (!TasklistRegistry || !CategoryRegistry) return;
  LogNote("Verifying task lists' categories");
  for (std::int32_t t = 1; t <= TasklistRegistry->HighestPosition; ++t) {
    try {
      if (TasklistRegistry->IsDeletedMember(t)) continue;
      TTasklistRecord record;
      std::int32_t position = t;
      GetTasklist(*TasklistRegistry, position, record);
      if (position != t) continue;
      const TTasklistRecord before = record;
      VerifyTasklistRecord(t, record);
      if (!(record == before))
        ReportMessage("Task list #" + std::to_string(t) + " named categories that do not exist: " +
                      std::to_string(before.Category) + ", " + std::to_string(before.Archive));
    } catch (const std::exception& e) {
      ReportMessage("Cannot verify task list #" + std::to_string(t) + ": " + e.what());
    }
  }
}

// A task edit cut short (adding, deleting or moving a task) can leave a list and the element disagreeing.
// A task without a description was never finished and goes. Each element keeps the task it names when
// that task is live and names it back; otherwise it names its one live task (the first, when several lists
// hold one); every other task of the element goes, and a task element whose task was deleted ends as the
// deletion leaves it, a dismissed topic naming none. One walk over the lists and one over the elements.
void TRDatabase::VerifyTaskAgreement() {
  if (!TasklistRegistry || CurrentAccessLevel() != alFullAccess || RecordFilesReadOnly) return;
  LogNote("Verifying tasks against their elements");
  using TTaskAt = std::pair<std::int32_t, std::int32_t>;  // list, task
  std::map<std::int32_t, std::vector<TTaskAt>> tasksOf;
  TRegistry& lists = *TasklistRegistry;
  try {
    for (std::int32_t t = 1; t <= lists.HighestPosition; ++t) {
      if (lists.IsDeletedMember(t) || lists.IsMemberTextLost(t) || lists.IsNamedBeyondMembers(t)) continue;
      const std::shared_ptr<TTasklist> list = OpenTasklist(t);
      if (!list) continue;
      bool opened = false;
      list->OpenFile(opened);
      const std::int32_t count = list->TaskCount();
      for (std::int32_t k = 1; k <= count; ++k) {
        TTaskData r;
        if (!list->ReadTask(k, r) || (r.TaskElement <= 0 && r.DescriptionMember == 0)) continue;
        const std::int32_t n = r.TaskElement;
        // Every task has a description ("-" for none): without one, the adding stopped before it.
        if (r.DescriptionMember == 0) {
          list->DeleteTask(k);
          ReportMessage("Task #" + std::to_string(k) + " of task list #" + std::to_string(t) +
                        " was never finished (no description): it is deleted");
          continue;
        }
        if (n >= 1 && n <= Header.Total && !IsDeleted(n)) tasksOf[n].push_back({t, k});
      }
      list->CloseFile(opened);
    }
    for (std::int32_t n = 1; n <= Header.Total; ++n) {
      TElementInfo info;
      ReadElementInfo(n, info);
      const auto found = tasksOf.find(n);
      // Only the lists' elements and task elements have their components read: the check stays as cheap as
      // the lists are long, after an unexpected end too.
      if (info.Status == ElementStatus::Deleted ||
          (found == tasksOf.end() && (info.Type != ElementType::Task || info.ComponentPtr == -1)))
        continue;
      std::int32_t task = 0, listNamed = 0;
      GetTaskData(n, task, listNamed);
      if (found == tasksOf.end() && task == 0 && listNamed == 0) continue;
      const std::vector<TTaskAt> held = found == tasksOf.end() ? std::vector<TTaskAt>() : found->second;
      TTaskAt keep{listNamed, task};
      if (std::find(held.begin(), held.end(), keep) == held.end()) {
        if (held.empty()) {
          // A task reference no list could hold is left to the checks of the elements' components.
          if (task == 0 || listNamed < 1 || listNamed > lists.HighestPosition) continue;
          // Its task was deleted: the element ends as the deletion leaves it.
          ReportMessage("Dismissing taskless element\r\n   " + ElementCaption(n) + "\r\n   Tasklist #" +
                        std::to_string(listNamed) + "\r\n   TaskNo #" + std::to_string(task));
          SetElementTask(n, 0, 0);
          DismissTasklessElement(n);
          continue;
        }
        keep = held.front();
        SetElementTask(n, keep.second, keep.first);
        ReportMessage("Element did not name its task: it names task #" + std::to_string(keep.second) +
                      " of task list #" + std::to_string(keep.first) + " now\r\n   " + ElementCaption(n));
      }
      for (const TTaskAt& other : held) {
        if (other == keep) continue;
        DeleteTaskEntry(other.first, other.second);
        ReportMessage("Task #" + std::to_string(other.second) + " of task list #" + std::to_string(other.first) +
                      " belonged to an element that names another task: it is deleted\r\n   " + ElementCaption(n));
      }
    }
  } catch (const std::exception& e) {
    ReportMessage(std::string("Cannot verify tasks against their elements: ") + e.what());
  }
}

// A member whose list of users leads past the user records (a write refused while the member's own record
// was written, as on a full disk) lost the users the list held: the registry repair lists them again from the
// elements' components, so the check tells to run it when it does not run now. The check after an end
// without an orderly close lists them again itself, with every other list the elements contradict.
void TRDatabase::VerifyUserLists() {
  LogNote("Verifying registry user lists");
  for (TRegistry* r : {TextRegistry.get(), FontRegistry.get(), ReferenceRegistry.get(), OLERegistry.get(),
                       ImageRegistry.get(), SoundRegistry.get(), VideoRegistry.get(), StyleRegistry.get(),
                       ScriptRegistry.get(), BinaryRegistry.get(), TemplateRegistry.get(), CategoryRegistry.get(),
                       TasklistRegistry.get()}) {
    if (!r) continue;
    std::int32_t damaged = 0;
    try {
      TRegistryFilesScope files(r);
      if (!r->FilesOpen) continue;
      TUserRecords records(*r);
      const std::int64_t users = records.Count();
      constexpr std::int32_t kRun = 4096;
      std::vector<TRegistryMember> members;
      for (std::int32_t first = 1; first <= r->HighestPosition; first += kRun) {
        const std::int32_t n = std::min(kRun, r->HighestPosition - first + 1);
        bool whole = true;
        try {
          r->ReadMemberRange(first, n, members);
        } catch (const std::exception&) {
          members.resize(std::size_t(n));
          // A cut member file: the run is read member by member, so the check stops at the first one missing.
          whole = false;
        }
        for (std::int32_t k = 0; k < n; ++k) {
          const std::int32_t i = first + k;
          if (!whole) r->ReadMember(i, members[std::size_t(k)]);
          // Every link of the list within the file, and no more links than records (a circle).
          std::int64_t link = members[std::size_t(k)].UserListHead, walked = 0;
          bool beyond = false;
          while (link >= 1 && !beyond) {
            beyond = link > users || ++walked > users;
            if (!beyond) link = records.Get(std::int32_t(link)).Previous;
          }
          if (!beyond) continue;
          if (++damaged <= 20)
            LogError("User list beyond its file at " + r->GetMemberCaption(i) + "\r\n   Registry: " +
                     RegistryKindName(r->Kind));
        }
      }
    } catch (const std::exception& e) {
      ReportMessage("Cannot verify the user lists of the " + LowerCaseAscii(r->Name) + " registry: " + e.what());
    }
    if (damaged > 20) LogError(std::to_string(damaged) + " user lists of the " + LowerCaseAscii(r->Name) +
                               " registry lead beyond its file");
    if (damaged > 0 && !Options.Registries && !MendsUserLists)
      LogError("The users of these members are listed again by the repair of the registries");
  }
  // The registry repair lists every user again anyway.
  if (MendsUserLists && !Options.Registries && !Aborted) MendUserLists();
}

// ---- copies made before the first write ----

namespace {

bool CopyOne(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) {
    error = "Cannot create " + to.parent_path().string() + ": " + ec.message();
    return false;
  }
  CopyFileOver(from, to, ec);
  if (ec) {
    error = "Cannot copy " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Files of a folder (not its subfolders) whose lower-case name passes keep.
bool CopyFolderFiles(const fs::path& folder, const fs::path& target, std::string& error,
                     bool (*keep)(const std::string&, const TRepairOptions&), const TRepairOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return true;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (keep && !keep(LowerCaseAscii(name), options)) continue;
    if (!CopyOne(entry.path(), target / name, error)) return false;
  }
  if (ec) {
    error = "Cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Why the settings file cannot be read (it is no regular file, or too large to be settings); empty when it
// can, or when there is none.
std::string UnreadableSettings(const std::string& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return {};
  if (!fs::is_regular_file(status)) return "not a regular file";
  return TIniFile(file, true).LoadError();
}

// What is no regular file, or settings too large to read, standing where the repair reads: moved into the
// recover folder (renamed, never read), so that the repair makes it anew and the opening after finds it whole.
bool SetAsideUnreadable(TRDatabase& repair, const std::string& file, const std::string& reason) {
  const fs::path from(file);
  const fs::path target = reason == "not a regular file"
                              ? fs::path(repair.RecoverFolder) / "Not regular files" / from.filename()
                              : fs::path(repair.RecoverFolder) / from.filename();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!ec) RenamePath(file, target.string(), ec);
  if (ec) {
    ShowError("Cannot repair the collection: " + file + " cannot be read and cannot be moved aside\r\nTo: " +
              target.string() + "\r\n" + ec.message());
    return false;
  }
  repair.ReportMessage((reason == "not a regular file" ? std::string("Not a regular file, replaced by a new file")
                                                       : "Cannot be read (" + reason + "), replaced by a new file") +
                       "\r\n   " + file + "\r\n   Moved to: " + target.string());
  return true;
}

bool KeepInfoFile(const std::string& name, const TRepairOptions& options) {
  if (name == "compon.dat") return options.Registries;
  if (name == "repetitionhist.dat" || name == "rephist.dat") return options.RepetitionHistory;
  if (name == "session.run") return false;
  return true;
}

}  // namespace

std::string CopyFilesBeforeRepair(const std::string& kno, const TRepairOptions& options, std::string& error) {
  error.clear();
  try {
    const std::string base = ChangeFileExt(kno, "");
    const std::string stamp = FormatDateTime("yyyy-mm-dd hh-nn-ss", Now());
    fs::path target = fs::path(JoinPath(base, "\\recover")) / ("Repair " + stamp);
    std::error_code ec;
    for (int k = 2; fs::exists(target, ec); ++k)
      target = fs::path(JoinPath(base, "\\recover")) / ("Repair " + stamp + " (" + std::to_string(k) + ")");
    const fs::path header = ResolveCaseInsensitive(kno);
    // A lost header has nothing to copy, nor has what is no regular file (it is moved aside whole): the
    // repair rebuilds the header.
    if (fs::is_regular_file(header, ec) && !CopyOne(header, target / header.filename(), error)) return {};
    if (!CopyFolderFiles(ResolveCaseInsensitive(JoinPath(base, "\\info")), target / "info", error, KeepInfoFile,
                         options))
      return {};
    const fs::path settings = ResolveCaseInsensitive(JoinPath(base, "\\collection.ini"));
    // Settings that cannot be read are moved aside whole by the repair, never copied.
    if (fs::is_regular_file(settings, ec) && UnreadableSettings(settings.string()).empty() &&
        !CopyOne(settings, target / settings.filename(), error))
      return {};
    if (options.Registries || options.Lexicon || options.Filespace)
      if (!CopyFolderFiles(ResolveCaseInsensitive(JoinPath(base, "\\registry")), target / "registry", error, nullptr,
                           options))
        return {};
    return target.string();
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
}

// ---- the driver ----

namespace {
// The collection's folder still holds its element records or its components: a collection to repair,
// whatever other file is missing.
bool HoldsCollectionRecords(const std::string& kno) {
  const std::string folder = ResolveCaseInsensitive(ChangeFileExt(kno, ""));
  std::error_code ec;
  for (const char* file : {"\\info\\elinfo.dat", "\\info\\compon.dat"})
    if (fs::file_size(ResolveCaseInsensitive(JoinPath(folder, file)), ec) > 0 && !ec) return true;
  return false;
}

// A name a registry gives its files: a stray file or a writer's leftover in the folder is no registry.
bool IsRegistryFileName(const std::string& name) {
  const std::string extension = LowerCaseAscii(fs::path(name).extension().string());
  static const std::set<std::string> known = {".ptr", ".reg", ".rtx", ".mem", ".inf", ".iti", ".lst", ".dat",
                                              ".rtf", ".su1", ".su2", ".su3", ".su4", ".su5"};
  return name.size() > extension.size() && name[0] != '.' && known.count(extension) > 0;
}

// The files every collection has (the header, the learning data, the record files, the queue of all
// elements) and those of each registry it has, that its folder lacks, by their names in the folder.
std::vector<std::string> MissingCollectionFiles(const std::string& kno) {
  std::vector<std::string> expected = {ExtractFileName(kno)};
  for (const char* file : {"kr8opt.dat", "elinfo.dat", "contents.dat", "compon.dat", "workload.dat", "priority.sub"})
    expected.push_back(std::string("info/") + file);
  const std::string folder = ChangeFileExt(kno, "");
  std::set<std::string> registries;
  std::error_code ec;
  for (fs::directory_iterator it(ResolveCaseInsensitive(JoinPath(folder, "\\registry")), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file(ec) && IsRegistryFileName(it->path().filename().string()))
      registries.insert(LowerCaseAscii(it->path().stem().string()));
  for (const std::string& registry : registries) {
    for (const char* extension : {".mem", ".ptr", ".rtx", ".lst"}) expected.push_back("registry/" + registry + extension);
    // Text registries keep their formatted texts beside the members.
    if (registry == "text" || registry == "comment") expected.push_back("registry/" + registry + ".rtf");
  }
  std::vector<std::string> missing;
  for (const std::string& file : expected) {
    const std::string full = file == expected.front() ? kno : JoinPath(folder, "\\" + file);
    if (!fs::exists(ResolveCaseInsensitive(full), ec)) missing.push_back(file);
  }
  return missing;
}

}  // namespace

void RepairCollection(IRepairHost& host) {
  const TRepairOptions options = RepairOptions;
  std::string path;
  std::unique_ptr<TProgressBox> box;
  std::unique_ptr<TRDatabase> repair;
  std::optional<TCollectionObjectScope> repairing;
  bool closed = false;
  // Whether the repair came to open the collection (and so may have written its records).
  bool reached = false;
  // A close that could not write everything left the marker for the next opening's check.
  bool keepMarker = false;
  try {
    RepairInProgress = true;
    box = std::make_unique<TProgressBox>();
    CurrentProgressBox = box.get();
    path = host.OpenCollectionPath();
    host.CloseCollection();
    closed = true;
    // Until the repair has closed its collection in order, an end counts as an end without closing: the
    // next opening checks what a repair killed part-way left half mended.
    keepMarker = EndedWithoutClosing(ChangeFileExt(path, ""));
    MarkSessionOpen(ChangeFileExt(path, ""));

    std::string error;
    const std::string folder = CopyFilesBeforeRepair(path, options, error);
    if (folder.empty()) {
      ShowError("The collection was not repaired: its files could not be copied aside first\r\n" + error);
    } else {
      repair = std::make_unique<TRDatabase>();
      repair->Options = options;
      repair->RecoverFolder = folder;
      repair->Box = box.get();
      repairing.emplace(repair.get());
      std::string p = path;
      // A collection that lost any one of its files is still reached: the opening makes the missing files
      // anew (a lost header comes back from the folder's records) and the checks mend what names them;
      // the report says what was missing.
      bool verify = true;
      std::vector<std::string> missing;
      bool ready = true;
      const std::string settings = ResolveCaseInsensitive(JoinPath(ChangeFileExt(p, ""), "\\collection.ini"));
      if (const std::string reason = UnreadableSettings(settings); !reason.empty())
        ready = SetAsideUnreadable(*repair, settings, reason);
      std::error_code headerEc;
      const std::string header = ResolveCaseInsensitive(p);
      const fs::file_status headerStatus = fs::status(header, headerEc);
      if (ready && !headerEc && fs::exists(headerStatus) && !fs::is_regular_file(headerStatus)) {
        if (HoldsCollectionRecords(p)) {
          ready = SetAsideUnreadable(*repair, header, "not a regular file");
        } else {
          ShowError("The collection was not repaired: this is not a regular file\r\n" + header);
          ready = false;
        }
      }
      if (!ready) {
        // Said once: the opening would only say it again.
        closed = false;
      } else if (HoldsCollectionRecords(p)) {
        verify = false;
        missing = MissingCollectionFiles(p);
        std::error_code ec;
        // An empty header is damaged: the opening rebuilds it from the collection's files.
        if (!fs::exists(ResolveCaseInsensitive(p), ec)) WriteFileData(p, {});
      }
      if (ready) repair->OpenCollection(p, verify);
      reached = ready;
      if (!ready) {
      } else if (!repair->IsOpen) {
        ShowError("Fatal error! Cannot open database " + path + "\r\nFiles as they were before the repair: " + folder);
        // Nothing the program holds is left to save: it stops at once, as after any fatal opening.
        closed = false;
        host.HaltProgram();
      } else {
        host.RemoveFirstFromPickList();
        box->AlwaysOpenReport = true;
        box->StartWithReport("Collection integrity check and repairs", "Recover", true, true, 1);
        if (!missing.empty()) {
          std::string names;
          for (const std::string& file : missing) names += "\r\n" + file;
          repair->ReportMessage("Collection files missing!\r\nFolder=" + ChangeFileExt(p, "") + "/" +
                                "\r\nThese files were made anew and the collection was checked against them:" + names);
        }
        repair->RunChecks();
        repair->CloseCollection();
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot proceed with collection repair", &e);
  }
  // Whatever happened: the collection object, the flag and the box are put back and the collection opens.
  try {
    if (repair && repair->IsOpen) repair->CloseCollection();
  } catch (...) {
  }
  repair.reset();
  repairing.reset();
  // Stopped before it reached the records: nothing was half mended, and the next opening needs no check.
  if (!reached && !keepMarker && !path.empty()) MarkSessionClosed(ChangeFileExt(path, ""));
  RepairInProgress = false;
  if (box) {
    box->Finish();
    CurrentProgressBox = nullptr;
    box.reset();
  }
  if (closed && !path.empty()) {
    SkipNextPasswordPrompt.Set(path);
    try {
      host.OpenCollection(path);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot proceed with collection repair", &e);
    }
    SkipNextPasswordPrompt.Clear();
  }
}

// ---- an end without an orderly close ----

std::string SessionMarkerPath(const std::string& basePath) { return JoinPath(basePath, "\\info\\session.run"); }

// Only the marker this program makes counts: anything else under its name (a FIFO, a folder) tells
// nothing of the last session and is left where it is.
bool EndedWithoutClosing(const std::string& basePath) {
  std::error_code ec;
  return fs::is_regular_file(ResolveCaseInsensitive(SessionMarkerPath(basePath)), ec);
}

void MarkSessionOpen(const std::string& basePath) {
  const std::string marker = SessionMarkerPath(basePath);
  // Looked at before the open: a write that finds no file in a collection's place stops its writes, and
  // this session goes on without the marker.
  int err = NotRegularFileError(marker);
  const int fd = err != 0 ? -1 : FileOpen(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (err == 0) err = errno;
    if (err == kNotRegularFile || err == EISDIR)
      ShowError("Cannot mark the collection open: " + marker + " is not a regular file" + CRLF +
                "An unexpected end of this session will not be noticed at the next opening");
    return;
  }
  FileSyncAll(fd);
  ::close(fd);
}

void MarkSessionClosed(const std::string& basePath) {
  std::error_code ec;
  const std::string marker = ResolveCaseInsensitive(SessionMarkerPath(basePath));
  if (fs::is_regular_file(fs::symlink_status(marker, ec))) RemovePath(marker, ec);
}

bool QuickRepairAfterCrash(const std::string& kno, const char* title, const char* why) {
  if (RepairInProgress) return false;
  TProgressBox* keptBox = CurrentProgressBox;
  const TAccessLevel keptLevel = CurrentAccessLevel();
  bool ran = false;
  TProgressBox box;
  TRDatabase repair;
  std::optional<TCollectionObjectScope> repairing;
  RepairInProgress = true;
  SetAccessLevel(alFullAccess);
  CurrentProgressBox = &box;
  repairing.emplace(&repair);
  try {
    repair.Options = TRepairOptions{};
    repair.MendsUserLists = true;
    repair.Box = &box;
    // Only a session that ended without closing can have left a write cut short in the filespace.
    const bool unclean = EndedWithoutClosing(ChangeFileExt(kno, ""));
    std::string p = kno;
    repair.OpenCollection(p, false);
    if (repair.IsOpen) {
      box.StartWithReport(title ? title : "Checking the collection after an unexpected end", "Recover", true, false, 1);
      box.LogMessage(why ? why
                         : "The collection was not closed in order last time: its records, counters, queues and tree "
                           "are checked",
                     false);
      repair.RunChecks();
      if (unclean && !repair.Aborted) repair.SweepSlotsAfterCrash();
      repair.CloseCollection();
      ran = true;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error recovering " + kno, &e);
  }
  try {
    if (repair.IsOpen) repair.CloseCollection();
  } catch (...) {
  }
  repairing.reset();
  RepairInProgress = false;
  box.Finish();
  CurrentProgressBox = keptBox;
  SetAccessLevel(keptLevel);
  return ran;
}
