// Deleting files and folder trees, and the questions before a file is replaced or taken in.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/dates.h"
#include "platform/name_changes.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

bool RepairInProgress = false;

namespace {

// Makes an entry deletable; a link is left alone so that nothing outside the tree changes.
void MakeWritable(const TFolderEntry& e) {
  if (e.symlink || (e.attributes & faReadOnly) == 0) return;
  std::error_code ec;
  fs::perms add = fs::perms::owner_write;
  if ((e.attributes & faDirectory) != 0) add |= fs::perms::owner_exec | fs::perms::owner_read;
  fs::permissions(e.path, add, fs::perm_options::add, ec);
}

}  // namespace

bool DeleteOneFile(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(resolved, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  // Gated: after a refused write nothing in the collection is deleted either (errno says why).
  return RemovePath(resolved, ec) && !ec;
}

bool DeleteMatchingFiles(const std::string& mask) {
  try {
    // A closed gate refuses them all: no message per file.
    if (WriteGateRefuses(mask)) return false;
    bool ok = true;
    for (const TFolderEntry& e : ListMatching(mask, faOrdinaryFiles)) {
      if (DeleteOneFile(e.path)) continue;
      ShowError(std::string("Access denied!") + CRLF + "   Deleting folder: " + mask + CRLF + "   " +
                "Cannot delete file: " + e.path);
      if (!DeleteOneFile(e.path)) ok = false;
    }
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Access denied!") + CRLF + "   Deleting folder: " + mask, &e);
    return false;
  }
}

bool DeleteDirectoryTree(const std::string& folder, bool confirm) {
  try {
    if (IsDriveRootPath(folder)) {
      ShowError("Cannot delete root directory!!!");
      return false;
    }
    // After a refused write nothing in the collection is deleted, and nothing is asked first.
    if (WriteGateRefuses(ResolvePath(RemoveTrailingBackslash(folder)))) return false;
    if (confirm) {
      const std::string base = ShellServices().OpenCollectionBasePath();
      if (!base.empty() && PathsOverlap(folder, base) &&
          AskYesNo(std::string("Delete directory that overlaps with the current collection?") + CRLF + "   " + CRLF +
                   "   Collection=" + base + "." + "Kno" + CRLF + "   " + "Directory=" + folder) != mrYes)
        return false;
    }
    const std::string resolved = ResolvePath(RemoveTrailingBackslash(folder));
    std::error_code ec;
    if (!IsExistingDirectory(resolved)) return false;
    if (RepairInProgress) ShowInformation(std::string("Warning! Deleting directory") + CRLF + "   " + folder);
    if (confirm && AskYesNoCancelDefaultNo(std::string("Erase directory?") + CRLF + "   " + folder) != mrYes)
      return false;
    if (fs::is_symlink(fs::symlink_status(resolved, ec))) {
      // A link to a folder: the link goes, what it points to stays.
      NoteNameChange();
      return fs::remove(resolved, ec) && !ec;
    }
    TFolderEntry self;
    self.path = resolved;
    self.attributes = FileAttributes(resolved);
    MakeWritable(self);
    std::vector<TFolderEntry> files, folders;
    for (TFolderEntry& e : ListMatching(JoinPath(resolved, "*"), faEverything)) {
      MakeWritable(e);
      if ((e.attributes & faDirectory) != 0 && !e.symlink)
        folders.push_back(std::move(e));
      else
        files.push_back(std::move(e));
    }
    bool ok = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      if (DeleteOneFile(it->path)) continue;
      ok = false;
      ShowInformation(std::string("Cannot delete file: ") + CRLF + JoinPath(folder, it->name));
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      if (!DeleteDirectoryTree(it->path, false)) ok = false;
    if (!fs::remove(resolved, ec) || ec) ok = false;
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot delete directory tree") + CRLF + folder, &e);
    return false;
  }
}

bool DeleteIfEmpty(const std::string& folder) {
  try {
    const std::string resolved = ResolvePath(RemoveTrailingBackslash(folder));
    std::error_code ec;
    if (folder.empty() || !IsExistingDirectory(resolved) || fs::is_symlink(fs::symlink_status(resolved, ec)))
      return true;
    // Hidden files (dot-files) and system entries (pipes, sockets, devices) are no content: a folder
    // that holds only such files goes with them. A folder, hidden or not, is content until it has gone
    // itself; a link to a folder is content too and is not walked (what it points to lies elsewhere).
    const auto list = [&] { return ListMatching(JoinPath(resolved, "*"), faEverything); };
    const auto isContent = [](const TFolderEntry& e) {
      return (e.attributes & faDirectory) != 0 || (e.attributes & (faHidden | faSysFile)) == 0;
    };
    bool ok = true;
    for (const TFolderEntry& e : list())
      if ((e.attributes & faDirectory) != 0 && !e.symlink && !DeleteIfEmpty(e.path)) ok = false;
    const std::vector<TFolderEntry> left = list();
    if (std::none_of(left.begin(), left.end(), isContent) && !DeleteDirectoryTree(resolved, false)) ok = false;
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error at DeleteIfEmpty") + CRLF + folder, &e);
    return false;
  }
}

// ---- questions ----

int AskReplaceFile(const std::string& oldPath, const std::string& newPath, const std::string& what, bool showDates,
                   bool showNames, bool yesNoOnly) {
  try {
    if (!IsExistingFile(oldPath)) return mrYes;
    // A collection header is learning material: its names lose the extension, sizes are not shown.
    const bool learning = UpperCaseAscii(oldPath).find(".KNO") != std::string::npos;
    auto shownName = [&](const std::string& path) {
      return learning && path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
    };
    std::string text = learning ? std::string("Do you want to overwrite learning material?")
                                : "Do you want to replace " + what + "?";
    auto describe = [&](const std::string& path, const std::string& which) {
      if (showNames) text += CRLF + which + " file: " + shownName(path);
      if (!learning) text += CRLF + which + " size: " + SizeToText(static_cast<double>(FileSizeByName(path)));
      if (showDates) text += CRLF + which + " date: " + FileDateText(ResolvePath(path));
    };
    describe(oldPath, "Old");
    if (IsExistingFile(newPath)) describe(newPath, "New");
    return yesNoOnly ? AskYesNo(text) : AskYesNoCancelDefaultNo(text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error overwriting files", &e);
    return mrYes;
  }
}

bool ConfirmReplaceFile(const std::string& oldPath, const std::string& newPath, const std::string& what) {
  return AskReplaceFile(oldPath, newPath, what, true, true, false) == mrYes;
}

int AskReplacePicture(const std::string& oldPath, const std::string& newPath) {
  return AskReplaceFile(oldPath, newPath, "picture", false, false, true);
}

bool LargeFileDeclined(const std::string& path, std::int64_t limit) {
  const std::int64_t size = IsExistingFile(path) ? FileSizeByName(path) : 0;
  if (size > limit)
    return AskYesNo("Warning! File size is " + SizeToText(static_cast<double>(size)) + CRLF + "Continue?" + CRLF +
                    "Filename: " + path) != mrYes;
  if (UpperCaseAscii(path).find(".HTM") != std::string::npos && FilesFolderExists(path)) {
    const std::string folder = FilesFolderName(path);
    const std::int64_t treeSize = DirectoryTreeSize(folder);
    if (treeSize > limit)
      return AskYesNo("Warning! Associated HTML files size is " + SizeToText(static_cast<double>(treeSize)) + CRLF +
                      "Continue?" + CRLF + "Directory: " + folder) != mrYes;
  }
  return false;
}
