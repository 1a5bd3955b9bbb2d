// Fonts loaded for the run, documents kept as object files, the plain file dialog.
#include "foundation/desktop_files.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <filesystem>
#include <fstream>

#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

TEST(DesktopFilesTest, FontsLoadForThisRunOnly) {
  ScriptedSink sink;
  LoadApplicationFont = [](const std::string& path) {
    return QFontDatabase::addApplicationFont(QString::fromStdString(path)) >= 0;
  };
  TempDir dir;
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (std::filesystem::exists(font)) { EXPECT_TRUE(InstallFontFile(font)); }
  std::ofstream(dir.File("broken.ttf")) << "not a font";
  EXPECT_FALSE(InstallFontFile(dir.File("broken.ttf")));
  EXPECT_EQ(sink.Last(), "Cannot load the font file\r\n" + dir.File("broken.ttf"));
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
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).back().rfind("Cannot convert document to OLE object:\r\n", 0), 0u);

  std::string started;
  ChooseAnyFile = [&](const std::string& start) {
    started = start;
    return std::string("/chosen/file.txt");
  };
  EXPECT_EQ(BrowseForFile("/start"), "/chosen/file.txt");
  EXPECT_EQ(started, "/start");
  ChooseAnyFile = nullptr;
  EXPECT_EQ(BrowseForFile("/start"), "");
}

}  // namespace
