// The plan of the day: layout between fixed starts, scaling, delays, typed times and the row commands.
#include "plan_sleep/plan_model.h"

#include <gtest/gtest.h>

#include "foundation/formats.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "plan_sleep/plan_test_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {


class TRecordingMain : public IPlanMainWindow {
 public:
  void SetAlarm(double minutes) override { set.push_back(minutes); }
  void PostCancelAlarm() override { ++cancels; }
  std::vector<double> set;
  int cancels = 0;
};

class PlanModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    clock.now = EncodeDate(2026, 12, 14) + 7.0 / 24;  // a Monday, 07:00
    SetProgramFolderForTests(home.str());
    SetPlanMainWindow(&main);
  }
  void TearDown() override {
    SetPlanMainWindow(nullptr);
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  void At(int hour, int minute) { clock.now = EncodeDate(2026, 12, 14) + (hour * 60 + minute) / 1440.0; }

  // Rows of (minutes, text); the schedule starts at start hours and lasts length hours.
  void Fill(TPlanModel& m, double start, double length, const std::vector<std::pair<double, std::string>>& rows) {
    m.ScheduleStart = start;
    m.ScheduleLength = length;
    m.SetTimeCell(m.ColumnIndex("Start"), 1, start);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      m.SetNumberCell(m.ColumnIndex("Length"), r, 0, rows[i].first);
      m.SetText("Activity", r, rows[i].second);
    }
    m.Recompute(false);
  }
  void FixAt(TPlanModel& m, int row, double hours) {
    m.SetTimeCell(m.ColumnIndex("Start"), row, hours);
    m.SetFixed(row, true, false);
  }

  TPlanTestClock clock;
  TempDir home;
  ScriptedSink sink;
  TRecordingMain main;
};

TEST_F(PlanModelTest, FreeRowsShareTheDayAndRigidRowsKeepTheirLength) {
  struct Case {
    const char* name;
    bool rigidSecond;
    std::vector<std::string> optLen, optStart, marg;
  } cases[] = {
      {"free", false, {"120", "120", "120", "120"}, {"07:00", "09:00", "11:00", "13:00"}, {"10", "10", "10", "10"}},
      {"row 2 rigid", true, {"140", "60", "140", "140"}, {"07:00", "09:20", "10:20", "12:40"}, {"10", "6", "10", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPlanModel m;
    Fill(m, 7, 8, {{60, "A"}, {60, "B"}, {60, "C"}, {60, "D"}});
    if (c.rigidSecond) {
      m.SetRigid(2, true, false);
      m.Recompute(false);
    }
    EXPECT_EQ(m.ActivityCount, 4);
    for (int r = 1; r <= 4; ++r) {
      EXPECT_EQ(m.Text("OptLen", r), c.optLen[r - 1]) << r;
      EXPECT_EQ(m.Text("ActLen", r), c.optLen[r - 1]) << r;  // no anchors: today's layout is the even one
      EXPECT_EQ(m.Text("OptStart", r), c.optStart[r - 1]) << r;
      EXPECT_EQ(m.Text("Start", r), c.optStart[r - 1]) << r;
      EXPECT_EQ(m.Text("Marg", r), c.marg[r - 1]) << r;
      EXPECT_EQ(m.Text("Delay", r), "0") << r;
      EXPECT_EQ(m.Text("%", r), "100") << r;
    }
    EXPECT_EQ(m.Text("Start", 5), "15:00");  // the end row
    EXPECT_EQ(m.Text("Total", 4), "04:00");
  }
}

// Whole numbers round halves to even, and the last segment ends at the stored end of the day.
TEST_F(PlanModelTest, WholeCellsRoundHalvesToEvenAndTheLastSegmentEndsOnTheStoredEnd) {
  TPlanModel m;
  Fill(m, 7, 4.5, {{45, "A"}, {25, "B"}});
  // The day is 270 minutes for 70 requested: 173.57 and 96.43 minutes; margins of 10 and 9.6.
  EXPECT_EQ(m.Text("OptLen", 1), "174");
  TPlanModel half;
  Fill(half, 7, 0.75, {{45, "A"}});
  EXPECT_EQ(half.Text("Marg", 1), "4") << "4.5 minutes";
  const struct {
    double x;
    const char* text;
  } whole[] = {{4.5, "4"}, {5.5, "6"}, {12.5, "12"}, {-0.4, "0"}, {0.5, "0"}, {2.4999, "2"}};
  for (const auto& w : whole) EXPECT_EQ(WholeText(w.x), w.text) << w.x;

  // 07:20 plus 8 hours: the segment gets exactly 480 minutes.
  TPlanModel late;
  Fill(late, 7 + 20.0 / 60, 8, {{60, "Only"}});
  EXPECT_EQ(late.CellValue("ActLen", 1), 480);
  EXPECT_EQ(late.Text("Start", 2), "15:20");
}

TEST_F(PlanModelTest, ScaleFactorCases) {
  struct Case {
    double a, r, c;
    int mode;
    double factor;
  } cases[] = {
      {1, 10, 8, 1, 8.0 / 11},  // rigid rows beyond the day: everything shrinks
      {3, 1, 8, 0, 7.0 / 3},
      {0, 4, 8, 1, 2},
      {0, 0, 8, 2, 0},
  };
  for (const Case& c : cases) {
    const TPlanModel::TScale s = TPlanModel::ScaleFactor(c.a, c.r, c.c);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_DOUBLE_EQ(s.factor, c.factor);
  }
}

TEST_F(PlanModelTest, EqualSharesSmallMarginsAndSkippedRows) {
  TPlanModel zero;
  Fill(zero, 7, 6, {{0, "A"}, {0, "B"}, {0, "C"}});
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(zero.Text("OptLen", r), "120");

  TPlanModel small;
  Fill(small, 7, 0.25, {{15, "Short"}});
  EXPECT_EQ(small.Text("OptLen", 1), "15");
  EXPECT_EQ(small.Text("Marg", 1), "2");

  TPlanModel skip;
  Fill(skip, 7, 4, {{60, "A"}, {60, "#Skipped: B"}, {60, "C"}});
  EXPECT_EQ(skip.Text("ActLen", 2), "0");
  EXPECT_EQ(skip.Text("OptLen", 2), "0");
  EXPECT_EQ(skip.Text("%", 2), "0");
  EXPECT_EQ(skip.Text("ActLen", 1), "120");
  EXPECT_EQ(skip.Text("Start", 3), "09:00");
}

TEST_F(PlanModelTest, DelayOfAFixedRowIsItsStartLessItsEvenStart) {
  // 16 hours from 07:00 requested exactly; row 2 fixed at 12:00: its delay is 300 - the first row's length.
  struct Case {
    double first;
    const char* delay;
  } cases[] = {{299.4, "0"}, {295.74, "4.3"}, {275, "25"}, {310, "-10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    TPlanModel m;
    Fill(m, 7, 16, {{c.first, "First"}, {960 - c.first, "Second"}});
    FixAt(m, 2, 12);
    m.Recompute(false);
    EXPECT_EQ(m.Text("Delay", 2), c.delay);
    EXPECT_EQ(m.Text("Start", 2), "12:00");
    EXPECT_EQ(m.Text("ActLen", 1), "300");  // squeezed or stretched into the 5 hours before the anchor
  }
}

TEST_F(PlanModelTest, PercentOfAnUnplannedRowAndOfAHugeShare) {
  TPlanModel m;
  // Row 2 requests nothing but is allotted the 20 minutes between two anchors.
  Fill(m, 7, 16, {{60, "A"}, {0, "Gap"}, {60, "B"}});
  FixAt(m, 2, 8);
  FixAt(m, 3, 8 + 20 / 60.0);
  m.Recompute(false);
  EXPECT_EQ(m.Text("ActLen", 2), "20");
  EXPECT_EQ(m.Text("OptLen", 2), "0");
  EXPECT_EQ(m.Text("%", 2), "100");

  TPlanModel huge;
  Fill(huge, 7, 16, {{10, "A"}, {950, "B"}});
  FixAt(huge, 2, 17);
  huge.Recompute(false);
  EXPECT_EQ(huge.Text("ActLen", 1), "600");
  EXPECT_EQ(huge.Text("%", 1), ">999");
  EXPECT_EQ(huge.Value(huge.ColumnIndex("%"), 1), 999000);
}

TEST_F(PlanModelTest, TypedStartsAfterMidnightBelongToTheNextDay) {
  TPlanModel m;
  Fill(m, 7, 16, {{60, "A"}, {60, "B"}, {60, "C"}});
  const int start = m.ColumnIndex("Start");
  m.SetText(start, 3, "01:30");
  EXPECT_DOUBLE_EQ(m.ReadStartTime(start, 3), 25.5);
  // Typed in the third row: the day must grow to reach it; the user agrees, the row becomes fixed.
  sink.Answer(mrYes);
  m.Row = 3;
  m.ValidateCell(start, 3);
  EXPECT_TRUE(m.IsFixedRow(3));
  EXPECT_DOUBLE_EQ(m.CellValue(start, 3), 25.5);
  EXPECT_NEAR(m.ScheduleLength, 18.5, 1e-9);
  EXPECT_EQ(m.Text("Start", 3), "01:30");

  TPlanModel first;
  Fill(first, 7, 16, {{60, "A"}});
  first.SetText(start, 1, "01:30");
  first.ValidateCell(start, 1);
  EXPECT_DOUBLE_EQ(first.ScheduleStart, 1.5);

  // A start typed before the preceding fixed time is refused unless the user insists.
  TPlanModel refused;
  Fill(refused, 7, 16, {{60, "A"}, {60, "B"}, {60, "C"}});
  FixAt(refused, 2, 12);
  refused.Recompute(false);
  refused.SetText(start, 3, "11:00");
  refused.Row = 3;
  sink.Answer(mrNo);
  refused.ValidateCell(start, 3);
  EXPECT_FALSE(refused.IsFixedRow(3));
  EXPECT_NE(sink.Last().find("Start time before the latest preceding fixed time"), std::string::npos);
}

TEST_F(PlanModelTest, TypedLengthsAreReadFromTheirDigits) {
  struct Case {
    const char* typed;
    const char* text;
    std::int32_t value;
  } cases[] = {{"45 min", "45", 45000}, {"", "0", 0}, {"x", "60", 60000}, {"0", "0", 100}, {"1.2.3", "60", 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TPlanModel m;
    Fill(m, 7, 16, {{60, "A"}});
    const int length = m.ColumnIndex("Length");
    m.SetText(length, 1, c.typed);
    m.ValidateCell(length, 1);
    EXPECT_EQ(m.Text(length, 1), c.text);
    EXPECT_EQ(m.Value(length, 1), c.value);
    EXPECT_TRUE(m.Modified());
  }
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), (std::vector<std::string>{"Wrong value: x", "Wrong value: 1.2.3"}));
}

TEST_F(PlanModelTest, SplitProposalsAndPartNumbers) {
  TPlanModel m;
  Fill(m, 7, 16, {{45, "Reading"}, {60, "Writing (#2)"}, {1, "Tea"}});
  int n = 0;
  m.Row = 1;
  EXPECT_EQ(m.SplitProposal(7 + 10 / 60.0, n), 10);  // under way for 10 minutes
  EXPECT_EQ(m.SplitProposal(6, n), 22);               // not begun
  m.Row = 3;
  EXPECT_EQ(m.SplitProposal(0, n), 1);
  EXPECT_EQ(n, 2);

  m.Row = 2;
  m.SetRigid(2, true, false);
  At(3, 0);
  sink.AnswerInput("20");
  m.SplitActivity();
  // The part below is a new row: it takes no marks of the row split.
  EXPECT_TRUE(m.IsRigid(2));
  EXPECT_FALSE(m.IsRigid(3));
  EXPECT_FALSE(m.IsFixedRow(3));
  EXPECT_EQ(m.Text("Activity", 2), "Writing (#2)");
  EXPECT_EQ(m.Text("Activity", 3), "Writing (#3)");
  EXPECT_EQ(m.Text("Length", 2), "20");
  EXPECT_EQ(m.Text("Length", 3), "40");
  m.Row = 1;
  sink.AnswerInput("5");
  m.SplitActivity();
  EXPECT_EQ(m.Text("Activity", 1), "Reading (#1)");
  EXPECT_EQ(m.Text("Activity", 2), "Reading (#2)");
  EXPECT_EQ(m.ActivityCount, 5);
}

TEST_F(PlanModelTest, MergeSkipAndDelete) {
  TPlanModel m;
  Fill(m, 7, 16, {{20, "Mail"}, {25, "Calls"}, {30, "Walk"}});
  m.Row = 1;
  m.Merge();
  EXPECT_EQ(sink.Last(), "Do you want to merge activities:\r\nMail (20 min.)\r\nCalls (25 min.)");
  EXPECT_EQ(m.Text("Length", 1), "45");
  EXPECT_EQ(m.Text("Activity", 1), "Mail | Calls");
  EXPECT_EQ(m.Text("Activity", 2), "Walk");
  EXPECT_EQ(m.ActivityCount, 2);

  m.Row = 2;
  m.ToggleSkip();
  EXPECT_EQ(m.Text("Activity", 2), "#Skipped: Walk");
  m.SetText("Activity", 2, "Walk #Skipped: later");  // the mark is removed where it stands
  m.ToggleSkip();
  EXPECT_EQ(m.Text("Activity", 2), "Walk later");

  sink.Answer(mrNo);
  m.DeleteActivity();
  EXPECT_EQ(m.ActivityCount, 2);
  m.DeleteActivity();
  EXPECT_EQ(sink.Last(), "Delete current activity\r\n\"Walk later\"");
  EXPECT_EQ(m.ActivityCount, 1);

  m.Row = m.RowCount() - 1;
  m.Merge();
  EXPECT_EQ(sink.Last(), "No activity follows to merge with");
}

TEST_F(PlanModelTest, BeginSetsTheAlarmTheMarginBeforeTheNextStart) {
  struct Case {
    double next, now, margin;
    bool last;
    double minutes;
  } cases[] = {{10, 9.5, 3, false, 27}, {10, 9.95, 10, false, 1}, {10, 9.95, 10, true, 0}};
  for (const Case& c : cases) EXPECT_EQ(BeginAlarmMinutes(c.next, c.now, c.margin, c.last), c.minutes);

  TPlanModel m;
  Fill(m, 7, 16, {{30, "Reading"}, {600, "Work"}, {330, "Rest"}});
  At(7, 0);
  m.Row = 1;
  m.BeginActivity(true);
  // The plan gives Reading 30 minutes; its margin is 3.
  ASSERT_EQ(main.set.size(), 1u);
  EXPECT_EQ(main.set[0], 27);
  EXPECT_TRUE(m.IsFixedRow(1));

  // The last activity, with its margin beyond the time left to the end of the day: the alarm stops.
  TPlanModel last;
  Fill(last, 7, 1, {{30, "A"}, {30, "B"}});
  At(7, 58);
  last.Row = 2;
  last.BeginActivity(true);
  EXPECT_EQ(main.cancels, 1);
  EXPECT_EQ(main.set.size(), 1u);
}

// A selection below the activities comes back to the last activity, with an empty row under the end row.
TEST_F(PlanModelTest, RecomputeSelectsTheLastActivityWhenTheSelectionIsBelowIt) {
  TPlanModel m;
  Fill(m, 23.5, 16, {{60, "Act0"}});
  m.Row = 3;
  m.Recompute(false);
  EXPECT_EQ(m.ActivityCount, 1);
  EXPECT_EQ(m.Row, 1);
  EXPECT_EQ(m.RowCount(), 4);
  m.Recompute(false);
  EXPECT_EQ(m.Row, 1);
  EXPECT_EQ(m.RowCount(), 3);  // the header, the activity and the end row
}

TEST_F(PlanModelTest, TerminateEndsTheDayAtTheSelectedRow) {
  TPlanModel m;
  Fill(m, 7, 16, {{60, "A"}, {60, "B"}, {60, "C"}});
  At(9, 30);
  m.Row = 2;
  sink.Answer(mrYes);
  m.TerminateSchedule();
  EXPECT_NEAR(m.ScheduleLength, 2.5, 1e-9);
  EXPECT_EQ(m.LengthText, "2.5");
  EXPECT_EQ(m.Text("Start", 2), "09:30");
  EXPECT_EQ(m.Text("Start", 3), "09:30");
  EXPECT_EQ(m.Text("ActLen", 3), "0");
}

TEST_F(PlanModelTest, RowDragsMoveTheDataAndKeepTheFirstRowFixed) {
  TPlanModel m;
  Fill(m, 7, 16, {{60, "A"}, {60, "B"}, {60, "C"}});
  m.MoveRow(3, 1);
  EXPECT_EQ(m.Text("Activity", 1), "C");
  EXPECT_EQ(m.Text("Activity", 2), "A");
  EXPECT_TRUE(m.IsFixedRow(1));
  EXPECT_FALSE(m.IsFixedRow(2));
  EXPECT_EQ(m.CellValue("Start", 1), 7);
}

}  // namespace
