#pragma once
// The program's own pickers of files and folders. Every window that asks for a file calls one of these
// routines; they open the file browser (or the folder dialog) through the hooks below, which the window
// layer installs and tests script, and keep one start folder per registry kind in the open collection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TFileBrowserRequest {
  std::string Folder;
  std::string FileName;  // a name or a mask ("*.sub")
  std::uint8_t FileKind = 6;
  bool OpenMode = true;  // the chosen file must exist
  bool Multiple = false;
  // The fixed title of a titled open or save dialog that the browser stands in for. Empty: the browser's
  // own caption, its kind's name and then the path of the file it previews.
  std::string Title;
  std::string Filter;  // "Name|*.a;*.b" (or several pairs "A|*.a|B|*.b") in place of the kind's; empty: the kind's
  std::string DefaultExtension;  // added to a name typed without one when saving; empty: the name's own
};
struct TFileBrowserReply {
  std::string Result;  // empty when cancelled
  std::vector<std::string> List;  // multiple mode: every selected file
};
// The modal file browser; without one installed every choice is cancelled.
extern std::function<TFileBrowserReply(const TFileBrowserRequest&)> FileBrowserHook;
// The folder dialog started at path: true with the chosen folder in path.
extern std::function<bool(std::string& path)> FolderDialogHook;

// list receives the selection in multiple mode (a missing list is reported and single mode used).
std::string GetFileFromBrowser(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                               std::vector<std::string>* list, bool openMode, bool multiple,
                               const std::string& title = {});
std::string ChooseFileToOpen(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                             const std::string& title = {});
std::string ChooseFileToSave(const std::string& folder, const std::string& fileName, std::uint8_t fileKind,
                             const std::string& title = {});
// A file of the named filters ("Template file|*.TPL"), under the given title; a saved name typed
// without extension gets the default extension when one is given.
std::string ChooseFileWithFilter(const std::string& folder, const std::string& fileName, const std::string& filter,
                                 const std::string& title, bool openMode, const std::string& defaultExtension = {});
// A file for a registry member of the kind, starting in the name's folder or the kind's start folder.
std::string ChooseRegistryFileOfKind(const std::string& fileName, std::uint8_t registryKind, bool openMode);
bool GetMultiFiles(const std::string& folder, std::uint8_t registryKind, std::vector<std::string>* list);
std::string GetDefaultPath(std::uint8_t registryKind);
void SetDefaultPath(std::uint8_t registryKind, const std::string& folder);
std::uint8_t RegistryKindToFileKind(std::uint8_t registryKind);
std::string ChooseCollectionFile(const std::string& fileName, bool openMode);
void ForceKnoExtension(std::string& name);
// A subset file of the open collection ("" when cancelled).
std::string ChooseSubsetFile();
// Lets the user pick a folder starting at path; true when the chosen folder exists.
bool ChooseFolder(std::string& path);

// Installs the choosers behind the program's older single-file hooks (any file, save as, picture,
// registry file).
void InstallFileChooserHooks();

// The browser at a start path that is a folder or a proposed file: it starts in the folder, proposing the
// name; mask ("*.flt") limits the list when no name is proposed. The kind follows the name or the mask.
std::string ChooseFileAt(const std::string& startPath, bool save, const std::string& mask = {});
// A "*.txt" file chosen in folder, which is made first when missing; empty when cancelled.
std::string ChooseTextFileToOpen(const std::string& folder);
// The first mask of a filter text ("Filters (*.flt)|*.flt;*.txt" gives "*.flt"); "" when none.
std::string FirstFilterMask(const std::string& filter);
