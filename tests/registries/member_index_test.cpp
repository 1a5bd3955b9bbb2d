// Name order, binary search and subsets.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "registry_fixture.h"
#include "foundation/file_copy.h"
#include "platform/file_calls.h"
#include "support/read_calls.h"

namespace fs = std::filesystem;

TEST(NameOrder, UpperCaseFirstThenGreaterExactText) {
  EXPECT_LT(CompareMemberNames("apple", "Banana"), 0);
  EXPECT_LT(CompareMemberNames("ab", "abc"), 0);
  // Equal upper case: the greater exact text comes first.
  EXPECT_LT(CompareMemberNames("abc", "Abc"), 0);
  EXPECT_LT(CompareMemberNames("Abc", "ABC"), 0);
  // Letters beyond ASCII fold too; '_' (0x5F) lies between the upper and lower case letters.
  EXPECT_EQ(CompareMemberNames("éa", "ÉA") < 0, true);
  EXPECT_LT(CompareMemberNames("Z", "_"), 0);
  EXPECT_GT(CompareMemberNames("_", "a"), 0) << "'a' is compared as 'A' (0x41)";
  EXPECT_GT(CompareMemberNames("_", "A"), 0);
  // 16-bit code units: a character beyond the basic plane (surrogates D800..) sorts before U+FFFD.
  EXPECT_LT(CompareMemberNames("\xF0\x9F\x98\x80", "\xEF\xBF\xBD"), 0);
  // A shared ASCII start, then letters beyond ASCII: the order goes on from where ASCII stopped.
  EXPECT_GT(CompareMemberNames("Question é", "question F"), 0) << "'É' (0xC9) after 'F'";
  EXPECT_LT(CompareMemberNames("Question éa", "QUESTION Éb"), 0);
  EXPECT_GT(CompareMemberNames("Question ÉA", "question éa"), 0);
  EXPECT_LT(CompareMemberNames("Question", "question é"), 0);
  EXPECT_GT(CompareMemberNames("Question é", "Question"), 0);
}

TEST_F(RegistryTest, MembersDifferingInCaseStandInNameOrder) {
  TTextRegistry r;
  r.AddText("ABC");
  r.AddText("abc");
  r.AddText("Abc");
  r.AddText("abd");
  r.AddText("ab");
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"ab", "abc", "Abc", "ABC", "abd"}));
  std::int32_t index = 0;
  EXPECT_TRUE(r.FindMember("Abc", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(r.FindMember("zzz", index));
  EXPECT_EQ(index, 6);
  EXPECT_FALSE(r.FindMember("aBc", index));
  EXPECT_EQ(index, 3) << "aBc lies between abc and Abc";
}

TEST_F(RegistryTest, SearchingAnEmptySubsetGivesIndexOne) {
  TTextRegistry r;
  std::int32_t index = 0;
  EXPECT_FALSE(r.FindMember("x", index));
  EXPECT_EQ(index, 1);
}

TEST_F(RegistryTest, IndexOnDiskMatchesNameOrderAfterManyAdds) {
  std::vector<std::string> names;
  std::mt19937 gen(7);
  const std::vector<std::string> pieces = {"a", "B", "ä", "Ö", "z", "_", "1", " ", "é", "É"};
  for (int i = 0; i < 300; ++i) {
    std::string n;
    for (int k = 0; k < 1 + static_cast<int>(gen() % 5); ++k) n += pieces[gen() % pieces.size()];
    names.push_back(TRegistry::NormalizeText(n));
  }
  {
    TTextRegistry r;
    for (const auto& n : names) r.AddText(n);
  }
  TTextRegistry r;  // reopened from the files
  const auto order = NamesInOrder(r);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [](const std::string& a, const std::string& b) { return CompareMemberNames(a, b) < 0; }));
  for (const auto& n : names) {
    if (n.empty()) continue;
    std::int32_t position = 0;
    ASSERT_TRUE(r.FindMemberPosition(n, position)) << n;
    EXPECT_EQ(Text(r, position), n);
  }
}

// Searches decide most comparisons by the first bytes of the names they have met; where those cannot
// tell (a long shared start, letters beyond ASCII, a key ending inside them) the whole text decides.
TEST_F(RegistryTest, SearchesAgreeWithTheNameOrderWhereTheFirstBytesCannotTell) {
  const std::vector<std::string> names = {
      "short", "Short", "SHORT", "shorter", "exactly fifteen", "Exactly fifteen", "exactly fifteen!",
      "exactly fiftee", "a long name that shares its start", "a long name that shares its end",
      "A LONG NAME THAT SHARES ITS START", "a long name that", "a long name that shares", "a long name th",
      "a long name thaT", "abcdefghijklmné", "abcdefghijklmnÉ", "abcdefghijklmnop", "abcdefghijklmno",
      "abcdéfghijklmnopq", "abcdÉfghijklmnopq", "abcd_fghijklmnopq", "abcdZfghijklmnopq", "zz", "_"};
  TTextRegistry r;
  for (const auto& n : names) r.AddText(n);
  const auto order = NamesInOrder(r);
  ASSERT_EQ(order.size(), names.size());
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [](const std::string& a, const std::string& b) { return CompareMemberNames(a, b) < 0; }));
  // Every name is found where it stands; a key that is no member gets the index it would be added at.
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::int32_t index = 0;
    EXPECT_TRUE(r.FindMember(order[i], index)) << order[i];
    EXPECT_EQ(index, std::int32_t(i) + 1) << order[i];
  }
  for (const std::string key : {"a long name that shares its sta", "a long name that shares its zzz", "A LONG",
                                "abcdefghijklmnó", "abcdefghijklmnoq", "Exactly fifteen!", "exactly fiftee!", "s"}) {
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const std::string& n) { return CompareMemberNames(key, n) < 0; });
    std::int32_t index = 0;
    EXPECT_FALSE(r.FindMember(key, index)) << key;
    EXPECT_EQ(index, std::int32_t(at - order.begin()) + 1) << key;
  }
}

// A registry larger than the text cache: once a search has met a name, later searches compare with it
// without reading its text again, even where its file is not held in memory.
TEST_F(RegistryTest, NamesMetOnceAreComparedWithoutReadingTheirTextsAgain) {
  constexpr int kMembers = 70000;
  const auto name = [](int i) {
    std::string n = std::to_string(i);
    return "Name " + std::string(6 - n.size(), '0') + n;
  };
  {
    TTextRegistry r;
    bool opened = false;
    r.OpenFiles(opened);
    for (int i = 1; i <= kMembers; ++i) ASSERT_EQ(r.AddText(name(i)), i);
    r.CloseFiles(opened);
  }
  const std::size_t savedLimit = TRegistryFile::ImageLimit;
  TRegistryFile::ImageLimit = TRegistryFile::kImageBlock;
  {
    TTextRegistry r;
    bool opened = false;
    r.OpenFiles(opened);
    // Names 65,536 positions apart, searched in turn.
    const auto search = [&] {
      for (int i = 1; i + 65536 <= kMembers; i += 101)
        for (const int k : {i, i + 65536}) {
          std::int32_t position = 0;
          EXPECT_TRUE(r.FindMemberPosition(name(k), position));
          EXPECT_EQ(position, k);
        }
    };
    search();
    // Users added to the names searched leave their texts as they were: what the searches met stays known.
    for (int i = 1; i + 65536 <= kMembers; i += 101)
      for (std::int32_t k : {i, i + 65536}) r.AddUser(k, 2);
    // What asking for the count costs by itself (reading /proc/self/io).
    const long asking = [] {
      const long before = ReadCalls();
      return ReadCalls() - before;
    }();
    const long reads = ReadCalls();
    search();
    EXPECT_EQ(ReadCalls() - reads - asking, 0);
    r.CloseFiles(opened);
  }
  TRegistryFile::ImageLimit = savedLimit;
}

// A renamed text (written anew at the end of the file, the old bytes blanked after) is searched by its
// new name at once, also where its old name had been met by a search.
TEST_F(RegistryTest, ARenamedTextIsSearchedByItsNewName) {
  TTextRegistry r;
  for (const std::string n : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"}) r.AddText(n);
  std::int32_t position = 0;
  ASSERT_TRUE(r.FindMemberPosition("delta", position));
  const TRegistryMember before = Record(r, position);
  r.RenameMember(position, "delts", false);
  EXPECT_GT(Record(r, position).TextOffset, before.TextOffset);
  EXPECT_EQ(Record(r, position).TextLength, before.TextLength);
  std::int32_t index = 0, found = 0;
  EXPECT_FALSE(r.FindMember("delta", index));
  EXPECT_TRUE(r.FindMemberPosition("delts", found));
  EXPECT_EQ(found, position);
  r.AddUser(found, 2);
  EXPECT_TRUE(r.FindMemberPosition("delts", found));
  EXPECT_EQ(found, position);
}

// A search made again may be answered from the outcome of the first; every change of the names, the
// name index or the subset searched must make it search anew, found or not found before.
TEST_F(RegistryTest, SearchesMadeAgainFollowEveryChangeOfTheNames) {
  struct TCase {
    const char* what;
    std::function<void(TTextRegistry&)> before;  // ahead of the first searches
    std::function<void(TTextRegistry&)> change;  // between the first searches and the second
  };
  const auto at = [](TTextRegistry& r, const std::string& name) {
    std::int32_t p = 0;
    EXPECT_TRUE(r.FindMemberPosition(name, p)) << name;
    return p;
  };
  const std::vector<TCase> cases = {
      {"renamed in place", nullptr, [&](TTextRegistry& r) { r.RenameMember(at(r, "delta"), "delts", false); }},
      {"renamed to the end", nullptr, [&](TTextRegistry& r) { r.RenameMember(at(r, "delta"), "zz", false); }},
      {"deleted", nullptr, [&](TTextRegistry& r) { r.DeleteMember(at(r, "delta"), false); }},
      {"merged into another", nullptr, [&](TTextRegistry& r) { r.Redirect(at(r, "delta"), at(r, "golf")); }},
      {"added before it", nullptr, [](TTextRegistry& r) { r.AddText("cz"); }},
      {"the name not found added", nullptr, [](TTextRegistry& r) { r.AddText("delts"); }},
      {"taken back to the point before its adding",
       [](TTextRegistry& r) {
         r.BeginBulkAdd();
         r.KeepPoint();
         r.AddText("delts");
       },
       [](TTextRegistry& r) {
         r.RestorePoint();
         r.EndBulkAdd();
       }},
      {"another subset searched", nullptr,
       [&](TTextRegistry& r) {
         for (const char* n : {"bravo", "echo", "golf"}) r.AddToSubset(1, at(r, n));
         r.SetCurrentSubset(1);
       }},
  };
  const std::vector<std::string> keys = {"alpha", "cz", "delta", "delts", "echo", "golf", "zz"};
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTextRegistry r(rkText, nullptr, "case" + std::to_string(++number));
    for (const char* n : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"}) r.AddText(n);
    if (c.before) c.before(r);
    bool opened = false;
    r.OpenFiles(opened);
    const auto search = [&] {
      for (const std::string& key : keys) {
        // What a plain pass over the names in their order gives.
        std::vector<std::string> names;
        for (std::int32_t i = 1; i <= r.SubsetCount(r.CurrentSubset); ++i)
          names.push_back(Text(r, r.SubsetIndex[r.CurrentSubset]->Get(i)));
        const auto place = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& n) { return CompareMemberNames(key, n) <= 0; });
        const bool expected = place != names.end() && *place == key;
        std::int32_t index = 0;
        EXPECT_EQ(r.FindMember(key, index), expected) << key;
        EXPECT_EQ(index, std::int32_t(place - names.begin()) + 1) << key;
      }
    };
    search();
    c.change(r);
    search();
    r.CloseFiles(opened);
  }
}

TEST_F(RegistryTest, SubsetsAreSelectedLoadedAndDeleted) {
  TTextRegistry r;
  for (const char* t : {"a", "b", "c", "d", "e"}) r.AddText(t);
  // Subsets 1..5 hold 1..5 entries, written with the next close.
  for (int k = 1; k <= 5; ++k)
    for (int i = 1; i <= k; ++i) r.AddToSubset(k, i);
  bool opened = false;
  r.OpenFiles(opened);
  r.CloseFiles(opened);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(Bytes(RegFile("text.su" + std::to_string(k))).size(), 4u * k);

  r.SetCurrentSubset(3);
  EXPECT_EQ(r.GetSubsetPosition(3), 3);
  // Selecting the current subset again does not read its file; reloading does.
  WriteText(RegFile("text.su3"), std::string("\x05\0\0\0", 4));
  r.SetCurrentSubset(3);
  EXPECT_EQ(r.SubsetCount(3), 3);
  r.ReloadSubset(3);
  EXPECT_EQ(r.SubsetCount(3), 1);
  EXPECT_EQ(r.GetSubsetPosition(1), 5);

  r.SetCurrentSubset(0);
  r.DeleteSubset(2);
  EXPECT_EQ(Bytes(RegFile("text.su2")).size(), 4u * 1) << "former subset 3";
  EXPECT_EQ(Bytes(RegFile("text.su3")).size(), 4u * 4);
  EXPECT_EQ(Bytes(RegFile("text.su4")).size(), 4u * 5);
  EXPECT_FALSE(fs::exists(RegFile("text.su5")));
  EXPECT_EQ(r.SubsetCount(2), 1);

  // The highest subset is deleted outright.
  r.DeleteSubset(4);
  EXPECT_FALSE(fs::exists(RegFile("text.su4")));
  EXPECT_EQ(r.SubsetCount(4), 0);

  sink.Clear();
  r.DeleteSubset(0);
  EXPECT_EQ(sink.Last(), "Deleting SubsetNo=1 at DeleteSubset");
}

// Once a refused write (a full disk) has stopped the collection's writes, deleting a subset changes no
// subset file and no subset held, and the files copied over the collection's are refused the same way.
TEST_F(RegistryTest, AfterARefusedWriteNoSubsetFileOrCopyChanges) {
  TTextRegistry r;
  for (const char* t : {"a", "b", "c"}) r.AddText(t);
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= k; ++i) r.AddToSubset(k, i);
  bool opened = false;
  r.OpenFiles(opened);
  r.CloseFiles(opened);
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  GuardWrites({link.basePath + "/"});
  const std::string closer = link.basePath + "/registry/closer.dat";
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(closer, "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  std::vector<std::vector<std::uint8_t>> before;
  for (int k = 1; k <= 3; ++k) before.push_back(Bytes(RegFile("text.su" + std::to_string(k))));
  sink.Clear();
  r.SetCurrentSubset(0);
  r.DeleteSubset(1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(Bytes(RegFile("text.su" + std::to_string(k))), before[std::size_t(k - 1)]) << k;
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.SubsetCount(k), k);
  EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());

  const std::string outside = (dir.path() / "picture.png").string();
  WriteText(outside, "picture");
  std::error_code ec;
  EXPECT_FALSE(CopyFileOver(outside, RegFile("text.su1"), ec));
  EXPECT_EQ(ec.value(), ENOSPC);
  EXPECT_EQ(Bytes(RegFile("text.su1")), before[0]);
}

TEST_F(RegistryTest, NextSubsetIsOneAboveTheCurrentUpToFive) {
  TTextRegistry r;
  int k = 0;
  EXPECT_TRUE(r.NextSubsetNumber(k));
  EXPECT_EQ(k, 1);
  r.SetCurrentSubset(5);
  EXPECT_FALSE(r.NextSubsetNumber(k));
  EXPECT_EQ(sink.Last(), "Last registry subset in use");
}

TEST_F(RegistryTest, LearnOnlyAccessSavesSubsetsOneToFiveButNotTheNameIndex) {
  TTextRegistry r;
  r.AddText("a");
  r.AddText("b");
  SetAccessLevel(alLearnOnly);
  r.AddToSubset(3, 2);
  r.SubsetIndex[0]->Delete(1);  // a change that must not reach the disk at this level
  bool opened = false;
  r.OpenFiles(opened);
  r.CloseFiles(opened);
  EXPECT_EQ(Bytes(RegFile("text.su3")), (std::vector<std::uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(Bytes(RegFile("text.ptr")).size(), 8u);
  SetAccessLevel(alFullAccess);
  r.SubsetIndex[0]->Insert(1, 1);
}

TEST_F(RegistryTest, ReindexRebuildsTheNameIndexAndReportsTheDifference) {
  TTextRegistry r;
  for (const char* t : {"delta", "alpha", "charlie", "bravo"}) r.AddText(t);
  r.SubsetIndex[0]->Delete(2);
  sink.Clear();
  r.Reindex();
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Wrong size of registry index\r\nReported: 3\r\nFound: 4");
  EXPECT_EQ(texts[1], "Registry checkup complete");
}
