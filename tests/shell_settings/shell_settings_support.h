#pragma once
// What the shell settings tests share: a program folder and XDG folders in a temp folder, a fixed
// clock, and the scripted message sink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "support/scripted_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

class TFixedClock : public IClock {
 public:
  TDateTime now = 46000.5;  // 2025-12-09 12:00
  std::uint64_t tick = 1000;
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override { return tick; }
};


class ShellSettingsTest : public ::testing::Test {
 protected:
  ShellSettingsTest()
      : home_("KORVANTIS_HOME", dir.File("home")),
        config_("XDG_CONFIG_HOME", dir.File("config")),
        data_("XDG_DATA_HOME", dir.File("data")) {
    SetProgramFolderForTests(dir.File("home"));
    SetClock(&clock);
  }
  ~ShellSettingsTest() override {
    SetClock(nullptr);
    SetProgramFolderForTests("");
  }
  std::string Bin(const std::string& name) const { return dir.File("home") + "/bin/" + name; }

  TempDir dir;
  TEnvVar home_, config_, data_;
  TFixedClock clock;
  ScriptedSink sink;
};
