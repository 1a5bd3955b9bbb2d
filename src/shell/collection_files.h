#pragma once
// The File menu's commands on whole collections: new, delete, copy, semi-copy, move, rename, quick
// backup, element transfer into another collection, clean-up of working files and properties.
//
// A collection on disk is its header (base + ".kno") and its folder (base). The copies never lose the
// original: the free space is checked first, the source header is locked while its files are read, a
// copy is compared with its source before it counts, the header is put in place last, and a failed
// step puts everything back (an existing target set aside is restored) and reopens the original.
// GUI-free: file and folder choices go through ICollectionFilesUi, questions through the message layer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDatabase;
class TIniFile;
class TCollectionShell;

// The steps of a collection copy or move, so that tests can make any one of them fail.
enum class TFileStep {
  Lock,          // the source header (or an existing target's) locked exclusively
  CreateFolder,  // the target's parent folder
  SetAside,      // an existing target renamed out of the way
  RenameFolder,  // a move on one file system: the folder
  RenameHeader,  // ... then the header
  CopyTree,      // the folder tree copied
  Verify,        // the copy compared with its source
  PlaceFolder,   // the checked copy of the folder takes the target's name
  CopyHeader,    // the header copied and put in place
  DeleteSource,  // a move across file systems: the source removed after the copy was checked
};
// True makes the step fail as a refused write would (tests only).
extern std::function<bool(TFileStep step, const std::string& path)> CollectionFileFault;
// Whether two paths lie on one file system (st_dev) unless a test replaces it.
extern std::function<bool(const std::string& a, const std::string& b)> SameFileSystemProbe;

// Finishes a collection move that a kill cut short (recorded in the main settings file): renames go
// forwards; a copying move goes forwards when its copy is whole, else back. The pick list then names
// where the collection is. Run at start-up before the last collection is opened.
void FinishCollectionMove(TIniFile& ini, bool readOnly);
// An element transfer that a kill cut short between the opening of its target and the end of the import
// into it (recorded in the main settings file): the source goes back on top of the pick list, the
// unfinished target leaves it and is not reopened as the collection the program was killed with, and
// the user is told. Run at start-up before the last collection is opened.
void FinishCollectionTransfer(TIniFile& ini, bool readOnly);

// What the commands ask of the windows.
class ICollectionFilesUi {
 public:
  virtual ~ICollectionFilesUi() = default;
  // A collection header to save or open, starting at proposed; empty when cancelled.
  virtual std::string ChooseCollectionFile(const std::string& proposed, bool save) = 0;
  // A folder, starting at start; empty when cancelled.
  virtual std::string ChooseFolder(const std::string& start) { return {}; }
  // A ".sub" file of folder; empty when cancelled.
  virtual std::string ChooseSubsetFile(const std::string& folder) { return {}; }
  virtual void SaveLastUsedLayout() {}
  virtual std::string DefaultLayoutName() { return {}; }
  virtual void SetDefaultLayout(const std::string& name) {}
  // The element window stops learning and shows its element (before a backup).
  virtual void DisplayMode() {}
  virtual void DefaultFocus() {}
  // A new collection is shown in an element window that is not minimized.
  virtual void ElementWindowNormal() {}
  // The title given everywhere it shows (contents, browsers, the element window's caption).
  virtual void SetElementTitle(TDatabase& db, std::int32_t element, const std::string& title);
  // The transfer file is ready and the target is open: the import runs from a posted message.
  virtual void PostTransfer() {}
  // The element shown (and made visible in the contents) before the transfer import, which puts the
  // elements under it.
  virtual void ShowElement(std::int32_t element) {}
  virtual std::string ProgramVersionTitle() { return "Korvantis 2008"; }
  virtual void UpdatePickListMenu() {}
};

// Program-wide: the layout a collection created next takes as its default (then emptied).
extern std::string PendingLayoutName;

class TCollectionFiles {
 public:
  TCollectionFiles(TDatabase& db, TCollectionShell& shell, TIniFile& mainIni, bool iniReadOnly,
                   ICollectionFilesUi& ui);

  // A new collection path (with ".kno"); empty when declined or cancelled.
  // replacing: the header that is to take the place of an existing one the user chooses (the open
  // collection's for a copy, move or rename; empty for a new collection); the question names both.
  std::string AskNewCollectionPath(const std::string& defaultName, bool allowCurrent, const std::string& replacing);
  // The questions before a collection is deleted; false when declined or when the folder of that
  // name is not a collection (then nothing is deleted).
  bool AskDeleteCollection(const std::string& path);
  // Deletes the collection's folder and header (closing it when open); false when something stayed.
  bool DeleteCollectionFiles(const std::string& path);
  // Both, as the delete command and a new collection over an old one use them.
  bool ConfirmDeleteCollection(const std::string& path);
  // The delete command on a header path (the open collection's, from the menu).
  void DeleteCollection(const std::string& path);
  void NewCollection();
  bool CreateAndOpenCollection(const std::string& path);

  // copy (false, false), move (false, true), semi-copy (true, false); true when the files were copied.
  bool CopyCollection(bool semi, bool move);
  bool CopyCollectionFiles(const std::string& source, const std::string& target, bool move, bool eraseTarget);
  bool RenameCollection();
  bool MoveCollectionFiles(const std::string& source, const std::string& target);
  bool QuickBackup();

  // scope 0: the branch of root (1 the whole collection), 1: a subset file, 2: browserSubset.
  void TransferElements(int scope, std::int32_t root, const std::string& browserSubset = {});
  // Makes the target collection the user agreed to (the source closed meanwhile and opened again).
  bool PrepareTransferTarget(const std::string& path);
  // The import into the open target; the transfer counts as finished afterwards.
  void ImportTransferredElements();
  // Where transferred elements go: the root, or, once it has the children limit, the current category's hook.
  std::int32_t TransferImportNode();
  std::string TransferFile;

  void CleanUp();
  void Properties();

 private:
  void Reopen(const std::string& path);
  // The record of a transfer in progress goes.
  void EndTransfer();
  TDatabase& db_;
  TCollectionShell& shell_;
  TIniFile& ini_;
  bool readOnly_;
  ICollectionFilesUi& ui_;
};

// The backup's name for a collection at a time ("(((Backup of " ... ")))").
std::string BackupName(const std::string& collection, double now);
