#pragma once
// Mail messages read through GMime: the summary in a message's head (sender, To, subject, date) and a whole
// message with its texts and attachments.
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TMailSummary {
  std::string Key;
  std::string SenderName;  // the name of the first From address, else the address
  std::string SenderAddress;
  std::string To;          // the decoded To line
  std::string Subject;     // decoded
  std::int64_t Date = 0;   // seconds since 1970 (0 when unknown)
};

struct TMailAttachment {
  std::string FileName;  // as the message names it (not yet a safe name)
  std::string Bytes;
  bool Embedded = false;  // a whole message carried inside this one, as it stands in the message
  std::string ContentId;  // how the HTML body names it ("cid:" + this), empty when it has none
};

// One text the message shows in its body. A part offered as HTML and as plain text (alternatives) is one
// text with both forms.
struct TMailText {
  std::string Plain;  // empty for a text that is HTML only
  std::string HTML;   // empty for a plain text
};

struct TStoredMail {
  TMailSummary Summary;
  std::string ReplyToAddress;
  std::string FirstRecipientAddress;
  // Every text of the body in the message's order (a mail with several text parts shows them all).
  std::vector<TMailText> Texts;
  std::vector<TMailAttachment> Attachments;
  // Why a part of the mail was left out (its head, or that of the message it carries, is longer than
  // kMostMailHeadBytes); empty when none was.
  std::string LeftOut;
};

// The summary of a message from its head (the text up to its first blank line).
void ReadMailSummary(const std::string& head, TMailSummary& summary);
// The most of a message's head (up to its first blank line) that is read: the listing reads no more.
constexpr std::size_t kMostMailHeadBytes = std::size_t(256) << 10;
// Why a message is not taken apart (its head is longer than kMostMailHeadBytes); empty when it is.
std::string MailHeadRefusal(std::string_view bytes);
// Decodes one message text; false when it is not one or MailHeadRefusal refuses it. A part whose head, or
// the head of a message it carries, MailHeadRefusal refuses is left out (LeftOut says why), the rest read.
bool ParseMailMessage(const std::string& bytes, TStoredMail& message);
