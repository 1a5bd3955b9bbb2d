// Collections of older layouts: the question, the backup copy, the conversions with their byte maps,
// and refusals that leave every file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "collection/collection_fixture.h"
#include "collection/open_close.h"
#include "collection/settings.h"
#include "foundation/file_copy.h"
#include "foundation/queue.h"
#include "foundation/shell_services.h"
#include "platform/paths.h"
#include "support/read_calls.h"
#include "support/recording_system_ui.h"

namespace fs = std::filesystem;

namespace {

class THaltRecorder : public IShellServices {
public:
  void HaltProgram() override { ++halts; }
  std::string ProgramBuild() override { return "9.17"; }
  std::string ProgramReleaseDate() override { return "Mar 02, 2026"; }
  int halts = 0;
};

// The main window's copy of a whole collection, as the backup before an upgrade asks for it.
class TCopyingNeighbours : public TStandInNeighbours {
public:
  bool CopyCollection(const std::string& source, const std::string& target, bool move) override {
    copies.push_back(source + " -> " + target + (move ? " (move)" : ""));
    return CopyFileTo(source + ".Kno", target + ".Kno") && CopyDirectoryTree(source, target, false);
  }
  std::vector<std::string> copies;
};

std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = FileBytes(e.path().string());
  return files;
}

// n records of size bytes, record i filled with i + offset.
std::vector<std::uint8_t> Records(int n, std::size_t size, int offset = 0) {
  std::vector<std::uint8_t> bytes;
  for (int i = 1; i <= n; ++i) bytes.insert(bytes.end(), size, std::uint8_t(i + offset));
  return bytes;
}

class UpgradeTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetShellServices(&shell);
    SetCollectionNeighbours(&copier);
    CollectionSettings = TCollectionSettings();
    SetCollectionObject(&db);
    SetSystemUi(&desktop);
  }
  void TearDown() override {
    db.CloseCollection();
    db.CloseKnoFile();
    SetSystemUi(nullptr);
    SetCollectionObject(nullptr);
    SetShellServices(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  // A collection made by the program, closed, its header's version byte (offset 12) set to version.
  std::string Made(int version) {
    std::string path = dir.File("Old");
    sink.Answer(mrYes);
    db.OpenCollection(path, false);
    EXPECT_TRUE(db.IsOpen);
    db.CloseCollection();
    SetVersion(path, version);
    sink.Clear();
    return path;
  }
  void SetVersion(const std::string& kno, int version) {
    auto bytes = FileBytes(kno);
    bytes[12] = std::uint8_t(version);
    WriteBytes(kno, bytes);
  }
  std::string Info(const std::string& name) { return dir.File("Old/info/" + name); }

  TDatabase db;
  THaltRecorder shell;
  TRecordingSystemUi desktop;
  TCopyingNeighbours copier;
};

}  // namespace

TEST_F(UpgradeTest, Version14IsUpgradedAfterTheQuestionWithABackupCopy) {
  std::string kno = Made(14);
  fs::remove(Info("RepetitionHist.dat"));
  WriteBytes(Info("RepHist.dat"), std::vector<std::uint8_t>(40, 0));
  sink.Answer(mrYes);
  sink.AnswerChoice(0);  // "Create a backup copy and continue"
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(shell.halts, 0);
  const std::string question = sink.Texts().at(0);
  EXPECT_EQ(question.rfind("Old collection format detected!\r\nCollection: " + db.BasePath, 0), 0u);
  EXPECT_NE(question.find("\r\nCurrent Korvantis: Build=9.17 released Mar 02, 2026\r\nUpgrading from "),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("The upgrade operation is irreversible!\r\nDo you want to continue?"), std::string::npos);
  // The copy, made by the main window's copy of a collection, holds the old layout.
  EXPECT_EQ(copier.copies, std::vector<std::string>{db.BasePath + " -> " + db.BasePath + "-OldFormat"});
  EXPECT_TRUE(fs::exists(dir.File("Old-OldFormat.Kno")));
  EXPECT_EQ(FileBytes(dir.File("Old-OldFormat/info/RepHist.dat")).size(), 40u);
  // Every history record gains priority -1 and hour 255.
  const auto history = FileBytes(Info("RepetitionHist.dat"));
  ASSERT_EQ(history.size(), 50u);
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t b = 0; b < 25; ++b) EXPECT_EQ(history[r * 25 + b], b < 20 ? 0 : 255) << r << ":" << b;
  EXPECT_FALSE(fs::exists(Info("RepHist.dat")));
  EXPECT_TRUE(fs::exists(dir.File("Old/temp/OldRepHist.dat")));
  EXPECT_FALSE(CollectionSettings.AutoPostpone);
  EXPECT_FALSE(CollectionSettings.AutoSort);
  db.CloseCollection();
  EXPECT_EQ(FileBytes(kno)[12], 16);
  EXPECT_EQ(FileBytes(dir.File("Old-OldFormat.Kno"))[12], 14);
  // Opened again, nothing is asked.
  sink.Clear();
  db.OpenCollection(kno, false);
  EXPECT_TRUE(db.IsOpen);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST_F(UpgradeTest, RefusalsLeaveEveryFileAsItWas) {
  const struct {
    int version, answer, choice;
    bool readOnly;
    int halts;
    const char* text;
  } cases[] = {
      {14, mrNo, -1, false, 1, "Old collection format detected!"},            // declined
      {14, mrYes, 2, false, 1, "Old collection format detected!"},            // quit in the backup choice
      // A newer (or damaged) version ends the program, read-only or not.
      {17, mrYes, -1, false, 1, "To open this collection you need a newer version of Korvantis!"},
      {17, mrYes, -1, true, 1, "To open this collection you need a newer version of Korvantis!"},
      {255, mrYes, -1, false, 1, "To open this collection you need a newer version of Korvantis!"},
      {15, mrYes, -1, true, 0, "Old system structure detected\r\nUpgrade is impossible due to ReadOnly status"},
      // A conversion that fails refuses the opening with the header reading's own words.
      {12, mrYes, 1, false, 0, "Cannot open system info file: "},
  };
  std::string kno = Made(14);
  WriteBytes(Info("burden.dat"), Records(3, 6));
  // The workload file the burden file would become cannot be put in place.
  fs::remove(Info("workload.dat"));
  fs::create_directories(Info("workload.dat"));
  WriteBytes(Info("workload.dat") + "/in the way", {1});
  for (const auto& c : cases) {
    SetVersion(kno, c.version);
    if (c.readOnly) ::chmod(kno.c_str(), 0444);
    const auto before = Snapshot(dir.str());
    shell.halts = 0;
    sink.Clear();
    sink.Answer(c.answer);
    if (c.choice >= 0) sink.AnswerChoice(c.choice);
    std::string path = kno;
    db.OpenCollection(path, false);
    EXPECT_FALSE(db.IsOpen) << c.version;
    db.CloseKnoFile();
    EXPECT_EQ(shell.halts, c.halts) << c.version;
    bool named = false;
    for (const auto& t : sink.Texts()) named |= t.rfind(c.text, 0) == 0;
    EXPECT_TRUE(named) << c.text;
    ::chmod(kno.c_str(), 0644);
    EXPECT_EQ(Snapshot(dir.str()), before) << c.version;
  }
}

// A collection of a newer layout: the message points to the web site and asks nothing, the page about
// versions opens in the browser once, and the program ends; only for a newer layout.
TEST_F(UpgradeTest, ANewerLayoutOpensThePageAboutVersionsAndEndsTheProgram) {
  std::string kno = Made(14);
  for (const int version : {17, 255, 15}) {
    SetVersion(kno, version);
    desktop.opened.clear();
    shell.halts = 0;
    sink.Clear();
    sink.Answer(mrNo);  // the old layout's question is declined
    std::string path = kno;
    db.OpenCollection(path, false);
    EXPECT_FALSE(db.IsOpen) << version;
    db.CloseKnoFile();
    EXPECT_EQ(shell.halts, 1) << version;
    if (version < 16) {
      EXPECT_TRUE(desktop.opened.empty()) << version;
      continue;
    }
    ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
    const std::string& text = sink.shown[0].text;
    const std::string last = "\r\nNewer versions are published on the Korvantis web site\r\nAbort?";
    EXPECT_EQ(text.rfind("To open this collection you need a newer version of Korvantis!\r\nCollection: " + dir.File("Old") +
                         "\r\nCurrent version: Korvantis 2008\r\n", 0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << text;
    ASSERT_EQ(desktop.opened.size(), 1u) << version;
    EXPECT_EQ(desktop.opened[0].rfind("https://", 0), 0u) << desktop.opened[0];
    EXPECT_NE(desktop.opened[0].find("versions"), std::string::npos) << desktop.opened[0];
  }
}

TEST_F(UpgradeTest, Version12ConvertsWorkloadAndMendsAZeroBurden) {
  std::string kno = MakeCollection("Old", {0, 0}, 50);
  SetVersion(kno, 12);
  // Old records: items (2 bytes) and a 4-byte burden; new: items, 2 zero bytes for topics, burden.
  WriteBytes(Info("burden.dat"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  sink.Answer(mrYes);
  sink.AnswerChoice(1);  // continue without a copy
  ASSERT_TRUE(Open(db, kno)) << ::testing::PrintToString(sink.Texts());
  EXPECT_DOUBLE_EQ(db.Header.ItemBurden, 0.1);
  EXPECT_EQ(FileBytes(Info("workload.dat")), (std::vector<std::uint8_t>{1, 2, 0, 0, 3, 4, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12}));
  EXPECT_FALSE(fs::exists(Info("burden.dat")));
  EXPECT_FALSE(fs::exists(dir.File("Old-OldFormat.Kno")));
}

TEST_F(UpgradeTest, OlderRecordFilesBesideNewOnesFollowTheVersion) {
  std::string kno = MakeCollection("Old", {0, 0, 1, 1});
  const auto elinfo = FileBytes(Info("elinfo.dat"));
  const auto contents = FileBytes(Info("contents.dat"));
  // Version 9: the newer files win and the old ones go.
  WriteBytes(Info("iteminfo.dat"), Records(3, 39));
  WriteBytes(Info("hierarch.dat"), Records(3, 33));
  SetVersion(kno, 9);
  sink.Answer(mrYes);
  sink.AnswerChoice(1);
  ASSERT_TRUE(Open(db, kno));
  db.RunFileUpgrades();
  EXPECT_FALSE(fs::exists(Info("iteminfo.dat")));
  EXPECT_FALSE(fs::exists(Info("hierarch.dat")));
  EXPECT_EQ(FileBytes(Info("elinfo.dat")), elinfo);
  EXPECT_EQ(FileBytes(Info("contents.dat")), contents);
  db.CloseKnoFile();

  // Version 8: the old files win and are converted with their byte maps.
  WriteBytes(Info("iteminfo.dat"), Records(3, 39));
  WriteBytes(Info("optional.dat"), Records(2, 24, 100));  // ends before the third element
  WriteBytes(Info("hierarch.dat"), Records(3, 33, 50));
  SetVersion(kno, 8);
  sink.Answer(mrYes);
  sink.AnswerChoice(1);
  ASSERT_TRUE(Open(db, kno));
  db.RunFileUpgrades();
  const auto e = FileBytes(Info("elinfo.dat"));
  ASSERT_EQ(e.size(), 3 * 47u);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t b = 0; b < 47; ++b) {
      const std::uint8_t own = std::uint8_t(r + 1), optional = r < 2 ? std::uint8_t(r + 101) : 0;
      const std::uint8_t want = b < 37 || b == 38 ? own : b >= 39 && b <= 42 ? optional : 0;
      EXPECT_EQ(e[r * 47 + b], want) << r << ":" << b;
    }
  const auto c = FileBytes(Info("contents.dat"));
  ASSERT_EQ(c.size(), 3 * 37u);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t b = 0; b < 37; ++b) EXPECT_EQ(c[r * 37 + b], b < 29 ? r + 51 : 0) << r << ":" << b;
  for (const char* gone : {"iteminfo.dat", "optional.dat", "hierarch.dat"}) EXPECT_FALSE(fs::exists(Info(gone))) << gone;
}

TEST_F(UpgradeTest, AVeryOldCollectionGetsTheDefaultModelNotTheOneInMemory) {
  std::string kno = Made(5);
  fs::remove(Info("kr8opt.dat"));
  // What the collection open before left in memory is not this collection's model.
  db.OptimizationRecord->OF(3, 3) = 9999;
  sink.Answer(mrYes);
  sink.AnswerChoice(1);  // "Continue" without a copy
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  TOptimizationRecord defaults;
  CreateOptimizationRecord(defaults);
  EXPECT_EQ(*db.OptimizationRecord, defaults);
  const auto file = FileBytes(Info("kr8opt.dat"));
  ASSERT_EQ(file.size(), kOptimizationRecordSize);
  EXPECT_EQ(DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize>(file.data(), file.size())),
            defaults);
}

namespace {

// Old record files from a current one: the bytes the older layout kept of each record.
std::vector<std::uint8_t> OldRecords(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                     const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                                     std::size_t padding = 0) {
  std::vector<std::uint8_t> old;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    for (auto [from, to] : spans) old.insert(old.end(), bytes.begin() + std::ptrdiff_t(at + from), bytes.begin() + std::ptrdiff_t(at + to));
    old.insert(old.end(), padding, 0);
  }
  return old;
}

}  // namespace

TEST_F(UpgradeTest, AVersion8CollectionWithLearnedItemsOpensWithEveryRecordConverted) {
  std::string kno = dir.File("Old");
  sink.Answer(mrYes);
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen);
  for (int i = 0; i < 4; ++i) {
    const std::int32_t n = db.AddElement(0, 1, ElementType::Item, 2);
    ASSERT_GT(n, 0);
    db.PendingQueue->Add(n, true);
    ASSERT_TRUE(db.CommitElement(n, 3 + i, true));
  }
  db.CloseCollection();
  kno = dir.File("Old.Kno");
  const auto contents = FileBytes(Info("contents.dat")), elinfo = FileBytes(Info("elinfo.dat")),
             history = FileBytes(Info("RepetitionHist.dat")), workload = FileBytes(Info("workload.dat"));
  ASSERT_FALSE(history.empty());
  // The layout of version 8: shorter tree nodes, element records split in two files, 17-byte history
  // records, workload without topics, no repetition schedule.
  WriteBytes(Info("hierarch.dat"), OldRecords(contents, 37, {{0, 29}}, 4));
  WriteBytes(Info("iteminfo.dat"), OldRecords(elinfo, 47, {{0, 37}, {37, 39}}));
  WriteBytes(Info("optional.dat"), OldRecords(elinfo, 47, {{39, 43}}, 20));
  WriteBytes(Info("reps.dat"), OldRecords(history, 25, {{0, 17}}));
  WriteBytes(Info("burden.dat"), OldRecords(workload, 8, {{0, 2}, {4, 8}}));
  for (const char* gone : {"contents.dat", "elinfo.dat", "RepetitionHist.dat", "workload.dat", "repetitions.dat"})
    fs::remove(Info(gone));
  SetVersion(kno, 8);

  sink.Answer(mrYes);
  sink.AnswerChoice(1);  // continue without a copy
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(FileBytes(Info("contents.dat")), contents);
  EXPECT_EQ(FileBytes(Info("elinfo.dat")), elinfo);
  const auto h = FileBytes(Info("RepetitionHist.dat"));
  ASSERT_EQ(h.size(), history.size());
  for (std::size_t at = 0; at < h.size(); at += 25)
    for (std::size_t b = 0; b < 25; ++b)
      EXPECT_EQ(h[at + b], b < 17 ? history[at + b] : b < 20 ? 0 : 255) << at / 25 << ":" << b;
  const auto w = FileBytes(Info("workload.dat"));
  ASSERT_EQ(w.size(), workload.size());
  for (std::size_t at = 0; at < w.size(); at += 8)
    for (std::size_t b = 0; b < 8; ++b) EXPECT_EQ(w[at + b], b == 2 || b == 3 ? 0 : workload[at + b]);
  // The schedule is made again from the records.
  for (std::int32_t n = 2; n <= 5; ++n) {
    TElementInfo r;
    db.ReadElementInfo(n, r);
    EXPECT_EQ(db.RepetitionSchedule->Get(n), r.LastRepetition + r.Interval) << n;
  }
  for (const char* old : {"hierarch.dat", "iteminfo.dat", "optional.dat", "reps.dat", "RepHist.dat", "burden.dat"})
    EXPECT_FALSE(fs::exists(Info(old))) << old;
  db.CloseCollection();
  EXPECT_EQ(FileBytes(kno)[12], 16);
}

// Old text registries kept texts in "text.reg" and their members in 18-byte "text.ITI" records. Every
// text comes back whole after the upgrade, the longest ones included.
TEST_F(UpgradeTest, OldRegistryTextsKeepEveryCharacter) {
  std::string kno = Made(16);
  sink.Answer(mrYes);
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen);
  std::vector<std::string> texts;
  std::vector<std::int32_t> positions;
  for (std::size_t size : {1u, 200u, 249u, 250u, 252u, 254u, 255u, 256u, 1000u}) {
    texts.push_back(std::string(size - 1, char('a' + size % 26)) + "z");
    positions.push_back(db.TextRegistry->AddText(texts.back()));
  }
  db.CloseCollection();
  // The same members in the old layout: ".mem" bytes 0..4, 10..13, 18..25 are the old 0..4, 6..9, 10..17.
  const std::string stem = dir.File("Old/registry/text");
  const auto mem = FileBytes(stem + ".mem");
  ASSERT_EQ(mem.size() % 30, 0u);
  std::vector<std::uint8_t> iti;
  for (std::size_t at = 0; at < mem.size(); at += 30) {
    std::vector<std::uint8_t> r(18, 0);
    std::copy(mem.begin() + std::ptrdiff_t(at), mem.begin() + std::ptrdiff_t(at + 5), r.begin());
    std::copy(mem.begin() + std::ptrdiff_t(at + 10), mem.begin() + std::ptrdiff_t(at + 14), r.begin() + 6);
    std::copy(mem.begin() + std::ptrdiff_t(at + 18), mem.begin() + std::ptrdiff_t(at + 26), r.begin() + 10);
    iti.insert(iti.end(), r.begin(), r.end());
  }
  WriteBytes(stem + ".ITI", iti);
  fs::remove(stem + ".mem");
  fs::rename(stem + ".rtx", stem + ".reg");

  sink.Clear();
  db.OpenCollection(kno, false);
  ASSERT_TRUE(db.IsOpen);
  EXPECT_FALSE(fs::exists(stem + ".ITI"));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string text;
    std::int32_t p = positions[i];
    db.TextRegistry->GetMemberText(p, text);
    EXPECT_EQ(text, texts[i]) << texts[i].size() << " characters";
  }
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// An old history file that states gigabytes it does not hold (its records, then a hole, or one real byte
// far past them) is copied aside and converted up to its real records: said once, and neither the copy
// nor the conversion reads or writes what the file only states.
TEST_F(UpgradeTest, ASparseOldHistoryIsCopiedAndConvertedUpToItsRealRecords) {
  constexpr off_t kStatedHistory = off_t(3) << 30;
  for (const bool lastByte : {false, true}) {
    SCOPED_TRACE(lastByte ? "with a real last byte" : "a hole after the records");
    // Each round starts from a collection of its own.
    fs::remove_all(dir.File("Old"));
    fs::remove(dir.File("Old.Kno"));
    std::string kno = Made(14);
    fs::remove(Info("RepetitionHist.dat"));
    const std::vector<std::uint8_t> records = Records(2, 20, 40);
    WriteBytes(Info("RepHist.dat"), records);
    const int fd = ::open(Info("RepHist.dat").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kStatedHistory), 0);
    if (lastByte) ASSERT_EQ(::pwrite(fd, "\x7f", 1, kStatedHistory - 1), 1);
    ::close(fd);
    const long readBefore = IoCalls("rchar:"), writtenBefore = IoCalls("wchar:");
    sink.Answer(mrYes);
    sink.AnswerChoice(1);  // continue without a backup copy
    db.OpenCollection(kno, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_LT(IoCalls("rchar:") - readBefore, 64L << 20) << "the upgrade read the holes of the old file";
    EXPECT_LT(IoCalls("wchar:") - writtenBefore, 16L << 20) << "the upgrade wrote the holes of the old file";
    EXPECT_EQ(FileBytes(dir.File("Old/temp/OldRepHist.dat")), records);
    const auto history = FileBytes(Info("RepetitionHist.dat"));
    ASSERT_EQ(history.size(), 50u);
    for (std::size_t r = 0; r < 2; ++r)
      for (std::size_t b = 0; b < 25; ++b) EXPECT_EQ(history[r * 25 + b], b < 20 ? records[r * 20 + b] : 255);
    EXPECT_FALSE(fs::exists(Info("RepHist.dat")));
    // The question, the choice, and one word about the file.
    const auto infos = sink.Texts(TMsgDlgKind::Information);
    ASSERT_EQ(infos.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(infos[0].find("RepHist.dat: " + std::to_string(kStatedHistory) + " bytes, 2 records converted"),
              std::string::npos)
        << infos[0];
    db.CloseCollection();
  }
}
