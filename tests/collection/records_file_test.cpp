// Element records, days and the open-once discipline on a real collection.
#include "collection_fixture.h"
#include "foundation/dates.h"
#include "foundation/queue.h"

namespace {

using ElementRecordsTest = CollectionTest;
using DaysTest = CollectionTest;

TEST_F(ElementRecordsTest, WrittenRecordLandsAtItsOffsetAndReadsBack) {
  const std::string kno = MakeCollection("E", {0, 0, 1, 1});
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  db.Header.Memorized = 1;
  TElementInfo e;
  db.NewElementInfo(e, ElementType::Item);
  EXPECT_EQ(e.Ordinal, 3);  // the header's Total
  EXPECT_EQ(e.AFactor, 3000);
  EXPECT_EQ(e.FirstGrade, 8);
  EXPECT_EQ(e.ComponentPtr, -1);
  e.Status = ElementStatus::Memorized;
  e.Interval = 12;
  e.LastRepetition = 40;
  db.WriteElementInfo(2, e);
  const auto bytes = FileBytes(dir.File("E/info/elinfo.dat"));
  ASSERT_EQ(bytes.size(), 3 * kElementInfoSize);
  std::array<std::uint8_t, kElementInfoSize> expected{};
  EncodeElementInfo(e, expected);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + kElementInfoSize));
  TElementInfo back;
  db.ReadElementInfo(2, back);
  EXPECT_EQ(back, e);
  // n = count + 1 appends.
  db.WriteElementInfo(4, e);
  EXPECT_EQ(db.ElementCount(), 4);
}

TEST_F(ElementRecordsTest, ReadRulesAndOutOfRangeReads) {
  const std::string kno = MakeCollection("R", {0, 0, 1});
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  TElementInfo e;
  db.NewElementInfo(e, ElementType::Item);
  e.Status = ElementStatus::Dismissed;
  e.Repetitions = 253;
  e.Lapses = 251;
  e.LastRepetition = 17;
  db.WriteElementInfo(2, e);

  TElementInfo r;
  db.ReadElementInfo(2, r);
  EXPECT_EQ(r.Repetitions, 250);
  EXPECT_EQ(r.Lapses, 250);
  EXPECT_EQ(r.LastRepetition, 0);  // nothing memorized in the collection yet
  EXPECT_EQ(FileBytes(dir.File("R/info/elinfo.dat"))[kElementInfoSize + 23], 253);  // the file keeps it
  db.Header.Memorized = 1;
  db.ReadElementInfo(2, r);
  EXPECT_EQ(r.LastRepetition, 17);

  // Beyond the file: a report and a neutral record, whatever the caller's record held.
  r.Status = ElementStatus::Deleted;
  r.TitlePtr = 1234;
  sink.Clear();
  db.ReadElementInfo(3, r);
  EXPECT_EQ(sink.Last(), "Element ID is greater than the size of the collection!\r\nElement #3\r\nCollection size: 2");
  EXPECT_EQ(r.Type, ElementType::Neutral);
  EXPECT_EQ(r.Status, ElementStatus::Pending);
  EXPECT_EQ(r.TitlePtr, 0);
  // A negative number: the report, and the caller's record as it was.
  r.Status = ElementStatus::Memorized;
  r.TitlePtr = 4321;
  r.Interval = 9;
  sink.Clear();
  db.ReadElementInfo(-1, r);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Wrong element number! Element #-1"});
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.TitlePtr, 4321);
  EXPECT_EQ(r.Interval, 9);

  // Element 0 is a failed read: a deleted item, reported as fatal.
  sink.Clear();
  db.ReadElementInfo(0, r);
  EXPECT_EQ(r.Type, ElementType::Item);
  EXPECT_EQ(r.Status, ElementStatus::Deleted);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Fatal);

  EXPECT_TRUE(db.IsDeleted(0));
  EXPECT_EQ(db.GetElementType(0), ElementType::Neutral);
  EXPECT_TRUE(db.ElementExists(1));
  EXPECT_TRUE(db.IsDismissed(2));
  EXPECT_TRUE(db.IsItem(2));
  db.MarkPending(2);
  EXPECT_TRUE(db.IsPending(2));
}

TEST_F(ElementRecordsTest, NestedOpensShareOneHandle) {
  const std::string kno = MakeCollection("N", {0, 0, 1});
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  bool outer = false, inner = false;
  db.OpenElementInfoFile(outer);
  EXPECT_TRUE(outer);
  db.OpenElementInfoFile(inner);
  EXPECT_FALSE(inner);
  db.CloseElementInfoFile(inner);
  EXPECT_TRUE(db.ElementInfoOpen);  // an inner close leaves the file open
  TElementInfo r;
  db.ReadElementInfo(2, r);  // an operation inside the bracket does not close it either
  EXPECT_TRUE(db.ElementInfoOpen);
  db.CloseElementInfoFile(outer);
  EXPECT_FALSE(db.ElementInfoOpen);

  // A missing file is a fatal report and leaves the flag clear.
  std::filesystem::remove(dir.File("N/info/contents.dat"));
  sink.Clear();
  db.OpenContentsFile(outer);
  EXPECT_FALSE(outer);
  EXPECT_FALSE(db.ContentsOpen);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Fatal);
}

TEST_F(ElementRecordsTest, NewNumbersReuseDeletedRecordsFoundByProbes) {
  const std::string kno = MakeCollection("A", {0, 0, 1, 1, 1});
  TDatabase db;
  ASSERT_TRUE(Open(db, kno));
  TFixedRandom random;
  SetRandomSource(&random);
  // Probes of 0.0 land on record 1 (the root, not deleted): five misses append.
  random.values = {0};
  EXPECT_EQ(db.AllocateElementNumber(), 5);
  // Record 3 deleted: a probe of 0.5 x (4 - 1) = 1.5, rounded to even 2, + 1 = 3 finds it.
  TElementInfo e;
  db.ReadElementInfo(3, e);
  e.Status = ElementStatus::Deleted;
  db.WriteElementInfo(3, e);
  random.values = {0x80000000u};
  EXPECT_EQ(db.AllocateElementNumber(), 3);
}

TEST_F(DaysTest, TodayAroundTheFirstDayAndTheMidnightShift) {
  TDatabase db;
  db.NewDataRecord();  // first day 2024-03-10
  struct Case {
    TDateTime now;
    int shift;
    std::int16_t today;
    const char* text;
  };
  const TDateTime first = EncodeDate(2024, 3, 10);
  const Case cases[] = {
      {first + 0.5, 0, 1, "2024-03-10 (Sun)"},
      {first - 0.5, 0, 1, nullptr},   // day 0 is stored as 1
      {first - 1.5, 0, -1, nullptr},
      {first + 1 + EncodeTime(3, 59, 0, 0), 4, 1, "Night 2024-03-10 (Sun)"},
      {first + 1 + EncodeTime(4, 0, 0, 0), 4, 2, "2024-03-11 (Mon)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    clock.now = c.now;
    neighbours.midnightShift = c.shift;
    db.TodayCache = 0;
    EXPECT_EQ(db.Today(), c.today);
    if (c.text) {
      EXPECT_EQ(db.TodayText(), c.text);
    }
  }
  // The cache holds until it is cleared.
  clock.now = first + 5.5;
  EXPECT_EQ(db.Today(), 2);
  db.RecomputeToday();
  EXPECT_EQ(db.Today(), 6);
}

TEST_F(DaysTest, DayAndMonthConversions) {
  TDatabase db;
  db.NewDataRecord();  // first day 2024-03-10, month 1 is March 2024
  EXPECT_EQ(db.DayNumberToDate(1), EncodeDate(2024, 3, 10));
  EXPECT_EQ(db.WordDate(EncodeDate(2024, 3, 12) + 0.9), 3);
  EXPECT_EQ(db.DayNumberOfDateTime(EncodeDate(2024, 3, 9)), 0);
  EXPECT_EQ(db.DayNumberOfDate(2024, 4, 1), 23);
  EXPECT_EQ(DayNumberOfDateAtLeastOne(db, 2024, 1, 1), 1);
  int y = 0, m = 0, d = 0;
  db.DayNumberToYMD(23, y, d, m);
  EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{2024, 4, 1}));
  const struct {
    int year, month, number;
  } months[] = {{2023, 12, 0}, {2024, 2, 0}, {2024, 3, 1}, {2024, 12, 10}, {2025, 1, 11}, {2026, 3, 25}};
  for (const auto& c : months) EXPECT_EQ(db.MonthNumberOfDay(c.year, c.month), c.number) << c.year << "-" << c.month;
  db.MonthNumberToDate(11, m, y);
  EXPECT_EQ((std::array<int, 2>{y, m}), (std::array<int, 2>{2025, 1}));
  // A date beyond the 32-bit day range is reported and gives 1.
  sink.Clear();
  EXPECT_EQ(db.WordDate(1e300), 1);
  EXPECT_EQ(sink.Last().rfind("Wrong date conversion at WordDate: ", 0), 0u);
}

}  // namespace
