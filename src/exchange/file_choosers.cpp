/*
 * Turns requests for a file or folder into calls of two replaceable hooks and hands back an empty
 * name or false when nothing is chosen. File requests go through GetFileFromBrowser, except those
 * with their own filter, which call FileBrowserHook directly. The registry choosers take their
 * start folder from the collection's path fields and write the chosen folder back, so one choice
 * sets the start of the next. InstallFileChooserHooks offers these choosers to other code through
 * hook variables.
 */
#include "exchange/file_choosers.h"
#include <filesystem>

#include "collection/database.h"
#include "foundation/desktop_files.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/pictures.h"
#include "platform/paths.h"
#include "registries/media_members.h"
#include "registries/registry.h"

// Both hooks start empty and are tested before a call, so without them a choice ends as if
// cancelled. An empty Result in the reply means that no file was chosen.
std::function<TFileBrowserReply(const TFileBrowserRequest&)> FileBrowserHook;
std::function<bool(std::string& path)> FolderDialogHook;

namespace {

// One table serves reading and writing, since it returns a pointer into the collection object.
// Null stands both for no collection and for a kind without a folder of its own, such as
// rkLexicon; callers have to test it.
std::string* DefaultPathField(std::uint8_t kind) {
  if (!CollectionExists()) return nullptr;
  TDatabase& db = TheCollection();
  switch (kind) {
    case rkText: return &db.TextPath;
    case rkImage: return &db.ImagePath;
    case rkSound: return &db.SoundPath;
    case rkVideo: return &db.VideoPath;
    case rkScript: return &db.ScriptPath;
    case rkStyle: return &db.StylePath;
    case rkBinary: return &db.BinaryPath;
    case rkOLE: return &db.OLEPath;
    default: return nullptr;
  }
}

// Accepts both separators. A bare file name gives an empty string, which callers take as no folder
// known.
std::string FolderPart(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : RemoveTrailingBackslash(path.substr(0, cut + 1));
}

std::string BasePath() { return CollectionIsOpen() ? RemoveTrailingBackslash(TheCollection().BasePath) : ""; }

}  // namespace

std::string GetFileFromBrowser(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                               std::vector<std::string>* list, bool openMode, bool multiple,
                               const std::string& title) {
  // The missing list is reported, but the choice goes on for a single file.
  if (multiple && !list) {
    ShowError("ResultList=nil at GetFileFromBrowser");
    multiple = false;
  }
  if (!FileBrowserHook) return {};
  try {
    TFileBrowserReply reply = FileBrowserHook({folder, fileName, fileKind, openMode, multiple, title, {}, {}});
    // The list is replaced only after a real choice; on a cancel the caller's list stays as it
    // was.
    if (multiple && list && !reply.Result.empty()) *list = reply.List;
    return reply.Result;
  } catch (const std::exception& e) {
    ShowErrorWithException("File Browser error", &e);
    return {};
  }
}

std::string ChooseFileToOpen(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                             const std::string& title) {
  return GetFileFromBrowser(folder, fileName, fileKind, nullptr, true, false, title);
}

std::string ChooseFileToSave(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                             const std::string& title) {
  return GetFileFromBrowser(folder, fileName, fileKind, nullptr, false, false, title);
}

std::string ChooseFileWithFilter(const std::string& folder, const std::string& fileName, const std::string& filter,
                                 const std::string& title, bool openMode, const std::string& defaultExtension) {
  if (!FileBrowserHook) return {};
  try {
    // The default extension serves only to find the file kind: "report" with "txt" is classed as
    // "report.txt", while the request still carries "report".
    const std::string typed =
        ExtractExtension(fileName).empty() && !defaultExtension.empty() ? fileName + "." + defaultExtension : fileName;
    return FileBrowserHook({folder, fileName, FileKindOfName(typed), openMode, false, title, filter, defaultExtension})
        .Result;
  } catch (const std::exception& e) {
    ShowErrorWithException("File Browser error", &e);
    return {};
  }
}

// Script, comment and translation members are chosen as text files. Kinds not named here, rkStyle
// and rkOLE among them, are browsed as binary files although they have default folders of their
// own.
std::uint8_t RegistryKindToFileKind(std::uint8_t kind) {
  switch (kind) {
    case rkText: case rkLexicon: case rkScript: case rkTranslation: case rkFirstTwin: case rkSecondTwin:
    case rkComment: return fkText;
    case rkImage: return fkGraphic;
    case rkSound: return fkSound;
    case rkVideo: return fkVideo;
    default: return fkBinary;
  }
}

// An unset field, or a kind without one, falls back to the base folder of the open collection.
// With no collection open the result is empty.
std::string GetDefaultPath(std::uint8_t kind) {
  try {
    const std::string* field = DefaultPathField(kind);
    std::string path = field ? *field : std::string();
    if (path.empty()) path = BasePath();
    return RemoveTrailingBackslash(path);
  } catch (const std::exception&) {
    ShowError("Error reading default path");
    return {};
  }
}

void SetDefaultPath(std::uint8_t kind, const std::string& folder) {
  // A cancelled choice arrives here as an empty folder, since FolderPart of an empty name is
  // empty. Ignoring it keeps the folder remembered before.
  if (folder.empty()) return;
  if (std::string* field = DefaultPathField(kind)) *field = folder;
}

std::string ChooseRegistryFileOfKind(const std::string& fileName, std::uint8_t kind, bool openMode) {
  try {
    // A fileName that ends in a separator is a folder alone: "/m/" starts in /m with no name
    // proposed. Choosing /pics/a.png for rkImage then stores /pics in ImagePath, where the next
    // choice without a folder starts.
    std::string start = FolderPart(fileName);
    if (start.empty()) start = GetDefaultPath(kind);
    const std::string result =
        GetFileFromBrowser(start, ExtractFileName(fileName), RegistryKindToFileKind(kind), nullptr, openMode, false);
    SetDefaultPath(kind, FolderPart(result));
    return result;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting registry filename", &e);
    return {};
  }
}

bool GetMultiFiles(const std::string& folder, std::uint8_t kind, std::vector<std::string>* list) {
  if (!list) {
    ShowError("ReturnList=nil at GetMultiFiles");
    return false;
  }
  try {
    // The chosen files arrive through list; the single name returned serves only to remember the
    // folder.
    const std::string name = GetFileFromBrowser(folder, "", RegistryKindToFileKind(kind), list, true, true);
    SetDefaultPath(kind, FolderPart(name));
    return !list->empty();
  } catch (const std::exception&) {
    ShowError("Cannot get files from multiple selection");
    return false;
  }
}

void ForceKnoExtension(std::string& name) {
  // Empty means cancelled and must stay empty, or ChooseCollectionFile would return ".Kno" as a
  // chosen file.
  if (name.empty()) return;
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.find_last_of('.');
  // A dot counts only behind the last separator. "my.data/base" has its dot in the folder and
  // becomes "my.data/base.Kno", while "base.txt" becomes "base.Kno".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    name = name.substr(0, dot) + ".Kno";
  else
    name += ".Kno";
}

std::string ChooseCollectionFile(const std::string& fileName, bool openMode) {
  const std::string base = BasePath();
  // Starts beside the open collection's base folder, not inside it. Without a usable base folder
  // the start is "systems" under the program folder.
  const std::string start =
      !base.empty() && IsExistingDirectory(base) ? ExtractParentDirectory(base) : JoinPath(ProgramFolder(), "systems");
  std::string result =
      openMode ? ChooseFileToOpen(start, fileName, fkCollection) : ChooseFileToSave(start, fileName, fkCollection);
  ForceKnoExtension(result);
  return result;
}

std::string ChooseSubsetFile() {
  const std::string path = JoinPath(BasePath(), "subsets");
  CreateDirectoryWithPrompts(path, false, false);
  return ChooseFileToOpen(path, "*.sub", fkSubset);
}

bool ChooseFolder(std::string& path) {
  try {
    std::string start = RemoveTrailingBackslash(path);
    // Yes creates the folder, No tries its parent, and a cancel leaves path unchanged. With only
    // /a existing, /a/b/c takes two No answers to arrive at /a.
    while (!IsExistingDirectory(start)) {
      const int answer = AskYesNoCancel("Path does not exist. Create?\r\n" + start);
      if (answer == mrYes) {
        CreateDirectoryPath(start);
        break;
      }
      if (answer != mrNo) return false;
      // Climbing ends at the root: a path with no existing ancestor is not chosen.
      const std::string parent = ExtractParentDirectory(start);
      if (parent.empty() || parent == start) return false;
      start = parent;
    }
    std::string chosen = start;
    if (!FolderDialogHook || !FolderDialogHook(chosen)) {
      // path changes here although nothing was chosen: it receives the folder the dialog started
      // in, perhaps a parent of the one given. Callers have to go by the result, not by path.
      path = start;
      return false;
    }
    path = chosen;
    // Also catches a folder that could not be created above, as the loop is left there without a
    // second test.
    return IsExistingDirectory(path);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error choosing folder", &e);
    return false;
  }
}

void InstallFileChooserHooks() {
  // The browser for files of the text kind: the imports that ask through it read text files (a collection's
  // own files are not listed). No start path opens in the kind's remembered folder, and the folder chosen
  // from is remembered for the next choice.
  ChooseAnyFile = [](const std::string& start) {
    const bool folder = !start.empty() && IsExistingDirectory(start);
    // The slash marks the whole path as a folder. Without it FolderPart would split /data/in into
    // the folder /data and the file name "in".
    return ChooseRegistryFileOfKind(folder ? RemoveTrailingBackslash(start) + "/" : start, rkText, true);
  };
  ChooseSaveFileHook = [](const std::string& proposed, const std::string& title) {
    return ChooseFileToSave(FolderPart(proposed), ExtractFileName(proposed), FileKindOfName(proposed), title);
  };
  ChoosePictureFile = [] { return ChooseRegistryFileOfKind("", rkImage, true); };
  // The folder chosen from becomes the kind's start folder for the next choice.
  ChooseRegistryFile = [](int kind, const std::string& folder) {
    // An empty folder is passed on without a slash, so that the kind's default path is used and
    // not the root.
    return ChooseRegistryFileOfKind(folder.empty() ? std::string() : folder + "/", std::uint8_t(kind), true);
  };
}

std::string ChooseFileAt(const std::string& startPath, bool save, const std::string& mask) {
  // A path that is no existing directory is read as a file: its last part becomes the proposed
  // name and the rest the start folder.
  const bool folder = startPath.empty() || IsExistingDirectory(startPath);
  const std::string start = folder ? startPath : FolderPart(startPath);
  const std::string name = folder ? std::string() : ExtractFileName(startPath);
  const std::string proposed = name.empty() ? mask : name;
  const std::uint8_t kind = proposed.empty() ? 255 : FileKindOfName(proposed);
  return GetFileFromBrowser(start, proposed, kind, nullptr, !save, false);
}

std::string ChooseTextFileToOpen(const std::string& folder) {
  std::error_code ec;
  // Creating the folder first matters, because ChooseFileAt would take a missing one for a file
  // name and start in its parent. With ec a failure is not thrown and the choice goes on.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  return ChooseFileAt(folder, false, "*.txt");
}

std::string FirstFilterMask(const std::string& filter) {
  // A filter without "|" but with a bracket, such as "Text files (*.txt)", is reduced to the part
  // inside the brackets; one with "|" is passed on whole.
  const std::vector<std::string> masks = FilterMasks(filter.find('|') == std::string::npos && filter.find('(') != std::string::npos
                                                         ? filter.substr(filter.find('(') + 1, filter.find(')') - filter.find('(') - 1)
                                                         : filter);
  for (std::string m : masks) {
    m.erase(m.find_last_not_of(' ') + 1);
    // Masks that match all files say nothing about the type and are passed over. When nothing else
    // is left the result is empty.
    if (!m.empty() && m != "*" && m != "*.*") return m.substr(0, m.find(' '));
  }
  return {};
}
