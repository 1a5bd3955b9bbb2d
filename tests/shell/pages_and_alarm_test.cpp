// What a new user meets first beyond the collection: help pages and reports shown even when the desktop
// cannot show them.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>

#include "collection/database.h"
#include "foundation/desktop_files.h"
#include "foundation/help.h"
#include "foundation/ui/document_viewer.h"
#include "foundation/ui/system_ui.h"
#include "main_window_fixture.h"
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

}  // namespace
