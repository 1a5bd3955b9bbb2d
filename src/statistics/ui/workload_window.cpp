/*
 * Shows an open collection's repetitions per day, per month and as a graph, in one window with
 * three pages. Both calendars lay time out in groups of four columns (number, date, value, thin
 * bar); each day or month cell carries its number in kDayRole, which the cursor, browsing and page
 * switches read back. DailyKey and MonthlyKey remember what a grid holds and a fill returns at
 * once while its key matches, so code that changes the view type, date format or number of groups
 * zeroes the key first. RecomputeLayout must settle how many groups fit before a fill, and a fill
 * must precede placing the cursor. The graph page is a separate widget, created on the first
 * visit, that reads day counts into a cache and is moved by its scroll bar.
 */
#include "statistics/ui/workload_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "collection/database.h"
#include "collection/day_subsets.h"
#include "collection/settings.h"
#include "collection/workload.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/shell_services.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/posted_messages.h"
#include "statistics/ui/graph_painter.h"
#include "statistics/workload_calendar.h"

namespace {

// The one open window, or null. The constructor sets it and the destructor clears it; since
// closing deletes the window, a pointer left behind would dangle in OpenWorkloadWindow and
// RefreshWorkloadWindow.
TWorkload* theWindow = nullptr;

constexpr int kRecomputeLayout = 4;  // WM_USER+4
// Row 0 is the header, rows 1 to 31 the days, 32 is blank, 33 holds the sum and 34 the average.
// MoveDailyCursor relies on this when it limits the cursor to kDailyRows - 4 = 31.
constexpr int kDailyRows = 35;
int Sum(const std::array<int, 3>& widths) { return widths[0] + widths[1] + widths[2]; }

// The widths of the first group of three columns that differ from the kept ones; the kept ones otherwise.
std::array<int, 3> ChangedWidths(const QTableWidget* grid, int groups, const std::array<int, 3>& kept) {
  // The bar, every fourth column, is skipped. A grid that was never filled has no such columns and
  // reports widths of 0; the test on the sum keeps those zeros from replacing the kept widths.
  for (int k = 0; k < groups; ++k) {
    std::array<int, 3> w{};
    for (int c = 0; c < 3; ++c) w[std::size_t(c)] = grid->columnWidth(k * 4 + c);
    if (w != kept && Sum(w) > 0) return w;
  }
  return kept;
}
// Holds the day number in the daily grid and the month number in the monthly one. A cell without
// it reads as 0, which stands for no day or month, so real numbers must start at 1.
constexpr int kDayRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Red is in the lowest byte: 0x0000FF gives pure red and 0xFF0000 pure blue, the reverse of the
// usual RRGGBB reading.
QColor Colour(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Both calendars' cells: the header row and the value columns are the grid's own; the bar between months
// takes the active-caption colour (the highlight here); a day or month number gets a button-shadow frame on
// its colour, the dates, the labels and empty numbers a button-face frame on the window colour; every text
// stands 2 pixels from the cell's left and top, and the current cell gets a focus rectangle.
class TCalendarCellDelegate : public QStyledItemDelegate {
 public:
  // fixedHeader: the header row is the grid's fixed row (the daily calendar's), drawn on the button face.
  TCalendarCellDelegate(QObject* parent, bool fixedHeader) : QStyledItemDelegate(parent), fixedHeader_(fixedHeader) {}

  // The column's remainder by 4 tells the cell's part: 0 is the number, 1 the date, 2 the value
  // and 3 the bar. This holds only while both fill methods keep four columns to a group.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = index.column() % 4;
    if (index.row() == 0 || column == 2) return PaintAsTheGrid(painter, option, index);
    const QPalette& palette = option.palette;
    const QRect cell = option.rect;
    if (column == 3) {
      painter->fillRect(cell, palette.color(QPalette::Highlight));
      return;
    }
    // Only a number cell with text uses the background stored on its item, with white when none
    // was stored. Dates and empty numbers fall back to the palette's base colour whatever their
    // item holds.
    const QString text = index.data().toString();
    const bool number = column == 0 && !text.isEmpty();
    const QVariant own = index.data(Qt::BackgroundRole);
    const QColor background =
        number && own.isValid() ? own.value<QBrush>().color() : number ? QColor(Qt::white) : palette.color(QPalette::Base);
    // The view paints its cells with the same painter, so the pen, font and clip set here must not
    // reach the next cell.
    painter->save();
    painter->fillRect(cell, background);
    painter->setPen(palette.color(number ? QPalette::Dark : QPalette::Button));
    // A one-pixel pen draws a rectangle's outline one pixel beyond its width and height, so the
    // frame is shrunk by one to stay inside the cell.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->setClipRect(cell);
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
    if (option.state & QStyle::State_HasFocus && option.widget) {
      QStyleOptionFocusRect focus;
      focus.initFrom(option.widget);
      focus.rect = cell;
      focus.backgroundColor = background;
      option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
  }

 private:
  // The grid's own cell (its background, selection and focus), with the text at the same 2 pixels from the
  // left and top as the framed cells beside it.
  void PaintAsTheGrid(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The text is taken out of the option before the style draws it: the style paints background,
    // selection and focus only, and the text follows by hand at the wanted offset. Leaving
    // HasDisplay set would let the style lay out text of its own.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    if (fixedHeader_ && index.row() == 0) opt.backgroundBrush = opt.palette.brush(QPalette::Button);
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
  }

  bool fixedHeader_ = false;
};

// Builds the part the two calendars share. The view does not own its delegate, so the delegate is
// made a child of the grid and goes with it.
QTableWidget* Grid(QWidget* parent, bool fixedHeader) {
  auto* g = new QTableWidget(parent);
  g->setItemDelegate(new TCalendarCellDelegate(g, fixedHeader));
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  // The thin bars between months keep their 4 pixels; the default minimum would push the last month out.
  g->horizontalHeader()->setMinimumSectionSize(1);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sideways movement goes by changing the first month or year shown, not by scrolling.
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return g;
}

// Puts a new item in the cell; the table deletes the one it replaces, so an old tag, font or
// background cannot linger. A tag of 0 is not stored and reads back as 0 all the same.
void SetCell(QTableWidget* g, int row, int column, const std::string& text, std::int32_t tag = 0,
             const QColor& background = QColor()) {
  auto* item = new QTableWidgetItem(Q(text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (tag != 0) item->setData(kDayRole, tag);
  if (background.isValid()) item->setBackground(background);
  g->setItem(row, column, item);
}

// A negative own colour means the cell has none and gives white in the two views that use it. The
// monthly grid passes -1 for this reason.
QColor NumberColour(int type, std::int32_t own) {
  switch (type) {
    case wvWorkload: return Qt::white;
    case wvTopicsOnly: return QColor(0, 255, 0);
    case wvRetention:
    case wvRepetitions: return own >= 0 ? Colour(own) : QColor(Qt::white);
    default: return QColor(0, 255, 255);
  }
}

}  // namespace

// ---- the graph page ----

TWorkloadForm::TWorkloadForm(TDatabase& db, QWidget* parent) : QWidget(parent), db_(db) {
  setObjectName("Workload");
  PaintBox1 = new TGraphBox(this);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setFocusPolicy(Qt::StrongFocus);
  ScrollBar1->installEventFilter(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(PaintBox1, 1);
  l->addWidget(ScrollBar1);
  PaintBox1->OnPaint = [this](QPainter& p) { DrawGraph(p, Graph, PaintBox1->size()); };
  // Dragging is possible only while the bar is enabled, that is, when there are more days than the
  // graph shows at once.
  PaintBox1->OnMouseDown = [this](QMouseEvent* e) {
    if (ScrollBar1->isEnabled() && e->button() == Qt::LeftButton) PaintBox1->BeginDrag(Graph, int(e->position().x()));
  };
  PaintBox1->OnMouseMove = [this](QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) PaintBox1->DragTo(Graph, int(e->position().x()));
  };
  // The drag's result goes through the scroll bar: its changed value recomputes the points and
  // repaints, so bar and graph cannot disagree.
  PaintBox1->OnMouseUp = [this](QMouseEvent* e) {
    int shift = 0;
    if (PaintBox1->EndDrag(Graph, int(e->position().x()), shift))
      ScrollBar1->setValue(std::clamp(ScrollBar1->value() + shift, ScrollBar1->minimum(), ScrollBar1->maximum()));
  };
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] {
    UpdateGraph();
    PaintBox1->update();
  });
  SetupGraph();
  // UpdateGraph returns at once while this flag is set, so it must be cleared before the first
  // reading of the points.
  creating_ = false;
  UpdateGraph();
}

// Sets the range of days, the number of points and the scroll bar's range, and empties the cache;
// UpdateGraph then fills in the points for the bar's position.
void TWorkloadForm::SetupGraph() {
  try {
    Graph.Clear();
    Graph.SetXTitle("Day");
    Graph.SetYTitle("Repetitions");
    Graph.DateAxis = 1;
    Graph.YMax = 1;
    // Days count from 1, and the cache keeps day d at index d - 1, so a start of 0 would index
    // before its beginning.
    FirstDay = std::max<std::int32_t>(1, db_.Header.LastDay);
    LastDay = LastWorkloadDay(db_);
    const int span = LastDay - FirstDay + 1;
    // Up to 182 days are shown, fewer for a shorter schedule but at least 10, and no more than the
    // graph can hold: a span of 60 days gives 60 points, one of 5 gives 10.
    Graph.PointCount = std::uint16_t(std::clamp(std::min(182, span), 10, TGraph::MaxPoints));
    // 0 stands for a day not read yet: an empty day is read again, so work scheduled on it later shows.
    cache_.assign(std::size_t(std::max(LastDay, FirstDay + Graph.PointCount)), 0);
    // Raising the minimum to 1 moves a bar standing at 0, which would emit valueChanged and start
    // reading points before the range is complete.
    const QSignalBlocker block(ScrollBar1);
    ScrollBar1->setMinimum(1);
    ScrollBar1->setPageStep(Graph.PointCount);
    // The last position shows the last day.
    ScrollBar1->setEnabled(span > Graph.PointCount);
    // With a span of 400 days and 182 points the maximum is 219. There the graph starts at
    // FirstDay + 218 and ends 181 days later, at FirstDay + 399, which is LastDay.
    ScrollBar1->setMaximum(std::max(1, span - Graph.PointCount + 1));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting up graphic workload", &e);
  }
}

void TWorkloadForm::UpdateGraph() {
  if (creating_) return;
  // A large workload file takes a moment to read.
  struct TWait {
    // Override cursors stack, so each one set needs its restore; the destructor gives it on every
    // way out, an exception included.
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
  } wait;
  try {
    // Position 1 of the bar is FirstDay itself.
    const std::int32_t s = FirstDay + ScrollBar1->value() - 1;
    bool opened = false;
    db_.OpenWorkloadFile(opened);
    // Starting from 1 keeps the vertical range from collapsing to nothing when all the days shown
    // are empty.
    double top = 1;
    for (int i = 1; i <= Graph.PointCount; ++i) {
      const std::int32_t d = s + i - 1;
      // A graph of at least 10 points may run past the days the cache was sized for, so it grows
      // as needed. The reference below is taken after the resize, which could move the storage.
      if (std::size_t(d) > cache_.size()) cache_.resize(std::size_t(d), 0);
      std::int32_t& v = cache_[std::size_t(d - 1)];
      if (v == 0) {
        std::int32_t items = 0, others = 0;
        // A negative count is stored as 0 and so is read again next time. A count above 0 stays in
        // the cache until SetupGraph empties it.
        v = std::max(0, GetDayWorkload(db_, d, items, others));
      }
      Graph.X[std::size_t(i)] = d;
      Graph.Y[std::size_t(i)] = v;
      Graph.Weight[std::size_t(i)] = v != 0 ? 2 : 1;
      top = std::max(top, double(v));
    }
    db_.CloseWorkloadFile(opened);
    Graph.YMax = top;
    ComputeCalibration(Graph.YMax, Graph.YDivisions);
    Graph.XMin = s;
    // Both ends are shown days, hence the - 1: 182 points from day 100 end at day 281.
    Graph.XMax = s + Graph.PointCount - 1;
    Graph.YMin = 0;
    Graph.XDecimals = Graph.YDecimals = 0;
    Graph.Marker = 0;
    Graph.ShowApproximation = Graph.ShowCurve = false;
    Graph.ConnectPoints = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error painting graphic workload", &e);
  }
}

bool TWorkloadForm::eventFilter(QObject* watched, QEvent* event) {
  // The bar moves itself by Page Up and Down, Home and End; its arrows are reversed (Right would go back).
  if (watched == ScrollBar1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      ScrollBar1->triggerAction(key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                    : QAbstractSlider::SliderSingleStepAdd);
      // Returning true ends the key press here; otherwise the bar would also make its own,
      // reversed step.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Runs a whole drag from x0 to x1 in one call, with the same steps and the same condition as the
// mouse handlers above.
void TWorkloadForm::DragPlot(int x0, int x1) {
  if (!ScrollBar1->isEnabled()) return;
  PaintBox1->BeginDrag(Graph, x0);
  PaintBox1->DragTo(Graph, x1);
  int shift = 0;
  if (PaintBox1->EndDrag(Graph, x1, shift))
    ScrollBar1->setValue(std::clamp(ScrollBar1->value() + shift, ScrollBar1->minimum(), ScrollBar1->maximum()));
}

// ---- the window ----

TWorkload* WorkloadWindow() { return theWindow; }

// Builds the menu, toolbar and pages, then connects them, then reads the kept settings. The grids
// stay empty until the first showEvent, when the window has a size to lay them out by.
TWorkload::TWorkload(TDatabase& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
  theWindow = this;
  setObjectName("TWorkload");
  setWindowTitle("Workload");
  // Closing destroys the object, so no pointer or reference to the window may be used after it has
  // closed.
  setAttribute(Qt::WA_DeleteOnClose);
  TakeMainWindowFont(this);

  ToolBar = new QToolBar(this);
  PopupMenu1 = new QMenu(this);
  const auto menu = [this](const char* text, QKeySequence key, auto handler) {
    QAction* a = PopupMenu1->addAction(text);
    if (!key.isEmpty()) {
      // The action is also added to the window itself; a shortcut known only to a popup menu would
      // not work while that menu is closed.
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  MIDaily = menu("&Daily", QKeySequence(Qt::ALT | Qt::Key_D), [this] { PageControl1->setCurrentIndex(0); });
  MIMonthly = menu("&Monthly", QKeySequence(Qt::ALT | Qt::Key_M), [this] { PageControl1->setCurrentIndex(1); });
  Workloadgraph1 = menu("&Graph", QKeySequence(Qt::ALT | Qt::Key_G), [this] { PageControl1->setCurrentIndex(2); });
  View1 = menu("&View", QKeySequence(), [this] { page_ == 1 ? ViewMonth() : ViewDay(); });
  MISwitchPanels = menu("&Switch panels", QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { SwitchPanels(); });
  MIExportData = menu("&Export data", QKeySequence(), [this] { ExportData(); });
  PopupMenu1->addSeparator();
  Close1 = menu("&Close", QKeySequence(Qt::Key_Escape), [this] { close(); });

  auto* menuButton = new QToolButton(ToolBar);
  menuButton->setText("Menu");
  menuButton->setMenu(PopupMenu1);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  ToolBar->addWidget(menuButton);
  const auto tool = [this](const char* text, const char* tip, auto handler) {
    QAction* a = ToolBar->addAction(text);
    a->setToolTip(tip);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  ToolButton2 = tool("View", "View the elements of the selected day or month", [this] { page_ == 1 ? ViewMonth() : ViewDay(); });
  ExportWorkload = tool("Export", "Export the workload data to a CSV file", [this] { ExportData(); });
  ToolButton3 = tool("|<", "Go to the start", [this] { GoToStart(); });
  ToolButton4 = tool("<<", "Back by a page", [this] { PageAhead(-1); });
  // The step follows the page: a year on the monthly page, a month otherwise.
  ToolButton5 = tool("<", "Back by one", [this] { page_ == 1 ? MoveYears(-1) : MoveMonths(-1); });
  ToolButton6 = tool(">", "Ahead by one", [this] { page_ == 1 ? MoveYears(1) : MoveMonths(1); });
  ToolButton7 = tool(">>", "Ahead by a page", [this] { PageAhead(1); });
  ToolButton8 = tool(">|", "Go to the end", [this] { GoToEnd(); });
  TypeCombo = new QComboBox(ToolBar);
  for (const auto& name : WorkloadTypeNames()) TypeCombo->addItem(Q(name));
  ToolBar->addWidget(TypeCombo);
  ChangeType = tool("Type", "Next view type", [this] { ChangeTypeClick(); });
  FormatCombo = new QComboBox(ToolBar);
  for (const auto& [name, format] : WorkloadDateFormats()) FormatCombo->addItem(Q(name));
  ToolBar->addWidget(FormatCombo);
  // Zeroing the key makes the fill below run even though the month has not changed.
  ToolButton13 = tool("Refresh", "Refill the daily grid", [this] {
    DailyKey = 0;
    FillDailyGrid();
  });
  const bool exportable = WorkloadNeighbours().CanChooseFile();
  ExportWorkload->setEnabled(exportable);
  MIExportData->setEnabled(exportable);
  ToolButton2->setEnabled(WorkloadNeighbours().CanBrowse());
  View1->setEnabled(WorkloadNeighbours().CanBrowse());

  PageControl1 = new QTabWidget(this);
  auto* daily = new QWidget;
  auto* dl = new QVBoxLayout(daily);
  dl->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = Grid(daily, true);
  StringGrid1->setObjectName("StringGrid1");
  dl->addWidget(StringGrid1);
  auto* monthly = new QWidget;
  auto* ml = new QVBoxLayout(monthly);
  ml->setContentsMargins(0, 0, 0, 0);
  StringGrid2 = Grid(monthly, false);
  StringGrid2->setObjectName("StringGrid2");
  ml->addWidget(StringGrid2);
  GraphTab = new QWidget;
  auto* gl = new QVBoxLayout(GraphTab);
  gl->setContentsMargins(0, 0, 0, 0);
  PageControl1->addTab(daily, "Daily");
  PageControl1->addTab(monthly, "Monthly");
  PageControl1->addTab(GraphTab, "Graph");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(PageControl1, 1);

  StringGrid1->setRowCount(kDailyRows);
  StringGrid1->installEventFilter(this);
  StringGrid2->installEventFilter(this);
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { ViewDay(); });
  connect(StringGrid2, &QTableWidget::cellDoubleClicked, this, [this] { ViewMonth(); });
  // The daily grid takes only the cursor moves the window makes; a key or a click goes through them.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    // Setting the current cell emits this signal again. movingCursor_ breaks that loop, and
    // filling_ ignores cursor changes caused by a refill.
    if (!movingCursor_ && !filling_ && row >= 0 && column >= 0) MoveDailyCursor(column, row);
  });
  connect(StringGrid2, &QTableWidget::cellPressed, this, [this](int row, int column) {
    // Integer division finds the block and + 2 its value column: a press on column 5 gives 5 / 4 *
    // 4 + 2 = 6, so the cursor stands on a value whichever part of the block was pressed.
    StringGrid2->setCurrentCell(row, column / 4 * 4 + 2);
  });
  // Connected after the tabs and combo items are added, because the first of each becomes current
  // and emits a change, which would fill grids that have no settings yet.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { SyncPages(page); });
  connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] { TypeComboChange(); });
  connect(FormatCombo, &QComboBox::currentIndexChanged, this, [this] { FormatComboChange(); });

  const TDateTime today = Now();
  int day = 0;
  DecodeDate(today, Year, Month, day);
  MYear = Year;
  MMonth = Month;
  // The kept settings: one that cannot be read is reported and the window opens with what it has.
  try {
    WorkloadDateFormat = WorkloadNeighbours().StoredDateFormat();
    for (int i = 0; i < FormatCombo->count(); ++i)
      if (WorkloadDateFormatOfName(FormatCombo->itemText(i).toStdString(), "") == WorkloadDateFormat) {
        // Without the blocker FormatComboChange would run and fill the daily grid before the
        // column widths below are read.
        const QSignalBlocker block(FormatCombo);
        FormatCombo->setCurrentIndex(i);
      }
    DailyWidths = WorkloadNeighbours().ColumnWidths(false);
    MonthlyWidths = WorkloadNeighbours().ColumnWidths(true);
    // The size and place kept with the program's settings (their defaults fit three months of days).
    std::array<int, 4> bounds{};
    // The order is left, top, width, height, as closeEvent stores them.
    if (WorkloadNeighbours().StoredBounds(bounds)) {
      resize(bounds[2], bounds[3]);
      move(bounds[0], bounds[1]);
    } else {
      // With a font height of 15 the window becomes 34 * 18 + 100 = 712 pixels high.
      resize(3 * Sum(DailyWidths) + 8, 34 * (fontMetrics().height() + 3) + 100);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error initializing workload window", &e);
  }
}

// The constructor takes over theWindow unconditionally, so an older window destroyed after a newer
// one was made must not clear the newer one's entry.
TWorkload::~TWorkload() {
  if (theWindow == this) theWindow = nullptr;
}

// The setup runs on the first show only, since a window is shown again after being hidden or
// minimized. The order matters: the view type comes before any fill, the layout before the daily
// grid, and the grid before the cursor is put on today.
void TWorkload::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  try {
    WorkloadNeighbours().SaveLastUsedLayout();
    RestoreFormPlacement(this, "Workload");
    PageControl1->setCurrentIndex(0);
    std::string mode = "Workload";
    if (db_.Settings) mode = db_.Settings->ReadString("Workload", "Mode", "Workload");
    // An unknown name gives a negative type, which becomes the first one, so ViewType can index
    // the type names in closeEvent.
    const int type = std::max(0, WorkloadTypeOfName(mode));
    {
      // The change handler would refill the grid before the layout below is known.
      const QSignalBlocker block(TypeCombo);
      TypeCombo->setCurrentIndex(type);
    }
    ViewType = type;
    RecomputeLayout();
    FillDailyGrid();
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    FocusDay(DayNumberOfDateAtLeastOne(db_, year, month, day));
    ColorTypeCombo();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying the workload window", &e);
  }
}

void TWorkload::closeEvent(QCloseEvent* event) {
  SaveFormPlacement(this, "Workload");
  const QRect frame = frameGeometry();
  // The frame's corner goes with the inner size because move() places the frame while resize()
  // sets the size without it. Mixing them otherwise would make the window drift or grow with each
  // opening.
  WorkloadNeighbours().StoreBounds({frame.left(), frame.top(), width(), height()});
  WorkloadNeighbours().StoreDateFormat(WorkloadDateFormat);
  // Widths the user dragged in any group are kept for every group of the next opening.
  DailyWidths = ChangedWidths(StringGrid1, Groups, DailyWidths);
  MonthlyWidths = ChangedWidths(StringGrid2, BlockColumns, MonthlyWidths);
  WorkloadNeighbours().StoreColumnWidths(false, DailyWidths);
  WorkloadNeighbours().StoreColumnWidths(true, MonthlyWidths);
  try {
    // The view type is kept with the collection, so it is not written under read-only access.
    if (db_.Settings && CurrentAccessLevel() != alReadOnly)
      db_.Settings->WriteString("Workload", "Mode", WorkloadTypeNames()[std::size_t(ViewType)]);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing Workload", &e);
  }
  WorkloadNeighbours().ActivateElementWindow();
  QWidget::closeEvent(event);
}

void TWorkload::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ColorTypeCombo();
  // The layout is posted, not computed here, so a possible refill of the grids waits until this
  // event has been handled; event() picks the message up.
  PostPrivateMessage(this, kRecomputeLayout);
}

bool TWorkload::event(QEvent* e) {
  if (e->type() == TPostedMessageEvent::TypeOf(kRecomputeLayout)) {
    RecomputeLayout();
    return true;
  }
  // Activation and deactivation are not consumed: both go on to QWidget::event below.
  if (e->type() == QEvent::WindowActivate) {
    WorkloadNeighbours().HideUndockedToolbars();
    // The keys go to the grid of the page shown (none on the graph page).
    QTableWidget* grid = page_ == 0 ? StringGrid1 : page_ == 1 ? StringGrid2 : nullptr;
    if (grid && grid->isVisibleTo(this) && grid->isEnabled()) grid->setFocus();
  }
  if (e->type() == QEvent::WindowDeactivate) WorkloadNeighbours().ShowToolbars();
  return QWidget::event(e);
}

// ---- filling ----

void TWorkload::FillDailyGrid() {
  // Each month gets its own key: December 2023 gives 24288 and January 2024 gives 24289. Zero
  // matches no month and so forces a fill. View type, format and group count are not part of the
  // key.
  const int key = Year * 12 + Month;
  if (DailyKey == key) return;
  filling_ = true;
  // The extra last column gets width 0 below; it closes the row of groups without being seen.
  StringGrid1->setColumnCount(Groups * 4 + 1);
  int m = Month, y = Year;
  for (int k = 1; k <= Groups; ++k) {
    const int p = (k - 1) * 4;
    TMonthColumn column;
    // A month that cannot be read is reported and shown empty; the other groups are still filled.
    try {
      column = FillMonthColumn(db_, ViewType, m, y, WorkloadDateFormat);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot set repetitions grid cell", &e);
    }
    QFont bold = StringGrid1->font();
    bold.setBold(true);
    SetCell(StringGrid1, 0, p, "No");
    SetCell(StringGrid1, 0, p + 1, column.Header);
    SetCell(StringGrid1, 0, p + 2, "Reps");
    for (int c = 0; c < 3; ++c) StringGrid1->item(0, p + c)->setFont(bold);
    const QColor window = palette().color(QPalette::Base);
    // All 31 rows are rewritten for each group, so no day of a longer month stays behind when a
    // shorter one takes its place.
    for (int row = 1; row <= 31; ++row) {
      const TDayCell& cell = column.Days[std::size_t(row - 1)];
      const QColor numberColour = cell.Number.empty() ? window : NumberColour(ViewType, cell.Colour);
      SetCell(StringGrid1, row, p, cell.Number, cell.Day, numberColour);
      SetCell(StringGrid1, row, p + 1, cell.Date, cell.Day, window);
      SetCell(StringGrid1, row, p + 2, cell.Value, cell.Day);
      SetCell(StringGrid1, row, p + 3, "", 0, palette().color(QPalette::Highlight));
    }
    SetCell(StringGrid1, 32, p + 1, "");
    SetCell(StringGrid1, 33, p + 1, "SUM");
    SetCell(StringGrid1, 33, p + 2, column.Sum);
    SetCell(StringGrid1, 34, p + 1, "AVERAGE");
    SetCell(StringGrid1, 34, p + 2, column.Average);
    for (int c = 0; c < 3; ++c) StringGrid1->setColumnWidth(p + c, DailyWidths[std::size_t(c)]);
    StringGrid1->setColumnWidth(p + 3, 4);
    // The groups run on across the year's end: December is followed by January of the next year.
    if (++m > 12) m = 1, ++y;
  }
  StringGrid1->setColumnWidth(Groups * 4, 0);
  DailyKey = key;
  filling_ = false;
  // Focus is taken only in the active window; a refresh in the background must leave it alone.
  if (isActiveWindow()) StringGrid1->setFocus();
}

void TWorkload::FillMonthlyGrid() {
  if (MonthlyKey == MYear) return;
  filling_ = true;
  StringGrid2->setColumnCount(BlockColumns * 4 + 1);
  // Each block takes 16 rows: twelve months, three averages or totals and a blank one. Row 0 is
  // the shared header.
  StringGrid2->setRowCount(BlockRows * 16 + 1);
  // A fill stopped by Esc does not reach the later blocks, which would otherwise go on showing
  // years of the previous fill.
  StringGrid2->clearContents();
  // A block per year: Esc in the box stops with the years filled so far.
  TProgressBox box;
  box.Start("Updating tables", std::int64_t(BlockColumns) * BlockRows);
  for (int k = 1; k <= BlockColumns * BlockRows; ++k) {
    if (box.Break()) break;
    box.ShowDone(k - 1);
    const int year = MYear + k - 1;
    // Blocks run from left to right, then down. With three block columns the fifth year has p = 4
    // % 3 * 4 = 4 and top = 4 / 3 * 16 + 1 = 17, the second block of the lower row.
    const int p = ((k - 1) % BlockColumns) * 4;
    const int top = ((k - 1) / BlockColumns) * 16 + 1;
    const TYearBlock block = FillYearBlock(db_, ViewType, year);
    // The header row belongs to the upper blocks; a lower one would overwrite their years.
    if (top == 1) {
      SetCell(StringGrid2, 0, p, "No");
      SetCell(StringGrid2, 0, p + 1, block.Year);
      SetCell(StringGrid2, 0, p + 2, "Reps");
    }
    for (int m = 1; m <= 12; ++m) {
      const TMonthCell& cell = block.Months[std::size_t(m - 1)];
      SetCell(StringGrid2, top + m - 1, p, cell.Number, cell.Month,
              cell.Number.empty() ? QColor() : NumberColour(ViewType, -1));
      SetCell(StringGrid2, top + m - 1, p + 1, cell.Date, cell.Month);
      SetCell(StringGrid2, top + m - 1, p + 2, cell.Value, cell.Month);
      SetCell(StringGrid2, top + m - 1, p + 3, "", 0, palette().color(QPalette::Highlight));
    }
    SetCell(StringGrid2, top + 12, p + 1, "Annual");
    SetCell(StringGrid2, top + 12, p + 2, block.Annual);
    SetCell(StringGrid2, top + 13, p + 1, "Monthly");
    SetCell(StringGrid2, top + 13, p + 2, block.Monthly);
    SetCell(StringGrid2, top + 14, p + 1, "Daily");
    SetCell(StringGrid2, top + 14, p + 2, block.Daily);
    for (int c = 0; c < 3; ++c) StringGrid2->setColumnWidth(p + c, MonthlyWidths[std::size_t(c)]);
    StringGrid2->setColumnWidth(p + 3, 4);
  }
  StringGrid2->setColumnWidth(BlockColumns * 4, 0);
  // The key is set after a stopped fill too, so returning to the page does not start the long fill
  // again for the same year.
  MonthlyKey = MYear;
  box.Finish();
  filling_ = false;
  if (isActiveWindow()) StringGrid2->setFocus();
}

// Drops what both grids hold but refills one. The other finds its key at 0 and is filled when
// SyncPages next shows it.
void TWorkload::Refresh() {
  DailyKey = MonthlyKey = 0;
  if (page_ == 1)
    FillMonthlyGrid();
  else
    FillDailyGrid();
}

// Derives the row heights and the number of groups from the size of the grid shown. A refill
// follows only when there is more room than before; after shrinking, the filled grid still covers
// the window.
void TWorkload::RecomputeLayout() {
  const int oldGroups = Groups, oldColumns = BlockColumns, oldRows = BlockRows;
  const int width = (page_ == 1 ? StringGrid2 : StringGrid1)->viewport()->width();
  const int height = (page_ == 1 ? StringGrid2 : StringGrid1)->viewport()->height();
  // All 35 daily rows (and two year blocks) fit the height when the font allows it.
  const int least = fontMetrics().height() + 3;
  for (QTableWidget* g : {StringGrid1, StringGrid2}) {
    g->verticalHeader()->setMinimumSectionSize(1);
    g->verticalHeader()->setDefaultSectionSize(std::max(least, g->viewport()->height() / (g == StringGrid1 ? 34 : 26) - 1));
  }
  // The + 1 adds a month that may be cut off at the right edge: 500 pixels with widths summing to
  // 146 give 500 / 150 + 1 = 4 groups. Year blocks, in the next line, count only when whole. At
  // least one group always remains, as the fills and cursor sums need.
  Groups = std::clamp(width / std::max(1, Sum(DailyWidths) + 4) + 1, 1, 255);
  BlockColumns = std::clamp(width / std::max(1, Sum(MonthlyWidths) + 4), 1, 255);
  // Two rows of blocks are used when 30 rows fit; nothing here goes back to one.
  if (StringGrid2->verticalHeader()->defaultSectionSize() * 30 < height) BlockRows = 2;
  if (Groups > oldGroups) {
    DailyKey = 0;
    if (page_ == 0) FillDailyGrid();
  }
  if (BlockColumns > oldColumns || BlockRows > oldRows) {
    MonthlyKey = 0;
    if (page_ == 1) FillMonthlyGrid();
  }
}

// ---- navigation ----

void TWorkload::NormalizeMonth() {
  while (Month > 12 && Year < 2050) Month -= 12, ++Year;
  while (Month <= 0 && Year > 1987) Month += 12, --Year;
  // Month 14 of 2024 has become month 2 of 2025 by now. At the limits the loops stop early and the
  // clamp takes over: month 14 of 2050 becomes 12, and month -2 of 1987 becomes 1.
  Month = std::clamp(Month, 1, 12);
}

// Moves the first month shown. A move stopped by the limits may leave the month as it was; the key
// then matches and nothing is refilled.
void TWorkload::MoveMonths(int months) {
  if (months > 0 && Year >= 2050) return;
  if (months < 0 && Year < 1988) return;
  Month += months;
  NormalizeMonth();
  FillDailyGrid();
}

void TWorkload::MoveYears(int years) {
  MYear = std::clamp(MYear + years, 1987, 2050);
  FillMonthlyGrid();
}

// A page leaves one group of overlap: four months shown move by 3 and six years by 5. The minimum
// keeps a narrow window moving, by one month or two years.
void TWorkload::PageAhead(int direction) {
  if (page_ == 1)
    MoveYears(direction * std::max(2, BlockColumns * BlockRows - 1));
  else
    MoveMonths(direction * std::max(1, Groups - 1));
}

void TWorkload::GoToStart() {
  // The retention views start at the collection's first day, the schedule at its start day; the daily
  // cursor goes to the schedule's start day when it is shown.
  const std::int32_t start = std::max<std::int32_t>(1, db_.Header.LastDay);
  GoToDay(ViewType >= wvRetention ? 1 : start, start);
}

void TWorkload::GoToEnd() {
  // The views from wvRetention on end today, the others at the last day of the schedule.
  const std::int32_t d = ViewType >= wvRetention ? db_.Today() : LastWorkloadDay(db_);
  GoToDay(d, d);
}

void TWorkload::GoToDay(std::int32_t d, std::int32_t focus) {
  int year = 0, month = 0, day = 0;
  // The day comes before the month in this call's results; swapping the last two arguments would
  // compile and give wrong dates.
  db_.DayNumberToYMD(d, year, day, month);
  if (page_ == 1) {
    MYear = year;
    FillMonthlyGrid();
    FocusMonth(month, year);
  } else {
    Year = year, Month = month;
    FillDailyGrid();
    FocusDay(focus);
  }
}

void TWorkload::FocusDay(std::int32_t d) {
  if (page_ != 0) return;
  int group = 0, row = 0;
  if (!FocusDayCell(db_, Month, Year, Groups, d, group, row)) return;
  // Groups count from 1, and the cursor stands on the value column: group 2 gives column 6.
  SetDailyCell(row, (group - 1) * 4 + 2);
}

void TWorkload::FocusMonth(int month, int year) {
  if (page_ != 1) return;
  // With MYear 2020 and three block columns, May 2024 has k = 5: row 4 / 3 * 16 + 5 = 21 and
  // column 4 % 3 * 4 + 2 = 6. Years outside the blocks shown leave the cursor alone.
  const int k = year - MYear + 1;
  if (k < 1 || k > BlockColumns * BlockRows) return;
  StringGrid2->setCurrentCell(((k - 1) / BlockColumns) * 16 + month, ((k - 1) % BlockColumns) * 4 + 2);
}

// Puts the cursor on a day's value and moves the months when the column lies outside the groups.
// Keys pass a column 4 to the left or right, clicks the column that was hit.
void TWorkload::MoveDailyCursor(int column, int row) {
  // The flag is put back to its earlier value, not cleared, so a call made within another move
  // leaves the outer one protected.
  const bool moving = movingCursor_;
  movingCursor_ = true;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{movingCursor_, moving};
  row = std::clamp(row, 1, kDailyRows - 4);
  const int lastValue = (Groups - 1) * 4 + 2;
  // Left from column 2 asks for -2, which returns to 2 with the months one back. A click on column
  // 1 becomes 5 and then 6: its month has moved to the second group, so the same day stays
  // current.
  if (column < 2) {
    column += 4;
    MoveMonths(-1);
  } else if (column > lastValue) {
    column -= 4;
    MoveMonths(1);
  }
  // Rounds to a value column, the bar counting with the group on its right: columns 3 to 6 all
  // give 6.
  column = std::clamp((column + 1) / 4 * 4 + 2, 2, lastValue);
  SetDailyCell(row, column);
}

void TWorkload::SetDailyCell(int row, int column) {
  const bool moving = movingCursor_;
  movingCursor_ = true;
  StringGrid1->setCurrentCell(row, column);
  movingCursor_ = moving;
}

// Gives 0 when there is no current cell or it is not a day, as in the sum and average rows;
// callers must test for that.
std::int32_t TWorkload::CursorDay() const {
  const QTableWidgetItem* item = StringGrid1->currentItem();
  return item ? item->data(kDayRole).toInt() : 0;
}

void TWorkload::SwitchPanels() { PageControl1->setCurrentIndex((PageControl1->currentIndex() + 1) % 3); }

void TWorkload::SyncPages(int page) {
  // Set first, because RecomputeLayout, FocusDay and FocusMonth all choose by page_.
  page_ = page;
  // Days open in a browser; months open in the daily page.
  const bool view = page == 1 || (page == 0 && WorkloadNeighbours().CanBrowse());
  ToolButton2->setEnabled(view);
  View1->setEnabled(view);
  if (page == 2) {
    if (!GraphForm) {
      GraphForm = new TWorkloadForm(db_, GraphTab);
      GraphTab->layout()->addWidget(GraphForm);
    }
    GraphForm->show();
    GraphForm->ScrollBar1->setFocus();
    return;
  }
  if (page == 0) {
    // The daily page starts at the month of the monthly cursor, the collection's first month when the
    // cursor is on none.
    const QTableWidgetItem* item = StringGrid2->currentItem();
    const int n = item ? item->data(kDayRole).toInt() : 0;
    int month = 1, year = MYear;
    db_.MonthNumberToDate(std::max(1, n), month, year);
    Year = year, Month = month;
    RecomputeLayout();
    FillDailyGrid();
  } else {
    // The monthly page starts at the year of the daily cursor. When that stands on no day, the
    // year and month last kept are used.
    const std::int32_t d = CursorDay();
    if (d > 0) {
      int year = 0, month = 0, day = 0;
      db_.DayNumberToYMD(d, year, day, month);
      MYear = year, MMonth = month;
    }
    RecomputeLayout();
    FillMonthlyGrid();
    FocusMonth(MMonth, MYear);
  }
}

// ---- view type and format ----

void TWorkload::SetViewType(int type) {
  // The handler is called by hand with the signal blocked, so it runs exactly once, even when the
  // type is already selected.
  const QSignalBlocker block(TypeCombo);
  TypeCombo->setCurrentIndex(type);
  TypeComboChange();
}

void TWorkload::TypeComboChange() {
  const int type = WorkloadTypeOfName(TypeCombo->currentText().toStdString());
  if (type < 0) {
    ShowError("Error changing workload display mode");
    return;
  }
  ViewType = type;
  Refresh();
  ColorTypeCombo();
}

void TWorkload::ChangeTypeClick() {
  const int type = WorkloadTypeOfName(TypeCombo->currentText().toStdString());
  // Steps through six types and wraps around: type 5 is followed by 0.
  SetViewType(type < 0 ? 0 : (type + 1) % 6);
}

// Only the daily grid uses the date format, so that page is brought up and its key zeroed for a
// refill.
void TWorkload::FormatComboChange() {
  PageControl1->setCurrentIndex(0);
  WorkloadDateFormat = WorkloadDateFormatOfName(FormatCombo->currentText().toStdString(), WorkloadDateFormat);
  DailyKey = 0;
  FillDailyGrid();
  ColorTypeCombo();
}

void TWorkload::ColorTypeCombo() {
  QPalette p = TypeCombo->palette();
  // Styles differ in which of these two roles they paint a combo box with, so both get the type's
  // colour.
  p.setColor(QPalette::Base, Colour(WorkloadTypeColour(ViewType)));
  p.setColor(QPalette::Button, Colour(WorkloadTypeColour(ViewType)));
  TypeCombo->setPalette(p);
}

// ---- viewing and export ----

void TWorkload::ViewDay() {
  const std::int32_t d = CursorDay();
  if (d == 0) return;
  std::int32_t items = 0, others = 0;
  // A day counts as history in the views from wvRetention on, before the schedule's start, or when
  // no work is scheduled on it. The count is read last, only when the cheaper tests have not
  // decided. With a start day of 100, day 90 is history, while day 130 with work opens as
  // outstanding.
  const bool history = ViewType >= wvRetention || d < db_.Header.LastDay || GetDayWorkload(db_, d, items, others) <= 0;
  // A day still to come has no history to open.
  if (history && d > db_.Today()) {
    ShowInformation("No elements found on " + FormatDateTime("mmm d, yyyy", db_.DayNumberToDate(d)));
    return;
  }
  if (!WorkloadNeighbours().CanBrowse()) {
    ShowInformation("Browsing the elements of a day is not available yet");
    return;
  }
  if (history)
    WorkloadNeighbours().BrowseSubsetFile(HistorySubsetPath(db_, d));
  else
    WorkloadNeighbours().BrowseOutstanding(d, d, ViewType);
}

void TWorkload::ViewMonth() {
  const QTableWidgetItem* item = StringGrid2->currentItem();
  const int n = item ? item->data(kDayRole).toInt() : 0;
  // The annual, monthly and daily summary rows carry no month number and open nothing.
  if (n <= 0) return;
  int month = 1, year = MYear;
  db_.MonthNumberToDate(n, month, year);
  // Switching runs SyncPages, which takes the month from the same cursor. The month was read
  // beforehand and is set again below, followed by a forced refill.
  PageControl1->setCurrentIndex(0);
  Year = year, Month = month;
  DailyKey = 0;
  FillDailyGrid();
}

void TWorkload::ExportData() {
  std::string path;
  // The chooser asks before the chosen file is replaced; a file the extension then names asks here.
  if (!WorkloadNeighbours().ChooseFileToSave(db_.ReportsFolder(), db_.CollectionName + "-Workload.csv", path)) return;
  const std::string chosen = path;
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "/data.v2/work" becomes "/data.v2/work.csv",
  // while "/out/work.txt" becomes "/out/work.csv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += ".csv";
  else path = path.substr(0, dot) + ".csv";
  if (path != chosen && !ConfirmReplaceFile(path, path, "workload data")) return;
  TProgressBox box;
  box.Start("Exporting workload data", LastWorkloadDay(db_));
  // A cancel keeps the days written so far.
  const bool written = ExportWorkloadCsv(db_, path, [&](std::int32_t done, std::int32_t) {
    box.ShowDone(done);
    return !box.Break();
  });
  box.Finish();
  // The file is opened only when the export reports success.
  if (written) ShellServices().OpenFileWithShell(path);
}

// Takes the navigation keys from both grids before they handle them; other keys and events pass
// through. Returning true keeps the grid from moving its own cursor as well.
bool TWorkload::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  auto* key = static_cast<QKeyEvent*>(e);
  const bool daily = watched == StringGrid1;
  QTableWidget* grid = daily ? StringGrid1 : StringGrid2;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: daily ? ViewDay() : ViewMonth(); return true;
    case Qt::Key_PageUp: PageAhead(-1); return true;
    case Qt::Key_PageDown: PageAhead(1); return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (daily) {
        key->key() == Qt::Key_Home ? GoToStart() : GoToEnd();
        return true;
      }
      // The monthly grid's Home and End pick its first or last column, which the cursor takes as a
      // selection to the left or right: one block over.
      [[fallthrough]];
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool back = key->key() == Qt::Key_Left || key->key() == Qt::Key_Home;
      if (daily) {
        // Four columns are one group; MoveDailyCursor deals with a column beyond either edge.
        MoveDailyCursor(grid->currentColumn() + (back ? -4 : 4), grid->currentRow());
      } else {
        // Beyond the first or last block the years move instead of the cursor.
        const int column = grid->currentColumn() + (back ? -4 : 4);
        // The current row is -1 when there is no cursor and 0 on the header; both become the first
        // month.
        const int row = std::max(1, grid->currentRow());
        // At an edge the cursor keeps its cell while the years shift by one under it, so it still
        // lands on the neighbouring year. The tests keep MYear between 1987 and 2050.
        if (column < 2) {
          if (MYear >= 1988) MoveYears(-1);
        } else if (column > (BlockColumns - 1) * 4 + 2) {
          if (MYear < 2050) MoveYears(1);
        } else {
          grid->setCurrentCell(row, column / 4 * 4 + 2);
        }
      }
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}

// Brings the open window to the front or makes one. The reference holds only until the window is
// closed.
TWorkload& OpenWorkloadWindow(TDatabase& db) {
  if (theWindow) {
    BringWindowToFront(theWindow);
    return *theWindow;
  }
  auto* window = new TWorkload(db);
  window->show();
  return *window;
}

// Does nothing while no window is open, so callers need not check.
void RefreshWorkloadWindow() {
  if (theWindow) theWindow->Refresh();
}
