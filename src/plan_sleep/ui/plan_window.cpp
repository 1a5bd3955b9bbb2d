/*
 * Shows a plan as an editable grid in its own window and turns cell edits, clicks, keys, menu
 * entries and toolbar buttons into calls on the plan object. Menu and toolbar commands that act on
 * the plan mostly go through Run, which commits an open cell editor, copies the grid's selection
 * into the plan's Row and Col, executes the command and asks for a refresh. The refresh is posted
 * and travels the other way: it resets the table and selects the cell that Row and Col name. Plan
 * row 0 holds the headers, so model row 0 is plan row 1 throughout. A new window needs FormShow
 * before show, since that call fills the schedule list, restores the layout and opens the last
 * schedule.
 */
#include "plan_sleep/ui/plan_window.h"
#include "exchange/file_choosers.h"
#include "registries/registry.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <iterator>
#include <optional>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/member_combo.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/cell_editing.h"
#include "foundation/ui/member_combo_box.h"
#include "plan_sleep/plan_reports.h"
#include "plan_sleep/ui/plan_param_dlg.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/ui/ui_helpers.h"

// The window deletes itself on close; a QPointer then turns null by itself, which is how
// OpenPlanWindow knows that it has to build a new one.
QPointer<TPlanDlg> PlanDlg;

namespace {

// PostRecompute posts this number and TPlanDlg::event compares against it, so it has to differ
// from the other private messages sent to this window.
constexpr int MsgRecompute = 42;
constexpr double HalfMinute = 1.0 / 120;

// Both directions convert through UTF-8, so the plan's std::string texts are UTF-8 bytes and their
// size() is not a count of characters.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Each text is both a column header to look up in the plan and the key of its width in the "Plan"
// section, so renaming one loses the stored width. "Activity" is absent because FitActivityColumn
// computes its width.
const char* const WidthKeys[] = {"Start", "Length", "ActLen", "ActShift", "Total", "OptLen",
                                 "OptStart", "OptShift", "Marg", "Delay", "%"};
// Parallel to WidthKeys by position: "Marg" is entry 8 in both and gets 31. Insert or remove in
// both arrays together.
const int DefaultWidths[] = {50, 60, 60, 65, 65, 60, 65, 65, 31, 43, 42};

TIniFile MainSettings() {
  return TIniFile(ShellServices().MainSettingsFileName(), ShellServices().MainSettingsReadOnly());
}

// The columns the user fills in. TPlanTableModel::setData tests the same three names itself, so a
// change here has to be made there as well.
bool IsTypedColumn(const std::string& header) { return header == "Start" || header == "Activity" || header == "Length"; }

// The grid, asked where its own Tab and arrow keys lead from the current cell; nothing for other keys.
class TPlanGridView : public QTableView {
 public:
  using QTableView::QTableView;
  // moveCursor is protected in the view, hence this subclass; it only works out the target and
  // leaves the selection alone. An empty optional means the key is not a navigation key, while an
  // invalid index means the key is one but has no target.
  std::optional<QModelIndex> CellAfterKey(int key) {
    switch (key) {
      case Qt::Key_Tab: return moveCursor(MoveNext, Qt::NoModifier);
      case Qt::Key_Backtab: return moveCursor(MovePrevious, Qt::NoModifier);
      case Qt::Key_Up: return moveCursor(MoveUp, Qt::NoModifier);
      case Qt::Key_Down: return moveCursor(MoveDown, Qt::NoModifier);
      default: return std::nullopt;
    }
  }
};

// The cell editor of the plan: Enter, Tab and the arrows up and down (without Ctrl) accept the cell and
// then move; typing marks the plan changed in the columns the user fills, and shows "*" in the others.
class TPlanCellDelegate : public TEnterCommitDelegate {
 public:
  TPlanCellDelegate(TPlanGridView* grid, TPlanDlg* window) : TEnterCommitDelegate(grid), grid_(grid), window_(window) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = TEnterCommitDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && IsTypedColumn(window_->Plan.Text(index.column(), 0))) {
      TPlanDlg* window = window_;
      // textEdited fires for the user's typing but not for setText, so filling the editor with the
      // cell's text does not mark the plan changed.
      QObject::connect(line, &QLineEdit::textEdited, window, [window] { window->Plan.SetModified(true); });
    }
    return editor;
  }

 protected:
  // Keys are tried in order: navigation keys accept the cell and move, printable keys in a
  // computed column become stars, and everything else goes to the base delegate. With Ctrl held
  // both special cases are skipped.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QLineEdit*>(object);
    const QModelIndex cell = grid_->currentIndex();
    if (event->type() == QEvent::KeyPress && editor && cell.isValid()) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!(key->modifiers() & Qt::ControlModifier)) {
        // Where the key leads is taken before the accepted cell lays the day out again.
        if (const std::optional<QModelIndex> after = grid_->CellAfterKey(key->key())) {
          // A key without a target still accepts the text but stays on the same cell.
          const QModelIndex to = after->isValid() ? *after : cell;
          // The commit has to come before the close, because the model reads the text out of the
          // editor. NoHint stops the view from choosing a next cell itself, which would compete
          // with MoveAfterKey.
          emit commitData(editor);
          emit closeEditor(editor, QAbstractItemDelegate::NoHint);
          window_->MoveAfterKey(to.row() + 1, to.column());
          return true;
        }
        const QString text = key->text();
        // Backspace and similar keys carry a text that is not printable, so they pass on to the
        // base class and still edit the stars.
        if (!(key->modifiers() & Qt::AltModifier) && !text.isEmpty() && text.at(0).isPrint() &&
            !IsTypedColumn(window_->Plan.Text(cell.column(), 0))) {
          // A computed cell: the next recomputation writes it again.
          editor->insert(QString(text.size(), '*'));
          return true;
        }
      }
    }
    return TEnterCommitDelegate::eventFilter(object, event);
  }

 private:
  TPlanGridView* grid_;
  TPlanDlg* window_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The grid as a table

int TPlanTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : plan_.RowCount() - 1; }
int TPlanTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : plan_.ColCount(); }

QVariant TPlanTableModel::data(const QModelIndex& index, int role) const {
  // The model counts data rows from 0 and the plan from 1: index row 0 reads plan row 1.
  const int row = index.row() + 1, col = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return Q(plan_.Text(col, row));
    case Qt::BackgroundRole: return window_.CellBackground(row, col);
    case Qt::ForegroundRole: {
      // The text colour follows the background: dark blue on the plain grey, black on any other
      // colour, and the palette's own colour where CellBackground gives none. The grey is
      // recognised by its exact value, so changing it in CellBackground means changing it here
      // too.
      const QVariant back = window_.CellBackground(row, col);
      if (back.isValid() && back.value<QColor>() == QColor(225, 225, 225)) return QColor(0, 0, 128);
      return back.isValid() ? QVariant(QColor(Qt::black)) : QVariant();
    }
    case Qt::TextAlignmentRole:
      return plan_.Text(col, 0) == "Activity" ? QVariant() : QVariant(int(Qt::AlignCenter));
    default: return {};
  }
}

QVariant TPlanTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Q(plan_.Text(section, 0));
  // Section 0 is labelled 1, so the row header shows the plan's own row numbers.
  return section + 1;
}

Qt::ItemFlags TPlanTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The first three columns are the narrow mark columns; they take no cell editor.
  if (index.column() > 2) f |= Qt::ItemIsEditable;
  return f;
}

// Receives the text of a closing cell editor. Only the three typed columns reach the plan's
// validation; returning true for an unchanged text means the entry is accepted without marking the
// plan changed.
bool TPlanTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole) return false;
  const int row = index.row() + 1, col = index.column();
  const std::string header = plan_.Text(col, 0);
  std::string text = S(value.toString());
  if (header != "Start" && header != "Activity" && header != "Length") {
    // Computed columns: what is typed shows as stars until the next recomputation.
    plan_.SetText(col, row, std::string(std::max<size_t>(1, static_cast<size_t>(value.toString().size())), '*'));
    emit dataChanged(index, index);
    return true;
  }
  // A start time typed as it stands still fixes the row; other unchanged texts change nothing.
  if (text == plan_.Text(col, row) && header != "Start") return true;
  plan_.SetText(col, row, text);
  plan_.SetModified(true);
  // The edited cell becomes the plan's current one before validation, so Row and Col agree with
  // the cell being checked wherever the grid's selection is.
  plan_.Row = row;
  plan_.Col = col;
  plan_.ValidateCell(col, row);
  emit dataChanged(index, index);
  return true;
}

// Announces every cell as changed so that the time-dependent colours are asked for again, without
// the loss of selection a model reset would bring. An empty grid is skipped because it has no last
// row to name.
void TPlanTableModel::Repaint() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------------
// The window

TPlanDlg::TPlanDlg(QWidget* parent) : QMainWindow(parent) {
  setObjectName("PlanDlg");
  setWindowTitle(tr("Plan"));
  TakeMainWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  // From here on the plan can call back into the window, although its menu and toolbar do not
  // exist yet; the destructor takes the pointer away again.
  Plan.View = this;
  openFolder_ = Q(PlansFolder());
  table_ = new TPlanTableModel(Plan, *this);
  auto* grid = new TPlanGridView(this);
  StringGrid1 = grid;
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setModel(table_);
  // Enter accepts the cell and moves on as the plan wants.
  auto* delegate = new TPlanCellDelegate(grid, this);
  delegate->Ignored = Qt::ControlModifier | Qt::AltModifier;
  delegate->OnEnter = [this](const QModelIndex& cell) { MoveAfterEnter(cell.row() + 1, cell.column()); };
  StringGrid1->setItemDelegate(delegate);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  StringGrid1->horizontalHeader()->setSectionsMovable(true);
  StringGrid1->verticalHeader()->setSectionsMovable(true);
  StringGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  StringGrid1->installEventFilter(this);
  setCentralWidget(StringGrid1);
  // The order matters: BuildToolBar puts the SaveBtn action made by BuildMenu on the bar, and
  // ModifiedChanged then disables that action.
  BuildMenu();
  BuildToolBar();
  ModifiedChanged(false);

  // Dragging the fourth row header to the second place arrives as from 3, to 1 and becomes
  // MoveRow(4, 2). The positions can be used as row numbers because the header is put back into
  // plain order after each drag.
  connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    // The row's data moves; the header goes back to its plain order.
    QHeaderView* header = StringGrid1->verticalHeader();
    // Moving the section back would emit sectionMoved again and run this handler a second time.
    header->blockSignals(true);
    header->moveSection(to, from);
    header->blockSignals(false);
    Plan.MoveRow(from + 1, to + 1);
    RowDragged = true;
    // The row moves on the release in the row header, which never reaches a cell: once that release is
    // handled the drag is over, and the next click on a mark toggles it.
    QMetaObject::invokeMethod(this, [this] { RowDragged = false; }, Qt::QueuedConnection);
    GridChanged();
  });
  connect(StringGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
    const int row = index.row() + 1;
    const std::string header = Plan.Text(index.column(), 0);
    // Rows below the last activity have no mark to toggle.
    if (RowDragged || row > Plan.ActivityCount) return;
    if (header == "F") Plan.SetFixed(row, !Plan.IsFixedRow(row), true);
    else if (header == "R") Plan.SetRigid(row, !Plan.IsRigid(row), true);
  });
  connect(StringGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // On a mark its first click has already flipped it: the editor would come on top of that change.
    const std::string header = Plan.Text(index.column(), 0);
    if (header != "F" && header != "R") Run([this] { Plan.EditActivityText(); });
  });
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = StringGrid1->indexAt(pos);
    // The cell under the pointer is made current before the menu opens, since commands act on the
    // grid's current cell.
    if (index.isValid()) StringGrid1->setCurrentIndex(index);
    RowDragged = false;
    PopupMenu->popup(StringGrid1->viewport()->mapToGlobal(pos));
  });

  // Every 20 seconds the colours are asked for again, so the highlighted activity follows the
  // clock. The selection moves only if no current row had been found before; after that the user's
  // own choice is left alone.
  Timer1.setInterval(20000);
  connect(&Timer1, &QTimer::timeout, this, [this] {
    if (SelectCurrentRowOnce()) SelectCell(Plan.Row, Plan.Col);
    table_->Repaint();
  });
  Timer1.start();
}

// The plan outlives this body, so it must no longer hold a pointer to a window that is being taken
// apart.
TPlanDlg::~TPlanDlg() { Plan.View = nullptr; }

void TPlanDlg::BuildMenu() {
  PopupMenu = new QMenu(this);
  // Creates one menu entry together with its shortcut, hint and handler. An empty key or hint is
  // simply left out.
  auto add = [this](QMenu* menu, const QString& text, const QKeySequence& key, const char* hint, auto handler) {
    QAction* a = menu->addAction(text);
    if (!key.isEmpty()) a->setShortcut(key);
    if (hint && *hint) {
      a->setStatusTip(tr(hint));
      a->setToolTip(tr(hint));
    }
    a->setShortcutContext(Qt::WindowShortcut);
    // The popup menu is closed most of the time; adding the action to the window too is what makes
    // its shortcut work then.
    addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenu* m = PopupMenu;
  add(m, tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), "Load an existing schedule from a file", [this] { OpenClick(); });
  add(m, tr("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), "Start creating a new schedule", [this] { Run([this] { Plan.NewSchedule(); }); });
  SaveBtn = add(m, tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), "Save changes to the current schedule",
                [this] { Run([this] { Plan.SaveSchedule(); }); });
  add(m, tr("Save &as..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Save the schedule template for daily execution",
      [this] { Run([this] { Plan.SaveScheduleAs(); }); });
  m->addSeparator();
  add(m, tr("&Edit"), QKeySequence(Qt::CTRL | Qt::Key_E), "Edit the activity (Alt+Enter or Ctrl+E)",
      [this] { Run([this] { Plan.EditActivityText(); }); });
  add(m, tr("&Parameters"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), "Edit parameters of the selected activity",
      [this] { EditActivityOptions(); });
  add(m, tr("&Begin"), QKeySequence(Qt::ALT | Qt::Key_B), "Begin the selected activity",
      [this] { Run([this] { Plan.BeginActivity(true); }); });
  add(m, tr("S&kip"), {}, "Skip the currently selected activity", [this] { Run([this] { Plan.ToggleSkip(); }); });
  add(m, tr("&Insert"), QKeySequence(Qt::Key_Insert), "Insert a new actrivity in the selected row",
      [this] { Run([this] { Plan.InsertActivity(); }); });
  add(m, tr("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete), "Delete the currently selected actvity",
      [this] { Run([this] { Plan.DeleteActivity(); }); });
  add(m, tr("Spli&t"), QKeySequence(Qt::CTRL | Qt::Key_T), "Split the selected activity in two",
      [this] { Run([this] { Plan.SplitActivity(); }); });
  add(m, tr("&Merge"), {}, "Merge an activity with the one that follows it", [this] { Run([this] { Plan.Merge(); }); });
  add(m, tr("&Fix start time"), QKeySequence(Qt::CTRL | Qt::Key_Return),
      "Set a fixed start time that cannot be changed automatically", [this] { Run([this] { Plan.ToggleFixed(); }); });
  add(m, tr("Te&rminate"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return), "Terminate the schedule at the selected activity",
      [this] { Run([this] { Plan.TerminateSchedule(); }); });
  m->addSeparator();
  QMenu* alarm = m->addMenu(tr("&Alarm"));
  // Stored at once when the user toggles the entry. The triggered signal does not fire for
  // setChecked, so FormShow can restore the mark without writing it back.
  MIAutoAlarm = add(alarm, tr("&Auto"), {}, "", [this] {
    TIniFile ini = MainSettings();
    try {
      ini.WriteBool("Schedule", "AutoAlarm", MIAutoAlarm->isChecked());
    } catch (const std::exception& e) {
      ShowErrorWithException("Error writing Plan window size", &e);
    }
  });
  MIAutoAlarm->setCheckable(true);
  MIAutoAlarm->setChecked(true);
  add(alarm, tr("&Begin"), {}, "Begin the selected activity (and set the alarm to alert before the activity's end)",
      [this] { Run([this] { Plan.BeginActivity(true); }); });
  add(alarm, tr("&Remind"), {}, "Set the alarm to be raised at the end of the currently scheduled activity",
      [this] { Run([this] { Plan.Remind(); }); });
  add(alarm, tr("Set &alarm..."), {}, "Set the alarm to be raised", [this] { Run([this] { Plan.SetAlarmCommand(); }); });
  MIStopAlarm = add(alarm, tr("Stop"), {}, "Stop the alarm timer", [] { PlanMainWindow().PostCancelAlarm(); });
  add(alarm, tr("&Choose MP3..."), {}, "Choose a sound file to play at alarm time", [this] { ChooseAlarmSound(); });
  // The state of the alarm can change while the menu is closed, so the Stop entry is brought up to
  // date each time the submenu opens; an alarm time of 0 counts as no alarm.
  connect(alarm, &QMenu::aboutToShow, this, [this] {
    MIStopAlarm->setEnabled(PlanMainWindow().AlarmTime() != 0);
    MIStopAlarm->setText(Q(Plan.StopAlarmCaption()));
  });
  QMenu* tools = m->addMenu(tr("&Tools"));
  add(tools, tr("&Export"), {}, "Export the schedule in HTML format", [this] { Run([this] { WriteReport(Plan, "export"); }); });
  add(tools, tr("&Totals"), {}, "", [this] { Run([this] { TotalsCommand(Plan); }); });
  add(tools, tr("&Delays"), {}, "List the activities that have contributed to schedule delays",
      [this] { Run([this] { WriteReport(Plan, "delays"); }); });
  add(tools, tr("A&rchive"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), "Archive current schedule",
      [this] { Run([this] { Plan.Archive(); }); });
  add(tools, tr("Ad&just"), {}, "Set all requested activity lengths to optimal value",
      [this] { Run([this] { Plan.AdjustLengths(); }); });
  add(tools, tr("Re&set"), {}, "Reset starting times of all activities", [this] { Run([this] { Plan.ResetStartTimes(); }); });
  add(tools, tr("&Paste from diary"), {}, "Convert HTML diary texts stored in the clipboard to a plan schedule",
      [this] { PasteFromDiaryClick(); });
  m->addSeparator();
  add(m, tr("&Close"), QKeySequence(Qt::Key_Escape), "Close the daily schedule dialog box", [this] { close(); });
  // This action belongs to no menu; adding it to the window is enough for its shortcut to open the
  // schedule box.
  QAction* select = new QAction(this);
  select->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
  select->setToolTip(tr("Select a new schedule"));
  addAction(select);
  connect(select, &QAction::triggered, this, [this] {
    ScheduleCombo->setFocus();
    ScheduleCombo->showPopup();
  });
}

void TPlanDlg::BuildToolBar() {
  QToolBar* bar = addToolBar(tr("Plan"));
  bar->setObjectName("PlanToolBar");
  bar->setMovable(false);
  ScheduleCombo = new QComboBox(bar);
  ScheduleCombo->setObjectName("ScheduleCombo");
  ScheduleCombo->setMinimumContentsLength(22);
  bar->addWidget(ScheduleCombo);
  // The schedules are the box's members: item n carries n; a member applied is opened, also a name typed
  // in full.
  TMemberComboBox::THooks hooks;
  // Member numbers start at 1 and combo positions at 0, so member 3 is item 2. A number outside
  // the list opens nothing and leaves the text alone. The name is copied first, because opening a
  // schedule may refill the box.
  hooks.Apply = [this](std::int32_t member, bool apply) -> std::string {
    if (member < 1 || member > ScheduleCombo->count()) return {};
    const std::string name = S(ScheduleCombo->itemText(member - 1));
    // A text that names the schedule stays as the user wrote it; one that names none (Tab back to the
    // schedule applied last) gives way to the schedule's name.
    const bool named = MatchComboItem({{name, member}}, S(ScheduleCombo->currentText()), false) == 0;
    // While a schedule is opened without being applied, FocusGrid does nothing, so the keyboard
    // focus stays in the box. Run catches the plan's standard exceptions, so the flag is cleared
    // after a failed opening too.
    typingScheduleName_ = !apply;
    Run([this, name] { Plan.OpenChosenSchedule(name); });
    typingScheduleName_ = false;
    return named ? std::string() : Plan.ScheduleName;
  };
  hooks.FocusNext = [this] { LengthEdit->setFocus(); };
  TMemberComboBox::Install(ScheduleCombo, hooks);
  bar->addWidget(new QLabel(tr(" Length [h]: "), bar));
  LengthEdit = new QLineEdit("16", bar);
  LengthEdit->setObjectName("LengthEdit");
  LengthEdit->setMaximumWidth(50);
  bar->addWidget(LengthEdit);
  connect(LengthEdit, &QLineEdit::textEdited, this, [this](const QString& text) { Plan.LengthEdited(S(text)); });
  connect(LengthEdit, &QLineEdit::editingFinished, this, [this] {
    // Set only while LengthTextChanged writes the text itself, so that a value coming from the
    // plan is not handed back as the user's entry.
    if (settingLength_) return;
    Run([this] { Plan.LengthAccepted(); });
  });
  connect(LengthEdit, &QLineEdit::returnPressed, this, [this] { StringGrid1->setFocus(); });
  auto button = [this, bar](const QString& text, const QString& hint, auto handler) {
    QAction* a = bar->addAction(text);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The handler here is empty because the real one needs the action itself, to find its button and
  // open the menu under it. That one is connected next.
  QAction* menu = button(tr("Menu"), tr("Show the plan's menu"), [this] {});
  connect(menu, &QAction::triggered, this, [this, bar, menu] {
    QWidget* w = bar->widgetForAction(menu);
    PopupMenu->popup(w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos());
  });
  // The same action object sits in the menu and on the bar, so enabling or disabling it in
  // ModifiedChanged affects both.
  bar->addAction(SaveBtn);
  // Passes the state of the Auto entry in the Alarm menu, whereas the Begin entries of the menus
  // always pass true.
  button(tr("Begin"), tr("Begin the selected activity"),
         [this] { Run([this] { Plan.BeginActivity(MIAutoAlarm->isChecked()); }); });
  button(tr("Export"), tr("Export the schedule in HTML format"), [this] { Run([this] { WriteReport(Plan, "export"); }); });
  button(tr("Delays"), tr("List the activities that have contributed to schedule delays"),
         [this] { Run([this] { WriteReport(Plan, "delays"); }); });
  button(tr("Edit"), tr("Edit the activity (Alt+Enter or Ctrl+E)"), [this] { Run([this] { Plan.EditActivityText(); }); });
  button(tr("Totals"), tr("Totals and statistics"), [this] { Run([this] { TotalsCommand(Plan); }); });
  button(tr("Adjust"), tr("Set all requested activity lengths to optimal value"),
         [this] { Run([this] { Plan.AdjustLengths(); }); });
  button(tr("Split"), tr("Split the selected activity in two"), [this] { Run([this] { Plan.SplitActivity(); }); });
  button(tr("Fix"), tr("Set a fixed start time that cannot be changed automatically"),
         [this] { Run([this] { Plan.ToggleFixed(); }); });
}

// Called once by OpenPlanWindow before the window is shown. The length of 16 hours matches the
// text LengthEdit starts with and stands until the opened schedule has its say.
void TPlanDlg::FormShow() {
  ScheduleListChanged();
  LoadWindowLayout();
  Plan.ScheduleLength = 16;
  std::string last = "Default schedule";
  bool autoAlarm = true;
  {
    // The inner block ends the settings object's life before OpenSchedule runs.
    TIniFile ini = MainSettings();
    last = ini.ReadString("Schedule", "Last used", "Default schedule");
    autoAlarm = ini.ReadBool("Schedule", "AutoAlarm", true);
  }
  MIAutoAlarm->setChecked(autoAlarm);
  Plan.OpenSchedule(last);
  GridChanged();
}

void TPlanDlg::LoadWindowLayout() {
  try {
    TIniFile ini = MainSettings();
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = ini.ReadInteger("Plan", "Width", 800), h = ini.ReadInteger("Plan", "Height", 600);
    // Without a stored position the window is centred, and in both cases top is capped at 400 and
    // left at 600. On a screen 2560 wide a window of 800 would start at 880 and is put at 600; on
    // one 1920 wide it starts at 560.
    const int top = std::min(ini.ReadInteger("Plan", "Top", std::max(0, (screen.height() - h) / 2)), 400);
    const int left = std::min(ini.ReadInteger("Plan", "Left", std::max(0, (screen.width() - w) / 2)), 600);
    SetFormBounds(this, left, top, w, h);
    // The header's own minimum (wide enough for its font) would keep the narrow mark columns wider.
    StringGrid1->horizontalHeader()->setMinimumSectionSize(std::min(15, StringGrid1->horizontalHeader()->minimumSectionSize()));
    for (int c = 0; c < 3; ++c) StringGrid1->setColumnWidth(c, 15);
    for (size_t k = 0; k < std::size(WidthKeys); ++k) {
      // A key whose column the grid does not have gives a negative index and is passed over, here
      // and when saving.
      const int col = Plan.ColumnIndex(WidthKeys[k]);
      if (col >= 0) StringGrid1->setColumnWidth(col, ini.ReadInteger("Plan", WidthKeys[k], DefaultWidths[k]));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading plan window size", &e);
  }
  // Outside the try block, so the Activity column is fitted even when the settings could not be
  // read.
  FitActivityColumn();
}

void TPlanDlg::SaveWindowLayout() {
  try {
    TIniFile ini = MainSettings();
    ini.BeginUpdate();
    ini.WriteInteger("Plan", "Width", width());
    ini.WriteInteger("Plan", "Height", height());
    ini.WriteInteger("Plan", "Top", y());
    ini.WriteInteger("Plan", "Left", x());
    for (const char* key : WidthKeys) {
      const int col = Plan.ColumnIndex(key);
      if (col >= 0) ini.WriteInteger("Plan", key, StringGrid1->columnWidth(col));
    }
    // A file name of nothing but blanks is stored as "Default schedule", the same name FormShow
    // falls back on.
    std::string last = Plan.ScheduleFile;
    TrimCharSet(last, MakeCharSet(" "), true, true);
    ini.WriteString("Schedule", "Last used", last.empty() ? std::string("Default schedule") : last);
    ini.EndUpdate();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing Plan window size", &e);
  }
}

// Gives Activity the width the other columns leave, counting 3 spare pixels per column. If 14
// others total 651 pixels, they take 693 with the spare ones: a viewport of 900 leaves 204, while
// one of 800 leaves 104 and gets the minimum of 120.
void TPlanDlg::FitActivityColumn() {
  const int activity = Plan.ColumnIndex("Activity");
  int others = 0;
  for (int c = 0; c < Plan.ColCount(); ++c)
    if (c != activity) others += StringGrid1->columnWidth(c) + 3;
  StringGrid1->setColumnWidth(activity, std::max(120, StringGrid1->viewport()->width() - others - 3));
}

void TPlanDlg::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FitActivityColumn();
}

// Zero means both that no row has been chosen yet and that no activity is running now, so the
// search is repeated by the timer and each refresh until it succeeds once. Only the plan's Row and
// Col are set; the caller moves the grid's selection.
bool TPlanDlg::SelectCurrentRowOnce() {
  if (Plan.CurrentRowSelected != 0) return false;
  const int current = Plan.CurrentRow(Plan.TimeOfDayHours());
  if (current == 0) return false;
  Plan.CurrentRowSelected = current;
  Plan.Row = current;
  Plan.Col = Plan.ColumnIndex("Activity");
  return true;
}

void TPlanDlg::SelectCell(int row, int col) {
  // Row 0 is the header and RowCount() is one past the last row, so neither can be selected. A
  // column of -1, as from a failed lookup, becomes column 0.
  if (row < 1 || row >= Plan.RowCount()) return;
  StringGrid1->setCurrentIndex(table_->index(row - 1, std::max(col, 0)));
}

void TPlanDlg::SyncSelection() {
  // The commit comes first because it can change the plan and its current cell. Without a valid
  // grid selection the plan keeps the Row and Col it has.
  CommitOpenCellEditor(StringGrid1);
  const QModelIndex index = StringGrid1->currentIndex();
  if (index.isValid()) {
    Plan.Row = index.row() + 1;
    Plan.Col = index.column();
  }
}

// The common frame for plan commands. A standard exception ends in a message instead of leaving
// the event handler, and the refresh follows even then, as the command may have changed part of
// the plan before it failed.
void TPlanDlg::Run(const std::function<void()>& command) {
  SyncSelection();
  try {
    command();
  } catch (const std::exception& e) {
    ShowErrorWithException("Plan error", &e);
  }
  GridChanged();
}

void TPlanDlg::MoveAfterKey(int row, int col) {
  // The accepted cell may have shortened the grid.
  Plan.Row = std::max(1, std::min(row, Plan.RowCount() - 1));
  // Only the plan's position is set; the posted refresh moves the grid's selection once the
  // closing editor is finished. With 10 plan rows, a target of row 12 has been cut to row 9 above.
  Plan.Col = col;
  GridChanged();
}

// Enter walks from Start to Activity to Length and then to Activity of the next row; in the other
// columns it goes straight down.
void TPlanDlg::MoveAfterEnter(int row, int col) {
  const std::string header = Plan.Text(col, 0);
  int nextRow = row;
  int nextCol = col;
  if (header == "Start") nextCol = Plan.ColumnIndex("Activity");
  else if (header == "Activity") nextCol = Plan.ColumnIndex("Length");
  else if (header == "Length") {
    nextRow = row + 1;
    nextCol = Plan.ColumnIndex("Activity");
  } else {
    nextRow = row + 1;
  }
  // Enter on the last row makes room for a new one: with 10 plan rows, leaving row 9 leads to row
  // 10 and the count becomes 11.
  if (nextRow >= Plan.RowCount()) Plan.SetRowCount(nextRow + 1);
  Plan.Row = nextRow;
  Plan.Col = nextCol;
  GridChanged();
}

// Later rules override earlier ones, so their order is the priority. Start and Length keep their
// own colours in the running activity's row, and on a row both fixed and rigid the rigid colour
// wins in Length. The grid's current cell gets no colour, which leaves it to the view's selection.
QVariant TPlanDlg::CellBackground(int row, int col) const {
  if (!DrawingEnabled) return {};
  const QModelIndex current = StringGrid1->currentIndex();
  if (current.isValid() && current.row() + 1 == row && current.column() == col) return {};
  const std::string& header = Plan.Text(col, 0);
  QVariant c;
  if (header != "Activity") c = QColor(225, 225, 225);
  if (header == "ActLen") c = QColor(255, 255, 0);
  if (col > 2 && row <= Plan.ActivityCount && Plan.CurrentRow(Plan.TimeOfDayHours()) == row) c = QColor(254, 197, 175);
  if (header == "Start") c = Plan.IsFixedRow(row) ? QColor(181, 255, 106) : QColor(255, 255, 157);
  if (header == "Length") {
    c = QColor(166, 202, 240);
    if (Plan.IsFixedRow(row)) c = QColor(181, 255, 106);
    if (Plan.IsRigid(row)) c = QColor(0, 240, 120);
  }
  // Comes last, so an actual length below 1 stays visible even in the highlighted row. An empty
  // cell is excluded, since it holds no length to judge.
  if (header == "ActLen" && !Plan.Text(col, row).empty() && Plan.CellValue(col, row) < 1) c = QColor(134, 190, 247);
  return c;
}

// ---------------------------------------------------------------------------------------------------
// IPlanView

void TPlanDlg::ModifiedChanged(bool modified) {
  // The plan knows its view before BuildMenu has created the action, hence the check.
  if (SaveBtn) SaveBtn->setEnabled(modified);
}

// Posted rather than called, so the recomputation starts from the event loop, after the code that
// asked for it has returned.
void TPlanDlg::PostRecompute() { PostPrivateMessage(this, MsgRecompute); }

void TPlanDlg::ScheduleNameShown(const std::string& name) {
  ScheduleCombo->setEditText(Q(name));
  setWindowTitle(tr("Plan") + ": " + Q(name));
}

void TPlanDlg::ScheduleListChanged() {
  std::vector<std::string> names;
  Plan.FillScheduleList(names);
  // Clearing the box also empties its edit text, so the text is kept and put back. Signals are
  // blocked meanwhile so that the refill is not taken for a choice; each item carries its position
  // plus 1 as the member number.
  const QString text = ScheduleCombo->currentText();
  ScheduleCombo->blockSignals(true);
  ScheduleCombo->clear();
  for (size_t i = 0; i < names.size(); ++i) ScheduleCombo->addItem(Q(names[i]), static_cast<int>(i) + 1);
  ScheduleCombo->setEditText(text);
  ScheduleCombo->blockSignals(false);
}

void TPlanDlg::LengthTextChanged(const std::string& text) {
  settingLength_ = true;
  // An equal text is not set again, because setText would move the cursor while the user is
  // typing.
  if (LengthEdit->text() != Q(text)) LengthEdit->setText(Q(text));
  settingLength_ = false;
}

void TPlanDlg::GridChanged() {
  // Once per turn of the event loop: a cell's editor may still be committing when the grid changes.
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so a change made during this refresh can post another one.
        refreshPosted_ = false;
        SelectCurrentRowOnce();
        // The position is taken before the reset and selected again after it, since the reset does
        // not keep the grid's current cell. Were the window destroyed first, Qt would drop the
        // posted call.
        const int row = Plan.Row, col = Plan.Col;
        table_->Reset();
        FitActivityColumn();
        SelectCell(row, col);
      },
      Qt::QueuedConnection);
}

void TPlanDlg::FocusGrid() {
  if (!typingScheduleName_) StringGrid1->setFocus();
}

std::string TPlanDlg::ChooseFileToSave(const std::string& folder, const std::string& proposed) {
  // A name typed without extension gets ".txt"; ".htm" keeps a report's.
  return ChooseFileWithFilter(folder, proposed, "Korvantis Schedule|*.txt|Schedule Reports|*.htm", {}, false, "txt");
}

// ---------------------------------------------------------------------------------------------------
// Commands with dialogs

void TPlanDlg::OpenClick() {
  const QString file = Q(ChooseFileAt(S(openFolder_), false, "*.txt"));
  // Cancelling or naming a missing file leaves both the plan and the remembered folder as they
  // were.
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  openFolder_ = QFileInfo(file).absolutePath();
  Run([this, file] { Plan.OpenSchedule(S(file)); });
}

void TPlanDlg::ChooseAlarmSound() {
  // The browser lists sound files; without a sound yet it starts where the collection's sound files
  // were last taken from, and the folder chosen from becomes that place.
  std::string start = PlanMainWindow().AlarmSoundFile();
  if (start.empty() && !CollectionExists()) start = ProgramFolder() + "/";
  const std::string file = ChooseRegistryFileOfKind(start, rkSound, true);
  if (file.empty()) return;
  PlanMainWindow().SetAlarmSoundFile(file);
}

void TPlanDlg::PasteFromDiaryClick() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  // HTML is preferred, and plain text serves when there is none, for instance when page source was
  // copied. With no clipboard data the plan receives an empty text.
  const QString html = mime ? (mime->hasHtml() ? mime->html() : mime->text()) : QString();
  Run([this, html] { Plan.PasteFromDiary(S(html)); });
  ScheduleListChanged();
}

void TPlanDlg::EditActivityOptions() {
  SyncSelection();
  // The row is fixed here because the dialog runs its own event loop, in which the timer can still
  // move Plan.Row.
  const int row = Plan.Row;
  const int length = Plan.ColumnIndex("Length");
  // Whole units for the dialog, at most 65535: a length of 59.6 is offered as 60.
  const int max = static_cast<int>(std::min(65535.0, std::nearbyint(Plan.CellValue(length, row))));
  TPlanParamDlg dlg(this);
  dlg.MaxLength = max;
  dlg.ActivityText = Plan.Text("Activity", row);
  dlg.WriteActivity = [this, row](const std::string& text) {
    if (text != Plan.Text("Activity", row)) {
      Plan.SetText("Activity", row, text);
      Plan.SetModified(true);
    }
  };
  dlg.SaveSchedule = [this] { Plan.SaveSchedule(); };
  dlg.exec();
  // An empty activity text means the dialog was cancelled. The length is written only if it
  // differs from the rounded value that was offered, so a length of 59.6 is not turned into 60
  // merely by opening the dialog.
  if (!dlg.ActivityText.empty() && dlg.MaxLength != max) {
    Plan.SetNumberCell(length, row, 0, dlg.MaxLength);
    Plan.SetModified(true);
  }
  Plan.Recompute(false);
  GridChanged();
}

// ---------------------------------------------------------------------------------------------------
// Events

bool TPlanDlg::event(QEvent* e) {
  // The event's kind is checked before the cast, which is valid only for posted private messages.
  // The open editor is committed first, so the recomputation includes what was just typed.
  if (TPostedMessageEvent::IsPrivate(e) && static_cast<TPostedMessageEvent*>(e)->number == MsgRecompute) {
    SyncSelection();
    Plan.Recompute(false);
    GridChanged();
    return true;
  }
  // Does not return here: the base class still has to handle the activation.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(e);
}

void TPlanDlg::FormActivate() {
  PlanMainWindow().HideUndockedToolbars();
  // Brings the highlight of the running activity up to date after the window was in the
  // background.
  table_->Repaint();
}

bool TPlanDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == StringGrid1 && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // The grid sees keys only while no cell editor has the focus.
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      Run([this] { Plan.DeleteActivity(); });
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::AltModifier) {
      Run([this] { Plan.EditActivityText(); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void TPlanDlg::closeEvent(QCloseEvent* e) {
  // A cell still being edited is committed first, so its change counts when ConfirmClose decides.
  SyncSelection();
  if (!ConfirmClose()) {
    e->ignore();
    return;
  }
  // The layout is saved only once the close is certain. After the event is accepted the window
  // deletes itself, so nothing may rely on it for long after OnClosed.
  SaveWindowLayout();
  Timer1.stop();
  e->accept();
  PlanMainWindow().ShowToolbars();
  if (OnClosed) OnClosed();
}

TPlanDlg* OpenPlanWindow(QWidget* parent) {
  // There is one plan window at most; a second request brings the existing one to the front.
  if (PlanDlg) {
    BringWindowToFront(PlanDlg);
    return PlanDlg;
  }
  const bool changed = ShellServices().LockElementWindowDeactivation(true);
  auto* dlg = new TPlanDlg(parent);
  // Set before FormShow, so that code reached while the schedule opens already finds the window.
  // The lock around the start is released with the value it returned.
  PlanDlg = dlg;
  dlg->FormShow();
  dlg->show();
  ShellServices().UnlockElementWindowDeactivation(changed);
  return dlg;
}
