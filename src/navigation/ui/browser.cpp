/*
 * Shows a set of elements as a table and runs commands on it. SetItems hands over the set and
 * registers the browser under its kind; TBrowserModel then reads a row from the collection when it
 * is drawn or touched and caches it until the next refresh. Rows count from 1 and 0 means none,
 * while the model's indexes count from 0. Marks lie beside the set by row, with '+' for selected
 * and '.' for deleted. Moving to a row posts a message that makes the element window follow, and
 * showingRow_ suppresses this when the browser moves itself. Links left unset disable or skip what
 * depends on them.
 */
#include "navigation/ui/browser.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/value_grid.h"
#include "foundation/formats.h"
#include "foundation/ui/window_placement_ui.h"
#include "collection/subset_operations.h"
#include "navigation/browser_rows.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/find_dialog.h"
#include "platform/posted_messages.h"

// One table shared by all browsers. Name and Width are kept by place from the left, as SaveColumns
// writes them, while SortBy looks Reversed up by logical column number.
std::array<TBrowserColumn, 18> BrowserColumns = [] {
  std::array<TBrowserColumn, 18> columns;
  static constexpr int widths[18] = {22, 39, 200, 35, 30, 28, 63, 65, 40, 29, 33, 43, 52, 30, 52, 30, 52, 53};
  for (int i = 0; i < 18; ++i) columns[std::size_t(i)] = {BrowserColumnNames()[std::size_t(i)], widths[i], false};
  return columns;
}();

TBrowserServices BrowserServices;

namespace {

// The browser's private messages (WM_USER + n).
constexpr int kSortMessage = 27, kRefreshMessage = 30, kShowElementMessage = 50;
// Logical column numbers, which index BrowserColumnNames. They stay the same when the user drags a
// column elsewhere.
constexpr int kSelColumn = 0, kNoColumn = 1, kTitleColumn = 2, kTypeColumn = 11, kElNoColumn = 17;

// Holds one browser for a kind; SetItems replaces an earlier entry. A browser given a set of
// another kind can stand under both, which is why the destructor goes through the whole map.
std::map<std::uint8_t, TBrowser*>& Browsers() {
  static std::map<std::uint8_t, TBrowser*> browsers;
  return browsers;
}
TBrowser* activeBrowser = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The grid's model: rows are read from the collection only when they are drawn or touched, and
// forgotten on every refresh.
class TBrowserModel : public QAbstractTableModel {
 public:
  TBrowserModel(TBrowser& browser, TDatabase& db) : QAbstractTableModel(&browser), b_(browser), db_(db) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(b_.ElementCount());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 18; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 18)
      return QAbstractTableModel::headerData(section, orientation, role);
    return QString(BrowserColumnNames()[std::size_t(section)]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = index.row() + 1, column = index.column();
    // Reading the row comes before its text is built, because the first read also settles the mark
    // that the selection column shows.
    const TBrowserRow* r = Row(row);
    if (!r) return {};
    const std::string text = Text(row, *r, column);
    switch (role) {
      case Qt::DisplayRole: return Q(text);
      case Qt::ToolTipRole:
        return PlainToolTip(Q(ColumnHint(BrowserColumnNames()[std::size_t(column)], r->Texts[kTitleColumn])));
      case Qt::BackgroundRole: {
        const std::int32_t color = BrowserCellColor(BrowserColumnNames()[std::size_t(column)], text);
        return ToQColor(color, QApplication::palette());
      }
      case Qt::ForegroundRole: {
        const std::int32_t color = BrowserCellColor(BrowserColumnNames()[std::size_t(column)], text);
        // Cells in the window or button colour take the palette's matching text colour and so
        // follow a dark palette. Other backgrounds do not come from the palette and get black
        // text.
        if (color == clWindow) return QApplication::palette().color(QPalette::Text);
        if (color == clBtnFace) return QApplication::palette().color(QPalette::ButtonText);
        return QColor(Qt::black);
      }
      case Qt::FontRole:
        // The type column is drawn at 0.6 of the grid's size: a 20-pixel font becomes 12 pixels. A
        // font of 8 points or less is left alone, and one without a pixel size is scaled in
        // points.
        if (column == kTypeColumn) {
          // The contents tree's font is usually given in pixels: its size in points decides.
          QFont small = Grid().font();
          TFont size;
          FromQFont(small, size);
          if (size.Size() <= 8) return {};
          if (small.pixelSize() > 0)
            small.setPixelSize(std::max(1, RoundNearest(small.pixelSize() * 0.6)));
          else
            small.setPointSizeF(small.pointSizeF() * 0.6);
          return small;
        }
        return {};
      case Qt::DecorationRole:
        if ((column == kTitleColumn || column == kTypeColumn) && r->Icon >= 0) return TContentsModel::NodeIcon(r->Icon);
        return {};
      default: return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // The row's data, read now when it was not yet.
  const TBrowserRow* Row(int row) const {
    // The pointer returned points into the cache, so it holds only until the row is forgotten or
    // the cache is cleared or resized. Fetch it again after anything that may refresh the browser.
    if (row < 1 || row > b_.ElementCount()) return nullptr;
    // Forget leaves the cache empty, so the first row asked for afterwards makes room for the
    // whole set, with the slots still unread.
    if (rows_.size() < std::size_t(b_.ElementCount())) rows_.resize(std::size_t(b_.ElementCount()));
    auto& slot = rows_[std::size_t(row - 1)];
    if (!slot) {
      try {
        std::int32_t e = b_.RowElement(row);
        // A number beyond the collection is emptied in the set rather than read.
        if (e > db_.ElementCount()) {
          // The set itself is changed here: the row stays, but its element number is 0 from now on
          // and it is shown as an empty row.
          b_.Items->PutElement(row, 0);
          e = 0;
        }
        slot = e > 0 ? FillBrowserRow(db_, e) : TBrowserRow{};
      } catch (const std::exception& ex) {
        // An empty row is kept after a failure, so the same error is not shown again at every
        // repaint; the next refresh tries the read again.
        slot = TBrowserRow{};
        ShowErrorWithException("Cannot set item row data", &ex);
      }
      // A deleted element overrides a selection made before the row was read. Otherwise '+'
      // survives the read, and an untouched 0 becomes '-'.
      b_.SetMark(row, slot->Deleted ? '.' : b_.Mark(row) == '+' ? '+' : '-');
    }
    return &*slot;
  }
  bool Filled(int row) const {
    return row >= 1 && std::size_t(row) <= rows_.size() && rows_[std::size_t(row - 1)].has_value();
  }
  // This drops the cached data without telling the view. Callers follow it with RowChanged, whose
  // repaint reads the row again.
  void ForgetRow(int row) {
    if (Filled(row)) rows_[std::size_t(row - 1)].reset();
  }
  void Forget() {
    // A model reset makes the view lose its current row, so Refresh has to set one again
    // afterwards.
    beginResetModel();
    rows_.clear();
    endResetModel();
  }
  void RowChanged(int row) {
    if (row >= 1) emit dataChanged(index(row - 1, 0), index(row - 1, 17));
  }
  // Shown as ".. (deleted) .." when its element went away after the row was read.
  void MarkGone(int row) {
    if (row < 1 || std::size_t(row) > rows_.size()) return;
    TBrowserRow gone;
    // The number is kept although every text becomes a dash, and the row keeps its place in the
    // set. Nothing is reread until the row is forgotten.
    gone.Element = b_.RowElement(row);
    for (auto& t : gone.Texts) t = "-";
    gone.Texts[kNoColumn] = ".. (deleted) ..";
    rows_[std::size_t(row - 1)] = gone;
    // Its mark goes too: a selection never carries an element that is gone.
    b_.SetMark(row, '-');
    RowChanged(row);
  }

 private:
  std::string Text(int row, const TBrowserRow& r, int column) const {
    // The mark is read live and not cached with the row, so changing marks needs no more than a
    // repaint. The delegate turns "+" and "-" into pictures and draws "..." as text.
    if (column == kSelColumn) {
      const char m = b_.Mark(row);
      return m == '.' ? "..." : m == '+' ? "+" : "-";
    }
    // The row's number is shown unless the row brings its own text, as MarkGone's placeholder
    // does. After a sort the numbers therefore still run from 1 downwards.
    if (column == kNoColumn) return r.Texts[kNoColumn].empty() ? std::to_string(row) : r.Texts[kNoColumn];
    return r.Texts[std::size_t(column)];
  }

  const QTableView& Grid() const { return *b_.Grid; }
  TBrowser& b_;
  TDatabase& db_;
  // An empty slot means not read yet, which differs from a row that was read and came out empty.
  // It is mutable because drawing goes through const methods and fills it.
  mutable std::vector<std::optional<TBrowserRow>> rows_;
};

namespace {

// The pair of pictures of the selection column: an empty box, and the box with a plus for a selected row.
const QPixmap& SelectionPicture(bool selected) {
  static QPixmap pictures[2];
  QPixmap& picture = pictures[selected ? 1 : 0];
  // Each picture is painted at its first use and then shared by all browsers.
  if (picture.isNull()) {
    picture = QPixmap(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    if (selected) {
      p.setPen(QPen(QColor(0, 128, 0), 2));
      p.drawLine(5, 8, 11, 8);
      p.drawLine(8, 5, 8, 11);
    }
  }
  return picture;
}

// Draws a browser cell at the offsets its column has: the title's icon at 1 pixel and its text at 21, the
// type's icon at 1 and its text at 19, every other text at 1; the selection column shows its picture.
class TBrowserCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background (the column's colour, or the highlight of the current row) and the focus frame.
    const QString text = opt.text;
    // The text and the icon are put aside first, since the option is emptied so that the style
    // draws just the background and the frame.
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    // Without these flags the style treats the item as having neither text nor icon, so nothing is
    // drawn twice beneath the delegate's own drawing.
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect cell = opt.rect;
    painter->save();
    painter->setClipRect(cell);
    // A deleted row's "..." does not match here and goes on to be drawn as plain text.
    if (index.column() == kSelColumn && (text == "+" || text == "-")) {
      const QPixmap& picture = SelectionPicture(text == "+");
      painter->drawPixmap(cell.left() + 1, cell.top() + (cell.height() - picture.height()) / 2, picture);
      // This early way out needs its own restore to match the save above; otherwise the clipping
      // would carry over to the cells drawn next.
      painter->restore();
      return;
    }
    int textLeft = 1;
    if (!icon.isNull()) {
      const QSize size(16, 16);
      // The icon is centred by height: in a cell 20 pixels high it starts 2 pixels below the top.
      icon.paint(painter, QRect(QPoint(cell.left() + 1, cell.top() + (cell.height() - size.height()) / 2), size));
      textLeft = index.column() == kTitleColumn ? 21 : 19;
    }
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                             : index.data(Qt::ForegroundRole).value<QColor>());
    painter->setFont(opt.font);
    painter->drawText(QRect(cell.left() + textLeft, cell.top(), cell.width() - textLeft, cell.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
  }
};

}  // namespace

TBrowser::TBrowser(TDatabase& db, TBrowserLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), db_(db), links_(std::move(links)) {
  // The window deletes itself after closing, so a pointer to a browser must not be kept beyond
  // that. Look it up again with BrowserOfKind.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Browser");
  resize(700, 450);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Speedbar = new QToolBar(this);
  layout->addWidget(Speedbar);
  Grid = new QTableView(this);
  model_ = new TBrowserModel(*this, db_);
  Grid->setModel(model_);
  Grid->setItemDelegate(new TBrowserCellDelegate(Grid));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->horizontalHeader()->setSectionsMovable(true);
  Grid->verticalHeader()->hide();
  // The rows speak in the font of the contents tree.
  if (TContentsWindow* contents = ContentsWindow())
    Grid->setFont(contents->Tree->font());
  else if (!(CollectionSettings.ContentsFont == TFont()))
    Grid->setFont(ToQFont(CollectionSettings.ContentsFont, Grid->font()));
  // The row height follows the font set just above: a font 20 pixels high gives rows of 26.
  // Changing the font later does not change the height by itself.
  Grid->verticalHeader()->setDefaultSectionSize(RoundNearest(Grid->fontMetrics().height() * 1.3));
  Grid->setMouseTracking(true);
  // Three objects are watched because Qt sends keys to the grid itself but mouse events to its
  // viewport, and the header has a viewport of its own.
  Grid->installEventFilter(this);
  Grid->viewport()->installEventFilter(this);
  Grid->horizontalHeader()->viewport()->installEventFilter(this);
  layout->addWidget(Grid, 1);
  // The sort is posted, so it runs after the header has finished with the click. A click with Ctrl
  // held does not sort.
  connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) return;
    PostPrivateMessage(this, kSortMessage, 0, logical);
  });
  connect(Grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { SaveColumns(); });
  // This is where moving through the rows reaches the element window. showingRow_ stops it while
  // the browser itself moves the row or resets the model.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && !showingRow_) SelectRow(current.row() + 1);
          });
  BuildCommands();
  SetUpColumns();
  // The handler is set for the pick mode and not for one browser, and it captures nothing. The
  // caller's pointer is just compared with the registered browsers and not followed, so a browser
  // closed during the pick is passed over.
  TContentsWindow::SetPickHandler(PickMode::BrowserBranch,
                                  [](QObject* caller, const TPickState&, std::int32_t root) {
                                    // Only a browser still open takes the branch.
                                    for (auto& [kind, b] : Browsers())
                                      if (static_cast<QObject*>(b) == caller) return b->SetBranchChild(root);
                                  });
  TContentsWindow::SetPickHandler(PickMode::BrowserMoveToBranch,
                                  [](QObject* caller, const TPickState&, std::int32_t target) {
                                    for (auto& [kind, b] : Browsers())
                                      if (static_cast<QObject*>(b) == caller) return b->MoveToBranch(target);
                                  });
  // The hook gets a plain QObject; one that is not a browser is ignored.
  ProcessBrowserSubset = [](QObject* browser, int code) {
    if (auto* b = qobject_cast<TBrowser*>(browser)) b->ProcessOperation(code);
  };
}

TBrowser::~TBrowser() {
  // closeEvent has cleared some of this already, but a browser can also be destroyed without being
  // closed, for instance along with its parent.
  if (ProcessForm == this) ProcessForm = nullptr;
  for (auto it = Browsers().begin(); it != Browsers().end();)
    it = it->second == this ? Browsers().erase(it) : std::next(it);
  if (activeBrowser == this) activeBrowser = nullptr;
}

TBrowser* BrowserOfKind(std::uint8_t kind) {
  const auto it = Browsers().find(kind);
  return it == Browsers().end() ? nullptr : it->second;
}

TBrowser* CurrentBrowser() { return activeBrowser; }

void RefreshBrowsersAtElement(std::int32_t element) {
  try {
    for (auto& [kind, browser] : Browsers()) {
      // IndexOf gives a row counted from 1, and 0 means that the set does not hold the element. A
      // browser that has no set yet is skipped the same way.
      const std::int32_t row = browser->Items ? browser->Items->IndexOf(element) : 0;
      if (row == 0) continue;
      browser->Model().ForgetRow(row);
      browser->Model().RowChanged(row);
    }
  } catch (const std::exception&) {
    ShowInternalError("Error refreshing the browser");
  }
}

void RefreshAllBrowsers() {
  try {
    // Each kind is looked up anew, so a browser that comes or goes while another one refreshes
    // does not upset the loop.
    for (int kind = 0; kind < BrowserKindCount; ++kind)
      if (TBrowser* b = BrowserOfKind(std::uint8_t(kind))) RefreshBrowser(*b, 0);
  } catch (const std::exception&) {
    ShowInternalError("Error refreshing browsers");
  }
}

QAction* TBrowser::AddCommand(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> run,
                              bool enabled) {
  QAction* a = menu->addAction(text);
  if (!key.isEmpty()) {
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is also added to the browser because a shortcut known only to a closed popup menu
    // would not fire. Its context limits it to the times when the browser or one of its children
    // has the focus.
    addAction(a);
  }
  a->setEnabled(enabled);
  connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return a;
}

void TBrowser::PopupProcessMenu(const QPoint& at) {
  EnsureContentsWindow(db_).PopupProcessMenu(2, at, this);
}

void TBrowser::RunBatchOperation(int code) {
  // The source and the form are set before the operation starts, as they tell it which set to work
  // on. The destructor clears ProcessForm if it still points here.
  ProcessSource = 2;
  ProcessForm = this;
  // Templates and pictures are chosen in their registries with the contents window as the caller.
  EnsureContentsWindow(db_);
  ProcessSubset(code);
}

void TBrowser::BuildCommands() {
  PopupMenu1 = new QMenu(this);
  QMenu* m = PopupMenu1;
  // The links are tested once, while the commands are built. A link filled in later would not
  // enable its command.
  const bool elWind = bool(links_.GoToElement);
  AddCommand(m, "&Go to element", QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { GoToSelected(); }, elWind);
  AddCommand(m, "&Find element window element", {}, [this] { LocateElWindElement(true); }, bool(links_.ShownElement));
  m->addSeparator();
  QMenu* sort = m->addMenu("&Sort");
  const std::pair<const char*, int> sorts[] = {
      {"By element &number", 0}, {"By &ordinal", 1},      {"By &repetitions", 3},  {"By &lapses", 4},
      {"By last repetition", 5}, {"By next repetition", 6}, {"By &title", 7},       {"By &difficulty", 8},
      {"By &priority", 9},       {"By forgetting index", 10}, {"By postpone count", 11}, {"By delay", 12},
      {"By t&ype", 13},          {"By tree order", 14},     {"By &A-Factor", 15},    {"By &U-Factor", 16}};
  // The key is a sort key and not a column number. Column -1 tells SortBy to leave the Reversed
  // flags alone, so choosing the same entry twice gives the same order, unlike a second click on a
  // header.
  for (const auto& [text, key] : sorts) AddCommand(sort, text, {}, [this, key = key] { SortBy(-1, key); });
  QMenu* select = m->addMenu("S&election");
  AddCommand(select, "Select element", QKeySequence(Qt::Key_Insert), [this] { SelectElementAndMoveDown(); });
  AddCommand(select, "Select &all", {}, [this] { SelectAll(true); });
  AddCommand(select, "&Clear selection", {}, [this] { SelectAll(false); });
  AddCommand(select, "&Invert selection", {}, [this] { InvertSelection(); });
  AddCommand(select, "Select browser range", {}, [this] { MarkRowRange(true); });
  AddCommand(select, "Unselect browser range", {}, [this] { MarkRowRange(false); });
  AddCommand(select, "Select element range", {}, [this] { MarkElementRange(true); });
  AddCommand(select, "Unselect element range", {}, [this] { MarkElementRange(false); });
  AddCommand(select, "Unselect elements in subset file", {}, [this] { UnselectBySubsetClick(1); },
             bool(links_.ChooseSubsetFile));
  AddCommand(select, "Keep selected only in subset file", {}, [this] { UnselectBySubsetClick(2); },
             bool(links_.ChooseSubsetFile));
  QMenu* child = m->addMenu("&Child browser");
  child->setObjectName("MIChild");
  // Child browsers write subset files: none at read-only access.
  child->menuAction()->setVisible(CurrentAccessLevel() != alReadOnly);
  child->menuAction()->setEnabled(CurrentAccessLevel() != alReadOnly);
  const bool browse = bool(links_.BrowseSubsetFile);
  AddCommand(child, "&Selected", {}, [this] { OpenChild(ikSubset); }, browse);
  AddCommand(child, "&Unselected", {}, [this] { OpenUnselectedChild(); }, browse);
  AddCommand(child, "&Pending", {}, [this] { OpenChild(ikPending); }, browse);
  AddCommand(child, "&Memorized", {}, [this] { OpenChild(ikMemorized); }, browse);
  AddCommand(child, "&Dismissed", {}, [this] { OpenChild(ikDismissed); }, browse);
  AddCommand(child, "&Outstanding", {}, [this] { OpenChild(ikOutstanding); }, browse);
  AddCommand(child, "&Items", {}, [this] { OpenChild(ikItems); }, browse);
  AddCommand(child, "&Topics", {}, [this] { OpenChild(ikTopics); }, browse);
  AddCommand(child, "T&asks", {}, [this] { OpenChild(ikTasks); }, browse);
  AddCommand(child, "A&rticles", {}, [this] { OpenChild(ikArticles); }, browse);
  AddCommand(child, "So&urces", {}, [this] { OpenChild(ikSources); }, browse);
  AddCommand(child, "D&escendants", {}, [this] { OpenChild(ikDescendants); }, browse);
  AddCommand(child, "P&riority", {}, [this] { OpenChild(ikTopPriority); }, browse);
  AddCommand(child, "&Filter", {}, [this] { OpenChild(ikFiltered); }, browse && bool(links_.EditElementFilter));
  AddCommand(child, "&Branch", {}, [this] {
    // The contents window picks the branch; its Accept hands the root back.
    EnsureContentsWindow(db_).StartPicking(PickMode::BrowserBranch, this, 0, 0, 0);
  }, browse);
  QMenu* subset = m->addMenu("Su&bset");
  // The four set operations below need both a way to choose a file and a way to browse the result,
  // while saving and deleting need just their own chooser.
  const bool save = bool(links_.ChooseSubsetFileToSave), choose = bool(links_.ChooseSubsetFile);
  AddCommand(subset, "&Save all", {}, [this] { SaveSubsetClick(false); }, save);
  AddCommand(subset, "Save s&election", {}, [this] { SaveSubsetClick(true); }, save);
  AddCommand(subset, "&Delete subset file", {}, [this] { DeleteSubsetFileClick(); }, choose);
  subset->addSeparator();
  AddCommand(subset, "&Add subset", {}, [this] { ApplySubsetOperation(0); }, choose && browse);
  AddCommand(subset, "S&ubtract subset", {}, [this] { ApplySubsetOperation(1); }, choose && browse);
  AddCommand(subset, "&Intersect subset", {}, [this] { ApplySubsetOperation(2); }, choose && browse);
  AddCommand(subset, "I&ntersperse subset", {}, [this] { ApplySubsetOperation(3); }, choose && browse);
  m->addSeparator();
  AddCommand(m, "&Find", QKeySequence(Qt::ALT | Qt::Key_F), [this] { FindClick(); });
  AddCommand(m, "Find &next", QKeySequence(Qt::Key_F3), [this] { FindNext(); });
  AddCommand(m, "Search te&xts...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SearchBrowserClick(); },
             bool(links_.SearchBrowser));
  AddCommand(m, "Select all found", {}, [this] { FindAllClick(); });
  m->addSeparator();
  QMenu* learn = m->addMenu("&Learn");
  AddCommand(learn, "&Learn", {}, [this] { LearnBrowser(3); }, bool(links_.StartSubsetPass));
  AddCommand(learn, "&Review", {}, [this] { LearnBrowser(4); }, bool(links_.StartSubsetPass));
  AddCommand(learn, "Review &topics", {}, [this] { LearnBrowser(5); }, bool(links_.StartSubsetPass));
  AddCommand(learn, "Random review", QKeySequence(Qt::Key_F11), [this] { RandomReview(); }, elWind);
  AddCommand(learn, "Random &test", QKeySequence(Qt::CTRL | Qt::Key_F11), [this] { StartRandomLearning(false); },
             bool(links_.StartRandomSet));
  RandomLearningAction = AddCommand(learn, "Random l&earning", {}, [this] { StartRandomLearning(true); },
                                    bool(links_.StartRandomSet));
  AddCommand(learn, "Randomi&ze", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11), [this] { Randomize(); });
  QMenu* store = m->addMenu("S&tore");
  AddCommand(store, "Save as &pending queue", {}, [this] { SavePending(); });
  AddCommand(store, "Save as final &drill", {}, [this] { SaveDrill(); });
  AddCommand(store, "Schedule for &today", {}, [this] { SaveRepetitions(); });
  AddCommand(store, "Sort for &review", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SortForReview(); });
  QMenu* tools = m->addMenu("&Reschedule");
  AddCommand(tools, "&Postpone", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { Postpone(); });
  AddCommand(tools, "Advance &items", {}, [this] { Advance(2); });
  AddCommand(tools, "Advance &topics", {}, [this] { Advance(5); });
  // The contents window's batch menu, acting on this browser's set, drops near the pointer.
  QAction* process = AddCommand(m, "&Process elements", {}, [this] { PopupProcessMenu(QCursor::pos() - QPoint(15, 15)); });
  process->setObjectName("MIProcessBrowser");
  // Inv: Count burden runs the statistics operation on the set without the menu.
  QAction* countBurden = new QAction(this);
  countBurden->setObjectName("InvCountBurden1");
  countBurden->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
  countBurden->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(countBurden, &QAction::triggered, this, [this] { RunBatchOperation(SubsetOp::CollectStatistics); });
  addAction(countBurden);
  QMenu* other = m->addMenu("&Other");
  AddCommand(other, "Repetitions &graph", {}, [this] { RepetitionsGraph(); });
  AddCommand(other, "&Swap questions and answers", {}, [this] { SwapQA(); });
  AddCommand(other, "Export as &text", {}, [this] { ExportAsText(); }, bool(links_.ExportAsText));
  AddCommand(other, "Export as &XML", {}, [this] { ExportAsXML(); }, bool(links_.ExportAsXML));
  AddCommand(other, "T&ransfer to another collection", {}, [this] { TransferToCollection(); },
             bool(links_.TransferToCollection))
      ->setObjectName("MITransfer");
  // The contents window's exports, run over the set.
  const std::pair<const char*, int> exports[] = {{"MIExportDocument", SubsetOp::ExportHTML},
                                                 {"MIExportQAText", SubsetOp::ExportQA},
                                                 {"MIExportAllTexts", SubsetOp::ExportTexts}};
  const char* exportTexts[] = {"Export &document", "Export &Q&&A", "Export all te&xts"};
  for (std::size_t i = 0; i < std::size(exports); ++i) {
    // The code is copied into a local so that each action's lambda holds its own value after the
    // loop has ended.
    const int code = exports[i].second;
    QAction* a = AddCommand(other, exportTexts[i], {}, [this, code] { RunBatchOperation(code); },
                            SubsetOperationNeighbours().OperationAvailable(code));
    a->setObjectName(exports[i].first);
  }
  m->addSeparator();
  AddCommand(m, "&Standard size", {}, [this] {
    StandardLayout();
    SaveBrowserLayout();
    SaveColumns();
  });
  AddCommand(m, "&Close", QKeySequence(Qt::Key_Escape), [this] {
    // Esc leaves the pictures first.
    if (ThumbnailsShown()) ToggleThumbnails();
    else close();
  });
  AddCommand(m, "Close window", QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(); });

  // The toolbar: the menu, the batch menu and the most used commands.
  auto* menuButton = new QToolButton(Speedbar);
  menuButton->setObjectName("MenuButton");
  menuButton->setText("Menu");
  menuButton->setMenu(PopupMenu1);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  Speedbar->addWidget(menuButton);
  auto* processButton = new QToolButton(Speedbar);
  processButton->setObjectName("ProcessElementsButton");
  processButton->setText("Process");
  processButton->setToolTip("Process the elements of the browser");
  connect(processButton, &QToolButton::clicked, this, [this, processButton] {
    PopupProcessMenu(processButton->mapToGlobal(QPoint(0, processButton->height())));
  });
  Speedbar->addWidget(processButton);
  // The toolbar's counterpart of AddCommand. It sets no shortcut, so the keys stay with the menu's
  // actions and do not become ambiguous.
  auto tool = [this](const char* name, const QString& text, const QString& tip, std::function<void()> run,
                     bool enabled = true) {
    QAction* a = Speedbar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(tip);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
  };
  tool("StandardSize", "Standard size", "Standard size of the browser and the element window", [this] {
    StandardLayout();
    SaveBrowserLayout();
  });
  ThumbnailAction = tool("ToolButton8", "Pictures", "Show the elements as pictures", [this] { ToggleThumbnails(); },
                         bool(links_.ElementDisplay));
  tool("LearnBtn", "Learn", "Review the elements of the browser", [this] { LearnBrowser(4); },
       bool(links_.StartSubsetPass));
  tool("ReviewTopics", "Review topics", "Review the topics of the browser", [this] { LearnBrowser(5); },
       bool(links_.StartSubsetPass));
  tool("MemorizedButton", "Memorized", "Child browser of memorized elements", [this] { OpenChild(ikMemorized); },
       browse);
  tool("ToolButton1", "Items", "Child browser of items", [this] { OpenChild(ikItems); }, browse);
  tool("TopicsBtn", "Topics", "Child browser of topics", [this] { OpenChild(ikTopics); }, browse);
  tool("ChildSelected", "Selected", "Child browser of the selected rows", [this] { OpenChild(ikSubset); }, browse);
  tool("ChildUnselected", "Unselected", "Child browser of the rows not selected", [this] { OpenUnselectedChild(); },
       browse);
  tool("Sources", "Sources", "Child browser of the sources, by title", [this] {
    // The button lists the sources by title: the subset browser is asked to sort by that column.
    if (!OpenChild(ikSources)) return;
    // The request goes to the browser registered for subsets and not to this one. It is posted, so
    // the child's sort runs after this click has been dealt with.
    if (TBrowser* subset = BrowserOfKind(ikSubset))
      PostPrivateMessage(subset, kSortMessage, 0, subset->ColumnOfName("Title"));
  }, browse);
  tool("ToolButton2", "Tree order", "Sort in the order of the knowledge tree", [this] { SortBy(-1, 14); });
  tool("PostponeBtn", "Postpone", "Postpone the elements of the browser", [this] { Postpone(); });
  tool("AdvanceTopicsBtn", "Advance topics", "Advance the review of the topics", [this] { Advance(5); });
  tool("AdvanceItemsBtn", "Advance items", "Advance the review of the items", [this] { Advance(2); });
  tool("SpreadPriorityBtn", "Priority", "Adjust the priorities of the elements within a range", [this] {
    RunBatchOperation(SubsetOp::AdjustPriority);
  });
  // The contents window's template and picture commands with this browser as the source: the member is
  // chosen in its registry, then every element of the set takes it.
  tool("ApplyTemplateBtn", "Template", "Apply a template to the elements", [this] {
    RunBatchOperation(SubsetOp::ApplyTemplate);
  });
  tool("InsertPicture", "Picture", "Insert a picture into the elements", [this] {
    RunBatchOperation(SubsetOp::InsertPicture);
  }, SubsetOperationNeighbours().OperationAvailable(SubsetOp::InsertPicture));
  tool("RandomBtn", "Random", "Randomize the order", [this] { Randomize(); });
  tool("SaveRepsButton", "Today", "Schedule the elements for today", [this] { SaveRepetitions(); });
  tool("FindBtn", "Find", "Find a text in the titles", [this] { FindClick(); });
  tool("GoToElWindElement", "Find current", "Find the element window's element in the browser",
       [this] { LocateElWindElement(true); }, bool(links_.ShownElement));
  tool("SaveSubsetButton", "Save", "Save the browser as a subset file", [this] { SaveSubsetClick(false); }, save);
  tool("GoToButton", "Go to", "Show the current row's element", [this] { GoToSelected(); }, elWind);
  // The empty handler is intended: the button is a switch, and SelectRow asks for its state
  // through Synch when the row changes.
  SynchAction = tool("Synch", "Synch", "The element window follows the current row", [] {});
  SynchAction->setCheckable(true);
  SynchAction->setChecked(true);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A translated interface keeps the English menu out of sight.
    if (CurrentAccessLevel() == alFullAccess && !LearningNeighbours().InterfaceTranslated())
      PopupMenu1->popup(Grid->viewport()->mapToGlobal(p));
  });
}

void TBrowser::SetItems(std::unique_ptr<TItems> items) {
  // A search under way was set up on the set shown until now.
  CloseSearchDialog();
  // The browser now owns the set. The steps below depend on this order: the marks are sized from
  // the new set, and the browser is registered before Refresh draws it.
  Items = std::move(items);
  // A null set keeps the previous kind, and the browser then shows no rows.
  Kind = Items ? Items->Kind : Kind;
  if (Items) Params = Items->Params;
  // Marks belong to row numbers, so none is carried over to the new set.
  marks_.assign(std::size_t(ElementCount()), 0);
  Browsers()[Kind] = this;
  // Random learning is also switched off for these kinds of set, even when its link is present.
  RandomLearningAction->setEnabled(bool(links_.StartRandomSet) &&
                                   !(Kind == ikDrill || Kind == ikOutstanding || Kind == ikDismissed ||
                                     Kind == ikMemorized || Kind == ikLeeches || Kind == ikSemiLeeches));
  SetUp();
  // Mode 2 looks for the element window's element in the new set and makes its row current.
  Refresh(2);
}

void TBrowser::SetUp() {
  try {
    UpdateCaption();
    // The table is shared, so the next header click sorts without reversing in the other open
    // browsers too.
    for (TBrowserColumn& c : BrowserColumns) c.Reversed = false;
    SetSynch(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting up browser", &e);
  }
}

void TBrowser::UpdateCaption() {
  setWindowTitle(Q(BrowserCaptionWithCount(Kind, Params, ElementCount())));
}

void TBrowser::SetUpColumns() {
  QHeaderView* header = Grid->horizontalHeader();
  // The saved order: place p shows the column named there.
  for (int place = 0; place < 18; ++place) {
    // BrowserColumnOfName counts from 1, hence the subtraction. A name that is not found gives a
    // negative number and is passed over.
    const int logical = BrowserColumnOfName(BrowserColumns[std::size_t(place)].Name) - 1;
    if (logical < 0) continue;
    // Places are settled from the left. The column for place 3 is fetched from somewhere to the
    // right of places 0 to 2, so moving it leaves those as they are.
    const int visual = header->visualIndex(logical);
    if (visual != place) header->moveSection(visual, place);
  }
  for (int logical = 0; logical < 18; ++logical) {
    // Below level 2 the browser is a plain list of titles, with the header, the toolbar and the
    // grid lines hidden further down.
    if (UserLevel < 2) {
      header->setSectionHidden(logical, logical != kTitleColumn);
      continue;
    }
    header->setSectionHidden(logical, false);
    int width = 0;
    // Widths are stored by place, so the entry is found by its name. If none matches, the width
    // stays 0 and the section keeps its present size.
    for (const TBrowserColumn& c : BrowserColumns)
      if (BrowserColumnOfName(c.Name) - 1 == logical) width = c.Width;
    if (width > 0) header->resizeSection(logical, RoundNearest(width * WidthScale()));
  }
  // A date column is never narrower than a date in the short date format.
  const int dateWidth =
      Grid->fontMetrics().horizontalAdvance(Q(FormatDateTime("ddddd", EncodeDate(2028, 12, 28)))) + 12;
  // The sample date has two digits in both its day and its month, and 12 pixels are added to its
  // measured width. Hidden date columns are left out because resizing serves no purpose there.
  for (const char* name : {"LastRep", "NextRep"})
    if (const int logical = ColumnOfName(name); logical >= 0 && !header->isSectionHidden(logical))
      header->resizeSection(logical, std::max(header->sectionSize(logical), dateWidth));
  if (UserLevel < 2) {
    header->setStretchLastSection(true);
    header->hide();
    Speedbar->hide();
    Grid->setShowGrid(false);
  } else {
    header->show();
    Speedbar->show();
    Grid->setShowGrid(true);
  }
}

void TBrowser::StandardLayout() {
  // The floating toolbars go to the lower right, clear of the browser and the element window.
  if (UserLevel >= 2 && links_.PlaceFloatingToolbars) {
    const QRect area = AvailableArea(this);
    // In an area of 1000 by 1000 pixels that starts at 0, the toolbars go to 750 across and 700
    // down.
    links_.PlaceFloatingToolbars(area.left() + area.width() * 3 / 4, 0, area.top() + area.height() * 7 / 10, 0);
  }
  PlaceStandardFrame();
  // Beside the browser: the element window over the element data window, the element window active.
  if (UserLevel >= 2 && links_.PlaceElementWindows) {
    const QRect area = AvailableArea(this);
    // This is measured after PlaceStandardFrame, because the element window begins where the
    // browser's new frame ends.
    const int left = frameGeometry().right() + 1;
    // On a screen too narrow for both, the browser gives the element window the room it cannot do
    // without instead of lying under it.
    if (const int taken = links_.PlaceElementWindows(left, area.right() + 1 - left); taken < left) {
      const QRect f = frameGeometry();
      // The return value is the left edge the element window really took. If 640 was offered and
      // 600 was taken, a browser starting at 0 is cut to a width of 600; the width is kept at 1 or
      // more.
      SetFrameBounds(this, QRect(f.left(), f.top(), std::max(1, taken - f.left()), f.height()));
    }
    if (links_.ActivateElementWindow) links_.ActivateElementWindow();
  }
  if (links_.PushBrowserLayout) links_.PushBrowserLayout();
}

void TBrowser::PlaceStandardFrame() {
  // A maximized or minimized window is brought back to normal first, so that the bounds set below
  // apply to it.
  showNormal();
  const QRect area = AvailableArea(this);
  if (UserLevel < 2)
    SetFrameBounds(this, QRect(area.left() + area.width() / 10, area.top() + area.height() / 10, area.width() / 3,
                               area.height() / 3));
  else
    SetFrameBounds(this, QRect(area.left(), area.top(), (area.width() - 3) / 2,
                               area.height() - 3 - (links_.StatusBarHeight ? links_.StatusBarHeight() : 0)));
}

void TBrowser::SaveBrowserLayout() {
  SaveFormPlacement(this, "Browser");
  if (links_.SaveBrowserLayout) links_.SaveBrowserLayout();
}

// The result is 1 or more. An average character width of 11 gives 2, so a stored width of 39 is
// shown as 78 pixels, and SaveColumns divides by the same factor to get 39 back.
double TBrowser::WidthScale() const {
  // Widths are kept in the units of a narrow 8-point font; a wider screen font widens the columns.
  return std::max(1.0, Grid->fontMetrics().averageCharWidth() / 5.5);
}

void TBrowser::SaveColumns() {
  // Below level 2 just the title is visible, and saving that layout would spoil the widths kept
  // for the full table.
  if (UserLevel < 2) return;
  QHeaderView* header = Grid->horizontalHeader();
  for (int place = 0; place < 18; ++place) {
    const int logical = header->logicalIndex(place);
    const int width = RoundNearest(header->sectionSize(logical) / WidthScale());
    // A hidden section has size 0. Its place then keeps the earlier entry.
    if (width == 0) continue;
    // At most the first 8 characters of the name are stored, and SetUpColumns finds the column
    // again by this shortened name.
    BrowserColumns[std::size_t(place)].Name = std::string(BrowserColumnNames()[std::size_t(logical)]).substr(0, 8);
    BrowserColumns[std::size_t(place)].Width = width;
  }
}

std::int32_t TBrowser::ElementCount() const { return Items ? Items->Count() : 0; }

// Rereads the rows and then chooses the current one. Mode 1 goes to the first row and mode 2 to
// the element window's element; if the set does not hold it, or in any other mode, the first row
// is taken. An empty set ends up with no current row.
void TBrowser::Refresh(int mode) {
  try {
    if (marks_.size() != std::size_t(ElementCount())) marks_.resize(std::size_t(ElementCount()), 0);
    // Deleted marks are cleared because the rows are about to be read again, and Row sets '.' anew
    // where it still applies. Selections marked '+' stay.
    for (char& m : marks_)
      if (m == '.') m = 0;
    // The reset takes the current row away. The flag keeps any row change during it from reaching
    // the element window.
    showingRow_ = true;
    model_->Forget();
    showingRow_ = false;
    UpdateCaption();
    DropThumbnails();
    if (mode == 1 && ElementCount() > 0) SetCurrentRow(1);
    const std::int32_t shown = links_.ShownElement ? links_.ShownElement() : 0;
    if (mode == 2 && shown > 0 && RowElement(CurrentRow()) != shown) LocateElement(shown, false);
    // The reset left no current row, so row 1 is taken unless the mode has already found one.
    if (CurrentRow() == 0 && ElementCount() > 0) SetCurrentRow(1);
    // The element window is brought into line with the row chosen, provided that Synch is down and
    // the row is not deleted.
    if (CurrentRow() > 0 && RowElement(CurrentRow()) != shown) SelectRow(CurrentRow());
  } catch (const std::exception& e) {
    // If the flag stayed set after a failure, later row changes would no longer reach the element
    // window.
    showingRow_ = false;
    ShowErrorWithException("Error refreshing the browser", &e);
  }
}

// ---- rows ----

std::int32_t TBrowser::RowElement(int row) const {
  // Rows outside 1 to Count give 0, so callers may pass CurrentRow's 0 unchecked and test just the
  // result.
  if (!Items || row < 1 || row > Items->Count()) return 0;
  return Items->GetElement(row);
}

int TBrowser::CurrentRow() const {
  const QModelIndex i = Grid->currentIndex();
  return i.isValid() ? i.row() + 1 : 0;
}

void TBrowser::SetCurrentRow(int row) {
  if (row < 1 || row > ElementCount()) return;
  // The current column is kept, with the title as the first choice. Unless showingRow_ is set, the
  // change of row also runs SelectRow through the selection model.
  const int column = Grid->currentIndex().isValid() ? Grid->currentIndex().column() : kTitleColumn;
  Grid->setCurrentIndex(model_->index(row - 1, column));
  // Scrolled by the leftmost column, so a move down never scrolls the grid sideways.
  Grid->scrollTo(model_->index(row - 1, Grid->horizontalHeader()->logicalIndex(0)));
}

char TBrowser::Mark(int row) const {
  if (row < 1 || std::size_t(row) > marks_.size()) return '-';
  const char m = marks_[std::size_t(row - 1)];
  // A stored 0 means that nobody has set the mark yet, and it reads as not selected.
  return m == 0 ? '-' : m;
}

void TBrowser::SetMark(int row, char mark) {
  if (row < 1 || row > ElementCount()) return;
  // The marks may still be shorter than the set here; the entries added start as unmarked.
  if (marks_.size() < std::size_t(ElementCount())) marks_.resize(std::size_t(ElementCount()), 0);
  marks_[std::size_t(row - 1)] = mark;
}

void TBrowser::EnsureRow(int row) { model_->Row(row); }

std::string TBrowser::RowTitle(int row) {
  const TBrowserRow* r = model_->Row(row);
  return r ? r->Texts[kTitleColumn] : std::string();
}

void TBrowser::ToggleMark(int row) {
  // The row must be read before its mark is tested, since the read is what reveals a deleted
  // element.
  EnsureRow(row);
  const char m = Mark(row);
  if (m == '.') return;
  SetMark(row, m == '+' ? '-' : '+');
  // The row becomes the fixed end of a later range chosen with Shift.
  LastClickedRow = row;
  model_->RowChanged(row);
}

// ---- sorting ----

int TBrowser::ColumnOfName(const std::string& name) const { return BrowserColumnOfName(name) - 1; }

void TBrowser::SortBy(int column, int key) {
  if (ElementCount() <= 1) return;
  // eventFilter counts header mouse moves made with the left button down. Five or more since the
  // last press mean that a column was dragged, so the sort is dropped and the count starts again;
  // a slight movement during a click still sorts.
  if (DragCount >= 5) {
    DragCount = 0;
    return;
  }
  try {
    TQueue keys;
    // Key 0 sorts by element number, so the numbers themselves are the keys and nothing has to be
    // read from the collection.
    if (key == 0) {
      keys.SetCount(ElementCount());
      for (std::int32_t p = 1; p <= ElementCount(); ++p) keys.Put(p, Items->GetElement(p));
    } else {
      db_.GetSortKeys(Items->Elements, keys, std::uint8_t(key));
    }
    // The keys run parallel to the set: the key at position p belongs to the element at position
    // p, so the set must not change between the two steps.
    Items->SortQueue(keys);
    if (column >= 0 && column < 18) {
      TBrowserColumn& c = BrowserColumns[std::size_t(column)];
      // The flag says what the next sort of this column does. The first click finds it false,
      // keeps the sorted order and sets it; the second reverses the order and clears it again.
      if (c.Reversed) Items->Elements.Reverse();
      c.Reversed = !c.Reversed;
    }
    // The marks would now lie beside other elements, so a sort gives up the selection.
    std::fill(marks_.begin(), marks_.end(), char(0));
    Refresh(1);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sorting the browser", &e);
  }
}

void TBrowser::SortByColumn(int column) {
  if (ElementCount() <= 1 || column < 0 || column >= 18) return;
  const int key = ColumnSortKey(BrowserColumnNames()[std::size_t(column)]);
  // A column that cannot be sorted gives a negative key, and the click is then ignored.
  if (key >= 0) SortBy(column, key);
}

// ---- selection ----

void TBrowser::SelectAll(bool select) {
  // Rows not read yet are marked without reading them, which keeps this quick for a large set. If
  // one turns out to be deleted, Row later replaces its '+' with '.'.
  for (int row = 1; row <= ElementCount(); ++row)
    if (Mark(row) != '.') SetMark(row, select ? '+' : '-');
  // No change of data is signalled. The repaint is enough because the model takes the marks live
  // from the browser.
  Grid->viewport()->update();
}

void TBrowser::InvertSelection() {
  for (int row = 1; row <= ElementCount(); ++row) {
    const char m = Mark(row);
    if (m != '.') SetMark(row, m == '+' ? '-' : '+');
  }
  Grid->viewport()->update();
}

void TBrowser::MarkRowRange(bool select) {
  if (ElementCount() == 0) return;
  std::uint32_t low = 1, high = std::uint32_t(ElementCount());
  // Without an accepted range nothing is changed.
  if (!GetCardinalRange(low, high, 1, std::uint32_t(ElementCount()))) return;
  for (std::uint32_t row = low; row <= high; ++row)
    if (Mark(int(row)) != '.') SetMark(int(row), select ? '+' : '-');
  Grid->viewport()->update();
}

void TBrowser::MarkElementRange(bool select) {
  const std::int32_t count = db_.ElementCount();
  if (count == 0) return;
  std::uint32_t low = 1, high = std::uint32_t(count);
  if (!GetCardinalRange(low, high, 1, std::uint32_t(count))) return;
  for (int row = 1; row <= ElementCount(); ++row) {
    const std::int32_t e = RowElement(row);
    // The range is one of element numbers, so the rows hit may lie apart. With 100 to 200, a row
    // holding element 150 is marked wherever it stands.
    if (e >= std::int32_t(low) && e <= std::int32_t(high) && Mark(row) != '.') SetMark(row, select ? '+' : '-');
  }
  Grid->viewport()->update();
}

void TBrowser::SelectElementAndMoveDown() {
  const int row = CurrentRow();
  if (row == 0) return;
  // The mark is toggled, so pressing the key on a selected row unselects it. On the last row the
  // position stays.
  ToggleMark(row);
  if (row < ElementCount()) SetCurrentRow(row + 1);
}

void TBrowser::ShiftMarkTo(int row) {
  if (LastClickedRow <= 0 || row <= 0) return;
  // The range works in both directions: with the last clicked row at 8, Shift on row 3 marks rows
  // 3 to 8. It adds marks and removes none, and LastClickedRow stays, so another Shift click
  // starts from row 8 again.
  const int from = std::min(LastClickedRow, row), to = std::max(LastClickedRow, row);
  for (int r = from; r <= to && r <= ElementCount(); ++r) {
    EnsureRow(r);
    if (Mark(r) != '.') SetMark(r, '+');
  }
  Grid->viewport()->update();
}

// ---- following the element window ----

bool TBrowser::Synch() const { return SynchAction && SynchAction->isChecked(); }
void TBrowser::SetSynch(bool down) {
  if (SynchAction) SynchAction->setChecked(down);
}

void TBrowser::SelectRow(int row) {
  if (row <= 0) return;
  // An unread row would not yet show that its element is deleted, so the read comes before the
  // test.
  EnsureRow(row);
  if (Mark(row) != '.' && Synch()) ShowRowElement(row, false);
}

void TBrowser::ShowRowElement(int row, bool force) {
  try {
    const std::int32_t e = RowElement(row);
    if (e <= 0 || !links_.GoToElement) return;
    const std::int32_t shown = links_.ShownElement ? links_.ShownElement() : 0;
    // Nothing is posted for the element already shown unless it is forced, which also ends the
    // exchange when both windows agree.
    if (!force && e == shown) return;
    if (db_.ElementExists(e)) {
      // The message is posted so that the grid finishes its change of row before the element
      // window reacts.
      if (e != shown || force) PostPrivateMessage(this, kShowElementMessage, 0, e);
    } else {
      // The element was deleted after the row was read. The row becomes a placeholder, and the
      // grid keeps the keyboard.
      model_->MarkGone(row);
      Grid->setFocus();
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error displaying new element", &ex);
  }
}

void TBrowser::GoToSelected() {
  const std::int32_t e = RowElement(CurrentRow());
  // Unlike following a row, this goes straight to the element and does not ask whether Synch is
  // down. A cached row may be out of date, so the collection is asked again.
  if (e <= 0 || e > db_.ElementCount() || db_.IsDeleted(e)) return;
  if (links_.ActivateElementWindow) links_.ActivateElementWindow();
  if (links_.GoToElement) links_.GoToElement(e);
}

bool TBrowser::LocateElement(std::int32_t element, bool tell) {
  try {
    const std::int32_t row = Items ? Items->IndexOf(element) : 0;
    if (row > 0) {
      EnsureRow(row);
      // The element is already shown, or the caller deals with it, so finding its row must not
      // send the element window there again.
      showingRow_ = true;
      SetCurrentRow(row);
      showingRow_ = false;
      return true;
    }
    if (tell) ShowInformation("Element not included in the browser:\r\n" + ElementCaption(element));
  } catch (const std::exception& e) {
    showingRow_ = false;
    ShowErrorWithException("Error locating element window element in the browser", &e);
  }
  return false;
}

void TBrowser::LocateElWindElement(bool tell) {
  if (links_.ShownElement) LocateElement(links_.ShownElement(), tell);
}

void TBrowser::DeleteRowElement() {
  const int row = CurrentRow();
  const std::int32_t e = RowElement(row);
  if (e <= 0 || e > db_.ElementCount() || db_.IsDeleted(e) || !links_.DeleteShownElement || !links_.GoToElement) return;
  // The delete link acts on whatever the element window shows, so the row's element has to be
  // shown first.
  links_.GoToElement(e);
  links_.DeleteShownElement();
  model_->ForgetRow(row);
  // With the cached row and its mark both gone, the read below finds out afresh whether the
  // element is deleted. A row that was selected comes back unselected if its element still exists.
  SetMark(row, 0);
  EnsureRow(row);
  model_->RowChanged(row);
}

// ---- events ----

bool TBrowser::event(QEvent* e) {
  if (TPostedMessageEvent::IsPrivate(e)) {
    const auto* m = static_cast<TPostedMessageEvent*>(e);
    switch (m->number) {
      case kSortMessage: SortByColumn(int(m->lParam)); return true;
      case kRefreshMessage: Grid->viewport()->update(); return true;
      case kShowElementMessage:
        if (links_.GoToElement) {
          // Activate looks at this flag and skips its repaint and shortcut update if the browser
          // is activated while the element window changes.
          Filling = true;
          (links_.FollowRow ? links_.FollowRow : links_.GoToElement)(std::int32_t(m->lParam));
          Filling = false;
        }
        return true;
      default: break;
    }
  }
  return QWidget::event(e);
}

void TBrowser::Activate() {
  try {
    // The current browser is recorded before the test below, so CurrentBrowser is right even while
    // a row is being followed or no set has been given.
    activeBrowser = this;
    if (!Items || Filling) return;
    Grid->viewport()->update();
    if (links_.UpdateContextMenuShortcuts) links_.UpdateContextMenuShortcuts();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error activating browser", &e);
  }
}

void TBrowser::Deactivate() {
  // Another browser may already have become active, and its entry must stay.
  if (activeBrowser == this) activeBrowser = nullptr;
}

void TBrowser::ShowBrowser() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QString UsersCaption(std::int32_t count, const QString& what) {
  return QString::number(count) + " users of " + what;
}

void RefreshBrowser(TBrowser& browser, int mode) { browser.Refresh(mode); }

void RestoreBrowserLayout(TBrowser& browser) {
  try {
    // A placement kept from an earlier browser wins over the standard one.
    browser.PlaceStandardFrame();
    RestoreFormPlacement(&browser, "Browser");
    // This comes last so that the layout link sees the browser's final place.
    if (browser.links_.ApplyBrowserLayout) browser.links_.ApplyBrowserLayout();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error applying browser layout", &e);
  }
}

void TBrowser::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow())
      Activate();
    else
      Deactivate();
  }
  QWidget::changeEvent(e);
}

bool TBrowser::eventFilter(QObject* watched, QEvent* e) {
  // The header's events are merely counted, for SortBy, and then passed on. The scroll bar's and
  // most of the viewport's events go on to their widgets in the same way.
  if (watched == Grid->horizontalHeader()->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) DragCount = 0;
    if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) ++DragCount;
    return false;
  }
  if (ScrollBar1 && watched == ScrollBar1) {
    // The timer lets the scroll bar deal with the release first, so ThumbnailScroll works with its
    // final position.
    if (e->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, [this] { ThumbnailScroll(); });
    return false;
  }
  if (watched == Grid->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      DragCount = 0;
      const QModelIndex i = Grid->indexAt(me->position().toPoint());
      // Shift marks the range at the press, and the release below leaves the selection column
      // alone while Shift is held, so the clicked row is not toggled back.
      if (i.isValid() && (me->modifiers() & Qt::ShiftModifier)) ShiftMarkTo(i.row() + 1);
    } else if (e->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(e);
      const QModelIndex i = Grid->indexAt(me->position().toPoint());
      if (i.isValid()) {
        const bool sel = i.column() == kSelColumn;
        // In the selection column a plain click toggles the mark, and in the other columns this
        // takes Ctrl.
        if ((sel && !(me->modifiers() & Qt::ShiftModifier)) || (!sel && (me->modifiers() & Qt::ControlModifier)))
          ToggleMark(i.row() + 1);
      }
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      const QModelIndex i = Grid->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      // Two quick clicks in the selection column are left to the toggling and do not open the
      // element.
      if (i.isValid() && i.column() != kSelColumn) {
        GoToSelected();
        if (links_.ActivateElementWindow) links_.ActivateElementWindow();
        return true;
      }
    }
    return false;
  }
  if (watched == Grid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // With Ctrl the key is passed on, as the menu has its own command for it.
        if (!ctrl) {
          GoToSelected();
          return true;
        }
        break;
      // Returning true for the keys handled here keeps the table view from also moving or
      // searching by the same key.
      case Qt::Key_Space: ToggleMark(CurrentRow()); return true;
      case Qt::Key_Home: SetCurrentRow(1); return true;
      case Qt::Key_End: SetCurrentRow(ElementCount()); return true;
      case Qt::Key_Delete: DeleteRowElement(); return true;
      case Qt::Key_Insert:
      case Qt::Key_C:
        // Both keys copy with Ctrl, and the argument tells C from Insert. Without Ctrl they go on,
        // which leaves plain Insert to the menu's selection command.
        if (ctrl) {
          if (links_.CopyShownElementTexts) links_.CopyShownElementTexts(k->key() == Qt::Key_C);
          return true;
        }
        break;
      case Qt::Key_A:
      case Qt::Key_E:
      case Qt::Key_Q:
        if (!ctrl && links_.PassKeyToElementWindow) {
          if (links_.ActivateElementWindow) links_.ActivateElementWindow();
          links_.PassKeyToElementWindow(k->key());
          return true;
        }
        break;
      case Qt::Key_M:
        if (!ctrl && links_.MemorizeShownElement) {
          links_.MemorizeShownElement();
          // Other open browsers may hold the same element, so its row is reread in all of them.
          RefreshBrowsersAtElement(RowElement(CurrentRow()));
          return true;
        }
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TBrowser::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only a browser that is open and shown follows the user's resizing; the size it is shown with first
  // is not a resizing.
  if (BrowserOfKind(Kind) != this || !isVisible() || !e->oldSize().isValid()) return;
  // The element window's side is told the first pixel to the right of the frame.
  if (links_.FollowBrowserEdge) links_.FollowBrowserEdge(frameGeometry().right() + 1);
}

void TBrowser::closeEvent(QCloseEvent* e) {
  // The columns and the placement are saved first, while the window still has its final layout.
  SaveColumns();
  SaveFormPlacement(this, "Browser");
  // A search of this browser's set has nothing to search once it is gone.
  CloseSearchDialog();
  if (Kind == ikOutstanding && links_.BringWorkloadToFront) links_.BringWorkloadToFront();
  DropThumbnails();
  // The entry goes now and not at the later deletion, so BrowserOfKind does not return a browser
  // that is closing.
  Browsers().erase(Kind);
  if (activeBrowser == this) activeBrowser = nullptr;
  if (links_.LeaveBrowserLayout) links_.LeaveBrowserLayout();
  QWidget::closeEvent(e);
}
