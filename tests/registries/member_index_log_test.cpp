// The name index's change log: a large index saves its changes beside the file instead of rewriting
// it, and every way a crash can leave the two reads back to the index as far as it was saved.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "collection/database.h"
#include "registry_fixture.h"
#include "support/read_calls.h"

namespace fs = std::filesystem;

namespace {

// Logs from eight positions up, so that small tests exercise the log.
class MemberIndexLogTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    saved = TMemberIndex::LogThreshold;
    TMemberIndex::LogThreshold = 8;
    path = (dir.path() / "names.ptr").string();
  }
  void TearDown() override {
    TMemberIndex::LogThreshold = saved;
    RegistryTest::TearDown();
  }
  static std::vector<std::int32_t> Loaded(const std::string& file) {
    TMemberIndex index;
    index.LoadFromFile(file);
    return index.ToVector();
  }
  // An index of 1..count saved whole.
  void SaveBase(TMemberIndex& index, int count) {
    std::vector<std::int32_t> all;
    for (int i = 1; i <= count; ++i) all.push_back(i);
    index.Assign(all);
    index.SaveChanges(path);
  }
  std::int32_t saved = 0;
  std::string path;
};

}  // namespace

TEST_F(MemberIndexLogTest, ChangesGoToTheLogAndReadBack) {
  TMemberIndex index;
  SaveBase(index, 100);
  const auto base = Bytes(path);
  EXPECT_FALSE(fs::exists(path + ".~log"));
  index.Insert(5, 500);
  index.Delete(10);
  index.Set(1, 77);
  index.Insert(index.Count() + 1, 900);
  index.SaveChanges(path);
  EXPECT_EQ(Bytes(path), base) << "the file is not rewritten";
  EXPECT_EQ(fs::file_size(path + ".~log"), 16u + 4 * 16u);
  EXPECT_EQ(index.LogEntries(), 4);
  EXPECT_EQ(Loaded(path), index.ToVector());
  // Later saves append; a save without changes writes nothing.
  index.Delete(1);
  index.SaveChanges(path);
  index.SaveChanges(path);
  EXPECT_EQ(fs::file_size(path + ".~log"), 16u + 5 * 16u);
  EXPECT_EQ(Loaded(path), index.ToVector());
}

TEST_F(MemberIndexLogTest, ATornOrDamagedTailEndsTheLogAndLaterSavesReplaceIt) {
  TMemberIndex index;
  SaveBase(index, 50);
  index.Insert(3, 300);
  index.Insert(4, 400);
  index.SaveChanges(path);
  const auto afterOne = [&] {
    TMemberIndex copy;
    copy.LoadFromFile(path);
    return copy.ToVector();
  }();
  index.Insert(5, 500);
  index.SaveChanges(path);
  const std::vector<std::int32_t> whole = index.ToVector();

  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::int32_t> expected;
  };
  const auto logFile = path + ".~log";
  const auto pristine = Bytes(logFile);
  const auto restore = [&] {
    std::ofstream out(logFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pristine.data()), std::streamsize(pristine.size()));
  };
  std::vector<std::int32_t> twoEntries = afterOne;
  const std::vector<Case> cases = {
      {"last entry cut short", [&] { fs::resize_file(logFile, pristine.size() - 5); }, afterOne},
      {"last entry's check damaged",
       [&] {
         std::fstream f(logFile, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(pristine.size() - 1));
         f.put(char(pristine.back() ^ 0x5A));
       },
       afterOne},
      {"zeros appended (a torn page)",
       [&] {
         std::ofstream out(logFile, std::ios::binary | std::ios::app);
         out << std::string(32, '\0');
       },
       whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore();
    c.damage();
    TMemberIndex reopened;
    reopened.LoadFromFile(path);
    EXPECT_EQ(reopened.ToVector(), c.expected);
    // Saving on from what was found: the damaged tail never comes back.
    reopened.Insert(1, 1000);
    reopened.SaveChanges(path);
    EXPECT_EQ(Loaded(path), reopened.ToVector());
  }
}

TEST_F(MemberIndexLogTest, ALogOfAnEarlierFileIsIgnored) {
  TMemberIndex index;
  SaveBase(index, 20);
  index.Insert(1, 99);
  index.SaveChanges(path);
  const auto log = Bytes(path + ".~log");
  // The file written whole removes its log; a log left beside the new file (a crash between the
  // rename and the removal) does not match it.
  index.SaveToFile(path);
  EXPECT_FALSE(fs::exists(path + ".~log"));
  {
    std::ofstream out(path + ".~log", std::ios::binary);
    out.write(reinterpret_cast<const char*>(log.data()), std::streamsize(log.size()));
  }
  EXPECT_EQ(Loaded(path), index.ToVector());
  // Another program writing the file directly has the same effect.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write("\x02\0\0\0\x01\0\0\0", 8);
  EXPECT_EQ(Loaded(path), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(MemberIndexLogTest, ClearingOrALongLogWritesTheFileWhole) {
  TMemberIndex index;
  SaveBase(index, 8);
  for (int i = 0; i < 10; ++i) index.Insert(1, 100 + i);
  index.SaveChanges(path);
  EXPECT_FALSE(fs::exists(path + ".~log")) << "more changes than the log may hold";
  EXPECT_EQ(Loaded(path), index.ToVector());
  index.Insert(2, 5);
  index.SaveChanges(path);
  EXPECT_TRUE(fs::exists(path + ".~log"));
  index.Clear();
  index.Insert(1, 3);
  index.SaveChanges(path);
  EXPECT_FALSE(fs::exists(path + ".~log"));
  EXPECT_EQ(Loaded(path), (std::vector<std::int32_t>{3}));
}

TEST_F(MemberIndexLogTest, RegistryStoppedWithoutClosingFindsEveryAddedText) {
  std::vector<std::string> names;
  std::mt19937 gen(11);
  for (int i = 0; i < 60; ++i) names.push_back("name " + std::to_string(gen() % 100000) + " " + std::to_string(i));
  std::vector<std::uint8_t> ptr, log;
  {
    TTextRegistry r;
    for (const auto& n : names) r.AddText(n);
    ptr = Bytes(RegFile("text.ptr"));
    log = Bytes(RegFile("text.ptr.~log"));
    EXPECT_FALSE(log.empty()) << "the adds went to the log";
  }
  // Closing folded the log into the file.
  EXPECT_FALSE(fs::exists(RegFile("text.ptr.~log")));
  const auto folded = Bytes(RegFile("text.ptr"));
  // The files as a killed process leaves them: the index and its log as last saved.
  std::ofstream(RegFile("text.ptr"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(ptr.data()), std::streamsize(ptr.size()));
  std::ofstream(RegFile("text.ptr.~log"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(log.data()), std::streamsize(log.size()));
  {
    TTextRegistry r;
    EXPECT_EQ(r.SubsetCount(0), 60);
    for (const auto& n : names) {
      std::int32_t index = 0;
      EXPECT_TRUE(r.FindMember(n, index)) << n;
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return CompareMemberNames(a, b) < 0;
    });
    EXPECT_EQ(NamesInOrder(r), sorted);
  }
  EXPECT_EQ(Bytes(RegFile("text.ptr")), folded);
}

// In a batch every add that ends its outermost opening leaves the index on disk holding the member, as
// outside a batch; an add inside another opening leaves it to the outer one's end.
TEST_F(MemberIndexLogTest, EachOutermostCloseSavesTheNameIndexInABatchToo) {
  TTextRegistry r;
  BatchOperationActive = true;
  for (int i = 1; i <= 20; ++i) {
    ASSERT_NE(r.AddText("batch name " + std::to_string(i)), 0);
    EXPECT_EQ(Loaded(RegFile("text.ptr")).size(), std::size_t(i)) << i;
  }
  bool opened = false;
  r.OpenFiles(opened);
  ASSERT_TRUE(opened);
  ASSERT_NE(r.AddText("inner name"), 0);
  EXPECT_EQ(Loaded(RegFile("text.ptr")).size(), 20u);
  r.CloseFiles(opened);
  BatchOperationActive = false;
  EXPECT_EQ(Loaded(RegFile("text.ptr")).size(), 21u);
}

TEST_F(MemberIndexLogTest, ALargeIndexIsReadWhenFirstAskedForFromTheFileAsLoaded) {
  std::vector<std::int32_t> all(20000);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::int32_t(i + 1);
  {
    TMemberIndex index;
    index.Assign(all);
    index.SaveToFile(path);
  }
  // What asking for the count costs by itself (reading /proc/self/io).
  const long asking = [] {
    const long before = ReadCalls();
    return ReadCalls() - before;
  }();
  TMemberIndex index;
  long reads = ReadCalls();
  index.LoadFromFile(path);
  EXPECT_EQ(ReadCalls() - reads - asking, 0) << "an opening does not read the positions";
  EXPECT_EQ(index.Count(), 20000);
  EXPECT_EQ(index.LogEntries(), 0);
  // Another file put in its place meanwhile (subsets move down when one is deleted) is not the one loaded.
  {
    TMemberIndex other;
    other.Assign({7, 8});
    other.SaveToFile(path + ".new");
  }
  fs::rename(path + ".new", path);
  reads = ReadCalls();
  EXPECT_EQ(index.Get(20000), 20000);
  EXPECT_EQ(ReadCalls() - reads - asking, 1) << "one read for the whole file";
  EXPECT_EQ(index.ToVector(), all);
  index.SaveToFile(path);
  EXPECT_EQ(Loaded(path), all);
  // Changes to an index not read yet are logged as after a full reading.
  TMemberIndex again;
  again.LoadFromFile(path);
  again.Insert(3, 99);
  again.Delete(1);
  again.SaveChanges(path);
  EXPECT_EQ(again.LogEntries(), 2);
  all.insert(all.begin() + 2, 99);
  all.erase(all.begin());
  EXPECT_EQ(Loaded(path), all);
}
