// A text registry with one of its files damaged (members, texts, name index, user lists) is read, searched
// by name and walked in name order without a crash or a hang; read-only, nothing is written.
#include <filesystem>

#include "registry_fixture.h"
#include "support/file_mutations.h"

namespace fs = std::filesystem;

namespace {

TEST_F(RegistryTest, DamagedFilesAreReadWithoutWritingAnything) {
  {
    TTextRegistry r;
    for (int i = 0; i < 40; ++i) r.AddWideItem("member " + std::to_string(i * 7 % 40), i % 3);
    std::int32_t p = r.AddText("to delete");
    r.DeleteMember(p, false);
  }
  std::map<std::string, std::string> good;
  for (const auto& e : fs::directory_iterator(link.basePath + "/registry")) {
    const auto bytes = Bytes(e.path().string());
    good[e.path().string()] = std::string(bytes.begin(), bytes.end());
  }
  ForEachDamagedFileAmong(good, 250, 5341, [&](const std::string& name, const std::string& damaged, int) {
    SetAccessLevel(alReadOnly);
    {
      TTextRegistry r;
      bool opened = false;
      r.OpenFiles(opened);
      const std::int32_t highest = std::min<std::int32_t>(r.HighestPosition, 200);
      for (std::int32_t k = 1; k <= highest; ++k) {
        Text(r, k);
        r.GetUserCount(k);
      }
      std::int32_t index = 0;
      r.FindMember("member 12", index);
      const std::int32_t listed = std::min<std::int32_t>(r.SubsetCount(0), 200);
      for (std::int32_t i = 1; i <= listed; ++i) Text(r, r.SubsetIndex[0]->Get(i));
      r.CloseFiles(opened);
    }
    SetAccessLevel(alFullAccess);
    for (const auto& [file, bytes] : good) {
      const auto now = Bytes(file);
      EXPECT_EQ(std::string(now.begin(), now.end()), file == name ? damaged : bytes) << file;
    }
    for (const auto& e : fs::directory_iterator(link.basePath + "/registry"))
      EXPECT_TRUE(good.count(e.path().string())) << "new file " << e.path();
    for (const auto& [file, bytes] : good) WriteText(file, bytes);
    sink.Clear();
  });
}

}  // namespace
