#pragma once
// The contents window: the knowledge tree of the open collection, loaded level by level, kept in step
// with the element window.
#include <QModelIndex>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class TDatabase;
class TContentsModel;
class QAction;
class QFont;
class QLabel;
class QToolBar;
class QTreeView;

class TContentsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TContentsWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TContentsWindow() override;
  // Rebuilds the tree from the root (after an opening or a closing, a new font); the root's title
  // becomes the caption.
  void ReloadTree();
  // The caption follows the root's title: the tree is rebuilt.
  void UpdateCaption();
  // Selects the element's node, opening its ancestors; nothing when synchronisation is off.
  void SynchronizeTo(std::int32_t element);
  // The user chose an element in the tree: the element window shows it.
  std::function<void(std::int32_t)> OnElementChosen;

  // What else the window asks of its neighbours; each may stay unset.
  std::function<void()> ActivateElementWindow;                // bring the element window to front
  std::function<std::int32_t()> ShownElement;                  // the element the element window shows
  std::function<void(std::int32_t, int key)> OnEditElement;    // E or Q: edit its first editable component
  std::function<void(std::int32_t)> OnElementDataChosen;       // SynchPar: the element data window follows
  std::function<void()> RestoreElementDataWindow;              // SynchPar pressed: restored when minimised
  std::function<void(std::int32_t)> OnElementChanged;          // the main window's element-changed message
  std::function<void(std::int32_t parent)> OnLastChildRemoved;  // the element window warns on the parent
  // The font dialog: starts from the given font, true with the chosen one; unset, the standard dialog.
  std::function<bool(QFont&)> PickFont;

  // ---- operations of the tree ----
  // Element of the focused node; focuses the first node when none is; 1 when there is still none.
  std::int32_t ContentsCurrentElement();
  // Opens the path to the element and focuses and selects its node; invalid when it cannot be shown.
  QModelIndex MakeVisible(std::int32_t element, bool clearSelection);
  QModelIndex SelectElement(std::int32_t element, bool clearSelection);
  QModelIndex LocateNode(std::int32_t element);
  // The loaded node of the element (element 1: the top node); invalid when it is not loaded.
  QModelIndex FindContentsNode(std::int32_t element);
  void ExpandElement(std::int32_t element);
  // The element changed under the tree: its node is read again and its branch closed.
  void ReloadContentsNode(std::int32_t element);
  // Reads the element's image again; with both, in every contents window.
  void UpdateNodeImage(std::int32_t element, bool both = false);
  // With show, a minimised window is restored and shown; always brought to front.
  void ShowContents(bool show);
  // An empty title shows the element's display title.
  void SetNodeTitle(std::int32_t element, const std::string& title);
  void ViewElement(bool activate);
  void UpdateAccess();
  void ShowNodeData();
  // Finds the next (or previous) visible node whose title holds text, after the focused node.
  void FindTitle(const std::string& text, bool forward = true, bool matchCase = false);

  // ---- commands ----
  void SelectShownElementClick();
  void GoToParentClick();
  void GoToFirstChildClick();
  void CollapseClick();
  void InfoClick();
  void MISaveClick();
  void ChooseFont();
  // The tree takes the font, is rebuilt and shows the selected element again.
  void ApplyTreeFont(const QFont& font);
  void SetSynch(bool down);
  void SetSynchPar(bool down);
  // Brings forward the reviews of the selected branch: kind 1 topics, 2 items, 3 both.
  void AdvanceBranch(std::uint8_t kind);
  void MIAdvanceAllClick() { AdvanceBranch(3); }
  void MIAdvanceItemsClick() { AdvanceBranch(2); }
  void MIAdvanceTopicsClick() { AdvanceBranch(1); }
  // The questions before the selected element and its branch go; false refuses.
  bool VerifyDelete(std::int32_t element, bool ask);
  // Deletes the selected element with its branch; the element shown next (its successor), 0 when
  // nothing was deleted.
  std::int32_t DeleteCurrent(bool ask);

  QTreeView* Tree = nullptr;
  QLabel* NodeDataLabel = nullptr;
  TContentsModel& Model() { return *model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TreeCurrentChanged(const QModelIndex& current);
  void TreeDoubleClicked(const QModelIndex& index);
  void ClearSelection();
  void FocusNode(const QModelIndex& index, bool clearSelection);
  void UpdateNodeHeight();
  std::int32_t SelectedElement() const;
  void CreateBranchMenu();

  TDatabase& db_;
  TContentsModel* model_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* synchAction_ = nullptr;
  QAction* synchParAction_ = nullptr;
  QAction* fontAction_ = nullptr;
  QAction* branchAction_ = nullptr;
  bool showing_ = false;  // selection changes made by the program itself
};

TContentsWindow* ContentsWindow();
TContentsWindow& EnsureContentsWindow(TDatabase& db, QWidget* parent = nullptr);

// Re-reads a changed element's node in every contents window (nothing when none is open).
void RefreshContentsNode(std::int32_t element);
// Every contents window reads the node's children where the node is on show.
void ExpandContentsElement(std::int32_t element);
// A new title for an element's node in every contents window.
void SetContentsTitle(std::int32_t element, const std::string& title);
