#pragma once
// Creating folders, copying and moving files and folder trees, deleting them, and the questions
// asked before a file is replaced or a large file is taken in.
//
// Every routine reports its own failures through the message layer and returns false (6 for a
// replace question). Tree copies and moves show a progress box; a tree copy can be cancelled there.
#include <cstdint>
#include <string>
#include <system_error>

class TProgressBox;

// Block size of file copies.
inline constexpr std::int64_t CopyBlockSize = 300000;

// Set by the check and repair of a collection while it runs; tree deletions then note each folder.
extern bool RepairInProgress;

// ---- creating ----
bool CreateDirectoryWithPrompts(const std::string& path, bool ask, bool erase);
bool CreateDirectoryPath(const std::string& path);
bool CreateEmptyFile(const std::string& path);

// ---- copying and moving ----
// Copies the bytes of source to destination (into it when destination is a folder), with the source's
// date stamp. The copy is written under a temporary name beside the destination and renamed over it when
// whole: a copy that fails or is killed part-way leaves the old file, or none, under that name. A box,
// when given, shows the progress and can cancel; a cancelled copy leaves its part under the destination.
bool CopyFileData(const std::string& source, const std::string& destination, TProgressBox* box);
bool CopyFileWithProgress(const std::string& source, const std::string& destination, TProgressBox* box);
bool CopyFileTo(const std::string& source, const std::string& destination);
// A copy into a slot of a collection's file space: a failure is told in one message, "Cannot copy to
// filespace" with the source and the copy's reason.
bool CopyFileToFilespace(const std::string& source, const std::string& destination);
// The first bytes of source only (all of a shorter one): a copy of a file stating far more than it holds.
bool CopyFileHead(const std::string& source, const std::string& destination, std::int64_t bytes);
bool CopyDirectoryTree(const std::string& source, const std::string& destination, bool eraseFirst);
// counter: bytes copied so far (the box shows it in kilobytes of 1000 bytes).
bool CopyDirectoryContents(const std::string& source, const std::string& destination, std::int64_t& counter,
                           TProgressBox* box);
// Tree copies take a name below the top exactly as it is (a folder may hold names that differ only in case)
// and never copy a symbolic link as a link: a link to a file inside the tree brings that file's bytes,
// any other link (to a folder, outside the tree, dangling) is left out.
// The file a tree copy of root takes for the link: where the link finally leads, when that is an ordinary
// file inside root; empty otherwise.
std::string LinkedFileInTree(const std::string& link, const std::string& root);
// Moves the tree under a progress box; an existing destination tree is deleted first without a question.
// Refused when the two folders overlap (clearing the destination would destroy the source).
bool MoveDirectoryTree(const std::string& source, const std::string& destination);
bool MoveDirectoryContents(const std::string& source, const std::string& destination, std::int64_t& counter,
                           TProgressBox* box);
bool MoveFileOrCopy(const std::string& source, const std::string& destination);

// std::filesystem's remove and rename, and a copy over an existing file, with their results, error codes and
// exceptions, noting the change of the names for the handles kept open on files (a caller needs not).
bool RemovePath(const std::string& path, std::error_code& ec);
bool RemovePath(const std::string& path);
void RenamePath(const std::string& from, const std::string& to, std::error_code& ec);
void RenamePath(const std::string& from, const std::string& to);
// Swaps two existing names (files or folders) at once, so that neither is ever missing, noting the change
// of both names for the handles kept open on files. Refused by a closed write gate as a rename is. False
// with ec set; EINVAL, ENOSYS or EXDEV say the file system cannot swap them (the caller then renames one
// after the other).
bool ExchangePaths(const std::string& a, const std::string& b, std::error_code& ec);
// std::filesystem's remove_all and create_directories the same way: a closed write gate refuses them in the
// guarded places with ec set, touching nothing.
std::uintmax_t RemovePathTree(const std::string& path, std::error_code& ec);
bool CreateDirectories(const std::string& path, std::error_code& ec);
// CopyFileWhole replacing a regular file at to.
bool CopyFileOver(const std::string& from, const std::string& to, std::error_code& ec);
// Copies the regular file from to the new name to (its missing folders made), as the finished copy or not
// at all: written under a temporary name and renamed when whole, a sparse file's holes kept as holes. The
// writes go through the file layer: a closed write gate refuses the copy before anything is made, and a
// write the system refuses closes it. A name already at to is refused with EEXIST, unless replace is set
// and it is a regular file (never a link), which the finished copy then replaces; a pipe, device or socket
// there is refused by its type (kNotRegularFile), a folder with EISDIR, before anything is opened.
// Reports nothing; false with ec set on failure.
bool CopyFileWhole(const std::string& from, const std::string& to, std::error_code& ec, bool replace = false);

// ---- deleting ----
// After a refused write closed the gate (platform/file_calls.h) these delete nothing in the guarded
// places and return false with errno set; a take-back that belongs to the refusal runs under TWriteGateBypass.
bool DeleteOneFile(const std::string& path);
bool DeleteMatchingFiles(const std::string& mask);
bool DeleteDirectoryTree(const std::string& folder, bool confirm);
bool DeleteIfEmpty(const std::string& folder);

// ---- questions ----
// The dialog result: 6 Yes, 7 No, 2 Cancel.
int AskReplaceFile(const std::string& oldPath, const std::string& newPath, const std::string& what, bool showDates,
                   bool showNames, bool yesNoOnly);
bool ConfirmReplaceFile(const std::string& oldPath, const std::string& newPath, const std::string& what);
int AskReplacePicture(const std::string& oldPath, const std::string& newPath);
// True when the user declines to go on with a file (or its HTML parts folder) above limit bytes.
bool LargeFileDeclined(const std::string& path, std::int64_t limit);
