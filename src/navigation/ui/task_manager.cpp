/*
 * Shows the current tasklist as a grid in priority order, lets its cells be edited in place and
 * runs commands on its tasks. Refresh rebuilds the rows and stores each row's task number with it;
 * the commands turn the current row into a task or element through that number, act on the
 * database or the installed neighbours, and refresh again where the list may have changed. A typed
 * cell goes from the delegate through CellChanged to CommitCell, and filling_ keeps the window's
 * own cell writes out of that path. OpenTaskManager runs the window modally.
 */
#include "navigation/ui/task_manager.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/task_priority.h"
#include "collection/tasklist.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/member_combo.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/subset_files.h"
#include "foundation/text_helpers.h"
#include "navigation/text_search.h"
#include "navigation/ui/find_dialog.h"
#include "foundation/ui/cell_editing.h"
#include "foundation/ui/member_combo_box.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_combo.h"

namespace {

// Answers while nothing is installed, so TaskManagerNeighbours has an object to return at all
// times.
ITaskManagerNeighbours standIn;
// Borrowed, not owned: whoever installs an object must reset this to null before destroying it.
ITaskManagerNeighbours* installed = nullptr;
// Set by the constructor and cleared by the destructor; OpenTaskManager opens no second window
// while it is set.
TTaskManager* openManager = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// ColumnOf finds columns by these texts, and the commands and the cell delegate name them
// literally, so a header changed here must be changed there too.
const char* const kHeaders[] = {"No", "Priority", "Value", "Time", "Description", "Deadline"};
const int kWidths[] = {52, 83, 65, 65, 200, 75};
constexpr int kShownRole = Qt::UserRole + 1;  // the text a cell showed before the user typed
constexpr int kTaskRole = Qt::UserRole;       // on the "No" cell: the row's task

// Editing cells and changing the list need full access. MayLearn admits every level except
// read-only, for dismissing, memorizing and opening the parameters.
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
bool MayLearn() { return CurrentAccessLevel() != alReadOnly; }

std::string DeadlineText(const TTaskData& r) {
  // Zero means not set. The half-time date stands in for a missing deadline, and the dash appears
  // when neither is set.
  if (r.Deadline == 0 && r.HalfTime == 0) return "-";
  return FormatDateTime("c", r.Deadline != 0 ? r.Deadline : r.HalfTime);
}

// Tab, Enter, Up and Down store the edited cell; Enter then moves on along the row.
class TTaskCellDelegate : public QStyledItemDelegate {
 public:
  TTaskCellDelegate(TTaskManager& manager) : QStyledItemDelegate(&manager), manager_(manager) {}

 protected:
  // Sees the keys of an open cell editor before the standard delegate does. Returning true keeps a
  // handled key from being processed again; other keys go on to the base class.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
          key == Qt::Key_Up || key == Qt::Key_Down) {
        QTableWidget* grid = manager_.StringGrid1;
        const int row = grid->currentRow(), column = grid->currentColumn();
        // commitData writes the editor's text into the item, which raises cellChanged and so
        // reaches CommitCell. It has to come before the editor is closed.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        int nextRow = row, nextColumn = column;
        const std::string header = grid->horizontalHeaderItem(column)->text().toStdString();
        // Enter leads from Priority to Value, on to Time and then to Description; in another
        // column it stays in the cell.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          if (header == "Priority") nextColumn = manager_.ColumnOf("Value");
          if (header == "Value") nextColumn = manager_.ColumnOf("Time");
          if (header == "Time") nextColumn = manager_.ColumnOf("Description");
        } else if (key == Qt::Key_Tab) {
          // Tab stops at the last column and does not go on to the next row.
          nextColumn = std::min(column + 1, grid->columnCount() - 1);
        } else if (key == Qt::Key_Backtab) {
          // Column 0 holds the rank and cannot be selected, so Shift+Tab stops at column 1.
          nextColumn = std::max(column - 1, 1);
        } else {
          // Up in the first row and Down in the last one stay where they are: with 10 rows the
          // result lies between 0 and 9.
          nextRow = std::clamp(row + (key == Qt::Key_Up ? -1 : 1), 0, grid->rowCount() - 1);
        }
        grid->setCurrentCell(nextRow, nextColumn);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TTaskManager& manager_;
};

}  // namespace

ITaskManagerNeighbours& TaskManagerNeighbours() { return installed ? *installed : standIn; }
void SetTaskManagerNeighbours(ITaskManagerNeighbours* neighbours) { installed = neighbours; }
TTaskManager* TaskManagerWindow() { return openManager; }

// Builds the controls and commands without reading a task; the rows arrive with showEvent.
TTaskManager::TTaskManager(TDatabase& db, QWidget* parent) : QDialog(parent), db_(db) {
  setObjectName("TaskManager");
  setWindowTitle("Tasklist");
  openManager = this;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  layout->addWidget(ToolBar1);
  TaskCombo = new QComboBox(this);
  TaskCombo->setObjectName("TaskCombo");
  TaskCombo->setFixedWidth(150);
  StringGrid1 = new TTaskGrid(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(6);
  for (int c = 0; c < 6; ++c) {
    // ColumnOf, CommitCell and the delegate read these header items, so each column needs one
    // before the first row is filled.
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
    StringGrid1->setColumnWidth(c, kWidths[c]);
  }
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setSectionsMovable(true);
  StringGrid1->verticalHeader()->setDefaultSectionSize(std::abs(fontMetrics().height()) + 7);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Double-clicking opens the parameters, so editing starts by typing or F2.
  StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  StringGrid1->setItemDelegate(new TTaskCellDelegate(*this));
  // Lets eventFilter handle the grid's Delete key and its context menu.
  StringGrid1->installEventFilter(this);
  StringGrid1->setContextMenuPolicy(Qt::DefaultContextMenu);
  layout->addWidget(StringGrid1, 1);

  PopupMenu1 = new QMenu(this);
  // Makes one command and adds it to the dialog, the menu and, if asked, the toolbar. A null slot
  // leaves it unconnected, for the commands connected one by one below.
  auto action = [this](const char* name, const char* text, QKeySequence key, void (TTaskManager::*slot)(),
                       bool toolbar) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    // The key works while the focus is in the dialog or one of its children. That depends on the
    // dialog's own addAction below; the menu alone would not be enough.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (slot) connect(a, &QAction::triggered, this, slot);
    addAction(a);
    PopupMenu1->addAction(a);
    if (toolbar) ToolBar1->addAction(a);
    return a;
  };
  // Added before the first action, so the tasklist box stands leftmost in the toolbar.
  ToolBar1->addWidget(TaskCombo);
  AddTaskAction = action("AddTaskAction", "&Add task", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), &TTaskManager::AddTaskClick, true);
  DeleteAction = action("DeleteAction", "&Delete", QKeySequence(), &TTaskManager::DeleteClick, true);
  SortAction = action("SortAction", "&Sort", QKeySequence(Qt::CTRL | Qt::Key_S), &TTaskManager::SortClick, true);
  MostImportantAction = action("MostImportantAction", "&Most important", QKeySequence(), &TTaskManager::MostImportantClick, true);
  LeastImportantAction = action("LeastImportantAction", "&Least important", QKeySequence(), &TTaskManager::LeastImportantClick, true);
  FindAction = action("FindAction", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F), &TTaskManager::FindClick, true);
  ExportAction = action("ExportAction", "E&xport", QKeySequence(), nullptr, true);
  PopupMenu1->addSeparator();
  ViewAction = action("ViewAction", "&View", QKeySequence(Qt::CTRL | Qt::Key_Return), &TTaskManager::ViewClick, false);
  GoToAction = action("GoToAction", "&Go to", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), &TTaskManager::GoToClick, true);
  DismissAction = action("DismissAction", "D&ismiss", QKeySequence(Qt::CTRL | Qt::Key_D), &TTaskManager::DismissClick, false);
  MemorizeAction = action("MemorizeAction", "Memori&ze", QKeySequence(Qt::CTRL | Qt::Key_M), &TTaskManager::MemorizeClick, false);
  EditParametersAction = action("EditParametersAction", "Edit &parameters", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                                &TTaskManager::EditParametersClick, false);
  HiddenEditAction = action("HiddenEditAction", "Edit", QKeySequence(Qt::CTRL | Qt::Key_E), &TTaskManager::EditParametersClick, false);
  // Ctrl+E has no menu line; hiding the action would take its key away, so it leaves the menu instead.
  PopupMenu1->removeAction(HiddenEditAction);
  FindNextAction = action("FindNextAction", "Find &next", QKeySequence(Qt::Key_F3), &TTaskManager::FindNextClick, false);
  SelectTasklistAction = action("SelectTasklistAction", "Select &tasklist", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), nullptr, false);
  RandomAction = action("RandomAction", "&Random", QKeySequence(Qt::Key_F11), &TTaskManager::RandomClick, false);
  GoToRowAction = action("GoToRowAction", "Go to ro&w", QKeySequence(Qt::CTRL | Qt::Key_G), &TTaskManager::GoToRowClick, false);
  BrowseAction = action("BrowseAction", "Open in &browser", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), &TTaskManager::BrowseClick, false);
  PopupMenu1->addSeparator();
  ExportHtmlAction = action("ExportHtmlAction", "Export as &HTML", QKeySequence(), nullptr, false);
  ExportTextAction = action("ExportTextAction", "Export as te&xt", QKeySequence(), nullptr, false);
  ImportTextAction = action("ImportTextAction", "&Import text", QKeySequence(), &TTaskManager::ImportTextClick, false);
  PopupMenu1->addSeparator();
  TransferTaskAction = action("TransferTaskAction", "&Transfer task", QKeySequence(Qt::CTRL | Qt::Key_T), &TTaskManager::TransferTaskClick, false);
  TransferTasklistAction = action("TransferTasklistAction", "Transfer tas&klist", QKeySequence(), &TTaskManager::TransferTasklistClick, false);
  VerifyAction = action("VerifyAction", "&Verify", QKeySequence(), &TTaskManager::VerifyClick, false);
  PopupMenu1->addSeparator();
  CloseAction = action("CloseAction", "&Close", QKeySequence(), nullptr, true);
  connect(CloseAction, &QAction::triggered, this, &QDialog::reject);
  // ExportClick needs to be told the format, so the three export commands use lambdas; the
  // toolbar's Export writes HTML.
  connect(ExportAction, &QAction::triggered, this, [this] { ExportClick(true); });
  connect(ExportHtmlAction, &QAction::triggered, this, [this] { ExportClick(true); });
  connect(ExportTextAction, &QAction::triggered, this, [this] { ExportClick(false); });
  connect(SelectTasklistAction, &QAction::triggered, this, [this] {
    TaskCombo->setFocus();
    TaskCombo->showPopup();
  });

  connect(StringGrid1, &QTableWidget::cellChanged, this, &TTaskManager::CellChanged);
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { CurrentCellChanged(row); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { EditParametersClick(); });
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { FitDescriptionColumn(); });

  TMemberComboBox::THooks hooks;
  hooks.Apply = [this](std::int32_t member, bool apply) -> std::string {
    // A typed name makes its list current; a choice from the list also goes to its top task.
    if (member <= 0) return {};
    std::int32_t t = member;
    // The neighbours get the number as this call leaves it in t, so the order of the two calls
    // matters.
    db_.SetCurrentTasklist(t, false);
    TaskManagerNeighbours().SelectTasklist(t, apply);
    // The grid shows the current list at once, so that no command meets another list's tasks; the focus
    // stays in the box (typing, Enter, a choice from the list): only Tab takes it to the grid.
    Refresh(0, false, false);
    std::string name;
    db_.CurrentTasklistName(name);
    return name;
  };
  hooks.FocusNext = [this] { StringGrid1->setFocus(); };
  TMemberComboBox::Install(TaskCombo, hooks);
  TaskCombo->installEventFilter(this);
  resize(640, 420);
}

// state() is protected in Qt's item view, so the subclass passes the answer on. The window needs
// it to tell a Delete meant for the text from one meant for the task.
bool TTaskGrid::Editing() const { return state() == EditingState; }

void TTaskGrid::CommitEditing() { CommitOpenCellEditor(this); }

TTaskManager::~TTaskManager() {
  if (openManager == this) openManager = nullptr;
}

// Asked for afresh at each use, because commands can change the current tasklist. The result can
// be null, which the callers test before using it.
TTasklist* TTaskManager::List() const { return db_.Tasklist.get(); }

// The forced Refresh reads the rows even when the grid already carries this list's name, and
// SelectOnShow names the task to start on.
void TTaskManager::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RestoreFormPlacement(this, "Tasks");
  FillTaskCombo();
  UpdateActions();
  Refresh(SelectOnShow, true);
}

// In Qt accept, reject and the window's close button all lead to done, so the placement is kept
// whichever way the window closes. It is saved while the window is still on screen.
void TTaskManager::done(int result) {
  SaveFormPlacement(this, "Tasks");
  QDialog::done(result);
}

void TTaskManager::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitDescriptionColumn();
}

// Gives Description the width the other columns leave, less 40. With the starting widths the
// others take 340, so a viewport of 630 gives 250. One of 580 gives exactly 200, which is not
// above the limit, and the column keeps its width.
void TTaskManager::FitDescriptionColumn() {
  const int description = ColumnOf("Description");
  if (description < 0) return;
  int others = 0;
  for (int c = 0; c < StringGrid1->columnCount(); ++c)
    if (c != description) others += StringGrid1->columnWidth(c);
  const int width = StringGrid1->viewport()->width() - others - 40;
  if (width > 200) StringGrid1->setColumnWidth(description, width);
}

void TTaskManager::FillTaskCombo() {
  // Lives until the method returns, so it covers both the filling and the setting of the edit
  // text.
  TComboBusyScope busy;
  FillRegistryCombo(TaskCombo, db_.TasklistRegistry.get(), CollectionSettings.CurrentTasklist);
  std::string current;
  db_.CurrentTasklistName(current);
  TaskCombo->setEditText(Q(current));
}

// Called when the window is shown, so these states hold until it is shown again. The click methods
// test the rights themselves, as some are also reached without an action, for example by a
// double-click.
void TTaskManager::UpdateActions() {
  ITaskManagerNeighbours& n = TaskManagerNeighbours();
  const bool full = FullAccess();
  AddTaskAction->setEnabled(full && n.CanAddTask());
  DeleteAction->setEnabled(full);
  DismissAction->setEnabled(MayLearn() && n.CanDismissTask());
  MemorizeAction->setEnabled(MayLearn());
  EditParametersAction->setEnabled(MayLearn());
  HiddenEditAction->setEnabled(MayLearn());
  SortAction->setEnabled(full);
  BrowseAction->setEnabled(n.CanBrowse());
  ImportTextAction->setEnabled(full && TasklistNeighbours().CanAddTaskElements());
  TransferTaskAction->setEnabled(full);
  TransferTasklistAction->setEnabled(full);
  VerifyAction->setEnabled(full);
}

// Returns the logical column, which stays the same when the user drags columns into another order;
// -1 when no header has this text.
int TTaskManager::ColumnOf(const std::string& header) const {
  for (int c = 0; c < StringGrid1->columnCount(); ++c)
    if (StringGrid1->horizontalHeaderItem(c)->text().toStdString() == header) return c;
  return -1;
}

// A cell that does not exist and an unknown header both give an empty string.
std::string TTaskManager::CellText(int row, const std::string& header) const {
  const QTableWidgetItem* item = StringGrid1->item(row, ColumnOf(header));
  return item ? item->text().toStdString() : std::string();
}

// Reads the number FillRow stored on the "No" cell. The result is 0 for the blank row of an empty
// list, for a row outside the grid (Qt's current row is -1 without a selection) and for a missing
// cell, and the commands take that 0 as the sign to do nothing.
std::int32_t TTaskManager::TaskOfRow(int row) const {
  if (empty_ || row < 0 || row >= StringGrid1->rowCount()) return 0;
  const QTableWidgetItem* item = StringGrid1->item(row, ColumnOf("No"));
  return item ? item->data(kTaskRole).toInt() : 0;
}

std::int32_t TTaskManager::ElementOfRow(int row) const {
  const std::int32_t k = TaskOfRow(row);
  if (k == 0 || !List()) return 0;
  return List()->GetTaskElement(k);
}

std::int32_t TTaskManager::SelectedTask() const { return TaskOfRow(StringGrid1->currentRow()); }

// Falls back to row 0 when the task is 0 or no longer in the grid, so Refresh then selects the
// first row.
std::int32_t TTaskManager::RowOfTask(std::int32_t task) const {
  try {
    if (task != 0)
      for (int r = 0; r < StringGrid1->rowCount(); ++r)
        if (TaskOfRow(r) == task) return r;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error locating a row", &e);
  }
  return 0;
}

// Picks the task to select once the current one is gone: the one below, or the one above from the
// last row, or 0 when there is no other. With tasks 7, 4 and 9 and the current row on 4 it gives
// 9; on 9 it gives 4. Ask for it before the removal, while the grid still shows the old rows.
std::int32_t TTaskManager::NextTask() const {
  const int row = StringGrid1->currentRow();
  if (row + 1 < StringGrid1->rowCount()) return TaskOfRow(row + 1);
  if (row > 0) return TaskOfRow(row - 1);
  return 0;
}

// Stores the text twice, as the cell's text and under kShownRole; CommitCell compares the two to
// tell typed text from an untouched cell. Writing an item raises cellChanged, so filling_ must be
// true during the call.
void TTaskManager::SetCell(int row, const std::string& header, const std::string& text, bool editable) {
  const int column = ColumnOf(header);
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    StringGrid1->setItem(row, column, item);
  }
  item->setText(Q(text));
  item->setData(kShownRole, Q(text));
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
}

// Value, time and deadline all go into the priority, so the four cells are rewritten together from
// the stored task. If the task cannot be read, the cells stay as they are.
void TTaskManager::ShowPriorityCells(int row, std::int32_t task) {
  TTaskData r;
  if (!List() || !List()->ReadTaskData(task, r.Value, r.DeadlineFunction, r.HalfTime, r.Deadline, r.Time)) return;
  const long double p = TaskPriority(r.Value, r.Time, r.DeadlineFunction, r.HalfTime, r.Deadline);
  const bool edit = FullAccess();
  SetCell(row, "Priority", IsMaxPriority(p) ? "max" : FormatFloat("0.##", double(p)), edit);
  // A value of 0.001 or less is shown as "N/A"; 0.002 would still be treated as a number.
  SetCell(row, "Value", r.Value <= 0.001 ? "N/A" : FormatFloat("0.##", r.Value), edit);
  SetCell(row, "Time", FormatFloat("0.##", r.Time), edit);
  SetCell(row, "Deadline", DeadlineText(r), false);
}

// Needs a current list, so Refresh calls it only after finding tasks in one. Rows count from 0 and
// the rank shown from 1.
void TTaskManager::FillRow(int row, std::int32_t task) {
  SetCell(row, "No", std::to_string(row + 1), false);
  // The rank column is the grid's fixed column: drawn as a header and never selected.
  QTableWidgetItem* rank = StringGrid1->item(row, ColumnOf("No"));
  rank->setData(kTaskRole, task);
  rank->setFlags(Qt::ItemIsEnabled);
  rank->setBackground(StringGrid1->palette().color(QPalette::Button));
  ShowPriorityCells(row, task);
  SetCell(row, "Description", List()->ReadDescription(task), FullAccess());
}

// Rebuilds the grid and selects the given task, or the first row if it is not there. Without
// forced it returns at once when the list of that name is already shown, so a caller that changed
// tasks within the same list has to force it.
void TTaskManager::Refresh(std::int32_t task, bool forced, bool takeFocus) {
  TTasklist* list = List();
  const std::string name = list ? list->Name() : std::string();
  if (!forced && ShownList == name && !name.empty()) return;
  // While this is set, cellChanged does not store the new cells as edits, and the selection made
  // at the end does not enter the history.
  filling_ = true;
  try {
    const std::int32_t count = list ? list->PriorityQueue().Count() : 0;
    StringGrid1->clearContents();
    // An empty or absent list gets one blank row that cannot be edited. empty_ makes TaskOfRow
    // answer 0 for it and stops commands that would otherwise count it as a task.
    if (count == 0) {
      empty_ = true;
      StringGrid1->setRowCount(1);
      StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
      StringGrid1->setStyleSheet("QTableWidget { background-color: palette(button); }");
      for (int c = 0; c < StringGrid1->columnCount(); ++c) {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(0, c, item);
      }
    } else {
      empty_ = false;
      StringGrid1->setStyleSheet(QString());
      StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
      // Both files stay open over the whole fill, and each flag goes back to the close call that
      // belongs to its open call.
      bool opened = false, registryOpened = false;
      list->OpenFile(opened);
      if (db_.TextRegistry) db_.TextRegistry->OpenFiles(registryOpened);
      // Sorting has to precede the reading, because row r simply takes position r + 1 of the
      // queue, which counts from 1.
      list->Sort();
      StringGrid1->setRowCount(count);
      for (int r = 0; r < count; ++r) FillRow(r, list->PriorityQueue().Get(r + 1));
      if (db_.TextRegistry) db_.TextRegistry->CloseFiles(registryOpened);
      list->CloseFile(opened);
      // Comes after the rows are filled, since RowOfTask searches the numbers stored in them.
      // Column 2 is Value.
      SelectRow(RowOfTask(task), 2);
    }
    ShownList = name;
    if (list)
      setWindowTitle(Q("Tasklist: " + name + " (" + std::to_string(count) + " tasks) [" + list->BasePath() + "]"));
    TaskCombo->lineEdit()->deselect();
    FitDescriptionColumn();
    if (takeFocus) StringGrid1->setFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying tasklist", &e);
  }
  // Reached after an error too. Left true, it would keep later edits from being stored.
  filling_ = false;
}

// A row outside the grid is ignored, so callers need not check a computed one.
void TTaskManager::SelectRow(int row, int column) {
  if (row < 0 || row >= StringGrid1->rowCount()) return;
  StringGrid1->setCurrentCell(row, column);
  StringGrid1->scrollToItem(StringGrid1->item(row, column));
}

// Qt also reports a move along the same row, so one element can be handed to the history several
// times running.
void TTaskManager::CurrentCellChanged(int row) {
  if (filling_) return;
  const std::int32_t element = ElementOfRow(row);
  if (element > 0) TaskManagerNeighbours().AddToHistory(element);
}

void TTaskManager::CellChanged(int row, int column) {
  if (filling_) return;
  CommitCell(row, column);
}

// Stores one typed cell; the header's text decides which part of the task it goes to. Returns
// false when there is no task or list, when the text was not changed, or when the list did not
// take it.
bool TTaskManager::CommitCell(int row, int column) {
  QTableWidgetItem* item = StringGrid1->item(row, column);
  const std::int32_t k = TaskOfRow(row);
  if (!item || k == 0 || !List()) return false;
  const std::string text = item->text().toStdString();
  // A cell opened and left as it was stores nothing (the shown priority is rounded).
  if (item->data(kShownRole).toString() == item->text()) return false;
  const std::string header = StringGrid1->horizontalHeaderItem(column)->text().toStdString();
  bool changed = false;
  // The cells are rewritten below, and their cellChanged signals would otherwise lead back into
  // this method.
  filling_ = true;
  try {
    if (!FullAccess()) {
      changed = false;
    } else if (header == "Priority") {
      changed = List()->SetPriorityText(k, text);
    } else if (header == "Value") {
      changed = List()->SetValueText(k, text);
    } else if (header == "Time") {
      changed = List()->SetTimeText(k, text);
    } else if (header == "Description") {
      std::string description = text;
      TrimCharSet(description, MakeCharSet(" \r\n"), true, true);
      List()->WriteDescription(k, description);
      // Read back from the list, so the cell shows the stored description and not the typed one,
      // which may have had blanks around it.
      SetCell(row, "Description", List()->ReadDescription(k), FullAccess());
      changed = true;
    }
    // Recomputed from the stored task; text that was no number shows the stored figures again.
    ShowPriorityCells(row, k);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error storing the task's cell", &e);
  }
  filling_ = false;
  return changed;
}

bool TTaskManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // In an open editor Delete belongs to the text, and with a modifier it is not this command.
    // Otherwise the key is used up here even when deleting is disabled.
    if (key->key() == Qt::Key_Delete && !StringGrid1->Editing() &&
        key->modifiers() == Qt::NoModifier) {
      if (DeleteAction->isEnabled()) DeleteClick();
      return true;
    }
  }
  if (watched == StringGrid1 && event->type() == QEvent::ContextMenu) {
    PopupMenu1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == TaskCombo && event->type() == QEvent::FocusOut) TaskComboExit();
  return QDialog::eventFilter(watched, event);
}

// ShownList names the list the grid was last built for. A different name means the rows belong to
// another list than the current one and have to be read again.
void TTaskManager::TaskComboExit() {
  if (List() && ShownList != List()->Name()) Refresh(0, false);
}

// ---- commands ----

void TTaskManager::ViewClick() {
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  if (element > 0) TaskManagerNeighbours().GoToElement(element);
}

// Does what View does and then closes the window, which leaves the user at the element.
void TTaskManager::GoToClick() {
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  if (element <= 0) return;
  TaskManagerNeighbours().GoToElement(element);
  accept();
}

void TTaskManager::AddTaskClick() {
  if (!FullAccess() || !TaskManagerNeighbours().CanAddTask()) return;
  // Noted before anything is added, so the selection can return to it when no task results.
  const std::int32_t previous = SelectedTask();
  std::int32_t element = 0, task = 0;
  bool abandoned = false;
  TaskManagerNeighbours().AddElementWithParameters(element, task, abandoned);
  // The task may already exist when the user gives up; it is then removed again and the earlier
  // selection is restored.
  if (abandoned && task > 0 && List()) {
    List()->DeleteTask(task);
    task = previous;
  }
  Refresh(task > 0 ? task : previous, true);
}

void TTaskManager::DeleteClick() {
  if (!FullAccess() || empty_ || !List()) return;
  const std::int32_t k = SelectedTask();
  if (k == 0) return;
  // Read while the task still exists, since the text is needed both for the question and for a
  // message after the deletion.
  const std::string description = List()->ReadDescription(k);
  if (AskYesNoCancel("Delete task?\r\nTask: \"" + description + "\"") != mrYes) return;
  const std::int32_t next = NextTask();
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  // Deleting works through the element. A task without an element, or with one already deleted,
  // skips this and is dealt with below.
  if (element > 0 && !db_.IsDeleted(element)) TaskManagerNeighbours().DeleteElement(element);
  // An element with children stays as their empty topic and gives up its task; one whose deletion
  // failed (already reported) keeps its task, and the task must not lose its element.
  const bool gone = element <= 0 || db_.IsDeleted(element);
  if (gone && List() && List()->PriorityQueue().Contains(k)) {
    ShowError("Deleted task is absent from the current tasklist: " + description);
    List()->DeleteTask(k);
  }
  Refresh(next, true);
}

void TTaskManager::DismissClick() {
  if (!MayLearn() || !TaskManagerNeighbours().CanDismissTask()) return;
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  if (element <= 0) return;
  const std::int32_t next = NextTask();
  // The successor was chosen before the dismissal. If the task is not dismissed, the grid stays
  // untouched.
  if (TaskManagerNeighbours().DismissTask(element)) Refresh(next, true);
}

void TTaskManager::MemorizeClick() {
  if (!MayLearn()) return;
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  if (element <= 0) return;
  const std::int32_t k = SelectedTask(), next = NextTask();
  TaskManagerNeighbours().GoToElement(element);
  if (db_.IsMemorized(element)) {
    ShowInformation("This element is already memorized");
    return;
  }
  TaskManagerNeighbours().MemorizeElement(element);
  // The grid is rebuilt only if memorizing took the task out of the queue; otherwise the row and
  // the selection stay.
  if (List() && !List()->PriorityQueue().Contains(k)) Refresh(next, true);
}

// Also serves the double-click, Ctrl+E and TransferTaskClick when no direct transfer takes place.
void TTaskManager::EditParametersClick() {
  if (!MayLearn()) return;
  // Text still in an open cell editor is stored first, because the Refresh at the end rebuilds the
  // cells.
  StringGrid1->CommitEditing();
  const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
  if (element <= 0) return;
  const std::int32_t k = SelectedTask();
  TaskManagerNeighbours().GoToElement(element);
  TaskManagerNeighbours().EditElementParameters(element);
  Refresh(k, true);
}

// The sorting itself happens inside Refresh. An open cell is committed before it, so a priority
// just typed counts in the new order.
void TTaskManager::SortClick() {
  if (!FullAccess() || empty_ || StringGrid1->rowCount() < 2) return;
  StringGrid1->CommitEditing();
  Refresh(SelectedTask(), true);
}

// Keeps the current column but uses at least 1, because column 0 is the rank and Qt reports -1
// when no cell is current.
void TTaskManager::MostImportantClick() {
  if (!empty_) SelectRow(0, std::max(StringGrid1->currentColumn(), 1));
}

void TTaskManager::LeastImportantClick() {
  if (!empty_) SelectRow(StringGrid1->rowCount() - 1, std::max(StringGrid1->currentColumn(), 1));
}

// Created on first use, with this window as its parent. Until then FindTask takes the case and
// whole-word choices from Search.
TTextSearchDlg& TTaskManager::FindDialog() {
  if (!FindDlg) {
    FindDlg = new TTextSearchDlg(this);
    FindDlg->OnFind = [this] { FindDialogFind(); };
  }
  return *FindDlg;
}

void TTaskManager::FindClick() {
  // The dialog opens on the last search's text and options.
  ShowSearchDialog(FindDialog(), kTaskSearchKind);
}

void TTaskManager::FindDialogFind() {
  TTextSearchDlg& dialog = FindDialog();
  const std::string text = dialog.FindText().toStdString();
  // Puts the text and options into the shared search state, while LastFindText serves this
  // window's Find next.
  TakeSearchSettings(text, dialog.MatchCase(), dialog.WholeWord(), false);
  LastFindText = text;
  FindTask(text);
}

void TTaskManager::FindNextClick() {
  if (LastFindText.empty())
    FindClick();
  else
    FindTask(LastFindText);
}

// Looks through the descriptions from the row below the current one to the end, without starting
// over at the top. Each hit becomes the current row, so a repeated call moves on: with hits in
// rows 2 and 5 and row 2 current it selects 5, and the next call reports that nothing was found.
bool TTaskManager::FindTask(const std::string& text) {
  if (!empty_ && !text.empty()) {
    const bool matchCase = FindDlg ? FindDlg->MatchCase() : Search.CaseSensitive;
    const bool wholeWord = FindDlg ? FindDlg->WholeWord() : Search.MatchWords;
    const std::uint32_t options = frDown | (matchCase ? frMatchCase : 0) | (wholeWord ? frWholeWord : 0);
    const int column = ColumnOf("Description");
    for (int r = StringGrid1->currentRow() + 1; r < StringGrid1->rowCount(); ++r) {
      if (FindStringInText(text, CellText(r, "Description"), options) != 0) {
        SelectRow(r, column);
        return true;
      }
    }
  }
  ShowInformation("Text not found: " + text);
  return false;
}

void TTaskManager::RandomClick() {
  // At least three rows of the grid with its header: two tasks, so that another row exists.
  const int rows = StringGrid1->rowCount();
  if (empty_ || rows < 2) return;
  const int current = StringGrid1->currentRow();
  // Draws among the other rows only and steps over the current one. With 5 rows and row 2 current,
  // 0 and 1 stay as drawn, while 2 and 3 become 3 and 4.
  int row = Random(rows - 1);
  if (row >= current) ++row;
  StringGrid1->scrollToItem(StringGrid1->item(row, 0), QAbstractItemView::PositionAtTop);
  SelectRow(row, std::max(StringGrid1->currentColumn(), 1));
}

void TTaskManager::GoToRowClick() {
  if (empty_) return;
  // The user counts rows from 1 and the grid from 0: with index 6 current the prompt offers 7, and
  // entering 7 leads back to index 6.
  double row = StringGrid1->currentRow() + 1;
  if (!GetValue("Input the row", row, 0, 1, StringGrid1->rowCount())) return;
  SelectRow(int(row) - 1, std::max(StringGrid1->currentColumn(), 1));
}

void TTaskManager::BrowseClick() {
  if (!TaskManagerNeighbours().CanBrowse() || !List()) return;
  try {
    const std::string folder = db_.SubsetsFolder();
    // A false result alone is no failure, as the folder may simply exist already; only a set error
    // code stops the command.
    if (std::error_code ec; !CreateDirectories(folder, ec) && ec)
      throw std::filesystem::filesystem_error("Cannot create the folder", folder, ec);
    const std::string file = JoinPath(folder, "\\tasklist.sub");
    TQueue elements;
    TProgressBox box;
    const std::int32_t count = List()->PriorityQueue().Count();
    box.Start("Generating tasklist browser", count);
    for (std::int32_t i = 1; i <= count; ++i) {
      TTaskData r;
      // The file takes elements, not tasks, in the order of the queue. A task that cannot be read
      // or has no element is left out.
      if (List()->ReadTask(List()->PriorityQueue().Get(i), r) && r.TaskElement > 0) elements.Add(r.TaskElement, false);
      // Progress and the user's break are looked at every 200 tasks, so with 450 tasks at 200 and
      // 400. A break ends only the gathering; the elements found so far are still saved and
      // opened.
      if (i % 200 == 0) {
        box.ShowDone(i);
        if (box.Break()) break;
      }
    }
    box.Finish();
    elements.SaveToFile(file);
    TaskManagerNeighbours().BrowseSubsetFile(file);
    accept();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating tasklist browser", &e);
  }
}

void TTaskManager::ExportClick(bool html) {
  if (!List()) return;
  std::string path;
  if (!ChooseSaveFile(db_.ReportsFolder(), List()->Name() + (html ? ".htm" : ".txt"), path) || path.empty()) return;
  std::error_code ec;
  // An existing file is first copied under the same name with the ending .bak, so Tasks.htm goes
  // to Tasks.bak. An export to Tasks.txt uses that same backup name.
  if (std::filesystem::exists(path, ec)) {
    std::filesystem::path backup(path);
    backup.replace_extension(".bak");
    CopyFileTo(path, backup.string());
  }
  List()->Export(path, html);
}

void TTaskManager::ImportTextClick() {
  if (!FullAccess() || !TasklistNeighbours().CanAddTaskElements() || !List()) return;
  const std::string file = BrowseForFile(List()->BasePath() + ".txt");
  if (file.empty()) return;
  std::int32_t lines = 0, added = 0;
  List()->ImportText(file, lines, added);
  // Done before the message, so the imported tasks can already be seen behind it.
  Refresh(SelectedTask(), true);
  ShowInformation("Tasks processed: " + std::to_string(lines) + "\r\nNew tasks: " + std::to_string(added));
}

// Offers to move the task to the list stored as the transfer target for the current one. Yes moves
// it and Cancel does nothing, while No or an unusable target leads to the parameters dialog.
void TTaskManager::TransferTaskClick() {
  if (!FullAccess() || empty_ || !List()) return;
  try {
    const std::int32_t k = SelectedTask();
    const std::int32_t element = ElementOfRow(StringGrid1->currentRow());
    if (k == 0 || element <= 0) return;
    const std::string target = db_.Settings ? db_.Settings->ReadString("Tasklist Transfers", List()->Name(), "") : "";
    std::int32_t member = 0;
    const std::int32_t current = CollectionSettings.CurrentTasklist;
    // The stored name must still be found in the registry and must not be the current list itself.
    if (!target.empty() && db_.TasklistRegistry && db_.TasklistRegistry->FindMemberPosition(target, member) &&
        member > 0 && member != current) {
      const std::string description = List()->ReadDescription(k);
      const int answer = AskYesNoCancel("Transfer task?\r\n\r\nTask: \"" + description + "\"\r\nTarget tasklist: \"" +
                                        target + "\"");
      if (answer == mrCancel) return;
      if (answer == mrYes) {
        const std::int32_t next = NextTask();
        std::int32_t task = k;
        db_.MoveTask(element, current, task, member);
        Refresh(next, true);
        return;
      }
    }
    EditParametersClick();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error transferring task", &e);
  }
}

// Only opens the chooser; the transfer is started by RegistryMemberChosen.
void TTaskManager::TransferTasklistClick() {
  if (!FullAccess()) return;
  if (!TaskManagerNeighbours().OpenTasklistChooser(this, CollectionSettings.CurrentTasklist))
    ShowError("The tasklist registry cannot be opened");
}

// Acts on the tasklist transfer link alone; a choice made for another link type has no effect
// here.
void TTaskManager::RegistryMemberChosen(std::int32_t member, std::uint8_t linkType) {
  if (linkType == ltTransferTasklist) TransferTasklist(member);
}

void TTaskManager::VerifyClick() {
  if (!FullAccess() || !List()) return;
  List()->Verify();
  // Forced, because the list's name has not changed and an unforced call would return at once.
  Refresh(SelectedTask(), true);
}

// Moves the current list's tasks to the target, makes the target current and only then looks at
// the source again. The source leaves the registry only if its queue came out empty, so after a
// merge that stopped early it stays with the remaining tasks.
void TTaskManager::TransferTasklist(std::int32_t target) {
  if (!FullAccess()) return;
  const std::int32_t source = CollectionSettings.CurrentTasklist;
  std::string from, to;
  db_.GetTasklistName(source, from);
  db_.GetTasklistName(target, to);
  if (target == source) {
    ShowInformation("Cannot transfer tasklist onto itself\r\nTasklist: " + from);
    return;
  }
  if (AskYesNo("Transfer tasklist?\r\nFrom: " + from + "\r\nTo: " + to) != mrYes) return;
  MergeTasklists(source, target);
  std::int32_t t = target;
  db_.SetCurrentTasklist(t, false);
  // The target becomes the current list; the element window stays where the user is.
  TaskManagerNeighbours().SelectTasklist(t, false);
  FillTaskCombo();
  Refresh(0, true);
  // The emptied list goes from the registry.
  std::shared_ptr<TTasklist> old = db_.OpenTasklist(source);
  // Counted while the list is still held; the release comes next.
  const bool emptied = old && old->PriorityQueue().Count() == 0;
  db_.ReleaseTasklist(source, old);
  if (emptied && db_.TasklistRegistry) {
    db_.TasklistRegistry->RemoveMember(source, false);
    // The combo was filled while the source was still registered, so it is filled again to drop
    // that name.
    FillTaskCombo();
  }
}

// Works from the front of the source's queue: each pass takes position 1 and either moves that
// task or removes it. The loop ends when the queue is empty, a move fails or the user breaks off.
void TTaskManager::MergeTasklists(std::int32_t source, std::int32_t target) {
  TProgressBox box;
  try {
    std::shared_ptr<TTasklist> list = db_.OpenTasklist(source);
    if (!list) return;
    box.StartWithReport("Transfering tasklist", "Tasklist transfer", true, false, list->TaskCount());
    std::int64_t done = 0;
    while (list && list->PriorityQueue().Count() > 0 && !box.Break()) {
      const std::int32_t k = list->PriorityQueue().Get(1);
      TTaskData r;
      list->ReadTask(k, r);
      const std::int32_t element = r.TaskElement;
      if (element <= 0 || db_.IsDeleted(element)) {
        box.LogMessage("Warning! Skipping deleted element #" + std::to_string(element), false);
        // Without the removal the same task would stand at position 1 again and the loop would not
        // get past it.
        list->PriorityQueue().Remove(k);
      } else {
        std::int32_t task = 0, tasklist = 0;
        db_.GetTaskData(element, task, tasklist);
        // The element must name this very task in this very list before it is moved. Otherwise the
        // mismatch is logged and the task only leaves the source's queue.
        if (task == k && tasklist == source) {
          std::int32_t moved = k;
          // The list is let go before MoveTask works on it and opened again for the next pass, so
          // the loop goes on with its state after the move.
          db_.ReleaseTasklist(source, list);
          // A task that cannot be moved stops the merge: the rest stays where it is.
          if (!db_.MoveTask(element, source, moved, target)) break;
          list = db_.OpenTasklist(source);
        } else {
          box.LogMessage("Error! Wrong element associated with the task!\r\nTask=#" + std::to_string(k) +
                             "\r\nDescription=" + list->ReadDescription(k) +
                             "\r\nElement=" + CollectionNeighbours().ElementCaption(element),
                         true);
          list->PriorityQueue().Remove(k);
        }
      }
      // Skipped tasks count as well, as the total given at the start is the list's whole task
      // count.
      box.ShowDone(++done);
    }
    if (list) db_.ReleaseTasklist(source, list);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging tasklists", &e);
  }
  // Stands outside the try, so the progress box is finished after an error too.
  box.Finish();
}

void OpenTaskManager(TDatabase& db, std::int32_t tasklist, std::int32_t task, QWidget* parent) {
  if (!db.IsOpen || openManager) return;
  const std::int32_t previous = CollectionSettings.CurrentTasklist;
  // A tasklist of 0 or less means the current one, so there is nothing to switch or to restore.
  const bool changed = tasklist > 0 && tasklist != previous;
  if (changed) {
    std::int32_t t = tasklist;
    db.SetCurrentTasklist(t, false);
  }
  {
    // The inner block destroys the window, and so clears openManager, before the previous list is
    // restored.
    TTaskManager manager(db, parent);
    // Must be set before exec, which shows the window and so triggers the first fill.
    manager.SelectOnShow = task;
    manager.exec();
  }
  // The earlier list returns only if the current one was not changed meanwhile: opened on list 5
  // from list 3 it goes back to 3, but if the user switched to 8 in the window, 8 stays.
  if (changed && CollectionSettings.CurrentTasklist == tasklist) {
    std::int32_t t = previous;
    db.SetCurrentTasklist(t, false);
  }
}
