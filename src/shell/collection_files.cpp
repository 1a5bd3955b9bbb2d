#include "shell/collection_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "collection/database.h"
#include "collection/records.h"
#include "collection/settings.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/system_info_linux.h"
#include "registries/category_tasklist.h"
#include "shell/collection_shell.h"
#include "shell/main_settings.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

std::function<bool(TFileStep, const std::string&)> CollectionFileFault;
std::function<bool(const std::string&, const std::string&)> SameFileSystemProbe;
std::string PendingLayoutName;

namespace {

bool Fails(TFileStep step, const std::string& path) { return CollectionFileFault && CollectionFileFault(step, path); }

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}
bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The header of a base path as it lies on disk (any case of ".kno"); base + ".Kno" when absent.
std::string HeaderOf(const std::string& base) {
  const std::string found = ResolveCaseInsensitive(base + ".kno");
  return Exists(found) ? found : base + ".Kno";
}

std::string ExistingAncestor(std::string path) {
  path = ExcludeTrailingSeparator(path);
  while (!path.empty() && !Exists(path)) {
    const std::string up = ExtractFileDir(path);
    if (up == path) break;
    path = up;
  }
  return path.empty() ? std::string(".") : path;
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  if (SameFileSystemProbe) return SameFileSystemProbe(a, b);
  struct stat sa {}, sb {};
  if (::stat(ExistingAncestor(a).c_str(), &sa) != 0 || ::stat(ExistingAncestor(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev;
}

bool Rename(const std::string& from, const std::string& to, TFileStep step) {
  std::error_code ec;
  if (!Fails(step, from)) {
    RenamePath(from, to, ec);
    if (!ec) return true;
  } else {
    ec = std::make_error_code(std::errc::permission_denied);
  }
  const std::runtime_error e(ec.message());
  ShowErrorWithException("Cannot rename " + from + CRLF + "To: " + to, &e);
  return false;
}

// The size of every file that a tree copy takes (the exclusion list applies).
void ListTree(const std::string& root, const std::string& rel, std::map<std::string, std::int64_t>& files) {
  const std::string folder = rel.empty() ? root : root + "/" + rel;
  if (IsExcludedPath(folder)) return;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    const std::string r = rel.empty() ? name : rel + "/" + name;
    if (e.is_symlink(ec)) {
      // The tree copy takes a link as the file it leads to inside the collection, or leaves it out.
      const std::string linked = LinkedFileInTree(e.path().string(), root);
      if (!linked.empty()) files[r] = std::int64_t(fs::file_size(linked, ec));
    } else if (e.is_directory(ec)) {
      ListTree(root, r, files);
    } else if (e.is_regular_file(ec)) {
      files[r] = std::int64_t(e.file_size(ec));
    }
  }
  if (ec) throw fs::filesystem_error("Cannot list", folder, ec);
}

bool SameBytes(const std::string& a, const std::string& b) {
  TInputFile fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
  return fa.eof() && fb.eof();
}

// Every file of the source is at the target with its size; with contents, byte for byte too.
bool VerifyCopy(const std::string& source, const std::string& target, bool contents) {
  try {
    if (Fails(TFileStep::Verify, target)) throw std::runtime_error("The copy differs from its source");
    std::map<std::string, std::int64_t> files;
    ListTree(source, "", files);
    // Names are compared exactly: a folder may hold names that differ only in case.
    std::string missing;
    int count = 0;
    for (const auto& [rel, size] : files) {
      const std::string copy = target + "/" + rel;
      std::error_code ec;
      if (fs::file_size(copy, ec) != std::uintmax_t(size) || ec ||
          (contents && !SameBytes(source + "/" + rel, copy))) {
        if (++count <= 10) missing += CRLF + copy;
      }
    }
    if (count > 10) missing += CRLF + "... (" + std::to_string(count) + " files)";
    if (count > 0) throw std::runtime_error("Missing or different:" + missing);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("The copy of the collection is not complete" + CRLF + target, &e);
    return false;
  }
}

std::int64_t HeaderAndTreeSize(const std::string& base) {
  std::error_code ec;
  const auto header = fs::file_size(HeaderOf(base), ec);
  return (ec ? 0 : std::int64_t(header)) + DirectoryTreeSize(ResolveCaseInsensitive(base));
}

// An existing target set out of the way, put back or dropped when the copy is done.
struct TAside {
  std::string folder, header, folderAside, headerAside;
  bool Restore() {
    bool ok = true;
    std::error_code ec;
    if (!headerAside.empty()) {
      RenamePath(headerAside, header, ec);
      ok = ok && !ec;
    }
    if (!folderAside.empty()) {
      RenamePath(folderAside, folder, ec);
      ok = ok && !ec;
    }
    if (!ok) ShowError("The earlier collection at the target is kept as" + CRLF + folderAside + CRLF + headerAside);
    return ok;
  }
  void Drop() {
    if (!folderAside.empty()) DeleteDirectoryTree(folderAside, false);
    if (!headerAside.empty()) DeleteOneFile(headerAside);
  }
};

std::string AsideName(const std::string& path) {
  for (int i = 1;; ++i) {
    const std::string name = path + ".replaced-" + std::to_string(i);
    if (!Exists(name)) return name;
  }
}

// Releases a file lock when it goes out of scope.
struct TLock {
  int handle = -1;
  ~TLock() { ReleaseFileLock(handle); }
};

bool Lock(TLock& lock, const std::string& header) {
  if (Fails(TFileStep::Lock, header)) {
    ShowError("File access denied" + CRLF + header);
    return false;
  }
  lock.handle = LockFileExclusive(header);
  return lock.handle != -1;
}

// The ending of the names a copy is built under before it takes the target's: the folder's and the
// header's.
const std::string kIncompleteCopy = ".incomplete-copy";

// The file a copy's folder carries from before it takes the target's name until its header has taken
// its own: such a folder without its header is a copy a kill cut short.
std::string IncompleteMark(const std::string& folder) { return JoinPath(folder, kIncompleteCopy); }

// What copies into folder that were killed half-way left there goes (a folder is told); a whole copy
// loses the mark it kept.
void RemoveIncompleteCopies(const std::string& folder) {
  std::error_code ec;
  if (!IsDir(folder)) return;
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string path = e.path().string();
    const std::string name = e.path().filename().string();
    if (name.size() > kIncompleteCopy.size() &&
        name.compare(name.size() - kIncompleteCopy.size(), kIncompleteCopy.size(), kIncompleteCopy) == 0) {
      found.push_back(path);
    } else if (IsDir(path) && Exists(IncompleteMark(path))) {
      if (Exists(HeaderOf(path)))
        DeleteOneFile(IncompleteMark(path));
      else
        found.push_back(path);
    }
  }
  for (const std::string& path : found) {
    if (!IsDir(path)) {
      DeleteOneFile(path);
    } else if (DeleteDirectoryTree(path, false)) {
      ShowInformation("The incomplete copy was deleted:" + CRLF + path);
    } else {
      ShowError("The incomplete copy could not be deleted:" + CRLF + path);
    }
  }
}

// The path leaves the pick list (put on top, then the top dropped).
void DropPickListEntry(TIniFile& ini, const std::string& path, bool readOnly) {
  AddToPickList(ini, path, readOnly);
  RemoveFirstFromPickList(ini, readOnly);
}

// A move in progress, kept in the main settings file from before its first rename or deletion until
// after its last, so that the start after a kill can finish it (Kind 1: the folder and the header
// renamed; 0: copied, then the source deleted).
constexpr const char* kMoveSection = "Collection Move";

struct TMoveRecord {
  std::string from, to;                  // the base paths the pick list names
  std::string fromFolder, toFolder, fromHeader, toHeader, folderAside, headerAside;
  bool rename = false;
};

void WriteMoveRecord(TIniFile& ini, const TMoveRecord& m, bool readOnly) {
  ini.BeginUpdate();
  try {
    ini.EraseSection(kMoveSection);
    ini.WriteString(kMoveSection, "From", m.from);
    ini.WriteString(kMoveSection, "To", m.to);
    ini.WriteString(kMoveSection, "From folder", m.fromFolder);
    ini.WriteString(kMoveSection, "To folder", m.toFolder);
    ini.WriteString(kMoveSection, "From header", m.fromHeader);
    ini.WriteString(kMoveSection, "To header", m.toHeader);
    ini.WriteString(kMoveSection, "Folder aside", m.folderAside);
    ini.WriteString(kMoveSection, "Header aside", m.headerAside);
    ini.WriteInteger(kMoveSection, "Kind", m.rename ? 1 : 0);
    // Renames are finished forwards whenever they are cut short: the list names the target at once.
    if (m.rename) {
      DropPickListEntry(ini, m.from, readOnly);
      AddToPickList(ini, m.to, readOnly);
    }
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

bool ReadMoveRecord(const TIniFile& ini, TMoveRecord& m) {
  m.from = ini.ReadString(kMoveSection, "From", "");
  m.to = ini.ReadString(kMoveSection, "To", "");
  m.fromFolder = ini.ReadString(kMoveSection, "From folder", "");
  m.toFolder = ini.ReadString(kMoveSection, "To folder", "");
  m.fromHeader = ini.ReadString(kMoveSection, "From header", "");
  m.toHeader = ini.ReadString(kMoveSection, "To header", "");
  m.folderAside = ini.ReadString(kMoveSection, "Folder aside", "");
  m.headerAside = ini.ReadString(kMoveSection, "Header aside", "");
  m.rename = ini.ReadInteger(kMoveSection, "Kind", 0) == 1;
  return !m.from.empty() && !m.to.empty() && !m.fromFolder.empty() && !m.toFolder.empty() &&
         !m.fromHeader.empty() && !m.toHeader.empty();
}

// The record goes and the pick list names where the collection is, in one write.
void EndMoveRecord(TIniFile& ini, const TMoveRecord& m, bool done, bool readOnly) {
  try {
    ini.BeginUpdate();
    ini.EraseSection(kMoveSection);
    DropPickListEntry(ini, done ? m.from : m.to, readOnly);
    AddToPickList(ini, done ? m.to : m.from, readOnly);
    ini.EndUpdate();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding to file pick-list" + CRLF + "Filename=" + (done ? m.to : m.from), &e);
  }
}

// A transfer in progress, kept in the main settings file from before its target opens until the import
// into it has run: a start after a kill in between opens the source, not the unfinished target.
constexpr const char* kTransferSection = "Collection Transfer";

}  // namespace

void FinishCollectionMove(TIniFile& ini, bool readOnly) {
  TMoveRecord m;
  try {
    if (!ini.SectionExists(kMoveSection)) return;
    if (readOnly) return;
    if (!ReadMoveRecord(ini, m)) {
      ini.EraseSection(kMoveSection);
      ini.UpdateFile();
      return;
    }
    bool done;
    if (m.rename) {
      // The renames go forwards: what still lies under the old name takes the new one.
      const auto finish = [](const std::string& from, const std::string& to) {
        std::error_code ec;
        if (Exists(from) && !Exists(to)) RenamePath(from, to, ec);
        return !ec;
      };
      done = finish(m.fromFolder, m.toFolder) && finish(m.fromHeader, m.toHeader) && IsDir(m.toFolder) &&
             Exists(m.toHeader);
    } else {
      // A copy whose header is in place was checked whole: the source goes. Without it the source stays.
      done = Exists(m.toHeader);
      if (done) {
        if (Exists(m.fromHeader)) DeleteOneFile(m.fromHeader);
        if (IsDir(m.fromFolder)) DeleteDirectoryTree(m.fromFolder, false);
      } else if (IsDir(m.toFolder)) {
        DeleteDirectoryTree(m.toFolder, false);
      }
      if (done && Exists(IncompleteMark(m.toFolder))) DeleteOneFile(IncompleteMark(m.toFolder));
      // The copy's unfinished parts under their own names go too.
      if (IsDir(m.toFolder + kIncompleteCopy)) DeleteDirectoryTree(m.toFolder + kIncompleteCopy, false);
      if (Exists(m.toHeader + kIncompleteCopy)) DeleteOneFile(m.toHeader + kIncompleteCopy);
    }
    TAside aside{m.toFolder, m.toHeader, m.folderAside, m.headerAside};
    if (!Exists(aside.folderAside)) aside.folderAside.clear();
    if (!Exists(aside.headerAside)) aside.headerAside.clear();
    if (done)
      aside.Drop();
    else
      aside.Restore();
    EndMoveRecord(ini, m, done, readOnly);
    if (!done && m.rename)
      ShowError("The collection could not be moved to " + m.to + CRLF + "Its files stay at" + CRLF + m.fromFolder);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot move collection" + CRLF + m.from, &e);
  }
}

void FinishCollectionTransfer(TIniFile& ini, bool readOnly) {
  std::string source, target;
  try {
    if (readOnly || !ini.SectionExists(kTransferSection)) return;
    source = ini.ReadString(kTransferSection, "Source", "");
    target = ini.ReadString(kTransferSection, "Target", "");
    const bool existed = ini.ReadBool(kTransferSection, "Existed", false);
    ini.BeginUpdate();
    try {
      ini.EraseSection(kTransferSection);
      if (!target.empty()) {
        // The target is left as the kill left it, but it is not the collection the start opens. One
        // made for the transfer is listed only once a transfer into it has finished; one that was
        // there before keeps a place below the source.
        if (SameText(ini.ReadString("Termination", "Collection", ""), target))
          ini.DeleteKey("Termination", "Collection");
        if (existed)
          AddToPickList(ini, target, readOnly);
        else
          DropPickListEntry(ini, target, readOnly);
      }
      if (!source.empty()) AddToPickList(ini, source, readOnly);
    } catch (...) {
      ini.EndUpdate();
      throw;
    }
    ini.EndUpdate();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding to file pick-list" + CRLF + "Filename=" + source, &e);
    return;
  }
  if (!target.empty())
    ShowError("The transfer of elements did not finish" + CRLF + "Source collection: " + source + CRLF +
              "Destination: " + target + CRLF + "The destination may hold only some of the elements");
}

std::string BackupName(const std::string& collection, double now) {
  return "(((Backup of " + collection + " created on " + FormatDateTime("yyyy-mm-dd hh-nn-ss", now) + ")))";
}

TCollectionFiles::TCollectionFiles(TDatabase& db, TCollectionShell& shell, TIniFile& mainIni, bool iniReadOnly,
                                   ICollectionFilesUi& ui)
    : db_(db), shell_(shell), ini_(mainIni), readOnly_(iniReadOnly), ui_(ui) {}

void TCollectionFiles::Reopen(const std::string& path) {
  SkipNextPasswordPrompt.Set(path);
  std::string p = path;
  shell_.OpenCollection(p, true);
  SkipNextPasswordPrompt.Clear();
}

// ---- new and delete ----

std::string TCollectionFiles::AskNewCollectionPath(const std::string& defaultName, bool allowCurrent,
                                                  const std::string& replacing) {
  try {
    const std::string folder = db_.IsOpen ? ExtractFilePath(db_.BasePath) : std::string();
    std::string path = ui_.ChooseCollectionFile(JoinPath(folder, defaultName + ".kno"), true);
    if (path.empty()) return {};
    if (!SameText(ExtractFileExt(path), ".kno")) path += ".kno";
    if (!allowCurrent && db_.IsOpen && SameText(path, db_.BasePath + ".kno")) {
      ShowInformation("Cannot use current collection" + CRLF + path);
      return {};
    }
    const std::string header = ResolveCaseInsensitive(path);
    std::error_code ec;
    // The collection chosen in place of itself replaces nothing.
    if (Exists(header) && !(!replacing.empty() && fs::equivalent(header, replacing, ec))) {
      if (!ConfirmReplaceFile(header, replacing, "collection")) return {};
      if (AskYesNoCancelDefaultNo("Sure?") != mrYes) return {};
    }
    return path;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error determining new collection path", &e);
    return {};
  }
}

bool TCollectionFiles::AskDeleteCollection(const std::string& path) {
  const std::string header = ResolveCaseInsensitive(path);
  const std::string base = ChangeFileExt(path, "");
  const std::string folder = ResolveCaseInsensitive(base);
  if (Exists(header) && AskYesNoCancelDefaultNo("Delete collection?" + CRLF + path) != mrYes) return false;
  if (IsDir(folder) && AskYesNoCancelDefaultNo("Are you sure you want to delete this folder:" + CRLF + folder + CRLF +
                                               CRLF + "All contents of the folder will be lost!") != mrYes)
    return false;
  return true;
}

bool TCollectionFiles::DeleteCollectionFiles(const std::string& path) {
  const std::string base = ChangeFileExt(path, "");
  if (db_.IsOpen && SameText(db_.BasePath, base)) shell_.CloseCollection();
  bool ok = true;
  const std::string folder = ResolveCaseInsensitive(base);
  if (IsDir(folder)) ok = DeleteDirectoryTree(folder, false);
  const std::string header = ResolveCaseInsensitive(path);
  if (Exists(header)) ok = DeleteOneFile(header) && ok;
  return ok;
}

bool TCollectionFiles::ConfirmDeleteCollection(const std::string& path) {
  if (!AskDeleteCollection(path)) return false;
  DeleteCollectionFiles(path);
  return true;
}

void TCollectionFiles::DeleteCollection(const std::string& path) {
  if (!ConfirmDeleteCollection(path)) return;
  if (!db_.IsOpen) {
    RemoveFirstFromPickList(ini_, readOnly_);
    shell_.OpenLastCollection();
  }
}

void ICollectionFilesUi::SetElementTitle(TDatabase& db, std::int32_t element, const std::string& title) {
  db.SetElementTitle(element, title);
}

void TCollectionFiles::NewCollection() {
  ui_.SaveLastUsedLayout();
  const std::string path = AskNewCollectionPath("Noname", true, {});
  if (path.empty()) return;
  PendingLayoutName = ui_.DefaultLayoutName();
  shell_.CloseCollection();
  if (!AskDeleteCollection(path)) {
    PendingLayoutName.clear();
    return;
  }
  if (!DeleteCollectionFiles(path)) {
    ShowError("Cannot create new collection: " + path);
    shell_.OpenLastCollection();
    return;
  }
  CreateAndOpenCollection(path);
}

bool TCollectionFiles::CreateAndOpenCollection(const std::string& path) {
  try {
    if (db_.CreateCollectionFiles(path)) {
      ui_.ElementWindowNormal();
      std::string p = path;
      shell_.OpenCollection(p, false);
      if (db_.IsOpen) ui_.SetElementTitle(db_, 1, db_.CollectionName);
      // The new collection starts in the layout of the collection the command was given in.
      if (db_.IsOpen && !PendingLayoutName.empty()) ui_.SetDefaultLayout(PendingLayoutName);
      PendingLayoutName.clear();
      return db_.IsOpen;
    }
    shell_.OpenLastCollection();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create new collection: " + path, &e);
  }
  return false;
}

// ---- copy, move, rename, backup ----

bool TCollectionFiles::CopyCollectionFiles(const std::string& source, const std::string& target, bool move,
                                           bool eraseTarget) {
  const std::string srcFolder = ResolveCaseInsensitive(source);
  const std::string srcHeader = HeaderOf(source);
  const std::string tgtFolder = ResolveCaseInsensitive(target);
  const std::string tgtHeader = ResolveCaseInsensitive(target + ExtractFileExt(srcHeader));
  try {
    if (SameText(ExcludeTrailingSeparator(srcFolder), ExcludeTrailingSeparator(tgtFolder))) {
      ShowError("Cannot copy collection onto itself" + CRLF + target);
      return false;
    }
    const bool rename = move && SameFileSystem(srcFolder, tgtFolder);
    THourglassScope hourglass;
    // A rename takes no room; a copy needs the collection's size and a margin of 0.3 of it.
    if (!rename) {
      std::int64_t size = 0;
      {
        TProgressBox box;
        box.Start("Copying " + source, 100);
        box.ShowMessage("Adding file sizes");
        size = HeaderAndTreeSize(source);
        box.Finish();
      }
      if (!EnoughDiskSpace(tgtFolder, size + (size * 3 + 9) / 10)) return false;
    }
    TLock sourceLock, targetLock;
    if (!Lock(sourceLock, srcHeader)) return false;
    // A target open in another window of the program is never replaced.
    if (Exists(tgtHeader) && !Lock(targetLock, tgtHeader)) return false;
    if (Fails(TFileStep::CreateFolder, tgtFolder) || !CreateDirectoryPath(ExtractFileDir(tgtFolder))) {
      ShowError("Cannot copy collection" + CRLF + target);
      return false;
    }
    TAside aside{tgtFolder, tgtHeader, {}, {}};
    if (Exists(tgtHeader)) {
      aside.headerAside = AsideName(tgtHeader);
      if (!Rename(tgtHeader, aside.headerAside, TFileStep::SetAside)) return false;
    }
    if ((eraseTarget || rename) && Exists(tgtFolder)) {
      aside.folderAside = AsideName(tgtFolder);
      if (!Rename(tgtFolder, aside.folderAside, TFileStep::SetAside)) {
        aside.folderAside.clear();
        aside.Restore();
        return false;
      }
    }
    ReleaseFileLock(targetLock.handle);
    targetLock.handle = -1;

    // A move is recorded before its first step, so that the start after a kill finishes it.
    const TMoveRecord record{source, target, srcFolder, tgtFolder, srcHeader, tgtHeader,
                             aside.folderAside, aside.headerAside, rename};
    const bool recorded = move && !readOnly_;
    if (recorded) {
      try {
        WriteMoveRecord(ini_, record, readOnly_);
      } catch (const std::exception& e) {
        ShowErrorWithException("Cannot move collection" + CRLF + source, &e);
        // The record must not reach the file with a later write: that start would move the collection.
        EndMoveRecord(ini_, record, false, readOnly_);
        aside.Restore();
        return false;
      }
    }
    const auto endMove = [&](bool done) {
      if (recorded) EndMoveRecord(ini_, record, done, readOnly_);
    };

    if (rename) {
      // One file system: the folder, then the header; a failure puts the folder back.
      if (!Rename(srcFolder, tgtFolder, TFileStep::RenameFolder)) {
        aside.Restore();
        endMove(false);
        return false;
      }
      if (!Rename(srcHeader, tgtHeader, TFileStep::RenameHeader)) {
        std::error_code ec;
        RenamePath(tgtFolder, srcFolder, ec);
        if (ec) ShowError("The collection's folder stays at" + CRLF + tgtFolder);
        aside.Restore();
        endMove(false);
        return false;
      }
      aside.Drop();
      endMove(true);
      return true;
    }

    // A copy: the tree is built under a name of its own beside the target and checked, the header copied
    // beside it; only then do both take their names, the folder first, marked until the header follows.
    // A kill on the way leaves no collection under the target's name; the next copy into that folder
    // removes what it left.
    const bool freshFolder = !Exists(tgtFolder);
    const std::string building = freshFolder ? tgtFolder + kIncompleteCopy : tgtFolder;
    const std::string partial = tgtHeader + kIncompleteCopy;
    bool placed = false;
    const auto undo = [&] {
      // The half-made copy goes, and the user is told so.
      const std::string made = placed ? tgtFolder : building;
      if (freshFolder && Exists(made)) {
        if (DeleteDirectoryTree(made, false))
          ShowInformation("The incomplete copy was deleted:" + CRLF + made);
        else
          ShowError("The incomplete copy could not be deleted:" + CRLF + made);
      }
      std::error_code ec;
      RemovePath(partial, ec);
      aside.Restore();
      endMove(false);
      return false;
    };
    RemoveIncompleteCopies(ExtractFileDir(tgtFolder));
    if (Fails(TFileStep::CopyTree, tgtFolder)) {
      ShowError("Error copying " + source + " to " + target);
      return undo();
    }
    if (!CopyDirectoryTree(srcFolder, building, false)) return undo();
    if (!VerifyCopy(srcFolder, building, move)) return undo();
    if (Fails(TFileStep::CopyHeader, tgtHeader) || !CopyFileTo(srcHeader, partial) || !SameBytes(srcHeader, partial)) {
      ShowError("Error copying " + source);
      return undo();
    }
    if (freshFolder) {
      try {
        WriteFileData(IncompleteMark(building), "");
      } catch (const std::exception& e) {
        ShowErrorWithException("Error copying " + source, &e);
        return undo();
      }
      if (!Rename(building, tgtFolder, TFileStep::PlaceFolder)) return undo();
      placed = true;
    }
    if (!Rename(partial, tgtHeader, TFileStep::CopyHeader)) return undo();
    if (freshFolder) DeleteOneFile(IncompleteMark(tgtFolder));
    aside.Drop();
    if (move) {
      // The copy is complete and checked: only now does the source go, its header first.
      ReleaseFileLock(sourceLock.handle);
      sourceLock.handle = -1;
      bool gone = !Fails(TFileStep::DeleteSource, srcHeader) && DeleteOneFile(srcHeader);
      gone = gone && DeleteDirectoryTree(srcFolder, false);
      if (!gone)
        ShowInformation("The collection was moved to " + target + CRLF +
                        "Some files of the original could not be removed:" + CRLF + source);
      endMove(true);
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot copy collection" + CRLF + source, &e);
    return false;
  }
}

bool TCollectionFiles::MoveCollectionFiles(const std::string& source, const std::string& target) {
  return CopyCollectionFiles(source, target, true, true);
}

bool TCollectionFiles::CopyCollection(bool semi, bool move) {
  if (!db_.IsOpen) return false;
  const std::string target = AskNewCollectionPath(db_.CollectionName + " (copy)", false, HeaderOf(db_.BasePath));
  if (target.empty()) {
    ui_.DefaultFocus();
    return false;
  }
  const std::string targetBase = ChangeFileExt(target, "");
  if (targetBase.empty()) return false;
  const std::string source = db_.BasePath;
  if (semi) {
    const std::string elements = ResolveCaseInsensitive(JoinPath(targetBase, "\\elements"));
    if (IsDir(elements) &&
        AskYesNo("Do you want to retain original ELEMENTS after Semi-Copy?" + CRLF + "   " + elements) == mrNo)
      DeleteDirectoryTree(elements, false);
  }
  std::string secondary = db_.SecondaryPath == db_.BasePath ? std::string() : db_.SecondaryPath;
  if (semi && !secondary.empty()) {
    const int answer = AskYesNoCancel("Do you want to retain secondary storage at" + CRLF + secondary);
    if (answer == mrCancel) return false;
    if (answer == mrNo) secondary.clear();
  }
  if (semi)
    for (const char* sub : {"\\elements", "\\subsets", "\\reports", "\\temp", "\\files", "\\subsets", "\\recover"})
      ExclusionList.push_back(JoinPath(source, sub));
  shell_.CloseCollection();
  const bool ok = CopyCollectionFiles(source, targetBase, move, !semi);
  ExclusionList.clear();
  if (ok && !secondary.empty()) {
    try {
      TIniFile settings(ResolveCaseInsensitive(JoinPath(targetBase, "\\collection.ini")));
      settings.WriteString("Storage", "Secondary", secondary);
      settings.UpdateFile();
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot write the secondary storage of the copy", &e);
    }
  }
  Reopen(ok && move ? targetBase + ExtractFileExt(HeaderOf(targetBase)) : HeaderOf(source));
  // A move has put the new name in place of the old one on the pick list itself.
  if (ok && !move) AddToPickList(ini_, targetBase, readOnly_);
  ui_.UpdatePickListMenu();
  return ok;
}

bool TCollectionFiles::RenameCollection() {
  if (!db_.IsOpen) return false;
  const std::string path = AskNewCollectionPath(db_.CollectionName, true, HeaderOf(db_.BasePath));
  if (path.empty()) return false;
  const std::string base = db_.BasePath;
  const std::string renamed = ChangeFileExt(path, "");
  if (!SameFileSystem(ExtractFileDir(base), ExtractFileDir(renamed))) {
    ShowError("Cannot rename between drives");
    return false;
  }
  if (SameText(path, base + ".kno")) {
    ShowInformation("No change");
    return false;
  }
  if (AskYesNoCancelDefaultNo("Do you want to rename your collection?" + CRLF + "Old name: " + base + CRLF +
                              "New name: " + renamed + CRLF + CRLF +
                              "Warning! Never use rename on precious data or unreliable media!") != mrYes ||
      AskYesNoCancelDefaultNo("Are you sure?" + CRLF + CRLF + "Aborted rename may damage your collection!") != mrYes)
    return false;
  shell_.CloseCollection();
  if (!MoveCollectionFiles(base, renamed)) {
    // Nothing was moved for good: the collection opens again under its old name.
    Reopen(HeaderOf(base));
    return false;
  }
  Reopen(HeaderOf(renamed));
  ui_.UpdatePickListMenu();
  return true;
}

bool TCollectionFiles::QuickBackup() {
  if (!db_.IsOpen) return false;
  const std::string base = db_.BasePath;
  std::string folder = !db_.BackupPath.empty() && IsDir(db_.BackupPath)
                           ? db_.BackupPath
                           : JoinPath(ExtractFileDir(base), "backup");
  const std::string name = BackupName(db_.CollectionName, Now());
  ui_.DisplayMode();
  const std::string last = db_.Settings ? db_.Settings->ReadString("Path", "Last backup", "None") : "None";
  for (;;) {
    std::string chosen;
    ChooseOption("Do you want to back up this collection?" + CRLF + "The collection: " + base + CRLF + CRLF +
                     "Back-up location: " + folder + CRLF + "Back-up name: " + name + CRLF + "Last back-up: " + last,
                 {"B", "C", "D"}, chosen,
                 {"&Back up at the above location", "&Change the back-up location", "&Quit"});
    if (chosen == "B") break;
    if (chosen != "C") return false;
    const std::string other = ui_.ChooseFolder(folder);
    if (other.empty()) return false;
    folder = other;
  }
  folder = ExcludeTrailingSeparator(folder);
  db_.BackupPath = folder;
  const std::string target = JoinPath(folder, name);
  // A quick backup takes the collection itself; working folders and saved files stay behind.
  for (const char* sub : {"\\subset", "\\html", "\\temp", "\\files", "\\subsets", "\\recover"})
    ExclusionList.push_back(JoinPath(base, sub));
  shell_.CloseCollection();
  const bool ok = CopyCollectionFiles(base, target, false, false);
  ExclusionList.clear();
  Reopen(HeaderOf(base));
  if (ok) {
    AddToPickList(ini_, target, readOnly_);
    ui_.UpdatePickListMenu();
    if (db_.IsOpen && db_.Settings) db_.Settings->WriteString("Path", "Last backup", target);
  }
  return ok;
}

// ---- element transfer ----

void TCollectionFiles::TransferElements(int scope, std::int32_t root, const std::string& browserSubset) {
  if (!db_.IsOpen) return;
  try {
    std::string subset;
    if (scope == 1) {
      subset = ui_.ChooseSubsetFile(db_.SubsetsFolder());
      if (subset.empty()) return;
    }
    std::string target = ui_.ChooseCollectionFile(ExtractFilePath(db_.BasePath), true);
    if (target.empty()) return;
    if (!SameText(ExtractFileExt(target), ".kno")) target += ".kno";
    if (SameText(target, db_.BasePath + ".kno")) {
      ShowError("Transfer source is the same as the destination" + CRLF + target);
      return;
    }
    std::string scopeText;
    if (scope == 0 && root == 1)
      scopeText = "Entire collection";
    else if (scope == 0) {
      std::string title;
      db_.GetDisplayTitle(root, title);
      scopeText = "Branch: " + title;
    } else if (scope == 1)
      scopeText = "Subset: " + subset;
    else
      scopeText = "Current browser";
    const std::string base = db_.BasePath;
    const bool existed = Exists(ResolveCaseInsensitive(target));
    // Every question is answered before anything is made: a No anywhere leaves nothing under the chosen
    // name.
    bool create = false;
    if (!IsDir(target)) {
      std::string guessed = target;
      if (!db_.AgreeToCreate(guessed, true, create)) return;
    }
    if (AskYesNo("Do you want to transfer elements?" + CRLF + "Source collection: " + base + CRLF +
                 "Scope: " + scopeText + CRLF + "Destination: " + target) != mrYes)
      return;
    if (!ChooseFilespaceImportMode()) return;
    const std::string temp = JoinPath(base, "\\temp");
    if (!CreateDirectoryWithPrompts(temp, false, false)) return;
    TransferFile = JoinPath(temp, "\\transfer.txt");
    TElementExportOptions& options = ElementExportOptions();
    const TElementExportOptions kept = options;
    options = {2, true, true, true};
    bool ok;
    if (scope == 0)
      ok = ExportBranchAsText(root, TransferFile);
    else
      ok = ExportSubsetAsText(scope == 1 ? subset : browserSubset, TransferFile);
    options = kept;
    if (!ok) return;
    const std::string targetBase = ChangeFileExt(target, "");
    if (!readOnly_) {
      // Written before the target is made: a kill from here on is told at the next start, one before
      // leaves nothing under the chosen name. Without the record a kill goes untold; the transfer itself
      // still runs.
      ini_.BeginUpdate();
      ini_.EraseSection(kTransferSection);
      ini_.WriteString(kTransferSection, "Source", base);
      ini_.WriteString(kTransferSection, "Target", targetBase);
      ini_.WriteBool(kTransferSection, "Existed", existed);
      try {
        ini_.EndUpdate();
      } catch (const std::exception&) {
      }
    }
    if (create && !PrepareTransferTarget(target)) {
      EndTransfer();
      return;
    }
    if (!db_.IsOpen || !SameText(db_.BasePath, base)) {
      EndTransfer();
      return;
    }
    std::string p = target;
    shell_.OpenCollection(p, false);
    if (db_.IsOpen && !SameText(db_.BasePath, base)) {
      ui_.PostTransfer();
      return;
    }
    EndTransfer();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot transfer elements", &e);
  }
}

bool TCollectionFiles::PrepareTransferTarget(const std::string& path) {
  PendingLayoutName = ui_.DefaultLayoutName();
  const std::string source = db_.KnoFileName();
  shell_.CloseCollection();
  std::string p = path;
  bool created = false;
  // The user agreed before the export: nothing is asked again.
  const bool ok = db_.CreateAbsent(p, false, created);
  // The new target takes the source's default layout: its settings are written now, since it is first
  // opened after the source has come back.
  if (ok && created && !PendingLayoutName.empty()) {
    TIniFile settings(JoinPath(ChangeFileExt(p, ""), "\\collection.ini"));
    settings.WriteString("Layouts", "Default", PendingLayoutName);
  }
  PendingLayoutName.clear();
  // The source opens again whatever happened to the target.
  Reopen(HeaderOf(ChangeFileExt(source, "")));
  return ok;
}

std::int32_t TCollectionFiles::TransferImportNode() {
  if (db_.GetChildrenCount(1) < ChildrenPerBranchLimit || !db_.CategoryRegistry) return 1;
  // A crowded root: the elements go where the current category appends its new ones.
  std::int32_t position = CollectionSettings.CurrentCategory;
  TCategoryRecord record;
  GetCategory(*db_.CategoryRegistry, position, record);
  if (position <= 0 || !db_.ElementExists(record.Hook) || db_.IsDeleted(record.Hook)) return 1;
  return record.Hook;
}

void TCollectionFiles::ImportTransferredElements() {
  if (!db_.IsOpen || TransferFile.empty()) return;
  try {
    // The import puts the elements under the element it finds shown.
    ui_.ShowElement(TransferImportNode());
    ImportCollectionText(imTransfer, TransferFile);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import transferred elements", &e);
  }
  // Finished (whatever the import said, it said it): the target is an ordinary last collection now.
  EndTransfer();
}

void TCollectionFiles::EndTransfer() {
  if (readOnly_ || !ini_.SectionExists(kTransferSection)) return;
  try {
    ini_.EraseSection(kTransferSection);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding to file pick-list", &e);
  }
}

// ---- clean-up and properties ----

void TCollectionFiles::CleanUp() {
  if (!db_.IsOpen) return;
  std::string letters;
  ChooseCheckedLettersCentered("Components to be erased:", "THRSP",
                               {"Temporary files", "HTML pages", "Reports", "Subset files", "Plan exports"}, letters);
  if (letters.empty() || letters == LowerCaseAscii(letters)) return;
  const std::int64_t before = db_.WorkingFoldersSize();
  const struct {
    char letter;
    const char* label;
    std::string folder;
  } kinds[] = {{'T', "TEMP: ", db_.CollectionFile("\\temp")},
               {'H', "HTML: ", db_.CollectionFile("\\html")},
               {'R', "REPORTS: ", db_.CollectionFile("\\reports")},
               {'S', "SUBSETS: ", db_.CollectionFile("\\subsets")},
               {'P', "PLAN EXPORTS: ", ResolveCaseInsensitive(JoinPath(ProgramFolder(), "\\plans\\reports"))}};
  std::int64_t total = 0;
  std::string lines = "Directories to delete:";
  std::vector<std::string> chosen;
  for (const auto& k : kinds) {
    if (letters.find(k.letter) == std::string::npos) continue;
    const std::int64_t size = IsDir(k.folder) ? DirectoryTreeSize(k.folder) : 0;
    total += size;
    if (size != 0) {
      lines += CRLF + k.label + SizeToText(double(size));
      chosen.push_back(k.folder);
    }
  }
  if (total == 0) {
    ShowInformation("Nothing to delete");
    return;
  }
  if (AskYesNo("Deleting files:" + CRLF + "Total size: " + SizeToText(double(total)) + CRLF + lines + CRLF +
               "Continue?") != mrYes)
    return;
  for (const std::string& folder : chosen) DeleteDirectoryTree(folder, false);
  const std::int64_t freed = before - db_.WorkingFoldersSize();
  if (freed <= 0)
    ShowInformation("Nothing deleted");
  else
    ShowInformation("Files deleted: " + SizeToText(double(freed)));
}

void TCollectionFiles::Properties() {
  if (!db_.IsOpen) return;
  try {
    const std::string one = "Collection name: " + db_.CollectionName + CRLF + "Path: " + db_.BasePath + CRLF;
    std::string report;
    SystemDataReport(report);
    const std::string two =
        "Collection File Structure: " + CollectionVersionName(std::uint8_t(db_.Header.Version)) + CRLF +
        "Program File Structure: " + CollectionVersionName(kCurrentHeaderVersion) + CRLF +
        "Vacated storage slots: " + std::to_string(db_.EmptySlots ? db_.EmptySlots->Count() : 0) + CRLF +
        "Running Korvantis: " + ExecutablePath() + CRLF + ui_.ProgramVersionTitle() + CRLF + CRLF + report;
    if (AskYesNo(one + CRLF + two + CRLF + CRLF + "Do you want to collect data sizes?") != mrYes) return;
    const std::int64_t primary = db_.CollectionSize();
    std::string sizes = "Primary storage: " + SizeToText(double(primary)) + CRLF;
    if (!db_.SecondaryPath.empty() && db_.SecondaryPath != db_.BasePath) {
      const std::int64_t secondary = db_.SecondaryStorageSize();
      sizes += "Secondary storage: " + SizeToText(double(secondary < 0 ? 0 : secondary)) + CRLF;
      sizes += "Total Size: " + SizeToText(double(primary + (secondary < 0 ? 0 : secondary))) + CRLF;
    }
    ShowInformation(one + CRLF + sizes + CRLF + two);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying collection properties", &e);
  }
}
