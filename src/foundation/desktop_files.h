#pragma once
// Files handed between the program and the desktop: choosing a file, a document kept as an object
// file, and fonts that come with a collection.
#include <functional>
#include <string>

// The file browser for text files, starting at the path (a folder, a file, or a folder and a mask such as
// "*.xml" that limits the list; empty: the folder last chosen from for texts); empty when cancelled. The
// folder chosen from is remembered for texts.
std::string BrowseForFile(const std::string& startPath);
// The desktop has no embedded-object store: the document itself is copied to the destination and
// opened in the desktop's program when shown.
bool ConvertToOLEFile(const std::string& source, const std::string& destination);
// Installs the font for the user: copied into the user's fonts folder, $XDG_DATA_HOME/fonts ("Font file
// already exists ..." when that fails), the font cache refreshed (fc-cache, when installed) and the font
// loaded for this run. True when this run has the font.
bool InstallFontFile(const std::string& path);

// The forms' file dialog (title, start path) and font loader; tests replace them.
extern std::function<std::string(const std::string& startPath)> ChooseAnyFile;
extern std::function<bool(const std::string& path)> LoadApplicationFont;

// The forms' save dialog on a proposed path (folder and name); empty when cancelled. The dialog
// itself never asks about replacing: that question goes through the message layer. title says what
// the dialog is for (empty: the dialog's own caption).
extern std::function<std::string(const std::string& proposedPath, const std::string& title)> ChooseSaveFileHook;
// The file to save in folder, proposing name (a name without "." gets ".txt"); a missing folder is
// offered to be created. With replacing named (say "report"), an existing file chosen is replaced only
// after the replace question. False when cancelled or declined.
bool ChooseSaveFile(std::string folder, std::string name, std::string& path, const std::string& title = {},
                    const std::string& replacing = {});
