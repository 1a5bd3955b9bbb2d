#pragma once
// The file browser's decisions without its window: the file kinds with their captions, filters and
// extensions, what a name typed into the browser means when the user presses OK, which delete a file
// needs, and the status line of a file. The window (foundation/ui/file_browser.h) carries them out.
#include <cstdint>
#include <string>
#include <vector>

// FileKind: 0 collection, 1 text, 2 graphic, 3 sound, 4 video, 5 subset, 6 binary.
enum : std::uint8_t { fkCollection = 0, fkText, fkGraphic, fkSound, fkVideo, fkSubset, fkBinary };

// The kind of a file by its extension (upper-case compared); 6 for any other extension.
std::uint8_t FileKindOfName(const std::string& name);
// "Description|*.a;*.b"; "Any file (*.*)|*.*" for an unknown kind.
std::string FileKindFilter(std::uint8_t kind);
std::string FileKindName(std::uint8_t kind);
// The name masks of a filter ("*.txt", "*.htm", ...).
std::vector<std::string> FilterMasks(const std::string& filter);
// Extension tests (not substrings of the name): ".kno", and ".htm" or ".html".
bool IsCollectionFileName(const std::string& name);
bool IsHTMLFileName(const std::string& name);

// What the browser shows when OK is pressed.
struct TTypedName {
  std::string Typed;              // the edit's text
  std::string Folder;             // the folder list's folder
  std::uint8_t FileKind = fkBinary;
  bool OpenMode = true;
  bool Multiple = false;
  std::string DefaultExtension;   // without the dot
  bool FolderListFocused = false;
  std::string FocusedFolder;      // the folder list's focused entry (full path)
  std::vector<std::string> SelectedFiles;  // full paths, in list order
};

// What to do with it. The window applies every field that is set.
struct TTypedNameOutcome {
  bool Close = false;
  std::string Result;
  std::vector<std::string> ResultList;
  std::string NewFolder;  // the folder list moves there
  std::string NewMask;    // the file list's mask
  bool FocusEdit = false;
  bool ClearEdit = false;
  bool SelectEdit = false;
};

// Resolves the typed name: moves between folders, changes the mask, completes extensions, or closes
// with the chosen file. Questions and errors go through the message layer.
TTypedNameOutcome ResolveTypedName(const TTypedName& input);

// The parent of a folder; the root stays the root.
std::string ParentFolderOf(const std::string& folder);

// " name, date, size" of the status line (kinds 1, 3, 5, 6; kinds 2 and 4 add "WxH" when known);
// "-" for a path that is no file.
// The file's date in the short date and long time of the system's formats, "Unknown" without a file.
std::string FileStatusDateText(const std::string& path);
std::string FileStatusText(const std::string& path, int width = -1, int height = -1);
// The text shown in place of a preview of a file above the limit.
std::string TooLargeToPreviewText(const std::string& path, std::int64_t size, std::int64_t limit);

// What the browser lists of a folder: its subfolders and the files that match one of the masks, each in
// name order; hidden entries only with hidden.
struct TBrowserListing {
  std::vector<std::string> Folders;
  std::vector<std::string> Files;
};
TBrowserListing ListBrowserFolder(const std::string& folder, const std::vector<std::string>& masks, bool hidden);
