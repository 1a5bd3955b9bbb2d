/*
 * Checks the texts built from facts about the system, the clipboard helpers and the opening of
 * documents. The report tests hand SystemDataReportOf a filled TSystemFacts, so the expected text
 * does not depend on the machine; one live call is checked loosely. Tests that touch the screen,
 * the clipboard or the shell put a FakeSystemUi in place and read back what it was told.
 * BrowserData, IEVersion and the screen size are globals, so tests that change them set them again
 * before they end.
 */
#include "foundation/system_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/system_info_linux.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// The lookup keeps case, so EN-US comes back as it went in. A known language with an unlisted
// region gets the plain name with the code behind it, as en-au does, while de comes back as the
// bare code.
TEST(SystemInfoTest, LanguageNames) {
  struct Case {
    const char *code, *name;
  } cases[] = {
      {"en-us", "English (US)"}, {"en-gb", "English (UK)"}, {"en-au", "English (en-au)"},
      {"de", "de"},              {"ar-sa", "Arabic (ar-sa)"}, {"pl", "Polish"},
      {"cs", "Czech"},           {"sr", "Serbian (Latin)"},  {"EN-US", "EN-US"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageName(c.code), c.name) << c.code;
}

TEST(SystemInfoTest, BrowserVersionFromTheApplicationVersion) {
  EXPECT_EQ(BrowserVersionOf("4.0 (compatible; MSIE 7.0; Windows NT 6.0)"), 7.0);
  EXPECT_EQ(BrowserVersionOf("4.0 (compatible; MSIE 5.5; Windows 98)"), 5.5);
  EXPECT_EQ(BrowserVersionOf("5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36"),
            102.0);
  EXPECT_EQ(BrowserVersionOf("0"), 0.0);
  EXPECT_EQ(BrowserVersionOf("MSIE x;"), 0.0);

  // IEVersionText reads the global BrowserData and sets IEVersion besides filling its argument, so
  // both are set again below. EXPECT lets the test run on after a mismatch, so that reset is still
  // reached.
  const TBrowserData saved = BrowserData;
  BrowserData.AppVersion = "4.0 (compatible; MSIE 7.0; Windows NT 6.0)";
  std::string text;
  IEVersionText(text);
  EXPECT_EQ(text, "7.0");
  EXPECT_EQ(IEVersion, 7.0);
  BrowserData = saved;
  IEVersion = 0;
}

// The version sets both the number and its text, so the two agree: 7 gives 7.0 and 3 gives 3.0.
// Owner and network keep their defaults, for a test to fill in.
TSystemFacts SampleFacts(double version) {
  TSystemFacts f;
  f.windowsVersion = "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)";
  f.browser.AppMinorVersion = ";SP2;";
  f.browser.UserAgent = "Mozilla/4.0 (compatible; MSIE 7.0)";
  f.browser.UserLanguage = "en-us";
  f.browser.SystemLanguage = "pl";
  f.browser.BrowserLanguage = "en-au";
  f.ieVersion = version;
  f.ieVersionText = version >= 4 ? "7.0" : "3.0";
  f.user = "ann";
  f.computer = "desk";
  f.memoryStatus = "Total physical memory: 8 GB";
  f.heapUsed = "12 MB";
  f.heapFree = "2 MB";
  f.heapLoad = "85.71%";
  f.host = "desk";
  f.hostSerial = "1234-ABCD";
  f.address = "192.168.1.5";
  return f;
}

TEST(SystemInfoTest, SystemDataReportLines) {
  TSystemFacts f = SampleFacts(7);
  f.owner = "Ann Smith : ";
  f.network = true;
  // The minor version ;SP2; is printed as (SP2) without its semicolons. CR LF stands between the
  // lines but not after the last one.
  EXPECT_EQ(SystemDataReportOf(f),
            "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)\r\n"
            "Internet Explorer 7.0 (SP2)\r\n"
            "Mozilla/4.0 (compatible; MSIE 7.0)\r\n"
            "User language: English (US)\r\nSystem language: Polish\r\nBrowser language: English (en-au)\r\n"
            "User: ann\r\nComputer: desk\r\nTotal physical memory: 8 GB\r\n"
            "Heap memory: 12 MB\r\nFree heap memory: 2 MB\r\nHeap memory use: 85.71%\r\n"
            "Active Code Page: 65001\r\nOEM Code Page: 65001\r\n"
            "Host: desk\r\nHost HD: 1234-ABCD\r\nIP Address: 192.168.1.5\r\n"
            "Owner: Ann Smith : \r\nNetwork installed");

  // An engine below version 4: no agent and language lines; no owner: no owner line.
  const std::string old = SystemDataReportOf(SampleFacts(3));
  EXPECT_EQ(old.find("Mozilla"), std::string::npos);
  EXPECT_EQ(old.find("language"), std::string::npos);
  EXPECT_EQ(old.find("Owner"), std::string::npos);
  // Two characters of line end and 21 of text make 23, so this also shows that the network line is
  // the last.
  EXPECT_EQ(old.substr(old.size() - 23), "\r\nNetwork not installed");

  std::string live;
  SystemDataReport(live);
  EXPECT_NE(live.find("\r\nUser: "), std::string::npos) << live;
  EXPECT_EQ(live.find("Error processing system data"), std::string::npos) << live;
}

// A fact that cannot be had ends the report: the lines before it stay, followed by the error.
TEST(SystemInfoTest, SystemDataReportKeepsTheLinesBeforeAFailure) {
  // The callback gets a step number before the lines of that step are written. Step 4 throws ahead
  // of the user line, so the language lines are the last ones kept, and the text of the exception
  // ends the report.
  int gathered = 0;
  const std::string text = SystemDataReportOf(SampleFacts(7), [&gathered](int step, TSystemFacts&) {
    ++gathered;
    if (step == 4) throw std::runtime_error("no user database");
  });
  EXPECT_EQ(text,
            "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)\r\n"
            "Internet Explorer 7.0 (SP2)\r\n"
            "Mozilla/4.0 (compatible; MSIE 7.0)\r\n"
            "User language: English (US)\r\nSystem language: Polish\r\nBrowser language: English (en-au)\r\n"
            "\r\nError processing system data\r\nError: no user database");
  EXPECT_EQ(gathered, 4);  // nothing after the failing step is gathered
}

TEST(SystemInfoTest, OwnerSerialAndPasswdTexts) {
  EXPECT_EQ(OwnerText("", ""), "");
  EXPECT_EQ(OwnerText("", "Acme"), " : Acme");
  EXPECT_EQ(OwnerText("Ann Smith", ""), "Ann Smith : ");
  // Eight hexadecimal digits, filled up with zeros in front and split in the middle: 0xBEEF gives
  // 0000-BEEF.
  EXPECT_EQ(SerialText(0x1234ABCDu), "1234-ABCD");
  EXPECT_EQ(SerialText(0xBEEFu), "0000-BEEF");

  // Only the part before the first comma is the name. An & in it stands for the login name with a
  // capital first letter, so bob gives Bob Jones.
  EXPECT_EQ(GecosFullName("Ann Smith,Room 12,555-1234,,", "ann"), "Ann Smith");
  EXPECT_EQ(GecosFullName("& Jones", "bob"), "Bob Jones");
  EXPECT_EQ(GecosFullName("", "x"), "");

  // PRETTY_NAME wins over NAME and VERSION. Without it those two are joined by a space, and quotes
  // of either kind are taken off.
  EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                               "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ParseOsReleaseName("NAME=Fedora\nVERSION='39'\n"), "Fedora 39");
  EXPECT_EQ(ParseOsReleaseName(""), "");

  ScriptedSink sink;
  EXPECT_EQ(VolumeSerialText("/no/such/folder/here"), "-");
  EXPECT_EQ(sink.Last().rfind("HD ID Error\r\n", 0), 0u);
  EXPECT_EQ(VolumeSerialText("/").size(), 9u);
}

class FakeSystemUi : public ISystemUi {
public:
  // The constructor installs the fake and the destructor leaves no UI at all rather than an
  // earlier one, so the lives of two fakes must not overlap.
  FakeSystemUi() { SetSystemUi(this); }
  ~FakeSystemUi() override { SetSystemUi(nullptr); }
  void ScreenSize(int& w, int& h) override { w = 1920, h = 1080; }
  bool ClipboardHasText() override { return hasText; }
  std::string ClipboardText() override { return text; }
  void SetClipboardText(const std::string& t) override {
    text = t;
    hasText = true;
    ++textWrites;
  }
  bool ClipboardWave(std::string& bytes) override {
    if (wave.empty()) return false;
    bytes = wave;
    return true;
  }
  bool OpenDocument(const std::string& address) override {
    opened = address;
    return true;
  }
  std::string ApplicationTitle() override { return title; }

  bool hasText = false;
  std::string text, wave, opened, title = "kr2008";
  int textWrites = 0;
};

TEST(SystemInfoTest, ClipboardKeptAsideAndWaveSaved) {
  FakeSystemUi ui;
  SaveClipboard();
  RestoreClipboard();
  EXPECT_EQ(ui.textWrites, 0);  // nothing was kept, nothing is put back

  ui.hasText = true;
  ui.text = "user's text";
  SaveClipboard();
  // Set directly, past SetClipboardText, so that textWrites counts only what RestoreClipboard
  // writes.
  ui.text = "scratch";
  RestoreClipboard();
  EXPECT_EQ(ui.text, "user's text");
  RestoreClipboard();
  EXPECT_EQ(ui.textWrites, 1);  // restored once, then forgotten

  TempDir dir;
  EXPECT_FALSE(SaveClipboardWave(dir.File("none.wav")));
  // The length is given because the literal holds zero bytes: 4 + 4 + 4 = 12.
  ui.wave = std::string("RIFF\0\0\0\0WAVE", 12);
  ASSERT_TRUE(SaveClipboardWave(dir.File("a.wav")));
  std::ifstream in(dir.File("a.wav"), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), ui.wave);
  EXPECT_THROW(SaveClipboardWave(dir.File("missing/folder/a.wav")), std::exception);
}

TEST(SystemInfoTest, ScreenSizeAndTitle) {
  FakeSystemUi ui;
  RecordScreenSize();
  EXPECT_EQ(ScreenWidth, 1920);
  EXPECT_EQ(ScreenHeight, 1080);
  EXPECT_FALSE(TitleHasProgramName());
  ui.title = "Korvantis 2008";
  EXPECT_TRUE(TitleHasProgramName());
  ui.title = "korvantis";
  EXPECT_FALSE(TitleHasProgramName());  // the comparison keeps case
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

TEST(SystemInfoTest, OnlyDocumentsAndWebAddressesAreOpened) {
  FakeSystemUi ui;
  ScriptedSink sink;
  TempDir dir;
  const std::string page = dir.File("index.htm"), program = dir.File("run.sh"), launcher = dir.File("x.desktop");
  // The files must exist, since a missing page is refused as well. They all hold the same byte, so
  // the contents cannot decide the outcome.
  for (const auto& f : {page, program, launcher}) std::ofstream(f) << "x";
  chmod(program.c_str(), 0755);

  struct Case {
    std::string address;
    bool opened;
  } cases[] = {
      {"https://example.org/help", true}, {"HTTP://EXAMPLE.ORG", true}, {"mailto:a@b.c", true},
      {page, true},                       {"file://" + page, true},     {program, false},
      {launcher, false},                  {"javascript:alert(1)", false}, {dir.File("missing.htm"), false},
  };
  for (const Case& c : cases) {
    // An empty value after the call means that the fake was not asked to open anything, so the
    // address of the case before has to go first.
    ui.opened.clear();
    sink.Clear();
    OpenURL(c.address);
    EXPECT_EQ(!ui.opened.empty(), c.opened) << c.address;
    if (!c.opened) {
      EXPECT_EQ(sink.Last(), "Cannot access this URL:\r\n" + c.address);
    }
  }
}

}  // namespace
