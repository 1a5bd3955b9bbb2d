#pragma once
// The element text import: a file of element blocks read back into the open collection as new elements
// (an element text file, a transfer from another collection) or laid over the same elements (the restore
// of a learning-process backup). The whole file is read and checked before anything is written: a file
// that is not what it claims is refused with one message and the collection stays as it was.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collection/database.h"
#include "components/element_text.h"
#include "foundation/block_input.h"

// 1 element text, 2 transfer, 3 and 4 learning-process restore.
enum : std::uint8_t { imElementText = 1, imTransfer = 2, imLearning = 3, imLearningMemorized = 4 };

// What the import asks of the windows: the element shown (new elements without a usable parent go
// under it), closing and reopening the collection through the main window, the file to open, the
// history, the statistics and showing an element. The stand-in closes and opens the collection object itself.
class TImportFailures;

class IImportNeighbours {
public:
  virtual ~IImportNeighbours() = default;
  virtual std::int32_t ShownElement() { return 1; }
  virtual void CloseCollection();
  virtual void ReopenCollection(const std::string& path);
  // The text file to import, starting in folder; empty when cancelled.
  virtual std::string ChooseTextFileToOpen(const std::string& folder);
  virtual std::string TransferFile() { return {}; }
  virtual void AddToHistory(std::int32_t) {}
  virtual void RefreshStatistics() {}
  // The element window shows the element (a question about it is asked next).
  virtual void GoToElement(std::int32_t) {}
  // The element's texts changed in the collection: the element window shows them when it shows it.
  virtual void RepaintElement(std::int32_t) {}
  // The element window writes what the user changed in the shown element (an export reads the files).
  virtual void SaveShownElement() {}
  // A new child of parent shows in the contents tree.
  virtual void ElementAdded(std::int32_t, std::int32_t) {}
  // The element window's own steps, for an import that builds an element there (the folder import).
  // The component set of the shown element when the window shows element; null otherwise (an import
  // that builds its element in the window then fails).
  virtual TComponentData* ShownComponents(std::int32_t) { return nullptr; }
  // The shown element's components replaced by built-in layout n, with no template.
  virtual void ApplyBuiltInLayout(std::uint8_t) {}
  // Component n of the shown element linked to the member of the registry of kind.
  virtual void LinkRegistryMember(int, std::int32_t, std::uint8_t) {}
  // The shown element's components count as unchanged (they were saved as they stand).
  virtual void ClearModified() {}
  // The shown element scheduled days ahead.
  virtual void ScheduleInDays(std::int32_t) {}
  // The shown element's title follows its texts.
  virtual void AdjustTitle() {}
  // The element data window shows the element.
  virtual void ShowElementData(std::int32_t) {}
};
IImportNeighbours& ImportNeighbours();
void SetImportNeighbours(IImportNeighbours* neighbours);

// Set by ChooseFilespaceImportMode: object files stay at their secondary storage.
extern bool LeaveFilesAtSecondaryStorage;
// Asks where imported files go and sets LeaveFilesAtSecondaryStorage from the answer; false on Cancel.
bool ChooseFilespaceImportMode();

// One element block of the file: the number of its first line, where it lies in the file and a hash of
// its lines. The lines are held only while the block is checked or imported (a file of 100,000 elements
// is not held whole): ReadBlockLines reads them again.
struct TImportBlock {
  std::int32_t FirstLine = 0;
  std::int32_t Number = 0;
  std::int64_t Offset = 0, End = 0;
  std::uint64_t Hash = 0;
  // Of held bytes, from their check: the bytes of the lines that the first pass [0] and the second [1]
  // pass over unread (from Offset; none when equal), and what the block's lines count for the progress.
  std::uint32_t PassedFrom[2]{}, PassedTo[2]{};
  std::int64_t Size = 0;
  // Of held bytes and a block of less than 64 KiB: its lines where the check found them, so that no pass
  // splits the bytes again (empty: it does). A byte of the usual gap between two lines; for each pass two
  // bytes (low first) of where the places of the line at its PassedTo start here; then per line its size
  // times two, one more when the gap before it is another (that gap follows; the first line's counts from
  // Offset), each in bytes of seven bits, the lowest first: a line of the export takes a byte or two.
  std::vector<std::uint8_t> Lines;
};
// The file read whole and checked: the backup header (modes 3 and 4: three lines, then the FirstDay and
// UserProfileFile key lines) and the blocks.
struct TImportFile {
  struct TKeyLine {
    std::string Key, Value;
    std::int32_t Line = 0;
  };
  std::vector<std::string> Header;
  TKeyLine HeaderKeys[2];
  std::deque<TImportBlock> Blocks;
  // The values of the "...File=" lines, each once, in the order met.
  std::vector<std::string> NamedFiles;
  std::int64_t Size = 0;
  TDateTime FirstDay = 0;  // of a backup, and its profile file (empty: none to import)
  std::string Profile;
  // The file's bytes when it was read once and held for the passes (ReadOnce; else each pass reads the
  // file again).
  THeldBytes Held;
  bool ReadOnce = false;
};
// The largest element text file read once and held while it is imported: the check and both passes
// then read it from memory. A larger file is read again by each pass, so that memory stays bounded.
// Tests lower it.
extern std::int64_t ImportHeldLimit;
// The file to import opened for reading, with its size. With no name it asks for one (modes 1, 3 and 4
// in the import-export or the backup folder; mode 2 takes the main window's transfer file). False when
// none is chosen, or (reported) when it cannot be opened.
bool OpenImportFile(std::uint8_t mode, std::string& fileName, std::int64_t& size, TBlockInputFile& file);
// The next line split at its first "=", the key trimmed; counts the line. False at the end of the file.
bool ReadKeyLine(std::istream& file, std::int32_t& lineNumber, std::string& key, std::string& value);
// Reads the opened file block by block (`ReadElementLines`) and checks every block; false with the
// reason ("Line n: ...") in error. file.Size is kept.
bool ReadImportFile(std::istream& in, bool backup, TImportFile& file, std::string& error);
// Reads the whole opened file into bytes, in one read, when it holds no more than ImportHeldLimit; false
// (the file rewound, bytes empty) when it is larger.
bool ReadHeldImportFile(std::istream& in, std::int64_t size, THeldBytes& bytes);
// The lines a pass reads of a block: all, or (from held bytes) without those ReadElementFromList passes
// over unread when it reads the record and history and no components, or the components and no record.
enum class TBlockLines { All, RecordAndHistory, Components };
// The lines of a checked block read again from the file (at pos, the stream's place, when known);
// false when they are no longer what was checked. held: they come from the bytes that were checked.
// size, when given, grows by the bytes of all the block's lines, two more for each line's break.
bool ReadBlockLines(std::istream& in, std::int64_t& pos, const TImportBlock& block, TElementTextLines& lines,
                    bool held, TBlockLines part = TBlockLines::All, std::int64_t* size = nullptr);
// The same as views: of the held bytes, else of the lines read into lines (which must outlive them).
bool ReadBlockLines(std::istream& in, std::int64_t& pos, const TImportBlock& block, TElementTextLines& lines,
                    TElementTextView& view, bool held, TBlockLines part, std::int64_t* size = nullptr);

class TImportDatabase : public TDatabase {
public:
  std::int32_t DefaultParent = 1;
  std::int32_t ErrorCount = 0;
  std::uint8_t ImportMode = imElementText;
  std::int32_t CurrentElement = 0;
  std::int64_t ProgressTotal = 0;
  std::int32_t LineNumber = 0;
  std::string CurrentLabel = "First in file";
  std::string LastError;
  std::int32_t Scanned = 0, Imported = 0;
  // Set when a refused write stopped ImportText: the message that tells it.
  std::string StopMessage;
  // The files the new elements came without (not on this computer), for the closing message.
  std::vector<TElementTextImport::TLostFile> LostFiles;

  // The whole import of a checked file (its name for messages).
  void ImportText(const std::string& fileName, TImportFile& file);
  // Modes 3 and 4: the backup's first day and the user profile.
  bool ReadBackupHeader(const std::string& fileName, const TImportFile& file);
  void ImportUserProfile(const std::string& file);
  void ScanImportFile(TImportFile& file, std::istream& in, class TProgressBox& box);
  void CreateElements(TImportFile& file, std::istream& in, class TProgressBox& box);
  void ReportImportError(const std::string& text);

private:
  // The run's stop on a refused write, while ImportText runs.
  TImportFailures* failures_ = nullptr;
  std::unordered_map<std::int32_t, std::int32_t> numberMap_;
  std::vector<std::int32_t> scriptMembers_;
  void RenumberScripts();
  // A pass's count in the box: the box draws each message at once, and a pass goes through thousands of
  // elements a second, so only each 64th, one after a new error and the last are built and shown.
  struct TPassMessage {
    TImportDatabase& db;
    TProgressBox& box;
    const char* word;
    std::int32_t shownCount = -1, shownErrors = 0;
    void Show(std::int32_t count, bool last);
  };
};

// The whole import of one file for modes 1-4; an empty name asks for the file (mode 2: the transfer
// file of the main window).
void ImportCollectionText(std::uint8_t mode, std::string fileName = {});
// The closing message of an import whose elements came without files that are not on this computer:
// each element (its number and title, as db shows it) with what it lost; "" when nothing was lost.
std::string LostFilesText(const std::vector<TElementTextImport::TLostFile>& lost, std::int32_t imported,
                          const std::string& fileName, TDatabase* db);
// Modes 3 and 4, before the collection is touched: the header's questions; false ends the import.
bool ConfirmBackupHeader(TDatabase& db, const std::string& fileName, TImportFile& file);
