#pragma once
// References inside the HTML pages of filespace slots: a page of slot n keeps its pictures and other
// parts in the folder "n_files" beside it. These routines keep the references right when a page is
// copied, shown (absolute sources the HTML engine can load) and saved (sources relative to the page),
// and shorten links to other elements to the element marker. Each rewrite is one pass over the page.
#include <cstdint>
#include <string>

inline constexpr int MaxRewrittenImageTags = 3000;

// Copies the page and its parts folder, with the page's references to the folder renamed; false when
// the page or its parts folder could not be copied (the copied page is then left in place).
bool CopyHTMLFileWithFolder(const std::string& source, const std::string& destination);
// The slot number of the first parts-folder reference ("…/45_files/") and that reference; 0 when none.
std::int32_t ReferencedFilesElement(const std::string& html, std::string& reference);
// Points the first referenced slot's parts folder at its place relative to the own slot; true when
// something was rewritten.
bool CorrectFilesFolderReference(std::string& html, std::int32_t ownSlot);
// Image sources of the page of the file pageFile (named by its slot number) made relative to the page,
// or absolute for the HTML engine, inside the open collection; links to elements shortened first.
void CorrectImagePaths(const std::string& pageFile, std::string& html, bool relative);
// The same for the collection at basePath.
void CorrectImagePathsIn(const std::string& basePath, const std::string& pageFile, std::string& html, bool relative);
// Links to "file:///…KorvantisElementNo=(n)" become links to the marker alone.
void CorrectElementLinks(std::string& html);
// A reference with its %XX escapes decoded (a malformed escape stays as it is).
std::string PercentDecoded(const std::string& s);
