// The rows of the repetition history window and the repetition history backup file.
#include "collection/history_backup.h"

#include <cmath>
#include <fstream>
#include <set>

#include "collection/database.h"
#include "collection/history.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/block_output.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "foundation/text_files.h"
#include "platform/file_streams.h"

namespace {

std::string Num(std::int64_t n) { return std::to_string(n); }

// Pads on the left to at least two characters, so 7 becomes " 7", 12 stays "12" and 130 is not
// cut.
std::string RightAligned2(int value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

// Factors are stored times 1000, so 2500 is shown as 2.5 with two decimals. Zero means no factor
// is known and gives the caller's placeholder.
std::string Factor(std::uint16_t v, const char* none) { return v == 0 ? std::string(none) : FormatFloat("0.00", v / 1000.0); }

// The same code reads differently for items and non-items: kGradeNone is "Topic" for a non-item
// but "N/A 6" for an item. A non-item's remaining grades get an "E" in front, so 4 becomes "E4".
std::string GradeText(std::int8_t grade, bool nonItem) {
  if (nonItem) {
    switch (grade) {
      case kGradeAutomatic: return "Auto";
      case kGradeNone: return "Topic";
      case kGradeFromRecord: return "Future";
      default: return "E" + std::to_string(grade);
    }
  }
  switch (grade) {
    case kGradeAutomatic: return "N/A 1";
    case kGradeNone: return "N/A 6";
    case kGradeFromRecord: return "Future";
    case kGradeFirstUnknown: return "First";
    default: return std::to_string(grade);
  }
}

// Counts of the row added before, which is the newer repetition because rows run from newest to
// oldest. All zeros mean that no row has been added yet, and AddHistoryRow then puts no mark in
// front.
struct TRowState {
  int repetitions = 0, lapses = 0, interval = 0;
};

// A row that carries only a remark. The text goes into column 2, where ordinary rows show the
// date.
THistoryGridRow MarkRow(const char* text) {
  THistoryGridRow row;
  row[2] = text;
  return row;
}

// Adds one repetition below the newer ones, preceded by a mark row when its counts do not lead up
// to those in last. Calls must therefore go from the newest record to the oldest with the same
// last.
void AddHistoryRow(TDatabase& db, std::vector<THistoryGridRow>& rows, TRowState& last, const THistoryRecord& r,
                   bool nonItem) {
  // A row that fails is reported and left out. The exception stops here, so the caller goes on
  // with the older records.
  try {
    // A newer row with 1 repetition and 0 lapses is a first repetition, so an older record beneath
    // it belongs to a time before the element was started afresh. Otherwise a gap in the counts is
    // marked: 5 repetitions above 3 with lapses 1 and 1 gives the mark, because 5 is not 3 + 1 and
    // 1 is not 1 + 1, while 4 above 3 gives none.
    if (last.repetitions == 1 && last.lapses == 0 && r.Repetitions >= 1)
      rows.push_back(MarkRow("Reset"));
    else if (last.repetitions != r.Repetitions + 1 && last.repetitions != 1 && last.repetitions != 0 &&
             last.lapses != r.Lapses + 1)
      rows.push_back(MarkRow("... missing data ..."));
    THistoryGridRow row;
    // The star is a temporary flag for grades 0 to 2. FillRepetitionHistoryGrid replaces it with
    // the row number and "(f)". The lower bound keeps kGradeAutomatic (-1) from being flagged.
    row[0] = r.Grade >= 0 && r.Grade <= 2 ? "*" : "";
    std::string lapses = RightAligned2(r.Lapses);
    // Moves the padding behind the digit, so that lapses sit directly after the colon: 5
    // repetitions and 1 lapse give " 5:1 ".
    if (!lapses.empty() && lapses[0] == ' ') lapses = lapses.substr(1) + " ";
    row[1] = RightAligned2(r.Repetitions) + ":" + lapses;
    row[2] = FormatDateTime("ddddd", db.DayNumberToDate(r.Day));
    row[3] = HourText(r.Hour);
    row[4] = GradeText(r.Grade, nonItem);
    row[5] = r.Interval == 0 ? "-" : std::to_string(r.Interval);
    row[6] = PriorityText(db, r.Priority);
    row[7] = Factor(r.AFactor, "???");
    row[8] = Factor(r.UFactor, "???");
    row[9] = r.ForgettingIndex == 0 ? "?" : std::to_string(r.ForgettingIndex);
    rows.push_back(row);
    // Set only once the row is in, so after a failed row the next record is compared with the last
    // row that was really added.
    last = {r.Repetitions, r.Lapses, r.Interval};
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update repetetition history row " + Num(std::int64_t(rows.size())), &e);
  }
}

// Searching backwards from position 0 can match only at the very start, so the rest of the line is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The number after "#" of a caption ("Item #12: ..."), 0 when there is none.
std::int32_t CaptionNumber(const std::string& line) {
  const auto hash = line.find('#');
  if (hash == std::string::npos) return 0;
  std::int64_t n = 0;
  for (std::size_t i = hash + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && n < 1 << 30; ++i)
    n = n * 10 + (line[i] - '0');
  return std::int32_t(n);
}

// The import keeps one element's history in memory at a time.
class THistoryImport {
public:
  THistoryImport(TDatabase& db, TProgressBox& box, THistoryImportCounts& counts) : db_(db), box_(box), counts_(counts) {}

  void Log(const std::string& text) { box_.LogMessage(text, false); }

  // Writes back the history being built, corrected, whether or not the file added to it. An element left
  // without any record has nothing to write.
  void Flush() {
    // SaveElementHistory receives no element number, so the records themselves must name their
    // owner. Element 0 means that nothing has been loaded yet.
    if (element_ != 0 && !history_.empty()) {
      for (auto& r : history_) r.Element = std::uint32_t(element_);
      SaveElementHistory(db_, history_);
    }
    element_ = 0;
    history_.clear();
  }

  // Merges one record into the history of element n. Consecutive records of one element share the
  // loaded history; a change of element saves the old one and loads the new one. An element that
  // turns up again later is read back with its earlier additions.
  void Add(std::int32_t n, const THistoryRecord& record, const std::string& line) {
    if (n < 1 || n > db_.ElementCount()) {
      Log("Element #" + Num(n) + " not found");
      return;
    }
    if (db_.IsDeleted(n)) {
      Log("Ignoring deleted element #" + Num(n) + " repetition " + Num(record.Repetitions));
      return;
    }
    if (element_ != n) {
      // Must come before element_ changes, because Flush stamps the records with element_.
      Flush();
      element_ = n;
      TElementInfo info;
      db_.ReadElementInfo(n, info);
      std::int32_t link = 0;
      // Fills history_ with what the collection already holds for the element, so that the
      // imported records are merged into it rather than replacing it.
      UpdateErroneousHistory(db_, n, info.Type != ElementType::Item, history_, link);
    }
    // Under an element's caption, a record naming another element is logged and dropped. Records
    // from RecordLine pass, since it has already made both numbers agree.
    if (record.Element != std::uint32_t(n)) {
      Log("Wrong repetition history record ownership\r\n   Found: " + ElementCaption(std::int32_t(record.Element)) +
          "\r\n   " + "Expected: " + ElementCaption(n) + "\r\n   " + "Record: " + line);
      return;
    }
    // Finds the 1-based place that keeps the history oldest first: before the first record of the
    // same or a later day, or else behind the end. With days 10, 20 and 30, a record of day 25
    // goes to position 3, one of day 20 to position 2 and one of day 40 to position 4.
    std::size_t position = history_.size() + 1;
    for (std::size_t i = 0; i < history_.size(); ++i)
      if (history_[i].Day >= record.Day) {
        position = i + 1;
        break;
      }
    // Counts every record that is offered for insertion, including one that InsertHistoryRecord
    // finds already held.
    ++counts_.Imported;
    InsertHistoryRecord(history_, position, record);
  }

  // Handles a record line outside an element's block. A number from the caption wins over the one
  // in the record; with n = 0 there was no caption, and the record's own element number is used.
  void RecordLine(std::int32_t n, const std::string& line, bool stray) {
    THistoryRecord r;
    if (!TextToHistoryRecord(db_, line, r)) return;
    if (n != std::int32_t(r.Element)) {
      if (n != 0) {
        Log("Element number mismatch!\r\n   " + ElementCaption(n) + "\r\n   " + line);
        // Without this change Add would reject the record as belonging to another element.
        r.Element = std::uint32_t(n);
      } else {
        Log("Abandoned repetition record!\r\n   " + ElementCaption(std::int32_t(r.Element)) + "\r\n   " + line);
        n = std::int32_t(r.Element);
      }
    } else if (stray) {
      Log("Adding stray repetition: " + line);
    }
    Log("Adding stray repetition to " + ElementCaption(n) + "\r\n   " + line);
    Add(n, r, line);
  }

private:
  TDatabase& db_;
  TProgressBox& box_;
  THistoryImportCounts& counts_;
  // Number of the element whose history is in history_; 0 when none is loaded.
  std::int32_t element_ = 0;
  TElementHistory history_;
};

}  // namespace

// The code counts steps of ten minutes: 51 is 8.5 hours and gives "08:30", while 147 is 24.5 hours
// and gives "00:30+".
std::string HourText(std::uint8_t code) {
  if (code == kNoHour) return "?";
  double h = code / 6.0;
  std::string plus;
  // From midnight on the time belongs to the next calendar day.
  if (h >= 24) {
    h -= 24;
    plus = "+";
  }
  // Sixths of an hour are not exact in binary, so the product is rounded; plain truncation could
  // turn 08:20 into 08:19.
  int minutes = int(std::nearbyint(h * 60));
  const int hours = minutes / 60;
  minutes %= 60;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
  return text + plus;
}

// Positions below 1000 are shown as they are, larger ones as a share of the queue: 1500 of 20000
// gives "7.5%". Zero and negative positions mean that there is no place in the queue.
std::string PriorityText(TDatabase& db, std::int32_t position) {
  if (position <= 0) return "?";
  if (position < 1000) return std::to_string(position);
  const std::int32_t length = db.PriorityQueue ? db.PriorityQueue->Count() : 0;
  // Without a queue, or with an empty one, there is nothing to divide by, so the bare position is
  // shown.
  if (length <= 0) return std::to_string(position);
  const double percent = 100.0 * position / length;
  return FormatFloat(percent >= 10 ? "0.#" : "0.##", percent) + "%";
}

// Builds the rows from newest to oldest: for a memorized element first the coming repetition, then
// the stored records, with mark rows where the sequence breaks. Returns false after reporting a
// failure, and rows may then be partly filled.
bool FillRepetitionHistoryGrid(TDatabase& db, std::int32_t element, std::vector<THistoryGridRow>& rows) {
  rows.clear();
  try {
    THistoryFileScope scope(db);
    TElementInfo record;
    db.ReadElementInfo(element, record);
    const bool nonItem = record.Type != ElementType::Item;
    TElementHistory history;
    std::int32_t link = 0;
    UpdateErroneousHistory(db, element, nonItem, history, link);
    const bool memorized = record.Status == ElementStatus::Memorized;
    // An element that has a history but is no longer memorized has no coming repetition; the mark
    // takes its place at the top.
    if (!history.empty() && !memorized) rows.push_back(MarkRow("Reset"));
    TRowState last;
    // The coming repetition is not in the history file. It is made up from the element record, due
    // at the last repetition's day plus the interval, and goes through AddHistoryRow so that the
    // newest stored record is checked against it.
    if (memorized) {
      THistoryRecord next;
      next.Element = std::uint32_t(element);
      // The history field is one byte wide; without the limit a count of 256 would wrap to 0.
      next.Repetitions = std::uint8_t(std::min(record.Repetitions + 1, 255));
      next.Lapses = record.Lapses;
      next.Interval = record.Interval;
      next.Day = std::int16_t(record.LastRepetition + record.Interval);
      next.Grade = kGradeFromRecord;
      next.Hour = kNoHour;
      next.AFactor = record.AFactor;
      next.UFactor = record.UFactor;
      next.ForgettingIndex = std::int8_t(record.ForgettingIndex);
      next.Priority = PriorityPosition(element);
      AddHistoryRow(db, rows, last, next, nonItem);
    }
    for (auto r = history.rbegin(); r != history.rend(); ++r) AddHistoryRow(db, rows, last, *r, nonItem);
    // A complete history ends at the bottom with a first repetition, that is 1 repetition and 0
    // lapses. Anything else means that older records are gone.
    if (!rows.empty() && !(last.repetitions == 1 && last.lapses == 0)) rows.push_back(MarkRow("... missing data ..."));
    const std::size_t count = rows.size();
    // Numbers run upwards from the bottom row, mark rows included: of 5 rows the top one gets 5
    // and the last one 1.
    for (std::size_t r = 0; r < count; ++r) {
      const std::string number = std::to_string(count - r);
      rows[r][0] = rows[r][0] == "*" ? number + " (f)" : number;
    }
    // Has to follow the numbering, which would overwrite it. The test for empty rows matters
    // because AddHistoryRow may have added nothing after a failure.
    if (memorized && !rows.empty()) rows[0][0] = "Next";
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot display repetition history", &e);
    return false;
  }
}

// Writes the backup in two passes: first each live element's chain under its caption, then the
// records no chain reached. Returns the number of chain records written, without the stray ones,
// or -1 after a reported failure.
std::int64_t WriteHistoryBackup(TDatabase& db, const std::string& file) {
  // Built under a temporary name: failed half-way, nothing is left under the file's name. A cancel keeps
  // what was written before it.
  TBlockOutputFile out(file);
  if (!out) {
    ShowError("Error exporting repetitions\r\nCannot create " + file + "\r\n" + out.failure());
    return -1;
  }
  auto line = [&](const std::string& text) { out << text << CRLF; };
  std::int64_t written = 0;
  // Positions of the records already written from chains. It ends a chain that loops or runs into
  // another one, and tells the second pass which records are stray.
  std::set<std::int64_t> seen;
  bool cancelled = false;
  const std::int32_t count = db.ElementCount();
  {
    TProgressBox box;
    try {
      THistoryFileScope scope(db);
      box.Start("Exporting repetition history", count);
      line("Repetition history backup");
      line("Collection=" + db.BasePath);
      line("Date=" + FormatDateTime("dddddd, tt", Now()));
      line("");
      for (std::int32_t e = 1; e <= count; ++e) {
        if (e % 100 == 0) {
          box.ShowDone(e);
          if (box.Break()) {
            cancelled = true;
            break;
          }
        }
        TElementInfo record;
        db.ReadElementInfo(e, record);
        if (record.Status == ElementStatus::Deleted || record.RepHist == 0) continue;
        line("");
        line(ElementCaption(e));
        std::int64_t link = record.RepHist;
        // The day the next record of the chain should carry: the newer record's day less its interval.
        std::int32_t expected = 0;
        // The range is tested first, since ReadHistoryRecordAt throws outside the file. The insert
        // comes last, so only positions that are really read enter the set.
        while (link > 0 && link <= HistoryRecordCount() && seen.insert(link).second) {
          THistoryRecord r = ReadHistoryRecordAt(link);
          // A cleared record dated where this element's record belongs is still this element's.
          if (r.Element == 0 && r.Day == expected) r.Element = std::uint32_t(e);
          line(HistoryRecordToText(db, r));
          ++written;
          // A record of day 1200 with interval 30 makes 1170 the day expected of the next older
          // one.
          expected = r.Day - r.Interval;
          link = r.Next;
        }
      }
    } catch (const std::exception& ex) {
      ShowErrorWithException("Error exporting repetitions", &ex);
      return -1;
    }
    box.Finish();
  }
  // A cancel skips the stray records; what was written stays.
  if (!cancelled) {
    TProgressBox box;
    try {
      THistoryFileScope scope(db);
      const std::int64_t records = HistoryRecordCount();
      box.Start("Exporting stray repetitions", records);
      bool headed = false;
      for (std::int64_t k = 1; k <= records; ++k) {
        if (k % 500 == 0) {
          box.ShowDone(k);
          if (box.Break()) break;
        }
        // After a complete first pass, whatever is not in the set hangs on no live element's
        // chain.
        if (seen.count(k)) continue;
        // The file holds a record outside every chain: the part is headed even when none of its records
        // belongs to a live element.
        if (!headed) {
          line("");
          line(std::string(15, '=') + " Stray repetition positions " + std::string(20, '='));
          line("");
          headed = true;
        }
        const THistoryRecord r = ReadHistoryRecordAt(k);
        const std::int32_t e = std::int32_t(r.Element);
        // Cleared records (element 0), numbers beyond the collection and deleted elements are left
        // out, as Add could not attach them on import.
        if (e < 1 || e > count || db.IsDeleted(e)) continue;
        line("");
        line("Stray " + ElementCaption(e));
        line(HistoryRecordToText(db, r));
      }
    } catch (const std::exception& ex) {
      // Unlike a failure in the first pass, this one does not give up the backup: the chains
      // already written are still closed and kept.
      ShowErrorWithException("Error exporting stray repetitions", &ex);
    }
    box.Finish();
  }
  // Closing may still have data to write, so success is judged only afterwards.
  out.close();
  if (!out) {
    ShowError("Error exporting repetitions\r\nCannot write " + file + "\r\n" + out.failure());
    return -1;
  }
  return written;
}

// Reads the whole backup, asks the user about a wrong header or another source collection, then
// merges the records element by element. Returns false only when the import never started; a later
// failure or a break still ends in the summary and true.
bool ImportHistoryBackup(TDatabase& db, const std::string& file, THistoryImportCounts& counts) {
  counts = {};
  // The history store counts what it reads and writes; the import reports its own share.
  TRepetitionHistoryState& store = RepetitionHistory();
  store.RecordsRead = store.RecordsWritten = 0;
  // A backup has no size bound of its own, but it costs what it stores: one stating far more is refused.
  if (const std::string why = FileBeyondStored(file); !why.empty()) {
    ShowError("Cannot open " + file + "\r\n" + why);
    return false;
  }
  TInputFile in(file, std::ios::binary);
  if (!in) {
    ShowError("Cannot open " + file);
    return false;
  }
  std::vector<std::string> lines;
  std::int64_t bytes = 0;
  for (std::string l; std::getline(in, l);) {
    // The stream is binary, so the carriage return of each CRLF is still there and would spoil the
    // comparisons with empty lines and paths.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // The 2 stands for the line end that getline and the line above remove; the byte total is the
    // scale of the progress box.
    bytes += std::int64_t(l.size()) + 2;
    lines.push_back(l);
  }
  if (lines.empty() || lines[0].find("Repetition history backup") == std::string::npos) {
    if (AskYesNo("Wrong repetition history backup header\r\nContinue?") != mrYes) return false;
  }
  // The second line reads "Collection=" and the path; the prefix is 11 characters long. A shorter
  // line gives an empty source, which then counts as a mismatch unless the base path is empty too.
  const std::string source = lines.size() > 1 && lines[1].size() > 11 ? lines[1].substr(11) : std::string();
  if (UpperCaseAscii(source) != UpperCaseAscii(db.BasePath) &&
      AskYesNo("Source collection mismatch!\r\nCurrent=" + db.BasePath + "\r\n" + "Source=" + source + "\r\n" +
               "Continue?") != mrYes)
    return false;
  TProgressBox box;
  // What the records' dates and lines give rise to goes into the box's log, not into a box per record.
  box.StartWithReport("Importing repetition history", "Importing repetition history", true, false,
                      std::max<std::int64_t>(bytes, 1));
  THistoryImport import(db, box, counts);
  try {
    THistoryFileScope scope(db);
    std::int64_t done = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
      done += std::int64_t(lines[i].size()) + 2;
      if (i % 200 == 0) {
        box.ShowDone(std::min(done, bytes));
        // Leaves only the loop: the Flush behind it still saves the element in progress, and
        // elements finished earlier are already saved.
        if (box.Break()) break;
      }
      const std::string& l = lines[i];
      if (StartsWith(l, "Item #") || StartsWith(l, "Topic #") || StartsWith(l, "Task #") ||
          StartsWith(l, "Neutral #") || StartsWith(l, "Element #")) {
        const std::int32_t n = CaptionNumber(l);
        try {
          // Takes the record lines that directly follow the caption. Looking one line ahead leaves
          // i on the last line used, so the outer loop does not handle it twice.
          while (i + 1 < lines.size() && StartsWith(lines[i + 1], "Rep=")) {
            ++i;
            done += std::int64_t(lines[i].size()) + 2;
            THistoryRecord r;
            if (!TextToHistoryRecord(db, lines[i], r)) continue;
            import.Add(n, r, lines[i]);
          }
          // Takes the line that ends the block, normally the blank one the backup writes between
          // elements.
          if (i + 1 < lines.size()) {
            ++i;
            if (!lines[i].empty()) import.Log("Incorrect line: " + lines[i]);
          }
        } catch (const std::exception& e) {
          // An error ends only this block. Its remaining "Rep=" lines come back to the outer loop
          // and go through RecordLine under their own element numbers.
          ShowErrorWithException("Error reading repetition history for " + l, &e);
        }
      } else if (StartsWith(l, "Stray ")) {
        // "Stray " and the element's caption; the record follows on the next line.
        const std::int32_t n = CaptionNumber(l);
        if (i + 1 < lines.size()) import.RecordLine(n, lines[++i], true);
      } else if (StartsWith(l, "Rep=")) {
        import.RecordLine(0, l, false);
      } else if (!l.empty() && !StartsWith(l, "===============")) {
        import.Log("Stray line: " + l);
      }
    }
    import.Flush();
  } catch (const std::exception& e) {
    ReportRunFailure("Error importing repetition history", &e);
  }
  // Read after the last Flush, so that the final element's records are included.
  counts.Read = store.RecordsRead;
  counts.WrittenBack = store.RecordsWritten;
  import.Log("\r\nRecords read from history: " + Num(counts.Read) + "\r\n" + "Records imported from file: " +
             Num(counts.Imported) + "\r\n" + "Records written back: " + Num(counts.WrittenBack) + "\r\n");
  box.Finish();
  return true;
}
