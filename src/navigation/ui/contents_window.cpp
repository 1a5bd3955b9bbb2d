#include "navigation/ui/contents_window.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "collection/ui/qt_fonts.h"
#include "foundation/ui/ui_helpers.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/subset_operations.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/contents_tree.h"
#include "navigation/text_search.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_tree_view.h"
#include "navigation/ui/find_dialog.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every contents window of the run; the first one is the one the shell asks for.
std::vector<TContentsWindow*>& Windows() {
  static std::vector<TContentsWindow*> windows;
  return windows;
}
TContentsWindow* secondWindow = nullptr;
TContentsWindow* activeWindow = nullptr;
std::function<void(TContentsWindow&)>& WindowSetup() {
  static std::function<void(TContentsWindow&)> setup;
  return setup;
}

// Selection changes that the program makes must not reach the element window again.
class TShowingScope {
 public:
  explicit TShowingScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TShowingScope() { flag_ = old_; }
  TShowingScope(const TShowingScope&) = delete;
  TShowingScope& operator=(const TShowingScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

TFont ToCoreFont(const QFont& f) {
  TFont font = CollectionSettings.ContentsFont;
  FromQFont(f, font);
  return font;
}

// The find dialog's kind for a search over the tree's titles.
constexpr int kTitleSearchKind = 4;

}  // namespace

TContentsWindow::TContentsWindow(TDatabase& db, QWidget* parent) : QWidget(parent), db_(db) {
  setWindowTitle("Contents");
  setObjectName("Contents");
  model_ = new TContentsModel(db_, this);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("UpperBar");
  toolBar_->setIconSize(QSize(16, 16));
  // A command without a button is the window's own action named text: a hidden toolbar action would take
  // its key along.
  auto add = [this](const QString& text, auto slot, const QList<QKeySequence>& keys = {}, bool button = true) {
    QAction* a = button ? toolBar_->addAction(text) : new QAction(this);
    if (!button) a->setObjectName(text);
    if (!keys.isEmpty()) {
      a->setShortcuts(keys);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QAction* view = add("View", [this] { ViewElement(true); },
                      {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)});
  view->setToolTip("Show the selected element in the element window");
  synchAction_ = add("Synch", [this](bool down) { SetSynch(down); });
  synchAction_->setCheckable(true);
  synchAction_->setToolTip("Show every element selected here in the element window");
  synchParAction_ = add("SynchPar", [this](bool down) { SetSynchPar(down); });
  synchParAction_->setCheckable(true);
  synchParAction_->setToolTip("Show every element selected here in the element data window");
  toolBar_->addSeparator();
  add("Select", [this] { SelectShownElementClick(); })->setToolTip("Select the element shown in the element window");
  QAction* hook = add("Hook", [this] { MakeHookClick(); });
  hook->setObjectName("MakeHookBtn");
  fullAccessActions_.push_back(hook);
  hook->setToolTip("New elements of the current category go under the selected element");
  add("Parent", [this] { GoToParentClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_Up)})->setToolTip("Go to parent (Ctrl+Up)");
  add("Child", [this] { GoToFirstChildClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_Down)})
      ->setToolTip("Go to first child (Ctrl+Down)");
  add("Collapse", [this] { CollapseClick(); },
      {QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Enter)})
      ->setToolTip("Collapse the branch (Alt+Ctrl+Enter)");
  add("Info", [this] { InfoClick(); })->setToolTip("Tree links of the selected element");
  add("Save", [this] { MISaveClick(); })->setToolTip("Save the tree as text");
  fontAction_ = add("Font", [this] { ChooseFont(); });
  fontAction_->setToolTip("Font of the tree");
  add("Switch", [this] {
    if (ActivateElementWindow) ActivateElementWindow();
  })->setToolTip("Switch to the element window");
  add("InvClose", [this] { close(); }, {QKeySequence(Qt::CTRL | Qt::Key_F4)}, false);
  // The main window's keys, which do not reach this window of their own.
  add("InvNextWindow", [this] {
    if (NextWindow) NextWindow();
  }, {QKeySequence(Qt::CTRL | Qt::Key_F6)}, false);
  add("InvOptions", [this] {
    close();
    if (OpenOptions) OpenOptions();
  }, {QKeySequence(Qt::CTRL | Qt::Key_P)}, false);
  toolBar_->addSeparator();
  // The toolbar's Find searches the texts of the selected branch (Ctrl+F); titles are found from the menu.
  findAction_ = add("Find", [this] { SearchBranch(); });
  findAction_->setObjectName("FindBtn");
  findAction_->setToolTip("Find elements in the selected branch (Ctrl+F)");
  // Reset, Dismiss and Commit run on this window's branch whatever the last batch source was.
  auto branchOperation = [this](int code) {
    ProcessForm = this;
    CurrentOperation = std::uint8_t(code);
    ProcessContentsBranch(code);
    CurrentOperation = 0;
  };
  resetAction_ = add("Reset", [branchOperation] { branchOperation(SubsetOp::Forget); });
  resetAction_->setObjectName("ResetBtn");
  resetAction_->setToolTip("Forget the selected branch");
  dismissAction_ = add("Dismiss", [branchOperation] { branchOperation(SubsetOp::Dismiss); });
  dismissAction_->setObjectName("DismissBtn");
  dismissAction_->setToolTip("Dismiss the selected branch");
  commitAction_ = add("Commit", [branchOperation] { branchOperation(SubsetOp::Memorize); });
  commitAction_->setObjectName("CommitBtn");
  commitAction_->setToolTip("Memorize the selected branch");
  CreateBranchMenu();
  CreateProcessMenu();
  CreateEditCommands();

  Tree = new TContentsTreeView(*this, this);
  Tree->setObjectName("Tree");
  Tree->setModel(model_);
  Tree->setHeaderHidden(true);
  Tree->setUniformRowHeights(true);
  Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  model_->OnTitleEdited = [this](std::int32_t element, const std::string& title) { TitleEdited(element, title); };
  Tree->setExpandsOnDoubleClick(true);
  Tree->header()->setStretchLastSection(true);
  Tree->installEventFilter(this);
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TreeCurrentChanged(current); });
  // A branch reads its children when it opens, whether the user or the program opens it.
  connect(Tree, &QTreeView::expanded, this, [this](const QModelIndex& index) { model_->LoadChildren(index); });
  connect(Tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { TreeDoubleClicked(index); });
  // The context menu is the window's edit menu, on the node under the pointer.
  // A translated interface pops it up only when asked for (Alt+F10).
  connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (Updating || (InterfaceTranslated && InterfaceTranslated())) return;
    if (auto* menu = findChild<QMenu*>("MIEdit")) menu->popup(Tree->viewport()->mapToGlobal(at));
  });

  NodeDataLabel = new QLabel(this);
  NodeDataLabel->setObjectName("NodeData");
  NodeDataLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addWidget(Tree, 1);
  layout->addWidget(NodeDataLabel);
  layout->addWidget(editBar_);

  // An activated window hands the keyboard to its tree.
  setFocusProxy(Tree);
  synchAction_->setChecked(CollectionSettings.SynchronizeElementWithContents);
  synchParAction_->setChecked(CollectionSettings.SynchronizeItemDataWithContents);
  UpdateNodeHeight();
  Windows().push_back(this);
  UpdateAccess();
  if (WindowSetup()) {
    WindowSetup()(*this);
    UpdateElementCommands();
  }
}

TContentsWindow::~TContentsWindow() {
  // A borrowed tree goes with the window: its model and its commands are the window's.
  if (Tree && Tree->parentWidget() != this) delete Tree;
  auto& w = Windows();
  w.erase(std::remove(w.begin(), w.end(), this), w.end());
  if (secondWindow == this) secondWindow = nullptr;
  if (activeWindow == this) activeWindow = nullptr;
}

QTreeView* TContentsWindow::LendTree(QWidget* borrower) {
  close();
  treeBorrower_ = borrower;
  return Tree;
}

void TContentsWindow::TakeTreeBack(QWidget* borrower) {
  if (!borrower || treeBorrower_ != borrower) return;
  treeBorrower_ = nullptr;
  if (Tree->parentWidget() != this)
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(1, Tree, 1);
  Tree->show();
}

void TContentsWindow::setVisible(bool visible) {
  // Without its tree the window would show an empty frame whose commands act on the borrower's tree.
  if (visible && treeBorrower_) return;
  QWidget::setVisible(visible);
}

void TContentsWindow::UpdateNodeHeight() {
  // The node height is the font's height and a half.
  model_->SetNodeHeight(int(std::nearbyint(std::abs(QFontMetrics(Tree->font()).height()) * 1.5)));
}

// ---- rebuilding ----

void TContentsWindow::ReloadTree() {
  try {
    if (!db_.IsOpen) {
      model_->Clear();
      setWindowTitle("Contents");
      NodeDataLabel->clear();
      return;
    }
    if (!(CollectionSettings.ContentsFont == TFont())) {
      Tree->setFont(ToQFont(CollectionSettings.ContentsFont, font()));
      UpdateNodeHeight();
    }
    TTreeHourglass hourglass;
    TShowingScope showing(showing_);
    TTreeFilesScope files(db_);
    const std::string caption = RootCaption(db_);
    setWindowTitle(Q(caption));
    model_->Reload(caption);
    Tree->expand(model_->TopIndex());
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot rebuild the contents tree", &e);
  }
}

void TContentsWindow::UpdateCaption() { ReloadTree(); }

void TContentsWindow::SynchronizeTo(std::int32_t element) {
  if (!CollectionSettings.SynchronizeContentsWithElement || !db_.IsOpen) return;
  MakeVisible(element, true);
}

// ---- locating ----

std::int32_t TContentsWindow::SelectedElement() const { return model_->ElementAt(Tree->currentIndex()); }

std::int32_t TContentsWindow::ContentsCurrentElement() {
  try {
    QModelIndex current = Tree->currentIndex();
    if (!current.isValid()) {
      const QModelIndex top = model_->TopIndex();
      if (!top.isValid()) return 1;
      FocusNode(top, false);
      current = top;
    }
    return model_->ElementAt(current);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get the current Contents selection", &e);
    return 1;
  }
}

void TContentsWindow::ClearSelection() {
  TShowingScope showing(showing_);
  Tree->selectionModel()->clearSelection();
}

void TContentsWindow::FocusNode(const QModelIndex& index, bool clearSelection) {
  TShowingScope showing(showing_);
  Tree->scrollTo(index, QAbstractItemView::EnsureVisible);
  const auto flags = clearSelection ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
  Tree->selectionModel()->setCurrentIndex(index, flags);
  ShowNodeData();
}

QModelIndex TContentsWindow::MakeVisible(std::int32_t element, bool clearSelection) {
  try {
    if (!db_.IsOpen || element <= 0) return QModelIndex();
    if (clearSelection) ClearSelection();
    if (element == SelectedElement()) return SelectElement(element, false);
    if (db_.IsDeleted(element)) {
      ShowInformation("Cannot display deleted element #" + std::to_string(element));
      return QModelIndex();
    }
    TTreeHourglass hourglass;
    TTreeFilesScope files(db_);
    std::vector<std::int32_t> path;
    QModelIndex node = model_->TopIndex();
    if (!node.isValid()) return QModelIndex();
    if (PathFromRoot(db_, element, path)) {
      TShowingScope showing(showing_);
      for (std::size_t i = 0; i < path.size(); ++i) {
        model_->LoadChildren(node);
        Tree->expand(node);
        const QModelIndex child = model_->IndexOf(path[i]);
        if (!child.isValid() || child.parent() != node) {
          ShowError("Cannot find child element" + CRLF + "Child: " + ElementCaption(path[i]) + CRLF + "Parent: " +
                    model_->TitleAt(node));
          ShowError("Parent=nil at MakeVisible changed to Parent:=Root" + CRLF + "ElementNo=" +
                    std::to_string(element) + CRLF + "Pathlist.Size=" + std::to_string(path.size() + 1) + CRLF +
                    "Position=" + std::to_string(i + 1));
          node = model_->TopIndex();
          break;
        }
        node = child;
      }
    }
    FocusNode(node, false);
    return node;
  } catch (const std::exception& e) {
    ShowErrorWithException("Contents display error at " + ElementCaption(element), &e);
    return QModelIndex();
  }
}

QModelIndex TContentsWindow::SelectElement(std::int32_t element, bool clearSelection) {
  const QModelIndex node = LocateNode(element);
  if (!node.isValid()) return node;
  if (clearSelection) ClearSelection();
  FocusNode(node, false);
  return node;
}

QModelIndex TContentsWindow::FindContentsNode(std::int32_t element) {
  try {
    return model_->IndexOf(element);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for element in the tree", &e);
    return QModelIndex();
  }
}

QModelIndex TContentsWindow::LocateNode(std::int32_t element) {
  try {
    QModelIndex node = FindContentsNode(element);
    // A loaded node inside a closed branch is not on screen: the path is opened as for a new one.
    for (QModelIndex up = node.parent(); node.isValid() && up.isValid(); up = up.parent())
      if (!Tree->isExpanded(up)) Tree->expand(up);
    if (!node.isValid()) node = MakeVisible(element, false);
    return node;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error locating element in the tree", &e);
    return QModelIndex();
  }
}

void TContentsWindow::ExpandElement(std::int32_t element) {
  const QModelIndex node = model_->IndexOf(element);
  if (!node.isValid() || !model_->LoadChildren(node)) return;
  TShowingScope showing(showing_);
  Tree->expand(node);
}

// ---- refreshing ----

void TContentsWindow::ReloadContentsNode(std::int32_t element, bool keepOpen) {
  const QModelIndex node = model_->IndexOf(element);
  if (!node.isValid()) return;
  TShowingScope showing(showing_);
  const bool expanded = keepOpen && Tree->isExpanded(node);
  Tree->collapse(node);
  model_->ReloadNode(element);
  const QModelIndex reloaded = model_->IndexOf(element);
  if (expanded && reloaded.isValid() && model_->hasChildren(reloaded)) Tree->expand(reloaded);
  // The Info line shows the selected node's counts and dates as they are now.
  if (SelectedElement() == element) ShowNodeData();
}

void TContentsWindow::DeleteContentsNode(std::int32_t element) {
  TShowingScope showing(showing_);
  model_->DeleteNode(element);
}

void TContentsWindow::UpdateNodeImage(std::int32_t element, bool both) {
  model_->UpdateNodeImage(element);
  if (!both) return;
  for (TContentsWindow* w : Windows())
    if (w != this) w->model_->UpdateNodeImage(element);
}

void TContentsWindow::ShowContents(bool show) {
  TShowingScope showing(showing_);
  if (show) {
    if (isMinimized()) showNormal();
    this->show();
  }
  raise();
  activateWindow();
}

void TContentsWindow::SetNodeTitle(std::int32_t element, const std::string& title) {
  if (!model_->IsLoaded(element)) return;
  std::string text = title;
  if (text.empty()) db_.GetDisplayTitle(element, text);
  model_->SetNodeTitle(element, text);
  if (element == 1) setWindowTitle(Q(text));
}

// ---- the element window ----

void TContentsWindow::ViewElement(bool activate) {
  const std::int32_t element = SelectedElement();
  if (element == 0) return;
  if (activate && ActivateElementWindow) ActivateElementWindow();
  if (OnElementChosen) OnElementChosen(element);
}

void TContentsWindow::TreeCurrentChanged(const QModelIndex& current) {
  if (showing_ || Updating || !current.isValid() || !db_.IsOpen) return;
  ShowNodeData();
  if (!isActiveWindow()) return;
  const std::int32_t element = model_->ElementAt(current);
  if (synchAction_->isChecked()) {
    // While picking, the element window keeps the element that asked for the pick.
    if (!Pick.Picking() && OnElementChosen) OnElementChosen(element);
  } else if (synchParAction_->isChecked() && OnElementDataChosen) {
    OnElementDataChosen(element);
  }
}

void TContentsWindow::TreeDoubleClicked(const QModelIndex& index) {
  if (Updating || !index.isValid()) return;
  if (Pick.AcceptEnabled) {
    if (index != Tree->currentIndex()) FocusNode(index, true);
    AcceptClick();
    return;
  }
  if (index != Tree->currentIndex()) FocusNode(index, true);
  ViewElement(true);
}

void TContentsWindow::SetSynch(bool down) {
  synchAction_->setChecked(down);
  CollectionSettings.SynchronizeElementWithContents = down;
  // Synch ends a picking whichever way it goes.
  EndPicking();
  if (!down) return;
  SetSynchPar(true);
  const std::int32_t element = SelectedElement();
  if (element != 0 && OnElementChosen) OnElementChosen(element);
}

void TContentsWindow::SetSynchPar(bool down) {
  synchParAction_->setChecked(down);
  CollectionSettings.SynchronizeItemDataWithContents = down;
  if (down) {
    const std::int32_t element = SelectedElement();
    if (element != 0 && OnElementDataChosen) OnElementDataChosen(element);
    if (RestoreElementDataWindow) {
      // Restored, the element data window would take the activation, and the tree's keys with it.
      const bool active = isActiveWindow();
      RestoreElementDataWindow();
      if (active) activateWindow();
    }
  } else if (synchAction_->isChecked()) {
    SetSynch(false);
  }
}

bool TContentsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Tree || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Keys typed into a title being edited belong to the editor.
  if (static_cast<TContentsTreeView*>(Tree)->Editing()) return false;
  if (Updating) {
    // The category wizard has the tree: Enter opens or closes the focused branch, and none of the window's
    // own key commands run. The tree keeps its moving keys for picking the place, and Esc goes on to the
    // wizard.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier) return false;
    if (const QModelIndex current = Tree->currentIndex(); current.isValid())
      Tree->setExpanded(current, !Tree->isExpanded(current));
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Delete:
      if (mods != Qt::NoModifier) return false;
      DeleteSelection();
      return true;
    case Qt::Key_Insert:
      if (mods != Qt::NoModifier) return false;
      InsertNewElementClick();
      return true;
    case Qt::Key_F2:
      if (mods != Qt::NoModifier) return false;
      RenameClick();
      return true;
    case Qt::Key_Escape:
      if (mods != Qt::NoModifier) return false;
      EscapeClick();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (mods != Qt::NoModifier) return false;  // the View and Collapse shortcuts
      const QModelIndex current = Tree->currentIndex();
      if (!current.isValid()) return true;
      if (Pick.AcceptEnabled) {
        AcceptClick();
        return true;
      }
      if (model_->hasChildren(current)) {
        Tree->setExpanded(current, !Tree->isExpanded(current));
      } else {
        // The element window comes to the front only when it already shows the element.
        const std::int32_t element = model_->ElementAt(current);
        ViewElement(ShownElement && ShownElement() == element);
      }
      return true;
    }
    case Qt::Key_E:
    case Qt::Key_Q:
      if (mods == Qt::NoModifier) {
        const std::int32_t element = SelectedElement();
        if (element == 0) return true;
        ViewElement(true);
        if (OnEditElement) OnEditElement(element, key->key());
        return true;
      }
      return key->key() == Qt::Key_Q;
    case Qt::Key_A:
      // Kept from the tree's incremental search: A belongs to the window's commands.
      return (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    default:
      return false;
  }
}

// ---- commands ----

void TContentsWindow::EscapeClick() {
  // An open search dialog goes first, and alone.
  if (CloseSearchDialog()) return;
  if (const std::int32_t element = SelectedElement(); element > 0 && db_.IsOpen) SetContentsTitle(element, std::string());
  if (EndPicking()) return;
  close();
}

void TContentsWindow::SelectShownElementClick() {
  if (ShownElement) MakeVisible(ShownElement(), true);
}

void TContentsWindow::GoToParentClick() {
  const std::int32_t element = ContentsCurrentElement();
  if (element == 1) return;
  MakeVisible(db_.Parent(element), true);
}

void TContentsWindow::GoToFirstChildClick() { MakeVisible(FirstChildTarget(db_, ContentsCurrentElement()), true); }

void TContentsWindow::CollapseClick() {
  const QModelIndex current = Tree->currentIndex();
  if (!current.isValid()) return;
  const QModelIndex parent = current.parent();
  if (!parent.isValid()) {
    Tree->setExpanded(current, !Tree->isExpanded(current));
    return;
  }
  Tree->collapse(parent);
  FocusNode(parent, true);
}

void TContentsWindow::InfoClick() {
  try {
    const std::int32_t element = ContentsCurrentElement();
    ShowInformation(NodeInfoText(db_, element));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read the tree links", &e);
  }
  Tree->setFocus();
}

void TContentsWindow::ShowNodeData() {
  const std::int32_t element = SelectedElement();
  SetPlainText(NodeDataLabel, element == 0 ? QString() : Q(NodeDataText(db_, element)));
}

void TContentsWindow::UpdateAccess() {
  const bool full = CurrentAccessLevel() == alFullAccess;
  const int level = CollectionSettings.UserLevel;  // 0 Beginner, 1 Basic, 2 Middle, 3 Professional
  if (this == ContentsWindow()) CloseSecondWindow();
  // The lower user levels see a plainer window: the tree, its keys and, with full access, its context menu.
  const bool middle = full && level >= 2;
  toolBar_->setVisible(middle);
  for (QAction* a : {findAction_, resetAction_, dismissAction_, commitAction_, acceptAction_}) a->setVisible(middle);
  typeComboAction_->setVisible(middle && this != SecondContents());
  for (QAction* a : {addAction_, insertAction_, deleteAction_}) a->setVisible(full);
  editBar_->setVisible(CurrentAccessLevel() > alReadOnly && level > 0);
  Tree->setContextMenuPolicy(full ? Qt::CustomContextMenu : Qt::NoContextMenu);
  fontAction_->setEnabled(CurrentAccessLevel() > alReadOnly);
  learnAction_->setEnabled(CurrentAccessLevel() > alReadOnly);
  // Operations on a branch change learning data of many elements: full access only.
  branchAction_->setEnabled(full);
  for (QAction* a : {processAction_, processBranchAction_}) a->setEnabled(CurrentAccessLevel() > alReadOnly);
  for (QAction* a : fullAccessActions_) a->setEnabled(full);
  model_->Editable = full;
  Tree->setEditTriggers(full ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
  UpdateSplitButtons();
  UpdateAcceptButton();
  UpdateElementCommands();
}

void TContentsWindow::FindTitle(const std::string& text) {
  if (text.empty()) return;
  try {
    // Direction and options are what the main window's find dialog says, whichever search opened it last.
    TTextSearchDlg& dialog = FindDialog();
    const bool forward = dialog.Down();
    const bool matchCase = dialog.MatchCase();
    const bool wholeWord = dialog.WholeWord();
    const std::uint32_t options = frDown | (matchCase ? frMatchCase : 0) | (wholeWord ? frWholeWord : 0);
    const QModelIndex start = Tree->currentIndex();
    ClearSelection();
    // Visible nodes only, from the one after the focused node to the end (or the start) of the tree.
    QModelIndex node = start;
    bool first = !start.isValid();
    for (;;) {
      if (first) {
        node = forward ? model_->TopIndex() : QModelIndex();
        first = false;
      } else {
        node = forward ? Tree->indexBelow(node) : Tree->indexAbove(node);
      }
      if (!node.isValid()) break;
      if (FindStringInText(text, model_->TitleAt(node), options) != 0) {
        FocusNode(node, true);
        dialog.CloseSearch();
        return;
      }
    }
    ShowInformation("Text not found" + CRLF + "\"" + text + "\"");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching contents for " + text, &e);
  }
}

TTextSearchDlg& TContentsWindow::FindDialog() { return MainFindDialog(this); }

void TContentsWindow::FindClick() {
  // The main window's find action hands the search to the contents window that opened the dialog.
  SetActiveContents(this);
  ShowSearchDialog(FindDialog(), kTitleSearchKind);
}

void TContentsWindow::FindNextClick() {
  FindTitle(FindDialog().FindText().toStdString());
}

void TContentsWindow::MISaveClick() {
  if (!db_.IsOpen) return;
  std::string letters;
  ChooseCheckedLetters("Which data should be included?", "edbc",
                       {"Expanded tree", "Descendant counts", "Burden data", "Child and sibling data"}, letters);
  if (letters.empty()) return;
  try {
    const std::string file = TreeTextFileName(db_);
    // The text goes to the file as it is made; a walk that fails leaves the old file as it was.
    TAtomicFileWriter out(file);
    ShellServices().SetHintLine("Press Esc to interrupt the process");
    const bool written = WriteTreeText(
        db_, TreeTextOptionsFromLetters(letters),
        [this](std::int32_t element) {
          const QModelIndex node = model_->IndexOf(element);
          return node.isValid() && Tree->isExpanded(node);
        },
        [] { return EscapePressed(); }, [&out](std::string_view block) { out.Write(block); });
    ShellServices().SetHintLine("");
    if (!written) return;
    out.Commit();
    OpenURL(file);
  } catch (const std::exception& e) {
    ShellServices().SetHintLine("");
    ShowErrorWithException("Cannot save contents as text", &e);
  }
}

void TContentsWindow::ChooseFont() {
  if (CurrentAccessLevel() <= alReadOnly) return;
  QFont chosen = Tree->font();
  const bool ok = PickFont ? PickFont(chosen) : [&] {
    bool accepted = false;
    chosen = QFontDialog::getFont(&accepted, Tree->font(), this);
    return accepted;
  }();
  if (ok) ApplyTreeFont(chosen);
  // The font in use is written whether or not the dialog was confirmed.
  CollectionSettings.ContentsFont = ToCoreFont(Tree->font());
  if (db_.Settings) WriteFontToIni(*db_.Settings, CollectionSettings.ContentsFont, "Defaults", "Contents Font");
}

void TContentsWindow::ApplyTreeFont(const QFont& font) {
  const std::int32_t selected = SelectedElement();
  Tree->setFont(font);
  // The ancestors window's list speaks in the tree's font.
  if (TAncestors* path = AncestorsWindow()) path->ListBox1->setFont(font);
  CollectionSettings.ContentsFont = ToCoreFont(font);
  UpdateNodeHeight();
  ReloadTree();
  if (selected != 0) MakeVisible(selected, true);
}

// ---- the windows of the run ----

TContentsWindow* ContentsWindow() {
  for (TContentsWindow* w : Windows())
    if (w != secondWindow) return w;
  return nullptr;
}

TContentsWindow* SecondContents() { return secondWindow; }

TContentsWindow* ActiveContents() { return activeWindow; }
void SetActiveContents(TContentsWindow* window) { activeWindow = window; }

void SetContentsWindowSetup(std::function<void(TContentsWindow&)> setup) { WindowSetup() = std::move(setup); }

TContentsWindow* CreateSecondContents(TDatabase& db, QWidget* parent) {
  if (secondWindow) return secondWindow;
  auto* w = new TContentsWindow(db, parent);
  secondWindow = w;
  w->setObjectName("Contents2");
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->UpdateAccess();
  return w;
}

void ForgetSecondContents() {
  if (activeWindow == secondWindow) activeWindow = nullptr;
  secondWindow = nullptr;
}

TContentsWindow& EnsureContentsWindow(TDatabase& db, QWidget* parent) {
  if (TContentsWindow* w = ContentsWindow()) return *w;
  return *new TContentsWindow(db, parent);
}

void RefreshContentsNode(std::int32_t element, bool keepOpen) {
  for (TContentsWindow* w : Windows()) w->ReloadContentsNode(element, keepOpen);
}

void ExpandContentsElement(std::int32_t element) {
  for (TContentsWindow* w : Windows()) w->ExpandElement(element);
}

void SetContentsTitle(std::int32_t element, const std::string& title) {
  for (TContentsWindow* w : Windows()) w->SetNodeTitle(element, title);
}
