/*
 * Turns a file's type into a program to start, and starts it. The MIME type goes to xdg-mime,
 * which answers with a desktop id; the id is searched for in the applications folders, and the
 * entry found there is parsed into a TDesktopHandler. The handler keeps its Exec arguments with
 * the field codes unfilled, so one handler can serve many files; the codes are filled just before
 * the start. Lookups that find nothing give an empty string or false, which the callers take as a
 * cue to try the next type or give up.
 */
#include "platform/desktop_entries.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

#include "platform/processes.h"

namespace {

// The string escapes of an entry's values ("\s", "\n", "\t", "\r", "\\").
std::string UnescapeEntryValue(const std::string& value) {
  // A backslash that ends the value stays as it is, and an unknown escape loses its backslash. For
  // Exec this is the first of two passes: four backslashes in the file become two here, and
  // SplitDesktopExec makes one of those inside quotes.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next; break;
    }
  }
  return out;
}

bool EntryTrue(const std::string& value) { return value == "true" || value == "1"; }

// A name with a slash is checked as a path and not searched for on PATH. An empty result means not
// installed, and ReadDesktopEntry rejects the entry on it.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return QFileInfo(QString::fromStdString(program)).isExecutable() ? program : std::string();
  return FindProgramOnPath(program);
}

// The id the desktop's MIME database names for a type; empty when none.
std::string DefaultDesktopId(const std::string& mimeType) {
  const std::string query = FindProgramOnPath("xdg-mime");
  if (query.empty()) return {};
  std::string output;
  // A failed query gives an empty id, which FindDesktopEntry turns into an empty path, so callers
  // need no check in between.
  if (RunProgramAndWait(query, {"query", "default", mimeType}, 5000, &output) != 0) return {};
  // One id, or a list separated by semicolons: the first is the default.
  const QString first = QString::fromStdString(output).section(';', 0, 0).trimmed();
  // Trimming comes first because the output may end in a newline, which would defeat the suffix
  // test. "a.desktop;b.desktop" gives "a.desktop".
  return first.endsWith(".desktop") ? first.toStdString() : std::string();
}

}  // namespace

// One pass with two flags. A quote may open in the middle of a word, and its closing does not end
// the argument, so a"b c"d gives the single argument "ab cd". True means at least one argument,
// which ReadDesktopEntry relies on when it takes front().
bool SplitDesktopExec(const std::string& exec, std::vector<std::string>& arguments) {
  arguments.clear();
  std::string current;
  bool inArgument = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
        // Inside quotes a backslash escapes just these four characters; before others it is kept
        // as text.
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      // The flag decides, not current.empty(): a pair of quotes with nothing between them is a
      // real, empty argument.
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      quoted = inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return false;
  if (inArgument) arguments.push_back(current);
  return !arguments.empty();
}

// The handler is written after the last check, so a false return leaves it as it was and
// FindDesktopHandler can pass the same one to the next entry.
bool ReadDesktopEntry(const std::string& entryFile, TDesktopHandler& handler) {
  QFile file(QString::fromStdString(entryFile));
  if (!file.open(QIODevice::ReadOnly)) return false;
  std::string group, type, exec, tryExec, name, terminal, hidden;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const std::string line = raw.trimmed().toStdString();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    // Other groups, such as those for extra actions, may hold their own Name and Exec, which would
    // overwrite the main ones.
    if (group != "[Desktop Entry]") continue;
    // The first equals sign divides the line, so "Exec=env A=1 prog" keeps "env A=1 prog" as its
    // value.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = QString::fromStdString(line.substr(0, equals)).trimmed().toStdString();
    const std::string value = UnescapeEntryValue(QString::fromStdString(line.substr(equals + 1)).trimmed().toStdString());
    // Keys must match exactly: a translated "Name[de]" is passed over and the plain name is used.
    // A repeated key takes its last value.
    if (key == "Type") type = value;
    else if (key == "Exec") exec = value;
    else if (key == "TryExec") tryExec = value;
    else if (key == "Name") name = value;
    else if (key == "Terminal") terminal = value;
    else if (key == "Hidden") hidden = value;
  }
  // An entry without a Type is accepted as an application.
  if ((!type.empty() && type != "Application") || EntryTrue(hidden)) return false;
  if (!tryExec.empty() && ProgramPath(tryExec).empty()) return false;
  std::vector<std::string> arguments;
  if (!SplitDesktopExec(exec, arguments)) return false;
  const std::string program = ProgramPath(arguments.front());
  if (program.empty()) return false;
  handler.Entry = entryFile;
  handler.Name = name;
  handler.Program = program;
  handler.Arguments.assign(arguments.begin() + 1, arguments.end());
  handler.Terminal = EntryTrue(terminal);
  return true;
}

std::string FindDesktopEntry(const std::string& desktopId) {
  // An id with a slash is refused, so the subfolder forms come from the dashes below and not from
  // the caller.
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return {};
  // "a-b-c.desktop" may stand for "a/b-c.desktop" or "a/b/c.desktop" in a subfolder.
  std::vector<std::string> names{desktopId};
  std::string name = desktopId;
  // Dashes are replaced from the left and stay replaced, so n dashes give n + 1 candidates.
  for (std::size_t dash = name.find('-'); dash != std::string::npos; dash = name.find('-', dash + 1)) {
    name[dash] = '/';
    names.push_back(name);
  }
  // The user's own folder comes first in Qt's list, so an entry there wins over a system one of
  // the same id. All forms of the id are tried in one folder before the next.
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    for (const std::string& candidate : names) {
      const QString path = folder + "/" + QString::fromStdString(candidate);
      if (QFileInfo(path).isFile()) return path.toStdString();
    }
  return {};
}

bool FindDesktopHandler(const std::string& path, TDesktopHandler& handler) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
  QStringList types{type.name()};
  types += type.allAncestors();
  // The file's own type comes first, then its ancestors. A type whose named program is not
  // installed does not end the search. Each round runs xdg-mime again and may wait for it.
  for (const QString& name : types) {
    // Every file is a kind of byte stream: a program for any bytes is no program for this file.
    if (name == "application/octet-stream") break;
    const std::string entry = FindDesktopEntry(DefaultDesktopId(name.toStdString()));
    if (!entry.empty() && ReadDesktopEntry(entry, handler)) return true;
  }
  return false;
}

bool FindTextEditorHandler(TDesktopHandler& handler) {
  const std::string entry = FindDesktopEntry(DefaultDesktopId("text/plain"));
  return !entry.empty() && ReadDesktopEntry(entry, handler);
}

bool DesktopHandlerTakesAddress(const TDesktopHandler& handler) {
  for (const std::string& argument : handler.Arguments)
    if (argument.find("%u") != std::string::npos || argument.find("%U") != std::string::npos) return true;
  return false;
}

// Each Exec argument gives at most one argument, and filled text is not split again, so a path
// with spaces stays whole. With the path /a b, "--file=%f" becomes "--file=/a b".
std::vector<std::string> DesktopHandlerArguments(const TDesktopHandler& handler, const std::string& path,
                                                 const std::string& address) {
  std::vector<std::string> out;
  bool named = false;
  for (const std::string& argument : handler.Arguments) {
    std::string filled;
    bool dropped = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      // A percent sign that ends the argument has no code after it and is kept as text.
      if (argument[i] != '%' || i + 1 == argument.size()) {
        filled += argument[i];
        continue;
      }
      switch (argument[++i]) {
        case '%': filled += '%'; break;
        case 'f': case 'F': filled += path; named = true; break;
        case 'u': case 'U': filled += address; named = true; break;
        case 'c': filled += handler.Name; break;
        case 'k': filled += handler.Entry; break;
        // The icon, and the codes the format no longer uses.
        default: dropped = true; break;
      }
    }
    // "%i" alone disappears, while "--icon=%i" stays as "--icon=". An argument that was empty in
    // the Exec line is kept, since nothing was dropped from it.
    if (!(dropped && filled.empty())) out.push_back(filled);
  }
  if (!named) out.push_back(path);
  return out;
}

// handler.Terminal plays no part here, so a caller that treats terminal programs differently must
// look at it first.
bool OpenWithDesktopHandler(const TDesktopHandler& handler, const std::string& path, const std::string& address,
                            int waitMs) {
  // A program that refuses to run ends at once with an error; one that shows the file runs on, or hands
  // it to its running window and ends well. The wait is short: the program stays running.
  const int code = RunProgramAndWait(handler.Program, DesktopHandlerArguments(handler, path, address), waitMs);
  return code == 0 || code == ProgramStillRunning;
}
