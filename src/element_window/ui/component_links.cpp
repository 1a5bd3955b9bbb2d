// The opening policy of links and files clicked in components.
#include "element_window/ui/component_links.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"

namespace {

constexpr const char* kCRLF = "\r\n";

// "scheme:" of an address ("" for a plain path); a drive-like single letter is not a scheme.
std::string SchemeOf(const std::string& address) {
  const std::size_t colon = address.find(':');
  // For example, "mailto:x" has its colon at 6 and gives "mailto:", while "C:\x" has it at 1 and
  // gives an empty scheme.
  if (colon == std::string::npos || colon < 2) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = address[i];
    // Digits and the signs are allowed only after the first letter. A slash before the colon, as
    // in "a/b:c", ends the search, so such an address is treated as a path.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') ||
                                                                                   c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return address.substr(0, colon + 1);
}

std::string PathOf(const std::string& address) {
  return StartsWithNoCase(address, "file://") ? address.substr(7) : address;
}

// Directories count as well, since only the success of stat matters.
bool IsExistingEntry(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// The regular file test is needed because directories usually carry execute bits too. Any one of
// the three bits is enough, whether or not it applies to the current user.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// No and Cancel both give false; only an explicit Yes goes on.
bool Confirmed(const std::string& what, const std::string& address) {
  return AskYesNoCancelDefaultNo(what + kCRLF + address + kCRLF + "Do you want to continue?") == mrYes;
}

}  // namespace

// A replaceable variable, so the way of starting can be swapped. The path is passed apart from the
// empty argument list, so spaces in it do not split it; the result tells whether the process
// started, not how it ended.
std::function<bool(const std::string& program)> ProgramStarter = [](const std::string& program) {
  return QProcess::startDetached(QString::fromStdString(program), QStringList());
};

// The keys are matched anywhere in the address, with case respected.
bool IsCollectionLink(const std::string& address) {
  for (const char* key : {"KorvantisElementNo=(", "KorvantisElementTitle=(", "KorvantisRegistryMember=(",
                          "KorvantisSlotFile=("})
    if (address.find(key) != std::string::npos) return true;
  return false;
}

bool CouldStartProgram(const std::string& address) {
  if (address.empty() || SafeToOpen(address)) return false;
  const std::string scheme = SchemeOf(address);
  if (!scheme.empty() && !StartsWithNoCase(scheme, "file:")) return true;  // a handler of its own
  // A file that is there but not a plain document: a program, a launcher or a script.
  return IsExistingEntry(PathOf(address));
}

// Addresses accepted by SafeToOpen open without a question; the others must first be able to start
// something and then be confirmed. False covers both failure and refusal by the user.
bool OpenExternalLink(const std::string& address) {
  try {
    if (address.empty()) return false;
    if (SafeToOpen(address)) {
      if (SystemUi().OpenDocument(address)) return true;
      ShowError(std::string("Cannot access this URL:") + kCRLF + address);
      return false;
    }
    // With the first branch passed, this catches plain or file addresses whose target does not
    // exist, so the user is not asked about something that cannot open.
    if (!CouldStartProgram(address)) {
      ShowError(std::string("Cannot access this URL:") + kCRLF + address);
      return false;
    }
    // A refusal ends quietly, without an error message.
    if (!Confirmed("This link may start a program", address)) return false;
    const std::string path = PathOf(address);
    // An executable is started by its bare path; anything else goes to the system with the address
    // as it was given, scheme included.
    const bool started = IsExecutableFile(path) ? ProgramStarter(path) : SystemUi().OpenDocument(address);
    if (!started) ShowError(std::string("Cannot access this URL:") + kCRLF + address);
    return started;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot access this URL:") + kCRLF + address, &e);
    return false;
  }
}

bool StartProgramFile(const std::string& file) {
  try {
    // Existence is checked before the question, so a missing file gives an error and no prompt.
    if (file.empty() || !IsExistingEntry(file)) {
      ShowError("File not found" + std::string(kCRLF) + file);
      return false;
    }
    if (!Confirmed("Korvantis is about to start a program", file)) return false;
    const bool started = IsExecutableFile(file) ? ProgramStarter(file) : SystemUi().OpenDocument(file);
    if (!started) ShowError("Cannot start the program" + std::string(kCRLF) + file);
    return started;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot start the program", &e);
    return false;
  }
}
