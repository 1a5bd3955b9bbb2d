// The contents window's services to other windows: picking an element for them, the operations over the
// selected branch (the process menu), learning and postponing a branch, and the second window.
#include <QAction>
#include "navigation/ui/program_state.h"
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <exception>
#include <filesystem>
#include <map>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/ui/window_placement_ui.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_tree_view.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/browser.h"
#include "exchange/xml_exchange.h"
#include "foundation/file_copy.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "scheduling/postpone.h"
#include "scheduling/ui/postpone_dialog.h"

// Carries out the contents window's part in choosing elements and running operations on whole
// branches. ProcessSource and ProcessForm name the set to work on: 0 is the whole collection, 1 a
// contents window's branch, 2 a browser's set. They must be set before a menu command runs, which
// PopupProcessMenu and the shortcut actions do; ProcessSubset then passes the operation code to
// the right window. Operations that need a template or picture stop after opening a registry
// window, and event() resumes them when the choice arrives as a message. Picking works in two
// steps too: StartPicking stores the request in Pick and AcceptClick delivers the element.
std::uint8_t ProcessSource = 0;
// ProcessSubset refuses to run while this is null. For source 0 it only has to be non-null,
// because the first contents window does the work whatever form is named here.
QObject* ProcessForm = nullptr;
// Nonzero only while an operation is being started or run. It drops back to 0 while a registry
// window waits for a choice, and event() sets it again before the operation resumes.
std::uint8_t CurrentOperation = 0;
// Hook that runs an operation over a browser's set. While it is empty, operations aimed at a
// browser do nothing and give no message.
std::function<void(QObject*, int)> ProcessBrowserSubset;

namespace {

bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }

// The map is built on the first call, so a handler can be registered at any point of start-up,
// whatever the order of static initialisation. It is shared by all contents windows, not kept per
// window.
std::map<int, TContentsWindow::TPickHandler>& PickHandlers() {
  static std::map<int, TContentsWindow::TPickHandler> handlers;
  return handlers;
}

// A parameter chosen in a registry window arrives later, by message.
bool WaitsForChooser(int code) {
  const TOperationPrompt p = OperationPrompt(code);
  return p == TOperationPrompt::Template || p == TOperationPrompt::Picture;
}

}  // namespace

// ---- picking ----

void TContentsWindow::SetPickHandler(int mode, TPickHandler handler) { PickHandlers()[mode] = std::move(handler); }

// Drops the registered handlers only. The modes AcceptClick handles in its own switch
// (MoveToBranch, Move, ElementLink) do not depend on this map and keep working.
void ResetContentsPickingState() { PickHandlers().clear(); }

// Begins a pick that AcceptClick finishes later. The arguments are kept in Pick until then; a
// start of 0 or less leaves the tree's selection where it is.
void TContentsWindow::StartPicking(int mode, QObject* caller, std::int32_t element, std::int32_t flag,
                                   std::int32_t start) {
  ShowContents(true);
  Pick.Begin(mode, caller, element, flag, start);
  // The nodes to move are captured now, because the user goes on to select the destination in the
  // tree and SelectedElement() will then mean the target, not the nodes being moved.
  if (mode == PickMode::MoveToBranch) Pick.Picked = SelectionQueue();
  if (start > 0) MakeVisible(start, true);
  UpdateAcceptButton();
}

// Returns what Pick.End() reports, and resets the tree's cursor only when that is true. The button
// is brought up to date in either case.
bool TContentsWindow::EndPicking() {
  const bool ended = Pick.End();
  if (ended) Tree->unsetCursor();
  UpdateAcceptButton();
  return ended;
}

// Pick.AcceptEnabled holds the state and the button merely shows it, so code that changes the flag
// has to call this afterwards. The action is tested because it may be null.
void TContentsWindow::UpdateAcceptButton() {
  if (acceptAction_) acceptAction_->setEnabled(Pick.AcceptEnabled);
}

// Delivers the selected element to whoever asked for it. Both guards switch the button off as well
// as reporting, so the same click cannot be repeated on a pick that has no link status or no
// caller.
void TContentsWindow::AcceptClick() {
  try {
    if (Pick.LinkStatus == TPickLinkStatus::Inactive) {
      ShowError("LinkStatus=lsInactive at TContents.LinkClick");
      Pick.AcceptEnabled = false;
      UpdateAcceptButton();
      return;
    }
    // A caller is required for every mode, including Move and ElementLink, which do not use it
    // afterwards.
    if (!Pick.Caller) {
      ShowError("Caller=nil at TContents.LinkClick");
      Pick.AcceptEnabled = false;
      UpdateAcceptButton();
      return;
    }
    const std::int32_t p = SelectedElement();
    // The switch works from this copy, taken before EndPicking, so it does not depend on what is
    // left in Pick, and a handler can begin a new pick without disturbing the one being delivered.
    const TPickState pick = Pick;
    EndPicking();
    // With nothing selected the pick is already over by now, and the caller is not told.
    if (p <= 0) return;
    switch (pick.Mode) {
      case PickMode::MoveToBranch:
        // The window that started the pick performs the move on the nodes it captured then; it
        // need not be the window whose Accept was clicked.
        if (auto* w = qobject_cast<TContentsWindow*>(static_cast<QObject*>(pick.Caller))) w->MoveQueue(pick.Picked, p, 2);
        break;
      case PickMode::Move:
        MoveNode(pick.Element, p, 2);
        break;
      case PickMode::ElementLink:
        InsertElementLink(pick, p);
        break;
      // Other modes go to the handler registered through SetPickHandler. A mode with no handler,
      // or with an empty one, ends the pick without further effect.
      default: {
        const auto it = PickHandlers().find(pick.Mode);
        if (it != PickHandlers().end() && it->second) it->second(static_cast<QObject*>(pick.Caller), pick, p);
        break;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set up Contents link", &e);
  }
}

// Puts a link to element p into the text of the element for which the pick began. The user may
// have moved to another element in the meantime, so the shown element is compared first and a
// mismatch is reported with both captions instead of inserting.
void TContentsWindow::InsertElementLink(const TPickState& pick, std::int32_t p) {
  try {
    // Without the ShownElement hook this is 0, which counts as a changed element for any pick made
    // for a real one.
    const std::int32_t shown = ShownElement ? ShownElement() : 0;
    if (shown != pick.Element) {
      ShowInformation("The element has changed:\r\nExpected: " + ElementCaption(pick.Element) + "\r\nFound:    " +
                      ElementCaption(shown));
      return;
    }
    if (ActivateElementWindow) ActivateElementWindow();
    // The number goes between the parentheses, so p = 57 ends the link text with (57). The element
    // window is activated first, so it is in front when the link goes in.
    if (InsertLink) InsertLink(pick.Flag, "KorvantisElementNo=(" + std::to_string(p) + ")");
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set a new text hyperlink", &e);
  }
}

// ---- operations over the branch ----

void ProcessSubset(int code) {
  // Checked before CurrentOperation is touched, so a refused call leaves no operation marked as
  // running.
  if (!ProcessForm) {
    ShowError("Subset not specified for subset operation");
    return;
  }
  CurrentOperation = std::uint8_t(code);
  switch (ProcessSource) {
    case 0:
      // The whole collection is processed as the branch of element 1. ProcessContentsBranch takes
      // its branch from the tree's selection, so element 1 has to be made the selected node before
      // the call.
      if (TContentsWindow* first = ContentsWindow()) {
        if (first->OnElementChosen) first->OnElementChosen(1);
        first->MakeVisible(1, true);
        first->ProcessContentsBranch(code);
      }
      break;
    case 1:
      if (auto* w = qobject_cast<TContentsWindow*>(ProcessForm)) w->ProcessContentsBranch(code);
      break;
    default:
      if (WaitsForChooser(code)) {
        // The member is chosen with the contents window as the caller, which then runs it on the browser.
        if (TContentsWindow* first = ContentsWindow()) first->ChooseOperationMember(code, ProcessForm);
      } else if (ProcessBrowserSubset) {
        ProcessBrowserSubset(ProcessForm, code);
      }
      break;
  }
  CurrentOperation = 0;
}

// First half of an operation that needs a template or picture: it records what is pending and
// opens the registry window with this window as the receiver. Nothing is changed here; event()
// runs the operation when the member comes back. A null browser means the operation is for this
// window's selected branch.
void TContentsWindow::ChooseOperationMember(int code, QObject* browser) {
  if (!FullAccess() || !db_.IsOpen || SubsetOperationRefused(db_, code)) return;
  try {
    templateOperation_ = code;
    // Kept apart from the pointer so that event() can tell an operation meant for a browser that
    // has since gone from one that never had a browser.
    templateForBrowser_ = browser != nullptr;
    templateBrowser_ = browser;
    const bool picture = OperationPrompt(code) == TOperationPrompt::Picture;
    const int kind = picture ? rkImage : rkTemplate;
    if (!OpenRegistryWindow(kind, 0, nullptr)) return;
    if (TRegistryForm* form = RegistryWindow(kind))
      form->OpenForLink(picture ? ltInsertPictures : ltContentsTemplate, this, 0, 0, browser ? 0 : SelectedElement());
  } catch (const std::exception& e) {
    ShowErrorWithException(browser ? "Cannot perform operation on the browser" : "Cannot perform operation on a branch", &e);
  }
}

// Entry point for an operation on the selected branch. It either hands over to the registry
// chooser or asks for the parameter at once, and only then calls RunOperationOnSelected, which
// asks for confirmation.
void TContentsWindow::ProcessContentsBranch(int code) {
  // A read-only collection refuses a change once, before its questions; what only reads still runs.
  if (!db_.IsOpen || SubsetOperationRefused(db_, code)) return;
  if (!FullAccess() && SubsetOperationChangesCollection(code)) return;
  const std::int32_t element = SelectedElement();
  if (element <= 0) return;
  try {
    if (WaitsForChooser(code)) {
      // The operation runs when the chosen member comes back (WM_USER+21 or +62).
      ChooseOperationMember(code, nullptr);
      return;
    }
    // A false result ends the command before anything is confirmed or run. ChooseSubsetFile is
    // passed along for operations whose parameter is a subset file, such as Blend ordinals.
    if (!AskOperationParameter(db_, code, element, false, ChooseSubsetFile)) return;
    RunOperationOnSelected(code);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot perform operation on a branch", &e);
  }
}

// Repeats the checks of ProcessContentsBranch because event() also calls it directly, after a wait
// in which the collection may have been closed or the access level lowered. The selection is read
// again too, so the branch is the one selected at this moment.
void TContentsWindow::RunOperationOnSelected(int code) {
  if (!db_.IsOpen || SubsetOperationRefused(db_, code)) return;
  if (!FullAccess() && SubsetOperationChangesCollection(code)) return;
  const std::int32_t element = SelectedElement();
  if (element <= 0) return;
  try {
    if (!ConfirmBranchOperation(db_, element, code)) return;
    ::RefreshContentsNode(element);
    if (!RunBranchOperation(db_, element, code)) return;
    // A new title on element 1 rebuilds the whole tree; other results need only the affected
    // branch refreshed.
    if (code == SubsetOp::SetTitle && element == 1) {
      ReloadTree();
    } else {
      // The parent is read after the run, since the operation may have changed it. An element with
      // a parent is refreshed on its own; one without, such as the root, makes both windows
      // refresh from element 1. OtherWindow() is null when there is no second window, hence the
      // test in the loop.
      const std::int32_t parent = db_.Parent(element);
      for (TContentsWindow* w : {this, OtherWindow()})
        if (w) w->RefreshBranch(parent > 0 ? element : 1);
    }
    // An element the operation deleted (Done) has no node to show: the run already showed what stands.
    if (!db_.IsDeleted(element)) MakeVisible(element, true);
    if (isVisible() && !isMinimized()) Tree->viewport()->update();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot perform operation on a branch", &e);
  }
}

// Does the work of ProcessContentsBranch for this one operation, because that method always passes
// false for useDefault and so cannot ask for the default index.
void TContentsWindow::ProcessWithForgettingIndex(bool useDefault) {
  if (!FullAccess() || !db_.IsOpen || SubsetOperationRefused(db_, SubsetOp::ChangeForgettingIndex)) return;
  const std::int32_t element = SelectedElement();
  if (element <= 0) return;
  if (!AskOperationParameter(db_, SubsetOp::ChangeForgettingIndex, element, useDefault, ChooseSubsetFile)) return;
  RunOperationOnSelected(SubsetOp::ChangeForgettingIndex);
}

// The success flag of SaveBranchOf is dropped here; a caller that must know whether the file was
// written has to call SaveBranchOf itself.
void TContentsWindow::SaveBranchSubset(const std::string& file, bool childrenOnly) {
  SaveBranchOf(SelectedElement(), file, childrenOnly);
}

// Writes a branch, or just the direct children, to a subset file. False means no valid element, a
// closed collection, descendants that could not be collected, a refused write or an exception;
// only the exception is reported here.
bool TContentsWindow::SaveBranchOf(std::int32_t element, const std::string& file, bool childrenOnly) {
  if (element <= 0 || !db_.IsOpen) return false;
  try {
    TQueue branch;
    if (childrenOnly) {
      db_.CollectChildren(element, branch);
    } else {
      // The element first, then its descendants in tree order.
      TQueue descendants;
      if (!db_.CollectDescendants(element, descendants)) return false;
      // The queue counts from 1, and the collected descendants may or may not begin with the
      // element itself. The test keeps it from being entered twice: for element 5, both 6, 7 and
      // 5, 6, 7 end up as 5, 6, 7.
      if (descendants.Count() == 0 || descendants.Get(1) != element) branch.Add(element, true);
      branch.AddQueue(descendants, true);
    }
    // An empty set deletes the file. A refused write is told there and closes the gate.
    const long refused = RefusedWriteCount();
    branch.SaveToFile(file);
    // A refusal shows up as a change in the counter, not as an exception: 3 before and 4 after
    // gives false.
    return RefusedWriteCount() == refused;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save node subset to " + file, &e);
    return false;
  }
}

// The branch's subset file in the collection's subsets folder, which is made when it is missing. A
// collection that takes no writes keeps it in the working folder outside it: the branch is still shown.
static std::string LastBranchFile(TDatabase& db) {
  // Tested first, so that a collection that takes no writes never gets as far as having a subsets
  // folder created in it. BrowseBranch and RandomTestBranch share the returned file, so each use
  // replaces the branch left by the one before.
  if (db.KeepsWritesOut()) return JoinPath(db.TempFolder(), "last_branch.sub");
  bool exists = false;
  const std::string folder = db.SubsetsFolder(&exists);
  if (!exists) CreateDirectoryWithPrompts(folder, true, false);
  return JoinPath(folder, "last_branch.sub");
}

// Passes the branch to the browser through a file rather than in memory. With childrenOnly the
// element itself is left out and only its direct children are written.
void TContentsWindow::BrowseBranch(bool childrenOnly) {
  try {
    const std::string file = LastBranchFile(db_);
    SaveBranchSubset(file, childrenOnly);
    if (BrowserServices.BrowseSubsetFile) BrowserServices.BrowseSubsetFile(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot view a branch", &e);
  }
}

// Works on all selected nodes, where BrowseBranch takes just the one from SelectedElement(). Each
// node goes in before its descendants, so the set follows the order of the selection.
void TContentsWindow::BrowseSelection(bool withDescendants) {
  try {
    TQueue set;
    for (std::int32_t e : SelectionQueue()) {
      if (!withDescendants) {
        set.Add(e, false);
        continue;
      }
      TQueue branch;
      // One branch that cannot be collected abandons the whole command, before the file is written
      // or a browser opened.
      if (!db_.CollectDescendants(e, branch)) return;
      set.Add(e, false);
      for (std::int32_t i = 1; i <= branch.Count(); ++i) set.Add(branch.Get(i), false);
    }
    const std::string file =
        JoinPath(db_.KeepsWritesOut() ? db_.TempFolder() : db_.SubsetsFolder(), "Contents Selection.sub");
    set.SaveToFile(file);
    if (BrowserServices.BrowseSubsetFile) BrowserServices.BrowseSubsetFile(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot view the selection", &e);
  }
}

void TContentsWindow::RandomTestBranch() {
  // The hook is tested before the file is written, so the last saved branch stays untouched when
  // there is nothing to run the test.
  if (SelectedElement() <= 0 || !BrowserServices.RandomTestSubsetFile) return;
  try {
    const std::string file = LastBranchFile(db_);
    SaveBranchSubset(file, false);
    BrowserServices.RandomTestSubsetFile(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot random test Contents branch", &e);
  }
}

namespace {
// The branch the last Search branch command chose, and the window it was chosen in.
QPointer<TContentsWindow> searchedBranchWindow;
// 0 means no branch has been chosen. The window pointer beside it is a QPointer, which turns null
// by itself when that window is deleted.
std::int32_t searchedBranch = 0;
}  // namespace

// Only remembers the branch and opens the dialog; SaveSearchedBranch writes the file later.
// Selecting another node in between does not change which branch is searched.
void TContentsWindow::SearchBranch() {
  if (SelectedElement() <= 0 || !BrowserServices.OpenSearchDialog) return;
  // The branch is written when the search runs, so it holds what the branch holds by then.
  searchedBranchWindow = this;
  searchedBranch = SelectedElement();
  BrowserServices.OpenSearchDialog(8);
}

bool SaveSearchedBranch(const std::string& file) {
  // If the window in which the search was chosen has gone, the first contents window writes the
  // file instead. That gives the same branch, because it is identified by its element number and
  // not by a window's selection.
  TContentsWindow* w = searchedBranchWindow ? searchedBranchWindow.data() : ContentsWindow();
  // After a refused write the file stays as it is, and the search is not narrowed by an earlier branch.
  if (WriteGateRefuses(ResolveCaseInsensitive(file))) {
    ShowError("Cannot save node subset to " + file + "\r\n" + FileErrorText(errno));
    return false;
  }
  // The branch replaces the file whole (an empty branch deletes it); with no branch to write, no file
  // stands for one.
  if (w && searchedBranch > 0) return w->SaveBranchOf(searchedBranch, file, false);
  std::error_code ec;
  RemovePath(ResolveCaseInsensitive(file), ec);
  // With no branch to write, success means that the old file's removal left no error.
  return !ec;
}

// Learns the selected branch in the given mode and closes the window once learning has been
// started. It needs more than read-only access, but not the full access that PostponeBranch asks
// for.
void TContentsWindow::LearnBranch(int mode) {
  if (CurrentAccessLevel() <= alReadOnly || !db_.IsOpen) return;
  std::int32_t p = SelectedElement();
  if (p <= 0) return;
  try {
    if (OnElementChosen) OnElementChosen(p);
    CollectionSettings.LearningMode = std::uint8_t(mode);
    // If this branch is already the branch root and subset learning is active, collecting is
    // skipped and learning goes on with the set it has. Otherwise the elements are gathered first,
    // and a failure there stops the command before learning starts.
    if (p != CollectionSettings.BranchRoot || !db_.IsSubsetLearningActive()) {
      const std::int32_t parent = db_.Parent(p);
      // An element without children is no branch, so its parent is offered instead: for leaf 12
      // under 7, Yes makes p 7 and any other answer ends the command. A childless element whose
      // parent is 0 is taken as it is, with no question.
      if (!db_.HasChildren(p) && parent != 0) {
        std::string title;
        db_.GetDisplayTitle(parent, title);
        if (AskYesNo("Do you want to learn branch elements?\r\nBranch: " + title) != mrYes) return;
        p = parent;
      }
      CollectionSettings.LearningMode = std::uint8_t(mode);
      if (!db_.CollectBranchElements(p)) return;
    }
    if (StartBranchLearning) StartBranchLearning(mode);
    close();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot learn the branch", &e);
  }
}

void TContentsWindow::PostponeBranch(bool dilute) {
  // The order matters: the collection is asked whether it refuses the change only once it is known
  // to be open.
  if (!db_.IsOpen || db_.RefusesChange("postpone the branch") || CurrentAccessLevel() != alFullAccess) return;
  const std::int32_t element = SelectedElement();
  if (element <= 0) return;
  try {
    // A working copy, so that setting the branch and scope leaves DefaultPostponeData as it was
    // for other callers.
    TPostponeData data = DefaultPostponeData;
    data.Branch = element;
    data.Scope = 1;
    data.PriorityMethod = false;
    data.SubsetFile.clear();
    data.Dilute = dilute;
    LoadPostponeData(data, element, "Default");
    // When the hook is set it replaces the built-in dialog. Nothing is postponed in this method
    // itself; the dialog receives the prepared data.
    if (OpenPostponeDialog)
      OpenPostponeDialog(data);
    else
      ShowPostponeDialog(this, data);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot postpone the branch", &e);
  }
}

// Builds the one menu that this window uses for all three sources. Its commands therefore look up
// ProcessSource and ProcessForm when they are triggered, and the aboutToShow handler below adapts
// what is visible and enabled each time the menu opens.
void TContentsWindow::CreateProcessMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("MIProcess");
  // The source (this window's branch, or the whole collection from the main window) was named when the
  // menu was popped up (PopupProcessMenu).
  auto addTo = [this](QMenu* where, const char* name, const char* text, std::function<void()> run) {
    QAction* a = where->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
  };
  // The contents window the source names: the first one for the whole collection (which is the root's
  // branch), null for a browser.
  auto sourceWindow = [this]() -> TContentsWindow* {
    if (ProcessSource == 0) return ContentsWindow();
    if (ProcessSource == 1) return qobject_cast<TContentsWindow*>(ProcessForm) ? qobject_cast<TContentsWindow*>(ProcessForm) : this;
    return nullptr;
  };
  // The browser the source names, whose set the commands act on.
  auto sourceBrowser = []() -> TBrowser* {
    // Non-null only for source 2, for which sourceWindow returns null. Commands that try both one
    // after the other, such as Postpone and Dilute, thus act on at most one of them.
    return ProcessSource == 2 ? qobject_cast<TBrowser*>(ProcessForm) : nullptr;
  };
  // Learn, Review all and Review topics: a branch or a browser's set, never the whole collection.
  auto learnSource = [sourceBrowser](int mode) {
    if (TBrowser* b = sourceBrowser()) b->LearnBrowser(mode);
    if (ProcessSource != 1) return;
    if (auto* w = qobject_cast<TContentsWindow*>(ProcessForm)) w->LearnBranch(mode);
  };
  auto add = [&](const char* name, const char* text, std::function<void()> run) {
    return addTo(menu, name, text, std::move(run));
  };
  auto opIn = [&](QMenu* where, const char* name, const char* text, int code) {
    // The code is captured for running the operation and also stored as a property on the action,
    // because the aboutToShow handler finds the operation actions by that property. An action
    // added without it is not enabled or disabled there by access level.
    QAction* a = addTo(where, name, text, [code] { ProcessSubset(code); });
    // An operation whose tool is not built yet is shown, disabled.
    a->setProperty("operation", code);
    return a;
  };
  auto op = [&](const char* name, const char* text, int code) { return opIn(menu, name, text, code); };
  // Learning and the two moves have no meaning for the whole collection: shown disabled there.
  std::vector<QAction*> notForCollection;
  notForCollection.push_back(add("MILearnBranch", "&Learn", [learnSource] { learnSource(3); }));
  notForCollection.push_back(add("MIReviewAll", "&Review all", [learnSource] { learnSource(4); }));
  notForCollection.push_back(add("MIReviewTopics", "Review &topics", [learnSource] { learnSource(5); }));
  // Ctrl+Alt+L learns this window's branch, whatever the menu's last source.
  auto* learnKey = new QAction(this);
  learnKey->setObjectName("LearnKey");
  learnKey->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
  // The shortcut works while the focus is in this window or one of its children, such as the tree.
  // The action must also be added to the window itself, as it is not part of the menu.
  learnKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(learnKey, &QAction::triggered, this, [this] { LearnClick(); });
  addAction(learnKey);
  // Inv: Postpone (Ctrl+Alt+P) with the Postpone button, and Inv: Count burden (Ctrl+Shift+B): this window's
  // branch becomes the source.
  auto branchKey = [this](const char* name, const QKeySequence& key, std::function<void()> run) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The source is set first because ProcessSubset works on whatever was named last, which may be
    // a browser or the whole collection from an earlier use of the menu.
    connect(a, &QAction::triggered, this, [this, run] {
      ProcessSource = 1;
      ProcessForm = this;
      run();
    });
    addAction(a);
    return a;
  };
  branchKey("InvPostpone", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [this] { PostponeBranch(false); });
  branchKey("InvCountBurden", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
            [] { ProcessSubset(SubsetOp::CollectStatistics); });
  QAction* postponeButton = toolBar_->addAction("Postpone");
  postponeButton->setObjectName("PostponeBtn");
  postponeButton->setToolTip("Postpone the selected branch (Ctrl+Alt+P)");
  connect(postponeButton, &QAction::triggered, this, [this] {
    ProcessSource = 1;
    ProcessForm = this;
    PostponeBranch(false);
  });
  menu->addSeparator();
  add("MIPostponeBranch", "&Postpone", [sourceWindow, sourceBrowser] {
    if (TBrowser* b = sourceBrowser()) b->Postpone(false);
    if (TContentsWindow* w = sourceWindow()) w->PostponeBranch(false);
  });
  add("MIDiluteBranch", "D&ilute", [sourceWindow, sourceBrowser] {
    if (TBrowser* b = sourceBrowser()) b->Postpone(true);
    if (TContentsWindow* w = sourceWindow()) w->PostponeBranch(true);
  });
  notForCollection.push_back(add("MIMoveToBranchProcess", "&Move to branch", [this, sourceBrowser] {
    // For a browser this window picks the branch; its Accept moves the browser's set there.
    if (TBrowser* b = sourceBrowser()) StartPicking(PickMode::BrowserMoveToBranch, b, 0, 0, 0);
    // Enabling alone is not relied on: for the whole collection the command returns here even if
    // it is triggered.
    if (ProcessSource != 1) return;
    if (auto* w = qobject_cast<TContentsWindow*>(ProcessForm)) w->MoveToBranchClick();
  }));
  notForCollection.push_back(add("MIMoveToCategoryProcess", "Move to categor&y", [sourceBrowser] {
    if (TBrowser* b = sourceBrowser()) b->ChooseTransferCategory();
    if (ProcessSource != 1) return;
    if (auto* w = qobject_cast<TContentsWindow*>(ProcessForm)) w->MoveToCategoryClick();
  }));
  menu->addSeparator();
  op("MIDismissBranch", "&Dismiss", SubsetOp::Dismiss);
  op("MIDoneBranch", "D&one", SubsetOp::ExecuteDone);
  op("MIForgetBranch", "&Forget", SubsetOp::Forget);
  op("MIRememberBranch", "Re&member", SubsetOp::Memorize);
  op("MIUndismissBranch", "&Undismiss", SubsetOp::StopIgnoring);
  op("MIResetHistoryBranch", "Reset &history", SubsetOp::ResetHistory);
  op("MIRescheduleBranch", "Reschedule", SubsetOp::Reschedule);
  op("MIAddToDrillBranch", "Add to drill", SubsetOp::AddToDrill);
  auto* types = menu->addMenu("&Type");
  auto* priority = menu->addMenu("Priorit&y");
  auto* ordinals = menu->addMenu("&Ordinals");
  auto* factors = menu->addMenu("&A-Factors and forgetting index");
  auto* templates = menu->addMenu("T&emplates");
  auto* other = menu->addMenu("Ot&her");
  auto into = [&](QMenu* sub, const char* name, const char* text, int code) { opIn(sub, name, text, code); };
  into(types, "MIMakeItems", "Make &items", SubsetOp::TurnItem);
  into(types, "MIMakeTopics", "Make &topics", SubsetOp::TurnTopic);
  into(priority, "MISpreadPriority", "&Spread priority", SubsetOp::SpreadPriority);
  into(priority, "MIAdjustPriority", "&Adjust priority", SubsetOp::AdjustPriority);
  into(priority, "MIIncreasePriority", "&Increase priority", SubsetOp::IncreasePriority);
  into(priority, "MIDecreasePriority", "&Decrease priority", SubsetOp::DecreasePriority);
  into(ordinals, "MISetOrdinal", "&Set ordinal", SubsetOp::ChangeOrdinals);
  into(ordinals, "MIPositionOrdinal", "Set &position ordinal", SubsetOp::PositionOrdinals);
  into(ordinals, "MIPendingOrdinal", "Set pe&nding ordinal", SubsetOp::PendingOrdinals);
  into(ordinals, "MIDifficultyOrdinal", "Set &difficulty ordinal", SubsetOp::DifficultyOrdinals);
  into(ordinals, "MISpreadOrdinals", "Sp&read ordinals", SubsetOp::SpreadOrdinals);
  into(ordinals, "MIBlendOrdinals", "&Blend ordinals", SubsetOp::BlendOrdinals);
  into(factors, "MISetAFactor", "Set &A-Factor", SubsetOp::ChangeTopicAFactors);
  into(factors, "MIModifyAFactor", "&Modify A-Factor", SubsetOp::ModifyTopicAFactors);
  into(factors, "MISetForgettingIndex", "Set &forgetting index", SubsetOp::ChangeForgettingIndex);
  QAction* defaultFI = factors->addAction("&Default forgetting index");
  defaultFI->setObjectName("MIDefaultForgettingIndex");
  defaultFI->setProperty("operation", SubsetOp::ChangeForgettingIndex);
  // Has its own handler because ProcessSubset carries only an operation code and could not pass on
  // the request for the default value. It therefore repeats the null check, the choice of source
  // and the setting and clearing of CurrentOperation.
  connect(defaultFI, &QAction::triggered, this, [this, sourceBrowser] {
    if (!ProcessForm) {
      ShowError("Subset not specified for subset operation");
      return;
    }
    if (TBrowser* b = sourceBrowser()) {
      CurrentOperation = SubsetOp::ChangeForgettingIndex;
      b->ProcessOperation(SubsetOp::ChangeForgettingIndex, true);
      CurrentOperation = 0;
      return;
    }
    TContentsWindow* w = qobject_cast<TContentsWindow*>(ProcessForm);
    // For the whole collection w is replaced by the first contents window, and element 1 is
    // selected there because ProcessWithForgettingIndex reads the selection.
    if (ProcessSource == 0 && (w = ContentsWindow())) {
      if (w->OnElementChosen) w->OnElementChosen(1);
      w->MakeVisible(1, true);
    }
    if (!w) return;
    CurrentOperation = SubsetOp::ChangeForgettingIndex;
    w->ProcessWithForgettingIndex(true);
    CurrentOperation = 0;
  });
  // Set forgetting index asks through the same path as the other parameters.
  into(templates, "MIApplyTemplate", "&Apply template", SubsetOp::ApplyTemplate);
  into(templates, "MIImposeTemplate", "&Impose template", SubsetOp::ImposeTemplate);
  into(templates, "MIDetachTemplate", "&Detach template", SubsetOp::DetachTemplates);
  into(templates, "MIReplaceTemplate", "&Replace template", SubsetOp::MergeTemplate);
  into(templates, "MIAddTemplate", "A&dd template", SubsetOp::AddTemplate);
  into(other, "MISetTitle", "Set &title", SubsetOp::SetTitle);
  into(other, "MIInsertPictures", "Insert &pictures", SubsetOp::InsertPicture);
  into(other, "MIBranchStatistics", "&Statistics", SubsetOp::CollectStatistics);
  into(other, "MIExportDocument", "Export &document", SubsetOp::ExportHTML);
  into(other, "MIExportQA", "Export &Q&&A", SubsetOp::ExportQA);
  into(other, "MIExportTexts", "Export all te&xts", SubsetOp::ExportTexts);
  // The commands below work on the selected branch only: a browser's set has its own.
  const qsizetype branchCommands = menu->actions().size();
  menu->addSeparator();
  // The branch in a browser, a random test, a search, a subset file or the XML export.
  add("MIViewBranch", "&View branch", [this] { BrowseBranch(false); });
  add("MIViewChildren", "C&hildren", [this] { BrowseBranch(true); });
  add("MIBrowseSelection", "Browse &selection", [this] { BrowseSelection(false); });
  QAction* descendants = add("MIViewDescendants", "View desc&endants", [this] { BrowseSelection(true); });
  descendants->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  descendants->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Added to the window as well as the menu, so that the shortcut works while the menu is closed.
  // The random test and search commands below do the same.
  addAction(descendants);
  QAction* random = add("MIRandomTestBranch", "Random te&st", [this] { RandomTestBranch(); });
  random->setShortcut(QKeySequence(Qt::Key_F11));
  random->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(random);
  QAction* search = add("MISearchBranch", "Searc&h branch", [this] { SearchBranch(); });
  search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  search->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(search);
  add("MISaveBranchAsSubset", "Save as su&bset", [this] {
    // A missing hook is treated like an empty answer: no file name, nothing saved.
    const std::string file = BrowserServices.ChooseSubsetFileToSave ? BrowserServices.ChooseSubsetFileToSave() : "";
    if (!file.empty()) SaveBranchSubset(file, false);
  });
  add("MIExportBranchXML", "Export &XML", [this] {
    const std::string file = JoinPath(db_.SubsetsFolder(), "XMLBranch.sub");
    SaveBranchSubset(file, false);
    TQueue branch;
    branch.LoadFromFile(file);
    if (branch.Count() > 0) ExportToXML(branch);
  });
  const auto exportItem = [&](const char* name, const char* caption,
                              std::function<void(std::int32_t)> TContentsWindow::*hook) {
    // The hook is held as a pointer to member and looked up at each click and each opening of the
    // menu, so it may be set or replaced after the menu has been built.
    QAction* item = add(name, caption, [this, hook] {
      const std::int32_t element = SelectedElement();
      if (element > 0 && this->*hook) (this->*hook)(element);
    });
    branchExports_.push_back({item, hook});
  };
  exportItem("MIExportBranchHTML", "Export &HTML", &TContentsWindow::ExportBranchHTML);
  exportItem("MIExportBranchLearning", "Export &learning data", &TContentsWindow::ExportBranchLearning);
  exportItem("MIExportBranchSource", "Export s&ource code", &TContentsWindow::ExportBranchSource);
  exportItem("MITransferBranch", "T&ransfer", &TContentsWindow::TransferBranch);
  connect(menu, &QMenu::aboutToShow, this, [this, menu, branchCommands, notForCollection] {
    for (QAction* a : notForCollection) a->setEnabled(ProcessSource != 0);
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = branchCommands; i < items.size(); ++i) items[i]->setVisible(ProcessSource != 2);
    for (const auto& [item, hook] : branchExports_) item->setEnabled(bool(this->*hook) && SelectedElement() > 0);
    const bool full = CurrentAccessLevel() == alFullAccess;
    // The search is recursive and so reaches the operations inside the submenus as well, which
    // menu->actions() would not return.
    for (QAction* a : menu->findChildren<QAction*>()) {
      const QVariant code = a->property("operation");
      if (!code.isValid()) continue;
      // Blend ordinals needs a way to pick its subset file.
      const bool chooser = code.toInt() != SubsetOp::BlendOrdinals || bool(ChooseSubsetFile);
      // Statistics and exports only read: they run on a read-only collection too.
      const bool allowed = full || !SubsetOperationChangesCollection(code.toInt());
      // All three conditions must hold: the access level permits it, a needed file chooser is
      // present, and the operation is reported as available.
      a->setEnabled(allowed && chooser && SubsetOperationNeighbours().OperationAvailable(code.toInt()));
    }
  });
  processMenu_ = menu;
  processAction_ = toolBar_->addAction("Process");
  processAction_->setObjectName("ProcessBranch");
  processAction_->setToolTip("Process the selected branch");
  connect(processAction_, &QAction::triggered, this, [this] {
    QWidget* button = toolBar_->widgetForAction(processAction_);
    // Opens the menu just below the toolbar button, or at the mouse pointer when the toolbar has
    // no widget for the action.
    PopupProcessMenu(1, button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
  });
}

void TContentsWindow::PopupProcessMenu(std::uint8_t source, const QPoint& at, QObject* form) {
  // Source and form are set before the popup because the aboutToShow handler reads the source to
  // arrange the menu. Without a form the window itself is used, which keeps ProcessForm from being
  // null.
  ProcessSource = source;
  ProcessForm = form ? form : this;
  PopupOnScreen(processMenu_, at);
}

// ---- messages ----

bool TContentsWindow::event(QEvent* e) {
  // Ordinary Qt events go straight to the base class; the cast below is valid only for the posted
  // private messages.
  if (!TPostedMessageEvent::IsPrivate(e)) return QWidget::event(e);
  auto* m = static_cast<TPostedMessageEvent*>(e);
  switch (TPrivateMessage(m->number)) {
    case TPrivateMessage::ContentsMoveSelection:
      try {
        // A wParam of 0 means the drop found no destination. Otherwise lParam carries the element
        // and wParam the way of placing, and both are passed on to the move.
        if (m->wParam == 0)
          ShowInformation("No valid destination selected");
        else
          MoveDroppedSelection(std::int32_t(m->lParam), int(m->wParam));
      } catch (const std::exception& ex) {
        ShowErrorWithException("Error moving nodes", &ex);
      }
      return true;
    case TPrivateMessage::ContentsCloseSecond:
      CloseSecondWindow();
      return true;
    case TPrivateMessage::ContentsTemplateChosen:
    case TPrivateMessage::ContentsPictureChosen: {
      const int code = templateOperation_;
      const bool forBrowser = templateForBrowser_;
      QPointer<QObject> browser = templateBrowser_;
      // The pending request is copied and cleared before anything runs, so a repeated message
      // finds code 0 and does nothing. A choice of 0 or less also ends the request instead of
      // leaving it waiting.
      templateOperation_ = 0;
      templateForBrowser_ = false;
      templateBrowser_ = nullptr;
      if (code == 0 || m->lParam <= 0) return true;
      // A browser closed meanwhile takes nothing, and its operation never falls to this window's branch.
      if (forBrowser && !browser) return true;
      if (OperationPrompt(code) == TOperationPrompt::Picture)
        SubsetOperation.Picture = std::int32_t(m->lParam);
      else
        SubsetOperation.Template = std::int32_t(m->lParam);
      // ProcessSubset has long returned and cleared this, so it is set again around the resumed
      // operation.
      CurrentOperation = std::uint8_t(code);
      if (forBrowser) {
        if (ProcessBrowserSubset) ProcessBrowserSubset(browser.data(), code);
      } else {
        RunOperationOnSelected(code);
      }
      CurrentOperation = 0;
      return true;
    }
    default:
      return QWidget::event(e);
  }
}

// ---- the second window ----

TContentsWindow* TContentsWindow::OtherWindow() {
  // Gives the partner of this window, or null when there is no second window or when this window
  // is neither of the two.
  TContentsWindow* first = ContentsWindow();
  TContentsWindow* second = SecondContents();
  if (this == first) return second;
  if (this == second) return first;
  return nullptr;
}

void TContentsWindow::UpdateSplitButtons() {
  // Only the first window can be split, and only with full access; on the second window both
  // buttons end up disabled.
  const bool enabled = FullAccess() && this == ContentsWindow();
  if (splitContentsAction_) splitContentsAction_->setEnabled(enabled);
  if (splitElementAction_) splitElementAction_->setEnabled(enabled);
}

void TContentsWindow::SplitWithContents() {
  if (!FullAccess() || this != ContentsWindow()) return;
  try {
    ShowContents(true);
    TContentsWindow* second = SecondContents();
    // A second window that is already open is reused and just placed afresh.
    if (!second) second = CreateSecondContents(db_, parentWidget());
    // New elements are added in the first window; the second one is for dragging between the two.
    second->typeComboAction_->setVisible(false);
    const QRect area = AvailableArea(this);
    // Two equal halves with at least 3 pixels to spare: an area 1920 wide gives (1920 - 3) / 2 =
    // 958 for each window, leaving 4 unused.
    const int w = (area.width() - 3) / 2;
    SetFrameBounds(this, QRect(area.left(), area.top(), w, area.height() - 3));
    // Set after the first window's bounds, because moving or resizing the first can itself place
    // the second through FollowSecondWindow.
    SetFrameBounds(second, QRect(area.left() + w, area.top(), w, area.height() - 3));
    second->UpdateCaption();
    second->UpdateSplitButtons();
    second->ApplyTreeFont(Tree->font());
    const std::int32_t selected = SelectedElement();
    if (selected > 0) second->MakeVisible(selected, false);
    second->show();
    second->raise();
    if (PushDoubleContentsLayout) PushDoubleContentsLayout();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot split the contents window", &e);
  }
}

void TContentsWindow::SplitWithElement() {
  if (!FullAccess()) return;
  const QRect area = AvailableArea(this);
  const int w = area.width() / 2;
  // Restored before the bounds are set, so that they apply to a normal window and not a minimised
  // one.
  if (isMinimized()) showNormal();
  // A first placement at half the area, which may be narrowed below. With the area starting at 0
  // and 1000 wide, the tree gets 500; if the element windows report that they begin at 420, it is
  // cut to 420, and never below 1.
  SetFrameBounds(this, QRect(area.left(), area.top(), w, area.height()));
  // On a screen too narrow for both halves, the tree gives the element window the room it cannot do
  // without instead of lying under it.
  if (PlaceElementWindows)
    if (const int taken = PlaceElementWindows(area.left() + w, w); taken < area.left() + w)
      SetFrameBounds(this, QRect(area.left(), area.top(), std::max(1, taken - area.left()), area.height()));
  show();
  SetSynch(true);
  if (ActivateElementWindow) ActivateElementWindow();
  // Saved last, so that the stored layout is the one reached after all the placing above.
  if (SaveContentsLayout) SaveContentsLayout();
}

void TContentsWindow::CloseSecondWindow() {
  try {
    if (this == SecondContents()) {
      // The second window does not delete itself: it posts a message to the first, whose event()
      // calls this method again from there.
      if (TContentsWindow* first = ContentsWindow()) PostPrivateMessage(first, TPrivateMessage::ContentsCloseSecond);
      return;
    }
    UpdateSplitButtons();
    if (TContentsWindow* second = SecondContents()) {
      // Forgotten before deleteLater, because the object lives on until control returns to the
      // event loop and must not be handed out as the second window in the meantime.
      ForgetSecondContents();
      second->deleteLater();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing secondary contents window", &e);
  }
}

void TContentsWindow::FollowSecondWindow() {
  TContentsWindow* second = SecondContents();
  // Also stops the calls from going round: placing the second window triggers its own move event,
  // which comes here and returns because it is not the first window.
  if (this != ContentsWindow() || !second) return;
  const QRect area = AvailableArea(this);
  const QRect g = frameGeometry();
  // Computed from left and width because QRect::right() is one less than their sum.
  const int left = g.left() + g.width();
  // Fills the rest of the area: with right() at 1919 and left at 1200 the width is 720. If only 20
  // pixels remain, the minimum of 100 applies and the window runs past the edge of the area.
  SetFrameBounds(second, QRect(left, g.top(), std::max(100, area.right() + 1 - left), g.height()));
}

void TContentsWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isMinimized()) {
    // Minimising either window closes the second one, directly from the first or by message from
    // the second.
    CloseSecondWindow();
  } else if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      SetActiveContents(this);
      if (UpdateContextMenuShortcuts) UpdateContextMenuShortcuts();
      // The keys go to the tree, not to the first box of the window's bars.
      Tree->setFocus(Qt::ActiveWindowFocusReason);
      // Accept is available only in the active window while a pick is under way; a pick that
      // outlives a deactivation gets its button back here.
      Pick.AcceptEnabled = Pick.Picking();
    } else {
      if (static_cast<TContentsTreeView*>(Tree)->Editing()) Tree->setFocus();
      Pick.AcceptEnabled = false;
      // Some picks end as soon as the user leaves the window. The others stay pending with the
      // button disabled.
      if (Pick.Picking() && Pick.EndsOnDeactivation()) EndPicking();
    }
    UpdateAcceptButton();
  }
}

void TContentsWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  try {
    // With two windows open, the first one's resize moves the second along and leaves the
    // neighbour beyond it alone.
    if (SecondContents() && this == ContentsWindow()) {
      FollowSecondWindow();
    } else if (!SecondContents() && isVisible() && e->oldSize().isValid() && FollowContentsEdge) {
      // Passes the first column to the right of the frame: a window at 0 that is 600 wide has
      // right() 599, so 600 is sent.
      FollowContentsEdge(frameGeometry().right() + 1);
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error resizing contents window", &ex);
  }
}

void TContentsWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // No test is needed here, since FollowSecondWindow returns at once unless this is the first
  // window and a second one exists.
  FollowSecondWindow();
}
