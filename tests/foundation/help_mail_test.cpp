// Help topics and sources, and mail handed to the desktop's mail program (a recording fake
// "xdg-email" first on the PATH).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <gmime/gmime.h>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "foundation/help.h"
#include "foundation/mail.h"
#include "platform/paths.h"
#include "support/fake_mail_program.h"
#include "support/recording_system_ui.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// A path that cannot be opened gives an empty string and no error, so a wrong path shows up only
// in the check made on the text that comes back.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Numbers without a topic of their own fall back to the start page: 17 and 37 inside or just past
// the known range, as well as -1 and 1000 far outside it.
TEST(HelpTest, ContextsGiveTopics) {
  struct Case {
    int context;
    const char* topic;
  } cases[] = {{0, "index"},       {1, "edit"},        {11, "categs"},    {12, "categs"},   {17, "index"},
               {18, "element"},    {19, "statistics"}, {21, "statistics"}, {22, "statistics"}, {24, "plan"},
               {36, "learnmenu"},  {37, "index"},      {-1, "index"},     {1000, "index"}};
  for (const Case& c : cases) EXPECT_EQ(HelpContextToTopic(c.context), c.topic) << c.context;
}

// The lookup ignores case ("RECOVEROPT" finds its title). A topic without a special title just
// gets a capital first letter, as "plan" becomes "Plan", and an empty one stays empty.
TEST(HelpTest, TopicsGiveTitlesWithOnlyTheFirstLetterInUpperCase) {
  struct Case {
    const char *topic, *title;
  } cases[] = {{"qod", "Question_of_the_day"}, {"help", "Introduction"}, {"ElMenu", "Element menu"},
               {"plan", "Plan"},               {"RECOVEROPT", "Recovery_options"}, {"", ""}};
  for (const Case& c : cases) {
    // TranslateHelpTopic rewrites its argument in place, so each case works on its own copy and
    // c.topic stays intact for the failure message.
    std::string topic = c.topic;
    TranslateHelpTopic(topic);
    EXPECT_EQ(topic, c.title) << c.topic;
  }
}

// The help code reads its folder, its desktop interface and its settings from process-wide state.
// Each test therefore gets a temporary program folder, a recorder for what would be opened, and
// default settings, all put back afterwards so that no test sees another's choices.
class HelpSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolderForTests(dir.str());
    SetSystemUi(&ui);
    // The copy must be taken before the reset on the next line, or TearDown would restore the
    // defaults instead of the settings found here.
    saved = HelpSettings;
    HelpSettings = THelpSettings();
  }
  void TearDown() override {
    HelpSettings = saved;
    // The recorder is a member of the fixture and dies with it, so the global pointer has to be
    // cleared first.
    SetSystemUi(nullptr);
    SetProgramFolderForTests("");
  }
  // Only "index" and "edit" get a page. Other topics, such as "plan", stay without one, which the
  // cases for a missing page depend on.
  void InstallLocalPages() {
    std::filesystem::create_directories(dir.File("help/help"));
    std::ofstream(dir.File("help/help/index.htm")) << "<html>help</html>";
    std::ofstream(dir.File("help/help/edit.htm")) << "<html>edit</html>";
  }
  // Forgets earlier openings first, so the result belongs to this call alone. An empty string
  // means that nothing was opened.
  std::string Shown(const std::string& topic) {
    ui.opened.clear();
    ShowHelpTopic(topic);
    return ui.opened.empty() ? std::string() : ui.opened.back();
  }

  TempDir dir;
  ScriptedSink sink;
  TRecordingSystemUi ui;
  THelpSettings saved;
};

// Source 3 reads the local pages, 1 the online address and 0 the translated one. Online, "edit"
// becomes address + "help/edit.htm"; the translated site gets the topic's title instead, so "qod"
// ends in "Question_of_the_day". When the chosen address is empty, the local page opens.
TEST_F(HelpSourceTest, EachSourceOpensItsPage) {
  InstallLocalPages();
  const std::string local = "file://" + dir.str() + "/help/help/";
  struct Case {
    int source;
    std::string online, translated, topic, opened;
  } cases[] = {
      {3, "", "", "edit", local + "edit.htm"},
      {3, "", "", "plan", local + "index.htm#plan"},  // a topic without a page: its section of the start page
      {2, "", "", "edit", local + "edit.htm"},   // no compiled-help viewer: the local pages
      {1, "https://help.example.org/", "", "edit", "https://help.example.org/help/edit.htm"},
      {1, "", "", "edit", local + "edit.htm"},   // an empty address counts as missing
      {0, "", "https://t.example.org/", "qod", "https://t.example.org/Question_of_the_day"},
      {0, "", "https://t.example.org/", "plan", "https://t.example.org/Plan"},
      {0, "", "", "edit", local + "edit.htm"},
  };
  for (const Case& c : cases) {
    HelpSettings.Source = std::uint8_t(c.source);
    HelpSettings.OnlineAddress = c.online;
    HelpSettings.TranslatedAddress = c.translated;
    EXPECT_EQ(Shown(c.topic), c.opened) << c.source << " " << c.topic;
  }
  // With the local pages installed, even the fallbacks happen without a message to the user.
  EXPECT_TRUE(sink.shown.empty());
}

// InstallLocalPages is deliberately not called here. The first request finds no pages, shows the
// message with the download address, and goes on to the translated help in the same call.
TEST_F(HelpSourceTest, MissingLocalPagesAreReportedOnceAndTheTranslatedHelpTakesOver) {
  HelpSettings.Source = 3;
  HelpSettings.TranslatedAddress = "https://t.example.org/";
  HelpSettings.DownloadAddress = "https://example.org/download";
  EXPECT_EQ(Shown("plan"), "https://t.example.org/Plan");
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::InformationLink);
  EXPECT_EQ(sink.shown[0].text, "You did not install local help files\r\nHTML Help files not found\r\n" +
                                    dir.str() + "/help/help/");
  EXPECT_EQ(sink.shown[0].extra, "https://example.org/download");
  // The fallback is written into the settings themselves. That is why the second request below
  // goes straight to the translated address and shows nothing.
  EXPECT_EQ(HelpSettings.Source, 0);
  sink.Clear();
  EXPECT_EQ(Shown("plan"), "https://t.example.org/Plan");
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(HelpSourceTest, TheDistributorsHelpFileMustBeAFileInsideBin) {
  std::filesystem::create_directories(dir.File("bin"));
  std::ofstream(dir.File("bin/guide.htm")) << "guide";
  std::ofstream(dir.File("bin/guide.pdf")) << "%PDF-1.4";
  // This file really exists one level above "bin", so the "../guide.htm" case proves that the
  // location is refused, not that the file is missing.
  std::ofstream(dir.File("guide.htm")) << "outside";
  std::ofstream(dir.File("bin/tool")) << "#!/bin/sh\n";
  std::filesystem::permissions(dir.File("bin/tool"), std::filesystem::perms::owner_all);
  sink.Answer(mrNo);  // a program in "bin" runs only when the user agrees
  struct Case {
    const char* help;
    std::string opened;
  } cases[] = {{"guide.htm", dir.str() + "/bin/guide.htm"},
               {"guide.pdf", dir.str() + "/bin/guide.pdf"},  // any kind of file the desktop opens
               {"../guide.htm", ""},
               {"/etc/passwd", ""},
               {"guide.sh", ""},  // not there
               {"tool", ""},
               {"https://example.org/h", "https://example.org/h"}};
  for (const Case& c : cases) {
    HelpSettings.DistributorHelp = c.help;
    ui.opened.clear();
    sink.Clear();
    ShowLocalizedHelp();
    EXPECT_EQ(ui.opened.empty() ? "" : ui.opened.back(), c.opened) << c.help;
    // Each case does exactly one of two things: it opens its target silently, or it shows
    // something and opens nothing. For "tool" the question answered with No is what was shown.
    EXPECT_EQ(sink.shown.empty(), !c.opened.empty()) << c.help;
  }
  // Without a distributor's file the language picks the page, under "translat/<language>.help".
  // None was created, so the message has to name the full path that was tried.
  HelpSettings.DistributorHelp.clear();
  HelpSettings.Language = "Polish";
  sink.Clear();
  ShowLocalizedHelp();
  EXPECT_EQ(sink.Last(), "Help file not found\r\n" + dir.str() + "/translat/Polish.help/index.htm");
}

TEST(MailTest, AddressesAreSplitAtCommasAndSemicolons) {
  struct Case {
    const char* text;
    std::vector<std::string> list;
  } cases[] = {{"", {}},
               {"a@x.org, b@y.org;;c@z.org", {"a@x.org", "b@y.org", "c@z.org"}},
               {" ;a@x.org ,; ", {"a@x.org"}},
               {"one", {"one"}}};
  for (const Case& c : cases) {
    std::vector<std::string> list;
    SplitMailAddresses(c.text, list);
    EXPECT_EQ(list, c.list) << c.text;
  }
}

// What a mail reader makes of a message: GMime's own parser.
struct TReadMail {
  std::string to, subject, body;
  std::vector<std::string> names, contents;
};

// Writing the wrapper to a stream undoes the transfer encoding, so the result is the original
// content, not its base64 or quoted-printable form. The byte array belongs to the stream, so the
// text is copied out before the stream is released.
std::string WrapperBytes(GMimeDataWrapper* wrapper) {
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(out);
  return text;
}

// Takes a part with a file name as an attachment and one without as the body; a later unnamed part
// would replace an earlier one. Only the direct children of a multipart root are looked at. Text
// that cannot be parsed, or a message of a single part, leaves the body and the attachment lists
// empty.
TReadMail ReadMail(const std::string& text) {
  g_mime_init();
  TReadMail mail;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  if (message) {
    // The subject is null when the header is absent, and a std::string must not be assigned a null
    // pointer.
    if (const char* subject = g_mime_message_get_subject(message)) mail.subject = subject;
    // This string is newly allocated and must be freed here. The root, the parts and their
    // contents are borrowed from the message, so they are not released one by one and must not be
    // used after it is.
    char* to = internet_address_list_to_string(g_mime_message_get_to(message), nullptr, FALSE);
    mail.to = to ? to : "";
    g_free(to);
    GMimeObject* root = g_mime_message_get_mime_part(message);
    const int count = GMIME_IS_MULTIPART(root) ? g_mime_multipart_get_count(GMIME_MULTIPART(root)) : 0;
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(root), i);
      if (!GMIME_IS_PART(part)) continue;
      const std::string content = WrapperBytes(g_mime_part_get_content(GMIME_PART(part)));
      if (const char* name = g_mime_part_get_filename(GMIME_PART(part))) {
        mail.names.push_back(name);
        mail.contents.push_back(content);
      } else {
        mail.body = content;
      }
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return mail;
}

TEST(MailTest, TheMessageIsAMimeTextWithItsAttachments) {
  TempDir dir;
  std::ofstream(dir.File("a.txt")) << "attached";
  TMailMessage m;
  m.to = {"a@x.org", "b@y.org"};
  m.subject = "Zażółć";
  m.body = "Line one\r\nLine two";
  m.attachments = {dir.File("a.txt")};
  const std::string text = ComposeMailMessage(m, "Sat, 12 Dec 2026 20:00:00 +0000");
  EXPECT_NE(text.find("Date: Sat, 12 Dec 2026 20:00:00 +0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Unsent: 1\r\n"), std::string::npos);
  const TReadMail read = ReadMail(text);
  EXPECT_EQ(read.to, "a@x.org, b@y.org");
  EXPECT_EQ(read.subject, "Zażółć");
  EXPECT_EQ(read.body, "Line one\r\nLine two");
  EXPECT_EQ(read.names, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(read.contents, std::vector<std::string>{"attached"});
  // An attachment that cannot be read stops the whole message with an exception, so no mail is
  // composed without it.
  m.attachments = {dir.File("missing.txt")};
  EXPECT_THROW(ComposeMailMessage(m, "x"), std::runtime_error);
}

// Long and non-ASCII subjects and file names come back whole: encoded words of at most 75 characters on
// folded lines, file names as RFC 2231 parameters, no bare line breaks.
TEST(MailTest, LongAndNonAsciiHeadersComeBackWhole) {
  TempDir dir;
  const std::string longPolish = "Zażółć gęślą jaźń, bardzo długi temat wiadomości z polskimi znakami ąęśćżźńół";
  // The last case is pure ASCII, but its run of 120 letters offers no blank to fold at and is
  // longer than one encoded word may be.
  const struct {
    std::string subject, file;
  } cases[] = {
      {"Short", "a.txt"},
      {longPolish, "Źródło – bardzo długa nazwa pliku z polskimi znakami ąęśćżźńół.txt"},
      {"日本語の件名とても長い件名です日本語の件名とても長い件名です", "日本語のとても長いファイル名日本語のとても長いファイル名.txt"},
      {std::string(120, 'x') + " plain words after a long run", "plain name.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    std::ofstream(dir.File(c.file)) << "data of " << c.file;
    TMailMessage m;
    m.to = {"a@x.org"};
    m.subject = c.subject;
    m.body = "body";
    m.attachments = {dir.File(c.file)};
    const std::string text = ComposeMailMessage(m, "Sat, 12 Dec 2026 20:00:00 +0000");
    const TReadMail read = ReadMail(text);
    EXPECT_EQ(read.subject, c.subject);
    EXPECT_EQ(read.names, std::vector<std::string>{c.file});
    // Each file's content includes its own name, so data paired with the wrong attachment would be
    // noticed.
    EXPECT_EQ(read.contents, std::vector<std::string>{"data of " + c.file});
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') { ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line break at " << i; }
    // Matches =?charset?B or Q?text?=, with no blank or question mark inside the pieces. The 75
    // characters checked below include these delimiters.
    const std::regex word(R"(=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
      EXPECT_LE(it->length(), 75) << it->str();
    // A line that holds encoded words has at most 76 characters.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      if (text.compare(start, 2, "--") != 0 && text.substr(start, end - start).find("=?") != std::string::npos) {
        // The length leaves out the closing line break. Lines that start with "--" are passed
        // over, as multipart boundaries do.
        EXPECT_LE(end - start, 76u) << text.substr(start, end - start);
      }
  }
}

TEST(MailTest, ErrorReports) {
  std::string subject, body;
  // The details block as the statistics append it: its own two line breaks come first.
  const std::string details = "\r\n\r\n--------------------DETAILS--------------------\r\nCollection=/c/x";
  // Without an error text the body is three line breaks followed by the details, whose own two
  // make five in a row, leaving room for the user to write.
  ErrorReportText("", details, subject, body);
  EXPECT_EQ(subject, "Korvantis Report");
  EXPECT_EQ(body, "\r\n\r\n\r\n" + details);
  ErrorReportText("Cannot open", details, subject, body);
  EXPECT_EQ(subject, "Korvantis error: Cannot open");
  EXPECT_EQ(body, "Korvantis displayed this error while I was trying to ... [please explain]\r\n\r\n\"Cannot open\"" +
                      details);
}

// A known last address is set before each test, so a test can tell an address that was remembered
// from one left alone.
class MailProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { LastMailAddress = "before@example.org"; }
  void TearDown() override {
    ElementMailMark = false;
    // The callback may capture a test's local variables by reference, so it must not outlive that
    // test.
    ElementMailSent = nullptr;
  }
  std::string Arguments() { return mail.Arguments(); }

  TempDir dir;
  // Built from the folder's path, so it has to be declared after dir: members are constructed in
  // the order of their declaration.
  FakeMailProgram mail{dir.str()};
  ScriptedSink sink;
};

TEST_F(MailProgramTest, AMessageReachesTheMailProgramAsArguments) {
  std::ofstream(dir.File("notes.txt")) << "n";
  int marked = 0;
  ElementMailMark = true;
  ElementMailSent = [&] { ++marked; };
  EXPECT_TRUE(SendFile("", "a@x.org, -b@y.org;c@z.org", "Subject", dir.File("notes.txt"), "Body $(rm -rf x)"));
  EXPECT_EQ(Arguments(), "--utf8\n--subject\nSubject\n--body\nBody $(rm -rf x)\n--attach\n" + dir.File("notes.txt") +
                             "\na@x.org\nc@z.org\n");
  // What is remembered is the address text as it was given, including the entry that was not
  // passed on.
  EXPECT_EQ(LastMailAddress, "a@x.org, -b@y.org;c@z.org");
  // One message to several addresses is reported once, not once for each address.
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(sink.shown.empty());

  // A name that holds the address.
  EXPECT_TRUE(SendMail("someone@example.org", "", "S", false, "B"));
  EXPECT_NE(Arguments().find("\nsomeone@example.org\n"), std::string::npos);
  EXPECT_EQ(LastMailAddress, "someone@example.org");
}

TEST_F(MailProgramTest, ARefusedMessageKeepsTheLastAddress) {
  mail.SetExitCode(4);
  EXPECT_FALSE(SendMail("", "a@x.org", "S", false, "B"));
  EXPECT_EQ(LastMailAddress, "before@example.org");
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 can match only at the very start, so this checks the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(sink.shown[0].text.rfind("Error sending files\r\nTo: \r\nAddr: a@x.org\r\n", 0), 0u) << sink.Last();
  // The message is kept where the user can take it to another mail program.
  const std::string marker = "The message was saved to:\r\n";
  const std::string text = sink.shown[0].text;
  ASSERT_NE(text.find(marker), std::string::npos) << text;
  std::string saved = text.substr(text.find(marker) + marker.size());
  // The path ends at the line break; without one, find_first_of gives npos and substr keeps the
  // whole rest.
  saved = saved.substr(0, saved.find_first_of("\r\n"));
  EXPECT_NE(ReadFile(saved).find("Subject: S\r\n"), std::string::npos) << saved;
}

TEST_F(MailProgramTest, AMailClientStillRunningHasTheMessageAndTheWindowsAreServedMeanwhile) {
  mail.SetExitCode(1, 3);
  const int saved = MailProgramWaitMs;
  // In a wait of 400 ms the 50 ms timer can fire about eight times, but only if events are
  // processed meanwhile. Asking for three ticks leaves room for a slow machine.
  MailProgramWaitMs = 400;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  QElapsedTimer clock;
  clock.start();
  // A program that has not finished when the wait ends counts as having taken the message: the
  // call succeeds, the address is remembered and no error is shown.
  EXPECT_TRUE(SendMail("", "a@x.org", "S", false, "B"));
  EXPECT_LT(clock.elapsed(), 2500);
  // TearDown does not restore this global, so it is put back here, before the remaining checks.
  MailProgramWaitMs = saved;
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(LastMailAddress, "a@x.org");
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(MailProgramTest, WithoutAMailProgramTheMessageIsSavedAndTheUserTold) {
  mail.Remove();
  EXPECT_FALSE(SendMail("", "a@x.org", "Report", false, "B"));
  ASSERT_EQ(sink.shown.size(), 1u);
  const std::string text = sink.shown[0].text;
  const std::string marker = "The message was saved to:\r\n";
  ASSERT_NE(text.find(marker), std::string::npos) << text;
  const std::string saved = text.substr(text.find(marker) + marker.size());
  EXPECT_EQ(saved.rfind(dir.str(), 0), 0u);
  EXPECT_NE(ReadFile(saved).find("Subject: Report\r\n"), std::string::npos);
  EXPECT_EQ(LastMailAddress, "before@example.org");
}

// The carriage return and the line feed of the error text each become a blank in the subject,
// hence the two blanks in "Cannot open  File=a". The body keeps the line break, and the details
// follow the closing quote directly.
TEST_F(MailProgramTest, ErrorReportsNameTheCollection) {
  const auto saved = DiagnosticDetails;
  DiagnosticDetails = [] { return std::string("\r\n\r\nCollection=/c/x\r\nElement=7"); };
  MailErrorReport("Cannot open\r\nFile=a", "bugs@example.org");
  DiagnosticDetails = saved;
  EXPECT_EQ(Arguments(),
            "--utf8\n--subject\nKorvantis error: Cannot open  File=a\n--body\n"
            "Korvantis displayed this error while I was trying to ... [please explain]\r\n\r\n\"Cannot open\r\nFile=a\"\r\n"
            "\r\nCollection=/c/x\r\nElement=7\nbugs@example.org\n");
}

}  // namespace
