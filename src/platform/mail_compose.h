#pragma once
// A mail message written as mail readers read it: MIME through GMime, CRLF lines, header texts that are
// not plain ASCII as RFC 2047 encoded words of at most 75 characters folded onto continuation lines,
// attachment names as RFC 2231 parameters, the body and the attachments in base64.
#include <string>
#include <utility>
#include <vector>

struct TMimeAttachment {
  std::string name;  // the file name the reader shows (UTF-8)
  std::string data;
};

struct TMimeMessage {
  std::vector<std::string> to;  // addresses as typed ("a@x.org", "Name <a@x.org>")
  std::string subject;          // UTF-8
  std::string date;             // the text of the "Date:" header
  std::string body;             // UTF-8 plain text
  std::vector<TMimeAttachment> attachments;
  std::vector<std::pair<std::string, std::string>> headers;  // further headers, ASCII
};

std::string ComposeMimeMessage(const TMimeMessage& message);

// The MIME library is set up once for the process (reading mail uses it too).
void InitGMime();
