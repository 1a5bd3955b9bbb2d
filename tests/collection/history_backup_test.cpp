// The repetition history window's rows and the backup file: export, import back, duplicates kept out,
// another collection's file refused on the user's word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "collection/algorithm_repetition_data.h"
#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_backup.h"
#include "collection/learning_queues.h"
#include "foundation/queue.h"
#include "platform/paths.h"

namespace {

class HistoryBackupTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetLearningNeighbours(&learning);
    BatchOperationActive = false;
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string p = dir.File("Hist.Kno");
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
  }
  void TearDown() override {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  // An item repeated with the grades given, a few days apart.
  std::int32_t Learned(const std::vector<int>& grades) {
    const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
    db.PendingQueue->Add(e, false);
    for (int g : grades) {
      TRepetitionData data;
      db.ComputeRepetitionResults(e, std::uint8_t(g), data, false);
      db.CommitItemOptimizationData(e, data, false);
      clock.now += 5;
      db.RecomputeToday();
    }
    return e;
  }
  std::size_t HistorySize(std::int32_t e) {
    TElementHistory h;
    ReadElementHistory(db, e, h);
    return h.size();
  }
  TDatabase db;
  TStandInLearningNeighbours learning;
};

TEST(HistoryTextTest, HoursAndPriorities) {
  EXPECT_EQ(HourText(153), "01:30+");
  EXPECT_EQ(HourText(255), "?");
  EXPECT_EQ(HourText(60), "10:00");
  TDatabase db;
  db.PriorityQueue = std::make_unique<TQueue>();
  for (int i = 1; i <= 20000; ++i) db.PriorityQueue->Add(i, true);
  EXPECT_EQ(PriorityText(db, 12), "12");
  EXPECT_EQ(PriorityText(db, 0), "?");
  EXPECT_EQ(PriorityText(db, 5000), "25%");
  EXPECT_EQ(PriorityText(db, 1500), "7.5%");
}

TEST_F(HistoryBackupTest, MemorizedItemShowsTheNextRowThenItsRepetitionsNewestFirst) {
  const std::int32_t e = Learned({4, 1, 5});
  std::vector<THistoryGridRow> rows;
  ASSERT_TRUE(FillRepetitionHistoryGrid(db, e, rows));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "Next");
  EXPECT_EQ(rows[0][4], "Future");
  EXPECT_EQ(rows.back()[0], "1");
  // The failed repetition is marked.
  bool failed = false;
  for (const auto& r : rows) failed = failed || r[0].find(" (f)") != std::string::npos;
  EXPECT_TRUE(failed);
  // A dismissed element with a history starts with "Reset".
  ASSERT_TRUE(db.DismissElement(e));
  ASSERT_TRUE(FillRepetitionHistoryGrid(db, e, rows));
  EXPECT_EQ(rows[0][2], "Reset");
}

TEST_F(HistoryBackupTest, ExportedHistoryImportsBackWithoutDuplicates) {
  const std::int32_t a = Learned({4, 4, 3});
  const std::int32_t b = Learned({5, 2});
  const std::size_t sizeA = HistorySize(a), sizeB = HistorySize(b);
  ASSERT_GE(sizeA, 3u);
  const std::string file = dir.File("backup.txt");
  const std::int64_t written = WriteHistoryBackup(db, file);
  EXPECT_EQ(written, std::int64_t(sizeA + sizeB));
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("Repetition history backup\r\nCollection=" + db.BasePath + "\r\n", 0), 0u);

  // Lost, then imported back.
  db.ClearElementHistory(a);
  EXPECT_LT(HistorySize(a), sizeA);
  THistoryImportCounts counts;
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_EQ(counts.Read, written);
  EXPECT_EQ(HistorySize(a), sizeA);
  EXPECT_EQ(HistorySize(b), sizeB);
  // Again: everything is there already, nothing is written back.
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_EQ(counts.WrittenBack, 0);
  EXPECT_EQ(HistorySize(a), sizeA);
}

TEST_F(HistoryBackupTest, AnotherCollectionsFileIsImportedOnlyWhenTheUserAgrees) {
  const std::int32_t a = Learned({4, 4});
  const std::string file = dir.File("other.txt");
  ASSERT_GE(WriteHistoryBackup(db, file), 1);
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  const auto at = text.find("Collection=");
  text.replace(at, text.find("\r\n", at) - at, "Collection=/elsewhere/Other");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  db.ClearElementHistory(a);
  const std::size_t cleared = HistorySize(a);
  sink.Answer(mrNo);
  THistoryImportCounts counts;
  EXPECT_FALSE(ImportHistoryBackup(db, file, counts));
  EXPECT_NE(sink.Last().find("Source collection mismatch!"), std::string::npos);
  EXPECT_EQ(HistorySize(a), cleared);
  sink.Answer(mrYes);
  EXPECT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_EQ(HistorySize(a), 2u);
}

// A record line standing alone, outside any element's block, goes back to the element it names, and the
// import's report says where it went.
TEST_F(HistoryBackupTest, AnAbandonedRecordLineGoesToItsElementAndIsReported) {
  const std::int32_t a = Learned({4, 4});
  const std::string file = dir.File("backup.txt");
  ASSERT_GE(WriteHistoryBackup(db, file), 2);
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  // The second record line of the block: the oldest repetition, which the cleared history lacks.
  const auto rep = text.find("\r\nRep=", text.find("\r\nRep=") + 2) + 2;
  const std::string line = text.substr(rep, text.find("\r\n", rep) - rep);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "Repetition history backup\r\nCollection=" << db.BasePath << "\r\nDate=x\r\n\r\n" << line << "\r\n";
  db.ClearElementHistory(a);
  const std::size_t cleared = HistorySize(a);
  THistoryImportCounts counts;
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_EQ(counts.Imported, 1);
  EXPECT_EQ(HistorySize(a), cleared + 1);
  std::ifstream report(dir.File("Hist/reports/Importing repetition history.txt"), std::ios::binary);
  std::stringstream log;
  log << report.rdbuf();
  EXPECT_NE(log.str().find("Abandoned repetition record!\r\n   "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("Adding stray repetition to "), std::string::npos) << log.str();
}

}  // namespace
