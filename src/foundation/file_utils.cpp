// Paths, names, existence, attributes and drives.
#include "foundation/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// Both separators count, because these tests also run on paths that have not yet gone through
// ToNativePath.
bool IsSep(char c) { return c == '/' || c == '\\'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool HasDriveLetter(const std::string& path) { return path.size() >= 2 && path[1] == ':' && IsLetter(path[0]); }

// "C:" or "C:\" (the drive alone).
bool IsBareDrive(const std::string& path) {
  return HasDriveLetter(path) && (path.size() == 2 || (path.size() == 3 && IsSep(path[2])));
}

// The entry itself is asked, not what it points to, so a dangling link counts as existing. A
// failed query counts as missing.
bool EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The nearest folder at or above path that exists (the file system that would hold it).
std::string ExistingAncestor(std::string path) {
  // The path is made absolute first, so that cutting one name after another ends at "/" and not at
  // an empty text. A file that is yet to be made is thus judged by the folder that would hold it.
  ExpandRelativePath(path);
  path = ResolvePath(path);
  std::error_code ec;
  while (!path.empty() && path != "/" && !fs::exists(path, ec)) path = ExtractFileDir(path);
  return path.empty() ? "/" : path;
}

// "." and ".." are taken out by text alone, with no look at links: "/a/link/.." becomes "/a"
// wherever the link leads. The result has no trailing separator, the form compared with mount
// points.
std::string Normalised(const std::string& path) {
  std::string s = ToNativePath(path);
  ExpandRelativePath(s);
  s = fs::path(s).lexically_normal().string();
  return ExcludeTrailingSeparator(s);
}

// The closing separator makes a prefix test stop at whole names: "/DATA/A/" does not begin
// "/DATA/AB/". Upper case makes folders that differ only in case count as the same.
std::string FolderKey(const std::string& path) { return UpperCaseAscii(AddTrailingBackslash(ToNativePath(path))); }

}  // namespace

// Finds the stored spelling of a path whose case may differ. When the whole path is missing, the
// parent is resolved by recursion and the last name kept as given: with only "/data" on disk,
// "/Data/New/x.txt" becomes "/data/New/x.txt". A new file therefore lands in the existing folder
// and not in a second one beside it.
std::string ResolvePath(const std::string& path) {
  std::string native = ToNativePath(path);
  if (native.empty()) return native;
  const std::string whole = ResolveCaseInsensitive(native);
  if (EntryExists(whole)) return whole;
  const std::string trimmed = ExcludeTrailingSeparator(native);
  const std::string parent = ExtractFileDir(trimmed);
  // Ends the recursion: a lone relative name has no parent, and the root is its own.
  if (parent.empty() || parent == trimmed) return native;
  const std::string resolvedParent = ResolvePath(parent);
  std::string result = resolvedParent == "/" ? "/" + ExtractFileName(trimmed)
                                             : resolvedParent + "/" + ExtractFileName(trimmed);
  // The separator was cut to find the last name; it is put back so that the caller's form of the
  // path survives.
  if (native.size() > 1 && native.back() == '/') result += '/';
  return result;
}

// ---- paths and names ----

std::string RemoveExtension(const std::string& path) { return ChangeFileExt(path, ""); }

std::string ExtractNameWithoutExt(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

std::string ExtractExtension(const std::string& path) {
  const std::string ext = ExtractFileExt(path);
  // The dot is dropped. The empty case must be taken out first, since substr(1) throws on an empty
  // text.
  return ext.empty() ? ext : ext.substr(1);
}

std::string ExtensionAfterLastSlash(const std::string& path) { return ExtractExtension(ExtractFileName(path)); }

// An empty path stays empty; a separator added to it would name the root.
std::string AddTrailingBackslash(const std::string& path) {
  return path.empty() ? path : IncludeTrailingSeparator(path);
}

// Cuts one separator at most and leaves a lone "/" as it is, so the root never turns into an empty
// path.
std::string RemoveTrailingBackslash(const std::string& path) {
  if (path.size() > 1 && IsSep(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and "C:\a" gives "C:". The root is
// its own parent, so a loop that climbs with this must test for that. A name without separator or
// drive gives an empty text.
std::string ExtractParentDirectory(const std::string& path) {
  std::string s = RemoveTrailingBackslash(path);
  size_t cut = s.find_last_of("/\\");
  if (HasDriveLetter(s) && (cut == std::string::npos || cut < 1)) cut = 1;  // "C:a" -> "C:"
  if (cut == std::string::npos) return {};
  s.erase(cut + 1);
  return RemoveTrailingBackslash(s);
}

// Changes the path in place. A text with ":/" or ":\" anywhere, a URL included, counts as complete
// and is left alone. "C:a" and "\a" lose the drive or the separator and are placed under the
// current folder.
void ExpandRelativePath(std::string& path) {
  if (path.empty() || path[0] == '/' || path.find(":\\") != std::string::npos ||
      path.find(":/") != std::string::npos)
    return;
  std::string rest = path;
  if (HasDriveLetter(rest)) rest.erase(0, 2);
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  std::error_code ec;
  const std::string current = fs::current_path(ec).string();
  // Without a readable current folder the path stays relative; no error is told.
  if (ec) return;
  path = JoinPath(current, rest);
}

// Guards DeleteDirectoryTree, so it leans towards yes: an empty text, "." and "/.." all count as a
// root, and so does each mount point. " C:/ " is trimmed to "C:" and matches as a bare drive.
bool IsDriveRootPath(const std::string& path) {
  size_t a = 0, b = path.size();
  // The colon is trimmed at the front only; cut at the end too, "C:" would shrink to "C" and no
  // longer be seen as a drive.
  auto trimmable = [](char c) { return c == ' ' || c == '.' || c == '/'; };
  while (a < b && (trimmable(path[a]) || path[a] == ':')) ++a;
  while (b > a && trimmable(path[b - 1])) --b;
  const std::string t = path.substr(a, b - a);
  if (t.empty() || t == "\\") return true;
  if (IsBareDrive(t)) return true;
  // A mounted file system's root stands where a drive's root would.
  size_t lead = 0;
  while (lead < path.size() && path[lead] == ' ') ++lead;
  if (lead >= path.size() || path[lead] != '/') return false;
  // Brings forms such as "/media/usb/." to "/media/usb" before the comparison, which needs the
  // exact text of the mount point.
  std::string normal = Normalised(path.substr(lead));
  while (!normal.empty() && (normal.back() == '.' || normal.back() == ' ')) normal.pop_back();
  for (const TMountEntry& m : ReadMountTable())
    if (m.mountPoint == normal) return true;
  return false;
}

// On Windows a folder text can only occur inside another at its start (a drive letter leads every
// full path); on Linux the sound equivalent is a prefix test.
bool PathsOverlap(const std::string& a, const std::string& b) {
  // Roots, and with them empty paths, are answered with no overlap although a root holds
  // everything. A caller that must not touch a root has to test for it separately, as
  // DeleteDirectoryTree does first.
  if (IsDriveRootPath(a) || IsDriveRootPath(b)) return false;
  const std::string ka = FolderKey(a), kb = FolderKey(b);
  return ka.starts_with(kb) || kb.starts_with(ka);
}

// Asks whether b lies inside a, not the reverse: a "/data" with b "/data/x" gives true. Equal
// folders give whenEqual.
bool IsPathWithin(const std::string& a, const std::string& b, bool whenEqual) {
  const std::string ka = FolderKey(a), kb = FolderKey(b);
  if (ka == kb) return whenEqual;
  return kb.starts_with(ka);
}

std::string FolderBeforeElements(const std::string& path) {
  const std::string key = UpperCaseAscii(ToNativePath(path));
  const size_t i = key.find("/ELEMENTS/");
  // The place is found in the converted copy but cut from the original text, so both must have the
  // same length. "/kb/Elements/1/2.gif" gives "/kb"; the result is in lower case even when nothing
  // was cut.
  return LowerCaseAscii(i == std::string::npos ? path : path.substr(0, i));
}

// "12.gif" gives 12. A result of 0 can mean the number 0 or a name that is no number.
std::int32_t NumberFromFileName(const std::string& path) {
  std::int32_t value = 0;
  return ValInteger(ExtractNameWithoutExt(path), value) == 0 ? value : 0;
}

// The digits must fill the whole last part, after a separator or a dot: "a/12" and "a.12" give 12,
// "a12" gives 0.
std::int32_t TrailingNumber(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
  if (start == path.size()) return 0;
  if (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/' && path[start - 1] != '.') return 0;
  std::int32_t value = 0;
  return ValInteger(path.substr(start), value) == 0 ? value : 0;
}

std::string URLFolderPart(const std::string& url) {
  std::string s = ToNativePath(url);
  const size_t i = s.rfind('/');
  return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

// Gives the extension in upper case with its dot, unlike ExtractExtension. The query is cut before
// "=" is looked for, so ".htm?x=1" gives ".HTM"; an "=" still left drops all up to it, dot
// included. The result is true in every case; an empty ext tells that none was found.
bool ExtensionOfURL(const std::string& url, std::string& ext) {
  const size_t slash = url.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  ext = UpperCaseAscii(ExtractFileExt(last));
  const size_t q = ext.find('?');
  if (q != std::string::npos) ext.erase(q);
  const size_t eq = ext.find('=');
  if (eq != std::string::npos) ext.erase(0, eq + 1);
  return true;
}

// Expects the extension without its dot, as ExtractExtension gives it.
bool IsImageExtension(const std::string& ext) {
  const std::string e = UpperCaseAscii(ext);
  return e == "GIF" || e == "JPEG" || e == "JPG" || e == "PNG" || e == "BMP" || e == "WMF";
}

bool IsListedFileType(const std::string& path) {
  const std::string ext = UpperCaseAscii(ExtractExtension(path));
  if (ext.empty()) return false;
  static const std::string kListed = ":HLP:ZIP:RAR:INI:LOG:TXT:HTM:HTML:BMP:JPG:JPEG:WAV:MP3:MPEG:MPG:";
  // The colons on both sides allow whole entries only: ":HT:" is not found, although "HT" begins
  // "HTM".
  return kListed.find(":" + ext + ":") != std::string::npos;
}

namespace {
bool IsInvalidNameChar(char c) {
  return c == '"' || c == '/' || c == ':' || c == '<' || c == '>' || c == '\\' || c == '|';
}
}  // namespace

bool IsValidFileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (IsInvalidNameChar(c)) return false;
  return true;
}

// Each bad character becomes a random lower-case letter, so the length stays but the same input
// can give another name next time. Keep the result; it cannot be worked out again.
void MakeValidFileName(std::string& name) {
  if (name.empty()) {
    name = "Noname";
    return;
  }
  for (char& c : name)
    if (IsInvalidNameChar(c)) c = static_cast<char>('a' + Random(26));
}

// "page.htm" gives "page_files", the folder browsers save beside a page for its pictures and
// scripts.
std::string FilesFolderName(const std::string& path) { return RemoveExtension(path) + "_files"; }

bool FilesFolderExists(const std::string& path) { return IsExistingDirectory(FilesFolderName(path)); }

std::string WindowsFolder() { return "/usr/share"; }

// A path without ".LNK" gives an empty text silently; a missing or unreadable link file gives one
// after a message.
std::string ReadLinkFile(const std::string& path) {
  if (UpperCaseAscii(path).find(".LNK") == std::string::npos) return {};
  if (!IsExistingFile(path)) {
    ShowInternalError(std::string("Link file missing") + CRLF + path);
    return {};
  }
  // The link's first line names its target; a file that states far more than it stores is refused unread.
  std::string text, why;
  if (!ReadTextFileWithin(path, text, why)) {
    ShowError("Cannot locate linked path from " + path + (why.empty() ? "" : "\r\n" + why));
    return {};
  }
  // A text without a line end is taken whole, as substr then runs to its end.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string TipsFilePath() { return JoinPath(ProgramFolder(), "\\bin\\tips.txt"); }

// ---- existence and attributes ----

bool IsExistingFile(const std::string& path) {
  try {
    if (path.empty()) return false;
    const std::string name = ExtractFileName(path);
    // With a mask, true means that at least one ordinary file matches.
    if (name.find_first_of("*?") != std::string::npos) return !ListMatching(path, faOrdinaryFiles).empty();
    const int attributes = FileAttributes(path);
    // Dot-files, pipes and devices do not count here even though they are on disk, so false does
    // not mean that the name is free.
    return attributes >= 0 && (attributes & (faDirectory | faHidden | faSysFile)) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool IsExistingDirectory(const std::string& path) {
  // An empty path counts as existing; a caller for whom it means "no folder" must test it first,
  // as DeleteIfEmpty does.
  if (path.empty() || path == "\\" || path == "/") return true;
  // DriveKind gives 0 for each path with a drive letter, so a bare "C:" ends as not existing.
  if (IsBareDrive(path)) return IsDriveAvailable(path);
  const int attributes = FileAttributes(RemoveTrailingBackslash(path));
  return attributes >= 0 && (attributes & faDirectory) != 0;
}

// Gives -1 for a missing entry. Test the sign before any bit: -1 has all bits set and would pass
// as read-only, hidden and a folder at once.
int FileAttributes(const std::string& path) {
  if (path.empty()) return -1;
  const std::string resolved = ResolvePath(path);
  std::error_code ec;
  // The link's own status decides whether the entry exists, the target's status below decides its
  // kind: a link to a folder is reported as a folder.
  const fs::file_status link = fs::symlink_status(resolved, ec);
  if (ec || !fs::exists(link)) return -1;
  fs::file_status st = fs::status(resolved, ec);
  if (ec) st = link;  // a dangling link is an entry of its own
  int attributes = 0;
  // A symbolic link can only arrive here when it dangles, since status follows the others; it is
  // then classed as a file.
  if (fs::is_directory(st))
    attributes |= faDirectory;
  else if (fs::is_regular_file(st) || fs::is_symlink(st))
    attributes |= faArchive;
  else
    attributes |= faSysFile;
  // The separator is cut first so that "/a/.b/" is judged by ".b". "." and ".." are not hidden
  // names.
  const std::string name = ExtractFileName(ExcludeTrailingSeparator(resolved));
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= faHidden;
  // Only the owner's write bit is read, not whether the running user may write.
  if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attributes |= faReadOnly;
  return attributes;
}

bool FileHasAttributes(const std::string& path, int bits) {
  const int attributes = FileAttributes(path);
  // All of the given bits must be set; a missing entry has none.
  return attributes >= 0 && (attributes & bits) == bits;
}

bool IsFileReadOnly(const std::string& path) {
  const int attributes = FileAttributes(path);
  if (attributes < 0) {
    ShowError("Cannot verify read-only status of " + path);
    // An entry that cannot be examined is treated as read-only, so that the caller holds back from
    // writing.
    return true;
  }
  return (attributes & faReadOnly) != 0;
}

bool RemoveReadOnlyAttribute(const std::string& path) {
  try {
    const std::string resolved = ResolvePath(path);
    if (FileHasAttributes(resolved, faReadOnly)) {
      std::error_code ec;
      fs::permissions(resolved, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    // Success is judged by reading the attributes again and not by ec, so a missing file also ends
    // in the message and false.
    const int attributes = FileAttributes(resolved);
    const bool writable = attributes >= 0 && (attributes & faReadOnly) == 0;
    if (!writable) ShowInformation(std::string("Cannot remove read-only status") + CRLF + path);
    return writable;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot remove read only status: " + path, &e);
    return true;
  }
}

bool AllowDeleteReadOnly(const std::string& path) {
  if (!IsExistingFile(path) || !FileHasAttributes(path, faReadOnly)) return true;
  if (AskYesNoCancelDefaultNo(std::string("File is marked as read-only") + CRLF + path + CRLF + "Delete anyway?") !=
      mrYes)
    return false;
  return RemoveReadOnlyAttribute(path);
}

namespace {

// Why a new file could not be made under path (the errno an exclusive creation would give), found without
// making the name: a kill during the check must not leave an empty file where the user's file belongs.
// 0 when it could be made.
int CreationRefusal(const std::string& path) {
  struct stat st {};
  // The name itself is asked first: the system finds a missing or non-folder part and a name too long.
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  // Only ENOENT leaves the question open: the name is free or a folder above it is missing, which
  // the attempt in the folder then tells apart.
  if (errno != ENOENT) return errno;
  const std::size_t slash = path.rfind('/');
  // "/a/new/" can only name a folder; creating a file under such a name fails the same way.
  if (slash != std::string::npos && slash + 1 == path.size()) return EISDIR;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The folder is asked with a file that never has a name: nothing is left behind whenever the run ends.
  const int unnamed = FileOpenUnnamed(folder, 0600);
  if (unnamed >= 0) {
    FileClose(unnamed);
    return 0;
  }
  // These three codes say that unnamed files are not supported here. Another code is the real
  // refusal and is passed on.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  // A file system without unnamed files: a hidden temporary that the next write into the folder sweeps
  // if this run ends before it is gone.
  for (int attempt = 0;; ++attempt) {
    const std::string probe = TemporaryNameIn(folder);
    // O_EXCL makes sure the probe is newly made; without it an existing file could be opened and
    // then removed below.
    const int fd = FileOpen(probe, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) return errno;
    FileClose(fd);
    ::unlink(probe.c_str());
    return 0;
  }
}

}  // namespace

bool CanCreateFile(const std::string& path) {
  try {
    // An existing file is not tested for being writable; true says only that the name is in place.
    if (IsExistingFile(path)) return true;
    // Through the file layer: after a refused write nothing is made in the collection, not even a probe.
    const int refusal = CreationRefusal(ResolvePath(path));
    // Thrown so that a refusal takes the same way to the user as other failures, with the system's
    // reason in the message.
    if (refusal != 0) throw std::runtime_error(FileErrorText(refusal));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Such file cannot be created") + CRLF + path, &e);
    return false;
  }
}

// ---- drives ----

int CurrentDriveNumber() { return 0; }

// "C" and "c" give 3; a character that is no letter gives the current drive, 0.
int DriveNumber(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  return CurrentDriveNumber();
}

int DriveNumberOfPath(const std::string& path) { return HasDriveLetter(path) ? DriveNumber(path[0]) : 0; }

// Sorts a mount into 1 removable, 2 fixed, 3 network, 4 optical, 5 in memory, or 0 for kernel file
// systems that hold no user files. The type is tested before the mount point, so a disc under
// "/media/" gives 4 and not 1. A type not listed falls through to 1 or 2.
int DriveKindOfFileSystem(const TMountEntry& mount) {
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p",
                                         "afs", "ceph", "glusterfs", "davfs", "fuse.rclone", "ncpfs"};
  static const char* const kPseudo[] = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
                                        "debugfs", "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs",
                                        "fusectl", "binfmt_misc", "autofs", "efivarfs", "nsfs", "rpc_pipefs"};
  const std::string& t = mount.fsType;
  for (const char* n : kNetwork)
    if (t == n) return 3;
  for (const char* n : kPseudo)
    if (t == n) return 0;
  if (t == "iso9660" || t == "udf") return 4;
  if (t == "tmpfs" || t == "ramfs") return 5;
  if (mount.mountPoint.starts_with("/media/") || mount.mountPoint.starts_with("/run/media/")) return 1;
  return 2;
}

int DriveKind(const std::string& path) {
  if (path.empty() || HasDriveLetter(path)) return 0;
  const std::vector<TMountEntry> mounts = ReadMountTable();
  // The mount is chosen by the path's text, so a link that leads to another file system is judged
  // by where the link stands.
  const TMountEntry* mount = MountOfPath(mounts, Normalised(path));
  return mount ? DriveKindOfFileSystem(*mount) : 0;
}

bool IsCDDrive(const std::string& path) { return DriveKind(path) == 4; }

bool IsDriveAvailable(const std::string& path) {
  try {
    const int kind = DriveKind(path);
    // A fixed disk is taken as present without a query; the other kinds must report a capacity
    // above zero.
    if (kind == 2) return true;
    if (kind < 1 || kind > 5) return false;
    std::error_code ec;
    const fs::space_info space = fs::space(ExistingAncestor(path), ec);
    return !ec && space.capacity > 0 && space.capacity != static_cast<std::uintmax_t>(-1);
  } catch (const std::exception&) {
    return false;
  }
}

bool EnoughDiskSpace(const std::string& path, std::int64_t needed) {
  try {
    // Lets the space be asked for a file or folder that is not made yet.
    const std::string folder = ExistingAncestor(path);
    const double available = static_cast<double>(FreeSpace(folder));
    if (available >= static_cast<double>(needed)) return true;
    const std::vector<TMountEntry> mounts = ReadMountTable();
    const TMountEntry* mount = MountOfPath(mounts, Normalised(folder));
    ShowError("Not enough disk space at drive " + (mount ? mount->mountPoint : folder) + CRLF +
              "Space available: " + SizeToText(available < 0 ? 0.0 : available) + CRLF +
              "Space needed: " + SizeToText(static_cast<double>(needed)));
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine free disk space: " + path, &e);
    return false;
  }
}

std::string MapUNCPathToDrive(const std::string& path) {
  if (path.size() < 2 || !IsSep(path[0]) || !IsSep(path[1])) return path;
  // The mount table is read only once the path is known to start with two separators.
  return MapUNCPathToDrive(path, ReadMountTable());
}

// Finds the local place of a network path: with "//srv/share" mounted at "/mnt/s",
// "\\srv\share\a\B.txt" gives "/mnt/s/a/B.txt". The first matching mount wins; without one the
// path comes back unchanged.
std::string MapUNCPathToDrive(const std::string& path, const std::vector<TMountEntry>& mounts) {
  if (path.size() < 2 || !IsSep(path[0]) || !IsSep(path[1])) return path;
  const std::string native = ToNativePath(path);
  const std::string key = UpperCaseAscii(native);
  for (const TMountEntry& m : mounts) {
    if (DriveKindOfFileSystem(m) != 3 || m.source.size() < 3) continue;
    const std::string share = UpperCaseAscii(ExcludeTrailingSeparator(ToNativePath(m.source)));
    if (key == share) return m.mountPoint;
    // The added "/" keeps "//srv/share2" from matching "//srv/share". The comparison ignores case,
    // but the rest is cut from the native text and so keeps its spelling.
    if (key.starts_with(share + "/")) return JoinPath(m.mountPoint, native.substr(share.size() + 1));
  }
  return path;
}

// While a progress box is open the text goes into its log, so a long run is not held up by a
// separate message for each note.
void LogInformation(const std::string& text) {
  if (ActiveProgressBox)
    ActiveProgressBox->LogMessage(text, false);
  else
    ShowInformation(text);
}
