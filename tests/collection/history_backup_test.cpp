// The repetition history window's rows and the backup file: export, import back, duplicates kept out,
// another collection's file refused on the user's word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "collection/algorithm_repetition_data.h"
#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_backup.h"
#include "collection/learning_queues.h"
#include "components/naming.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "support/interrupted_runs.h"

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
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string ReportText() { return Read(dir.File("Hist/reports/Importing repetition history.txt")); }
  std::size_t HistorySize(std::int32_t e) {
    TElementHistory h;
    ReadElementHistory(db, e, h);
    return h.size();
  }
  TDatabase db;
  TStandInLearningNeighbours learning;
};

TEST(HistoryTextTest, HoursAndPriorities) {
  const std::pair<int, const char*> hours[] = {
      {153, "01:30+"}, {255, "?"}, {60, "10:00"}, {0, "00:00"}, {143, "23:50"},
      {144, "00:00+"},  // midnight ending the day belongs to the next calendar day
  };
  for (const auto& [code, text] : hours) EXPECT_EQ(HourText(std::uint8_t(code)), text) << code;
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

  // Lost, then imported back. The report gives the history store's own counts, restarted by the import.
  db.ClearElementHistory(a);
  EXPECT_LT(HistorySize(a), sizeA);
  RepetitionHistory().RecordsRead = RepetitionHistory().RecordsWritten = 1000;
  THistoryImportCounts counts;
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_EQ(counts.Read, RepetitionHistory().RecordsRead);
  EXPECT_EQ(counts.WrittenBack, RepetitionHistory().RecordsWritten);
  EXPECT_LT(counts.Read, 1000);
  EXPECT_EQ(counts.Imported, written);
  EXPECT_EQ(HistorySize(a), sizeA);
  EXPECT_EQ(HistorySize(b), sizeB);
  const std::string report = ReportText();
  EXPECT_NE(report.find("\r\nRecords read from history: " + std::to_string(counts.Read) + "\r\n" +
                        "Records imported from file: " + std::to_string(written) + "\r\n" +
                        "Records written back: " + std::to_string(counts.WrittenBack) + "\r\n"),
            std::string::npos)
      << report;
  // Again: everything is there already, nothing is added, yet every history built is written back.
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_GE(counts.WrittenBack, std::int64_t(sizeA + sizeB));
  EXPECT_EQ(counts.WrittenBack, RepetitionHistory().RecordsWritten);
  EXPECT_EQ(HistorySize(a), sizeA);
  EXPECT_EQ(HistorySize(b), sizeB);
}

// The backup's stray part is headed whenever the file holds a record outside every chain; a cleared record
// is written as the element's only where its day is the one expected there (0 for the newest).
TEST_F(HistoryBackupTest, StrayHeadingAndClearedRecordsFollowTheirChains) {
  const std::int32_t a = Learned({4, 4, 3});
  const std::int32_t b = Learned({5, 4});
  const std::string heading = std::string(15, '=') + " Stray repetition positions " + std::string(20, '=');
  const std::string file = dir.File("backup.txt");
  ASSERT_GE(WriteHistoryBackup(db, file), 5);
  EXPECT_EQ(Read(file).find(heading), std::string::npos) << "every record lies on a chain";

  // Cleared records only: headed, with nothing under the heading.
  db.ClearElementHistory(b);
  ASSERT_GE(WriteHistoryBackup(db, file), 3);
  std::string text = Read(file);
  EXPECT_NE(text.find("\r\n\r\n" + heading + "\r\n\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\nStray "), std::string::npos) << "no stray record listed: " << text;

  // a's chain with element numbers cleared: the newest (dated) and the one after it (dated as expected).
  TElementInfo info;
  db.ReadElementInfo(a, info);
  {
    THistoryFileScope scope(db);
    const THistoryRecord newest = ReadHistoryRecordAt(info.RepHist);
    ASSERT_NE(newest.Day, 0);
    ASSERT_NE(newest.Next, 0u);
    THistoryRecord cleared = newest;
    cleared.Element = 0;
    WriteHistoryRecordAt(info.RepHist, cleared);
    THistoryRecord older = ReadHistoryRecordAt(newest.Next);
    ASSERT_EQ(older.Day, newest.Day - newest.Interval);
    older.Element = 0;
    WriteHistoryRecordAt(newest.Next, older);
  }
  ASSERT_GE(WriteHistoryBackup(db, file), 3);
  text = Read(file);
  const auto block = text.find(ElementCaption(a) + "\r\n");
  ASSERT_NE(block, std::string::npos) << text;
  std::vector<std::string> lines;
  for (std::size_t at = text.find("\r\n", block) + 2, end; (end = text.find("\r\n", at)) != at; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_NE(lines[0].find(" ElNo=0 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" ElNo=" + std::to_string(a) + " "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" ElNo=" + std::to_string(a) + " "), std::string::npos) << lines[2];
}

// Cancel in the box of the stray records ends that part where it stands: the chains and the strays
// written before the cancel are kept and the chains' records counted.
TEST_F(HistoryBackupTest, ACancelAmongTheStrayRecordsKeepsWhatWasWritten) {
  const std::int32_t a = Learned({4, 4});
  const std::int32_t b = db.AddElement(0, 1, ElementType::Item, 2);
  std::int64_t before = 0;  // the records of a's chain come first in the file
  {
    THistoryFileScope scope(db);
    before = HistoryRecordCount();
    std::int32_t link = 0;  // never linked to b: every record is stray
    // Each record told by its interval.
    for (int i = 1; i <= 600; ++i) AddHistoryRecord(db, b, 1 + i % 100, 0, i, 3 * i, 0, 4, 2.5, 10, 1.5, link);
  }
  ASSERT_LT(before, 499);
  const std::string file = dir.File("backup.txt");
  TCancelPartway::polls = 1;  // Cancel at the first look, at the 500th record
  SetProgressViewFactory(&TCancelPartway::Make);
  const std::int64_t written = WriteHistoryBackup(db, file);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(written, std::int64_t(HistorySize(a)));
  const std::string text = Read(file);
  EXPECT_NE(text.find(ElementCaption(a) + "\r\nRep=2 "), std::string::npos) << text;
  std::size_t strays = 0;
  for (std::size_t at = 0; (at = text.find("\r\nStray " + ElementCaption(b) + "\r\n", at)) != std::string::npos; ++at)
    ++strays;
  // Positions up to 499 are written; b's records from position 500 on are not.
  const std::int64_t last = 499 - before;
  EXPECT_EQ(std::int64_t(strays), last);
  EXPECT_NE(text.find(" Int=" + std::to_string(last) + " "), std::string::npos) << text;
  EXPECT_EQ(text.find(" Int=" + std::to_string(last + 1) + " "), std::string::npos) << text;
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
// A record dated with a day of 0 is read as the month's first day; the import's report says so for each
// record, and no box is shown.
TEST_F(HistoryBackupTest, ARecordDatedWithAWrongDayIsReadAsTheFirstAndReportedInTheLog) {
  const std::int32_t a = Learned({4, 4});
  const std::string file = dir.File("backup.txt");
  ASSERT_GE(WriteHistoryBackup(db, file), 2);
  std::string text = Read(file);
  int replaced = 0;
  for (std::size_t at = text.find(" Date="); at != std::string::npos; at = text.find(" Date=", at + 1)) {
    const std::size_t value = at + 6, end = text.find(' ', value);
    text.replace(value, end - value, "0.3.07");
    ++replaced;
  }
  ASSERT_GE(replaced, 2);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  db.ClearElementHistory(a);
  sink.Clear();
  THistoryImportCounts counts;
  ASSERT_TRUE(ImportHistoryBackup(db, file, counts));
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  TElementHistory history;
  ReadElementHistory(db, a, history);
  ASSERT_FALSE(history.empty());
  const std::int32_t march1 = db.DayNumberOfDateTime(EncodeDate(2007, 3, 1));
  // The records imported are those of the file; what the cleared history kept stays as it was.
  EXPECT_EQ(std::count_if(history.begin(), history.end(), [&](const auto& r) { return r.Day == march1; }), replaced);
  const std::string report = ReportText();
  std::size_t count = 0;
  for (std::size_t at = report.find("Wrong day: 0.3.07"); at != std::string::npos;
       at = report.find("Wrong day: 0.3.07", at + 1))
    ++count;
  EXPECT_EQ(count, std::size_t(replaced)) << report;
}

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
