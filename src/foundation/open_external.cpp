/*
 * Decides whether an address or file may go to the desktop, asks the user where it could start a
 * program, and then opens or starts it. SafeToOpen and CouldStartProgram sort each address into
 * one of three outcomes: open at once, ask first, or refuse. OpenExternal and RunVerb act on that
 * answer, and ShellExecuteFile turns RunVerb's result into messages. A second group of functions
 * checks names and paths that come from outside content before they are used. The only shared
 * state is ProgramStarter, the replaceable function through which programs are launched.
 */
#include "foundation/open_external.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "foundation/folder_utils.h"
#include "foundation/html_file_refs.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/processes.h"

namespace {

// Follows the ShellExecute convention that a result above 32 means success, so 33 is the smallest
// value that passes.
constexpr int kShellOk = 33;
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;
constexpr int kDeclined = 0;

// "scheme:" of an address ("" for a plain path); a drive-like single letter is not a scheme.
std::string SchemeOf(const std::string& address) {
  // A colon at position 0 or 1 gives no scheme, which covers "C:". A path such as "dir/a:b" fails
  // at the slash in the loop below.
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos || colon < 2) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = address[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return address.substr(0, colon + 1);
}

std::string PathOf(const std::string& address) {
  return StartsWithNoCase(address, "file://") ? address.substr(7) : address;
}

// Folders and special files count too. Because stat follows symbolic links, a link whose target is
// gone does not exist here.
bool IsExistingEntry(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// One execute bit for owner, group or others is enough. The regular-file test keeps folders out,
// as they normally carry these bits as well.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// Only Yes goes ahead; No and Cancel both count as a refusal.
bool Confirmed(const std::string& what, const std::string& address) {
  return AskYesNoCancelDefaultNo(what + CRLF + address + CRLF + "Do you want to continue?") == mrYes;
}

}  // namespace

std::function<bool(const std::string&, const std::vector<std::string>&)> ProgramStarter =
    [](const std::string& program, const std::vector<std::string>& arguments) {
      return StartDetachedProgram(program, arguments, ExtractFileDir(program));
    };

// Known web and mail schemes pass by prefix alone. Everything else must turn out to be an existing
// folder or a regular file without execute bits: a document with mode 0644 passes, the same file
// with mode 0755 does not.
bool SafeToOpen(const std::string& address) {
  for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (StartsWithNoCase(address, scheme)) return true;
  std::string path = address;
  if (StartsWithNoCase(path, "file://")) {
    path = path.substr(7);
    // A page's anchor is no part of its file name.
    struct stat whole {};
    // A file name may itself contain "#", so the anchor is cut only when nothing exists under the
    // whole name.
    if (const std::size_t hash = path.find('#'); hash != std::string::npos && stat(path.c_str(), &whole) != 0)
      path.erase(hash);
  } else if (path.find("://") != std::string::npos || path.rfind("about:", 0) == 0) return false;
  if (path.empty()) return false;
  // Programs and launchers are never started from an address.
  if (SameText(ExtractFileExt(path), ".desktop")) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Folders must be accepted before the execute bits are tested, because on a folder those bits
  // mean access.
  if (S_ISDIR(st.st_mode)) return true;
  return S_ISREG(st.st_mode) && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// False has two meanings: SafeToOpen already accepts the address, or nothing exists at that path.
// Callers therefore ask SafeToOpen first and can then treat false as not found.
bool CouldStartProgram(const std::string& address) {
  if (address.empty() || SafeToOpen(address)) return false;
  const std::string scheme = SchemeOf(address);
  if (!scheme.empty() && !StartsWithNoCase(scheme, "file:")) return true;  // a handler of its own
  // A file that is there but not a plain document: a program, a launcher or a script.
  return IsExistingEntry(PathOf(address));
}

bool IsCollectionLink(const std::string& address) {
  for (const char* key : {"KorvantisElementNo=(", "KorvantisElementTitle=(", "KorvantisRegistryMember=(",
                          "KorvantisSlotFile=("})
    if (address.find(key) != std::string::npos) return true;
  return false;
}

// Both slash styles are refused, so "..\a.txt" fails as "../a.txt" does. A zero character is
// refused because C file calls would end the name there.
std::string PlainNameInFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  return JoinPath(folder, name);
}

// An empty extensions list accepts nothing.
std::string PlainFileInFolder(const std::string& folder, const std::string& name,
                              const std::vector<std::string>& extensions) {
  if (PlainNameInFolder(folder, name).empty()) return {};
  const std::string ext = ExtractFileExt(name);
  for (const std::string& allowed : extensions)
    if (SameText(ext, allowed)) return JoinPath(folder, name);
  return {};
}

bool OutsideFilesAgreed(const std::string& subject, const std::vector<std::string>& files, const std::string& without) {
  if (files.empty()) return true;
  std::string list;
  // Keeps the question to a readable size: 23 files show twenty lines and "... and 3 more".
  constexpr std::size_t kListed = 20;
  for (std::size_t i = 0; i < files.size() && i < kListed; ++i) list += "   " + files[i] + "\r\n";
  if (files.size() > kListed) list += "   ... and " + std::to_string(files.size() - kListed) + " more\r\n";
  return AskYesNo(subject + " names files outside its own folder:\r\n" + list +
                  "Copy these files into the collection?\r\n(No imports " + without + " without them)") == mrYes;
}

// Keys receives every outside file, while the question shows each path once: two keys for one
// picture give two entries in Keys and one line. With no outside files there is no question and
// Agreed is true. The single answer covers all keys, so the caller must check Agreed before using
// them.
TOutsideFiles AskAboutOutsideFiles(const std::string& subject, const std::vector<TNamedFile>& files,
                                   const std::vector<std::string>& folders, const std::string& without) {
  TOutsideFiles outside;
  std::vector<std::string> named;
  std::unordered_set<std::string> shown;
  for (const TNamedFile& file : files) {
    // An unresolved path skips the folder test, which compares canonical paths; with no folders
    // given, every file is outside.
    const bool inside = file.Resolved && std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
                          return IsCanonicalPathWithin(folder, file.Path);
                        });
    if (inside) continue;
    outside.Keys.push_back(file.Key);
    // Two names of one file ask about it once.
    if (shown.insert(file.Path).second) named.push_back(file.Path);
  }
  outside.Agreed = OutsideFilesAgreed(subject, named, without);
  return outside;
}

std::string FileAddressToPath(const std::string& address) {
  if (!StartsWithNoCase(address, "file://")) return {};
  std::string rest = address.substr(7);
  // "file://localhost/..." names this machine.
  if (StartsWithNoCase(rest, "localhost/")) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  return PercentDecoded(rest);
}

bool OpenExternal(const std::string& address) {
  try {
    if (address.empty()) return false;
    if (SafeToOpen(address)) {
      if (SystemUi().OpenDocument(address)) return true;
      ShowError(std::string("Cannot access this URL:") + CRLF + address);
      return false;
    }
    // Neither openable at once nor able to start something, such as a path that does not exist:
    // refused without a question.
    if (!CouldStartProgram(address)) {
      ShowError(std::string("Cannot access this URL:") + CRLF + address);
      return false;
    }
    if (!Confirmed("This link may start a program", address)) return false;
    const std::string path = PathOf(address);
    // Executable files are started directly with no arguments; launchers and addresses with their
    // own scheme go through the desktop.
    const bool started = IsExecutableFile(path) ? ProgramStarter(path, {}) : SystemUi().OpenDocument(address);
    if (!started) ShowError(std::string("Cannot access this URL:") + CRLF + address);
    return started;
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot access this URL:") + CRLF + address, &e);
    return false;
  }
}

// Never asks: what OpenExternal would put to the user is refused here.
void OpenURL(const std::string& address) {
  try {
    if (!SafeToOpen(address) || !SystemUi().OpenDocument(address))
      ShowError(std::string("Cannot access this URL:") + CRLF + address);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot access this URL:") + CRLF + address, &e);
  }
}

// Asks for every existing file, even a plain document, because the caller means to run it.
bool StartProgramFile(const std::string& file) {
  try {
    if (file.empty() || !IsExistingEntry(file)) {
      ShowError("File not found" + std::string(CRLF) + file);
      return false;
    }
    if (!Confirmed("Korvantis is about to start a program", file)) return false;
    const bool started = IsExecutableFile(file) ? ProgramStarter(file, {}) : SystemUi().OpenDocument(file);
    if (!started) ShowError("Cannot start the program" + std::string(CRLF) + file);
    return started;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot start the program", &e);
    return false;
  }
}

namespace {

// One verb on one file, without messages.
int RunVerb(const std::string& file, const std::string& parameters, const std::string& verb) {
  const std::string path = PathOf(file);
  if (SameText(verb, "edit")) {
    // Existence is tested first so that a missing file reports 2 and a program refused for editing
    // reports 5.
    if (!IsExistingEntry(path)) return kFileNotFound;
    if (!SafeToOpen(file)) return kAccessDenied;  // editing never runs anything
    return SystemUi().OpenDocument(file) ? kShellOk : kNoAssociation;
  }
  if (SafeToOpen(file)) return SystemUi().OpenDocument(file) ? kShellOk : kNoAssociation;
  if (!CouldStartProgram(file)) return kFileNotFound;
  if (!Confirmed("Korvantis is about to start a program", file)) return kDeclined;
  // Parameters reach only a directly started executable, split into a list; documents open without
  // them.
  if (IsExecutableFile(path)) return ProgramStarter(path, SplitCommandArguments(parameters)) ? kShellOk : kAccessDenied;
  return SystemUi().OpenDocument(file) ? kShellOk : kNoAssociation;
}

}  // namespace

int ShellExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder,
                     const std::string& verb, int showCommand) {
  (void)folder;  // programs start in their own folder
  (void)showCommand;
  int code = kNoAssociation;
  try {
    code = RunVerb(file, parameters, verb);
  } catch (const std::exception&) {
    code = kAccessDenied;
  }
  // The default verb and "Edit" already opened as "Open" does: no second try.
  if (code > 32 || code == kDeclined) return code;
  // A file that is there but that no program of the desktop opens is no failure of what made it.
  if (code == kNoAssociation && IsExistingEntry(PathOf(file))) {
    ShowInformation("The file is ready, but no program of this desktop opens it:" + std::string(CRLF) + PathOf(file));
    return code;
  }
  // The codes left here are 32 or less, so the cast to 8 bits loses nothing.
  ShowDosError(static_cast<std::uint8_t>(code), file);
  return code;
}

// RunVerb singles out only "edit", so the empty verb and "Open" take the same path. The 9 is
// ignored by ShellExecuteFile.
int ShellExecuteDefault(const std::string& file) { return ShellExecuteFile(file, "", "", "", 9); }
int ShellEditFile(const std::string& file) { return ShellExecuteFile(file, "", "", "Edit", 9); }
int ShellOpenFile(const std::string& file) { return ShellExecuteFile(file, "", "", "Open", 9); }

// Execute bits are not tested, so a script can be opened as text; a refusal returns false without
// a message.
bool OpenInTextEditor(const std::string& file) {
  // Only a regular file: a pipe or a device named like a working file is never handed on.
  struct stat st {};
  if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return SystemUi().OpenInTextEditor(file);
}
