// The element data window: two grids, the element's stored parameters on the left and the predicted
// outcome of the repetition being graded on the right.
#include "scheduling/ui/element_data_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <exception>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "scheduling/element_data.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/value_grid.h"

namespace {

// EnsureElementDataWindow sets this and the destructor clears it, so when a parent deletes the
// window ElementDataWindow() gives null again instead of a dangling pointer.
TElementDataWindow* theWindow = nullptr;

// Used for the row height and for the first window height, where one pixel more is counted for
// each row.
constexpr int kDefaultRowHeight = 17;

// Puts an item into both cells of each row, because SetText and DecorateGrid use item() without
// testing for null. The label items lack the editable flag, so the names, which serve as lookup
// keys, cannot be typed over; the value items keep the default flags.
QTableWidget* MakeGrid(QWidget* parent, const std::string& name) {
  auto* grid = new QTableWidget(kElementDataRows, 2, parent);
  grid->setObjectName(QString::fromStdString(name));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  // Dragging a row header changes only the visual order. The logical row of a cell stays the same,
  // so lookups by row are not disturbed and StringGrid1RowMoved has to translate.
  grid->verticalHeader()->setSectionsMovable(true);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int r = 0; r < kElementDataRows; ++r) {
    auto* label = new QTableWidgetItem();
    label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(r, 0, label);
    grid->setItem(r, 1, new QTableWidgetItem());
  }
  return grid;
}

void SetText(QTableWidget* grid, int row, int column, const std::string& text) {
  grid->item(row, column)->setText(QString::fromStdString(text));
}

}  // namespace

TElementDataWindow::TElementDataWindow(TDatabase& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
  setObjectName("TParams");
  setWindowTitle(kElementDataCaption);
  // The grids take the main window's font with the window.
  TakeMainWindowFont(this);
  StringGrid1 = MakeGrid(this, "StringGrid1");
  StringGrid2 = MakeGrid(this, "StringGrid2");
  // The prediction is only shown; edits there would have no effect.
  StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double click opens the repetition history, so editing starts by typing or F2.
  StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  // The labels must be in place before the first fill, since ShowElement, CellText and
  // ApplyCellEdit all find a value by the text in column 0.
  const auto& names = ElementDataRowNames();
  for (int r = 0; r < kElementDataRows; ++r) SetText(StringGrid1, r, 0, names[std::size_t(r)]);
  const auto& predicted = RepetitionDataRowNames();
  for (int r = 0; r < kElementDataRows; ++r) SetText(StringGrid2, r, 0, predicted[std::size_t(r)]);
  DecorateGrid(StringGrid1);
  DecorateGrid(StringGrid2);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Each grid takes half of the client area.
  layout->addWidget(StringGrid1, 1);
  layout->addWidget(StringGrid2, 1);

  PopupMenu1 = new QMenu(this);
  MIDifficulty = PopupMenu1->addAction("Difficulty");
  MIDifficulty->setStatusTip("Show the estimation of element's difficulty");
  MIDifficulty->setToolTip("Show the estimation of element's difficulty");
  MINextWindow = PopupMenu1->addAction("Next window");
  MINextWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  MINextWindow->setShortcutContext(Qt::WindowShortcut);
  addAction(MINextWindow);
  connect(MIDifficulty, &QAction::triggered, this, [this] { MIDifficultyClick(); });
  connect(MINextWindow, &QAction::triggered, this, [this] { MINextWindowClick(); });

  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    connect(grid, &QTableWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenu1->popup(grid->viewport()->mapToGlobal(at)); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGrid1DblClick(); });
  }
  connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this, [this] { StringGrid1RowMoved(); });
  // Connected after the names are written. cellChanged is emitted for changes made by code as well
  // as by the user, so later fills have to block it.
  connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) { ValueEdited(row, column); });
  StringGrid1->installEventFilter(this);

  SetInitialBounds();
  // While the window is minimized ShowElement sets only the plain caption; changeEvent puts the
  // element's caption in once the window is restored.
  setWindowState(Qt::WindowMinimized);
}

TElementDataWindow::~TElementDataWindow() {
  if (theWindow == this) theWindow = nullptr;
}

// Derives the first size from the style's metrics. With a screen 1024 wide, also the value taken
// when there is no screen, the width is 768; a title bar of 20 puts the corner at 60, 60.
void TElementDataWindow::SetInitialBounds() {
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const QScreen* screen = QApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  const int gridHeight = kElementDataRows * (kDefaultRowHeight + 1) + 2 * frame;
  setGeometry(3 * caption, 3 * caption, int(std::nearbyint(0.75 * screenWidth)), gridHeight + caption + 2 * frame);
}

// Gives the logical row of the first match, whatever the visual order, or -1 when no row has that
// label.
int TElementDataWindow::RowOfLabel(const QTableWidget* grid, const std::string& label) const {
  for (int r = 0; r < grid->rowCount(); ++r)
    if (GridText(grid, r, 0) == label) return r;
  return -1;
}

// Any grid number other than 2 reads the left grid. A label that is not found gives an empty
// string, just as an empty cell does, so a caller cannot tell the two apart.
std::string TElementDataWindow::CellText(int grid, const std::string& label) const {
  const QTableWidget* g = grid == 2 ? StringGrid2 : StringGrid1;
  const int row = RowOfLabel(g, label);
  return row < 0 ? std::string() : GridText(g, row, 1);
}

// Stores the element before any test, so a later Refresh or edit acts on it even if this call
// returns early. With element 0, a closed database or a computation that filled nothing, the cells
// keep their former texts.
void TElementDataWindow::ShowElement(std::int32_t element) {
  ShownElement = element;
  setWindowTitle(QString::fromStdString(element == 0 || isMinimized() ? std::string(kElementDataCaption)
                                                                       : ElementCaption(element)));
  if (element == 0 || !db_.IsOpen) return;
  // Emptied before the computation, so that the summary of the previous element does not remain
  // when the fill fails; the new one is stored near the end.
  ElementSummaryText().clear();
  const TElementDataFill fill = ComputeElementData(db_, element);
  if (!fill.Filled) return;
  IElementDataNeighbours& n = ElementDataNeighbours();
  {
    // Without the block each setText would reach ValueEdited, be applied as a user's edit and
    // start another fill. The filling_ flag is a second guard for the same case.
    const QSignalBlocker block(StringGrid1);
    filling_ = true;
    // Values are matched by label, not by position, because the user can reorder the names. A row
    // whose label has no entry in the result keeps its text.
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
      const auto it = fill.Values.find(GridText(StringGrid1, r, 0));
      if (it != fill.Values.end()) SetText(StringGrid1, r, 1, it->second);
    }
    DecorateGrid(StringGrid1);
    filling_ = false;
  }
  const auto priority = fill.Values.find("Priority");
  if (priority != fill.Values.end()) n.SetPriorityPanel(priority->second);
  // This window can show another element than the element window does. Then the prediction is
  // cleared and the navigation hint is left alone, while the priority panel and status hint are
  // still set.
  const bool shownThere = n.ElementWindowElement() == element;
  // A prediction stays only while the element window grades this very element.
  if (!(shownThere && n.NextRepetitionPageShown())) ClearRepetitionData();
  if (shownThere) n.SetNavigationHint(fill.MultiLineSummary);
  ElementSummaryText() = fill.Summary;
  n.SetStatusHint(ElementSummaryText());
}

void TElementDataWindow::Refresh() { ShowElement(ShownElement); }

// The right grid: the prediction's rows under their names.
template <class Texts>
void TElementDataWindow::FillPrediction(const Texts& texts) {
  const auto& names = RepetitionDataRowNames();
  // Writes every row, with an empty text where the prediction has none, so nothing of an earlier
  // prediction can remain among the new values.
  for (int r = 0; r < kElementDataRows; ++r) {
    const std::string& label = names[std::size_t(r)];
    SetText(StringGrid2, r, 0, label);
    const auto it = texts.find(label);
    SetText(StringGrid2, r, 1, it == texts.end() ? std::string() : it->second);
  }
  DecorateGrid(StringGrid2);
}

void TElementDataWindow::ShowItemRepetitionData(const TRepetitionData& data) {
  try {
    // The priority is taken as text from the left grid, so it is the one left by the last fill or
    // edit there and not a fresh reading.
    const auto texts = ItemRepetitionTexts(db_, data, CellText(1, "Priority"));
    FillPrediction(texts);
    ElementDataNeighbours().SetDatePanel(NextRepetitionDateText(db_, data.NextRepetition));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying repetition data", &e);
  }
}

void TElementDataWindow::ShowTopicRepetitionData(const TElementInfo& info) {
  try {
    IElementDataNeighbours& n = ElementDataNeighbours();
    // The element window's element goes first; the one of the last fill serves only when that
    // window reports 0.
    const std::int32_t element = n.ElementWindowElement() != 0 ? n.ElementWindowElement() : ShownElement;
    std::string datePanel;
    const auto texts = TopicRepetitionTexts(db_, element, info, LearningNeighbours().LearningMode(), datePanel);
    FillPrediction(texts);
    n.SetDatePanel(datePanel);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying repetition data", &e);
  }
}

// Empties only the value column and keeps the labels. The grid is decorated again because the
// colours depend on the values just removed.
void TElementDataWindow::ClearRepetitionData() {
  for (int r = 0; r < StringGrid2->rowCount(); ++r) SetText(StringGrid2, r, 1, std::string());
  DecorateGrid(StringGrid2);
  ElementDataNeighbours().SetDatePanel(std::string());
}

// Hands over the current row as a pair of label and value. With no current row or no element
// nothing is applied, yet the grid is still filled again.
void TElementDataWindow::ApplyCellEdit() {
  const int row = StringGrid1->currentRow();
  if (row >= 0 && ShownElement != 0)
    ApplyElementDataEdit(db_, ShownElement, GridText(StringGrid1, row, 0), GridText(StringGrid1, row, 1));
  // The next fill shows what was stored and overwrites an edit that took no effect.
  ShowElement(ShownElement);
}

void TElementDataWindow::ValueEdited(int row, int column) {
  if (filling_ || column != 1) return;
  // ApplyCellEdit reads the current row, so the edited row is made current first.
  StringGrid1->setCurrentCell(row, column);
  ApplyCellEdit();
}

void TElementDataWindow::DecorateGrid(QTableWidget* grid) {
  // Tooltips, colours and alignment are item data too, and setting them emits cellChanged. The
  // blocker restores the earlier state when it ends, so the call nested in ShowElement's own block
  // does not release that one too soon.
  const QSignalBlocker block(grid);
  for (int r = 0; r < grid->rowCount(); ++r) {
    const std::string label = GridText(grid, r, 0);
    const std::string value = GridText(grid, r, 1);
    const QString hint = QString::fromStdString(ElementDataHint(label));
    grid->item(r, 0)->setToolTip(hint);
    QTableWidgetItem* cell = grid->item(r, 1);
    cell->setToolTip(hint);
    std::int32_t color = 0;
    if (ElementDataCellColor(label, value, color)) {
      cell->setBackground(ToQColor(color, palette()));
      cell->setForeground(QColor(Qt::black));
      cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
      // A null value returns the role to its default, so a cell coloured for the previous element
      // takes the palette's colours again.
      cell->setData(Qt::BackgroundRole, QVariant());
      cell->setData(Qt::ForegroundRole, QVariant());
      cell->setData(Qt::TextAlignmentRole, QVariant());
    }
  }
}

// Writes the visual order back into the shared name list, from which a window built later takes
// its rows. If logical row 2 is dragged to the top, logicalIndex(0) is 2 and its label becomes
// names[0]. The labels are read from the grid, which the loop does not change, so overwriting the
// list is harmless.
void TElementDataWindow::StringGrid1RowMoved() {
  auto& names = ElementDataRowNames();
  const QHeaderView* header = StringGrid1->verticalHeader();
  for (int visual = 0; visual < kElementDataRows; ++visual)
    names[std::size_t(visual)] = GridText(StringGrid1, header->logicalIndex(visual), 0);
}

// Connected to both grids, so a double click on the prediction opens the history as well.
void TElementDataWindow::StringGrid1DblClick() {
  if (ShownElement != 0) ElementDataNeighbours().ShowRepetitionHistory(ShownElement);
}

void TElementDataWindow::MIDifficultyClick() {
  if (ShownElement != 0 && db_.IsOpen) ShowElementDifficulty(db_, ShownElement);
}

void TElementDataWindow::MINextWindowClick() { ElementDataNeighbours().ActivateElementWindow(); }

bool TElementDataWindow::eventFilter(QObject* watched, QEvent* event) {
  // Sees the keys that go to the grid itself. The Alt branch does not consume the key, which is
  // still tested below and passed on.
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // With Alt held any key first brings the element window to the front.
    if (key->modifiers() & Qt::AltModifier) ElementDataNeighbours().ActivateElementWindow();
    // Enter, Up and Down apply what the current row holds (an open editor commits through cellChanged).
    const int k = key->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down) &&
        !GridEditorOpen(StringGrid1)) {
      // Runs before the table handles the key, so the current row is still the one being left. Up
      // and Down are then passed on to move the selection, while Enter stops here.
      ApplyCellEdit();
      return k == Qt::Key_Return || k == Qt::Key_Enter;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TElementDataWindow::closeEvent(QCloseEvent* event) {
  // The window lives for the run: closing only hides it.
  event->ignore();
  hide();
}

void TElementDataWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitGrids();
}

void TElementDataWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitGrids();
}

void TElementDataWindow::FitGrids() {
  FitNowAndLater(this, [this] {
    FitValueGrid(StringGrid1, kElementDataRows, 2);
    FitValueGrid(StringGrid2, kElementDataRows, 2);
  });
}

// Keeps the caption in step with the window state: the plain one while minimized, the element's
// own after restoring. ShowElement applies the same rule when the element changes.
void TElementDataWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized())
    setWindowTitle(kElementDataCaption);
  else if (ShownElement != 0)
    setWindowTitle(QString::fromStdString(ElementCaption(ShownElement)));
}

TElementDataWindow* ElementDataWindow() { return theWindow; }

// The database and parent count only in the call that creates the window; later calls return the
// existing one and ignore both.
TElementDataWindow& EnsureElementDataWindow(TDatabase& db, QWidget* parent) {
  if (!theWindow) theWindow = new TElementDataWindow(db, parent);
  return *theWindow;
}
