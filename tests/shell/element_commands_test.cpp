// The element window's commands as the leech manager, the menus and the parameters dialog reach them
// in the running program: Reschedule asks for the days and schedules, Delete asks and deletes, the
// parameters dialog moves an element into a category, shows its task and opens its repetition history.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "foundation/access_level.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "collection/ui/rep_history_form.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/url_open_dialog.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "main_window_fixture.h"
#include "shell/ui/main_actions.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/task_manager.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "scheduling/ui/element_data_window.h"
#include "scheduling/ui/element_parameters_dialog.h"
#include "scheduling/ui/priority_dialog.h"
#include "collection/priority_queue.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/main_timers.h"
#include "shell/ui/toolbar_dock.h"

namespace {

class ElementCommandsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    topic = TheCollection().FirstChild(1);
    first = TheCollection().FirstChild(topic);
    second = TheCollection().NextSibling(first);
    ASSERT_NE(second, 0);
    ElWind->GoToElement(first);
    sink.Clear();
  }
  // Opens the leech manager as the element window does and clicks the button once it is up.
  void ClickInLeechManager(const char* button) {
    bool clicked = false;
    QTimer::singleShot(0, [button, &clicked] {
      QWidget* dialog = QApplication::activeModalWidget();
      QPushButton* b = dialog ? dialog->findChild<QPushButton*>(button) : nullptr;
      if (b && b->isEnabled()) {
        clicked = true;
        b->click();
      } else if (dialog) {
        dialog->close();
      }
    });
    ASSERT_TRUE(ElWind->OnLeechManager);
    ElWind->OnLeechManager();
    EXPECT_TRUE(clicked) << button;
    Drain();
  }
  // Acts in the modal dialog of type T once it is up; another box that comes instead is closed, so that
  // nothing is left waiting.
  template <class T>
  void ActInModal(bool& reached, std::function<void(T&)> act) {
    QTimer::singleShot(0, [&reached, act] {
      auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!dlg) {
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      reached = true;
      act(*dlg);
    });
  }
  // Opens the parameters dialog of the element as the menu does and acts in it once it is up.
  bool InParametersDialog(std::int32_t element, const std::function<void(TElementPars&)>& act) {
    bool reached = false;
    ActInModal<TElementPars>(reached, [&](TElementPars& dlg) {
      act(dlg);
      if (dlg.isVisible()) dlg.CancelClick();
    });
    const bool accepted = EditElementParameters(ElWind, element);
    EXPECT_TRUE(reached);
    Drain();
    return accepted;
  }
  std::int32_t NextDay(std::int32_t e) {
    TElementInfo r;
    TheCollection().ReadElementInfo(e, r);
    return r.LastRepetition + r.Interval;
  }

  std::int32_t topic = 0, first = 0, second = 0;
};

// A text handed to an outside editor comes back through the program's activation: leaving the program lets
// go of the element, coming back takes the edited working file into the text, shows it and removes the file.
TEST_F(ElementCommandsTest, ATextEditedOutsideComesBackWhenTheProgramIsActivatedAgain) {
  TDatabase& db = TheCollection();
  const std::int32_t e = db.AddElement(0, topic, ElementType::Topic, 2);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetCoordinates(1, 10, 10, 300, 80);
  set.SetComponentText(1, "Written inside");
  ASSERT_TRUE(set.Save(e));
  if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  ElWind->GoToElement(e);
  ElWind->Components().SetCurrentComponent(1);
  ElWind->MIViewSourceClick();
  ASSERT_TRUE(ElWind->Core().OutsideEdit);
  const std::string file = (std::filesystem::path(db.TempFolder()) / (std::to_string(e) + "-1.txt")).string();
  ASSERT_FALSE(systemUi.edited.empty());
  EXPECT_NE(systemUi.edited.back().find(std::to_string(e) + "-1.txt"), std::string::npos) << systemUi.edited.back();
  main->Timers().ActivateApp(false);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "Written outside";
  main->Timers().ActivateApp(true);
  Drain();
  EXPECT_EQ(ElWind->ElementNo(), e);
  EXPECT_EQ(ElWind->Components().GetComponentText(1), "Written outside");
  auto* label = qobject_cast<QLabel*>(ElWind->Components().Control(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Written outside");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(ElWind->Core().OutsideEdit);
  EXPECT_FALSE(ElWind->Core().Modified);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The main window's web link list ends, like the element window's, in the element window's Esc procedure.
TEST_F(ElementCommandsTest, TheWebLinkListOfTheMainWindowEndsInTheEscProcedure) {
  QAction* open = FindMainAction("MIOpenWebLinks");
  ASSERT_NE(open, nullptr);
  bool shown = false, escapes = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TURLOpenDlg*>(QApplication::activeModalWidget())) {
      shown = true;
      escapes = bool(dialog->AfterOpening);
      dialog->reject();
    }
  });
  poll.start(10);
  open->trigger();
  poll.stop();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(escapes);
}

TEST_F(ElementCommandsTest, RescheduleAsksForTheDaysAndSchedulesTheShownElement) {
  sink.AnswerInterval(12);
  ClickInLeechManager("Reschedule");
  EXPECT_EQ(TheCollection().GetStatus(first), ElementStatus::Memorized);
  EXPECT_EQ(NextDay(first), TheCollection().Today() + 12);

  // Ctrl+J in the element window does the same; Cancel leaves the element as it was.
  QAction* jump = ElWind->findChild<QAction*>("MIJumpInterval");
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
  ElWind->GoToElement(first);
  sink.CancelInterval();
  jump->trigger();
  EXPECT_EQ(NextDay(first), TheCollection().Today() + 12);
  sink.AnswerInterval(3);
  jump->trigger();
  EXPECT_EQ(NextDay(first), TheCollection().Today() + 3);
}

// Raising or lowering a topic's priority one step (Ctrl+Shift+Up/Down) shows its new A-Factor in the
// element data window at once.
TEST_F(ElementCommandsTest, APriorityStepShowsInTheElementDataWindow) {
  TDatabase& db = TheCollection();
  ASSERT_TRUE(db.IsTopic(topic));
  ElWind->GoToElement(topic);
  main->MIElementDataClick();
  Drain();
  TElementDataWindow* data = ElementDataWindow();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->ShownElement, topic);
  for (const char* command : {"MIDecreasePriority", "MIIncreasePriority"}) {
    QAction* action = ElWind->findChild<QAction*>(command);
    ASSERT_TRUE(action) << command;
    const std::string before = data->CellText(1, "A-Factor");
    action->trigger();
    Drain();
    TElementInfo r;
    db.ReadElementInfo(topic, r);
    EXPECT_EQ(data->CellText(1, "A-Factor"), FormatFloat("0.000", r.AFactor / 1000.0)) << command;
    EXPECT_NE(data->CellText(1, "A-Factor"), before) << command;
  }
}

// Learn > Scheduling > Element parameters... is the element window's own command: an item graded but not yet
// committed is committed before the dialog opens, so the next repetition chosen there is the one that stands
// when learning goes on.
TEST_F(ElementCommandsTest, TheMainMenusElementParametersCommitTheGradedRepetitionFirst) {
  const std::int32_t item = LearnUntilAnItemIsShown(*main);
  ASSERT_TRUE(TheCollection().IsItem(item));
  ElWind->ShowAnswerClick();
  ElWind->GradeClick(5);
  QAction* parameters = FindMainAction("MIElementParameters");
  ASSERT_TRUE(parameters && parameters->isEnabled());
  bool reached = false, committed = false;
  ActInModal<TElementPars>(reached, [&](TElementPars& dlg) {
    committed = TheCollection().IsMemorized(item);
    sink.AnswerInterval(20);
    dlg.IntervalBtn->click();
    dlg.ToolButton1->click();
  });
  parameters->trigger();
  Drain();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(committed) << "the grade was committed before the dialog read the item";
  ElWind->NextRepetitionClick();
  Drain();
  EXPECT_EQ(NextDay(item), TheCollection().Today() + 20);
}

// The main window's Priority command is the element window's: the new place shows in the element data
// window as soon as the dialog closes.
TEST_F(ElementCommandsTest, TheMainMenusPriorityShowsTheNewPriorityInTheElementDataWindow) {
  TDatabase& db = TheCollection();
  ElWind->GoToElement(topic);
  main->MIElementDataClick();
  Drain();
  TElementDataWindow* data = ElementDataWindow();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->ShownElement, topic);
  const std::string before = data->CellText(1, "Priority");
  QAction* priority = FindMainAction("Prioritydialog1");
  ASSERT_TRUE(priority && priority->isEnabled());
  bool reached = false;
  ActInModal<TPriorityDlg>(reached, [&](TPriorityDlg& dlg) {
    dlg.PositionEdit->selectAll();
    QTest::keyClicks(dlg.PositionEdit, QString::number(db.PriorityQueue->Count()));
    dlg.OK->click();
  });
  priority->trigger();
  Drain();
  ASSERT_TRUE(reached);
  EXPECT_EQ(PriorityPosition(topic), db.PriorityQueue->Count());
  EXPECT_NE(data->CellText(1, "Priority"), before);
}

TEST_F(ElementCommandsTest, DeleteAsksAndTheWindowMovesOnToTheSuccessor) {
  sink.Answer(mrNo);
  ClickInLeechManager("Delete");
  EXPECT_FALSE(TheCollection().IsDeleted(first)) << "No keeps the element";
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Question).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question)[0].rfind("Delete element?\r\n", 0), 0u);

  sink.Answer(mrYes);
  ClickInLeechManager("Delete");
  EXPECT_TRUE(TheCollection().IsDeleted(first));
  EXPECT_EQ(TheCollection().FirstChild(topic), second);
  EXPECT_EQ(ElWind->ElementNo(), second);

  // The root is never deleted.
  ElWind->GoToElement(1);
  sink.Clear();
  ElWind->DeleteCurrentElement();
  EXPECT_EQ(sink.Last(), "Cannot delete the root element");
}

TEST_F(ElementCommandsTest, TheParametersDialogMovesTheElementIntoTheChosenCategory) {
  const std::int32_t other = TheCollection().NextSibling(topic);
  ASSERT_NE(other, 0);
  TCategoryRecord record;
  record.Root = record.Hook = other;
  auto& categories = dynamic_cast<TCategoryRegistry&>(*TheCollection().CategoryRegistry);
  const std::int32_t category = categories.AddCategory(record, "Chemistry", false);
  ASSERT_GT(category, 0);
  const bool accepted = InParametersDialog(first, [&](TElementPars& dlg) {
    ASSERT_TRUE(dlg.CatCombo->isEnabled());
    dlg.CatCombo->setCurrentIndex(dlg.CatCombo->findText("Chemistry"));
    emit dlg.CatCombo->activated(dlg.CatCombo->currentIndex());
    EXPECT_TRUE(dlg.CategoryChanged);
    dlg.ToolButton1->click();
  });
  EXPECT_TRUE(accepted) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().Parent(first), other);
  EXPECT_EQ(TheCollection().LastChild(other), first);
  std::int32_t now = 0;
  TheCollection().GetElementCategory(first, now);
  EXPECT_EQ(now, category);

  // Choosing it again asks first; No leaves the element where it is.
  sink.Answer(mrNo);
  const std::int32_t before = TheCollection().NextSibling(first);
  ElWind->GoToElement(second);
  InParametersDialog(second, [&](TElementPars& dlg) {
    dlg.Category = category;
    dlg.CatCombo->setCurrentIndex(dlg.CatCombo->findText("Chemistry"));
    emit dlg.CatCombo->activated(dlg.CatCombo->currentIndex());
    dlg.ToolButton1->click();
  });
  EXPECT_EQ(sink.Texts(TMsgDlgKind::YesNo).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().Parent(second), topic);
  EXPECT_EQ(TheCollection().NextSibling(first), before);
}

// A task's new description reaches the shown element's first text when that text was the old
// description, and only then.
TEST_F(ElementCommandsTest, ANewTaskDescriptionReplacesTheShownTextThatWasTheOldOne) {
  const std::int32_t k = TheCollection().MakeElementTask(first, CollectionSettings.CurrentTasklist);
  ASSERT_GT(k, 0) << ::testing::PrintToString(sink.Texts());
  TheCollection().ChangeElementType(first, ElementType::Task, false, false);
  ElWind->GoToElement(first);
  const std::string text = ElWind->Components().GetComponentText(1);
  ASSERT_FALSE(text.empty());
  const struct {
    bool sameAsText;
    const char* typed;
  } cases[] = {{true, "  Read the next chapter\r\n"}, {false, "Another description"}};
  for (const auto& c : cases) {
    const std::string shown = ElWind->Components().GetComponentText(1);
    {
      std::shared_ptr<TTasklist> list = TheCollection().OpenTasklist(CollectionSettings.CurrentTasklist);
      ASSERT_TRUE(list);
      list->WriteDescription(k, c.sameAsText ? shown : "Something else");
      TheCollection().ReleaseTasklist(CollectionSettings.CurrentTasklist, list);
    }
    EXPECT_TRUE(InParametersDialog(first, [&](TElementPars& dlg) {
      dlg.Description->setPlainText(c.typed);
      dlg.Accept();
    })) << c.typed;
    std::shared_ptr<TTasklist> list = TheCollection().OpenTasklist(CollectionSettings.CurrentTasklist);
    std::string trimmed = c.typed;
    TrimCharSet(trimmed, MakeCharSet(" \r\n"), true, true);
    EXPECT_EQ(list->ReadDescription(k), trimmed);
    TheCollection().ReleaseTasklist(CollectionSettings.CurrentTasklist, list);
    EXPECT_EQ(ElWind->Components().GetComponentText(1), c.sameAsText ? trimmed : shown) << c.typed;
  }
}

TEST_F(ElementCommandsTest, TheParametersDialogShowsATaskAndOpensTheRepetitionHistory) {
  // A task of the current list: the task tab opens on it.
  const std::int32_t k = TheCollection().MakeElementTask(first, CollectionSettings.CurrentTasklist);
  ASSERT_GT(k, 0) << ::testing::PrintToString(sink.Texts());
  TheCollection().ChangeElementType(first, ElementType::Task, false, false);
  InParametersDialog(first, [&](TElementPars& dlg) {
    EXPECT_EQ(dlg.Task, k);
    EXPECT_EQ(dlg.PageControl1->currentWidget(), dlg.TaskTab);
    std::string name;
    TheCollection().CurrentTasklistName(name);
    EXPECT_EQ(dlg.TaskCombo->currentText().toStdString(), name);
  });

  // History: the window of the element's repetitions.
  sink.AnswerInterval(5);
  ElWind->GoToElement(second);
  ElWind->Core().MIJumpIntervalClick();
  InParametersDialog(second, [&](TElementPars& dlg) {
    ASSERT_TRUE(dlg.HistoryButton->isEnabled());
    dlg.HistoryButton->click();
    TRepHistoryForm* form = RepetitionHistoryWindow();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    bool next = false;
    for (int r = 0; r < form->StringGrid1->rowCount(); ++r)
      if (const QTableWidgetItem* item = form->StringGrid1->item(r, 0)) next = next || item->text() == "Next";
    EXPECT_TRUE(next) << "the next repetition of the memorized element is listed";
    form->close();
    Drain();
  });
  Drain();
  EXPECT_EQ(RepetitionHistoryWindow(), nullptr);
}

// The history window's Delete is the element window's command, for the element the history window shows
// even when the element window has moved on; read-only access deletes nothing and asks nothing.
TEST_F(ElementCommandsTest, TheHistoryWindowsDeleteGoesThroughTheElementWindowsCommand) {
  for (std::int32_t e : {first, second}) {
    sink.AnswerInterval(5);
    ElWind->GoToElement(e);
    ElWind->Core().MIJumpIntervalClick();
  }
  const auto link = [](std::int32_t e) {
    TElementInfo r;
    TheCollection().ReadElementInfo(e, r);
    return r.RepHist;
  };
  ASSERT_NE(link(first), 0);
  ASSERT_NE(link(second), 0);
  const auto pressDelete = [&] {
    ShowRepetitionHistory(second, ElWind);
    TRepHistoryForm* form = RepetitionHistoryWindow();
    ASSERT_TRUE(form);
    ElWind->GoToElement(first);
    form->MIDelete->trigger();
    Drain();
    EXPECT_EQ(RepetitionHistoryWindow(), nullptr);
  };

  sink.Clear();
  SetAccessLevel(alReadOnly);
  pressDelete();
  SetAccessLevel(alFullAccess);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::YesNo).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(link(second), 0);

  sink.Answer(mrYes);
  pressDelete();
  EXPECT_EQ(sink.Texts(TMsgDlgKind::YesNo).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(link(second), 0);
  EXPECT_NE(link(first), 0);
}

// Tools > Task list opens the current task list with the shown element's task selected when the element is
// one of its tasks; an element of no task list selects none.
TEST_F(ElementCommandsTest, TheTaskListCommandSelectsTheShownElementsTask) {
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  ASSERT_GT(TheCollection().MakeElementTask(first, list), 0) << ::testing::PrintToString(sink.Texts());
  ASSERT_GT(TheCollection().MakeElementTask(second, list), 0);
  std::int32_t task = 0, its = 0;
  TheCollection().GetTaskData(second, task, its);
  ASSERT_EQ(its, list);
  ASSERT_NE(task, 0);
  const std::int32_t third = TheCollection().NextSibling(second);
  ASSERT_NE(third, 0);
  for (const auto& [shown, expected] : {std::pair{second, task}, std::pair{third, 0}}) {
    ElWind->GoToElement(shown);
    Drain();
    std::int32_t selected = -1;
    int row = -2, rowOfTask = -3;
    QTimer::singleShot(0, [&] {
      if (TTaskManager* manager = TaskManagerWindow()) {
        selected = manager->SelectOnShow;
        row = manager->StringGrid1->currentRow();
        rowOfTask = manager->RowOfTask(task);
        manager->reject();
      }
    });
    FindMainAction("MITasklist")->trigger();
    Drain();
    EXPECT_EQ(selected, expected) << "shown " << shown;
    if (expected != 0) {
      EXPECT_EQ(row, rowOfTask);
    }
  }
}

// A tasklist picked in the parameters dialog shows in the main window's and the task manager's tasklist
// boxes while the dialog is open; once it ends, with OK or Cancel, they name the current tasklist again.
TEST_F(ElementCommandsTest, ATasklistPickedInTheParametersShowsInTheOtherTasklistBoxes) {
  const std::int32_t home = CollectionSettings.CurrentTasklist;
  std::string homeName;
  TheCollection().CurrentTasklistName(homeName);
  TheCollection().CreateTasklist("Chores");
  std::int32_t list = home;
  TheCollection().SetCurrentTasklist(list, true);
  ASSERT_EQ(CollectionSettings.CurrentTasklist, home);
  ASSERT_GT(TheCollection().MakeElementTask(first, home), 0) << ::testing::PrintToString(sink.Texts());
  TheCollection().ChangeElementType(first, ElementType::Task, false, false);
  // The task manager as it stands open (its own dialog would wait here).
  TTaskManager manager(TheCollection(), main.get());
  manager.show();
  Drain();
  ASSERT_TRUE(TaskManagerWindow() == &manager && main->Dock);
  QComboBox* mainBox = main->Dock->TaskCombo;
  QComboBox* managerBox = manager.TaskCombo;
  for (const bool ok : {false, true}) {
    InParametersDialog(first, [&](TElementPars& dlg) {
      dlg.TaskCombo->setEditText("Chores");
      EXPECT_EQ(mainBox->currentText().toStdString(), "Chores") << "OK " << ok;
      EXPECT_EQ(managerBox->currentText().toStdString(), "Chores") << "OK " << ok;
      EXPECT_EQ(CollectionSettings.CurrentTasklist, home) << "only shown, not chosen";
      if (ok) dlg.Accept();
    });
    EXPECT_EQ(mainBox->currentText().toStdString(), homeName) << "OK " << ok;
    EXPECT_EQ(managerBox->currentText().toStdString(), homeName) << "OK " << ok;
  }
  std::int32_t task = 0;
  TheCollection().GetTaskData(first, task, list);
  EXPECT_NE(list, home) << "OK moved the task to the list picked";
}

TEST_F(ElementCommandsTest, NewTasksGoToTheCategoryOfTheCurrentTaskList) {
  const std::int32_t other = TheCollection().NextSibling(topic);
  TCategoryRecord record;
  record.Root = record.Hook = other;
  auto& categories = dynamic_cast<TCategoryRegistry&>(*TheCollection().CategoryRegistry);
  const std::int32_t category = categories.AddCategory(record, "Errands", false);
  std::int32_t list = CollectionSettings.CurrentTasklist;
  TTasklistRecord tasks;
  GetTasklist(*TheCollection().TasklistRegistry, list, tasks);
  ASSERT_GT(list, 0);
  tasks.Category = category;
  WriteTasklistRecord(*TheCollection().TasklistRegistry, list, tasks);
  TheCollection().SetCurrentTasklist(list, false);
  EXPECT_EQ(RecordRegistryNeighbours().CurrentTasklistCategory(), category);
  const std::int32_t task = ElWind->AppendElement(std::uint8_t(ElementType::Task), bkTasklistCategory, false, true);
  ASSERT_GT(task, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().Parent(task), other);
}

}  // namespace

TEST_F(ElementCommandsTest, TheTaskTabEditsTheTaskAndComputesItsPriority) {
  const std::int32_t k = TheCollection().MakeElementTask(first, CollectionSettings.CurrentTasklist);
  ASSERT_GT(k, 0);
  TheCollection().ChangeElementType(first, ElementType::Task, false, false);
  const bool accepted = InParametersDialog(first, [&](TElementPars& dlg) {
    dlg.Value->selectAll();
    QTest::keyClicks(dlg.Value, "50");
    dlg.Time->selectAll();
    QTest::keyClicks(dlg.Time, "2");
    // Enter recomputes instead of closing.
    QTest::keyClick(dlg.Time, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.TaskPriorityEdit->text().toStdString(), "25");
    EXPECT_EQ(dlg.MaxPriority->text().toStdString(), "25");
    EXPECT_EQ(dlg.Position->text().toStdString(), "1");
    // A deadline in ten days: the function becomes Standard with the half-time between.
    sink.AnswerInterval(10);
    dlg.DeadlineBtn->click();
    EXPECT_EQ(dlg.RadioGroup1->checkedId(), 1);
    EXPECT_EQ(dlg.Deadline, Date() + 10);
    EXPECT_EQ(dlg.HalfTime, Date() + 5);
    dlg.Description->setPlainText("  Plan the trip \r\n");
    dlg.ToolButton1->click();
  });
  EXPECT_TRUE(accepted) << ::testing::PrintToString(sink.Texts());
  TTaskData r;
  ASSERT_TRUE(TheCollection().GetTaskInfo(CollectionSettings.CurrentTasklist, k, r));
  EXPECT_EQ(r.Value, 50);
  EXPECT_EQ(r.Time, 2);
  EXPECT_EQ(r.DeadlineFunction, 1);
  EXPECT_EQ(r.Deadline, Date() + 10);
  std::string description;
  TheCollection().GetTaskDescription(CollectionSettings.CurrentTasklist, k, description);
  EXPECT_EQ(description, "Plan the trip");
  TElementInfo info;
  TheCollection().ReadElementInfo(first, info);
  EXPECT_GT(info.Ordinal, 0);
  EXPECT_LT(info.Ordinal, 25);

  // A topic becoming a task: its tab opens filled for the new task, and OK makes it.
  sink.Answer(mrYes);
  const bool made = InParametersDialog(topic, [&](TElementPars& dlg) {
    EXPECT_FALSE(dlg.PageControl1->isTabEnabled(dlg.PageControl1->indexOf(dlg.TaskTab)));
    dlg.ETypeGroup->button(2)->click();
    EXPECT_EQ(dlg.PageControl1->currentWidget(), dlg.TaskTab);
    EXPECT_EQ(dlg.Value->text().toStdString(), "10");
    EXPECT_EQ(dlg.Time->text().toStdString(), "0.1");
    dlg.ToolButton1->click();
  });
  EXPECT_TRUE(made) << ::testing::PrintToString(sink.Texts());
  std::int32_t task = 0, list = 0;
  TheCollection().GetTaskData(topic, task, list);
  ASSERT_GT(task, 0);
  ASSERT_TRUE(TheCollection().GetTaskInfo(list, task, r));
  EXPECT_EQ(r.Value, 10);
  EXPECT_EQ(r.Time, 0.1);
}

// A title typed in the parameters dialog renames the element as the main window does: the element window
// it is shown in takes the new title as its caption at once.
TEST_F(ElementCommandsTest, ATitleTypedInTheParametersNamesTheShownElementsWindow) {
  ASSERT_EQ(ElWind->ElementNo(), first);
  const bool accepted = InParametersDialog(first, [&](TElementPars& dlg) {
    dlg.TitleEdit->setFocus();
    dlg.TitleEdit->selectAll();
    QTest::keyClicks(dlg.TitleEdit, "Renamed in the dialog");
    QTest::keyClick(dlg.TitleEdit, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted) << ::testing::PrintToString(sink.Texts());
  std::string title;
  TheCollection().GetDisplayTitle(first, title);
  EXPECT_EQ(title, "Renamed in the dialog");
  EXPECT_EQ(ElWind->windowTitle().toStdString(), "Renamed in the dialog");
}
