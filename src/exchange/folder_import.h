#pragma once
// A folder tree becomes a branch: one dismissed element per folder, titled after it, and one element per
// file with a short description beside the file itself as a registry member of the file's kind. Links are
// never followed. With delete-after, only files whose copy in the collection arrived whole are deleted,
// and the folders left empty are erased after one question.
#include <cstdint>
#include <string>
#include <vector>

class TDatabase;
class TProgressBox;

struct TFolderImportOptions {
  std::int32_t Interval = 1;  // days ahead of the first repetition
  bool DeleteAfter = false;
};

struct TFolderImportRun {
  TFolderImportOptions Options;
  std::int32_t Imported = 0;
  bool Cancelled = false;
  TProgressBox* Box = nullptr;
  std::vector<std::string> Deleted;  // source files deleted after their import
};

// The check list of the two options: "I" first interval, "D" delete after importing (upper case when
// ticked); empty when cancelled.
std::string SelectFolderImportOptions();
// The description of a file (component 1 of its element).
std::string FileDescriptionHTML(const std::string& file);
// The element of the folder (0 when none was made); top folders carry the date and path in the title.
std::int32_t ImportFolderTree(TDatabase& db, std::int32_t parent, const std::string& folder, bool top,
                              TFolderImportRun& run);
// True when the file's copy in the collection exists with the file's size. A picture, video or program whose
// content says another kind than its extension is renamed first (file follows the new name). The element
// window shows the new element and builds it (its layout, member link, schedule and title); without an
// element window that shows it the import of the file fails with a message.
bool ImportFile(TDatabase& db, std::int32_t parent, std::string& file, const TFolderImportRun& run);
// Erases the empty folders of the tree (the top one too), deepest first; the number erased.
int RemoveEmptyFolders(const std::string& folder);
// False, after telling the user, for a folder that holds the open collection or lies inside it.
bool FolderImportAllowed(TDatabase& db, const std::string& folder);

// The whole command: folder, question, options, import under the current category's hook.
// The element of the imported folder, 0 when nothing was imported.
std::int32_t ImportFolder();
