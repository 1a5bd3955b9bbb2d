#pragma once
// Paths, names, existence and attributes, drives and free space.
//
// Paths are UTF-8 and use '/' on Linux; names that come from stored Windows collections may still
// hold '\', which every routine here takes as a separator too. Routines that touch the disk find
// existing files case-insensitively. Where Windows has drives, these routines use the mounted file
// systems: a drive root is a mount point, a drive's kind comes from its file-system type, and a
// mapped network drive is the mount of a network share.
//
// Every routine reports its own failures through the message layer and returns a neutral result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// Attribute bits, as the listing masks combine them. Read-only is a missing owner write permission,
// hidden a name that begins with '.', system anything that is neither a file nor a folder (devices,
// sockets, pipes).
inline constexpr int faReadOnly = 1;
inline constexpr int faHidden = 2;
inline constexpr int faSysFile = 4;
inline constexpr int faDirectory = 16;
inline constexpr int faArchive = 32;
inline constexpr int faOrdinaryFiles = faReadOnly | faArchive;  // 33
inline constexpr int faEverything = 63;
inline constexpr int faFoldersOnly = faDirectory;                // 16
inline constexpr int faFolderTest = faHidden | faSysFile | faDirectory;  // 22

// The native form of a stored path ('\' becomes '/') with its existing part found case-insensitively:
// the longest existing leading part takes the case it has on disk, the rest stays as given.
std::string ResolvePath(const std::string& path);

// ---- paths and names (no disk access unless stated) ----
std::string RemoveExtension(const std::string& path);
std::string ExtractNameWithoutExt(const std::string& path);
std::string ExtractExtension(const std::string& path);  // without the dot
std::string ExtensionAfterLastSlash(const std::string& path);
// A non-empty path with one final separator ('/'); empty stays empty.
std::string AddTrailingBackslash(const std::string& path);
// The path without one final separator; the root "/" stays itself.
std::string RemoveTrailingBackslash(const std::string& path);
// "/a/b/" gives "/a", "/a" gives "/", a bare name gives "".
std::string ExtractParentDirectory(const std::string& path);
// A relative path is completed with the current folder; an absolute one is left alone.
void ExpandRelativePath(std::string& path);
// True for an empty text, "/" or "\", a drive letter with a colon, and a mount point (after blanks,
// dots and separators are trimmed at both ends).
bool IsDriveRootPath(const std::string& path);
// True when one of two non-root folders holds the other (ASCII case folded).
bool PathsOverlap(const std::string& a, const std::string& b);
// True when folder b lies in folder a; equal folders give whenEqual.
bool IsPathWithin(const std::string& a, const std::string& b, bool whenEqual);
// The part in front of the path's "elements" folder, in lower case (the whole path when none).
std::string FolderBeforeElements(const std::string& path);
std::int32_t NumberFromFileName(const std::string& path);
std::int32_t TrailingNumber(const std::string& path);
std::string URLFolderPart(const std::string& url);
bool ExtensionOfURL(const std::string& url, std::string& ext);
bool IsImageExtension(const std::string& ext);
bool IsListedFileType(const std::string& path);
bool IsValidFileName(const std::string& name);
void MakeValidFileName(std::string& name);
std::string FilesFolderName(const std::string& path);
bool FilesFolderExists(const std::string& path);
// The system's shared data folder stands in for the Windows folder.
std::string WindowsFolder();
std::string ReadLinkFile(const std::string& path);
std::string TipsFilePath();

// ---- existence and attributes ----
// A regular file that is not hidden; the name may hold the wildcards '*' and '?'.
bool IsExistingFile(const std::string& path);
bool IsExistingDirectory(const std::string& path);
// The attribute bits above of an entry; -1 when it cannot be read.
int FileAttributes(const std::string& path);
bool FileHasAttributes(const std::string& path, int bits);
bool IsFileReadOnly(const std::string& path);
bool RemoveReadOnlyAttribute(const std::string& path);
bool AllowDeleteReadOnly(const std::string& path);
bool CanCreateFile(const std::string& path);

// ---- drives ----
// Drive letters do not exist on Linux: there is no current drive (0); letters still number A = 1 .. Z = 26
// for stored Windows paths.
int CurrentDriveNumber();
int DriveNumber(char letter);
int DriveNumberOfPath(const std::string& path);
// Kind of the file system that holds path: 1 removable, 2 fixed, 3 network, 4 CD-ROM, 5 RAM disk,
// 0 unknown or absent (drive-letter paths are absent).
int DriveKind(const std::string& path);
int DriveKindOfFileSystem(const TMountEntry& mount);
bool IsCDDrive(const std::string& path);
bool IsDriveAvailable(const std::string& path);
bool EnoughDiskSpace(const std::string& path, std::int64_t needed);
// "//server/share/x" (or with backslashes) becomes the path through the mount of that share.
std::string MapUNCPathToDrive(const std::string& path);
std::string MapUNCPathToDrive(const std::string& path, const std::vector<TMountEntry>& mounts);

// Into the active progress box's log when there is one, else an information box.
void LogInformation(const std::string& text);
