// Rebuilding the whole repetition history: contiguous chains, stray records, cancelling.
#include <filesystem>
#include <fstream>

#include "foundation/progress_box.h"
#include "history_test_support.h"
#include "support/read_calls.h"

namespace {

std::vector<std::string> TextLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class HistoryRecoveryTest : public HistoryTest {
protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // Element 2: 5 -> 3 -> 1; element 3: 4 -> 2; 6 a stray of element 4; 7 one of deleted element 5;
    // 8 a cleared record.
    WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(3, 1, 0, 12, 0, 4), Rec(2, 2, 0, 20, 10, 4, 1),
                      Rec(3, 2, 0, 30, 18, 3, 2), Rec(2, 3, 0, 40, 20, 5, 3), Rec(4, 1, 0, 7, 0, 4),
                      Rec(5, 1, 0, 8, 0, 4), THistoryRecord{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    ChangeElement(2, [](TElementInfo& e) { e.RepHist = 5; });
    ChangeElement(3, [](TElementInfo& e) { e.RepHist = 4; });
    ChangeElement(5, [](TElementInfo& e) { e.Status = ElementStatus::Deleted; });
  }
};

TEST_F(HistoryRecoveryTest, ChainsBecomeContiguousAndStraysAreExported) {
  TElementHistory before2, before3;
  ReadElementHistory(db, 2, before2);
  ReadElementHistory(db, 3, before3);
  bool cancelled = true;
  RecoverRepetitionHistory(db, cancelled);
  EXPECT_FALSE(cancelled);

  const auto file = HistoryFile();
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(Element(2).RepHist, 3);
  EXPECT_EQ(Element(3).RepHist, 5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(file[i].Next, i == 0 || i == 3 ? 0u : std::uint32_t(i)) << i;
  TElementHistory after2, after3;
  ReadElementHistory(db, 2, after2);
  ReadElementHistory(db, 3, after3);
  EXPECT_EQ(Unlinked(after2), Unlinked(before2));
  EXPECT_EQ(Unlinked(after3), Unlinked(before3));

  EXPECT_TRUE(SinkHas("Non-empty repetition history of Element #5"));
  EXPECT_TRUE(SinkHas("Repetition history compressed from 200 bytes to 125 bytes"));
  const auto lines = TextLines(db.ReportsFolder() + "/StrayRepetitions.txt");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Repetition history backup");
  EXPECT_EQ(lines[1], "Collection=" + db.BasePath);
  EXPECT_EQ(lines[2].rfind("Date=", 0), 0u);
  EXPECT_EQ(lines[3], "=============== Stray repetition positions ====================");
  EXPECT_EQ(lines[4], "Stray Element #4");
  EXPECT_EQ(lines[5].rfind("Rep=1 Date=", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.dat")));
}

TEST_F(HistoryRecoveryTest, ARebuildCutShortIsFinishedOrUndoneByTheNextCheck) {
  // A rebuild killed between replacing the file and rewriting the links once left elements pointing into
  // other elements' histories.
  TElementHistory before2, before3;
  ReadElementHistory(db, 2, before2);
  ReadElementHistory(db, 3, before3);
  const auto oldHistory = HistoryFile();
  bool cancelled = true;
  RecoverRepetitionHistory(db, cancelled);
  ASSERT_FALSE(cancelled);
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.lnk")));
  const auto newHistory = HistoryFile();
  // The links the rebuild gave, as its journal holds them: element 0 first, 4 bytes each.
  std::vector<std::uint8_t> journal;
  for (std::int32_t e = 0; e <= kElements; ++e) {
    const std::uint32_t link = e == 0 ? 0 : std::uint32_t(Element(e).RepHist);
    for (int k = 0; k < 4; ++k) journal.push_back(std::uint8_t(link >> (8 * k)));
  }
  const auto oldLinks = [&] {
    ChangeElement(2, [](TElementInfo& e) { e.RepHist = 5; });
    ChangeElement(3, [](TElementInfo& e) { e.RepHist = 4; });
  };

  // Killed after the new file took the old one's place: the check makes the records follow it.
  oldLinks();
  WriteBytes(Info("NewRepHist.lnk"), journal);
  CompleteRepetitionHistoryRebuild(db);
  EXPECT_EQ(Element(2).RepHist, 3);
  EXPECT_EQ(Element(3).RepHist, 5);
  TElementHistory after2, after3;
  ReadElementHistory(db, 2, after2);
  ReadElementHistory(db, 3, after3);
  EXPECT_EQ(Unlinked(after2), Unlinked(before2));
  EXPECT_EQ(Unlinked(after3), Unlinked(before3));
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.lnk")));

  // Killed before: the old file and the old links stay, and what the rebuild left behind goes.
  ReleaseKeptRepetitionHistory();
  WriteHistoryFile(newHistory);
  std::filesystem::rename(Info("RepetitionHist.dat"), Info("NewRepHist.dat"));
  WriteHistoryFile(oldHistory);
  const auto oldBytes = FileBytes(Info("RepetitionHist.dat"));
  oldLinks();
  WriteBytes(Info("NewRepHist.lnk"), journal);
  CompleteRepetitionHistoryRebuild(db);
  EXPECT_EQ(Element(2).RepHist, 5);
  EXPECT_EQ(Element(3).RepHist, 4);
  EXPECT_EQ(FileBytes(Info("RepetitionHist.dat")), oldBytes);
  ReadElementHistory(db, 2, after2);
  EXPECT_EQ(Unlinked(after2), Unlinked(before2));
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.lnk")));
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.dat")));
}

// A journal that is not the one a rebuild wrote (another length, a hole of megabytes, links outside the file,
// crossed or to another element's records, no link at all) is refused with one line and applied to
// nothing: the records keep their links.
TEST_F(HistoryRecoveryTest, AJournalThatIsNotTheRebuildsIsRefusedAndNotApplied) {
  bool cancelled = true;
  RecoverRepetitionHistory(db, cancelled);
  ASSERT_FALSE(cancelled);
  ASSERT_EQ(Element(2).RepHist, 3);
  ASSERT_EQ(Element(3).RepHist, 5);
  const auto journalOf = [](std::vector<std::uint32_t> links) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t link : links)
      for (int k = 0; k < 4; ++k) bytes.push_back(std::uint8_t(link >> (8 * k)));
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int64_t hole;  // a size stated past the bytes
  } cases[] = {
      {"a hole of megabytes", {}, std::int64_t(16) << 20},
      {"a link too few", journalOf({0, 0, 3, 5, 0, 0}), 0},
      {"no link at all", journalOf({0, 0, 0, 0, 0, 0, 0}), 0},
      {"a link past the file", journalOf({0, 0, 3, 6, 0, 0, 0}), 0},
      {"crossed links", journalOf({0, 0, 5, 3, 0, 0, 0}), 0},
      {"a link to another element's record", journalOf({0, 0, 4, 5, 0, 0, 0}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Info("NewRepHist.lnk"), c.bytes);
    if (c.hole > 0) std::filesystem::resize_file(Info("NewRepHist.lnk"), std::uintmax_t(c.hole));
    sink.Clear();
    CompleteRepetitionHistoryRebuild(db);
    EXPECT_EQ(Element(2).RepHist, 3);
    EXPECT_EQ(Element(3).RepHist, 5);
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0].rfind("Unfinished rebuild of the repetition history left as it is: ", 0), 0u) << texts[0];
    EXPECT_TRUE(std::filesystem::exists(Info("NewRepHist.lnk")));
  }
}

TEST_F(HistoryRecoveryTest, IntactChainsAreStillRewritten) {
  bool cancelled = false;
  RecoverRepetitionHistory(db, cancelled);
  const auto once = FileBytes(Info("RepetitionHist.dat"));
  sink.Clear();
  RecoverRepetitionHistory(db, cancelled);
  EXPECT_EQ(FileBytes(Info("RepetitionHist.dat")), once);
  EXPECT_TRUE(SinkHas("Repetition history compressed from 125 bytes to 125 bytes"));
}

TEST_F(HistoryRecoveryTest, ACancelledRecoveryLeavesEverythingAsItWas) {
  // 300 more elements, so that the cancel check is reached.
  bool opened = false;
  db.OpenElementInfoFile(opened);
  TElementInfo item;
  db.NewElementInfo(item, ElementType::Item);
  for (int n = kElements + 1; n <= kElements + 300; ++n) db.WriteElementInfo(n, item);
  db.CloseElementInfoFile(opened);
  const auto history = FileBytes(Info("RepetitionHist.dat"));
  const auto elements = FileBytes(Info("elinfo.dat"));
  TProgressBox box;
  box.RequestCancel();
  CurrentProgressBox = &box;
  bool cancelled = false;
  RecoverRepetitionHistory(db, cancelled);
  CurrentProgressBox = nullptr;
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(FileBytes(Info("RepetitionHist.dat")), history);
  EXPECT_EQ(FileBytes(Info("elinfo.dat")), elements);
  EXPECT_FALSE(std::filesystem::exists(Info("NewRepHist.dat")));
  EXPECT_FALSE(SinkHas("Repetition history compressed"));
}

// Records, poll by poll, whether Cancel was enabled.
class TCancelWatchView : public IProgressView {
public:
  static inline std::vector<bool> polls;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override {
    polls.push_back(!kept_);
    return false;
  }
  void HideBox() override {}
  void KeepCancelDisabled(bool keep) override { kept_ = keep; }

private:
  bool kept_ = false;
};

std::unique_ptr<IProgressView> MakeCancelWatchView() { return std::make_unique<TCancelWatchView>(); }

// The review of the histories offers no Cancel, in its own box and in the repair's, which gets its
// Cancel back afterwards.
TEST_F(HistoryRecoveryTest, TheReviewOffersNoCancel) {
  bool opened = false;
  db.OpenElementInfoFile(opened);
  TElementInfo item;
  db.NewElementInfo(item, ElementType::Item);
  for (int n = kElements + 1; n <= kElements + 600; ++n) db.WriteElementInfo(n, item);
  db.CloseElementInfoFile(opened);
  SetProgressViewFactory(&MakeCancelWatchView);
  for (const bool shared : {false, true}) {
    TCancelWatchView::polls.clear();
    TProgressBox repair;
    if (shared) CurrentProgressBox = &repair;
    bool cancelled = true;
    RecoverRepetitionHistory(db, cancelled);
    CurrentProgressBox = nullptr;
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(TCancelWatchView::polls, std::vector<bool>(2, false)) << shared;
    EXPECT_FALSE(repair.CancelKeptDisabled());
    repair.Break();
    EXPECT_TRUE(TCancelWatchView::polls.back()) << shared;
  }
  SetProgressViewFactory(nullptr);
}

}  // namespace

namespace {

// Element 2 with a long history: 200 repetitions, chained newest first.
class LongHistoryRecoveryTest : public HistoryTest {
protected:
  void SetUp() override {
    HistoryTest::SetUp();
    std::vector<THistoryRecord> records;
    for (int k = 1; k <= 200; ++k) records.push_back(Rec(2, k, 0, 10 * k, k == 1 ? 0 : 10, 4, std::uint32_t(k - 1)));
    WriteHistoryFile(records);
    ChangeElement(2, [](TElementInfo& e) { e.RepHist = 200; });
  }
};

}  // namespace

// The rebuilt file is written in order from its start: its records go out together, not one write each.
TEST_F(LongHistoryRecoveryTest, TheRebuiltHistoryIsWrittenInAFewCalls) {
  TElementHistory before;
  ReadElementHistory(db, 2, before);
  ASSERT_EQ(before.size(), 200u);
  const long writes = WriteCalls();
  bool cancelled = true;
  RecoverRepetitionHistory(db, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_LT(WriteCalls() - writes, 60);
  TElementHistory after;
  ReadElementHistory(db, 2, after);
  EXPECT_EQ(Unlinked(after), Unlinked(before));
  EXPECT_EQ(HistoryFile().size(), 200u);
}
