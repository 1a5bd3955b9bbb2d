#pragma once
// Which collection is open: the shell's opening and closing of collections with the pick list of the
// main settings file, the password prompt, the fall-back to the sample collection and the choice of the
// first element. GUI-free; the windows' part goes through IShellWindows, which the main window
// implements (tests record it).
#include <cstdint>
#include <set>
#include <string>

class TDatabase;
class TIniFile;

class IShellWindows {
public:
  virtual ~IShellWindows() = default;
  // Before the collection object closes: the shown element goes into the history, the layout
  // "Last used" is saved, child windows close, and the element window saves and lets go of its element.
  virtual void BeforeCollectionCloses() {}
  // After the collection object closed.
  virtual void AfterCollectionClosed() {}
  // A collection opened: captions, access mode, browser range; then WM_USER+25 is posted.
  virtual void CollectionOpened() {}
  virtual void PostCollectionOpened() {}
  virtual void UpdatePickListMenu() {}
  // The open command (choose a ".kno" file and open it); the new-collection command.
  virtual void OpenCommand() {}
  virtual void NewCollection() {}
  // The file browser for a collection that is no longer where the pick list says, starting near its old
  // place; the chosen header path, empty when cancelled.
  virtual std::string LocateCollection(const std::string& missingHeader) { return {}; }
  // Ends the program at once, writing nothing.
  virtual void HaltProgram() {}
};

// What the collection password is, said where it is asked and where it is set.
inline constexpr const char* CollectionPasswordNote =
    "The password keeps others from opening this collection in Korvantis. It is a lock against casual use, "
    "not encryption: the collection's files stay readable to anyone who can read them.";

class TCollectionShell {
public:
  // ini: the main settings file; iniReadOnly: TKRMain.IniReadOnly.
  TCollectionShell(TDatabase& db, TIniFile& ini, bool iniReadOnly, IShellWindows& windows);

  // TKRMain.OpenCollection: true when a collection is open afterwards or a failed path was dropped and
  // the next one tried; false when path is the open collection already, when the sample collection
  // failed, or on an error (reported).
  bool OpenCollection(std::string& path, bool verify);
  // Opens the pick list's first entry again and again until a collection is open (or the program halts).
  // During start-up an entry whose collection is nowhere to be found is not made anew behind the user's
  // back: the user is told where it was looked for and locates it, opens another, creates a new one or
  // starts with none open.
  void OpenLastCollection();
  // Closes the open collection and puts it back on top of the pick list.
  void CloseCollection();
  bool AskCollectionPassword();
  std::string LastCollectionName() const;
  // Start-up, before the last collection opens: a collection move or element transfer that a kill cut
  // short is finished.
  void FinishInterruptedFileCommands();

  // The element shown first after an opening: the collection's default element when set and present,
  // else the newest of the history, else element 1.
  std::int32_t FirstElement();

  // Whether path names the sample collection (the bare name or its header in the systems folder).
  static bool IsSampleCollectionPath(const std::string& path);

  bool Halted() const { return halted_; }
  // The main window halts the run: nothing more is opened, and a collection whose opening is under way
  // leaves the pick list.
  void Halting();

private:
  // Takes path off the pick list; opened: it is the collection now open, recorded for the termination report.
  void DropFromPickList(const std::string& path, bool opened);
  // Whether the collection of a pick-list entry is at none of the places the opening looks for it.
  bool CollectionMissing(const std::string& base);
  // The start-up question about the missing collection of base; false when the user chose to start with
  // no collection open.
  bool AskAboutMissingCollection(const std::string& base);

  TDatabase& db_;
  TIniFile& ini_;
  bool readOnly_;
  IShellWindows& windows_;
  bool halted_ = false;
  // The path asked for while the collection object opens it; empty otherwise.
  std::string opening_;
  std::set<std::string> triedPaths_;
  int openLastDepth_ = 0;
  bool startedWithoutCollection_ = false;
};
