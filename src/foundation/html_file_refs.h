#pragma once
// References inside the HTML pages of filespace slots: a page of slot n keeps its pictures and other
// parts in the folder "n_files" beside it. These routines keep the references right when a page is
// copied, shown (absolute sources the HTML engine can load) and saved (sources relative to the page),
// and shorten links to other elements to the element marker. Each rewrite is one pass over the page.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MaxRewrittenImageTags = 3000;

// Copies the page and its parts folder, with the page's references to the folder renamed; false when
// the page or its parts folder could not be copied (the copied page is then left in place).
bool CopyHTMLFileWithFolder(const std::string& source, const std::string& destination);
// The slot number of the first parts-folder reference ("…/45_files/") and that reference; 0 when none.
std::int32_t ReferencedFilesElement(const std::string& html, std::string& reference);
// The page of slot ownSlot at pageFile takes for its own what it uses of other slots' parts folders: each
// such file is copied into its own parts folder and the reference points there; a reference to its own
// folder by another way becomes the plain one. Pictures, stylesheets and every other file a tag names
// are kept so when the other page goes. True when something was rewritten.
bool CorrectFilesFolderReference(const std::string& pageFile, std::string& html, std::int32_t ownSlot);
// The slots whose parts folders the tags of a page name.
std::vector<std::int32_t> ReferencedFilesSlots(const std::string& html);
// The page's relative references into the folder `from` turned into references into `to`; a name that
// only ends in `from` ("11_files" for "1_files") is left alone. True when one changed.
bool RenameFilesFolderReferences(std::string& html, const std::string& from, const std::string& to);
// Image sources of the page of the file pageFile (named by its slot number) made relative to the page,
// or absolute for the HTML engine, inside the open collection; links to elements shortened first.
void CorrectImagePaths(const std::string& pageFile, std::string& html, bool relative);
// The same for the collection at basePath.
void CorrectImagePathsIn(const std::string& basePath, const std::string& pageFile, std::string& html, bool relative);
// Links to "file:///…KorvantisElementNo=(n)" become links to the marker alone.
void CorrectElementLinks(std::string& html);
// A reference with its %XX escapes decoded (a malformed escape stays as it is).
std::string PercentDecoded(const std::string& s);
