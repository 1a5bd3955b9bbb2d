// What a new user meets first beyond the collection: help pages and reports shown even when the desktop
// cannot show them, the report's save dialog under its own caption, and a plan alarm that rings on a fresh
// set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "exchange/ui/file_browser.h"
#include "foundation/desktop_files.h"
#include "foundation/help.h"
#include "foundation/ui/document_viewer.h"
#include "foundation/ui/system_ui.h"
#include "main_window_fixture.h"
#include "shell/main_settings.h"
#include "shell/timers.h"
#include "shell/ui/kr_main.h"
#include "support/fake_desktop.h"

namespace fs = std::filesystem;

namespace {

class PagesAndAlarmTest : public ProgramStartTest {
 protected:
  void TearDown() override {
    if (DocumentViewer()) delete DocumentViewer();
    ProgramStartTest::TearDown();
  }
  // The window system's own desktop layer, over a desktop of the test's own.
  void UseTheDesktop() { SetSystemUi(&desktopUi); }

  TQtSystemUi desktopUi;
};

// Help > Front page with a desktop whose browser refuses to run (as browsers do for root): the page is shown
// in the program's viewer instead of nowhere, without a message.
TEST_F(PagesAndAlarmTest, HelpShowsInTheProgramWhenTheDesktopBrowserRefusesToRun) {
  TKRMain& m = Start({});
  UseTheDesktop();
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Default("text/html", "browser.desktop");
  desktop.Entry("browser.desktop", "browser", "%U");
  desktop.exitCodes["browser"] = 1;
  sink.Clear();
  QAction* front = m.findChild<QAction*>("MIFrontPage");
  ASSERT_NE(front, nullptr);
  front->trigger();
  ASSERT_EQ(desktop.started.size(), 1u);
  EXPECT_EQ(desktop.started[0].program, "browser");
  ASSERT_NE(DocumentViewer(), nullptr);
  EXPECT_TRUE(DocumentViewer()->isVisible());
  EXPECT_EQ(DocumentViewer()->ShownFile(), LocalHelpFolder() + "index.htm");
  EXPECT_FALSE(DocumentViewer()->Text->toPlainText().isEmpty());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A report opened for reading whose type the desktop gives to an editor that runs in a terminal: it is shown
// in the program's viewer, and no program is started.
TEST_F(PagesAndAlarmTest, AReportNeverOpensInATerminalProgram) {
  TKRMain& m = Start({});
  UseTheDesktop();
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Default("text/plain", "vim.desktop");
  desktop.Entry("vim.desktop", "vim", "%F", /*terminal=*/true);
  const std::string report = dir.File("statistics.txt");
  ChooseSaveFileHook = [&](const std::string&, const std::string&) { return report; };
  sink.Clear();
  m.findChild<QAction*>("MIGenerateReport")->trigger();
  ASSERT_TRUE(fs::exists(report));
  EXPECT_TRUE(desktop.started.empty()) << desktop.started[0].program;
  ASSERT_NE(DocumentViewer(), nullptr);
  EXPECT_TRUE(DocumentViewer()->isVisible());
  EXPECT_EQ(DocumentViewer()->ShownFile(), report);
  EXPECT_TRUE(DocumentViewer()->Text->toPlainText().startsWith("COLLECTION STATISTICS"));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The statistics report is saved through the program's file browser: it opens under the name of its
// kind of file, and a file of the folder the user clicks names the window.
TEST_F(PagesAndAlarmTest, TheReportsFileBrowserIsCaptionedByItsKindThenByTheClickedFile) {
  TKRMain& m = Start({});
  InstallFileChooserHooks();
  const std::string folder = TheCollection().ReportsFolder();
  fs::create_directories(folder);
  const std::string older = folder + "/older report.txt";
  std::ofstream(older) << "an older report";
  std::string title, clicked, previewed;
  FileBrowserHook = [&](const TFileBrowserRequest& request) {
    TFileBrowser browser(nullptr, request);
    browser.show();
    title = browser.windowTitle().toStdString();
    previewed = browser.RichEdit1->toPlainText().toStdString();
    if (QListWidgetItem* row = browser.FileBox->findItems("older report.txt", Qt::MatchExactly).value(0)) {
      QTest::mouseClick(browser.FileBox->viewport(), Qt::LeftButton, {},
                        browser.FileBox->visualItemRect(row).center());
      clicked = browser.windowTitle().toStdString();
    }
    return TFileBrowserReply{};
  };
  m.findChild<QAction*>("MIGenerateReport")->trigger();
  EXPECT_FALSE(previewed.empty()) << "the browser previews a file of the folder";
  EXPECT_EQ(title, "Text files");
  EXPECT_EQ(clicked, older);
}

class TRecordingPlayer : public IAlarmPlayer {
 public:
  void PlayRepeating(const std::string& file) override { played.push_back(file); }
  void Stop() override {}
  bool Playing() const override { return !played.empty(); }
  std::vector<std::string> played;
};

// A fresh set-up's plan alarm rings with the sound that comes with the program, installed in its "bin"
// folder, instead of saying that it has no sound.
TEST_F(PagesAndAlarmTest, AFreshSetUpsAlarmRingsWithTheProgramsOwnSound) {
  TKRMain& m = Start({});
  const std::string sound = ShippedAlarmSoundFileName();
  ASSERT_TRUE(fs::is_regular_file(sound));
  std::ifstream in(sound, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");

  auto player = std::make_unique<TRecordingPlayer>();
  TRecordingPlayer* played = player.get();
  m.Timers().SetPlayer(std::move(player));
  sink.Clear();
  m.Timers().SetAlarm(0.001);
  ASSERT_TRUE(Eventually([&] { return m.Timers().AlarmDialog() != nullptr; })) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(played->played, std::vector<std::string>{sound});
  for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("Cannot find alarm MP3 file"), std::string::npos);
  m.Timers().PostCancelAlarm();
  EXPECT_TRUE(Eventually([&] { return m.Timers().AlarmDialog() == nullptr; }));
}

}  // namespace
