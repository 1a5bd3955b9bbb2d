#pragma once
// The check and repair of a collection. RepairCollection closes the open collection, copies the files
// its chosen steps may rewrite into a dated folder under "\recover", opens the collection again in a
// TRDatabase (whose report operation lists every finding in the "Recover" report), runs the chosen
// checks in their fixed order, closes it and has the main window open the collection again.
//
// A collection that was not closed in order (the program was killed or the machine lost power) gets
// the basic checks on its own at its next opening (QuickRepairAfterCrash), without questions.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_records.h"
#include "foundation/record_file.h"

class TProgressBox;
class TQueue;
class TRegistry;
class TComponentData;
class TKeptComponentFile;

// One record of the scratch slot table: which member of which registry holds a slot, and where its
// files were found (0 none, 1 the collection's storage, 2 only the secondary storage, 3 both).
struct TSlotRecord {
  std::uint8_t Kind = 0;
  std::int32_t Member = 0;
  std::uint8_t Status = 0;
  bool operator==(const TSlotRecord&) const = default;
};
inline constexpr std::size_t kSlotRecordSize = 6;
void EncodeSlotRecord(const TSlotRecord& r, std::span<std::uint8_t, kSlotRecordSize> out);
TSlotRecord DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize> in);

// The scratch slot table "\info\slots.dat", record s (1-based) for slot s. The file is mapped, so that a
// record read or written costs no call at a million slots; it grows in large steps whose bytes are written
// (a full disk is told by that write, never by a fault on a mapped page). The file goes with the table.
class TSlotTable {
public:
  TSlotTable() = default;
  ~TSlotTable();
  TSlotTable(const TSlotTable&) = delete;
  TSlotTable& operator=(const TSlotTable&) = delete;
  // An empty table at path, with room for expected records; whatever lay there (a table a killed repair
  // left) is replaced. Throws std::system_error.
  void Create(const std::string& path, std::int32_t expected);
  // Unmaps, closes and deletes the file.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The records the table holds.
  std::int32_t Count() const { return count_; }
  // Appends all-zero records up to slot. Throws std::system_error when the file cannot grow.
  void Extend(std::int32_t slot);
  // 1 <= slot <= Count().
  TSlotRecord Get(std::int32_t slot) const {
    return DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize>(At(slot), kSlotRecordSize));
  }
  void Put(std::int32_t slot, const TSlotRecord& r) {
    EncodeSlotRecord(r, std::span<std::uint8_t, kSlotRecordSize>(At(slot), kSlotRecordSize));
  }

private:
  std::uint8_t* At(std::int32_t slot) const { return map_ + std::size_t(slot - 1) * kSlotRecordSize; }
  void Reserve(std::int64_t records);
  std::string path_;
  int fd_ = -1;
  std::uint8_t* map_ = nullptr;
  std::size_t mapped_ = 0;  // bytes of the file, all mapped
  std::int32_t count_ = 0;
};

// The passes of the check write a few records per member or element: held, they go out every few
// thousand in file order, runs of pages in one write each, instead of one write per record.
class TGatheredUsers;

class THeldRun {
public:
  // Called after member or element i: lets the held writes out every kHeld.
  void Done(std::int32_t i) {
    if (i % kHeld != 0) return;
    scope_->Finish();
    scope_.emplace();
  }
  // Lets the rest out; throws std::system_error when a write fails.
  void Finish() { scope_->Finish(); }

private:
  static constexpr std::int32_t kHeld = 4096;
  std::optional<TWriteBackScope> scope_{std::in_place};
};

// The eight switches of the repair options dialog.
struct TRepairOptions {
  bool Basic = true;
  bool Registries = false;
  bool Tasklists = false;
  bool Filespace = false;
  bool Lexicon = false;
  bool Translation = false;
  bool RepetitionHistory = false;
  bool Backup = false;
  // The main setting "Remove formatting": formatted texts shown by RTF or HTML components are marked.
  bool RemoveFormatting = true;
};
extern TRepairOptions RepairOptions;
// kind 0: the repair command; kind 1: the repair that completes an upgrade.
void PresetRepairOptions(int kind);

// What the repair asks of the main window.
class IRepairHost {
public:
  virtual ~IRepairHost() = default;
  // The header path of the open collection (the first entry of the pick list).
  virtual std::string OpenCollectionPath() = 0;
  // Closes the open collection through the main window (the element window lets go of its element).
  virtual void CloseCollection() = 0;
  virtual void RemoveFirstFromPickList() {}
  // Opens the collection again through the main window.
  virtual void OpenCollection(const std::string& path) = 0;
  // Ends the program at once.
  virtual void HaltProgram() = 0;
};

// The bits of TRDatabase::ElementFlags.
namespace RepairFlag {
inline constexpr std::int32_t Visited = 1;
inline constexpr std::int32_t Deleted = 2;
inline constexpr std::int32_t Pending = 4;
inline constexpr std::int32_t Memorized = 8;
inline constexpr std::int32_t Dismissed = 16;
inline constexpr std::int32_t InPriorityQueue = 32;
inline constexpr std::int32_t InPendingQueue = 64;
inline constexpr std::int32_t OnParentChain = 128;
// Taken into a child list by the tree walk: no other list may hold it.
inline constexpr std::int32_t Listed = 256;
// In the child list being checked now: met again, the list runs in a circle.
inline constexpr std::int32_t InList = 512;
}  // namespace RepairFlag

class TRDatabase : public TDatabase {
public:
  TRDatabase();
  ~TRDatabase() override;

  // Counts every report; the first 3000 are listed in the progress box and its report.
  void ReportMessage(const std::string& text) override;
  // "<label> has been corrected from <old> to <new>" when the two differ in the shown decimals.
  void ReportCorrection(const std::string& label, double oldValue, double newValue);

  // ---- state of one run ----
  TRepairOptions Options;
  std::int32_t ElementCount = 0;  // N, the element records checked
  std::int32_t WorkloadDays = 0;
  std::int64_t ProgressDone = 0;
  std::int32_t SlotCountAtStart = 0;
  std::int32_t RecoveredElement = 0;
  std::int32_t ItemsFound = 0, PendingFound = 0, MemorizedFound = 0, MemorizedItemsFound = 0, DismissedFound = 0,
               DeletedFound = 0;
  std::int32_t RTFUnformatted = 0, HTMLUnformatted = 0, EmptyElements = 0;
  std::int32_t ErrorCount = 0;
  bool Aborted = false;
  std::vector<std::int32_t> ElementFlags;  // index n - 1 belongs to element n
  std::unique_ptr<TQueue> ItemsPerDay, TopicsPerDay;
  std::vector<std::uint8_t> FormattedTexts;
  // The header's distributions as they stood before the element pass (its other fields are not used).
  DataRecord SavedDistributions{};
  TProgressBox* Box = nullptr;
  // Reports made before the box had its report file (the opening's checks) wait here for it.
  bool ReportStarted = false;
  std::vector<std::string> EarlyReports;

  // ---- flags ----
  bool GetFlag(std::int32_t n, std::int32_t flag);
  void SetFlag(std::int32_t n, std::int32_t flag);
  void ClearFlag(std::int32_t n, std::int32_t flag);
  // A note in the report (not an error).
  void LogNote(const std::string& text);
  // An error line of the report that ErrorCount does not count.
  void LogError(const std::string& text);
  // Adds to ProgressDone and shows it; true when the user asked to stop (Aborted is then set).
  bool Progress(std::int64_t units, bool poll);
  // Shows ProgressDone and the message (when not empty) without asking for a break.
  void ShowProgress(const std::string& message);

  // ---- the run ----
  std::int64_t ProgressBudget();
  // The steps after the collection opened, as the options choose (steps 6 to 16 of the run).
  void RunChecks();

  // ---- element records, counters and queues ----
  std::int32_t SizeCollection();
  void SaveDistributions();
  void RestoreDistributions();
  void RecoverElementInfo();
  // componentBytes: the size of the component file, taken once for the whole pass.
  void RecoverElement(std::int32_t n, std::int64_t componentBytes);
  void VerifyCounts();
  void VerifyPriorityQueue();
  void RecoverSchedule();
  void VerifyWorkload();
  void VerifyPendingQueue();
  void VerifyDistributions();
  void VerifyLastDay();
  // Every registry's name index holds exactly its live members (rebuilt where it does not).
  void VerifyNameIndexes();
  // Every task list's category numbers against the category registry, as making it current checks them.
  void MendLostTasklistNames();
  void VerifyTasklistRecords();
  void VerifyTaskAgreement();
  void DismissTasklessElement(std::int32_t e);
  void VerifyUserLists();
  // Set by the check after an end without an orderly close: a session cut off between a change of a
  // member's users and the save of the element's components leaves lists that the elements contradict.
  bool MendsUserLists = false;
  // Every member whose count or list differs from the users the elements show (as the registry rebuild
  // registers them) gets them listed anew.
  void MendUserLists();

  // ---- knowledge tree ----
  void RecoverContents();
  void AddMissingContentsNodes();
  void RecoverContentsNode(std::int32_t n);
  void VerifyChildList(std::int32_t p, bool skipVisited);
  std::int32_t CountDescendants(std::int32_t p);
  void SetDescendantCount(std::int32_t e, std::int32_t value);
  void AdoptOrphans();
  void AttachOrphan(std::int32_t p, std::int32_t e);
  void ReviewChildCounts();
  // A new element through the collection's adding; ElementCount and ElementFlags follow.
  std::int32_t AddElement(std::int32_t category, std::int32_t parent, ElementType type, int mode);

  // ---- filespace ----
  TSlotTable SlotTable;
  void VerifyFilespaceSlots();
  void BoundFilespace();
  std::int32_t SlotLimit = 0x7FFFFFFF;  // no slot lies beyond
  void CreateSlotTable();
  void CloseSlotTable();
  void ExtendSlotTable(std::int32_t slot);
  bool IsSlotUsed(std::int32_t slot);
  TSlotRecord MakeSlotRecord(TRegistry& registry, std::int32_t member);
  void VerifyFilespace();
  void VerifyRegistryFilespace(TRegistry& registry);
  void RemoveHiddenFormatting(TRegistry& registry, std::int32_t i);
  void ClaimFreeSlot(TRegistry& registry, std::int32_t member, std::int32_t slot);
  void ClaimUsedSlot(TRegistry& registry, std::int32_t member, std::int32_t slot);
  void CloneSlot(std::int32_t slot, TSlotRecord loser, std::int32_t other);
  void InspectSlots();
  // The slots of the pages that name each slot's parts folder.
  using TFolderUsers = std::map<std::int32_t, std::vector<std::int32_t>>;
  // Pages that use files of the folder of an unused slot take copies of them into their own folders
  // (referrers: gathered at the first call).
  void KeepFilesOfFolder(std::int32_t slot, std::optional<TFolderUsers>& referrers);
  // Copies a member's file into a clone slot; a page comes with its parts folder.
  void CopyToClone(const std::string& file, std::int32_t slot);
  // asNote: told as a note of the check after an unexpected end, not counted as an error.
  void TransferStrayFiles(const std::string& slotPath, bool asNote = false);
  // After an unexpected end: what only a write cut short leaves in "\elements" goes, the unfinished page
  // replacements ("<slot>.<ext>.tmp") deleted, the files of slots that no member names moved to
  // "\recover" and the slots made free again.
  void SweepSlotsAfterCrash();
  void VerifyEmptySlotList();
  void ReportFilespaceChange();
  void RemoveEmptyFolders();

  // ---- registries, component registration and the lexicon ----
  // The rebuilt registries in the order text, translation, font, reference, OLE, image, sound, video,
  // style, script, program, template, task list, category.
  std::array<std::shared_ptr<TRegistry>, 14> Replacements;
  std::unique_ptr<TComponentData> OwnComponents, TemplateComponents, MergedComponents;
  // The new component file, open from its creation to the end of the registration.
  std::unique_ptr<TKeptComponentFile> NewComponents;
  std::string NewComponentPath;  // NewComponentFile() while the registration writes to it
  // New block of each element registered (position, length); written into the records only once the
  // new component file replaces the old one, so records and file always agree.
  std::vector<std::pair<std::int32_t, std::uint16_t>> NewBlocks;
  // New blocks not yet written, and where they go in the new component file (-1: each block is saved
  // on its own): the element pass appends them in one write for many elements.
  std::string WaitingBlocks;
  std::int64_t WaitingBlocksAt = -1;
  bool RegistrationComplete = false;
  // The users the element pass registers, gathered per registry while it runs (null outside it).
  std::shared_ptr<TGatheredUsers> GatheredUsers;
  void RecoverRegistries();
  void DeleteReplacementFiles();
  void CreateReplacementRegistries();
  void FreeReplacementRegistries();
  void RebuildRegistries();
  void RebuildRegistry(TRegistry& old, TRegistry& replacement);
  void TransferFormattedText(std::int32_t i, TRegistry& old, std::int32_t data, std::int32_t slot,
                             TRegistry& replacement);
  void SetRegistriesSwapped(bool wanted);
  void RegisterComponents();
  // record: the element's record as read for its registration.
  void RegisterElement(std::int32_t e, TElementInfo& record);
  // Own components of element e as its block of the new component file, as SaveToBuffer appends it.
  bool SaveNewBlock(std::int32_t e, std::int32_t& position, std::uint16_t& length);
  void WriteWaitingBlocks();
  // The texts that the set the element shows holds in text components keep their formatting.
  void MarkFormattedTexts(std::int32_t e, const TComponentData& shown);
  void CheckEmptyElement(std::int32_t e, TElementInfo& record);
  void VerifyTaskReferences(std::int32_t e, TElementInfo& record, TElementParameters& parameters);
  void CheckElementCategory(std::int32_t e, std::int32_t& category);
  void RegisterReferences();
  void TransferTemplates();
  void CompareRegistries();
  void CompareRegistry(TRegistry& replacement, TRegistry& old);
  void CompareUserLists(TRegistry& replacement, std::int32_t i, TQueue& reported, TQueue& found);
  void ReplaceComponentFile();
  void CopyRegistries();
  void ReportSizeChange(const std::string& name, std::int64_t reported, std::int64_t found, bool asError);
  void RebuildLexicon();
  std::string NewComponentFile() const;

  // Folder under "\recover" that received the copies of this run ("" when none was made).
  std::string RecoverFolder;

private:
  void ReadNode(std::int32_t n, TContentsNode& node);
  void WriteNode(std::int32_t n, const TContentsNode& node);
  void ReadRecord(std::int32_t n, TElementInfo& record);
  void WriteRecord(std::int32_t n, const TElementInfo& record);
  void SetSchedule(std::int32_t n, std::int32_t day);
  std::string DateOf(std::int32_t day);
  std::int32_t Today32();
  std::string ProgressPrefix;
};

// Program-wide: the registries of a repair are swapped with their replacements (registry rebuild).
extern bool RegistriesSwapped;

// The repair of the open collection with RepairOptions (the main window's command calls it).
void RepairCollection(IRepairHost& host);

// Copies the files that a repair with these options may rewrite into "\recover\Repair <date time>" of
// the collection whose header is kno; returns the folder, "" (with the reason in error) on failure.
std::string CopyFilesBeforeRepair(const std::string& kno, const TRepairOptions& options, std::string& error);

// ---- a collection that was not closed in order ----
// The marker "\info\session.run" exists while a collection is open for writing.
std::string SessionMarkerPath(const std::string& basePath);
bool EndedWithoutClosing(const std::string& basePath);
void MarkSessionOpen(const std::string& basePath);
void MarkSessionClosed(const std::string& basePath);
// The basic checks on the collection whose header is kno, before it opens; true when they ran. The report
// is titled and begun with why they run (the default: an end without an orderly close).
bool QuickRepairAfterCrash(const std::string& kno, const char* title = nullptr, const char* why = nullptr);
// The scratch registry files and the new component file a repair that was killed left in the collection.
void RemoveRepairLeftovers(const std::string& basePath);
// A lexicon rebuild killed after its new files were whole: they take the old lexicon's place. Without
// that, only its marker goes (the scratch files go with the other leftovers).
void FinishLexiconRebuild(const std::string& basePath);
// Puts a finished scratch file in place of destination whole, by renaming it (no copy of its bytes);
// on another file system it is copied and then removed. A failure throws and leaves destination as it was.
void MoveFileOver(const std::string& source, const std::string& destination);
