/*
 * Copies a folder tree from disk into the open collection. ImportFolder settles every choice
 * before anything is made, then ImportFolderTree walks the tree, making an element for each folder
 * and passing each file to ImportFile, which fills the file's element through the element window.
 * One TFolderImportRun travels through the recursion with the options, the progress box, the
 * cancel flag and the tallies. ImportFile's result decides whether a source file may be deleted,
 * and a refused collection write stops the loops at every level.
 */
#include "exchange/folder_import.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "exchange/element_text_import.h"
#include "exchange/file_choosers.h"
#include "foundation/dates.h"
#include "foundation/downloads.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

// A size that cannot be read gives -1, which keeps it apart from the 0 of an empty file.
std::int64_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? -1 : std::int64_t(size);
}

// Element 1 serves as the parent when no category is current or its hook is missing or deleted.
std::int32_t CurrentHook(TDatabase& db) {
  TCategoryRecord record;
  std::int32_t position = CollectionSettings.CurrentCategory;
  if (db.CategoryRegistry && position > 0) GetCategory(*db.CategoryRegistry, position, record);
  std::int32_t hook = record.Hook;
  if (hook <= 0 || !db.ElementExists(hook) || db.IsDeleted(hook)) hook = 1;
  return hook;
}

}  // namespace

// Name and path are escaped because a file name may hold "&", which would otherwise be read as
// markup. The name is lowered before it is capitalized, so "REPORT" and "report" get the same
// heading.
std::string FileDescriptionHTML(const std::string& file) {
  const std::string name = LowerCaseAscii(ExtractNameWithoutExt(file));
  return "<b>" + EscapeHTML(CapitalizeText(name)) + "</b><p><p><b>Size</b>: " + SizeToText(double(SizeOf(file))) +
         "<p><b>Date:</b> " + FileDateText(file) + "<p><p><font size=\"1\">" + EscapeHTML(file) + "</font>";
}

// With no collection open there is nothing to overlap. A drive root is refused whichever drive the
// collection is on.
bool FolderImportAllowed(TDatabase& db, const std::string& folder) {
  if (!db.IsOpen) return true;
  const std::string base = RemoveTrailingBackslash(db.BasePath);
  // A folder holding the collection (or inside it) would be copied into the collection it is imported to.
  if (IsDriveRootPath(folder) || PathsOverlap(folder, base)) {
    ShowInformation("Cannot import a folder that holds the open collection or lies inside it\r\n   Collection=" +
                    base + ".Kno\r\n   Directory=" + folder);
    return false;
  }
  return true;
}

// Component 1 takes the description and component 2 the registry member. A false result does not
// mean that nothing was made: the element may exist with its description only.
bool ImportFile(TDatabase& db, std::int32_t parent, std::string& file, const TFolderImportRun& run) {
  std::string copy;
  // After a refused write the file's element is left as the refusal left it: each later step would only
  // fail again with a message of its own.
  const auto stopped = [&] {
    // The lambda holds copy by reference, so a temporary copy made further down is removed as
    // well.
    if (!WritesStopped(db)) return false;
    if (!copy.empty()) {
      std::error_code ec;
      fs::remove(copy, ec);
    }
    return true;
  };
  try {
    const std::int32_t n = db.AddElement(0, parent, ElementType::Topic, 2);
    if (n == 0) return false;
    if (db.PendingQueue) db.PendingQueue->Add(n, false);
    db.SetElementTitle(n, "New: " + ExtractFileName(file));
    if (stopped()) return false;
    // The element window builds the element it shows.
    IImportNeighbours& window = ImportNeighbours();
    window.ElementAdded(parent, n);
    window.GoToElement(n);
    if (stopped()) return false;
    // The component data belongs to the element window. The set reference below is the same
    // object, so the window's layout and link calls and the direct edits here work on one state.
    TComponentData* shown = window.ShownComponents(n);
    if (!shown) throw std::runtime_error("The element window does not show the new element");
    window.ApplyBuiltInLayout(11);
    if (stopped()) return false;
    shown->SetAutoPlay(false);
    TComponentData& set = *shown;
    std::uint8_t kind = ExtensionToRegistryKind(ExtractExtension(file));
    // source is the file that gets stored, file the user's own; they differ when a corrected copy
    // stands in.
    std::string source = file;
    if (kind == rkImage || kind == rkVideo || kind == rkBinary) {
      // A file whose content is of another kind than its extension says takes the right extension. The
      // content is looked at in a copy, so that a file of the folder that has that name already is never
      // renamed over: then the corrected copy is imported.
      copy = JoinPath(db.TempFolder(), "Folder import " + ExtractFileName(file));
      std::error_code ec;
      // Through the collection's gated writes, whole or not at all.
      if (!CopyFileWhole(file, copy, ec, true)) throw std::runtime_error(ec.message());
      if (CorrectFileExtension(copy)) {
        source = copy;
        // For a photo.jpg that really holds a PNG, the copy now ends in .png and the user's file
        // is to become photo.png. If that name is taken or the rename fails, photo.jpg keeps its
        // name and the corrected copy is stored instead.
        const std::string renamed = ChangeFileExt(file, ExtractFileExt(copy));
        // The link itself is looked at, so even a broken link of that name counts as taken.
        if (!fs::exists(fs::symlink_status(renamed, ec))) {
          fs::rename(file, renamed, ec);
          if (!ec) file = source = renamed;
        }
        kind = ExtensionToRegistryKind(ExtractExtension(source));
      }
    }
    std::int32_t member = 0;
    bool whole = false;
    // A kind without a registry leaves member at 0 and whole false: the element gets no second
    // component and the source file is never deleted.
    if (TRegistry* registry = db.RegistryOfKind(kind)) {
      const bool batch = BatchOperationActive;
      const bool quiet = SilentRegistryChanges;
      BatchOperationActive = SilentRegistryChanges = true;
      // The member is named after file, since source may be the temporary copy with its "Folder
      // import " prefix.
      member = AddRegistryObject(*registry, source, ExtractNameWithoutExt(file), true, 0);
      BatchOperationActive = batch;
      SilentRegistryChanges = quiet;
      if (stopped()) return false;
      if (member > 0) {
        std::string stored;
        int status = 0;
        std::int32_t position = member;
        registry->GetMemberFile(position, 0, stored, false, status);
        // A stored file of 8,192 bytes for a source of 10,240 leaves whole false, which keeps the
        // source even with delete-after on.
        whole = !stored.empty() && SizeOf(stored) == SizeOf(file);
        // A plain text is stored in the text registry itself, not as a file.
        if (stored.empty() && kind == rkText) whole = registry->GetTextLength(member) > 0 || SizeOf(file) == 0;
      }
    }
    set.SetPercentCoordinates(1, 1, 2, 24, 93);
    // The calls inside address component 2, so they rely on the layout having left exactly one
    // component.
    if (member > 0 && set.AddComponent(set.ComponentNo + 1, RegistryKindToComponentType(kind))) {
      set.SetPercentCoordinates(2, 25.5, 2, 73, 93);
      window.LinkRegistryMember(2, member, kind);
    }
    // Built only now, after a possible rename, so the description shows the file's present name.
    set.SetComponentText(1, FileDescriptionHTML(file));
    if (stopped()) return false;
    set.SetModified(true);
    set.Save(n);
    if (stopped()) return false;
    window.ClearModified();
    window.ScheduleInDays(std::max<std::int32_t>(1, run.Options.Interval));
    if (stopped()) return false;
    window.AdjustTitle();
    window.ShowElementData(n);
    window.RefreshStatistics();
    if (!copy.empty()) {
      std::error_code ec;
      fs::remove(copy, ec);
    }
    // A refusal during the last steps still turns a whole copy into false, so its source is kept.
    return whole && !stopped();
  } catch (const std::exception& e) {
    if (!copy.empty()) {
      std::error_code ec;
      fs::remove(copy, ec);
    }
    ShowErrorWithException("Error importing file: " + file, &e);
    return false;
  }
}

// The folder's element comes first, as its files and subfolders need it as parent. Once made, it
// is returned even when the import is cancelled further down.
std::int32_t ImportFolderTree(TDatabase& db, std::int32_t parent, const std::string& folder, bool top,
                              TFolderImportRun& run) {
  if (run.Cancelled) return 0;
  const std::int32_t n = db.AddElement(0, parent, ElementType::Topic, 2);
  if (n == 0) return 0;
  db.DismissElement(n);
  const std::string path = RemoveTrailingBackslash(folder);
  std::string title = ExtractNameWithoutExt(path);
  if (top) title += " (" + FormatDateTime("mmm dd, yyyy, ddd, hh:mm", Now()) + ") from " + path;
  db.SetElementTitle(n, title);
  ImportNeighbours().ElementAdded(parent, n);
  std::vector<std::string> files, folders;
  // Both lists are complete before the first import, so renaming and deleting files in the loop
  // cannot disturb the listing.
  CountFiles(JoinPath(path, "*.*"), &files);
  CountDirectories(JoinPath(path, "*.*"), &folders);
  // Taken by value because ImportFile may change the name; the deletion and the message below then
  // use the new one.
  for (std::string file : files) {
    if (WritesStopped(db)) break;
    if (ImportFile(db, n, file, run)) {
      ++run.Imported;
      if (run.Options.DeleteAfter) {
        std::error_code ec;
        // Only a removal that succeeded is recorded. A file that cannot be deleted stays without a
        // message.
        if (fs::remove(file, ec)) run.Deleted.push_back(file);
      }
    }
    if (run.Box) {
      run.Box->ShowMessage("Importing: " + file);
      run.Box->ShowDone(run.Imported);
      if (run.Box->Break()) {
        // The flag sits in the shared run, so every outer level stops before its next subfolder.
        run.Cancelled = true;
        break;
      }
    }
  }
  for (const std::string& name : folders) {
    if (run.Cancelled || WritesStopped(db)) break;
    ImportFolderTree(db, n, JoinPath(path, name), false, run);
  }
  return n;
}

// Subfolders go before the test of the folder itself, so one that held only empty folders counts
// as empty. Three nested empty folders give 3; with a file in the middle one only the innermost
// goes, giving 1.
int RemoveEmptyFolders(const std::string& folder) {
  int removed = 0;
  std::vector<std::string> folders;
  CountDirectories(JoinPath(folder, "*.*"), &folders);
  for (const std::string& name : folders) removed += RemoveEmptyFolders(JoinPath(folder, name));
  std::error_code ec;
  if (fs::is_empty(folder, ec) && !ec && fs::remove(folder, ec)) ++removed;
  return removed;
}

std::string SelectFolderImportOptions() {
  std::string letters;
  // Confirming with nothing ticked gives "id", which differs from the empty text of a cancel;
  // ticking only the second option gives "iD".
  ChooseCheckedLetters("Select import options:", "id",
                       {"Choose the first interval for imported files", "Delete files after importing"}, letters);
  return letters;
}

std::int32_t ImportFolder() {
  if (!CollectionIsOpen()) return 0;
  TDatabase& db = TheCollection();
  std::string folder = db.ImportsPath.empty() ? RemoveTrailingBackslash(db.BasePath) : db.ImportsPath;
  if (!ChooseFolder(folder)) return 0;
  folder = RemoveTrailingBackslash(folder);
  if (!FolderImportAllowed(db, folder)) return 0;
  std::vector<TFileItem> files;
  {
    TProgressBox box;
    box.Start("Counting files", 0);
    box.ShowMessage("Please wait");
    CollectFilesInTree(JoinPath(folder, "*.*"), files);
    box.Finish();
  }
  // The size from the list: a tree of 2 GB or more has no total from the count (it said so), yet its
  // list names every file, and the user decides on the whole of it.
  std::int64_t bytes = 0;
  // Summed in 64 bits, so totals past 2 GB do not overflow.
  for (const TFileItem& f : files) bytes += f.size;
  if (AskYesNoCancel("Do you want to import the entire folder?\r\nFolder: " + folder + "\r\nFiles: " +
                     std::to_string(files.size()) + "\r\nSize: " + SizeToText(double(bytes))) != mrYes)
    return 0;
  const std::string letters = SelectFolderImportOptions();
  if (letters.empty()) return 0;
  TFolderImportRun run;
  if (letters.find('I') != std::string::npos) {
    std::int32_t interval = 1;
    // Cancelling here ends the command before any element is made. Without the "I" option the
    // interval stays at 1.
    if (!GetInterval(interval, 1, 500)) return 0;
    run.Options.Interval = interval;
  }
  run.Options.DeleteAfter = letters.find('D') != std::string::npos;
  TProgressBox box;
  run.Box = &box;
  box.Start("Importing files and folders", static_cast<std::int32_t>(files.size()));
  std::int32_t top = 0;
  try {
    // If this throws, top stays 0 although elements made before the failure remain.
    top = ImportFolderTree(db, CurrentHook(db), folder, true, run);
    db.SaveOutstandingQueues();
    db.WriteDataRecord(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing folder: " + folder, &e);
  }
  box.Finish();
  // Remembered after a cancel or a failure too, so the next import starts in this folder.
  db.ImportsPath = folder;
  // One question for the whole tree, the folder deletion's own (No unless the user says Yes), and only
  // folders the import emptied are erased.
  if (run.Options.DeleteAfter && !run.Cancelled && !run.Deleted.empty() &&
      AskYesNoCancelDefaultNo(std::string("Erase directory?") + CRLF + "   " + folder) == mrYes)
    RemoveEmptyFolders(folder);
  return top;
}
