// Registry files of older layouts converted with their byte maps: fonts, ".ITI" with its ".reg" texts,
// ".inf" into ".mem".
#include <filesystem>

#include "collection/collection_fixture.h"

namespace fs = std::filesystem;

// Builds small registry files byte by byte in an "Old" collection folder, runs one upgrade
// function on them and compares the result with the old bytes, offset by offset. Records grow on
// the way: fonts from 58 to 59 bytes, members from 18 to 26 and then to 30. The member steps form
// a chain, since the second conversion reads the ".inf" file that the first one wrote. Several
// checks also expect the source file to be gone after its conversion.
class RegistryUpgradeTest : public CollectionTest {
protected:
  std::string Registry(const std::string& name) {
    fs::create_directories(dir.File("Old/registry"));
    return dir.File("Old/registry/" + name);
  }
};

TEST_F(RegistryUpgradeTest, FontsGainTheirCharacterSet) {
  fs::create_directories(dir.File("Old/info"));
  std::vector<std::uint8_t> old(2 * 58);
  // Values run from 1 to 116 without a repeat, so a byte copied from a wrong offset cannot match
  // by chance.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i + 1);
  WriteBytes(dir.File("Old/info/fonts.dat"), old);
  // Called only to create the registry folder, where the converted font file is expected; the
  // returned path is not used.
  Registry("x");
  UpgradeFontsFile(dir.File("Old"));
  const auto fonts = FileBytes(dir.File("Old/registry/font.dat"));
  ASSERT_EQ(fonts.size(), 2 * 59u);
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t b = 0; b < 58; ++b) EXPECT_EQ(fonts[r * 59 + b], old[r * 58 + b]);
    EXPECT_EQ(fonts[r * 59 + 58], 1);
  }
  EXPECT_FALSE(fs::exists(dir.File("Old/info/fonts.dat")));
}

TEST_F(RegistryUpgradeTest, ItiRecordsTakeTheirTextLengthAndInfRecordsBecomeMembers) {
  // Texts at positions 1 ("abc", then a zero) and 5 (no zero before the end).
  WriteBytes(Registry("text.reg"), {'a', 'b', 'c', 0, 'x', 'y'});
  auto iti = [](std::int32_t textAt) {
    std::vector<std::uint8_t> r(18);
    for (std::size_t b = 0; b < 18; ++b) r[b] = std::uint8_t(0xA0 + b);
    // The text position is stored low byte first in bytes 6 to 9: position 5 becomes 5, 0, 0, 0.
    for (int i = 0; i < 4; ++i) r[std::size_t(6 + i)] = std::uint8_t(std::uint32_t(textAt) >> (8 * i));
    return r;
  };
  std::vector<std::uint8_t> old = iti(1), second = iti(5);
  old.insert(old.end(), second.begin(), second.end());
  WriteBytes(Registry("text.ITI"), old);
  WriteBytes(Registry("lexicon.iti"), iti(0));
  const std::string stem = dir.File("Old/registry/text"), lexiconStem = dir.File("Old/registry/lexicon");
  UpgradeItiFile(stem);
  UpgradeItiFile(lexiconStem);
  const auto inf = FileBytes(stem + ".inf");
  ASSERT_EQ(inf.size(), 2 * 26u);
  // "abc" ends at a zero and counts 3 plus 6, while "xy" runs to the end of the file and counts
  // just its 2 characters.
  const std::int32_t lengths[2] = {3 + 6, 2};
  for (std::size_t r = 0; r < 2; ++r) {
    const std::uint8_t* n = inf.data() + r * 26;
    const std::uint8_t* o = old.data() + r * 18;
    // Byte 5 is left out because it is not carried over: it holds 0xA5 in the old record and must
    // be 0 in the new one.
    for (std::size_t b : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) EXPECT_EQ(n[b], o[b]) << r << ":" << b;
    EXPECT_EQ(n[5], 0);
    EXPECT_EQ(n[10] | n[11] << 8, lengths[r]);
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(n[14 + b], o[10 + b]);
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(n[18 + b], o[14 + b]);
    for (std::size_t b = 22; b < 26; ++b) EXPECT_EQ(n[b], 0);
  }
  const auto lexicon = FileBytes(lexiconStem + ".inf");
  ASSERT_EQ(lexicon.size(), 26u);
  for (std::size_t b = 14; b < 18; ++b) EXPECT_EQ(lexicon[b], 0);  // the lexicon keeps no field here
  EXPECT_FALSE(fs::exists(stem + ".ITI"));

  UpgradeInfFile(stem);
  const auto mem = FileBytes(stem + ".mem");
  ASSERT_EQ(mem.size(), 2 * 30u);
  for (std::size_t r = 0; r < 2; ++r) {
    const std::uint8_t* n = mem.data() + r * 30;
    const std::uint8_t* o = inf.data() + r * 26;
    for (std::size_t b = 0; b < 5; ++b) EXPECT_EQ(n[b], o[b]);
    for (std::size_t b = 5; b < 10; ++b) EXPECT_EQ(n[b], 0);
    // Everything from old byte 6 on moves up by four, so the text position goes from 6 to 10 and
    // the length from 10 to 14.
    for (std::size_t b = 10; b < 30; ++b) EXPECT_EQ(n[b], o[b - 4]);
  }
  EXPECT_FALSE(fs::exists(stem + ".inf"));
}

// Texts that cannot be read (the ".reg" file is gone) are reported once and counted as empty; the records
// are still converted.
TEST_F(RegistryUpgradeTest, UnreadableTextLengthIsReportedOnce) {
  std::vector<std::uint8_t> old(2 * 18);
  // Both records get a nonzero text position, so two lengths are wanted while a single message is
  // expected.
  old[6] = 1;
  old[18 + 6] = 5;
  WriteBytes(Registry("lost.ITI"), old);
  const std::string stem = dir.File("Old/registry/lost");
  UpgradeItiFile(stem);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot get text length"});
  const auto inf = FileBytes(stem + ".inf");
  ASSERT_EQ(inf.size(), 2 * 26u);
  for (std::size_t r = 0; r < 2; ++r) EXPECT_EQ(inf[r * 26 + 10], 0);
  EXPECT_EQ(inf[26 + 6], 5);
}
