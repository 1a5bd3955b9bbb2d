#pragma once
// The repetition history ("\info\RepetitionHist.dat"): one 25-byte record per repetition, chained per
// element from the newest record back to the oldest; the element record holds the newest record's number
// (its history link, `RepHist`). No header; record k lies at byte (k - 1) x 25.
//
// Every routine here brackets its work with OpenRepetitionHistory / CloseRepetitionHistory, so nested
// calls share the one open file. Failures are reported through the message layer and the routine returns.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_file.h"
#include "collection/records.h"

class TDatabase;

inline constexpr std::size_t kHistoryRecordSize = 25;
inline constexpr std::uint8_t kNoHour = 255;
// Grades with a meaning beyond 0..5.
inline constexpr std::int8_t kGradeAutomatic = -1;    // a repetition the user did not grade
inline constexpr std::int8_t kGradeNone = 6;          // a non-item, or a record made without a grade
inline constexpr std::int8_t kGradeFromRecord = 7;    // made from the element record
inline constexpr std::int8_t kGradeFirstUnknown = 8;  // a first repetition without a known first grade

struct THistoryRecord {
  std::uint32_t Element = 0;  // 0 in a cleared record
  std::uint8_t Repetitions = 0;
  std::uint8_t Lapses = 0;
  std::uint16_t Interval = 0;  // days since the previous repetition
  std::int16_t Day = 0;        // collection day
  std::int8_t Grade = 0;
  std::uint16_t AFactor = 0;   // x 1000
  std::uint32_t Next = 0;      // the element's older record; 0 ends the chain
  std::int8_t ForgettingIndex = 0;
  std::uint16_t UFactor = 0;   // x 1000
  std::int32_t Priority = 0;   // position in the priority queue; 0 absent, -1 none
  std::uint8_t Hour = kNoHour; // sixths of an hour; 255 none

  bool operator==(const THistoryRecord&) const = default;
};

void EncodeHistoryRecord(const THistoryRecord& r, std::span<std::uint8_t, kHistoryRecordSize> out);
THistoryRecord DecodeHistoryRecord(std::span<const std::uint8_t, kHistoryRecordSize> in);
// Only the element and the day of a record (passes that look at nothing else of millions of records).
void DecodeHistoryElementAndDay(std::span<const std::uint8_t, kHistoryRecordSize> in, std::uint32_t& element,
                                std::int16_t& day);

// One element's history, oldest first.
using TElementHistory = std::vector<THistoryRecord>;

// Unit-wide state of the history file.
struct TRepetitionHistoryState {
  TRecordFile File{kHistoryRecordSize};
  bool Open = false;
  // The collection whose file stays open between operations, and whether it is open for it now.
  const TDatabase* KeptFor = nullptr;
  bool Kept = false;
  std::int64_t RecordsRead = 0;
  std::int64_t RecordsWritten = 0;
  // Repetitions + 1 of the element whose history was read last (the expected next repetition).
  std::int32_t NextRepetition = 0;
  // One flag per file record while a recovery runs; a history read marks what it reaches.
  bool VisitedActive = false;
  std::vector<bool> Visited;
};
TRepetitionHistoryState& RepetitionHistory();

// ---- the file ----
void OpenRepetitionHistory(TDatabase& db, bool& opened);
void CloseRepetitionHistory(bool opened);
// Deletes the file (a kept handle is let go first).
void DeleteRepetitionHistoryFile(TDatabase& db);
std::string RepetitionHistoryFileName(TDatabase& db);
// Keeps the file open between operations for the collection's life (keep false: closes it). A file
// kept for one collection is let go when another one opens its own.
void KeepRepetitionHistoryOpen(TDatabase& db, bool keep);
// Lets a kept handle go before the file is replaced or deleted; the next operation opens it again.
void ReleaseKeptRepetitionHistory();

// Keeps the history file open for one operation.
class THistoryFileScope {
public:
  explicit THistoryFileScope(TDatabase& db) { OpenRepetitionHistory(db, opened_); }
  ~THistoryFileScope() { CloseRepetitionHistory(opened_); }
  THistoryFileScope(const THistoryFileScope&) = delete;
  THistoryFileScope& operator=(const THistoryFileScope&) = delete;

private:
  bool opened_ = false;
};

// Record `link` (1-based) of the open file; throws when it lies outside the file.
THistoryRecord ReadHistoryRecordAt(std::int64_t link);
void WriteHistoryRecordAt(std::int64_t link, const THistoryRecord& record);
std::int64_t HistoryRecordCount();

// ---- chains ----
void ReadElementHistory(TDatabase& db, std::int32_t element, TElementHistory& history);
// position is 1-based; a record of a repetition already held (same counts, day within one) is not added.
void InsertHistoryRecord(TElementHistory& history, std::size_t position, const THistoryRecord& record);
void DeleteHistoryRecordAt(TElementHistory& history, std::size_t position);
void AddHistoryRecord(TDatabase& db, std::int32_t element, int repetitions, int lapses, int interval, int day,
                      std::int32_t priority, int grade, double aFactor, double forgettingIndex, double uFactor,
                      std::int32_t& link);
void AddLastRepetitionRecord(TDatabase& db, std::int32_t element, TElementInfo& record);
// Appends the record and makes it the chain's head (link := its position). Throws on failure.
void WriteHistoryRecord(TDatabase& db, const THistoryRecord& record, std::int32_t& link);
void SaveElementHistory(TDatabase& db, TElementHistory& history);
void DeleteElementHistory(TDatabase& db, std::int32_t element, std::int32_t& link);

// ---- text form ----
std::string HistoryRecordToText(TDatabase& db, const THistoryRecord& record);
// false (after the report) when the line could not be read in full.
bool TextToHistoryRecord(TDatabase& db, const std::string& line, THistoryRecord& record);
void ElementHistoryToText(TDatabase& db, std::int32_t element, std::vector<std::string>& lines);
// Reads the lines from the front up to the end of the block; returns how many lines it took.
std::size_t ReadHistoryText(TDatabase& db, std::span<const std::string> lines, TElementHistory& history);
std::size_t ReadHistoryText(TDatabase& db, std::span<const std::string_view> lines, TElementHistory& history);
void CheckElementHistoryNumbers(TDatabase& db, TElementHistory& history, std::int32_t expected,
                                std::int32_t newNumber);

// ---- hours ----
std::uint8_t CurrentHourCode();
double RepetitionHour(std::uint8_t code);

// ---- checks and recovery (history_checks.cpp, history_recovery.cpp) ----
void UpdateErroneousHistory(TDatabase& db, std::int32_t element, bool nonItem, TElementHistory& history,
                            std::int32_t& link);
void CorrectElementHistory(TDatabase& db, TElementHistory& history, std::int32_t element, bool nonItem,
                           bool& changed);
// Passes after which a correction that still changes the history is given up as circular.
inline constexpr int kMaxCorrectionPasses = 100;
bool ShouldSwapRecords(TDatabase& db, const TElementHistory& history, std::size_t next, std::int32_t element);
// later / earlier may be null (the end or the start of the chain).
double SuccessionScore(TDatabase& db, const THistoryRecord* later, const THistoryRecord* earlier,
                       std::int32_t element);
double InspectElementHistory(TDatabase& db, std::int32_t element, int& graded, int& secondOutcome,
                             std::int32_t sinceDay, int& lastOutcome);
void ComputePriorityCategoryFI(TDatabase& db, std::int32_t sinceDay);
void ApproximateIntervalSequence(double interval, int n, double& first, double& factor);
bool ReconcileLastRepetition(std::int32_t oldLastDay, std::int32_t newLastDay, int oldRepetitions,
                             std::int32_t& interval, std::int32_t& result, double& first, double& factor,
                             int newLapses, int oldLapses, int newRepetitions);
void RecoverRepetitionHistory(TDatabase& db, bool& cancelled);
// A rebuild of the repetition history killed after its new file replaced the old one: the element
// records take their new links now (nothing when no rebuild was interrupted).
void CompleteRepetitionHistoryRebuild(TDatabase& db);
