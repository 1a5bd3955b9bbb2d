#pragma once
// The contents window: the knowledge tree of the open collection, loaded level by level, kept in step
// with the element window.
#include <QModelIndex>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collection/records.h"
#include "navigation/contents_editing.h"

class TDatabase;
class TContentsTreeView;
class TContentsModel;
class QAction;
class QPoint;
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
  // The element window's learning of the prepared branch pass (mode 3, 4 or 5).
  std::function<void(int mode)> StartBranchLearning;
  // The postpone dialog with the given settings; unset, the program's dialog.
  std::function<void(const struct TPostponeData&)> OpenPostponeDialog;
  // The title of an element changed by an edit in the tree (stores it and refreshes every view).
  std::function<void(std::int32_t, const std::string&)> SetElementTitle;
  // Picks the blend subset's file (false: cancelled).
  std::function<bool(std::string&)> ChooseSubsetFile;
  // The element window's selection becomes a link with the target text (flag: the picking's flag).
  std::function<void(std::int32_t flag, const std::string& target)> InsertLink;
  // The element window's commands on the element it shows: copy its text to the clipboard, paste the
  // clipboard's element data into it, duplicate it (showing the copy). Unset, the command is disabled.
  std::function<void()> CopyElementText, PasteElementData, DuplicateShownElement;
  // The branch exports of the selected element: the HTML export window, the learning-process export,
  // the branch as node text and the transfer to another collection. Unset, the command is disabled.
  std::function<void(std::int32_t)> ExportBranchHTML, ExportBranchLearning, ExportBranchSource, TransferBranch;
  // The element window dismisses the element it shows (after its own question).
  std::function<void()> DismissShownElement;
  // Places the element window and the element data window for Split with element; answers the left edge
  // they took, further left when the element window cannot be as narrow as width.
  std::function<int(int left, int width)> PlaceElementWindows;
  // Resizing without a second window: the element window and the element data window follow this
  // window's right edge when the element window's left edge lies less than 50 pixels from it.
  std::function<void(int rightEdge)> FollowContentsEdge;
  // The window's own layouts: Split with element saves the arrangement as "Contents", Split with contents
  // pushes "Double Contents", and closing the first window leaves them (picking: a picking is in progress).
  std::function<void()> SaveContentsLayout;
  std::function<void()> PushDoubleContentsLayout;
  std::function<void(bool picking)> LeaveContentsLayout;
  // The element window around a move into a category: commits a graded repetition, records an element in
  // its history, asks about a picture template (mrCancel: none), reloads the element it shows.
  std::function<void()> ExecuteUncommittedRepetition;
  std::function<void(std::int32_t)> RecordInHistory;
  std::function<int(std::int32_t element, std::int32_t& templ)> AskPictureTemplate;
  std::function<void()> ReloadShownElement;
  // The interface is translated: the tree's context menu then pops up only when asked for.
  std::function<bool()> InterfaceTranslated;
  // The main window gives Alt+F10 to this window's menu while it is active.
  std::function<void()> UpdateContextMenuShortcuts;
  // The element window gives the element a built-in layout (11 article, 13 item) when it shows it, and
  // reloads it.
  std::function<void(std::int32_t element, std::uint8_t layout)> ApplyBuiltInLayout;
  // The main window's Next window (Ctrl+F6) and Options (Ctrl+P) commands, reached from this window too.
  std::function<void()> NextWindow, OpenOptions;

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
  // keepOpen: a node the user has open is opened again after the reload (an edit of the element, not a
  // change of the tree's shape).
  void ReloadContentsNode(std::int32_t element, bool keepOpen = false);
  // The element's node leaves this window's tree with its branch (the element is being deleted).
  void DeleteContentsNode(std::int32_t element);
  // Reads the element's image again; with both, in every contents window.
  void UpdateNodeImage(std::int32_t element, bool both = false);
  // With show, a minimised window is restored and shown; always brought to front.
  void ShowContents(bool show);
  // An empty title shows the element's display title.
  void SetNodeTitle(std::int32_t element, const std::string& title);
  void ViewElement(bool activate);
  void UpdateAccess();
  void ShowNodeData();
  // Finds the next visible node whose title holds text after the focused node, under the find dialog's
  // options (backwards when it is not set to search down); a hit closes the dialog.
  void FindTitle(const std::string& text);
  // Find: the main window's find dialog over the titles (downwards at first); its Find runs FindTitle with its
  // text through the main window's find action.
  void FindClick();
  // Find next (F3): FindTitle with the text of the main window's find dialog (nothing when it is empty).
  void FindNextClick();
  class TTextSearchDlg& FindDialog();

  // ---- commands ----
  // Esc: closes an open search dialog and nothing else; otherwise the selected node's title is read again
  // in both windows and a picking ends, or, with none, the window closes.
  void EscapeClick();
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

  // ---- editing the tree (full access) ----
  // A new element of type under (mode 2) or after (mode 1) target; category -1: none given. Shown in
  // both windows; 0 when none was added.
  std::int32_t AddElement(std::int32_t category, std::int32_t target, int mode, ElementType type);
  std::int32_t AddChild(std::int32_t category, std::int32_t target, ElementType type) {
    return AddElement(category, target, 2, type);
  }
  std::int32_t AddSibling(std::int32_t category, std::int32_t target, ElementType type) {
    return AddElement(category, target, 1, type);
  }
  // Under the root when the root is selected, else after the selected element.
  std::int32_t InsertAtSelection(ElementType type);
  // Shows a new element's node where target's node has its children loaded.
  void InsertNewNode(std::int32_t target, std::int32_t element, int mode);
  void NewFolder();
  // Add (a child of the selected element) and Insert (after it), of the type DefaultNewType.
  void AddNewElementClick();
  // A new child of the selected element (Add item, Add topic), in its layout, its title into editing.
  void AddNewChild(ElementType type);
  // The element window shows the new element in the predefined layout of its type.
  void ApplyNewTemplate(std::int32_t element, ElementType type);
  // Dismiss (Ctrl+D): the element window shows the selected element and dismisses it after its question.
  void DismissClick();
  // Copy: the selected element's text to the clipboard; Paste (clipboard text beginning "Begin Element #"):
  // a new topic under the selection takes it; Duplicate (Ctrl+Alt+D): the element window's copy, selected.
  void CopyClick();
  void PasteClick();
  void DuplicateClick();
  void InsertNewElementClick();
  // The Delete command: every selected element in tree order, asking first; stops at the first refusal.
  void DeleteSelection();
  // The selected elements in tree order.
  std::vector<std::int32_t> SelectionQueue();
  // Moves one element (mode 1 above, 2 under, 3 below target) and mirrors it in both windows.
  bool MoveNode(std::int32_t element, std::int32_t target, int mode);
  void MoveQueue(const std::vector<std::int32_t>& elements, std::int32_t target, int mode);
  void MoveSelection(std::int32_t target, int mode);
  // The move a drop posted to the window it came from: that window shows each moved element's successor.
  void MoveDroppedSelection(std::int32_t target, int mode);
  // What a move changes on screen, remembered before it (per window) and put back after it.
  struct TMoveState {
    std::int32_t TargetParent = 0;
    std::int32_t Successor = 0, OldParent = 0;  // the moved element's successor and its old parent
    bool TargetExpandedVisible = false;         // the target's node was open and wholly on screen
    bool TargetLoadedVisible = false;           // the target's node was loaded and wholly on screen
    bool TargetParentExpanded = true;           // true when the target has no parent
    bool OldParentExpanded = true;              // true when the element had no parent
  } MoveState;
  void SaveMoveState(std::int32_t element, std::int32_t target);
  void RestoreMoveState(std::int32_t element, std::int32_t target, int mode);
  void MoveSelectionToCategory(std::int32_t category);
  // Move to category: the category registry opens as a chooser for the selection.
  void MoveToCategoryClick();
  // Moves the element under the category's hook with the element window following (its uncommitted
  // repetition first, its history, the category's template after the picture-template question); the
  // collection's moves into a category come here. False when the window cannot do it.
  bool MoveToCategory(std::int32_t element, std::int32_t category, bool askTemplate = false, std::int32_t templ = 0);
  void ConvertToCategory(std::int32_t element);
  void ArrangeInFolders(std::int32_t element, bool regroup);
  // After a structural change elsewhere: the element's parent reads its children again. parent: the
  // element's parent when the collection no longer knows it (a deleted element); 0 to look it up.
  void RefreshBranch(std::int32_t element, std::int32_t parent = 0);
  void MakeRootClick();
  void MakeHookClick();
  // Edits the focused node's title.
  void RenameClick();
  // The element of a node whose title was edited.
  void TitleEdited(std::int32_t element, const std::string& title);
  // Drag and drop between the windows (or within one): the drag starts with the selected element; a
  // drop over target in mode (0 nowhere, 1 above, 2 on, 3 below) from source's tree is accepted or not,
  // and a drop posts the move to the source window, which moves its whole selection.
  void StartDrag();
  bool DragOverAccepted(TContentsWindow* source, std::int32_t target, int mode);
  void DropOn(TContentsWindow* source, std::int32_t target, int mode);
  std::int32_t DraggedElement = 0;
  // The Move command: picks the element to move the selected one under.
  void MoveClick();
  // Move to branch: picks the element to move the whole selection under.
  void MoveToBranchClick();

  // ---- picking an element for another window ----
  void StartPicking(int mode, QObject* caller, std::int32_t element, std::int32_t flag, std::int32_t start);
  bool EndPicking();
  void AcceptClick();
  // Mode 14: the element window's selection becomes a link to p, unless it shows another element by now.
  void InsertElementLink(const TPickState& pick, std::int32_t p);
  TPickState Pick;
  // Accept in modes that other windows asked for: (caller, picking state, picked element).
  using TPickHandler = std::function<void(QObject* caller, const TPickState& pick, std::int32_t picked)>;
  static void SetPickHandler(int mode, TPickHandler handler);

  // ---- operations over the selected branch ----
  // The process menu at a place, for this window's branch (source 1), the whole collection (source 0) or
  // the set of the browser form (source 2).
  void PopupProcessMenu(std::uint8_t source, const QPoint& at, QObject* form = nullptr);
  // Runs operation code (1..36) on the selected branch after its question and parameter; full access.
  void ProcessContentsBranch(int code);
  // The template or picture operation waits for its member, chosen in the registry window with this window
  // as the caller; it then runs on browser's set, or on this window's branch when browser is null.
  void ChooseOperationMember(int code, QObject* browser);
  // The branch of the selected element: learning mode 3 subset learning, 4 material review, 5 topic review.
  void LearnBranch(int mode);
  void LearnClick() { LearnBranch(3); }
  // The selected element's children (in sibling order) or its branch (the element first, in tree order)
  // as a subset file; an empty set deletes the file.
  void SaveBranchSubset(const std::string& file, bool childrenOnly);
  // False when the file could not be written (told).
  bool SaveBranchOf(std::int32_t element, const std::string& file, bool childrenOnly);
  // The branch (or its children) in a subset browser; the selection, with or without the branches.
  void BrowseBranch(bool childrenOnly);
  void BrowseSelection(bool withDescendants);
  void RandomTestBranch();
  // The element-finding dialog over the selected branch: what it finds is kept to that branch.
  void SearchBranch();
  // The postpone dialog on the selected branch's saved settings.
  void PostponeBranch(bool dilute);

  // ---- the second window ----
  void SplitWithContents();
  void SplitWithElement();
  void CloseSecondWindow();
  // The other contents window, if any.
  TContentsWindow* OtherWindow();

  QTreeView* Tree = nullptr;
  QLabel* NodeDataLabel = nullptr;
  TContentsModel& Model() { return *model_; }

  // ---- the tree lent to the category wizard ----
  // While set, the window ignores its tree's events: the keys, the selection, the menu, the drags.
  bool Updating = false;
  // The window closes and its tree, as the user left it, goes to the borrower, which places it; a later
  // borrower takes it over. The window cannot be shown again until the tree comes back.
  QTreeView* LendTree(QWidget* borrower);
  // The tree comes back from that borrower (nothing when another one holds it, or none).
  void TakeTreeBack(QWidget* borrower);
  bool TreeLent() const { return treeBorrower_ != nullptr; }
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void TreeCurrentChanged(const QModelIndex& current);
  void TreeDoubleClicked(const QModelIndex& index);
  void ClearSelection();
  void FocusNode(const QModelIndex& index, bool clearSelection);
  void UpdateNodeHeight();
  std::int32_t SelectedElement() const;
  void CreateBranchMenu();
  void CreateEditCommands();
  void CreateProcessMenu();
  // The operation after its parameter: the question, then the run over the selected branch.
  void RunOperationOnSelected(int code);
  void ProcessWithForgettingIndex(bool useDefault);
  // Moves with both windows following; the caller has turned a "below" drop into one the collection takes.
  bool MoveOneNode(std::int32_t element, std::int32_t target, int mode);
  bool NodeFullyVisible(std::int32_t element);
  void FollowSecondWindow();
  void UpdateSplitButtons();
  void UpdateAcceptButton();
  void UpdateElementCommands();

  TDatabase& db_;
  TContentsModel* model_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* synchAction_ = nullptr;
  QAction* synchParAction_ = nullptr;
  QAction* fontAction_ = nullptr;
  QAction* branchAction_ = nullptr;
  QAction* processAction_ = nullptr;
  class QMenu* processMenu_ = nullptr;
  QAction* processBranchAction_ = nullptr;
  // The branch exports, each enabled while its hook is set and an element is selected.
  std::vector<std::pair<QAction*, std::function<void(std::int32_t)> TContentsWindow::*>> branchExports_;
  QAction* acceptAction_ = nullptr;
  QAction *findAction_ = nullptr, *resetAction_ = nullptr, *dismissAction_ = nullptr, *commitAction_ = nullptr;
  QAction *addAction_ = nullptr, *insertAction_ = nullptr, *deleteAction_ = nullptr, *typeComboAction_ = nullptr;
  QAction* learnAction_ = nullptr;
  QToolBar* editBar_ = nullptr;
  QAction *copyAction_ = nullptr, *pasteAction_ = nullptr, *duplicateAction_ = nullptr;
  class QComboBox* typeCombo_ = nullptr;
  QAction* splitElementAction_ = nullptr;
  QAction* splitContentsAction_ = nullptr;
  std::vector<QAction*> fullAccessActions_;
  int templateOperation_ = 0;  // the operation waiting for a chosen template member
  bool templateForBrowser_ = false;  // it runs on a browser's set, the browser below (null once it closed)
  QPointer<QObject> templateBrowser_;
  bool showing_ = false;  // selection changes made by the program itself
  QPointer<QWidget> treeBorrower_;
};

// The type of new elements of Add and Insert: 0 topic, 1 item.
extern std::uint8_t DefaultNewType;
// The window's name in the rest of the program's vocabulary.
using TContents = TContentsWindow;
TContentsWindow* ContentsWindow();
// The source of the batch operations: 0 the whole collection, 1 a contents window's branch, 2 a browser.
extern std::uint8_t ProcessSource;
extern QObject* ProcessForm;
extern std::uint8_t CurrentOperation;
// The browser's run of an operation over its elements (source 2); unset until the browsers exist.
extern std::function<void(QObject* browser, int code)> ProcessBrowserSubset;
// Runs operation code on the current source.
void ProcessSubset(int code);

// The second contents window ("Double Contents"), null when there is none.
TContentsWindow* SecondContents();
// The contents window activated last, the one commands of the other windows mean by the contents window
// in front (null once it is gone).
TContentsWindow* ActiveContents();
void SetActiveContents(TContentsWindow* window);
// Called on every new contents window, so that the shell links the second window as it links the first.
void SetContentsWindowSetup(std::function<void(TContentsWindow&)> setup);
TContentsWindow* CreateSecondContents(TDatabase& db, QWidget* parent);
// The second window is going: SecondContents becomes null.
void ForgetSecondContents();
TContentsWindow& EnsureContentsWindow(TDatabase& db, QWidget* parent = nullptr);

// The branch of the last Search branch command as a subset file, the element first (nothing when none).
// False, told, when the file could not be replaced: it may still hold an earlier search's branch.
bool SaveSearchedBranch(const std::string& file);
// Re-reads a changed element's node in every contents window (nothing when none is open); keepOpen as
// for TContentsWindow::ReloadContentsNode.
void RefreshContentsNode(std::int32_t element, bool keepOpen = false);
// Every contents window reads the node's children where the node is on show.
void ExpandContentsElement(std::int32_t element);
// A new title for an element's node in every contents window.
void SetContentsTitle(std::int32_t element, const std::string& title);
