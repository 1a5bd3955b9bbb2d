#pragma once
// The collection's statistics as plain text: the report file the user asks for and the details block
// appended to error reports.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

class TDatabase;

// What the texts read of the windows; each may be empty (no such window).
struct TReportSources {
  // The value cell of a statistics row as the statistics window shows it; empty: computed here.
  std::function<std::string(const std::string& name)> StatisticsCell;
  // The element window: whether it exists, its shown element, its caption and its texts.
  std::function<bool()> ElementWindowExists;
  std::function<std::int32_t()> ShownElement;
  std::function<std::string()> ElementWindowCaption;
  std::function<std::string()> ElementTexts;
};
// Installed by the shell; tests set their own.
TReportSources& ReportSources();

// "COLLECTION STATISTICS" and one line per figure: the label padded to 17 characters, then the value.
std::string CollectionStatisticsText(TDatabase& db);
// Appends the DETAILS block; db is null when no collection is open. Failures are written into the text.
void AppendDiagnosticDetails(std::string& text, TDatabase* db, TDateTime now);
// Writes the statistics text and a line break; false after telling the user it failed.
bool WriteStatisticsReport(TDatabase& db, const std::string& fileName);
// The name proposed for a report: the collection's name, "_" and the date as "mmm_dd_yyyy".
std::string StatisticsReportName(TDatabase& db, TDateTime now);
// The report command: chooseFile (folder, proposed name -> chosen path, empty when cancelled or when
// replacing the chosen file was declined); the report folder follows the choice. True when a report was written (and opened).
bool GenerateStatisticsReport(TDatabase& db, std::string& reportFolder,
                              const std::function<std::string(const std::string&, const std::string&)>& chooseFile);
