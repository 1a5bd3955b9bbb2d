// The element parameters dialog's task tab: the element's task list, description, value, time and
// deadline, with its priority computed as the user types, stored on OK.
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/task_priority.h"
#include "collection/tasklist.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/member_combo_box.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ini.h"
#include "registries/registry.h"
#include "registries/ui/registry_combo.h"
#include "scheduling/scheduling_neighbours.h"
#include "scheduling/ui/element_parameters_dialog.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// A date of 0 means no date is set, and it shows as "None".
std::string DateText(double d) { return d == 0 ? std::string("None") : FormatDateTime("c", d); }

// Unreadable text counts as 1.
double ReadReal(const QLineEdit* edit) {
  double v = 1.0;
  int code = 0;
  // v is set again on failure, so nothing TextToReal may have left in it reaches the caller.
  if (!TextToReal(edit->text().toStdString(), v, code)) v = 1.0;
  return v;
}

}  // namespace

// Creates the tab's controls, lays them out and connects them, but fills in no task data;
// FillTaskTab does that. PageControl1 must exist already, since the finished page is added to it.
void TElementPars::BuildTaskTab() {
  TaskTab = new QWidget;
  TaskTab->setObjectName("TaskTab");
  // The read-only fields only show results: typing can't change them, and the two dates change
  // through their buttons or through a change of function.
  auto edit = [this](const char* name, bool readOnly) {
    auto* e = new QLineEdit(TaskTab);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
  };
  TaskCombo = new QComboBox(TaskTab);
  TaskCombo->setObjectName("TaskCombo");
  Description = new QPlainTextEdit(TaskTab);
  Description->setObjectName("Description");
  Description->setMaximumHeight(60);
  // Tab goes on to the next field, as in the dialog's other fields; the text takes no tab characters.
  Description->setTabChangesFocus(true);
  Value = edit("Value", false);
  Time = edit("Time", false);
  Revalue = new QToolButton(TaskTab);
  Revalue->setObjectName("Revalue");
  Revalue->setText("Reading time");
  Revalue->setToolTip("Time needed to read the rest of the article (from its read-point)");
  // Only the element the element window shows has a reading estimate.
  Revalue->setEnabled(false);
  TaskPriorityEdit = edit("TaskPriority", false);
  MaxPriority = edit("MaxPriority", true);
  Position = edit("Position", true);
  Introduced = edit("Introduced", true);
  DeadlineEdit = edit("DeadlineEdit", true);
  Halftime = edit("Halftime", true);
  DeadlineBtn = new QToolButton(TaskTab);
  DeadlineBtn->setObjectName("DeadlineBtn");
  DeadlineBtn->setText("...");
  HalfTimeBtn = new QToolButton(TaskTab);
  HalfTimeBtn->setObjectName("HalfTimeBtn");
  HalfTimeBtn->setText("...");
  RadioGroup1 = new QButtonGroup(TaskTab);
  auto* functions = new QGridLayout;
  int id = 0;
  // The button ids 0 to 4 are used directly as the deadline function code by ReadTaskInputs,
  // ShowTaskValues and the click handlers, so the order of the captions must match the df
  // constants.
  for (const char* f : {"&None", "&Standard", "&Post-Date", "&Decline", "Post-D&ecline"}) {
    auto* b = new QRadioButton(f, TaskTab);
    RadioGroup1->addButton(b, id);
    // Three buttons to a row: id 2 lands in row 0, column 2, and id 3 starts row 1.
    functions->addWidget(b, id / 3, id % 3);
    ++id;
  }
  auto row = [](QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(a);
    h->addWidget(b);
    return h;
  };
  auto* form = new QFormLayout(TaskTab);
  form->addRow("Task&list:", TaskCombo);
  form->addRow("&Description:", Description);
  form->addRow("&Value:", Value);
  // A label beside a row of fields takes its key from the first field.
  auto* timeLabel = new QLabel("T&ime (min):", TaskTab);
  timeLabel->setBuddy(Time);
  form->addRow(timeLabel, row(Time, Revalue));
  form->addRow("&Priority:", TaskPriorityEdit);
  form->addRow("Max priority:", MaxPriority);
  form->addRow("Position:", Position);
  form->addRow("Introduced:", Introduced);
  form->addRow("Deadline:", row(DeadlineEdit, DeadlineBtn));
  form->addRow("Half-time:", row(Halftime, HalfTimeBtn));
  form->addRow("Function:", functions);
  PageControl1->addTab(TaskTab, "Task");

  // textEdited fires for typing but not for setText, so figures written by ShowTaskValues don't
  // count as user input.
  connect(Value, &QLineEdit::textEdited, this, [this] { valueModified_ = true; });
  connect(Time, &QLineEdit::textEdited, this, [this] { timeModified_ = true; });
  connect(TaskPriorityEdit, &QLineEdit::textEdited, this, [this] { taskPriorityModified_ = true; });
  // textChanged also fires for setPlainText, so Loading has to be true while the tab is being
  // filled, or the description would be marked as changed.
  connect(Description, &QPlainTextEdit::textChanged, this, [this] {
    if (!Loading) descriptionModified_ = true;
  });
  connect(DeadlineBtn, &QToolButton::clicked, this, [this] { DeadlineBtnClick(); });
  connect(HalfTimeBtn, &QToolButton::clicked, this, [this] { HalfTimeBtnClick(); });
  // idClicked comes from a click, not from setChecked, so ShowTaskValues can check a button
  // without starting this handler again.
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int f) { RadioGroup1Click(f); });
  connect(Revalue, &QToolButton::clicked, this, [this] { RevalueClick(); });
  TMemberComboBox::THooks hooks;
  // A list picked here is moved to on OK.
  hooks.Apply = [](std::int32_t, bool) { return std::string(); };
  hooks.FocusNext = [this] { Description->setFocus(); };
  hooks.SyncOthers = [this](const std::string& text) {
    tasklistShownOutside_ = true;
    SchedulingNeighbours().ShowTasklistName(text);
  };
  TMemberComboBox::Install(TaskCombo, hooks);
  // ApplyTaskChanges tests the same access level before it moves a task to another tasklist.
  TaskCombo->setEnabled(CurrentAccessLevel() == alFullAccess);
}

// Loads the stored task, or proposes a new one when Task is 0: the element's title as description,
// value 10, time 0.1, no function, no dates, and the current tasklist. Errors derived from
// std::exception are reported here and don't reach the caller.
void TElementPars::FillTaskTab() {
  TDatabase& db = TheCollection();
  // The earlier state is put back at the end, so a call made while the whole dialog is still
  // loading doesn't end that loading early.
  const bool loading = Loading;
  Loading = true;
  try {
    std::uint8_t function = dfNone;
    double value = 10, time = 0.1;
    if (Task != 0) {
      TTaskData task;
      if (!db.GetTaskInfo(Tasklist, Task, task)) throw std::runtime_error("Task #" + std::to_string(Task) + " not found");
      Deadline = task.Deadline;
      HalfTime = task.HalfTime;
      std::string description;
      if (db.TextRegistry && task.DescriptionMember > 0) {
        std::int32_t position = task.DescriptionMember;
        db.TextRegistry->GetMemberText(position, description);
      }
      // ApplyTaskChanges stores a blank description as "-", which is shown here as an empty box.
      if (description == "-") description.clear();
      Description->setPlainText(Q(description));
      function = task.DeadlineFunction;
      value = task.Value;
      time = task.Time;
      if (task.DateAdded != 0) {
        Introduced->setText(Q(FormatDateTime("c", task.DateAdded)));
        Introduced->setToolTip(Q(FormatDateTime("mmm d, yyyy, h:mm", task.DateAdded)));
      }
    } else {
      std::string title;
      db.GetDisplayTitle(Element, title);
      Description->setPlainText(Q(title));
      Deadline = HalfTime = 0;
      Introduced->setText(Q(FormatDateTime("c", Date())));
      Introduced->setToolTip(Q(FormatDateTime("hh:nn", Now())));
      // Set before ShowTaskValues, which looks up the position in this tasklist.
      Tasklist = CollectionSettings.CurrentTasklist;
    }
    ShowTaskValues(function, value, time, Deadline, HalfTime);
    double amount = 0;
    // Only the result matters here: the button is enabled when an estimate exists, and
    // RevalueClick asks for the amount again.
    Revalue->setEnabled(SchedulingNeighbours().RemainingReadingAmount(Element, amount));
    FillRegistryCombo(TaskCombo, db.TasklistRegistry.get(), Tasklist);
    std::string name;
    db.GetTasklistName(Tasklist, name);
    // The box starts with the name of the task's own list; on OK, a text that differs from that
    // name is what triggers the move.
    TaskCombo->setEditText(Q(name));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fill out task parameters", &e);
  }
  // Cleared last, so that the dialog starts with nothing counted as edited.
  valueModified_ = timeModified_ = taskPriorityModified_ = deadlineModified_ = halfTimeModified_ = false;
  descriptionModified_ = false;
  Loading = loading;
}

// Writes the given figures into the fields. Priority, maximum priority and position are computed
// only when both value and time are given, so a caller that passes -1 for them must follow with
// RecomputeTaskFields. A function outside 0 to 4 leaves the buttons as they are.
void TElementPars::ShowTaskValues(int function, double value, double time, double deadline, double halfTime) {
  if (value != -1) Value->setText(Q(FormatFloat("0.###", value)));
  if (time != -1) Time->setText(Q(FormatFloat("0.###", time)));
  if (value != -1 && time != -1) {
    double v = value, t = time, d = deadline, h = halfTime;
    const std::uint8_t f = std::uint8_t(function < 0 ? 0 : function);
    // The calls work on local copies, and v and t are set again before the second one, so both
    // start from the same figures. The half-time goes before the deadline here, the reverse of
    // this method's own parameters.
    const long double p = ::TaskPriority(v, t, f, h, d);
    TaskPriorityEdit->setText(Q(FormatFloat("0.######", double(p))));
    v = value;
    t = time;
    // The maximum is the priority for the same value and time with no deadline function and no
    // dates.
    MaxPriority->setText(Q(FormatFloat("0.######", double(::TaskPriority(v, t, dfNone, 0, 0)))));
    if (CollectionExists()) {
      // The position refers to Tasklist, not to a list merely picked in TaskCombo, because the
      // move happens only on OK.
      std::shared_ptr<TTasklist> list = TheCollection().OpenTasklist(Tasklist);
      if (list) Position->setText(QString::number(list->FindPriorityPosition(p)));
      TheCollection().ReleaseTasklist(Tasklist, list);
    }
  }
  if (deadline != -1) DeadlineEdit->setText(Q(DateText(deadline)));
  if (halfTime != -1) Halftime->setText(Q(DateText(halfTime)));
  if (function >= 0 && function <= 4)
    if (QAbstractButton* b = RadioGroup1->button(function)) b->setChecked(true);
}

void TElementPars::ReadTaskInputs(std::uint8_t& function, double& value, double& time) {
  value = ReadReal(Value);
  time = ReadReal(Time);
  // checkedId is -1 when no button is checked, which becomes 0.
  function = std::uint8_t(std::max(0, RadioGroup1->checkedId()));
}

// Brings the figures into line after an edit and clears the edit flags, so a second call with no
// new input returns false. ApplyTaskChanges also relies on it before storing.
bool TElementPars::RecomputeTaskFields() {
  if (!PageControl1->isTabEnabled(PageControl1->indexOf(TaskTab))) return false;
  std::uint8_t function = 0;
  double value = 0, time = 0;
  ReadTaskInputs(function, value, time);
  // A typed value or time wins: both are used as read, and a priority typed as well is overwritten
  // by the computed one.
  if (valueModified_ || timeModified_) {
  } else if (taskPriorityModified_) {
    // With only the priority typed, the value is worked out from it: priority 5 with time 2 gives
    // value 10.
    value = ReadReal(TaskPriorityEdit) * time;
  } else if (!halfTimeModified_ && !deadlineModified_) {
    return false;
  }
  ShowTaskValues(function, value, time, Deadline, HalfTime);
  valueModified_ = timeModified_ = taskPriorityModified_ = halfTimeModified_ = deadlineModified_ = false;
  return true;
}

// Asks for the deadline as days from today: a deadline 10 days ahead proposes 10, and none
// proposes 1. Cancelling changes nothing.
void TElementPars::DeadlineBtnClick() {
  const TDateTime today = Date();
  std::int32_t count = Deadline != 0 ? std::int32_t(std::nearbyint(Deadline - today)) : 1;
  if (!GetInterval(count, -365, 10000)) return;
  Deadline = today + count;
  std::uint8_t function = std::uint8_t(std::max(0, RadioGroup1->checkedId()));
  // A deadline has no use without a function, so None is switched to Standard before the dates are
  // adjusted.
  if (function == dfNone) function = dfStandard;
  DefaultHalfTime(HalfTime, function, Deadline, today);
  AdjustDeadline(Deadline, HalfTime, function, today);
  // This must come before RecomputeTaskFields: it checks the button of the new function, which the
  // recomputation reads back. The two -1 arguments keep value and time as typed.
  ShowTaskValues(function, -1, -1, Deadline, HalfTime);
  // Without this flag RecomputeTaskFields would find no edit and leave the old priority showing.
  deadlineModified_ = true;
  RecomputeTaskFields();
  RadioGroup1->button(function)->setFocus();
}

void TElementPars::HalfTimeBtnClick() {
  const TDateTime today = Date();
  std::int32_t count = HalfTime != 0 ? std::int32_t(std::nearbyint(HalfTime - today)) : 1;
  if (!GetInterval(count, -365, 10000)) return;
  std::uint8_t function = std::uint8_t(std::max(0, RadioGroup1->checkedId()));
  // Works like DeadlineBtnClick, except that None becomes Decline here and no default half-time is
  // needed, since the user has just chosen one.
  if (function == dfNone) function = dfDecline;
  HalfTime = today + count;
  AdjustDeadline(Deadline, HalfTime, function, today);
  ShowTaskValues(function, -1, -1, Deadline, HalfTime);
  halfTimeModified_ = true;
  RecomputeTaskFields();
}

void TElementPars::RadioGroup1Click(int function) {
  // The flag makes RecomputeTaskFields work out the priority for the newly chosen function even
  // when nothing was typed.
  deadlineModified_ = true;
  AdjustDeadline(Deadline, HalfTime, std::uint8_t(function));
  ShowTaskValues(function, -1, -1, Deadline, HalfTime);
  RecomputeTaskFields();
}

void TElementPars::RevalueClick() {
  double amount = 0;
  if (!SchedulingNeighbours().RemainingReadingAmount(Element, amount)) return;
  Time->setText(Q(FormatFloat("0.000", amount)));
  // setText doesn't raise textEdited, so the edit is marked by hand; the recomputation then keeps
  // the value and derives a new priority.
  timeModified_ = true;
  RecomputeTaskFields();
}

void TElementPars::SaveTaskDescription(TTasklist& list) {
  // The old text must be read before the write, because ReplaceFirstText needs it to find what to
  // replace in the element.
  const std::string old = list.ReadDescription(Task);
  std::string text = Description->toPlainText().toStdString();
  TrimCharSet(text, MakeCharSet(" \r\n"), true, true);
  list.WriteDescription(Task, text);
  // An element whose text is its task's description keeps showing it.
  SchedulingNeighbours().ReplaceFirstText(Element, old, text);
}

// Stores the task in its present tasklist first and moves it afterwards, so the edits travel with
// it. Standard exceptions are shown to the user and go no further.
void TElementPars::ApplyTaskChanges() {
  TDatabase& db = TheCollection();
  try {
    std::shared_ptr<TTasklist> list = db.OpenTasklist(Tasklist);
    if (!list) throw std::runtime_error("Tasklist not open");
    bool opened = false;
    list->OpenFile(opened);
    if (Description->toPlainText().trimmed().isEmpty()) {
      Description->setPlainText("-");
      descriptionModified_ = true;
    }
    if (descriptionModified_) SaveTaskDescription(*list);
    std::uint8_t function = 0;
    double value = 0, time = 0;
    // Needed before the inputs are read: a priority typed without Enter has not yet changed the
    // Value box. Typing priority 5 with time 2 writes 10 there, and that 10 is then read and
    // stored.
    RecomputeTaskFields();
    ReadTaskInputs(function, value, time);
    TTaskData r;
    // The record is read first so that the fields this tab doesn't edit, such as the date added,
    // are written back unchanged.
    if (list->ReadTask(Task, r)) {
      r.DeadlineFunction = function;
      r.Value = value;
      r.Time = time;
      r.Deadline = Deadline;
      r.HalfTime = HalfTime;
      // The element's ordinal follows the task's priority, so it is computed only after the new
      // figures are in the record.
      db.SetOrdinal(Element, double(RecordPriority(r)));
      list->WriteTask(Task, r);
    }
    list->CloseFile(opened);
    db.ReleaseTasklist(Tasklist, list);
    std::string name;
    db.GetTasklistName(Tasklist, name);
    if (CurrentAccessLevel() == alFullAccess && TaskCombo->currentText().toStdString() != name) ChangeTasklist();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing task information", &e);
  }
}

// Moves the task to the list named in TaskCombo. An unknown name or a failed move leaves Task and
// Tasklist as they were.
void TElementPars::ChangeTasklist() {
  TDatabase& db = TheCollection();
  try {
    const std::int32_t target = FindComboMember(TaskCombo);
    if (target == 0) {
      ShowInformation("Cannot find target category: " + TaskCombo->currentText().toStdString());
      return;
    }
    std::string source, destination;
    db.GetTasklistName(Tasklist, source);
    db.GetTasklistName(target, destination);
    // MoveTask works on a copy, and Task and Tasklist take their new values together only after it
    // succeeds.
    std::int32_t task = Task;
    if (!db.MoveTask(Element, Tasklist, task, target)) return;
    Task = task;
    Tasklist = target;
    RecordTransferDefault(source, destination);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing tasklist affiliation", &e);
  }
}

// Remembers, under the source list's name, the target to use as its transfer default. The first
// transfer is stored without a question; a different target later replaces the stored one unless
// the user answers No.
void TElementPars::RecordTransferDefault(const std::string& source, const std::string& target) {
  TDatabase& db = TheCollection();
  if (!db.Settings) return;
  const std::string stored = db.Settings->ReadString("Tasklist Transfers", source, "");
  // Names that differ only in case count as the same target, so no question is asked.
  if (Utf8UpperUnicode(stored) == Utf8UpperUnicode(target)) return;
  if (!stored.empty() &&
      AskYesNo("Do you want to use the target tasklist as the transfer default?\r\n\r\nSource tasklist: " + source +
               "\r\nTarget tasklist: " + target) == mrNo)
    return;
  db.Settings->WriteString("Tasklist Transfers", source, target);
}
