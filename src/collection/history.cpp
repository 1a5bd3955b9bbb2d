// The repetition history store: the record layout, the file, reading and writing per-element chains.
#include "collection/history.h"
#include "foundation/file_copy.h"
#include "collection/program_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history_services.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "platform/field_table.h"

namespace {

// Bounds one chain walk, so links that run in a circle end after 500 records. The walk goes from
// newest to oldest, so a longer chain loses its oldest records.
constexpr std::int32_t kMaxRecordsRead = 500;

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// Logs into the open progress box, when there is one.
void LogToOpenBox(const std::string& text) {
  if (ActiveProgressBox)
    ActiveProgressBox->LogMessage(text, false);
  else if (CurrentProgressBox)
    CurrentProgressBox->LogMessage(text, false);
}

void MarkVisited(std::int64_t link) {
  // Links count from 1 and the flags from 0: link 5 sets Visited[4]. The list grows on demand, and
  // nothing is noted unless VisitedActive is set.
  auto& st = RepetitionHistory();
  if (!st.VisitedActive || link < 1) return;
  if (std::size_t(link) > st.Visited.size()) st.Visited.resize(std::size_t(link), false);
  st.Visited[std::size_t(link - 1)] = true;
}

// A history record of the element's last repetition as its record tells it.
THistoryRecord LastRepetitionOf(std::int32_t element, const TElementInfo& record) {
  // Grade, Hour, UFactor, Priority and Next are left to the two callers, which fill them
  // differently.
  THistoryRecord r;
  r.Element = std::uint32_t(element);
  r.Repetitions = record.Repetitions;
  r.Lapses = record.Lapses;
  r.Interval = HistoryServices().PreviousInterval(record);
  r.Day = record.LastRepetition;
  r.AFactor = record.AFactor;
  r.ForgettingIndex = checked::Field<std::int8_t>(record.ForgettingIndex);
  return r;
}

// Appends the element's present state when the chain lacks it (InsertHistoryRecord drops a repetition
// already held).
void AppendCurrentStateRecord(TDatabase& db, std::int32_t element, const TElementInfo& record,
                              TElementHistory& history) {
  THistoryRecord r = LastRepetitionOf(element, record);
  // The element record tells the day of the last repetition but not its time.
  r.Hour = kNoHour;
  // FirstGrade belongs to the last repetition only when that was also the first: one repetition
  // and no lapse. Otherwise the marker kGradeFromRecord is stored instead.
  r.Grade = record.Repetitions == 1 && record.Lapses == 0 ? checked::Field<std::int8_t>(record.FirstGrade)
                                                          : kGradeFromRecord;
  r.UFactor = record.UFactor;
  r.Priority = HistoryServices().PriorityPosition(db, element);
  // One past the end: histories in memory run from oldest to newest, so the present state comes
  // last.
  InsertHistoryRecord(history, history.size() + 1, r);
}

void RegisterWithTimeline(TDatabase& db, const THistoryRecord& r) {
  // Without an hour code there is no moment to register; RepetitionHour would turn it into
  // midnight.
  if (r.Hour == kNoHour) return;
  try {
    // The day number gives the date and the code its fraction: code 85 is 14.17 hours, or about
    // 0.59 of a day.
    HistoryServices().RegisterTimelineActivity(db.DayNumberToDate(r.Day) + RepetitionHour(r.Hour) / 24.0);
  } catch (const std::exception&) {
    // Reported here and not passed on, so a timeline failure does not stop a save halfway through
    // a chain.
    ShowError("Cannot register repetition with timeline at Element #" + std::to_string(r.Element));
  }
}

}  // namespace

// ---- the record ----

namespace {
namespace fc = field_codec;
// The single description of the stored record. The partial decoder below takes its offsets from
// this table too, so a changed order or width changes the file format for both.
constexpr fc::FieldTable<
    fc::Field<&THistoryRecord::Element, fc::U32>, fc::Field<&THistoryRecord::Repetitions, fc::U8>,
    fc::Field<&THistoryRecord::Lapses, fc::U8>, fc::Field<&THistoryRecord::Interval, fc::U16>,
    fc::Field<&THistoryRecord::Day, fc::I16>, fc::Field<&THistoryRecord::Grade, fc::I8>,
    fc::Field<&THistoryRecord::AFactor, fc::U16>, fc::Field<&THistoryRecord::Next, fc::U32>,
    fc::Field<&THistoryRecord::ForgettingIndex, fc::I8>, fc::Field<&THistoryRecord::UFactor, fc::U16>,
    fc::Field<&THistoryRecord::Priority, fc::I32>, fc::Field<&THistoryRecord::Hour, fc::U8>>
    kHistoryRecordFields;
// Stops the build when a field is added or widened without kHistoryRecordSize following; the file
// is addressed in units of that size.
static_assert(kHistoryRecordFields.kSize == kHistoryRecordSize);
}  // namespace

KV_RECORD_CODEC(HistoryRecord, kHistoryRecordFields)

void DecodeHistoryElementAndDay(std::span<const std::uint8_t, kHistoryRecordSize> in, std::uint32_t& element,
                                std::int16_t& day) {
  // Picks two fields straight from the bytes at the table's offsets, without decoding the other
  // ten.
  fc::U32::Get(in.data() + kHistoryRecordFields.OffsetOf<&THistoryRecord::Element>(), element);
  fc::I16::Get(in.data() + kHistoryRecordFields.OffsetOf<&THistoryRecord::Day>(), day);
}

// ---- the file ----

TRepetitionHistoryState& RepetitionHistory() {
  // One state for the whole process, made at the first call. All collections share it, so only one
  // history file is open through it at a time.
  static TRepetitionHistoryState state;
  return state;
}

std::string RepetitionHistoryFileName(TDatabase& db) { return db.CollectionFile("\\info\\RepetitionHist.dat"); }

// Sets opened to true only when the caller has to close the file again. A nested opening gets
// false, so the file stays open until the outermost user closes it.
void OpenRepetitionHistory(TDatabase& db, bool& opened) {
  auto& st = RepetitionHistory();
  opened = false;
  if (st.Open) {
    // A file opened by a running operation, or kept for this same collection, is used as it is.
    // One kept for another collection is closed first.
    if (!st.Kept || st.KeptFor == &db) return;
    ReleaseKeptRepetitionHistory();
  }
  try {
    st.File.Open(RepetitionHistoryFileName(db), db.RecordFilesReadOnly, !db.RecordFilesReadOnly);
    st.Open = true;
    // A kept file reports opened as false, so no operation closes it when it ends.
    st.Kept = st.KeptFor == &db;
    opened = !st.Kept;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open RepetitionHist.dat", &e);
  }
}

void CloseRepetitionHistory(bool opened) {
  auto& st = RepetitionHistory();
  if (!opened || !st.Open) return;
  // The flags are cleared before the close, so the state counts as closed even when Close throws.
  st.Open = false;
  st.Kept = false;
  try {
    st.File.Close();
  } catch (const std::exception&) {
    ShowError("Cannot close RepetitionHist.dat");
  }
}

void ReleaseKeptRepetitionHistory() {
  // KeptFor stays set, so the next opening for that collection keeps the file again.
  if (RepetitionHistory().Kept) CloseRepetitionHistory(true);
}

void KeepRepetitionHistoryOpen(TDatabase& db, bool keep) {
  auto& st = RepetitionHistory();
  if (keep) {
    st.KeptFor = &db;
    if (st.Open) return;  // an operation has it open; the next opening keeps it
    bool opened = false;
    OpenRepetitionHistory(db, opened);
    return;
  }
  // A collection can withdraw only its own request; one made since by another collection stands.
  if (st.KeptFor != &db) return;
  st.KeptFor = nullptr;
  ReleaseKeptRepetitionHistory();
}

void DeleteRepetitionHistoryFile(TDatabase& db) {
  try {
    // The kept file is closed first; otherwise the shared state would go on reading and writing a
    // file that no longer has a name.
    ReleaseKeptRepetitionHistory();
    const std::string path = RepetitionHistoryFileName(db);
    std::error_code ec;
    RemovePath(path, ec);
    // Turns the error code into an exception, so this failure ends in the same message as any
    // other here.
    if (ec) throw std::filesystem::filesystem_error("Cannot delete", path, ec);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot erase RepetitionHist.dat file", &e);
  }
}

std::int64_t HistoryRecordCount() {
  auto& st = RepetitionHistory();
  // A closed file counts as empty, which puts every positive link beyond its end.
  return st.Open ? st.File.Count() : 0;
}

THistoryRecord ReadHistoryRecordAt(std::int64_t link) {
  std::array<std::uint8_t, kHistoryRecordSize> bytes{};
  // Link 0 means no record and link 1 is the file's index 0, hence the minus one.
  if (link < 1 || !RepetitionHistory().File.Read(link - 1, bytes.data()))
    throw std::out_of_range("Read beyond end of file: history record " + std::to_string(link));
  return DecodeHistoryRecord(bytes);
}

void WriteHistoryRecordAt(std::int64_t link, const THistoryRecord& record) {
  // The upper bound is that of RepHist, the 32-bit signed link in the element record: a record
  // beyond it could not be linked.
  if (link < 1 || link > std::numeric_limits<std::int32_t>::max())
    throw std::out_of_range("History record " + std::to_string(link) + " outside the file");
  std::array<std::uint8_t, kHistoryRecordSize> bytes{};
  EncodeHistoryRecord(record, bytes);
  RepetitionHistory().File.Write(link - 1, bytes.data());
}

// ---- in-memory histories ----

void InsertHistoryRecord(TElementHistory& history, std::size_t position, const THistoryRecord& record) {
  for (auto& h : history) {
    // The same repetition and lapse numbers within a day of each other are one repetition: with
    // day 100 held, day 101 is a duplicate and day 102 is not.
    if (h.Repetitions == record.Repetitions && h.Lapses == record.Lapses && h.Day >= record.Day - 1 &&
        h.Day <= record.Day + 1) {
      // The held record stays, but when it has no real grade it takes a valid one (0 to 5) from
      // the duplicate.
      if (h.Grade < 0 && record.Grade >= 0 && record.Grade <= 5) h.Grade = record.Grade;
      return;
    }
  }
  // Positions count from 1. Those out of range are moved to the nearest end: 0 inserts at the
  // front, and a value past the end appends.
  if (position < 1) position = 1;
  if (position > history.size() + 1) position = history.size() + 1;
  history.insert(history.begin() + std::ptrdiff_t(position - 1), record);
}

void DeleteHistoryRecordAt(TElementHistory& history, std::size_t position) {
  if (position >= 1 && position <= history.size()) history.erase(history.begin() + std::ptrdiff_t(position - 1));
}

// ---- reading a chain ----

void ReadElementHistory(TDatabase& db, std::int32_t element, TElementHistory& history) {
  auto& st = RepetitionHistory();
  history.clear();
  try {
    THistoryFileScope scope(db);
    TElementInfo record;
    db.ReadElementInfo(element, record);
    // Set before the chain is followed, so it holds even when the chain turns out to be broken.
    st.NextRepetition = record.Repetitions + 1;
    std::int64_t link = record.RepHist;
    // Also true for any chain when the file could not be opened, since the count is then 0. The
    // chain is taken as empty, and a memorized element still gets its present state below.
    if (HistoryRecordCount() < link) {
      if (!db.OldFormat) LogToOpenBox("Records beyond file end at " + Caption(element));
      link = 0;
    }
    std::int32_t read = 0;
    // Counts the records read, not those held: duplicates are dropped on insertion, so in a
    // circular chain the history would stop growing and never reach the limit.
    while (link > 0 && read < kMaxRecordsRead) {
      const THistoryRecord r = ReadHistoryRecordAt(link);
      MarkVisited(link);
      ++st.RecordsRead;
      ++read;
      // The file links from newest to oldest; inserting each record at the front leaves the
      // history oldest first.
      InsertHistoryRecord(history, 1, r);
      link = r.Next;
      if (HistoryRecordCount() < link) {
        ShowError("Repetition history pointer beyond the file size\r\n" + Caption(element) + "\r\n" + "Pointer=" +
                  std::to_string(link) + "\r\n" + "File size=" + std::to_string(HistoryRecordCount()));
        // The records gathered so far stay in the history, but the present state is not appended.
        return;
      }
    }
    if (record.Status == ElementStatus::Memorized) AppendCurrentStateRecord(db, element, record, history);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting history of repetitions for " + Caption(element), &e);
  }
}

// ---- appending ----

std::uint8_t CurrentHourCode() {
  TDateTime now = Now();
  // Whole milliseconds of the day, so that 14:10 gives code 85 and not 84 from a rounding error.
  std::int64_t ms = std::int64_t(std::nearbyint((now - std::floor(now)) * 86400000.0));
  // In the day's last half millisecond the rounding gives 86400000, which would already be the
  // next day.
  if (ms >= 86400000) ms = 86399999;
  const std::int64_t shift = CollectionNeighbours().MidnightShift();
  // Hours before the shifted midnight still belong to the previous day and count on past 24. With
  // a shift of 3, 01:30 is 5400000 ms, becomes 91800000 and gives code 153, or 25.5 hours.
  if (shift * 3600000 > ms) ms += 24 * 3600000;
  return std::uint8_t(ms / 600000);  // whole part of 6 x hours; at most 48 x 6 - 1
}

// The code counts steps of ten minutes. A missing hour gives 0.0, the same as midnight, so a
// caller that must tell them apart has to look at the code itself.
double RepetitionHour(std::uint8_t code) { return code == kNoHour ? 0.0 : code / 6.0; }

namespace {

// Appends the records (the later ones linking to the earlier) in one write; link becomes the position of
// the last one.
void WriteHistoryRecords(TDatabase& db, std::span<const THistoryRecord> records, std::int32_t& link) {
  {
    THistoryFileScope scope(db);
    // A failed opening is only reported, not thrown. Without this check the count would be 0 and
    // the append would aim at record 1.
    if (!RepetitionHistory().Open) throw std::runtime_error("RepetitionHist.dat is not open");
    // With 100 records in the file, two new ones take links 101 and 102, written from index 100;
    // link becomes 102.
    const std::int64_t position = HistoryRecordCount() + 1;
    const std::int64_t last = position + std::int64_t(records.size()) - 1;
    if (last > std::numeric_limits<std::int32_t>::max())
      throw std::out_of_range("History record " + std::to_string(last) + " outside the file");
    std::vector<std::uint8_t> bytes(records.size() * kHistoryRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
      EncodeHistoryRecord(records[i], std::span<std::uint8_t, kHistoryRecordSize>(bytes.data() + i * kHistoryRecordSize,
                                                                                    kHistoryRecordSize));
    RepetitionHistory().File.WriteRange(position - 1, std::int64_t(records.size()), bytes.data());
    // Set only after the write succeeded; on a failure the caller's link still names the old
    // chain.
    link = std::int32_t(last);
  }
  // Only graded records enter the day lists. Those with a negative grade, such as a last
  // repetition added afterwards, are left out.
  for (const THistoryRecord& r : records)
    if (r.Grade >= 0) HistoryServices().AddToHistorySubset(db, r.Day, std::int32_t(r.Element));
}

// The record of an element's last repetition, for a chain that lacks it.
THistoryRecord LastRepetitionRecord(TDatabase& db, std::int32_t element, const TElementInfo& record) {
  THistoryRecord r = LastRepetitionOf(element, record);
  // The time is not stored with the element, so the present time stands in for it when the
  // repetition was today; for an earlier day it stays unknown.
  r.Hour = record.LastRepetition == db.Today() ? CurrentHourCode() : kNoHour;
  r.Priority = -1;
  r.Grade = kGradeNone;
  // Nothing older is known, so this record ends the chain.
  r.Next = 0;
  r.UFactor = 0;
  return r;
}

}  // namespace

void WriteHistoryRecord(TDatabase& db, const THistoryRecord& record, std::int32_t& link) {
  // The record's Next must already be set: link is only an output here and is not written into the
  // record.
  WriteHistoryRecords(db, std::span<const THistoryRecord>(&record, 1), link);
}

void AddLastRepetitionRecord(TDatabase& db, std::int32_t element, TElementInfo& record) {
  // An element never repeated has nothing to record. Otherwise RepHist changes in memory only, and
  // storing the element record is left to the caller.
  if (record.Repetitions == 0) return;
  try {
    WriteHistoryRecord(db, LastRepetitionRecord(db, element, record), record.RepHist);
  } catch (const std::exception&) {
    ShowError("Cannot add last repetition history record");
  }
}

void AddHistoryRecord(TDatabase& db, std::int32_t element, int repetitions, int lapses, int interval, int day,
                      std::int32_t priority, int grade, double aFactor, double forgettingIndex, double uFactor,
                      std::int32_t& link) {
  try {
    // Holds the file open across the whole call: the count used for Next below is the real one,
    // and the write appends at that same place.
    THistoryFileScope scope(db);
    // A chain that lacks the element's last repetition gets it first, in the same write as this one.
    std::optional<THistoryRecord> missing;
    // A later repetition or a lapse with no link means that earlier repetitions took place but the
    // caller knows of no chain.
    if (link == 0 && (repetitions > 1 || lapses > 0)) {
      TElementInfo record;
      db.ReadElementInfo(element, record);
      link = record.RepHist;
      if (record.Repetitions != 0) {
        try {
          missing = LastRepetitionRecord(db, element, record);
        } catch (const std::exception&) {
          // The new record is still written when the missing one cannot be made; it then links to
          // the stored RepHist.
          ShowError("Cannot add last repetition history record");
        }
      }
    }
    // Every field is checked before anything is written: a value that does not fit is a failure,
    // never a wrapped one.
    THistoryRecord r;
    r.Element = checked::Field<std::uint32_t>(element);
    r.Repetitions = checked::Field<std::uint8_t>(repetitions);
    r.Lapses = checked::Field<std::uint8_t>(lapses);
    r.Interval = checked::Field<std::uint16_t>(interval);
    r.Day = checked::Field<std::int16_t>(day);
    r.Grade = checked::Field<std::int8_t>(grade);
    // Factors are stored in thousandths: 2.5 becomes 2500.
    r.AFactor = checked::Field<std::uint16_t>(checked::Round(aFactor * 1000));
    r.Next = checked::Field<std::uint32_t>(link);
    std::int64_t fi = checked::Round(forgettingIndex);
    // An index outside 1 to 95 is stored as 0 and not treated as a failure.
    if (fi < 1 || fi > 95) fi = 0;
    r.ForgettingIndex = checked::Field<std::int8_t>(fi);
    // The cap keeps the value within 16 bits: 60 becomes 60000, while 70 would need 70000, above
    // the limit of 65535.
    const double u = checked::Finite(uFactor) > 60 ? 60 : uFactor;
    r.UFactor = checked::Field<std::uint16_t>(checked::Round(u * 1000));
    r.Priority = priority;
    r.Hour = day == db.Today() ? CurrentHourCode() : kNoHour;
    if (missing) {
      // The missing record goes first, right after the present end. With 40 records in the file it
      // becomes 41, this one links to 41 and is written as 42, and link becomes 42.
      r.Next = checked::Field<std::uint32_t>(HistoryRecordCount() + 1);
      const THistoryRecord both[2] = {*missing, r};
      WriteHistoryRecords(db, both, link);
    } else {
      WriteHistoryRecord(db, r, link);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot access repetition history data", &e);
  }
}

// ---- rewriting and deleting a chain ----

namespace {

// The positions a save wrote. Most chains are a few records long: the first ones go in a short list, and
// only a long chain's further ones take set nodes.
class TWrittenPositions {
public:
  bool contains(std::int64_t pos) const {
    // Only the first n_ entries of few_ have been set, so the search must not go beyond them.
    return std::find(few_.begin(), few_.begin() + n_, pos) != few_.begin() + n_ || many_.contains(pos);
  }
  void insert(std::int64_t pos) {
    if (n_ < few_.size()) few_[n_++] = pos;
    else many_.insert(pos);
  }

private:
  std::array<std::int64_t, 32> few_;
  std::size_t n_ = 0;
  std::unordered_set<std::int64_t> many_;
};

}  // namespace

// Writes a history (oldest first) over the element's old chain, newest record at its head. Old
// positions are reused, missing ones are appended and surplus ones cleared. With a chain 10, 20,
// 30 and two records, the newer goes to 10, the older to 20, and 30 is emptied.
void SaveElementHistory(TDatabase& db, TElementHistory& history) {
  if (history.empty()) {
    ShowError("Cannot save empty element history");
    return;
  }
  if (history.front().Element == 0) {
    ShowError("ElementNo=0 in SaveElementHistory");
    return;
  }
  const std::uint32_t number = history.front().Element;
  // A number too large for a signed link becomes -1, which the range check below refuses; the
  // message still shows the number as it was stored.
  const std::int32_t element = number > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? -1 : std::int32_t(number);
  auto& st = RepetitionHistory();
  try {
    THistoryFileScope scope(db);
    // A chain for an element the collection does not have would be written where no record leads.
    if (element < 1 || element > db.ElementCount()) {
      ShowError("Element #" + std::to_string(number) + " not found");
      return;
    }
    bool changed = false;
    CorrectElementHistory(db, history, element, false, changed);
    // The correction may have removed every record; the old chain then stays as it is.
    if (history.empty()) return;
    TElementInfo record;
    db.ReadElementInfo(element, record);
    const std::int32_t oldLink = record.RepHist;
    // A link that leaves the file leads nowhere: the chain starts anew and the link follows it.
    if (record.RepHist < 0 || record.RepHist > HistoryRecordCount()) record.RepHist = 0;
    std::int64_t pos = record.RepHist;
    const std::size_t length = history.size();
    // Positions written by this save; the old chain is not followed into them again (a circular old
    // chain would otherwise have its new records cleared).
    TWrittenPositions written;
    for (std::size_t i = 1;; ++i) {
      const std::int64_t count = HistoryRecordCount();
      const bool onOldChain = pos > 0 && pos <= count && !written.contains(pos);
      THistoryRecord old;
      std::int64_t j = 0;
      if (onOldChain) {
        old = ReadHistoryRecordAt(pos);
        // A record of another element is reported but still overwritten. Element 0 marks a cleared
        // record and is no conflict.
        if (old.Element != 0 && old.Element != number && !db.OldFormat)
          ShowError("Erroneous repetition history record found\r\n   Writing " + Caption(element) + "\r\n   " +
                    "Overwriting " + Caption(std::int32_t(old.Element)));
        j = old.Next;
        // The new chain must never point outside the file or back into itself.
        if (j > count || j == pos || written.contains(j)) j = 0;
      } else {
        if (i > length) break;
        pos = count + 1;
        j = 0;
      }
      if (j == 0 && i < length) {
        // More records follow but the old chain has ended, so the next one goes to the end of the
        // file. If this record is itself being appended at count + 1, the next takes count + 2.
        j = count + 1;
        if (j == pos) j = count + 2;
      }
      // The first record written to a new chain is its newest, so its position becomes the
      // element's link.
      if (record.RepHist == 0) record.RepHist = std::int32_t(pos);
      THistoryRecord out;
      if (i <= length) {
        // Counts backwards from the newest: with three records, i = 1 takes history[2] and i = 3
        // takes history[0], which ends the chain.
        out = history[length - i];
        out.Next = i == length ? 0 : std::uint32_t(j);
      } else {
        out = old;
        // A surplus record keeps its place in the file; Element 0 marks it as belonging to no
        // element.
        out.Element = 0;
        out.Next = 0;
      }
      WriteHistoryRecordAt(pos, out);
      // A recovery running around this save must not take the new records for strays.
      if (out.Element != 0) MarkVisited(pos);
      ++st.RecordsWritten;
      written.insert(pos);
      RegisterWithTimeline(db, out);
      pos = j;
      if (pos == 0) break;
    }
    // Comes after the chain is written, so the element never links to a record that does not exist
    // yet. When the head stayed in place, nothing needs storing.
    if (record.RepHist != oldLink) db.WriteElementInfo(element, record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving repetition history\r\n" + Caption(element), &e);
  }
}

// Empties the chain's records in place, without shrinking the file, and leaves 0 in link. The
// caller has to store the new link in the element record.
void DeleteElementHistory(TDatabase& db, std::int32_t element, std::int32_t& link) {
  try {
    THistoryFileScope scope(db);
    std::unordered_set<std::int64_t> cleared;
    // The set ends a circular chain quietly. Without it, a record just emptied would be read again
    // with Element 0 and reported as a wrong one.
    while (link > 0 && link <= HistoryRecordCount() && !cleared.contains(link)) {
      const THistoryRecord r = ReadHistoryRecordAt(link);
      if (r.Element != std::uint32_t(element)) {
        if (!db.OldFormat)
          ShowError("Wrong repetition history record found\r\n   Writing " + Caption(element) + "\r\n   " +
                    "Overwriting " + Caption(std::int32_t(r.Element)));
        // Here link stays at the foreign record instead of becoming 0, and that record is left
        // untouched.
        return;
      }
      WriteHistoryRecordAt(link, THistoryRecord{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      cleared.insert(link);
      // Taken from the copy read before the record was emptied. A value beyond the signed range
      // becomes -1 and ends the walk.
      link = r.Next > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? -1 : std::int32_t(r.Next);
    }
    link = 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting repetition history of " + Caption(element), &e);
  }
}

void ResetRepetitionHistoryState() {
  auto& st = RepetitionHistory();
  // Passing true closes the file no matter who opened it, so no operation may still be using it at
  // this point.
  if (st.Open) CloseRepetitionHistory(true);
  st.KeptFor = nullptr;
  st.Kept = false;
  st.RecordsRead = st.RecordsWritten = 0;
  st.NextRepetition = 0;
  st.VisitedActive = false;
  st.Visited.clear();
}
