#include "foundation/queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/collection_services.h"
#include "foundation/heap_sort.h"
#include "foundation/huge_array.h"
#include "queue_file_support.h"
#include "support/read_calls.h"
#include "support/scripted_sink.h"
#include "support/stat_calls.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::int32_t> Entries(const TQueue& q) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
  return v;
}

void Fill(TQueue& q, const std::vector<std::int32_t>& values) {
  for (std::int32_t v : values) q.Add(v, true);
}

class QueueFileTest : public ::testing::Test {
protected:
  void TearDown() override { SetAccessLevel(alFullAccess); }
  TempDir dir;
  ScriptedSink sink;
  std::string file = dir.File("queue.dat");
};

// ---- file format ----

TEST_F(QueueFileTest, SavesRawLittleEndianValuesAndLoadsThemBack) {
  const std::vector<std::int32_t> values = {1, -1, 0x12345678, INT32_MIN, INT32_MAX, 0};
  {
    TQueue q(file, false);
    Fill(q, values);
    q.SaveNow();
  }
  EXPECT_EQ(ReadBytes(file), std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x78\x56\x34\x12"
                                         "\x00\x00\x00\x80\xFF\xFF\xFF\x7F\x00\x00\x00\x00",
                                         24));
  TQueue back(file, false);
  EXPECT_EQ(Entries(back), values);
  EXPECT_EQ(back.Items.Capacity(), 6 + 10000);  // a loaded queue starts with room to grow
}

TEST_F(QueueFileTest, PutAndStoreWritesOneValueInPlaceOnlyWhileTheFileHoldsTheQueue) {
  WriteValues(file, {5, 6, 7, 8});
  TQueue q(file, false);
  q.PutAndStore(2, 60);
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{5, 60, 7, 8}));
  EXPECT_FALSE(q.Items.Modified);

  // After another change the file no longer holds the queue: only a full save may write it.
  q.Add(9, false);
  q.PutAndStore(1, 50);
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{5, 60, 7, 8}));
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{50, 60, 7, 8, 9}));

  // Beyond the end the queue grows, which needs a full save too.
  q.PutAndStore(7, 70);
  EXPECT_EQ(ReadValues(file).size(), 5u);
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{50, 60, 7, 8, 9, 0, 70}));

  SetAccessLevel(alReadOnly);
  q.PutAndStore(1, 1);
  EXPECT_EQ(ReadValues(file)[0], 50);
}

TEST_F(QueueFileTest, TrailingPieceShorterThanAValueIsIgnored) {
  WriteBytes(file, Image({7, 8}) + std::string("\x09\x00", 2));  // 10 bytes
  TQueue q(file, false);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{7, 8}));
}

TEST_F(QueueFileTest, ASparseFileHoldsTheEntriesOfItsData) {
  // A subset file that states gigabytes (sparse: nothing on the disk here) costs what it stores, however
  // it is read: its holes are no entries.
  const std::uintmax_t stated = std::uintmax_t(2) << 30;
  const struct {
    const char* how;
    std::function<std::vector<std::int32_t>()> load;
  } ways[] = {
      {"load", [&] { TQueue q; q.LoadFromFile(file); return Entries(q); }},
      {"open", [&] { TQueue q(file, false); return Entries(q); }},
      {"open kept", [&] { TQueue q(file, true); return Entries(q); }},
  };
  for (const auto& way : ways)
    for (const std::vector<std::int32_t>& data : {std::vector<std::int32_t>{}, std::vector<std::int32_t>{5, 6, 7}}) {
      SCOPED_TRACE(std::string(way.how) + " " + std::to_string(data.size()));
      WriteValues(file, data);
      std::filesystem::resize_file(file, stated);
      sink.Clear();
      EXPECT_EQ(way.load(), data);
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    }
}

TEST_F(QueueFileTest, ExistingFileIsFoundCaseInsensitivelyAndRewrittenInPlace) {
  const std::string stored = dir.File("History.SUB");
  WriteValues(stored, {4, 5});
  {
    TQueue q(dir.File("history.sub"), true);
    EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{4, 5}));
    q.Add(6, false);
  }
  EXPECT_EQ(ReadValues(stored), (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_FALSE(Exists(dir.File("history.sub")));
}

TEST_F(QueueFileTest, ReloadTakesAFileThatGrewBeyondTheCapacity) {
  TQueue q(file, false);
  std::vector<std::int32_t> big(25000);
  for (int i = 0; i < 25000; ++i) big[i] = i + 1;
  WriteValues(file, big);
  q.Load();
  EXPECT_EQ(q.Count(), 25000);
  EXPECT_EQ(q.Get(25000), 25000);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(QueueFileTest, AWriteFailureReportsAndKeepsTheChangeForTheNextSave) {
  const std::string missing = dir.File("no/such/folder/q.dat");
  TQueue q(missing, false);
  q.Add(1, true);
  q.SaveNow();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Fatal);
  EXPECT_NE(sink.Last().find("Cannot swap HugeArray memory to disk\r\n" + missing), std::string::npos);
  EXPECT_TRUE(q.Items.Modified);
  std::filesystem::create_directories(dir.File("no/such/folder"));
  q.SaveNow();
  EXPECT_EQ(ReadValues(missing), (std::vector<std::int32_t>{1}));
  q.Clear(false);  // the destructor must not write again
}

// ---- auto-save ----

struct AutoSaveCase {
  const char* name;
  std::function<void(TQueue&)> op;
  bool saves;
};

TEST_F(QueueFileTest, AutoSaveWritesAfterSingleChangesOnly) {
  const std::vector<AutoSaveCase> cases = {
      {"Add", [](TQueue& q) { q.Add(9, false); }, true},
      {"AddFirst", [](TQueue& q) { q.AddFirst(9, true); }, true},
      {"PushFirst", [](TQueue& q) { q.PushFirst(3); }, true},
      {"AddQueue", [](TQueue& q) { TQueue o; o.Add(9, true); q.AddQueue(o, false); }, true},
      {"Remove", [](TQueue& q) { q.Remove(2); }, true},
      {"RemoveQueue", [](TQueue& q) { TQueue o; o.Add(2, true); q.RemoveQueue(o); }, true},
      {"DeleteAt", [](TQueue& q) { q.DeleteAt(1); }, true},
      {"MoveTo", [](TQueue& q) { q.MoveTo(3, 1); }, true},
      {"PopFirst", [](TQueue& q) { q.PopFirst(); }, true},
      {"PopLast", [](TQueue& q) { q.PopLast(); }, false},
      {"Put", [](TQueue& q) { q.Put(2, 9); }, false},
      {"SetCount", [](TQueue& q) { q.SetCount(2); }, false},
      {"Reverse", [](TQueue& q) { q.Reverse(); }, false},
      {"Shuffle", [](TQueue& q) { ScriptedRandom r; r.Choice(2, 3); q.Shuffle(); }, false},
      {"SortQueue", [](TQueue& q) { TQueue k; Fill(k, {1, 2, 3}); q.SortQueue(k); }, false},
      {"RemoveZeros", [](TQueue& q) { q.Put(2, 0); q.RemoveZeros(); }, false},
      {"Clear", [](TQueue& q) { q.Clear(true); }, false},
      {"Remove of an absent value", [](TQueue& q) { q.Remove(42); }, false},
      {"Add of a present value", [](TQueue& q) { q.Add(2, false); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteValues(file, {1, 2, 3});
    TQueue q(file, true);
    c.op(q);
    if (c.saves) EXPECT_EQ(ReadValues(file), Entries(q));
    else EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{1, 2, 3}));
    q.AutoSave = false;  // keep the destructor's last save out of the next case
  }
  // The destructor writes the pending bulk change.
  { TQueue q(file, true); q.Reverse(); }
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{3, 2, 1}));
}

TEST_F(QueueFileTest, EmptyQueueDeletesItsFileAndStaysWithoutOne) {
  WriteValues(file, {5});
  {
    TQueue q(file, true);
    q.Remove(5);
    EXPECT_FALSE(Exists(file));
  }
  EXPECT_FALSE(Exists(file));  // no empty file left by the destructor
  TQueue again(file, true);
  EXPECT_EQ(again.Count(), 0);
}

// A queue read through its handle under its own name is replaced whole later without a look at the name,
// keeping its permissions; one read through a symbolic link leaves the link in place.
TEST_F(QueueFileTest, AQueueReadUnderItsOwnNameIsReplacedWithoutALook) {
  // Longer than a write in place: taking the front moves every value and replaces the file whole.
  std::vector<std::int32_t> values(5000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::int32_t(i + 1);
  WriteValues(file, values);
  ::chmod(file.c_str(), 0640);
  {
    TQueue q(file, true);
    ASSERT_EQ(q.Count(), 5000);
    StatCalls().Arm(file);
    q.Remove(1);
    StatCalls().Disarm();
  }
  EXPECT_EQ(StatCalls().count, 0) << "by path";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  values.erase(values.begin());
  EXPECT_EQ(ReadValues(file), values);

  const std::string link = dir.File("link.dat");
  std::filesystem::create_symlink(file, link);
  {
    TQueue q(link, true);
    for (const std::int32_t v : {2, 3}) q.Remove(v);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  values.erase(values.begin(), values.begin() + 2);
  EXPECT_EQ(ReadValues(file), values);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Texts().back();
}

// A self-saving queue whose file was missing makes it at its first save without a look at it (a day's
// first repetition makes the day's history list so); a file made meanwhile by another writer is opened
// and written as a changed file is.
TEST_F(QueueFileTest, AMissingQueueFileIsMadeAtItsFirstSaveWithoutALook) {
  {
    TQueue q(file, true);
    ASSERT_TRUE(q.FileMissing());
    StatCalls().Arm(file);
    q.Add(5, false);
    q.Add(6, false);
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count, 0) << "by path";
    EXPECT_EQ(StatCalls().handleCount, 0) << "by handle";
    EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{5, 6}));
  }
  std::filesystem::remove(file);
  {
    TQueue q(file, true);
    ASSERT_TRUE(q.FileMissing());
    WriteValues(file, {1, 2, 3});
    q.Add(7, false);
    EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{7}));
    q.Add(8, false);
    EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{7, 8}));
  }
  EXPECT_TRUE(sink.Texts().empty()) << sink.Texts().back();
}

// A path that cannot be read as a queue file is reported when the queue is made, and the queue lives in
// memory without saving over it.
TEST_F(QueueFileTest, AQueueFileThatCannotBeReadIsReportedAndNeverSavedOver) {
  std::filesystem::create_directories(file);
  WriteValues(file + "/inside.dat", {1});
  {
    TQueue q(file, true);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0].rfind("Error creating queue:\r\n" + file, 0), 0u) << sink.Texts()[0];
    EXPECT_FALSE(q.AutoSave);
    q.Add(7, true);
    EXPECT_EQ(Entries(q), std::vector<std::int32_t>{7});
  }
  EXPECT_EQ(sink.Texts().size(), 1u) << sink.Texts().back();
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(QueueFileTest, UnchangedQueueIsNotRewritten) {
  WriteValues(file, {1, 2});
  TQueue q(file, false);
  WriteValues(file, {7});  // changed behind the queue's back
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{7}));
}

TEST_F(QueueFileTest, SaveNeedsAutoSaveButSaveNowDoesNot) {
  TQueue q(file, false);
  q.Add(1, true);
  q.Save();
  EXPECT_FALSE(Exists(file));
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{1}));
}

// ---- access level ----

TEST_F(QueueFileTest, ReadOnlyAccessChangesMemoryOnly) {
  WriteValues(file, {1, 2});
  SetAccessLevel(alReadOnly);
  {
    TQueue q(file, true);
    q.Add(3, false);
    q.Remove(1);
    q.SaveNow();
    EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{2, 3}));
  }
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{1, 2}));

  const std::string missing = dir.File("missing.dat");
  {
    TQueue q(missing, true);
    q.Add(1, false);
    q.Load();  // a missing file is not created either
  }
  EXPECT_FALSE(Exists(missing));

  TQueue exported;
  exported.Add(4, true);
  exported.SaveToFile(missing);  // export-like writes ignore the level
  EXPECT_EQ(ReadValues(missing), (std::vector<std::int32_t>{4}));
}

TEST_F(QueueFileTest, LearnOnlyAccessSavesAndLoadCreatesAMissingFile) {
  SetAccessLevel(alLearnOnly);
  TQueue q(file, true);
  q.Add(1, false);
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{1}));
  const std::string other = dir.File("other.dat");
  q.LoadFromFile(other);
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(ReadBytes(other), "");
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.FileName, file);
  q.AutoSave = false;
}

// ---- SaveToFile ----

TEST_F(QueueFileTest, SaveToFileWritesDeletesOrCreatesAnEmptyFile) {
  const std::string target = dir.File("result.sub");
  TQueue q;
  q.SaveToFile("");
  EXPECT_EQ(sink.Last(), "Empty filename in TQueue.SaveToFile");

  q.SaveToFile(target);  // empty queue, no file: an empty file
  EXPECT_TRUE(Exists(target));
  EXPECT_EQ(ReadBytes(target), "");
  q.Add(3, true);
  q.SaveToFile(target);
  EXPECT_EQ(ReadValues(target), (std::vector<std::int32_t>{3}));
  q.Clear(false);
  q.SaveToFile(target);  // empty queue, file present: deleted
  EXPECT_FALSE(Exists(target));
}

TEST_F(QueueFileTest, ACopyElsewhereDoesNotHideUnsavedChangesFromTheOwnFile) {
  WriteValues(file, {1, 2, 3});
  TQueue q(file, false);
  q.Reverse();
  q.SaveToFile(dir.File("copy.sub"));
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), (std::vector<std::int32_t>{3, 2, 1}));
  EXPECT_EQ(ReadValues(dir.File("copy.sub")), (std::vector<std::int32_t>{3, 2, 1}));
}

// ---- list operations ----

// ---- long queue files ----

// Values 1..n of a long queue file, each its position times 3.
std::vector<std::int32_t> LongQueue(std::int32_t n) {
  std::vector<std::int32_t> v(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = (i + 1) * 3;
  return v;
}

TEST_F(QueueFileTest, ALongQueueFileIsReadOnceInOneCall) {
  const std::vector<std::int32_t> values = LongQueue(200000);
  WriteValues(file, values);
  // Reading the counters costs calls and bytes of their own.
  const long idleCalls = ReadCalls(), idleBytes = IoCalls("rchar:");
  const long calls = ReadCalls(), bytes = IoCalls("rchar:");
  const long ownCalls = calls - idleCalls, ownBytes = bytes - idleBytes;
  TQueue q(file, false);
  EXPECT_EQ(ReadCalls() - calls - ownCalls, 1);
  // The file's bytes once, give or take a digit of the counters' own text.
  EXPECT_NEAR(double(IoCalls("rchar:") - bytes - ownBytes), double(values.size() * 4), 8.0);
  EXPECT_EQ(Entries(q), values);
  // Changed in memory and saved, the file takes exactly the queue's values.
  q.Put(7, -5);
  q.Add(12345678, true);
  EXPECT_EQ(ReadValues(file), values);
  q.SaveNow();
  std::vector<std::int32_t> expected = values;
  expected[6] = -5;
  expected.push_back(12345678);
  EXPECT_EQ(ReadValues(file), expected);
  EXPECT_EQ(Entries(q), expected);
}

// A loaded queue keeps its values whatever then happens to its file, in this process or in another
// program: written in place, cut (which must not kill the process), or copied over.
TEST_F(QueueFileTest, ALoadedQueueKeepsItsValuesWhenItsFileChangesUnderIt) {
  const std::int32_t n = 200000;
  const std::vector<std::int32_t> values = LongQueue(n);
  const std::string other = dir.File("other.dat");
  WriteValues(other, std::vector<std::int32_t>(std::size_t(n), 1));
  const auto cutElsewhere = [&](off_t bytes) { ASSERT_EQ(::truncate(file.c_str(), bytes), 0) << std::strerror(errno); };
  const auto writeElsewhere = [&](off_t at, std::int32_t value) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &value, sizeof value, at), ssize_t(sizeof value));
    ::close(fd);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::int32_t> file;  // the file's values afterwards
  };
  std::vector<std::int32_t> oneChanged = values;
  oneChanged[99999] = 7;
  const std::vector<Case> cases = {
      {"written in place by another queue", [&] { TQueue(file, false).PutAndStore(100000, 7); }, oneChanged},
      {"cut by another queue",
       [&] {
         TQueue cut(file, false);
         cut.SetCount(10);
         cut.SaveNow();
       },
       std::vector<std::int32_t>(values.begin(), values.begin() + 10)},
      {"copied over", [&] { ASSERT_TRUE(CopyFileTo(other, file)); }, std::vector<std::int32_t>(std::size_t(n), 1)},
      {"written in place by another program", [&] { writeElsewhere(99999 * 4, 7); }, oneChanged},
      {"emptied by another program", [&] { cutElsewhere(0); }, {}},
      {"cut inside a page by another program", [&] { cutElsewhere(10 * 4); },
       std::vector<std::int32_t>(values.begin(), values.begin() + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteValues(file, values);
    TQueue q(file, false);
    c.change();
    EXPECT_EQ(ReadValues(file), c.file);
    EXPECT_EQ(Entries(q), values);
  }
}

// Taken from the front, written in place, cleared and filled again: the file and the memory stay the
// queue's, and the memory never shows the queue's own writes at a shifted place.
TEST_F(QueueFileTest, ALongQueueTakenFromTheFrontStaysItself) {
  const std::vector<std::int32_t> values = LongQueue(200000);
  WriteValues(file, values);
  TQueue q(file, false);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(q.PopFirst(), values[std::size_t(i)]);
  q.SaveNow();
  std::vector<std::int32_t> expected(values.begin() + 100, values.end());
  EXPECT_EQ(ReadValues(file), expected);
  EXPECT_EQ(Entries(q), expected);
  q.PutAndStore(1, 42);
  expected[0] = 42;
  EXPECT_EQ(ReadValues(file), expected);
  EXPECT_EQ(Entries(q), expected);
  q.Clear(true);
  EXPECT_EQ(q.Items.GetItem(5), 0);
  q.Add(9, true);
  q.SaveNow();
  EXPECT_EQ(ReadValues(file), std::vector<std::int32_t>{9});
  EXPECT_EQ(Entries(q), std::vector<std::int32_t>{9});
}

TEST(QueueTest, PutBeyondCountExtendsWithTheBlockContents) {
  TQueue q;
  q.Put(5, 42);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{0, 0, 0, 0, 42}));
  q.SetCount(2);  // shrinking keeps the old values in the block
  q.SetCount(5);
  EXPECT_EQ(q.Get(5), 42);
  EXPECT_EQ(q.Get(6), 0);
  EXPECT_EQ(q.Get(0), 0);
  q.SetCount(25001);
  EXPECT_EQ(q.Items.Capacity(), 30000);  // steps of 10000
}

TEST(QueueTest, MoveToInsertsOrAppends) {
  struct Case {
    std::int32_t position;
    std::vector<std::int32_t> expected;
  };
  for (const Case& c : {Case{1, {20, 10, 30}}, Case{2, {10, 20, 30}}, Case{3, {10, 30, 20}},
                        Case{9, {10, 30, 20}}, Case{0, {20, 10, 30}}}) {
    SCOPED_TRACE(c.position);
    TQueue q;
    Fill(q, {10, 20, 30});
    q.MoveTo(20, c.position);
    EXPECT_EQ(Entries(q), c.expected);
  }
  TQueue q;
  Fill(q, {10});
  q.MoveTo(99, 1);  // an absent value is inserted
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{99, 10}));
}

TEST(QueueTest, AddingRemovingAndPopping) {
  TQueue q;
  EXPECT_EQ(q.PopFirst(), 0);
  EXPECT_EQ(q.PopLast(), 0);
  EXPECT_EQ(q.First(), 0);
  Fill(q, {1, 2, 2, 3});
  q.Add(3, false);
  q.Add(4, false);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{1, 2, 2, 3, 4}));
  q.AddFirst(3, false);  // an earlier occurrence moves
  q.AddFirst(1, true);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{1, 3, 1, 2, 2, 4}));
  EXPECT_TRUE(q.Remove(2));
  EXPECT_FALSE(q.Remove(7));
  EXPECT_EQ(q.IndexOf(2), 4);
  EXPECT_TRUE(q.Contains(4));
  EXPECT_EQ(q.PopFirst(), 1);
  EXPECT_EQ(q.PopLast(), 4);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{3, 1, 2}));
  EXPECT_EQ(q.Items.GetItem(4), 0);  // the freed place is cleared
}

TEST(QueueTest, QueueOperationsRemoveFirstOccurrencesAndSkipDuplicates) {
  TQueue q, other;
  Fill(q, {1, 2, 3, 2, 1, 2});
  Fill(other, {2, 1, 2, 9});
  q.RemoveQueue(other);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{3, 1, 2}));

  TQueue a, b;
  Fill(a, {1, 2, 2});
  Fill(b, {2, 3, 3, 4});
  a.AddQueue(b, false);
  EXPECT_EQ(Entries(a), (std::vector<std::int32_t>{1, 2, 2, 3, 4}));
  a.AddQueue(a, true);  // with itself: doubled once
  EXPECT_EQ(a.Count(), 10);
  a.RemoveQueue(a);
  EXPECT_EQ(a.Count(), 0);
}

TEST(QueueTest, DeleteAtChecksThePosition) {
  ScriptedSink sink;
  TQueue q;
  Fill(q, {5, 6});
  q.DeleteAt(0);
  q.DeleteAt(-3);
  q.DeleteAt(3);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Removing from beyond the queue's end at position #3"}));
  q.DeleteAt(1);
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{6}));
}

TEST(QueueTest, BulkReshaping) {
  TQueue q;
  Fill(q, {0, 1, 0, 0, 2, 3, 0});
  q.RemoveZeros();
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(q.Items.GetItem(4), 0);
  q.Reverse();
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{3, 2, 1}));
  q.Items.Modified = false;
  q.ZeroItems();
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_TRUE(q.Items.Modified);  // zeroed entries still need writing
  q.Clear(false);
  EXPECT_EQ(q.Count(), 0);
}

TEST(QueueTest, ShuffleExchangesEachPositionWithADrawnOne) {
  ScriptedRandom random;
  for (std::uint32_t pick : {2u, 0u, 3u, 3u}) random.Choice(pick, 4);
  TQueue q;
  Fill(q, {10, 20, 30, 40});
  q.Shuffle();
  // p1<->p3: 30 20 10 40; p2<->p1: 20 30 10 40; p3<->p4: 20 30 40 10; p4 stays.
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{20, 30, 40, 10}));
  EXPECT_EQ(random.Used(), 4u);
}

// ---- sorting ----

TEST(QueueSortTest, LargestKeyFirstWithValuesMovingAlong) {
  ScriptedSink sink;
  TQueue values, keys;
  Fill(values, {100, 200, 300});
  Fill(keys, {3, 1, 2});
  values.SortQueue(keys);
  EXPECT_EQ(Entries(keys), (std::vector<std::int32_t>{3, 2, 1}));
  EXPECT_EQ(Entries(values), (std::vector<std::int32_t>{100, 300, 200}));

  TQueue v2, k2;
  Fill(v2, {1, 2, 3});
  Fill(k2, {5, 1, 5});
  v2.SortQueue(k2);
  EXPECT_EQ(Entries(k2), (std::vector<std::int32_t>{5, 5, 1}));
  EXPECT_EQ(v2.Get(3), 2);

  TQueue empty, emptyKeys;
  empty.SortQueue(emptyKeys);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Nothing to sort"}));
}

TEST(QueueSortTest, SizeMismatchChangesNothing) {
  ScriptedSink sink;
  TQueue values, keys;
  Fill(values, {1, 2, 3});
  Fill(keys, {1, 2});
  values.SortQueue(keys);
  EXPECT_EQ(sink.Last(), "Size mismatch at TQueue.SortQueue\r\nQueue size: 3\r\nOrdinal queue size: 2");
  EXPECT_EQ(Entries(values), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(QueueSortTest, RoutineVariablesAndQueueSortGiveTheSameOrderOfTies) {
  // The routine-variable sort follows the exchanges step by step; the queue sort must place every
  // entry exactly where it does, ties included (stored queues depend on that order).
  std::mt19937 gen(7);
  for (std::int32_t n : {1, 2, 3, 5, 8, 17, 64, 1000, 5000}) {
    for (std::uint32_t range : {3u, 50u, 0u}) {
      SCOPED_TRACE(std::to_string(n) + " entries, key range " + std::to_string(range));
      std::vector<std::int32_t> v(n), k(n);
      for (std::int32_t i = 0; i < n; ++i) {
        v[i] = i + 1;
        k[i] = range ? static_cast<std::int32_t>(gen() % range) - 1 : static_cast<std::int32_t>(gen());
      }
      if (n > 20) k[17] = INT32_MAX, k[18] = INT32_MIN, k[19] = INT32_MAX;
      TQueue values, keys;
      Fill(values, v);
      Fill(keys, k);
      values.SortQueue(keys);

      HeapSortPut = [&](std::int32_t value, std::int32_t key, std::int32_t p) {
        v[p - 1] = value;
        k[p - 1] = key;
      };
      HeapSortValue = [&](std::int32_t p) { return v[p - 1]; };
      HeapSortKey = [&](std::int32_t p) { return k[p - 1]; };
      HeapSort(n);
      ASSERT_EQ(Entries(values), v);
      ASSERT_EQ(Entries(keys), k);
      ASSERT_TRUE(std::is_sorted(k.rbegin(), k.rend()));
    }
  }
}

class PriorityPositions : public ICollectionServices {
public:
  PriorityPositions() { SetCollectionServices(this); }
  ~PriorityPositions() override { SetCollectionServices(nullptr); }
  std::int32_t PriorityPosition(std::int32_t element) override {
    const std::int32_t order[] = {0, 3, 1, 0, 2};  // elements 1..4; 3 is not in the queue
    return element >= 0 && element <= 4 ? order[element] : 0;
  }
};

TEST(QueueSortTest, ByPriorityLowestFirstAbsentLast) {
  PriorityPositions priorities;
  TQueue q;
  Fill(q, {2, 3, 4, 1});
  q.SortByPriority();
  EXPECT_EQ(Entries(q), (std::vector<std::int32_t>{1, 4, 2, 3}));
}

// ---- the array itself ----

TEST(HugeArrayTest, OutOfRangeAccessIsReportedAndHarmless) {
  ScriptedSink sink;
  THugeArray a(0);
  EXPECT_EQ(a.Capacity(), 1);
  EXPECT_EQ(a.GetItem(0), 0);
  EXPECT_EQ(a.GetItem(2), 0);
  a.SetItem(2, 5);
  a.SetItem(0, 6);
  std::int32_t count = 1;
  a.DeleteItem(0, count);
  a.DeleteItem(3, count);  // beyond the count: nothing may move
  ASSERT_EQ(sink.shown.size(), 5u);
  EXPECT_NE(sink.shown[0].text.find("Reading from beyond HugeArray allocation"), std::string::npos);
  EXPECT_NE(sink.shown[1].text.find("Writing beyond HugeArray allocation\r\nIndex=2\r\nValue=5"), std::string::npos);
  EXPECT_NE(sink.shown[2].text.find("Writing below HugeArray allocation\r\nIndex=0\r\nValue=6"), std::string::npos);
  EXPECT_EQ(sink.shown[3].text, "Deleting at Index=0 from HugeArray");
  EXPECT_EQ(sink.shown[4].text, "Cannot delete HugeArray item at index 3");
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(a.Modified);
}

TEST(HugeArrayTest, InsertBlockGrowsEnoughForAnyBlock) {
  THugeArray a(5);
  std::int32_t count = 3;
  for (int i = 1; i <= 3; ++i) a.SetItem(i, i);
  a.InsertBlock(2, 25000, count);
  EXPECT_EQ(count, 25003);
  EXPECT_GE(a.Capacity(), 25003);
  EXPECT_EQ(a.Capacity() % 10000, 5);  // whole growth steps
  EXPECT_EQ(a.GetItem(1), 1);
  EXPECT_EQ(a.GetItem(25002), 2);
  EXPECT_EQ(a.GetItem(25003), 3);
  a.InsertBlock(0, 1, count);  // index 0 is taken as 1
  EXPECT_EQ(a.GetItem(2), 1);
}

TEST(HugeArrayTest, IndexOfMinusOneSearchesTheWholeBlock) {
  THugeArray a(10);
  a.SetItem(7, 99);
  EXPECT_EQ(a.IndexOf(99, 3), 0);
  EXPECT_EQ(a.IndexOf(99, -1), 7);
  EXPECT_EQ(a.IndexOf(99, 0), 0);
  std::int32_t count = 7;
  a.Clear(count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(a.Capacity(), 1);
}

TEST(HugeArrayTest, LoadCutsAFileLargerThanTheBlock) {
  ScriptedSink sink;
  TempDir dir;
  const std::string file = dir.File("big.dat");
  WriteValues(file, {1, 2, 3, 4});
  THugeArray a(3);
  a.SetItem(3, 77);
  a.LoadFromFile(file);
  EXPECT_EQ(sink.Last(), "Size of memory image does not match the allocation\r\nFile: " + file);
  EXPECT_EQ(a.GetItem(3), 3);
  WriteValues(file, {9});
  a.LoadFromFile(file);  // a shorter file leaves the rest
  EXPECT_EQ(a.GetItem(1), 9);
  EXPECT_EQ(a.GetItem(2), 2);
}

// A file read under its own name is replaced without a look at the name, keeping its permissions; one
// read through a symbolic link has the link's target replaced, the link kept.
TEST(HugeArrayTest, AFileReadIsReplacedWithoutALookAndALinkStaysALink) {
  ScriptedSink sink;
  TempDir dir;
  const std::string file = dir.File("plain.dat");
  WriteValues(file, {1, 2});
  ::chmod(file.c_str(), 0640);
  THugeArray a(4);
  a.LoadFromFile(file);
  a.SetItem(1, 5);
  StatCalls().Arm("plain.dat");
  a.SaveArray(file, 2, false, true);
  StatCalls().Disarm();
  EXPECT_EQ(StatCalls().count, 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const std::string target = dir.File("target.dat"), link = dir.File("link.dat");
  WriteValues(target, {1, 2});
  std::filesystem::create_symlink(target, link);
  THugeArray b(4);
  b.LoadFromFile(link);
  for (std::int32_t v : {7, 8}) {
    b.SetItem(1, v);
    b.SaveArray(link, 2, false, true);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  THugeArray c(4);
  c.LoadFromFile(target);
  EXPECT_EQ(c.GetItem(1), 8);
}

// A block grown for a load holds the file's values, its old values where the file is shorter, and zeros
// in every other new place (growth never leaves a place unset, nor does a file that cannot be read).
TEST(HugeArrayTest, LoadIntoAGrownBlockZeroesOnlyWhatTheFileLeaves) {
  ScriptedSink sink;
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::int32_t> old;   // the block before
    std::vector<std::int32_t> file;  // none: a folder in the file's place
    std::int32_t capacity;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"shorter than the old block", {5, 6, 7}, {9}, 6, {9, 6, 7, 0, 0, 0}},
      {"longer than the old block", {5, 6}, {1, 2, 3}, 6, {1, 2, 3, 0, 0, 0}},
      {"filling the new block", {5}, {1, 2, 3}, 3, {1, 2, 3}},
      {"empty", {5, 6}, {}, 4, {5, 6, 0, 0}},
      {"a folder, not a file", {5, 6}, {-1}, 5, {5, 6, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.File(std::string(c.what) + ".dat");
    if (c.file == std::vector<std::int32_t>{-1})
      std::filesystem::create_directories(file);
    else
      WriteValues(file, c.file);
    THugeArray a(std::int32_t(c.old.size()));
    // Dirty memory first, so that an unset place would show.
    {
      THugeArray scratch(64);
      for (std::int32_t i = 1; i <= 64; ++i) scratch.SetItem(i, 0x5A5A5A5A);
    }
    for (std::size_t i = 0; i < c.old.size(); ++i) a.SetItem(std::int32_t(i + 1), c.old[i]);
    a.LoadFromFile(file, c.capacity);
    ASSERT_EQ(a.Capacity(), c.capacity);
    std::vector<std::int32_t> got;
    for (std::int32_t i = 1; i <= a.Capacity(); ++i) got.push_back(a.GetItem(i));
    EXPECT_EQ(got, c.expected);
  }
}

// Large blocks take the memory large blocks before them gave back, which still holds their values:
// every way a large block comes to be shows zeros wherever no value was set.
TEST(HugeArrayTest, ALargeBlockInMemoryGivenBackHoldsZerosWhereNothingWasSet) {
  ScriptedSink sink;
  TempDir dir;
  const std::string file = dir.File("short.dat");
  WriteValues(file, {4, 5, 6});
  struct Case {
    const char* what;
    std::function<void(THugeArray&)> make;  // from a block of one value 7
    std::vector<std::int32_t> first;        // the values set at the start; zeros after them
  };
  const std::vector<Case> cases = {
      {"grown", [](THugeArray& a) { a.Grow(200000, true); }, {7}},
      {"loaded from a short file", [&](THugeArray& a) { a.LoadFromFile(file, 200000); }, {4, 5, 6}},
      {"grown, then reset", [](THugeArray& a) {
         a.Grow(200000, true);
         a.SetItem(150000, 9);
         a.Reset();
       }, {}},
      {"cleared and opened", [](THugeArray& a) {
         std::int32_t count = 1;
         a.Clear(count);
         a.InsertBlock(1, 150000, count);
         for (std::int32_t i = 1; i <= count; ++i) a.SetItem(i, 0);
         a.SetItem(1, 8);
       }, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Large blocks of every size near the case's, full of values, given back.
    for (std::int32_t n : {70000, 150000, 200000, 250000, 300000, 400000}) {
      THugeArray used(n);
      std::fill(used.Data(), used.Data() + n, 0x5A5A5A5A);
    }
    THugeArray a(1);
    a.SetItem(1, 7);
    c.make(a);
    ASSERT_GE(a.Capacity(), 150000);
    const std::int32_t* v = std::as_const(a).Data();
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), v));
    const auto set = std::find_if(v + c.first.size(), v + a.Capacity(), [](std::int32_t x) { return x != 0; });
    EXPECT_EQ(set - v, a.Capacity()) << "a value " << (set < v + a.Capacity() ? *set : 0);
  }
}

}  // namespace
