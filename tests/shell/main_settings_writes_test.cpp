// The end-of-run save of the main settings file on a disk that fills up part of the way through: the group
// whose write failed is named, once, and the groups after it are not tried.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "shell/main_settings.h"
#include "shell_fixture.h"
#include "support/write_trap.h"

namespace {

class MainSettingsWritesTest : public ShellTest {};

TEST_F(MainSettingsWritesTest, AFullDiskNamesTheGroupWhoseWriteFailed) {
  const std::string folder = dir.File("settings");
  std::filesystem::create_directories(folder);
  TMainSettings settings;
  settings.Level = 2;
  settings.BrowserColumns[2].Width = 321;
  settings.Workload.Width = 777;

  // The writes of one whole save, three groups of equal writes: each replaces the file, which is there
  // before the save (naming a new file takes a call fewer).
  const auto existing = [&](const std::string& path) {
    std::ofstream(path, std::ios::binary).flush();
    return path;
  };
  long writes = 0;
  {
    TIniFile ini(existing(folder + "/count.ini"));
    WriteTrap().Arm(0, 0, folder);
    EXPECT_TRUE(settings.Save(ini, false));
    writes = WriteTrap().count;
    WriteTrap().Disarm();
  }
  ASSERT_GT(writes, 0);
  ASSERT_EQ(writes % 3, 0) << writes;
  const long group = writes / 3;

  const struct {
    long failAt;
    const char* message;
    bool level, columns;  // what reached the file
  } cases[] = {
      {1, "Cannot write to korvantis.ini", false, false},
      {group + 1, "Error writing browser parameters", true, false},
      {2 * group + 1, "Error writing workload paramters", true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string path = existing(folder + "/case" + std::to_string(++n) + ".ini");
    sink.Clear();
    std::string disk;
    {
      TIniFile ini(path);
      WriteTrap().Arm(0, c.failAt, folder);
      EXPECT_FALSE(settings.Save(ini, false));
      // What reached the disk before the failure (the settings object still holds the rest).
      std::ifstream in(path, std::ios::binary);
      disk.assign(std::istreambuf_iterator<char>(in), {});
      WriteTrap().Disarm();
    }
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Texts()[0].rfind(c.message, 0), 0u) << sink.Texts()[0];
    EXPECT_EQ(disk.find("Level=2") != std::string::npos, c.level) << disk;
    EXPECT_EQ(disk.find("Col3 Width=321") != std::string::npos, c.columns) << disk;
    EXPECT_EQ(disk.find("[Workload]"), std::string::npos) << disk;
  }
}

}  // namespace
