// The registry window's commands on members: users, browsing, renaming, deleting, adding, files and
// the tools of the registry menu.
#include <QApplication>
#include "platform/clock.h"
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "exchange/filter_collection.h"
#include "exchange/registry_text_import.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/media_device.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/ui/phonetic_dialogs.h"
#include "registries/ui/registry_form.h"
#include "registries/ui/registry_form_internal.h"
#include "platform/file_streams.h"

using namespace registry_form;

namespace fs = std::filesystem;

namespace {
// The font dialog on a font (the installed chooser when there is one); false when cancelled.
bool AskFont(QWidget* parent, TFont& font) {
  // An installed chooser answers for the whole call and works directly on the caller's font; the
  // Qt dialog is the fallback when none is installed.
  if (RegistryFormLinks().ChooseFont) return RegistryFormLinks().ChooseFont(font);
  bool ok = false;
  const QFont picked = QFontDialog::getFont(&ok, ToQFont(font, QApplication::font()), parent);
  // The font is written back only after OK, so a cancelled dialog leaves the caller's font as it
  // was.
  if (ok) FromQFont(picked, font);
  return ok;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// users

void TRegistryForm::ListUsers(std::int32_t index) {
  // index counts within the current subset, while the user lists are kept by registry position, so
  // it is translated first.
  const std::int32_t position = Registry->GetSubsetPosition(index);
  std::vector<std::pair<std::string, std::int32_t>> list;
  if (Kind == rkFirstTwin || Kind == rkSecondTwin) {
    auto* twin = static_cast<TOneTwinRegistry*>(Registry);
    // The partners of a twin are known to the pair that owns both halves, so the list comes from
    // Owner, with side 1 for first twins and 2 for second twins. Without an owner the list stays
    // empty.
    if (twin->Owner) twin->Owner->ListPartners(Kind == rkFirstTwin ? 1 : 2, position, list);
  } else {
    Registry->ListUsers(position, list, false);
  }
  // ElementListBox and UserNumbers are cleared and filled together: row r of the box belongs to
  // UserNumbers[r]. The view methods index by row and rely on this, so neither may be sorted or
  // changed alone.
  ElementListBox->clear();
  UserNumbers.clear();
  for (const auto& [caption, number] : list) {
    ElementListBox->addItem(Q(caption));
    UserNumbers.push_back(number);
  }
  ElementListBox->setCurrentRow(list.empty() ? -1 : 0);
  // Remembers which member the list belongs to. The other commands compare it with CurrentIndex
  // and rebuild the list when the two differ, as moving to another member does not have to refresh
  // the users at once.
  UsersIndex = index;
}

// Lists the users of the current member on request, then prepares the window for going to one of
// them: Go becomes the default button, the user list gets the focus and the member's name enters
// the history.
void TRegistryForm::ListClick() {
  if (NoMemberSelected()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (RegistrySize() > 0) {
    // A list that already belongs to this member is kept, and with it the row the user had
    // selected.
    if (UsersIndex != CurrentIndex) ListUsers(CurrentIndex);
    List->setDefault(false);
    Accept->setDefault(false);
    Go->setDefault(true);
    ElementListBox->setFocus();
    std::string text;
    std::int32_t p = Registry->GetSubsetPosition(CurrentIndex);
    Registry->GetMemberText(p, text);
    AddNameHistory(text);
    // The name box shows the listed member's name (without locating the list again).
    std::string line = text;
    ToSingleLine(line);
    {
      const QSignalBlocker block(ComboBox1);
      ComboBox1->setEditText(Q(line));
    }
    PreviewLexiconUser();
  }
  QApplication::restoreOverrideCursor();
}

// Chooses the route by kind because the numbers in UserNumbers mean different things: positions in
// the text registry for the lexicon, positions in the partner registry for twins, element numbers
// for the rest. Only the element route uses activate.
void TRegistryForm::ViewUser(int row, bool activate) {
  try {
    if (Kind == rkLexicon) {
      ViewLexiconUser(row);
      return;
    }
    if (Kind == rkFirstTwin || Kind == rkSecondTwin) {
      ViewTwinMember(row);
      return;
    }
    GoToUser(row, activate);
  } catch (const std::exception&) {
    ShowError("Cannot view member user");
  }
}

void TRegistryForm::PreviewLexiconUser() {
  // A list left from another member must not be previewed, so nothing happens until ListUsers has
  // run for the current one.
  if (Kind != rkLexicon || UsersIndex != CurrentIndex) return;
  // Without a selection currentRow() is -1, which becomes row 0. With an empty list the next test,
  // 0 >= 0, returns before UserNumbers is read.
  const int row = std::max(ElementListBox->currentRow(), 0);
  if (row >= int(UserNumbers.size())) return;
  // The text previewed before keeps what was typed into it.
  CommitEdits(EditedPosition);
  ShowTextMember(UserNumbers[std::size_t(row)]);
}

void TRegistryForm::ViewLexiconUser(int row) {
  try {
    if (row < 0 || row >= int(UserNumbers.size())) return;
    const std::int32_t text = UserNumbers[std::size_t(row)];
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    // A collection without a text registry gets the same answer as a deleted text; the null test
    // has to come first.
    if (!texts || texts->IsDeletedMember(text)) {
      ShowError("This text has been deleted");
      return;
    }
    FormDeactivate();
    // The text window is opened on subset 0, the whole registry, so that a subset cannot hide the
    // text. RegistryWindow is only dereferenced after the opening has succeeded.
    if (OpenRegistryWindow(rkText, 0, parentWidget())) RegistryWindow(rkText)->GoToMemberIndex(text, true);
  } catch (const std::exception&) {
    ShowError("Cannot view text at index #" + std::to_string(row));
  }
}

// Shows the partner of a twin in the other twin window. Only the partner's text is handed over,
// and that window finds the member by name.
void TRegistryForm::ViewTwinMember(int row) {
  try {
    if (NoMemberSelected()) return;
    // UserNumbers has to belong to the current member before row is checked against its size.
    if (UsersIndex != CurrentIndex) ListUsers(CurrentIndex);
    if (row < 0 || row >= int(UserNumbers.size())) {
      ShowInformation("No users associated with the member");
      return;
    }
    const int other = Kind == rkFirstTwin ? rkSecondTwin : rkFirstTwin;
    TRegistry* partner = RegistryCollection().RegistryOfKind(other);
    if (!partner || partner->IsDeletedMember(UserNumbers[std::size_t(row)])) {
      ShowError("User deleted");
      return;
    }
    std::string text;
    std::int32_t p = UserNumbers[std::size_t(row)];
    partner->GetMemberText(p, text);
    if (OpenRegistryWindow(other, 0, parentWidget())) RegistryWindow(other)->LocateByName(text);
  } catch (const std::exception&) {
    ShowError("Error viewing the twin registry member");
  }
}

// Takes the element window to the element listed in row. A missing or deleted element ends in a
// message, and an element that is already shown is not loaded again.
void TRegistryForm::GoToUser(int row, bool activate) {
  try {
    if (NoMemberSelected()) return;
    if (UsersIndex != CurrentIndex) {
      ListUsers(CurrentIndex);
      // The row passed in referred to the old list, so after a rebuild the selection made by
      // ListUsers takes its place: 0, or -1 for an empty list, which leads to the message below.
      row = ElementListBox->currentRow();
    }
    if (row < 0 || row >= int(UserNumbers.size())) {
      ShowInformation("No elements associated with the member");
      return;
    }
    const std::int32_t element = UserNumbers[std::size_t(row)];
    if (RegistryCollection().IsElementDeleted(element)) {
      ShowInformation("Element has already been deleted");
      return;
    }
    // Edits in the template pane are stored before the element window changes its content.
    if (TemplateView) TemplateView->SaveElement();
    TRegistryFormLinks& links = RegistryFormLinks();
    if (activate && links.ActivateElementWindow) links.ActivateElementWindow();
    // Without a ShownElement link the shown element is unknown and the jump is made anyway. Accept
    // is switched off only when the element window really leaves for another element.
    if (!links.ShownElement || links.ShownElement() != element) {
      Accept->setEnabled(false);
      if (links.GoToElement) links.GoToElement(element);
    }
  } catch (const std::exception&) {
    ShowError("Error viewing the list of topics");
  }
}

void TRegistryForm::ViewButtonClick() {
  if (NoMemberSelected()) return;
  ViewUser(std::max(ElementListBox->currentRow(), 0));
}

void TRegistryForm::ElementListBoxDblClick() {
  if (NoMemberSelected()) return;
  if (UsersIndex != CurrentIndex) {
    ListUsers(CurrentIndex);
    // The list was out of date, so the row that was clicked says nothing about the new one; the
    // last user is taken instead. With three users count() is 3 and row 2 is selected.
    ElementListBox->setCurrentRow(ElementListBox->count() - 1);
  }
  if (ElementListBox->count() == 0) return;
  ViewUser(std::max(ElementListBox->currentRow(), 0));
  close();
}

// ---------------------------------------------------------------------------------------------
// browsing users

void TRegistryForm::MIBrowseCurrentClick() {
  // Selection is read from 1 up to its count. A single mark is enough to browse the users of all
  // marked members instead of the current one.
  for (std::int32_t p = 1; p <= Selection.Count(); ++p)
    if (Selection.Get(p) == 1) {
      MIBrowseSelectedClick();
      return;
    }
  BrowseCurrentMember();
}

void TRegistryForm::BrowseCurrentMember() {
  if (NoMemberSelected()) return;
  const std::int32_t position = CurrentPosition();
  if (Kind == rkLexicon) {
    bool opened = false;
    {
      // The inner block ends the busy state before close() runs; opened is declared outside so
      // that the result outlives it.
      TBusy busy(*this);
      opened = static_cast<TLexiconRegistry*>(Registry)->BrowseWordUsers(position);
    }
    if (opened) close();
    return;
  }
  // The users of a twin are partner positions, not elements, so there is nothing to put into an
  // element subset.
  if (Kind == rkFirstTwin || Kind == rkSecondTwin) return;
  BrowseMemberUsers(position);
}

// Writes the elements that use one member into a subset file named after the registry and opens a
// browser on it. The window closes only when the browser has opened.
void TRegistryForm::BrowseMemberUsers(std::int32_t position) {
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.BrowseSubsetFile) return;
  const std::string folder = RegistryCollection().BasePath() + "/subsets";
  const std::string file = folder + "/" + Registry->Name + ".sub";
  std::error_code ec;
  CreateDirectories(folder, ec);
  bool cut = false;
  std::int32_t listed = 0;
  {
    TBusy busy(*this);
    TProgressBox box;
    // The bar's length is capped at MaxListedUsers, as a member with more uses than that does not
    // have them all listed.
    box.Start("Searching for referring elements", std::min(Registry->GetUserCount(position), MaxListedUsers));
    TQueue users;
    // A member lists at most 499 of its uses, so the list never reaches MaxListedUsers: the use count
    // tells that it was cut (from the 500th use on, a use is only counted).
    const std::int32_t count = Registry->GetUsers(position, users, true);
    listed = users.Count();
    cut = count >= MaxListedUsers;
    // Truncating removes the result of an earlier browse under the same name. The stream is
    // destroyed at the end of this block, so the size test below sees the finished file.
    TOutputFile out(file, std::ios::binary | std::ios::trunc);
    for (std::int32_t i = 1; i <= users.Count(); ++i) {
      const std::int32_t e = users.Get(i);
      PutRecord(out, e);
    }
    box.Finish();
  }
  // Nothing but the user records is written, so size 0 means that no users were found. An error
  // reading the size is treated the same way, and the leftover file is removed.
  if (fs::file_size(file, ec) == 0 || ec) {
    RemovePath(file, ec);
    ShowInformation("No elements found");
    return;
  }
  const bool opened = links.BrowseSubsetFile(file, windowTitle().toStdString());
  // The message gives listed, the number that reached the file, and not count, which also includes
  // the uses beyond the cut.
  if (cut && !LearningNeighbours().InterfaceTranslated())
    ShowInformation("Only first " + std::to_string(listed) + " will be displayed");
  if (opened) close();
}

void TRegistryForm::MIBrowseSelectedClick() {
  if (!RegistryFormLinks().BrowseSubsetFile) return;
  const int before = Registry->CurrentSubset;
  MISelectedSubsetClick();
  // MISelectedSubsetClick returns no result, so a changed CurrentSubset is the sign that a subset
  // of the marked members was made. If it stayed the same, there is nothing to browse.
  if (Registry->CurrentSubset != before) BrowseUsersOfSubset();
}

// Works like BrowseMemberUsers for a whole subset: the registry gathers the users of the members
// in force into one shared file, which the next call writes anew.
void TRegistryForm::BrowseUsersOfSubset() {
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.BrowseSubsetFile || !Registry) return;
  const std::string file = RegistryCollection().BasePath() + "/subsets/registry.sub";
  bool opened = false;
  {
    TBusy busy(*this);
    Registry->CollectUserElements(file, CapitalizeText(Registry->Name));
    UpdateSubsetButtons();
    std::error_code ec;
    if (fs::file_size(file, ec) == 0 || ec) {
      RemovePath(file, ec);
      ShowInformation("No elements found");
      return;
    }
    opened = links.BrowseSubsetFile(file, windowTitle().toStdString());
  }
  if (opened) close();
}

// ---------------------------------------------------------------------------------------------
// renaming, reloading, deleting

void TRegistryForm::RenameClick() {
  if (NoMemberSelected()) return;
  const std::int32_t position = Registry->GetSubsetPosition(CurrentIndex);
  if (!Registry->AskRenameMember(position, false)) return;
  std::string text;
  std::int32_t p = position;
  // The name is read back from the registry after the dialog, since the dialog does not hand it
  // over and ReloadList needs the new one.
  Registry->GetMemberText(p, text);
  ReloadList(text);
}

void TRegistryForm::ReloadList(const std::string& name) {
  // -1 is no valid index, so the page and the member count as not shown and are drawn again even
  // when their numbers have not changed.
  ShownTop = ShownIndex = -1;
  if (!Registry) return;
  if (Active || isVisible()) {
    // Within a subset the window keeps its place and name is not used for finding. In the whole
    // registry the list goes to name, because an addition, a renaming or a deletion can shift the
    // indexes.
    if (Registry->CurrentSubset != 0)
      ShowPage(TopIndex, CurrentIndex, true);
    else
      LocateByName(name);
  }
  UpdateCaption();
  SetupScrollBar();
  UpdateSubsetButtons();
  MemberListBox->setFocus();
  AddNameHistory(name);
  // An emptied list leaves nothing to select: panes and rows are cleared, and the focus set on the
  // list above moves on to the name box.
  if (RegistrySize() == 0) {
    ClearPanes();
    MemberListBox->clear();
    ComboBox1->setEditText({});
    ComboBox1->setFocus();
  }
}

void TRegistryForm::DeleteClick() {
  if (NoMemberSelected()) return;
  DeleteCurrentMember();
}

void TRegistryForm::DeleteCurrentMember() {
  if (!Full()) return;
  try {
    const std::int32_t position = Registry->GetSubsetPosition(GetCurrentIndex());
    if (!ConfirmDelete(position)) return;
    // The name has to be read while the member still exists; ReloadList uses it afterwards to find
    // the place in the list.
    std::string text;
    std::int32_t p = position;
    Registry->GetMemberText(p, text);
    DeleteMemberAt(position, true);
    BringToTop();
    ReloadList(text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error delting current member", &e);
  }
}

// Runs the refusals first and asks the user last, so a question is put only for a member that may
// go. It can switch the main window to another tasklist or category even when the user then
// answers no.
bool TRegistryForm::ConfirmDelete(std::int32_t position) {
  if (Registry->IsDeletedMember(position)) {
    ShowError("This member has already been deleted");
    return false;
  }
  // Subset 0 is counted, not the subset in force: a subset showing one category does not block the
  // deletion while the registry holds others.
  if ((Kind == rkCategory || Kind == rkTasklist) && Registry->SubsetCount(0) == 1) {
    ShowError("Cannot delete the last member");
    return false;
  }
  TRegistryFormLinks& links = RegistryFormLinks();
  if (Kind == rkTasklist && links.CurrentTasklist && links.CurrentTasklist() == position) {
    if (links.SelectOtherTasklist && !links.SelectOtherTasklist(position))
      ShowError("Cannot change tasklist! Only one tasklist available");
    // The current tasklist is read a second time, and this reading decides. Deletion goes on only
    // if the main window has really moved to another list, whatever SelectOtherTasklist returned;
    // with no such link installed it is refused.
    if (links.CurrentTasklist() == position) {
      ShowError("Cannot delete current tasklist");
      return false;
    }
  }
  if (Kind == rkCategory && links.CurrentCategory && links.CurrentCategory() == position) {
    if (links.SelectOtherCategory && !links.SelectOtherCategory(position))
      ShowError("Cannot change category! Only one category available");
    // The same rule as for tasklists: the category in use can go only after the main window has
    // left it.
    if (links.CurrentCategory() == position) {
      ShowError("Cannot delete current category");
      return false;
    }
  }
  return AskYesNo("Do you want to delete this member:\r\n" + Registry->GetMemberCaption(position)) == mrYes;
}

// The common path of deleting for the current member, the whole registry and the unused members.
// It closes the player, clears the panes and looks after the paired registry, so deletions in this
// window should come through here.
void TRegistryForm::DeleteMemberAt(std::int32_t position, bool ask) {
  // The player may still have the member's file open, so it is closed before the file can be
  // removed.
  if (Kind == rkSound || Kind == rkVideo) ClosePlayer();
  if (Kind == rkFirstTwin || Kind == rkSecondTwin)
    static_cast<TOneTwinRegistry*>(Registry)->DeleteTwinMember(position, ask);
  else
    Registry->DeleteMember(position, ask);
  // The panes keep showing the member while its deletion is asked about, and keep it when it stays.
  if (position == EditedPosition && Registry->IsDeletedMember(position)) ClearPanes();
  // A text and its translation share one position: text 12 belongs to translation 12. The
  // translation registry can be shorter than the text registry, hence the test against its
  // HighestPosition before the lookup.
  if (Kind == rkText) {
    if (TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
        translations && position <= translations->HighestPosition && !translations->IsDeletedMember(position))
      translations->DeleteMember(position, false);
  } else if (Kind == rkTranslation) {
    if (TRegistry* texts = RegistryCollection().RegistryOfKind(rkText); texts && !texts->IsDeletedMember(position)) {
      std::string text;
      std::int32_t p = position;
      texts->GetMemberText(p, text);
      // The text is deleted directly in its registry and not through DeleteMemberAt, which would
      // turn back to the translation at the same position.
      if (AskYesNo("Delete the associated text:\r\n\"" + text + "\"") == mrYes) texts->DeleteMember(position, true);
    }
  }
  if (RegistryFormLinks().InvalidateComponents) RegistryFormLinks().InvalidateComponents(false);
}

void TRegistryForm::MIDeleteAllMembersClick() {
  // Two questions in a row, both with No as the default, guard against clearing the registry with
  // a stray key press.
  if (AskYesNoCancelDefaultNo("Are you sure you want to delete the whole registry?") != mrYes) return;
  if (AskYesNoCancelDefaultNo("Sure?") != mrYes) return;
  try {
    TProgressBox box;
    box.Start("Deleting registry", Registry->HighestPosition);
    for (std::int32_t p = 1; p <= Registry->HighestPosition; ++p) {
      // Positions freed by earlier deletions remain as gaps below HighestPosition and have to be
      // skipped.
      if (!Registry->IsDeletedMember(p)) DeleteMemberAt(p, false);
      box.SetProgress(p);
      // Breaking off keeps the deletions made so far, and the list is still reloaded below to show
      // what is left.
      if (box.Break()) break;
    }
    box.Finish();
    BringToTop();
    ReloadList({});
  } catch (const std::exception&) {
    ShowError("Error deleting registry");
  }
}

// ---------------------------------------------------------------------------------------------
// adding and importing

void TRegistryForm::AddClick() {
  if (!Full() || !Registry || !Add->isEnabled()) return;
  // The subset in force is remembered here because the adding runs in subset 0; it is restored
  // after the switch, also when the user cancelled.
  const int subset = Registry->CurrentSubset;
  // New members enter the name index of subset 0; a sorted view is kept for the return, its flag
  // lowered meanwhile (it would refuse the name lookups of the adding).
  const bool sorted = Registry->SortedSubset;
  Registry->SortedSubset = false;
  Registry->SetCurrentSubset(0);
  SavedSubset = 0;
  std::string name;
  switch (Kind) {
    case rkFont: {
      TFont font;
      FromQFont(TextEdit ? TextEdit->font() : QApplication::font(), font);
      const std::int32_t p = Registry->AddFontByDialog(font, [this](TFont& f) { return AskFont(this, f); });
      std::int32_t q = p;
      // name stays empty when no font was added, and an empty name means below that there is
      // nothing to reload.
      if (p > 0) Registry->GetMemberText(q, name);
      break;
    }
    case rkImage:
    case rkSound:
    case rkVideo:
    case rkScript:
    case rkBinary: ImportFiles(name); break;
    case rkFirstTwin:
    case rkSecondTwin: {
      std::string word, transcription;
      const std::string selected = RegistryFormLinks().SelectedText ? RegistryFormLinks().SelectedText() : std::string();
      if (CollectionExists()) ShowAddPronunciation(TheCollection(), this, selected, word, transcription);
      // A pronunciation counts only with both halves filled in. name becomes the half this window
      // lists: the word for first twins, the transcription for second twins.
      if (!word.empty() && !transcription.empty()) name = Kind == rkFirstTwin ? word : transcription;
      break;
    }
    case rkCategory: AddCategoryMember(name); break;
    case rkTasklist: AddTasklistMember(name); break;
    case rkReference: ShowInformation("Use Alt+Q when editing texts to create reference entries"); break;
    default: AddNamedMember(name); break;
  }
  SelectSubset(subset);
  Registry->SortedSubset = sorted;
  SavedSubset = subset;
  if (!name.empty()) {
    // A new member can raise HighestPosition, so the marks are resized before the list is drawn
    // again.
    Selection.SetCount(Registry->HighestPosition);
    ReloadList(name);
  }
}

void TRegistryForm::AddNamedMember(std::string& name) {
  try {
    std::string text;
    if (!InputText("Add member", "Name:", text) || text.empty()) return;
    std::int32_t existing = 0;
    // Has to be asked before AddText, after which the name would be found in any case. An existing
    // template then keeps its slot and format.
    const bool isNew = !Registry->FindMemberPosition(text, existing);
    const std::int32_t p = Registry->AddText(text);
    if (p <= 0) return;
    // A template named here has no layout block yet and belongs to no element type, so applying it
    // never asks which type to keep.
    if (Kind == rkTemplate && isNew) {
      Registry->SetFilespaceSlot(p, -1);
      Registry->SetMemberFormat(p, 3);
    }
    std::int32_t q = p;
    Registry->GetMemberText(q, name);
  } catch (const std::exception&) {
    ShowError("Error adding new member");
  }
}

// Creates a category in the root of contents and selects it in the main window. Every early return
// leaves name empty, which AddClick takes as nothing added.
void TRegistryForm::AddCategoryMember(std::string& name) {
  try {
    if (AskYesNo("Do you want to create a new category in the root of contents?") != mrYes) return;
    std::string text = "New category";
    if (!MessageSink().InputQuery("Category name", "New name", text) || text.empty()) return;
    TCategoryRecord record;
    SetDefaultCategory(record);
    const std::int32_t p = static_cast<TCategoryRegistry*>(Registry)->AddCategory(record, text, true);
    if (p <= 0) return;
    std::int32_t q = p;
    Registry->GetMemberText(q, name);
    // The box lists the new category before it is selected there.
    TRegistryFormLinks& links = RegistryFormLinks();
    if (links.FillCategoryCombo) links.FillCategoryCombo(p);
    if (links.SelectCategory) links.SelectCategory(p);
  } catch (const std::exception&) {
    ShowError("Error adding a category");
  }
}

void TRegistryForm::AddTasklistMember(std::string& name) {
  try {
    std::string text = "New tasklist";
    if (!MessageSink().InputQuery("Tasklist name", "New name", text) || text.empty()) return;
    // The name is brought to one form before the lookup, so \"MY LIST\" and \"my list\" collide
    // instead of becoming two tasklists.
    text = CapitalizeText(LowerCaseAscii(text));
    std::int32_t existing = 0;
    if (Registry->FindMemberPosition(text, existing)) {
      ShowInformation("Tasklist names must be unique");
      return;
    }
    TRegistryFormLinks& links = RegistryFormLinks();
    if (!links.CreateTasklist) return;
    const std::string category = links.CurrentCategoryName ? links.CurrentCategoryName() : std::string();
    if (AskYesNo("Do you want to add a new tasklist based in the current category?\r\nCategory=" + category) != mrYes)
      return;
    links.CreateTasklist(text);
    std::int32_t p = 0;
    // CreateTasklist returns nothing, so a second lookup tells whether the list now exists. If it
    // does not, name stays empty.
    if (Registry->FindMemberPosition(text, p)) Registry->GetMemberText(p, name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding a tasklist", &e);
  }
}

void TRegistryForm::MIImportFileClick() {
  if (!Full()) return;
  std::string name;
  ImportFiles(name);
  if (!name.empty()) ReloadList(name);
  BringToTop();
}

// Adds members from chosen files and returns in name the last one that was added, or an empty name
// when there was none.
void TRegistryForm::ImportFiles(std::string& name) {
  name.clear();
  // Lexicon entries are words without files, so the text of the name box is added and no chooser
  // opens.
  if (Kind == rkLexicon) {
    const std::string text = ComboBox1->currentText().toStdString();
    if (text.empty()) {
      ShowError("Cannot add empty items");
      return;
    }
    const std::int32_t p = Registry->AddText(text);
    std::int32_t q = p;
    if (p > 0) Registry->GetMemberText(q, name);
    return;
  }
  // Only kinds whose members can come from a file pass. The range test depends on the order of the
  // kind constants from rkImage to rkScript.
  if (!(Kind == rkText || (Kind >= rkImage && Kind <= rkScript) || Kind == rkBinary || Kind == rkOLE)) return;
  if (Kind == rkSound || Kind == rkVideo) ClosePlayer();
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.ChooseFiles) return;
  const std::vector<std::string> files = links.ChooseFiles(Registry->GetDefaultFolder(), Kind);
  if (files.empty()) return;
  std::unique_ptr<TProgressBox> box;
  // The progress box is created only for several files; the tests of box below cover the single
  // import.
  if (files.size() > 1) {
    box = std::make_unique<TProgressBox>();
    box->Start("Importing files", static_cast<std::int64_t>(files.size()));
  }
  std::int64_t done = 0;
  for (const std::string& file : files) {
    try {
      const std::int32_t p = Registry->ImportObject(file, "");
      std::int32_t q = p;
      // Each success overwrites name. If the first two of three files are imported and the third
      // fails, name holds the member of the second.
      if (p > 0) Registry->GetMemberText(q, name);
    } catch (const std::exception&) {
      // A file that fails is reported by name and the loop goes on, so one bad file does not stop
      // the rest.
      ShowError("Error importing " + file);
    }
    if (box) {
      box->SetProgress(++done);
      if (box->Break()) break;
    }
  }
  if (box) box->Finish();
}

void TRegistryForm::MIImportTextClick() {
  if (!Full() || !Registry) return;
  {
    TBusy busy(*this);
    ImportRegistryTextFile(*Registry, RegistryCollection().BasePath() + "/reports/");
  }
  ReloadList({});
}

void TRegistryForm::MIApplyFilterClick() {
  if (!Full() || !Registry) return;
  {
    TBusy busy(*this);
    FilterRegistry(*Registry);
  }
  ReloadList({});
}

void TRegistryForm::MIExportTextClick() {
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.ChooseSaveFile || !Registry) return;
  const std::string folder = RegistryCollection().BasePath() + "/reports";
  std::error_code ec;
  CreateDirectories(folder, ec);
  const std::string file = links.ChooseSaveFile(folder + "/" + Registry->Name + ".txt");
  if (file.empty()) return;
  // What can be exported along with the members depends on the kind. Texts and lexicon words are
  // offered their counterpart only when that registry exists; kinds not named below are exported
  // without a question.
  bool include = false;
  std::uint8_t mode = 3;
  if (Kind == rkText && RegistryCollection().RegistryOfKind(rkTranslation))
    include = AskYesNo("Add translations?") == mrYes;
  else if (Kind == rkTranslation)
    include = AskYesNo("Add original texts?") == mrYes;
  else if (Kind == rkFirstTwin)
    include = AskYesNo("Add transcriptions?") == mrYes;
  else if (Kind == rkLexicon && RegistryCollection().RegistryOfKind(rkFirstTwin)) {
    include = AskYesNo("Add transcriptions?") == mrYes;
    // The narrower mode is offered only after transcriptions were asked for; otherwise mode keeps
    // its starting value.
    if (include && AskYesNo("Select missing transcriptions?") == mrYes) mode = 1;
  }
  if (Registry->ExportTexts(file, include, mode) && links.OpenDocument) links.OpenDocument(file);
}

void TRegistryForm::ExportButtonClick() {
  try {
    if (NoMemberSelected()) return;
    const std::int32_t position = CurrentPosition();
    int status = sfNoSlot;
    const std::string file = MemberFile(position, status);
    // Two cases are told apart: a member that has no file at all, and below it a member whose file
    // is expected but not on disk.
    if (file.empty() || status == sfNoSlot || status == sfNoFileExpected) {
      ShowError("No file associated with the selected entry");
      return;
    }
    if (status != sfFound) {
      ShowError("File not found:\r\n" + file);
      return;
    }
    std::string text;
    std::int32_t p = position;
    Registry->GetMemberText(p, text);
    TRegistryFormLinks& links = RegistryFormLinks();
    if (!links.ChooseRegistryFile) return;
    const std::string target = links.ChooseRegistryFile(ExportProposedName(text, file), Kind, false);
    // The source is passed along with the target, so the check can compare the two before anything
    // is overwritten.
    if (target.empty() || !ConfirmReplaceFile(target, file, "file")) return;
    if (CopyFileTo(file, target)) ShowInformation("Object saved as:\r\n" + target);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot export registry file", &e);
  }
}

void TRegistryForm::MIOverwriteClick() {
  if (!Full() || NoMemberSelected()) return;
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.ChooseRegistryFile) return;
  const std::int32_t position = CurrentPosition();
  int status = sfNoSlot;
  const std::string file = links.ChooseRegistryFile(MemberFile(position, status), Kind, true);
  if (file.empty()) return;
  Registry->OverwriteMemberFile(position, file, true);
  // The index has not changed, so the shown one is reset to force a reload. commitFirst is false
  // because the pane still holds the old content, which must not be saved over the new file.
  ShownIndex = -1;
  ShowMember(CurrentIndex, false, true, false);
}

void TRegistryForm::PathButtonClick() {
  if (RegistrySize() == 0) return;
  try {
    const std::int32_t position = CurrentPosition();
    // Describes the member's file as seen in one lookup mode. By the calls below, 0 is the primary
    // file, 3 the one in secondary storage and 2 the file of the linked member. The size is read
    // only for a file that was found.
    const auto describe = [&](int mode) {
      std::string name;
      int status = sfNoSlot;
      std::int32_t p = position;
      Registry->GetSlotFile(p, mode, name, false, status);
      std::error_code ec;
      const auto size = status == sfFound ? static_cast<std::int64_t>(fs::file_size(name, ec)) : 0;
      return std::pair{DescribeObjectFile(status, name, size), status};
    };
    auto [message, status] = describe(0);
    // The secondary path is mentioned only when it differs from the base path and the member has a
    // slot there; otherwise the message stays a plain description without the word Primary.
    if (RegistryCollection().SecondaryPath() != RegistryCollection().BasePath()) {
      auto [secondary, secondaryStatus] = describe(3);
      if (secondaryStatus != sfNoSlot) message = "Primary " + message + "\r\n\r\nSecondary " + secondary;
    }
    if (Registry->IsLinkMember(position)) message += "\r\nLinking " + describe(2).first;
    ShowInformation(message);
  } catch (const std::exception&) {
    ShowError("Cannot determine member object path");
  }
}

void TRegistryForm::MICopyPathClick() {
  const std::int32_t position = CurrentPosition();
  int status = sfNoSlot;
  // Without a current member the clipboard receives an empty text instead of a path.
  QApplication::clipboard()->setText(position > 0 ? Q(MemberFile(position, status)) : QString());
}

void TRegistryForm::MIUTF8codesClick() {
  if (NoMemberSelected()) return;
  std::int32_t p = Registry->GetSubsetPosition(CurrentIndex);
  std::string stored;
  Registry->GetOwnMemberText(p, stored);
  ShowInformation(MemberCodesText(stored, stored));
}

void TRegistryForm::RandomButtonClick() {
  const std::int32_t size = RegistrySize();
  // The current member is never picked again, so at least two are needed.
  if (size < 2) return;
  try {
    const std::int32_t current = CurrentPosition();
    // The limit keeps the search from running forever when the other members are deleted. After 80
    // misses the window stays where it is, without a message.
    for (int tries = 0; tries < 80; ++tries) {
      // Indexes within a subset start at 1, hence the + 1.
      const std::int32_t index = Random(size) + 1;
      const std::int32_t position = Registry->GetSubsetPosition(index);
      if (Registry->IsDeletedMember(position) || position == current) continue;
      ShownTop = -1;
      ShowPage(index, index, true);
      return;
    }
  } catch (const std::exception&) {
    ShowError("Error changing registry member");
  }
}

void TRegistryForm::MISelectPositionClick() {
  if (!Registry || Registry->HighestPosition < 1) return;
  // With no current member the dialog starts at 1, the lowest position it accepts.
  std::int32_t n = std::max(CurrentPosition(), 1);
  if (!GetIntValue("Input registry member position", n, 1, Registry->HighestPosition)) return;
  // The dialog guarantees only the range; a position inside it can still be a gap left by a
  // deleted member.
  if (Registry->IsDeletedMember(n)) {
    ShowInformation("Member #" + std::to_string(n) + " has been deleted");
    return;
  }
  GoToMemberIndex(n, true);
}

void TRegistryForm::MIRecoverClick() {
  if (!Full() || AskYesNoCancel("Do you want to run a registry checkup?") != mrYes) return;
  TBusy busy(*this);
  if (Kind == rkFirstTwin || Kind == rkSecondTwin) {
    auto* twin = static_cast<TOneTwinRegistry*>(Registry);
    // Twins are rebuilt through the pair that owns them, with the side given as 1 or 2; other
    // registries rebuild their own index.
    if (twin->Owner) RecoverTwinRegistry(*twin->Owner, Kind == rkFirstTwin ? 1 : 2);
  } else {
    Registry->Reindex();
  }
  ReloadList({});
}

void TRegistryForm::MIDeleteUnusedClick() {
  // Below full access nothing can be deleted: say so instead of reporting deletions.
  if (!Full()) {
    ShowError("Deleting members needs full access");
    return;
  }
  try {
    {
      TBusy busy(*this);
      // Each unused member goes through DeleteMemberAt without a question, so the player, the
      // panes and the paired registry are treated as in a single deletion.
      DeleteUnusedMembers(*Registry, [this](std::int32_t p) { DeleteMemberAt(p, false); });
    }
    BringToTop();
    ReloadList({});
  } catch (const std::exception&) {
    ShowError("Error deleting unused registry member");
  }
}

void TRegistryForm::MIGenerateCollectionClick() {
  if (!RegistryFormLinks().AskHowToAddData) return;
  TProgressBox box;
  box.Start("Generating collection from " + Registry->Name + " registry", Registry->HighestPosition);
  for (std::int32_t p = 1; p <= Registry->HighestPosition; ++p) {
    // Each remaining member gets a new element of its own. Breaking off keeps the elements made so
    // far.
    if (!Registry->IsDeletedMember(p)) InsertIntoElement(p, true);
    box.SetProgress(p);
    if (box.Break()) break;
  }
  box.Finish();
}

void TRegistryForm::MIAddPredefinedClick() {
  if (!Full() || Kind != rkTemplate) return;
  Registry->AddPredefinedTemplates();
  ReloadList({});
}

// Brings outside files into the collection: on request files found only in secondary storage are
// copied to their primary place, and members that link to an outside file get a copy in a new
// slot.
void TRegistryForm::MIInternalizeClick() {
  if (!Full()) return;
  if (!((Kind >= rkImage && Kind <= rkScript) || Kind == rkBinary)) {
    ShowError("Wrong registry type");
    return;
  }
  const bool secondary = AskYesNo("Do you also want to internalize secondary storage") == mrYes;
  TBusy busy(*this);
  TProgressBox box;
  box.StartReport("Internalizing files", Registry->HighestPosition);
  std::int32_t count = 0;
  for (std::int32_t p = 1; p <= Registry->HighestPosition; ++p) {
    box.SetProgress(p);
    if (box.Break()) break;
    if (Registry->IsDeletedMember(p)) continue;
    if (secondary) {
      std::string second, first;
      int s2 = sfNoSlot, s1 = sfNoSlot;
      std::int32_t q = p;
      Registry->GetSlotFile(q, 3, second, false, s2);
      q = p;
      Registry->GetSlotFile(q, 0, first, false, s1);
      // A copy is made only when the secondary file exists and the primary one does not, so a
      // primary file is never overwritten.
      if (s2 == sfFound && s1 != sfFound && CopyFileTo(second, first)) {
        box.ShowMessage(first);
        ++count;
      }
    }
    if (Registry->IsExternalMember(p)) {
      int status = sfNoSlot;
      const std::string file = MemberFile(p, status);
      if (status != sfFound) {
        box.LogMessage("File missing: " + file, true);
        continue;
      }
      box.ShowMessage(file);
      ++count;
      // The old slot held only the link to the outside file: it goes back to the free list.
      const std::int32_t oldSlot = Registry->GetFilespaceSlot(p);
      std::string oldFile;
      int oldStatus = sfNoSlot;
      std::int32_t q = p;
      // The path of the old slot must be read now: after SetFilespaceSlot the member leads to the
      // new slot.
      Registry->GetSlotFile(q, 1, oldFile, false, oldStatus);
      const std::int32_t slot = RegistryCollection().CopyFileToNewSlot(file);
      // A slot of 0 means that no copy was made. The member then keeps its old slot and its link
      // to the outside file.
      if (slot == 0) continue;
      Registry->SetFilespaceSlot(p, slot);
      Registry->SetFormatFromFile(p, file);
      // The old slot is given up only after the member points to the new one, so the member is
      // never left without a slot. Values of 0 or below are not real slots and must not enter the
      // free list.
      if (oldSlot > 0 && oldSlot != slot) {
        std::error_code ec;
        // The link file has the name of the slot file with another extension: for 12.jpg it is
        // 12.lnk.
        if (!oldFile.empty()) RemovePath(ChangeFileExt(oldFile, ".lnk"), ec);
        RegistryCollection().AddEmptySlot(oldSlot);
      }
    }
  }
  box.LogMessage("Internalized files: " + std::to_string(count), false);
  box.Finish();
}

void TRegistryForm::MIComputeSizeClick() {
  TBusy busy(*this);
  TRegistry::TStatistics statistics{};
  // complete goes into the report, so that totals from a count that did not finish can be told
  // from full ones.
  const bool complete = Registry->CollectStatistics(statistics);
  ShowInformation(RegistrySizeReport(Kind, std::vector<std::int64_t>(statistics.begin(), statistics.end()), complete));
}

// Opens the window of the counterpart registry and finds the matching member there by the text of
// a pane, not by position. The lexicon hands over no text.
void TRegistryForm::SwitchRegistryClick() {
  const auto open = [this](int kind, const std::string& text) {
    if (OpenRegistryWindow(kind, 0, parentWidget())) RegistryWindow(kind)->LocateByName(text);
  };
  const std::string paneText = TextEdit ? TextEdit->toPlainText().toStdString() : std::string();
  switch (Kind) {
    case rkText:
      if (!RegistryCollection().RegistryOfKind(rkTranslation))
        ShowInformation("No translation registry found");
      else
        open(rkTranslation, TranslationMemo ? TranslationMemo->toPlainText().toStdString() : std::string());
      break;
    case rkLexicon:
      if (!RegistryCollection().RegistryOfKind(rkFirstTwin))
        ShowInformation("No phonetic registry found");
      else
        open(rkFirstTwin, {});
      break;
    case rkTranslation: open(rkText, paneText); break;
    case rkFirstTwin: open(rkSecondTwin, paneText); break;
    case rkSecondTwin: open(rkFirstTwin, paneText); break;
    default: break;
  }
}

void TRegistryForm::MIPlayClick() {
  // Media already open is set back to the start, so the command plays from the beginning instead
  // of going on from the current place.
  if (MediaPlayer1 && MediaPlayer1->IsOpen()) MediaPlayer1->SetPosition(0);
  PlayMedia();
}

void TRegistryForm::ModeButtonClick() {
  // The member itself stays the same, so the reset is needed to have its pane built again after
  // the change of mode.
  ShownIndex = -1;
  ShowMember(CurrentIndex, false, false, false);
}

void TRegistryForm::FontButtonClick() {
  if (Kind != rkFont || RegistrySize() == 0 || NoMemberSelected() || !Full()) return;
  // A false result means that the font was not changed, and the pane can stay as it is.
  if (!Registry->EditFont(CurrentPosition(), 0, [this](TFont& font) { return AskFont(this, font); })) return;
  ShownIndex = -1;
  ShowMember(CurrentIndex, false, false, false);
}
