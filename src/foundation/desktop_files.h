#pragma once
// Files handed between the program and the desktop: choosing a file, a document kept as an object
// file, and fonts that come with a collection.
#include <functional>
#include <string>

// A plain file dialog starting at the path; empty when cancelled.
std::string BrowseForFile(const std::string& startPath);
// The desktop has no embedded-object store: the document itself is copied to the destination and
// opened in the desktop's program when shown.
bool ConvertToOLEFile(const std::string& source, const std::string& destination);
// Makes the font file usable in this program (for this run only; nothing is installed system-wide).
bool InstallFontFile(const std::string& path);

// The forms' file dialog (title, start path) and font loader; tests replace them.
extern std::function<std::string(const std::string& startPath)> ChooseAnyFile;
extern std::function<bool(const std::string& path)> LoadApplicationFont;
