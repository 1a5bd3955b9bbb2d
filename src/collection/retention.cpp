// Retention records: registering each repetition in the history and in the day counters, reading the
// counters for the statistics, and rebuilding both files from the history when one is missing.
#include "collection/retention.h"
#include "collection/program_state.h"

#include <array>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history_services.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "platform/field_table.h"

namespace {

// Three states are possible: closed, open for one operation (Open without Kept), and kept open
// between operations (Open with Kept). Both files share the one Open flag, because they are opened
// and closed as a pair.
struct TRetentionFiles {
  TRecordFile Ret{kRetentionRecordSize};
  TRecordFile Back{kRetentionRecordSize};
  bool Open = false;
  // The collection whose files stay open between operations, and whether they are open for it now.
  const TDatabase* KeptFor = nullptr;
  bool Kept = false;
};

// One pair of files serves the whole program, so nested operations find what an outer one has
// already opened.
TRetentionFiles& Files() {
  static TRetentionFiles files;
  return files;
}

// Scopes may nest. Only the scope that really opened the files gets opened_ set and closes them;
// inner scopes, and scopes over kept files, leave them alone.
class TRetentionScope {
public:
  TRetentionScope(TDatabase& db, bool create = false) { OpenRetentionFiles(db, opened_, create); }
  ~TRetentionScope() { CloseRetentionFiles(opened_); }
  TRetentionScope(const TRetentionScope&) = delete;
  TRetentionScope& operator=(const TRetentionScope&) = delete;

private:
  bool opened_ = false;
};

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// Throwing forms: a read that fails must never pass for a day of zeros in a read-modify-write.
TRetentionRecord ReadRaw(TRecordFile& file, std::int32_t day) {
  // Days count from 1, records from 0. A day past the end has nothing registered yet and reads as
  // zeros, which is not a failure.
  if (day <= 0 || day > file.Count()) return TRetentionRecord{};
  std::array<std::uint8_t, kRetentionRecordSize> bytes{};
  if (!file.Read(day - 1, bytes.data())) throw std::runtime_error("Read beyond end of file: day " + std::to_string(day));
  return DecodeRetentionRecord(bytes);
}

void WriteRaw(TRecordFile& file, std::int32_t day, const TRetentionRecord& record) {
  if (day <= 0) return;
  // A record's position is its day, so the days skipped since the last write need records first.
  // With 10 records and day 15, the file grows to 14 and the new record goes to index 14.
  if (file.Count() < day - 1) file.Resize(day - 1);
  std::array<std::uint8_t, kRetentionRecordSize> bytes{};
  EncodeRetentionRecord(record, bytes);
  file.Write(day - 1, bytes.data());
}

using TCounter = std::uint16_t TRetentionRecord::*;

void AddOne(TRecordFile& file, std::int32_t day, TCounter counter) {
  if (day <= 0) return;
  TRetentionRecord r = ReadRaw(file, day);
  // Another increment would wrap 65535 to 0 and lose the day's count. Throwing here leaves the
  // stored record as it was.
  if (r.*counter == std::numeric_limits<std::uint16_t>::max())
    throw std::overflow_error("Retention counter of day " + std::to_string(day) + " is full");
  ++(r.*counter);
  WriteRaw(file, day, r);
}

// The counter of a grade; null for grades above 5.
TCounter GradeCounter(int grade) {
  // Negative grades would land here too, so RegisterGradedRepetition turns them away before asking
  // for a counter.
  if (grade <= 2) return &TRetentionRecord::Failed;
  if (grade == 3) return &TRetentionRecord::Grade3;
  if (grade == 4) return &TRetentionRecord::Grade4;
  if (grade == 5) return &TRetentionRecord::Grade5;
  return nullptr;
}

bool FileExists(const std::string& path) {
  // The error_code form makes a path that cannot be examined count as missing instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// One day of one file for the statistics: read from the files kept open for the collection, else from
// that file alone, so a missing other file does not fail the read.
bool OpenFor(const TDatabase& db) {
  const auto& f = Files();
  return f.Open && (!f.Kept || f.KeptFor == &db);
}

TRetentionRecord ReadDayOfFile(TDatabase& db, bool back, std::int32_t day) {
  if (OpenFor(db)) return ReadRaw(RetentionFile(back), day);
  TRecordFile file(kRetentionRecordSize);
  file.Open(RetentionFileName(db, back), true);
  return ReadRaw(file, day);
}

}  // namespace

namespace {
namespace fc = field_codec;
constexpr fc::FieldTable<fc::Field<&TRetentionRecord::NewItems, fc::U16>, fc::Field<&TRetentionRecord::Grade5, fc::U16>,
                         fc::Field<&TRetentionRecord::Grade4, fc::U16>, fc::Field<&TRetentionRecord::Grade3, fc::U16>,
                         fc::Field<&TRetentionRecord::Failed, fc::U16>,
                         fc::Field<&TRetentionRecord::Ungraded, fc::U16>>
    kRetentionRecordFields;
// The files and the buffers of ReadRaw and WriteRaw are sized by the constant, so a field added to
// the table alone must stop the build.
static_assert(kRetentionRecordFields.kSize == kRetentionRecordSize);
}  // namespace

KV_RECORD_CODEC(RetentionRecord, kRetentionRecordFields)

// ---- the files ----

std::string RetentionFileName(TDatabase& db, bool back) {
  return db.CollectionFile(back ? "\\info\\BackRet.dat" : "\\info\\Ret.dat");
}

// Hands out the file object whether or not it is open; callers need a live TRetentionScope or a
// successful OpenFor first.
TRecordFile& RetentionFile(bool back) { return back ? Files().Back : Files().Ret; }

// Opens both files or neither. On return, opened tells the caller whether it must close them: it
// stays false when they were open already or are now kept for this collection.
void OpenRetentionFiles(TDatabase& db, bool& opened, bool create) {
  auto& f = Files();
  opened = false;
  if (f.Open) {
    if (!f.Kept || f.KeptFor == &db) return;
    // The files kept for another collection give way. KeptFor still names that collection, so the
    // pair opened below lasts for this operation only, and the other collection's next operation
    // opens and keeps its own again.
    CloseRetentionFiles(true);
  }
  const bool readOnly = db.RecordFilesReadOnly;
  f.Ret.Open(RetentionFileName(db, false), readOnly, create && !readOnly);
  try {
    f.Back.Open(RetentionFileName(db, true), readOnly, create && !readOnly);
  } catch (...) {
    // Without this, Ret would stay open while Open is still false, and no later close would reach
    // it.
    f.Ret.Close();
    throw;
  }
  f.Open = true;
  f.Kept = f.KeptFor == &db;
  opened = !f.Kept;
}

void CloseRetentionFiles(bool opened) {
  auto& f = Files();
  // A false opened means that an outer scope or the keeping owns the files.
  if (!opened || !f.Open) return;
  // The flags are cleared before the closing, so a failed close still leaves the state closed and
  // the next operation opens the files afresh.
  f.Open = false;
  f.Kept = false;
  // Runs from destructors: a failed close is reported, never thrown.
  try {
    f.Ret.Close();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot close Ret.dat", &e);
  }
  // A separate try lets Back be closed even when closing Ret has failed.
  try {
    f.Back.Close();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot close BackRet.dat", &e);
  }
}

void KeepRetentionFilesOpen(TDatabase& db, bool keep) {
  auto& f = Files();
  if (keep) {
    // Remembered even if nothing can be opened yet: when VerifyRetentionData later creates the
    // files, OpenRetentionFiles sees this collection here and marks them as kept.
    f.KeptFor = &db;
    // Missing files are kept from the operation that creates them.
    if (f.Open || !FileExists(RetentionFileName(db, false)) || !FileExists(RetentionFileName(db, true))) return;
    bool opened = false;
    try {
      OpenRetentionFiles(db, opened);
    } catch (const std::exception&) {
      // Opened per operation instead, which reports what fails.
    }
    return;
  }
  if (f.KeptFor != &db) return;
  f.KeptFor = nullptr;
  // Files opened by an operation still running are not marked Kept; its scope closes them.
  if (f.Kept) CloseRetentionFiles(true);
}

// ---- registering repetitions ----

void RegisterRepetition(TDatabase& db, std::int32_t element, int newRepetitions, int newLapses, bool automatic,
                        std::int32_t& link, double uFactor, double expectedForgettingIndex, double newAFactor,
                        int grade, std::int32_t today, std::int32_t usedInterval) {
  try {
    const std::int32_t priority = HistoryServices().PriorityPosition(db, element);
    // When the mode and the grade disagree, the mode wins: the grade is replaced after a message
    // and the repetition is still recorded.
    if (automatic && grade != kGradeAutomatic) {
      ShowError("Grade is not -1 in automatic mode");
      grade = kGradeAutomatic;
    } else if (!automatic && grade == kGradeAutomatic) {
      ShowError("Grade is -1 in non-automatic mode");
      grade = kGradeNone;
    }
    AddHistoryRecord(db, element, newRepetitions, newLapses, usedInterval, today, priority, grade, newAFactor,
                     expectedForgettingIndex, uFactor, link);
    // Automatic repetitions enter the history but not the day counters.
    if (automatic) return;
    // Held across the calls below, so that their own scopes find the files open and do not open
    // and close them again.
    TRetentionScope scope(db);
    const std::int32_t previous = today - usedInterval;
    if (grade == kGradeNone)
      RegisterUngradedRepetition(db, today, previous);
    else
      RegisterGradedRepetition(db, today, previous, newRepetitions == 1 && newLapses == 0, grade);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating repetition history", &e);
  }
}

// Counts one repetition twice: in Ret under the day it was made, and in Back under the day of the
// repetition before it. Grade 4 on day 100 after an interval of 30 adds one to Grade4 of day 100
// in Ret and of day 70 in Back. A grade above 5 has no counter and is counted only if the
// repetition is a first one, as a new item.
void RegisterGradedRepetition(TDatabase& db, std::int32_t day, std::int32_t previous, bool first, int grade) {
  if (grade < 0) return;
  try {
    TRetentionScope scope(db);
    const TCounter counter = GradeCounter(grade);
    if (day > 0) {
      // A first repetition tests no earlier learning, so it counts as a new item and its grade
      // stays out of the day's retention in Ret.
      if (first)
        AddOne(Files().Ret, day, &TRetentionRecord::NewItems);
      else if (counter)
        AddOne(Files().Ret, day, counter);
    }
    // An interval of 0 has no earlier day to credit, and a previous day of 0 or less lies before
    // the first record.
    if (previous != day && previous > 0 && counter) AddOne(Files().Back, previous, counter);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating retention record", &e);
  }
}

void RegisterUngradedRepetition(TDatabase& db, std::int32_t day, std::int32_t previous) {
  try {
    TRetentionScope scope(db);
    // No check of the days is needed here, since AddOne ignores those below 1.
    AddOne(Files().Ret, day, &TRetentionRecord::Ungraded);
    if (previous != day) AddOne(Files().Back, previous, &TRetentionRecord::Ungraded);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating retention record", &e);
  }
}

// Reports a failed read and returns zeros, which the caller cannot tell from an empty day; code
// that writes the record back must use ReadRaw.
TRetentionRecord ReadRetentionRecord(TRecordFile& file, std::int32_t day) {
  try {
    return ReadRaw(file, day);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading retention record of day #" + std::to_string(day), &e);
    return TRetentionRecord{};
  }
}

void WriteRetentionRecord(TRecordFile& file, std::int32_t day, const TRetentionRecord& record) {
  try {
    WriteRaw(file, day, record);
  } catch (const std::exception&) {
    ShowError("Error writing retention record");
  }
}

// ---- reading for the statistics ----

void ComputeRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& newItems,
                           int& graded, int& withoutGrade, int& total) {
  // These values remain if the day is below 1, the file is missing or the read fails. A retention
  // of -1 therefore means no data, while -0.01 below means a day that was read but has no graded
  // repetitions.
  retention = -1;
  newItems = graded = withoutGrade = total = 0;
  if (day < 1) return;
  try {
    if (!OpenFor(db) && !FileExists(RetentionFileName(db, back))) return;
    const TRetentionRecord r = ReadDayOfFile(db, back, day);
    const int recalled = r.Grade5 + r.Grade4 + r.Grade3;
    graded = recalled + r.Failed;
    // With 10 fives, 20 fours, 6 threes and 4 failures, recalled is 36, graded is 40 and retention
    // is 0.9. New and ungraded repetitions enter only the total.
    retention = graded == 0 ? -0.01 : double(recalled) / double(graded);
    newItems = r.NewItems;
    withoutGrade = r.Ungraded;
    total = newItems + graded + withoutGrade;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute retention for day #" + std::to_string(day), &e);
  }
}

void GetRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& graded, int& total) {
  int newItems = 0, withoutGrade = 0;
  ComputeRetentionOfDay(db, back, day, retention, newItems, graded, withoutGrade, total);
}

int GetNewItemsOfDay(TDatabase& db, std::int32_t day) {
  if (day < 1) return 0;
  try {
    // New items are registered in Ret alone, so Back is not consulted.
    return ReadDayOfFile(db, false, day).NewItems;
  } catch (const std::exception&) {
    ShowError("Cannot get new items from day #" + std::to_string(day));
    return 0;
  }
}

void DeleteRetentionData(TDatabase& db, bool back, std::int32_t day) {
  try {
    TRetentionScope scope(db);
    TRecordFile& file = RetentionFile(back);
    // The record is zeroed, not removed, because removal would shift later days. Days past the end
    // are skipped, or WriteRaw would lengthen the file for nothing.
    if (day >= 1 && file.Count() >= day) WriteRaw(file, day, TRetentionRecord{});
  } catch (const std::exception&) {
    ShowError("Error deleting retention data");
  }
}

// ---- rebuilding from the history ----

void AddHistoryToRetention(TDatabase& db, std::int32_t element, const TElementHistory& history, ElementType type) {
  for (const THistoryRecord& r : history) {
    // A record of another element ends the walk through this history; the records before it stay
    // counted.
    if (r.Element != std::uint32_t(element)) {
      if (!db.OldFormat)
        ShowError("Element number mismatch in repetition history\r\nHistory of " + Caption(element) + "\r\n" +
                  "Record of " + Caption(std::int32_t(r.Element)));
      return;
    }
    const std::int32_t previous = std::int32_t(r.Day) - r.Interval;
    // Day 3 with an interval of 5 gives -2 and stops here. A previous day of exactly 0 passes, and
    // the registering leaves it out of Back.
    if (previous < 0) {
      if (!db.OldFormat)
        ShowInformation("Date from before the first day found\r\n   " + Caption(element) + "\r\n   " + "Date: " +
                        FormatDateTime("ddddd", db.DayNumberToDate(previous)) + "\r\n   " + "First day: " +
                        FormatDateTime("ddddd", db.DayNumberToDate(1)));
      return;
    }
    if (type == ElementType::Item) {
      int grade = r.Grade;
      // A record without a grade gets one from its state: Repetitions 1 with Lapses 2 means the
      // item was just forgotten, so 2; Repetitions 5 means it was recalled, so 4.
      if (grade < 0) grade = r.Repetitions < 2 && r.Lapses > 0 ? 2 : 4;
      RegisterGradedRepetition(db, r.Day, previous, r.Repetitions == 1 && r.Lapses == 0, grade);
    } else {
      RegisterUngradedRepetition(db, r.Day, previous);
    }
  }
}

void VerifyRetentionData(TDatabase& db) {
  if (FileExists(RetentionFileName(db, false)) && FileExists(RetentionFileName(db, true))) return;
  try {
    const std::int32_t count = db.ElementCount();
    TProgressBox box;
    box.StartReport("Collecting retention data", count);
    box.LogMessage("Retention data errors can be ignored", false);
    {
      TRetentionScope scope(db, true);
      // Both files are emptied even if only one was missing: the history is counted into both, and
      // the counts in the surviving file would otherwise double.
      Files().Ret.Resize(0);
      Files().Back.Resize(0);
      THistoryFileScope history(db);
      std::vector<TElementInfo> elements;
      db.ReadElementInfoRange(1, count, elements);
      for (std::int32_t e = 1; e <= std::int32_t(elements.size()); ++e) {
        if (e % 500 == 0) {
          box.ShowDone(e);
          if (box.Break()) break;
        }
        const TElementInfo& record = elements[std::size_t(e - 1)];
        if (record.Status == ElementStatus::Deleted) continue;
        // Nothing to read: no chain and no present state to stand for one.
        if (record.RepHist == 0 && record.Status != ElementStatus::Memorized) continue;
        TElementHistory h;
        std::int32_t link = 0;
        UpdateErroneousHistory(db, e, false, h, link);
        AddHistoryToRetention(db, e, h, record.Type);
      }
    }
    box.Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying retention data file", &e);
  }
}

void ResetRetentionState() {
  auto& f = Files();
  // Closes the files whoever opened them. A scope still alive then finds Open false, and its own
  // close does nothing.
  if (f.Open) CloseRetentionFiles(true);
  f.KeptFor = nullptr;
  f.Kept = false;
}
