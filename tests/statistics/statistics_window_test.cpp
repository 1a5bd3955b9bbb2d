// The statistics window against a real collection: the rows of an empty collection, the counters after a
// committed repetition and while a grade waits for its commit, the status bar, the time rows, the
// in-place edits, moved rows and a closed collection.
#include <QHeaderView>
#include <QTest>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "foundation/access_level.h"
#include "support/main_window_font.h"
#include "statistics/ui/analysis_window.h"
#include "statistics_window_fixture.h"
#include "support/recording_system_ui.h"

namespace {

// Drives the window the way a user does. Type sends key events to the grid, LearnNew takes the
// learning core as far as a grade, and each test then refreshes and reads cells by row name
// through Row. A grade given by LearnNew stays uncommitted until NextRepetitionClick, so a test
// can look at the preview and the stored state separately.
class StatisticsWindowTest : public StatisticsWindowFixture {
 protected:
  // Types text into the value cell of a row through its editor; Enter applies it unless told otherwise.
  void Type(const std::string& name, const std::string& text, bool enter = true) {
    QTableWidget* grid = window->StringGrid1;
    // The window has to be active, or focusWidget below would not return the cell's editor.
    QApplication::setActiveWindow(window.get());
    grid->setFocus();
    // Column 0 holds the row names and column 1 the values. RowOfName looks the row up by its
    // name, so Type also works after rows were dragged.
    grid->setCurrentCell(window->RowOfName(name), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    // If no editor opened, the focus is still on the grid and the text would go there as plain
    // keys. ASSERT_NE leaves only Type, so the calling test goes on after this failure.
    ASSERT_NE(editor, grid) << "the cell's editor is open";
    // Selects the old text, so that what is typed replaces it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QString::fromStdString(text));
    // Without Enter the editor stays open with the text in it; the caller decides how the cell is
    // left.
    if (enter) QTest::keyClick(editor, Qt::Key_Return);
  }
  // Stops at the grade and does not commit it. CancelGrade takes it back, NextRepetitionClick
  // stores it.
  void LearnNew(int grade) {
    core->StartLearning(lsOutstanding);
    core->ShowAnswerClick();
    core->GradeClick(grade);
  }
};

TEST_F(StatisticsWindowTest, EmptyCollectionShowsNoRatesAndNoPercentages) {
  // Empties the queue so that Pending reads 0 and Completion reads today, whatever the fixture
  // left there.
  db.PendingQueue->Clear(false);
  window->RefreshStatistics();
  const struct {
    const char* row;
    const char* expected;
  } rows[] = {
      {"Total", "1 el."},
      {"Items+Topics", "0+1 el."},
      {"Memorized", "0 el. (0%)"},
      {"Memorized items", "0 items"},
      {"Memorized topics", "0 t."},
      {"Memorized/Day", "0.0000 items/day"},
      {"Pending", "0 el."},
      {"Dismissed", "1 el."},
      {"Outstanding", "0+0 el."},
      {"Burden", "0+0"},
      {"Burden +/-", "No change"},
      {"Total time", "N/A"},
      {"Speed", "N/A"},
      {"Cost", "N/A"},
      {"Daily cost", "N/A"},
      {"Rep count", "0"},
      {"Subset", "-"},
      {"Alarm", "-"},
      {"Completion", "today"},
  };
  for (const auto& r : rows) EXPECT_EQ(Row(r.row), r.expected) << r.row;
  EXPECT_EQ(Row("Date"), db.TodayText());
  EXPECT_EQ(Row("First day"), FormatDateTime("c", db.DayNumberToDate(1)));
  // The element that Total counts is dismissed, so it is missing from the number after the slash:
  // 0/0, not 0/1.
  EXPECT_EQ(neighbours.memorizedLabel, "0/0");
  EXPECT_EQ(neighbours.outstandingLabel, "0");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(StatisticsWindowTest, PendingMaterialWithoutNewItemsNeverCompletes) {
  AddItem();
  // Two elements now wait while nothing has been memorized, so there is no pace that would ever
  // finish them.
  AddElement(1, ElementType::Topic);
  window->RefreshStatistics();
  EXPECT_EQ(Row("Completion"), "never");
  EXPECT_EQ(Row("Pending"), "2 el.");
  // One item, counted because AddItem raises Header.Items, and two topics: the one added here and
  // the element that already made the empty collection read 0+1.
  EXPECT_EQ(Row("Items+Topics"), "1+2 el.");
}

TEST_F(StatisticsWindowTest, GradedItemCountsBeforeItsCommitAndAfter) {
  AddItem();
  AddItem();
  window->RefreshStatistics();
  // With material to measure against, the percentage has one decimal; the empty collection shows a
  // bare 0%.
  EXPECT_EQ(Row("Memorized"), "0 el. (0.0%)");
  EXPECT_EQ(Row("Pending"), "2 el.");

  LearnNew(4);
  // The preview: the graded item already counts as memorized, the memorized-item row waits for the commit.
  window->RefreshStatistics();
  // One of the two added items is 50.0%. The dismissed element stays out of the base, or the share
  // would be a third.
  EXPECT_EQ(Row("Memorized"), "1 el. (50.0%)");
  EXPECT_EQ(Row("Pending"), "1 el.");
  EXPECT_EQ(Row("Dismissed"), "1 el.");
  EXPECT_EQ(Row("Memorized items"), "0 items");
  EXPECT_EQ(neighbours.memorizedLabel, "1/2");

  // Cancelled: the stored figures again.
  core->CancelGrade();
  window->RefreshStatistics();
  EXPECT_EQ(Row("Memorized"), "0 el. (0.0%)");
  EXPECT_EQ(neighbours.memorizedLabel, "0/2");

  core->GradeClick(4);
  // Commits the grade. From here on the same figures come from the stored counters and no longer
  // from the preview.
  core->NextRepetitionClick();
  window->RefreshStatistics();
  EXPECT_EQ(Row("Memorized"), "1 el. (50.0%)");
  // This share is taken of the memorized elements, not of the collection: the single memorized
  // element is an item, hence 100% here and 0% for topics.
  EXPECT_EQ(Row("Memorized items"), "1 items (100%)");
  EXPECT_EQ(Row("Memorized topics"), "0 t. (0%)");
  EXPECT_EQ(Row("Rep count"), std::to_string(db.Header.TotalRepetitions));
  // The values depend on the interval the item was given, so the test only asks that they left the
  // texts of an empty collection.
  EXPECT_NE(Row("Burden"), "0+0");
  EXPECT_NE(Row("Burden +/-"), "No change");
  EXPECT_NE(Row("Daily cost"), "N/A");
  EXPECT_EQ(Row("Measured FI").back(), ')');  // today's repetitions give today's forgetting index
  EXPECT_EQ(neighbours.memorizedLabel, "1/2");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(StatisticsWindowTest, FailedGradeCountsTheDrillInTheStatusBar) {
  AddItem();
  AddItem();
  // Grade 1 fails the item and sends it to the final drill, which is the third number of the
  // Outstanding row.
  LearnNew(1);
  window->RefreshStatistics();
  EXPECT_EQ(Row("Outstanding"), "0+0+1 el.");
  // The number after the slash is already 1 although DayMaxOutstanding is still 0. A refresh must
  // not store that maximum before the commit, because a cancelled grade would leave a peak that
  // was never reached.
  EXPECT_EQ(neighbours.outstandingLabel, "(0+0+1)/1");
  EXPECT_EQ(db.DayMaxOutstanding, 0);  // the preview's own change is not stored
  core->NextRepetitionClick();
  window->RefreshStatistics();
  EXPECT_EQ(Row("Outstanding"), "0+0+1 el.");
  EXPECT_EQ(neighbours.outstandingLabel, "(0+0+1)/1");
  EXPECT_EQ(db.DayMaxOutstanding, 1);
  // Compares only the part from the first space on, the day's lapses in brackets, and leaves the
  // total before it open.
  EXPECT_EQ(Row("Lapses").substr(Row("Lapses").find(' ')), " (" + std::to_string(db.DayLapses) + ")");
}

TEST_F(StatisticsWindowTest, SubsetRowShowsRandomSetsAndSubsetPasses) {
  struct TSubsetNeighbours : TRecordingStatsNeighbours {
    bool RandomSetCounts(std::int32_t& current, std::int32_t& initial) override {
      // The counts are filled in even when the result is false, so the row has to go by the
      // result: the first case offers 3 and 10 and still expects a dash.
      current = 3;
      initial = 10;
      return random;
    }
    TSubsetLearningFigures SubsetLearning() override { return subset; }
    bool random = false;
    TSubsetLearningFigures subset;
  } n;
  // The local object stands in for the fixture's neighbours until the end of this test.
  SetStatsWindowNeighbours(&n);
  const TSubsetLearningFigures pass{true, false, true, 4, 2, 1, "Verbs"};
  const TSubsetLearningFigures branch{true, true, false, 0, 0, 0, "Root"};
  // The random set wins in modes 1 and 6, even with a subset pass at hand. In mode 3 the subset
  // wins although a random set is there too, and the branch case prints neither counts nor name.
  const struct {
    int mode;
    bool random;
    TSubsetLearningFigures subset;
    const char* expected;
  } cases[] = {
      {1, false, {}, "-"},
      {6, true, pass, "3/10 el."},
      {1, true, {}, "3/10 el."},
      {3, true, pass, "4+2+1 (Verbs)"},
      {3, false, branch, "Branch"},
  };
  for (const auto& c : cases) {
    core->LearningMode = c.mode;
    n.random = c.random;
    n.subset = c.subset;
    window->RefreshStatistics();
    EXPECT_EQ(Row("Subset"), c.expected);
  }
  // A running pass is coloured like the outstanding row.
  EXPECT_EQ(window->StringGrid1->item(window->RowOfName("Subset"), 1)->background().color(), QColor(0, 0, 128));
  // A graded repetition waiting for its commit already counts in the pass's figures.
  const struct {
    // Changes that the waiting grade makes to the pass's 4+2+1. One item less gives 3+2+1; one
    // topic and one pending element less give 4+1+0; all three together give 3+1+0.
    int items, topics, pending;
    const char* expected;
  } previews[] = {{-1, 0, 0, "3+2+1 (Verbs)"}, {0, -1, -1, "4+1+0 (Verbs)"}, {-1, -1, -1, "3+1+0 (Verbs)"}};
  // Mode 3 without a random set, so that each preview below starts from the 4+2+1 of the pass.
  core->LearningMode = 3;
  n.random = false;
  n.subset = pass;
  for (const auto& c : previews) {
    db.LastRepetitionFigures.Counts[StatisticsPreview::OutstandingItems] = std::int8_t(c.items);
    db.LastRepetitionFigures.Counts[StatisticsPreview::OutstandingTopics] = std::int8_t(c.topics);
    db.LastRepetitionFigures.Counts[StatisticsPreview::Pending] = std::int8_t(c.pending);
    window->RefreshStatistics();
    EXPECT_EQ(Row("Subset"), c.expected);
  }
  db.LastRepetitionFigures = TLastRepetitionFigures();
  // Must come before n goes out of scope: the window lives on until TearDown and would otherwise
  // be left with neighbours that no longer exist.
  SetStatsWindowNeighbours(&neighbours);
}

TEST_F(StatisticsWindowTest, BurdenChangeOfTheDay) {
  // The row shows the burden in the header less the burden kept for the day, with five decimals
  // and a bare 0 for no change. A minus sign of the topic part doubles as the separator, as in
  // 0.01000-0.02000; otherwise a plus is put between the two parts.
  const struct {
    double item, topic;
    const char* expected;
  } cases[] = {{0, 0, "No change"}, {0.01, -0.02, "0.01000-0.02000"}, {0.01, 0.02, "0.01000+0.02000"},
               {0, 0.5, "0+0.50000"}};
  for (const auto& c : cases) {
    db.Header.ItemBurden = db.DayItemBurden + c.item;
    db.Header.TopicBurden = db.DayTopicBurden + c.topic;
    EXPECT_EQ(StatisticsRowValue(db, "Burden +/-").value(), c.expected);
  }
}

TEST_F(StatisticsWindowTest, AveragesIncludeTheGradedRepetition) {
  using namespace StatisticsPreview;
  // Gives the averages stored values that are not zero, so that the rows have something for the
  // graded repetition to shift.
  db.Header.MeanRepetitions = 2;
  db.Header.MeanInterval = 10;
  db.Header.MeanLastRepetition = 100;
  db.Header.MeanAFactor = 3;
  db.Header.MeanForgettingIndex = 10;
  // Next Rep stands here twice because it is built from both the mean interval and the mean last
  // repetition, and a change to either must move it.
  const struct {
    int figure;
    const char* row;
  } cases[] = {{MeanRepetitions, "Repetitions"}, {MeanInterval, "Interval"}, {MeanLastRepetition, "Last Rep"},
               {MeanInterval, "Next Rep"},       {MeanLastRepetition, "Next Rep"}, {MeanAFactor, "A-Factor"},
               {MeanForgettingIndex, "Average FI"}};
  for (const auto& c : cases) {
    // Clears the figure of the case before, so that the stored text is free of any preview and
    // only one figure differs afterwards.
    db.LastRepetitionFigures = TLastRepetitionFigures();
    const std::string stored = StatisticsRowValue(db, c.row).value();
    db.LastRepetitionFigures.Figures[std::size_t(c.figure)] = 2;
    EXPECT_NE(StatisticsRowValue(db, c.row).value(), stored) << c.row;
  }
  db.LastRepetitionFigures = TLastRepetitionFigures();
}

TEST_F(StatisticsWindowTest, ClosedCollectionLeavesTheGridAlone) {
  AddElement(1, ElementType::Item);
  window->RefreshStatistics();
  const std::string pending = Row("Pending");
  // The grid was filled while the collection was open. Both updates below must return without
  // touching it, so the old Pending text is still there and no error is shown.
  db.CloseCollection();
  window->RefreshStatistics();
  window->UpdateTimeRows(true);
  EXPECT_EQ(Row("Pending"), pending);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  std::string path = dir.File("Learn");
  // Leaves an open collection behind, as the test found it.
  db.OpenCollection(path, false);
}

TEST_F(StatisticsWindowTest, EditsStoreClampedValues) {
  window->RefreshStatistics();
  // The cases run in order and build on each other. Text that is no number keeps the 1,234 stored
  // just before, 20000000 is cut to the limit of 10,000,000, a forgetting index of 25 is cut to
  // 20, and a negative total time ends up as none, shown as N/A.
  const struct {
    const char* row;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"Rep count", "1,234", "1,234"},     {"Rep count", "text", "1,234"},  {"Rep count", "20000000", "10,000,000"},
      {"Average FI", "25", "(20%)"},       {"Total time", "-3", "N/A"},
  };
  for (const auto& c : cases) {
    Type(c.row, c.typed);
    // Searches for a part of the text because some rows show more than the edited number.
    EXPECT_NE(Row(c.row).find(c.shown), std::string::npos) << c.row << "=" << c.typed << ": " << Row(c.row);
  }
  EXPECT_EQ(db.Header.TotalRepetitions, 10000000);
  EXPECT_EQ(db.Header.DefaultForgettingIndex, 20);
  EXPECT_GT(neighbours.activations, 0);

  // A row that cannot be edited still opens its editor; the message comes on Enter, and the cell
  // goes back to its own text.
  Type("Total", "5");
  EXPECT_EQ(sink.Last(), "Total entry cannot be modified");
  EXPECT_EQ(Row("Total"), "1 el.");

  // Enter on a row applies what it shows; with Alt held a key only goes to the element window.
  sink.Clear();
  window->StringGrid1->setCurrentCell(window->RowOfName("Pending"), 1);
  QTest::keyClick(window->StringGrid1, Qt::Key_Return);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Pending entry cannot be modified"});
  // The count before the Alt key. The press has to raise it while the number of messages stays at
  // one, which shows that the row was not applied.
  const int activations = neighbours.activations;
  QTest::keyClick(window->StringGrid1, Qt::Key_Return, Qt::AltModifier);
  EXPECT_GT(neighbours.activations, activations);
  EXPECT_EQ(sink.Texts().size(), 1u);

  // Read-only access keeps the header.
  SetAccessLevel(alReadOnly);
  // The editor opens at this access level too, as Type asserts; it is the storing that is refused.
  Type("Rep count", "7");
  EXPECT_EQ(db.Header.TotalRepetitions, 10000000);
}

// Learning writes the header at learn-only access, and so do the edits of its four figures there; at
// read-only access every one of them keeps its value.
TEST_F(StatisticsWindowTest, LearnOnlyAccessEditsTheHeadersFigures) {
  window->RefreshStatistics();
  const struct {
    const char* row;
    const char* typed;
  } cases[] = {{"Measured FI", "12"}, {"Average FI", "7"}, {"Total time", "2"}, {"Rep count", "42"}};
  const auto figures = [this] {
    return std::vector<double>{db.Header.MeasuredFI, double(db.Header.DefaultForgettingIndex), db.Header.TotalTime,
                               double(db.Header.TotalRepetitions)};
  };
  const std::vector<double> stored = figures();
  // The stored figures must not already equal the typed ones, or an edit that does nothing would
  // pass.
  ASSERT_NE(stored, (std::vector<double>{12, 7, 2, 42}));
  // Read-only access comes first, so that the learn-only pass starts from untouched figures.
  SetAccessLevel(alReadOnly);
  for (const auto& c : cases) Type(c.row, c.typed);
  EXPECT_EQ(figures(), stored);
  SetAccessLevel(alLearnOnly);
  for (const auto& c : cases) Type(c.row, c.typed);
  const std::vector<double> edited = figures();
  ASSERT_EQ(edited.size(), 4u);
  EXPECT_NEAR(edited[0], 12, 1e-9);
  EXPECT_EQ(edited[1], 7);
  EXPECT_EQ(edited[2], 2);
  EXPECT_EQ(edited[3], 42);
  EXPECT_NE(Row("Rep count").find("42"), std::string::npos) << Row("Rep count");
  // The sink is not cleared between the two passes, so this also proves that the refusal at
  // read-only access is silent.
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// Only Enter applies a typed value: a cell left by a click elsewhere changes nothing and brings no other
// window forward; Enter on a value left as it was still answers for its row.
TEST_F(StatisticsWindowTest, OnlyEnterAppliesATypedValue) {
  window->RefreshStatistics();
  const std::int32_t count = db.Header.TotalRepetitions;
  Type("Rep count", "777", false);
  // Moving the current cell makes Qt close the open editor and write its text into the cell. The
  // window must not take that for an edit.
  window->StringGrid1->setCurrentCell(window->RowOfName("Total"), 1);
  QApplication::processEvents();
  EXPECT_EQ(db.Header.TotalRepetitions, count);
  EXPECT_EQ(neighbours.activations, 0);
  sink.Clear();
  // The text is left as it is, so a check that only looked for changed cells would miss this
  // Enter.
  window->StringGrid1->setCurrentCell(window->RowOfName("Total"), 1);
  QTest::keyClick(window->StringGrid1, Qt::Key_F2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Total entry cannot be modified"});
  // The abandoned edit above raised no activation, so the single one comes from this Enter.
  EXPECT_EQ(neighbours.activations, 1);
}

TEST_F(StatisticsWindowTest, AlarmEditSetsAndCancels) {
  window->RefreshStatistics();
  window->StringGrid1->setCurrentCell(window->RowOfName("Total"), 0);
  Type("Alarm", "30");
  // Date-times count in days, so the difference times 24 * 60 is in minutes. The tolerance of 0.01
  // is 0.6 seconds.
  EXPECT_NEAR((neighbours.alarm - Now()) * 24 * 60, 30, 0.01);
  EXPECT_EQ(window->StringGrid1->currentRow(), 1);
  // While the user works in the grid the row keeps what was typed; away from it, the time left shows.
  EXPECT_EQ(Row("Alarm"), "30.000");
  // Takes the focus away from the grid before forcing an update, because the typed text is kept
  // for as long as the window is active.
  const auto leave = [this] {
    QApplication::setActiveWindow(nullptr);
    window->UpdateTimeRows(true);
  };
  leave();
  // Time left, then the time of the alarm: the test clock stands at 12:00:00, and 30 minutes later
  // is 12:30:00.
  EXPECT_EQ(Row("Alarm"), "00:30:00 (12:30:00)");
  window->StringGrid1->setCurrentCell(window->RowOfName("Total"), 0);
  // Zero cancels the alarm. The stored alarm time becomes 0, which the row shows as a dash.
  Type("Alarm", "0");
  EXPECT_EQ(neighbours.alarm, 0);
  leave();
  EXPECT_EQ(Row("Alarm"), "-");
}

TEST_F(StatisticsWindowTest, TimeRowRestartsTheSessionWhenTheClockMisbehaves) {
  // Half an hour of session and no earlier time today, so the row has to contain 30m.
  db.SessionStart = clock.now - 0.5 / 24;
  db.DayTime = 0;
  window->UpdateTimeRows(true);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_NE(Row("Time").find("30m"), std::string::npos) << Row("Time");

  clock.now = db.SessionStart - 1.0 / 24;  // set back an hour
  window->UpdateTimeRows(true);
  // The first update warns and restarts the session at the present clock. The second then finds
  // nothing wrong, which is why exactly one warning is expected.
  window->UpdateTimeRows(true);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Warning! Date has been changed back!"});
  EXPECT_EQ(db.SessionStart, clock.now);

  sink.Clear();
  // Three days forward makes the session look three days long. Only the start of the message is
  // compared, since the duration follows it.
  clock.now += 3;
  window->UpdateTimeRows(true);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Warning! Check your date setting!\r\nThis session is reported as lasting ", 0), 0u);
  EXPECT_EQ(db.SessionStart, clock.now);

  // Without force a hidden window is not updated.
  window->hide();
  // The same jump that warned above. Silence now shows that the update was skipped, not that the
  // clock looked right.
  clock.now += 3;
  sink.Clear();
  window->UpdateTimeRows(false);
  EXPECT_TRUE(sink.shown.empty());
}

// A resize gives the grid the main window's font, the bold coloured values included.
TEST_F(StatisticsWindowTest, ResizeGivesTheGridTheMainWindowsFont) {
  window->RefreshStatistics();
  TLargerMainWindowFont main;
  QFont& font = main.font;
  window->resize(window->width() + 20, window->height() + 20);
  QApplication::processEvents();
  EXPECT_EQ(window->StringGrid1->font().pointSize(), font.pointSize());
  // The coloured cells carry a bold font of their own, so its size has to follow the grid's while
  // the bold stays.
  const QFont outstanding = window->StringGrid1->item(window->RowOfName("Outstanding"), 1)->font();
  EXPECT_EQ(outstanding.pointSize(), font.pointSize());
  EXPECT_TRUE(outstanding.bold());
  EXPECT_GE(window->StringGrid1->verticalHeader()->defaultSectionSize(), QFontMetrics(font).height() + 5);
  // A new interface font given to the main window and this one reaches the grid without a resize.
  font.setPointSize(font.pointSize() - 2);
  // font refers to the font held by main, so the expected size has changed along with it. The main
  // window gets the new font before this window does, and no resize follows.
  main.main.setFont(font);
  window->setFont(font);
  EXPECT_EQ(window->StringGrid1->font().pointSize(), font.pointSize());
}

TEST_F(StatisticsWindowTest, MovedRowKeepsItsValueAndColour) {
  AddItem();
  window->RefreshStatistics();
  const int pendingRow = window->RowOfName("Pending");
  // moveSection works on places as shown. No row has moved yet, so the row's index and its place
  // are still the same number; afterwards pendingRow keeps naming the same cells although they are
  // drawn first.
  window->StringGrid1->verticalHeader()->moveSection(pendingRow, 0);
  EXPECT_EQ(StatisticsRowNames()[0], "Pending");
  AddElement(1, ElementType::Item);
  window->RefreshStatistics();
  EXPECT_EQ(Row("Pending"), "2 el.");
  EXPECT_EQ(window->StringGrid1->item(pendingRow, 1)->background().color(), QColor(0, 255, 255));
  const QTableWidgetItem* outstanding = window->StringGrid1->item(window->RowOfName("Outstanding"), 1);
  EXPECT_EQ(outstanding->background().color(), QColor(0, 0, 128));
  EXPECT_TRUE(outstanding->font().bold());
  EXPECT_EQ(outstanding->toolTip().toStdString(),
            "Items and topics scheduled for repetition (plus final drill if any): " + Row("Outstanding"));
  // A coloured value stands at the top-left corner of its cell; a plain one keeps the grid's own drawing.
  const auto alignment = [&](int row) { return window->StringGrid1->item(row, 1)->data(Qt::TextAlignmentRole); };
  for (const char* coloured : {"Outstanding", "Pending", "Memorized items", "Memorized topics", "Memorized"})
    EXPECT_EQ(alignment(window->RowOfName(coloured)).toInt(), int(Qt::AlignLeft | Qt::AlignTop)) << coloured;
  for (const char* plain : {"Date", "Total", "Interval"})
    EXPECT_FALSE(alignment(window->RowOfName(plain)).isValid()) << plain;
}

// The rows the window puts the cursor on are places in the grid as the user sees it, whichever rows were
// dragged there: the fourth when the window shows, the second after an alarm edit.
TEST_F(StatisticsWindowTest, CursorGoesToTheShownPlaceAfterRowsWereDragged) {
  window->RefreshStatistics();
  QHeaderView* header = window->StringGrid1->verticalHeader();
  // After these moves a row's index and its shown place differ, so the checks below translate
  // currentRow with visualIndex.
  header->moveSection(window->RowOfName("Outstanding"), 0);
  header->moveSection(window->RowOfName("Alarm"), 5);
  window->hide();
  // Showing the window again puts the cursor on its row once more, this time with the dragged
  // order in effect.
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(header->visualIndex(window->StringGrid1->currentRow()), 3);
  // StatisticsRowNames follows the shown order, so its entry 3 has to be the name in the fourth
  // visible row.
  EXPECT_EQ(window->StringGrid1->item(window->StringGrid1->currentRow(), 0)->text().toStdString(),
            StatisticsRowNames()[3]);
  Type("Alarm", "30");
  EXPECT_EQ(header->visualIndex(window->StringGrid1->currentRow()), 1);
  window->hide();
}

TEST(StatisticsRowsTest, HintsAndEditParsing) {
  EXPECT_EQ(StatisticsRowHint("Total", "3 el."), "Number of elements in the collection: 3 el.");
  // An unknown name is its own hint, and an empty name gives the general text about the window.
  EXPECT_EQ(StatisticsRowHint("Odd", "x"), "Odd");
  EXPECT_EQ(StatisticsRowHint("", "x"), "Statistics window displays most important parameters of the learning process");
  // The limits are passed with the maximum before the minimum. A comma between digits is dropped
  // and blanks around the number are ignored; abc falls back to the old value 5; 101 is cut to
  // 100, and 1 is raised to 3.
  const struct {
    const char* typed;
    double value, max, min, result;
    const char* cell;
  } cases[] = {{"1,234", 5, 1e7, 0, 1234, "1234.000"},
               {"abc", 5, 100, 0, 5, "5.000"},
               {" 7.5 ", 5, 100, 0, 7.5, "7.500"},
               {"101", 5, 100, 0, 100, "100.000"},
               {"1", 5, 20, 3, 3, "3.000"}};
  for (const auto& c : cases) {
    // A copy, because EditRowValue also rewrites the text with the accepted value in three
    // decimals.
    std::string cell = c.typed;
    EXPECT_EQ(EditRowValue(cell, c.value, c.max, c.min), c.result) << c.typed;
    EXPECT_EQ(cell, c.cell);
  }
  EXPECT_EQ(AlarmRowText(0, 1), "-");
  // Adding or removing a row has to change this number as well.
  EXPECT_EQ(StatisticsRowTable().size(), 34u);
}

}  // namespace

namespace {

TEST_F(StatisticsWindowTest, HelpButtonShowsTheStatisticsPage) {
  const std::string help = dir.File("program") + "/help/help/";
  std::filesystem::create_directories(help);
  // Each stream is a temporary that closes at the end of its statement, so the page is on disk
  // before the button is triggered.
  std::ofstream(help + "index.htm") << "index";
  std::ofstream(help + "statistics.htm") << "statistics";
  TRecordingSystemUi ui;
  // Records what would be opened instead of starting a browser. It is taken out again before ui
  // goes out of scope.
  SetSystemUi(&ui);
  window->ToolButton5->trigger();
  SetSystemUi(nullptr);
  // index.htm exists too, so this shows that the button picks the page of its own window.
  EXPECT_EQ(ui.opened, std::vector<std::string>{"file://" + help + "statistics.htm"});
}

}  // namespace

namespace {

TEST_F(StatisticsWindowTest, EscapeClosesTheWindow) {
  window->activateWindow();
  // Returns as soon as the window is active; the minute is only the upper limit for a slow
  // desktop.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
}

// The Analysis button brings the open analysis window to the front as the user left it: a maximized
// window stays maximized, and only a minimized one is restored.
TEST_F(StatisticsWindowTest, AnalysisBringsTheOpenWindowForwardInItsState) {
  window->Analysis->trigger();
  // Kept to compare with later: each further trigger must return this same window.
  TAnalysisDlg* analysis = AnalysisDlg();
  ASSERT_NE(analysis, nullptr);
  const struct {
    Qt::WindowState left;
    bool maximized;
  } cases[] = {{Qt::WindowMaximized, true}, {Qt::WindowMinimized, false}, {Qt::WindowNoState, false}};
  for (const auto& c : cases) {
    analysis->setWindowState(c.left);
    window->Analysis->trigger();
    EXPECT_EQ(AnalysisDlg(), analysis) << "no second window";
    EXPECT_TRUE(analysis->isVisible());
    EXPECT_FALSE(analysis->isMinimized()) << c.left;
    EXPECT_EQ(analysis->isMaximized(), c.maximized) << c.left;
  }
  // The fixture owns only the statistics window, so the test deletes this one itself.
  delete AnalysisDlg();
}

}  // namespace
