#include "shell/startup.h"

#include "platform/paths.h"

TStartArgument ParseStartArgument(const std::vector<std::string>& arguments) {
  TStartArgument result;
  if (arguments.empty() || arguments.front().empty()) return result;
  result.Text = arguments.front();
  const std::string upper = UpperCaseAscii(result.Text);
  // The address is handed on as typed: upper-casing it would change its path and query.
  // "HTTPS://" too: a secure address must not be taken for a collection to create.
  if (upper.find("HTTP://") != std::string::npos || upper.find("HTTPS://") != std::string::npos ||
      upper.find("FILE://") != std::string::npos)
    result.Kind = TStartKind::Address;
  // A timeline file names the sleep log; opened as a collection it would make a new one beside it.
  else if (upper.find(".TIM") != std::string::npos)
    result.Kind = TStartKind::SleepLog;
  else
    result.Kind = TStartKind::Collection;
  return result;
}

std::string TerminationReportText(const std::string& collection, const std::string& message,
                                  const std::string& nextCollection) {
  return std::string("There were problems with terminating the most recent session") + "\r\n\r\n" +
         "Collection: " + (collection.empty() ? "Unknown" : collection) + "\r\n" +
         "Next collection to open: " + nextCollection + "\r\n" + "Error: " +
         (message.empty() ? "Not recorded" : message);
}

bool ExecutableHasProgramName(const std::string& executablePath) {
  return UpperCaseAscii(ExtractFileName(executablePath)).find("KORVANTIS") != std::string::npos;
}
