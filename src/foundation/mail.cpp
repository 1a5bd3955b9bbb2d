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
#include "platform/paths.h"
#include "platform/processes.h"

std::string LastMailAddress;
bool ElementMailMark = false;
std::function<void()> ElementMailSent;
std::function<std::string()> DiagnosticDetails = [] {
  const std::string base = ShellServices().OpenCollectionBasePath();
  return "Collection=" + (base.empty() ? std::string("none") : base);
};
std::string MailProgramName = "xdg-email";
int MailProgramWaitMs = 30000;

namespace {

constexpr const char* kCRLF = "\r\n";
// xdg-email: "a required tool could not be found" (no mail program set up).
constexpr int kNoMailProgram = 3;

std::string Base64(std::string_view data) {
  static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4 + data.size() / 57 * 2 + 2);
  std::size_t line = 0;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(data[i]);
    const unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
    const unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
    out += table[b0 >> 2];
    out += table[((b0 & 3) << 4) | (b1 >> 4)];
    out += i + 1 < data.size() ? table[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += i + 2 < data.size() ? table[b2 & 63] : '=';
    if (++line == 19 && i + 3 < data.size()) {  // 76 characters a line
      out += kCRLF;
      line = 0;
    }
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 128 || c == '\r' || c == '\n') return false;
  return true;
}

// A header value: plain when it is printable ASCII, else an RFC 2047 encoded word.
std::string HeaderText(const std::string& text) {
  if (IsAscii(text)) return text;
  std::string clean = text;
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  return "=?UTF-8?B?" + Base64(clean) + "?=";
}

std::string Join(const std::vector<std::string>& list, const char* separator) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : separator) + s;
  return out;
}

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
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string path = (folder / ("korvantis-mail-" + std::to_string(stamp) + ".eml")).string();
  WriteFileAtomically(path, ComposeMailMessage(message, DateHeaderNow()));
  return path;
}

}  // namespace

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

std::string ComposeMailMessage(const TMailMessage& m, const std::string& date) {
  const std::string boundary = "=_korvantis_part_" + std::to_string(std::hash<std::string>()(m.body + m.subject));
  std::string out;
  out += "Date: " + date + kCRLF;
  if (!m.to.empty()) out += "To: " + Join(m.to, ", ") + kCRLF;
  out += "Subject: " + HeaderText(m.subject) + kCRLF;
  out += "X-Unsent: 1" + std::string(kCRLF);  // mail programs open it as a draft
  out += "MIME-Version: 1.0" + std::string(kCRLF);
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCRLF + kCRLF;
  out += "--" + boundary + kCRLF;
  out += "Content-Type: text/plain; charset=UTF-8" + std::string(kCRLF);
  out += "Content-Transfer-Encoding: base64" + std::string(kCRLF) + kCRLF;
  out += Base64(m.body) + kCRLF;
  for (const std::string& file : m.attachments) {
    const std::string name = ExtractFileName(file);
    out += "--" + boundary + kCRLF;
    out += "Content-Type: application/octet-stream; name=\"" + HeaderText(name) + "\"" + kCRLF;
    out += "Content-Disposition: attachment; filename=\"" + HeaderText(name) + "\"" + kCRLF;
    out += "Content-Transfer-Encoding: base64" + std::string(kCRLF) + kCRLF;
    out += Base64(ReadWholeFile(file)) + kCRLF;
  }
  out += "--" + boundary + "--" + kCRLF;
  return out;
}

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
  if (!to.empty() && who.empty()) who = to;
  if (to.find('@') == std::string::npos && who.find('@') != std::string::npos) to = who;
  try {
    TMailMessage m;
    SplitMailAddresses(to, m.to);
    // A header holds one line; a multi-line error message becomes one.
    m.subject = subject;
    for (char& c : m.subject)
      if (c == '\r' || c == '\n') c = ' ';
    m.body = body;
    if (attachments) m.attachments = *attachments;
    for (const std::string& file : m.attachments)
      if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("File not found: " + file);
    const std::string program = FindProgramOnPath(MailProgramName);
    const int code = program.empty() ? kNoMailProgram : RunProgramAndWait(program, MailProgramArguments(m), MailProgramWaitMs);
    if (code == kNoMailProgram) {
      const std::string saved = SaveMessageFile(m);
      ShowInformation("No mail program is set up on this desktop." + std::string(kCRLF) +
                      "The message was saved to:" + kCRLF + saved);
      return false;
    }
    if (code != 0 && code != ProgramStillRunning) throw std::runtime_error("The mail program did not take the message (code " + std::to_string(code) + ")");
    LastMailAddress = to.empty() ? who : to;
    if (ElementMailMark && ElementMailSent) ElementMailSent();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sending files" + std::string(kCRLF) + "To: " + name + kCRLF + "Addr: " + address, &e);
    return false;
  }
}

bool SendFile(const std::string& name, const std::string& address, const std::string& subject,
              const std::string& file, const std::string& body) {
  std::vector<std::string> list;
  if (!file.empty()) list.push_back(file);
  return SendFiles(name, address, subject, &list, body);
}

bool SendMail(const std::string& name, const std::string& address, const std::string& subject, bool,
              const std::string& body) {
  return SendFile(name, address, subject, {}, body);
}

bool SendTextFile(const std::string& name, const std::string& address, const std::string& subject, bool flag,
                  const std::string& textFile) {
  return SendMail(name, address, subject, flag, ReadStringFromTextFile(textFile));
}

void ErrorReportText(const std::string& error, const std::string& details, std::string& subject,
                     std::string& body) {
  std::string report = error.empty() ? std::string() : "\"" + error + "\"";
  if (!details.empty()) report += std::string(kCRLF) + details;
  if (!error.empty()) {
    subject = "Korvantis error: " + error;
    body = "Korvantis displayed this error while I was trying to ... [please explain]" + std::string(kCRLF) + kCRLF +
           report;
  } else {
    subject = "Korvantis Report";
    body = std::string(kCRLF) + kCRLF + kCRLF + report;
  }
}

void MailErrorReport(const std::string& error, const std::string& address) {
  std::string subject, body;
  ErrorReportText(error, DiagnosticDetails ? DiagnosticDetails() : std::string(), subject, body);
  SendMail("", address, subject, false, body);
}
