#pragma once
// Listing and sizing folders, the exclusion list of tree walks, and exclusive file locks.
//
// Masks are a folder and a name pattern with '*' and '?' ("*.*" matches every name). Entries are
// listed in name order, so "the first match" is the same on every machine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of a listing.
struct TFolderEntry {
  std::string name;
  std::string path;  // folder + "/" + name
  int attributes = 0;  // faReadOnly ... faArchive of file_utils.h
  bool symlink = false;
  std::int64_t size = 0;  // of a file (what a link points to); 0 for a folder
};

// A file and its size, as CollectFilesInTree fills a list.
struct TFileItem {
  std::string path;
  std::int64_t size = 0;
};

// Folders that tree walks skip (empty when not in use); the collection copy fills and clears it.
extern std::vector<std::string> ExclusionList;

// True when name matches the Windows-style pattern, a-z folded.
bool MatchesMask(std::string_view name, std::string_view pattern);
// The entries of the mask's folder whose names match its name part and whose attributes meet the
// listing mask (faOrdinaryFiles, faEverything, faFoldersOnly); "." and ".." never come. Throws
// std::filesystem::filesystem_error when the folder cannot be read.
std::vector<TFolderEntry> ListMatching(const std::string& mask, int attributeMask);

std::int64_t FileSizeByName(const std::string& mask);
std::string FileSizeDescription(const std::string& path);
// The ordinary files (full paths) and the folders (names) matching the mask, in name order; symbolic links
// of either kind and entries that are neither file nor folder (pipes, sockets, devices) are left out.
int CountFiles(const std::string& mask, std::vector<std::string>* list);
int CountDirectories(const std::string& mask, std::vector<std::string>* list);
std::string FindFirstMatchingFile(const std::string& mask);
std::string FindMatchingFileName(const std::string& mask);
std::string FileOrFirstFileIn(const std::string& path);
std::int64_t DirectoryTreeSize(const std::string& folder);
// Adds every ordinary file of the tree matching the mask's name to the list (links are skipped) and returns
// their total size; 0 when the walk failed or the files hold 2 GB or more (said to the user). Past 2 GB
// the list still names every file.
std::int32_t CollectFilesInTree(const std::string& mask, std::vector<TFileItem>& list);
bool IsExcludedPath(const std::string& folder);
std::string DescribeFileList(const std::vector<TFileItem>& files, const std::vector<std::string>& names);

// A symbolic link in folder or below it whose target (followed to its end; where a dangling link would
// create its file) lies outside the folder: its path and target. Links are not descended into. False
// when there is none, or when the folder does not exist. Folders named in skip (relative to folder)
// are left out.
struct TLinkOut {
  std::string link, target;
};
bool FindLinkLeavingFolder(const std::string& folder, TLinkOut& found, const std::vector<std::string>& skip = {});
// Where a path finally leads: every link on the way followed, also a dangling one; empty for a loop.
std::string FinalLinkTarget(const std::string& path);
// True when path lies in folder or is folder (both canonical, compared by components).
bool IsCanonicalPathWithin(const std::string& folder, const std::string& path);

// The file stays locked until ReleaseFileLock; -1 when it cannot be locked.
int LockFileExclusive(const std::string& path);
void ReleaseFileLock(int handle);
