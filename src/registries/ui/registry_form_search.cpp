// The registry window's subsets, sorts, find and replace.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "foundation/file_copy.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/subset_files.h"
#include "foundation/text_find.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/text_search.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/ui/registry_form.h"
#include "registries/ui/registry_form_internal.h"
#include "platform/file_streams.h"
#include "platform/paths.h"

using namespace registry_form;

namespace fs = std::filesystem;

namespace {

// A cached sort or selection taken up as a subset file: written whole under a temporary name and renamed,
// through the file layer, so a full disk leaves no cut subset and a stopped collection gets no write.
// Failure: reported (what: the message), false.
bool TakeUpCachedSubset(const std::string& cache, const std::string& subset, const std::string& what) {
  try {
    // The cache is only read, never moved or removed, so the same sort or selection can be taken
    // up again later.
    WriteFileAtomically(subset, ReadWholeFile(cache));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException(what, &e);
    return false;
  }
}
}  // namespace

namespace {
// The registry window's find options as the text search routines take them.
std::uint32_t RegistryFindOptions(bool matchCase, bool wholeWord) {
  // The direction is fixed to down because each member's text is searched from its start.
  // Searching up or down the registry is done by the callers, in the order they walk the members.
  return frDown | (matchCase ? frMatchCase : 0u) | (wholeWord ? frWholeWord : 0u);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// subsets

void TRegistryForm::UpdateSubsetButtons() {
  // Subsets are numbered files, with 0 standing for the whole registry. A next subset therefore
  // exists when the file numbered one above the current one is on disk, and this has to run again
  // after such a file is deleted.
  if (!Registry) return;
  const int current = Registry->CurrentSubset;
  std::error_code ec;
  // The limit is tested first, so no file name is asked for above MaxSubsets. With the error code
  // overload a failed check reads as "no next subset" instead of throwing out of a display update.
  const bool next = current < MaxSubsets && fs::exists(Registry->IndexFileName(current + 1), ec);
  SuperSet->setEnabled(current > 0);
  MenuItem("MIPreviousSubset")->setEnabled(current > 0);
  SubSet->setEnabled(next);
  MenuItem("MINextSubset")->setEnabled(next);
  // Subset 0 cannot be deleted, and DeleteCurrentSubset reports an error for it, so the command
  // stays disabled there.
  MenuItem("MIDeleteSubset")->setEnabled(current > 0 && Full());
  // Commands that act on a member are shown disabled while the registry is empty.
  const bool members = RegistrySize() >= 1;
  // The range test relies on the order of the kind constants: whatever lies between rkImage and
  // rkScript counts as an object kind here, so a constant added between them gets the path button
  // too.
  const bool objects = (Kind >= rkImage && Kind <= rkScript) || Kind == rkBinary;
  Insert->setEnabled(members && Full());
  Rename->setEnabled(members && Full());
  for (QWidget* w : std::initializer_list<QWidget*>{Go, GoToButton, RandomButton, SpeedButton1}) w->setEnabled(members);
  PathButton->setEnabled(members && objects);
  Add->setEnabled(Full() && Kind != rkTranslation);
}

// Goes one subset down towards the whole registry. A sorted view is deleted on the way: leaving
// one at number 3 removes subset 3 and shows subset 2.
void TRegistryForm::SuperSetClick() {
  if (!Registry) return;
  if (Registry->CurrentSubset < 1) {
    ShowError("SuperSetClick on CurrentSubset<1");
    return;
  }
  if (Registry->SortedSubset)
    LeaveSortedView(Registry->CurrentSubset - 1);
  else
    SetSubset(Registry->CurrentSubset - 1);
}

// Goes to the subset with the next higher number. For example, with a sorted view at 2 and another
// subset at 3, the view is deleted, subset 3 becomes 2, and 2 is the number to show.
void TRegistryForm::SubSetClick() {
  if (!Registry) return;
  if (Registry->CurrentSubset >= MaxSubsets) {
    ShowError("SubSetClick with CurrentSubset>=MaxSubsets");
    return;
  }
  // Leaving a sorted view deletes it: the subsets above move down, so the one that followed it is
  // now at its number.
  if (Registry->SortedSubset)
    LeaveSortedView(Registry->CurrentSubset);
  else
    SetSubset(Registry->CurrentSubset + 1);
}

// Deletes the sorted view and undoes what ShowSortedSubset did to the name box. The number passed
// in is the one that holds after the deletion. DeleteCurrentSubset puts the SortedSubset flag back
// as it found it, so the flag has to be cleared here, after that call and before SetSubset.
void TRegistryForm::LeaveSortedView(int subset) {
  DeleteCurrentSubset();
  ComboBox1->setEnabled(true);
  ComboBox1->setPalette(QApplication::palette());
  Registry->SortedSubset = false;
  SetSubset(std::clamp(subset, 0, MaxSubsets));
}

// Ends on the whole registry, since DeleteCurrentSubset switches to subset 0. If the deleted
// subset was a sorted view, the flag and the greyed name box are reset here, as nothing in the
// deletion does that.
void TRegistryForm::MIDeleteSubsetClick() {
  if (AskYesNo("Delete current registry subset?") != mrYes) return;
  const bool sorted = Registry->SortedSubset;
  DeleteCurrentSubset();
  if (sorted) {
    Registry->SortedSubset = false;
    ComboBox1->setEnabled(true);
    ComboBox1->setPalette(QApplication::palette());
  }
}

// Removes the current subset and leaves the form on subset 0. SortedSubset has the same value on
// return as on entry, so a caller that deletes a sorted view must clear it.
void TRegistryForm::DeleteCurrentSubset() {
  const int subset = Registry->CurrentSubset;
  if (subset == 0) {
    ShowError("Deleting Subset 0");
    return;
  }
  const bool sorted = Registry->SortedSubset;
  Registry->SortedSubset = false;
  // The form moves to subset 0 first, so the subset being deleted is no longer the current one.
  // The sorted flag is off during the switch, as it is in ShowSortedSubset.
  SetSubset(0);
  Registry->DeleteSubset(subset);
  Registry->SortedSubset = sorted;
  // SetSubset ran while the deleted file was still there. The buttons depend on which files exist,
  // so they are worked out again: after deleting subset 1 with no subset 2, the next button must
  // go off.
  UpdateSubsetButtons();
  UpdateCaption();
}

// Makes a new subset of the selected members, in the order of the present view. The loop runs over
// view indexes, but Selection is looked up by registry position, hence the translation for each
// member. If the view shows positions 7, 3, 5 and 3 and 7 are selected, the file receives 7, 3.
void TRegistryForm::MISelectedSubsetClick() {
  if (!Registry || !Registry->NextSubsetNumber(NewSubset)) return;
  std::vector<std::int32_t> positions;
  const std::int32_t size = RegistrySize();
  for (std::int32_t i = 1; i <= size; ++i) {
    const std::int32_t p = Registry->GetSubsetPosition(i);
    // Position 0 stands for no member, and a position beyond Selection.Count() has no mark to
    // read, so both are passed over before Get is called.
    if (p > 0 && p <= Selection.Count() && Selection.Get(p) == 1) positions.push_back(p);
  }
  Registry->ReleaseSubset(NewSubset);
  {
    // The stream lives only in this block, so it is finished with the file before SetSubset turns
    // to it.
    TOutputFile out(Registry->IndexFileName(NewSubset), std::ios::binary | std::ios::trunc);
    for (std::int32_t p : positions) {
      PutRecord(out, p);
    }
  }
  // With nothing selected, the view and the selection stay as they are.
  if (positions.empty()) return;
  Selection.ZeroItems();
  TopIndex = CurrentIndex = -1;
  SetSubset(NewSubset);
}

// Shared by the commands that select members of one format. A format belongs to one registry kind,
// so in a registry of another kind the answer is simply that no members were found, with no scan.
void TRegistryForm::SelectFormat(std::uint8_t kind, std::uint8_t format) {
  if (Kind != kind) {
    ShowInformation("No members found");
    return;
  }
  if (!Registry->NextSubsetNumber(NewSubset)) return;
  try {
    {
      // The inner block ends the busy state before SetSubset shows the result, and also when the
      // scan throws.
      TBusy busy(*this);
      Registry->SelectFormatMembers(NewSubset, format);
    }
    SetSubset(NewSubset);
  } catch (const std::exception&) {
    ShowError("Cannot select format subset");
  }
}

// The range starts as 0 to 100000000, and the same limits are passed to the question. If the
// question returns false, the command ends before anything is written or shown.
void TRegistryForm::MISelectBySizeRangeClick() {
  if (!Registry->NextSubsetNumber(NewSubset)) return;
  std::uint32_t low = 0, high = 100000000;
  if (!GetCardinalRange(low, high, 0, 100000000)) return;
  try {
    {
      TBusy busy(*this);
      Registry->SelectBySize(low, high, NewSubset);
    }
    SetSubset(NewSubset);
  } catch (const std::exception&) {
    ShowError("Cannot select size range");
  }
}

// Works only on a text registry in a collection that also has a translation registry. An earlier
// result kept beside the registry as .UNT can be reused; without that file, or with any answer but
// Yes, the selection is made afresh.
void TRegistryForm::MISelectUntranslatedClick() {
  if (Kind != rkText || !RegistryCollection().RegistryOfKind(rkTranslation)) return;
  if (!Registry->NextSubsetNumber(NewSubset)) return;
  try {
    const std::string cache = Registry->BasePath() + ".UNT";
    std::error_code ec;
    if (fs::exists(cache, ec) && AskYesNo("Use old selection?") == mrYes) {
      Registry->ReleaseSubset(NewSubset);
      // TakeUpCachedSubset has already reported its failure, so the command just ends and the view
      // stays where it is.
      if (!TakeUpCachedSubset(cache, Registry->IndexFileName(NewSubset), "Cannot use the old selection")) return;
      ComboBox1->setEditText({});
    } else {
      TBusy busy(*this);
      Registry->SelectUntranslated(NewSubset);
    }
    SetSubset(NewSubset);
  } catch (const std::exception&) {
    ShowError("Cannot match registry to subset");
  }
}

// The subset file is chosen through a link that may not be set, in which case the command does
// nothing. An empty file name likewise means that there is nothing to match against.
void TRegistryForm::MIMatchToSubsetClick() {
  if (!Registry->NextSubsetNumber(NewSubset)) return;
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.ChooseSubsetFile) return;
  const std::string file = links.ChooseSubsetFile();
  if (file.empty()) return;
  try {
    {
      TBusy busy(*this);
      Registry->SelectMembersUsedBySubset(file, NewSubset);
    }
    SetSubset(NewSubset);
  } catch (const std::exception&) {
    ShowError("Cannot match registry to subset");
  }
}

// ---------------------------------------------------------------------------------------------
// sorting

std::int32_t TRegistryForm::SortKey(int type, std::int32_t position) {
  // Gives the sort one number per member: the user count, the file size, or for the remaining sort
  // type a priority made from user count, mean ordinal of the users and file size. The largest
  // integer serves as the priority of members that have none, which are those of kinds outside
  // rkImage to rkVideo and those with more than MaxListedUsers users.
  constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
  if (type == stUseFrequency) return Registry->GetUserCount(position);
  if (type == stFileSize) {
    try {
      int status = sfNoSlot;
      const std::string file = MemberFile(position, status);
      if (status != sfFound) return 0;
      const auto size = fs::file_size(file);
      // The key is a signed 32-bit number, so a size above 2147483647 cannot be returned. The
      // throw is caught just below: the member is reported and gets key 0, and the sort goes on.
      if (size > std::uintmax_t(maxInt)) throw std::overflow_error("File larger than 2 GB");
      return static_cast<std::int32_t>(size);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot get member file size for " + Registry->GetMemberCaption(position), &e);
      return 0;
    }
  }
  if (Kind < rkImage || Kind > rkVideo) return maxInt;
  // A failure once the user count is known still sorts the member among its equals in use.
  std::int32_t failed = maxInt;
  try {
    const std::int32_t users = Registry->GetUserCount(position);
    if (users > MaxListedUsers) return maxInt;
    // Set before the steps that may still throw, so that the handler at the end can return it.
    // Until this point a failure returns the largest integer.
    failed = RegistryPriorityBase(users);
    TQueue list;
    Registry->GetUsers(position, list, false);
    double ordinal = 0;
    if (RegistryFormLinks().ElementOrdinal && list.Count() > 0) {
      for (std::int32_t i = 1; i <= list.Count(); ++i) ordinal += RegistryFormLinks().ElementOrdinal(list.Get(i));
      // The mean is used, so that a member with many users is not pushed along by their number:
      // users at ordinals 4 and 10 give 7. Without the link, or with an empty list, the ordinal
      // stays 0.
      ordinal /= list.Count();
    }
    int status = sfNoSlot;
    const std::string file = MemberFile(position, status);
    std::error_code ec;
    const double size = status == sfFound ? double(fs::file_size(file, ec)) : 1.0;
    return RegistryPriorityKey(users, ordinal, size);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get member priority for " + Registry->GetMemberCaption(position), &e);
    return failed;
  }
}

// Writes the sorted order of the whole registry to the .SRT file and shows it as a subset, or
// shows an existing .SRT file if the user agrees. The keys come from SortKey, called back for each
// position.
void TRegistryForm::SortRegistry(int type) {
  if (!Registry) return;
  const std::string base = Registry->BasePath();
  std::error_code ec;
  if (fs::exists(base + ".SRT", ec) && AskYesNo("Use old sort result?") == mrYes) {
    const auto size = fs::file_size(base + ".SRT", ec);
    // The sort file holds four bytes per member, so 1000 members should give 4000 bytes. A
    // different size only brings a warning, and the old result is shown all the same.
    const std::int64_t expected = std::int64_t(Registry->SubsetCount(0)) * 4;
    if (std::int64_t(size) != expected)
      ShowInformation("Warning! Size mismatch!\r\nRegistry: " + std::to_string(expected) + "\r\n" +
                      "Sorted: " + std::to_string(size));
    ShowSortedSubset();
    return;
  }
  try {
    TBusy busy(*this);
    // The sorted view is left and subset 0 made current before the sort, so the sort works on the
    // whole registry and not on the view that was open.
    if (Registry->SortedSubset) LeaveSortedView(Registry->CurrentSubset - 1);
    SetSubset(0);
    TProgressBox box;
    box.Start("Sorting registry for " + SortTypeName(type),
              static_cast<std::int64_t>(std::nearbyint(Registry->HighestPosition * 1.2)));
    Registry->SaveAllSubsets();
    // SortKey answers failures in file size and priority with a substitute key, so one unreadable
    // member file does not end the sort.
    WriteRegistrySort(*Registry, type, [this, type](std::int32_t p) { return SortKey(type, p); }, &box);
    box.Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sorting registry", &e);
    return;
  }
  // Reached only after a completed sort, and outside the try block, so the progress box and the
  // busy state are gone before the result is shown.
  ShowSortedSubset();
}

// Copies the .SRT file into the next free subset number and shows that as the sorted view. The
// name box is disabled and greyed for as long as the view lasts; LeaveSortedView and
// MIDeleteSubsetClick turn it back.
void TRegistryForm::ShowSortedSubset() {
  if (!Registry->NextSubsetNumber(NewSubset)) return;
  Registry->ReleaseSubset(NewSubset);
  if (!TakeUpCachedSubset(Registry->BasePath() + ".SRT", Registry->IndexFileName(NewSubset),
                          "Cannot show the sorted registry")) return;
  {
    // Clearing the text would otherwise emit the box's change signals and run whatever is
    // connected to them in the middle of the switch.
    QSignalBlocker block(ComboBox1);
    ComboBox1->setEditText({});
  }
  ComboBox1->setEnabled(false);
  QPalette grey = ComboBox1->palette();
  grey.setColor(QPalette::Base, QApplication::palette().color(QPalette::Dark));
  ComboBox1->setPalette(grey);
  TopIndex = 1;
  CurrentIndex = 1;
  // The flag is off while SetSubset runs and is set only once the new subset is current, so that
  // it describes the view now shown and not the one being left.
  Registry->SortedSubset = false;
  SetSubset(NewSubset);
  Registry->SortedSubset = true;
  ShownTop = -1;
  ShowPage(1, 1, true);
}

// ---------------------------------------------------------------------------------------------
// find

void TRegistryForm::SyncSearchText() {
  // Settles which text a search uses. The fields are read only while SearchText is empty, first
  // the find dialog's and then the replace dialog's, and at most 120 characters are taken. Either
  // dialog may not have been created yet, hence the tests.
  if (SearchText.empty() && FindEdit) SearchText = FindEdit->text().left(120).toStdString();
  if (SearchText.empty() && ReplaceFindEdit) SearchText = ReplaceFindEdit->text().left(120).toStdString();
  if (FindEdit) FindEdit->setText(Q(SearchText));
  if (ReplaceFindEdit) ReplaceFindEdit->setText(Q(SearchText));
  if (ReplaceWithEdit) ReplaceWithEdit->setText(Q(SearchText));
}

// Opens the find dialog for one of two searches: kind 1 goes to the next match, kind 0 gathers all
// matches into a subset. The dialog is created once and reused, so its callback reads SearchKind
// when it runs instead of keeping the kind it was first opened with.
void TRegistryForm::OpenFindDialog(int kind) {
  SearchKind = kind;
  SearchRegistryForm = this;
  if (!FindDialog) {
    FindDialog = new TTextSearchDlg(this);
    FindDialog->setObjectName("FindDialog");
    FindEdit = FindDialog->FindEdit;
    // The fields are copied into the form's search settings first, because RunSearch reads only
    // those. The search runs only while SearchRegistryForm still points to this form.
    FindDialog->OnFind = [this] {
      SearchText = FindEdit->text().left(120).toStdString();
      SearchMatchCase = FindDialog->MatchCase();
      SearchWholeWord = FindDialog->WholeWord();
      SearchDown = FindDialog->Down();
      if (SearchRegistryForm == this) RunSearch(SearchKind);
    };
  }
  FindDialog->setWindowTitle(kind == 0 ? tr("Find members") : tr("Find"));
  SyncSearchText();
  const QPoint centre = RightPanel->mapToGlobal(RightPanel->rect().center());
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
  // Keeps the dialog's corner at least 400 pixels from the right edge and 150 from the bottom.
  // With the right edge at 1919, a centre at 1700 is moved back to 1519.
  FindDialog->move(std::min(centre.x(), screen.right() - 400), std::min(centre.y(), screen.bottom() - 150));
  if (RegistryFormLinks().ShowSearchDialog)
    RegistryFormLinks().ShowSearchDialog(*FindDialog, kind, SearchText);
  else
    FindDialog->ShowForKind(kind, Q(SearchText));
}

void TRegistryForm::CloseSearchDialog() {
  if (RegistryFormLinks().CloseSearchDialog) RegistryFormLinks().CloseSearchDialog();
  if (FindDialog) FindDialog->CloseSearch();
}

void TRegistryForm::MIFindFirstClick() { OpenFindDialog(1); }

// Repeats the search with the settings last used, without opening the dialog. FindDialog may still
// be null, which FindNextMember allows for, and an empty text ends there without a message.
void TRegistryForm::MIFindNextClick() {
  SyncSearchText();
  FindNextMember(SearchText, SearchDown, SearchMatchCase, SearchWholeWord, FindDialog);
  MemberListBox->setFocus();
}

// Only prepares the search: it reserves NewSubset, clears away its file and opens the dialog.
// RunSearch fills that subset later, when the user starts the search, so NewSubset has to keep its
// value until then. The file may well not exist, so the result of the removal is not looked at.
void TRegistryForm::MIFindAllClick() {
  if (CurrentAccessLevel() == alReadOnly || !Registry || !Registry->NextSubsetNumber(NewSubset)) return;
  Registry->ReleaseSubset(NewSubset);
  std::error_code ec;
  RemovePath(Registry->IndexFileName(NewSubset), ec);
  OpenFindDialog(0);
}

// Looks for the text from the member after the current one to the end of the view, or backwards to
// its start, without wrapping round. A match is shown at once and true is returned; the current
// member itself is not searched.
bool TRegistryForm::FindNextMember(const std::string& text, bool down, bool matchCase, bool wholeWord,
                                   QWidget* dialog) {
  if (text.empty() || !Registry) return false;
  bool found = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TFilesScope files(*Registry);
    const std::int32_t start = GetCurrentIndex();
    const int step = down ? 1 : -1;
    const std::int32_t size = RegistrySize();
    // The number of members still ahead, as the length of the progress bar. At index 4 of 10 there
    // are 6 going down and 3 going up.
    const std::int32_t remaining = down ? size - start : start - 1;
    // Progress is updated every 40 members counted from the start, not from index 1. Starting at
    // 45 the phase is 5, so the box first appears at 85 going down or at 5 going up, and a nearer
    // match shows no box.
    const std::int32_t phase = start % 40;
    std::unique_ptr<TProgressBox> box;
    for (std::int32_t index = start + step; index >= 1 && index <= size; index += step) {
      std::int32_t position = Registry->GetSubsetPosition(index);
      std::string member;
      Registry->GetMemberText(position, member);
      if (FindStringInText(text, member, RegistryFindOptions(matchCase, wholeWord)) != 0) {
        ShownTop = -1;
        ShowPage(index, index, true);
        found = true;
        break;
      }
      if (index % 40 == phase) {
        if (!box) {
          TBusy busy(*this);
          box = std::make_unique<TProgressBox>();
          box->Start("Searching for \"" + text + "\"", remaining);
        }
        box->SetProgress(std::abs(index - start));
        if (box->Break()) break;
      }
    }
    if (box) box->Finish();
    if (!found) ShowInformation("Text not found\r\n\"" + text + "\"");
    // The dialog stays in sight for the next search, above what the search showed.
    if (dialog && dialog->isVisible()) dialog->raise();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error scanning registry for \"" + text + "\"", &e);
  }
  // Stands after the handler so that the wait cursor is taken back on failure too. The early
  // return comes before the cursor is set.
  QApplication::restoreOverrideCursor();
  return found;
}

// Runs what the find dialog asked for. Finding all matches goes one of two ways, chosen from the
// view's size, the registry's size and the length of the text: a scan of the registry's text, or a
// walk through the members of the view. Both leave their count in FoundCount, from which the
// shared message below is decided.
void TRegistryForm::RunSearch(int searchKind) {
  if (searchKind == 1) {
    FindNextMember(SearchText, SearchDown, SearchMatchCase, SearchWholeWord, FindDialog);
    return;
  }
  try {
    if (FindDialog) FindDialog->CloseSearch();
    TBusy busy(*this);
    FoundCount = 0;
    const std::int32_t total = Registry->SubsetCount(0);
    if (UseRegistryWideSearch(RegistrySize(), total, SearchText.size())) {
      // The search unit's scan of the registry's text file, its hits into the new subset.
      TakeSearchSettings(SearchText, SearchMatchCase, SearchWholeWord, false);
      Search.SearchKind = 0;
      Search.SearchRegistryKind = Registry->Kind;
      // The search settings hold the subset number less one: for new subset 3 the value is 2.
      Search.SearchSubset = static_cast<std::uint8_t>(NewSubset - 1);
      ScanRegistryText(*Registry, SearchText);
      FoundCount = Search.HitCount;
      if (FoundCount > 0) {
        TopIndex = CurrentIndex = 1;
        SetSubset(NewSubset);
      }
    } else {
      SelectMatchingIntoSubset(SearchText);
    }
    if (FoundCount == 0) ShowInformation("Text not found\r\n\"" + SearchText + "\"");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching registry", &e);
  }
}

// Searches each member of the current view and writes two files side by side: the positions found,
// and for each of them a sort key in the .ord file. Record n of one belongs to record n of the
// other, so they must always be written together. SortSubsetFile then puts the subset in order by
// these keys.
void TRegistryForm::SelectMatchingIntoSubset(const std::string& text) {
  if (text.empty()) return;
  FoundCount = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string subsetFile = Registry->IndexFileName(NewSubset);
  const std::string orderFile = Registry->BasePath() + ".ord";
  try {
    TOutputFile search(subsetFile, std::ios::binary | std::ios::trunc);
    TOutputFile order(orderFile, std::ios::binary | std::ios::trunc);
    std::unique_ptr<TProgressBox> box;
    {
      TFilesScope files(*Registry);
      const std::int32_t size = RegistrySize();
      const int current = Registry->CurrentSubset;
      for (std::int32_t i = 1; i <= size; ++i) {
        std::int32_t p = Registry->GetSubsetPosition(i);
        std::string member;
        Registry->GetMemberText(p, member);
        if (FindStringInText(text, member, RegistryFindOptions(SearchMatchCase, SearchWholeWord)) != 0) {
          // The member's place is wanted in the whole registry, so subset 0 is made current for
          // the lookup. The view's subset must be restored before the next pass, because
          // GetSubsetPosition reads from the current one.
          Registry->SetCurrentSubset(0);
          const std::int32_t place = Registry->GetMemberIndex(p);
          Registry->SetCurrentSubset(current);
          if (place > 0) {
            PutRecord(search, p);
            // The key runs against the place: with a highest position of 100, place 1 gives 100
            // and place 2 gives 99.
            PutRecord(order, Registry->HighestPosition - place + 1);
            ++FoundCount;
          } else {
            ShowError("Cannot process " + Registry->GetMemberCaption(p));
          }
        }
        if (i % 15 == 0) {
          if (!box) {
            TBusy busy(*this);
            box = std::make_unique<TProgressBox>();
            box->Start("Selecting \"" + text + "\"", size);
          }
          box->SetProgress(i);
          box->ShowCount("Found:", FoundCount);
          // Stopping ends only the scan. The members found so far are still sorted and shown.
          if (box->Break()) break;
        }
      }
    }
    // Both files are closed before SortSubsetFile works on them, so no record is still waiting in
    // a stream buffer.
    search.close();
    order.close();
    if (box) box->Finish();
    Registry->ReleaseSubset(NewSubset);
    if (FoundCount > 0) {
      SortSubsetFile(subsetFile, orderFile);
      TopIndex = CurrentIndex = 1;
      SetSubset(NewSubset);
    }
    std::error_code ec;
    // The key file serves only the sort above, so it is removed here whether or not anything was
    // found.
    RemovePath(orderFile, ec);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching registry\r\nText: \"" + text + "\"", &e);
  }
  QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// replace

void TRegistryForm::MIReplaceClick() {
  // The dialog is built on first use and kept, hidden between uses, as a child of the form. It is
  // not modal, so the registry window can be used while it is open.
  if (!Full()) return;
  if (!ReplaceDialog1) {
    auto* dialog = new QDialog(this);
    dialog->setObjectName("ReplaceDialog1");
    dialog->setWindowTitle(tr("Replace"));
    dialog->setModal(false);
    auto* grid = new QGridLayout(dialog);
    grid->addWidget(new QLabel(tr("Find what:"), dialog), 0, 0);
    ReplaceFindEdit = new QLineEdit(dialog);
    ReplaceFindEdit->setObjectName("ReplaceFindEdit");
    grid->addWidget(ReplaceFindEdit, 0, 1);
    grid->addWidget(new QLabel(tr("Replace with:"), dialog), 1, 0);
    ReplaceWithEdit = new QLineEdit(dialog);
    ReplaceWithEdit->setObjectName("ReplaceWithEdit");
    grid->addWidget(ReplaceWithEdit, 1, 1);
    ReplaceMatchCase = new QCheckBox(tr("Match &case"), dialog);
    grid->addWidget(ReplaceMatchCase, 2, 0);
    ReplaceDownBox = new QCheckBox(tr("&Down"), dialog);
    ReplaceDownBox->setChecked(true);
    ReplaceDownBox->setVisible(false);
    auto* find = new QPushButton(tr("&Find next"), dialog);
    auto* replace = new QPushButton(tr("&Replace"), dialog);
    auto* all = new QPushButton(tr("Replace &all"), dialog);
    all->setObjectName("ReplaceAllButton");
    auto* cancel = new QPushButton(tr("Cancel"), dialog);
    grid->addWidget(find, 0, 2);
    grid->addWidget(replace, 1, 2);
    grid->addWidget(all, 2, 2);
    grid->addWidget(cancel, 3, 2);
    // Each action button calls this first, since the search and replace methods read the form's
    // settings and not the fields. It goes into the connections by value because they outlive this
    // function. Whole-word search is switched off, as the dialog offers no such choice.
    const auto take = [this] {
      SearchText = ReplaceFindEdit->text().left(120).toStdString();
      ReplaceText = ReplaceWithEdit->text().toStdString();
      SearchMatchCase = ReplaceMatchCase->isChecked();
      SearchDown = true;
      SearchWholeWord = false;
    };
    connect(find, &QPushButton::clicked, this, [this, take] {
      take();
      FindNextMember(SearchText, SearchDown, SearchMatchCase, false, ReplaceDialog1);
    });
    connect(replace, &QPushButton::clicked, this, [this, take] {
      take();
      ReplaceDialogReplace(false);
    });
    connect(all, &QPushButton::clicked, this, [this, take] {
      take();
      ReplaceDialogReplace(true);
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The form may be waiting for this dialog before it closes. The flag is cleared first, so the
    // request is carried out once.
    connect(dialog, &QDialog::finished, this, [this] {
      if (CloseAfterReplace) {
        CloseAfterReplace = false;
        close();
      }
    });
    ReplaceDialog1 = dialog;
  }
  SyncSearchText();
  ReplaceDialog1->show();
  ReplaceDialog1->raise();
}

// A single replacement changes the current member and then moves to the next match, so repeated
// clicks step through the view.
void TRegistryForm::ReplaceDialogReplace(bool all) {
  if (all) {
    ReplaceAll();
    return;
  }
  ReplaceInCurrent();
  FindNextMember(SearchText, SearchDown, SearchMatchCase, false, ReplaceDialog1);
  Redraw();
}

// Replaces in the current member without searching it first; position 0 means that there is none.
// A failure is reported here, and ReplaceDialogReplace still goes on to the next match.
void TRegistryForm::ReplaceInCurrent() {
  const std::int32_t position = CurrentPosition();
  if (position == 0) return;
  try {
    std::string text;
    std::int32_t p = position;
    Registry->GetOwnMemberText(p, text);
    Registry->ReplaceInMember(position, text, SearchMatchCase ? frMatchCase : 0u, ReplaceText, SearchText);
    ShownIndex = -1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot replace text \"" + SearchText + "\"", &e);
  }
}

// Replaces from the current member to the end of the view, so members before it are left alone
// when searching down. A changed member is searched again until it no longer matches or its text
// stops changing.
void TRegistryForm::ReplaceAll() {
  if (SearchText.empty()) return;
  // Since changed members are searched again, replacing "a" with "aa" would find a new match on
  // every pass and never end.
  if (IsRecursiveReplacement(SearchText, ReplaceText)) {
    ShowInformation("Cannot run Replace All on infinitely recursive replacements");
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::int32_t replaced = 0;
  try {
    const std::int32_t start = std::max(GetCurrentIndex(), 1);
    const int step = SearchDown ? 1 : -1;
    std::unique_ptr<TProgressBox> box;
    {
      TBusy busy(*this);
      box = std::make_unique<TProgressBox>();
      box->Start("Replacing \"" + SearchText + "\" with \"" + ReplaceText + "\"",
                 SearchDown ? RegistrySize() - start + 1 : start);
    }
    const unsigned options = SearchMatchCase ? frMatchCase : 0u;
    // The size is read anew on each pass, so the limit follows the registry while its members are
    // being changed.
    for (std::int32_t index = start; index >= 1 && index <= RegistrySize(); index += step) {
      std::int32_t position = Registry->GetSubsetPosition(index);
      std::string text;
      Registry->GetMemberText(position, text);
      std::int32_t n = 0;
      bool changed = false;
      if (FindStringInText(SearchText, text, RegistryFindOptions(SearchMatchCase, false)) != 0) {
        n = Registry->ReplaceInMember(position, text, options, ReplaceText, SearchText);
        replaced += n;
        // The text is read back from the registry because a count above 0 does not prove that the
        // member was changed. Comparing the texts decides whether this index is searched again.
        std::string after;
        std::int32_t q = position;
        Registry->GetMemberText(q, after);
        changed = after != text;
      }
      if (index % 40 == 0 || n > 0) {
        box->SetProgress(std::abs(index - start));
        box->ShowCount("Replaced:", replaced);
        // Stopping leaves the replacements already made in place, and the report below gives their
        // number.
        if (box->Break()) break;
      }
      // The renamed member may have moved in name order: the same index is searched again (only when
      // the text really changed, or a refused rename would search the same member for ever).
      if (n > 0 && changed) index -= step;
    }
    box->Finish();
    ShownTop = -1;
    Redraw();
    ShowInformation(ReplacementReport(replaced, SearchText));
    // Closing the dialog runs its finished handler, which may close the form as well, so the
    // redraw and the report come first.
    if (ReplaceDialog1) ReplaceDialog1->close();
    if (RegistryFormLinks().InvalidateComponents) RegistryFormLinks().InvalidateComponents(false);
    // Replaced titles show in the tree too.
    if (RegistryFormLinks().ReloadContentsTree) RegistryFormLinks().ReloadContentsTree();
  } catch (const std::exception&) {
    ShowError("Error replacing \"" + SearchText + "\"");
  }
  QApplication::restoreOverrideCursor();
}
