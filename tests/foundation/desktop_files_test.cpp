// Fonts installed for the user, documents kept as object files, the plain file dialog.
#include "foundation/desktop_files.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "support/program_runner.h"
#include "support/scoped_env.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// Runs font installation, document conversion and file choosing against a temporary folder, with
// recorders standing in for the font loader, the program runner and the file dialog. XDG_DATA_HOME
// decides where a font is copied, so each font test points it into its own folder before
// installing. LoadApplicationFont and ChooseAnyFile are global hooks that outlast a test, so a
// test that sets one puts it back to nullptr at its end.
TEST(DesktopFilesTest, FontsAreInstalledForTheUserAndLoadedForThisRun) {
  ScriptedSink sink;
  TempDir dir;
  TEnvVar data("XDG_DATA_HOME", dir.File("data"));
  RecordingProgramRunner runner;
  std::vector<std::string> loaded;
  // Holds a reference to the local list, so the hook must not be called once this test has
  // returned.
  LoadApplicationFont = [&](const std::string& path) {
    loaded.push_back(path);
    return true;
  };
  std::filesystem::create_directories(dir.File("collection/font"));
  const std::string source = dir.File("collection/font/Probe.ttf");
  std::ofstream(source) << "font bytes";
  const std::string fonts = dir.File("data") + "/fonts";
  const std::string installed = fonts + "/Probe.ttf";

  EXPECT_TRUE(InstallFontFile(source));
  std::ifstream in(installed);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "font bytes");
  EXPECT_EQ(loaded, std::vector<std::string>{installed});
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(ExtractFileName(runner.calls[0].program), "fc-cache");
  // The cache refresh is given the folder, not the single font file.
  EXPECT_EQ(runner.calls[0].arguments, std::vector<std::string>{fonts});
  EXPECT_TRUE(runner.calls[0].waited);
  EXPECT_TRUE(sink.shown.empty());

  // A fonts folder that cannot be made: the copy fails, nothing is refreshed or loaded.
  TEnvVar blocked("XDG_DATA_HOME", dir.File("blocked"));
  std::filesystem::create_directories(dir.File("blocked"));
  // A regular file already holds the name, so no folder called fonts can be created there.
  std::ofstream(dir.File("blocked/fonts")) << "a file in the folder's place";
  EXPECT_FALSE(InstallFontFile(source));
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).back(),
            "Font file already exists. If necessary, use:\r\nControl Panel : Fonts : File : Install New Font");
  // Both records still hold the one entry from the first install, so a count of 1 means nothing
  // was added.
  EXPECT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(loaded.size(), 1u);
  LoadApplicationFont = nullptr;
}

TEST(DesktopFilesTest, RealFontsLoadAndAFileThatIsNoFontDoesNot) {
  ScriptedSink sink;
  TempDir dir;
  TEnvVar data("XDG_DATA_HOME", dir.File("data"));
  RecordingProgramRunner runner;
  LoadApplicationFont = [](const std::string& path) {
    // Qt returns -1 for a font it cannot load, and 0 is a valid id.
    return QFontDatabase::addApplicationFont(QString::fromStdString(path)) >= 0;
  };
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (std::filesystem::exists(font)) { EXPECT_TRUE(InstallFontFile(font)); }
  std::ofstream(dir.File("broken.ttf")) << "not a font";
  // A font the loader rejects gives false with no error message, unlike the failed copy in the
  // test above.
  EXPECT_FALSE(InstallFontFile(dir.File("broken.ttf")));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty());
  LoadApplicationFont = nullptr;
}

TEST(DesktopFilesTest, DocumentsAreKeptAsTheyAreAndFilesChosenInADialog) {
  ScriptedSink sink;
  TempDir dir;
  std::ofstream(dir.File("letter.odt")) << "document";
  EXPECT_TRUE(ConvertToOLEFile(dir.File("letter.odt"), dir.File("7.ole")));
  std::ifstream in(dir.File("7.ole"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "document");
  EXPECT_FALSE(ConvertToOLEFile(dir.File("missing.odt"), dir.File("8.ole")));
  // Searching backwards from position 0 can match only at the start, so the text after this prefix
  // is left open.
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).back().rfind("Cannot convert document to OLE object:\r\n", 0), 0u);

  std::string started;
  ChooseAnyFile = [&](const std::string& start) {
    started = start;
    return std::string("/chosen/file.txt");
  };
  EXPECT_EQ(BrowseForFile("/start"), "/chosen/file.txt");
  EXPECT_EQ(started, "/start");
  ChooseAnyFile = nullptr;
  // With no dialog hook set, the answer is an empty path, not the start folder.
  EXPECT_EQ(BrowseForFile("/start"), "");
}

}  // namespace
