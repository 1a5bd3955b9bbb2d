#pragma once
// Mail written as mail programs store it: a Maildir with multipart, plain, HTML and forwarded messages,
// and an mbox file.
#include <filesystem>
#include <fstream>
#include <string>

namespace mail_fixture {

inline void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Attachments "notes.txt" and one named "../x", both bodies, an encoded subject and sender.
inline const std::string kMultipart =
    "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.org>\r\n"
    "To: Ann <ann@example.org>, bob@example.org\r\n"
    "Subject: =?UTF-8?B?R3LDvMOfZSA8Yj5hdXM8L2I+IEvDtmxu?=\r\n"
    "Date: Tue, 05 Mar 2024 10:20:30 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n"
    "\r\n"
    "--OUT\r\n"
    "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n"
    "\r\n"
    "--ALT\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Plain version\r\n"
    "--ALT\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><head><script>alert(1)</script></head><body onload=\"x()\"><p onclick=\"steal()\">Hello "
    "<b>reader</b></p><img src=\"http://tracker.example/p.gif\"><img src=\"cid:inline1\">"
    "<iframe src=\"https://evil.example/\"></iframe><a href=\"javascript:go()\">link</a>"
    "<a href=\"https://example.org/page\">page</a></body></html>\r\n"
    "--ALT--\r\n"
    "--OUT\r\n"
    "Content-Type: text/plain; name=\"notes.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
    "\r\n"
    "attached notes\r\n"
    "--OUT\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"../x\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "ZXNjYXBl\r\n"
    "--OUT--\r\n";

inline const std::string kPlain =
    "From: Carl <carl@example.org>\r\n"
    "Reply-To: replies@example.org\r\n"
    "To: ann@example.org\r\n"
    "Subject: RE: <plans> & dates\r\n"
    "Date: Mon, 04 Mar 2024 08:00:00 +0000\r\n"
    "\r\n"
    "Line one <i>not markup</i>\r\n"
    "\r\n"
    "\r\n"
    "Line two\r\n";

inline const std::string kForward =
    "From: Dora <dora@example.org>\r\n"
    "To: ann@example.org\r\n"
    "Subject: FW: inner\r\n"
    "Date: Wed, 06 Mar 2024 09:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"F\"\r\n"
    "\r\n"
    "--F\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "See below\r\n"
    "--F\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: Eve <eve@example.org>\r\n"
    "Subject: inner\r\n"
    "\r\n"
    "inner body\r\n"
    "--F--\r\n";

// Five texts side by side (not alternatives): plain, HTML, plain sent as base64, Latin-1 sent as
// quoted-printable, and plain again.
inline const std::string kFiveTexts =
    "From: Gil <gil@example.org>\r\n"
    "To: ann@example.org\r\n"
    "Subject: five texts\r\n"
    "Date: Thu, 07 Mar 2024 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"T\"\r\n"
    "\r\n"
    "--T\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "First, plain\r\n"
    "--T\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><body><p>Second, <b>HTML</b></p></body></html>\r\n"
    "--T\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "VGhpcmQsIHNlbnQgYXMgYmFzZTY0\r\n"
    "--T\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Fourth, caf=E9\r\n"
    "--T\r\n"
    "Content-Type: text/plain; charset=utf-8; format=flowed\r\n"
    "\r\n"
    "Fifth, last\r\n"
    "--T--\r\n";

// A digest of five messages written the ways mail programs write them: with an empty part head (the
// digest's default type), typed, sent as base64, with the message's head right after the delimiter, and
// a message that is a head only.
inline const std::string kDigest =
    "From: List <list@example.org>\r\n"
    "To: ann@example.org\r\n"
    "Subject: Digest of five\r\n"
    "Date: Fri, 08 Mar 2024 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n"
    "\r\n"
    "--OUT\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Today's topics: five\r\n"
    "--OUT\r\n"
    "Content-Type: multipart/digest; boundary=\"D\"\r\n"
    "\r\n"
    "--D\r\n"
    "\r\n"
    "From: Al <al@example.org>\r\n"
    "Subject: Digest one\r\n"
    "\r\n"
    "body one\r\n"
    "--D\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: Bo <bo@example.org>\r\n"
    "Subject: Digest two\r\n"
    "\r\n"
    "body two\r\n"
    "--D\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "RnJvbTogQ3kgPGN5QGV4YW1wbGUub3JnPg0KU3ViamVjdDogRGlnZXN0IHRocmVlDQoNCmJvZHkgdGhyZWUNCg==\r\n"
    "--D\r\n"
    "From: Di <di@example.org>\r\n"
    "Subject: Digest four\r\n"
    "\r\n"
    "body four\r\n"
    "--D\r\n"
    "From: Ed <ed@example.org>\r\n"
    "Subject: Digest five\r\n"
    "\r\n"
    "--D--\r\n"
    "--OUT--\r\n";

// Headers and an empty body.
inline const std::string kEmptyBody =
    "From: Fay <fay@example.org>\r\n"
    "To: ann@example.org\r\n"
    "Subject: nothing to say\r\n"
    "Date: Sat, 09 Mar 2024 08:00:00 +0000\r\n"
    "\r\n";

// A Maildir: the plain message in "new", the others in "cur" with flags.
inline void MakeMaildir(const std::filesystem::path& root) {
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(root / sub);
  Write(root / "cur" / "1709634030.M1P1.host:2,S", kMultipart);
  Write(root / "new" / "1709539200.M2P1.host", kPlain);
  Write(root / "cur" / "1709715600.M3P1.host:2,", kForward);
}

inline std::string Mbox() {
  std::string plain = kPlain, forward = kForward;
  return "From carl@example.org Mon Mar  4 08:00:00 2024\n" + plain + "\n" +
         "From dora@example.org Wed Mar  6 09:00:00 2024\n" + forward + "\n";
}

}  // namespace mail_fixture
