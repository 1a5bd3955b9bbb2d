/*
 * Writes the launcher, file type and autostart files through which an XDG desktop knows the
 * program, and reads the launcher back to learn which executable owns the file type.
 * RegisterKnoAssociation compares that executable with the running one, asks before a change and
 * refreshes the desktop databases only for files that changed. DesktopEntry makes the launcher
 * text and DesktopExecQuote its path; FirstExecArgument undoes that quoting, so those two must
 * change together. The association and run-once functions turn failures into false, while
 * InstallShortcuts lets them reach its caller.
 */
#include "shell/desktop_integration.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

// POSIX leaves this declaration to the program; RunTool passes it on so that the tool inherits the
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Writes content unless the file holds it already; true when written.
bool WriteIfChanged(const std::string& path, const std::string& content) {
  // The false result keeps RegisterKnoAssociation from running the database tools at each start.
  if (fs::exists(path) && ReadSmallFile(path, content.size()) == content) return false;
  fs::create_directories(ExtractFileDir(path));
  WriteFileAtomically(path, content);
  return true;
}

// Runs a desktop database tool when it is installed, with an argument list (no shell), for at most a
// few seconds; its result does not matter.
void RunTool(const char* tool, const std::string& argument) {
  const std::string path = [&] {
    const char* pathVar = std::getenv("PATH");
    std::stringstream dirs(pathVar ? pathVar : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      if (dir.empty()) continue;
      const std::string candidate = JoinPath(dir, tool);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
  }();
  if (path.empty()) return;
  std::string arg = argument;
  char* argv[] = {const_cast<char*>(path.c_str()), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  // Waits at most 50 x 100 ms, about 5 seconds. waitpid gives 0 while the tool runs, its pid once
  // it has ended and -1 on an error, so both other results stop the wait. A tool that takes longer
  // is left running.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The value-level escapes of a desktop entry (\\ \s \n \t \r).
std::string UnescapeDesktopValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char c = v[++i];
      // An unlisted character stands for itself, which also turns a doubled backslash into one; a
      // lone backslash at the end is kept.
      out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += v[i];
    }
  }
  return out;
}

// The first argument of an Exec value.
std::string FirstExecArgument(const std::string& exec) {
  // The levels come off in the reverse order of DesktopExecQuote: value escapes, then quotes, then
  // doubled percents. Doing the quotes first would read a doubled backslash as a finished escape
  // and leave the wrong character behind.
  const std::string v = UnescapeDesktopValue(exec);
  std::string out;
  size_t i = v.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  if (v[i] == '"') {
    for (++i; i < v.size() && v[i] != '"'; ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
  } else {
    for (; i < v.size() && v[i] != ' '; ++i) out += v[i];
  }
  // Field codes: a literal percent is written doubled.
  std::string result;
  for (size_t k = 0; k < out.size(); ++k) {
    result += out[k];
    if (out[k] == '%' && k + 1 < out.size() && out[k + 1] == '%') ++k;
  }
  return result;
}

// exec goes in as it is, so callers quote the path first and add " %f" themselves. The text must
// end with a line break, because InstallShortcuts appends its own Path and Terminal lines to the
// form without files.
std::string DesktopEntry(const std::string& exec, bool forFiles) {
  std::string s = "[Desktop Entry]\nType=Application\nName=Korvantis\n";
  s += "Comment=Learning with spaced repetition and incremental reading\n";
  s += "Exec=" + exec + "\n";
  if (forFiles) s += std::string("MimeType=") + KnoMimeType + ";\nCategories=Education;\nTerminal=false\n";
  return s;
}

// The type must be the same KnoMimeType that the launcher's MimeType line names, or the desktop
// cannot connect "*.kno" files with the program.
std::string MimeEntry() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"") +
         KnoMimeType +
         "\">\n"
         "    <comment>Korvantis collection</comment>\n"
         "    <glob pattern=\"*.kno\" case-sensitive=\"false\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

}  // namespace

std::string KnoDesktopFilePath() { return JoinPath(XdgDataHome(), "applications/korvantis.desktop"); }
std::string KnoMimeFilePath() { return JoinPath(XdgDataHome(), "mime/packages/korvantis.xml"); }
std::string RunOnceEntryPath() { return JoinPath(XdgConfigHome(), "autostart/korvantis-runonce.desktop"); }

// Two levels of escaping: /opt/a$b first becomes "/opt/a\$b" in quotes, then its backslash is
// doubled to give "/opt/a\\$b". A backslash in the path therefore ends up as four, and a percent
// is doubled so that it is not read as a field code.
std::string DesktopExecQuote(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += std::string("\\") + c;
    else if (c == '%')
      quoted += "%%";
    else
      quoted += c;
  }
  quoted += '"';
  // The value level escapes backslashes once more.
  std::string out;
  for (char c : quoted) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string RegisteredExecutable() {
  TInputFile in(KnoDesktopFilePath());
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Other groups, such as desktop actions, may have Exec lines of their own; only the one in the
    // main group counts.
    if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
    else if (inEntry && line.rfind("Exec=", 0) == 0) return FirstExecArgument(line.substr(5));
  }
  return {};
}

bool ConfirmDefaultProgramChange(const std::string& registered, const std::string& executable) {
  try {
    if (registered.empty()) return true;
    if (SameText(registered, executable)) return false;
    // With an error code, a path that cannot be examined counts as missing instead of throwing,
    // and the change goes ahead without a question.
    std::error_code ec;
    if (fs::exists(registered, ec))
      return AskYesNo(std::string("Do you want to change your default Korvantis?") + CRLF + "   From: " + registered +
                      CRLF + "   " + "To: " + executable + CRLF + "   " +
                      "Version: " + ShellServices().ProgramVersionTitle()) == mrYes;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing default Korvantis path", &e);
    return false;
  }
}

bool RegisterKnoAssociation(const std::string& executable) {
  // Every failure is silent: the program runs on without the association.
  try {
    bool changed = false;
    // Must be read before the launcher is rewritten, since this is the only record of the previous
    // executable.
    const std::string registered = RegisteredExecutable();
    bool ours = SameText(registered, executable);
    if (!ours && ConfirmDefaultProgramChange(registered, executable)) {
      for (char c : executable)
        if (static_cast<unsigned char>(c) < 0x20) return false;  // not expressible in an Exec line
      changed |= WriteIfChanged(KnoDesktopFilePath(), DesktopEntry(DesktopExecQuote(executable) + " %f", true));
      ours = true;
      std::error_code ec;
      // Only a regular, executable file is renamed, for example /opt/k1/korvantis to
      // /opt/k1/korvantis.old. If the rename fails, the new association stands and no message
      // appears.
      if (!registered.empty() && fs::is_regular_file(registered, ec) && ::access(registered.c_str(), X_OK) == 0) {
        // The other version is put aside so that it cannot open the collections of this one.
        const std::string old = ChangeFileExt(registered, ".old");
        fs::rename(registered, old, ec);
        if (!ec)
          ShowInformation(std::string("Old Korvantis renamed") + CRLF + "From: " + registered + CRLF + "To: " + old +
                          CRLF + "Do not restore old Korvantis!" + CRLF + "Version conflict can lead to loss of data!");
      }
    }
    // Written even when the user refused the change: the type's description does not depend on
    // which executable opens it.
    const bool mimeChanged = WriteIfChanged(KnoMimeFilePath(), MimeEntry());
    if (mimeChanged) RunTool("update-mime-database", JoinPath(XdgDataHome(), "mime"));
    if (changed) RunTool("update-desktop-database", JoinPath(XdgDataHome(), "applications"));
    return ours;
  } catch (...) {
    return false;
  }
}

bool WriteRunOnceEntry(const std::string& executable) {
  try {
    // A line break in the path would end the Exec line early, so a path with control characters is
    // refused.
    for (char c : executable)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    const std::string path = RunOnceEntryPath();
    fs::create_directories(ExtractFileDir(path));
    WriteFileAtomically(path, DesktopEntry(DesktopExecQuote(executable), false));
    return true;
  } catch (...) {
    return false;
  }
}

bool RemoveRunOnceEntry() {
  std::error_code ec;
  return fs::remove(RunOnceEntryPath(), ec);
}

std::string XdgDesktopFolder() {
  // The user's desktop as the desktop's user-dirs file names it, else ~/Desktop.
  TInputFile in(JoinPath(XdgConfigHome(), "user-dirs.dirs"));
  std::string line;
  const char* home = getenv("HOME");
  while (std::getline(in, line)) {
    // The prefix has 17 characters, so 19 is the shortest line with a value between the quotes,
    // and size - 18 drops the prefix and the closing quote. "$HOME/Schreibtisch" with HOME at
    // /home/u gives /home/u/Schreibtisch; a value that is not absolute afterwards is passed over.
    if (line.rfind("XDG_DESKTOP_DIR=\"", 0) != 0 || line.size() < 19 || line.back() != '"') continue;
    std::string value = line.substr(17, line.size() - 18);
    if (value.rfind("$HOME", 0) == 0) value = (home ? home : "") + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return JoinPath(home ? home : "/", "Desktop");
}

std::vector<std::string> InstallShortcuts(const std::string& executable) {
  for (char c : executable)
    if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("The program's path cannot be written in a launcher");
  std::string entry = DesktopEntry(DesktopExecQuote(executable), false);
  entry += "Path=" + ExtractFileDir(executable) + "\nTerminal=false\n";
  std::vector<std::string> written;
  const std::string desktop = JoinPath(XdgDesktopFolder(), "korvantis.desktop");
  fs::create_directories(ExtractFileDir(desktop));
  WriteFileAtomically(desktop, entry);
  // A launcher on the desktop must be executable to be trusted.
  fs::permissions(desktop, fs::perms::owner_exec, fs::perm_options::add);
  written.push_back(desktop);
  // The menu entry: the file type's launcher serves as one; written only when there is none.
  std::error_code ec;
  // An existing launcher is left alone even if it names another executable; changing the owner of
  // the file type is left to RegisterKnoAssociation, which asks.
  if (!fs::exists(KnoDesktopFilePath(), ec)) {
    fs::create_directories(ExtractFileDir(KnoDesktopFilePath()));
    WriteFileAtomically(KnoDesktopFilePath(), DesktopEntry(DesktopExecQuote(executable) + " %f", true));
    written.push_back(KnoDesktopFilePath());
  }
  return written;
}
