// The browser's operations on its set: child browsers, subset files and their algebra, title search,
// learning and random review, storing the set into the collection's queues, rescheduling, swapping
// questions with answers and exports.
#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/settings.h"
#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/system_info.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/browser_rows.h"
#include "navigation/contents_editing.h"
#include "navigation/text_search.h"
#include "navigation/ui/find_dialog.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/ui/registry_form.h"
#include "scheduling/advancement.h"
#include "scheduling/postpone.h"
#include "scheduling/repetition_sort.h"
#include "scheduling/ui/postpone_dialog.h"
#include "statistics/ui/repetition_graph_dialog.h"

namespace {

// The search kinds of the browser's find dialog: a title search, and marking every title found.
constexpr int kFindTitleKind = 6, kFindAllKind = 7;

// The error_code overload reports a failed lookup as false instead of throwing, so a path that
// cannot be examined counts as a missing file.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(ResolveCaseInsensitive(path), ec);
}

}  // namespace

std::string TBrowser::SubsetsFile(const std::string& name) const { return JoinPath(db_.SubsetsFolder(), name); }

// False means there is no set or the write failed, and the failure has then been told here.
// Learning, sorting, postponing and advancing stop on it, since they would otherwise go on with a
// file left from an earlier run.
bool TBrowser::WriteSet(const std::string& path) {
  if (!Items) return false;
  try {
    // A queue file of no elements is no file at all; the readers take a missing file for an empty set.
    Items->Elements.SaveToFile(path);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write to " + path, &e);
    return false;
  }
}

void TBrowser::SaveBrowserSubset(const std::string& path, bool selectedOnly) {
  if (selectedOnly) {
    // The rows are ensured before SaveSelectedRows reads the set together with its marks.
    for (int row = 1; row <= ElementCount(); ++row) EnsureRow(row);
    SaveSelectedRows(*Items, Marks(), path);
  } else {
    WriteSet(path);
  }
}

// Returns true when the child is refused, after telling the user why; an empty refusal text means
// the kind is permitted. It changes nothing, so it can be asked before a selection is touched.
bool TBrowser::ChildRefused(std::uint8_t kind) {
  const std::string refusal = ChildBrowserRefusal(Kind, kind);
  if (!refusal.empty()) {
    ShowInformation(refusal);
    return true;
  }
  if (kind == ikSubset && CurrentAccessLevel() == alReadOnly) {
    // The child's subset file cannot be written.
    ShowInformation("Cannot open a child browser in Read-Only mode");
    return true;
  }
  return false;
}

// Runs from the questions to the work: refusal, the kind's own parameter, layout, folder, child
// file, and last the link that shows it. A cancelled question therefore writes no file and leaves
// the marks alone. True means the link was called with the finished file.
bool TBrowser::OpenChild(std::uint8_t kind) {
  if (!Items || ChildRefused(kind)) return false;
  if (kind == ikTopPriority) {
    // The prompt edits a local copy, so cancelling it keeps the old Params.Threshold. An accepted
    // value reaches the selection through OpenChildBrowser, which copies it into the criteria.
    double threshold = 66;
    if (!GetValue("Lowest priority permitted:", threshold, 2, 0, 100)) return false;
    Params.Threshold = threshold;
  }
  // A missing filter editor ends the command just as a cancelled one does.
  if (kind == ikFiltered && !(links_.EditElementFilter && links_.EditElementFilter(0))) return false;
  // The subset browser takes this window's place: where it stands is kept for it.
  SaveBrowserLayout();
  // The subsets folder is made with the usual prompts; refused, there is no child.
  bool folder = false;
  // Every child is written under this one name, so a new child takes the place of the last one on
  // disk.
  const std::string path = JoinPath(db_.SubsetsFolder(&folder), "last_child.sub");
  if (!folder) return false;
  if (!OpenChildBrowser(path, kind)) return false;
  if (!links_.BrowseSubsetFile) return false;
  links_.BrowseSubsetFile(path);
  return true;
}

bool TBrowser::OpenUnselectedChild() {
  // A refused child leaves the selection as the user made it.
  if (!Items || ChildRefused(ikSubset)) return false;
  // The inverted marks are what the subset child is collected from, so the inversion has to come
  // before OpenChild.
  InvertSelection();
  return OpenChild(ikSubset);
}

// Collects the child from this browser's set by the kind's criteria and writes it to path. The
// marks are cleared only once the file is written, so after a failure the selection is still there
// for another try.
bool TBrowser::OpenChildBrowser(const std::string& path, std::uint8_t kind) {
  try {
    if (!CreateDirectoryPath(ExtractFileDir(path))) return false;
    for (int row = 1; row <= ElementCount(); ++row)
      if (Mark(row) == '+') EnsureRow(row);
    TQueue child;
    TChildCriteria criteria;
    criteria.Kind = kind;
    criteria.BranchRoot = BranchRoot;
    criteria.Threshold = Params.Threshold;
    // The criteria point at the live marks instead of a copy; they must stay unchanged until
    // CollectChildSet has returned.
    criteria.Marks = &Marks();
    // A set that failed (told) is no child: nothing is saved or opened.
    if (!CollectChildSet(db_, *Items, criteria, child)) return false;
    child.SaveToFile(path);
    for (int row = 1; row <= ElementCount(); ++row)
      if (Mark(row) == '+') SetMark(row, '-');
    Grid->viewport()->update();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot generate child file " + path, &e);
    return false;
  }
}

void TBrowser::SetBranchChild(std::int32_t root) {
  try {
    // The root is stored first because OpenChildBrowser reads BranchRoot when it fills the
    // criteria.
    BranchRoot = root;
    // The branch is picked: the contents window steps aside for the child browser.
    if (TContentsWindow* contents = ContentsWindow()) contents->close();
    OpenChild(ikBranch);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot select a new branch child", &e);
  }
}

void TBrowser::MoveToBranch(std::int32_t target) {
  if (!Items || target <= 0 || db_.RefusesChange("move the elements") || CurrentAccessLevel() != alFullAccess) return;
  try {
    // The numbers are gathered before anything moves, so the loop over Items is finished when
    // MoveQueue starts to change the tree.
    std::vector<std::int32_t> elements;
    for (std::int32_t i = 1; i <= Items->Count(); ++i) {
      const std::int32_t e = Items->GetElement(i);
      // Element 1 and numbers below it are not moved, nor are deleted elements. The target is
      // skipped because an element cannot become its own child.
      if (e <= 1 || e == target || db_.IsDeleted(e) || db_.IsDescendant(target, e)) continue;
      elements.push_back(e);
    }
    EnsureContentsWindow(db_).MoveQueue(elements, target, 2);
    Refresh(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot move browser elements to a branch", &e);
  }
}

// Shows the file in this window when it is already a subset browser; a browser of another kind
// keeps its set and hands the path to the link.
void TBrowser::OpenSubsetResult(const std::string& path) {
  if (Kind == ikSubset) {
    // The new set is filled from a copy of the parameters before either member is replaced. If
    // FillOut throws, the browser still has its old set with the parameters that belong to it.
    auto items = std::make_unique<TItems>(ikSubset);
    TBrowserParameters p = Params;
    p.SubsetFile = path;
    items->FillOut(p);
    CloseSearchDialog();
    Items = std::move(items);
    Params = p;
    // The result may have another number of elements, so the marks are sized anew, after Items is
    // replaced and before the refresh.
    marks_.assign(std::size_t(ElementCount()), 0);
    Refresh(2);
  } else if (links_.BrowseSubsetFile) {
    links_.BrowseSubsetFile(path);
  }
}

void TBrowser::SaveSubsetClick(bool selectedOnly) {
  if (!links_.ChooseSubsetFileToSave || !Items) return;
  const std::string path = links_.ChooseSubsetFileToSave();
  if (path.empty()) return;
  // The question about replacing is asked only when the chosen file exists; a new name is saved at
  // once.
  if (Exists(path) && !ConfirmReplaceFile(path, path, "browser subset")) return;
  SaveBrowserSubset(path, selectedOnly);
}

void TBrowser::DeleteSubsetFileClick() {
  if (!links_.ChooseSubsetFile) return;
  const std::string path = links_.ChooseSubsetFile();
  if (path.empty()) return;
  // After a refused write nothing in the collection is deleted either: no question is asked.
  const std::string file = ResolveCaseInsensitive(path);
  if (WriteGateRefuses(file)) {
    ShowError("Cannot delete subset file: \r\n" + path + "\r\n" + FileErrorText(errno));
    return;
  }
  // Any answer other than 6 keeps the file.
  if (AskYesNo("Delete File?\r\n" + path) != 6) return;
  std::error_code ec;
  // A failure can show in the result or in ec, and either one is told.
  if (!RemovePath(file, ec) || ec)
    ShowError("Cannot delete subset file: \r\n" + path);
}

// Combines the browser's set with a chosen subset file. The algebra works on files, so the set is
// first written as an operand, and ApplySubsetFiles returns the path of the result, which is then
// shown.
void TBrowser::ApplySubsetOperation(int operation) {
  if (!links_.ChooseSubsetFile || !Items) return;
  const std::string chosen = links_.ChooseSubsetFile();
  if (chosen.empty()) return;
  double ratio = 1;
  // Only operation 3 asks for a ratio; the others pass on the initial 1. Cancelling the prompt
  // leaves before any file is written.
  if (operation == 3 && !GetValue("Ratio of frequencies: [browser subset]/[inserted subset]", ratio, 2, 0, 1000))
    return;
  try {
    bool exists = false;
    const std::string folder = db_.SubsetsFolder(&exists);
    if (!exists) CreateDirectoryPath(folder);
    // The operand's name depends on the operation, and it lies in the subsets folder that
    // ApplySubsetFiles is also given.
    const std::string operand = JoinPath(folder, SubsetOperandName(operation));
    WriteSet(operand);
    OpenSubsetResult(ApplySubsetFiles(folder, operation, operand, chosen, ratio));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot process subset file " + chosen, &e);
  }
}

void TBrowser::UnselectBySubsetClick(int mode) {
  if (!links_.ChooseSubsetFile || !Items) return;
  const std::string path = links_.ChooseSubsetFile();
  if (path.empty()) return;
  try {
    TQueue file;
    // A missing file leaves the queue empty, in line with the rule that an empty set has no file.
    if (Exists(path)) file.LoadFromFile(path);
    for (int row = 1; row <= ElementCount(); ++row) EnsureRow(row);
    UnselectBySubset(*Items, Marks(), file, mode);
    Grid->viewport()->update();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot process subset file " + path, &e);
  }
}

// ---- title search ----

void TBrowser::FindInTitles(const std::string& text, bool down, bool matchCase, bool wholeWords) {
  if (text.empty() || !Items) return;
  // Kept before the search starts, so that FindNext and the dialog have the text even when nothing
  // is found.
  LastFindText = text;
  TProgressBox box;
  bool boxShown = false;
  try {
    const int start = CurrentRow();
    const int step = down ? 1 : -1;
    int distance = 0;
    // The scan begins beside the current row and does not wrap around. From row 5 it starts at 6
    // going down and at 4 going up; this is what lets FindNext move past the hit it stands on.
    for (int row = start + step; row >= 1 && row <= ElementCount(); row += step) {
      ++distance;
      EnsureRow(row);
      // frDown is set for both directions: up or down concerns the order of the rows, while the
      // text inside a title is searched forwards.
      const std::uint32_t options = frDown | (matchCase ? frMatchCase : 0) | (wholeWords ? frWholeWord : 0);
      if (FindStringInText(text, RowTitle(row), options) != 0) {
        if (boxShown) box.Finish();
        SetCurrentRow(row);
        // The hit heads the grid.
        Grid->scrollTo(Grid->model()->index(row - 1, Grid->horizontalHeader()->logicalIndex(0)),
                       QAbstractItemView::PositionAtTop);
        // There may be no dialog, because FindNext can search without one having been made.
        if (FindDlg) FindDlg->CloseSearch();
        return;
      }
      // The box appears only after 40 rows, so a short search shows none, and it is updated every
      // 40 rows after that. Its total is the number of rows in the chosen direction: from row 100
      // of 500 it is 400 going down and 100 going up.
      if (distance >= 40 && distance % 40 == 0) {
        if (!boxShown) {
          box.Start("Searching for \"" + text + "\"", down ? ElementCount() - start : start);
          boxShown = true;
        }
        box.ShowDone(distance);
        if (box.Break()) break;
      }
    }
    if (boxShown) box.Finish();
    ShowInformation("Text not found\r\n\"" + text + "\"");
  } catch (const std::exception& e) {
    if (boxShown) box.Finish();
    ShowErrorWithException("Error scanning browser for " + text, &e);
  }
}

void TBrowser::SelectAllFound(const std::string& text, bool matchCase, bool wholeWords) {
  if (text.empty() || !Items) return;
  LastFindText = text;
  TProgressBox box;
  bool boxShown = false;
  int hits = 0;
  try {
    for (int row = 1; row <= ElementCount(); ++row) {
      EnsureRow(row);
      const std::uint32_t options = frDown | (matchCase ? frMatchCase : 0) | (wholeWords ? frWholeWord : 0);
      // Rows marked '.' are passed over and do not become selected. Hits join the marks already
      // set, so rows the user had selected before go into the child as well.
      if (Mark(row) != '.' && FindStringInText(text, RowTitle(row), options) != 0) {
        SetMark(row, '+');
        ++hits;
      }
      if (row % 40 == 0) {
        if (!boxShown) {
          box.Start("Searching for \"" + text + "\" in browser: " + windowTitle().toStdString(), ElementCount());
          boxShown = true;
        }
        box.ShowDone(row);
        // Breaking off ends the scan only; the hits marked so far still make a child.
        if (box.Break()) break;
      }
    }
    if (boxShown) box.Finish();
    // The count covers this search's hits alone, so without a hit no child is opened, even if
    // other rows were selected before.
    if (hits == 0) {
      ShowInformation("Text not found\r\n\"" + text + "\"");
      return;
    }
    if (FindDlg) FindDlg->CloseSearch();
    OpenChild(ikSubset);
  } catch (const std::exception& e) {
    if (boxShown) box.Finish();
    ShowErrorWithException("Error searching browser for " + text, &e);
  }
}

// Makes the dialog on first use, as a Qt child of this window, and gives the same one afterwards.
// The handler reads text, kind and switches when it is called, so one dialog serves both the
// single search and the marking of all titles.
TTextSearchDlg& TBrowser::FindDialog() {
  if (!FindDlg) {
    FindDlg = new TTextSearchDlg(this);
    FindDlg->OnFind = [this] {
      const std::string text = FindDlg->FindText().toStdString();
      if (FindDlg->Kind() == kFindAllKind)
        SelectAllFound(text, FindDlg->MatchCase(), FindDlg->WholeWord());
      else
        FindInTitles(text, FindDlg->Down(), FindDlg->MatchCase(), FindDlg->WholeWord());
    };
  }
  return *FindDlg;
}

void TBrowser::FindClick() { ShowSearchDialog(FindDialog(), kFindTitleKind, QString::fromStdString(LastFindText)); }

void TBrowser::FindAllClick() { ShowSearchDialog(FindDialog(), kFindAllKind, QString::fromStdString(LastFindText)); }

// Repeats the last text with the switches the dialog has now, or with the default ones if no
// dialog was made yet. It does nothing before a first search.
void TBrowser::FindNext() {
  if (LastFindText.empty()) return;
  if (FindDlg)
    FindInTitles(LastFindText, FindDlg->Down(), FindDlg->MatchCase(), FindDlg->WholeWord());
  else
    FindInTitles(LastFindText);
}

void TBrowser::SearchBrowserClick() {
  if (!Items || !links_.SearchBrowser) return;
  // The link takes no argument: the set is left for it in the file, and the search starts only if
  // that was written.
  if (WriteSet(SubsetsFile("searched_browser.sub"))) links_.SearchBrowser();
}

// ---- learning ----

void TBrowser::LearnBrowser(int mode) {
  if (!Items || !links_.StartSubsetPass) return;
  // Mode 3 has its own file; every other mode uses review.sub, the file SortForReview also writes.
  const std::string file = SubsetsFile(mode == 3 ? "learn.sub" : "review.sub");
  if (links_.ActivateElementWindow) links_.ActivateElementWindow();
  if (!WriteSet(file)) return;
  CollectionSettings.LearningMode = std::uint8_t(mode);
  // The pass is collected from the file just written. If that fails, the pass is not started and
  // the browser stays open.
  if (!db_.CollectSubsetElements(std::uint8_t(mode), BrowserCaption(Kind, Params), file)) return;
  // What was searched for stays marked in the elements of the pass, also when it is taken up again.
  CollectionSettings.HighlightString = Search.SearchText;
  links_.StartSubsetPass(mode);
  close();
}

void TBrowser::RandomReview() {
  if (!Items) return;
  const std::int32_t p = Items->RandomPosition(CurrentRow());
  // Position 0 means that no row was picked, and the current row stays.
  if (p == 0) return;
  EnsureRow(p);
  SetCurrentRow(p);
}

void TBrowser::StartRandomLearning(bool learn) {
  if (!Items || !links_.StartRandomSet) return;
  TQueue set;
  // The set and its caption are copied before the window closes, so the learning that follows does
  // not depend on what the browser still holds.
  set.AddQueue(Items->Elements, true);
  const std::string caption = BrowserCaption(Kind, Params);
  close();
  links_.StartRandomSet(set, caption, learn);
}

void TBrowser::Randomize() {
  if (!Items) return;
  Items->Elements.Shuffle();
  // Marks belong to row positions, not to elements. After the shuffle a mark on row 3 would select
  // whichever element landed there, so all are cleared.
  std::fill(Marks().begin(), Marks().end(), char(0));
  Refresh(1);
}

// ---- storing the set ----

void TBrowser::SavePending() {
  // Commands that change the collection refuse a read-only one once, before their questions.
  if (!Items || !db_.PendingQueue || db_.RefusesChange("modify the pending queue")) return;
  if (AskYesNo("Modify the pending queue?") != 6) return;
  try {
    TQueue& pending = *db_.PendingQueue;
    // Pending elements of the browser are taken out and added again one by one in the browser's
    // order. Elements that are not pending are skipped, so the command reorders the queue without
    // bringing new members into it.
    for (std::int32_t p = 1; p <= Items->Count(); ++p) {
      const std::int32_t e = Items->GetElement(p);
      if (e <= 0 || !pending.Contains(e)) continue;
      pending.Remove(e);
      pending.Add(e, false);
    }
    // The queue is saved once, after the whole reordering, and not for each element.
    pending.Save();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot modify the pending queue", &e);
  }
}

void TBrowser::SaveDrill() {
  if (!Items || db_.RefusesChange("save the final drill")) return;
  const std::string file = db_.CollectionFile("\\info\\drill.dat");
  const std::string disk = ResolveCaseInsensitive(file);
  // After a refused write the old drill stays, and nothing is asked.
  if (WriteGateRefuses(disk)) {
    ShowError("Cannot save the final drill\r\n" + FileErrorText(errno));
    return;
  }
  // The question is asked only if there is an open drill with elements in it; an empty one is
  // replaced without asking.
  if (db_.DrillQueue && db_.DrillQueue->Count() > 0 && AskYesNo("Overwrite final drill queue?") != 6) return;
  try {
    // Closing the drill folds its change log into the file: the new set then replaces the whole of it.
    db_.DrillQueue.reset();
    // Asked a second time because closing the drill may itself have written to the file. The throw
    // leads to the handler below, which opens the drill again.
    if (WriteGateRefuses(disk)) throw std::runtime_error(WriteGateReason());
    // Replaced whole, never removed first: the old drill or the new one stands under the name.
    const TQueue& set = Items->Elements;
    std::string image;
    image.reserve(static_cast<std::size_t>(set.Count()) * 4);
    for (std::int32_t p = 1; p <= set.Count(); ++p) {
      // Each number is stored as four bytes, lowest first, whatever the byte order of the machine.
      // Element 258 is 0x102 and becomes the bytes 2, 1, 0, 0.
      const auto v = static_cast<std::uint32_t>(set.Get(p));
      for (int b = 0; b < 4; ++b) image.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
    WriteFileAtomically(disk, image);
    // The queue was closed for the replacement, so it is opened again on the new file before the
    // statistics are refreshed.
    db_.OpenDrillQueue();
    // Starting the drill keeps this order.
    db_.DrillStarted = true;
    if (links_.RefreshStatistics) links_.RefreshStatistics();
  } catch (const std::exception& e) {
    // The drill kept is open again.
    if (!db_.DrillQueue) {
      // A second failure is swallowed here so that the message shown is about the first error, the
      // one that stopped the save.
      try {
        db_.OpenDrillQueue();
      } catch (...) {
      }
    }
    ShowErrorWithException("Cannot save the final drill", &e);
  }
}

void TBrowser::SaveRepetitions() {
  if (!Items || db_.RefusesChange("schedule the elements for today")) return;
  ShowHourglass();
  // The browser's own day range goes in first; both days of the new range are today.
  Items->Reschedule(Params.FromDay, Params.ToDay, db_.Today(), db_.Today());
  ShowArrow();
  Refresh(0);
}

void TBrowser::SortForReview() {
  if (!Items || db_.RefusesChange("sort the elements for review")) return;
  // The file carries the set both ways: it is written here, AutoSortRepetitions is given no path,
  // and the order is then read back from the same file.
  const std::string file = SubsetsFile("review.sub");
  if (!WriteSet(file)) return;
  // Randomization degree 6 and topics (and tasks) 66 % of the order.
  AutoSortRepetitions(false, 6, 66);
  // The new set gets this browser's kind and parameters and is filled completely before it
  // replaces Items, so an exception while reading leaves the old set in place.
  auto items = std::make_unique<TItems>(Kind);
  items->Params = Params;
  items->FillOutFromFile(file);
  Items = std::move(items);
  // The rows now hold other elements than before the sort, so the old marks no longer fit them.
  std::fill(Marks().begin(), Marks().end(), char(0));
  Refresh(1);
}

// ---- rescheduling ----

std::string TBrowser::WritePostponingSet() {
  const std::string file = SubsetsFile("postponing.sub");
  // An empty string stands for a failed write, and Postpone stops on it.
  return WriteSet(file) ? file : std::string();
}

void TBrowser::Postpone(bool dilute) {
  if (!Items || db_.RefusesChange("postpone the elements")) return;
  const std::string file = WritePostponingSet();
  if (file.empty()) return;
  // A copy of the program's record: the automatic postpone may have loaded the root's defaults into it.
  TPostponeData data = DefaultPostponeData;
  LoadPostponeData(data, 1, "Default");
  // Scope and file are set after the defaults are loaded, so that the loaded record cannot replace
  // them.
  data.Scope = 2;
  data.SubsetFile = file;
  // The flag is only ever switched on here; without dilute the loaded setting stands.
  if (dilute) data.Dilute = true;
  // Cleared before the dialog because the count is read after it: it must tell what this run
  // postponed, not an earlier one.
  ResetPostponeStatistics();
  ShowPostponeDialog(this, data);
  // An outstanding browser is opened anew once at least one element was postponed, since its set
  // was chosen by what was due. With a count of 0, or for another kind, a refresh is enough.
  if (Kind == ikOutstanding && PostponeStatistics.Postponed > 0 && links_.BrowseOutstanding)
    links_.BrowseOutstanding();
  else
    Refresh(0);
}

void TBrowser::Advance(std::uint8_t mode) {
  if (!Items || db_.RefusesChange("advance the elements")) return;
  // The items button advances items, the topics button topics and tasks.
  const std::uint8_t types = mode == 2 ? atItems : std::uint8_t(atTopics | atTasks);
  // 30 is the range proposed in the prompt. Cancelling it leaves before the set is written.
  std::uint16_t range = 30;
  if (!InputIntervalRange(range, types)) return;
  // AdvanceTopicReview is given only types and range, so the set has to be in its file before the
  // call.
  if (!WriteSet(SubsetsFile("advance.sub"))) return;
  AdvanceTopicReview(types, range);
  Refresh(0);
}

void TBrowser::SwapQA() {
  if (!Items || db_.RefusesChange("swap questions with answers") || CurrentAccessLevel() != alFullAccess) return;
  if (AskYesNo("Are you sure you want to swap all questions with answers in the element set?") != 6) return;
  TProgressBox box;
  box.Start("Swapping questions with answers", Items->Count());
  std::int32_t swapped = 0;
  try {
    for (std::int32_t j = 1; j <= Items->Count(); ++j) {
      // Progress is shown every 50 elements. Each element is saved by itself, so breaking off
      // keeps the swaps already made.
      if (j % 50 == 0) {
        box.ShowDone(j);
        box.ShowCount("Swapped", swapped);
        if (box.Break()) break;
      }
      const std::int32_t e = Items->GetElement(j);
      if (e <= 0 || e > db_.ElementCount() || db_.IsDeleted(e)) continue;
      TComponentData set(&db_);
      if (!set.Load(e)) continue;
      const int q = set.FirstQuestionText(), a = set.FirstAnswerText();
      // An element needs both a question text and an answer text; with only one of them there is
      // nothing to exchange.
      if (q <= 0 || a <= 0) continue;
      // Remembered before the swap, because afterwards the question component holds the answer's
      // item and the title could no longer be compared with the old question.
      const std::int32_t oldQuestion = set.GetTextItem(q);
      set.SwapTextItems(q, a);
      // The fonts change places with the texts, so that each text keeps the font it had.
      set.SwapFontMembers(q, a);
      if (!set.Save(e)) continue;
      ++swapped;
      TElementInfo r;
      db_.ReadElementInfo(e, r);
      // A title that was the old question follows the new one. With question item 40, answer item
      // 41 and TitlePtr 40, the title becomes 41; a title with another item is left alone.
      if (oldQuestion != 0 && r.TitlePtr == oldQuestion) db_.SetTitle(e, set.GetTextItem(q));
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot swap questions with answers", &ex);
  }
  // Reached after success, a break or an exception alike. Elements may already have been changed
  // in each case, so the element window and the browser are both brought up to date.
  box.Finish();
  if (links_.ReloadElement) links_.ReloadElement();
  Refresh(0);
}

void TBrowser::ProcessOperation(int code, bool defaultForgettingIndex) {
  // Refused once before the parameter is asked; statistics and exports only read and run on any collection.
  if (!Items || SubsetOperationRefused(db_, code)) return;
  // Without full access, only operations that leave the collection unchanged go on.
  if (CurrentAccessLevel() != alFullAccess && SubsetOperationChangesCollection(code)) return;
  try {
    // The parameter first, as for a branch: a cancelled prompt asks nothing more.
    const auto chooseSubset = [this](std::string& file) {
      // Without a file chooser the name stays empty, which counts as a cancelled choice.
      file = links_.ChooseSubsetFile ? links_.ChooseSubsetFile() : std::string();
      return !file.empty();
    };
    // The current row's element is offered as the starting value. If the row gives none, for
    // example 0, element 1 is used.
    if (!AskOperationParameter(db_, code, std::max(1, RowElement(CurrentRow())), defaultForgettingIndex, chooseSubset))
      return;
    if (OperationNeedsConfirmation(code) &&
        AskYesNo("Do you want to " + SubsetOperationName(code) + " browser elements") != mrYes)
      return;
    TQueue set;
    // The operation gets a queue of its own, so what it does to that queue does not touch the
    // browser's set.
    set.AddQueue(Items->Elements, true);
    db_.ExecuteSubsetOperation(set, code);
    Refresh(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot perform operation on the browser", &e);
  }
}

// Turns a category into the parameters of a transfer and then runs the common operation. The
// target must be in SubsetOperation before ProcessOperation is called.
void TBrowser::ProcessCategory(std::int32_t category) {
  if (!Items || !db_.CategoryRegistry || SubsetOperationRefused(db_, SubsetOp::Transfer) ||
      CurrentAccessLevel() != alFullAccess)
    return;
  try {
    TCategoryRecord record;
    std::int32_t position = category;
    GetCategory(*db_.CategoryRegistry, position, record);
    // GetCategory takes the position by reference and can change it, hence the separate variable;
    // 0 afterwards means there is no such category.
    if (position == 0) return;
    SubsetOperation.TransferTarget = record.Hook;
    SubsetOperation.TransferCategory = category;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot perform operation on the browser", &e);
    // Leaving here keeps the transfer from running with a target set by an earlier command.
    return;
  }
  // The browser's batch path: the move of the whole set is confirmed first, as every transfer is.
  ProcessOperation(SubsetOp::Transfer);
}

void TBrowser::ChooseTransferCategory() {
  if (!Items || SubsetOperationRefused(db_, SubsetOp::Transfer) || CurrentAccessLevel() != alFullAccess) return;
  // The handler captures no browser; it gets the form that asked, which OpenForLink is given
  // below. If that form is not a TBrowser, the cast gives null and the choice is ignored.
  RegistryFormLinks().MoveToCategory = [](QObject* form, std::int32_t category) {
    if (auto* browser = qobject_cast<TBrowser*>(form)) browser->ProcessCategory(category);
  };
  if (!OpenRegistryWindow(rkCategory, 0, nullptr)) return;
  if (TRegistryForm* form = RegistryWindow(rkCategory))
    form->OpenForLink(ltBrowserCategory, this, CollectionSettings.CurrentCategory, 0, 0);
}

void SaveLastBrowser(TBrowser& browser) {
  if (CurrentAccessLevel() == alReadOnly || !CollectionExists() || !browser.Items) return;
  try {
    const std::string folder = TheCollection().SubsetsFolder();
    const std::string last = JoinPath(folder, "last_browser.sub");
    // The previous copy is made before the last set is overwritten. If no last set exists, the
    // previous one stays as it is.
    if (Exists(last)) CopyFileTo(ResolveCaseInsensitive(last), JoinPath(folder, "prev_browser.sub"));
    browser.SaveBrowserSubset(last, false);
    // These three kinds are also kept under a name of their own: a pending browser writes
    // last_browser.sub and last_pending.sub, while a subset browser writes only the first.
    const char* extra = browser.Kind == ikAll       ? "last_all.sub"
                        : browser.Kind == ikPending ? "last_pending.sub"
                        : browser.Kind == ikMemorized ? "last_memorized.sub"
                                                      : nullptr;
    if (extra) browser.SaveBrowserSubset(JoinPath(folder, extra), false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving last browser", &e);
  }
}

void TBrowser::RepetitionsGraph() {
  if (!Items) return;
  std::vector<std::int32_t> elements;
  for (std::int32_t p = 1; p <= Items->Count(); ++p) elements.push_back(Items->GetElement(p));
  // The dialog takes over the list, in the browser's order, and exec() holds this method until it
  // is closed, so it can live on the stack.
  TRepGraphDlg graph(db_, std::move(elements), this);
  graph.exec();
}

void TBrowser::ExportAsText() {
  if (links_.ExportAsText && Items) links_.ExportAsText(Items->Elements);
}

void TBrowser::TransferToCollection() {
  const std::string file = SubsetsFile("BrowserTransfer.sub");
  // The link is tested first, so no file is written when nobody would take it; WriteSet covers the
  // case of a browser without a set.
  if (links_.TransferToCollection && WriteSet(file)) links_.TransferToCollection(file);
}

void TBrowser::ExportAsXML() {
  if (links_.ExportAsXML && Items) links_.ExportAsXML(Items->Elements);
}
