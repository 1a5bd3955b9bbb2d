#pragma once
// TDatabase: the open collection. One instance lives as long as the main window (reached through TheCollection());
// opening a collection fills it, closing empties it. Declared once here, defined across the topic files
// of this folder (database.cpp, header.cpp, settings.cpp, element_records.cpp, tree.cpp, slots.cpp,
// days.cpp, ...). Members of the settings file, filespace slots, opening and closing, queues and commits
// are added by the files that define them.
#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "collection/fonts.h"
#include "foundation/record_file.h"
#include "collection/records.h"
#include "platform/clock.h"

class TIniFile;
class TQueue;
class TRegistry;
class TTwinRegistries;
class THistory;
class TTasklist;
class TComponentData;
struct TOptimizationRecord;
struct TCategoryRecord;

// The changes that the last computed repetition makes to the statistics counters (element window and
// statistics window fill and read it).
struct TLastRepetitionFigures {
  std::array<std::int8_t, 6> Counts{};    // memorized, pending, outstanding ... changes
  std::array<double, 9> Figures{};        // forgetting index, burden and related changes
  std::array<std::uint8_t, 2> Flags{};
};

// Program-wide state of the collection module.
extern bool BatchOperationActive;
extern bool FutureStatisticsConfirmed;
// Scratch result of PrepareSlotFolder and CopyFileToSlot, read by the registries right after the call.
extern std::string ScratchPath;

class TDatabase {
public:
  TDatabase();
  virtual ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // Reports an error or warning found while working on the collection (the repair collects them).
  virtual void ReportMessage(const std::string& text);

  // ---- fields, in the order of the collection object ----
  std::int32_t KnoHandle = -1;
  std::int32_t ImportTargetNode = 0;
  std::uint8_t ImportPlacement = 0;
  bool IsOpen = false;
  bool CreateWithoutAsking = false;
  bool DrillStarted = false;
  bool OldFormat = false;
  std::string CollectionName;
  std::string BasePath;
  std::string SecondaryPath;
  std::string ReplaceFilterPath;
  // A replace filter is loaded for this collection: the component texts are read through it, and the
  // texts it changed that way are counted.
  bool ReplaceFilterLoaded = false;
  std::int32_t ReplaceFilterCount = 0;
  std::string CDLabel;
  std::string TranslationName = "None";
  std::string PhoneticName = "NONE";
  std::string TextPath, HTMLPath, XMLPath, OLEPath, ImagePath, SoundPath, VideoPath, StylePath, ScriptPath,
      BinaryPath, ImportsPath, BackupPath, TransferPath;
  std::string ReportPath;
  std::string PhoneticFontName = "Arial";
  std::string TranslationFontName;
  std::uint8_t TranslationCharset = 1;
  std::unique_ptr<TIniFile> Settings;
  std::unique_ptr<TQueue> PendingQueue;
  std::unique_ptr<TQueue> DrillQueue;
  std::unique_ptr<TQueue> PriorityQueue;
  std::unique_ptr<TQueue> EmptySlots;
  std::unique_ptr<TQueue> RepetitionSchedule;
  std::unique_ptr<TQueue> OutstandingQueue, OutstandingItems, OutstandingTopics;
  DataRecord Header;
  std::shared_ptr<TOptimizationRecord> OptimizationRecord;
  std::unique_ptr<TQueue> RandomTestQueue;
  std::int32_t RandomTestPosition = 0;
  std::uint16_t LastAutoSort = 0, LastAutoPostpone = 0;
  TDateTime KnoFileDate = 0;
  TFont QuestionFont, AnswerFont, InterfaceFont, HighlighterFont;
  std::int32_t TextFont = 0;
  std::int32_t TextBackgroundColor = -1;
  std::uint8_t SoundDisplayAt = 255;
  TLastRepetitionFigures LastRepetitionFigures;
  std::shared_ptr<THistory> History;
  std::shared_ptr<TTasklist> Tasklist;
  std::shared_ptr<TRegistry> TextRegistry, CommentRegistry, FontRegistry, ReferenceRegistry, LexiconRegistry,
      OLERegistry, ImageRegistry, SoundRegistry, VideoRegistry, StyleRegistry, ScriptRegistry, BinaryRegistry,
      TemplateRegistry, TranslationRegistry;
  std::shared_ptr<TTwinRegistries> PhoneticRegistries;
  std::shared_ptr<TRegistry> CategoryRegistry, TasklistRegistry;
  TRecordFile ContentsFile{kContentsNodeSize};
  TRecordFile ElementInfoFile{kElementInfoSize};
  TRecordFile WorkloadFile{kWorkloadRecordSize};
  TRecordFile ComponentFile{1};  // "\info\compon.dat", open from its first use to the closing
  std::shared_ptr<TComponentData> ComponentData;
  std::int32_t TodayCache = 0;
  bool ElementInfoOpen = false, ContentsOpen = false, WorkloadOpen = false;
  bool ArrangingInFolders = false;
  // While set, erased elements are collected here and leave the drill, pending and priority queues
  // together afterwards (TakeOutOfQueues) instead of one by one.
  TQueue* DeferredQueueRemovals = nullptr;
  // While set (a run over a set of elements), dismissed elements leave the pending queue together at the
  // end (FlushDeferredDismissals) instead of one queue shift each.
  TQueue* DeferredPendingRemovals = nullptr;
  void FlushDeferredDismissals();
  // While set (a bulk relinking of existing nodes), node reads and writes go to this copy of the
  // whole contents file; FlushContentsCopy writes the changed nodes back.
  struct TContentsCopy {
    std::vector<TContentsNode> nodes;  // index n - 1 holds node n
    std::vector<bool> changed;
  };
  std::unique_ptr<TContentsCopy> ContentsCopy;
  void FlushContentsCopy();
  std::uint16_t OptimizationRecordBytes = 0;
  double BestItemPriority = 100, BestTopicPriority = 100;

  // Record files open for reading only (read-only access, decided when the header is read).
  bool RecordFilesReadOnly = false;

  // The day counters of the settings file (section "Stats"), of today.
  double DayItemBurden = 0, DayTopicBurden = 0;  // the header's burdens when the day began
  std::uint16_t DayRepetitions = 0, DayLapses = 0;
  double DayTime = 0, DayRepTime = 0;  // in days; DayTime without the time since SessionStart
  std::int32_t DayMaxOutstanding = 0;
  TDateTime SessionStart = 0;  // when the settings were read

  // ---- paths and folders (database.cpp) ----
  // "\info", "\reports", "\subsets", "\temp" of the collection; exists tells whether the folder is there
  // (the last three are created when absent).
  std::string InfoFolder(bool* exists = nullptr) const;
  std::string ReportsFolder(bool* exists = nullptr) const;
  std::string SubsetsFolder(bool* exists = nullptr) const;
  // A collection that takes no writes (opened read-only, or writes stopped after a refusal) has its
  // working files in this run's own temporary folder instead (SessionTempFolder), never in "\temp".
  std::string TempFolder(bool* exists = nullptr) const;
  bool KeepsWritesOut() const;
  std::string TempFileName(const std::string& name) const;
  std::string KnoFileName() const { return BasePath + ".Kno"; }
  // Existing files are found whatever the case of their name; a missing one gives the plain join.
  std::string CollectionFile(const std::string& relative) const;
  TRegistry* RegistryOfKind(int kind) const;
  std::int64_t CollectionSize() const;
  std::int64_t WorkingFoldersSize() const;
  // Bytes of the object registries' files in the secondary storage; -1 when one cannot be sized.
  std::int64_t SecondaryStorageSize();

  // ---- record files: the open-once discipline (database.cpp) ----
  void OpenElementInfoFile(bool& opened);
  void CloseElementInfoFile(bool opened);
  void OpenContentsFile(bool& opened);
  void CloseContentsFile(bool opened);
  void OpenWorkloadFile(bool& opened);
  void CloseWorkloadFile(bool opened);
  // From the opening to the closing the record files (elements, contents, workload, retention and
  // repetition history) stay open (keep), so that no step resolves their paths again; closing them
  // flushes every write of the collection to the device.
  void KeepRecordFilesOpen(bool keep);

  // ---- days (days.cpp) ----
  std::int16_t Today();
  // Today's day number from the header's first day, not checked against the range of a day.
  std::int32_t UncheckedToday();
  void RecomputeToday();
  // A queue entry that names no record of the element file (a damaged queue).
  bool OutsideElementFile(std::int32_t e);
  // Drops the entries at the head of the queue that are no element to learn (beyond the element file,
  // deleted) up to the first that is, and saves it; returns the count removed as a line for the message,
  // when more than one went.
  std::string DropInvalidHeads(TQueue& queue);
  // Called by the shell's clock: when today is another day than the one cached, RecomputeToday; true then.
  bool FollowDayChange();
  std::int32_t WordDate(TDateTime x);
  std::int32_t DayNumberOfDateTime(TDateTime x);
  std::int32_t DayNumberOfDate(int year, int month, int day);
  std::int32_t DayNumberOfDateText(const std::string& text);
  TDateTime DayNumberToDate(std::int32_t n) const;
  void DayNumberToYMD(std::int32_t n, int& year, int& day, int& month) const;
  void MonthNumberToDate(std::int32_t n, int& month, int& year);
  std::int32_t MonthNumberOfDay(int year, int month);
  std::string TodayText();

  // ---- header (header.cpp) ----
  bool LockCollection(std::string& path, bool verify);
  bool ReadDataRecord(const std::string& path);
  bool CheckDataRecordSize(std::size_t bytesRead);
  // In a bulk add the header and the model wait for its next point (WriteWaitingDataRecord), so that
  // they reach their files after the records they count and once per point, not once per element.
  void WriteDataRecord(bool withOptimizationRecord);
  void WriteWaitingDataRecord();
  void VerifyDataRecord();
  void NewDataRecord();
  void SetFirstDayToToday();
  bool IsKnoReadOnly() const;
  // Asked first by every command that changes the collection: true when it must not, said once when the
  // collection is open read-only ("Cannot ACTION: ..."), silently after a refused write (that was said).
  bool RefusesChange(const std::string& action);
  void CloseKnoFile();

  // ---- the collection password (password.cpp) ----
  // Its salted hash, kept in the header so that no settings file can lift it; empty: no password.
  std::string PasswordHash() const;
  // Stores the hash of a new password in the header and writes the header; empty removes the password.
  void SetPassword(const std::string& password);
  // At opening: a password scrambled in an older header, or a hash an earlier version kept in
  // collection.ini, becomes the header's hash.
  void TakeOverOldPassword();

  // ---- element records (element_records.cpp) ----
  void ReadElementInfo(std::int32_t n, TElementInfo& record);
  void WriteElementInfo(std::int32_t n, const TElementInfo& record);
  std::int32_t ElementCount();
  void NewElementInfo(TElementInfo& record, ElementType type);
  std::int32_t AllocateElementNumber();
  // Reads records first .. first + count - 1 in one pass (the bulk readers: statistics, browsers);
  // returns how many were read. The read rules of ReadElementInfo apply to each.
  std::int32_t ReadElementInfoRange(std::int32_t first, std::int32_t count, std::vector<TElementInfo>& out);
  bool IsDeleted(std::int32_t n);
  bool IsDismissed(std::int32_t n);
  bool IsPending(std::int32_t n);
  bool IsMemorized(std::int32_t n);
  bool HasStatus(std::int32_t n, ElementStatus s);
  bool IsTopic(std::int32_t n);
  bool IsItem(std::int32_t n);
  bool IsTask(std::int32_t n);
  bool HasType(std::int32_t n, ElementType t);
  bool ElementExists(std::int32_t n);
  ElementStatus GetStatus(std::int32_t n);
  ElementType GetElementType(std::int32_t n);
  void WriteStatus(std::int32_t n, ElementStatus s);
  void MarkDismissed(std::int32_t n);
  void MarkPending(std::int32_t n);
  bool CheckComponentCount(std::int32_t n);
  double GetOrdinal(std::int32_t n);
  double GetAFactor(std::int32_t n);
  // Writes x only when the stored ordinal differs; a change counts for the running subset operation.
  void SetOrdinal(std::int32_t n, double x);
  // The ordinal blended between the position given and n's position in subset by the operation's weight.
  void SetBlendedOrdinal(std::int32_t position, std::int32_t n, const TQueue& subset);
  // Releases the members, task and component block of n's components; the record keeps no block.
  void ClearComponentData(std::int32_t n);

  // ---- records from elsewhere (integrating.cpp) ----
  // Puts an imported record in place n: n keeps its own members and component block, the learning data
  // and status come with the record, and the queues follow the new status.
  void IntegrateElementInfo(std::int32_t n, const TElementInfo& incoming);
  // A memorized record whose next repetition would fall before the collection's first day is due on day 1:
  // its last repetition stays, its interval reaches day 1 and its U-Factor grows with it. True when it
  // was changed. A last repetition before the first day is sound (learning data from elsewhere).
  static bool DueNoEarlierThanFirstDay(TElementInfo& record);
  // A new element of type as the last child of the category's hook; 0 when the hook is gone.
  // verified (optional): the last category found sound. An equal category is not checked again, so a
  // caller passes it only while nothing it names can be deleted (an import adds, never deletes).
  std::int32_t AppendImportedElement(TCategoryRecord& category, ElementType type,
                                     std::optional<TCategoryRecord>* verified = nullptr);
  // A new pending item built from a question and its answers.
  std::int32_t AddQAItem(TCategoryRecord& category, const struct TItemTexts& texts,
                         std::optional<TCategoryRecord>* verified = nullptr);

  // ---- adding an element (adding.cpp) ----
  // Allocates n and writes its new record; category: the caller's category, 0 none.
  void AddElementRecord(std::int32_t& n, ElementType type, std::int32_t category);
  // mode 1: before target; 2: last child of target. Returns the new element's number. Without a priority
  // (percent) the element gets a random one in the upper third.
  std::int32_t AddElement(std::int32_t category, std::int32_t target, ElementType type, int mode,
                          std::optional<double> priority = std::nullopt);
  void AddContentsNode(std::int32_t n, std::int32_t target, int mode);
  void AdjustDescendantCount(std::int32_t n, std::int32_t delta);
  // "Element count at #a greater than element total", with the count as stored; said once in a command.
  void ReportFalseDescendantCount(std::int32_t a, std::int64_t stored);
  // One editing command (a delete, a move, an arrangement): a false count it meets at every node it
  // changes is told once. Nested scopes are one command.
  class TCountReportScope {
  public:
    explicit TCountReportScope(TDatabase& db) : db_(db) {
      if (db_.CountReportDepth++ == 0) db_.FalseCountTold = false;
    }
    ~TCountReportScope() { --db_.CountReportDepth; }
    TCountReportScope(const TCountReportScope&) = delete;
    TCountReportScope& operator=(const TCountReportScope&) = delete;

  private:
    TDatabase& db_;
  };
  int CountReportDepth = 0;
  bool FalseCountTold = false;
  void WriteContentsNode(std::int32_t n, const TContentsNode& node);

  // ---- erasing a deleted element (erasing.cpp) ----
  // Releases what the record refers to and resets it; markDeleted makes the element deleted.
  void RemoveElementInfo(std::int32_t n, bool markDeleted);
  // Erases the data of an element whose node was deleted and takes it out of the priority queue.
  void RemoveFromPriorityQueue(std::int32_t element);
  // Takes the elements out of the drill, pending and priority queues in one pass each.
  void TakeOutOfQueues(const TQueue& elements);

  // ---- knowledge tree (tree.cpp) ----
  void ReadContentsNode(std::int32_t n, TContentsNode& node);
  std::int32_t ContentsNodeCount();
  // Reads every node in one pass (index n - 1 holds node n): the whole-tree walks use it.
  void ReadAllContentsNodes(std::vector<TContentsNode>& nodes);
  std::int32_t Parent(std::int32_t n);
  std::int32_t FirstChild(std::int32_t n);
  std::int32_t LastChild(std::int32_t n);
  std::int32_t NextSibling(std::int32_t n);
  std::int32_t PreviousSibling(std::int32_t n);
  bool HasChildren(std::int32_t n);
  std::int32_t GetChildrenCount(std::int32_t n);
  // The stored count, bounded by the real tree (0 .. DescendantBound()).
  std::int32_t GetDescendantCount(std::int32_t n);
  // How many nodes can lie below one node: every node of the tree but one.
  std::int32_t DescendantBound();
  std::int32_t NextInTree(std::int32_t n);
  std::int32_t PreviousInTree(std::int32_t n);
  std::int32_t LastDescendant(std::int32_t n);
  std::int32_t BranchEnd(std::int32_t n);
  bool IsDescendant(std::int32_t child, std::int32_t ancestor);
  void GetAncestorPath(std::int32_t n, TQueue& queue);
  std::int32_t CommonParent(std::int32_t a, std::int32_t b);
  void CollectChildren(std::int32_t n, TQueue& queue);
  bool CollectDescendants(std::int32_t n, TQueue& queue);
  // n's place in its parent's list (1 for the first); past the list's end, without a message, where the
  // list is empty, broken or does not hold n.
  std::int32_t SiblingPosition(std::int32_t n);
  // The same, throwing where the list is empty, broken or does not hold n.
  std::int32_t SiblingPositionOrThrow(std::int32_t n);
  std::int32_t TreeOrdinal(std::int32_t n);
  // The same, throwing where the branch never reaches the root: a walk over many elements says so once.
  std::int32_t TreeOrdinalOrThrow(std::int32_t n);
  // "Circular branch in Contents" at node n, with the advice to repair.
  void ReportTreeCycle(std::int32_t n);
  // How many times ReportTreeCycle has spoken: a walk compares it to learn that a step met a loop.
  std::uint64_t TreeCyclesReported = 0;
  // Before a delete or a move changes the tree: n's place (its parent, its neighbours and theirs, its
  // children's ends, its ancestors up to the root) and, with branch, its whole branch walked once. False,
  // said once as "Circular branch in Contents", where a link disagrees with its counterpart, leads back or
  // leaves the branch; size gets the nodes of the branch.
  bool TreeLinksHold(std::int32_t n, bool branch, std::int64_t* size = nullptr);

  // ---- editing the knowledge tree (tree_editing.cpp) ----
  // mode 1: before target; 2: last child of target. False when refused or nothing had to change.
  bool MoveElement(std::int32_t n, std::int32_t target, int mode);
  // A drop after target (mode 3) becomes a place before its next sibling or under its parent.
  void FindDropTarget(std::int32_t& target, std::uint8_t& mode);
  // Unlinks one leaf node and marks it deleted.
  bool DeleteElement(std::int32_t n);
  // Deletes the branch from its last node backwards, n last; processed counts the erased elements.
  bool DeleteBranch(std::int32_t n, class TProgressBox* box, std::int64_t& processed);
  bool DeleteNode(std::int32_t n);
  // The element window's delete: a node with children stays as an empty dismissed topic.
  bool DeleteElementNode(std::int32_t n);
  std::int32_t GetDeleteSuccessor(std::int32_t n, std::int32_t& parent, bool& onlyChild);
  void CollectDispensableFolders(const TQueue& elements, TQueue& folders);
  void CreateFolderTree(std::int32_t n, std::int32_t level, class TProgressBox* box, TQueue& leaves,
                        std::int32_t perFolder);
  void DeleteEmptyBranch(std::int32_t n);
  void DeleteNodes(const TQueue& nodes);
  void ArrangeInFolders(std::int32_t n, std::int32_t perFolder, bool keepBranches);
  void TransplantChildren(std::int32_t source, std::int32_t target, bool showProgress, std::int32_t limit);

  // ---- settings file "collection.ini" (settings.cpp) ----
  void LoadSettings();
  void ReadSettings();
  void WriteSettings();
  // The day's counters ("Stats") reach the file after repetitions, so that an unclean end keeps the day's
  // progress (the rest of the settings waits for the close): at most once a minute, since each write
  // flushes the file to the device, and when the day's work is done.
  void SaveDayStatistics();
  // Takes over "ks.ini" or "system.ini"; true when one was read.
  bool MigrateOldSettings();
  void ReadRegistryWindowSettings();
  void WriteRegistryWindowSettings();

  // ---- filespace slots (slots.cpp) ----
  std::int32_t AllocateFilespaceSlot(bool save, bool verify);
  void PrepareSlotFolder(std::int32_t slot);
  // where: 0 or 1 the collection folder, 3 the secondary storage, 2 whichever holds the file.
  std::string GetSlotPath(std::int32_t slot, const std::string& extension, int where);
  std::string SlotFileNameOfNumber(std::int32_t slot, int where);
  // Slot 0 takes a new slot; returns the slot that received the file, 0 when the copy failed.
  std::int32_t CopyFileToSlot(const std::string& file, std::int32_t slot);
  std::int32_t CopyFileToNewSlot(const std::string& file);
  // A free slot taken for a file that comes with it; the numbers up to it join the free list.
  bool ClaimFilespaceSlot(std::int32_t slot, bool& cancelled);
  void AddEmptySlot(std::int32_t slot);
  void LoadEmptySlots();
  void SaveEmptySlots();
  void RebuildEmptySlots();
  // The free list keeps only numbers that can be free slots: at the opening those outside
  // 1..Filespace and repeats go; once a listed slot is found holding a file, every occupied one goes.
  void DropUnusableEmptySlots(bool occupied);

  // ---- opening, creating and closing a collection (open_close.cpp, create.cpp, opening.cpp) ----
  // Afterwards IsOpen tells whether it worked; path may become the real header path.
  void OpenCollection(std::string& path, bool verify);
  void CloseCollection();
  bool CreateCollectionFiles(const std::string& path);
  bool GuessLikeliestPath(std::string& path);
  bool CheckBackupCollection(const std::string& path);
  bool CheckWriteAccess(const std::string& path);
  void UpdateApplicationTitle();
  void CreateRegistries();
  void CreateTranslationRegistry();
  void CreatePhoneticRegistries();
  void CreateMissingFiles();
  void CreateElementInfoFile();
  void CreateContentsFile();
  void CreateComponentFile();
  void CreateWorkloadFile();
  std::int64_t ComponentFileSize() const;
  static void ClearContentsNode(TContentsNode& node);
  void VerifySecondaryStorage();
  void InstallCollectionFonts(const std::string& folder);
  void InitCollectionVariables();
  void ResetOpenFlags();
  // The links this collection answers for the registries, the foundation and the history; installed
  // from the opening to the closing.
  std::shared_ptr<class TCollectionLinks> Links;

  // ---- learning queues and the next element (learning_queues.cpp) ----
  void CreateQueues();
  void FreeQueues();
  void SaveOutstandingQueues();
  void LoadOrCollectOutstanding(bool rebuild);
  // all may be null; fills the queues with the elements scheduled on days first..last.
  bool CollectOutstandingItems(TQueue* all, TQueue& items, TQueue& topics, std::int32_t last, std::int32_t first);
  void ScheduleElement(std::int32_t element, std::int32_t day);
  void RemoveFromSchedule(std::int32_t element);
  void RemoveFromScheduleDay(std::int32_t day, std::int32_t element);
  std::int32_t GetOutstandingCount(bool withAdjustments);
  bool HasWorkToDo();
  bool IsOutstanding(std::int32_t element);
  // The next element of standard learning, 0 when none.
  std::int32_t RemoveDeletedFromQueues();
  int AskEnterPending();
  bool BeginFinalDrill();
  void InspectFinalDrill();
  void CutDrills();
  // Makes DrillQueue the queue of "\info\drill.dat" as the file holds it.
  void OpenDrillQueue();
  void GeneratePendingQueue();
  std::string PriorityQueuePath() const;

  // ---- element learning operations (element_operations.cpp) ----
  // interval: days; negative lets the algorithm or the topic rules choose.
  bool CommitElement(std::int32_t element, std::int32_t interval, bool automatic);
  bool DismissElement(std::int32_t element);
  void UndismissElement(std::int32_t element);
  void ForceRepetition(std::int32_t element, std::int32_t newInterval, bool automatic);
  void RescheduleRepetition(std::int32_t element, std::int32_t day, bool automatic);
  void RescheduleElement(std::int32_t element, std::int32_t day);
  void PostponeElement(std::int32_t element, double factor);
  // position: place in the pending queue, 0 appends.
  bool ResetElement(std::int32_t element, std::int32_t position);

  // ---- subset and branch learning, random test (subset_learning.cpp) ----
  // The callers set CollectionSettings.LearningMode (3 subset, 4 material review, 5 topic review) first.
  bool CollectSubsetElements(std::uint8_t mode, const std::string& title, const std::string& file);
  bool CollectBranchElements(std::int32_t root);
  // Splits source into pending elements (fresh, in pending-queue order through keys) and due ones.
  void PrepareSubsetRepetitions(const TQueue& source, TQueue& fresh, TQueue& keys, TQueue& due);
  // The next element of the pass (rebuilt from the settings when none runs); 0 when none.
  std::int32_t NextSubsetRepetition();
  bool IsSubsetLearningActive() const;
  bool IsInSubsetLearning(std::int32_t element) const;
  void MarkSubsetRepetitionDone(std::int32_t element, ElementType type);
  void RemoveFromSubsetLearning(std::int32_t element, ElementType type);
  void FreeBranchLearning();
  std::int32_t GetRandomElement(std::int32_t avoid);
  void FreeRandomTest();
  // Set when a kept subset pass was rebuilt: the element window takes its highlight text.
  bool SubsetHighlightRequested = false;

  // ---- resets, factors and priority steps (resets.cpp) ----
  // Leaves every element pending or dismissed and the learning counters, history, model and use
  // statistics restarted; the pending queue then needs GeneratePendingQueue.
  void ResetCollection();
  void ClearElementHistory(std::int32_t element);
  void ResetRepetitionHistory();
  void SetAFactor(std::int32_t element, double aFactor);
  // forgettingIndex 0: the collection's default.
  void SetForgettingIndex(std::int32_t element, std::uint8_t forgettingIndex);
  // step > 0 raises the element's priority one step, any other step lowers it.
  void SetPriority(std::int32_t element, std::int8_t step);
  // A percentage is the priority queue's ::SetPriority(element, percentage): given here it must not be
  // narrowed into a step.
  template <class T>
  void SetPriority(std::int32_t element, T) = delete;
  // How far the current interval lies beyond the optimal one: the ratio, delay in days, expected recall.
  double GetDelay(const TElementInfo& record, std::int32_t& delay, double& recall);
  double ItemDelayRatio(const TElementInfo& record, double& recall);
  double TopicDelayRatio(const TElementInfo& record);

  // ---- operations over a set of elements (subset_operations.cpp) ----
  void ExecuteSubsetOperation(TQueue& queue, int code);
  bool PrepareSubsetOperation(TQueue& queue, int code);
  void ResetSubsetOperationCounters(int code);
  void ApplySubsetOperation(std::int32_t position, std::int32_t element, int code);
  // Marks for the transfer run the elements it must not move: the target, every category's root and hook,
  // and their ancestors.
  void KeepTransferAnchors(std::int32_t target);
  bool ChooseMemorizeInterval(std::uint16_t& min, std::uint16_t& max);
  void ForgetElement(std::int32_t element, ElementStatus status);
  void TurnIntoItem(std::int32_t element);
  void TurnIntoTopic(std::int32_t element);
  void ExecuteDone(std::int32_t element);
  void MemorizeWithChosenInterval(std::int32_t element);
  void ScaleTopicAFactor(std::int32_t element, double factor);
  void SetNumberedTitle(std::int32_t element);
  void SelectItems(const TQueue& source, TQueue& target);
  // The text exports of a set (codes 34 HTML document, 35 questions and answers, 36 texts): the options
  // and the file are chosen first (false: cancelled), then each element is written (text_export.cpp).
  bool StartTextExport(int code);
  void ExportElementText(std::int32_t element);
  // whole: the run ended, finished or cancelled; the file then takes its name and opens. A run that
  // failed half-way leaves nothing under the name.
  void FinishTextExport(bool whole = true);

  // ---- relinking the HTML of added elements (relinking.cpp) ----
  void RelinkAddedElements();
  void RelinkElementHTML(std::int32_t slot);

  // ---- sort keys, auto-sort and auto-postpone (sort_keys.cpp) ----
  // keys[p] := the key of elements[p] by criterion 0..16; the larger key sorts first.
  void GetSortKeys(const TQueue& elements, TQueue& keys, std::uint8_t criterion);
  std::int32_t SortKey(std::int32_t element, const TElementInfo& record, std::uint8_t criterion);
  // Each at most once a day; fromMenu: the user asked, so a long absence does not stop it.
  void AutoSort();
  void AutoPostpone(bool fromMenu);
  void AutoPostponeAndSort(bool fromMenu);

  // ---- committing repetitions (commit.cpp) ----
  void FetchOptimizationData(std::int32_t element, struct TRepetitionData& data);
  // The preview of a graded item; skip does nothing.
  void ComputeRepetitionResults(std::int32_t element, std::uint8_t grade, struct TRepetitionData& data, bool skip);
  void CommitItemOptimizationData(std::int32_t element, struct TRepetitionData data, bool automatic);
  void SetOptimizationData(std::int32_t element, const struct TRepetitionData& data);
  // interval: days; negative lets the topic rules choose.
  void CommitTopicRepetition(std::int32_t element, std::int32_t interval, bool automatic, TElementInfo record);

  // ---- element titles, texts and references (titles.cpp) ----
  std::int32_t GetTitleMember(std::int32_t n);
  void GetTitle(std::int32_t n, bool withDefault, std::string& text);
  // The same from element n's record, read by the caller.
  void GetTitle(std::int32_t n, const TElementInfo& record, bool withDefault, std::string& text);
  void GetDisplayTitle(std::int32_t n, std::string& text) { GetTitle(n, true, text); }
  void GetTitleList(const TQueue& queue, std::vector<std::string>& list);
  void SetTitle(std::int32_t n, std::int32_t member);
  void SetElementTitle(std::int32_t n, const std::string& text);
  // kind: the collection's name for display, the category name for a new element.
  void DefaultTitle(std::int32_t n, const std::string& kind, std::string& text);
  bool IsAutomaticTitle(std::int32_t n, const std::string& text);
  bool IsReplaceableTitle(std::int32_t n, const std::string& text);
  void SetChildTitle(std::int32_t n, const std::string& kind);
  void SetOutlineNumberTitle(std::int32_t ancestor, std::int32_t x, std::string& number, const std::string& base);
  // The same, throwing (and changing nothing) where the branch from x up to ancestor is broken.
  void SetOutlineNumberTitleOrThrow(std::int32_t ancestor, std::int32_t x, std::string& number,
                                    const std::string& base);
  void RenameFolders(std::int32_t ancestor, std::int32_t branch, const std::string& base);
  void GetQuestionAnswerTexts(std::int32_t n, std::string& question, std::string& answer);
  void SetQuestionAnswerTexts(std::int32_t n, const std::string& question, const std::string& answer);
  void ComputeTextSizes(std::int32_t n, int flag, std::int64_t& itemSize, std::int64_t& otherSize);
  void AddComment(std::int32_t n, const std::string& text);
  std::int32_t GetElementReference(std::int32_t n);
  void SetElementReference(std::int32_t n, std::int32_t member);
  // A reference of web import for n: title, address, the import's source and the time of the import.
  void AttachWebReference(std::int32_t n, const std::string& title, const std::string& source,
                          const std::string& link);
  std::int32_t GetComponentReference(std::int32_t n);
  bool GetArticleData(std::int32_t n);
  void ApplyTranslationFont(TFont& font) const;

  // ---- templates, element types and component copies (templates.cpp) ----
  std::int32_t GetElementTemplate(std::int32_t n);
  void SetElementTemplate(std::int32_t n, std::int32_t member);
  // templateOverride >= 0 merges with that template instead of the element's own (0: none), as a preview.
  void MergeTemplateComponents(std::int32_t n, TComponentData& own, TComponentData& templ, TComponentData& merged,
                               std::int32_t templateOverride = -1);
  // The same with the element's record read already by the caller; a broken block's pointer is cleared
  // in it as in the file.
  void MergeTemplateComponents(std::int32_t n, TElementInfo& record, TComponentData& own, TComponentData& templ,
                               TComponentData& merged, std::int32_t templateOverride = -1);
  void ApplyTemplateOperation(std::int32_t n, std::int32_t member, int op);
  // Imposes (impose set) or detaches template member on every element that uses it.
  void ImposeTemplate(std::int32_t member, bool impose);
  void ChangeElementType(std::int32_t n, ElementType type, bool ask, bool post);
  void ConvertToTask(std::int32_t n) { ChangeElementType(n, ElementType::Task, false, false); }
  void CopyComponentData(std::int32_t source, std::int32_t destination, bool copyTask);
  void LoadImportedComponentData(std::int32_t n, struct TItemTexts texts);

  // ---- categories (categories.cpp) ----
  // True when n is an element that exists and is not deleted; with report a missing one is named.
  bool VerifyHook(std::int32_t n, bool report);
  // Mends the record's root, hook and templates; false when something had to change (the caller then
  // writes it back). member names the category in the report (0: the current category).
  bool VerifyCategory(TCategoryRecord& record, bool report, std::int32_t member = 0);
  // A missing or deleted template becomes the predefined one of kind, else 0; true when it changed.
  bool ReplaceMissingTemplate(std::int32_t& member, std::uint8_t kind, std::string& message,
                              const std::string& typeName);
  // The member's name in the category registry; m = 0 means the current category.
  void GetCategoryName(std::int32_t m, std::string& name);
  void CurrentCategoryName(std::string& name) { GetCategoryName(0, name); }
  // A hook that holds the children limit gets a new chain of folders beside it, as deep as itself;
  // true when the hook changed. category: the member the new folders belong to.
  bool EnsureHookCapacity(TCategoryRecord& record, std::int32_t category);
  // Adds extra + 1 folders under node, each under the one before; the deepest becomes the hook.
  void CreateHookChain(TCategoryRecord& record, std::int32_t node, int extra, std::int32_t category);
  // A dismissed topic folder of the category under parent, titled with its outline number and name.
  std::int32_t AddCategoryFolder(const TCategoryRecord& record, std::int32_t parent, std::int32_t category,
                                 const std::string& name);
  // Verifies the record, grows its hook when full, and writes it back as member m when either changed
  // it (m = 0 writes nothing).
  void StoreCategory(std::int32_t m, TCategoryRecord& record);
  // A deleted current category gives way to the first of the ordered members (reported); the current
  // category's record is read into the registries' copy.
  void RefreshCurrentCategory();
  // The category member recorded in the element's component data (0: none).
  void GetElementCategory(std::int32_t n, std::int32_t& m);
  void SetElementCategory(std::int32_t n, std::int32_t m);
  // After n moved: it keeps its category inside the category's branch, else takes m, the current
  // category (m = 0 and n now in its branch) or none.
  void UpdateMovedElementCategory(std::int32_t n, std::int32_t m);
  // After category m was deleted, no element keeps it.
  void RemoveCategoryReferences(std::int32_t m);
  // template 0: the category's template for n's type, as the record's template mode allows.
  void ApplyCategoryTemplate(std::int32_t n, std::int32_t templ, const TCategoryRecord& record);
  // Visits the elements that use member of registry (its user list, or every element when the list is
  // long), deleted ones skipped, under a progress box updated every `every` elements.
  void VisitMemberUsers(TRegistry& registry, std::int32_t member, const std::string& caption, int every,
                        const std::function<void(std::int32_t, const TElementInfo&)>& action);

  // ---- task lists and the tasks of elements (tasklists.cpp) ----
  // The list's files: the collection folder, "\tasks\" and the name reduced to a plain file name.
  std::string TasklistBasePath(const std::string& name) const;
  void GetTasklistName(std::int32_t t, std::string& name);
  void CurrentTasklistName(std::string& name);
  // The current list when t is current, else a temporary one; ReleaseTasklist lets it go.
  std::shared_ptr<TTasklist> OpenTasklist(std::int32_t t);
  void ReleaseTasklist(std::int32_t t, std::shared_ptr<TTasklist>& tasklist);
  bool TaskExists(std::int32_t t, std::int32_t k);
  // True when k was queued already; otherwise it is appended.
  bool EnsureTaskQueued(std::int32_t t, std::int32_t k);
  std::int32_t GetTaskTextMember(std::int32_t t, std::int32_t k);
  void GetTaskDescription(std::int32_t t, std::int32_t k, std::string& text);
  bool GetTaskInfo(std::int32_t t, std::int32_t k, struct TTaskData& record);
  void ReadCurrentTasklistRecord(struct TTasklistRecord& record);
  void GetTaskData(std::int32_t n, std::int32_t& task, std::int32_t& tasklist);
  void SetElementTask(std::int32_t n, std::int32_t task, std::int32_t tasklist);
  void ClearElementTask(std::int32_t n);
  std::int32_t MakeElementTask(std::int32_t n, std::int32_t t);
  std::int32_t AddTask(std::int32_t n, std::int32_t t);
  void DeleteTaskEntry(std::int32_t t, std::int32_t k);
  // The element stops being a task: no task, dismissed, a topic.
  void DeleteTask(std::int32_t n, std::int32_t t, std::int32_t k);
  // k becomes the task's number in list to; false after a reported failure.
  bool MoveTask(std::int32_t n, std::int32_t from, std::int32_t& k, std::int32_t to);
  // Stores the category and moves n as the last child of its hook; n takes the category and, with
  // applyTemplate, its template (templ, or the category's own when 0).
  void MoveToCategory(std::int32_t n, std::int32_t category, bool applyTemplate = false, std::int32_t templ = 0);
  void CreateTasklist(const std::string& name);
  void SetCurrentTasklist(std::int32_t& t, bool fillCombo);
  void VerifyTasklistRecord(std::int32_t t, struct TTasklistRecord& record);
  void RemoveTasklistReferences(std::int32_t t);
  std::int32_t TasklistCategory = 0;
  std::shared_ptr<TCategoryRecord> TasklistCategoryRecord;

  // ---- members of the opening that the lock and the header reading call (opening.cpp) ----
  // Whether the collection at path (as GuessLikeliestPath finds it) may be opened: true, with create set
  // when it is absent and is to be made there (asked first when ask; a creation that was killed is made
  // again unasked), nothing written yet. False, told, when nothing is to be opened or made.
  bool AgreeToCreate(std::string& path, bool ask, bool& create);
  // AgreeToCreate, then the collection made when agreed; the collection must be closed.
  bool CreateAbsent(std::string& path, bool ask, bool& created);
  bool VerifyCollectionFiles(const std::string& path);
  // True when the collection may be opened: its layout is current or was upgraded with the user's
  // consent. A declined upgrade, a quit in the backup choice and a newer layout end the program.
  bool UpgradeOldFormat();
  // True when the upgrade must stop (the user quit or the copy failed).
  bool BackupBeforeUpgrade();
  void UpgradeBurdenFile();
  void UpgradeRepsFile();
  void UpgradeRepHistFile();
  void CreateRepetitionSchedule();
  // The conversions that an older file beside a missing current one asks for, run by the opening.
  void RunFileUpgrades();
  // Registry files of older layouts (fonts, ".ITI", ".inf") and the old title registry moved into the
  // text registry.
  void UpgradeRegistryFiles();
  // Element references from before the reference registry mean nothing: run when its record file is made.
  void UpgradeElementInfoReferences();
  void TransferTitleRegistry();
  // "\info\appnodes.dat" becomes categories of the category registry (run once the registries exist).
  void UpgradeAppnodes();
  // Every element of node's branch becomes a user of the category.
  void SetBranchCategory(std::int32_t category, std::int32_t node);
  bool UpgradedAtOpening = false;
  void ReadOptimizationRecord();
  bool WriteOptimizationRecord(const std::string& basePath, bool create);

private:
  bool FinishCollecting(const TQueue& source);
  std::string FolderOf(const std::string& relative, bool create, bool* exists) const;
  // The record as stored (no read rules) and back; the element file is open.
  void ReadElementInfoRaw(std::int32_t n, TElementInfo& record);
  void WriteElementInfoRaw(std::int32_t n, const TElementInfo& record);
  void ApplyReadRules(TElementInfo& record) const;
  // Nothing outstanding and no final drill left.
  bool DayWorkDone() const;
  void WriteDayStatistics(TIniFile& ini);
  bool dayStatisticsSaved_ = false;
  std::uint64_t dayStatisticsSavedAt_ = 0;

  // The header file is locked with flock on this descriptor (KnoHandle holds the same number).
  int knoFd_ = -1;
  // The locked header was seen linked at today's size (at its reading or since this program wrote it): it is
  // written in place without asking the system again, as nothing else writes it while it is locked.
  bool knoInPlace_ = false;
  bool modelWaits_ = false;
  void WriteDataRecordNow(bool withOptimizationRecord);
  bool keptElements_ = false, keptContents_ = false, keptWorkload_ = false;
};

// A walk of the knowledge tree in tree order (NextInTree) that meets no node twice: where damaged links
// lead back to a node already met, or to a node beyond the tree, the walk ends (Next gives 0) and
// Broken() says so, so that no walk goes round for ever. The caller tells the user once.
class TTreeWalk {
public:
  explicit TTreeWalk(TDatabase& db) : db_(db) {}
  // A walk kept inside the branch of root that checks each link it follows against its counterpart: a
  // first child names its parent and no previous sibling, a next sibling names its previous one and the
  // same parent, a childless node names no last child, a parent names its last child. It ends after the
  // branch's last node; a link that disagrees, leads back or leaves the branch breaks it.
  TTreeWalk(TDatabase& db, std::int32_t root) : db_(db), root_(root) {}
  // The node after n (which counts as met); 0 at the end of the tree and where the links are broken.
  std::int32_t Next(std::int32_t n);
  bool Broken() const { return brokenAt_ != 0; }
  // The node whose link led back or out of the tree (0 when none did).
  std::int32_t BrokenAt() const { return brokenAt_; }

private:
  std::int32_t NextInBranch(std::int32_t n);
  std::int32_t BreakAt(std::int32_t n) {
    brokenAt_ = n;
    return 0;
  }
  TDatabase& db_;
  std::int32_t root_ = 0;
  std::vector<bool> met_;
  std::int32_t brokenAt_ = 0;
};

// Hands the program its collection object (the main window that creates it; nullptr before freeing it).
void SetCollectionObject(TDatabase* db);
// True when the program has its collection object, open or not.
bool CollectionExists();
// True when db is the program's collection object.
bool IsTheCollection(const TDatabase& db);
// Puts another collection object in the program's place (a repair's, an import's) and the one before
// back when it ends.
class TCollectionObjectScope {
public:
  explicit TCollectionObjectScope(TDatabase* db);
  ~TCollectionObjectScope();
  TCollectionObjectScope(const TCollectionObjectScope&) = delete;
  TCollectionObjectScope& operator=(const TCollectionObjectScope&) = delete;

private:
  TDatabase* kept_;
};
// The collection object, for code that works on the collection: a program without one throws
// std::runtime_error "No collection is open", which the caller's guard reports as one message.
TDatabase& TheCollection();
// True when the collection object holds an open collection (it is not open yet while it is being opened).
bool CollectionIsOpen();
// The collection object when it holds an open collection; the same error otherwise. For work that must
// not touch the files of a closed or half-opened collection.
TDatabase& TheOpenCollection();

// Program folder + "\plans"; created when absent.
std::string PlansFolder(bool* exists = nullptr);
// An ordinal as a user typed it: 0 .. 1,000,000, anything else is refused with a message.
void SetOrdinalText(TDatabase& db, std::int32_t element, const std::string& text);
// The A-Factor and forgetting index as a user typed them: out-of-range values are corrected and reported.
void SetAFactorText(TDatabase& db, std::int32_t element, const std::string& text);
void SetForgettingIndexText(TDatabase& db, std::int32_t element, const std::string& text);
void RemoveSupersededFiles(const std::string& basePath, int version);
void UpgradeHierarchFile(const std::string& basePath);
void UpgradeItemInfoFile(const std::string& basePath);
void UpgradeFontsFile(const std::string& basePath);
// stem: the registry file's path without its extension.
void UpgradeItiFile(const std::string& stem);
void UpgradeInfFile(const std::string& stem);
// One record of an older layout into its new record: "burden.dat" into "workload.dat", "reps.dat" into
// "RepHist.dat", "RepHist.dat" into "RepetitionHist.dat".
void BurdenToWorkloadRecord(const std::uint8_t* old, std::uint8_t* record);
void RepsToRepHistRecord(const std::uint8_t* old, std::uint8_t* record);
void RepHistToHistoryRecord(const std::uint8_t* old, std::uint8_t* record);
// The root node, the hook node and the field after them from a 93-byte "appnodes.dat" record.
void CopyAppnodeFields(const std::uint8_t* old, TCategoryRecord& record);
std::uint16_t DayNumberOfDateAtLeastOne(TDatabase& collection, int year, int month, int day);
