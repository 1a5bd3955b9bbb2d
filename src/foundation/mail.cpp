/*
 * Hands a message to the desktop's mail program and falls back to a saved message file when there
 * is none. SendTextFile, SendMail and SendFile each narrow down to SendFiles, which settles the
 * recipients, checks the attachments, runs the program and judges its exit code. The same
 * TMailMessage feeds both ways out: MailProgramArguments turns it into an argument list,
 * ComposeMailMessage into the text of the saved file. Failures inside SendFiles are thrown, caught
 * at its end and shown to the user, so callers see just false. LastMailAddress and the
 * ElementMailSent hook are touched only after a handover.
 */
#include "foundation/mail.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/mail_compose.h"
#include "platform/paths.h"
#include "platform/processes.h"

std::string LastMailAddress;
bool ElementMailMark = false;
std::function<void()> ElementMailSent;
// Replaceable default that names the open collection, or "none" when no base path is known. It
// starts with two line breaks because ErrorReportText appends it directly to the quoted error.
std::function<std::string()> DiagnosticDetails = [] {
  const std::string base = ShellServices().OpenCollectionBasePath();
  return std::string(CRLF) + CRLF + "Collection=" + (base.empty() ? std::string("none") : base);
};
std::string MailProgramName = "xdg-email";
int MailProgramWaitMs = 30000;

namespace {

// xdg-email: "a required tool could not be found" (no mail program set up).
constexpr int kNoMailProgram = 3;

// Local time with its numeric UTC offset, in the form a "Date:" header takes.
std::string DateHeaderNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
  return text;
}

// Saves the message where the user can take it to a mail program.
std::string SaveMessageFile(const TMailMessage& message) {
  // The error code overload keeps a missing temporary folder from throwing; /tmp is used instead,
  // so the message can still be saved.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  // Milliseconds since the epoch go into the file name, so messages saved at different moments get
  // different files.
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string path = (folder / ("korvantis-mail-" + std::to_string(stamp) + ".eml")).string();
  WriteFileAtomically(path, ComposeMailMessage(message, DateHeaderNow()));
  return path;
}

}  // namespace

// Appends to the list without clearing it. Commas count as semicolons and blank parts are dropped:
// "x, y;;z" is cut into "x", " y", "" and "z" and adds x, y and z.
void SplitMailAddresses(const std::string& addresses, std::vector<std::string>& list) {
  if (addresses.empty()) return;
  std::string text = addresses;
  for (char& c : text)
    if (c == ',') c = ';';
  const TCharSet trimmed = MakeCharSet(" ,;");
  // The view form: a long list is walked in one pass.
  std::string_view rest(text);
  while (!rest.empty()) {
    std::string part;
    NextToken(rest, ';', part);
    TrimCharSet(part, trimmed, true, true);
    if (!part.empty()) list.push_back(part);
  }
}

// Reads each attachment whole into memory and shows it under its bare file name, without the
// folder. An attachment that cannot be read throws, which SendFiles turns into its error message.
std::string ComposeMailMessage(const TMailMessage& m, const std::string& date) {
  TMimeMessage mime;
  mime.to = m.to;
  mime.subject = m.subject;
  mime.date = date;
  mime.body = m.body;
  mime.headers = {{"X-Unsent", "1"}};  // mail programs open it as a draft
  for (const std::string& file : m.attachments) mime.attachments.push_back({ExtractFileName(file), ReadWholeFile(file)});
  return ComposeMimeMessage(mime);
}

// Each attachment gets an --attach of its own directly before its path, and the recipients come
// last as plain arguments.
std::vector<std::string> MailProgramArguments(const TMailMessage& m) {
  std::vector<std::string> args = {"--utf8", "--subject", m.subject, "--body", m.body};
  for (const std::string& file : m.attachments) {
    args.push_back("--attach");
    args.push_back(file);
  }
  // A recipient can never be taken for an option.
  for (const std::string& to : m.to)
    if (!to.empty() && to[0] != '-') args.push_back(to);
  return args;
}

bool SendFiles(const std::string& name, const std::string& address, const std::string& subject,
               const std::vector<std::string>* attachments, const std::string& body) {
  std::string to = address, who = name;
  // An empty name takes over the address. Then an address without an @ gives way to a name that
  // has one, so a caller may pass the address in either place.
  if (!to.empty() && who.empty()) who = to;
  if (to.find('@') == std::string::npos && who.find('@') != std::string::npos) to = who;
  try {
    TMailMessage m;
    SplitMailAddresses(to, m.to);
    // A header holds one line; a multi-line error message becomes one.
    m.subject = subject;
    // Each break character becomes one blank, so a CR LF pair leaves two.
    for (char& c : m.subject)
      if (c == '\r' || c == '\n') c = ' ';
    m.body = body;
    if (attachments) m.attachments = *attachments;
    // All attachments are checked before the mail program starts; the first bad one ends the call
    // with nothing handed over or saved.
    for (const std::string& file : m.attachments) {
      if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("File not found: " + file);
      // An attachment is read whole by what it states: one that stores far less is refused first.
      if (const std::string why = FileBeyondStored(file); !why.empty()) throw std::runtime_error(file + ": " + why);
    }
    const std::string program = FindProgramOnPath(MailProgramName);
    // A program that is not on the PATH is treated like exit code 3 from one that found no mail
    // client: both lead to the saved file.
    const int code = program.empty() ? kNoMailProgram : RunProgramAndWait(program, MailProgramArguments(m), MailProgramWaitMs);
    if (code == kNoMailProgram) {
      const std::string saved = SaveMessageFile(m);
      ShowInformation("No mail program is set up on this desktop." + std::string(CRLF) +
                      "The message was saved to:" + CRLF + saved);
      // Saved is not handed over, so the result is false and LastMailAddress keeps its earlier
      // value.
      return false;
    }
    // A mail program that fails leaves the message where the user can take it.
    if (code != 0 && code != ProgramStillRunning)
      throw std::runtime_error("The mail program did not take the message (code " + std::to_string(code) + ")." +
                               CRLF + "The message was saved to:" + CRLF + SaveMessageFile(m));
    // Reached with code 0 or with the program still running after the wait; both count as handed
    // over.
    LastMailAddress = to.empty() ? who : to;
    if (ElementMailMark && ElementMailSent) ElementMailSent();
    return true;
  } catch (const std::exception& e) {
    // Shows the name and address as the caller gave them, not as rearranged above.
    ShowErrorWithException("Error sending files" + std::string(CRLF) + "To: " + name + CRLF + "Addr: " + address, &e);
    return false;
  }
}

bool SendFile(const std::string& name, const std::string& address, const std::string& subject,
              const std::string& file, const std::string& body) {
  std::vector<std::string> list;
  // An empty path means no attachment; passed on, it would fail the file check in SendFiles.
  if (!file.empty()) list.push_back(file);
  return SendFiles(name, address, subject, &list, body);
}

bool SendMail(const std::string& name, const std::string& address, const std::string& subject, bool,
              const std::string& body) {
  // The empty braces are the file path, so the message goes without an attachment.
  return SendFile(name, address, subject, {}, body);
}

bool SendTextFile(const std::string& name, const std::string& address, const std::string& subject, bool flag,
                  const std::string& textFile) {
  // The file's contents become the message body; the file itself is not attached.
  return SendMail(name, address, subject, flag, ReadStringFromTextFile(textFile));
}

// With an error X, the subject names X and the body ends with "X" in quotes followed by the
// details. Without one, the body opens with blank lines for the user's own text and then holds the
// details alone.
void ErrorReportText(const std::string& error, const std::string& details, std::string& subject,
                     std::string& body) {
  // The details block brings its own line breaks before it.
  const std::string report = (error.empty() ? std::string() : "\"" + error + "\"") + details;
  if (!error.empty()) {
    subject = "Korvantis error: " + error;
    body = "Korvantis displayed this error while I was trying to ... [please explain]" + std::string(CRLF) + CRLF +
           report;
  } else {
    subject = "Korvantis Report";
    body = std::string(CRLF) + CRLF + CRLF + report;
  }
}

void MailErrorReport(const std::string& error, const std::string& address) {
  std::string subject, body;
  // DiagnosticDetails may be unset, and calling an empty std::function throws; the report then
  // goes without details.
  ErrorReportText(error, DiagnosticDetails ? DiagnosticDetails() : std::string(), subject, body);
  SendMail("", address, subject, false, body);
}
