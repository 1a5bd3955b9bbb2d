#include "shell/collection_shell.h"
#include "shell/collection_files.h"
#include "shell/options_table.h"

#include <exception>

#include "collection/database.h"
#include "collection/open_close.h"
#include "collection/repair.h"
#include "collection/settings.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/main_settings.h"
#include "shell/sample_collection.h"

TCollectionShell::TCollectionShell(TDatabase& db, TIniFile& ini, bool iniReadOnly, IShellWindows& windows)
    : db_(db), ini_(ini), readOnly_(iniReadOnly), windows_(windows) {}

std::string TCollectionShell::LastCollectionName() const { return ::LastCollectionName(ini_); }

void TCollectionShell::FinishInterruptedFileCommands() {
  // A move cut short is finished first, so that the pick list names where the collection is.
  FinishCollectionMove(ini_, readOnly_);
  // So is an element transfer: its unfinished target is not the collection to open.
  FinishCollectionTransfer(ini_, readOnly_);
}

void TCollectionShell::Halting() {
  halted_ = true;
  // The collection whose opening ends the run (an upgrade declined, a newer layout) leaves the pick list
  // first, as a failed opening's does: the next start opens the one used before it instead of ending the
  // same way again.
  if (opening_.empty()) return;
  DropFromPickList(opening_, false);
  windows_.UpdatePickListMenu();
}

bool TCollectionShell::IsSampleCollectionPath(const std::string& path) {
  if (path.empty() || SameText(path, SampleCollectionName)) return true;
  const std::string sample = ChangeFileExt(TutorialCollectionPath(), "");
  return SameText(ChangeFileExt(path, ""), sample) ||
         SameText(ChangeFileExt(ResolveCaseInsensitive(path), ""), ResolveCaseInsensitive(sample));
}

bool TCollectionShell::AskCollectionPassword() {
  // AskPassword lets an unguarded collection in at once.
  const std::string storedHash = OpeningPasswordHash(db_);
  return AskPassword("Enter collection password:", storedHash, db_.BasePath) == mrOk;
}

bool TCollectionShell::OpenCollection(std::string& path, bool verify) {
  const std::string asked = path;
  try {
    if (db_.IsOpen) {
      if (SameText(path, db_.BasePath + ".kno")) return false;
      CloseCollection();
    }
    {
      // Asked before the opening writes anything: a refused password leaves the collection untouched.
      struct TConsent {
        explicit TConsent(TCollectionShell& shell) {
          SetOpeningConsent([&shell](TDatabase& db) { return &db != &shell.db_ || shell.AskCollectionPassword(); });
        }
        ~TConsent() { SetOpeningConsent(nullptr); }
      } consent(*this);
      struct TOpening {
        TOpening(std::string& slot, const std::string& path) : slot_(slot), kept_(slot) { slot_ = path; }
        ~TOpening() { slot_ = kept_; }
        std::string& slot_;
        std::string kept_;
      } opening(opening_, asked);
      db_.OpenCollection(path, verify);
    }
    // The opening ended the run: nothing more is done.
    if (halted_) return false;
    if (db_.IsOpen) {
      // A collection made just now holds nothing but its untitled root; the root takes the
      // collection's name, as a new collection's does, so that the next opening finds its texts.
      if (CurrentAccessLevel() == alFullAccess && db_.ElementCount() == 1 && db_.GetTitleMember(1) == 0)
        db_.SetElementTitle(1, db_.CollectionName);
      DropFromPickList(db_.BasePath, true);
      windows_.UpdatePickListMenu();
      windows_.CollectionOpened();
      windows_.PostCollectionOpened();
      return true;
    }
    // The fall-back itself failed: the user decides how to go on.
    if (IsSampleCollectionPath(asked) || IsSampleCollectionPath(path)) {
      if (AskYesNoCancel("Cannot open default collection\r\nCollection: " + path + "\r\nQuit Korvantis?") == mrYes) {
        halted_ = true;
        windows_.HaltProgram();
        return false;
      }
      windows_.OpenCommand();
      if (!db_.IsOpen && AskYesNo("Do you want to create a new collection?") == mrYes) windows_.NewCollection();
      return false;
    }
    // An ordinary path that failed leaves the pick list; the next entry is tried.
    DropFromPickList(asked, false);
    windows_.UpdatePickListMenu();
    OpenLastCollection();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error opening a new collection " + path, &e);
    return false;
  }
}

void TCollectionShell::DropFromPickList(const std::string& path, bool opened) {
  // Put on top, then the top dropped: the path leaves the list. Both steps and the record of the opened
  // collection reach the settings file in one write.
  ini_.BeginUpdate();
  AddToPickList(ini_, path, readOnly_);
  RemoveFirstFromPickList(ini_, readOnly_);
  // Written whatever IniReadOnly says; a failed write must not stop the opening.
  try {
    if (opened) ini_.WriteString("Termination", "Collection", path);
  } catch (const std::exception&) {
  }
  try {
    ini_.EndUpdate();
  } catch (const std::exception& e) {
    if (!readOnly_) ShowErrorWithException("Error adding to file pick-list\r\nFilename=" + path, &e);
  }
}

void TCollectionShell::OpenLastCollection() {
  // A read-only settings file cannot drop a failing entry: each name is tried once per run of this
  // loop (the failed opening calls it again), then the sample collection.
  if (openLastDepth_++ == 0) {
    triedPaths_.clear();
    startedWithoutCollection_ = false;
  }
  for (int guard = 0; !db_.IsOpen && !halted_ && !startedWithoutCollection_ && guard < 1000; ++guard) {
    std::string path = LastCollectionName();
    // Made anew without asking, a collection that was moved or deleted while the program was closed would
    // open empty under its old name as if nothing had happened.
    if (db_.CreateWithoutAsking && !path.empty() && !IsSampleCollectionPath(path) && CollectionMissing(path)) {
      if (!AskAboutMissingCollection(path)) break;
      continue;
    }
    if (!path.empty() && !triedPaths_.insert(UpperCaseAscii(path)).second) path.clear();
    OpenCollection(path, true);
  }
  --openLastDepth_;
}

bool TCollectionShell::CollectionMissing(const std::string& base) {
  std::string path = base;
  if (UpperCaseAscii(ExtractFileExt(path)) != ".KNO") path += ".kno";
  return !db_.GuessLikeliestPath(path);
}

bool TCollectionShell::AskAboutMissingCollection(const std::string& base) {
  const std::string header = UpperCaseAscii(ExtractFileExt(base)) == ".KNO" ? base : base + ".kno";
  std::string chosen;
  ChooseOption("The collection opened last was not found:\r\n" + header +
                   "\r\n\r\nIt may have been moved, renamed or deleted while Korvantis was closed, or its drive may "
                   "not be mounted.",
               {"L", "O", "N", "S"}, chosen,
               {"&Locate the collection...", "&Open another collection...", "Create a &new collection...",
                "&Start with no collection open"});
  if (chosen == "L") {
    std::string found = windows_.LocateCollection(header);
    // Cancelled: the question comes again; so it does when the file chosen does not open.
    if (found.empty()) return true;
    OpenCollection(found, true);
    // The entry follows the collection to its new place.
    if (db_.IsOpen) {
      DropFromPickList(base, false);
      windows_.UpdatePickListMenu();
    }
    return true;
  }
  if (chosen == "O") {
    windows_.OpenCommand();
    return true;
  }
  if (chosen == "N") {
    windows_.NewCollection();
    return true;
  }
  // The entry stays for a drive that comes back; from now on a missing collection is created only on request.
  startedWithoutCollection_ = true;
  db_.CreateWithoutAsking = false;
  return false;
}

void TCollectionShell::CloseCollection() {
  if (!db_.IsOpen) return;
  const std::string base = db_.BasePath;
  // Whatever the windows' part does, the collection object closes and the collection goes back on
  // top of the pick list.
  auto finish = [&] {
    // Listed before its files close: a kill in between must not leave it on no list.
    AddToPickList(ini_, base, readOnly_);
    db_.CloseCollection();
    windows_.UpdatePickListMenu();
    windows_.AfterCollectionClosed();
  };
  try {
    try {
      windows_.BeforeCollectionCloses();
    } catch (...) {
      finish();
      throw;
    }
    finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing database " + base, &e);
  } catch (...) {
    ShowError("Error closing database " + base);
  }
}

std::int32_t TCollectionShell::FirstElement() {
  if (!db_.IsOpen) return 0;
  std::int32_t n = CollectionSettings.DefaultElement;
  if (n != 0 && db_.ElementExists(n)) return n;
  if (db_.History) {
    n = db_.History->GoBack(0);
    if (n != 0 && db_.ElementExists(n)) return n;
  }
  return 1;
}
