#pragma once
// A program folder of its own per test (settings, systems folder, desktop files in temp folders), the
// scripted message sink, and a recorder of what the shell asks of its windows.
#include <optional>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "navigation/element_filter.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/collection_shell.h"
#include "shell/main_settings.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"
#include "support/recording_system_ui.h"

class TRecordingWindows : public IShellWindows {
 public:
  void BeforeCollectionCloses() override { ++closing; }
  void AfterCollectionClosed() override { ++closed; }
  void CollectionOpened() override { ++opened; }
  void PostCollectionOpened() override { ++posted; }
  void OpenCommand() override { ++openCommands; }
  void NewCollection() override { ++newCommands; }
  void HaltProgram() override { ++halts; }
  std::string LocateCollection(const std::string& missingHeader) override {
    located.push_back(missingHeader);
    if (locatedAnswers.empty()) return {};
    const std::string answer = locatedAnswers.front();
    locatedAnswers.pop_front();
    return answer;
  }
  int closing = 0, closed = 0, opened = 0, posted = 0, openCommands = 0, newCommands = 0, halts = 0;
  std::vector<std::string> located;  // the headers the user was asked to locate
  std::deque<std::string> locatedAnswers;  // the headers the user locates, in turn (none left: cancelled)
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.File("program");
    std::filesystem::create_directories(program + "/bin");
    SetProgramFolderForTests(program);
    setenv("XDG_DATA_HOME", dir.File("xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.File("xdg-config").c_str(), 1);
    SetAccessLevel(alFullAccess);
    // Each test is a program start of its own: the filters begin as the program sets them once.
    SetDefaultFilterRanges();
  }
  void TearDown() override {
    SetProgramFolderForTests("");
    SetAccessLevel(alFullAccess);
  }

  // A collection made by the collection object itself, closed again; returns its header path.
  std::string MakeCollection(const std::string& name) {
    const std::string path = dir.File(name + ".Kno");
    TDatabase maker;
    // The priority queue reaches the collection as the program's collection object.
    std::optional<TCollectionObjectScope> inPlace(std::in_place, &maker);
    maker.CreateWithoutAsking = true;
    std::string p = path;
    maker.OpenCollection(p, false);
    EXPECT_TRUE(maker.IsOpen) << ::testing::PrintToString(sink.Texts());
    // A collection holds at least one text (its root's title), which the opening's check looks for.
    maker.SetElementTitle(1, name);
    maker.CloseCollection();
    inPlace.reset();
    return path;
  }

  std::vector<std::string> PickList(const TIniFile& ini) {
    std::vector<std::string> list = ReadPickList(ini);
    while (!list.empty() && list.back().empty()) list.pop_back();
    return list;
  }

  TempDir dir;
  std::string program;
  ScriptedSink sink;
};
