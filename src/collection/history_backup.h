#pragma once
// The repetition history as the user sees it: the rows of the history window of one element, and the
// whole history as a text file (the repetition history backup) that can be imported back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDatabase;

// Columns: No, Rep, Date, Hour, Grd, Intrv, Prior, AF, UF, eFI.
using THistoryGridRow = std::array<std::string, 10>;

// "?" for no hour; sixths of an hour as "hh:mm", a "+" after a time from midnight of the next day on.
std::string HourText(std::uint8_t code);
// "?" for none; a position below 1000; beyond, the share of the priority queue in percent.
std::string PriorityText(TDatabase& db, std::int32_t position);
// The rows of the element's history, newest first (the next repetition of a memorized element on top);
// false after a reported failure.
bool FillRepetitionHistoryGrid(TDatabase& db, std::int32_t element, std::vector<THistoryGridRow>& rows);

// Writes every element's history to file; the record lines written, -1 after a failure.
std::int64_t WriteHistoryBackup(TDatabase& db, const std::string& file);

// Read and WrittenBack: the history store's own counters of records read from and written to the file
// during the import; Imported: the file's records merged into a history.
struct THistoryImportCounts {
  std::int64_t Read = 0;
  std::int64_t Imported = 0;
  std::int64_t WrittenBack = 0;
};
// Merges a backup file into the stored histories (questions on a wrong header or another collection's
// file); false when nothing was imported because the user stopped or the file could not be read.
bool ImportHistoryBackup(TDatabase& db, const std::string& file, THistoryImportCounts& counts);
