// Element text export: branches, lists and subsets of elements, and the learning-process backup.
#include "exchange/element_text_export.h"

#include "exchange/run_scopes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "components/component_data.h"
#include "foundation/block_output.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

// The component sets take the collection object, which a program without one leaves null.
TDatabase* CollectionOrNull() { return CollectionExists() ? &TheCollection() : nullptr; }

// The three component sets of one export, on the open collection, and what its blocks share.
struct TExportData {
  TComponentData own{CollectionOrNull()}, templ{CollectionOrNull()}, merged{CollectionOrNull()};
  TElementTextCache cache;
};
TExportData* exportData = nullptr;

class TExportDataScope {
public:
  TExportDataScope() : previous_(exportData) { exportData = &data_; }
  ~TExportDataScope() { exportData = previous_; }

private:
  TExportData data_;
  TExportData* previous_;
};

// Puts the export options back as they were on every exit.
class TExportOptionsScope {
public:
  TExportOptionsScope() : saved_(ElementExportOptions()) {}
  ~TExportOptionsScope() { ElementExportOptions() = saved_; }

private:
  TElementExportOptions saved_;
};

void WriteBackupHeader(std::ostream& out, TDatabase& db, const std::string& fileName) {
  out << "Learning process backup for: " << db.BasePath << "\r\n";
  out << "Created on: " << FormatDateTime("dddddd, tt", Now()) << "\r\n";
  out << "\r\n";
  out << "FirstDay=" << FormatDateTime("dd.mm.yy", db.DayNumberToDate(1)) << "\r\n";
  out << "UserProfileFile=" << ChangeFileExt(fileName, ".LR1") << "\r\n";
  out << "\r\n";
}

// The parent and record (when not null) of the next block, which the run's loop has read already.
void SetNextBlock(std::int32_t element, std::int32_t parent, const TElementInfo* info) {
  if (!exportData) return;
  exportData->cache.Element = element;
  exportData->cache.Parent = parent;
  exportData->cache.Info = info;
}

}  // namespace

std::string DeepElementsNote(std::int64_t count) {
  return "Elements deeper than " + std::to_string(kMaxExchangedDepth) + " levels: " + std::to_string(count) +
         "\r\nThey are placed at level " + std::to_string(kMaxExchangedDepth);
}

void ElementTextLines(std::int32_t element, TElementTextWriter& out) {
  // Three component sets are costly to build: a run's export shares one.
  std::unique_ptr<TExportData> local;
  if (!exportData) local = std::make_unique<TExportData>();
  TExportData& d = exportData ? *exportData : *local;
  TDatabase& db = TheCollection();
  // The record the merge reads is the one the block writes: read once, when it can be. The merge may
  // change its own copy.
  TElementInfo info;
  bool read = false;
  if (exportData && element != 0 && d.cache.Element == element && d.cache.Info) {
    info = *d.cache.Info;
    read = true;
  } else if (exportData && element != 0) {
    try {
      const TElementFileScope scope(db);
      db.ReadElementInfo(element, info);
      read = true;
    } catch (const std::exception&) {
    }
  }
  if (read) db.MergeTemplateComponents(element, info, d.own, d.templ, d.merged);
  else db.MergeTemplateComponents(element, d.own, d.templ, d.merged);
  d.merged.ElementNo = element;
  // What the block is given holds for this block only, also when it fails.
  struct TForget {
    TElementTextCache& cache;
    ~TForget() {
      cache.Info = nullptr;
      cache.Parent = -1;
      cache.Element = 0;
    }
  } forget{d.cache};
  if (d.cache.Element != element) d.cache.Parent = -1;
  d.cache.Element = element;
  d.cache.Info = read ? &info : nullptr;
  d.merged.ElementToText(out, exportData ? &d.cache : nullptr);
  d.own.Clear();
  d.templ.Clear();
  d.merged.Clear();
}

bool WriteElementText(std::ostream& file, std::int32_t element) {
  try {
    // The block is made in place and reaches the file in one piece; its room is kept from one
    // element to the next.
    thread_local std::string block;
    block.clear();
    {
      TElementTextWriter out(block);
      ElementTextLines(element, out);
    }
    block += "\r\n";
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!file) throw std::runtime_error("The file cannot be written");
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write text of element #" + std::to_string(element), &e);
    return false;
  }
}

bool ExportBranchAsText(std::int32_t root, const std::string& fileName) {
  if (!CollectionIsOpen()) return false;
  TDatabase& db = TheCollection();
  // A broken branch fails at several steps: the first failure is told, and one before the walk ends it.
  const TFailureScope once;
  TProgressBox box;
  try {
    TBlockOutputFile file(fileName);
    if (!file)
      throw std::runtime_error("The file cannot be created" + (file.failure().empty() ? "" : ": " + file.failure()));
    bool contentsOpened = false, elementsOpened = false;
    db.OpenContentsFile(contentsOpened);
    db.OpenElementInfoFile(elementsOpened);
    struct TClose {
      TDatabase& db;
      bool c, e;
      ~TClose() {
        db.CloseElementInfoFile(e);
        db.CloseContentsFile(c);
      }
    } close{db, contentsOpened, elementsOpened};
    const std::int32_t total = db.GetDescendantCount(root) + 1;
    box.Start("Exporting to " + fileName, total);
    const TExportDataScope data;
    const TExchangeRunScopes run(db);
    const std::int32_t end = db.NextInTree(db.LastDescendant(root));
    if (once.Failed()) {
      file.discard();
      box.Finish();
      return false;
    }
    const std::uint8_t mode = ElementExportOptions().Mode;
    if (mode == 3 || mode == 4) WriteBackupHeader(file, db, fileName);
    const std::int32_t count = db.ElementCount();
    std::int32_t step = 0;
    TElementInfo info;
    TTreeWalk walk(db);
    bool cancelled = false;
    for (std::int32_t n = root; n > 0 && n != end && n <= count; n = walk.Next(n), ++step) {
      if (step % 3 == 0) {
        box.ShowDone(step);
        // Given up half-way, the export keeps the whole blocks written so far.
        if (box.Break()) {
          cancelled = true;
          break;
        }
      }
      const std::int32_t parent = n == root ? 0 : db.Parent(n);
      // The record the deletion test reads is the one the block writes.
      bool read = false;
      try {
        db.ReadElementInfo(n, info);
        read = true;
      } catch (const std::exception&) {
      }
      const bool deleted = read ? info.Status == ElementStatus::Deleted : db.IsDeleted(n);
      if (deleted || (mode == 4 && !db.IsMemorized(n))) continue;
      SetNextBlock(n, n != root ? parent : -1, read ? &info : nullptr);
      // A write the file refused was told; the rest would fail the same way.
      const bool written = WriteElementText(file, n);
      if (!written && !file) {
        file.discard();
        box.Finish();
        return false;
      }
    }
    if (!cancelled && walk.Broken()) {
      // A branch whose links lead back would be written in part: nothing is.
      file.discard();
      box.Finish();
      db.ReportTreeCycle(walk.BrokenAt());
      return false;
    }
    file.close();
    // The reason (a full disk, a refused write) is the user's to see.
    if (file.fail())
      throw std::runtime_error(file.failure().empty() ? "The file cannot be written" : file.failure());
    box.Finish();
    // A cancelled run is no finished export: its callers go no further with the file.
    return !cancelled;
  } catch (const std::exception& e) {
    box.Finish();
    ShowErrorWithException("Cannot export the branch as text to " + fileName, &e);
    return false;
  }
}

bool ExportElementsAsText(const TQueue& list, const std::string& fileName) {
  if (!CollectionIsOpen()) return false;
  TDatabase& db = TheCollection();
  const TExportOptionsScope options;
  TProgressBox box;
  try {
    std::unordered_set<std::int32_t> done;
    done.reserve(std::size_t(list.Count()) + 1024);
    box.Start("Exporting to " + fileName, list.Count());
    TBlockOutputFile file(fileName);
    if (!file)
      throw std::runtime_error("The file cannot be created" + (file.failure().empty() ? "" : ": " + file.failure()));
    const TExportDataScope data;
    const TExchangeRunScopes run(db);
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    TQueue path;  // one for the run: a queue is costly to build and the path search clears it
    bool cancelled = false;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      if (i % 3 == 0) {
        box.ShowDone(i);
        // Given up half-way, the export keeps the whole blocks written so far.
        if (box.Break()) {
          cancelled = true;
          break;
        }
      }
      const std::int32_t n = list.Get(i);
      if (n <= 0 || n > db.ElementCount() || db.IsDeleted(n) || done.count(n)) continue;
      db.GetAncestorPath(n, path);
      // The path runs from the element up to the root: write it from the root down.
      for (std::int32_t p = path.Count(); p >= 1; --p) {
        const std::int32_t node = path.Get(p);
        if (!done.insert(node).second) continue;
        const bool written = WriteElementText(file, node);
        if (!written && !file) {
          file.discard();
          box.Finish();
          return false;
        }
      }
    }
    file.close();
    // The reason (a full disk, a refused write) is the user's to see.
    if (file.fail())
      throw std::runtime_error(file.failure().empty() ? "The file cannot be written" : file.failure());
    box.Finish();
    return !cancelled;
  } catch (const std::exception& e) {
    box.Finish();
    ShowErrorWithException("Error exporting elements as text", &e);
    return false;
  }
}

bool ExportSubsetAsText(const std::string& subsetFile, const std::string& fileName) {
  try {
    TQueue list;
    list.LoadFromFile(subsetFile);
    return ExportElementsAsText(list, fileName);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting subset as text", &e);
    return false;
  }
}

bool SelectTextExportOptions() {
  std::string answer;
  ChooseCheckedLetters("Select text export options:", "CLR", {"Components", "Learning process", "Repetition history"},
                       answer);
  if (answer.empty()) return false;
  TElementExportOptions& o = ElementExportOptions();
  o.Components = answer.find('C') != std::string::npos;
  o.LearningProcess = answer.find('L') != std::string::npos;
  o.RepetitionHistory = answer.find('R') != std::string::npos;
  return true;
}

int ChooseLearningExportMethod() {
  std::string chosen;
  ChooseOption("Choose learning export method?", {"M", "A"}, chosen, {"Only &memorized material", "All material"});
  if (chosen == "M") return 4;
  if (chosen == "A") return 3;
  return 0;
}

void ExportLearningProcess(std::int32_t root) {
  if (!CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  try {
    const std::string folder = JoinPath(EnsureProgramFolder(), "backup");
    CreateDirectoryWithPrompts(folder, false, false);
    std::string file;
    if (!ChooseSaveFile(folder, db.CollectionName + ".txt", file)) return;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !ConfirmReplaceFile(file, file, "learning data")) return;
    const std::string profile = ChangeFileExt(file, ".LR1");
    if (root == 1 && std::filesystem::exists(profile, ec) && !ConfirmReplaceFile(profile, profile, "learning data"))
      return;
    const int mode = ChooseLearningExportMethod();
    if (mode == 0) return;
    const TExportOptionsScope options;
    ElementExportOptions() = TElementExportOptions{std::uint8_t(mode), false, true, true};
    if (!ExportBranchAsText(root, file)) return;
    if (root == 1 && !CopyFileTo(db.CollectionFile("\\info\\kr8opt.dat"), profile))
      throw std::runtime_error("Cannot copy the user profile to " + profile);
    ShellOpenFile(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot export learning process as text", &e);
  }
}
