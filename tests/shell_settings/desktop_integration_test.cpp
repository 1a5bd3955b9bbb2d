/*
 * Checks how the program ties itself into a desktop that follows the XDG folder rules: file type
 * registration, the run-once autostart entry and the shortcuts. The tests write entries below the
 * fixture's folder, then read them back as raw text or through RegisteredExecutable. Questions and
 * notices land in sink, so an answer has to be queued before the call that asks.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/desktop_integration.h"
#include "shell_settings_support.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, not an error. A check that some text is
// absent therefore proves something only beside one that finds text in the same file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of its statement, so the script is complete before chmod
// sets the execute bits.
void MakeExecutable(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), 0755);
}

class DesktopIntegrationTest : public ShellSettingsTest {
 protected:
  // No desktop database tools are run from the tests.
  TEnvVar path_{"PATH", dir.File("no-tools")};
};

}  // namespace

TEST_F(DesktopIntegrationTest, FoldersFollowTheEnvironment) {
  EXPECT_EQ(KnoDesktopFilePath(), dir.File("data") + "/applications/korvantis.desktop");
  EXPECT_EQ(KnoMimeFilePath(), dir.File("data") + "/mime/packages/korvantis.xml");
  EXPECT_EQ(RunOnceEntryPath(), dir.File("config") + "/autostart/korvantis-runonce.desktop");
  // A relative XDG_CONFIG_HOME is ignored, so the result falls back to .config below HOME. Both
  // variables change only after the checks above, which need the fixture's folders.
  TEnvVar relative("XDG_CONFIG_HOME", "relative/config");
  TEnvVar home("HOME", dir.File("h"));
  EXPECT_EQ(XdgConfigHome(), dir.File("h") + "/.config");
}

TEST_F(DesktopIntegrationTest, RegistersTheCollectionTypeForThisExecutable) {
  // Characters that the Exec line must escape come through unchanged.
  const std::string exe = dir.File("My Apps/kor\"van$tis`%1\\x");
  MakeExecutable(exe);
  EXPECT_TRUE(RegisterKnoAssociation(exe));
  // Reading the path back must undo the escaping exactly, or the next start would take the same
  // program for another one.
  EXPECT_EQ(RegisteredExecutable(), exe);
  const std::string desktop = ReadAll(KnoDesktopFilePath());
  EXPECT_NE(desktop.find("MimeType=application/x-korvantis-collection;"), std::string::npos);
  EXPECT_NE(desktop.find(" %f\n"), std::string::npos);
  const std::string mime = ReadAll(KnoMimeFilePath());
  EXPECT_NE(mime.find("<glob pattern=\"*.kno\""), std::string::npos);
  EXPECT_EQ(mime.find("*.tim"), std::string::npos);

  // The next start with the same executable asks nothing and rewrites nothing.
  const auto stamp = fs::last_write_time(KnoDesktopFilePath());
  EXPECT_TRUE(RegisterKnoAssociation(exe));
  EXPECT_EQ(fs::last_write_time(KnoDesktopFilePath()), stamp);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(DesktopIntegrationTest, AnotherInstalledVersionIsReplacedOnlyWhenConfirmed) {
  const std::string other = dir.File("old/korvantis");
  const std::string exe = dir.File("new/korvantis");
  // Both programs must exist: a registration whose program is missing is replaced without the
  // question tested here.
  MakeExecutable(other);
  MakeExecutable(exe);
  ASSERT_TRUE(RegisterKnoAssociation(other));

  sink.Answer(mrNo);
  EXPECT_FALSE(RegisterKnoAssociation(exe));
  EXPECT_EQ(RegisteredExecutable(), other);
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 matches only at the start, so this compares a prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(sink.shown[0].text.rfind("Do you want to change your default Korvantis?\r\n   From: " + other, 0), 0u);
  EXPECT_TRUE(fs::exists(other));

  sink.Clear();
  sink.Answer(mrYes);
  EXPECT_TRUE(RegisterKnoAssociation(exe));
  EXPECT_EQ(RegisteredExecutable(), exe);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(other + ".old"));
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Information).size(), 1u);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information)[0].rfind("Old Korvantis renamed\r\nFrom: " + other, 0), 0u);

  // A registration whose program is gone is taken over without a question.
  sink.Clear();
  fs::remove(exe);
  const std::string third = dir.File("third/korvantis");
  MakeExecutable(third);
  EXPECT_TRUE(RegisterKnoAssociation(third));
  EXPECT_EQ(RegisteredExecutable(), third);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(DesktopIntegrationTest, RunOnceEntryStartsTheProgramOnce) {
  const std::string exe = dir.File("bin dir/korvantis");
  // The result tells whether an entry was there to remove: false before the write, true once after
  // it, then false again.
  EXPECT_FALSE(RemoveRunOnceEntry());
  ASSERT_TRUE(WriteRunOnceEntry(exe));
  const std::string entry = ReadAll(RunOnceEntryPath());
  EXPECT_NE(entry.find("Exec=\"" + exe + "\"\n"), std::string::npos);
  EXPECT_EQ(entry.find("MimeType"), std::string::npos);
  EXPECT_TRUE(RemoveRunOnceEntry());
  EXPECT_FALSE(fs::exists(RunOnceEntryPath()));
  EXPECT_FALSE(RemoveRunOnceEntry());
}

TEST_F(DesktopIntegrationTest, ShortcutsGoOnTheDesktopAndIntoTheMenu) {
  TEnvVar home("HOME", dir.File("home"));
  const std::string exe = dir.File("bin dir/korvantis");
  std::vector<std::string> written = InstallShortcuts(exe);
  const std::string desktop = dir.File("home/Desktop/korvantis.desktop");
  EXPECT_EQ(written, (std::vector<std::string>{desktop, KnoDesktopFilePath()}));
  const std::string entry = ReadAll(desktop);
  EXPECT_NE(entry.find("Exec=\"" + exe + "\"\n"), std::string::npos);
  EXPECT_NE(entry.find("Path=" + dir.File("bin dir") + "\n"), std::string::npos);
  EXPECT_TRUE((fs::status(desktop).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_NE(ReadAll(KnoDesktopFilePath()).find("MimeType="), std::string::npos);

  // The desktop the user named; the menu's launcher is kept as the file type wrote it.
  fs::create_directories(XdgConfigHome());
  std::ofstream(XdgConfigHome() + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  // Opening the stream truncates the launcher, so any rewrite by the second call would replace
  // this marker.
  std::ofstream(KnoDesktopFilePath()) << "kept";
  written = InstallShortcuts(exe);
  // The list names only what this call wrote, so the kept launcher is missing from it, and $HOME
  // in the setting has been expanded.
  EXPECT_EQ(written, std::vector<std::string>{dir.File("home/Schreibtisch/korvantis.desktop")});
  EXPECT_EQ(ReadAll(KnoDesktopFilePath()), "kept");
}
