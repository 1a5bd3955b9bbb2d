// The task manager window on a real collection: the grid in priority order, cell edits committed by
// the editor's keys, the commands with scripted answers, and the transfers.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "collection/task_priority.h"
#include "collection/templates.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/text_lists.h"
#include "foundation/window_placement.h"
#include "navigation/ui/task_manager.h"
#include "foundation/ui/text_search_dialog.h"
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include "platform/ini.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "tasklist_fixture.h"

namespace {

class TRecordingManagerNeighbours : public ITaskManagerNeighbours {
 public:
  explicit TRecordingManagerNeighbours(TDatabase& db) : db_(db) {}
  void GoToElement(std::int32_t element) override { shown.push_back(element); }
  void AddToHistory(std::int32_t element) override { history.push_back(element); }
  void DeleteElement(std::int32_t element) override {
    deleted.push_back(element);
    if (deleteForReal) db_.DeleteElementNode(element);  // as the element window deletes
  }
  bool MemorizeElement(std::int32_t element) override {
    memorized.push_back(element);
    return true;
  }
  bool EditElementParameters(std::int32_t element) override {
    edited.push_back(element);
    return true;
  }
  bool OpenTasklistChooser(QObject*, std::int32_t current) override {
    ++choosers;
    return true;
  }
  void SelectTasklist(std::int32_t member, bool go) override {
    selected.push_back(member);
    going.push_back(go);
  }
  bool CanBrowse() override { return browsing; }
  void BrowseSubsetFile(const std::string& file) override { browsed.push_back(file); }

  bool browsing = false;
  std::vector<std::string> browsed;

  std::vector<std::int32_t> shown, history, deleted, memorized, edited, selected;
  std::vector<bool> going;
  int choosers = 0;
  bool deleteForReal = true;

 private:
  TDatabase& db_;
};

class TaskManagerTest : public TasklistTest {
 protected:
  void SetUp() override {
    TasklistTest::SetUp();
    SetTaskManagerNeighbours(&manager);
  }
  void TearDown() override {
    window.reset();
    SetTaskManagerNeighbours(nullptr);
    TasklistTest::TearDown();
  }
  TTaskManager& Window() {
    if (!window) {
      window = std::make_unique<TTaskManager>(db);
      window->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
    }
    return *window;
  }
  std::string Cell(int row, const std::string& header) { return Window().CellText(row, header); }
  // The open cell editor (closed ones wait for their deletion).
  QLineEdit* Editor() {
    for (QLineEdit* e : Window().StringGrid1->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  // Types into the cell's editor and ends with the key.
  void TypeInto(int row, const std::string& header, const std::string& text, Qt::Key key) {
    QTableWidget* grid = Window().StringGrid1;
    grid->setFocus();
    grid->setCurrentCell(row, Window().ColumnOf(header));
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, key);
  }

  TRecordingManagerNeighbours manager{db};
  std::unique_ptr<TTaskManager> window;
};

}  // namespace

TEST_F(TaskManagerTest, EmptyListShowsOneGreyRowAndItsCommandsDoNothing) {
  TTaskManager& w = Window();
  EXPECT_EQ(w.StringGrid1->rowCount(), 1);
  EXPECT_EQ(w.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(w.SelectedTask(), 0);
  w.SortClick();
  w.DeleteClick();
  w.RandomClick();
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
  // Commands whose windows do not exist yet are shown disabled.
  EXPECT_FALSE(w.AddTaskAction->isEnabled());
  EXPECT_FALSE(w.DismissAction->isEnabled());
  EXPECT_FALSE(w.BrowseAction->isEnabled());
  EXPECT_TRUE(w.ImportTextAction->isEnabled());  // the test makes task elements
}

TEST_F(TaskManagerTest, GridShowsTasksInPriorityOrder) {
  Task("Cheap", 10, 5);
  const std::int32_t top = Task("Unvalued", 0, 1);
  Task("Limited", 20000, 0);
  TTaskManager& w = Window();
  ASSERT_EQ(w.StringGrid1->rowCount(), 3);
  std::vector<std::string> headers;
  for (int c = 0; c < 6; ++c) headers.push_back(w.StringGrid1->horizontalHeaderItem(c)->text().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"No", "Priority", "Value", "Time", "Description", "Deadline"}));
  EXPECT_EQ(w.TaskOfRow(0), top);
  EXPECT_EQ(Cell(0, "Priority"), "max");
  EXPECT_EQ(Cell(0, "Value"), "N/A");
  // Value and time after their limits.
  EXPECT_EQ(Cell(1, "Description"), "Limited");
  EXPECT_EQ(Cell(1, "Priority"), "max");
  EXPECT_EQ(Cell(1, "Value"), "10000");
  EXPECT_EQ(Cell(1, "Time"), "0.02");
  EXPECT_EQ(Cell(2, "No"), "3");
  // "No" is the fixed column: the button face, not selectable.
  const QTableWidgetItem* rank = w.StringGrid1->item(2, w.ColumnOf("No"));
  EXPECT_EQ(rank->background().color(), w.StringGrid1->palette().color(QPalette::Button));
  EXPECT_FALSE(rank->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(Cell(2, "Priority"), "2");
  EXPECT_EQ(Cell(2, "Deadline"), "-");
  EXPECT_EQ(w.StringGrid1->currentColumn(), 2);
  EXPECT_EQ(w.windowTitle().toStdString(),
            "Tasklist: " + List().Name() + " (3 tasks) [" + List().BasePath() + "]");
  // Moving a column keeps every cell found by its header.
  w.StringGrid1->horizontalHeader()->moveSection(4, 1);
  w.Refresh(0, true);
  EXPECT_EQ(Cell(2, "Description"), "Cheap");
}

TEST_F(TaskManagerTest, CellEditsCommitOnTheEditorsKeys) {
  std::int32_t element = 0;
  const std::int32_t k = Task("Write", 100, 2, &element);
  Task("Other", 1, 1);
  TTaskManager& w = Window();
  ASSERT_EQ(w.TaskOfRow(0), k);

  // Twice the shown priority doubles the value; Enter moves on from Priority to Value.
  TypeInto(0, "Priority", "100", Qt::Key_Return);
  TTaskData r;
  List().ReadTask(k, r);
  EXPECT_DOUBLE_EQ(r.Value, 200);
  EXPECT_EQ(Cell(0, "Value"), "200");
  EXPECT_EQ(w.StringGrid1->currentColumn(), w.ColumnOf("Value"));

  // Text that is no number changes nothing and the cell shows the stored value again.
  TypeInto(0, "Value", "lots", Qt::Key_Tab);
  List().ReadTask(k, r);
  EXPECT_DOUBLE_EQ(r.Value, 200);
  EXPECT_EQ(Cell(0, "Value"), "200");
  EXPECT_EQ(w.StringGrid1->currentColumn(), w.ColumnOf("Time"));

  TypeInto(0, "Time", "4", Qt::Key_Down);
  List().ReadTask(k, r);
  EXPECT_EQ(r.Time, 4);
  EXPECT_EQ(Cell(0, "Priority"), "50");
  EXPECT_EQ(w.StringGrid1->currentRow(), 1);

  TypeInto(0, "Description", "Write the report", Qt::Key_Up);
  EXPECT_EQ(List().ReadDescription(k), "Write the report");
  std::string title;
  db.GetDisplayTitle(element, title);
  EXPECT_EQ(title, "Write the report");

  // Esc leaves the task as it was.
  QTableWidget* grid = w.StringGrid1;
  grid->setCurrentCell(0, w.ColumnOf("Value"));
  QTest::keyClick(grid, Qt::Key_F2);
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "7");
  QTest::keyClick(editor, Qt::Key_Escape);
  List().ReadTask(k, r);
  EXPECT_DOUBLE_EQ(r.Value, 200);

  // Read-only access edits nothing.
  SetAccessLevel(alReadOnly);
  w.Refresh(k, true);
  EXPECT_FALSE(grid->item(0, w.ColumnOf("Value"))->flags() & Qt::ItemIsEditable);
  SetAccessLevel(alFullAccess);
}

TEST_F(TaskManagerTest, DeleteAsksAndMovesToTheNextTask) {
  std::int32_t a = 0, b = 0;
  Task("First", 100, 1, &a);
  const std::int32_t kb = Task("Second", 10, 1, &b);
  TTaskManager& w = Window();
  w.StringGrid1->setCurrentCell(0, 2);
  sink.Answer(mrNo);
  w.DeleteClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Delete task?\r\nTask: \"First\""});
  EXPECT_TRUE(manager.deleted.empty());

  sink.Clear();
  sink.Answer(mrYes);
  QTest::keyClick(w.StringGrid1, Qt::Key_Delete);
  EXPECT_EQ(manager.deleted, std::vector<std::int32_t>{a});
  EXPECT_TRUE(db.IsDeleted(a));
  EXPECT_EQ(w.StringGrid1->rowCount(), 1);
  EXPECT_EQ(w.SelectedTask(), kb);

  // The element kept (its children were not to go): its task stays.
  manager.deleteForReal = false;
  sink.Answer(mrYes);
  w.DeleteClick();
  EXPECT_TRUE(List().TaskExists(kb));
  EXPECT_EQ(w.StringGrid1->rowCount(), 1);
}

// Deleting a task whose element has children keeps the element as their empty topic without its task;
// the grid moves on to the task after it, as for any deleted task.
TEST_F(TaskManagerTest, DeletingATaskWhoseElementHasChildrenMovesToTheNextTask) {
  // The element window's part in a change of type: the task goes with the element's old type.
  struct TClearingTasks : TStandInElementNeighbours {
    TClearingTasks() { SetElementNeighbours(this); }
    ~TClearingTasks() override { SetElementNeighbours(nullptr); }
    void ClearElementTask(TDatabase& collection, std::int32_t n) override { collection.ClearElementTask(n); }
  } clearing;
  std::int32_t a = 0, b = 0, c = 0;
  Task("First", 100, 1, &a);
  Task("Second", 50, 1, &b);
  const std::int32_t kc = Task("Third", 10, 1, &c);
  const std::int32_t child = db.AddElement(0, b, ElementType::Topic, 2);
  ASSERT_GT(child, 0);
  TTaskManager& w = Window();
  ASSERT_EQ(w.StringGrid1->rowCount(), 3);
  w.StringGrid1->setFocus();
  w.StringGrid1->setCurrentCell(1, 2);
  sink.Clear();
  sink.Answer(mrYes);
  QTest::keyClick(w.StringGrid1, Qt::Key_Delete);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Delete task?\r\nTask: \"Second\""});
  EXPECT_EQ(manager.deleted, std::vector<std::int32_t>{b});
  EXPECT_FALSE(db.IsDeleted(b));
  EXPECT_FALSE(db.IsDeleted(child));
  EXPECT_EQ(w.StringGrid1->rowCount(), 2);
  EXPECT_EQ(w.SelectedTask(), kc);
  EXPECT_EQ(w.StringGrid1->currentRow(), 1);
}

TEST_F(TaskManagerTest, FindRandomGoToRowAndTransfers) {
  for (int i = 0; i < 5; ++i) Task("Task " + std::to_string(i), 100 - i, 1);
  TTaskManager& w = Window();
  // Find next without an earlier search opens the find dialog; its Find searches.
  w.FindNextClick();
  ASSERT_NE(w.FindDlg, nullptr);
  EXPECT_TRUE(w.FindDlg->isVisible());
  w.FindDlg->FindEdit->setText("task 3");
  QTest::mouseClick(w.FindDlg->FindNextBtn, Qt::LeftButton);
  EXPECT_EQ(w.StringGrid1->currentRow(), 3);
  EXPECT_EQ(w.StringGrid1->currentColumn(), w.ColumnOf("Description"));
  sink.Clear();
  w.FindNextClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Text not found: task 3"});
  w.FindDlg->CloseSearch();

  TFixedRandom random;
  random.values = {0};
  SetRandomSource(&random);
  w.StringGrid1->setCurrentCell(0, 2);
  w.RandomClick();
  EXPECT_NE(w.StringGrid1->currentRow(), 0);
  SetRandomSource(nullptr);

  sink.AnswerInput("5");
  w.GoToRowClick();
  EXPECT_EQ(w.StringGrid1->currentRow(), 4);
  w.MostImportantClick();
  EXPECT_EQ(w.StringGrid1->currentRow(), 0);

  // Transfer task without a configured target opens the element's parameters.
  w.TransferTaskClick();
  EXPECT_EQ(manager.edited.size(), 1u);

  // A list cannot be transferred onto itself.
  sink.Clear();
  w.TransferTasklist(CollectionSettings.CurrentTasklist);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Cannot transfer tasklist onto itself\r\nTasklist: ", 0), 0u);
}

TEST_F(TaskManagerTest, TransferTaskToTheConfiguredTargetAndWholeList) {
  TTasklistRecord record;
  SetDefaultTasklist(record);
  const std::int32_t source = CollectionSettings.CurrentTasklist;
  const std::int32_t target =
      static_cast<TTasklistRegistry&>(*db.TasklistRegistry).AddTasklist(record, "Later", false);
  ASSERT_GT(target, 0);
  std::int32_t a = 0, b = 0;
  Task("Move me", 100, 1, &a);
  Task("Me too", 10, 1, &b);
  db.Settings->WriteString("Tasklist Transfers", List().Name(), "Later");
  TTaskManager& w = Window();
  w.StringGrid1->setCurrentCell(0, 2);
  sink.Answer(mrYes);
  w.TransferTaskClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Transfer task?\r\n\r\nTask: \"Move me\"\r\nTarget tasklist: \"Later\""});
  std::int32_t task = 0, list = 0;
  db.GetTaskData(a, task, list);
  EXPECT_EQ(list, target);
  EXPECT_EQ(w.StringGrid1->rowCount(), 1);

  // The rest of the list follows; the emptied list leaves the registry.
  sink.Answer(mrYes);
  w.TransferTasklist(target);
  db.GetTaskData(b, task, list);
  EXPECT_EQ(list, target);
  EXPECT_EQ(CollectionSettings.CurrentTasklist, target);
  EXPECT_EQ(manager.selected.back(), target);
  // The target becomes current without the element window leaving the user's element.
  EXPECT_FALSE(manager.going.back());
  EXPECT_EQ(w.TaskCombo->currentText(), "Later");
  EXPECT_EQ(w.StringGrid1->rowCount(), 2);
  EXPECT_TRUE(db.TasklistRegistry->IsDeletedMember(source));
}

// Typing a list's whole name in the box makes that list current at once without going to its top task;
// choosing it from the list goes there too.
TEST_F(TaskManagerTest, TypingAListsNameMakesItCurrentWithoutGoingThere) {
  TTasklistRecord record;
  SetDefaultTasklist(record);
  const std::int32_t later =
      static_cast<TTasklistRegistry&>(*db.TasklistRegistry).AddTasklist(record, "Later", false);
  ASSERT_GT(later, 0);
  TTaskManager& w = Window();
  w.Refresh(0, false);
  w.TaskCombo->lineEdit()->selectAll();
  QTest::keyClicks(w.TaskCombo->lineEdit(), "later");
  ASSERT_FALSE(manager.selected.empty());
  EXPECT_EQ(manager.selected.back(), later);
  EXPECT_FALSE(manager.going.back());
  EXPECT_EQ(CollectionSettings.CurrentTasklist, later);
}

// Typing "week 2" where "Week" names a list too: the keys all stay in the box (none reaches the top
// task's cells) and the grid shows each list named on the way. Enter and a choice from the list go to
// the list's top task and leave the focus in the box; only Tab takes it to the grid.
TEST_F(TaskManagerTest, TypingANameThatPassesAnotherListKeepsTheKeysInTheBox) {
  TTasklistRecord record;
  SetDefaultTasklist(record);
  auto& registry = static_cast<TTasklistRegistry&>(*db.TasklistRegistry);
  const std::int32_t week = registry.AddTasklist(record, "Week", false);
  const std::int32_t week2 = registry.AddTasklist(record, "Week 2", false);
  ASSERT_GT(week, 0);
  ASSERT_GT(week2, 0);
  const std::int32_t first = CollectionSettings.CurrentTasklist;
  std::int32_t t = week;
  db.SetCurrentTasklist(t, false);
  const std::int32_t k = Task("Plan the week", 20, 5);
  t = week2;
  db.SetCurrentTasklist(t, false);
  Task("Second week", 3, 1);
  t = first;
  db.SetCurrentTasklist(t, false);

  TTaskManager& w = Window();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 60000));
  w.SelectTasklistAction->trigger();
  w.TaskCombo->hidePopup();
  // The box takes the focus for its edit.
  ASSERT_EQ(QApplication::focusWidget(), w.TaskCombo);
  w.TaskCombo->lineEdit()->selectAll();
  // Each key goes where the user's focus is.
  for (const QChar c : QString("week 2")) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  EXPECT_EQ(QApplication::focusWidget(), w.TaskCombo);
  EXPECT_EQ(w.TaskCombo->currentText(), "Week 2");
  EXPECT_EQ(CollectionSettings.CurrentTasklist, week2);
  EXPECT_EQ(w.ShownList, "Week 2");
  EXPECT_EQ(Cell(0, "Description"), "Second week");
  ASSERT_FALSE(manager.going.empty());
  EXPECT_FALSE(manager.going.back());

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), w.TaskCombo);
  EXPECT_EQ(manager.selected.back(), week2);
  EXPECT_TRUE(manager.going.back());
  EXPECT_EQ(w.TaskCombo->currentText(), "Week 2");

  // A choice from the list: the same.
  const int weekItem = w.TaskCombo->findText("Week");
  ASSERT_GE(weekItem, 0);
  w.TaskCombo->setCurrentIndex(weekItem);
  emit w.TaskCombo->activated(weekItem);
  EXPECT_EQ(QApplication::focusWidget(), w.TaskCombo);
  EXPECT_EQ(manager.selected.back(), week);
  EXPECT_TRUE(manager.going.back());
  EXPECT_EQ(w.ShownList, "Week");

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.StringGrid1);
  EXPECT_EQ(w.TaskCombo->currentText(), "Week");

  // The task of "Week" is as it was.
  t = week;
  db.SetCurrentTasklist(t, false);
  TTaskData r;
  List().ReadTask(k, r);
  EXPECT_DOUBLE_EQ(r.Value, 20);
  EXPECT_DOUBLE_EQ(r.Time, 5);
}

TEST_F(TaskManagerTest, OpenInBrowserWritesTheTasksInPriorityOrder) {
  std::int32_t low = 0, high = 0;
  Task("Low", 1, 1, &low);
  Task("High", 100, 1, &high);
  manager.browsing = true;
  TTaskManager& w = Window();
  ASSERT_TRUE(w.BrowseAction->isEnabled());
  w.BrowseClick();
  ASSERT_EQ(manager.browsed.size(), 1u);
  TQueue elements;
  elements.LoadFromFile(manager.browsed[0]);
  ASSERT_EQ(elements.Count(), 2);
  EXPECT_EQ(elements.Get(1), high);
  EXPECT_EQ(elements.Get(2), low);
  EXPECT_FALSE(w.isVisible());  // the manager closes for the browser
}

TEST_F(TaskManagerTest, FindHonoursMatchCaseAndWholeWords) {
  Task("The Cat", 100, 1);
  Task("Category list", 90, 1);
  Task("cat food", 80, 1);
  TTaskManager& w = Window();
  struct Case {
    const char* text;
    bool matchCase, wholeWord;
    int row;  // -1: not found
  } cases[] = {
      {"cat", false, false, 1},  // from the row after the selected one
      {"cat", true, false, 2},
      {"cat", false, true, 2},
      {"Cat", true, true, -1},
      {"Cat", true, false, 1},
  };
  for (const Case& c : cases) {
    w.StringGrid1->setCurrentCell(0, 2);
    sink.Clear();
    w.FindClick();
    ASSERT_NE(w.FindDlg, nullptr);
    EXPECT_FALSE(w.FindDlg->UpButton->isEnabled()) << "the search always goes down";
    w.FindDlg->FindEdit->setText(c.text);
    w.FindDlg->MatchCaseBox->setChecked(c.matchCase);
    w.FindDlg->WholeWordBox->setChecked(c.wholeWord);
    QTest::mouseClick(w.FindDlg->FindNextBtn, Qt::LeftButton);
    if (c.row < 0) {
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{std::string("Text not found: ") + c.text}) << c.text;
    } else {
      EXPECT_TRUE(sink.Texts().empty()) << c.text;
      EXPECT_EQ(w.StringGrid1->currentRow(), c.row) << c.text << c.matchCase << c.wholeWord;
    }
  }
  // The dialog opens again on the last search's text and options.
  w.FindDlg->CloseSearch();
  w.FindDlg->MatchCaseBox->setChecked(false);
  w.FindClick();
  EXPECT_EQ(w.FindDlg->FindEdit->text(), "Cat");
  EXPECT_TRUE(w.FindDlg->MatchCaseBox->isChecked());
  EXPECT_FALSE(w.FindDlg->WholeWordBox->isChecked());
  w.StringGrid1->setCurrentCell(1, 2);
  // Find next keeps the dialog's options: "cat food" below is no hit for a case-sensitive "Cat".
  sink.Clear();
  w.FindNextClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Text not found: Cat"});
}

// Random with two tasks picks the other one (the grid's three rows with the header).
TEST_F(TaskManagerTest, RandomWithTwoTasksSelectsTheOther) {
  Task("First", 100, 1);
  Task("Second", 10, 1);
  TTaskManager& w = Window();
  TFixedRandom random;
  random.values = {0};
  SetRandomSource(&random);
  w.StringGrid1->setCurrentCell(0, 2);
  w.RandomClick();
  SetRandomSource(nullptr);
  EXPECT_EQ(w.StringGrid1->currentRow(), 1);
}

// Closing the manager by its Close command (Esc), by Go to or by the window's frame keeps its place under
// "Tasks".
TEST_F(TaskManagerTest, ClosingKeepsThePlacementWhicheverWayItCloses) {
  const std::int32_t k = Task("Only", 10, 5);
  ASSERT_GT(k, 0);
  const std::string file = PlacementFileName("Tasks");
  ASSERT_FALSE(file.empty());
  const struct {
    const char* way;
    int width;
  } ways[] = {{"Close", 610}, {"Go to", 620}, {"frame", 630}};
  for (const auto& c : ways) {
    TTaskManager& w = Window();
    w.resize(c.width, 400);
    QApplication::processEvents();
    if (std::string(c.way) == "Close") w.CloseAction->trigger();
    if (std::string(c.way) == "Go to") {
      w.StringGrid1->setCurrentCell(0, 2);
      w.GoToAction->trigger();
    }
    if (std::string(c.way) == "frame") w.close();
    TIniFile ini(file, true);
    std::vector<std::int32_t> v;
    TextToIntArray(ini.ReadString("Window", "Tasks", ""), v);
    ASSERT_GE(v.size(), 4u) << c.way;
    EXPECT_EQ(v[2], c.width) << c.way;
    window.reset();
  }
}

// Ctrl+E edits the selected task's parameters though no menu line shows it.
TEST_F(TaskManagerTest, CtrlEEditsTheSelectedTasksParameters) {
  std::int32_t a = 0;
  Task("First", 100, 1, &a);
  TTaskManager& w = Window();
  w.StringGrid1->setCurrentCell(0, 2);
  w.StringGrid1->setFocus();
  QTest::keyClick(w.StringGrid1, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(manager.edited, std::vector<std::int32_t>{a});
}
