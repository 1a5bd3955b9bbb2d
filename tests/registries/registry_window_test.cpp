// The registry window's rules without a display: paging numbers, the name history, the search rule,
// export names, replace checks, the sort cache files, the size report and the unused-member loop.
#include "registries/registry_window.h"

#include <cmath>
#include <map>

#include "foundation/subset_files.h"
#include "registries/registry_fixture.h"

namespace {
// Reads a whole file as 32-bit signed integers stored low byte first, whatever the byte order of
// the machine. The top byte is widened to unsigned before its shift, so a value with the high bit
// set doesn't overflow an int. A file that can't be opened gives an empty vector.
std::vector<std::int32_t> Records(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int32_t> out;
  std::uint8_t b[4];
  // A read of fewer than four bytes fails, so a partial record at the end is dropped.
  while (in.read(reinterpret_cast<char*>(b), 4))
    out.push_back(std::int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
  return out;
}
}  // namespace

TEST(RegistryWindowRules, ScrollRangeDoublesAbove30000) {
  struct Case {
    // The scale doubles until the size divided by it is at most 30000: 1000000 / 32 = 31250 is
    // still too large, 1000000 / 64 = 15625 fits. The division rounds down (30001 / 2 gives
    // 15000), and an empty list still has a maximum of 1.
    std::int32_t size, scale, maximum;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {30000, 1, 30000}, {30001, 2, 15000}, {40000, 2, 20000},
               {1000000, 64, 15625}};
  for (const Case& c : cases) {
    const TRegistryScrollRange r = RegistryScrollRange(c.size);
    EXPECT_EQ(r.ScrollScale, c.scale) << c.size;
    EXPECT_EQ(r.Maximum, c.maximum) << c.size;
  }
}

TEST(RegistryWindowRules, ListKeysMoveByPages) {
  // A page step is one row less than the rows shown, so one row stays in view: with 20 rows,
  // PageDown takes top 1 to 20 and index 3 to 22.
  struct Case {
    TListKey key;
    std::int32_t top, current, rows, size, wantTop, wantIndex;
  } cases[] = {
      {TListKey::End, 1, 1, 20, 100, 83, 100},  // two rows stay empty at the bottom
      {TListKey::Home, 50, 55, 20, 100, 1, 1},
      {TListKey::PageDown, 1, 3, 20, 100, 20, 22},
      {TListKey::PageUp, 40, 45, 20, 100, 21, 26},
  };
  for (const Case& c : cases) {
    std::int32_t top = 0, index = 0;
    ListKeyTarget(c.key, c.top, c.current, c.rows, c.size, top, index);
    // The top is compared after clamping, so wantTop is the clamped value, within 1 to the list
    // size.
    EXPECT_EQ(ClampPageTop(top, c.size), c.wantTop);
    EXPECT_EQ(index, c.wantIndex);
  }
  EXPECT_EQ(ClampPageTop(-5, 100), 1);
  EXPECT_EQ(ClampPageTop(500, 100), 100);
}

TEST(RegistryWindowRules, NameHistoryKeepsThirtyNewestWithoutRepeats) {
  std::vector<std::string> history;
  AddToNameHistory(history, "one");
  AddToNameHistory(history, "two\r\nlines");
  // A repeated name stays where it was: new names go to the front, so "one" is still second after
  // this call. The empty name is not stored.
  AddToNameHistory(history, "one");
  AddToNameHistory(history, "");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1], "one");
  // Forty new names push out the two older entries and n0 to n9 from the back, which leaves n39 to
  // n10.
  for (int i = 0; i < 40; ++i) AddToNameHistory(history, "n" + std::to_string(i));
  EXPECT_EQ(history.size(), 30u);
  EXPECT_EQ(history.front(), "n39");
  EXPECT_EQ(history.back(), "n10");
}

TEST(RegistryWindowRules, SearchDivisorChoosesTheScan) {
  // Up to length 10 the expected values fit 1 + length^2.5, such as 1 + 55.9 for length 5; length
  // 11 gives a flat 400.
  EXPECT_DOUBLE_EQ(RegistrySearchDivisor(0), 1);
  EXPECT_DOUBLE_EQ(RegistrySearchDivisor(1), 2);
  EXPECT_NEAR(RegistrySearchDivisor(5), 56.9, 0.05);
  EXPECT_NEAR(RegistrySearchDivisor(10), 317.2, 0.05);
  EXPECT_DOUBLE_EQ(RegistrySearchDivisor(11), 400);
  // The wide search is chosen when subset times divisor reaches the registry size: 5000 x 2 =
  // 10000 does, 4999 x 2 = 9998 doesn't; 176 x 56.9 is about 10014, and 24 x 400 is 9600.
  struct Case {
    std::int32_t subset, registry;
    std::size_t length;
    bool wide;
  } cases[] = {{5000, 10000, 1, true}, {4999, 10000, 1, false}, {100, 10000, 5, false},
               {176, 10000, 5, true}, {25, 10000, 11, true}, {24, 10000, 11, false}};
  for (const Case& c : cases)
    EXPECT_EQ(UseRegistryWideSearch(c.subset, c.registry, c.length), c.wide) << c.subset << " " << c.length;
}

TEST(RegistryWindowRules, ExportNamesAndReplaceChecks) {
  EXPECT_EQ(ExportProposedName("a.b:c", "/x/00001.jpg"), "a_b_c.jpg");
  // CR and LF are replaced one by one, hence two underscores; the extension comes from the file
  // path.
  EXPECT_EQ(ExportProposedName("two\r\nlines", "/x/1.mp3"), "two__lines.mp3");
  EXPECT_TRUE(IsRecursiveReplacement("a", "ab"));
  // The check ignores case: "A" is found inside "xay", so replacing could feed itself.
  EXPECT_TRUE(IsRecursiveReplacement("A", "xay"));
  EXPECT_FALSE(IsRecursiveReplacement("ab", "a"));
  EXPECT_FALSE(IsRecursiveReplacement("", "a"));
  EXPECT_EQ(ReplacementReport(1, "x"), "1 substitution done");
  EXPECT_EQ(ReplacementReport(2, "x"), "2 substitutions done");
  EXPECT_EQ(ReplacementReport(0, "x"), "Text not found\r\n\"x\"");
}

TEST(RegistryWindowRules, PriorityKeyAndCascade) {
  // Integer division gives 4294967, and 500 such units still fit below the 32-bit maximum that 501
  // is expected to return.
  const std::int32_t unit = 2147483647 / 500;
  EXPECT_EQ(RegistryPriorityKey(501, 0, 0), 2147483647);
  // No users: base -unit; a tiny file with young users gets almost a whole unit.
  EXPECT_EQ(RegistryPriorityKey(1, 0, 1), std::int32_t(std::nearbyint((1 - 1.0 / 400000 * 0.0001) * unit)));
  // The first argument outweighs the other two; when the first two are equal, the smaller third
  // one gives the higher key.
  EXPECT_GT(RegistryPriorityKey(3, 500000, 1000), RegistryPriorityKey(2, 0, 1));
  EXPECT_GT(RegistryPriorityKey(2, 500000, 1000), RegistryPriorityKey(2, 500000, 300000));
  std::int32_t left = 0, top = 0;
  RegistryCascadePlace(100, 50, 2, left, top);
  EXPECT_EQ(left, 160);
  EXPECT_EQ(top, 170);
}

TEST(RegistryWindowRules, CodesAndObjectFileTexts) {
  EXPECT_EQ(MemberCodesText("a b\x01", "a b\x01"),
            "Name: \"a b\x01\"\r\nUTF-8 Name: \"a b\x01\"\r\n\r\nUTF-8 Codes:\r\na=97 Space=32 b=98 Special=1");
  // A non-ASCII name: the name decoded, then its stored bytes each as an 8-bit character.
  EXPECT_EQ(MemberCodesText("caf\xC3\xA9", "caf\xC3\xA9"),
            "Name: \"caf\xC3\xA9\"\r\nUTF-8 Name: \"caf\xC3\x83\xC2\xA9\"\r\n\r\nUTF-8 Codes:\r\n"
            "c=99 a=97 f=102 \xC3\x83=195 \xC2\xA9=169");
  EXPECT_EQ(DescribeObjectFile(sfFound, "/p", 12), "Object file: \r\n/p\r\nSize: 12 bytes");
  EXPECT_EQ(DescribeObjectFile(sfMissing, "/p", 0), "File not found: \r\n/p");
  EXPECT_EQ(DescribeObjectFile(sfNoSlot, "", 0), "Object not associated");
}

TEST(RegistryWindowRules, SizeReportBlocksAndTotals) {
  std::vector<std::int64_t> s(92, 0);
  s[0] = 2;      // two members of format 0
  s[11] = 10;    // their texts
  s[10] = 10;
  s[21] = 1;     // one primary file
  s[55] = 500;
  s[54] = 500;
  const std::string r = RegistrySizeReport(rkImage, s, true);
  EXPECT_EQ(r.find("INCOMPLETE"), std::string::npos);
  EXPECT_NE(r.find("Member count=2"), std::string::npos);
  EXPECT_NE(r.find("Primary file count: 1"), std::string::npos);
  // Exactly one primary file: no size line for it.
  EXPECT_EQ(r.find("Primary file size:"), std::string::npos);
  std::size_t blocks = 0;
  for (std::size_t at = r.find("FORMAT "); at != std::string::npos; at = r.find("FORMAT ", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 1u);
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(RegistrySizeReport(rkImage, s, false).rfind("INCOMPLETE STATISTICS\r\n\r\n", 0), 0u);
}

// Gives these tests their own suite name on the shared fixture.
class RegistryWindowFiles : public RegistryTest {};

TEST_F(RegistryWindowFiles, SortWritesTheCacheInKeyOrder) {
  TCommentRegistry r;
  const std::int32_t a = r.AddText("alpha"), b = r.AddText("beta"), c = r.AddText("gamma");
  r.AddText("delta");
  r.DeleteMember(r.AddText("gone"), false);
  // "delta" has no entry, so the lookup in the callback yields 0 and places it after the key 1.
  // Keys run from high to low, and the deleted "gone" is not counted among the four.
  std::map<std::int32_t, std::int32_t> keys{{a, 5}, {b, 9}, {c, 1}};
  const std::int32_t written = WriteRegistrySort(r, stUseFrequency, [&](std::int32_t p) { return keys[p]; }, nullptr);
  EXPECT_EQ(written, 4);
  const auto order = Records(r.BasePath() + ".SRT");
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], b);
  EXPECT_EQ(order[1], a);
  EXPECT_EQ(order[2], c);
  EXPECT_FALSE(std::filesystem::exists(r.BasePath() + ".TMP"));
}

TEST_F(RegistryWindowFiles, DeleteUnusedAllAndCancel) {
  struct Case {
    // Answers are used in order, one per question: No keeps the first unused member, Yes deletes
    // the second, Cancel stops at the third, so one is deleted.
    std::vector<int> answers;
    std::int32_t deleted;
  } cases[] = {{{mrAll}, 3}, {{mrCancel}, 0}, {{mrNo, mrYes, mrCancel}, 1}};
  for (const Case& c : cases) {
    // Without a fresh folder, members left by the previous case would be counted again.
    std::filesystem::remove_all(link.basePath + "/registry");
    TCommentRegistry r;
    std::int32_t used = r.AddText("used");
    // A user keeps this member out of the unused ones, even when the answer is All.
    r.AddUser(used, 7);
    for (const char* name : {"u1", "u2", "u3"}) r.AddText(name);
    for (int a : c.answers) sink.Answer(a);
    std::vector<std::int32_t> gone;
    // The callback does the deleting and records the member, so the returned count can be checked
    // against the calls made.
    EXPECT_EQ(DeleteUnusedMembers(r, [&](std::int32_t p) {
                gone.push_back(p);
                r.DeleteMember(p, false);
              }),
              c.deleted);
    EXPECT_EQ(std::int32_t(gone.size()), c.deleted);
    EXPECT_FALSE(r.IsDeletedMember(used));
    // All asks once and deletes the rest without asking.
    if (c.answers == std::vector<int>{mrAll}) { EXPECT_EQ(sink.Texts(TMsgDlgKind::YesNoCancelAll).size(), 1u); }
    sink.Clear();
    sink.answers.clear();
  }
}
