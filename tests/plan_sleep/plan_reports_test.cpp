// Reports of the plan: totals from activity texts, the pages, and the month and year statistics files.
#include "plan_sleep/plan_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/formats.h"
#include "foundation/system_info.h"
#include "plan_sleep/plan_model.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/recording_system_ui.h"
#include "plan_sleep/plan_test_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {


class PlanReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    clock.now = EncodeDate(2026, 12, 11) + 20.0 / 24;
    SetProgramFolderForTests(home.str());
    SetSystemUi(&ui);
    // The options are global and TotalsCommand changes them, so each test starts from the
    // defaults.
    PlanStatisticsOptions = {};
  }
  void TearDown() override {
    SetSystemUi(nullptr);
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  // Rows are numbered from 1 in the model, hence i + 1. Only row 1 gets a start time, 07:00; the
  // other rows get their times from Recompute, which therefore comes last.
  void Fill(TPlanModel& m, const std::string& name, double length, const std::vector<std::pair<double, std::string>>& rows) {
    m.ScheduleName = name;
    m.ScheduleFile = TPlanModel::SchedulePath(name);
    m.ScheduleStart = 7;
    m.ScheduleLength = length;
    m.SetTimeCell(m.ColumnIndex("Start"), 1, 7);
    for (size_t i = 0; i < rows.size(); ++i) {
      m.SetNumberCell(m.ColumnIndex("Length"), static_cast<int>(i) + 1, 0, rows[i].first);
      m.SetText("Activity", static_cast<int>(i) + 1, rows[i].second);
    }
    m.Recompute(false);
  }
  std::string Stats(const std::string& file) const { return home.File("plans/stats/2026/" + file); }

  TPlanTestClock clock;
  TempDir home;
  ScriptedSink sink;
  TRecordingSystemUi ui;
};

TEST_F(PlanReportsTest, TotalsComeFromTheActivityTexts) {
  TPlanModel m;
  // The lengths add up to 240 minutes, exactly the 4 hours of the day, so no activity is stretched
  // or shortened and the totals can be compared with the typed numbers.
  Fill(m, "Dec 11, 2026, Fri", 4,
       {{30, "Email: 20 answers"}, {60, "Reading"}, {60, "Sport ++Walk:15"}, {30, "email A 5 more"}, {60, "a<b & c"}});
  TTotals totals = CollectTotals(m);
  SortTotals(totals);
  ASSERT_EQ(totals.size(), 5u);
  EXPECT_EQ(totals[0].Name, "Reading");
  EXPECT_EQ(totals[0].Total, 60);
  // "Email" and "email" fall under one name, and a number in the text replaces the row's length:
  // the two 30-minute rows count 20 + 5 = 25.
  EXPECT_EQ(totals[3].Name, "Email");
  EXPECT_EQ(totals[3].Total, 25);  // 20 and, after the single capital, 5
  EXPECT_EQ(totals[3].Items, "<li> 20 Email: 20 answers<li> 5 email A 5 more");
  EXPECT_EQ(totals[4].Name, "Walk");
  EXPECT_EQ(totals[4].Total, 15);
  EXPECT_EQ(totals[2].Name, "a<b");  // the raw word counts; the page escapes it
  EXPECT_EQ(totals[2].Items, "<li> 60 a&lt;b &amp; c");

  const std::string page = TotalsHTML(m, totals);
  EXPECT_NE(page.find("<li> a&lt;b 60 min. (01:00) "), std::string::npos);
  TTotals big;
  AddTotal(big, "Sleep", "Sleep", 1500);
  // 1500 minutes are 25 hours; the minutes are printed whole, while the bracketed clock form
  // starts again after 24 hours and shows 01:00.
  EXPECT_NE(TotalsHTML(m, big).find("<li> Sleep 1500 min. (01:00) <font size=\"1\"><ul> <li> 1500 Sleep</ul></font>"),
            std::string::npos);
  TTotals many;
  // Every name is new, so each call adds an entry: 255 fit and the next one throws.
  for (int i = 0; i < 255; ++i) AddTotal(many, "n" + std::to_string(i), "", 1);
  EXPECT_THROW(AddTotal(many, "one more", "", 1), std::out_of_range);
}

TEST_F(PlanReportsTest, PagesEscapeTheTextsAndListDelaysLargestFirst) {
  TPlanModel m;
  Fill(m, "Dec 11, 2026, Fri", 16, {{60, "A"}, {0, "Gap"}, {60, "<script>x</script>"}, {60, "#Skipped: C"}, {840, "Rest"}});
  m.SetTimeCell(m.ColumnIndex("Start"), 2, 8);
  m.SetFixed(2, true, false);
  m.SetTimeCell(m.ColumnIndex("Start"), 3, 8 + 20 / 60.0);
  m.SetFixed(3, true, false);
  m.Recompute(false);

  const std::string schedule = ScheduleHTML(m);
  EXPECT_EQ(schedule.rfind("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n", 0), 0u)
      << "the page says its texts are UTF-8";
  EXPECT_EQ(schedule.find("<script>"), std::string::npos);
  // From 08:20 to 23:00 there are 880 minutes for the 60 + 840 requested; the "#" row is not
  // counted. 60 * 880 / 900 is 58.67, shown as 59 minutes and 98%.
  EXPECT_NE(schedule.find("<li>08:20 - &lt;script&gt;x&lt;/script&gt;<i><font size=\"1\"> (59 min; 98% of 60 min)"),
            std::string::npos);
  // Gap asks for 0 minutes and gets the 20 between the two fixed starts; its percentage must not
  // divide by zero.
  EXPECT_NE(schedule.find("<li>08:00 - Gap<i><font size=\"1\"> (20 min; 100% of 0 min)"), std::string::npos);

  const std::string delays = DelaysHTML(m);
  EXPECT_EQ(delays.find("#Skipped"), std::string::npos);
  const auto gap = delays.find("<li><b>20 min. EXTRA</b>: Gap <i>(0->20 min.)</i></li>");
  const auto rest = delays.find("Rest");
  ASSERT_NE(gap, std::string::npos);
  // Gap gained 20 minutes and Rest lost about 18.7 (840 to 821.3), so size decides the order,
  // whichever the direction.
  EXPECT_LT(gap, rest);
  EXPECT_NE(delays.find("<li><b>PERFECT</b>: A"), std::string::npos);
  EXPECT_NE(delays.find("<b>Extras: </b>\n00:20 hours <br>"), std::string::npos);
  EXPECT_NE(delays.find("(exported: "), std::string::npos);

  const std::string path = WriteReport(m, "delays");
  EXPECT_EQ(path, home.File("plans/reports/Delay Dec 11, 2026, Fri.htm"));
  EXPECT_EQ(ui.opened, std::vector<std::string>{path});
}

TEST_F(PlanReportsTest, DailyTotalsGoIntoTheMonthFileOnceAndTheYearFile) {
  // Days are found by position: after the heading, the averages and an empty line, the first row
  // is day 1, even when it has no date.
  WriteBytes(Stats("2026 Dec.csv"), "Date,Reading,\nAverage,30,\n\n,0,\n,0,\n03.dec.26,30,\n");
  TPlanModel m;
  Fill(m, "Dec 11, 2026, Fri", 2, {{60, "Reading"}, {60, "Email: 20"}});
  // The averages divide by all 11 day rows up to the latest: (30 + 60) / 11 = 8.18 and 20 / 11 =
  // 1.82. Earlier rows get 0 in the new Email column.
  std::string month = "Date,Reading,Email,\nAverage,8.18,1.82,\n\n,0,0,\n,0,0,\n03.dec.26,30,0,\n";
  for (int d = 4; d <= 10; ++d) month += ",0,0,\n";
  month += "11.Dec.26,60,20,\n";
  // The second run must give the same bytes: the day's row is replaced, not added to or appended
  // again.
  for (int run = 0; run < 2; ++run) {
    sink.AnswerChecks("dMA");
    TotalsCommand(m);
    EXPECT_EQ(FileBytes(Stats("2026 Dec.csv")), month) << run;
  }
  EXPECT_TRUE(fs::exists(Stats("backup/2026 Dec.csv")));
  std::string year = "Date,Reading,Email,\nAverage,8.18,1.82,\n\n=====,MONTHLY AVERAGES (minutes)\n";
  for (int i = 1; i < 12; ++i) year += ",-,-,\n";  // months without rows divide nothing
  // Here only the two dated days divide: 90 / 2 = 45.0 and 20 / 2 = 10.0. The totals are in hours:
  // 90 / 60 = 1.50 and 20 / 60 = 0.33.
  year += "Dec,45.0,10.0,\n\n=====,MONTHLY TOTALS (hours)\n";
  for (int i = 1; i < 12; ++i) year += ",-,-,\n";
  year += "Dec,1.50,0.33,\n\n,0,0,\n,0,0,\n03.dec.26,30,0,\n";
  for (int d = 4; d <= 10; ++d) year += ",0,0,\n";
  year += "11.Dec.26,60,20,\n";
  EXPECT_EQ(FileBytes(Stats("2026 Year Totals.csv")), year);
  EXPECT_EQ(ui.opened.back(), Stats("2026 Year Totals.csv"));

  TPlanModel noname;
  Fill(noname, "noname", 2, {{60, "Reading"}});
  sink.AnswerChecks("dMA");
  TotalsCommand(noname);
  EXPECT_EQ(sink.Last(), "Cannot determine the year: \"\"");
  // A failed monthly update also switches the annual one off.
  EXPECT_FALSE(PlanStatisticsOptions.UpdateAnnual);
}

TEST_F(PlanReportsTest, ADayTheMonthDoesNotHaveLeavesTheMonthFileAlone) {
  const std::string month = "Date,Reading,\nAverage,30,\n\n,0,\n,0,\n03.dec.26,30,\n";
  WriteBytes(Stats("2026 Dec.csv"), month);
  // Below, above and negative days, and one that is valid in other months but not in February.
  for (const char* name : {"Dec 00, 2026, Fri", "Dec 45, 2026, Fri", "Feb 30, 2026, Mon", "Dec -1, 2026, Fri"}) {
    TPlanModel m;
    Fill(m, name, 2, {{60, "Reading"}});
    sink.Clear();
    sink.AnswerChecks("dMA");
    TotalsCommand(m);
    // The message quotes the two characters after "Dec ", so the last name gives "-1".
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot determine the day of the month: \"" +
                                                     std::string(name).substr(4, 2) + "\""}) << name;
    EXPECT_FALSE(PlanStatisticsOptions.UpdateAnnual) << name;
    EXPECT_EQ(FileBytes(Stats("2026 Dec.csv")), month) << name;
    EXPECT_FALSE(fs::exists(Stats("2026 Feb.csv"))) << name;
    EXPECT_FALSE(fs::exists(Stats("2026 Year Totals.csv"))) << name;
  }
  // The month's last day is still a day.
  TPlanModel last;
  Fill(last, "Dec 31, 2026, Thu", 2, {{60, "Reading"}});
  sink.Clear();
  sink.AnswerChecks("dMA");
  TotalsCommand(last);
  EXPECT_TRUE(sink.Texts().empty());
  // The leading line break proves that the date begins its own row.
  EXPECT_NE(FileBytes(Stats("2026 Dec.csv")).find("\n31.Dec.26,"), std::string::npos) << FileBytes(Stats("2026 Dec.csv"));
}

TEST_F(PlanReportsTest, AnOversizedOrGarbledMonthFileIsOneShortMessage) {
  // A month file that states a gigabyte (sparse: it costs nothing here) is refused unread, and a label that
  // names no day is quoted cut: one message each, the year's totals not tried on the same file.
  const std::string longLabel(5000, 'x');
  const struct {
    const char* name;
    std::string bytes;
    // 0 leaves the file as long as its bytes.
    std::uintmax_t size;
    const char* says;
  } cases[] = {
      {"sparse", "Date,Reps\n", std::uintmax_t(1) << 30, "it holds more than 1 MB"},
      {"label", "Date,Reps\n" + longLabel + ",5,\n", 0, "xxxxxxxxxx..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Stats("2026 Dec.csv");
    // Writing truncates the file, so the second case does not inherit the first one's gigabyte.
    WriteBytes(path, c.bytes);
    if (c.size > 0) fs::resize_file(path, c.size);
    const std::uintmax_t before = fs::file_size(path);
    TPlanModel m;
    Fill(m, "Dec 11, 2026, Fri", 2, {{60, "Reading"}});
    sink.Clear();
    sink.AnswerChecks("dMA");
    TotalsCommand(m);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    const std::string text = sink.Texts()[0];
    EXPECT_EQ(text.rfind("Monthly statistics have not been updated", 0), 0u) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    // The message may hold the path, so the limit grows with it; 400 more characters leave no room
    // for the 5000-character label.
    EXPECT_LT(text.size(), path.size() + 400);
    EXPECT_EQ(fs::file_size(path), before);
    EXPECT_FALSE(fs::exists(Stats("2026 Year Totals.csv")));
  }
}

}  // namespace
