// Reports and help pages the desktop cannot open are shown by the program's own viewer, at their anchor.
#include "foundation/ui/document_viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QScrollBar>
#include <QImage>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <vector>
#include <iterator>

#include "foundation/help.h"
#include "foundation/open_external.h"
#include "foundation/system_info.h"
#include "foundation/text_files.h"
#include "foundation/ui/system_ui.h"
#include "platform/paths.h"
#include "support/fake_desktop.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"
#include "support/program_runner.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

class DocumentViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keptHandler_ = DesktopHandlerFor;
    DesktopHandlerFor = [](const std::string&, TDesktopHandler&) { return false; };
    SetSystemUi(&ui);
  }
  void TearDown() override {
    if (DocumentViewer()) delete DocumentViewer();
    SetSystemUi(nullptr);
    DesktopHandlerFor = keptHandler_;
    SetProgramFolderForTests("");
  }
  TQtSystemUi ui;
  ScriptedSink sink;
  TempDir dir;
  std::function<bool(const std::string&, TDesktopHandler&)> keptHandler_;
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

// With a browser on the desktop: one that takes a file path is handed a page that goes on to the topic's
// anchor (a path drops the anchor), one that takes an address gets the address with its anchor; a browser
// that refuses to run (as browsers do for root) leaves the topic to the program's viewer.
TEST_F(DocumentViewerTest, HelpThroughTheDesktopOpensAtItsTopicOrInTheViewerWhenTheBrowserFails) {
  const std::string program = dir.File("program");
  std::filesystem::create_directories(program + "/help/help");
  SetProgramFolderForTests(program);
  HelpSettings = THelpSettings{};
  HelpSettings.Source = 3;
  std::ofstream(program + "/help/help/index.htm") << "<html><body><h1>Front</h1><h2 id=\"file\">File</h2></body></html>";
  DesktopHandlerFor = keptHandler_;  // the desktop's own answer
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Default("text/html", "pathbrowser.desktop");
  desktop.Entry("pathbrowser.desktop", "pathbrowser", "--new-window %f");
  ShowHelpTopic("file");
  ASSERT_EQ(desktop.started.size(), 1u);
  EXPECT_EQ(desktop.started[0].program, "pathbrowser");
  ASSERT_EQ(desktop.started[0].arguments.size(), 2u);
  EXPECT_EQ(desktop.started[0].arguments[0], "--new-window");
  std::ifstream in(desktop.started[0].arguments[1]);
  const std::string redirect((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(redirect.find("help/help/index.htm#file"), std::string::npos) << redirect;
  EXPECT_EQ(DocumentViewer(), nullptr);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  desktop.Default("text/html", "addressbrowser.desktop");
  desktop.Entry("addressbrowser.desktop", "addressbrowser", "%U");
  desktop.started.clear();
  ShowHelpTopic("file");
  ASSERT_EQ(desktop.started.size(), 1u);
  ASSERT_EQ(desktop.started[0].arguments.size(), 1u);
  const QUrl handed(QString::fromStdString(desktop.started[0].arguments[0]));
  EXPECT_TRUE(handed.isLocalFile());
  EXPECT_EQ(handed.fragment(), "file");
  EXPECT_EQ(DocumentViewer(), nullptr);

  // The browser refuses to start: the viewer shows the topic, with no message.
  desktop.exitCodes["addressbrowser"] = 1;
  ShowHelpTopic("file");
  ASSERT_NE(DocumentViewer(), nullptr);
  EXPECT_TRUE(DocumentViewer()->isVisible());
  EXPECT_EQ(DocumentViewer()->Text->source().fragment(), "file");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A report or an export whose type the desktop gives to a program that runs in a terminal (a text editor
// of the console) is shown in the program's viewer: nothing is started, nothing takes over the terminal.
TEST_F(DocumentViewerTest, ATextFileIsNeverHandedToAProgramThatRunsInATerminal) {
  DesktopHandlerFor = keptHandler_;
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Default("text/plain", "vim.desktop");
  desktop.Entry("vim.desktop", "vim", "%F", /*terminal=*/true);
  const std::string report = dir.File("export.txt");
  std::ofstream(report) << "exported lines\n";
  EXPECT_GT(ShellOpenFile(report), 32);
  EXPECT_TRUE(desktop.started.empty()) << desktop.started[0].program;
  ASSERT_NE(DocumentViewer(), nullptr);
  EXPECT_TRUE(DocumentViewer()->isVisible());
  EXPECT_EQ(DocumentViewer()->ShownFile(), report);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // A windowed program for the type is used; a type the desktop names none for (a comma-separated export)
  // takes the program of the type it is a kind of.
  delete DocumentViewer();
  desktop.Default("text/plain", "editor.desktop");
  desktop.Entry("editor.desktop", "editor", "%f");
  const std::string table = dir.File("workload.csv");
  std::ofstream(table) << "a,b\n";
  EXPECT_GT(ShellOpenFile(table), 32);
  ASSERT_EQ(desktop.started.size(), 1u);
  EXPECT_EQ(desktop.started[0].program, "editor");
  EXPECT_EQ(desktop.started[0].arguments, std::vector<std::string>{table});
  EXPECT_EQ(DocumentViewer(), nullptr);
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

// A file of the given stated size with bytes at its start and holes after; false when the file system
// shows no holes in it.
bool MakeSparseViewedFile(const std::string& path, std::int64_t size, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  const bool made = ::ftruncate(fd, off_t(size)) == 0 &&
                    ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) && ::fstat(fd, &st) == 0 &&
                    std::int64_t(st.st_blocks) * 512 < size;
  ::close(fd);
  return made;
}

// The viewer reads only a file's data: a sparse text or page shows what it holds at once, and a file with
// more data than a text may hold is refused with one message, nothing of it shown.
TEST_F(DocumentViewerTest, AFileShowsItsDataAndOneLargerThanATextIsRefused) {
  struct TKeptTextLimit {
    std::int64_t saved = ImportedTextLimit;
    ~TKeptTextLimit() { ImportedTextLimit = saved; }
  } kept;
  constexpr std::int64_t MiB = std::int64_t(1) << 20;
  ImportedTextLimit = MiB;
  struct TCase {
    const char* name;
    std::int64_t size;  // stated, the rest holes; 0: the bytes written out whole
    std::string bytes;
    const char* shown;  // the text shown; null: refused
  };
  const std::vector<TCase> cases = {
      {"big.txt", 2048 * MiB, "hello\n", "hello"},
      {"big.htm", 2048 * MiB, "<html><body><p>page</p>", "page"},
      {"large.txt", 0, std::string(std::size_t(MiB) + 1, 'a'), nullptr},
      {"large.htm", 0, "<html><body>" + std::string(std::size_t(MiB), 'a'), nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    if (c.size == 0) {
      std::ofstream(path, std::ios::binary) << c.bytes;
    } else if (!MakeSparseViewedFile(path, c.size, c.bytes)) {
      GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    }
    if (DocumentViewer()) delete DocumentViewer();
    sink.Clear();
    EXPECT_TRUE(ShowDocumentInProgram(path));
    TDocumentViewer* viewer = DocumentViewer();
    if (c.shown) {
      ASSERT_NE(viewer, nullptr);
      EXPECT_TRUE(viewer->isVisible());
      EXPECT_EQ(viewer->ShownFile(), path);
      EXPECT_EQ(viewer->Text->toPlainText().trimmed().toStdString(), c.shown);
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    } else {
      ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_NE(sink.Last().find("larger than"), std::string::npos) << sink.Last();
      EXPECT_TRUE(viewer == nullptr || !viewer->isVisible());
    }
  }
}

// A page shown in the viewer (an export, a mail) loads only the regular files of its own folder: a picture
// named elsewhere is not read, and one that is a FIFO is not waited on.
TEST_F(DocumentViewerTest, APageLoadsOnlyTheRegularFilesOfItsOwnFolder) {
  const std::string folder = dir.File("export");
  std::filesystem::create_directories(folder);
  const auto picture = [](const std::string& path, int width) {
    QImage image(width, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image.save(QString::fromStdString(path), "PNG");
  };
  ASSERT_TRUE(picture(folder + "/inside.png", 3));
  ASSERT_TRUE(picture(dir.File("secret.png"), 5));
  const std::string fifo = folder + "/pipe.png";
  ASSERT_TRUE(MakeFifo(fifo));
  std::ofstream(folder + "/page.htm")
      << "<html><body><p>text</p><img src=\"inside.png\"><img src=\"../secret.png\">"
      << "<img src=\"file://" << dir.File("secret.png") << "\"><img src=\"" << dir.File("secret.png") << "\">"
      << "<img src=\"pipe.png\"><img src=\"/dev/zero\"></body></html>";
  TOpenWatch secret(dir.File("secret.png"));
  ASSERT_TRUE(secret.Watching());
  TFifoWatch waited({fifo}, std::chrono::seconds(20));
  ASSERT_TRUE(ShowDocumentInProgram(folder + "/page.htm"));
  TDocumentViewer* viewer = DocumentViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->Text->toPlainText().contains("text"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(viewer->Text->document()->resource(QTextDocument::ImageResource, QUrl("inside.png")).isNull())
      << "the page's own picture shows";
  EXPECT_FALSE(secret.Opened()) << "a picture outside the page's folder was read";
  EXPECT_FALSE(waited.Released()) << "the FIFO was opened and waited on";
}

// An SVG drawing the page shows, beside it or written into it, is drawn without what it names elsewhere: an
// outside picture is not read and a FIFO is not waited on, while the drawing itself still shows.
TEST_F(DocumentViewerTest, AnSvgDrawingOnAPageReadsNoOtherFile) {
  const std::string folder = dir.File("export");
  std::filesystem::create_directories(folder);
  QImage image(5, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("secret.png")), "PNG"));
  const std::string fifo = dir.File("pipe.png");
  ASSERT_TRUE(MakeFifo(fifo));
  const auto drawing = [](const std::string& target) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
           "height=\"40\"><rect width=\"40\" height=\"40\" fill=\"#00ff00\"/><image width=\"40\" height=\"40\" "
           "xlink:href=\"" + target + "\"/></svg>";
  };
  std::ofstream(folder + "/drawing.svg") << drawing(dir.File("secret.png"));
  std::ofstream(folder + "/pipe.svg") << drawing(fifo);
  const std::string held =
      "data:image/svg+xml;base64," + QByteArray::fromStdString(drawing(dir.File("secret.png"))).toBase64().toStdString();
  std::ofstream(folder + "/page.htm") << "<html><body><p>text</p><img src=\"drawing.svg\"><img src=\"" << held
                                      << "\"></body></html>";
  std::ofstream(folder + "/page2.htm") << "<html><body><p>text</p><img src=\"pipe.svg\"></body></html>";
  TOpenWatch secret(dir.File("secret.png"));
  ASSERT_TRUE(secret.Watching());
  ASSERT_TRUE(ShowDocumentInProgram(folder + "/page.htm"));
  QCoreApplication::processEvents();
  QTextDocument* page = DocumentViewer()->Text->document();
  const QImage shown = page->resource(QTextDocument::ImageResource, QUrl("drawing.svg")).value<QImage>();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixel(20, 20), qRgb(0, 255, 0)) << "the drawing itself shows, without the outside picture";
  // Drawn by the page as it lays itself out; the renderer would open the named file at that moment.
  DocumentViewer()->Text->viewport()->grab();
  EXPECT_FALSE(secret.Opened()) << "an SVG on the page read a picture outside the page's folder";
  TFifoWatch waited({fifo}, std::chrono::seconds(20));
  ASSERT_TRUE(ShowDocumentInProgram(folder + "/page2.htm"));
  QCoreApplication::processEvents();
  DocumentViewer()->Text->viewport()->grab();
  EXPECT_FALSE(waited.Released()) << "the FIFO named by the SVG was opened and waited on";
}

}  // namespace
