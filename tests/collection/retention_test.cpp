// Retention records: the day layout, registering repetitions, reading retention, rebuilding from history.
#include <array>
#include <filesystem>

#include "history_test_support.h"

namespace {

// The six counters are stored as 16-bit values, low byte first, so 0x0102 becomes the bytes 2, 1.
// The byte values differ from field to field, so a swapped field or byte order fails here, and
// 0xFFFF covers the top of the range.
TEST(RetentionRecordCodec, LayoutAndRoundTrip) {
  const TRetentionRecord r{0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0xFFFF};
  std::array<std::uint8_t, kRetentionRecordSize> b{};
  EncodeRetentionRecord(r, b);
  EXPECT_EQ(b, (std::array<std::uint8_t, kRetentionRecordSize>{2, 1, 4, 3, 6, 5, 8, 7, 0x0A, 9, 0xFF, 0xFF}));
  EXPECT_EQ(DecodeRetentionRecord(b), r);
}

class RetentionTest : public HistoryTest {
protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // Both files start empty but present, since a missing one is a case of its own: registering
    // without Ret.dat reports an error, and reading without BackRet.dat gives a retention of -1.
    WriteBytes(Info("Ret.dat"), {});
    WriteBytes(Info("BackRet.dat"), {});
  }

  // Takes the day straight from the file's bytes, without the database's own reading calls. Days
  // count from 1: day 1 is at offset 0 and day 300 comes after 299 records, so the day must be at
  // least 1.
  TRetentionRecord Day(bool back, std::int32_t day) {
    const auto bytes = FileBytes(Info(back ? "BackRet.dat" : "Ret.dat"));
    // A day past the end reads as a zero record, so a comparison with an empty record cannot tell
    // a day never written from a cleared one.
    if (std::size_t(day) * kRetentionRecordSize > bytes.size()) return {};
    return DecodeRetentionRecord(std::span<const std::uint8_t, kRetentionRecordSize>(
        bytes.data() + std::size_t(day - 1) * kRetentionRecordSize, kRetentionRecordSize));
  }
  void SetDay(bool back, std::int32_t day, const TRetentionRecord& r) {
    bool opened = false;
    OpenRetentionFiles(db, opened);
    WriteRetentionRecord(RetentionFile(back), day, r);
    CloseRetentionFiles(opened);
  }
  void Register(int reps, int lapses, bool automatic, int grade, int today, int interval, std::int32_t element = 2) {
    std::int32_t link = 0;
    RegisterRepetition(db, element, reps, lapses, automatic, link, 2, 10, 2.5, grade, today, interval);
  }
};

TEST_F(RetentionTest, AGradedRepetitionCountsOnItsDayAndOnThePreviousOne) {
  Register(3, 0, false, 4, 300, 10);
  EXPECT_EQ(Day(false, 300), (TRetentionRecord{0, 0, 1, 0, 0, 0}));
  // BackRet counts the repetition on the day of the previous one, today less the interval: 300 -
  // 10 = 290.
  EXPECT_EQ(Day(true, 290), (TRetentionRecord{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(FileBytes(Info("Ret.dat")).size(), 300 * kRetentionRecordSize);
  const auto history = HistoryFile();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Grade, 4);
  EXPECT_EQ(history[0].Priority, 20);
}

// A first repetition has no previous day, so BackRet stays empty, and the item goes into the
// new-item counter alone although its grade is 4.
TEST_F(RetentionTest, MemorizingCountsANewItemOnlyInRet) {
  Register(1, 0, false, 4, 5, 0);
  EXPECT_EQ(Day(false, 5), (TRetentionRecord{1, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(FileBytes(Info("BackRet.dat")).empty());
}

// The mode wins over the grade: an automatic repetition is stored with grade -1 and counted
// nowhere, even when a grade of 4 comes with it. A non-automatic one without a grade is stored as
// 6 and counted as ungraded.
TEST_F(RetentionTest, AutomaticAndMisgradedRepetitions) {
  struct Case {
    bool automatic;
    int grade;
    std::int8_t stored;
    std::string message;
    TRetentionRecord ret, back;
  } cases[] = {
      {true, -1, -1, "", {}, {}},
      {true, 4, -1, "Grade is not -1 in automatic mode", {}, {}},
      {false, -1, 6, "Grade is -1 in non-automatic mode", {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}},
      {false, 1, 1, "", {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}},
  };
  // Each case moves on to a fresh day, 21 to 24, with previous days 14 to 17, so no case sees the
  // counters of another.
  std::int32_t day = 20;
  for (const auto& c : cases) {
    sink.Clear();
    Register(2, 0, c.automatic, c.grade, ++day, 7);
    EXPECT_EQ(HistoryFile().back().Grade, c.stored) << c.grade;
    EXPECT_EQ(sink.Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(Day(false, day), c.ret) << c.grade;
    EXPECT_EQ(Day(true, day - 7), c.back) << c.grade;
  }
}

TEST_F(RetentionTest, WithoutRetentionFilesTheHistoryRecordIsStillWritten) {
  std::filesystem::remove(Info("Ret.dat"));
  Register(2, 0, false, 4, 30, 10);
  EXPECT_TRUE(SinkHas("Error updating repetition history"));
  EXPECT_EQ(HistoryFile().size(), 1u);
  // A day that cannot be read also gives 0; only the message tells it from a day without new
  // items.
  EXPECT_EQ(GetNewItemsOfDay(db, 4), 0);
  EXPECT_EQ(sink.Last(), "Cannot get new items from day #4");
}

TEST_F(RetentionTest, AFullCounterFailsInsteadOfWrapping) {
  // Grade5 is already at the top of its 16 bits, so one more would turn it into 0.
  SetDay(false, 3, TRetentionRecord{0, 65535, 0, 0, 0, 0});
  RegisterGradedRepetition(db, 3, 3, false, 5);
  EXPECT_TRUE(SinkHas("Error updating retention record"));
  EXPECT_EQ(Day(false, 3).Grade5, 65535);
}

TEST_F(RetentionTest, RetentionOfADay) {
  SetDay(false, 7, TRetentionRecord{2, 0, 0, 0, 0, 3});
  SetDay(false, 8, TRetentionRecord{0, 1, 1, 1, 1, 0});
  SetDay(true, 8, TRetentionRecord{0, 0, 0, 0, 4, 0});
  // Retention is the share of the first three grade counters in all four: day 8 has 3 of 4 in Ret,
  // 0.75, and 0 of 4 in BackRet. Without graded repetitions it is -0.01, also past the end of the
  // file, while day 0 and a missing file give -1. The total adds new, graded and ungraded: 2 + 0 +
  // 3 = 5.
  struct Case {
    bool back;
    std::int32_t day;
    double retention;
    int newItems, graded, withoutGrade, total;
  } cases[] = {
      {false, 7, -0.01, 2, 0, 3, 5}, {false, 8, 0.75, 0, 4, 0, 4}, {true, 8, 0, 0, 4, 0, 4},
      {false, 0, -1, 0, 0, 0, 0},    {false, 99, -0.01, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double retention = 0;
    int newItems = 9, graded = 9, withoutGrade = 9, total = 9;
    ComputeRetentionOfDay(db, c.back, c.day, retention, newItems, graded, withoutGrade, total);
    EXPECT_EQ(retention, c.retention) << c.day;
    EXPECT_EQ(newItems, c.newItems);
    EXPECT_EQ(graded, c.graded);
    EXPECT_EQ(withoutGrade, c.withoutGrade);
    EXPECT_EQ(total, c.total);
  }
  EXPECT_EQ(GetNewItemsOfDay(db, 7), 2);
  std::filesystem::remove(Info("BackRet.dat"));
  double retention = 0;
  int graded = 9, total = 9;
  GetRetentionOfDay(db, true, 8, retention, graded, total);
  EXPECT_EQ(retention, -1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Each read needs only its own file: the other one missing changes nothing.
TEST_F(RetentionTest, ReadingADayOpensOnlyTheFileItReads) {
  // Both records give 3 of 4, so the retention is the same in both cases; the new items, 2 against
  // 0, show which file was read.
  SetDay(false, 8, TRetentionRecord{2, 1, 1, 1, 1, 0});
  SetDay(true, 8, TRetentionRecord{0, 0, 0, 3, 1, 0});
  struct Case {
    const char* missing;
    bool back;
    double retention;
    int newItems;
  } cases[] = {{"BackRet.dat", false, 0.75, 2}, {"Ret.dat", true, 0.75, 0}};
  for (const auto& c : cases) {
    const auto kept = FileBytes(Info(c.missing));
    std::filesystem::remove(Info(c.missing));
    sink.Clear();
    double retention = 0;
    int newItems = 9, graded = 9, withoutGrade = 9, total = 9;
    ComputeRetentionOfDay(db, c.back, 8, retention, newItems, graded, withoutGrade, total);
    EXPECT_EQ(retention, c.retention) << c.missing;
    EXPECT_EQ(newItems, c.newItems) << c.missing;
    EXPECT_EQ(graded, 4) << c.missing;
    EXPECT_EQ(total, c.newItems + 4) << c.missing;
    if (!c.back) EXPECT_EQ(GetNewItemsOfDay(db, 8), 2);
    EXPECT_TRUE(sink.shown.empty()) << sink.Last();
    WriteBytes(Info(c.missing), kept);
  }
}

TEST_F(RetentionTest, WritingBeyondTheEndFillsTheGapWithZeroDays) {
  for (int d = 1; d <= 40; ++d) SetDay(false, d, TRetentionRecord{1, 1, 1, 1, 1, 1});
  SetDay(false, 50, TRetentionRecord{0, 0, 0, 0, 0, 9});
  EXPECT_EQ(FileBytes(Info("Ret.dat")).size(), 50 * kRetentionRecordSize);
  EXPECT_EQ(Day(false, 40), (TRetentionRecord{1, 1, 1, 1, 1, 1}));
  for (int d = 41; d <= 49; ++d) EXPECT_EQ(Day(false, d), TRetentionRecord{});
  EXPECT_EQ(Day(false, 50).Ungraded, 9);
  SetDay(false, 0, TRetentionRecord{1, 1, 1, 1, 1, 1});  // ignored
  EXPECT_EQ(FileBytes(Info("Ret.dat")).size(), 50 * kRetentionRecordSize);
  DeleteRetentionData(db, false, 40);
  EXPECT_EQ(Day(false, 40), TRetentionRecord{});
  EXPECT_EQ(Day(false, 39), (TRetentionRecord{1, 1, 1, 1, 1, 1}));
}

TEST_F(RetentionTest, AMissingFileIsRebuiltFromTheHistory) {
  // Element 2 (item): first repetition, an ungraded one with 1 repetition and 2 lapses, an ungraded one
  // with 3 repetitions. Element 1 (topic): one repetition.
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(2, 1, 2, 20, 10, -1, 1), Rec(2, 3, 2, 40, 20, -1, 2),
                    Rec(1, 1, 0, 15, 5, 6)});
  // RepHist is the number of the element's last history record, counted from 1, and the last
  // argument of Rec points to the one before. Element 2 runs 3, 2, 1, and the topic's only record
  // is number 4.
  ChangeElement(2, [](TElementInfo& e) { e.RepHist = 3; });
  ChangeElement(1, [](TElementInfo& e) { e.RepHist = 4; });
  SetDay(true, 5, TRetentionRecord{7, 7, 7, 7, 7, 7});  // stale: the rebuild starts both files empty
  std::filesystem::remove(Info("Ret.dat"));
  VerifyRetentionData(db);
  EXPECT_EQ(Day(false, 10), (TRetentionRecord{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Day(false, 20), (TRetentionRecord{0, 0, 0, 0, 1, 0}));  // taken as grade 2
  EXPECT_EQ(Day(true, 10), (TRetentionRecord{0, 0, 0, 0, 1, 1}));  // and the topic's previous day
  EXPECT_EQ(Day(false, 40), (TRetentionRecord{0, 0, 1, 0, 0, 0}));  // taken as grade 4
  EXPECT_EQ(Day(true, 20), (TRetentionRecord{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Day(false, 15), (TRetentionRecord{0, 0, 0, 0, 0, 1}));  // the topic, ungraded
  EXPECT_EQ(Day(true, 5), TRetentionRecord{});
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // Both files present: nothing happens.
  const auto ret = FileBytes(Info("Ret.dat"));
  VerifyRetentionData(db);
  EXPECT_EQ(FileBytes(Info("Ret.dat")), ret);
}

TEST_F(RetentionTest, ARecordFromBeforeTheFirstDayEndsTheElement) {
  // The first record is on day 5 with an interval of 10, so its previous repetition falls on day
  // -5, which is the reported 2024-03-04 when day 1 is 2024-03-10. The record of day 30 would be
  // valid alone but is not counted either.
  AddHistoryToRetention(db, 2, {Rec(2, 2, 0, 5, 10, 4), Rec(2, 3, 0, 30, 25, 4)}, ElementType::Item);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Date from before the first day found\r\n   Element #2\r\n   "
                                                   "Date: 2024-03-04\r\n   First day: 2024-03-10"});
  EXPECT_TRUE(FileBytes(Info("Ret.dat")).empty());
}

}  // namespace
