// The collection header (the ".Kno" file): the lock, reading with its checks, writing, sanity checks.
//
// The lock is flock(LOCK_EX | LOCK_NB) on the open header file, held until the collection closes. A second
// open of the same collection, from this process or another, fails at the flock: every open has its own
// open file description, and flock locks conflict between descriptions.
//
// Writing must never leave a torn header, and must keep the lock. The new 950 bytes go to a temporary file
// in the same folder, which is locked before it is renamed over the header; only then is the old
// descriptor closed. So the header path always names a locked file, and a crash leaves the old or the new
// header. An opener that raced with the rename may lock the old, unlinked file: the lock therefore checks
// that the locked file is still the one the path names, and tries again when it is not.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <charconv>
#include <array>
#include <span>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "collection/collection_neighbours.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/day_subsets.h"
#include "collection/history.h"
#include "collection/open_close.h"
#include "collection/records.h"
#include "collection/repair.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "foundation/text_utf8.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace {

// Whether the file opened (its status a) is still the one under the name.
bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  if (::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens and locks the header; -1 when it is locked elsewhere or cannot be opened.
int OpenLocked(const std::string& path, bool readOnly) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    struct stat opened {};
    const int fd = FileOpen(path, (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0666, &opened);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    if (SameFile(opened, path)) return fd;
    ::close(fd);  // the header was replaced while we locked the old one
  }
  return -1;
}

TDateTime FileTimeToDateTime(const struct timespec& ts) {
  const std::time_t t = ts.tv_sec;
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9) / 86400.0;
}

// A header write that stopped short (a full disk): told in the header's own words, not as a failure of
// another kind.
struct TShortHeaderWrite : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = FileWriteAt(fd, data + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw TShortHeaderWrite("Cannot write all data to KNO file\r\nData written: " + std::to_string(done) + " bytes");
    done += std::size_t(n);
  }
}

// ---- a header rebuilt from the collection's files ----

bool HasElementRecords(const std::string& basePath) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(ResolveCaseInsensitive(JoinPath(basePath, "\\info\\elinfo.dat")), ec);
  return !ec && size >= kElementInfoSize;
}

// The collection's days are counted from its first day, which only the header holds. The repetition
// history was last written on the day of its latest repetition, so the file's date and that day number
// give it back; without a history, the element file and the latest last repetition do.
std::int32_t RebuiltFirstDay(const std::string& basePath, std::int32_t& repetitions, std::int32_t& memorized) {
  repetitions = memorized = 0;
  auto latest = [](const std::string& file, std::size_t size, const auto& dayOf, std::int32_t& count,
                   TDateTime& written) {
    std::int32_t last = 0;
    TRecordFile f(size);
    try {
      f.Open(file, true);
    } catch (const std::exception&) {
      return last;
    }
    std::size_t bytes = 0;
    const auto map = f.Map(bytes);
    for (std::size_t at = 0; map && at + size <= bytes; at += size) {
      const std::int32_t day = dayOf(map.get() + at);
      if (day > 0) ++count;
      last = std::max(last, day);
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) written = FileTimeToDateTime(st.st_mtim);
    return last;
  };
  TDateTime historyWritten = 0, recordsWritten = 0;
  const std::int32_t historyDay = latest(
      ResolveCaseInsensitive(JoinPath(basePath, "\\info\\RepetitionHist.dat")), kHistoryRecordSize,
      [](const std::uint8_t* b) {
        const THistoryRecord r = DecodeHistoryRecord(std::span<const std::uint8_t, kHistoryRecordSize>(b, kHistoryRecordSize));
        return r.Element == 0 ? 0 : std::int32_t(r.Day);
      },
      repetitions, historyWritten);
  const std::int32_t recordsDay = latest(
      ResolveCaseInsensitive(JoinPath(basePath, "\\info\\elinfo.dat")), kElementInfoSize,
      [](const std::uint8_t* b) {
        const TElementInfo r = DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize>(b, kElementInfoSize));
        return r.Status == ElementStatus::Memorized ? std::max<std::int32_t>(r.LastRepetition, 1) : 0;
      },
      memorized, recordsWritten);
  const bool history = historyDay > 0 && historyWritten > 0;
  const std::int32_t day = history ? historyDay : recordsDay;
  const TDateTime written = history ? historyWritten : recordsWritten;
  const std::int32_t today = std::int32_t(std::trunc(Date()) - std::trunc(BaseDate));
  if (day <= 0 || written <= 0) return today;
  const std::int32_t first = std::int32_t(std::trunc(std::min(written, Date())) - std::trunc(BaseDate)) - day + 1;
  return std::clamp(first, 0, today);
}

// The highest filespace slot that holds a file (slot files are named by their number) or is listed free.
std::int32_t HighestSlotOnDisk(const std::string& basePath) {
  std::int32_t highest = 0;
  std::error_code ec;
  const std::string free = ResolveCaseInsensitive(JoinPath(basePath, "\\info\\emptyslots.dat"));
  if (std::filesystem::exists(free, ec)) {
    try {
      const TQueue list(free, false);
      for (std::int32_t i = 1; i <= list.Count(); ++i) highest = std::max(highest, list.Get(i));
    } catch (const std::exception&) {
    }
  }
  const std::string root = ResolveCaseInsensitive(JoinPath(basePath, "\\elements"));
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string stem = it->path().stem().string();
    std::int32_t slot = 0;
    const auto r = std::from_chars(stem.data(), stem.data() + stem.size(), slot);
    if (r.ec == std::errc() && r.ptr == stem.data() + stem.size()) highest = std::max(highest, slot);
  }
  return highest;
}

void RebuildDataRecord(TDatabase& db) {
  db.NewDataRecord();
  std::int32_t repetitions = 0, memorized = 0;
  db.Header.FirstDay = std::uint16_t(RebuiltFirstDay(db.BasePath, repetitions, memorized));
  // Counted again by the check; a header without memorized elements would start its days anew.
  db.Header.Memorized = memorized;
  db.Header.TotalRepetitions = repetitions;
  db.Header.Filespace = HighestSlotOnDisk(db.BasePath);
  std::error_code ec;
  const auto size = std::filesystem::file_size(ResolveCaseInsensitive(JoinPath(db.BasePath, "\\info\\elinfo.dat")), ec);
  db.Header.Total = ec ? 1 : std::int32_t(size / kElementInfoSize);
  db.TodayCache = 0;
  db.WriteDataRecord(false);
  ShowInformation("The collection header was rebuilt from the collection's files\r\nFirst day: " +
                  FormatDateTime("c", db.DayNumberToDate(1)) + "\r\nThe learning time spent so far was lost");
}

// Whether the bytes read can be a collection header at all: a known layout, nothing after the record, and
// no value that no collection ever holds (negative counts, capped counts above their cap, negative sums).
// Checked before anything reads the header's figures or writes, so that a file that is not a collection
// is refused with one message and left as it is.
bool PlausibleHeader(const DataRecord& h, std::span<const std::uint8_t> bytes, std::uint64_t fileSize) {
  const std::size_t bytesRead = bytes.size();
  // Counts and unused fields always hold zero bytes; a text file holds none.
  if (std::find(bytes.begin(), bytes.end(), std::uint8_t(0)) == bytes.end()) return false;
  if (fileSize > kDataRecordSize || bytesRead <= 12) return false;
  // A newer layout is the upgrade's to refuse; no layout has version 0.
  if (h.Version == 0) return false;
  // Today's layout cut short (a copy or a write that stopped part-way) lost its later fields.
  if (h.Version == kCurrentHeaderVersion && bytesRead < kDataRecordSize) return false;
  if (h.Total < 0 || h.Memorized < 0 || h.Filespace < 0 || h.Items < 0 || h.MemorizedItems < 0 ||
      h.TotalRepetitions < 0)
    return false;
  if (h.MeasuredFICount > 60000 || h.TimedRepetitions > 60000 || h.DefaultForgettingIndex > 100) return false;
  for (double v : {h.ItemBurden, h.TopicBurden, h.MeasuredFI, h.AverageRepetitionTime, h.TotalTime, h.MeanInterval,
                   h.MeanRepetitions, h.MeanLapses})
    if (!(v >= 0) || !std::isfinite(v)) return false;
  return true;
}

std::string WrongHeaderSize(std::size_t bytesRead) {
  return "Wrong size of the DataRecord in the *.kno file\r\nExpected=" + std::string("950") + "\r\n" +
         "Found=" + std::to_string(bytesRead);
}

// No write bit at all is the read-only attribute; a file we may not write counts too.
bool NoWriteRight(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !FileWritable(path);
}

}  // namespace

bool CollectionReadOnly(const std::string& knoPath) {
  // The header file's own attribute decides; an unwritable collection folder is refused by the opening's
  // write-access check instead.
  return NoWriteRight(ResolveCaseInsensitive(knoPath));
}

bool TDatabase::IsKnoReadOnly() const { return CollectionReadOnly(KnoFileName()); }

bool TDatabase::LockCollection(std::string& path, bool verify) {
  KnoHandle = -1;
  try {
    // Characters, not bytes: a path of non-Latin letters is as long as it reads.
    if (text_utf8::Length(path) > 250) {
      ShowError("Path too long: " + path);
      return false;
    }
    bool created = false;
    if (!CreateAbsent(path, !CreateWithoutAsking, created)) return false;
    if (created) verify = false;
    if (verify && !VerifyCollectionFiles(path)) {
      ShowErrorWithWebSearch("Collection files missing!\r\nFolder=" + ChangeFileExt(path, "") + "/" + "\r\n" +
                                 "Try to restore files that you have moved or deleted",
                             "\"Collection files missing\"");
      return false;
    }
    knoInPlace_ = false;
    knoFd_ = OpenLocked(path, CollectionReadOnly(path));
    KnoHandle = knoFd_;
    if (KnoHandle == -1) {
      ShowErrorWithWebSearch("Access denied!\r\nThis collection has already been locked for use: \r\n" + path,
                             "This collection has already been locked");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open collection\r\n" + path, &e);
    return false;
  }
}

bool TDatabase::ReadDataRecord(const std::string& path) {
  try {
    if (KnoHandle < 0 || knoFd_ < 0) {
      ShowError("KNO file not initialized");
      return false;
    }
    CollectionName = ChangeFileExt(ExtractFileName(path), "");
    BasePath = ExtractFilePath(path) + CollectionName;
    TAccessLevel level = alFullAccess;
    const bool readOnly = IsKnoReadOnly();
    if (readOnly) level = alReadOnly;
    SetAccessLevel(level);
    RecordFilesReadOnly = level == alReadOnly;
    ResumeWrites(*this);

    struct stat st {};
    if (::fstat(knoFd_, &st) != 0) throw std::system_error(errno, FileErrorCategory(), "Cannot read " + path);
    KnoFileDate = FileTimeToDateTime(st.st_mtim);
    // A file replaced or resized behind the lock before this reading is replaced whole at the first write,
    // and so is one with other names too (hard links), which must not change under them.
    knoInPlace_ = st.st_size == off_t(kDataRecordSize) && st.st_nlink == 1;

    std::array<std::uint8_t, kDataRecordSize> image{};
    int error = 0;
    std::size_t n = FileReadAt(knoFd_, image.data(), image.size(), 0, error);
    if (error != 0) throw std::system_error(error, FileErrorCategory(), "Cannot read " + path);
    Header = DecodeDataRecord(std::span<const std::uint8_t>(image.data(), n));
    if (!PlausibleHeader(Header, std::span<const std::uint8_t>(image.data(), n), std::uint64_t(st.st_size))) {
      // Today's layout cut short says so in its own words.
      const bool cut = Header.Version == kCurrentHeaderVersion && n < kDataRecordSize && n > 12;
      Header = DataRecord{};
      const std::string refused =
          cut ? WrongHeaderSize(n)
              : "Cannot open collection!\r\nThis file is not a collection header (it is damaged or of another kind):\r\n" +
                    path;
      // Refused and left as it is; only the repair, which the user asked to mend the collection, rebuilds a
      // damaged header beside a folder holding element records: its figures from the files, the counters by
      // the repair's checks.
      if (!RepairInProgress || readOnly || !HasElementRecords(BasePath)) {
        ShowError(refused);
        return false;
      }
      RebuildDataRecord(*this);
      n = kDataRecordSize;
    }
    // An older layout this short holds too little of the record to upgrade: refused, left as it is.
    if (Header.Version < kCurrentHeaderVersion && n < kOldestReadableHeaderSize) {
      Header = DataRecord{};
      ShowError("Cannot open collection!\r\nCANNOT READ from this old file format\r\n" + path);
      return false;
    }
    if (!CheckDataRecordSize(n)) return false;
    TodayCache = 0;
    // A first day that leaves today outside every day a collection can count (a damaged header: more than
    // 89 years ahead or behind) would fail each look at the date: it is rebuilt from the files, once. So is
    // a first day after the day the header was last written, which no header written by a running clock
    // holds; a first day ahead of a clock set back (the header written later than now) is refused below.
    const std::int32_t day = UncheckedToday();
    const bool outside = day < std::numeric_limits<std::int16_t>::min() || day > std::numeric_limits<std::int16_t>::max();
    // A day's slack for a header written in another time zone.
    const bool afterWritten = day < 1 && Header.Memorized > 0 && DayNumberOfDateTime(KnoFileDate) < 0;
    if (outside || afterWritten) {
      std::int32_t repetitions = 0, memorized = 0;
      Header.FirstDay = std::uint16_t(RebuiltFirstDay(BasePath, repetitions, memorized));
      TodayCache = 0;
      if (!readOnly) WriteDataRecord(false);
      ShowInformation("The collection's first day was impossible and was rebuilt from its files\r\nFirst day: " +
                      FormatDateTime("c", DayNumberToDate(1)));
    }
    if (Today() < 1 && Header.Memorized > 0) {
      ShowInformation("Cannot open collection!\r\nPath: " + path + "\r\n" + "Created :  " +
                      FormatDateTime("c", DayNumberToDate(1)) + "\r\n" + "Today is: " + FormatDateTime("c", Now()));
      return false;
    }
    if (!UpgradeOldFormat()) return false;
    if (Header.Memorized == 0) {
      SetFirstDayToToday();
    } else {
      const TDateTime now = Now();
      if (NeedsDateCheck(now, KnoFileDate)) CollectionNeighbours().PostClockWarning();
    }
    ReadOptimizationRecord();
    // Day lists kept from an earlier opening are read again: their files may have changed since.
    ForgetHistorySubsets();
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot open system info file: " + path);
    return false;
  }
}

bool TDatabase::CheckDataRecordSize(std::size_t bytesRead) {
  if (!RepairInProgress) OldFormat = Header.Version < kCurrentHeaderVersion;
  // A very old header has no model of its own: the defaults, not what the previous collection left in
  // memory. The upgrade writes them to the file, once the user agreed.
  if (Header.Version < 6) CreateOptimizationRecord(*OptimizationRecord);
  if (Header.Version == kCurrentHeaderVersion && bytesRead != kDataRecordSize) {
    ShowError(WrongHeaderSize(bytesRead));
    return false;
  }
  return true;
}

void TDatabase::WriteDataRecord(bool withOptimizationRecord) {
  if (BulkAddActive) {
    modelWaits_ = modelWaits_ || withOptimizationRecord;
    return;
  }
  WriteDataRecordNow(withOptimizationRecord);
}

void TDatabase::WriteWaitingDataRecord() {
  const bool model = modelWaits_;
  modelWaits_ = false;
  WriteDataRecordNow(model);
}

void TDatabase::WriteDataRecordNow(bool withOptimizationRecord) {
  if (CurrentAccessLevel() == alReadOnly || RecordFilesReadOnly) return;
  // After a refused write the header keeps what the files on disk agree with; the refusal was told.
  if (WritesStopped(*this)) return;
  if (KnoHandle < 0 || knoFd_ < 0) {
    ShowError("Negative KNO file handle");
    return;
  }
  const std::string shown = BasePath + "." + "Kno";
  int tempFd = -1;
  std::string tempPath;
  try {
    if (withOptimizationRecord) WriteOptimizationRecord(BasePath, false);
    // A commit point: every record written before it is in its file first.
    DrainWriteBack();
    Header.Version = kCurrentHeaderVersion;
    std::array<std::uint8_t, kDataRecordSize> image{};
    EncodeDataRecord(Header, image);

    // A header of today's size is overwritten in place: one write inside the first page, which a killed
    // process never leaves half done, flushed to the device with the next grouped flush. Its size and link
    // are asked of the system only until they were seen once under the lock.
    if (!knoInPlace_) {
      struct stat current {};
      knoInPlace_ = FileStat(knoFd_, &current) == 0 && current.st_size == off_t(kDataRecordSize) &&
                    current.st_nlink == 1;
    }
    if (knoInPlace_ && FileWriteAt(knoFd_, image.data(), image.size(), 0) == ssize_t(image.size())) {
      FlushLater(knoFd_);
      return;
    }
    knoInPlace_ = false;
    // A header the closed gate refuses is not replaced either: the replacement is made beside it, where
    // the gate does not look, and would be written once space came back.
    // Told in the header's own words: nothing of it was written.
    if (WriteGateRefuses(KnoFileName())) throw TShortHeaderWrite("Cannot write all data to KNO file\r\nData written: 0 bytes");
    // Another size (an older layout): replaced whole. Through a symbolic link the file it names is
    // replaced, not the link.
    std::error_code ec;
    std::string target = std::filesystem::canonical(ResolveCaseInsensitive(KnoFileName()), ec).string();
    if (ec) throw std::system_error(ec, "Cannot resolve " + KnoFileName());
    struct stat st {};
    if (::fstat(knoFd_, &st) != 0) throw std::system_error(errno, FileErrorCategory(), "Cannot read " + target);

    tempFd = FileCreateUnique(ExtractFileDir(target), ExtractFileName(target) + ".tmp-", "", tempPath);
    if (tempFd < 0) tempPath.clear();  // nothing made: no name of ours to remove
    if (tempFd < 0) throw std::system_error(errno, FileErrorCategory(), "Cannot create a file beside " + target);
    if (::flock(tempFd, LOCK_EX | LOCK_NB) != 0) throw std::system_error(errno, FileErrorCategory(), "Cannot lock");
    ::fchmod(tempFd, st.st_mode & 07777);
    WriteAll(tempFd, image.data(), image.size());
    if (FileSyncAll(tempFd) != 0) throw std::system_error(errno, FileErrorCategory(), "Cannot flush " + target);
    if (FileRename(tempPath, target) != 0)
      throw std::system_error(errno, FileErrorCategory(), "Cannot replace " + target);
    tempPath.clear();
    // The new file is locked and in place: the old descriptor (an unlinked file now) can go.
    FlushBeforeClose(knoFd_);
    FileClose(knoFd_);
    knoFd_ = tempFd;
    KnoHandle = tempFd;
    tempFd = -1;
    knoInPlace_ = true;
    const int dir = ::open(ExtractFileDir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  } catch (const std::exception& e) {
    if (tempFd >= 0) FileClose(tempFd);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    if (dynamic_cast<const TShortHeaderWrite*>(&e)) ShowError(e.what());
    else ShowErrorWithException("Cannot write to KNO file:\r\n    " + shown, &e);
  }
}

void TDatabase::VerifyDataRecord() {
  // The repair lists what it will mend instead of stopping on it.
  const auto fatal = [this](const std::string& text) {
    if (RepairInProgress) ReportMessage(text);
    else FatalError(text);
  };
  try {
    const std::string kno = BasePath + ".Kno";
    const std::int32_t records = ElementCount();
    if (Header.Total < 10 && records > 100)
      ShowInformation("Warning! Only " + std::to_string(Header.Total) + " element reported in" + "\r\n" +
                      "a collection with " + std::to_string(records) + " element records!");
    if (Header.Total == 0) fatal("KNO file is damaged!\r\nTotal=0\r\n" + kno);
    const std::int32_t pending = PendingQueue ? PendingQueue->Count() : 0;
    if (Header.Total < pending)
      fatal("Total is less than Pending\r\nTotal=" + std::to_string(Header.Total) + "\r\n" + "Pending=" +
                 std::to_string(pending) + "\r\n" + kno);
    if (Header.Total < Header.Memorized)
      fatal("Total is less than Memorized\r\nTotal=" + std::to_string(Header.Total) + "\r\n" + "Memorized=" +
                 std::to_string(Header.Memorized) + "\r\n" + kno);
    const double burden = Header.ItemBurden + Header.TopicBurden;
    if (burden > Header.Memorized + 0.0001)
      fatal("Burden greater than Memorized!\r\nMemorized=" + std::to_string(Header.Memorized) + "\r\n" +
                 "Burden=" + FormatFloat("0.#######", burden));
    if (burden < 0.0001 && Header.Memorized > 0)
      fatal("Burden is zero in a collection with " + std::to_string(Header.Memorized) + " memorized elements!");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying KNO record", &e);
  }
}

void TDatabase::NewDataRecord() {
  Header = DataRecord{};
  SetFirstDayToToday();
  Header.LastDay = 1;
  Header.DefaultForgettingIndex = 10;
  Header.AverageRepetitionTime = 5.0;
  Header.SpareReal = 4.0;
  Header.Version = kCurrentHeaderVersion;
  Header.Total = 1;
  Header.Items = 0;
}

void TDatabase::SetFirstDayToToday() {
  try {
    const double day = std::trunc(Date()) - std::trunc(BaseDate);
    if (!(day >= 0 && day <= 65535)) throw std::range_error("Range check error");
    Header.FirstDay = static_cast<std::uint16_t>(day);
    Header.LastDay = 1;
    TodayCache = 0;
  } catch (const std::exception&) {
    ShowError("Error setting the first day");
  }
}

void TDatabase::CloseKnoFile() {
  if (KnoHandle == -1 && knoFd_ < 0) return;
  const int fd = knoFd_;
  knoFd_ = -1;
  KnoHandle = -1;
  knoInPlace_ = false;
  if (fd >= 0) FlushBeforeClose(fd);
  if (fd >= 0 && FileClose(fd) != 0) ShowError("Error closing kno file");
}
