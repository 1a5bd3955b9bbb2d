/*
 * Builds the statistics of a collection as plain text for two uses: a report file and the details
 * block of an error report. CollectionStatisticsText is the shared core; it walks the row names in
 * the user's order and takes each value from the window when one is shown there, else from the
 * computed figures. GenerateStatisticsReport runs the file path from choosing a name to opening
 * the result, while AppendDiagnosticDetails adds workload, element and system data around the same
 * core. Both reach the windows through the one ReportSources object, whose callbacks may be unset.
 */
#include "statistics/statistics_report.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "collection/database.h"
#include "collection/records.h"
#include "collection/workload.h"
#include "components/naming.h"
#include "foundation/block_output.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "registries/registry.h"
#include "statistics/statistics_rows.h"

namespace {

// Parentheses matter here: braces would make a string of two characters instead of twenty dashes.
const std::string kDashes(20, '-');

// Starts with the line break, so a text built from these lines has none at its end. "Date" gets 13
// spaces; a label of 17 characters or more is not cut and meets its value without a gap.
std::string Line(const std::string& label, const std::string& value) {
  std::string padded = label;
  if (padded.size() < 17) padded.resize(17, ' ');
  return CRLF + padded + value;
}

// A registry that is not there counts as 0 entries rather than stopping the report.
std::int32_t Members(const std::shared_ptr<TRegistry>& registry) { return registry ? registry->SubsetCount(0) : 0; }

// An empty answer from the window counts as no answer and falls through to the computed value. The
// three clock rows are handled here because StatisticsRowValue returns nothing for them; a name
// unknown to both leaves the label with an empty value.
std::string RowValue(TDatabase& db, const std::string& name) {
  if (ReportSources().StatisticsCell) {
    std::string shown = ReportSources().StatisticsCell(name);
    if (!shown.empty()) return shown;
  }
  if (name == "Date") return db.TodayText();
  if (name == "Alarm") return AlarmRowText(StatsWindowNeighbours().AlarmTime(), Now());
  if (name == "Time") return TimeRowText(db, Now());
  return StatisticsRowValue(db, name).value_or("");
}

// Appends field by field, so a failure leaves the fields already written and adds the error line
// after them. The exception stops here, which lets the caller go on with the element's content and
// the system data.
void AppendElementRecord(std::string& text, TDatabase& db, std::int32_t n) {
  try {
    TElementInfo r;
    db.ReadElementInfo(n, r);
    text += std::string(CRLF) + "Type: " + ElementTypeName(std::uint8_t(r.Type));
    text += std::string(CRLF) + "ComponentPtr: " + std::to_string(r.ComponentPtr);
    text += std::string(CRLF) + "MaxCompSize: " + std::to_string(r.MaxCompSize);
    text += std::string(CRLF) + "Reps: " + std::to_string(r.Repetitions);
    text += std::string(CRLF) + "Laps: " + std::to_string(r.Lapses);
    text += std::string(CRLF) + "Interval: " + std::to_string(r.Interval);
    // The factors are stored in thousandths: 1200 is written as 1.2.
    text += std::string(CRLF) + "AFactor: " + FormatFloat("0.###", r.AFactor / 1000.0);
    text += std::string(CRLF) + "UFactor: " + FormatFloat("0.###", r.UFactor / 1000.0);
    text += std::string(CRLF) + "Postpones: " + std::to_string(r.Postpones);
    text += std::string(CRLF) + "FI: " + std::to_string(r.ForgettingIndex);
    text += std::string(CRLF) + "ComPtr: " + std::to_string(r.ComPtr);
    text += std::string(CRLF) + "TempPtr: " + std::to_string(r.TempPtr);
    text += std::string(CRLF) + "RepHist: " + std::to_string(r.RepHist);
    text += std::string(CRLF) + "LastRep: " + std::to_string(r.LastRepetition);
    text += std::string(CRLF) + "Today: " + DayToDateText(db.Today());
    text += std::string(CRLF) + "LastDate: " + DayToDateText(r.LastRepetition);
  } catch (const std::exception&) {
    text += std::string(CRLF) + "ItemInfo could not be processed!";
  }
}

}  // namespace

// The object is made at the first call, so code that installs callbacks during start-up cannot
// reach it before it exists.
TReportSources& ReportSources() {
  static TReportSources sources;
  return sources;
}

// A failure is shown to the user and the lines gathered up to then are still returned, so callers
// get a text in either case.
std::string CollectionStatisticsText(TDatabase& db) {
  std::string text = "COLLECTION STATISTICS";
  try {
    text += Line("Collection", db.BasePath);
    for (const std::string& name : StatisticsRowNames()) text += Line(name, RowValue(db, name));
    text += Line("Text Registry", std::to_string(Members(db.TextRegistry)) + " entries");
    text += Line("Lexicon", std::to_string(Members(db.LexiconRegistry)) + " words");
    text += Line("FI Cases", std::to_string(db.Header.MeasuredFICount));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot collect statistics data", &e);
  }
  return text;
}

// Each block is appended as soon as it is ready, so when a later one throws, the earlier ones stay
// in the text and the ERROR block follows them.
void AppendDiagnosticDetails(std::string& text, TDatabase* db, TDateTime now) {
  const TReportSources& sources = ReportSources();
  const bool elementWindow = sources.ElementWindowExists && sources.ElementWindowExists();
  try {
    text += std::string(CRLF) + CRLF + kDashes + "DETAILS" + kDashes;
    text += CRLF + ShellServices().ProgramVersionTitle();
    text += std::string(CRLF) + "Time: " + FormatDateTime("mmm dd, yyyy, hh:mm", now);
    if (db && db->IsOpen) {
      text += CRLF + kDashes + CollectionStatisticsText(*db);
      text += CRLF + kDashes + "WORKLOAD DATA" + CRLF;
      std::string workload;
      const std::int32_t today = db->Today();
      // The span reaches from three days back to eight ahead: on day 100 it is asked for 97 to
      // 108.
      CollectWorkloadData(*db, today - 3, today + 8, workload);
      text += workload;
      if (elementWindow) {
        const std::int32_t n = sources.ShownElement ? sources.ShownElement() : 0;
        text += CRLF + kDashes + "ELEMENT DATA" + CRLF + "Element: " + std::to_string(n) + ": " +
                (sources.ElementWindowCaption ? sources.ElementWindowCaption() : std::string());
        // Number 0 means no element is shown; the heading stays, but there is no record to read.
        if (n != 0) AppendElementRecord(text, *db, n);
      }
    }
    // Stands outside the collection's block, so the window's texts are included even when no
    // collection is open.
    if (elementWindow) {
      std::string content = sources.ElementTexts ? sources.ElementTexts() : std::string();
      ShortenAnsiString(content, 2000);
      // Trims line breaks and spaces at both ends. With CR, LF, space, "ab", space the first kept
      // index is 3 and the last 4, so 4 - 3 + 1 = 2 characters remain. Text of nothing but blanks
      // has no first index and must become empty, as substr would throw.
      const auto first = content.find_first_not_of("\r\n ");
      content = first == std::string::npos ? std::string() : content.substr(first, content.find_last_not_of("\r\n ") - first + 1);
      text += CRLF + kDashes + "ELEMENT CONTENT" + CRLF + content;
    }
    std::string system;
    SystemDataReport(system);
    text += CRLF + kDashes + "SYSTEM DATA" + CRLF + system;
  } catch (const std::exception& e) {
    text += CRLF + kDashes + "ERROR" + CRLF + "The rest of data could not be retrieved due to system errors!" + CRLF +
            "Error: " + e.what();
  }
}

bool WriteStatisticsReport(TDatabase& db, const std::string& fileName) {
  try {
    // The text is complete before the file is opened, so gathering the figures never holds the
    // file open.
    const std::string text = CollectionStatisticsText(db) + CRLF;
    TBlockOutputFile out(fileName);
    out << text;
    // Closing comes before the state is tested, so that a write error which shows only at the
    // close is counted too. The throw lands in the handler below, giving one message for every
    // kind of failure.
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + fileName + (out.failure().empty() ? "" : ": " + out.failure()));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write statistics to a file", &e);
    return false;
  }
}

std::string StatisticsReportName(TDatabase& db, TDateTime now) {
  return db.CollectionName + "_" + FormatDateTime("mmm_dd_yyyy", now);
}

// Each step may end the command with false, and the order matters: the folder is remembered before
// anything can be refused, and the replace question comes before the file is touched.
bool GenerateStatisticsReport(TDatabase& db, std::string& reportFolder,
                              const std::function<std::string(const std::string&, const std::string&)>& chooseFile) {
  if (!db.IsOpen) return false;
  const std::string file = chooseFile(reportFolder, StatisticsReportName(db, Now()));
  if (file.empty()) return false;
  // A path without a folder part gives an empty folder here.
  const std::string folder = std::filesystem::path(file).parent_path().string();
  reportFolder = folder;
  // The folder of a file the user named: made when missing, used as it is when it exists. A refusal
  // here or at the replace question still keeps the folder for the next report.
  if (!CreateDirectoryWithPrompts(folder, false, false)) return false;
  if (!ConfirmReplaceFile(file, file, "report")) return false;
  if (!WriteStatisticsReport(db, file)) return false;
  // Reached only after a successful write, so a failed report is not opened.
  ShellOpenFile(file);
  return true;
}
