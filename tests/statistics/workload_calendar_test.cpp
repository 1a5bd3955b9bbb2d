// The workload calendar's texts on a real collection (first day 2024-03-10): month columns, their sums
// and averages, year blocks, the focus of a day, the CSV lines; and the repetitions graph's counting.
#include <filesystem>
#include <gtest/gtest.h>

#include "collection/retention.h"
#include "collection/workload.h"
#include "element_window/element_window_fixture.h"
#include "statistics/repetition_graph.h"
#include "statistics/workload_calendar.h"

namespace {

// Plants workload and repetition figures for chosen days, then compares the texts the calendar
// builds from them. Schedule adds to the counts of a day without creating an element, and Day
// turns a calendar date into the collection's day number, where 2024-03-10 is day 1.
class WorkloadCalendarTest : public ElementWindowTest {
 protected:
  // One element of that type due on day d.
  void Schedule(std::int32_t d, ElementType type, int count = 1) {
    TElementInfo r;
    r.Type = type;
    r.LastRepetition = 1;
    // The due day is the last repetition plus the interval, so 1 + (d - 1) lands on d; for day 5
    // the interval is 4. The field has 16 bits, which limits d to 65536.
    r.Interval = std::uint16_t(d - 1);
    for (int i = 0; i < count; ++i) UpdateWorkloadDay(db, r, +1);
  }
  std::int32_t Day(int year, int month, int day) { return db.DayNumberOfDate(year, month, day); }
};

TEST_F(WorkloadCalendarTest, FebruaryColumnHasBlanksSumAndAverage) {
  Schedule(Day(2025, 2, 3), ElementType::Item, 3);
  Schedule(Day(2025, 2, 3), ElementType::Topic, 2);
  Schedule(Day(2025, 2, 27), ElementType::Item, 9);
  const TMonthColumn c = FillMonthColumn(db, wvWorkload, 2, 2025, "c, ddd");
  EXPECT_EQ(c.Header, "Feb 2025");
  // Days counts from zero, so index 2 is the third of the month. The value is items plus topics.
  EXPECT_EQ(c.Days[2].Value, "3+2");
  EXPECT_EQ(c.Days[2].Number, std::to_string(Day(2025, 2, 3)) + ".");
  EXPECT_EQ(c.Days[2].Date, "2025-02-03, Mon");
  EXPECT_EQ(c.Days[3].Value, "0+0");
  EXPECT_EQ(c.Days[26].Value, "9+0");
  // February 2025 has 28 days. The remaining rows stay in the column, with day 0 and empty texts.
  for (int row = 29; row <= 31; ++row) {
    EXPECT_EQ(c.Days[std::size_t(row - 1)].Day, 0);
    EXPECT_EQ(c.Days[std::size_t(row - 1)].Value, "");
    EXPECT_EQ(c.Days[std::size_t(row - 1)].Date, "");
  }
  EXPECT_EQ(c.Sum, "14");
  // The sum is 3 + 2 + 9 = 14, and 14 over 28 days is 0.5.
  EXPECT_EQ(c.Average, "0.5");
  // Counts only the 3 + 9 items; the two topics are left out.
  EXPECT_EQ(FillMonthColumn(db, wvItemsOnly, 2, 2025, "c").Sum, "12");
  EXPECT_EQ(FillMonthColumn(db, wvTopicsOnly, 2, 2025, "c").Days[2].Value, "2");
}

TEST_F(WorkloadCalendarTest, DaysBeforeTheScheduleShowADash) {
  const TMonthColumn c = FillMonthColumn(db, wvWorkload, 3, 2024, " dd - ddd");
  EXPECT_EQ(c.Days[8].Number, "");  // March 9: before the collection's first day
  EXPECT_EQ(c.Days[8].Value, "-");
  EXPECT_EQ(c.Days[9].Number, "1.");
  EXPECT_EQ(c.Days[9].Value, "-");  // the schedule start day with nothing on it
  EXPECT_EQ(c.Days[9].Date, " 10 - Sun");
  EXPECT_EQ(c.Average, "0");
}

TEST_F(WorkloadCalendarTest, RetentionAndRepetitionViews) {
  bool opened = false;
  OpenRetentionFiles(db, opened, true);
  const std::int32_t d = Day(2024, 3, 12);
  // The third argument is the day of the previous repetition, to which the result is also counted
  // back: day 1 for these two calls, day 2 for the last one. The true in the last call marks a new
  // item.
  RegisterGradedRepetition(db, d, 1, false, 5);
  RegisterGradedRepetition(db, d, 1, false, 1);
  RegisterGradedRepetition(db, d, 2, true, 4);
  CloseRetentionFiles(opened);
  TMonthColumn c = FillMonthColumn(db, wvRetention, 3, 2024, "c");
  // One pass and one failure give 50. The new item stays out of it; with its grade of 4 the figure
  // would be two thirds.
  EXPECT_EQ(c.Days[11].Value, "50");
  // Day 1 only holds repetitions counted back from later days.
  EXPECT_EQ(c.Days[9].Value, "-->50");
  EXPECT_EQ(c.Sum, "N/A");
  c = FillMonthColumn(db, wvRepetitions, 3, 2024, "c");
  EXPECT_EQ(c.Days[11].Value, "3+0");
  EXPECT_EQ(c.Days[10].Value, "1+0");  // a repetition counted back from day 3
  EXPECT_EQ(c.Days[12].Value, "-");
  // The two repetitions that count for retention, then the rest of the day's three, which is the
  // new item.
  EXPECT_EQ(c.Sum, "2+1");
  EXPECT_EQ(FillMonthColumn(db, wvNewItems, 3, 2024, "c").Days[11].Value, "1");
}

TEST_F(WorkloadCalendarTest, AverageTextsOfEachType) {
  TWorkloadTotals t;
  t.Total = 10;
  t.GradedByDay = 4, t.AllByDay = 6, t.GradedByPrevious = 2, t.AllByPrevious = 5, t.NewItems = 3;
  t.RecallSum = 3, t.ConsolidationSum = 1;
  // 10 over 4 days is 2.5. The next line divides each sum by its own count, not by the days: 3 of
  // 4 is 75 and 1 of 2 is 50.
  EXPECT_EQ(DailyAverageText(wvWorkload, 1, t, 4), "2.5");
  EXPECT_EQ(DailyAverageText(wvRetention, 1, t, 4), "75+50");
  EXPECT_EQ(DailyAverageText(wvRepetitions, 1, t, 2), "2+2");
  EXPECT_EQ(DailyAverageText(wvNewItems, 1, t, 3), "1");
  EXPECT_EQ(DailyAverageText(wvWorkload, 5, t, 4), "N/A");
  t.GradedByDay = 0;
  // With no graded repetitions of the day there is nothing to divide the recall by, so only the
  // consolidation is left.
  EXPECT_EQ(DailyAverageText(wvRetention, 1, t, 4), "50");
  t.GradedByDay = 4, t.GradedByPrevious = 0;
  // Without any counted back the whole text becomes a dash, although the recall could still be
  // worked out.
  EXPECT_EQ(DailyAverageText(wvRetention, 1, t, 4), "-");
  EXPECT_EQ(DailySumText(wvRepetitions, t), "4+2");
}

TEST_F(WorkloadCalendarTest, YearBlockSummaries) {
  Schedule(Day(2025, 1, 10), ElementType::Item, 31);
  Schedule(Day(2025, 3, 1), ElementType::Topic, 62);
  const TYearBlock b = FillYearBlock(db, wvWorkload, 2025);
  EXPECT_EQ(b.Months[0].Date, "2025 Jan");
  // A month shows its daily average, not its sum: 31 items over 31 days are 1, and 62 topics in
  // March are 2.
  EXPECT_EQ(b.Months[0].Value, "1");
  EXPECT_EQ(b.Months[2].Value, "2");
  EXPECT_EQ(b.Months[1].Value, "0");
  EXPECT_EQ(b.Annual, "93");
  // 93 is divided by the two months that hold any work, not by twelve.
  EXPECT_EQ(b.Monthly, "46.5");
  // 93 over 365 days is about 0.25, shown with one decimal as 0.3.
  EXPECT_EQ(b.Daily, "0.3");
  EXPECT_EQ(b.Months[0].Number, std::to_string(db.MonthNumberOfDay(2025, 1)) + ".");
  EXPECT_EQ(FillYearBlock(db, wvRetention, 2025).Annual, "N/A");
}

// A month whose date cannot be written is reported as such, before its figures.
TEST_F(WorkloadCalendarTest, MonthDateCellFailureHasItsOwnMessage) {
  sink.Clear();
  const TYearBlock b = FillYearBlock(db, wvWorkload, 10000);
  // Stops the test here if nothing was reported, because the next line reads the first message.
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts()[0].rfind("Cannot set month date cell string", 0), 0u) << sink.Texts()[0];
  EXPECT_TRUE(b.Months[0].Date.empty());
}

TEST_F(WorkloadCalendarTest, FocusTakesTheMonthGroupFromTheDate) {
  int group = 0, row = 0;
  // Three months are shown from February 2025, so March is the second group, and the row is the
  // day of the month.
  ASSERT_TRUE(FocusDayCell(db, 2, 2025, 3, Day(2025, 3, 5), group, row));
  EXPECT_EQ(group, 2);
  EXPECT_EQ(row, 5);
  // The three months run over the turn of the year: December, January, February.
  ASSERT_TRUE(FocusDayCell(db, 12, 2024, 3, Day(2025, 2, 28), group, row));
  EXPECT_EQ(group, 3);
  EXPECT_EQ(row, 28);
  // The shown months end with April, so May lies behind them; January 31 on the next line lies
  // just before them.
  EXPECT_FALSE(FocusDayCell(db, 2, 2025, 3, Day(2025, 5, 1), group, row));
  EXPECT_FALSE(FocusDayCell(db, 2, 2025, 3, Day(2025, 1, 31), group, row));
}

TEST_F(WorkloadCalendarTest, CsvLinesUseAPointAndQuoteDatesWithCommas) {
  Schedule(5, ElementType::Item, 2);
  Schedule(5, ElementType::Topic, 1);
  EXPECT_EQ(WorkloadCsvHeader(),
            "Day,Date, Outstanding,Outstanding Items,Outstanding Topics,Recall,Consolidation,Item Repetitions,"
            "Repetitions Done,Consolidations Cases,Back Cases,New Items,Learning Quality");
  // A decimal comma and a date containing a comma would both break the columns. The numbers must
  // keep their point, and the date must be put in quotes.
  FormatSettings().DecimalSeparator = ",";
  FormatSettings().ShortDateFormat = "mmm d, yyyy";
  EXPECT_EQ(WorkloadCsvLine(db, 5), "5,\"Mar 14, 2024\",3.000,2,1,N/A,N/A,0,0,0,0,0,N/A");
  EXPECT_EQ(WorkloadCsvLine(db, 1), "1,\"Mar 10, 2024\",0.000,0,0,N/A,N/A,0,0,0,0,0,N/A,Today");
  // The settings are shared by the whole program, so they are put back before the later lines and
  // tests use them.
  FormatSettings() = TFormatSettings();
  bool opened = false;
  OpenRetentionFiles(db, opened, true);
  RegisterGradedRepetition(db, 5, 2, false, 4);
  RegisterGradedRepetition(db, 5, 2, false, 0);
  CloseRetentionFiles(opened);
  // Grades 4 and 0 are one pass in two, a recall of 0.5. The same two repetitions appear on day 2,
  // their previous repetition, as consolidation cases.
  EXPECT_EQ(WorkloadCsvLine(db, 5), "5,2024-03-14,3.000,2,1,0.5,N/A,2,2,0,0,0,0.4995");
  EXPECT_EQ(WorkloadCsvLine(db, 2), "2,2024-03-11,0.000,0,0,N/A,0.5,0,0,2,2,0,0.4995");
  // Without retention files both retentions read -1: no day without graded repetitions, but no day at all.
  db.KeepRecordFilesOpen(false);
  ASSERT_TRUE(std::filesystem::remove(RetentionFileName(db, false)));
  ASSERT_TRUE(std::filesystem::remove(RetentionFileName(db, true)));
  EXPECT_EQ(WorkloadCsvLine(db, 5), "5,2024-03-14,3.000,2,1,-1,-1,0,0,0,0,0,N/A");
}

TEST_F(WorkloadCalendarTest, ExportWritesEveryDayUpToTheLastScheduled) {
  Schedule(4, ElementType::Item);
  const std::string path = dir.File("w.csv");
  ASSERT_TRUE(ExportWorkloadCsv(db, path));
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  // The header and days 1 to 4, each ended by its own line break.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_NE(text.find("\r\n4,2024-03-13,1.000,1,0,"), std::string::npos);
}

TEST(RepetitionGraph, CountsCellsAndClampsThem) {
  // One object gathers all the repetitions below, so each count builds on the calls before it.
  TRepGraphStats s;
  int r = 0, l = 0;
  double v = 0;
  THistoryRecord h;
  h.Repetitions = 1;
  EXPECT_FALSE(s.PlotRepetition(h, r, l, v));
  // A first repetition is left out, also the one that restarts the count after a lapse.
  h.Lapses = 1, h.Interval = 2;
  EXPECT_FALSE(s.PlotRepetition(h, r, l, v));
  h.Repetitions = 0;
  EXPECT_FALSE(s.PlotRepetition(h, r, l, v));
  // The rejected records must not have left a trace in any cell.
  for (const auto& row : s.Count)
    for (const std::int32_t c : row) EXPECT_EQ(c, 0);
  h.Repetitions = 2;
  ASSERT_TRUE(s.PlotRepetition(h, r, l, v));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(l, 1);
  // The first index is the lapses, the second the repetitions.
  EXPECT_EQ(s.Count[1][2], 1);
  // Values past the edge of the table go into its last cells, 25 repetitions and 10 lapses, and an
  // interval of 0 is raised to 1.
  h.Repetitions = 30, h.Lapses = 12, h.Interval = 0;
  ASSERT_TRUE(s.PlotRepetition(h, r, l, v));
  EXPECT_EQ(r, 25);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(v, 1);
  h.Repetitions = 3, h.Lapses = 1, h.Interval = 5000;
  s.PlotRepetition(h, r, l, v);
  h.Interval = 1000;
  s.PlotRepetition(h, r, l, v);
  EXPECT_EQ(s.Count[1][3], 2);
  // The interval of 5000 is cut to 3000 before it is averaged: (3000 + 1000) / 2 is 2000, where
  // the raw values would give 3000.
  EXPECT_EQ(s.Mean[1][3], 2000);
  int x = 0, y = 0;
  RepGraphPointOf(640, 440, 25, 3000, x, y);
  EXPECT_EQ(x, 635);
  // The baseline lies 30 above the bottom edge, at 410, where an interval of 1 is drawn. The
  // longest interval, 3000, stands 402 higher, at 8.
  EXPECT_EQ(y, 440 - 30 - 402);
  RepGraphPointOf(640, 440, 1, 1, x, y);
  EXPECT_EQ(y, 410);
  EXPECT_EQ(MinimumCurveCount(15000), 2);
  EXPECT_EQ(MinimumCurveCount(20001), 3);
  EXPECT_EQ(LapseCurveLabel(4), "Laps=4");
  // From five lapses on the curves share one label.
  EXPECT_EQ(LapseCurveLabel(5), "Laps>5");
  EXPECT_EQ(LapseCurveLabel(7), "Laps>5");
}

}  // namespace
