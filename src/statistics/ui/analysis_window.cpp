/*
 * Shows a collection's learning statistics in one window: distributions, forgetting curves,
 * graphs, approximations, editable matrices and use history. A change of page or tab leads to
 * RefreshAnalysis, which commits pending matrix edits, fills the shared Graph or Graph3D from the
 * database and queues a repaint; the paint handlers then only draw what is there. Crop, smooth and
 * rotate commands change that shared graph in place and repaint without refilling it. The flag
 * filling_ holds back refreshes while code, not the user, moves tabs or fills cells. At most one
 * window is registered at a time, and it deletes itself on closing.
 */
#include "statistics/ui/analysis_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/help.h"
#include "foundation/messages.h"
#include "foundation/ui/cell_editing.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/ini.h"
#include "statistics/statistics_rows.h"
#include "statistics/ui/graph_painter.h"
#include "statistics/use_pages.h"

// Index into kViewNames and kViewGlyphs: 0 all, 1 items, 2 topics. It outlives the window, so
// showEvent sets it back to 0 when a new window first appears.
std::uint8_t ElementView = 0;

namespace {

// Set by the constructor and cleared by the destructor. It does not own the window, which is
// deleted when it closes.
TAnalysisDlg* theWindow = nullptr;

// The help pages of the analysis window.
constexpr int kAnalysisHelpContext = 5;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The values are notebook page indexes, so they must follow the order in which the constructor
// adds the pages and the order of the array in PageTabSet.
enum TPage : int { pgDistributions, pgCurves, pgCurves3D, pgGraphs, pgGraphs3D, pgApproximations, pgMatrices, pgUse };

// Filled into ViewCombo in this order. ViewComboChange and ViewModeClick compare the combo's text
// with these names, so the two must stay the same.
const char* kViewNames[] = {"All elements", "Items only", "Topics only"};
// The view button's picture: the view it shows, in short.
const char* kViewGlyphs[] = {"All", "Items", "Topics"};

QTabBar* TabSet(const QStringList& tabs) {
  auto* bar = new QTabBar;
  bar->setShape(QTabBar::RoundedSouth);
  bar->setExpanding(false);
  bar->setUsesScrollButtons(true);
  bar->setDrawBase(false);
  for (const QString& t : tabs) bar->addTab(t);
  return bar;
}

// Twenty tabs in steps of 0.3: tab 2 is 1.5 and tab 20 is 1.2 + 0.3 * 19 = 6.9. Only the first tab
// carries the prefix, which then serves as a label for the row.
QStringList AFactorTabs(const QString& first) {
  QStringList tabs{first + "1.2"};
  for (int k = 2; k <= 20; ++k) tabs << Q(FormatFloat("0.0", 1.2 + 0.3 * (k - 1)));
  return tabs;
}

QStringList NumberTabs(const QString& first, int from, int to) {
  QStringList tabs{first + QString::number(from)};
  for (int k = from + 1; k <= to; ++k) tabs << QString::number(k);
  return tabs;
}

// Used by Record() when the database has no optimization record. Being static, it can be handed
// out by reference and outlives the call.
const TOptimizationRecord& EmptyRecord() {
  static TOptimizationRecord record = [] {
    TOptimizationRecord r;
    return r;
  }();
  return record;
}

// The window as one picture, scaled to the page of the default printer.
void PrintOnDefaultPrinter(QWidget& form) {
  QPrinter printer;
  QPainter p;
  if (!p.begin(&printer)) {
    ShowError("Cannot print: no printer is ready");
    return;
  }
  const QRect page = p.viewport();
  // The form keeps its proportions: at 1062 by 568 on a page 2124 wide and tall enough, it prints
  // at 2124 by 1136. The painter's window and viewport then map form coordinates to that area.
  const QSize size = form.size().scaled(page.size(), Qt::KeepAspectRatio);
  p.setViewport(page.x(), page.y(), size.width(), size.height());
  p.setWindow(form.rect());
  form.render(&p);
}

}  // namespace

TAnalysisDlg* AnalysisDlg() { return theWindow; }

// Builds all pages before connecting the tab signals, so adding tabs and pages starts no refresh.
// The first refresh comes from showEvent, once the settings are read.
TAnalysisDlg::TAnalysisDlg(TDatabase& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
  theWindow = this;
  PrintForm = PrintOnDefaultPrinter;
  setObjectName("Analysis");
  setWindowTitle("Analysis");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1062, 568);
  TakeMainWindowFont(this);

  Notebook = new QTabWidget(this);
  DistrTabSet = TabSet({"Intervals", "A-&Factors", "Repetitions", "Lapses"});
  DistrPaintBox = AddGraphPage("&Distributions", {DistrTabSet}, &TAnalysisDlg::DistrPaintBoxPaint);
  RepTabSet = TabSet(NumberTabs("Repetition: ", 1, 20));
  AFTabSet = TabSet(AFactorTabs("A-Factor: "));
  LapsesTabSet = TabSet(NumberTabs("Lapses: ", 0, 10));
  CurvePaintBox = AddGraphPage("&Forgetting Curves", {RepTabSet, AFTabSet, LapsesTabSet}, &TAnalysisDlg::CurvePaintBoxPaint);
  // Curves start at repetition 1, where the third row of tabs chooses lapses. From repetition 2 on
  // the A-Factor tabs take its place, so only one of the two sets is visible.
  AFTabSet->hide();
  AF3DTabSet = TabSet(AFactorTabs("A-Factor: "));
  Curve3DPaintBox = AddGraphPage("3-D &Curves", {AF3DTabSet}, &TAnalysisDlg::Curve3DPaintBoxPaint);
  GraphTabset = TabSet({"FI vs. Priority", "First interval vs. Lapses", "D-Factor vs. A-Factor",
                        "First Grade vs. A-Factor", "Grade vs. FI"});
  GraphPaintBox = AddGraphPage("&Graphs", {GraphTabset}, &TAnalysisDlg::GraphPaintBoxPaint);
  ThreeDTabSet = TabSet({"R-Factors", "O-Factors", "Cases"});
  PaintBox3D = AddGraphPage("&3-D Graphs", {ThreeDTabSet}, &TAnalysisDlg::PaintBox3DPaint);
  ApxTabSet = TabSet(AFactorTabs(""));
  ApxPaintBox = AddGraphPage("&Approximations", {ApxTabSet}, &TAnalysisDlg::ApxPaintBoxPaint);

  // Page 6: the matrices as a grid.
  auto* matrices = new QWidget;
  auto* ml = new QVBoxLayout(matrices);
  ml->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(20, 20, matrices);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->setStyleSheet("QTableWidget { background: white; }");
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The grid can change size without the window doing so; eventFilter then fits the cells again.
  StringGrid1->installEventFilter(this);
  MatrixTabSet = TabSet({"OF matrix", "RF matrix", "&Cases", "Intervals", "D-Factors(&D)"});
  ml->addWidget(StringGrid1, 1);
  ml->addWidget(MatrixTabSet);
  Notebook->addTab(matrices, "&Matrices");
  FillMatrixHeaders();

  CatSet = TabSet({});
  for (const auto& name : UseCategoryNames()) CatSet->addTab(Q(name));
  // Filled before the layout takes its height: an empty tab bar would stay flat.
  UseSet = TabSet({});
  for (const auto& use : UsesOfCategory(0)) UseSet->addTab(Q(use.Tab));
  UsePaintBox = AddGraphPage("&Use", {UseSet, CatSet}, &TAnalysisDlg::UsePaintBoxPaint);
  // These tab sets keep the program's own font whatever the main window's.
  for (QTabBar* bar : {CatSet, UseSet, AF3DTabSet}) bar->setFont(QApplication::font());

  Bottom = new QWidget(this);
  Bottom->setFixedHeight(35);
  auto* bl = new QHBoxLayout(Bottom);
  bl->setContentsMargins(4, 2, 4, 2);
  Smooth = new QPushButton("&Smooth", Bottom);
  Smooth->setToolTip("Smooth by averaging across Z-values (i.e. repetition number by default)");
  Rotate = new QPushButton("&Rotate", Bottom);
  // RefreshAnalysis enables the button on the two 3-D pages only.
  Rotate->setEnabled(false);
  BitBtn2 = new QPushButton("&Print", Bottom);
  HelpBtn = new QPushButton("&Help", Bottom);
  OK = new QPushButton("Close", Bottom);
  // Drawn as the default button; Enter reaches it through keyPressEvent, as a window is no dialog.
  OK->setDefault(true);
  ViewCombo = new QComboBox(Bottom);
  for (const char* v : kViewNames) ViewCombo->addItem(v);
  ViewMode = new QToolButton(Bottom);
  ViewMode->setAutoRaise(true);
  ViewMode->setToolTip("Switch between all elements, topics and items");
  XYLabel = new QLabel("XY", Bottom);
  for (QWidget* w : {static_cast<QWidget*>(Smooth), static_cast<QWidget*>(Rotate), static_cast<QWidget*>(BitBtn2),
                     static_cast<QWidget*>(HelpBtn), static_cast<QWidget*>(OK), static_cast<QWidget*>(ViewCombo),
                     static_cast<QWidget*>(ViewMode)})
    bl->addWidget(w);
  bl->addWidget(XYLabel, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Notebook, 1);
  layout->addWidget(Bottom);

  PopupMenu1 = new QMenu(this);
  const auto item = [this](const char* text, QKeySequence key, auto handler) {
    QAction* a = PopupMenu1->addAction(text);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well as to the menu, so its shortcut works while the
    // menu is closed.
    addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  MINext = item("&Next", QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { NextTab(1); });
  MIPrevious = item("&Previous", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Tab), [this] { NextTab(-1); });
  MIFirst = item("&First", QKeySequence(Qt::Key_Home), [this] { FirstTab(); });
  PopupMenu1->addSeparator();
  // The arrow points the way the cut moves: Ctrl+Right takes points off the left side, Ctrl+Left
  // off the right and Ctrl+Down off the top.
  Cutoffleft1 = item("Cut off &left", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { CropLeft(); });
  Cutoffright1 = item("Cut off &right", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { CropRight(); });
  Cutofftop1 = item("Cut off &top", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { CropTop(); });
  PopupMenu1->addSeparator();
  MIClose = item("&Close", QKeySequence(Qt::Key_Escape), [this] { close(); });

  connect(Notebook, &QTabWidget::currentChanged, this, [this] { RefreshAnalysis(); });
  for (QTabBar* bar : {DistrTabSet, GraphTabset, ThreeDTabSet, ApxTabSet})
    connect(bar, &QTabBar::currentChanged, this, [this] { RefreshAnalysis(); });
  connect(MatrixTabSet, &QTabBar::currentChanged, this, [this] {
    RefreshAnalysis();
    Notebook->setFocus();
  });
  connect(RepTabSet, &QTabBar::currentChanged, this, [this](int t) { RepTabSetChange(t); });
  connect(AFTabSet, &QTabBar::currentChanged, this, [this](int t) { AFTabSetChange(t); });
  connect(LapsesTabSet, &QTabBar::currentChanged, this, [this](int t) { LapsesTabSetChange(t); });
  // Tabs count from 0 and A-Factor indexes from 1, so the tab "2.4" at index 4 gives
  // Curve3DAFactor 5.
  connect(AF3DTabSet, &QTabBar::currentChanged, this, [this](int t) {
    Curve3DAFactor = std::uint8_t(t + 1);
    RefreshAnalysis();
  });
  connect(CatSet, &QTabBar::currentChanged, this, [this] { CatSetClick(); });
  // CatSetClick empties and refills this tab set with filling_ on; without the test each added or
  // removed tab could load a series.
  connect(UseSet, &QTabBar::currentChanged, this, [this] {
    if (filling_) return;
    ShowUseStatistics();
    InvalidateGraphs();
  });
  connect(ViewCombo, &QComboBox::currentTextChanged, this, [this] { ViewComboChange(); });
  connect(ViewMode, &QToolButton::clicked, this, [this] { ViewModeClick(); });
  connect(Smooth, &QPushButton::clicked, this, [this] { SmoothClick(); });
  connect(Rotate, &QPushButton::clicked, this, [this] { RotateClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kAnalysisHelpContext)); });
  SetHelpContext(this, kAnalysisHelpContext);
  // Marks the matrix as edited, and CommitMatrixEdits stores it later. The matrix is taken from
  // gridMatrix_ and not from the current tab, because an open cell may be committed after the user
  // has already moved to another tab.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this] {
    if (filling_) return;
    const int tab = gridMatrix_;
    if (tab == mtRFactors || tab == mtCases) EditedMatrix = std::uint8_t(tab);
  });
  // Grid columns are A-Factors and rows are repetitions, both from 0, while OpenCellCurve takes
  // them from 1.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { OpenCellCurve(column + 1, row + 1); });

  UsePaintBox->OnMouseDown = [this](QMouseEvent* e) { UsePaintBoxMouseDown(int(e->position().x()), int(e->position().y())); };
  UsePaintBox->OnMouseMove = [this](QMouseEvent* e) { UsePaintBoxMouseMove(int(e->position().x()), int(e->position().y())); };
  UsePaintBox->OnMouseUp = [this](QMouseEvent* e) { UsePaintBoxMouseUp(int(e->position().x()), int(e->position().y())); };
}

TAnalysisDlg::~TAnalysisDlg() {
  // Only the registered window clears the pointer, so the end of one window cannot unregister
  // another.
  if (theWindow == this) theWindow = nullptr;
  StatsWindowNeighbours().ActivateElementWindow();
}

// Builds a page with the graph box above its tab sets and ties the box to a paint method. The box
// takes all spare height. The list runs upwards, so {RepTabSet, AFTabSet, LapsesTabSet} puts
// RepTabSet at the very bottom.
TGraphBox* TAnalysisDlg::AddGraphPage(const QString& caption, const std::vector<QTabBar*>& tabSets,
                                      void (TAnalysisDlg::*paint)(QPainter&)) {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* box = new TGraphBox(page);
  box->OnPaint = [this, paint](QPainter& p) { (this->*paint)(p); };
  l->addWidget(box, 1);
  // Tab sets are listed bottom to top.
  for (auto it = tabSets.rbegin(); it != tabSets.rend(); ++it) l->addWidget(*it);
  Notebook->addTab(page, caption);
  return box;
}

// The two-dimensional pages share one Graph and differ only in the box whose size they draw to.
// The data must therefore be that of the current page, which RefreshAnalysis sees to at every page
// change.
void TAnalysisDlg::DistrPaintBoxPaint(QPainter& p) { DrawGraph(p, Graph, DistrPaintBox->size()); }
void TAnalysisDlg::CurvePaintBoxPaint(QPainter& p) { DrawGraph(p, Graph, CurvePaintBox->size()); }
void TAnalysisDlg::GraphPaintBoxPaint(QPainter& p) { DrawGraph(p, Graph, GraphPaintBox->size()); }
void TAnalysisDlg::ApxPaintBoxPaint(QPainter& p) { DrawGraph(p, Graph, ApxPaintBox->size()); }
void TAnalysisDlg::UsePaintBoxPaint(QPainter& p) { DrawGraph(p, Graph, UsePaintBox->size()); }
void TAnalysisDlg::Curve3DPaintBoxPaint(QPainter& p) { DrawGraph3D(p, Graph3D, Curve3DPaintBox->size()); }
void TAnalysisDlg::PaintBox3DPaint(QPainter& p) { DrawGraph3D(p, Graph3D, PaintBox3D->size()); }

const TOptimizationRecord& TAnalysisDlg::Record() const {
  return db_.OptimizationRecord ? *db_.OptimizationRecord : EmptyRecord();
}

// update() only queues the painting, so it may be called before the graph data is filled in the
// same handler.
void TAnalysisDlg::InvalidateGraphs() {
  for (QWidget* w : {DistrPaintBox, CurvePaintBox, Curve3DPaintBox, GraphPaintBox, PaintBox3D, ApxPaintBox, UsePaintBox})
    w->update();
}

// Rebuilds what the current page shows, dropping any cropping or smoothing done on the graph. It
// does nothing while filling_ is set, so code that moves several tabs calls it once at the end.
void TAnalysisDlg::RefreshAnalysis() {
  if (filling_) return;
  Rotate->setEnabled(false);
  // Must come before the switch: ShowMatrix replaces every cell of the grid, and edits not yet
  // committed would be lost.
  CommitMatrixEdits();
  InvalidateGraphs();
  const int page = Notebook->currentIndex();
  ViewCombo->setVisible(page == pgDistributions);
  ViewMode->setVisible(page == pgDistributions);
  // The label holds the reading under the mouse on the use page and means nothing on the others.
  if (page != pgUse) XYLabel->clear();
  const TOptimizationRecord& r = Record();
  switch (page) {
    case pgDistributions:
      switch (DistrTabSet->currentIndex()) {
        case 0:
          ShowIntervalDistribution(Graph, db_.Header, ElementView);
          break;
        case 1:
          ShowAFactorDistribution(Graph, db_.Header, ElementView);
          break;
        case 2:
          ShowRepetitionDistribution(Graph, db_.Header, ElementView);
          break;
        default:
          ShowLapseDistribution(Graph, db_.Header, ElementView);
      }
      break;
    case pgCurves:
      // CurveRow depends on the repetition: at repetition 1 it is lapses plus one, later it is the
      // A-Factor index.
      ShowForgettingCurve(Graph, r, CurveRow, CurveRepetition);
      break;
    case pgCurves3D:
      Rotate->setEnabled(true);
      ShowRetention3D(Graph3D, r, Curve3DAFactor);
      break;
    case pgGraphs:
      switch (GraphTabset->currentIndex()) {
        case 0:
          ShowPriorityFIGraph(Graph, db_.Header);
          break;
        case 1:
          ShowFirstIntervalGraph(Graph, r);
          break;
        case 2:
          ShowDFactorGraph(Graph, r);
          break;
        case 3:
          ShowFirstGradeGraph(Graph, r);
          break;
        default:
          ShowGradeGraph(Graph, r);
      }
      break;
    case pgGraphs3D:
      Rotate->setEnabled(true);
      switch (ThreeDTabSet->currentIndex()) {
        case 0:
          ShowRFactor3D(Graph3D, r);
          break;
        case 1:
          ShowOFactor3D(Graph3D, r);
          break;
        default:
          ShowCases3D(Graph3D, r);
      }
      break;
    case pgApproximations:
      // The first tab, 1.2, is A-Factor index 1.
      ShowRFApproximation(Graph, r, ApxTabSet->currentIndex() + 1);
      break;
    case pgMatrices:
      if (const int tab = MatrixTabSet->currentIndex(); tab == mtOFactors)
        ShowOFMatrix();
      else if (tab == mtRFactors)
        ShowRFMatrix();
      else if (tab == mtCases)
        ShowCasesMatrix();
      else if (tab == mtIntervals)
        ShowIntervalMatrix();
      else
        ShowDFactorMatrix();
      break;
    case pgUse:
      ShowUseStatistics();
      break;
    default: break;
  }
}

// ---- matrices ----

void TAnalysisDlg::FillMatrixHeaders() {
  QStringList columns, rows;
  for (int i = 1; i <= 20; ++i) {
    columns << Q(FormatFloat("0.0", AFactorValue(i, kItemsKind)));
    rows << QString::number(i);
  }
  StringGrid1->setHorizontalHeaderLabels(columns);
  StringGrid1->setVerticalHeaderLabels(rows);
}

// Fills the grid with one of the five matrices and sets whether it can be edited. The texts are
// indexed from 1 as [A-Factor][repetition], while the grid wants row first and counts from 0:
// texts[3][5] goes to row 4, column 2.
void TAnalysisDlg::ShowMatrix(int tab) {
  const TMatrixTexts texts = MatrixTexts(Record(), tab);
  // Case counts change the memory model: editable only with full access.
  const bool editable = tab == mtCases && CurrentAccessLevel() == alFullAccess && db_.OptimizationRecord;
  gridMatrix_ = tab;
  // Setting an item raises itemChanged, which would mark the matrix as edited by the user.
  filling_ = true;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) {
      auto* cell = new QTableWidgetItem(Q(texts[std::size_t(i)][std::size_t(j)]));
      cell->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // The table takes ownership of the new item and deletes the one it replaces.
      StringGrid1->setItem(j - 1, i - 1, cell);
    }
  filling_ = false;
  FitMatrixGrid();
  StringGrid1->setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::SelectedClicked
                                        : QAbstractItemView::NoEditTriggers);
}

// Writes user edits in the grid back to the optimization record. It must run while the grid still
// holds the edited matrix, so RefreshAnalysis and OKClick call it before they go on.
void TAnalysisDlg::CommitMatrixEdits() {
  // A cell still being typed in is an edit too: a click on a tab leaves the focus in it.
  CommitOpenCellEditor(StringGrid1);
  if (EditedMatrix != mtRFactors && EditedMatrix != mtCases) return;
  const int tab = EditedMatrix;
  // Clears the mark before anything else can return, so an edit is handled once. Without a record
  // or full access it is dropped.
  EditedMatrix = 6;
  if (!db_.OptimizationRecord || CurrentAccessLevel() != alFullAccess) return;
  // The whole grid is handed over, not just the changed cell, in the same [A-Factor][repetition]
  // order that ShowMatrix uses. A position without an item stays an empty text.
  TMatrixTexts texts;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j)
      if (QTableWidgetItem* cell = StringGrid1->item(j - 1, i - 1))
        texts[std::size_t(i)][std::size_t(j)] = cell->text().toStdString();
  CommitMatrixTexts(*db_.OptimizationRecord, tab, texts);
  // The algorithm's scratch copy no longer matches the committed model.
  OptimizationRecordReplaced();
}

void TAnalysisDlg::OpenCellCurve(int column, int row) {
  // The curve of the clicked cell, whatever the row tab sets showed before.
  CurveRepetition = std::uint8_t(std::clamp(row, 1, 20));
  // Row 1 holds lapses, and the lapse tabs run from 0 to 10, so the column is limited to 11. A
  // click on column 15 of row 1 opens "10" lapses; column 5 of row 3 opens repetition 3 at
  // A-Factor 2.4.
  CurveRow = std::uint8_t(row < 2 ? std::min(column, 11) : std::clamp(column, 1, 20));
  // The tab handlers still run and set the same values again, but their refreshes are held back.
  // One refresh follows when all tabs are in place.
  filling_ = true;
  Notebook->setCurrentIndex(pgCurves);
  RepTabSet->setCurrentIndex(CurveRepetition - 1);
  // Set directly, because RepTabSetChange swaps the tab sets only when CurveRepetition changes in
  // its own call, and here it has already been changed.
  LapsesTabSet->setVisible(CurveRepetition == 1);
  AFTabSet->setVisible(CurveRepetition != 1);
  (CurveRepetition == 1 ? LapsesTabSet : AFTabSet)->setCurrentIndex(CurveRow - 1);
  filling_ = false;
  RefreshAnalysis();
}

void TAnalysisDlg::RepTabSetChange(int t) {
  // Read before CurveRepetition is overwritten; the tab sets are swapped only when moving to or
  // from the first repetition.
  const bool wasFirst = CurveRepetition == 1;
  CurveRepetition = std::uint8_t(t + 1);
  if (!wasFirst && t == 0) {
    AFTabSet->hide();
    LapsesTabSet->show();
  } else if (wasFirst && t != 0) {
    LapsesTabSet->hide();
    AFTabSet->show();
  }
  RefreshAnalysis();
}

void TAnalysisDlg::LapsesTabSetChange(int t) {
  // The tab for 0 lapses is curve row 1.
  CurveRow = std::uint8_t(t + 1);
  RefreshAnalysis();
}

void TAnalysisDlg::FitMatrixGrid() {
  // Divides the space by 21, for 20 cells and the header. A grid 1050 wide gives 1050 / 21 - 2 =
  // 48 per column, and never less than 30.
  const int w = std::max(30, StringGrid1->width() / 21 - 2);
  int h = StringGrid1->height() / 21 - 2;
  // Keeps rows at least 11 high: a grid 252 high gives 252 / 21 - 2 = 10, which is raised to 11.
  if (h <= 10) h = 11;
  for (int c = 0; c < 20; ++c) StringGrid1->setColumnWidth(c, w);
  for (int r = 0; r < 20; ++r) StringGrid1->setRowHeight(r, h);
  InvalidateGraphs();
}

// ---- commands ----

QTabBar* TAnalysisDlg::PageTabSet() const {
  // Indexed by TPage. The use page gives its categories, so Next and Previous there step through
  // categories and not through single uses.
  QTabBar* sets[] = {DistrTabSet, RepTabSet, AF3DTabSet, GraphTabset, ThreeDTabSet, ApxTabSet, MatrixTabSet, CatSet};
  const int page = Notebook->currentIndex();
  return page >= 0 && page < 8 ? sets[page] : nullptr;
}

void TAnalysisDlg::NextTab(int delta) {
  QTabBar* bar = PageTabSet();
  if (!bar || bar->count() == 0) return;
  // Wraps at both ends. Adding the count keeps the left side of % from going negative: from tab 0
  // of 5, a step of -1 gives (0 - 1 + 5) % 5 = 4.
  bar->setCurrentIndex((bar->currentIndex() + delta + bar->count()) % bar->count());
}

void TAnalysisDlg::FirstTab() {
  if (Notebook->currentIndex() == pgUse) return;
  if (QTabBar* bar = PageTabSet()) bar->setCurrentIndex(0);
}

namespace {
// The pages that draw from Graph. Cropping applies to these alone; the others use Graph3D or the
// grid.
bool TwoDimensional(int page) {
  return page == pgDistributions || page == pgCurves || page == pgGraphs || page == pgApproximations || page == pgUse;
}
}  // namespace

// Repaints only when the cut reports success. RefreshAnalysis is not called, as it would fill the
// graph again and undo the cut.
void TAnalysisDlg::CropLeft() {
  if (TwoDimensional(Notebook->currentIndex()) && CutOffLeft(Graph)) InvalidateGraphs();
}

void TAnalysisDlg::CropRight() {
  if (TwoDimensional(Notebook->currentIndex()) && CutOffRight(Graph)) InvalidateGraphs();
}

void TAnalysisDlg::CropTop() {
  if (TwoDimensional(Notebook->currentIndex()) && CutOffTop(Graph)) InvalidateGraphs();
}

// Smooths whichever graph the page draws from; the matrices have none and stay as they are. Each
// click smooths the result of the last one, until a refresh brings the figures back.
void TAnalysisDlg::SmoothClick() {
  const int page = Notebook->currentIndex();
  if (TwoDimensional(page)) {
    SmoothGraph(Graph);
  } else if (page == pgCurves3D || page == pgGraphs3D) {
    Graph3D.Smooth();
  }
  InvalidateGraphs();
}

void TAnalysisDlg::RotateClick() {
  Graph3D.Rotate();
  InvalidateGraphs();
}

void TAnalysisDlg::OKClick() {
  // closeEvent stores only the placement and the settings, so matrix edits are committed here
  // first.
  CommitMatrixEdits();
  close();
}

// Finds the view by its text, then redraws. A text that matches none of the three names leaves
// ElementView as it was.
void TAnalysisDlg::ViewComboChange() {
  const std::string text = ViewCombo->currentText().toStdString();
  for (std::uint8_t v = 0; v < 3; ++v)
    if (text == kViewNames[v]) ElementView = v;
  // A view picked in the combo shows on the button as well.
  ShowViewGlyph(ElementView);
  RefreshAnalysis();
  if (OK->isVisible()) OK->setFocus();
}

void TAnalysisDlg::ViewModeClick() {
  const QString text = ViewCombo->currentText();
  // Goes from all to items to topics and back to all. Setting the combo's index runs
  // ViewComboChange at once, so ElementView is already the new view when the glyph is set.
  const int next = text == kViewNames[0] ? 1 : text == kViewNames[1] ? 2 : 0;
  ViewCombo->setCurrentIndex(next);
  ShowViewGlyph(ElementView);
}

void TAnalysisDlg::ShowViewGlyph(int v) {
  // A number outside 0 to 2 blanks the button instead of reading past the array.
  ViewMode->setText(v >= 0 && v < 3 ? kViewGlyphs[v] : "");
  ViewMode->update();
}

void TAnalysisDlg::BitBtn2Click() {
  // The button panel is left out of the picture. A layout normally adjusts later, from the event
  // loop, so activate() forces it before printing and again once the panel is back.
  Bottom->hide();
  // The notebook takes the panel's place in the picture.
  layout()->activate();
  if (PrintForm) PrintForm(*this);
  Bottom->show();
  layout()->activate();
}

// ---- use statistics ----

void TAnalysisDlg::CatSetClick() {
  // Removing and adding tabs moves the current index, and each move would otherwise load a series
  // from a half-filled set. The statistics are read once, after the new first tab is chosen, and
  // only if the use page is showing.
  filling_ = true;
  while (UseSet->count() > 0) UseSet->removeTab(0);
  for (const auto& use : UsesOfCategory(CatSet->currentIndex())) UseSet->addTab(Q(use.Tab));
  UseSet->setCurrentIndex(0);
  filling_ = false;
  if (Notebook->currentIndex() == pgUse) ShowUseStatistics();
  InvalidateGraphs();
}

// Loads the series of the chosen use into Graph. The category and use tabs are the indexes into
// UsesOfCategory, so the tabs must be added in its order. With no tab selected the index is -1 and
// the graph is left alone.
void TAnalysisDlg::ShowUseStatistics() {
  const auto& uses = UsesOfCategory(CatSet->currentIndex());
  const int u = UseSet->currentIndex();
  if (u < 0 || u >= int(uses.size())) return;
  // The page only reads the day files: the collection writes them when it opens, closes and changes day.
  try {
    const TUseEntry& use = uses[std::size_t(u)];
    // With the collection closed, 0 is passed in place of today's day number.
    PaintUseStatistics(Graph, UseSeries(db_, use), use.Name, use.Divisor, db_.IsOpen ? db_.Today() : 0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error painting use statistics", &e);
  }
}

// Only remembers where the button went down; the gesture is judged from both ends when it is
// released.
void TAnalysisDlg::UsePaintBoxMouseDown(int x, int y) {
  UseDownX = x;
  UseDownY = y;
}

void TAnalysisDlg::UsePaintBoxMouseMove(int x, int y) {
  int index = 0, pixelY = 0;
  double xValue = 0, yValue = 0, value = 0;
  // Away from the graph's points there is nothing to report, so the old reading is removed.
  if (!Graph.PointAt(x, y, index, pixelY, xValue, yValue, value)) {
    XYLabel->clear();
    return;
  }
  // The horizontal value is a day number held as a double, so it is rounded to a whole day before
  // it becomes a date.
  std::string text = DayToDateText(std::int32_t(std::nearbyint(xValue))) + ": ";
  // The graph's vertical title tells which use is shown. For this one the value is a priority,
  // given with five decimals and its position; if the position cannot be worked out, "?" is shown
  // and the reading still appears.
  if (Graph.YTitle.find("prioritymissed") != std::string::npos) {
    std::string position = "?";
    try {
      position = std::to_string(PriorityToPosition(value));
    } catch (const std::exception&) {
    }
    text += FormatFloat("0.#####", value) + " (Posit=" + position + ")";
  } else {
    text += FormatFloat("0.###", value);
  }
  XYLabel->setText(Q(text));
}

void TAnalysisDlg::UsePaintBoxMouseUp(int x, int y) {
  // The graph is repainted only when the drag or click changed it.
  if (ApplyUseGesture(Graph, UseDownX, UseDownY, x, y)) InvalidateGraphs();
}

// ---- life cycle ----

void TAnalysisDlg::ReadSettings() {
  // Without settings the tabs stay as the constructor left them. Stored numbers are clamped below,
  // since the file may hold an index that no tab has.
  if (!db_.Settings) return;
  try {
    const TIniFile& ini = *db_.Settings;
    filling_ = true;
    Notebook->setCurrentIndex(std::clamp(ini.ReadInteger("Defaults", "Analysis page", 1), 0, 7));
    CatSet->setCurrentIndex(std::clamp(ini.ReadInteger("Defaults", "Use page", 0), 0, CatSet->count() - 1));
    filling_ = false;
    // Called directly because setting the category raises no signal when the index does not
    // change. The uses of the category must be in place before the subpage is read and clamped to
    // their number.
    CatSetClick();
    // CatSetClick leaves the flag off, so it is set again for the remaining tabs.
    filling_ = true;
    // A category without uses would give an upper limit of -1, below the lower one, which
    // std::clamp does not allow.
    UseSet->setCurrentIndex(std::clamp(ini.ReadInteger("Defaults", "Use subpage", 0), 0, std::max(0, UseSet->count() - 1)));
    DistrTabSet->setCurrentIndex(std::clamp(ini.ReadInteger("Defaults", "Distributions page", 0), 0, 3));
    GraphTabset->setCurrentIndex(std::clamp(ini.ReadInteger("Defaults", "Graphs page", 3), 0, 4));
    filling_ = false;
  } catch (const std::exception& e) {
    // An exception may come while the flag is on; left that way, it would stop every later
    // refresh.
    filling_ = false;
    ShowErrorWithException("Error in INI file", &e);
  }
}

void TAnalysisDlg::WriteSettings() {
  // At read-only access the user can still move between pages, but the choice is not stored.
  if (!db_.Settings || CurrentAccessLevel() == alReadOnly) return;
  try {
    TIniFile& ini = *db_.Settings;
    ini.WriteInteger("Defaults", "Analysis page", Notebook->currentIndex());
    ini.WriteInteger("Defaults", "Use page", CatSet->currentIndex());
    ini.WriteInteger("Defaults", "Use subpage", UseSet->currentIndex());
    ini.WriteInteger("Defaults", "Distributions page", DistrTabSet->currentIndex());
    ini.WriteInteger("Defaults", "Graphs page", GraphTabset->currentIndex());
  } catch (const std::exception& e) {
    ShowErrorWithException("Error in INI file", &e);
  }
}

void TAnalysisDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The rest is done once per window. Later show events, such as the return from a minimized
  // state, must not reset the page and view the user has chosen.
  if (shown_) return;
  shown_ = true;
  RestoreFormPlacement(this, "Analysis");
  CurveRow = CurveRepetition = Curve3DAFactor = 1;
  ElementView = 0;
  {
    // Without the blocker a change of the combo would run ViewComboChange and refresh before the
    // settings are read.
    const QSignalBlocker block(ViewCombo);
    ViewCombo->setCurrentIndex(0);
  }
  ShowViewGlyph(0);
  // Reading comes before the refresh because it moves the tabs with refreshes held back; the
  // single call after it draws the stored page.
  ReadSettings();
  RefreshAnalysis();
  FitMatrixGrid();
  OK->setFocus();
}

// Settings are written while the tab sets still exist; the window is deleted after the close is
// accepted.
void TAnalysisDlg::closeEvent(QCloseEvent* event) {
  SaveFormPlacement(this, "Analysis");
  WriteSettings();
  QWidget::closeEvent(event);
}

// Adds to the normal handling: activation restores the placement, fits the grid and hides undocked
// toolbars, and deactivation does the reverse. The event is passed on in either case.
bool TAnalysisDlg::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    RestoreFormPlacement(this, "Analysis");
    FitMatrixGrid();
    StatsWindowNeighbours().HideUndockedToolbars();
  } else if (event->type() == QEvent::WindowDeactivate) {
    // Kept at every deactivation, so that a window still open when the program ends keeps its place.
    SaveFormPlacement(this, "Analysis");
    StatsWindowNeighbours().ShowToolbars();
  }
  return QWidget::event(event);
}

void TAnalysisDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitMatrixGrid();
}

bool TAnalysisDlg::eventFilter(QObject* watched, QEvent* event) {
  // The grid is only watched here: the base class gets the event next, so the grid still handles
  // it itself.
  if (watched == StringGrid1 && (event->type() == QEvent::Resize || event->type() == QEvent::FocusIn)) FitMatrixGrid();
  return QWidget::eventFilter(watched, event);
}

// Close is the window's default button: Enter that no control took closes as Close does (a button that
// has the focus is pressed instead). Esc is the pop-up menu's Close.
void TAnalysisDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries KeypadModifier, so that one is ignored. With Ctrl, Shift or
  // Alt held the key goes on to the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    (focused && focused->isEnabled() ? focused : OK)->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TAnalysisDlg::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

// Brings an open window to the front instead of making a second one; db is used only when a window
// is created. The caller must not delete the window, and the reference ends when it is closed.
TAnalysisDlg& OpenAnalysisWindow(TDatabase& db) {
  if (theWindow) {
    BringWindowToFront(theWindow);
    return *theWindow;
  }
  auto* window = new TAnalysisDlg(db);
  window->show();
  return *window;
}

// Does nothing when no window is open. Unlike the queued update inside RefreshAnalysis, repaint()
// draws before the call returns.
void RefreshAnalysisWindow() {
  if (!theWindow) return;
  theWindow->RefreshAnalysis();
  theWindow->repaint();
}
