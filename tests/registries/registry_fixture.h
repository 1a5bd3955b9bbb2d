/*
 * Each test gets its own folder on disk and a link object describing it, which SetUp installs as
 * the global registry collection. Access level and the global switches are set again before each
 * test, so a value left by an earlier one does not leak in. The helpers read results back either
 * as raw file bytes or through a registry's own calls.
 */
#pragma once
// A temporary collection with its registry folder, the scripted message sink and full access.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/access_level.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    link.basePath = (dir.path() / "coll").string();
    // As in a real collection, "info" holds the component file that templates are stored in.
    std::filesystem::create_directories(link.basePath + "/info");
    SetRegistryCollection(&link);
    SetProgramFolderForTests((dir.path() / "program").string());
    SetAccessLevel(alFullAccess);
    SilentRegistryChanges = false;
    IndexSavingEnabled = true;
    RepairCopyMode = false;
  }
  void TearDown() override {
    // The global must let go of link here, because link is destroyed with the fixture right after
    // the test.
    SetRegistryCollection(nullptr);
    SetProgramFolderForTests("");
    SetAccessLevel(alFullAccess);
    SilentRegistryChanges = false;
    RepairCopyMode = false;
  }

  std::string RegFile(const std::string& name) const { return link.basePath + "/registry/" + name; }

  // A file that cannot be opened gives an empty vector, not an error.
  static std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Lowest byte first: 2C 01 00 00 gives 300. The top byte is widened to unsigned because
    // shifting 0x80 or more by 24 would overflow an int. The caller must ensure that at + 3 is
    // inside b.
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24));
  }
  // The member record of a position as stored.
  TRegistryMember Record(TRegistry& r, std::int32_t position) {
    bool opened = false;
    r.OpenFiles(opened);
    TRegistryMember m;
    r.ReadMember(position, m);
    r.CloseFiles(opened);
    return m;
  }
  std::string Text(TRegistry& r, std::int32_t position) {
    std::string t;
    r.GetMemberText(position, t);
    return t;
  }
  std::vector<std::string> NamesInOrder(TRegistry& r) {
    std::vector<std::string> names;
    // Index entries count from 1 and hold member positions, so names come in index order, not in
    // the order of adding.
    for (std::int32_t i = 1; i <= r.SubsetCount(0); ++i) names.push_back(Text(r, r.SubsetIndex[0]->Get(i)));
    return names;
  }

  // Declared first, so it is destroyed last, after sink and link.
  TempDir dir;
  ScriptedSink sink;
  TStandaloneCollectionLink link;
};
