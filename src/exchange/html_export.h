#pragma once
// A branch of the knowledge tree published as linked static HTML pages in the collection's "html"
// folder: "index.htm" for the branch root, "<number>.htm" for every element below it that has
// children; childless elements show inside their parent's page. Pages are written whole, or a user's
// template is filled through its tags (#CONTENT#, #ELEMENT#, #PAGES#, #KORVANTIS#, #AUTHOR#,
// #DOWNLOAD#). Texts from the collection are escaped; RTF texts are converted.
#include <cstdint>
#include <string>

#include <sys/stat.h>

class TDatabase;

struct THTMLExportSettings {
  std::string Title, Author, EMail, Website, Address;
  bool UseTemplate = false;
  std::string Template, Download, InfoURL, Price;
  int Status = 0;  // 0 free, 1 shareware, 2 commercial
};

inline constexpr const char* DefaultExportWebsite = "korvantis.org";

// Section "HTML" of the collection's settings; the title defaults to the collection's name.
void LoadHTMLExportSettings(TDatabase& db, THTMLExportSettings& s);
void SaveHTMLExportSettings(TDatabase& db, const THTMLExportSettings& s);
// The output folder of the collection: its base path's folder "html".
std::string HTMLExportFolder(TDatabase& db);

// The whole export of the branch below root into folder: asks when the template is missing, shows the
// progress box, warns about missing template tags and opens index.htm in the browser, also after a cancel.
// The pages are built beside folder and take its place when the export ends: a killed export leaves the
// earlier pages or the new ones. A folder that is the root of a mounted drive cannot take another's place:
// the pages are built in a hidden folder inside it and each then replaces its old page whole. The folders
// made take the permissions (and where the process may, the owner and group) of those they replace.
// The pages counted; -1 when nothing was exported (no to the missing
// template, no folder, a looping branch, a refused write: then folder is as it was and nothing opens).
int RunHTMLExport(TDatabase& db, std::int32_t root, const THTMLExportSettings& s, const std::string& folder);
// Whether a folder with the status folder, whose parent has the status parent, is the root of a mounted file
// system (another device than its parent's, or its own parent: "/").
bool IsMountRoot(const struct stat& folder, const struct stat& parent);
// One element as a page without navigation or children (for mailing) into file; false when it could
// not be written (reported).
bool WriteElementHTMLPage(TDatabase& db, std::int32_t element, const std::string& file);
