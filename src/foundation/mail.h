#pragma once
// Mail sending through the user's mail program. A message goes to "xdg-email" as an argument list
// (recipients, subject, body, attachments), so the mail program shows it for editing before it goes.
// Where no mail program is set up, the message is saved as an RFC 5322 file in the temporary folder
// and the user is told where. True means "handed to the mail program".
#include <functional>
#include <string>
#include <vector>

// The address of the last message handed over (the recipients, or the name when they were empty).
extern std::string LastMailAddress;
// Set by the element window's mail command when the message carries the shown element's component.
extern bool ElementMailMark;
// Runs after a message with ElementMailMark set was handed over: the element window installs the
// posting of its mail-sent message (WM_USER+59 with its component and element).
extern std::function<void()> ElementMailSent;
// The diagnostic details of the open collection and element appended to error reports, as a block
// that begins with its own line breaks.
extern std::function<std::string()> DiagnosticDetails;
// The mail program run with the argument list; "xdg-email" on the PATH.
extern std::string MailProgramName;
// The mail program returns once its compose window has the message; one still running after this wait
// (a mail client started in the foreground) has it too. The program's windows are served meanwhile.
extern int MailProgramWaitMs;

bool SendFiles(const std::string& name, const std::string& address, const std::string& subject,
               const std::vector<std::string>* attachments, const std::string& body);
bool SendFile(const std::string& name, const std::string& address, const std::string& subject,
              const std::string& file, const std::string& body);
bool SendMail(const std::string& name, const std::string& address, const std::string& subject, bool flag,
              const std::string& body);
bool SendTextFile(const std::string& name, const std::string& address, const std::string& subject, bool flag,
                  const std::string& textFile);
void MailErrorReport(const std::string& error, const std::string& address);
void SplitMailAddresses(const std::string& addresses, std::vector<std::string>& list);

// ---- pieces of the above ----
struct TMailMessage {
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;  // file paths
};
// The message as an RFC 5322 text with MIME parts (CRLF lines, UTF-8, base64 attachments); date is the
// text of the "Date:" header. Throws std::runtime_error when an attachment cannot be read.
std::string ComposeMailMessage(const TMailMessage& message, const std::string& date);
// The mail program's arguments for the message.
std::vector<std::string> MailProgramArguments(const TMailMessage& message);
// The subject and body of an error report with the diagnostic details appended as they come.
void ErrorReportText(const std::string& error, const std::string& details, std::string& subject,
                     std::string& body);
