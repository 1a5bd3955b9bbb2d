#pragma once
// The decisions of the program's start that need no window: what the first command-line argument asks
// for, and the report of an aborted previous run.
#include <string>
#include <vector>

enum class TStartKind { None, Address, SleepLog, Collection };

struct TStartArgument {
  TStartKind Kind = TStartKind::None;
  std::string Text;  // as given: a path keeps its case, and so does an address
};

// arguments: the command line without the program's own name. An argument that holds "http://",
// "https://" or "file://" (any case) is an address for the desktop's program; one that holds ".tim" (any
// case) the sleep log's file; any other non-empty one a collection.
TStartArgument ParseStartArgument(const std::vector<std::string>& arguments);

// The text shown when the previous run was aborted. Empty collection or message read as "Unknown" and
// "Not recorded".
std::string TerminationReportText(const std::string& collection, const std::string& message,
                                  const std::string& nextCollection);

// Whether the single-instance test runs for this executable: only when its file name carries the
// program's name (a renamed copy starts on its own). Executables are named in lower case here, so the
// name is compared without regard to case.
bool ExecutableHasProgramName(const std::string& executablePath);
