// The record files of a collection bounded by their real records at the opening.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/open_close.h"
#include "collection/records.h"
#include "collection/repair.h"
#include "collection/retention.h"
#include "collection/tasklist.h"
#include "collection/timeline.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/read_bounds.h"
#include "foundation/record_file.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/references.h"
#include "registries/registry_records.h"

namespace {

namespace fs = std::filesystem;

// One workload record per collection day; days are 16-bit numbers.
constexpr std::int64_t kMostWorkloadDays = 65536;

// A file's length and the bytes it takes on the disk, as the system tells them: one question per file,
// so an ordinary opening costs no read. Length -1: no plain file there.
struct TStated {
  std::int64_t size = -1;
  std::int64_t stored = 0;
};

TStated Stated(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {std::int64_t(st.st_size), std::int64_t(st.st_blocks) * 512};
}

bool IsFile(const std::string& path) { return Stated(path).size >= 0; }

bool IsLinkLoop(const std::string& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return ec == std::errc::too_many_symbolic_link_levels;
}

bool StatesMoreThanStored(const std::string& path) {
  const TStated stated = Stated(path);
  return stated.size > stated.stored + TRecordFile::kDenseSlack;
}

// Set while the files may not be cut (a read-only collection): what a cut would keep bounds their reads.
bool boundOnly = false;

// The records the data of an open file fills from the start, and room records past them, at most all.
std::int64_t RecordsByContent(const TRecordFile& file, std::int64_t room) {
  return std::min(file.Count(), file.ContentRecords(-1, true) + room);
}

// The elements the element records hold by the header's count: -1 when they are fewer than it counts.
// Every element's record holds something (a deleted one its status): zeros past the last are none, beyond
// the elements the header counts, and so is data past a hole that leaves the file mostly empty (records
// added after the header was written follow the others without one). Only a file longer than the header's
// count is looked into, so an ordinary opening reads nothing.
std::int64_t ElementsByRecords(const TRecordFile& file, std::int64_t total) {
  if (file.Size() < total * std::int64_t(file.RecordSize())) return -1;
  const bool whole = file.Size() == file.Count() * std::int64_t(file.RecordSize());
  return whole && file.Count() <= total ? file.Count()
                                        : std::max(file.ContentRecords(-1, true), std::min(file.Count(), total));
}

// Cuts the file to at most keep records when it holds more; a line for the message when it did.
std::string CutTo(TRecordFile& file, std::int64_t keep, const std::string& name) {
  const std::int64_t bytes = file.Size();
  if (bytes <= keep * std::int64_t(file.RecordSize())) return {};
  if (boundOnly) {
    BoundFileReads(file.Path(), keep * std::int64_t(file.RecordSize()));
    return {};
  }
  file.Resize(keep);
  return "\r\n" + name + ": " + std::to_string(bytes) + " bytes cut to " + std::to_string(keep) +
         (file.RecordSize() == 1 ? " bytes" : " records");
}

// A cut takes away what the file could not hold; its date still says when the program last wrote it (a
// queue's date decides whether it is stale).
class TKeepFileTimes {
 public:
  explicit TKeepFileTimes(const std::string& path) : path_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) times_[0] = st.st_atim, times_[1] = st.st_mtim, kept_ = true;
  }
  ~TKeepFileTimes() {
    if (kept_) ::utimensat(AT_FDCWD, path_.c_str(), times_, 0);
  }
  TKeepFileTimes(const TKeepFileTimes&) = delete;
  TKeepFileTimes& operator=(const TKeepFileTimes&) = delete;

 private:
  std::string path_;
  struct timespec times_[2] {};
  bool kept_ = false;
};

// A file that holds at most most records (each element or slot once, a record a day, one per member): one
// longer (by more than slack bytes) is cut to its real records among the first most; a byte past them does
// not make it longer.
std::string CutToBound(const std::string& path, std::size_t recordSize, std::int64_t most, const std::string& name,
                       std::int64_t slack = 0) {
  if (Stated(path).size <= most * std::int64_t(recordSize) + slack) return {};
  const TKeepFileTimes times(boundOnly ? std::string() : path);
  TRecordFile file(recordSize);
  file.Open(path, boundOnly);
  std::string line = CutTo(file, file.ContentRecords(most), name);
  file.Close();
  return line;
}

// A file that no other file counts is bounded by the data it stores: one that states far more than it
// takes on the disk keeps the records its data fills from the start (a byte put far past them is none).
// A few zero records at the end of a full file are left alone; room: the records kept past the data (the
// zeros a record of its own may end with).
std::string CutSparse(const std::string& path, std::size_t recordSize, const std::string& name,
                      std::int64_t room = 0) {
  if (!StatesMoreThanStored(path)) return {};
  const TKeepFileTimes times(boundOnly ? std::string() : path);
  TRecordFile file(recordSize);
  file.Open(path, boundOnly);
  const std::int64_t keep = RecordsByContent(file, room);
  std::string line;
  if (file.Size() - keep * std::int64_t(recordSize) > TRecordFile::kDenseSlack) line = CutTo(file, keep, name);
  file.Close();
  return line;
}

// The registries' files: members, texts, user lists and the formatted texts by what they store; the name
// indexes (each member once) and the record files beside the members (one record each) by the members.
std::string CutRegistryFiles(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  std::string cut;
  const auto extension = [](const fs::path& file) { return LowerCaseAscii(file.extension().string()); };
  for (const fs::path& file : files) {
    const std::string kind = extension(file);
    const std::size_t size = kind == ".mem" ? kRegistryMemberSize : kind == ".lst" ? kRegistryUserSize
                             : kind == ".rtx" || kind == ".rtf"     ? 1
                                                                    : 0;
    if (size > 0) cut += CutSparse(file.string(), size, "registry/" + file.filename().string());
  }
  for (const fs::path& file : files) {
    const std::string kind = extension(file);
    const std::string stem = LowerCaseAscii(file.stem().string());
    std::size_t size = 0;
    if (kind == ".ptr" || (kind.size() == 4 && kind.compare(0, 3, ".su") == 0 && kind[3] >= '1' && kind[3] <= '5'))
      size = kRegistryIndexSize;
    else if (kind == ".dat")
      size = stem == "category" ? kCategoryRecordSize : stem == "tasklist" ? kTasklistRecordSize
             : stem == "font"   ? kFontRecordSize     : stem == "reference" ? kReferenceRecordSize
                                                      : 0;
    if (size == 0) continue;
    fs::path members = file;
    members.replace_extension(".mem");
    const TStated stated = Stated(ResolveCaseInsensitive(members.string()));
    const std::int64_t count = std::max<std::int64_t>(stated.size, 0) / std::int64_t(kRegistryMemberSize);
    // A registry being swapped for its repaired copy when the program was killed has some files of each
    // (the opening after completes the swap): only a file far longer than its members is cut here.
    cut += CutToBound(file.string(), size, count, "registry/" + file.filename().string(), TRecordFile::kDenseSlack);
  }
  return cut;
}

// The task lists: their records by what they store, the priority queue beside each (each task once) by
// the records.
std::string CutTaskFiles(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  std::string cut;
  for (const fs::path& file : files)
    if (LowerCaseAscii(file.extension().string()) == ".dat")
      cut += CutSparse(file.string(), kTaskRecordSize, "tasks/" + file.filename().string());
  for (const fs::path& file : files) {
    if (LowerCaseAscii(file.extension().string()) != ".ptr") continue;
    fs::path records = file;
    records.replace_extension(".dat");
    const std::int64_t count =
        std::max<std::int64_t>(Stated(ResolveCaseInsensitive(records.string())).size, 0) / std::int64_t(kTaskRecordSize);
    cut += CutToBound(file.string(), 4, count, "tasks/" + file.filename().string(), TRecordFile::kDenseSlack);
  }
  return cut;
}

// The repetition history's day subsets ("yyyy\mm (mmm)\mmm dd, yyyy.sub"): each lists an element once.
std::string CutDaySubsets(const std::string& folder, std::int64_t elements) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::string cut;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= 2) it.disable_recursion_pending();
    if (LowerCaseAscii(it->path().extension().string()) != ".sub") continue;
    cut += CutToBound(it->path().string(), 4, elements, "History/" + it->path().filename().string());
  }
  return cut;
}

// The folders that hold the collection's own files, read by name at the opening and after.
constexpr const char* kFileFolders[] = {"info", "registry", "stats", "tasks"};

// Whether the opening and later use read a file of that name in that folder of the collection.
bool ReadAsFile(const std::string& dir, const std::string& folder, const std::string& name) {
  const std::string kind = LowerCaseAscii(fs::path(name).extension().string());
  if (folder == std::string("registry"))
    return kind == ".mem" || kind == ".ptr" || kind == ".rtx" || kind == ".rtf" || kind == ".lst" || kind == ".dat" ||
           (kind.size() == 4 && kind.compare(0, 3, ".su") == 0 && kind[3] >= '1' && kind[3] <= '5');
  if (folder == std::string("stats")) return kind == ".dat" || kind == ".tim";
  if (folder == std::string("tasks")) return kind == ".dat" || kind == ".ptr";
  for (const char* file : {"compon.dat", "kr8opt.dat", "intact.dat", "repetitions.dat", "drill.dat",
                           "priority.sub", "emptyslots.dat", "RepetitionHist.dat", "Ret.dat", "BackRet.dat",
                           "Outstanding.sub", "OutstandingItems.sub", "OutstandingTopics.sub"})
    if (SameText(name, file)) return true;
  // The files an upgrade makes from older ones are not there yet while the older ones are.
  const struct {
    const char* file;
    const char* older;
  } made[] = {{"elinfo.dat", "iteminfo.dat"}, {"contents.dat", "hierarch.dat"}, {"workload.dat", "burden.dat"}};
  for (const auto& m : made)
    if (SameText(name, m.file)) return !IsFile(ResolveCaseInsensitive(JoinPath(dir, std::string("\\") + m.older)));
  return false;
}

}  // namespace

// The entries of those folders that stand where a file is read but are no regular file: a FIFO, socket
// or device (also behind a link), or a folder at the name of a file read there.
std::vector<std::string> NonRegularFiles(const std::string& basePath) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const char* folder : kFileFolders) {
    std::error_code ec;
    const std::string dir = ResolveCaseInsensitive(JoinPath(basePath, std::string("\\") + folder));
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      const fs::file_status status = it->status(typeEc);
      const std::string name = it->path().filename().string();
      // A link that leads round in a loop fails every reader of it as a FIFO does.
      if (typeEc == std::errc::too_many_symbolic_link_levels) {
        found.push_back(it->path().string());
        continue;
      }
      // The marker of a running session is asked its type where it is used (a FIFO there only says so).
      if (typeEc || status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular ||
          (folder == std::string("info") && SameText(name, "session.run")))
        continue;
      // A folder at the name of a file the collection reads fails every reader of it: one that the
      // program only writes (or makes from an older file beside it) fails that write alone.
      if (status.type() == fs::file_type::directory && !ReadAsFile(dir, folder, name)) continue;
      found.push_back(it->path().string());
    }
  }
  return found;
}

bool SetAsideNonRegularFiles(TDatabase& db, const std::string& kno, bool& repairAsked) {
  repairAsked = false;
  const std::string basePath = ChangeFileExt(kno, "");
  const std::vector<std::string> odd = NonRegularFiles(basePath);
  if (odd.empty()) return true;
  std::string names;
  for (const std::string& file : odd)
    names += "\r\n" + file + (IsLinkLoop(file) ? " (a link that leads round in a loop)" : "");
  if (!RepairInProgress) {
    // Read as files, each would fail at every use: the collection does not open with them, and they stay.
    const std::string text = std::string(odd.size() == 1 ? "Cannot open collection: this is not a regular file"
                                                         : "Cannot open collection: these are not regular files") +
                             names + "\r\nCollection=" + kno;
    if (CollectionReadOnly(kno)) {
      ShowError(text);
      return false;
    }
    repairAsked = AskYesNo(text + "\r\n\r\nRepair the collection? They are moved into its recover folder and new "
                                  "files take their places") == mrYes;
    return false;
  }
  // The repair moves them aside; the opening then makes each file anew as it makes a missing one.
  const auto* repair = dynamic_cast<const TRDatabase*>(&db);
  const std::string recover =
      repair && !repair->RecoverFolder.empty() ? repair->RecoverFolder : JoinPath(basePath, "\\recover");
  for (const std::string& file : odd) {
    const std::filesystem::path from(file);
    const std::string target =
        (std::filesystem::path(recover) / "Not regular files" / from.parent_path().filename() / from.filename()).string();
    std::error_code ec;
    std::string done = "Moved to: " + target;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
      // A link holds nothing of the collection, and set aside inside the folder it would still lead out of
      // it: it goes, what it leads to stays as it is.
      done = "A link to " + std::filesystem::read_symlink(file, ec).string() + ", removed";
      RemovePath(file, ec);
      if (ec) {
        ShowError("Cannot repair the collection: this is not a regular file and cannot be removed\r\n" + file +
                  "\r\n" + ec.message());
        return false;
      }
    } else {
      std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
      // Renamed, never copied: a copy would read it.
      if (!ec) RenamePath(file, target, ec);
      if (ec) {
        ShowError("Cannot repair the collection: this is not a regular file and cannot be moved aside\r\n" + file +
                  "\r\nTo: " + target + "\r\n" + ec.message());
        return false;
      }
    }
    // The learning model has no maker of a missing file at the opening: the defaults of a new collection.
    if (SameText(from.filename().string(), "kr8opt.dat") && SameText(from.parent_path().filename().string(), "info")) {
      const auto defaults = std::make_unique<TOptimizationRecord>();
      CreateOptimizationRecord(*defaults);
      if (!WriteOptimizationRecordFile(basePath, true, false, *defaults)) return false;
    }
    db.ReportMessage("Not a regular file, replaced by a new file\r\n   " + file + "\r\n   " + done);
  }
  return true;
}

std::string ShortRecordFiles(const TDatabase& db) {
  const auto info = [&](const char* name) {
    return ResolveCaseInsensitive(JoinPath(db.BasePath, std::string("\\info\\") + name));
  };
  const TStated records = Stated(info("elinfo.dat"));
  if (records.size < 0) return {};
  const auto recordSize = std::int64_t(kElementInfoSize), nodeSize = std::int64_t(kContentsNodeSize);
  std::string lines;
  std::int64_t elements = db.Header.Total;
  if (records.size < db.Header.Total * recordSize) {
    lines += "\r\nelinfo.dat: " + std::to_string(records.size) + " bytes; the header counts " +
             std::to_string(db.Header.Total) + " elements of " + std::to_string(recordSize) + " bytes";
  }
  const TStated nodes = Stated(info("contents.dat"));
  if (nodes.size < 0) return lines;
  // A node per element: the element records are counted as the opening counts them only when the tree
  // could be shorter than they are (an ordinary opening reads nothing).
  if (lines.empty() && nodes.size < (records.size + recordSize - 1) / recordSize * nodeSize) try {
      TRecordFile file(kElementInfoSize);
      file.Open(info("elinfo.dat"), true);
      elements = ElementsByRecords(file, db.Header.Total);
      file.Close();
    } catch (const std::exception&) {
      // Unread, the file is left to its reader, which says what is wrong with it.
    }
  if (nodes.size < elements * nodeSize)
    lines += "\r\ncontents.dat: " + std::to_string(nodes.size) + " bytes; " + std::to_string(elements) +
             " elements take " + std::to_string(elements * nodeSize) + " bytes";
  return lines;
}

void CutOversizedRecordFiles(TDatabase& db) {
  ForgetFileReadBounds();
  // Files that may not be cut are read no further than a cut would leave them.
  boundOnly = CurrentAccessLevel() == alReadOnly || db.RecordFilesReadOnly;
  struct TBoundOnlyEnd {
    ~TBoundOnlyEnd() { boundOnly = false; }
  } boundOnlyEnd;
  std::string cut;
  try {
    const auto info = [&](const char* name) {
      return ResolveCaseInsensitive(JoinPath(db.BasePath, std::string("\\info\\") + name));
    };
    std::int64_t elements = -1;
    {
      TRecordFile file(kElementInfoSize);
      const std::string path = info("elinfo.dat");
      if (IsFile(path)) {
        file.Open(path, boundOnly);
        // Fewer records than the header counts: the file is damaged and tells nothing of the others, which
        // the repair rebuilds it from; they are cut by what the header and the tree hold.
        elements = ElementsByRecords(file, db.Header.Total);
        if (elements < 0)
          elements = std::max<std::int64_t>(db.Header.Total, RecordsByContent(info("contents.dat"), kContentsNodeSize));
        cut += CutTo(file, elements, "elinfo.dat");
        file.Close();
      }
    }
    const std::string contents = info("contents.dat");
    if (elements >= 0 && IsFile(contents)) {
      TRecordFile file(kContentsNodeSize);
      file.Open(contents, false);
      // A node per element, none beyond (a detached node is all zeros: the count comes from the elements).
      cut += CutTo(file, elements, "contents.dat");
      file.Close();
    }
    // The learning queues, the priority queue and the day's outstanding queues name elements, each at most
    // once: a queue longer than the elements holds invalid entries, and its zeros at the end (no element
    // is number 0) are none.
    if (elements >= 0)
      for (const char* name : {"intact.dat", "repetitions.dat", "drill.dat", "priority.sub", "Outstanding.sub",
                               "OutstandingItems.sub", "OutstandingTopics.sub"})
        cut += CutToBound(info(name), 4, elements, name);
    // The navigation history keeps its newest entries (a few more after steps back until the next addition).
    cut += CutToBound(info("history.sub"), 4, THistory::MaxEntries, "history.sub", 4 * THistory::MaxEntries);
    // Each free slot is listed once, and no slot lies beyond the filespace.
    cut += CutToBound(info("emptyslots.dat"), 4, std::max<std::int64_t>(db.Header.Filespace, 1), "emptyslots.dat");
    cut += CutToBound(info("workload.dat"), kWorkloadRecordSize, kMostWorkloadDays, "workload.dat");
    cut += CutSparse(info("RepetitionHist.dat"), kHistoryRecordSize, "RepetitionHist.dat");
    // A retention record a day.
    for (const char* name : {"Ret.dat", "BackRet.dat"})
      cut += CutToBound(info(name), kRetentionRecordSize, kMostWorkloadDays, name);
    // The learning model is one record.
    cut += CutToBound(info("kr8opt.dat"), kOptimizationRecordSize, 1, "kr8opt.dat");
    // The component blocks are found through the elements, not counted: the file keeps the bytes its data
    // fills from the start and room for the longest block after them (whose last bytes may be zeros).
    // A block is its marker and length (two bytes each) and at most 65535 bytes.
    cut += CutSparse(info("compon.dat"), 1, "compon.dat", 4 + std::int64_t(std::numeric_limits<std::uint16_t>::max()));
    if (elements >= 0) cut += CutDaySubsets(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\History")), elements);
    // The use statistics hold a value a day.
    std::error_code ec;
    const std::string stats = ResolveCaseInsensitive(JoinPath(db.BasePath, "\\stats"));
    if (fs::is_directory(stats, ec))
      for (fs::directory_iterator it(stats, ec), end; !ec && it != end; it.increment(ec))
        if (LowerCaseAscii(it->path().extension().string()) == ".dat")
          cut += CutToBound(it->path().string(), 4, kMostWorkloadDays, "stats/" + it->path().filename().string());
        else if (LowerCaseAscii(it->path().extension().string()) == ".tim")
          cut += CutSparse(it->path().string(), kTimeBlockSize, "stats/" + it->path().filename().string());
    cut += CutRegistryFiles(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\registry")));
    cut += CutTaskFiles(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\tasks")));
  } catch (const std::exception& e) {
    // Unread, a file is left to its reader, which says what is wrong with it.
    if (!boundOnly) ShowErrorWithException("Cannot cut the oversized files of " + db.KnoFileName(), &e);
    return;
  }
  if (!cut.empty())
    ShowInformation("Files longer than their records were cut to them:" + cut + "\r\n" + db.KnoFileName());
}
