// Damaged INI files: read without a crash or a hang, left as they were when only read, and a write of
// one key keeps every other key's value.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "platform/ini.h"
#include "support/file_mutations.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> Values(const TIniFile& ini) {
  std::map<std::string, std::string> values;
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section)) {
      values["[" + section + "]" + key] = ini.ReadString(section, key, "<none>");
      ini.ReadInteger(section, key, 0);
      ini.ReadFloat(section, key, 0);
      ini.ReadBool(section, key, false);
    }
  return values;
}

TEST(DamagedIniFiles, ReadAsTheyAreAndOneWriteKeepsTheOtherKeys) {
  const std::string good =
      "\xEF\xBB\xBF; settings\r\n[Main]\r\nLast=/home/a/b.Kno\r\nCount=12\r\nRatio=0.5\r\nFlag=1\r\n\r\n"
      "[Layouts]\r\nLast used=1,2,3,[x]\r\n  Spaced key  =  value with = sign \r\n[main]\r\nDup=first\r\n"
      "no equals sign\r\n[Empty]\r\n[Hex]\r\nH=$FFFFFFFF\r\nX=0x10\r\n";
  TempDir dir;
  const std::string path = dir.File("settings.ini");
  ForEachDamagedFile({good}, 600, 5321, [&](const std::string& bytes, int round) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::map<std::string, std::string> before;
    {
      TIniFile ini(path, true);
      before = Values(ini);
      ini.WriteString("Main", "Written", "x");
    }
    EXPECT_EQ(Bytes(path), bytes);
    if (round % 2 != 0) return;
    {
      TIniFile ini(path);
      ini.WriteString("Fuzz", "New key", "new value");
    }
    TIniFile again(path, true);
    std::map<std::string, std::string> after = Values(again);
    // The new key may only add itself (a damaged file may already hold a section of that name).
    after.erase("[Fuzz]New key");
    before.erase("[Fuzz]New key");
    EXPECT_EQ(after, before);
    EXPECT_EQ(again.ReadString("Fuzz", "New key", ""), "new value");
  });
}

}  // namespace
