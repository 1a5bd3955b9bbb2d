// Replace filters: reading a filter file, passing texts through it, filtering registry members; and
// replacing a member's object file.
#include <filesystem>
#include <set>

#include "exchange/replace_filter.h"
#include "registry_fixture.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFilterTest : public RegistryTest {
protected:
  bool Load(const std::string& text) {
    const std::string file = (dir.path() / "filter.flt").string();
    WriteText(file, text);
    return LoadReplaceFilter(file);
  }
  std::string Apply(std::string text, bool cutToEnd = false) {
    std::string comment;
    ApplyReplaceFilter(text, cutToEnd, comment);
    return text;
  }
};

}  // namespace

TEST_F(ReplaceFilterTest, FileSectionsAndEntries) {
  ASSERT_TRUE(Load("[Replace]\r\ncolour color\r\n'grey cat' 'gray cat'\r\nA B\r\nB C\r\n"
                   "[cut] junk\r\n#13 COMMENT\r\n[DELIMITERS]\r\n{{ }}\r\n<< >> comment\r\n"
                   "[OPTIONS]\r\n  full reverse\r\nReverse\r\n[EXCLUDE]\r\nskip this line\r\n"));
  const TReplaceFilter& f = ReplaceFilter();
  ASSERT_EQ(f.ReplaceList.size(), 5u);
  EXPECT_EQ(f.ReplaceList[1].Find, "gray cat");  // REVERSE exchanges the two texts
  EXPECT_EQ(f.ReplaceList[1].Replacement, "grey cat");
  EXPECT_EQ(f.ReplaceList[4].Replacement, "\r");  // "#13", reversed like every entry
  EXPECT_TRUE(f.ReplaceList[4].Comment);
  ASSERT_EQ(f.DelimiterList.size(), 2u);
  EXPECT_TRUE(f.DelimiterList[1].Comment);
  EXPECT_EQ(f.ExcludeList, std::vector<std::string>{"skip this line"});
  EXPECT_TRUE(f.Reverse);  // the first line of options counts as FULL only, the second as REVERSE
  // "A B" then "B C": the second undoes nothing the first did.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Warning! Futile conversion\r\nA->B->C\r\nLines: 3 and 4"});

  // A reversed replacement of 25 characters is found by its first 20.
  sink.Clear();
  ASSERT_TRUE(Load("[OPTIONS]\r\nREVERSE\r\n[REPLACE]\r\nx abcdefghijklmnopqrstuvwxy\r\n"));
  EXPECT_EQ(ReplaceFilter().ReplaceList[0].Find, "abcdefghijklmnopqrst");
  // The next load starts without REVERSE.
  ASSERT_TRUE(Load("[REPLACE]\r\nx y\r\n"));
  EXPECT_FALSE(ReplaceFilter().Reverse);

  std::string many = "[REPLACE]\r\n";
  for (int i = 0; i < 135; ++i) many += "a" + std::to_string(i) + " b\r\n";
  sink.Clear();
  ASSERT_TRUE(Load(many));
  EXPECT_EQ(ReplaceFilter().ReplaceList.size(), 130u);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Too many filter strings\r\n(max=130)"});
  sink.Clear();
  EXPECT_FALSE(LoadReplaceFilter((dir.path() / "none.flt").string()));
  EXPECT_EQ(sink.Last().rfind("Cannot load filter\r\n", 0), 0u);
}

TEST_F(ReplaceFilterTest, CutsReplacementsAndComments) {
  ASSERT_TRUE(Load("[DELIMITERS]\r\n[del] [/del]\r\n(( )) COMMENT\r\n[REPLACE]\r\ncat dog\r\naa a\r\n"
                   "[CUT]\r\nNOTE: COMMENT\r\n"));
  struct Case {
    const char* text;
    bool cutToEnd;
    const char* result;
    const char* comment;
  } cases[] = {
      {"a [DEL]secret[/Del] cat and cat", false, "a  dog and dog", ""},
      {"| keep [del]open to the end", false, "| keep [del]open to the end", ""},  // nothing cut, nothing trimmed
      {"| keep [del]open to the end", true, "keep", ""},
      {"aaaa", false, "aa", ""},  // a replacement holding the text found is not replaced again
      {"see ((one)) and ((two))", false, "see ((one)) and ((two))", "one | two"},
      {"NOTE: cat", false, "dog", "NOTE:"},
      {"nothing here", false, "nothing here", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text, comment;
    const bool changed = ApplyReplaceFilter(text, c.cutToEnd, comment);
    EXPECT_EQ(text, c.result) << c.text;
    EXPECT_EQ(comment, c.comment) << c.text;
    EXPECT_EQ(changed, std::string(c.text) != c.result) << c.text;
  }
  // Texts far beyond 255 characters are filtered to their end.
  const std::string longText = std::string(400, 'x') + " cat";
  EXPECT_EQ(Apply(longText), std::string(400, 'x') + " dog");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ReplaceFilterTest, RegistryMembersAreFilteredAndCommentsTagged) {
  TTextRegistry r;
  const std::int32_t p = r.AddWideItem("The colour of ((sky))", 5);
  const std::int32_t q = r.AddWideItem("unchanged", 5);
  ASSERT_TRUE(Load("[DELIMITERS]\r\n(( )) COMMENT\r\n[REPLACE]\r\ncolour color\r\n"));
  std::int32_t counter = 0;
  ReplaceFilter().KindCode = "T1";
  EXPECT_TRUE(r.FilterRegistryMember(p, 5, counter));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Text(r, p), "The color of ((sky))");
  EXPECT_EQ(link.comments[5], "<T1>sky</T1>");
  EXPECT_EQ(ReplaceFilter().KindCode, "");
  EXPECT_FALSE(r.FilterRegistryMember(q, 5, counter));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Text(r, q), "unchanged");
  // Without an element nothing goes to a comment.
  ReplaceFilter().KindCode = "C";
  const std::int32_t s = r.AddWideItem("((a)) colour", 6);
  EXPECT_TRUE(r.FilterRegistryMember(s, 0, counter));
  EXPECT_EQ(link.comments.count(6), 0u);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(ReplaceFilterTest, OverwritingAMemberFileKeepsOneFileInItsSlot) {
  SilentRegistryChanges = true;
  TImageRegistry images;
  const std::string first = (dir.path() / "outside" / "a.jpg").string(), second = (dir.path() / "outside" / "b.png").string();
  WriteText(first, "jpeg bytes");
  WriteText(second, "png bytes");
  const std::int32_t p = images.ImportObject(first, "picture");
  ASSERT_GT(p, 0);
  const std::int32_t slot = images.GetFilespaceSlot(p);
  const std::string jpg = link.GetSlotPath(slot, "jpg", 0);
  ASSERT_TRUE(fs::exists(jpg));

  // Declined: nothing changes.
  sink.Answer(mrNo);
  images.OverwriteMemberFile(p, second, true);
  EXPECT_TRUE(fs::exists(jpg));
  EXPECT_EQ(images.GetMemberFormat(p), 2);
  ASSERT_FALSE(sink.shown.empty());

  images.OverwriteMemberFile(p, second, false);
  EXPECT_EQ(images.GetFilespaceSlot(p), slot);
  EXPECT_EQ(images.GetMemberFormat(p), 5);
  EXPECT_FALSE(fs::exists(jpg));
  std::string name;
  int status = -1;
  std::int32_t q = p;
  images.GetSlotFile(q, 0, name, false, status);
  EXPECT_EQ(status, sfFound);
  EXPECT_EQ(Bytes(name), Bytes(second));
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(name).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // The member's own file chosen again, and a file that cannot be copied: the file stays.
  images.OverwriteMemberFile(p, name, false);
  EXPECT_EQ(Bytes(name), Bytes(second));
  sink.Clear();
  images.OverwriteMemberFile(p, (dir.path() / "outside" / "missing.png").string(), false);
  EXPECT_EQ(Bytes(name), Bytes(second));
  EXPECT_FALSE(sink.shown.empty());
}

TEST_F(ReplaceFilterTest, FilesLyingInASlotAreTakenOverWithTheirSlot) {
  SilentRegistryChanges = true;
  link.highestSlot = 10;
  TImageRegistry images;
  // The file of slot 15 already lies in the filespace: the slot is claimed, 11..14 become free.
  const std::string inSlot = link.GetSlotPath(15, "png", 1);
  WriteText(inSlot, "png bytes");
  const std::int32_t p = images.ImportStorageFile(inSlot);
  ASSERT_GT(p, 0);
  EXPECT_EQ(images.GetFilespaceSlot(p), 15);
  EXPECT_EQ(images.GetMemberFormat(p), 5);
  EXPECT_EQ(link.highestSlot, 15);
  EXPECT_EQ(link.freeSlots, (std::set<std::int32_t>{11, 12, 13, 14}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // Another file of slot 15 (from elsewhere): the slot is taken, so it comes in as a new object.
  const std::string other = (dir.path() / "outside" / "15.png").string();
  WriteText(other, "other bytes");
  const std::int32_t q = images.ImportStorageFile(other);
  ASSERT_GT(q, 0);
  EXPECT_EQ(images.GetFilespaceSlot(q), 11);
  EXPECT_EQ(sink.Last(), "Slot already allocated\r\nImporting file: " + other);
  EXPECT_EQ(Bytes(inSlot), std::vector<std::uint8_t>({'p', 'n', 'g', ' ', 'b', 'y', 't', 'e', 's'}));

  // A file of a free slot that lies outside the filespace is copied into that slot.
  const std::string outside13 = (dir.path() / "outside" / "13.jpg").string();
  WriteText(outside13, "jpeg bytes");
  const std::int32_t r = images.ImportStorageFile(outside13);
  ASSERT_GT(r, 0);
  EXPECT_EQ(images.GetFilespaceSlot(r), 13);
  EXPECT_EQ(Bytes(link.GetSlotPath(13, "jpg", 0)), Bytes(outside13));

  // No number: a new object, and the log says so.
  sink.Clear();
  const std::string named = (dir.path() / "outside" / "photo.png").string();
  WriteText(named, "photo");
  EXPECT_GT(images.ImportStorageFile(named), 0);
  EXPECT_EQ(sink.Last(), "File absent from integrated storage:\r\n" + named);
}
