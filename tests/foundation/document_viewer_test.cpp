// Reports and help pages the desktop cannot open are shown by the program's own viewer, at their anchor.
#include "foundation/ui/document_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "foundation/help.h"
#include "foundation/open_external.h"
#include "foundation/system_info.h"
#include "foundation/ui/system_ui.h"
#include "platform/paths.h"
#include "support/program_runner.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

class DocumentViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keptHandler_ = DesktopHasHandler;
    DesktopHasHandler = [](const std::string&) { return false; };
    SetSystemUi(&ui);
  }
  void TearDown() override {
    if (DocumentViewer()) delete DocumentViewer();
    SetSystemUi(nullptr);
    DesktopHasHandler = keptHandler_;
    SetProgramFolderForTests("");
  }
  TQtSystemUi ui;
  ScriptedSink sink;
  TempDir dir;
  std::function<bool(const std::string&)> keptHandler_;
};

TEST_F(DocumentViewerTest, AReportWithNoDesktopProgramOpensInTheProgram) {
  const std::string report = dir.File("Recover.txt");
  std::ofstream(report) << "Korvantis Report\r\nNO ERRORS (Recover)\r\n";
  EXPECT_EQ(ShellOpenFile(report) > 32, true);
  TDocumentViewer* viewer = DocumentViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->Text->toPlainText().contains("NO ERRORS (Recover)"));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  // Escape closes it as it closes the program's other windows.
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_TRUE(DocumentViewer() == nullptr || !DocumentViewer()->isVisible());
  // A program is never shown as a document.
  EXPECT_FALSE(ShowDocumentInProgram(dir.File("tool.sh")));

  // A finished file of a type neither the desktop nor the program opens says where it is, with no error.
  const std::string sheet = dir.File("export.ods");
  std::ofstream(sheet) << "x";
  sink.Clear();
  ShellOpenFile(sheet);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Information);
  EXPECT_NE(sink.shown[0].text.find(sheet), std::string::npos);
}

TEST_F(DocumentViewerTest, EachHelpContextOpensItsOwnSectionOfTheHelp) {
  const std::string program = dir.File("program");
  std::filesystem::create_directories(program + "/help/help");
  SetProgramFolderForTests(program);
  HelpSettings = THelpSettings{};
  HelpSettings.Source = 3;
  {
    std::ofstream page(program + "/help/help/index.htm");
    page << "<html><body><h1>Front</h1>";
    for (int i = 0; i < 200; ++i) page << "<p>filler " << i << "</p>";
    page << "<h2 id=\"statistics\"><a name=\"statistics\"></a>Statistics</h2><p>counters</p>";
    for (int i = 0; i < 200; ++i) page << "<p>more " << i << "</p>";
    page << "</body></html>";
  }
  ShowHelpTopic("index");
  ASSERT_NE(DocumentViewer(), nullptr);
  QTextBrowser* text = DocumentViewer()->Text;
  EXPECT_TRUE(text->toPlainText().contains("Front"));
  EXPECT_EQ(text->verticalScrollBar()->value(), 0);
  ShowHelpTopic(HelpContextToTopic(19));
  EXPECT_GT(text->verticalScrollBar()->value(), 0) << "the statistics section, not the front page";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// With an opener on the desktop: the browser is handed a page that goes on to the topic's anchor (the opener
// drops anchors of local pages); a browser that fails to start leaves the topic to the program's viewer.
TEST_F(DocumentViewerTest, HelpThroughTheDesktopOpensAtItsTopicOrInTheViewerWhenTheBrowserFails) {
  const std::string program = dir.File("program");
  std::filesystem::create_directories(program + "/help/help");
  std::filesystem::create_directories(dir.File("bin"));
  std::ofstream(dir.File("bin/xdg-open")) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(dir.File("bin/xdg-open"), std::filesystem::perms::owner_all);
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir.File("bin") + ":" + path).c_str(), 1);
  SetProgramFolderForTests(program);
  HelpSettings = THelpSettings{};
  HelpSettings.Source = 3;
  std::ofstream(program + "/help/help/index.htm") << "<html><body><h1>Front</h1><h2 id=\"file\">File</h2></body></html>";
  DesktopHasHandler = [](const std::string&) { return true; };
  RecordingProgramRunner runner;
  ShowHelpTopic("file");
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, dir.File("bin/xdg-open"));
  ASSERT_EQ(runner.calls[0].arguments.size(), 1u);
  const QUrl handed(QString::fromStdString(runner.calls[0].arguments[0]));
  ASSERT_TRUE(handed.isLocalFile());
  std::ifstream in(handed.toLocalFile().toStdString());
  const std::string redirect((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(redirect.find("help/help/index.htm#file"), std::string::npos) << redirect;
  EXPECT_EQ(DocumentViewer(), nullptr);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // The browser refuses to start (as it does for root): the opener fails, the viewer shows the topic.
  runner.code = 4;
  ShowHelpTopic("file");
  setenv("PATH", path.c_str(), 1);
  ASSERT_NE(DocumentViewer(), nullptr);
  EXPECT_TRUE(DocumentViewer()->isVisible());
  EXPECT_EQ(DocumentViewer()->Text->source().fragment(), "file");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(DocumentViewerTest, HelpAskedFromAModalWindowOpensAboveItAndStaysUsable) {
  const std::string page = dir.File("help.htm");
  std::ofstream(page) << "<html><body><h1>Help</h1></body></html>";
  QWidget owner;
  QDialog modal(&owner);
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &modal);
  ASSERT_TRUE(ShowDocumentInProgram(page));
  TDocumentViewer* viewer = DocumentViewer();
  ASSERT_NE(viewer, nullptr);
  // A window of the modal one: kept above it, and not blocked by its modality.
  EXPECT_EQ(viewer->parentWidget(), &modal);
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_TRUE(viewer->isVisible());
  modal.hide();
  // Asked with no modal window, it stands on its own again.
  ASSERT_TRUE(ShowDocumentInProgram(page));
  EXPECT_EQ(DocumentViewer()->parentWidget(), nullptr);
}

// A page shown from a dialog that is then closed and freed (the HTML export opens its index page from its
// form) stays on the screen.
TEST_F(DocumentViewerTest, APageShownFromADialogOutlivesTheDialog) {
  const std::string page = dir.File("index.htm");
  std::ofstream(page) << "<html><body><h1>Exported</h1></body></html>";
  QWidget owner;
  auto* form = new QDialog(&owner);
  QTimer::singleShot(0, form, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), form);
    EXPECT_TRUE(ShowDocumentInProgram(page));
    form->accept();
  });
  form->exec();
  delete form;
  TDocumentViewer* viewer = DocumentViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->ShownFile(), page);
}

}  // namespace
