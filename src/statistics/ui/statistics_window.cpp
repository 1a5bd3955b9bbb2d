// The statistics window: a two-column grid of the open collection's figures under a small toolbar.
#include "statistics/ui/statistics_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/ui/cell_editing.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/clock.h"
#include "foundation/ui/value_grid.h"
#include "statistics/statistics_rows.h"
#include "statistics/ui/analysis_window.h"

namespace {

// The single window, set by EnsureStatisticsWindow and cleared by the destructor; null until the
// first request.
TStatisticsWindow* theWindow = nullptr;

constexpr int kDefaultRowHeight = 17;


}  // namespace

// Builds the toolbar, the menu and the grid, and creates both items of each row once. The other
// methods only change those items, so they rely on every row having them. The database is held by
// reference and must outlive the window.
TStatisticsWindow::TStatisticsWindow(TDatabase& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
  setObjectName("TStats");
  setWindowTitle("Statistics");

  ToolBar1 = new QToolBar(this);
  PopupMenu1 = new QMenu(this);
  MICalendar = PopupMenu1->addAction("Calendar");
  MICalendar->setToolTip("Inspect the calendar of repetitions");
  MICalendar->setStatusTip("Inspect the calendar of repetitions");
  MICalendar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  MICalendar->setShortcutContext(Qt::WindowShortcut);
  // Adding the action to the window as well lets its shortcut work while the menu is closed.
  addAction(MICalendar);
  MIReport = PopupMenu1->addAction("Report");
  CloseOnEscape(this);
  ToolButton4 = new QToolButton(ToolBar1);
  ToolButton4->setText("Menu");
  ToolButton4->setMenu(PopupMenu1);
  ToolButton4->setPopupMode(QToolButton::InstantPopup);
  ToolBar1->addWidget(ToolButton4);
  ToolButton1 = ToolBar1->addAction("Workload");
  ToolButton1->setToolTip("Inspect the workload");
  Analysis = ToolBar1->addAction("Analysis");
  WarriorLayoutBtn = ToolBar1->addAction("Reading layout");
  ToolButton5 = ToolBar1->addAction("Help");

  connect(ToolButton1, &QAction::triggered, this, [] { StatsWindowNeighbours().OpenWorkload(); });
  connect(MICalendar, &QAction::triggered, this, [] { StatsWindowNeighbours().OpenWorkload(); });
  connect(Analysis, &QAction::triggered, this, [this] { OpenAnalysisWindow(db_); });
  connect(WarriorLayoutBtn, &QAction::triggered, this, [] { StatsWindowNeighbours().ApplyReadingLayout(); });
  connect(ToolButton5, &QAction::triggered, this, [] { StatsWindowNeighbours().ShowHelpTopic("statistics"); });
  connect(MIReport, &QAction::triggered, this, [] { StatsWindowNeighbours().GenerateStatisticsReport(); });

  StringGrid1 = new QTableWidget(kStatisticsRows, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->setSectionsMovable(true);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list gives the row order, and StringGrid1RowMoved writes dragged orders back into it, so a
  // window built later starts with the last arrangement.
  const auto& names = StatisticsRowNames();
  for (int r = 0; r < kStatisticsRows; ++r) {
    auto* name = new QTableWidgetItem(QString::fromStdString(names[std::size_t(r)]));
    // Without the editable flag the name cannot be changed; it must stay intact because the other
    // methods identify a row by this text.
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StringGrid1->setItem(r, 0, name);
    StringGrid1->setItem(r, 1, new QTableWidgetItem());
    Decorate(r);
  }
  // Connected after the rows are filled, so only later moves rewrite the list of names.
  connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this, [this] { StringGrid1RowMoved(); });
  // Enter in a value cell's editor applies the row's edit, changed or not; a cell left otherwise keeps the
  // text typed until the next refresh replaces it.
  auto* delegate = new TEnterCommitDelegate(StringGrid1);
  delegate->OnEnter = [this](const QModelIndex&) { ApplyRowEdit(StringGrid1->currentRow()); };
  StringGrid1->setItemDelegate(delegate);
  connect(StringGrid1, &QTableWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  // Lets eventFilter see key presses before the grid handles them.
  StringGrid1->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(StringGrid1, 1);

  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  SetDefaultBounds(2 * caption, 2 * caption);
  setWindowState(Qt::WindowMinimized);
}

TStatisticsWindow::~TStatisticsWindow() {
  // The test keeps the destruction of some other instance from clearing the pointer to the shared
  // one.
  if (theWindow == this) theWindow = nullptr;
}

// The width follows the screen's height, not its width: a height of 1080 gives 832. With no
// screen, 768 is assumed, which gives 591.
void TStatisticsWindow::SetDefaultBounds(int left, int top) {
  const QScreen* screen = QApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : 768;
  setGeometry(left, top, int(std::nearbyint(screenHeight * 0.77)), 250);
}

// Returns the logical row, which dragging does not change, or -1 if no row has the name.
int TStatisticsWindow::RowOfName(const std::string& name) const {
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    if (GridText(StringGrid1, r, 0) == name) return r;
  return -1;
}

// An unknown name and an empty value both give an empty string.
std::string TStatisticsWindow::CellText(const std::string& name) const {
  const int row = RowOfName(name);
  return row < 0 ? std::string() : GridText(StringGrid1, row, 1);
}

// Changes the text and then redoes the colours and the hint, as both depend on the value.
void TStatisticsWindow::SetValue(int row, const std::string& value) {
  // Silences the grid's own signals, such as itemChanged, while the program writes. The view still
  // repaints, because the model's signals are not blocked.
  const QSignalBlocker block(StringGrid1);
  StringGrid1->item(row, 1)->setText(QString::fromStdString(value));
  Decorate(row);
}

void TStatisticsWindow::Decorate(int row) {
  // Blockers nest: when this one ends, the grid goes back to the state it had before, so signals
  // stay blocked inside SetValue.
  const QSignalBlocker block(StringGrid1);
  const std::string name = GridText(StringGrid1, row, 0);
  const std::string value = GridText(StringGrid1, row, 1);
  const QString hint = QString::fromStdString(StatisticsRowHint(name, value));
  StringGrid1->item(row, 0)->setToolTip(hint);
  QTableWidgetItem* cell = StringGrid1->item(row, 1);
  cell->setToolTip(hint);
  const auto style = StatisticsCellStyle(name, value);
  if (style) {
    cell->setBackground(ToQColor(style->Background, palette()));
    cell->setForeground(ToQColor(style->Text, palette()));
    // The bold setting goes on a copy of the grid's font, so the cell does not follow later font
    // changes; FitGrid decorates the rows again for that reason.
    QFont font = StringGrid1->font();
    font.setBold(style->Bold);
    cell->setFont(font);
    // The coloured cell is filled whole and its value stands at the top-left corner.
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else {
    // Empty values remove the cell's own settings, so a value that no longer calls for a style
    // returns to the grid's defaults.
    cell->setData(Qt::BackgroundRole, QVariant());
    cell->setData(Qt::ForegroundRole, QVariant());
    cell->setData(Qt::FontRole, QVariant());
    cell->setData(Qt::TextAlignmentRole, QVariant());
  }
}

// Updates the status bar, then the time rows, then the others. With no collection open it returns
// at once and the grid keeps its texts.
void TStatisticsWindow::RefreshStatistics() {
  if (!db_.IsOpen) return;
  UpdateStatusBar();
  UpdateTimeRows(true);
  filling_ = true;
  try {
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
      const std::string name = GridText(StringGrid1, r, 0);
      // These rows were already filled by UpdateTimeRows above.
      if (IsTimeRow(name)) continue;
      const auto value = StatisticsRowValue(db_, name);
      // A row without a value keeps its present text. If a row throws, the rows after it are not
      // updated in this pass.
      if (value) SetValue(r, *value);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying process statistics", &e);
  }
  filling_ = false;
}

// Without force a hidden window is skipped; RefreshStatistics forces the update so the rows are
// current when the window appears. The alarm does not need an open collection, unlike the date and
// the time.
void TStatisticsWindow::UpdateTimeRows(bool force) {
  if (!force && !isVisible()) return;
  filling_ = true;
  try {
    IStatsWindowNeighbours& n = StatsWindowNeighbours();
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
      const std::string name = GridText(StringGrid1, r, 0);
      if (name == "Date") {
        // Dates and the session belong to an open collection.
        if (db_.IsOpen) SetValue(r, db_.TodayText());
      } else if (name == "Alarm") {
        // Left alone while the user works in that cell.
        const bool working = (StringGrid1->hasFocus() || StringGrid1->currentRow() == r) &&
                             QApplication::activeWindow() == this;
        // The text is worked out from the current moment, so it has to be renewed even when the
        // alarm itself is unchanged.
        if (!working) SetValue(r, AlarmRowText(n.AlarmTime(), Now()));
      } else if (name == "Time") {
        if (db_.IsOpen) SetValue(r, TimeRowText(db_, Now()));
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating time statistics", &e);
  }
  filling_ = false;
}

void TStatisticsWindow::UpdateStatusBar() {
  try {
    if (!db_.IsOpen) return;
    const TStatusBarTexts texts = StatusBarTexts(db_);
    StatsWindowNeighbours().SetStatusCounters(texts.Memorized, texts.Outstanding);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating status bar", &e);
  }
}

void TStatisticsWindow::ApplyRowEdit(int row) {
  // currentRow() is -1 when the grid has no current cell.
  if (row < 0 || row >= StringGrid1->rowCount()) return;
  const std::string name = GridText(StringGrid1, row, 0);
  std::string cell = GridText(StringGrid1, row, 1);
  const TStatisticsEditResult result = ApplyStatisticsEdit(db_, name, cell);
  // Only these two results write the cell back here. After any other, RefreshStatistics replaces
  // the typed text with the computed value, if the row has one.
  if (result == TStatisticsEditResult::Stored || result == TStatisticsEditResult::AlarmChanged) SetValue(row, cell);
  if (result == TStatisticsEditResult::AlarmChanged) {
    // RefreshStatistics does this too, but only while a collection is open, and an alarm can
    // change without one.
    UpdateTimeRows(true);
    // The second row as the user sees it, wherever rows were dragged.
    StringGrid1->setCurrentCell(StringGrid1->verticalHeader()->logicalIndex(1), 1);
  }
  // An edit can affect other rows, so all of them are filled again before the focus moves on.
  RefreshStatistics();
  StatsWindowNeighbours().ActivateElementWindow();
}

// Rebuilds the whole list in visual order. If logical row 4 is dragged to the top, logicalIndex(0)
// becomes 4 and its name goes to position 0.
void TStatisticsWindow::StringGrid1RowMoved() {
  auto& names = StatisticsRowNames();
  const QHeaderView* header = StringGrid1->verticalHeader();
  for (int visual = 0; visual < kStatisticsRows; ++visual)
    names[std::size_t(visual)] = GridText(StringGrid1, header->logicalIndex(visual), 0);
}

// Returning true consumes the key, so the grid never sees it; other events take the normal path.
bool TStatisticsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & Qt::AltModifier) {
      // With Alt held a key only brings the element window to the front.
      StatsWindowNeighbours().ActivateElementWindow();
      return true;
    }
    // While a cell editor is open, Enter belongs to the delegate, which applies the edit through
    // OnEnter. Here it applies the current row without opening an editor.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !GridEditorOpen(StringGrid1)) {
      ApplyRowEdit(StringGrid1->currentRow());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TStatisticsWindow::closeEvent(QCloseEvent* event) {
  // The window lives for the run: closing only hides it.
  event->ignore();
  hide();
}

void TStatisticsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The fourth row as the user sees it, wherever rows were dragged.
  StringGrid1->setCurrentCell(StringGrid1->verticalHeader()->logicalIndex(3), 1);
  FitGrid();
}

void TStatisticsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The row and column sizes depend on the window's size, so they are worked out again.
  FitGrid();
}

void TStatisticsWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new interface font reaches the grid at once, not only at the next resize.
  if (event->type() == QEvent::FontChange) FitGrid();
}

void TStatisticsWindow::FitGrid() {
  // The grid speaks in the main window's font; the coloured values carry a font of their own.
  const QFont before = StringGrid1->font();
  // This changes the font of the grid and not of the window, so it does not lead back here through
  // changeEvent.
  TakeMainWindowFont(StringGrid1);
  // Decorating every row is needed only when the font differs, because styled cells hold a copy of
  // the old one.
  if (StringGrid1->font() != before)
    for (int r = 0; r < StringGrid1->rowCount(); ++r) Decorate(r);
  FitNowAndLater(this, [this] { FitValueGrid(StringGrid1, kStatisticsRows, 1); });
}

// Null until EnsureStatisticsWindow has created the window, so callers must check.
TStatisticsWindow* StatisticsWindow() { return theWindow; }

// Both arguments count only on the call that creates the window; later calls return the existing
// one, still bound to its first database and parent.
TStatisticsWindow& EnsureStatisticsWindow(TDatabase& db, QWidget* parent) {
  if (!theWindow) theWindow = new TStatisticsWindow(db, parent);
  return *theWindow;
}
