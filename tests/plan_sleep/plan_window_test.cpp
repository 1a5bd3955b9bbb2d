// The plan window driven with keys offscreen, the activity options dialog and the alarm dialog's answers.
#include "support/main_window_font.h"
#include "plan_sleep/ui/plan_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/file_choosers.h"
#include "exchange/ui/file_browser.h"
#include "foundation/file_browser_rules.h"
#include "foundation/formats.h"
#include "foundation/file_utils.h"
#include "plan_sleep/ui/alarm_dlg.h"
#include "plan_sleep/ui/plan_param_dlg.h"
#include "plan_sleep/ui/sleep_window.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/ui/main_timers.h"
#include "plan_sleep/plan_test_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {


class TSilentPlayer : public IAlarmPlayer {
 public:
  void PlayRepeating(const std::string& file) override { playing = true; }
  void Stop() override { playing = false; }
  bool Playing() const override { return playing; }
  bool playing = false;
};

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class PlanWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    clock.now = EncodeDate(2026, 12, 11) + 6.0 / 24;
    SetProgramFolderForTests(home.str());
    std::filesystem::create_directories(home.File("bin"));
  }
  void TearDown() override {
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  // Types text into the grid's current cell and presses Enter.
  static void Type(QTableView* grid, const QString& text) {
    QTest::keyClick(grid, text[0].toLatin1());
    QLineEdit* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }

  TPlanTestClock clock;
  TempDir home;
  ScriptedSink sink;
};

TEST_F(PlanWindowTest, EnterWalksFromStartToActivityToLengthAndComputedColumnsShowStars) {
  TPlanDlg* dlg = OpenPlanWindow();
  ASSERT_EQ(dlg, PlanDlg.data());
  Settle();
  QTableView* grid = dlg->StringGrid1;
  grid->setFocus();
  dlg->SelectCell(1, dlg->Plan.ColumnIndex("Start"));
  Type(grid, "07:00");
  EXPECT_EQ(grid->currentIndex().column(), dlg->Plan.ColumnIndex("Activity"));
  Type(grid, "Reading");
  EXPECT_EQ(grid->currentIndex().column(), dlg->Plan.ColumnIndex("Length"));
  Type(grid, "90");
  EXPECT_EQ(grid->currentIndex().row(), 1);  // the next row's activity
  EXPECT_EQ(grid->currentIndex().column(), dlg->Plan.ColumnIndex("Activity"));
  Type(grid, "Writing");
  Type(grid, "30");
  EXPECT_EQ(dlg->Plan.ActivityCount, 2);
  EXPECT_DOUBLE_EQ(dlg->Plan.ScheduleStart, 7);
  EXPECT_EQ(dlg->Plan.Text("OptLen", 1), "720");  // 90 of 120 requested minutes in 16 hours
  EXPECT_TRUE(dlg->Plan.Modified());
  EXPECT_TRUE(dlg->SaveBtn->isEnabled());

  const int optLen = dlg->Plan.ColumnIndex("OptLen");
  dlg->SelectCell(1, optLen);
  Type(grid, "5");
  EXPECT_EQ(dlg->Plan.Text(optLen, 1), "*");
  dlg->Plan.Recompute(false);
  EXPECT_EQ(dlg->Plan.Text(optLen, 1), "720");

  // The fixed row's start is green, a free length blue, computed cells grey.
  EXPECT_EQ(dlg->CellBackground(1, dlg->Plan.ColumnIndex("Start")).value<QColor>(), QColor(181, 255, 106));
  EXPECT_EQ(dlg->CellBackground(2, dlg->Plan.ColumnIndex("Length")).value<QColor>(), QColor(166, 202, 240));
  EXPECT_EQ(dlg->CellBackground(2, dlg->Plan.ColumnIndex("Total")).value<QColor>(), QColor(225, 225, 225));
  clock.now = EncodeDate(2026, 12, 11) + 8.0 / 24;  // inside the first activity
  EXPECT_EQ(dlg->CellBackground(1, dlg->Plan.ColumnIndex("Total")).value<QColor>(), QColor(254, 197, 175));

  // Dragging the second row to the top moves its data; the new first row starts the day.
  grid->verticalHeader()->moveSection(1, 0);
  Settle();
  EXPECT_EQ(dlg->Plan.Text("Activity", 1), "Writing");
  EXPECT_EQ(dlg->Plan.Text("Activity", 2), "Reading");
  EXPECT_TRUE(dlg->Plan.IsFixedRow(1));
  EXPECT_FALSE(dlg->Plan.IsFixedRow(2));
  EXPECT_EQ(dlg->Plan.Text("Start", 1), "07:00");
  EXPECT_EQ(grid->verticalHeader()->logicalIndex(0), 0);

  // Closing asks to save; No lets the window go and the layout is kept in the main settings.
  sink.Answer(mrNo);
  dlg->close();
  Settle();
  EXPECT_TRUE(PlanDlg.isNull());
  EXPECT_EQ(sink.Last().rfind("Save changes to ", 0), 0u);
}

// Three activities from 07:00, loaded from the default schedule, nothing modified.
TPlanDlg* OpenThreeActivities(TempDir& home) {
  WriteBytes(home.File("plans/Default schedule.txt"),
             "[Length]\nHours=16\n\n[Schedule]\nActivity1=60 07:00 A\nActivity2=60 - B\nActivity3=60 - C\n");
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  dlg->StringGrid1->setFocus();
  return dlg;
}

// Types text into the grid's current cell and leaves its editor open.
QLineEdit* TypeIntoCell(QTableView* grid, const QString& text) {
  QTest::keyClick(grid, text[0].toLatin1());
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (editor) QTest::keyClicks(editor, text.mid(1));
  return editor;
}

// Tab, Up and Down accept the cell being edited and then move as the grid's own keys do, also at the
// grid's edges, where the cursor stays.
TEST_F(PlanWindowTest, TabAndArrowsAcceptTheEditedCellAndMoveOn) {
  TPlanDlg* dlg = OpenThreeActivities(home);
  QTableView* grid = dlg->StringGrid1;
  const int start = dlg->Plan.ColumnIndex("Start"), activity = dlg->Plan.ColumnIndex("Activity"),
            length = dlg->Plan.ColumnIndex("Length");
  const auto typeThen = [&](const QString& text, Qt::Key key) {
    QLineEdit* editor = TypeIntoCell(grid, text);
    ASSERT_NE(editor, nullptr) << text.toStdString();
    QTest::keyClick(editor, key);
    Settle();
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr) << text.toStdString() << " left its editor open";
  };
  dlg->SelectCell(1, length);
  Settle();
  typeThen("30", Qt::Key_Down);
  typeThen("45", Qt::Key_Down);
  typeThen("20", Qt::Key_Down);
  EXPECT_EQ(dlg->Plan.Text(length, 1), "30");
  EXPECT_EQ(dlg->Plan.Text(length, 2), "45");
  EXPECT_EQ(dlg->Plan.Text(length, 3), "20");
  EXPECT_EQ(grid->currentIndex().row(), 3);  // the empty row below the day
  EXPECT_EQ(grid->currentIndex().column(), length);
  // Down on the last row and Up on the first accept the cell where they stand.
  dlg->SelectCell(dlg->Plan.RowCount() - 1, activity);
  Settle();
  typeThen("Walk", Qt::Key_Down);
  EXPECT_EQ(dlg->Plan.Text(activity, dlg->Plan.RowCount() - 1), "Walk");
  dlg->SelectCell(1, activity);
  Settle();
  typeThen("Reading", Qt::Key_Up);
  EXPECT_EQ(dlg->Plan.Text(activity, 1), "Reading");
  EXPECT_EQ(grid->currentIndex().row(), 0);
  // Tab after a start time goes on to the next cell, and the time is taken.
  dlg->SelectCell(1, start);
  Settle();
  typeThen("08:00", Qt::Key_Tab);
  EXPECT_DOUBLE_EQ(dlg->Plan.ScheduleStart, 8);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(grid->currentIndex().column(), activity);
  typeThen("Writing", Qt::Key_Backtab);
  EXPECT_EQ(dlg->Plan.Text(activity, 1), "Writing");
  EXPECT_EQ(grid->currentIndex().column(), start);
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// Typing in "Start", "Activity" or "Length" marks the plan changed at the first key, so that Save works
// before the cell is left (and saves what is typed); in a computed column each character shows as "*".
TEST_F(PlanWindowTest, TypingMarksThePlanChangedAndStarsComputedCellsAtOnce) {
  TPlanDlg* dlg = OpenThreeActivities(home);
  QTableView* grid = dlg->StringGrid1;
  const struct {
    const char* column;
    QString typed;
  } cases[] = {{"Start", "09:00"}, {"Activity", "Walk"}, {"Length", "45"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    dlg->SelectCell(2, dlg->Plan.ColumnIndex(c.column));
    Settle();
    ASSERT_FALSE(dlg->SaveBtn->isEnabled());
    QLineEdit* editor = TypeIntoCell(grid, c.typed.left(1));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(dlg->Plan.Modified());
    EXPECT_TRUE(dlg->SaveBtn->isEnabled());
    QTest::keyClicks(editor, c.typed.mid(1));
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    Settle();
    const std::string saved = FileBytes(home.File("plans/Default schedule.txt"));
    EXPECT_NE(saved.find(c.typed.toStdString()), std::string::npos) << saved;
    EXPECT_FALSE(dlg->Plan.Modified());
  }
  dlg->Plan.SetModified(false);
  dlg->SelectCell(1, dlg->Plan.ColumnIndex("OptLen"));
  Settle();
  QLineEdit* editor = TypeIntoCell(grid, "57");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "**");
  EXPECT_FALSE(dlg->Plan.Modified());
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// A row dragged by its header ends there: the next click on a mark of an activity toggles it.
TEST_F(PlanWindowTest, AClickOnAMarkAfterARowDragTogglesIt) {
  TPlanDlg* dlg = OpenThreeActivities(home);
  QTableView* grid = dlg->StringGrid1;
  grid->verticalHeader()->moveSection(2, 1);
  Settle();
  ASSERT_EQ(dlg->Plan.Text("Activity", 2), "C");
  ASSERT_FALSE(dlg->Plan.IsFixedRow(2));
  ASSERT_FALSE(dlg->Plan.IsRigid(3));
  const auto click = [&](int row, const char* column) {
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, dlg->Plan.ColumnIndex(column)));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
  };
  click(2, "F");
  EXPECT_TRUE(dlg->Plan.IsFixedRow(2));
  click(3, "R");
  EXPECT_TRUE(dlg->Plan.IsRigid(3));
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// Each plan window's open dialog starts in the plans folder; within the window it goes on where the
// last schedule was opened from.
TEST_F(PlanWindowTest, EachPlanWindowOpensSchedulesFromThePlansFolder) {
  WriteBytes(home.File("elsewhere/Away.txt"), "[Length]\nHours=8\n\n[Schedule]\nActivity1=30 09:00 Away\n");
  std::vector<std::string> folders;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    folders.push_back(RemoveTrailingBackslash(r.Folder));
    return TFileBrowserReply{home.File("elsewhere/Away.txt"), {}};
  };
  const auto openTwice = [&] {
    TPlanDlg* dlg = OpenPlanWindow();
    Settle();
    for (int i = 0; i < 2; ++i) dlg->OpenClick();
    Settle();
    EXPECT_EQ(dlg->Plan.ScheduleName, "Away");
    dlg->close();
    Settle();
    EXPECT_TRUE(PlanDlg.isNull());
  };
  openTwice();
  openTwice();
  FileBrowserHook = nullptr;
  const std::string plans = RemoveTrailingBackslash(home.File("plans"));
  const std::string away = RemoveTrailingBackslash(home.File("elsewhere"));
  EXPECT_EQ(folders, (std::vector<std::string>{plans, away, plans, away}));
}

// A command that lays the day out again gives the grid the keys, wherever the user was typing: after
// a length typed into the box and a click on a toolbar button the arrows move in the grid.
TEST_F(PlanWindowTest, ACommandThatRecomputesGivesTheGridTheFocus) {
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg, 60000));
  QTableView* grid = dlg->StringGrid1;
  grid->setFocus();
  dlg->SelectCell(1, dlg->Plan.ColumnIndex("Activity"));
  Type(grid, "Reading");
  Type(grid, "90");
  Type(grid, "Writing");
  Type(grid, "30");
  dlg->SelectCell(2, dlg->Plan.ColumnIndex("Activity"));
  Settle();
  ASSERT_FALSE(dlg->Plan.IsFixedRow(2));
  // Typing a start time fixes its row, even the time the row already shows.
  const QString shown = QString::fromStdString(dlg->Plan.Text(dlg->Plan.ColumnIndex("Start"), 2));
  ASSERT_FALSE(shown.isEmpty());
  dlg->SelectCell(2, dlg->Plan.ColumnIndex("Start"));
  Type(grid, shown);
  EXPECT_TRUE(dlg->Plan.IsFixedRow(2));
  EXPECT_EQ(QString::fromStdString(dlg->Plan.Text(dlg->Plan.ColumnIndex("Start"), 2)), shown);
  dlg->Plan.SetFixed(2, false, false);
  dlg->Plan.Recompute(false);
  dlg->SelectCell(2, dlg->Plan.ColumnIndex("Activity"));
  Settle();
  ASSERT_FALSE(dlg->Plan.IsFixedRow(2));
  dlg->LengthEdit->setFocus();
  QTest::keyClick(dlg->LengthEdit, Qt::Key_End);
  QTest::keyClick(dlg->LengthEdit, Qt::Key_Backspace);
  QTest::keyClick(dlg->LengthEdit, Qt::Key_Backspace);
  QTest::keyClicks(dlg->LengthEdit, "12");
  ASSERT_EQ(QApplication::focusWidget(), dlg->LengthEdit);
  QToolBar* bar = dlg->findChild<QToolBar*>("PlanToolBar");
  ASSERT_NE(bar, nullptr);
  QAction* fix = nullptr;
  for (QAction* a : bar->actions())
    if (a->text() == "Fix") fix = a;
  ASSERT_NE(fix, nullptr);
  QWidget* button = bar->widgetForAction(fix);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_TRUE(dlg->Plan.IsFixedRow(2));
  EXPECT_EQ(QApplication::focusWidget(), grid);
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// A double click edits the activity's text on any column but the two marks, whose clicks flip them.
TEST_F(PlanWindowTest, ADoubleClickEditsTheActivityTextOffTheMarks) {
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  QTableView* grid = dlg->StringGrid1;
  dlg->SelectCell(1, dlg->Plan.ColumnIndex("Activity"));
  Type(grid, "Reading");
  Type(grid, "90");
  const auto doubleClick = [&](const char* column) {
    const QRect cell = grid->visualRect(grid->model()->index(0, dlg->Plan.ColumnIndex(column)));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
  };
  sink.AnswerInput("Reading aloud");
  doubleClick("L");
  EXPECT_EQ(dlg->Plan.Text("Activity", 1), "Reading aloud");
  doubleClick("R");
  EXPECT_EQ(sink.prompts.size(), 1u) << ::testing::PrintToString(sink.prompts);
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// "Activity" takes what the other columns leave, 3 pixels a column apart, and never less than 120.
TEST_F(PlanWindowTest, TheActivityColumnTakesWhatTheOthersLeaveAndAtLeast120) {
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  for (const char* mark : {"F", "R", "L"}) EXPECT_EQ(dlg->StringGrid1->columnWidth(dlg->Plan.ColumnIndex(mark)), 15) << mark;
  const int activity = dlg->Plan.ColumnIndex("Activity");
  const auto expected = [&] {
    int others = 0;
    for (int c = 0; c < dlg->Plan.ColCount(); ++c)
      if (c != activity) others += dlg->StringGrid1->columnWidth(c) + 3;
    return std::max(120, dlg->StringGrid1->viewport()->width() - others - 3);
  };
  for (const int width : {1600, 900, 400}) {
    dlg->resize(width, dlg->height());
    Settle();
    EXPECT_EQ(dlg->StringGrid1->columnWidth(activity), expected()) << width;
  }
  dlg->resize(1600, dlg->height());
  Settle();
  EXPECT_GT(dlg->StringGrid1->columnWidth(activity), 120);
  dlg->resize(400, dlg->height());
  Settle();
  EXPECT_EQ(dlg->StringGrid1->columnWidth(activity), 120);
  dlg->close();
  Settle();
}

// The plan command brings the open plan window to the front as the user left it: a maximized window stays
// maximized, and only a minimized one is restored.
TEST_F(PlanWindowTest, OpeningThePlanAgainBringsItForwardInItsState) {
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  const struct {
    Qt::WindowState left;
    bool maximized;
  } cases[] = {{Qt::WindowMaximized, true}, {Qt::WindowMinimized, false}, {Qt::WindowNoState, false}};
  for (const auto& c : cases) {
    dlg->setWindowState(c.left);
    EXPECT_EQ(OpenPlanWindow(), dlg) << "no second window";
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isMinimized()) << c.left;
    EXPECT_EQ(dlg->isMaximized(), c.maximized) << c.left;
  }
  dlg->close();
  Settle();
  EXPECT_TRUE(PlanDlg.isNull());
}

TEST_F(PlanWindowTest, OpeningSelectsTheActivityUnderWayAndTheListOpensAnother) {
  WriteBytes(home.File("plans/Default schedule.txt"),
             "[Length]\nHours=16\n\n[Schedule]\nActivity1=60 05:00 Early\nActivity2=60 05:30 Now\n");
  WriteBytes(home.File("plans/Other.txt"), "[Length]\nHours=8\n\n[Schedule]\nActivity1=30 09:00 Elsewhere\n");
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  EXPECT_EQ(dlg->StringGrid1->currentIndex().row(), 1);  // 06:00 lies in the second activity
  EXPECT_EQ(dlg->ScheduleCombo->currentText(), "Default schedule");
  ASSERT_EQ(dlg->ScheduleCombo->count(), 2);
  dlg->ScheduleCombo->setCurrentIndex(1);
  emit dlg->ScheduleCombo->activated(1);
  Settle();
  EXPECT_EQ(dlg->Plan.ScheduleName, "Other");
  EXPECT_EQ(dlg->Plan.Text("Activity", 1), "Elsewhere");
  EXPECT_EQ(dlg->LengthEdit->text(), "8");
  dlg->close();
  Settle();
  EXPECT_TRUE(PlanDlg.isNull());
  TIniFile settings(home.File("bin/korvantis.ini"));
  EXPECT_EQ(settings.ReadString("Schedule", "Last used", ""), home.File("plans/Other.txt"));
}

// Typing a schedule's full name in the box opens it at once, and the keys stay in the box; Tab out of a
// text that names no schedule goes back to the schedule applied last, and Enter opens the first schedule
// with the typed beginning.
TEST_F(PlanWindowTest, TypingAScheduleNameInTheBoxOpensIt) {
  WriteBytes(home.File("plans/Default schedule.txt"), "[Length]\nHours=16\n\n[Schedule]\nActivity1=60 05:00 Early\n");
  WriteBytes(home.File("plans/Other.txt"), "[Length]\nHours=8\n\n[Schedule]\nActivity1=30 09:00 Elsewhere\n");
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg, 60000));
  ASSERT_EQ(dlg->Plan.ScheduleName, "Default schedule");
  QComboBox* box = dlg->ScheduleCombo;
  box->setFocus();
  QLineEdit* edit = box->lineEdit();
  // The box takes the focus for its edit.
  ASSERT_EQ(QApplication::focusWidget(), box);
  edit->selectAll();
  const std::string typed = "otherx";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), typed[i]);
    Settle();
    // "other" names a schedule: it opens once the name is whole, and stays open after the next key.
    EXPECT_EQ(dlg->Plan.ScheduleName, i < 4 ? "Default schedule" : "Other") << i;
    EXPECT_EQ(QApplication::focusWidget(), box) << i;
    EXPECT_EQ(box->currentText(), QString::fromStdString(typed.substr(0, i + 1))) << i;
  }
  // The box keeps the text as typed.
  EXPECT_EQ(box->currentText(), "otherx");
  EXPECT_EQ(dlg->Plan.Text("Activity", 1), "Elsewhere");
  QTest::keyClick(box, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(dlg->Plan.ScheduleName, "Other");
  EXPECT_EQ(box->currentText(), "Other");
  EXPECT_EQ(QApplication::focusWidget(), dlg->LengthEdit);

  box->setFocus();
  edit->selectAll();
  QTest::keyClicks(box, "def");
  Settle();
  EXPECT_EQ(dlg->Plan.ScheduleName, "Other");
  QTest::keyClick(box, Qt::Key_Return);
  Settle();
  EXPECT_EQ(dlg->Plan.ScheduleName, "Default schedule");
  EXPECT_EQ(box->currentText(), "Default schedule");
  EXPECT_EQ(dlg->Plan.Text("Activity", 1), "Early");
  dlg->close();
  Settle();
}

TEST_F(PlanWindowTest, ActivityOptionsBecomeAChoiceList) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QString>> rows;
    bool byDay;
    const char* text;
  } cases[] = {
      {"by day", {{"Reading", "30"}, {"Writing", "45"}}, true, "{#D: 30 Reading | 45 Writing}"},
      {"one choice", {{"Reading", "30"}}, false, "Reading"},
      {"too long, gap", {{"Reading", "90"}, {"", ""}, {"Walk", "x"}}, false, "{#R: 60 Reading | 60 Walk}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    TPlanParamDlg dlg;
    dlg.MaxLength = 60;
    dlg.ActivityText = "Old";
    dlg.WriteActivity = [&](const std::string& text) { written = text; };
    dlg.FormShow();
    for (int r = 0; r < OptionRowCount; ++r) {
      const auto row = r < int(c.rows.size()) ? c.rows[r] : std::pair<QString, QString>();
      dlg.StringGrid1->item(r, 1)->setText(row.first);
      dlg.StringGrid1->item(r, 2)->setText(row.second);
    }
    dlg.ByDay->setChecked(c.byDay);
    dlg.OKClick();
    EXPECT_EQ(written, c.text);
  }

  // A choice list shows its choices again; Cancel keeps the row.
  TPlanParamDlg again;
  again.MaxLength = 40;
  again.ActivityText = "{#D: 30 Reading | 45 Writing}";
  again.FormShow();
  EXPECT_TRUE(again.ByDay->isChecked());
  EXPECT_EQ(again.StringGrid1->item(1, 1)->text(), "Writing");
  EXPECT_EQ(again.StringGrid1->item(1, 2)->text(), "40");
  again.CancelClick();
  EXPECT_TRUE(again.ActivityText.empty());
  // Save carries the save glyph.
  auto* save = again.findChild<QPushButton*>("Save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->icon().isNull());
}

// The option rows can be dragged to another place by their handles and resized; they share the grid's
// height; OK takes them in the order shown.
TEST_F(PlanWindowTest, OptionRowsAreDraggedAndShareTheGridsHeight) {
  TPlanParamDlg dlg;
  dlg.MaxLength = 60;
  dlg.ActivityText = "{#R: 30 Reading | 45 Writing}";
  std::string written;
  dlg.WriteActivity = [&](const std::string& text) { written = text; };
  dlg.show();
  Settle();
  QHeaderView* handles = dlg.StringGrid1->verticalHeader();
  ASSERT_TRUE(handles->isVisible());
  EXPECT_TRUE(handles->sectionsMovable());
  EXPECT_EQ(handles->sectionResizeMode(0), QHeaderView::Interactive);
  for (const int height : {404, 800}) {
    dlg.resize(628, height);
    Settle();
    const int expected = std::max(dlg.StringGrid1->height() / 8 - 2, dlg.StringGrid1->fontMetrics().height() + 5);
    EXPECT_EQ(dlg.StringGrid1->rowHeight(3), expected) << height;
  }
  handles->moveSection(1, 0);
  dlg.OKClick();
  EXPECT_EQ(written, "{#R: 45 Writing | 30 Reading}");
  dlg.hide();
}

// Delete closes the gap in the order shown, also after a drag.
TEST_F(PlanWindowTest, DeletingAnOptionMovesUpTheRowsShownBelowIt) {
  TPlanParamDlg dlg;
  dlg.MaxLength = 60;
  dlg.ActivityText = "{#R: 10 A | 20 B | 30 C}";
  std::string written;
  dlg.WriteActivity = [&](const std::string& text) { written = text; };
  dlg.show();
  Settle();
  dlg.StringGrid1->verticalHeader()->moveSection(2, 0);  // shown: C, A, B
  dlg.StringGrid1->setCurrentCell(0, 1);                 // A
  dlg.StringGrid1->setFocus();
  sink.Answer(mrYes);
  QTest::keyClick(dlg.StringGrid1, Qt::Key_Delete);
  dlg.OKClick();
  EXPECT_EQ(written, "{#R: 30 C | 20 B}");
  dlg.hide();
}

// The alarm's sound is chosen in the browser of sound files: first from where sound files come from,
// later beside the sound chosen last.
TEST_F(PlanWindowTest, TheAlarmSoundIsChosenAmongSoundFiles) {
  std::vector<TFileBrowserRequest> asked;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked.push_back(r);
    return TFileBrowserReply{home.File("bell.mp3"), {}};
  };
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  QAction* choose = nullptr;
  for (QAction* a : dlg->findChildren<QAction*>())
    if (a->statusTip() == "Choose a sound file to play at alarm time") choose = a;
  ASSERT_NE(choose, nullptr);
  choose->trigger();
  choose->trigger();
  FileBrowserHook = nullptr;
  ASSERT_EQ(asked.size(), 2u);
  for (const TFileBrowserRequest& r : asked) {
    EXPECT_EQ(r.FileKind, fkSound);
    EXPECT_TRUE(r.OpenMode);
    EXPECT_EQ(RemoveTrailingBackslash(r.Folder), RemoveTrailingBackslash(home.str()));
  }
  EXPECT_EQ(asked[1].FileName, "bell.mp3");
  EXPECT_EQ(PlanMainWindow().AlarmSoundFile(), home.File("bell.mp3"));
  PlanMainWindow().SetAlarmSoundFile("");
  sink.Answer(mrNo);
  dlg->close();
  Settle();
}

// Save as offers schedules and reports and proposes today's name; a name typed without extension is
// saved as a schedule (".txt").
TEST_F(PlanWindowTest, SaveAsOffersSchedulesAndReportsAndAddsTxt) {
  WriteBytes(home.File("plans/Default schedule.txt"), "[Length]\nHours=16\n\n[Schedule]\nActivity1=60 05:00 Early\n");
  TPlanDlg* dlg = OpenPlanWindow();
  Settle();
  QAction* saveAs = nullptr;
  for (QAction* a : dlg->findChildren<QAction*>())
    if (a->text() == "Save &as...") saveAs = a;
  ASSERT_NE(saveAs, nullptr);
  FileBrowserHook = &RunFileBrowser;
  QStringList filters;
  QString proposed, caption;
  QTimer::singleShot(0, [&] {
    auto* browser = qobject_cast<TFileBrowser*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    for (int i = 0; i < browser->FilterBox->count(); ++i) filters << browser->FilterBox->itemText(i);
    proposed = browser->FileNameEdit->text();
    caption = browser->windowTitle();
    browser->FileNameEdit->setText("Mine");
    QTest::mouseClick(browser->OK, Qt::LeftButton);
  });
  saveAs->trigger();
  Settle();
  FileBrowserHook = nullptr;
  EXPECT_EQ(filters, (QStringList{"Korvantis Schedule", "Schedule Reports"}));
  EXPECT_EQ(proposed, "Dec 11, 2026, Fri");
  EXPECT_NE(caption, "Binary files");
  EXPECT_TRUE(std::filesystem::exists(home.File("plans/Mine.txt")));
  EXPECT_EQ(dlg->Plan.ScheduleFile, home.File("plans/Mine.txt"));
  dlg->close();
  Settle();
}

TEST_F(PlanWindowTest, AlarmDialogStopsOrPostpones) {
  IMainTimersView view;
  TMainTimers timers(view);
  auto* player = new TSilentPlayer;
  timers.SetPlayer(std::unique_ptr<IAlarmPlayer>(player));
  timers.SetAlarmSoundPath(home.File("alarm.mp3"));
  { std::ofstream(home.File("alarm.mp3")) << "x"; }

  struct Case {
    const char* button;
    const char* answer;  // the postpone question's answer
    double minutes;      // the alarm left afterwards
  } cases[] = {{"Stop", nullptr, 0}, {"Postpone", "0", 0}, {"Postpone", "5", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.answer ? c.answer : ""));
    timers.SetAlarm(1);
    clock.now += 2.0 / 1440;
    timers.RingAlarm();
    auto* dlg = qobject_cast<TAlarmDlg*>(timers.AlarmDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(dlg->Delay->text(), "00:01:00");
    if (c.answer) sink.AnswerInput(c.answer);
    dlg->findChild<QPushButton*>(c.button)->click();
    Settle();
    EXPECT_EQ(timers.AlarmDialog(), nullptr);
    EXPECT_FALSE(player->playing);
    EXPECT_NEAR((timers.AlarmTime() == 0 ? 0 : (timers.AlarmTime() - clock.now) * 1440), c.minutes, 1e-6);
    timers.CancelAlarm();
  }
}

}  // namespace

// The plan, alarm and sleep windows speak in the main window's font, whoever opens them.
TEST_F(PlanWindowTest, ThePlanAndSleepWindowsTakeTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  const QFont& font = mainWindow.font;
  TPlanDlg plan;
  TAlarmDlg alarm;
  alarm.ShowTimes(Now());
  TSleepForm sleep;
  for (QWidget* w : std::initializer_list<QWidget*>{&plan, &alarm, &sleep})
    EXPECT_EQ(w->font().pointSize(), font.pointSize()) << w->metaObject()->className();
}
