#pragma once
// TRegistry and its kinds: named, shared stores of members (texts, fonts, images, sounds, ...).
// A registry keeps its members in NAME.mem / .rtx / .lst with name indexes NAME.ptr and NAME.su1..5
// (registry_records.h). Declared once here; defined across the topic files of this folder:
//   registry_files.cpp     construction, files, opening and closing, record access
//   member_index.cpp       subsets, name order, binary search, reindexing
//   member_ops.cpp         adding, reading, renaming, deleting members
//   redirection.cpp        merging and forwarding chains
//   user_lists.cpp         user counts and user chains
//   filespace_objects.cpp  object files in the collection's filespace
//   text_members.cpp       the text registry's RTF store and titles
//   font_registry.cpp      font members and font.dat
//   category_registry.cpp, tasklist_registry.cpp  category.dat and tasklist.dat (category_tasklist.h)
//   template_registry.cpp  template layouts in the component file
//
// Every public operation brackets its file work with OpenFiles / CloseFiles; only the outermost pair
// touches the files and saves the loaded indexes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collection/records.h"
#include "registries/registry_records.h"

class TQueue;
class TComponentData;
class IRichEditor;
class TProgressBox;
struct TFont;
struct TReference;
struct TReferenceRecord;
struct TCategoryRecord;
struct TTasklistRecord;

enum TRegistryKind : std::uint8_t {
  rkText = 1,
  rkFont = 2,
  rkLexicon = 3,
  rkImage = 4,
  rkSound = 5,
  rkVideo = 6,
  rkScript = 7,
  rkStyle = 8,
  rkBinary = 9,
  rkTemplate = 10,
  rkTranslation = 11,
  rkFirstTwin = 12,
  rkSecondTwin = 13,
  rkComment = 14,
  rkOLE = 15,
  rkCategory = 16,
  rkTasklist = 17,
  rkReference = 18,
};

// Text member formats.
enum : std::uint8_t { tfAnsiText = 0, tfRTF = 1, tfHTML = 2, tfUTF8Text = 3 };

// Status of a member's object file (GetSlotFile).
enum : int { sfFound = 0, sfDeleted = 1, sfMissing = 2, sfNoFileExpected = 3, sfNoSlot = 4 };

// Program-wide switches of the registry unit.
extern bool IndexSavingEnabled;     // subset indexes are saved only while on
extern bool SilentRegistryChanges;  // no questions about unused objects, names, large files
extern bool RepairCopyMode;         // new registries are repair copies named "R" + name
// Hides the element window's translation window, which saves its pair while the whole registry is still in
// force: called whenever a registry selects a subset other than 0. Installed by the main window.
extern std::function<void()> HideTranslationEditorHook;

inline constexpr std::int32_t MaxListedUsers = 500;

// The folder of a kind's files, with its final separator.
std::string GetRegistryFolder(std::uint8_t kind);
// "gif", "jpg", "*", "HTM", "ole" ... ; empty for kinds without files.
std::string SlotFileExtension(std::uint8_t kind, std::uint8_t format);
// Name order of members: the upper-case form compared as 16-bit code units, shorter first; equal
// upper case puts the greater exact text first. <0 when a comes before b.
int CompareMemberNames(const std::string& a, const std::string& b);

// A member's user count and newest user record, kept in memory while a pass adds users to many members.
struct TUserTally {
  std::int32_t Count = 0;
  std::int32_t Head = 0;
};

// Users gathered in memory by a pass that gives nearly every member its users (the repair's
// registration): AddUserRecord asks it before it reads or writes a member's record.
class IUserGathering {
public:
  virtual ~IUserGathering() = default;
  // The tally a user of a member known live and not forwarded goes to, or null when the member's record
  // tells where the user goes.
  virtual TUserTally* Tally(std::int32_t position) = 0;
  // A user record chained after those gathered; returns its number.
  virtual std::int32_t AppendUser(const TRegistryUser& user) = 0;
};

// The registries (by file name, lower case) whose damaged member texts the opening has told of with
// the repair offered: their reads say no more of them. Set at each opening. "tasklist.dat": task lists
// naming categories outside the category registry, which the opening then leaves as they are.
void SetDamagedTextsTold(std::vector<std::string> names);
bool DamagedTextsTold(const std::string& name);
// The name a repair gives a member whose text was lost, so that it stays a member its users can reach.
std::string LostTextName(std::int32_t position);

class TRegistry {
public:
  // A slot of the name cache: the position whose text it holds (0: none).
  struct TCachedName {
    std::int32_t position = 0;
    std::string text;
  };
  TRegistry(std::uint8_t kind, const std::string& name);
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // ---- the ten virtual operations, in slot order ----
  virtual void CreateFiles();
  virtual std::int32_t ImportObjectFile(const std::string& file, const std::string& name, bool copy);
  virtual void ReadMemberText(std::int32_t& position, bool decode, std::string& text);
  virtual std::int32_t RenameMember(std::int32_t position, const std::string& text, bool makeUnique);
  virtual void DeleteMember(std::int32_t position, bool ask);
  virtual void RemoveUser(std::int32_t& position, std::int32_t user);
  virtual void AddUser(std::int32_t& position, std::int32_t user);
  virtual void OpenFiles(bool& openedNow);
  virtual void CloseFiles(bool openedNow);
  virtual std::int32_t ReplaceInMember(std::int32_t position, std::string text, unsigned options,
                                       const std::string& replacement, const std::string& search);

  // ---- files and records ----
  std::string BasePath() const;  // folder + Name
  std::string IndexFileName(int subset) const;
  void CheckFiles();
  void ReportError(const std::string& message) const;
  bool IsInvalidPosition(std::int32_t& position);
  // The highest position the name index names beyond the member file (a member file cut or emptied), 0
  // when it names none: those positions are told of once by the opening and read as deleted members, and
  // no new member takes one of them (the elements that name them would show its texts). Found once.
  // Bounded by the index's own entries: a position past both the member file and the index's entry count
  // is a damaged number, not a lost member, and keeps no place (it still reads quietly as deleted).
  std::int32_t NamedBeyondMembers();
  // Whether the name index names any position beyond the member file: damage, not an empty registry,
  // so nothing is added in its place before the repair.
  bool IndexNamesBeyondMembers();
  // Whether position is one of those: a member the member file lost, told by the opening.
  bool IsNamedBeyondMembers(std::int32_t position);
  // Whether every member is a place the repair kept for elements that name a member the member file
  // lost (see MendNameIndex): none has a text.
  bool OnlyKeptPlaces();
  // Whether no member is live (every one deleted or forwarded, or none at all): a registry that must
  // always hold one, as categories and tasklists, gets its first member again.
  bool NoLiveMembers();
  bool IsDeletedMember(std::int32_t position);
  // A live member whose text lies (partly) beyond the end of the text file: its name cannot be read.
  bool IsMemberTextLost(std::int32_t position);
  // Whether a text beyond the end of its file was told already (once per opening), and telling it
  // elsewhere (a question that offers its mending) in place of the read's message.
  bool DamagedTextTold() const { return damagedTextReported_ || DamagedTextsTold(Name); }
  void NoteDamagedTextTold() { damagedTextReported_ = true; }
  std::int32_t GetUserCount(std::int32_t position);
  std::uint8_t GetMemberFormat(std::int32_t position);
  void SetMemberFormat(std::int32_t position, std::uint8_t format);
  void SetRedirection(std::int32_t position, std::int32_t target, std::uint8_t flag);
  std::int32_t GetTextOffset(std::int32_t position);
  std::int32_t GetTextLength(std::int32_t position);
  std::int32_t GetFilespaceSlot(std::int32_t position);
  void SetFilespaceSlot(std::int32_t position, std::int32_t slot);
  std::int32_t GetFilespaceSlotData(std::int32_t position);
  void SetFilespaceSlotData(std::int32_t position, std::int32_t data);
  void AddEmptyMember();
  // Adds empty members until the highest position reaches position; false when it could not.
  bool FillOutUpTo(std::int32_t position);
  // Files open: the record of a position and its text.
  void ReadMember(std::int32_t position, TRegistryMember& record);
  // The records first .. first + count - 1 in one read (out holds count); fails as ReadMember does.
  void ReadMemberRange(std::int32_t first, std::int32_t count, std::vector<TRegistryMember>& out);
  void WriteMember(std::int32_t position, const TRegistryMember& record);
  // The records from first on in one write, as WriteMember writes each.
  void WriteMemberRange(std::int32_t first, const std::vector<TRegistryMember>& records);
  // New members at the end of a repair copy, one for each text, as AddItem appends each (listed last
  // in the name index, no user): the texts in one write and the records in one. Returns the first
  // position, 0 below full access.
  std::int32_t AppendMembers(const std::vector<std::string>& texts);
  void WriteMemberText(std::int32_t position, TRegistryMember& record, const std::string& text);
  // Files open: whether a live member's text lies outside the text file or has a length no text record
  // has (a damaged record), so that no read can give it.
  bool IsTextRecordDamaged(const TRegistryMember& record);
  void WriteTextAt(std::int32_t offset, const std::string& bytes);
  void BlankText(std::int32_t offset, std::int32_t length);
  std::string ExtractTextFromFile(TRegistryFile& file, std::int32_t offset, std::int32_t length);
  // The same into text, whose room is kept: a run that reads many texts allocates once.
  void ExtractTextFromFile(TRegistryFile& file, std::int32_t offset, std::int32_t length, std::string& text);
  // A free place for a new member (a deleted one without users, else the end): ten random probes, or
  // during a bulk add the places found free by one pass over the members.
  std::int32_t AllocatePosition();
  void BeginBulkAdd();
  void EndBulkAdd();
  // A bulk add's points: from KeepPoint on, the files can be put back as the last point left them.
  // RestorePoint does so after a write the system refused and reads the member count and the name
  // indexes again; it throws when putting back failed.
  void KeepPoint();
  void DropPoint();
  void RestorePoint();
  static std::string NormalizeText(std::string text);
  // True when NormalizeText would leave the text as it is.
  static bool IsNormalText(std::string_view text);

  // ---- subsets and the name index ----
  std::int32_t SubsetCount(int subset) const;
  void SetCurrentSubset(int subset);
  void LoadSubset(int subset);
  void SaveMembers(int subset);
  void SaveAllSubsets();
  void ReleaseSubset(int subset);
  void ReleaseSubsets(bool all);
  void ReloadSubset(int subset);
  void DeleteSubset(int subset);
  bool NextSubsetNumber(int& subset);
  std::int32_t GetSubsetPosition(std::int32_t index);
  std::int32_t GetMemberIndex(std::int32_t position);
  std::int32_t GetIndexSlot(std::int32_t index);
  bool SearchName(const std::string& key, std::int32_t& index);
  bool FindMember(const std::string& text, std::int32_t& index);
  bool FindMemberPosition(const std::string& text, std::int32_t& position);
  bool IsIndexBusy() const { return SortedSubset || NamingInProgress; }
  void Reindex();
  // The name index built again from the member records (no questions, no messages).
  void RebuildNameIndex(TProgressBox* box);
  // Rebuilds the name index when it does not hold exactly the live members (after a killed bulk add or
  // a lost index file); true when it did.
  bool MendNameIndex();
  // Appends a position to a subset (1..5) as the selections write them; the file is saved with the
  // next outermost close.
  void AddToSubset(int subset, std::int32_t position);

  // ---- members ----
  std::int32_t AddItem(std::int32_t index, const std::string& text, std::int32_t element);
  std::int32_t AddWideItem(const std::string& text, std::int32_t element);
  std::int32_t AddText(const std::string& text) { return AddWideItem(text, 0); }
  std::int32_t AddIndexUser(std::int32_t index, std::int32_t element);
  // A member that keeps its file in slot; format (when >= 0) is written with it, so the member's first record
  // already names its file as it lies there (an end between two writes would part them).
  std::int32_t AddObjectMember(const std::string& name, std::int32_t slot, int format = -1);
  std::int32_t AddTextFile(const std::string& file);
  std::int32_t ImportTextFile(const std::string& file, std::int32_t offset, std::int32_t length);
  void GetMemberText(std::int32_t& position, std::string& text) { ReadMemberText(position, true, text); }
  // The base registry's text read, also giving the member's record (where the redirection leads);
  // false when no record was read (the text is then empty and any error told).
  bool ReadTextAndRecord(std::int32_t& position, bool decode, std::string& text, TRegistryMember& record);
  void GetOwnMemberText(std::int32_t& position, std::string& text) { ReadMemberText(position, false, text); }
  void GetMemberAnsiText(std::int32_t& position, std::string& text);
  std::string GetMemberCaption(std::int32_t position);
  bool AskRenameMember(std::int32_t position, bool simplePrompt);
  std::string AskNameConflict(const std::string& oldName, const std::string& conflict);
  std::string AskMergeObject(const std::string& newName, const std::string& previous);
  bool PrepareNewName(std::string& name, bool ask);
  void MakeNameUnique(std::string& name);
  std::int32_t UpdateUserText(std::int32_t oldPosition, const std::string& text, std::int32_t element);
  void RemoveMember(std::int32_t position, bool ask);
  // The question before a member with users is deleted; true when it may go.
  bool ConfirmUsedMemberDeletion(std::int32_t position, const TRegistryMember& record);
  // The same question asked before anything of a member goes (its references, its own files); false
  // also for a deleted member.
  bool ConfirmMemberDeletion(std::int32_t position);
  void DeleteTranslation(std::int32_t position);

  // ---- lexicon and translations (lexicon.cpp) ----
  // On the text registry: the words of a deleted text leave the lexicon's user lists.
  void DeleteLexiconEntries(const std::string& text, std::int32_t textPosition);
  // On the text registry: the text's member gets the translation (empty or "?" deletes it).
  std::int32_t ReplaceTranslation(std::int32_t oldPosition, const std::string& text, const std::string& translation);

  // ---- statistics, selections and text export (registry_statistics.cpp) ----
  // Statistics record: counts and sizes per member format (see registry_statistics.cpp).
  using TStatistics = std::array<std::int64_t, 92>;
  bool CollectStatistics(TStatistics& statistics);
  std::int64_t SecondaryFilesSize();
  void SelectFormatMembers(int subset, std::uint8_t format);
  void SelectUntranslated(int subset);
  void SelectBySize(std::int64_t minimum, std::int64_t maximum, int subset);
  void SelectMembersUsedBySubset(const std::string& elementSubsetFile, int subset);
  void CollectUserElements(const std::string& elementSubsetFile, const std::string& label);
  // dump: texts with their translations or transcriptions (mode as the translation export's).
  bool ExportTexts(const std::string& file, bool dump, std::uint8_t mode);
  void ExportMemberText(std::string& out, std::int32_t position, std::int32_t& counter);

  // ---- stylesheets (called on the style registry; stylesheets.cpp) ----
  std::string GetStylesheetFile(std::int32_t member);

  // ---- redirection ----
  std::int32_t Redirect(std::int32_t from, std::int32_t to);
  std::int32_t RedirectMember(std::int32_t from, std::int32_t to);
  // found, when given, gets the record of the member the position names, when it is not redirected.
  bool CheckRedirection(std::int32_t& position, std::int32_t element,
                        std::optional<TRegistryMember>* found = nullptr);
  // Where the redirections of position lead, told to no one (files open); known carries what one walk
  // learnt to the next, so that walks from every member take linear time together.
  TRedirectionEnd RedirectionEnd(std::int32_t position, TRedirectionEnds& known);
  std::int32_t MergeUserLists(std::int32_t head1, std::int32_t head2);
  void ReportRedirection(std::int32_t from, std::int32_t to, std::int32_t element);

  // ---- users ----
  void AddUserRecord(std::int32_t& position, std::int32_t user);
  void RemoveUserRecord(std::int32_t& position, std::int32_t user);
  void AddUsers(std::int32_t& position, const TQueue& users, std::int32_t total);
  void AddUserRecords(std::int32_t& position, const TQueue& users, std::int32_t total);
  void RemoveUsers(std::int32_t& position, const TQueue& users, std::int32_t total);
  void RemoveUserRecords(std::int32_t& position, const TQueue& users, std::int32_t total);
  std::int32_t GetUserList(std::int32_t position, TQueue& users, bool duplicates, bool progress);
  std::int32_t GetUsers(std::int32_t position, TQueue& users, bool progress) {
    return GetUserList(position, users, false, progress);
  }
  void ListUsers(std::int32_t position, std::vector<std::pair<std::string, std::int32_t>>& list, bool progress);
  std::int32_t GetFirstUser(std::int32_t position, bool& single);
  // record: the member's record when it was read already.
  bool WarnDeletedMember(std::int32_t& position, std::int32_t user, const TRegistryMember* record = nullptr);
  bool CanDeleteUnused(std::int32_t position);
  // Files open: one user record.
  TRegistryUser ReadUser(std::int32_t record);
  void WriteUser(std::int32_t record, const TRegistryUser& user);
  // Files open: the users from record first on in one write.
  void WriteUserRange(std::int32_t first, const std::vector<TRegistryUser>& users);
  std::int32_t AppendUser(const TRegistryUser& user);

  // ---- filespace objects ----
  void GetSlotFile(std::int32_t& position, int mode, std::string& name, bool clear, int& status);
  void GetMemberFile(std::int32_t& position, int mode, std::string& name, bool clear, int& status);
  bool IsLinkMember(std::int32_t position);
  bool IsExternalMember(std::int32_t position);
  void CreateLinkFile(std::int32_t position, const std::string& target);
  bool ConfirmDeleteSlotFile(std::int32_t position, TRegistryMember& record);
  // The questions of ConfirmDeleteSlotFile alone: nothing is written or removed.
  bool MayDeleteSlotFile(std::int32_t position, TRegistryMember& record);
  void DeleteObjectFile(std::int32_t& slot, std::int32_t users);
  void CreateDeletedMarker(const std::string& path);
  bool ImportFile(const std::string& file);
  std::int32_t ImportObject(const std::string& file, const std::string& name);
  std::int32_t LinkExternalFile(const std::string& file);
  bool FindBySource(const std::string& name, std::int32_t& position);
  void WriteMemberFile(const std::string& text, std::int32_t position);
  void SetFormatFromFile(std::int32_t position, const std::string& file);
  // Replaces the member's object file with a copy of file (confirm: the replace question first).
  void OverwriteMemberFile(std::int32_t position, const std::string& file, bool confirm);
  // Takes over a file named by its filespace slot, in that slot when it is free; else a new member.
  std::int32_t ImportStorageFile(const std::string& file);
  // The repair's check of a member's slot: a slot beyond the filespace is claimed (a new one is taken
  // instead when the member's file is missing), a slot holding several files gets the member's file
  // moved to a new slot, sizes and links are checked, and (while repairing) a deleted or missing file
  // resets slot to 0. slot: the member's slot, changed in place.
  void VerifyMemberSlot(std::int32_t position, std::int32_t& slot);
  // Passes the member's text through the loaded replace filter and stores a changed text; passages
  // collected for a comment go to element's comment. True when the text changed.
  bool FilterRegistryMember(std::int32_t position, std::int32_t element, std::int32_t& counter);
  void CheckObjectFileSize(std::int32_t position, const std::string& file);
  std::uint8_t FormatOfFile(const std::string& file) const;
  std::string GetDefaultFolder() const;
  void RememberImportFolder(const std::string& file);

  // ---- text registries: the RTF store and titles ----
  std::string RTFStoreName() const { return BasePath() + ".rtf"; }
  void ExtractRTFFile(const std::string& store, std::int32_t offset, const std::string& destination,
                      std::int32_t length);
  // The RTF document of a member (empty when it has none). found, when given, is called once the member
  // turns out to hold a stored document, before it is read.
  std::string ReadRTFDocument(std::int32_t position, const std::function<void()>& found = {});
  void IntegrateRTFFile(std::int32_t position, const std::string& fileName, bool ask);
  std::int32_t ImportRTFFile(const std::string& fileName);
  // A document of another collection's RTF store (offset 1-based, length in bytes) in the member
  // named text; 0 when text is empty.
  std::int32_t ImportRTFFromStore(const std::string& text, const std::string& sourceFile, std::int32_t length,
                                  std::int32_t offset);
  // The member's document in the editor, which is emptied first (and stays empty with read-only access
  // or for a member without a document).
  void LoadRTFIntoEditor(IRichEditor& editor, std::int32_t position);
  // A text component's member in its rich edit: an RTF member's document, any other member's words in
  // the collection's answer or question font.
  void LoadRTFText(IRichEditor& editor, std::int32_t position, bool answer);
  // The editor's document becomes the member's (asked first when the member is HTML).
  void SaveRTFFromEditor(IRichEditor& editor, std::int32_t position);
  // The member of the editor's words (found or added) with the editor's document; 0 when none.
  std::int32_t AddRTFFromEditor(IRichEditor& editor);
  // ---- HTML members (html_members.cpp): the page in the member's "htm" slot file ----
  // The member of a page whose plain text is plainText; own is the member it was loaded from, element
  // the element saving it (0: not known). A page with the same words as another element's different
  // page, or a new page of an own member other elements use too, gets a member of its own, which takes
  // along the pictures the page uses. 0 when nothing was stored (no text). A page that cannot be written
  // leaves the old page as it was and keeps its words as a text member, which is the result.
  std::int32_t SaveHTMLPage(const std::string& html, const std::string& plainText, std::int32_t own,
                            std::int32_t element = 0);
  // A text with HTML markup as the member of its plain text, stored as SaveHTMLPage does; 0 for an empty
  // text. Its failures are named as the failures of storing a text.
  std::int32_t AddHTMLText(const std::string& html);
  // Writes the page whole (a failed write keeps the old file) and makes the member HTML.
  void WriteHTMLFile(const std::string& html, std::int32_t position);
  // The member's page; empty when it has none or its file is missing.
  std::string ReadHTMLPage(std::int32_t position);
  // An HTML file as a member named by its plain text; the same text already kept as HTML is that member
  // and nothing is imported. keepFiles copies the file and its "_files" folder into the filespace.
  std::int32_t ImportHTMLFile(const std::string& fileName, bool keepFiles);
  // Copies the "_files" folder of sourceFile beside the member's page, the page's references to it
  // following the new folder's name.
  void IntegrateHTMLFolder(std::int32_t position, const std::string& sourceFile);
  void ConvertMemberToText(std::int32_t position);
  std::int32_t StoreTitle(std::int32_t oldPosition, const std::string& title, std::int32_t element);

  // ---- fonts (called on the font registry) ----
  void GetFontRecord(std::int32_t& position, TFontRecord& record);
  // The member's font over the given one; false (font unchanged) for no member or a member without a font.
  bool LoadFont(std::int32_t& position, TFont& font);
  std::int32_t AddFont(const TFontRecord& record, std::string name, bool ask);
  // The font as a new member named by its description, the name asked for.
  std::int32_t AddFontFromTFont(const TFont& font);
  // The font chosen in the dialog (starting from font) as a new member; 0 when the dialog was cancelled.
  std::int32_t AddFontByDialog(TFont font, const std::function<bool(TFont&)>& chooseFont);
  std::int32_t WriteFontRecordAt(std::int32_t recordNumber, const TFontRecord& record);
  std::int32_t WriteFontRecordField(std::int32_t recordNumber, const TFontRecord& record, int kind);
  void WriteFont(std::int32_t position, const TFontRecord& record, int kind);
  // The font dialog (chooseFont) on the member's font; an accepted font is written to the member (only
  // the field kind names), or for position 0 becomes the collection's default font. False when the
  // dialog was cancelled.
  bool EditFont(std::int32_t position, int kind, const std::function<bool(TFont&)>& chooseFont);
  // Called on the text registry.
  void ChangeAssociatedFont(std::int32_t textPosition, std::int32_t fontPosition, bool ask, bool force);

  // ---- templates (called on the template registry; template_registry.cpp) ----
  // A template's layout is a block with element number 0 in the component file: the member's slot is
  // the block position (-1 none), its slot data the allotted size, its format the kind (0 topic,
  // 1 item, 2 task, 3 template).
  void AddPredefinedTemplates();
  std::int32_t AddPredefinedTemplate(std::uint8_t kind);
  // Templates only named by an older Add kept a new member's zeros: a topic's kind and block 0, which is
  // another template's layout. They become templates of no kind without a layout.
  void MendNamedTemplates();
  std::int32_t AddTemplate(const std::string& name, std::int32_t element, bool keepContent,
                           const TComponentData& layout);
  // Returns the block position, -1 after a failure.
  std::int32_t OverwriteTemplateData(std::int32_t position, TComponentData& layout, bool merge,
                                     TComponentData& templateData);
  void UnregisterTemplate(std::int32_t position);
  std::int32_t FindTemplate(const std::string& name);

  // ---- fields ----
  std::array<std::unique_ptr<TMemberIndex>, 6> SubsetIndex;
  std::array<bool, 6> SubsetLoaded{};
  TRegistryFile UserFile, MemberFile, TextFile;
  TMemberIndex* CurrentIndex = nullptr;
  bool FilesOpen = false;
  bool RepairCopy = false;
  std::uint8_t CurrentSubset = 255;
  std::int32_t HighestPosition = 0;
  std::uint8_t Kind = 0;
  std::string Name;
  bool SortedSubset = false;
  bool NamingInProgress = false;
  std::vector<std::int32_t> RepairMap;
  IUserGathering* UserGathering = nullptr;  // while a pass gathers this registry's users

  // The name without the "R" of a repair copy, capitalised ("Text").
  std::string DisplayName() const;

protected:
  // Display text of a live member, kept in memory so that name searches rarely read the files.
  const std::string& CachedMemberText(std::int32_t position, bool& openedHere, bool& openedNow);
  void ForgetCachedText(std::int32_t position);
  // The display text straight from the in-memory images of the files; false when they cannot tell.
  bool FastMemberText(std::int32_t position, std::string& text, TRegistryMember* record = nullptr);
  // Files open: the display text of a live, unforwarded member through one read of its record; false
  // for any other member (or a failed read), which the full read handles with its messages.
  bool PlainMemberText(std::int32_t position, std::string& text, TRegistryMember& record);
  // The whole display text of a live, unforwarded member when a search keeps it in memory.
  bool KnownMemberText(std::int32_t position, std::string& text) const;
  // Whether the member's text (as FastMemberText, else KnownMemberText gives it) is keyW, without a copy
  // of it: 1 it is, 0 it is not, -1 neither knows the text.
  int MemberTextIs(std::int32_t position, std::string_view keyW);
  // The record file that some kinds keep beside their members (font.dat ...); record size 0 = none.
  std::size_t dataRecordSize_ = 0;
  // CreateFiles ran during construction (before a kind's own override could).
  bool createdFiles_ = false;
  bool damagedTextReported_ = false;  // one message for texts beyond their file, not one per read
  std::int32_t namedBeyond_ = -1;     // NamedBeyondMembers, -1 until found
  std::int32_t namedFar_ = 0;         // the highest position the index names, however far (quiet reads)
  // Set by the destructor: the name index is saved whole, without a change log.
  bool closing_ = false;
  // Bulk adds under way, and the free places found for them (scanned once, taken from the back).
  int bulkAdds_ = 0;
  bool keptForBulkAdd_ = false;  // files left open by the bulk add, closed at its end
  bool freeScanned_ = false;
  std::vector<std::int32_t> freePlaces_;
  std::string DataFileName() const { return BasePath() + ".dat"; }
  // A missing record file is made empty, unless the collection may not be written. forWriting: also
  // inside an outer scope's opening.
  void OpenDataFile(bool openedNow, bool forWriting = false);
  void CloseDataFile(bool openedNow);

public:
  bool DataOpen = false;
  TRegistryFile DataFile;

private:
  // SaveHTMLPage with the messages of its caller: a page that cannot be written, and any other failure.
  std::int32_t StoreHTMLPage(const std::string& html, const std::string& plainText, std::int32_t own,
                             std::int32_t element, const char* writeFailure, const char* failure);
  bool DirectIndexOf(std::int32_t position, std::int32_t& index);
  // Texts of live members by position; bounded, so that a long import keeps no copy of the registry.
  std::vector<TCachedName> nameCache_;
  // The first bytes of the texts above by position, kept for every member a search has met: most
  // probes of a name search are decided by them, without the text (length 0: not known; up to
  // kPrefixBytes: the whole text; above: the text is longer). With them the record fields the text
  // was read through (offset 0: not known), so that a write of the record that leaves those alone
  // (a user added) keeps what is known.
  static constexpr std::size_t kPrefixBytes = 14;
  struct TNamePrefix {
    std::int32_t textOffset;
    std::int32_t textLength;
    std::uint8_t format;
    std::uint8_t length;
    char bytes[kPrefixBytes];
  };
  static constexpr std::size_t kPrefixPage = 4096;  // entries per page, allocated as positions are met
  std::vector<std::unique_ptr<TNamePrefix[]>> namePrefix_;
  TNamePrefix* KnownPrefix(std::int32_t position) const {
    const auto p = static_cast<std::size_t>(position);
    if (position < 1 || p / kPrefixPage >= namePrefix_.size() || !namePrefix_[p / kPrefixPage]) return nullptr;
    return &namePrefix_[p / kPrefixPage][p % kPrefixPage];
  }
  // Writes of a member record forget its text only when the fields it was read through change.
  void RecordWritten(std::int32_t position, const TRegistryMember& record);
  // -1: the key comes before the member at position, 1: after it, 0: it is the member's text, 2: its
  // known first bytes cannot tell.
  int PrefixOrder(std::string_view key, std::int32_t position) const;
  std::string uncachedText_;
  // The outcomes of recent name searches by key: an import searches each title and later, in the same
  // order, the same text for its question; the second search needs no probes. An outcome holds while the
  // index searched and every text a search may meet are as they were (the stamps); any change starts a
  // new generation, which leaves all outcomes of the old one unused.
  struct TRecentSearch {
    std::string key;
    std::uint32_t generation = 0;  // 0: empty
    std::int32_t index = 0;
    bool found = false;
  };
  // A ring in the order the searches ran; the cursor follows the outcomes recalled, so that searches
  // made again in their first order find theirs at once.
  std::vector<TRecentSearch> recentSearches_;
  std::size_t recentHead_ = 0;    // where the next outcome goes
  std::size_t recentCursor_ = 0;  // after the outcome recalled last
  std::uint64_t textStamp_ = 1;  // moves on whenever what is known of a member's text is forgotten
  std::uint64_t recentIndexStamp_ = 0, recentTextStamp_ = 0;
  std::uint32_t recentGeneration_ = 1;
  // The generation of the current index and texts.
  std::uint32_t RecentGeneration();
  bool RecallSearch(std::string_view key, bool& found, std::int32_t& index);
  void RememberSearch(std::string_view key, bool found, std::int32_t index);
  // The texts taken last (added, or found and given a user) and their members: a title stored right after
  // the same text went in as a component's (an imported question) takes that member without a search.
  // Only a hint: the member is read back and must still be live and hold the text.
  struct TRecentText {
    std::string key;
    std::int32_t position = 0;
  };
  std::array<TRecentText, 4> recentTexts_{};
  std::size_t recentTextNext_ = 0;
  void RememberStoredText(const std::string& key, std::int32_t position);
  std::int32_t RecentStoredText(const std::string& key);
  // During a bulk add of the text registry, the texts it holds by their searched form, and the members
  // added since the name index was last put in order: a text is looked up in memory, a new member goes
  // into the index with the others in one sorted merge (at the next save or use of the index), not by a
  // search of its own. The whole registry is taken in once the lookups outweigh one pass over it.
  struct TNameBatch {
    // The members by a 32-bit hash of their text (open addressing, at most three slots in four taken;
    // position 0 an empty slot, -1 one found stale): a hash that matches is read back, so no text is
    // held twice. Eight bytes a slot: a million members take 16 MB, each page new memory to the system.
    struct TSlot {
      std::uint32_t hash = 0;
      std::int32_t position = 0;
    };
    std::vector<TSlot> table;
    std::size_t used = 0;
    bool whole = false;  // the table holds every member of the index, not only those added in the run
    std::int64_t lookups = 0;
    std::vector<std::pair<std::string, std::int32_t>> pending;  // searched form, position
    std::uint64_t indexStamp = 0;  // of the index when pending began: another change means a careful merge
    static std::uint32_t HashOf(std::string_view text);
    // Room for members more without growing: the table is made once, not doubled up to its size.
    void Reserve(std::size_t members);
    void Add(std::uint32_t hash, std::int32_t position);
  };
  std::unique_ptr<TNameBatch> nameBatch_;
  // What AddObjectMember gives the record AddMemberAt writes first (slot 0: nothing).
  std::int32_t newMemberSlot_ = 0;
  int newMemberFormat_ = -1;
  bool NameBatchOn() const;
  // The position of the live member holding keyW (the searched form), 0 when there is none.
  std::int32_t BatchMemberOf(const std::string& keyW);
  // The pending members put in the name index; forget: the batch itself ends too.
  void SettleNames(bool forget = false);
  std::int32_t AddMemberAt(std::int32_t index, const std::string& text, std::int32_t element, const std::string* batchKey);
};

class TTextRegistry : public TRegistry {
public:
  TTextRegistry(std::uint8_t kind, TRegistry* lexicon, const std::string& name);
  TTextRegistry() : TTextRegistry(rkText, nullptr, "text") {}
  void CreateFiles() override;
  std::int32_t ReplaceInMember(std::int32_t position, std::string text, unsigned options,
                               const std::string& replacement, const std::string& search) override;
  TRegistry* Lexicon = nullptr;

private:
  void CreateRTFStore();
};

class TCommentRegistry : public TTextRegistry {
public:
  TCommentRegistry() : TTextRegistry(rkComment, nullptr, "comment") {}
};

class TFontRegistry : public TRegistry {
public:
  TFontRegistry();
  void OpenFiles(bool& openedNow) override;
  void CloseFiles(bool openedNow) override;
};

class TLexiconRegistry : public TRegistry {
public:
  TLexiconRegistry() : TRegistry(rkLexicon, "lexicon") {}
  void ReadMemberText(std::int32_t& position, bool decode, std::string& text) override;
  // While "Compile Lexicon" is on: every word of the text gains the text's position as a user.
  void AddWords(const std::string& text, std::int32_t textPosition);
  void RemoveWords(const std::string& text, std::int32_t textPosition);
  // The elements whose texts hold the word, as "\lexicon.sub" of the subsets folder, in a browser.
  bool BrowseWordUsers(std::int32_t position);

private:
  // NextLexiconWord with its failure reported as this registry's error; a failure ends the text.
  std::string ExtractWord(std::string_view& rest) const;
};
// Takes the next word off the front of a text (word characters: digits, letters, "_", bytes from 127).
std::string NextLexiconWord(std::string_view& text);

class TImageRegistry : public TRegistry {
public:
  TImageRegistry() : TRegistry(rkImage, "image") {}
};
class TSoundRegistry : public TRegistry {
public:
  TSoundRegistry() : TRegistry(rkSound, "sound") {}
};
class TVideoRegistry : public TRegistry {
public:
  TVideoRegistry() : TRegistry(rkVideo, "video") {}
};
class TScriptRegistry : public TRegistry {
public:
  TScriptRegistry() : TRegistry(rkScript, "script") {}
};
class TStyleRegistry : public TRegistry {
public:
  TStyleRegistry() : TRegistry(rkStyle, "style") {}
};
class TBinaryRegistry : public TRegistry {
public:
  TBinaryRegistry() : TRegistry(rkBinary, "program") {}
  // A file of a type that cannot run (text, pictures, archives ...) comes in marked safe.
  std::int32_t ImportObjectFile(const std::string& file, const std::string& name, bool copy) override;
};
class TTemplateRegistry : public TRegistry {
public:
  TTemplateRegistry() : TRegistry(rkTemplate, "template") {}
  void DeleteMember(std::int32_t position, bool ask) override;

private:
  // Runs right after the common construction: an empty registry gets the predefined templates.
  struct TFirstMembers {
    explicit TFirstMembers(TTemplateRegistry& registry);
  } firstMembers_{*this};
};
class TTranslationRegistry : public TRegistry {
public:
  // The name is the collection's translation option.
  explicit TTranslationRegistry(const std::string& translationOption) : TRegistry(rkTranslation, translationOption) {}
};
class TOLERegistry : public TRegistry {
public:
  TOLERegistry() : TRegistry(rkOLE, "ole") {}
};
class TCategoryRegistry : public TRegistry {
public:
  TCategoryRegistry();
  void OpenFiles(bool& openedNow) override;
  void CloseFiles(bool openedNow) override;
  // category_registry.cpp
  std::int32_t RenameMember(std::int32_t position, const std::string& text, bool makeUnique) override;
  void DeleteMember(std::int32_t position, bool ask) override;
  std::int32_t AddCategory(const TCategoryRecord& record, std::string name, bool ask);

private:
  // Runs right after the common construction: an empty registry gets a category named after the
  // collection, which becomes current.
  struct TFirstMember {
    explicit TFirstMember(TCategoryRegistry& registry);
  } firstMember_{*this};
};
class TTasklistRegistry : public TRegistry {
public:
  TTasklistRegistry();
  void OpenFiles(bool& openedNow) override;
  void CloseFiles(bool openedNow) override;
  // tasklist_registry.cpp
  std::int32_t RenameMember(std::int32_t position, const std::string& text, bool makeUnique) override;
  void DeleteMember(std::int32_t position, bool ask) override;
  std::int32_t AddTasklist(const TTasklistRecord& record, std::string name, bool ask);

private:
  // Runs right after the common construction: an empty registry gets the list "Tasks", which becomes
  // current.
  struct TFirstMember {
    explicit TFirstMember(TTasklistRegistry& registry);
  } firstMember_{*this};
};
class TReferenceRegistry : public TRegistry {
public:
  TReferenceRegistry();
  void OpenFiles(bool& openedNow) override;
  void CloseFiles(bool openedNow) override;
  // references_registry.cpp
  void DeleteMember(std::int32_t position, bool ask) override;
  void RemoveUser(std::int32_t& position, std::int32_t user) override;
  void AddUser(std::int32_t& position, std::int32_t user) override;
  void ReadReferenceRecord(std::int32_t& position, TReferenceRecord& record);
  void WriteReferenceRecord(std::int32_t position, const TReferenceRecord& record);
  void GetReference(std::int32_t& position, TReference& ref);
  void MakeReferenceRecord(std::int32_t element, const TReference& ref, TReferenceRecord& record);
  std::int32_t AddReference(std::int32_t element, const TReference& ref);
  bool FindIdenticalReference(const std::string& name, const TReferenceRecord& record, std::int32_t& position);
  bool UpdateReferences(std::int32_t element, const TReference& ref);
  bool UpdateReferencesFromText(std::int32_t element, const std::string& text);
  std::int32_t SetTransferredReferences(std::int32_t element, const std::string& text);
  void ChangeReference(std::int32_t& position, std::int32_t element, const TReference& newRef);
  void ResolveReferenceChange(std::int32_t& position, std::int32_t element, const TReference& newRef,
                              const TReference& oldRef);
  void ReplaceReferenceForAll(std::int32_t position, std::int32_t element, const TReference& newRef);
  std::string GetReferenceText(std::int32_t position);
  std::string GetReferenceBlock(std::int32_t position);
  // The text members that hold the fields of the reference at position (0 for an empty field): each user
  // of the reference is a user of them too.
  std::array<std::int32_t, 7> FieldMembers(std::int32_t position);

private:
  // Adds (true) or removes the user from the text members that hold the record's fields.
  void ChangeFieldUsers(std::int32_t position, std::int32_t user, bool add);
};

class TTwinRegistries;
class TOneTwinRegistry : public TTextRegistry {
public:
  TOneTwinRegistry(std::uint8_t kind, const std::string& name) : TTextRegistry(kind, nullptr, name) {}
  TTwinRegistries* Owner = nullptr;
  TOneTwinRegistry* Twin = nullptr;
  // On twin 1: the member's transcription becomes the twin-2 member of the text.
  void RepairTwin(std::int32_t position, const std::string& transcription);
  void DeleteTwinMember(std::int32_t position, bool ask);
};

class TTwinRegistries {
public:
  // The name becomes a plain file name, cut to 7 characters; the two registries are name + "1" and
  // name + "2".
  explicit TTwinRegistries(const std::string& name);
  // twins.cpp
  std::int32_t AddPair(const std::string& source, const std::string& transcription);
  void SetTranscription(const std::string& source, const std::string& transcription);
  std::string PartnerText1(std::int32_t position);
  std::string PartnerText2(std::int32_t position);
  void ListPartners(int twin, std::int32_t position, std::vector<std::pair<std::string, std::int32_t>>& list);
  void OpenBoth(bool& opened1, bool& opened2);
  void CloseBoth(bool opened1, bool opened2);
  std::string GetTranscription(const std::string& text);
  std::string GetWordTranscription(const std::string& word);
  std::string SpellAcronym(const std::string& word);
  std::unique_ptr<TOneTwinRegistry> First, Second;
};
// A twin or translation name from a collection's options as a plain file name ("" when nothing is left).
std::string PlainRegistryFileName(const std::string& name);
// The file name stem of a twin pair: the plain name cut to 7 characters, never inside a character.
std::string TwinRegistryStem(const std::string& name);

// Repairs the user lists of the twins so that every link between them is mutual; direction 1 from
// twin 1, 2 from twin 2. Reports each broken link in the progress box's report; returns their number.
std::int32_t RecoverTwinRegistry(TTwinRegistries& twins, int direction);
// One pass; returns the number of broken links found, repaired where the partner still exists (warnings
// are not counted).
std::int32_t RecoverTwinLinks(TOneTwinRegistry& source, TOneTwinRegistry& target, std::int32_t offset,
                              class TProgressBox* box);

// Whether a collection with this translation option has a translation registry.
bool HasTranslationRegistry(const std::string& translationOption);

// Object import (free routines of the registry unit).
std::int32_t AddRegistryObject(TRegistry& registry, const std::string& file, const std::string& name, bool copy,
                               std::int32_t element);
std::int32_t ImportFileAsMember(TRegistry& registry, const std::string& file, const std::string& name, bool convert,
                                bool copy, std::int32_t element);
