// Listing and sizing folders, the exclusion list, exclusive locks.
#include "foundation/folder_utils.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

std::vector<std::string> ExclusionList;

namespace {

// Length in bytes of the UTF-8 character that begins with c.
size_t CharLength(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The entry for path (which exists), named name.
TFolderEntry MakeEntry(const std::string& path, const std::string& name) {
  TFolderEntry e;
  e.name = name;
  e.path = path;
  e.attributes = FileAttributes(path);
  std::error_code ec;
  e.symlink = fs::is_symlink(fs::symlink_status(path, ec));
  if (e.attributes >= 0 && (e.attributes & faDirectory) == 0) {
    const std::uintmax_t size = fs::file_size(path, ec);
    e.size = ec ? 0 : static_cast<std::int64_t>(size);
  }
  // An entry whose attributes cannot be read is kept as a plain file of size 0. Left at -1 it
  // would have every bit set and pass for a hidden system folder.
  if (e.attributes < 0) e.attributes = faArchive;
  return e;
}

// Windows listing rule: hidden, system and folder entries come only when the mask asks for them.
bool MeetsMask(int attributes, int attributeMask) {
  const int special = attributes & (faHidden | faSysFile | faDirectory);
  // Read-only and archive bits never refuse an entry, so faFoldersOnly lets ordinary files through
  // too and callers must still test IsFolder. A hidden folder (2 + 16 = 18) against faFoldersOnly
  // (16) leaves 2 and is refused.
  return (special & ~attributeMask) == 0;
}

// Links to folders do not count, which keeps the recursive walks inside the tree and out of
// endless loops.
bool IsFolder(const TFolderEntry& e) { return (e.attributes & faDirectory) != 0 && !e.symlink; }

std::int64_t TreeSize(const std::string& folder) {
  if (IsExcludedPath(folder)) return 0;
  std::int64_t total = 0;
  // Asks for everything, so hidden files and folders count here, unlike in CollectTree. A link to
  // a file adds its target's size; a link with the folder bit adds nothing.
  for (const TFolderEntry& e : ListMatching(JoinPath(folder, "*"), faEverything)) {
    if (IsFolder(e))
      total += TreeSize(e.path);
    else if ((e.attributes & faDirectory) == 0)
      total += e.size;
  }
  return total;
}

void CollectTree(const std::string& folder, const std::string& pattern, std::vector<TFileItem>& list,
                 std::int64_t& total) {
  if (IsExcludedPath(folder)) return;
  for (const TFolderEntry& e : ListMatching(JoinPath(folder, pattern), faOrdinaryFiles)) {
    // A link is no file of the tree: it may point anywhere outside it.
    if (e.symlink) continue;
    list.push_back({e.path, e.size});
    total += e.size;
  }
  // A second listing with "*", because a subfolder's name need not fit the file pattern: with
  // "*.txt" the folder "notes" would be missed. Hidden folders are refused by the mask and not
  // entered.
  for (const TFolderEntry& e : ListMatching(JoinPath(folder, "*"), faFoldersOnly))
    if (IsFolder(e)) CollectTree(e.path, pattern, list, total);
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view pattern) {
  // "*.*" must also take names without a dot, such as "README".
  if (pattern == "*.*") pattern = "*";
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(static_cast<unsigned char>(name[n]));
    } else if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Backtracking: the latest '*' swallows one more character and the pattern behind it is
      // tried again. For "*ab" on "aab", 'b' fails against the second 'a', so the star takes the
      // first 'a' and "ab" then fits. An earlier star need not be remembered, since it gains
      // nothing by growing.
      p = starP + 1;
      n = starN += CharLength(static_cast<unsigned char>(name[starN]));
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<TFolderEntry> ListMatching(const std::string& mask, int attributeMask) {
  std::vector<TFolderEntry> entries;
  const std::string native = ToNativePath(mask);
  if (native.empty() || native.back() == '/') return entries;
  const std::string pattern = ExtractFileName(native);
  const std::string folderPart = ExtractFileDir(native);
  const std::string folder = folderPart.empty() ? std::string() : ResolvePath(folderPart);
  auto pathOf = [&](const std::string& name) { return folder.empty() ? name : JoinPath(folder, name); };

  // A plain name is looked up directly, and the entry carries the name ResolvePath found. An entry
  // with unreadable attributes is left out here, while the wildcard scan below keeps it.
  if (pattern.find_first_of("*?") == std::string::npos) {
    if (pattern == "." || pattern == "..") return entries;
    const std::string path = ResolvePath(pathOf(pattern));
    if (FileAttributes(path) < 0) return entries;
    TFolderEntry e = MakeEntry(path, ExtractFileName(path));
    if (MeetsMask(e.attributes, attributeMask)) entries.push_back(std::move(e));
    return entries;
  }

  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) {
    // A folder that is not there simply has no matches.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return entries;
    throw fs::filesystem_error("Cannot list", folder, ec);
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw fs::filesystem_error("Cannot list", folder, ec);
    const std::string name = it->path().filename().string();
    if (!MatchesMask(name, pattern)) continue;
    TFolderEntry e = MakeEntry(pathOf(name), name);
    if (MeetsMask(e.attributes, attributeMask)) entries.push_back(std::move(e));
  }
  // The iterator's order is unspecified. Names that CompareText holds equal are settled by their
  // bytes, so the order does not depend on the file system.
  std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
    const int c = CompareText(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return entries;
}

std::int64_t FileSizeByName(const std::string& mask) {
  try {
    // Takes the first match in name order, not a sum. No match, a folder and a failure also give
    // 0, so 0 does not prove an empty file.
    const std::vector<TFolderEntry> entries = ListMatching(mask, faEverything);
    return entries.empty() ? 0 : entries.front().size;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting file size: " + mask, &e);
    return 0;
  }
}

std::string FileSizeDescription(const std::string& path) {
  if (!IsExistingFile(path)) return {};
  const std::int64_t size = FileSizeByName(path);
  if (SameText(ExtractExtension(path), "SUB")) return std::to_string(size / 4) + " elements";
  return SizeToText(static_cast<double>(size));
}

int CountFiles(const std::string& mask, std::vector<std::string>* list) {
  try {
    int count = 0;
    for (const TFolderEntry& e : ListMatching(mask, faOrdinaryFiles)) {
      // A link may point anywhere, outside the folder too: it is no file of the folder.
      if (e.symlink) continue;
      // The throw is caught below: the 65536th file turns the result into 0 with a message, while
      // the list keeps the 65535 paths already added. The list is appended to, not cleared first.
      if (++count > 65535) throw std::overflow_error("more than 65535 files");
      if (list) list->push_back(e.path);
    }
    return count;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error counting files at: " + mask, &e);
    return 0;
  }
}

int CountDirectories(const std::string& mask, std::vector<std::string>* list) {
  try {
    int count = 0;
    for (const TFolderEntry& e : ListMatching(mask, faFoldersOnly)) {
      if (!IsFolder(e)) continue;  // a link to a folder is not walked into
      if (++count > 65535) throw std::overflow_error("more than 65535 folders");
      if (list) list->push_back(e.name);
    }
    return count;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error counting directories", &e);
    return 0;
  }
}

std::string FindFirstMatchingFile(const std::string& mask) {
  try {
    // Links are not filtered out here, so the result can be one that CountFiles would pass over.
    const std::vector<TFolderEntry> entries = ListMatching(mask, faOrdinaryFiles);
    return entries.empty() ? std::string() : entries.front().path;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for file: " + mask, &e);
    return {};
  }
}

std::string FindMatchingFileName(const std::string& mask) {
  try {
    const std::vector<TFolderEntry> entries = ListMatching(mask, faOrdinaryFiles);
    return entries.empty() ? std::string() : entries.front().name;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for a matching file: " + mask, &e);
    return {};
  }
}

std::string FileOrFirstFileIn(const std::string& path) {
  if (IsExistingFile(path)) return path;
  std::vector<std::string> files;
  // A folder stands for its first file in name order; when nothing is found the path comes back
  // unchanged.
  if (CountFiles(AddTrailingBackslash(path) + "*.*", &files) > 0) return files.front();
  return path;
}

std::int64_t DirectoryTreeSize(const std::string& folder) {
  try {
    // Only the root needs resolving, as the paths below it are built from names read from disk.
    // One folder that cannot be opened makes the whole size 0.
    return TreeSize(ResolvePath(folder));
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot size a directory tree") + CRLF + folder, &e);
    return 0;
  }
}

std::int32_t CollectFilesInTree(const std::string& mask, std::vector<TFileItem>& list) {
  try {
    const std::string native = ToNativePath(mask);
    // Summed in 64 bits because the result type ends at 2147483647: the check below must see the
    // true sum, not a wrapped one.
    std::int64_t total = 0;
    CollectTree(ResolvePath(ExtractFileDir(native)), ExtractFileName(native), list, total);
    // The walk goes on to the end, so that the list names every file even when the total cannot be told.
    if (total >= 2147483648LL) throw std::overflow_error("the files hold 2 GB or more");
    return static_cast<std::int32_t>(total);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot collect files in a directory tree") + CRLF + mask, &e);
    return 0;
  }
}

bool IsExcludedPath(const std::string& folder) {
  if (ExclusionList.empty()) return false;
  if (ExclusionList.size() > 255) {
    ShowError(std::string("Cannot determine exclusion for path") + CRLF + folder);
    return false;
  }
  // Both sides get the same separators, a final separator and capitals, so "Photos\Old" equals
  // "photos/old/". Only the folder itself matches; its subfolders are left out because the walks
  // do not enter it.
  const std::string key = UpperCaseAscii(AddTrailingBackslash(ToNativePath(folder)));
  for (const std::string& entry : ExclusionList)
    if (UpperCaseAscii(AddTrailingBackslash(ToNativePath(entry))) == key) return true;
  return false;
}

std::string DescribeFileList(const std::vector<TFileItem>& files, const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < files.size() && i < 255; ++i) {
    // names runs parallel to files; a missing name shows as empty quotes. The text stops after 255
    // files.
    const std::string name = i < names.size() ? names[i] : std::string();
    text += "* Name=\"" + name + "\" (File=" + ExtractFileName(files[i].path) +
            "; Size=" + SizeToText(static_cast<double>(files[i].size)) + ")" + CRLF;
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

int LockFileExclusive(const std::string& path) {
  std::string error;
  const int handle = OpenWithExclusiveLock(ResolvePath(path), error);
  if (handle < 0) ShowError(std::string("File access denied") + CRLF + path);
  return handle;
}

void ReleaseFileLock(int handle) {
  // A failed lock gives -1, so the result of LockFileExclusive can be passed on here without a
  // test.
  if (handle == -1) return;
  std::string error;
  if (!CloseLockedFile(handle, error)) {
    const std::runtime_error e(error);
    ShowErrorWithException("Error unlocking file handle: " + std::to_string(handle), &e);
  }
}

std::string FinalLinkTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::error_code ec;
  // Bounds the walk, so that links pointing at each other end in an empty result.
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) {
      const fs::path real = fs::weakly_canonical(p, ec);
      return ec ? std::string() : real.string();
    }
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return {};
    // A relative target counts from the link's own folder: "/a/b/l" pointing to "../c" becomes
    // "/a/b/../c", then "/a/c" once the folder part is resolved.
    p = to.is_absolute() ? to : p.parent_path() / to;
    // The folders on the way may be links too: only the last part is looked at again.
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return {};
    p = folder / p.filename();
  }
  return {};
}

bool IsCanonicalPathWithin(const std::string& folder, const std::string& path) {
  const std::filesystem::path f(folder), p(path);
  if (f.empty() || p.empty()) return false;
  // Comparing components instead of text keeps "/a/bc" from passing as part of "/a/b".
  const auto [end, rest] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  // A folder written with a final separator has an empty last component, which may be the one that
  // differs: "/a/b/" still holds "/a/b/c".
  return end == f.end() || (std::next(end) == f.end() && end->empty());
}

bool FindLinkLeavingFolder(const std::string& folder, TLinkOut& found, const std::vector<std::string>& skip) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The root is made canonical because FinalLinkTarget returns canonical paths; with a root
  // reached through a link, targets inside it would look outside.
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec || !fs::is_directory(root, ec)) return false;
  std::vector<fs::path> skipped;
  for (const std::string& s : skip) skipped.push_back(root / ToNativePath(s));
  // This iterator does not descend into folder links unless told to. Folders without read
  // permission are passed over.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (std::find(skipped.begin(), skipped.end(), it->path()) != skipped.end()) {
      // Without this call the next increment would still enter the folder. A skipped entry that is
      // itself a link is not checked either.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_symlink(ec)) continue;
    const std::string target = FinalLinkTarget(it->path().string());
    // An empty target, as a loop of links gives, is treated as leaving the folder; the link's own
    // text is then reported as its target.
    if (!target.empty() && IsCanonicalPathWithin(root.string(), target)) continue;
    found.link = it->path().string();
    std::error_code readError;
    found.target = target.empty() ? fs::read_symlink(it->path(), readError).string() : target;
    return true;
  }
  return false;
}
