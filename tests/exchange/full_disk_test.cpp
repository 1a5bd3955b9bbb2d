// Learning on a full disk: every repetition whose commit cannot be written tells the user once.
#include <gtest/gtest.h>

#include <filesystem>

#include "collection/algorithm_repetition_data.h"
#include "collection/repair.h"
#include "element_window/element_window_fixture.h"
#include "support/write_trap.h"
#include "platform/file_calls.h"

namespace {

struct THost : IRepairHost {
  THost(TDatabase& db, std::string path) : db(db), path(std::move(path)) {}
  std::string OpenCollectionPath() override { return path; }
  void CloseCollection() override { db.CloseCollection(); }
  void OpenCollection(const std::string& q) override {
    std::string r = q;
    db.OpenCollection(r, false);
  }
  void HaltProgram() override { ADD_FAILURE() << "halted"; }
  TDatabase& db;
  std::string path;
};

class FullDiskLearning : public ElementWindowTest {
protected:
  void TearDown() override {
    WriteTrap().Disarm();
    DisarmWriteFault();
    ElementWindowTest::TearDown();
  }
};

// The first commit the disk refuses says so once; the session then writes nothing more until the collection
// is opened again, and the later repetitions show no box of their own.
TEST_F(FullDiskLearning, TheFirstRefusedCommitIsToldOnceAndNothingMoreIsWritten) {
  constexpr int kItems = 30;
  for (int i = 0; i < kItems; ++i) AddItem("Question " + std::to_string(i), "Answer " + std::to_string(i));
  db.PendingQueue->Save();
  db.PriorityQueue->Save();
  core->StartLearning(lsOutstanding);
  sink.Clear();
  WriteTrap().Arm(0, 1, dir.str());
  long writes = 0;
  for (int repetition = 0; repetition < kItems && core->ElementNo != 0; ++repetition) {
    SCOPED_TRACE("repetition " + std::to_string(repetition + 1));
    core->ShowAnswerClick();
    core->GradeClick(4);
    core->NextRepetitionClick();
    if (repetition == 0) writes = WriteTrap().count;
  }
  std::vector<std::string> errors;
  for (const auto& shown : sink.shown)
    if (shown.kind != TMsgDlgKind::Information) errors.push_back(shown.text);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Nothing more is written to the collection until it is opened again"), std::string::npos)
      << errors[0];
  EXPECT_EQ(WriteTrap().count, writes) << "writes tried after the refusal";
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
}

// The disk fills up part-way through the learning, at points spread over a day's commits, and stays full
// through the close: each failed commit says so once, never as a fault to halt for, and the next opening
// after space was freed checks and mends what the refused writes left.
TEST_F(FullDiskLearning, ADiskThatFillsWhileLearningIsMendedAtTheNextOpening) {
  constexpr int kItems = 30;
  for (int i = 0; i < kItems; ++i) AddItem("Question " + std::to_string(i), "Answer " + std::to_string(i));
  db.PendingQueue->Save();
  db.PriorityQueue->Save();
  const std::string path = db.KnoFileName();
  const std::string base = db.BasePath;
  core.reset();
  // The items were stored without the header's counts: the repair makes the collection agree with itself.
  THost host(db, path);
  RepairCollection(host);
  db.CloseCollection();
  const std::string pristine = dir.File("pristine");
  std::filesystem::create_directories(pristine);
  std::filesystem::copy(base, pristine + "/Learn", std::filesystem::copy_options::recursive);
  std::filesystem::copy(path, pristine + "/Learn.Kno");
  std::string p;
  for (const long long space : {0LL, 3000LL, 12000LL, 40000LL}) {
    SCOPED_TRACE("free space " + std::to_string(space));
    std::filesystem::remove_all(base);
    std::filesystem::remove(path);
    std::filesystem::copy(pristine + "/Learn", base, std::filesystem::copy_options::recursive);
    std::filesystem::copy(pristine + "/Learn.Kno", path);
    p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    core = std::make_unique<TElWindCore>(db, view);
    core->StartLearning(lsOutstanding);
    ArmWriteFault({ENOSPC, fcEveryCall, base, 1, space});
    for (int repetition = 0; repetition < kItems && core->ElementNo != 0; ++repetition) {
      SCOPED_TRACE("repetition " + std::to_string(repetition + 1));
      sink.Clear();
      core->ShowAnswerClick();
      core->GradeClick(4);
      core->NextRepetitionClick();
      EXPECT_LE(sink.Texts(TMsgDlgKind::Error).size() + sink.Texts(TMsgDlgKind::Fatal).size(), 1u)
          << ::testing::PrintToString(sink.Texts());
      for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("Choose Abort"), std::string::npos) << text;
    }
    core->StopButtonClick();
    core.reset();
    sink.Clear();
    db.CloseCollection();
    for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("Choose Abort"), std::string::npos) << text;
    DisarmWriteFault();

    sink.Clear();
    p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Fatal).empty()) << ::testing::PrintToString(sink.Texts());
    std::int32_t live = 0, pending = 0;
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
      if (db.IsDeleted(n)) continue;
      ++live;
      TElementInfo r;
      db.ReadElementInfo(n, r);
      if (r.Status == ElementStatus::Pending) ++pending;
      EXPECT_EQ(db.PendingQueue->Contains(n), r.Status == ElementStatus::Pending) << "element " << n;
    }
    EXPECT_EQ(db.Header.Total, live);
    EXPECT_EQ(db.PendingQueue->Count(), pending);
    EXPECT_EQ(std::filesystem::file_size(JoinPath(base, "\\registry\\text.mem")) % 30, 0u);
    db.CloseCollection();
    // The full check finds nothing left to mend.
    p = path;
    db.OpenCollection(p, false);
    RepairCollection(host);
    const std::string report = ReadWholeFile(JoinPath(base, "\\reports\\Recover.txt"));
    EXPECT_NE(report.find("NO ERRORS"), std::string::npos) << report;
    db.CloseCollection();
    if (HasFailure()) return;
  }
  p = path;
  db.OpenCollection(p, false);  // the fixture closes it
  core = std::make_unique<TElWindCore>(db, view);
}

}  // namespace

namespace {

// The commits of a script or a batch tool, made without the element window: every item gets a
// repetition in each round.
void CommitEveryItem(TDatabase& db, int rounds) {
  for (int round = 0; round < rounds; ++round)
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
      if (!db.IsItem(n) || db.IsDeleted(n)) continue;
      TRepetitionData data;
      db.ComputeRepetitionResults(n, 4, data, false);
      db.CommitItemOptimizationData(n, data, false);
    }
}

}  // namespace

// Every commit path, not only the element window's, says a refused write once and then writes nothing more
// until the collection is opened again; no record file is left with part of a record at its end.
TEST_F(FullDiskLearning, CommitsOutsideTheElementWindowStopAtTheFirstRefusalAndLeaveNoTornFile) {
  constexpr int kItems = 40;
  for (int i = 0; i < kItems; ++i) AddItem("Question " + std::to_string(i), "Answer " + std::to_string(i));
  db.PendingQueue->Save();
  db.PriorityQueue->Save();
  core.reset();
  const std::string base = db.BasePath, path = db.KnoFileName();
  const std::string history = JoinPath(base, "\\info\\RepetitionHist.dat");
  sink.Clear();
  for (const long long space : {0LL, 600LL, 5000LL}) {
    SCOPED_TRACE("free space " + std::to_string(space));
    ArmWriteFault({ENOSPC, fcEveryCall, base, 1, space});
    const long refused = RefusedWriteCount();
    for (int round = 0; round < 50 && RefusedWriteCount() == refused; ++round) CommitEveryItem(db, 1);
    ASSERT_NE(RefusedWriteCount(), refused);
    const long calls = WriteFaultCalls();
    CommitEveryItem(db, 1);
    EXPECT_EQ(WriteFaultCalls(), calls) << "writes tried after the refusal";
    const auto errors = sink.Texts(TMsgDlgKind::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("Nothing more is written to the collection until it is opened again"),
              std::string::npos) << errors[0];
    EXPECT_EQ(std::filesystem::file_size(history) % 25, 0u) << std::filesystem::file_size(history);
    DisarmWriteFault();
    sink.Clear();
    db.CloseCollection();
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_EQ(std::filesystem::file_size(history) % 25, 0u) << std::filesystem::file_size(history);
    sink.Clear();
  }
}

namespace {

// Every file of fixed-size records in the collection holds whole records.
void ExpectNoTornFile(const std::string& base) {
  namespace fs = std::filesystem;
  const auto recordSize = [](const fs::path& file) -> std::uintmax_t {
    const std::string name = file.filename().string(), ext = file.extension().string();
    if (name == "elinfo.dat") return kElementInfoSize;
    if (name == "contents.dat") return kContentsNodeSize;
    if (ext == ".mem") return 30;
    if (ext == ".lst") return 8;
    if (ext == ".ptr" || (ext.size() == 4 && ext.rfind(".su", 0) == 0)) return 4;
    return 0;
  };
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    const std::uintmax_t size = recordSize(entry.path());
    if (size != 0) EXPECT_EQ(entry.file_size() % size, 0u) << entry.path() << " " << entry.file_size();
  }
}

// What a script adding and learning material does: a new item with its texts, then its repetition.
void AddAndCommit(TDatabase& db, int i) {
  const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
  if (n == 0) return;
  TComponentData set(&db);
  set.ElementNo = n;
  set.SetClassicTemplate();
  set.SetComponentText(1, "Question " + std::to_string(i));
  set.SetComponentText(2, "Answer " + std::to_string(i));
  set.Save(n);
  TRepetitionData data;
  db.ComputeRepetitionResults(n, 4, data, false);
  db.CommitItemOptimizationData(n, data, false);
}

}  // namespace

// Adding and learning outside the element window on a disk that fills: the first refused write, wherever
// it falls (a record, a registry member or text, a queue, a name index), is told once, every write path
// stops at it and stays stopped when space comes back, no file holds part of a record, and the next
// opening writes again.
TEST_F(FullDiskLearning, AddingOnAFullDiskIsToldOnceAndWritesNothingMoreEvenWhenSpaceReturns) {
  core.reset();
  const std::string base = db.BasePath, path = db.KnoFileName();
  for (const long long space : {0LL, 700LL, 2500LL, 5517LL, 9000LL, 17000LL, 30000LL, 47000LL, 120000LL}) {
    SCOPED_TRACE("free space " + std::to_string(space));
    sink.Clear();
    ArmWriteFault({ENOSPC, fcEveryCall, base, 1, space});
    const long refused = RefusedWriteCount();
    int i = 0;
    for (; i < 400 && RefusedWriteCount() == refused; ++i) AddAndCommit(db, i);
    ASSERT_NE(RefusedWriteCount(), refused);
    const long calls = WriteFaultCalls();
    for (int k = 0; k < 10; ++k) AddAndCommit(db, i + k);
    EXPECT_EQ(WriteFaultCalls(), calls) << "writes tried after the refusal";
    // Space comes back: still nothing is written until the collection is opened again.
    DisarmWriteFault();
    const std::int32_t elements = db.ElementCount();
    WriteTrap().Arm(0, 0, base);
    for (int k = 0; k < 10; ++k) AddAndCommit(db, i + 10 + k);
    EXPECT_EQ(WriteTrap().count, 0) << "writes after space came back";
    WriteTrap().Disarm();
    EXPECT_EQ(db.ElementCount(), elements);
    std::vector<std::string> errors = sink.Texts(TMsgDlgKind::Error);
    for (const std::string& fatal : sink.Texts(TMsgDlgKind::Fatal)) errors.push_back(fatal);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Nothing more is written to the collection until it is opened again"), std::string::npos)
        << errors[0];
    ExpectNoTornFile(base);
    db.CloseCollection();
    ExpectNoTornFile(base);
    sink.Clear();
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
    const std::int32_t before = db.ElementCount();
    AddAndCommit(db, 1000);
    EXPECT_EQ(db.ElementCount(), before + 1) << "the opening writes again";
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    if (HasFailure()) return;
  }
}
