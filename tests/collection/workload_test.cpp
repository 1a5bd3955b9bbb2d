/*
 * Checks the workload file, an array of 8-byte records in which record d - 1 holds the item count,
 * the count of other elements and a carried field for day d. Tests write the file through
 * EncodeAll or let the update functions build it, then read it back decoded or as raw bytes. The
 * later tests cover the readers: single days, months, the diagnostic text, and monthly retention,
 * which comes from the fixture's stats rather than from this file.
 */
#include "collection/learning_statistics.h"
#include "collection/workload.h"
#include "learning_statistics_fixture.h"
#include "platform/records.h"

namespace {

using WorkloadTest = StatisticsTest;

// Lays the records end to end in file order, so the result can be written as a workload file or
// compared with one.
std::vector<std::uint8_t> EncodeAll(const std::vector<TWorkloadRecord>& records) {
  std::vector<std::uint8_t> bytes;
  TByteWriter out(bytes);
  for (const auto& r : records) {
    std::array<std::uint8_t, kWorkloadRecordSize> one{};
    EncodeWorkloadRecord(r, one);
    out.Bytes(one);
  }
  return bytes;
}

TEST_F(WorkloadTest, SchedulingFarAheadExtendsTheFileWithZeroRecords) {
  // The due day is the sum of the fourth and fifth arguments: 400 + 0 here and 399 + 1 below, so
  // both elements land on day 400.
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Item, 1, 0, 400, 0, 2500), +1);
  UpdateLearningParameters(db, MemorizedRecord(ElementType::Topic, 1, 0, 399, 1, 2500), +1);
  const auto bytes = FileBytes(WorkloadPath());
  ASSERT_EQ(bytes.size(), 400u * 8);
  // Record 399 (day 400): one item (bytes 0-1), one other (bytes 2-3), the carried field 0.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end()),
            (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end() - 8, 0), 399 * 8);
  // The file decodes and encodes back to the same bytes.
  EXPECT_EQ(EncodeAll(Workload()), bytes);
}

TEST_F(WorkloadTest, UpdateKeepsTheCarriedFieldAndRefusesCountsOutsideSixteenBits) {
  WriteBytes(WorkloadPath(), EncodeAll({{0, 0, 0}, {65535, 7, 0xDEADBEEF}}));
  // A task counts among the others, so 7 becomes 8 although the item count of that day is already
  // full.
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Task, 1, 0, 1, 1, 2500), +1);
  EXPECT_EQ(Workload()[1], (TWorkloadRecord{65535, 8, 0xDEADBEEF}));

  // Both updates would leave the 16-bit range, 65535 + 1 on day 2 and 0 - 1 on day 1. Each is
  // reported and leaves its record as it was.
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 1, 1, 2500), +1);
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 0, 1, 2500), -1);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot upldate workload statistics for day 2",
                                                    "Cannot upldate workload statistics for day 1"}));
  EXPECT_EQ(Workload(), (std::vector<TWorkloadRecord>{{0, 0, 0}, {65535, 8, 0xDEADBEEF}}));
}

// Many elements falling due on one day: the day's count stops at the cap, and the failure is reported
// once for that day rather than once per element; another day reaching the cap is reported too.
TEST_F(WorkloadTest, ADayReachingTheCapSaturatesAndIsReportedOnce) {
  WriteBytes(WorkloadPath(), EncodeAll({{65533, 0, 0}, {65535, 0, 0}}));
  // The first two additions reach 65535; the other three are refused but give one message
  // together.
  for (int i = 0; i < 5; ++i) UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 0, 1, 2500), +1);
  EXPECT_EQ(Workload()[0].Items, 65535);
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 1, 1, 2500), +1);
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 1, 1, 2500), +1);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot upldate workload statistics for day 1",
                                                    "Cannot upldate workload statistics for day 2"}));
  // Leaving the day counts down from the cap.
  UpdateWorkloadDay(db, MemorizedRecord(ElementType::Item, 1, 0, 0, 1, 2500), -1);
  EXPECT_EQ(Workload()[0].Items, 65534);
}

TEST_F(WorkloadTest, ReadingDays) {
  WriteBytes(WorkloadPath(), EncodeAll({{2, 1, 0}, {0, 0, 0}, {0, 4, 0}, {0, 0, 0}}));
  // The result is items plus others, or -1 for a day before the first or past the last record.
  // Starting from 99 shows that both counts are set to 0 even when the day is refused.
  struct Case {
    std::int32_t day, result, items, others;
  } cases[] = {{0, -1, 0, 0}, {-3, -1, 0, 0}, {1, 3, 2, 1}, {2, 0, 0, 0}, {3, 4, 0, 4}, {5, -1, 0, 0}};
  for (const Case& c : cases) {
    std::int32_t items = 99, others = 99;
    EXPECT_EQ(GetDayWorkload(db, c.day, items, others), c.result) << c.day;
    EXPECT_EQ(items, c.items) << c.day;
    EXPECT_EQ(others, c.others) << c.day;
  }
  // Trailing empty records do not count: day 4 is all zero, so day 3 is the last. An empty file
  // gives 1, not 0.
  EXPECT_EQ(LastWorkloadDay(db), 3);
  WriteBytes(WorkloadPath(), {});
  EXPECT_EQ(LastWorkloadDay(db), 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(WorkloadTest, MonthlyWorkloadAndTheDiagnosticText) {
  // Day 1 is 2024-03-10: days 1..22 are March, 23.. April.
  std::vector<TWorkloadRecord> days(25);
  days[0] = {1, 0, 0};
  days[21] = {2, 3, 0};
  days[22] = {5, 0, 0};
  WriteBytes(WorkloadPath(), EncodeAll(days));
  std::int32_t count = 0, others = 0, items = 0;
  // Days 1 and 22 belong to March: 1 + 2 items and 3 others make 6. The 5 items of day 23 fall in
  // April and must not be added.
  EXPECT_EQ(GetMonthlyWorkload(db, 2024, 3, count, others, items), 6);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(items, 3);
  EXPECT_EQ(others, 3);
  EXPECT_EQ(GetMonthlyWorkload(db, 2024, 2, count, others, items), 0);  // before the first day
  // The count is the length of the calendar month, set even when the whole month precedes the
  // collection.
  EXPECT_EQ(count, 29);

  SetToday(22);
  std::string text = "Workload:\r\n";
  // Offsets are relative to today, day 22, so the range covers days 0 to 2. Day 0 does not exist
  // and gets no line.
  CollectWorkloadData(db, -22, -20, text);
  EXPECT_EQ(text, "Workload:\r\n"
                  "1. Mar 10, 2024: 1-0\r\n"
                  "2. Mar 11, 2024: 0-0");
  text.clear();
  // Days 22 to 26 are asked for; day 26 lies past the 25 records and is printed as 0-0.
  CollectWorkloadData(db, 0, 4, text);
  EXPECT_EQ(text, "22. Mar 31, 2024: 2-3\r\n"
                  "23. Apr 1, 2024: 5-0\r\n"
                  "24. Apr 2, 2024: 0-0\r\n"
                  "25. Apr 3, 2024: 0-0\r\n"
                  "26. Apr 4, 2024: 0-0");
}

// Each day contributes the larger count of the two sources: day 23 gives max(10, 4) = 10 graded
// and max(12, 20) = 20 in all, and day 30 adds 2 to both. The month stops at today, so April has 8
// days and the new items of day 31 are left out.
TEST_F(WorkloadTest, MonthlyRetentionSumsTheLargerCountsOfBothFiles) {
  SetToday(30);  // April 8; April 1 is day 23
  stats.retention_[23] = {0.8, 10, 12};
  stats.backRetention[23] = {0.5, 4, 20};
  stats.retention_[30] = {1.0, 2, 2};
  stats.newItems[23] = 3;
  stats.newItems[31] = 100;  // after today
  std::int32_t days = 0;
  TMonthlyRetention r;
  GetMonthlyRetention(db, 2024, 4, days, r);
  EXPECT_EQ(days, 8);
  EXPECT_EQ(r.GradedRepetitions, 12);
  EXPECT_EQ(r.AllRepetitions, 22);
  EXPECT_EQ(r.NewItems, 3);
  // Days without graded repetitions add g x -0.01 with g = 0.
  EXPECT_DOUBLE_EQ(r.RetentionSum, 10 * 0.8 + 2 * 1.0);
  // The weight is the larger graded count, 10, even though this source recorded 4 itself. Day 30
  // has no entry here and enters as -0.01 with weight 2.
  EXPECT_DOUBLE_EQ(r.BackRetentionSum, 10 * 0.5 + 2 * -0.01);

  days = 77;
  // March starts before day 1, so the totals are cleared and days keeps the caller's 77.
  GetMonthlyRetention(db, 2024, 3, days, r);  // begins before the first day
  EXPECT_EQ(days, 77);
  EXPECT_EQ(r.NewItems, 0);
  EXPECT_EQ(r.GradedRepetitions, 0);
}

}  // namespace
