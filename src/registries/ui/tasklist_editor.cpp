/*
 * Shows one tasklist record in a form and writes it back after each accepted change. The owner
 * sets Member and EditedTasklist and then calls ShowTasklist, which fills the widgets from that
 * record. The edit handlers and SetCategory change EditedTasklist in memory and pass it to Write,
 * which stores it only for a positive Member under full access. Category picks take a round trip:
 * a button calls PickCategory with a mode, and the choice returns through SetCategory with the
 * same mode. The priority is never stored by this code but worked out as value divided by time, so
 * the time must stay above zero.
 */
#include "registries/ui/tasklist_editor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/ui/window_placement_ui.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Only success or failure matters to the callers, so the error code is dropped.
bool ReadNumber(const QLineEdit* edit, double& value) {
  int code = 0;
  return TextToReal(edit->text().toStdString(), value, code);
}
}  // namespace

TTasklistEditor::TTasklistEditor(TRegistry& tasklists, QWidget* parent) : QWidget(parent), tasklists_(tasklists) {
  setObjectName("TasklistEditor");
  auto edit = [this](const char* name, bool readOnly) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
  };
  auto button = [this](const char* name, const char* text) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    return b;
  };
  CategoryEdit = edit("CategoryEdit", true);
  ArchiveEdit = edit("ArchiveEdit", true);
  ValueEdit = edit("ValueEdit", false);
  TimeEdit = edit("TimeEdit", false);
  PriorityLabel = new QLabel(this);
  PriorityLabel->setObjectName("PriorityLabel");
  CategoryBtn = button("CategoryBtn", "&Category");
  ArchiveBtn = button("ArchiveBtn", "&Archive");
  AutoEvaluate = new QCheckBox("Auto-&evaluate", this);
  AutoEvaluate->setObjectName("AutoEvaluate");
  auto row = [](QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(a, 1);
    h->addWidget(b);
    return h;
  };
  auto* form = new QFormLayout(this);
  form->addRow("Category:", row(CategoryEdit, CategoryBtn));
  form->addRow("Archive:", row(ArchiveEdit, ArchiveBtn));
  form->addRow("Default &value:", ValueEdit);
  form->addRow("Default &time:", TimeEdit);
  form->addRow("Default priority:", PriorityLabel);
  form->addRow(AutoEvaluate);

  // Access is read once, when the pane is built; Write checks it again at each change, so a later
  // loss of access still stops the storing.
  const bool full = CurrentAccessLevel() == alFullAccess;
  for (QWidget* w : std::initializer_list<QWidget*>{ValueEdit, TimeEdit, CategoryBtn, ArchiveBtn, AutoEvaluate})
    w->setEnabled(full);
  // Qt emits editingFinished on Return and on loss of focus, so these handlers may run when the
  // text is unchanged.
  connect(TimeEdit, &QLineEdit::editingFinished, this, &TTasklistEditor::TimeEditExit);
  connect(ValueEdit, &QLineEdit::editingFinished, this, &TTasklistEditor::ValueEditExit);
  connect(AutoEvaluate, &QCheckBox::clicked, this, &TTasklistEditor::AutoEvaluateClick);
  // The chooser opens just below the pressed button.
  const auto pick = [this](QToolButton* pressed, int mode, std::int32_t current) {
    // With no chooser attached the buttons do nothing. The mode given here, 20 or 21, decides in
    // SetCategory which field receives the choice.
    if (!PickCategory) return;
    PickCategory(mode, current);
    if (TRegistryForm* chooser = RegistryWindow(rkCategory))
      SetFrameBounds(chooser, QRect(pressed->mapToGlobal(QPoint(0, pressed->height())), chooser->frameGeometry().size()));
  };
  // The current category is read from EditedTasklist at the click, not when the connection is
  // made, so it follows the list being edited.
  connect(CategoryBtn, &QToolButton::clicked, this, [this, pick] { pick(CategoryBtn, 20, EditedTasklist.Category); });
  connect(ArchiveBtn, &QToolButton::clicked, this, [this, pick] { pick(ArchiveBtn, 21, EditedTasklist.Archive); });
}

std::string TTasklistEditor::CategoryName(std::int32_t member) const {
  if (member <= 0) return "None";
  // The position is checked before the name is fetched. With no category registry, a position past
  // the highest or a deleted member, the stale link is shown by number, such as "#deleted
  // category# (Pos=12)".
  TRegistry* categories = RegistryCollection().RegistryOfKind(rkCategory);
  if (!categories || member > categories->HighestPosition || categories->IsDeletedMember(member))
    return "#deleted category# (Pos=" + std::to_string(member) + ")";
  std::string name;
  std::int32_t position = member;
  categories->GetMemberText(position, name);
  return name;
}

void TTasklistEditor::ShowTasklist() {
  // The edit handlers return while this is set, so filling the widgets cannot write the record
  // back.
  showing_ = true;
  try {
    // Guards the division below: a time of 0 becomes 0.1, so a value of 3 shows priority 30. The
    // raised time stays in memory until the next Write.
    if (EditedTasklist.Time < 0.1) EditedTasklist.Time = 0.1;
    CategoryEdit->setText(Q(CategoryName(EditedTasklist.Category)));
    ArchiveEdit->setText(Q(CategoryName(EditedTasklist.Archive)));
    AutoEvaluate->setChecked(EditedTasklist.AutoEvaluate != 0);
    TimeEdit->setText(Q(FormatFloat("0.##", EditedTasklist.Time)));
    ValueEdit->setText(Q(FormatFloat("0.##", EditedTasklist.Value)));
    PriorityLabel->setText(Q(FormatFloat("0.###", EditedTasklist.Value / EditedTasklist.Time)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying Tasklist data", &e);
  }
  showing_ = false;
}

void TTasklistEditor::Write() {
  if (Member <= 0 || CurrentAccessLevel() != alFullAccess) return;
  try {
    WriteTasklistRecord(tasklists_, Member, EditedTasklist);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing tasklist data", &e);
  }
}

void TTasklistEditor::TimeEditExit() {
  if (showing_ || Member <= 0) return;
  double time = 0;
  if (ReadNumber(TimeEdit, time)) {
    // Typing 0 stores 0.1 and typing 5000 stores 1000. The lower limit keeps the priority's
    // divisor above zero.
    EditedTasklist.Time = std::clamp(time, 0.1, 1000.0);
    Write();
  }
  // Runs for bad input too: text that is not a number is replaced by the time still held, and a
  // clamped entry shows its real value.
  TimeEdit->setText(Q(FormatFloat("0.##", EditedTasklist.Time)));
  PriorityLabel->setText(Q(FormatFloat("0.###", EditedTasklist.Value / EditedTasklist.Time)));
}

void TTasklistEditor::ValueEditExit() {
  if (showing_ || Member <= 0) return;
  double value = 0;
  if (ReadNumber(ValueEdit, value)) {
    // Zero is allowed here, since the value is only the dividend; -5 becomes 0 and the priority is
    // then 0.
    EditedTasklist.Value = std::clamp(value, 0.0, 10000.0);
    Write();
  }
  ValueEdit->setText(Q(FormatFloat("0.###", EditedTasklist.Value)));
  PriorityLabel->setText(Q(FormatFloat("0.###", EditedTasklist.Value / EditedTasklist.Time)));
}

void TTasklistEditor::AutoEvaluateClick() {
  if (showing_ || Member <= 0) return;
  EditedTasklist.AutoEvaluate = AutoEvaluate->isChecked() ? 1 : 0;
  Write();
}

// Also reached from RegistryMemberChosen, which passes its linkType as the mode. Any other mode
// returns before anything is changed or written.
void TTasklistEditor::SetCategory(std::int32_t member, int mode) {
  if (mode == 20)
    EditedTasklist.Category = member;
  else if (mode == 21)
    EditedTasklist.Archive = member;
  else
    return;
  Write();
  // Looks up the new category's name and refreshes the whole pane from the record.
  ShowTasklist();
  if (BringRegistryToFront) BringRegistryToFront();
}

bool TTasklistEditor::event(QEvent* event) {
  // Esc belongs to the editor, not to the registry window's own Esc command around it.
  if (event->type() == QEvent::ShortcutOverride) {
    // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes Esc arrive as an
    // ordinary key press, which keyPressEvent turns into the focus change. Without FocusMemberList
    // the key is left to the window's shortcut.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && FocusMemberList) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void TTasklistEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FocusMemberList) {
    FocusMemberList();
    // The event is not passed on, so the base class does not handle the same Esc again.
    return;
  }
  QWidget::keyPressEvent(event);
}
