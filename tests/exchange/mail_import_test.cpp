#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "components/component_data.h"
#include "exchange/exchange_fixture.h"
#include "exchange/mail_fixture.h"
#include "exchange/mail_import.h"
#include "exchange/mail_store.h"
#include "collection/settings.h"
#include "platform/ini.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "platform/paths.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"

namespace fs = std::filesystem;

namespace {

// A component's box as the mail import laid it out, within a pixel.
struct TMailBox {
  int c, left, top, width, height;
};

template <std::size_t N>
void ExpectMailBoxes(TComponentData& set, const TMailBox (&boxes)[N]) {
  for (const TMailBox& b : boxes) {
    int left = 0, top = 0, width = 0, height = 0;
    set.GetCoordinates(b.c, left, top, width, height);
    EXPECT_NEAR(left, b.left, 1) << b.c;
    EXPECT_NEAR(top, b.top, 1) << b.c;
    EXPECT_NEAR(width, b.width, 1) << b.c;
    EXPECT_NEAR(height, b.height, 1) << b.c;
  }
}

// A pipe (no writer), a link to it or a link to a device chosen as the mbox file is refused with one error
// naming it, and a pipe under a message's name in a Maildir is no message: neither pipe is ever opened.
TEST(MailStoreTest, APipeOrADeviceIsNeverOpenedAsMail) {
  TempDir dir;
  ScriptedSink sink;
  const std::string pipe = dir.File("pipe.mbox"), toPipe = dir.File("to-pipe.mbox"), toDevice = dir.File("null.mbox");
  ASSERT_TRUE(MakeFifo(pipe));
  fs::create_symlink(pipe, toPipe);
  fs::create_symlink("/dev/null", toDevice);
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  const std::string message = (dir.path() / "Inbox" / "cur" / "1709000000.M9P9.host:2,S").string();
  ASSERT_TRUE(MakeFifo(message));
  TFifoWatch waits({pipe, message});
  TOpenWatch opens(pipe), opensMessage(message);
  ASSERT_TRUE(opens.Watching() && opensMessage.Watching());
  for (const std::string& file : {pipe, toPipe, toDevice}) {
    SCOPED_TRACE(file);
    std::string error;
    EXPECT_FALSE(TMailFolder::Open(file, error));
    EXPECT_EQ(error, "Not a mail folder or mbox file: " + file + "\r\nnot a regular file");
  }
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  ASSERT_TRUE(inbox) << error;
  EXPECT_EQ(inbox->List().size(), 3u);
  std::string bytes;
  EXPECT_FALSE(inbox->RawMessage("1709000000.M9P9.host", bytes));
  EXPECT_FALSE(waits.Released());
  EXPECT_FALSE(opens.Opened()) << "the pipe was opened";
  EXPECT_FALSE(opensMessage.Opened()) << "the pipe under a message's name was opened";
  EXPECT_TRUE(IsFifo(pipe));
  EXPECT_TRUE(IsFifo(message));
}

TEST(MailStoreTest, MaildirListsDecodesAndKeepsKeysAcrossMoves) {
  TempDir dir;
  ScriptedSink sink;
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  ASSERT_TRUE(inbox) << error;
  EXPECT_FALSE(inbox->ReadOnly());
  const auto list = inbox->List();
  ASSERT_EQ(list.size(), 3u);
  // Oldest first; names and subjects decoded.
  EXPECT_EQ(list[0].SenderName, "Carl");
  EXPECT_EQ(list[0].Subject, "RE: <plans> & dates");
  EXPECT_EQ(list[0].Key, "1709539200.M2P1.host");
  EXPECT_EQ(list[1].SenderName, "J\xC3\xBCrgen M\xC3\xBCller");
  EXPECT_EQ(list[1].SenderAddress, "jm@example.org");
  EXPECT_EQ(list[1].Subject, "Gr\xC3\xBC\xC3\x9F" "e <b>aus</b> K\xC3\xB6ln");
  EXPECT_EQ(list[1].Key, "1709634030.M1P1.host");
  EXPECT_EQ(list[1].Date, 1709634030);
  EXPECT_EQ(list[2].Subject, "FW: inner");

  TStoredMail m;
  ASSERT_TRUE(inbox->Read(list[1].Key, m));
  // The alternatives are one text with both forms.
  ASSERT_EQ(m.Texts.size(), 1u);
  EXPECT_EQ(m.Texts[0].Plain, "Plain version");
  EXPECT_NE(m.Texts[0].HTML.find("reader"), std::string::npos);
  ASSERT_EQ(m.Attachments.size(), 2u);
  EXPECT_EQ(m.Attachments[0].FileName, "notes.txt");
  EXPECT_EQ(m.Attachments[0].Bytes, "attached notes");
  EXPECT_EQ(m.Attachments[1].FileName, "../x");
  EXPECT_EQ(m.Attachments[1].Bytes, "escape");
  EXPECT_EQ(m.FirstRecipientAddress, "ann@example.org");

  TStoredMail forward;
  ASSERT_TRUE(inbox->Read(list[2].Key, forward));
  ASSERT_EQ(forward.Attachments.size(), 1u);
  EXPECT_TRUE(forward.Attachments[0].Embedded);
  EXPECT_NE(forward.Attachments[0].Bytes.find("inner body"), std::string::npos);

  // Archiving renames: the key stays, the message is marked seen, and the inbox no longer lists it.
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Archive")));
  ASSERT_TRUE(inbox->MoveTo(list[0].Key, dir.File("Archive")));
  EXPECT_TRUE(fs::exists(dir.path() / "Archive" / "cur" / "1709539200.M2P1.host:2,S"));
  EXPECT_EQ(inbox->List().size(), 2u);
  auto archive = TMailFolder::Open(dir.File("Archive"), error);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->List().size(), 1u);
  EXPECT_EQ(archive->List()[0].Key, list[0].Key);
  EXPECT_FALSE(inbox->Read(list[0].Key, m));

  // Deleting moves into the trash, made when missing.
  ASSERT_TRUE(inbox->Delete(list[2].Key, dir.File(".Trash")));
  EXPECT_TRUE(TMailFolder::IsMaildir(dir.File(".Trash")));
  EXPECT_EQ(inbox->List().size(), 1u);
}

TEST(MailStoreTest, MboxIsReadOnlyAndOtherFilesAreRefused) {
  TempDir dir;
  mail_fixture::Write(dir.path() / "saved.mbox", mail_fixture::Mbox());
  std::string error;
  auto box = TMailFolder::Open(dir.File("saved.mbox"), error);
  ASSERT_TRUE(box) << error;
  EXPECT_TRUE(box->ReadOnly());
  const auto list = box->List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].SenderName, "Carl");
  EXPECT_EQ(list[1].Subject, "FW: inner");
  TStoredMail m;
  ASSERT_TRUE(box->Read(list[0].Key, m));
  EXPECT_NE(MailPlainText(m).find("Line two"), std::string::npos);
  EXPECT_EQ(m.ReplyToAddress, "replies@example.org");
  EXPECT_FALSE(box->MoveTo(list[0].Key, dir.str()));

  // A body line the mbox quoted as ">From" reads as it was written; an attachment keeps its name and bytes.
  mail_fixture::Write(dir.path() / "quoted.mbox",
                      "From eve@example.org Thu Mar  7 10:00:00 2024\n"
                      "From: Eve <eve@example.org>\nSubject: quoted\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
                      "--B\nContent-Type: text/plain\n\nFirst\n>From the start\n>>From inside\n"
                      "--B\nContent-Type: image/png; name=\"pic.png\"\n"
                      "Content-Disposition: attachment; filename=\"pic.png\"\n"
                      "Content-Transfer-Encoding: base64\n\nZXNjYXBl\n--B--\n\n");
  auto quoted = TMailFolder::Open(dir.File("quoted.mbox"), error);
  ASSERT_TRUE(quoted) << error;
  const auto one = quoted->List();
  ASSERT_EQ(one.size(), 1u);
  TStoredMail q;
  ASSERT_TRUE(quoted->Read(one[0].Key, q));
  EXPECT_NE(MailPlainText(q).find("First\nFrom the start\n>From inside"), std::string::npos) << MailPlainText(q);
  ASSERT_EQ(q.Attachments.size(), 1u);
  EXPECT_EQ(q.Attachments[0].FileName, "pic.png");
  EXPECT_EQ(q.Attachments[0].Bytes, "escape");

  mail_fixture::Write(dir.path() / "plain.txt", "not mail");
  EXPECT_FALSE(TMailFolder::Open(dir.File("plain.txt"), error));
  EXPECT_FALSE(TMailFolder::Open(dir.File("missing"), error));
  EXPECT_EQ(error, "Mail folder not found: " + dir.File("missing"));
  fs::create_directories(dir.path() / "folder");
  EXPECT_FALSE(TMailFolder::Open(dir.File("folder"), error));
}

// Runs work in a child process that may take half a gigabyte more than it has: its result, or 9 when it
// failed or ran out of memory.
int InLittleMemory(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t used = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) << 10;
    const rlimit limit{used + (512u << 20), used + (512u << 20)};
    if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(9);
    int code = 9;
    try {
      code = work();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 9;
  return WEXITSTATUS(status);
}

// A mailbox of any size is listed in little memory, and one message larger than an import holds as text
// is refused with its reason while the others read: the child has half a gigabyte more than it uses.
TEST(MailStoreTest, AHugeMessageIsRefusedAndItsMailboxListedInLittleMemory) {
  TempDir dir;
  const fs::path mbox = dir.path() / "huge.mbox";
  mail_fixture::Write(mbox, mail_fixture::Mbox() + "From eve@example.org Thu Mar  7 10:00:00 2024\n" +
                                "From: Eve <eve@example.org>\nSubject: endless\n\n");
  fs::resize_file(mbox, std::uintmax_t(1) << 30);  // sparse: takes no disk
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  const fs::path message = dir.path() / "Inbox" / "cur" / "1709715600.M3P1.host:2,";
  fs::resize_file(message, std::uintmax_t(1) << 30);
  const int code = InLittleMemory([&] {
    for (const fs::path& folder : {mbox, dir.path() / "Inbox"}) {
      std::string error;
      auto box = TMailFolder::Open(folder.string(), error);
      if (!box) return 2;
      const auto list = box->List();
      if (list.size() != 3) return 3;
      // The endless message is the one added to the mailbox, the forwarded one in the Maildir.
      const std::string endless = folder == mbox ? "endless" : "FW: inner";
      std::string key, carl;
      for (const auto& s : list) {
        if (s.Subject == endless) key = s.Key;
        if (s.SenderName == "Carl") carl = s.Key;
      }
      TStoredMail m;
      std::string bytes;
      if (key.empty() || !box->Read(carl, m) || !box->Refusal().empty()) return 4;
      if (box->RawMessage(key, bytes) || box->Read(key, m)) return 5;
      if (box->Refusal().find("The mail message is larger than") != 0) return 6;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line))
    if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

// A sparse mailbox is listed by what it stores: its holes hold no line, so they are passed over, not read,
// and a message after a hole is still found where it starts.
TEST(MailStoreTest, ASparseMailboxIsListedWithoutReadingItsHoles) {
  TempDir dir;
  const fs::path mbox = dir.path() / "sparse.mbox";
  mail_fixture::Write(mbox, mail_fixture::Mbox());
  const std::uintmax_t hole = std::uintmax_t(3) << 30;
  fs::resize_file(mbox, fs::file_size(mbox) + hole);  // sparse: takes no disk
  {
    std::ofstream tail(mbox, std::ios::binary | std::ios::app);
    tail << "\n\nFrom eve@example.org Thu Mar  7 10:00:00 2024\nFrom: Eve <eve@example.org>\nSubject: after\n\nbody\n";
  }
  std::string error;
  auto box = TMailFolder::Open(mbox.string(), error);
  ASSERT_TRUE(box) << error;
  const std::uint64_t before = BytesReadSoFar();
  const auto list = box->List();
  const std::uint64_t read = BytesReadSoFar() - before;
  ASSERT_GT(before, 0u) << "no /proc/self/io";
  EXPECT_LT(read, std::uint64_t(64) << 20);
  ASSERT_EQ(list.size(), 3u);
  const auto last = std::find_if(list.begin(), list.end(), [](const TMailSummary& s) { return s.Subject == "after"; });
  ASSERT_NE(last, list.end());
  TStoredMail m;
  ASSERT_TRUE(box->Read(last->Key, m));
  EXPECT_NE(MailPlainText(m).find("body"), std::string::npos);
}

// A message whose head runs past what the listing reads (here 20,000 header lines) is refused with its
// reason, never handed to the parser; one whose head just fits is read whole, its body too.
TEST(MailStoreTest, AMessageWithAnOverlongHeadIsRefused) {
  TempDir dir;
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  const auto head = [](std::size_t bytes) {
    std::string text = "From: Filler <filler@example.org>\nSubject: filler\n";
    for (int n = 0; text.size() + 40 < bytes; ++n) text += "X-Filler-" + std::to_string(n) + ": padding padding\n";
    return text;
  };
  const std::string body = "\nThe body after the head\n";
  mail_fixture::Write(dir.path() / "Inbox" / "cur" / "1709800000.M9P1.host:2,", head(kMostMailHeadBytes * 3) + body);
  mail_fixture::Write(dir.path() / "Inbox" / "cur" / "1709800001.M9P1.host:2,", head(kMostMailHeadBytes - 1024) + body);
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  ASSERT_TRUE(inbox) << error;
  TStoredMail m;
  EXPECT_FALSE(inbox->Read("1709800000.M9P1.host", m));
  EXPECT_EQ(inbox->Refusal(), "The header of the mail message is larger than 256 KB, the most that is read");
  ASSERT_TRUE(inbox->Read("1709800001.M9P1.host", m)) << inbox->Refusal();
  EXPECT_EQ(inbox->Refusal(), "");
  EXPECT_EQ(m.Summary.Subject, "filler");
  ASSERT_EQ(m.Texts.size(), 1u);
  EXPECT_EQ(m.Texts[0].Plain.rfind("The body after the head", 0), 0u) << m.Texts[0].Plain;
}

// A message nested a thousand multiparts deep is held once while it is taken apart, not once per level.
TEST(MailTextsTest, ADeeplyNestedMessageIsReadInLittleMemory) {
  constexpr int kDepth = 1000;
  std::string message = "From: Deep <deep@example.org>\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
  for (int i = 0; i < kDepth; ++i)
    message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
               "\r\n";
  message += "Content-Type: text/plain\r\n\r\nThe innermost text\r\n";
  const std::string line(76, 'x');
  while (message.size() < (2u << 20)) message += line + "\r\n";
  for (int i = kDepth - 1; i >= 0; --i) message += "--b" + std::to_string(i) + "--\r\n";
  const int code = InLittleMemory([&] {
    TStoredMail m;
    if (!ParseMailMessage(message, m)) return 2;
    if (m.Texts.size() != 1 || m.Texts[0].Plain.rfind("The innermost text", 0) != 0) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(MailTextsTest, SubjectsTitlesNamesAndBodies) {
  const std::pair<const char*, const char*> subjects[] = {
      {"RE: hello", "hello"}, {"FW:hello", "ello"}, {"Re: hello", "Re: hello"}, {"RE:", ""}, {"Hi RE: x", "Hi RE: x"}};
  for (const auto& [in, out] : subjects) EXPECT_EQ(ListedSubject(in), out) << in;

  const std::pair<const char*, const char*> names[] = {
      {"../x", "x"}, {"..", "attachment"}, {"/etc/passwd", "passwd"}, {"a\\b\\c.doc", "c.doc"},
      {".hidden", "hidden"}, {"ok name.pdf", "ok name.pdf"}, {"tab\there.txt", "tabhere.txt"}, {"", "attachment"}};
  for (const auto& [in, out] : names) EXPECT_EQ(PlainAttachmentName(in), out) << in;
  EXPECT_EQ(PlainAttachmentName(std::string(300, 'a') + ".pdf"), std::string(116, 'a') + ".pdf");

  TStoredMail m;
  m.Summary.SenderName = "Eve <script>";
  m.Summary.SenderAddress = "eve@example.org";
  m.Summary.Subject = "A & <b>B</b>";
  m.Summary.To = "\"X\" <x@example.org>";
  m.Texts = {{"one <two>\r\n\r\nthree\nfour", ""}};
  const std::string header = MailHeaderHTML(m, "");
  EXPECT_NE(header.find("<b>From:</b> Eve &lt;script&gt; [mailto:eve@example.org]<br>"), std::string::npos) << header;
  EXPECT_NE(header.find("<strong>A &amp; &lt;b&gt;B&lt;/b&gt;</strong>"), std::string::npos) << header;
  EXPECT_NE(header.find("[mailto:Unknown]"), std::string::npos);
  EXPECT_EQ(MailBodyHTML(m), "one &lt;two&gt;<br>three<br>four");

  TStoredMail empty;
  EXPECT_EQ(MailBodyHTML(empty), "");
  TStoredMail binary;
  binary.Texts = {{"plain", std::string("<p>x\x01</p>")}};
  EXPECT_EQ(MailBodyHTML(binary), "plain");
}

TEST(MailTextsTest, CleaningDropsScriptsAndRemoteLoads) {
  const std::string clean = CleanMailHTML(
      "<html><head><link rel=stylesheet href=\"http://x/s.css\"><style>body{background:url(http://x/b.png)}</style>"
      "<script>bad()</script></head><body onload=\"x()\"><p onclick=\"steal()\" style=\"color:red\">Hi "
      "<b>there</b></p><img src=\"http://tracker/p.gif\" alt=\"p\"><img src=\"cid:a\"><iframe src=\"x\"></iframe>"
      "<object data=\"y\"></object><a href=\"JavaScript:go()\">j</a><a href=\"https://example.org/\">ok</a>"
      "<div style=\"background-image:url('https://x/y.png')\">d</div><form action=\"http://x\">f</form></body></html>");
  for (const char* gone : {"script", "bad()", "onload", "onclick", "tracker", "iframe", "object", "javascript",
                           "JavaScript", "url(", "stylesheet", "<form"})
    EXPECT_EQ(clean.find(gone), std::string::npos) << gone << " in " << clean;
  for (const char* kept : {"<p style=\"color:red\">Hi <b>there</b></p>", "alt=\"p\"", "src=\"cid:a\"",
                           "href=\"https://example.org/\"", ">d</div>"})
    EXPECT_NE(clean.find(kept), std::string::npos) << kept << " missing in " << clean;
}

// Every way a body could make the engine fetch from the network without a click: the cleaned body holds
// no trace of the remote host, and what only looks alike stays.
TEST(MailTextsTest, CleaningLeavesNoNetworkReference) {
  struct Case {
    const char* html;
    const char* kept;  // what must survive; nullptr when only removal matters
  };
  const Case cases[] = {
      {"<svg><image href=\"http://evil.example/a.png\"/></svg>", "<svg>"},
      {"<svg><image xlink:href=\"https://evil.example/a.png\"/></svg>", "<svg>"},
      {"<svg><use xlink:href=\"//evil.example/s.svg#x\"/><use href=\"#local\"/></svg>", "href=\"#local\""},
      {"<svg><feImage href=\"HTTP://evil.example/f\"/></svg>", nullptr},
      {"<svg><a xlink:href=\"#n\"><set attributeName=\"xlink:href\" to=\"http://evil.example/\"/>t</a></svg>", ">t</a>"},
      {"<svg><rect fill=\"url(http://evil.example/p.svg#g)\" width=\"3\"/></svg>", "width=\"3\""},
      {"<img src=\"cid:a\" srcset=\"cid:a 1x, http://evil.example/b.png 2x\">", "src=\"cid:a\""},
      {"<img srcset=\"data:image/png;base64,AAAA 1x,http://evil.example/c.png 2x\">", nullptr},
      {"<picture><source srcset=\"https://evil.example/d.webp\"><img alt=\"pic\"></picture>", "alt=\"pic\""},
      {"<img src=\" \tht&#x9;tp://evil.example/e.gif\">", nullptr},
      {"<img src=\"\\\\evil.example\\e.gif\">", nullptr},
      {"<img src=\"wss://evil.example/e\">", nullptr},
      {"<a href=\"https://example.org/\" ping=\"http://evil.example/ping\">ok</a>", "href=\"https://example.org/\""},
      {"<div style=\"background-image:image-set('http://evil.example/i.png' 1x)\">d</div>", ">d</div>"},
      {"<div style=\"background-image:-webkit-image-set(&quot;http://evil.example/i.png&quot; 1x)\">d</div>", ">d</div>"},
      {"<div style=\"background:\\75 rl(http://evil.example/j.png)\">d</div>", ">d</div>"},
      {"<div style=\"background:u\\rl(http://evil.example/k.png)\">d</div>", ">d</div>"},
      {"<div style=\"color:blue; background:u/**/rl(http://evil.example/k.png)\">d</div>", ">d</div>"},
      {"<style>@\\69mport 'http://evil.example/s.css';</style><p>x</p>", "<p>x</p>"},
      {"<style>p{background:image-set(\"http://evil.example/s.png\" 1x)}</style><p>x</p>", "<p>x</p>"},
      {"<video poster=\"http://evil.example/p.jpg\"><track src=\"https://evil.example/t.vtt\"></video>", "<video>"},
      {"<table background=\"http://evil.example/t.png\"><tr><td>c</td></tr></table>", "<td>c</td>"},
  };
  for (const Case& c : cases) {
    const std::string clean = CleanMailHTML(c.html);
    EXPECT_EQ(LowerCaseAscii(clean).find("evil"), std::string::npos) << c.html << " gave " << clean;
    if (c.kept) { EXPECT_NE(clean.find(c.kept), std::string::npos) << c.kept << " missing in " << clean; }
  }
  // Relative and local addresses and harmless styles are not network references.
  const std::string local = CleanMailHTML(
      "<img src=\"pics/a.png\" srcset=\"a.png 1x, b.png 2x\"><p style=\"color:red\">r</p><img src=\"data:image/png;base64,AA\">");
  for (const char* kept : {"src=\"pics/a.png\"", "srcset=\"a.png 1x, b.png 2x\"", "style=\"color:red\"",
                           "src=\"data:image/png;base64,AA\""})
    EXPECT_NE(local.find(kept), std::string::npos) << kept << " missing in " << local;
}

class MailImportTest : public ExchangeTest {
protected:
  std::string ComponentHTML(std::int32_t n, int c) {
    TComponentData set(&db);
    set.Load(n);
    std::string text;
    set.GetComponentHTML(c, text);
    return text;
  }
  // The current category's topics are made from a template of this layout; the template's member.
  std::int32_t UseTopicTemplate(const std::string& name, const TComponentData& layout) {
    const std::int32_t templ = db.TemplateRegistry->AddTemplate(name, 0, false, layout);
    EXPECT_GT(templ, 0);
    std::int32_t category = CollectionSettings.CurrentCategory;
    EXPECT_GT(category, 0);
    TCategoryRecord record;
    GetCategory(*db.CategoryRegistry, category, record);
    record.TopicTemplate = templ;
    WriteCategory(*db.CategoryRegistry, category, record);
    return templ;
  }
};

TEST_F(MailImportTest, MessageBecomesTopicWithSafeHeaderBodyAndAttachments) {
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  ASSERT_TRUE(inbox);
  const auto list = inbox->List();
  TStoredMail m;
  ASSERT_TRUE(inbox->Read(list[1].Key, m));
  const std::int32_t n = ImportMailMessage(db, 1, m, {5});
  ASSERT_GT(n, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.Parent(n), 1);
  EXPECT_TRUE(db.IsTopic(n));

  TComponentData set(&db);
  ASSERT_TRUE(set.Load(n));
  ASSERT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetComponentType(1), ctHTML);
  EXPECT_EQ(set.GetRegisteredName(3, true), "x");
  // The attachment named "../x" never left the temporary folder.
  EXPECT_FALSE(fs::exists(dir.path() / "Org" / "x"));
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  const std::string html = ComponentHTML(n, 1);
  EXPECT_NE(html.find("Gr\xC3\xBC\xC3\x9F" "e &lt;b&gt;aus&lt;/b&gt; K\xC3\xB6ln"), std::string::npos) << html;
  EXPECT_NE(html.find("<b>Attachments:</b>"), std::string::npos);
  EXPECT_NE(html.find("[notes.txt]"), std::string::npos);
  EXPECT_NE(html.find("[x]"), std::string::npos);
  EXPECT_NE(html.find("Hello <b>reader</b>"), std::string::npos);
  for (const char* gone : {"alert(1)", "steal()", "tracker.example", "evil.example", "javascript:"})
    EXPECT_EQ(html.find(gone), std::string::npos) << gone;
  std::string title;
  db.GetTitle(n, false, title);
  // The e-mail tag of the page's "From:" and "Subject:" lines, as a mail pasted as an article gets.
  EXPECT_EQ(title, "J\xC3\xBCrgen M\xC3\xBCller (Gr\xC3\xBC\xC3\x9F" "e <b>aus</b> K\xC3\xB6ln)");
  // The page keeps its left, top and height at half its width (the article layout's 1 %, 2 %, 97 % and
  // 93 % of the stand-in 800 x 600 box); the two attachments share one column 25 pixels to its right,
  // 20 from the top, down to 50 above the bottom and 30 short of the right edge.
  const TMailBox boxes[] = {{1, 8, 12, 388, 558}, {2, 421, 20, 348, 274}, {3, 421, 295, 348, 274}};
  ExpectMailBoxes(set, boxes);
  // The interval asked for is applied.
  TElementInfo info = Record(n);
  EXPECT_EQ(info.Status, ElementStatus::Memorized);
  EXPECT_EQ(info.LastRepetition + info.Interval, db.Today() + 5);
}

TEST_F(MailImportTest, PicturesTheBodyShowsByContentIdComeWithThePageNotAsAttachments) {
  // One picture named only by its content id, one with a file name too; a third is a plain attachment.
  const std::string raw =
      "From: Ann <ann@example.org>\r\n"
      "Subject: pictures\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; boundary=\"R\"\r\n"
      "\r\n"
      "--R\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "\r\n"
      "<html><body><p>Look</p><img src=\"cid:leaf@example\"><img src=\"cid:root.png@01\"></body></html>\r\n"
      "--R\r\n"
      "Content-Type: image/gif\r\n"
      "Content-ID: <leaf@example>\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\r\n"
      "--R\r\n"
      "Content-Type: image/png; name=\"root.png\"\r\n"
      "Content-Disposition: inline; filename=\"root.png\"\r\n"
      "Content-ID: <root.png@01>\r\n"
      "\r\n"
      "not really a png\r\n"
      "--R\r\n"
      "Content-Type: text/plain; name=\"notes.txt\"\r\n"
      "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
      "\r\n"
      "attached notes\r\n"
      "--R--\r\n";
  TStoredMail m;
  ASSERT_TRUE(ParseMailMessage(raw, m));
  const std::int32_t n = ImportMailMessage(db, 1, m, {0});
  ASSERT_GT(n, 0);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(n));
  EXPECT_EQ(set.ComponentNo, 2) << "the body and the one attachment";
  std::string page;
  int status = 0;
  std::int32_t member = set.GetTextItem(1);
  db.TextRegistry->GetMemberFile(member, 2, page, false, status);
  ASSERT_FALSE(page.empty());
  const std::string html = Read(page);
  const fs::path folder = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files");
  const std::string parts = folder.filename().string() + "/";
  EXPECT_NE(html.find("src=\"" + parts + "picture.gif\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"" + parts + "root.png\""), std::string::npos) << html;
  EXPECT_EQ(html.find("cid:"), std::string::npos) << html;
  EXPECT_EQ(Read((folder / "picture.gif").string()).substr(0, 6), "GIF89a");
  EXPECT_EQ(Read((folder / "root.png").string()), "not really a png");
  EXPECT_NE(html.find("[notes.txt]"), std::string::npos);
  EXPECT_EQ(html.find("[root.png]"), std::string::npos);
}

TEST_F(MailImportTest, ImportAllArchivesExactlyTheImportedMail) {
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Archive")));
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  const auto list = inbox->List();
  // Mail that arrives after the list was read is neither imported nor archived.
  mail_fixture::Write(dir.path() / "Inbox" / "new" / "1709000000.M9P1.host", mail_fixture::kPlain);
  std::int32_t container = 0;
  const auto imported = ImportAllMail(db, 1, *inbox, list, nullptr, &container).Imported;
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_TRUE(db.IsDismissed(container));
  std::string title;
  db.GetTitle(container, false, title);
  EXPECT_EQ(title, "Mail from \"Inbox\" (Mar 10, 2024, Sun, 12:00)");
  EXPECT_EQ(Children(container).size(), 3u);
  EXPECT_TRUE(db.IsPending(Children(container)[0]));

  EXPECT_EQ(ArchiveMail(*inbox, dir.File("Archive"), imported), 3);
  const auto left = inbox->List();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Key, "1709000000.M9P1.host");
  EXPECT_EQ(TMailFolder::Open(dir.File("Archive"), error)->List().size(), 3u);

  // A missing archive is reported, nothing moves.
  sink.Clear();
  EXPECT_EQ(ArchiveMail(*inbox, dir.File("Nowhere"), {left[0].Key}), 0);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_NE(sink.Last().find("The archive folder does not exist"), std::string::npos);
  EXPECT_EQ(inbox->List().size(), 1u);
}

TEST_F(MailImportTest, FoldersAreKeptRelativeToTheMailRoot) {
  TMailFolders f;
  f.Root = dir.File("Mail");
  f.Import = dir.File("Mail");
  f.Archive = dir.File("Mail/.Archive");
  SaveMailFolders(db, f);
  EXPECT_EQ(db.Settings->ReadString("Mail", "Default folder", ""), ".");
  EXPECT_EQ(db.Settings->ReadString("Mail", "Archive folder", ""), ".Archive");
  f.Archive = "/elsewhere/arch";
  SaveMailFolders(db, f);
  const TMailFolders back = LoadMailFolders(db);
  EXPECT_EQ(back.Root, dir.File("Mail"));
  EXPECT_EQ(back.Import, dir.File("Mail"));
  EXPECT_EQ(back.Archive, "/elsewhere/arch");
}

}  // namespace

// A mail topic takes the current category's template of new topics, as any new topic does; a template
// that does not begin with an HTML page gives way to the built-in article layout.
TEST_F(MailImportTest, AMailTopicTakesTheCategorysTopicTemplate) {
  TStoredMail m;
  ASSERT_TRUE(ParseMailMessage(mail_fixture::kPlain, m));
  const struct {
    const char* name;
    std::uint8_t first;
    std::int32_t components;  // of the element's own data
    bool kept;                // the template stays the element's
  } cases[] = {{"Mail page", ctHTML, 2, true}, {"Notes first", ctText, 1, false}};
  for (const auto& c : cases) {
    TComponentData layout(&db);
    layout.ResetParameters(true);
    ASSERT_TRUE(layout.AddComponent(1, c.first));
    ASSERT_TRUE(layout.AddComponent(2, c.first == ctHTML ? ctText : ctHTML));
    const std::int32_t templ = UseTopicTemplate(c.name, layout);
    ASSERT_GT(templ, 0);

    const std::int32_t n = ImportMailMessage(db, 1, m, {0});
    ASSERT_GT(n, 0) << c.name;
    EXPECT_EQ(db.GetElementTemplate(n), c.kept ? templ : 0) << c.name;
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    EXPECT_EQ(set.ComponentNo, c.components) << c.name;
    EXPECT_EQ(set.GetComponentType(1), ctHTML) << c.name;
    EXPECT_NE(ComponentHTML(n, 1).find("plans"), std::string::npos) << c.name << ": " << ComponentHTML(n, 1);
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The attachments are laid out from where the template puts the page: the page keeps its left, top and
// height at half its width, and the attachments share a grid 25 pixels to its right.
TEST_F(MailImportTest, AttachmentsAreLaidOutBesideTheTemplatesPage) {
  TComponentData layout(&db);
  layout.ResetParameters(true);
  ASSERT_TRUE(layout.AddComponent(1, ctHTML));
  layout.Parameters.Scaled = 0;
  layout.SetCoordinates(1, 40, 30, 500, 400);
  UseTopicTemplate("Narrow page", layout);

  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  std::string error;
  auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
  ASSERT_TRUE(inbox);
  TStoredMail m;
  ASSERT_TRUE(inbox->Read(inbox->List()[1].Key, m));
  const std::int32_t n = ImportMailMessage(db, 1, m, {0});
  ASSERT_GT(n, 0);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(n));
  ASSERT_EQ(set.ComponentNo, 3);
  // The area right of the page: from 40 + 250 + 25 to 30 short of the stand-in box's 800, from 20 to 50
  // short of its 600; two attachments take one column of two cells.
  const TMailBox boxes[] = {{1, 40, 30, 250, 400}, {2, 315, 20, 454, 274}, {3, 315, 295, 454, 274}};
  ExpectMailBoxes(set, boxes);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A template's empty picture component takes a picture attachment; a text attachment never goes into the
// page, empty as it is until the mail is written there, but into a component of its own.
TEST_F(MailImportTest, AnAttachmentFillsTheTemplatesEmptyComponentOfItsType) {
  TComponentData layout(&db);
  layout.ResetParameters(true);
  ASSERT_TRUE(layout.AddComponent(1, ctHTML));
  ASSERT_TRUE(layout.AddComponent(2, ctImage));
  UseTopicTemplate("Page and picture", layout);

  TStoredMail m;
  ASSERT_TRUE(ParseMailMessage(mail_fixture::kPlain, m));
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
  m.Attachments.push_back({"pic.png", png.toStdString(), false, ""});
  m.Attachments.push_back({"notes.txt", "attached notes", false, ""});
  const std::int32_t n = ImportMailMessage(db, 1, m, {0});
  ASSERT_GT(n, 0) << ::testing::PrintToString(sink.Texts());
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(n));
  ASSERT_EQ(set.ComponentNo, 3);
  EXPECT_EQ(set.GetComponentType(2), ctImage);
  EXPECT_GT(set.GetRegistryMember(2, rkImage), 0);
  EXPECT_EQ(set.GetComponentType(3), ctHTML);
  EXPECT_NE(ComponentHTML(n, 3).find("attached notes"), std::string::npos);
  EXPECT_NE(ComponentHTML(n, 1).find("Line one"), std::string::npos);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The mail root of a chosen Maildir is the Maildir holding it as one of its "." subfolders, else itself;
// of a missing archive only such a subfolder is made.
TEST_F(MailImportTest, TheArchiveFollowsTheMailRootAndOnlyAMaildirSubfolderIsMade) {
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail")));
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail/.Work")));
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("plain/.Box")));
  const std::pair<std::string, std::string> roots[] = {{dir.File("Mail"), dir.File("Mail")},
                                                       {dir.File("Mail/.Work"), dir.File("Mail")},
                                                       {dir.File("plain/.Box"), dir.File("plain/.Box")}};
  for (const auto& [folder, root] : roots) EXPECT_EQ(MailRootOf(folder), root) << folder;
  EXPECT_EQ(DefaultMailArchive(dir.File("Mail")), dir.File("Mail/.Archive"));

  mail_fixture::Write(dir.path() / "Mail" / ".File", "not a folder");
  const struct {
    const char* archive;
    bool ready;
  } cases[] = {{"Mail/.Archive", true}, {"Mail/.Work", true},   {"Mail/Archive", false},
               {"plain/.Archive", false}, {"Mail/.File", false}, {"Gone/.Archive", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(PrepareMailArchive(dir.File(c.archive)), c.ready) << c.archive;
    EXPECT_EQ(TMailFolder::IsMaildir(dir.File(c.archive)), c.ready) << c.archive;
  }
  EXPECT_FALSE(fs::exists(dir.File("Gone")));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A message whose body is a message: what it carries is kept as it stands.
TEST(MailStoreTest, AMessageThatIsAMessageKeepsTheOneItCarries) {
  const std::string raw =
      "From: Ann <ann@example.org>\r\nSubject: bounce\r\nContent-Type: message/rfc822\r\n\r\n"
      "From: Bo <bo@example.org>\r\nSubject: returned\r\n\r\nreturned body\r\n";
  TStoredMail m;
  ASSERT_TRUE(ParseMailMessage(raw, m));
  ASSERT_EQ(m.Attachments.size(), 1u);
  EXPECT_TRUE(m.Attachments[0].Embedded);
  EXPECT_EQ(m.Attachments[0].Bytes, "From: Bo <bo@example.org>\r\nSubject: returned\r\n\r\nreturned body\r\n");
  EXPECT_EQ(m.Attachments[0].FileName, "returned.eml");
}

// A part whose head block runs past what is read, or that carries a message whose head does (a forwarded
// mail of megabytes of header lines, as it stands, encoded, or as a digest part whose head is the message's),
// is left out before the MIME library reads it, as an attachment that cannot be saved is: the mail is
// imported with its other parts and the part's leaving is told once.
TEST_F(MailImportTest, APartWithAnOverlongHeadIsLeftOutWithOneMessage) {
  std::string filler;
  for (int n = 0; filler.size() < (4u << 20); ++n) filler += "X-Filler-" + std::to_string(n) + ": padding padding\r\n";
  const std::string head = "From: Bo <bo@example.org>\r\nSubject: forwarded\r\n" + filler;
  const std::string encoded = QByteArray::fromStdString(head + "\r\ninner body\r\n").toBase64().toStdString();
  const std::pair<const char*, std::string> parts[] = {
      {"forwarded as it stands", "Content-Type: message/rfc822\r\n\r\n" + head + "\r\ninner body\r\n"},
      {"forwarded encoded", "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n" + encoded +
                                "\r\n"},
      {"a digest part", "Content-Type: message/rfc822\r\n" + head + "\r\ninner body\r\n"},
      {"a part's own head", "Content-Type: text/plain\r\n" + filler + "\r\nthe part's text\r\n"},
  };
  for (const auto& [what, part] : parts) {
    SCOPED_TRACE(what);
    const std::string raw =
        "From: Ann <ann@example.org>\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nouter body\r\n"
        "--b1\r\n" + part + "--b1\r\nContent-Type: message/rfc822\r\n\r\n"
        "From: Cy <cy@example.org>\r\nSubject: kept\r\n\r\nkept body\r\n--b1--\r\n";
    TStoredMail m;
    ASSERT_TRUE(ParseMailMessage(raw, m));
    EXPECT_EQ(m.LeftOut, "The header of the mail message is larger than 256 KB, the most that is read");
    ASSERT_EQ(m.Texts.size(), 1u);
    EXPECT_EQ(m.Texts[0].Plain.rfind("outer body", 0), 0u) << m.Texts[0].Plain;
    ASSERT_EQ(m.Attachments.size(), 1u);
    EXPECT_EQ(m.Attachments[0].FileName, "kept.eml");
    sink.Clear();
    const std::int32_t n = ImportMailMessage(db, 1, m, {});
    EXPECT_GT(n, 0);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Texts()[0], "A part of the mail is left out\r\nMail: outer\r\n" + m.LeftOut);
  }
}
