// Creating folders, copying and moving files and folder trees.
#include "foundation/file_copy.h"
#include "platform/file_calls.h"
#include "platform/name_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxTreePath = 250;

// Raised when a file can be neither renamed nor copied; caught by MoveFileOrCopy itself.
class EFCantMove : public std::runtime_error {
public:
  explicit EFCantMove(const std::string& source) : std::runtime_error("Cannot move file " + source) {}
};

std::string Abbreviated(const std::string& text, int n) {
  std::string result;
  AbbreviateMiddle(text, n, result);
  return result;
}

std::int64_t Kilobytes(std::int64_t bytes) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(bytes) / 1000.0));
}

bool IsFolderEntry(const TFolderEntry& e) { return (e.attributes & faDirectory) != 0 && !e.symlink; }

// Files first and folders second, each in listing order, as the tree walks take them.
void SplitEntries(const std::string& folder, std::vector<TFolderEntry>& files, std::vector<TFolderEntry>& folders) {
  for (TFolderEntry& e : ListMatching(JoinPath(folder, "*"), faEverything)) {
    if (IsFolderEntry(e))
      folders.push_back(std::move(e));
    else
      files.push_back(std::move(e));
  }
}

// A device, pipe or socket: nothing to read as a file.
bool IsSpecialEntry(const TFolderEntry& e) { return (e.attributes & faSysFile) != 0; }

void TooLong(const std::string& destination) { ShowError(std::string("Path too long") + CRLF + destination); }

bool CreateExactDirectory(const std::string& shown, const std::string& resolved, bool ask, bool erase);
bool CopyExactFile(const std::string& src, std::string dst, const std::string& source,
                   const std::string& destination, TProgressBox* box, std::int64_t most = -1, bool flush = true,
                   std::string* failure = nullptr);

// A copy's failure is shown, or handed to a caller that tells it in its own words (failure not null),
// then with the system's reason err when the text lacks it.
void TellCopyFailure(const std::string& text, std::string* failure, bool information = false, int err = 0) {
  if (failure)
    *failure = err == 0 || err == kNotRegularFile ? text : text + CRLF + FileErrorText(err);
  else if (information)
    ShowInformation(text);
  else
    ShowError(text);
}
bool CopyTreeLevel(const std::string& root, const std::string& source, const std::string& destination, bool top,
                   std::int64_t& counter, TProgressBox* box);
bool MoveTreeLevel(const std::string& source, const std::string& destination, bool top, std::int64_t& counter,
                   TProgressBox* box);
bool MoveExactFile(const std::string& src, const std::string& dst, const std::string& source,
                   const std::string& destination);

// One level of a tree copy or move: the destination folder made, the source's files and folders listed.
// Only the top level's names are found case-insensitively; a level below takes exactly the name its source
// has, which may differ from a neighbour's only in case.
bool EnterTreeLevel(const std::string& source, const std::string& destination, bool top, std::string& dst,
                    std::vector<TFolderEntry>& files, std::vector<TFolderEntry>& folders) {
  if (destination.size() > kMaxTreePath) {
    TooLong(destination);
    return false;
  }
  if (top) {
    if (!CreateDirectoryWithPrompts(destination, false, false)) return false;
    dst = ResolvePath(destination);
  } else {
    dst = destination;
    if (!CreateExactDirectory(destination, destination, false, false)) return false;
  }
  SplitEntries(top ? ResolvePath(source) : source, files, folders);
  return true;
}

}  // namespace

std::string LinkedFileInTree(const std::string& link, const std::string& root) {
  std::error_code ec;
  const std::string target = FinalLinkTarget(link);
  if (target.empty() || !fs::is_regular_file(fs::symlink_status(target, ec))) return {};
  const std::string top = fs::weakly_canonical(ResolvePath(root), ec).string();
  return !ec && IsCanonicalPathWithin(top, target) ? target : std::string();
}

// ---- creating ----

bool CreateDirectoryWithPrompts(const std::string& path, bool ask, bool erase) {
  if (path.empty() || path == "\\" || path == "/") return true;
  if (path.size() >= 2 && path.size() <= 3 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
      (path.size() == 2 || path[2] == '\\' || path[2] == '/'))
    return true;
  const std::string shown = RemoveTrailingBackslash(path);
  return CreateExactDirectory(shown, ResolvePath(shown), ask, erase);
}

namespace {

// The folder under exactly the name resolved (shown names it in messages).
bool CreateExactDirectory(const std::string& shown, const std::string& resolved, bool ask, bool erase) {
  if (IsExistingFile(resolved)) {
    if (AskYesNo(std::string("Delete obstructing file:") + CRLF + shown) == mrYes) DeleteOneFile(resolved);
    if (IsExistingFile(resolved)) {
      ShowError(std::string("Cannot create directory") + CRLF + "File already exists:" + CRLF + shown);
      return false;
    }
  }
  std::error_code ec;
  const bool created = fs::create_directory(resolved, ec);
  if (created && !ec) return true;
  if (!ec) {
    // The folder is there already.
    if (ask && AskYesNoCancel(std::string("Directory already exists") + CRLF + "Path=" + shown + CRLF +
                              "Do you want to " + (erase ? "erase" : "reuse") + " it?") != mrYes)
      return false;
    if (erase) {
      DeleteDirectoryTree(resolved, false);
      fs::create_directory(resolved, ec);
    }
    return true;
  }
  if (ec == std::errc::file_exists) {
    // A hidden file or a dangling link stands where the folder should be.
    ShowError(std::string("Cannot create directory") + CRLF + "File already exists:" + CRLF + shown);
    return false;
  }
  int code = 0;
  std::string reason;
  switch (ec.value()) {
    case ENOENT:
    case ENOTDIR: code = 3; reason = "Path not found"; break;
    case EIO:
    case ENXIO:
    case ENODEV: code = 21; reason = "Drive not ready"; break;
    case ENOSPC:
    case EDQUOT: code = 112; reason = "Disk full"; break;
    case EINVAL:
    case EILSEQ: code = 123; reason = "Invalid name"; break;
    case ENAMETOOLONG: code = 206; reason = "Filename too long"; break;
    default: code = (ec.value() == EACCES || ec.value() == EPERM || ec.value() == EROFS) ? 5 : 0; break;
  }
  // Access denied is a failure like any other: the folder is not there to be used.
  if (reason.empty()) ShowDosError(static_cast<std::uint8_t>(code), shown);
  ShowError(std::string("Cannot create directory") + CRLF + "Invalid destination" + CRLF + reason + CRLF +
            "Path: " + shown);
  return false;
}

}  // namespace

bool CreateDirectoryPath(const std::string& path) {
  const std::string native = ToNativePath(path);
  for (size_t i = native.find('/'); i != std::string::npos; i = native.find('/', i + 1))
    if (!CreateDirectoryWithPrompts(native.substr(0, i + 1), false, false)) return false;
  return CreateDirectoryWithPrompts(native, false, false);
}

bool CreateEmptyFile(const std::string& path) {
  try {
    const std::string native = ToNativePath(path);
    const std::string folder = ExtractFileDir(native);
    if (!folder.empty() && !CreateDirectoryPath(folder)) return false;
    const std::string resolved = ResolvePath(native);
    WriteFileData(resolved, {});
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create empty file: " + path, &e);
    return false;
  }
}

// ---- copying one file ----

namespace {

bool CopyFileBytes(const std::string& source, const std::string& destination, TProgressBox* box, std::int64_t most,
                   std::string* failure = nullptr) {
  if (source == destination) {
    TellCopyFailure(std::string("Cannot copy file onto itself") + CRLF + destination, failure, true);
    return false;
  }
  const std::string src = ResolvePath(source);
  std::string dst = ResolvePath(destination);
  std::error_code ec;
  if (!dst.empty() && fs::is_directory(dst, ec)) dst = ResolvePath(JoinPath(dst, ExtractFileName(src)));
  return CopyExactFile(src, dst, source, destination, box, most, true, failure);
}

}  // namespace

bool CopyFileData(const std::string& source, const std::string& destination, TProgressBox* box) {
  return CopyFileBytes(source, destination, box, -1);
}

namespace {

// How CopyThroughTemporary copies.
struct TCopyPlan {
  off_t length = 0;                     // the bytes to copy: the source's, or fewer
  std::size_t block = std::size_t(1) << 20;  // read and written at most this many at a time
  // Called after each block with the bytes reached; false stops the copy there and keeps the part copied
  // as the result (the user's cancel).
  std::function<bool(std::int64_t)> afterBlock;
  const struct timespec* modified = nullptr;  // the copy's modification time (null: the time it was written)
  bool flush = true;  // flushed to the device before the rename (TAtomicFileWriter::Commit)
};

// The one way a file is copied to a name: the first length bytes of the open file in go to a file with no
// name yet beside to (TAtomicFileWriter), put under to when whole (or stopped by afterBlock), so that a
// kill at any moment leaves the old file or nothing under to, and nothing beside it. Only stored blocks are read and written: a hole stays one. Returns true
// when the whole length was copied, false when afterBlock stopped it. Throws std::system_error, nothing of
// the copy being left; created tells whether the temporary file could be made.
bool CopyThroughTemporary(int in, const std::string& to, const TCopyPlan& plan, bool& created) {
  created = false;
  NoteNameChange(to);
  TAtomicFileWriter out(to);
  created = true;
  bool stopped = false;
  off_t reached = 0;
  const auto put = [&](std::string_view block, off_t at) {
    out.WriteAt(block, at);
    reached = at + off_t(block.size());
    stopped = plan.afterBlock && !plan.afterBlock(std::int64_t(reached));
    return !stopped;
  };
  if (!ReadStoredBlocks(in, plan.length, plan.block, put) && !stopped)
    throw std::system_error(errno, FileErrorCategory(), "read failed");
  out.Resize(stopped ? reached : plan.length);
  if (plan.modified) out.SetModified(*plan.modified);
  out.Commit(plan.flush);
  return !stopped;
}

// Closes a descriptor when its scope ends.
struct TCopiedFrom {
  int fd;
  ~TCopiedFrom() {
    if (fd >= 0) ::close(fd);
  }
};

// The bytes of src into exactly dst, at most most of them when most is not negative; source and
// destination are the names the messages show. The copy replaces dst when whole: a kill or a failure
// leaves what was there; a cancel keeps the part copied under dst. flush: see TCopyPlan.
bool CopyExactFile(const std::string& src, std::string dst, const std::string& source,
                   const std::string& destination, TProgressBox* box, std::int64_t most, bool flush,
                   std::string* failure) {
  std::error_code ec;
  // Another name of the same file: there is nothing to copy.
  if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec)) {
    TellCopyFailure(std::string("Cannot copy file onto itself") + CRLF + destination, failure, true);
    return false;
  }
  struct stat st {};
  const TCopiedFrom in{FileOpen(src, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, &st)};
  if (in.fd < 0) {
    const int err = errno;
    TellCopyFailure("Cannot open file for copying: " + source + (err == kNotRegularFile ? ": not a regular file" : ""),
                    failure, false, err);
    return false;
  }
  // A folder, pipe or device standing at the destination is neither opened nor replaced, nor is a link
  // leading nowhere (the copy would take the link's place or make a file where it points).
  const bool dangling = fs::is_symlink(fs::symlink_status(dst, ec)) && !fs::exists(fs::status(dst, ec));
  const int refused = WriteGateRefuses(dst) ? errno : NotRegularFileError(dst);
  if (refused != 0 || dangling) {
    TellCopyFailure("Cannot create " + destination, failure, false, refused);
    return false;
  }
  TCopyPlan plan;
  plan.length = most < 0 ? st.st_size : std::min<off_t>(st.st_size, off_t(most));
  plan.block = std::size_t(CopyBlockSize);
  if (box)
    plan.afterBlock = [&](std::int64_t total) {
      // The last, shorter block is shown too, so that the line ends on the whole size.
      if (total <= CopyBlockSize) return true;
      box->ShowMessage(Abbreviated(dst + " (" + SizeToText(static_cast<double>(total)) + ")", 63));
      return !box->Break();
    };
  // Whole or cancelled, the copy takes the source's date stamp.
  plan.modified = &st.st_mtim;
  plan.flush = flush;
  bool created = false;
  try {
    return CopyThroughTemporary(in.fd, dst, plan, created);
  } catch (const std::system_error& e) {
    if (!created) {
      TellCopyFailure("Cannot create " + destination, failure, false, e.code().value());
      return false;
    }
    TellCopyFailure("Cannot copy " + source + " to " + destination + CRLF + FileErrorText(e.code().value()), failure);
    return false;
  }
}

}  // namespace

bool CopyFileWithProgress(const std::string& source, const std::string& destination, TProgressBox* box) {
  try {
    // An empty source is copied like any other; a missing one is a failure, not an empty file.
    return CopyFileData(source, destination, box);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot copy " + source + " to " + destination, &e);
    return false;
  }
}

bool CopyFileTo(const std::string& source, const std::string& destination) {
  return CopyFileWithProgress(source, destination, nullptr);
}

bool CopyFileToFilespace(const std::string& source, const std::string& destination) {
  std::string failure;
  try {
    if (CopyFileBytes(source, destination, nullptr, -1, &failure)) return true;
  } catch (const std::exception& e) {
    failure = "Cannot copy " + source + " to " + destination + CRLF + e.what();
  }
  // One message, with the copy's reason. After the write gate told of its refusal, the message layer
  // holds this one back as its echo.
  ShowError("Cannot copy to filespace \r\n" + source + (failure.empty() ? "" : CRLF + failure));
  return false;
}

bool CopyFileHead(const std::string& source, const std::string& destination, std::int64_t bytes) {
  try {
    return CopyFileBytes(source, destination, nullptr, std::max<std::int64_t>(bytes, 0));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot copy " + source + " to " + destination, &e);
    return false;
  }
}

// ---- copying a tree ----

bool CopyDirectoryTree(const std::string& source, const std::string& destination, bool eraseFirst) {
  TProgressBox box;
  try {
    if (destination.size() > kMaxTreePath) {
      TooLong(destination);
      return false;
    }
    const std::string src = ResolvePath(source);
    const std::string dst = ResolvePath(destination);
    if (source.empty() || !IsExistingDirectory(src) || IsPathWithin(src, dst, true) ||
        (eraseFirst && IsPathWithin(dst, src, true))) {
      // A missing source, a destination inside it (the copy would never end), or one that holds it
      // and is to be erased first.
      ShowError("Error copying " + source + " to " + destination);
      return false;
    }
    if (eraseFirst) DeleteDirectoryTree(destination, false);
    const std::int64_t total = DirectoryTreeSize(src);
    box.Start("Copying " + SizeToText(static_cast<double>(total)) + " to " + Abbreviated(destination, 45),
              Kilobytes(total));
    std::int64_t counter = 0;
    const bool gateWasOpen = !WriteGateClosed(dst);
    const bool ok = CopyDirectoryContents(src, destination, counter, &box);
    if (!ok && eraseFirst) {
      // The half this copy wrote goes, also when the refusal that stopped it closed the writes.
      std::optional<TWriteGateBypass> takeBack;
      if (gateWasOpen) takeBack.emplace();
      DeleteDirectoryTree(destination, false);
    }
    box.Finish();
    return ok;
  } catch (const std::exception& e) {
    box.Finish();
    ShowErrorWithException("Error copying " + source + " to " + destination, &e);
    return false;
  }
}

bool CopyDirectoryContents(const std::string& source, const std::string& destination, std::int64_t& counter,
                           TProgressBox* box) {
  return CopyTreeLevel(ResolvePath(source), source, destination, true, counter, box);
}

namespace {

bool CopyTreeLevel(const std::string& root, const std::string& source, const std::string& destination, bool top,
                   std::int64_t& counter, TProgressBox* box) {
  try {
    if (IsExcludedPath(source)) return true;
    std::string dst;
    std::vector<TFolderEntry> files, folders;
    if (!EnterTreeLevel(source, destination, top, dst, files, folders)) return false;
    bool ok = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      const std::string target = dst + "/" + it->name;
      if (box) {
        box->LogMessage(Abbreviated(target, 63), false);
        if (box->Break()) return false;
      }
      std::string from = it->path;
      if (it->symlink) {
        // A link is never copied as a link, and a folder it leads to is not walked (it could loop or leave
        // the tree): the file it leads to is taken when that lies in the tree, else the link is left out.
        from = LinkedFileInTree(it->path, root);
        if (from.empty()) {
          if (box) box->LogMessage("Link left out: " + it->path, false);
          continue;
        }
      } else if (IsSpecialEntry(*it)) {
        continue;  // pipes and devices hold no data to copy (reading a pipe would wait forever)
      }
      bool copied;
      try {
        // Its source stays: a flush per file would make a tree of many small files many times slower.
        copied = CopyExactFile(from, target, it->path, target, box, -1, false);
      } catch (const std::exception& e) {
        ShowErrorWithException("Cannot copy " + it->path + " to " + target, &e);
        copied = false;
      }
      if (!copied) {
        if (box && box->Break()) return false;
        // The user who goes on takes the copy without that file: it stands as done.
        if (AskYesNo(std::string("Continue copying the directory?") + CRLF + "From: " + source + CRLF +
                     "To: " + destination) != mrYes)
          return false;
      }
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(target, ec);
      if (!ec) counter += static_cast<std::int64_t>(size);
      if (box) box->SetProgress(Kilobytes(counter));
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      if (!CopyTreeLevel(root, it->path, dst + "/" + it->name, false, counter, box)) return false;
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error copying a directory") + CRLF + source, &e);
    return false;
  }
}

}  // namespace

// ---- moving ----

bool MoveDirectoryTree(const std::string& source, const std::string& destination) {
  TProgressBox box;
  try {
    if (destination.size() > kMaxTreePath) {
      TooLong(destination);
      return false;
    }
    const std::string src = ResolvePath(source);
    const std::string dst = ResolvePath(destination);
    if (source.empty() || !IsExistingDirectory(src) || PathsOverlap(src, dst) || IsPathWithin(src, dst, true)) {
      // Clearing a destination that holds the source, or lies in it, would destroy the source.
      ShowError("Cannot rename " + source + " to " + destination);
      return false;
    }
    // The caller has chosen the destination: whatever stands there goes first, unasked.
    std::error_code ec;
    if (fs::is_directory(dst, ec) && !DeleteDirectoryTree(dst, false)) return false;
    const std::int64_t k = Kilobytes(DirectoryTreeSize(src));
    box.Start("Moving " + std::to_string(k) + " kB to " + Abbreviated(destination, 45), k);
    std::int64_t counter = 0;
    const bool ok = MoveDirectoryContents(src, destination, counter, &box);
    box.Finish();
    fs::remove(src, ec);
    if (ec) {
      const std::runtime_error e(ec.message());
      ShowErrorWithException("Cannot delete directory: " + source, &e);
    }
    return ok;
  } catch (const std::exception& e) {
    box.Finish();
    ShowErrorWithException("Cannot rename " + source + " to " + destination, &e);
    return false;
  }
}

bool MoveDirectoryContents(const std::string& source, const std::string& destination, std::int64_t& counter,
                           TProgressBox* box) {
  return MoveTreeLevel(source, destination, true, counter, box);
}

namespace {

bool MoveTreeLevel(const std::string& source, const std::string& destination, bool top, std::int64_t& counter,
                   TProgressBox* box) {
  try {
    if (IsExcludedPath(source)) return true;
    std::string dst;
    std::vector<TFolderEntry> files, folders;
    if (!EnterTreeLevel(source, destination, top, dst, files, folders)) return false;
    bool ok = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      const std::string target = dst + "/" + it->name;
      if (box) box->LogMessage(target, false);
      // A file that cannot be moved stays behind; the move goes on but is not whole.
      if (!MoveExactFile(it->path, target, it->path, target)) ok = false;
      counter += it->size;
      if (box) box->SetProgress(Kilobytes(counter));
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      if (!MoveTreeLevel(it->path, dst + "/" + it->name, false, counter, box)) return false;
      std::error_code ec;
      fs::remove(it->path, ec);
      if (ec) {
        const std::runtime_error e(ec.message());
        ShowErrorWithException("Cannot delete directory: " + it->path, &e);
        ok = false;
      }
    }
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error moving a directory") + CRLF + source, &e);
    return false;
  }
}

}  // namespace

bool MoveFileOrCopy(const std::string& source, const std::string& destination) {
  return MoveExactFile(ResolvePath(source), ResolvePath(destination), source, destination);
}

namespace {

bool MoveExactFile(const std::string& src, const std::string& dst, const std::string& source,
                   const std::string& destination) {
  try {
    std::error_code ec;
    NoteNameMove(src, dst);
    fs::rename(src, dst, ec);
    if (!ec) return true;
    const fs::file_status st = fs::symlink_status(src, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) throw EFCantMove(source);
    if (FileHasAttributes(src, faReadOnly)) {
      RemoveReadOnlyAttribute(src);
      if (FileHasAttributes(src, faReadOnly)) throw EFCantMove(source);
    }
    if (!CopyExactFile(src, dst, source, destination, nullptr)) return false;
    return DeleteOneFile(src);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot move file") + CRLF + "From: " + source + CRLF + "To: " + destination,
                           &e);
    return false;
  }
}

}  // namespace

// These change names outside the file layer's calls: what waits to be written goes first, as there.
bool RemovePath(const std::string& path, std::error_code& ec) {
  SubmitGatheredWrites();
  if (WriteGateRefuses(path)) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  NoteNameChange(path);
  return fs::remove(path, ec);
}

bool RemovePath(const std::string& path) {
  std::error_code ec;
  const bool removed = RemovePath(path, ec);
  if (ec) throw fs::filesystem_error("cannot remove", path, ec);
  return removed;
}

void RenamePath(const std::string& from, const std::string& to, std::error_code& ec) {
  SubmitGatheredWrites();
  if (WriteGateRefuses(from) || WriteGateRefuses(to)) {
    ec.assign(errno, std::generic_category());
    return;
  }
  NoteNameMove(from, to);
  fs::rename(from, to, ec);
}

void RenamePath(const std::string& from, const std::string& to) {
  std::error_code ec;
  RenamePath(from, to, ec);
  if (ec) throw fs::filesystem_error("cannot rename", from, to, ec);
}

std::uintmax_t RemovePathTree(const std::string& path, std::error_code& ec) {
  ec.clear();
  SubmitGatheredWrites();
  if (WriteGateRefuses(path)) {
    ec.assign(errno, std::generic_category());
    return 0;
  }
  NoteNameChange();
  const std::uintmax_t removed = fs::remove_all(path, ec);
  return removed == static_cast<std::uintmax_t>(-1) ? 0 : removed;
}

bool CreateDirectories(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (WriteGateRefuses(path)) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  return fs::create_directories(path, ec);
}

bool ExchangePaths(const std::string& a, const std::string& b, std::error_code& ec) {
  ec.clear();
  SubmitGatheredWrites();
  if (WriteGateRefuses(a) || WriteGateRefuses(b)) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // Both names now stand for what the other did, with everything below them.
  NoteNameChange();
  if (FileExchangeNames(a, b) == 0) return true;
  ec.assign(errno, std::generic_category());
  return false;
}

bool CopyFileOver(const std::string& from, const std::string& to, std::error_code& ec) {
  return CopyFileWhole(from, to, ec, true);
}

bool CopyFileWhole(const std::string& from, const std::string& to, std::error_code& ec, bool replace) {
  ec.clear();
  SubmitGatheredWrites();
  if (WriteGateRefuses(to)) {
    ec.assign(errno, FileErrorCategory());
    return false;
  }
  if (const fs::file_status there = fs::symlink_status(to, ec);
      fs::exists(there) && !(replace && fs::is_regular_file(there))) {
    // A pipe, device or socket to be replaced is refused by its type, never opened.
    const int err = !replace || fs::is_symlink(there) ? EEXIST : fs::is_directory(there) ? EISDIR : kNotRegularFile;
    ec.assign(err, FileErrorCategory());
    return false;
  }
  // Folders made for the copy go again when it fails: nothing is left of it.
  fs::path made;
  for (fs::path folder = fs::path(to).parent_path(); !folder.empty() && !fs::exists(fs::symlink_status(folder, ec));
       folder = folder.parent_path())
    made = folder;
  const auto undo = [&] {
    std::error_code ignored;
    if (!made.empty()) fs::remove_all(made, ignored);
  };
  if (!made.empty()) {
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (ec) {
      undo();
      return false;
    }
  }
  struct stat st {};
  const TCopiedFrom in{FileOpen(from, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, &st)};
  if (in.fd < 0) {
    ec.assign(errno, FileErrorCategory());
    undo();
    return false;
  }
  try {
    TCopyPlan plan;
    plan.length = st.st_size;
    bool created = false;
    CopyThroughTemporary(in.fd, to, plan, created);
  } catch (const std::system_error& e) {
    ec = e.code();
    undo();
    return false;
  } catch (const std::exception&) {
    ec = std::make_error_code(std::errc::io_error);
    undo();
    return false;
  }
  ec.clear();
  return true;
}

