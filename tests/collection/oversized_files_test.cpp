// Collection files that state far more than they hold (sparse files made by ftruncate: they take no disk
// space), an impossible first day, hard-linked record files and a read-only collection: each is met with
// one message at most, its cost bounded by what the files really hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/algorithm_repetition_data.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/organise_fixture.h"
#include "collection/records.h"
#include "components/naming.h"
#include "foundation/queue.h"
#include "registries/category_tasklist.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of that size holding nothing written (a hole), or the file's first bytes kept and the rest a hole.
void Sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0) << path;
  ::close(fd);
}

class OversizedFiles : public OrganiseTest {
protected:
  // Twelve items with their texts, one of them learnt; the collection closed.
  // A question-and-answer item under the root's category, as the program adds one.
  std::int32_t AddItem(const std::string& question, const std::string& answer) {
    TCategoryRecord hook;
    hook.Hook = 1;
    TItemTexts t;
    t.Count = 1;
    t.Question = question;
    t.Answers[0] = answer;
    return db.AddQAItem(hook, t);
  }
  void MakeGood() {
    for (int i = 0; i < 12; ++i) {
      items.push_back(AddItem("Question " + std::to_string(i) + "?", "Answer " + std::to_string(i)));
      ASSERT_GT(items.back(), 0);
    }
    TRepetitionData data;
    db.ComputeRepetitionResults(items[0], 4, data, false);
    db.CommitItemOptimizationData(items[0], data, false);
    ASSERT_GT(db.Header.Memorized, 0);
    kno = db.BasePath + ".Kno";
    base = db.BasePath;
    elements = db.ElementCount();
    db.CloseCollection();
  }
  bool Open() {
    sink.Clear();
    std::string path = kno;
    db.OpenCollection(path, false);
    return db.IsOpen;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors = sink.Texts(TMsgDlgKind::Error);
    for (const std::string& fatal : sink.Texts(TMsgDlgKind::Fatal)) errors.push_back(fatal);
    return errors;
  }
  std::string kno, base;
  std::int32_t elements = 0;
  std::vector<std::int32_t> items;
};

constexpr off_t kStated = off_t(3) << 30;

// A record file stating gigabytes of records it does not hold is cut to its real records at the opening,
// said once; the next opening finds nothing to say.
TEST_F(OversizedFiles, RecordFilesAreCutToTheirRealRecordsOnceAtTheOpening) {
  MakeGood();
  const struct {
    const char* file;
    std::uintmax_t most;  // the bytes the file may keep
  } cases[] = {
      {"/info/elinfo.dat", 0},
      {"/info/contents.dat", 0},
      {"/info/intact.dat", 0},
      {"/info/repetitions.dat", 0},
      {"/info/workload.dat", 65536 * kWorkloadRecordSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = base + c.file;
    const std::string good = Bytes(file);
    Sparse(file, kStated);
    ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.shown[0].text.find(fs::path(file).filename().string()), std::string::npos) << sink.shown[0].text;
    EXPECT_LE(fs::file_size(file), c.most ? c.most : good.size());
    EXPECT_EQ(Bytes(file).substr(0, good.size()), good);
    EXPECT_EQ(db.ElementCount(), elements);
    db.CloseCollection();
    ASSERT_TRUE(Open());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    db.CloseCollection();
  }
}

// A damaged pending queue holding thousands of entries that name no element (zeros, numbers beyond the
// element file) before a valid one is cleaned in one pass when learning reaches them,
// told once, and the valid entry stays.
TEST_F(OversizedFiles, AQueueOfInvalidEntriesIsToldOnce) {
  MakeGood();
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  TQueue& pending = *db.PendingQueue;
  pending.SetCount(4097);
  for (std::int32_t i = 1; i <= 4096; ++i) pending.Put(i, i % 2 == 0 ? 0 : 100000 + i);
  pending.Put(4097, items[5]);
  sink.Clear();
  TStandInLearningNeighbours learning;
  learning.sequence = lsNew;
  SetLearningNeighbours(&learning);
  EXPECT_EQ(db.RemoveDeletedFromQueues(), items[5]);
  SetLearningNeighbours(nullptr);
  ASSERT_EQ(sink.shown.size(), 1u) << sink.shown.size() << " messages";
  EXPECT_NE(sink.shown[0].text.find("4096"), std::string::npos) << sink.shown[0].text;
  EXPECT_EQ(pending.Count(), 1);
  EXPECT_EQ(pending.First(), items[5]);
  db.CloseCollection();
}

// A settings file no settings can fill is refused once and left as it is: not read, not rewritten.
TEST_F(OversizedFiles, AnOversizedSettingsFileIsRefusedOnceAndLeftAsItIs) {
  MakeGood();
  const std::string file = base + "/collection.ini";
  Sparse(file, kStated);
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("collection.ini"), std::string::npos) << errors[0];
  db.CloseCollection();
  EXPECT_EQ(Errors().size(), 1u) << ::testing::PrintToString(sink.Texts());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kStated);
  EXPECT_LT(st.st_blocks, 64) << "the file was written";
}

// A header whose first day leaves no day to count from is mended once, with one message: the dates work.
TEST_F(OversizedFiles, AnImpossibleFirstDayIsMendedOnce) {
  MakeGood();
  ASSERT_TRUE(Open());
  db.Header.FirstDay = 65535;
  db.WriteDataRecord(false);
  db.CloseCollection();
  ASSERT_TRUE(Open()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_GE(db.Today(), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  db.CloseCollection();
  ASSERT_TRUE(Open());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  EXPECT_GE(db.Today(), 1);
  db.CloseCollection();
}

// A file of the collection linked under another name outside it is not changed through that name: the
// collection's own name gets a copy first.
TEST_F(OversizedFiles, HardLinkedFilesAreNotWrittenThroughTheLink) {
  MakeGood();
  const char* files[] = {"/info/elinfo.dat", "/info/contents.dat", "/info/intact.dat", "/registry/text.mem", ".Kno"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string file = name[0] == '.' ? kno : base + name;
    const std::string outside = dir.File("outside.dat");
    fs::remove(outside);
    ASSERT_EQ(::link(file.c_str(), outside.c_str()), 0) << file;
    const std::string before = Bytes(outside);
    ASSERT_TRUE(Open());
    EXPECT_GT(AddItem("Another question?", "Another answer"), 0);
    db.CloseCollection();
    EXPECT_EQ(Bytes(outside), before) << "changed through the link";
    EXPECT_NE(Bytes(file), before) << "the collection's file was not written";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
  }
}

// A collection whose header is read-only opens read-only without a word, and each add is refused with one
// message.
TEST_F(OversizedFiles, AReadOnlyCollectionRefusesAddsWithOneMessageEach) {
  MakeGood();
  ::chmod(kno.c_str(), 0444);
  ASSERT_TRUE(Open());
  ::chmod(kno.c_str(), 0644);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    sink.Clear();
    if (attempt % 2 == 1) {
      EXPECT_EQ(db.AddElement(0, 1, ElementType::Item, 2), 0);
    } else {
      EXPECT_EQ(AddItem("Another question?", "Another answer"), 0);
    }
    EXPECT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.ElementCount(), elements);
  }
  db.CloseCollection();
}

}  // namespace
