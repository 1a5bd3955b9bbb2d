// The shell's links between the element window, the element data window, the statistics window and
// the contents window, driven from the keyboard on the sample collection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "collection/algorithm_neighbours.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "registries/category_tasklist.h"
#include "collection/use_statistics.h"
#include "foundation/queue.h"
#include "exchange/element_text_import.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "foundation/system_info.h"
#include "navigation/contents_tree.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_tree_view.h"
#include "navigation/ui/contents_window.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "registries/ui/phonetic_dialogs.h"
#include "registries/ui/registry_form.h"
#include "components/component_data.h"
#include "collection/subset_operations.h"
#include "navigation/ui/task_manager.h"
#include "platform/clock.h"
#include "scheduling/element_data.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/window_links.h"
#include "statistics/ui/analysis_window.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"
#include <QTabBar>
#include <QTabWidget>
#include <cmath>
#include "shell_fixture.h"

namespace {

void Drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class WindowLinksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetSystemUi(&systemUi);
    main = std::make_unique<TKRMain>();
    main->ExitProcess = [this](int code) { exits.push_back(code); };
    main->CreateStartUpForms();
    main->StartUp({});
    Drain();
    ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
    ASSERT_NE(ElWind, nullptr);
  }
  void TearDown() override {
    main.reset();
    Drain();
    SetSystemUi(nullptr);
    ShellTest::TearDown();
  }
  void Key(Qt::Key key) {
    QTest::keyClick(ElWind, key);
    Drain();
  }
  // Learn; topics ahead of the first item are committed with Space on their outcome page.
  std::int32_t LearnUntilItem() {
    QTest::mouseClick(ElWind->Learn, Qt::LeftButton);
    Drain();
    for (int guard = 0; guard < 10 && !TheCollection().IsItem(ElWind->ElementNo()); ++guard) {
      EXPECT_EQ(ElWind->ActivePage(), PageNextRepetition);
      Key(Qt::Key_Space);
    }
    return TheCollection().IsItem(ElWind->ElementNo()) ? ElWind->ElementNo() : 0;
  }

  // The first child of the root that has children of its own: the start-up collection has one.
  static std::int32_t FirstBranch() {
    TDatabase& db = TheCollection();
    for (std::int32_t c = db.FirstChild(1); c != 0; c = db.NextSibling(c))
      if (db.FirstChild(c) != 0) return c;
    return 0;
  }

  TRecordingSystemUi systemUi;
  std::unique_ptr<TKRMain> main;
  std::vector<int> exits;
};

TEST_F(WindowLinksTest, GradeShowsThePredictionAndTheCommitReachesTheStatistics) {
  TElementDataWindow* data = ElementDataWindow();
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(stats, nullptr);
  const std::int32_t item = LearnUntilItem();
  ASSERT_NE(item, 0) << ::testing::PrintToString(sink.Texts());
  const std::int32_t memorized = TheCollection().Header.Memorized;
  const std::string memorizedRow = stats->CellText("Memorized");
  const std::string counter = main->Links().Stats.memorizedLabel;
  EXPECT_TRUE(data->CellText(2, "New interval").empty()) << "no prediction before the grade";

  Key(Qt::Key_Space);
  ASSERT_EQ(ElWind->ActivePage(), PageGrade);
  Key(Qt::Key_4);
  ASSERT_EQ(ElWind->ActivePage(), PageNextRepetition);
  // The computed repetition, nothing committed yet.
  EXPECT_EQ(data->ShownElement, item);
  EXPECT_FALSE(data->CellText(2, "New interval").empty());
  EXPECT_EQ(data->CellText(2, "Repetitions").rfind("1:", 0), 0u) << data->CellText(2, "Repetitions");
  EXPECT_FALSE(data->CellText(2, "Next repetition").empty());
  EXPECT_FALSE(ElWind->DatePanel->text().isEmpty());
  EXPECT_EQ(TheCollection().Header.Memorized, memorized);
  // The statistics already count the graded repetition.
  EXPECT_EQ(stats->CellText("Memorized").rfind(std::to_string(memorized + 1) + " el.", 0), 0u)
      << stats->CellText("Memorized");

  // Cancelling the grade takes the prediction away; grading again brings it back.
  QTest::mouseClick(ElWind->RepetitionCancel, Qt::LeftButton);
  Drain();
  ASSERT_EQ(ElWind->ActivePage(), PageGrade);
  EXPECT_TRUE(data->CellText(2, "New interval").empty());
  EXPECT_TRUE(ElWind->DatePanel->text().isEmpty());
  Key(Qt::Key_5);
  ASSERT_EQ(ElWind->ActivePage(), PageNextRepetition);
  EXPECT_FALSE(data->CellText(2, "New interval").empty());

  Key(Qt::Key_Space);  // Next repetition
  EXPECT_EQ(TheCollection().Header.Memorized, memorized + 1);
  EXPECT_TRUE(TheCollection().IsMemorized(item));
  EXPECT_NE(stats->CellText("Memorized"), memorizedRow);
  EXPECT_EQ(stats->CellText("Memorized").rfind(std::to_string(memorized + 1) + " el.", 0), 0u)
      << stats->CellText("Memorized");
  EXPECT_NE(main->Links().Stats.memorizedLabel, counter) << "the status counters follow";
  // The next element's data replace the prediction.
  EXPECT_NE(ElWind->ElementNo(), item);
  EXPECT_EQ(data->ShownElement, ElWind->ElementNo());
  if (ElWind->ActivePage() != PageNextRepetition) {
    EXPECT_TRUE(data->CellText(2, "New interval").empty());
  }
}

TEST_F(WindowLinksTest, TypeEditedInElementDataLeavesTheGradeFirst) {
  TElementDataWindow* data = ElementDataWindow();
  ASSERT_NE(data, nullptr);
  const std::int32_t item = LearnUntilItem();
  ASSERT_NE(item, 0);
  Key(Qt::Key_Space);
  Key(Qt::Key_3);
  ASSERT_EQ(ElWind->ActivePage(), PageNextRepetition);
  const std::int32_t items = TheCollection().Header.Items;
  const int row = [&] {
    for (int r = 0; r < data->StringGrid1->rowCount(); ++r)
      if (data->StringGrid1->item(r, 0)->text() == "Type") return r;
    return -1;
  }();
  ASSERT_GE(row, 0);
  {
    const QSignalBlocker block(data->StringGrid1);
    data->StringGrid1->item(row, 1)->setText("topic");
    data->StringGrid1->setCurrentCell(row, 1);
  }
  data->ApplyCellEdit();
  Drain();
  EXPECT_EQ(ElWind->ActivePage(), PageDisplay) << "the graded repetition is dropped, not committed";
  EXPECT_EQ(TheCollection().GetElementType(item), ElementType::Topic);
  EXPECT_EQ(TheCollection().Header.Items, items - 1);
  EXPECT_FALSE(TheCollection().IsMemorized(item));
  EXPECT_NE(data->CellText(1, "Type").find("Topic"), std::string::npos) << data->CellText(1, "Type");
  EXPECT_TRUE(data->CellText(2, "New interval").empty());
}

// The task manager asks "Delete task?" itself; the element window then deletes the element without
// a further question, even when it has components.
TEST_F(WindowLinksTest, TaskManagerDeletesAnElementWithComponentsWithoutAskingAgain) {
  TDatabase& db = TheCollection();
  std::int32_t element = 0;
  for (std::int32_t e = 2; e <= db.ElementCount() && element == 0; ++e)
    if (!db.IsDeleted(e) && !db.HasChildren(e) && db.CheckComponentCount(e)) element = e;
  ASSERT_NE(element, 0);
  ElWind->GoToElement(element);
  Drain();
  sink.Clear();
  sink.Answer(mrNo);  // a question would keep the element
  TaskManagerNeighbours().DeleteElement(element);
  Drain();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(db.IsDeleted(element));
  EXPECT_NE(ElWind->ElementNo(), element);
}

// Enter on the beginning of a tasklist's name in the task manager's box makes that list current and
// shows its top task's element; the focus stays in the box until Tab takes it to the grid.
TEST_F(WindowLinksTest, TaskManagerEnterGoesToTheListsTopTaskAndLeavesTheFocusInTheBox) {
  TDatabase& db = TheCollection();
  auto* lists = dynamic_cast<TTasklistRegistry*>(db.TasklistRegistry.get());
  ASSERT_NE(lists, nullptr);
  TTasklistRecord record;
  SetDefaultTasklist(record);
  const std::int32_t errands = lists->AddTasklist(record, "Errands", false);
  ASSERT_GT(errands, 0);
  std::int32_t element = 0;
  for (std::int32_t e = 2; e <= db.ElementCount() && element == 0; ++e)
    if (!db.IsDeleted(e) && e != ElWind->ElementNo()) element = e;
  ASSERT_NE(element, 0);
  ASSERT_GT(db.AddTask(element, errands), 0);
  ASSERT_NE(CollectionSettings.CurrentTasklist, errands);

  TTaskManager tasks(db, ElWind);
  tasks.show();
  tasks.activateWindow();
  // The application takes the window as its active one once its events have run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tasks; }, 60000));
  tasks.TaskCombo->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), tasks.TaskCombo);
  tasks.TaskCombo->lineEdit()->selectAll();
  QTest::keyClicks(tasks.TaskCombo->lineEdit(), "err");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Drain();
  EXPECT_EQ(CollectionSettings.CurrentTasklist, errands);
  EXPECT_EQ(tasks.TaskCombo->currentText(), "Errands");
  EXPECT_EQ(tasks.ShownList, "Errands");
  EXPECT_EQ(ElWind->ElementNo(), element);
  EXPECT_EQ(QApplication::focusWidget(), tasks.TaskCombo);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tasks.StringGrid1);
  tasks.close();
  Drain();
}

// The program at noon of today's date, so that a learning period never crosses midnight.
class TNoonClock : public IClock {
 public:
  TDateTime Now() override { return at; }
  std::uint64_t TickMs() override { return system->TickMs(); }
  IClock* system = &Clock();
  TDateTime at = std::floor(Clock().Now()) + 0.5;
};

class UseTimeLinksTest : public WindowLinksTest {
 protected:
  void SetUp() override {
    SetClock(&clock);
    WindowLinksTest::SetUp();
  }
  void TearDown() override {
    delete AnalysisDlg();
    WindowLinksTest::TearDown();
    SetClock(nullptr);
  }
  TNoonClock clock;
};

// The use page draws the days as the collection stored them: drawing writes nothing, closing stores the
// day's repetitions and use time, and the page of the reopened collection shows them for today.
TEST_F(UseTimeLinksTest, UsePageShowsTodayAsStoredAtClosing) {
  ASSERT_NE(LearnUntilItem(), 0);
  Key(Qt::Key_Space);
  Key(Qt::Key_4);
  Key(Qt::Key_Space);  // committed
  const std::string timeFile = UseStatisticPath(TheCollection(), "time");
  const std::int32_t today = TheCollection().Today();
  const auto storedTime = [&] { return TQueue(timeFile, false).Get(today); };
  const std::int32_t atOpening = storedTime();
  TAnalysisDlg& w = OpenAnalysisWindow(TheCollection());
  Drain();
  w.Notebook->setCurrentIndex(7);
  w.CatSet->setCurrentIndex(0);
  w.UseSet->setCurrentIndex(0);
  EXPECT_EQ(storedTime(), atOpening);
  delete AnalysisDlg();
  Drain();

  std::string path = TheCollection().KnoFileName();
  main->CloseCollection();
  Drain();
  const std::int32_t minutes = storedTime();
  EXPECT_GE(minutes, 3);  // an act opens six minutes of the timeline, 3.5 of use
  ASSERT_TRUE(main->OpenCollection(path, false)) << ::testing::PrintToString(sink.Texts());
  Drain();
  TAnalysisDlg& again = OpenAnalysisWindow(TheCollection());
  Drain();
  again.Notebook->setCurrentIndex(7);
  again.CatSet->setCurrentIndex(0);
  again.UseSet->setCurrentIndex(2);
  ASSERT_EQ(again.UseSet->tabText(2).toStdString(), "Repetitions");
  EXPECT_GE(again.Graph.Y[again.Graph.PointCount], 1);
  again.UseSet->setCurrentIndex(0);
  ASSERT_EQ(again.UseSet->tabText(0).toStdString(), "Use time");
  EXPECT_EQ(again.Graph.Y[again.Graph.PointCount], minutes);
}

TEST_F(WindowLinksTest, ARenamedOrChangedNodeStaysExpandedAndTheInfoLineFollowsIt) {
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  TDatabase& db = TheCollection();
  const std::int32_t branch = FirstBranch();
  ASSERT_NE(branch, 0) << "the start-up collection has a branch";
  const QModelIndex node = contents->MakeVisible(branch, true);
  ASSERT_TRUE(node.isValid());
  contents->Tree->expand(node);
  ASSERT_TRUE(contents->Tree->isExpanded(node));
  auto model = static_cast<TContentsModel*>(contents->Tree->model());
  // F2, the new title, Enter: as the user renames.
  contents->show();
  contents->activateWindow();
  contents->Tree->setFocus();
  QTest::keyClick(contents->Tree, Qt::Key_F2);
  auto* editor = contents->Tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Renamed branch");
  QTest::keyClick(editor, Qt::Key_Return);
  Drain();
  const QModelIndex after = model->IndexOf(branch);
  ASSERT_TRUE(after.isValid());
  EXPECT_TRUE(contents->Tree->isExpanded(after)) << "renaming collapsed the node";
  EXPECT_EQ(model->TitleAt(after), "Renamed branch");
  // A change of the selected node (a new child) shows in the Info line at once.
  contents->Tree->expand(contents->MakeVisible(branch, true));
  const std::string before = contents->NodeDataLabel->text().toStdString();
  ASSERT_EQ(before, NodeDataText(db, branch));
  ASSERT_GT(db.AddElement(0, branch, ElementType::Topic, 2), 0);
  main->PostElementChanged(branch);
  Drain();
  EXPECT_TRUE(contents->Tree->isExpanded(model->IndexOf(branch))) << "a change of the node collapsed it";
  EXPECT_EQ(contents->NodeDataLabel->text().toStdString(), NodeDataText(db, branch)) << before;
  EXPECT_NE(contents->NodeDataLabel->text().toStdString(), before);
}

// A task's description typed in the task manager is its element's title in the contents tree and the
// element window's caption at once.
TEST_F(WindowLinksTest, ADescriptionTypedInTheTaskManagerRenamesTheElementEverywhere) {
  TDatabase& db = TheCollection();
  auto* lists = dynamic_cast<TTasklistRegistry*>(db.TasklistRegistry.get());
  ASSERT_NE(lists, nullptr);
  TTasklistRecord record;
  SetDefaultTasklist(record);
  std::int32_t errands = lists->AddTasklist(record, "Errands", false);
  ASSERT_GT(errands, 0);
  db.SetCurrentTasklist(errands, false);
  ASSERT_EQ(CollectionSettings.CurrentTasklist, errands);
  const std::int32_t element = db.AddElement(0, 1, ElementType::Topic, 2);
  ASSERT_GT(element, 0);
  db.SetElementTitle(element, "Errand");
  const std::int32_t task = db.AddTask(element, errands);
  ASSERT_GT(task, 0);
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  contents->ReloadTree();
  ASSERT_TRUE(contents->MakeVisible(element, true).isValid());
  ElWind->GoToElement(element);
  Drain();
  ASSERT_EQ(ElWind->ElementNo(), element);

  TTaskManager tasks(db, ElWind);
  tasks.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tasks, 60000));
  int row = -1;
  for (int r = 0; r < tasks.StringGrid1->rowCount(); ++r)
    if (tasks.TaskOfRow(r) == task) row = r;
  ASSERT_GE(row, 0);
  tasks.StringGrid1->setFocus();
  tasks.StringGrid1->setCurrentCell(row, tasks.ColumnOf("Description"));
  QTest::keyClick(tasks.StringGrid1, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : tasks.StringGrid1->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Buy stamps");
  QTest::keyClick(editor, Qt::Key_Return);
  Drain();
  std::string title;
  db.GetDisplayTitle(element, title);
  ASSERT_EQ(title, "Buy stamps");
  EXPECT_EQ(contents->Model().TitleAt(contents->Model().IndexOf(element)), "Buy stamps");
  EXPECT_EQ(ElWind->windowTitle().toStdString(), "Buy stamps");
  tasks.close();
  Drain();
}

// With the tree split in two, a rename and a change of an element reach the node in both windows.
TEST_F(WindowLinksTest, ARenameAndAChangedElementReachBothContentsWindows) {
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  TDatabase& db = TheCollection();
  const std::int32_t branch = FirstBranch();
  ASSERT_NE(branch, 0) << "the start-up collection has a branch";
  const std::int32_t leaf = db.AddElement(0, branch, ElementType::Topic, 2);
  ASSERT_GT(leaf, 0);
  contents->ReloadTree();
  contents->SplitWithContents();
  Drain();
  TContentsWindow* second = SecondContents();
  ASSERT_NE(second, nullptr);
  // The second window goes with the test, whatever happens in it.
  struct TCloseSecond {
    TContentsWindow* first;
    ~TCloseSecond() {
      first->CloseSecondWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  } closeSecond{contents};
  for (TContentsWindow* w : {contents, second}) {
    ASSERT_TRUE(w->MakeVisible(leaf, true).isValid());
    ASSERT_TRUE(w->Tree->isExpanded(w->Model().IndexOf(branch)));
  }
  // F2, the new title, Enter in the first window.
  contents->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(contents, 60000));
  contents->MakeVisible(branch, true);
  contents->Tree->setFocus();
  QTest::keyClick(contents->Tree, Qt::Key_F2);
  auto* editor = contents->Tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Renamed in the first");
  QTest::keyClick(editor, Qt::Key_Return);
  Drain();
  for (TContentsWindow* w : {contents, second}) {
    const QModelIndex node = w->Model().IndexOf(branch);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(w->Model().TitleAt(node), "Renamed in the first") << (w == second ? "second" : "first");
    EXPECT_TRUE(w->Tree->isExpanded(node)) << (w == second ? "second" : "first");
  }
  // A title given in the element window reaches both trees too.
  ElWind->GoToElement(branch);
  Drain();
  ASSERT_EQ(ElWind->ElementNo(), branch);
  ElWind->SetElementTitle("Renamed in the element window");
  Drain();
  for (TContentsWindow* w : {contents, second})
    EXPECT_EQ(w->Model().TitleAt(w->Model().IndexOf(branch)), "Renamed in the element window")
        << (w == second ? "second" : "first");
  // The leaf gets a child elsewhere: both trees give it an expand button.
  ASSERT_GT(db.AddElement(0, leaf, ElementType::Topic, 2), 0);
  main->PostElementChanged(leaf);
  Drain();
  for (TContentsWindow* w : {contents, second})
    EXPECT_TRUE(w->Model().hasChildren(w->Model().IndexOf(leaf))) << (w == second ? "second" : "first");
}

TEST_F(WindowLinksTest, ContentsFollowOnlyWithSynchButtonDownAndElementDataAlways) {
  TContentsWindow* contents = ContentsWindow();
  TElementDataWindow* data = ElementDataWindow();
  ASSERT_NE(contents, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(ElWind->SynchButton->isChecked());
  ElWind->GoToElement(3);
  Drain();
  EXPECT_EQ(contents->ContentsCurrentElement(), 3);
  EXPECT_EQ(data->ShownElement, 3);
  // The element data window's summaries land in the element window and the main status line.
  EXPECT_FALSE(ElWind->PriorityPanel->text().isEmpty());
  EXPECT_EQ(ElWind->PriorityPanel->text().toStdString(), data->CellText(1, "Priority"));
  EXPECT_TRUE(ElWind->NavigationBar->toolTip().contains("\r\nReps=0")) << ElWind->NavigationBar->toolTip().toStdString();
  EXPECT_EQ(main->StatusBarWindow->HintText(), ElementSummaryText());

  ElWind->SynchButton->setChecked(false);
  ElWind->GoToElement(5);
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), 5);
  EXPECT_EQ(contents->ContentsCurrentElement(), 3) << "synchronisation is off";
  EXPECT_EQ(data->ShownElement, 5);

  // The contents command shows the shown element whatever the button says.
  main->MIContentsClick();
  Drain();
  EXPECT_TRUE(contents->isVisible());
  EXPECT_EQ(contents->ContentsCurrentElement(), 5);
}

// Add item and Add topic of the contents window: the element window shows the new element in the built-in
// layout of its type, whose components are there at once.
TEST_F(WindowLinksTest, ElementsAddedInTheContentsOpenInTheLayoutOfTheirType) {
  main->MIContentsClick();
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  // The item layout holds a question and an answer, the article layout one text.
  for (const auto& [command, components] : {std::pair{"MIAddItem", 2}, std::pair{"MIAddTopic", 1}}) {
    contents->MakeVisible(1, true);
    auto* add = contents->findChild<QAction*>(command);
    ASSERT_NE(add, nullptr) << command;
    const std::int32_t before = TheCollection().ElementCount();
    add->trigger();
    Drain();
    ASSERT_EQ(TheCollection().ElementCount(), before + 1) << command;
    EXPECT_EQ(ElWind->ElementNo(), before + 1) << command;
    EXPECT_GE(ElWind->Components().ComponentCount(), components) << command << ": an empty window instead of the layout";
    if (static_cast<TContentsTreeView*>(contents->Tree)->Editing())
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Drain();
  }
}

TEST_F(WindowLinksTest, StatisticsTimeRowsAndAlarmGoThroughTheMainWindow) {
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_NE(stats, nullptr);
  const int row = stats->RowOfName("Date");
  ASSERT_GE(row, 0);
  stats->hide();
  {
    // Typed text would count as an edit of the row.
    const QSignalBlocker block(stats->StringGrid1);
    stats->StringGrid1->item(row, 1)->setText(QString());
  }
  main->Timers().TimeUpdateTimer();
  EXPECT_TRUE(stats->CellText("Date").empty()) << "left alone while hidden";
  stats->show();
  main->Timers().TimeUpdateTimer();
  EXPECT_EQ(stats->CellText("Date"), TheCollection().TodayText());

  // The alarm row sets and cancels the main window's alarm.
  const int alarm = stats->RowOfName("Alarm");
  ASSERT_GE(alarm, 0);
  const auto edit = [&](const char* minutes) {
    {
      const QSignalBlocker block(stats->StringGrid1);
      stats->StringGrid1->item(alarm, 1)->setText(minutes);
    }
    stats->ApplyRowEdit(alarm);
    Drain();
  };
  edit("10");
  EXPECT_NEAR((main->Timers().AlarmTime() - Now()) * 1440, 10, 0.1);
  EXPECT_TRUE(main->Timers().PlanTimer.isActive());
  edit("0");
  EXPECT_EQ(main->Timers().AlarmTime(), 0);
  EXPECT_FALSE(main->Timers().PlanTimer.isActive());
}

}  // namespace

namespace {

// The statistics window's workload commands are the main window's: nothing opens without a collection.
TEST_F(WindowLinksTest, StatisticsWorkloadCommandsGoThroughTheMainWindow) {
  TStatisticsWindow* stats = StatisticsWindow();
  ASSERT_NE(stats, nullptr);
  ASSERT_EQ(WorkloadWindow(), nullptr);
  std::string path = TheCollection().KnoFileName();
  main->CloseCollection();
  Drain();
  ASSERT_FALSE(CollectionIsOpen());
  for (QAction* command : {stats->ToolButton1, stats->MICalendar}) {
    command->trigger();
    Drain();
    EXPECT_EQ(WorkloadWindow(), nullptr) << command->text().toStdString();
  }
  ASSERT_TRUE(main->OpenCollection(path, false));
  Drain();
  stats->MICalendar->trigger();
  Drain();
  ASSERT_NE(WorkloadWindow(), nullptr);
  delete WorkloadWindow();
  stats->ToolButton1->trigger();
  Drain();
  ASSERT_NE(WorkloadWindow(), nullptr);
  delete WorkloadWindow();
  Drain();
}

// The History button records the shown element and opens the history browser on the visited
// elements, newest first; a row shows its element.
TEST_F(WindowLinksTest, HistoryButtonOpensTheHistoryBrowser) {
  const std::int32_t a = TheCollection().FirstChild(TheCollection().FirstChild(1));
  const std::int32_t b = TheCollection().NextSibling(a);
  ASSERT_NE(b, 0);
  ElWind->GoToElement(a);
  ElWind->GoToElement(b);
  QTest::mouseClick(ElWind->HistoryButton, Qt::LeftButton);
  Drain();
  TBrowser* history = BrowserOfKind(ikHistory);
  ASSERT_NE(history, nullptr);
  ASSERT_GE(history->ElementCount(), 2);
  EXPECT_EQ(history->RowElement(1), b) << "newest first";
  EXPECT_EQ(history->RowElement(2), a);
  history->ShowRowElement(2, true);
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), a);
  history->close();
  Drain();
}

// The search button's menu (Professional level) offers the collection search and the lexicon as the
// main window's Search menu does, and the search in a text only with a current component.
TEST_F(WindowLinksTest, TheSearchButtonsMenuSearchesTheCollectionAndTheLexicon) {
  ElWind->Components().CurrentComponent = 0;
  ElWind->SearchPopup->popup(ElWind->SearchButton->mapToGlobal(QPoint(0, 0)));
  Drain();
  QAction* lexicon = ElWind->findChild<QAction*>("MISearchLexicon");
  QAction* substring = ElWind->findChild<QAction*>("MISearchSubstring");
  QAction* inText = ElWind->findChild<QAction*>("MIFindInText");
  ASSERT_TRUE(lexicon && substring && inText);
  EXPECT_TRUE(lexicon->isEnabled());
  EXPECT_TRUE(substring->isEnabled());
  EXPECT_FALSE(inText->isEnabled());
  ElWind->SearchPopup->close();
  lexicon->trigger();
  Drain();
  TRegistryForm* words = RegistryWindow(rkLexicon);
  ASSERT_NE(words, nullptr) << "the lexicon's registry window opened";
  words->close();
  Drain();
}

// Started as the program starts, the algorithm beeps through the desktop and the XML text update shows
// the element it asks about in the element window, and its new texts after.
TEST_F(WindowLinksTest, StartUpInstallsTheAlgorithmsBeepAndTheXmlUpdatesElementWindow) {
  EXPECT_NE(dynamic_cast<TAlgorithmLink*>(&AlgorithmNeighbours()), nullptr);
  std::int32_t item = 0;
  for (std::int32_t e = 1; e <= TheCollection().ElementCount() && item == 0; ++e)
    if (TheCollection().IsItem(e) && !TheCollection().IsDeleted(e) && e != ElWind->ElementNo()) item = e;
  ASSERT_NE(item, 0);
  ImportNeighbours().GoToElement(item);
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), item);
  TheCollection().SetQuestionAnswerTexts(item, "A question from the update", "Its answer");
  ImportNeighbours().RepaintElement(item);
  Drain();
  bool shown = false;
  for (int n = 1; n <= ElWind->Components().ComponentCount(); ++n)
    shown = shown || ElWind->Components().GetComponentText(n).find("A question from the update") != std::string::npos;
  EXPECT_TRUE(shown);
}

}  // namespace

namespace {

// In the program every operation of the contents window's process menu is offered at full access, and
// those that need the program's other windows reach them for each element of the branch: Insert pictures
// puts the chosen picture into each one (and a browser's Picture button into its set), Blend ordinals takes its subset from the main window's chooser,
// Done asks about each element it may clear.
TEST_F(WindowLinksTest, BranchOperationsReachTheElementWindowForEveryElementOfTheBranch) {
  TDatabase& db = TheCollection();
  const std::int32_t a = db.AddElement(0, 1, ElementType::Topic, 2);
  const std::int32_t b = db.AddElement(0, a, ElementType::Topic, 2);
  const std::int32_t c = db.AddElement(0, a, ElementType::Item, 2);
  db.SetElementTitle(a, "Branch");
  db.SetElementTitle(b, "Leaf topic");
  db.SetElementTitle(c, "Leaf item");
  TContentsWindow* w = ContentsWindow();
  ASSERT_NE(w, nullptr);
  w->ReloadTree();
  w->MakeVisible(a, true);
  auto* menu = w->findChild<QMenu*>("MIProcess");
  ASSERT_NE(menu, nullptr);
  auto popUp = [&] {
    w->MakeVisible(a, true);
    w->findChild<QAction*>("ProcessBranch")->trigger();
    menu->close();
  };
  popUp();
  for (QAction* item : menu->findChildren<QAction*>())
    if (item->property("operation").isValid()) {
      EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    }

  // Insert pictures: the chosen picture goes into every element of the branch.
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string file = dir.File("red.png");
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t picture = db.ImageRegistry->ImportObject(file, "red");
  SilentRegistryChanges = false;
  ASSERT_NE(picture, 0);
  menu->findChild<QAction*>("MIInsertPictures")->trigger();
  sink.Clear();
  sink.Answer(mrYes);
  PostPrivateMessage(w, TPrivateMessage::ContentsPictureChosen, 0, picture);
  Drain();
  EXPECT_EQ(sink.Texts().front(), "Do you want to insert a picture all descendants of \"Branch\"");
  for (std::int32_t e : {a, b, c}) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_EQ(set.ComponentNo, 1) << e;
    EXPECT_EQ(set.GetImageMember(1), picture) << e;
  }

  // A browser's Picture button: the same chooser, the browser's set takes the picture.
  const std::int32_t single = db.AddElement(0, 1, ElementType::Topic, 2);
  TQueue one;
  one.Add(single, true);
  one.SaveToFile(dir.File("one.sub"));
  main->BrowseSubsetFile(dir.File("one.sub"));
  Drain();
  TBrowser* browser = BrowserOfKind(ikSubset);
  ASSERT_NE(browser, nullptr);
  QAction* pictureButton = browser->Speedbar->findChild<QAction*>("InsertPicture");
  ASSERT_NE(pictureButton, nullptr);
  ASSERT_TRUE(pictureButton->isEnabled());
  pictureButton->trigger();
  sink.Clear();
  sink.Answer(mrYes);
  PostPrivateMessage(w, TPrivateMessage::ContentsPictureChosen, 0, picture);
  Drain();
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().front(), "Do you want to insert a picture browser elements");
  TComponentData inserted(&db);
  ASSERT_TRUE(inserted.Load(single));
  ASSERT_EQ(inserted.ComponentNo, 1);
  EXPECT_EQ(inserted.GetImageMember(1), picture);
  browser->close();
  Drain();

  // Blend ordinals: the subset file comes from the main window's chooser, then the weight is asked.
  const std::string subset = dir.File("order.sub");
  TQueue order;
  for (std::int32_t e : {c, b, a}) order.Add(e, true);
  order.SaveToFile(subset);
  main->ChooseSubsetFileHook = [&](bool save) { return save ? std::string() : subset; };
  popUp();
  sink.Clear();
  sink.AnswerInput("1");
  menu->findChild<QAction*>("MIBlendOrdinals")->trigger();
  main->ChooseSubsetFileHook = nullptr;
  for (const auto& [e, ordinal] : {std::pair{a, 3}, {b, 2}, {c, 1}}) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    EXPECT_EQ(r.Ordinal, ordinal) << e;
  }

  // Done: the branch's root keeps its place and loses its components; each leaf is asked about.
  popUp();
  sink.Clear();
  sink.Answer(mrYes);  // the branch
  sink.Answer(mrYes);  // the root, which has children and a component
  sink.Answer(mrYes);  // the leaf topic
  sink.Answer(mrNo);   // the leaf item
  menu->findChild<QAction*>("MIDoneBranch")->trigger();
  Drain();
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_GE(texts.size(), 4u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "Do you want to execute Done on all descendants of \"Branch\"");
  EXPECT_EQ(texts[1].rfind("Execute done?\r\n", 0), 0u) << texts[1];
  EXPECT_FALSE(db.IsDeleted(a));
  TComponentData root(&db);
  root.Load(a);
  EXPECT_EQ(root.ComponentNo, 0);
  EXPECT_TRUE(db.IsDeleted(b));
  EXPECT_FALSE(db.IsDeleted(c));
  ProcessForm = nullptr;
}

// Add in a phonetic twin window opens the pronunciation dialog on the word selected in the element window,
// as the element window's own command does.
TEST_F(WindowLinksTest, TheTwinWindowsAddTakesTheWordSelectedInTheElementWindow) {
  TDatabase& db = TheCollection();
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  // An item with a plain text of its own.
  std::int32_t item = 0;
  for (std::int32_t e = 2; e <= db.ElementCount() && item == 0; ++e)
    if (db.IsItem(e) && !db.IsDeleted(e)) item = e;
  ASSERT_NE(item, 0);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(item));
  const int n = set.ComponentNo + 1;
  ASSERT_TRUE(set.AddComponent(n, ctText));
  set.SetTextItem(n, db.TextRegistry->AddText("kitten cat"), false);
  set.SetCoordinates(n, 10, 300, 160, 40);
  set.SetModified(true);
  ASSERT_TRUE(set.Save(item));
  ElWind->GoToElement(item);
  Drain();
  TComponentHost& host = ElWind->Components();
  host.StartEditing(n);
  host.SetCurrentComponent(n);
  Drain();
  QPlainTextEdit* memo = host.Editor(n) ? host.Editor(n)->Memo : nullptr;
  ASSERT_NE(memo, nullptr);
  ASSERT_EQ(memo->toPlainText().toStdString(), "kitten cat");
  memo->selectAll();
  ASSERT_TRUE(main->OpenReg(rkFirstTwin));
  Drain();
  TRegistryForm* form = RegistryWindow(rkFirstTwin);
  ASSERT_NE(form, nullptr);
  std::string opened = "(not opened)";
  PhoneticDialogRunner = [&](QDialog& dialog) {
    auto& add = dynamic_cast<TAddTranscription&>(dialog);
    opened = add.Word->text().toStdString();
    add.Cancel->click();
    return 0;
  };
  form->Add->click();
  PhoneticDialogRunner = nullptr;
  EXPECT_EQ(opened, "kitten");
}

}  // namespace
