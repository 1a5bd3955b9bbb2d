/*
 * Edits the parameters of one element in a modal dialog. EditElementParameters sets the element,
 * its template, category and task before the dialog runs; the first showEvent then calls Fill,
 * which reads the rest and clears Loading, the flag that keeps handlers from taking the filling
 * for user input. Typing mostly just sets modified flags, and Accept writes the flagged fields in
 * a fixed order. A template picked in its box is the exception: it is loaded into the element at
 * once, so cancelling has to load the first one back. Tab and Enter from the fields and open lists
 * meet in ParamsKeyPress, which takes a choice, moves the focus or accepts.
 */
#include "scheduling/ui/element_parameters_dialog.h"
#include "foundation/ui/help_key.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/records.h"
#include "collection/tasklist.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/help.h"
#include "foundation/member_combo.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/member_combo_box.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_combo.h"
#include "scheduling/element_data.h"
#include "scheduling/scheduling_neighbours.h"

// Points to the dialog while one exists: the constructor sets it, and the destructor clears it
// only if it still points to the dialog being destroyed.
TElementPars* OpenElementPars = nullptr;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The box shows the member it took under the member's own name.
std::string ItemName(const QComboBox* box, std::int32_t member) {
  // The item data holds the member number, so the name is found by number and not by what is typed
  // in the box. A member not in the list gives an empty name.
  const int index = box->findData(member);
  return index < 0 ? std::string() : box->itemText(index).toStdString();
}

}  // namespace

TElementPars::TElementPars(QWidget* parent) : QDialog(parent) {
  setObjectName("ElementPars");
  TakeMainWindowFont(this);
  SetHelpContext(this, kElementParsHelpContext);
  OpenElementPars = this;
  // Comes before EditElementParameters and Fill read the element, so whatever this call stores is
  // already in the record they see.
  SchedulingNeighbours().SaveEditors();
  auto edit = [this](const char* name, bool readOnly = false) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
  };
  auto tool = [this](const char* name, const char* text) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    return b;
  };
  auto* bar = new QToolBar(this);
  HistoryButton = tool("HistoryButton", "History");
  Difficulty = tool("Difficulty", "Difficulty");
  ToolButton1 = tool("ToolButton1", "OK");
  CancelBtn = tool("CancelBtn", "Cancel");
  HelpButton = tool("HelpButton", "Help");
  for (QToolButton* b : {HistoryButton, Difficulty, ToolButton1, CancelBtn, HelpButton}) bar->addWidget(b);

  PageControl1 = new QTabWidget(this);
  ElementTab = new QWidget;
  ElementTab->setObjectName("ElementTab");
  TitleEdit = edit("TitleEdit");
  IntervalEdit = edit("IntervalEdit", true);
  IntervalBtn = tool("IntervalBtn", "...");
  NextRepetition = edit("NextRepetition", true);
  PriorityEdit = edit("PriorityEdit");
  Ordinal = edit("Ordinal");
  FI = edit("FI");
  AFactor = edit("AFactor");
  CatCombo = new QComboBox(this);
  CatCombo->setObjectName("CatCombo");
  // Moving into another category changes the tree: full access only.
  CatCombo->setEnabled(CurrentAccessLevel() == alFullAccess);
  TemplateCombo = new QComboBox(this);
  TemplateCombo->setObjectName("TemplateCombo");
  Comment = new QPlainTextEdit(this);
  Comment->setObjectName("Comment");
  Comment->setMaximumHeight(60);
  // Tab goes on to the next field, as in the dialog's other fields; the text takes no tab characters.
  Comment->setTabChangesFocus(true);
  // A comment is a registry text, and only full access writes texts: below it a typed comment would be lost.
  Comment->setReadOnly(CurrentAccessLevel() != alFullAccess);
  ETypeGroup = new QButtonGroup(this);
  auto* types = new QHBoxLayout;
  // The button ids 0, 1 and 2 are cast to and from ElementType, so the order Topic, Item, Task
  // must match that enumeration. Another order would store the wrong type.
  int id = 0;
  for (const char* t : {"&Topic", "&Item", "T&ask"}) {
    auto* b = new QRadioButton(t, this);
    ETypeGroup->addButton(b, id++);
    types->addWidget(b);
  }
  auto* interval = new QHBoxLayout;
  interval->addWidget(IntervalEdit);
  interval->addWidget(IntervalBtn);
  auto* form = new QFormLayout(ElementTab);
  TitleLabel = new QLabel("&Title:", this);
  TitleLabel->setObjectName("TitleLabel");
  TitleLabel->setBuddy(TitleEdit);
  form->addRow(TitleLabel, TitleEdit);
  form->addRow("Interval:", interval);
  form->addRow("Next repetition:", NextRepetition);
  form->addRow("&Priority (%):", PriorityEdit);
  form->addRow("&Ordinal:", Ordinal);
  form->addRow("&Forgetting index:", FI);
  form->addRow("&A-Factor:", AFactor);
  form->addRow("&Category:", CatCombo);
  form->addRow("Te&mplate:", TemplateCombo);
  form->addRow("Co&mment:", Comment);
  form->addRow("Type:", types);
  PageControl1->addTab(ElementTab, "Item/Topic");
  // Must come before the filters are installed below, as they need TaskCombo and Description, and
  // after the first addTab, as Fill disables the task tab by index 1.
  BuildTaskTab();
  TMemberComboBox::THooks category;
  // The text returned is the name of the member taken. During loading the template box is not
  // touched, so the element's own template is not replaced by the category's.
  category.Apply = [this](std::int32_t member, bool) {
    if (!Loading) ShowCategoryTemplate(member);
    return ItemName(CatCombo, member);
  };
  category.FocusNext = [this] { TemplateCombo->setFocus(Qt::TabFocusReason); };
  category.Change = [this] { CatComboChange(); };
  category.DropDown = [this] { CatComboDropDown(); };
  TMemberComboBox::Install(CatCombo, category);
  TMemberComboBox::THooks templates;
  // A template picked here is shown in the element at once; Cancel takes it back.
  templates.Apply = [this](std::int32_t member, bool) {
    if (!Loading) {
      ChosenTemplate = member;
      ShowTemplate(ChosenTemplate);
    }
    return ItemName(TemplateCombo, member);
  };
  templates.FocusNext = [this] { Comment->setFocus(Qt::TabFocusReason); };
  TMemberComboBox::Install(TemplateCombo, templates);
  // Installed after the member boxes' own filters, so the dialog sees their keys first.
  for (QComboBox* combo : {CatCombo, TemplateCombo, TaskCombo}) {
    combo->installEventFilter(this);
    combo->view()->installEventFilter(this);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{TitleEdit, TitleLabel, Comment, Description, IntervalEdit})
    w->installEventFilter(this);
  Close1 = new QAction("Close", this);
  Close1->setObjectName("Close1");
  // Escape goes through CancelClick, which takes back a previewed template; QDialog's own handling
  // of the key would reject without that.
  Close1->setShortcut(Qt::Key_Escape);
  addAction(Close1);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  layout->addWidget(PageControl1);

  // textEdited is emitted for typing only, not for setText, so Fill and the type change can write
  // these edits without marking them as modified.
  connect(TitleEdit, &QLineEdit::textEdited, this, [this] { titleModified_ = true; });
  connect(PriorityEdit, &QLineEdit::textEdited, this, [this] { priorityModified_ = true; });
  connect(Ordinal, &QLineEdit::textEdited, this, [this] { ordinalModified_ = true; });
  connect(FI, &QLineEdit::textEdited, this, [this] { fiModified_ = true; });
  connect(AFactor, &QLineEdit::textEdited, this, [this] { afModified_ = true; });
  // A plain text edit has no signal for typing alone. textChanged also comes when Fill sets the
  // text, so Loading must be tested here.
  connect(Comment, &QPlainTextEdit::textChanged, this, [this] {
    if (!Loading) commentModified_ = true;
  });
  connect(IntervalBtn, &QToolButton::clicked, this, [this] { ChooseNextRepetition(); });
  connect(ETypeGroup, &QButtonGroup::idClicked, this, [this](int t) { ETypeGroupClick(t); });
  connect(Close1, &QAction::triggered, this, [this] { CancelClick(); });
  connect(ToolButton1, &QToolButton::clicked, this, [this] { Accept(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { CancelClick(); });
  connect(HistoryButton, &QToolButton::clicked, this, [this] { ElementDataNeighbours().ShowRepetitionHistory(Element); });
  connect(Difficulty, &QToolButton::clicked, this, [this] {
    if (CollectionExists()) ShowElementDifficulty(TheCollection(), Element);
  });
  connect(HelpButton, &QToolButton::clicked, this, [] { ShowHelpTopic("elparam"); });
}

TElementPars::~TElementPars() {
  if (OpenElementPars == this) OpenElementPars = nullptr;
}

void TElementPars::showEvent(QShowEvent* e) {
  // Filling waits for the first show because Element is set only after construction. Fill clears
  // Loading, so showing the dialog again does not overwrite what was typed.
  if (Loading) Fill();
  // In the middle of the screen, not over the element window it opens from.
  if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
  QDialog::showEvent(e);
}

namespace {
// A fixed A-Factor shows in the button face, one that can be typed in the window colour.
void ShowAFactorEditable(QLineEdit* edit, bool editable) {
  edit->setReadOnly(!editable);
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
  edit->setPalette(p);
}
}  // namespace

void TElementPars::Fill() {
  TDatabase& db = TheCollection();
  bool opened = false;
  // The file is held open over the reads below. The flag is handed back to CloseElementInfoFile
  // after the try block, so the closing call is reached after a caught error too.
  db.OpenElementInfoFile(opened);
  try {
    TElementInfo r;
    db.ReadElementInfo(Element, r);
    std::string title;
    db.GetDisplayTitle(Element, title);
    TitleEdit->setText(Q(title));
    TitleEdit->setToolTip(PlainToolTip(Q(title)));
    // Interval 0 means the element is not scheduled. Otherwise the next date is the last
    // repetition plus the interval: day 1000 with interval 30 gives day 1030.
    IntervalEdit->setText(r.Interval == 0 ? "None" : Q(DaysToDurationText(r.Interval)));
    NextRepetition->setText(r.Interval == 0 ? "Not scheduled" : Q(DayToDateText(r.LastRepetition + r.Interval)));
    PriorityEdit->setText(Q(FormatFloat("0.00", GetPriority(Element))));
    Ordinal->setText(Q(FormatFloat("0", r.Ordinal)));
    // A stored 0 stands for the collection's default, shown for instance as "Default=10" so that
    // it is not mistaken for a value of the element's own.
    FI->setText(r.ForgettingIndex ? QString::number(r.ForgettingIndex)
                                  : Q("Default=" + std::to_string(db.Header.DefaultForgettingIndex)));
    // The A-Factor is stored in thousandths: 1200 is shown as 1.200. For an item it is read-only.
    AFactor->setText(Q(FormatFloat("0.000", r.AFactor / 1000.0)));
    ShowAFactorEditable(AFactor, r.Type != ElementType::Item);
    FillRegistryCombo(CatCombo, db.CategoryRegistry.get(), Category);
    if (r.ComPtr != 0 && db.CommentRegistry) {
      std::int32_t position = r.ComPtr;
      std::string text;
      db.CommentRegistry->GetMemberText(position, text);
      Comment->setPlainText(Q(text));
    }
    setWindowTitle(Q(ElementCaption(Element)));
    // A copy, because FillTemplateCombo sets it to 0 when the number has no entry in the list; the
    // test after the call relies on that.
    std::int32_t templ = r.TempPtr;
    FillTemplateCombo(templ);
    // A number that names no template (deleted since) is no template: Cancel and an untouched OK must
    // not load it back nor count the element off it.
    if (templ == 0) InitialTemplate = 0;
    shownTemplate_ = InitialTemplate;
    PreviousType = std::uint8_t(r.Type);
    // A neutral element has no button of its own: none is checked until one is chosen.
    if (auto* b = ETypeGroup->button(PreviousType)) b->setChecked(true);
    // Task is nonzero here only when EditElementParameters found a task, so for other types the
    // second tab is disabled until the type is changed to Task.
    if (Task != 0) {
      FillTaskTab();
      PageControl1->setCurrentWidget(TaskTab);
    } else {
      PageControl1->setTabEnabled(1, false);
    }
    (r.Type == ElementType::Topic  ? static_cast<QWidget*>(AFactor)
     : r.Type == ElementType::Item ? static_cast<QWidget*>(Ordinal)
                                   : static_cast<QWidget*>(Description))
        ->setFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing element information", &e);
  }
  db.CloseElementInfoFile(opened);
  // From here on changes count as the user's. This is reached after a caught error as well, and
  // the flags are reset once the filling is over.
  Loading = false;
  TypeChanged = false;
  commentModified_ = false;
}

// The member is both input and output. When no entry was selected, one with data 0 is added:
// "None" for member 0, or for 57 a text with "(Pos=57)". The member then becomes 0, so the missing
// template is not chosen again.
void TElementPars::FillTemplateCombo(std::int32_t& member) {
  try {
    TDatabase& db = TheCollection();
    FillRegistryCombo(TemplateCombo, db.TemplateRegistry.get(), member);
    if (TemplateCombo->currentIndex() < 0) {
      TemplateCombo->addItem(member != 0 ? Q("#deleted templates# (Pos=" + std::to_string(member) + ")") : "None", 0);
      TemplateCombo->setCurrentIndex(TemplateCombo->count() - 1);
      member = 0;
    }
    ChosenTemplate = member;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting template combo", &e);
  }
}

// Converts the A-Factor shown from the previous type to the new one. Clicking the type already
// chosen does nothing, which keeps the conversion from being applied twice.
void TElementPars::ETypeGroupClick(int type) {
  if (Loading || type == PreviousType) return;
  try {
    TypeChanged = true;
    bool ok = false;
    // A decimal comma is accepted like a point, and a text that is no number counts as 0.
    double af = AFactor->text().replace(',', '.').toDouble(&ok);
    if (!ok) af = 0;
    af = ConvertAFactorForType(PreviousType, std::uint8_t(type), af);
    const bool item = type == int(ElementType::Item);
    ShowAFactorEditable(AFactor, !item);
    if (item) FI->setFocus();
    AFactor->setText(Q(FormatFloat("0.000", af)));
    afModified_ = false;
    // A task gets its tab, filled for the task it is becoming.
    const bool task = type == int(ElementType::Task);
    PageControl1->setTabEnabled(PageControl1->indexOf(TaskTab), task);
    if (task) {
      FillTaskTab();
      PageControl1->setCurrentWidget(TaskTab);
    }
    // For a task the page has just been switched to the task tab, so the focus goes to the
    // A-Factor only while its own tab is in front.
    if (!item && PageControl1->currentWidget() == ElementTab) AFactor->setFocus();
    // Changed last, since the conversion above needs the type being left. Several clicks in a row
    // therefore convert step by step, each from the type before it.
    PreviousType = std::uint8_t(type);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing element type", &e);
  }
}

// Takes days from today, kept to 1..3000, while the interval shown counts from the last
// repetition. With today at 1000, the last repetition at 980 and d = 10, the box shows 30 and the
// date is that of day 1010. Nothing is stored yet; ApplyChanges reschedules with daysFromToday_.
void TElementPars::ApplyDays(std::int32_t d) {
  TDatabase& db = TheCollection();
  TElementInfo r;
  db.ReadElementInfo(Element, r);
  d = std::clamp(d, 1, 3000);
  daysFromToday_ = d;
  const std::int32_t today = db.Today();
  IntervalEdit->setText(QString::number(d + (today - r.LastRepetition)));
  NextRepetition->setText(Q(FormatDateTime("mmm dd, yyyy", db.DayNumberToDate(today + d))));
  intervalModified_ = true;
}

void TElementPars::ChooseNextRepetition() {
  TDatabase& db = TheCollection();
  TElementInfo r;
  db.ReadElementInfo(Element, r);
  const std::int32_t today = db.Today();
  bool ok = false;
  const int n = IntervalEdit->text().toInt(&ok);
  // The reverse of ApplyDays: an interval of 30 with the last repetition 20 days ago proposes
  // today plus 10. Text that is not a plain positive number, such as "None", proposes tomorrow.
  TDateTime date = db.DayNumberToDate(today) + (ok && n > 0 ? n - (today - r.LastRepetition) : 1);
  // Leaving the date chooser without a date changes nothing, and the interval is not marked as
  // modified.
  if (!GetDate(date)) return;
  ApplyDays(std::int32_t(std::nearbyint(date - db.DayNumberToDate(today))));
  PriorityEdit->setFocus();
}

void TElementPars::IntervalEditEnter() {
  ChooseNextRepetition();
  // Away from the interval, so the chooser does not open again when the dialog gets the focus back.
  PriorityEdit->setFocus();
}

// The keypad modifier is masked out so that Enter on the keypad counts as a plain Enter; with any
// other modifier the key goes to QDialog.
void TElementPars::keyPressEvent(QKeyEvent* e) {
  // The edits leave Enter to their window.
  if ((e->modifiers() & ~Qt::KeypadModifier) == 0 && ParamsKeyPress(focusWidget(), e->key())) return;
  QDialog::keyPressEvent(e);
}

// Returns true when the key has been used up. Only Tab and Enter are handled: Tab matters just in
// the member boxes, while Enter may take a list choice, recompute task fields, move the focus or
// accept the dialog, tested in that order.
bool TElementPars::ParamsKeyPress(QWidget* sender, int key) {
  auto* combo = qobject_cast<QComboBox*>(sender);
  TMemberComboBox* member = TMemberComboBox::Of(combo);
  // Read once at the start, because TakeListChoice closes the list and the later tests need to
  // know whether it was open when the key came.
  const bool dropped = member && combo->view()->isVisible();
  if (key == Qt::Key_Tab) {
    if (!member) return false;
    if (dropped) TakeListChoice(combo);
    // Moves on, and a text that names no member gives way to the one taken last.
    member->MemberComboKeyPress(key);
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (dropped) TakeListChoice(combo);
  // When this reports true, Enter has done its work and the dialog stays open; another Enter is
  // needed for OK.
  if (RecomputeTaskFields()) return true;
  // Enter in the task box never accepts the dialog, with the list open or closed. An open list has
  // already passed its choice to the box above, so the box gets the key only when it was closed.
  if (combo == TaskCombo) {
    if (!dropped) member->MemberComboKeyPress(key);
    Description->setFocus();
    return true;
  }
  // An open list takes the choice; Enter on a closed category or template box is OK.
  if (dropped) {
    if (combo == CatCombo) Comment->setFocus();
    return true;
  }
  Accept();
  return true;
}

void TElementPars::TakeListChoice(QComboBox* combo) {
  const int row = combo->view()->currentIndex().row();
  // With no current row in the list the index is left alone, and the box applies the text it
  // already has.
  if (row >= 0) combo->setCurrentIndex(row);
  // Closes the list and applies the item as Enter in the box does.
  TMemberComboBox::Of(combo)->MemberComboKeyPress(Qt::Key_Return);
}

void TElementPars::TitleClick() { resize(width(), 500); }

bool TElementPars::TitleEditKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  Accept();
  return true;
}

// Breaks the line for Enter with Ctrl or Shift. A plain Enter returns false, and eventFilter then
// passes it to ParamsKeyPress, where it can mean OK.
bool TElementPars::DescriptionKeyDown(QPlainTextEdit* memo, const QKeyEvent& key) {
  if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) ||
      !(key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
    return false;
  memo->insertPlainText("\n");
  return true;
}

// Runs the drop-down handler before showing the list, so opening it by entering the box takes the
// same preparation as the DropDown hook.
void TElementPars::CatComboEnter() {
  CatComboDropDown();
  CatCombo->showPopup();
}

void TElementPars::TemplateComboEnter() {
  TMemberComboBox::Of(TemplateCombo)->MemberComboDropDown();
  TemplateCombo->showPopup();
}

void TElementPars::TaskComboEnter() {
  TMemberComboBox::Of(TaskCombo)->MemberComboDropDown();
  TaskCombo->showPopup();
}

void TElementPars::CatComboKeyDown(int key) {
  if (key == Qt::Key_Alt) CatCombo->hidePopup();
}

void TElementPars::TemplateComboKeyDown(int key) {
  if (key == Qt::Key_Alt) TemplateCombo->hidePopup();
}

void TElementPars::CatComboDropDown() { TMemberComboBox::Of(CatCombo)->MemberComboDropDown(); }

void TElementPars::CatComboChange() {
  // This flag makes ApplyChanges move the element, so changes made by code, during filling or
  // while a combo is busy, must not set it.
  if (!Loading && !ComboBusy) CategoryChanged = true;
  TMemberComboBox::Of(CatCombo)->MemberComboChange();
}

// QDialog's accept and reject both end here, so the tasklist name is put back after OK and after
// cancelling alike.
void TElementPars::done(int result) {
  // The list picked here was only shown outside: the boxes name the current tasklist again.
  if (tasklistShownOutside_ && CollectionIsOpen()) {
    std::string name;
    TheCollection().CurrentTasklistName(name);
    SchedulingNeighbours().ShowTasklistName(name);
    tasklistShownOutside_ = false;
  }
  QDialog::done(result);
}

void TElementPars::Accept() {
  // With read-only access OK does nothing and the dialog stays open; it can still be cancelled.
  if (CurrentAccessLevel() == alReadOnly) return;
  try {
    ApplyChanges();
    // Tested after ApplyChanges, which fetches Task when the type was just changed to Task. Tested
    // earlier, the fields of such a new task would not be written.
    if (Task != 0) ApplyTaskChanges();
    SchedulingNeighbours().PostElementChanged(Element);
    accept();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error modifying element paramters", &e);
  }
}

// Writes only what was marked as modified. The type change comes before the priority, A-Factor and
// rescheduling, so those act on the element in its new type; the category or template comes last.
void TElementPars::ApplyChanges() {
  TDatabase& db = TheCollection();
  try {
    // A title of blanks only is ignored, so the old title stays.
    if (titleModified_ && !TitleEdit->text().trimmed().isEmpty())
      SchedulingNeighbours().SetElementTitle(Element, TitleEdit->text().toStdString());
    if (commentModified_ && db.CommentRegistry) {
      TElementInfo r;
      // Reads the record anew just before changing it, so that writing it back does not undo what
      // the title step may have stored.
      db.ReadElementInfo(Element, r);
      r.ComPtr = db.CommentRegistry->UpdateUserText(r.ComPtr, Comment->toPlainText().trimmed().toStdString(), Element);
      db.WriteElementInfo(Element, r);
      commentModified_ = false;
    }
    if (ordinalModified_) SetOrdinalText(db, Element, Ordinal->text().toStdString());
    if (fiModified_) SetForgettingIndexText(db, Element, FI->text().toStdString());
    if (TypeChanged) {
      afModified_ = false;
      db.ChangeElementType(Element, ElementType(ETypeGroup->checkedId()), true, true);
      // Loads the task and tasklist numbers of the element that has just become a task; Accept
      // needs them for ApplyTaskChanges.
      if (ElementType(ETypeGroup->checkedId()) == ElementType::Task) db.GetTaskData(Element, Task, Tasklist);
    }
    bool ok = false;
    // Both "7,5" and "7.5" give 7.5. A text that is no number leaves the priority as it is,
    // without a message.
    const double priority = PriorityEdit->text().replace(',', '.').toDouble(&ok);
    if (priorityModified_ && ok) SetPriority(Element, priority);
    if (afModified_) SetAFactorText(db, Element, AFactor->text().toStdString());
    if (intervalModified_) SchedulingNeighbours().RescheduleInDays(daysFromToday_);
    if (CurrentAccessLevel() == alFullAccess) {
      // Moving to a category passes ChosenTemplate along, so the separate template step is needed
      // only when the category was not changed.
      if (CategoryChanged) {
        MoveToChosenCategory();
        CategoryChanged = false;
      } else if (ChosenTemplate != InitialTemplate || shownTemplate_ != InitialTemplate) {
        db.SetElementTemplate(Element, ChosenTemplate);
        SchedulingNeighbours().LoadTemplate(ChosenTemplate);
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing element information", &e);
  }
}

// Brings the template box in line with a category just picked, without changing the element. The
// category number is copied because GetCategory takes the position by reference, and the result is
// tested before the record is used.
void TElementPars::ShowCategoryTemplate(std::int32_t category) {
  if (category == 0 || !CollectionExists() || !TheCollection().CategoryRegistry) return;
  TCategoryRecord record;
  std::int32_t position = category;
  GetCategory(*TheCollection().CategoryRegistry, position, record);
  if (position < 1) return;
  // A category that assigns templates brings its template for the type chosen here.
  // A neutral element with no type chosen yet has none of the category's templates.
  const int type = ETypeGroup->checkedId() >= 0 ? ETypeGroup->checkedId() : PreviousType;
  // A category that does not assign templates leaves the user's present choice standing.
  if (record.AutoMerge != 0) ChosenTemplate = CategoryTemplateFor(record, ElementType(type));
  int index = TemplateCombo->findData(ChosenTemplate);
  // "None" is looked up by its text, because the entry for a deleted template also has data 0 and
  // a search for 0 could select that one. The entry is added if the list has none.
  if (ChosenTemplate == 0 || index < 0) {
    index = TemplateCombo->findText("None");
    if (index < 0) {
      TemplateCombo->addItem("None", 0);
      index = TemplateCombo->count() - 1;
    }
    ChosenTemplate = 0;
  }
  // Shown, not previewed: OK moves the element with it.
  TComboBusyScope busy;
  TemplateCombo->setCurrentIndex(index);
}

// Finds the member from the text in the box. An exact match wins over a prefix: with "Biology" and
// "Bio" in the list, "Bio" gives the second and "bi" the first. The empty text is tested
// separately, as every name begins with it, and gives 0 like a text without a match.
std::int32_t TElementPars::FindComboMember(QComboBox* combo) {
  const QString text = combo->currentText();
  int index = combo->findText(text, Qt::MatchExactly);
  if (index < 0) {
    // Else the first whose name begins with the text, in either case.
    for (int i = 0; i < combo->count() && index < 0; ++i)
      if (combo->itemText(i).toUpper().startsWith(text.toUpper())) index = i;
  }
  return index < 0 || text.isEmpty() ? 0 : combo->itemData(index).toInt();
}

void TElementPars::MoveToChosenCategory() {
  TDatabase& db = TheCollection();
  try {
    const std::int32_t category = FindComboMember(CatCombo);
    if (category == 0) {
      ShowInformation("Cannot find target category");
      return;
    }
    // Choosing the present category again is allowed but needs a confirmation, since it still
    // moves the element to the end of the hook's children.
    if (category == Category) {
      TCategoryRecord record;
      std::int32_t position = category;
      GetCategory(*db.CategoryRegistry, position, record);
      if (AskYesNo("The element already belongs to the selected category\r\nMove it as the last child of the current "
                   "hook anyway?\r\nRoot: " + ElementCaption(record.Root) + "\r\nHook: " + ElementCaption(record.Hook)) != mrYes)
        return;
    }
    // Comes after the question, so declining the move leaves a pending repetition untouched, and
    // before the move itself.
    SchedulingNeighbours().ExecuteUncommittedRepetition();
    db.MoveToCategory(Element, category, true, ChosenTemplate);
    // Keeps the dialog's own idea of the category current, so that a later comparison is made with
    // the new one.
    Category = category;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error modifying category", &e);
  }
}

void TElementPars::ShowTemplate(std::int32_t member) {
  // Back to the element's own template after a preview shows that one again; the same one twice loads once.
  if (member == shownTemplate_) return;
  SchedulingNeighbours().LoadTemplate(member);
  shownTemplate_ = member;
}

void TElementPars::CancelClick() {
  // Either value can differ alone: ShowCategoryTemplate changes ChosenTemplate without a preview,
  // while ShowTemplate changes what is loaded. In both cases the element's first template is
  // loaded before the dialog closes.
  if (ChosenTemplate != InitialTemplate || shownTemplate_ != InitialTemplate) SchedulingNeighbours().LoadTemplate(InitialTemplate);
  reject();
}

// Fills the dialog's fields between construction and exec, because the first show reads them.
// InitialTemplate is the raw stored number here; Fill sets it to 0 if no such template exists.
// Returns true only when the dialog was accepted, and false at once for a closed collection or an
// element number below 1.
bool EditElementParameters(QWidget* parent, std::int32_t element) {
  if (!CollectionIsOpen() || element <= 0) return false;
  TElementPars dlg(parent);
  dlg.Element = element;
  TElementInfo r;
  TheCollection().ReadElementInfo(element, r);
  dlg.InitialTemplate = r.TempPtr;
  TheCollection().GetElementCategory(element, dlg.Category);
  if (r.Type == ElementType::Task) TheCollection().GetTaskData(element, dlg.Task, dlg.Tasklist);
  return dlg.exec() == QDialog::Accepted;
}

bool TElementPars::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TitleLabel && event->type() == QEvent::MouseButtonPress) {
    TitleClick();
    return true;
  }
  if (watched == IntervalEdit && event->type() == QEvent::FocusIn) {
    // Entering the read-only interval asks for the date; not when the focus only comes back to it.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The call is queued so that the date chooser opens only after the focus change has finished,
    // not from inside its event.
    if (!Loading && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
      QMetaObject::invokeMethod(this, [this] { IntervalEditEnter(); }, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
  }
  QComboBox* combo = nullptr;
  // A box and its list view count as the same combo, so keys pressed in an open list are treated
  // as the box's own.
  for (QComboBox* box : {CatCombo, TemplateCombo, TaskCombo})
    if (watched == box || watched == box->view()) combo = box;
  if (event->type() == QEvent::FocusIn && watched == combo) {
    // Coming from another control (not back from the list itself, nor with the window's activation).
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A mouse click is left out because it opens the list by itself; opening it here as well would
    // interfere with the click.
    if (combo->isEnabled() && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::MouseFocusReason) {
      if (combo == CatCombo)
        CatComboEnter();
      else if (combo == TemplateCombo)
        TemplateComboEnter();
      else
        TaskComboEnter();
    }
  } else if (event->type() == QEvent::ShortcutOverride && combo && watched == combo->view()) {
    // An open list would take Enter before it is pressed: asked for as a key, it comes to the dialog.
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == 0) {
      key->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Ctrl and Shift with Enter break a memo's line; Alt and Ctrl keys are the dialog's and the edits' own.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == 0;
    // Returning false hands the key on to the edit, so ordinary typing and keys with modifiers
    // work as usual.
    if (watched == TitleEdit) return plain && TitleEditKeyPress(key.key());
    if (watched == Comment || watched == Description) {
      auto* memo = static_cast<QPlainTextEdit*>(watched);
      return DescriptionKeyDown(memo, key) || (plain && ParamsKeyPress(memo, key.key()));
    }
    if (combo) {
      // These run before the test for a plain key, since a press of Alt can carry the Alt modifier
      // itself and would otherwise not reach them.
      if (combo == CatCombo) CatComboKeyDown(key.key());
      if (combo == TemplateCombo) TemplateComboKeyDown(key.key());
      return plain && ParamsKeyPress(combo, key.key());
    }
  }
  return QDialog::eventFilter(watched, event);
}
