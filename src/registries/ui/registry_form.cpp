// The registry window: setup, placement, the paged member list, keys, status line, activation,
// closing and the chooser.
#include "registries/ui/registry_form.h"
#include "foundation/ui/help_key.h"

#include "platform/posted_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QVideoWidget>
#include <QWheelEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/media_device.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/ui/category_editor.h"
#include "registries/ui/registry_form_internal.h"

using registry_form::Q;

// Indexed by registry kind, 1 to 18, so slot 0 stays empty. The windows delete themselves on
// closing, and QPointer turns the slot null when that happens.
std::array<QPointer<TRegistryForm>, 19> RegistryForms;
// One bit for each kind: kind 3 is 1u << 3, which is 8. FormClose clears the bit before the window
// object is deleted, so a window on its way out no longer counts as open.
std::uint32_t OpenRegistryKinds = 0;
TRegistryForm* ActiveRegistryForm = nullptr;
TRegistryForm* SearchRegistryForm = nullptr;
// The number of windows that hold a place in the cascade. Arrange raises it and ReleasePlace
// lowers it; the window that brings it back to 0 saves its placement.
std::uint8_t RegistryCascadeCount = 0;
// A place for the next window to be arranged. It is used when both values are not 0, and Arrange
// then resets them, so it serves one window.
std::int32_t RegistryLayoutX = 0, RegistryLayoutY = 0;
bool TRegistryForm::UseWebPane = true;
QWidget* RegistryWindowOwner = nullptr;

// The object is created on the first call, so it can be used whatever the order in which globals
// are initialized.
TRegistryFormLinks& RegistryFormLinks() {
  static TRegistryFormLinks links;
  return links;
}

namespace {

// The name box is filled by the window itself without locating the list again.
struct TNameBoxFill {
  // Remembers whether signals were blocked before and restores that state, so a guard inside
  // another one does not unblock the box too early.
  explicit TNameBoxFill(QComboBox* box) : box_(box), blocked_(box->blockSignals(true)) {}
  ~TNameBoxFill() { box_->blockSignals(blocked_); }
  QComboBox* box_;
  bool blocked_;
};
}  // namespace

// Gives one window for each kind. An open one is raised and switched to the subset; otherwise a
// new one is built. The result is false for a kind outside 1 to 18 or one this collection has no
// registry for. With show false the new window is set up but stays hidden.
bool OpenRegistryWindow(int kind, int subset, QWidget* owner, bool show) {
  if (kind < 1 || kind > 18) return false;
  if (RegistryKindOpen(kind) && RegistryForms[std::size_t(kind)]) {
    TRegistryForm* form = RegistryForms[std::size_t(kind)];
    form->BringToTop();
    form->SetSubset(subset);
    return true;
  }
  if (!RegistryCollection().RegistryOfKind(kind)) {
    ShowError("No " + RegistryKindName(std::uint8_t(kind)) + " registry in this collection");
    return false;
  }
  // The bit and the slot are filled before SetupForKind, so that code running during setup can
  // already find the window through RegistryWindow.
  OpenRegistryKinds |= 1u << kind;
  auto* form = new TRegistryForm(owner ? owner : RegistryWindowOwner);
  RegistryForms[std::size_t(kind)] = form;
  form->SetupForKind(std::uint8_t(kind), subset);
  if (!show) return true;
  form->show();
  // ComputeRows returns at once for a hidden window, so its call inside SetupForKind did nothing.
  // The rows can be counted now that the window has its real size.
  form->ComputeRows();
  return true;
}

TRegistryForm* RegistryWindow(int kind) {
  if (!RegistryKindOpen(kind)) return nullptr;
  return RegistryForms[std::size_t(kind)];
}

void CloseRegistryWindows() {
  try {
    // Looks up each kind afresh, since closing one window may have closed another. The close event
    // of each window commits its edits.
    for (int k = 1; k <= 18; ++k)
      if (TRegistryForm* form = RegistryWindow(k)) form->close();
    ActiveRegistryForm = nullptr;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing registry windows", &e);
  }
}

void ReloadRegistryWindows() {
  for (int k = 1; k <= 18; ++k)
    if (TRegistryForm* form = RegistryWindow(k)) form->ReloadList({});
}

TRegistryForm::TRegistryForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  BuildControls();
  BuildMenu();
}

TRegistryForm::~TRegistryForm() {
  // A window destroyed together with its owner may get no close event, so the closing work is done
  // here. closing_ keeps it from being done twice.
  if (!closing_) FormClose();
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
  if (SearchRegistryForm == this) SearchRegistryForm = nullptr;
}

// Finds a menu action by its object name and gives null when there is none. Most callers use the
// result without a check, so renaming an action in the menu means changing its name here too.
QAction* TRegistryForm::MenuItem(const char* name) const {
  return PopupMenu1 ? PopupMenu1->findChild<QAction*>(name) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// setup

void TRegistryForm::SetupForKind(std::uint8_t kind, int subset) {
  Kind = kind;
  SetHelpContext(this, kind == rkCategory ? kCategoryRegistryHelpContext : kRegistryHelpContext);
  // Remembered so that AcceptClick can return to the window the user came from.
  PreviousForm = QApplication::activeWindow();
  // True for the kinds from rkImage to rkScript and for rkBinary. The flag enables the path
  // button, internalizing, sorting by priority and importing; exporting is open to rkText as well.
  const bool objects = (kind >= rkImage && kind <= rkScript) || kind == rkBinary;
  for (QWidget* w : std::initializer_list<QWidget*>{PathButton}) w->setEnabled(objects);
  MenuItem("MIInternalize")->setEnabled(objects);
  MenuItem("MISortPriority")->setEnabled(objects);
  Registry = RegistryCollection().RegistryOfKind(kind);
  CreatePanes();
  // Accept makes sense only while a link request is waiting, which OpenForLink records in
  // LinkStatus.
  Accept->setEnabled(LinkStatus == lsActive);
  TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
  MenuItem("MISelectUntranslated")->setEnabled(kind == rkText && translations);
  ModeButton->setChecked(kind == rkImage);
  ModeButton->setEnabled(kind == rkImage);
  Add->setEnabled(kind != rkTranslation);
  Import->setEnabled(objects);
  // Phonetic characters need the collection's twin registries.
  TranscrButton->setEnabled((kind == rkLexicon || kind == rkFirstTwin || kind == rkSecondTwin) &&
                            RegistryCollection().RegistryOfKind(rkFirstTwin) != nullptr);
  const bool exports = kind == rkText || objects;
  ExportButton->setEnabled(exports);
  MenuItem("MIExportFile")->setEnabled(exports);
  MenuItem("MIImportFile")->setEnabled((kind >= rkImage && kind <= rkVideo) || kind == rkBinary);
  MenuItem("MIAddPredefined")->setVisible(kind == rkTemplate);
  const bool browse = kind != rkFirstTwin && kind != rkSecondTwin && RegistryFormLinks().BrowseSubsetFile != nullptr;
  Browse->setEnabled(browse || kind == rkLexicon);
  // The lexicon's members are used by texts, not by elements: browsing them all is the words' own Browse.
  BrowseBtn->setEnabled(browse && kind != rkLexicon);
  SwitchRegistry->setEnabled(kind == rkText || kind == rkLexicon || kind == rkTranslation || kind == rkFirstTwin ||
                             kind == rkSecondTwin);
  MenuItem("MIPlay")->setEnabled(kind == rkSound || kind == rkVideo);
  FontButton->setEnabled(kind == rkFont && CurrentAccessLevel() == alFullAccess);
  // The registry menu speaks English only: a translated interface does without it.
  PopUpButton->setEnabled(!LearningNeighbours().InterfaceTranslated());
  ViewButton->setEnabled(kind != rkTemplate && kind != rkFirstTwin && kind != rkSecondTwin && kind != rkCategory &&
                         kind != rkTasklist);
  // Has to follow the settings by kind above. For many controls ApplyAccess takes rights away and
  // does not grant them, so enabling them later would undo the access level.
  ApplyAccess();
  if (!Registry) return;
  TFilesScope files(*Registry);
  SetSubset(subset);
  Arrange();
  ComputeRows();
  MemberListBox->setCurrentRow(-1);
  // Marks are kept by member position, not by list row. The array therefore needs HighestPosition
  // entries, and it starts with nothing marked.
  Selection.SetCount(Registry->HighestPosition);
  Selection.ZeroItems();
}

void TRegistryForm::ApplyAccess() {
  const int access = CurrentAccessLevel();
  const bool full = access == alFullAccess;
  MenuItem("MIFindAll")->setEnabled(access != alReadOnly);
  FindButton->setEnabled(access != alReadOnly);
  // Disabled without full access, but not enabled with it: whether the kind allows the command was
  // settled in SetupForKind and must not be overridden.
  for (QAction* a : {MenuItem("MIReplace"), MenuItem("MIImportFile")})
    if (!full) a->setEnabled(false);
  ReplaceButton->setEnabled(full);
  for (QPushButton* b : {Add, Rename, Accept, Insert})
    if (!full) b->setEnabled(false);
  // Internalizing and overwriting change files: full access only.
  for (const char* name : {"MIInternalize", "MIOverwrite", "MIDeleteUnused", "MIRecover", "MIImportText", "MIApplyFilter",
                           "MIDeleteSubset", "MIAddPredefined", "MIRename", "MIDeleteMember", "MIAdd"})
    if (!full) MenuItem(name)->setEnabled(false);
  const int level = CollectionSettings.UserLevel;
  // Both conditions are needed for the two button bars, while the path panel depends on the level
  // alone. At level 2 without full access, just the path panel is shown.
  SpeedBar->setVisible(level > 1 && full);
  ButtonPanel->setVisible(level > 1 && full);
  PathPanel->setVisible(level > 1);
}

// Chooses the window's place and size. A saved maximized state wins, then the one-time place in
// RegistryLayoutX and RegistryLayoutY, and last the cascade computed from the saved place. Missing
// settings are filled in first, because all that follows reads them.
void TRegistryForm::Arrange() {
  TRegistryWindowSettings& p = CollectionSettings.RegistryWindow;
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
  // A place of 0, 0 counts as not saved yet. On a free screen area of 1920 by 1080 the default
  // becomes 288, 162.
  if (p.X == 0 && p.Y == 0) {
    p.X = static_cast<std::int32_t>(std::nearbyint(screen.width() * 0.15));
    p.Y = static_cast<std::int32_t>(std::nearbyint(screen.height() * 0.15));
  }
  // A missing width or height is taken from the element window if it can be asked. What is still
  // missing becomes half the screen, but at least 640 by 480: a 1920 by 1080 area gives 960 by
  // 540.
  if ((p.W <= 0 || p.H <= 0) && RegistryFormLinks().ElementWindowSize) {
    const QSize element = RegistryFormLinks().ElementWindowSize();
    if (p.W <= 0) p.W = element.width();
    if (p.H <= 0) p.H = element.height();
  }
  if (p.W <= 0) p.W = std::max(640, screen.width() / 2);
  if (p.H <= 0) p.H = std::max(480, screen.height() / 2);
  // A maximized window takes a place too, so the arrangement is kept for it as well.
  if (RegistryCascadeCount == 0 && RegistryFormLinks().EnterRegistryLayout) RegistryFormLinks().EnterRegistryLayout();
  if (p.Maximized) {
    setWindowState(Qt::WindowMaximized);
  } else if (RegistryLayoutX != 0 && RegistryLayoutY != 0) {
    // Limited to 60 percent of the screen so that much of the window stays visible: on a width of
    // 1920, x goes no further than 1152.
    const int x = std::min<int>(RegistryLayoutX, int(std::nearbyint(screen.width() * 0.6)));
    const int y = std::min<int>(RegistryLayoutY, int(std::nearbyint(screen.height() * 0.6)));
    SetFormBounds(this, x, y, p.W, p.H);
    RegistryLayoutX = RegistryLayoutY = 0;
  } else {
    std::int32_t left = 0, top = 0;
    RegistryCascadePlace(p.X, p.Y, RegistryCascadeCount, left, top);
    SetFormBounds(this, left, top, p.W, p.H);
  }
  ++RegistryCascadeCount;
  // Notes that this window was counted, so that ReleasePlace lowers the count once for it and not
  // at all for a window that was never arranged.
  Cascaded = true;
  // At least 1 pixel for each part, since a size of 0 would collapse the pane. With a width of 900
  // and MembersWidth 300 the parts are 300 and 600.
  Splitter1->setSizes({std::max(1, p.MembersWidth), std::max(1, p.W - p.MembersWidth)});
  Splitter2->setSizes({std::max(1, p.H - p.ElementsHeight), std::max(1, p.ElementsHeight)});
}

void TRegistryForm::ReleasePlace() {
  try {
    if (!Cascaded) return;
    if (RegistryCascadeCount > 0) --RegistryCascadeCount;
    Cascaded = false;
    // Other windows are still open, so the settings wait. The last one to go decides where the
    // cascade starts next time.
    if (RegistryCascadeCount != 0) return;
    TRegistryWindowSettings& p = CollectionSettings.RegistryWindow;
    p.Maximized = isMaximized();
    // A maximized window leaves the saved bounds as they were, so they still describe the normal
    // size.
    if (!p.Maximized) {
      p.X = x();
      p.Y = y();
      p.W = width();
      p.H = height();
    }
    p.MembersWidth = Splitter1->sizes().value(0, p.MembersWidth);
    p.ElementsHeight = ElementListBox->height();
    if (RegistryFormLinks().LeaveRegistryLayout) RegistryFormLinks().LeaveRegistryLayout();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error uncascading registries", &e);
  }
}

void TRegistryForm::BringToTop() {
  // Has to be read before activateWindow, after which this window may be the active one itself.
  PreviousForm = QApplication::activeWindow();
  // show alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TRegistryForm::SelectSubset(int subset) { Registry->SetCurrentSubset(subset); }

void TRegistryForm::SetSubset(int subset) {
  if (!Registry) return;
  // A search under way was set up on what the window showed until now.
  CloseSearchDialog();
  try {
    // Read before the subset changes, because an index counts within a subset while a position
    // names the member itself. The position is then looked up in the new subset, so the same
    // member stays in view if it belongs there; otherwise the old top and index are tried.
    const std::int32_t position = CurrentPosition();
    TFilesScope files(*Registry);
    SelectSubset(subset);
    SavedSubset = subset;
    SetupScrollBar();
    UpdateCaption();
    UpdateSubsetButtons();
    // The new subset may put other members at the same numbers. Without the reset ShowPage would
    // take the page for unchanged and keep the old rows.
    ShownTop = ShownIndex = -1;
    const std::int32_t index = position > 0 ? Registry->GetMemberIndex(position) : 0;
    if (index > 0)
      ShowPage(index, index, true);
    else
      ShowPage(std::max(TopIndex, 1), std::max(CurrentIndex, 0), true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set registry subset " + std::to_string(subset), &e);
  }
}

// Counts the current subset, not the whole registry. Page tops and member indexes are measured
// against this number.
std::int32_t TRegistryForm::RegistrySize() const {
  return Registry ? Registry->SubsetCount(Registry->CurrentSubset) : 0;
}

void TRegistryForm::SetupScrollBar() {
  const TRegistryScrollRange range = RegistryScrollRange(RegistrySize());
  // InLayout is set while the code itself changes the bar; ComputeRows returns at once under it,
  // so the two cannot run into each other.
  InLayout = true;
  ScrollScale = range.ScrollScale;
  ScrollBar1->setMinimum(1);
  ScrollBar1->setMaximum(range.Maximum);
  // The bar moves in steps of ScrollScale members: with a scale of 10, a TopIndex of 250 stands at
  // 25.
  ScrollBar1->setValue(TopIndex / ScrollScale);
  if (PageRows > 0) ScrollBar1->setPageStep(PageRows < range.Maximum ? PageRows : 1);
  InLayout = false;
}

void TRegistryForm::ComputeRows() {
  // Row counting needs a visible window, and InLayout keeps a resize caused by the work below from
  // starting it again.
  if (!Registry || !isVisible() || InLayout) return;
  try {
    SetupScrollBar();
    if (width() < 100 || height() < 100) return;
    InLayout = true;
    const int itemHeight = MemberListBox->fontMetrics().height() + 4;
    // Uses the same row height as ShowPage, the font height plus 4. A viewport of 404 pixels and a
    // font height of 16 give (404 - 4) / 20, so 20 rows. The clamp keeps at least one row in a
    // very low window.
    PageRows = std::clamp((MemberListBox->viewport()->height() - 4) / itemHeight, 1, 255);
    InLayout = false;
    // Called a second time because the page step of the bar depends on the PageRows just found.
    SetupScrollBar();
    Redraw();
  } catch (const std::exception& e) {
    InLayout = false;
    ShowErrorWithException("Error sizing registry windows", &e);
  }
}

void TRegistryForm::Redraw() {
  ShownTop = ShownIndex = -1;
  ShowPage(TopIndex, CurrentIndex, true);
}

// Shows the page that starts at top, with index as the current member. The rows are rebuilt only
// when top differs from ShownTop; otherwise at most the current member changes. Callers that need
// a rebuild set ShownTop to -1 first. The fill flag says whether the name box takes over the
// member's name.
void TRegistryForm::ShowPage(std::int32_t top, std::int32_t index, bool fill) {
  if (!Registry) return;
  try {
    top = ClampPageTop(top, RegistrySize());
    if (top != ShownTop) {
      TopIndex = top;
      CurrentIndex = index;
      ShownTop = TopIndex;
      InLayout = true;
      ScrollBar1->setValue(TopIndex / ScrollScale);
      InLayout = false;
      // With top 11 and 10 rows the last index is 20, cut to the size of the subset. Before the
      // rows have been counted, PageRows may be 0 and is treated as one row.
      const std::int32_t last = std::min(TopIndex + std::max(PageRows, 1) - 1, RegistrySize());
      TFilesScope files(*Registry);
      // Clearing and refilling the list would otherwise emit signals about the current row and the
      // check marks as if the user had acted.
      const QSignalBlocker block(MemberListBox);
      MemberListBox->setUpdatesEnabled(false);
      MemberListBox->clear();
      const int itemHeight = MemberListBox->fontMetrics().height() + 4;
      for (std::int32_t i = TopIndex; i <= last; ++i) {
        std::int32_t position = Registry->GetSubsetPosition(i);
        std::string text;
        Registry->GetMemberText(position, text);
        ToSingleLine(text);
        auto* item = new QListWidgetItem(Q(text), MemberListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The mark comes from Selection by position, so it survives paging and a change of subset.
        // Members added after the array was sized lie beyond Count and show as unmarked.
        item->setCheckState(position > 0 && position <= Selection.Count() && Selection.Get(position) == 1
                                ? Qt::Checked
                                : Qt::Unchecked);
        item->setSizeHint(QSize(0, itemHeight));
      }
      MemberListBox->setUpdatesEnabled(true);
      ShowMember(CurrentIndex, true, fill, false);
    } else if (index != ShownIndex) {
      ShowMember(index, true, fill, false);
    }
  } catch (const std::exception& e) {
    InLayout = false;
    // The exception may have come while painting was switched off; without this line the list
    // would stay frozen. InLayout is released for the same reason.
    MemberListBox->setUpdatesEnabled(true);
    ShowErrorWithException("Cannot update registry list box index", &e);
  }
}

// Makes index the current member and fills the panes for it. Edits of the member shown before are
// committed first if commitFirst is set. An index outside the visible page becomes current without
// being selected or shown, as happens when the wheel scrolls away from it.
void TRegistryForm::ShowMember(std::int32_t index, bool commitFirst, bool fill, bool addToHistory) {
  if (!Registry) return;
  // Override cursors are stacked, so every way out of this method has to restore exactly one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    Browse->setDefault(false);
    index = std::min(index, RegistrySize());
    CurrentIndex = index;
    // The list of users belongs to the member at UsersIndex. It is emptied when another member
    // becomes current, so that users of the old one are not shown beside the new one.
    if (CurrentIndex != UsersIndex) {
      ElementListBox->clear();
      UserNumbers.clear();
      UsersIndex = 0;
      // A branch still being picked was asked for by the member shown before.
      if (CategoryEditor && CategoryEditor->EndPicking) CategoryEditor->EndPicking();
    }
    if (RegistrySize() == 0) {
      ClearPanes();
      MemberListBox->clearSelection();
      QApplication::restoreOverrideCursor();
      return;
    }
    // With top 11 and 10 rows, the indexes 11 to 20 are visible. For others the row selection is
    // dropped and the panes keep what they show.
    if (index < TopIndex || index > TopIndex + PageRows - 1 || index < 1) {
      MemberListBox->setCurrentRow(-1);
      MemberListBox->clearSelection();
      QApplication::restoreOverrideCursor();
      return;
    }
    // Taken before the commit, which may move members about; the position still names the wanted
    // member afterwards.
    std::int32_t position = Registry->GetSubsetPosition(CurrentIndex);
    if (commitFirst && EditedPosition != 0) {
      const std::int32_t top = TopIndex, current = CurrentIndex;
      CommitEdits(EditedPosition);
      // The commit itself led to another page or member being shown. The requested page is
      // restored, and if the member has a new index in the list, it is looked up by its position.
      if (top != TopIndex || current != CurrentIndex) {
        ShowPage(top, current, fill);
        const std::int32_t now = Registry->GetMemberIndex(position);
        if (now != current && now > 0) GoToMemberIndex(position, fill);
        QApplication::restoreOverrideCursor();
        return;
      }
    }
    {
      const QSignalBlocker block(MemberListBox);
      // Rows count from 0 and indexes from 1: index 15 on a page that starts at 11 is row 4.
      MemberListBox->setCurrentRow(CurrentIndex - TopIndex);
    }
    std::string text;
    Registry->GetMemberText(position, text);
    if (addToHistory) AddNameHistory(text);
    if (CurrentIndex != ShownIndex) {
      QPalette palette = PathLabel->palette();
      if (Registry->IsDeletedMember(position)) {
        ClearPanes();
        ShowMemberStatus(position, "#deleted member#");
        palette.setColor(QPalette::Window, Qt::red);
      } else {
        // From here on the panes belong to this position, and the next commit writes their
        // contents to it.
        EditedPosition = position;
        ShowKindMember(position);
        int status = sfNoSlot;
        MemberFile(position, status);
        // The path line turns magenta when the member's file is missing or deleted, and red above
        // when the member itself is deleted.
        palette.setColor(QPalette::Window, status == sfMissing || status == sfDeleted ? Qt::magenta
                                                                                       : QApplication::palette().color(QPalette::Button));
        ShownIndex = CurrentIndex;
        if (ReplaceDialog1 && ReplaceDialog1->isVisible()) ReplaceDialog1->raise();
        if (FindDialog && FindDialog->isVisible()) FindDialog->raise();
        // Loading the panes is not an edit. With the flags cleared here, only what the user types
        // afterwards counts as a change.
        if (TextEdit) TextEdit->document()->setModified(false);
        if (TranslationMemo) TranslationMemo->document()->setModified(false);
        // A sorted view keeps its name box empty and disabled.
        if (fill && ComboBox1->isEnabled()) {
          std::string line = text;
          ToSingleLine(line);
          TNameBoxFill guard(ComboBox1);
          ComboBox1->setEditText(Q(line));
          if (ComboBox1->lineEdit()) ComboBox1->lineEdit()->selectAll();
        }
      }
      PathLabel->setPalette(palette);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update registry object", &e);
  }
  QApplication::restoreOverrideCursor();
}

// Takes a member position, not an index, and asks for the page that begins with that member.
void TRegistryForm::GoToMemberIndex(std::int32_t position, bool fill) {
  if (!Registry) return;
  const std::int32_t index = Registry->GetMemberIndex(position);
  ShowPage(index, index, fill);
}

void TRegistryForm::LocateByName(const std::string& text) {
  if (!Registry) return;
  if (RegistrySize() == 0) {
    MemberListBox->clear();
    ClearPanes();
    return;
  }
  // Looking up a name relies on name order, which a view sorted in another way does not have.
  if (Registry->SortedSubset) return;
  TFilesScope files(*Registry);
  std::int32_t index = 0;
  Registry->FindMember(text, index);
  // The result of FindMember is not looked at; the list goes to whatever index it leaves. The fill
  // flag is false so that the name being typed is not overwritten.
  ShowPage(index, index, false);
}

std::int32_t TRegistryForm::GetCurrentIndex() {
  try {
    if (!Registry) {
      ShowError("Registry not initialized");
      return 0;
    }
    if (Registry->CurrentSubset > MaxSubsets) {
      ShowError("Wrong registry subset: " + std::to_string(Registry->CurrentSubset));
      return 0;
    }
    if (RegistrySize() == 0) return 0;
    const int row = MemberListBox->currentRow();
    // Without a selected row the top of the page counts as current. With top 11, row 4 gives index
    // 15.
    std::int32_t result = row <= 0 ? TopIndex : TopIndex + row;
    if (result > RegistrySize()) {
      result = RegistrySize();
      ShowError("GetCurrentIndex>RegistrySize");
    } else if (result < 0) {
      result = 0;
      ShowError("GetCurrentIndex<0");
    }
    return result;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get current index", &e);
    return 0;
  }
}

// Translates the current index into a member position, or 0 when there is nothing to choose from.
std::int32_t TRegistryForm::CurrentPosition() {
  if (!Registry || RegistrySize() == 0) return 0;
  const std::int32_t index = GetCurrentIndex();
  return index == 0 ? 0 : Registry->GetSubsetPosition(index);
}

bool TRegistryForm::NoMemberSelected() {
  try {
    if (RegistrySize() == 0) return true;
    // A page is shown but nothing is current, as after OpenForLink without a position. The first
    // visible member is taken then, so that a command has something to work on.
    if (CurrentIndex == 0 && TopIndex != 0) {
      CurrentIndex = TopIndex;
      const QSignalBlocker block(MemberListBox);
      MemberListBox->setCurrentRow(0);
    }
    if (CurrentIndex != 0) return false;
    ShowError("No item selected");
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify registry selection", &e);
    return true;
  }
}

void TRegistryForm::AddNameHistory(const std::string& text) {
  AddToNameHistory(NameHistory, text);
  TNameBoxFill guard(ComboBox1);
  // Clearing the box also clears its text, so the text is saved first and put back after the
  // history has been refilled.
  const QString edit = ComboBox1->currentText();
  ComboBox1->clear();
  for (const std::string& t : NameHistory) ComboBox1->addItem(Q(t));
  ComboBox1->setEditText(edit);
}

void TRegistryForm::ShowMemberStatus(std::int32_t position, const std::string& path) {
  if (!Registry) return;
  TRegistry* counts = Registry;
  // Use count and file slot of a translation are read from the text registry under the same
  // position, since a translation stands at the position of its text.
  if (Kind == rkTranslation)
    if (TRegistry* texts = RegistryCollection().RegistryOfKind(rkText)) counts = texts;
  IndexLabel->setText(QString::number(CurrentIndex) + ".");
  UserLabel->setText("Use=" + QString::number(counts->GetUserCount(position)));
  PositLabel->setText("Pos=" + QString::number(position));
  const std::int32_t slot = counts->GetFilespaceSlot(position);
  SlotLabel->setText(slot == 0 ? QString("No file") : "Slot=" + QString::number(slot));
  std::string text = "   " + path;
  std::error_code ec;
  // The path may be a description and not a file name. Texts with these beginnings are shown as
  // they are and not looked up on disk.
  if (!path.empty() && path != "#deleted member#" && path.rfind("Text format: ", 0) != 0 &&
      path.rfind("Derived from: ", 0) != 0 && path != "Original reference") {
    if (std::filesystem::is_regular_file(path, ec)) {
      std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
      // For a path containing "text.rtf", the size shown is the member's own slot data, not the
      // size of the whole file.
      if (path.find("text.rtf") != std::string::npos) size = Registry->GetFilespaceSlotData(position);
      TDateTime written = 0;
      text += " (" + FormatFloat("###,###,###,##0", double(size)) + " bytes)(" +
              (FileModifiedDate(path, written) ? FormatDateTime("c", written) : std::string("Unknown")) + ")";
    } else if (Kind != rkReference) {
      text += " (Not found)";
    }
  }
  SetPlainText(PathLabel, Q(text));
  for (QLabel* l : {IndexLabel, UserLabel, PositLabel, SlotLabel, PathLabel}) FitPanelFont(l);
}

void TRegistryForm::UpdateCaption() {
  if (!Registry) return;
  std::string caption = RegistryKindCaption(Kind);
  // The transcription windows name the collection's transcription.
  if ((Kind == rkFirstTwin || Kind == rkSecondTwin) && CollectionExists())
    caption += " for " + TheCollection().PhoneticName;
  if (Kind == rkTranslation) {
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    // The share of texts that have a translation: 50 translations for 200 texts give 25%. Without
    // texts the share is 0, which also avoids dividing by zero.
    const double all = texts ? texts->SubsetCount(0) : 0;
    caption += " (" + FormatFloat("0.##", all > 0 ? Registry->SubsetCount(0) / all * 100 : 0) + "%)";
  }
  if (Registry->CurrentSubset > 0 && Registry->CurrentSubset <= MaxSubsets)
    caption += " Subset " + std::to_string(Registry->CurrentSubset);
  // A translated interface shows no English words beside its own.
  caption += " (" + std::to_string(RegistrySize()) + (LearningNeighbours().InterfaceTranslated() ? ")" : " members)");
  setWindowTitle(Q(caption));
}

// Handles the movement keys for the whole subset, since the list widget knows only the rows of one
// page. Page keys, Home and End get their target from ListKeyTarget; the arrows move the row
// inside the page and scroll at its edges.
void TRegistryForm::ListKey(int key) {
  std::int32_t top = TopIndex, index = CurrentIndex;
  switch (key) {
    case Qt::Key_PageUp: ListKeyTarget(TListKey::PageUp, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_PageDown: ListKeyTarget(TListKey::PageDown, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_End: ListKeyTarget(TListKey::End, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_Home: ListKeyTarget(TListKey::Home, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int row = MemberListBox->currentRow();
      // Down counts as an edge from the last but one row: with 10 rows that is row 8. Up counts as
      // an edge at the first row or when none is selected.
      const bool edge = key == Qt::Key_Up ? row <= 0 : row >= PageRows - 2;
      if (!edge) {
        MemberListBox->setCurrentRow(key == Qt::Key_Up ? row - 1 : row + 1);
        ShowMember(GetCurrentIndex(), true, true, true);
        return;
      }
      const std::int32_t target = std::clamp(CurrentIndex + (key == Qt::Key_Up ? -1 : 1), 1, std::max(RegistrySize(), 1));
      // Scrolls just far enough to make the target the last row: with 10 rows from top 11, going
      // down from 20 to 21 gives top 12. TopIndex may be changed here because ShowPage compares
      // with ShownTop.
      if (target > TopIndex + PageRows - 1) TopIndex = target - PageRows + 1;
      if (target < TopIndex) TopIndex = target;
      ShowPage(TopIndex, target, true);
      return;
    }
    default: return;
  }
  index = std::clamp(index, 1, std::max(RegistrySize(), 1));
  ShowPage(top, index, false);
  // ShowPage does nothing when page and member are the ones it last showed, so a CurrentIndex that
  // had moved away is brought back here.
  if (CurrentIndex != index) ShowMember(index, true, false, false);
}

// Esc goes one step outward each time: from a pane to the member list, from the list to the name
// box, and from the name box out of the window. Focus elsewhere goes to the name box. Enter is
// given back to the List button.
void TRegistryForm::ClearClick() {
  try {
    ComboBox1->hidePopup();
    Go->setDefault(false);
    List->setDefault(true);
    QWidget* focus = QApplication::focusWidget();
    const bool inPane = focus && (focus == ElementListBox || (TextEdit && TextEdit->isAncestorOf(focus)) ||
                                  focus == TextEdit || focus == TranslationMemo ||
                                  (HTMLView && (focus == (QWidget*)HTMLView || ((QWidget*)HTMLView)->isAncestorOf(focus))));
    if (inPane) {
      // Esc ends editing in the HTML pane.
      if (HTMLView && focus && (focus == (QWidget*)HTMLView || ((QWidget*)HTMLView)->isAncestorOf(focus)))
        HTMLView->SetEditMode(false);
      MemberListBox->setFocus();
    } else if (focus == MemberListBox) {
      if (ComboBox1->isEnabled()) {
        ComboBox1->setEditText({});
        ComboBox1->setFocus();
      } else {
        // The name box is disabled in a sorted view, so there is no further step before closing.
        close();
      }
    } else if (focus == ComboBox1 || (ComboBox1->lineEdit() && focus == ComboBox1->lineEdit())) {
      QLineEdit* line = ComboBox1->lineEdit();
      // Typed text is cleared by the first Esc and the window closes on the next. A name filled in
      // by ShowMember is wholly selected, so one Esc closes the window.
      if (line && !line->text().isEmpty() && line->selectedText() != line->text())
        ComboBox1->setEditText({});
      else
        close();
    } else {
      ComboBox1->setFocus();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing escape code\r\n" + windowTitle().toStdString(), &e);
  }
}

void TRegistryForm::ToggleCheck(int row, bool checked) {
  if (!Registry || row < 0) return;
  const std::int32_t position = Registry->GetSubsetPosition(TopIndex + row);
  try {
    // A member added while the window is open can lie beyond the array, which is then enlarged to
    // reach it.
    if (position > Selection.Count()) Selection.SetCount(position);
    Selection.Put(position, checked ? 1 : 0);
  } catch (const std::exception&) {
    ShowError("Error selecting " + Registry->GetMemberCaption(position));
  }
}

// Changes the marks of the current subset's members alone; marks on members outside it stay as
// they are. The redraw is needed because the check boxes are set when a page is built.
void TRegistryForm::SetAllMarks(bool checked) {
  if (!Registry) return;
  if (Selection.Count() < Registry->HighestPosition) Selection.SetCount(Registry->HighestPosition);
  const std::int32_t size = RegistrySize();
  for (std::int32_t i = 1; i <= size; ++i) {
    const std::int32_t p = Registry->GetSubsetPosition(i);
    if (p > 0 && p <= Selection.Count()) Selection.Put(p, checked ? 1 : 0);
  }
  Redraw();
}

// ---------------------------------------------------------------------------------------------
// events

void TRegistryForm::FitComboPanel() {
  const QFont font = ComboBox1->font();
  // pointSize is -1 for a font set in pixels, so the size is converted: 16 pixels at 96 dots per
  // inch are 12 points, and the panel becomes 38 pixels high.
  const int points = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72.0 / logicalDpiY());
  ComboPanel->setFixedHeight(points + 26);
}

bool TRegistryForm::eventFilter(QObject* watched, QEvent* e) {
  if (Kind == rkVideo && e->type() == QEvent::MouseButtonRelease && (watched == VideoView || watched == RightPanel) &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    MIPlayClick();
    return true;
  }
  if (e->type() == QEvent::FontChange && watched == ComboBox1) FitComboPanel();
  // Leaving the translation pane saves it and hands the keys to the member list; a window that only
  // loses its activation keeps the pane's focus for its return.
  if (e->type() == QEvent::FocusOut && watched == TranslationMemo) {
    SaveTranslation();
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    if (MemberListBox && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason)
      // After the focus change under way, which would otherwise take the focus on to its own target.
      QTimer::singleShot(0, MemberListBox, [list = MemberListBox] { list->setFocus(Qt::OtherFocusReason); });
    return false;
  }
  if (e->type() == QEvent::ShortcutOverride && watched == ComboBox1) {
    // Ctrl+A adds a member from the name box too; the box takes it to select its text only where
    // nothing can be added.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        Add->isEnabled()) {
      // An ignored ShortcutOverride leaves the key to the shortcuts, and returning true keeps the
      // box from claiming it.
      e->ignore();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const int k = key->key();
    if (watched == MemberListBox) {
      switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: ListClick(); return true;
        // Returning true keeps these keys from the list widget, which would move within the rows
        // of the page on its own.
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down: ListKey(k); return true;
        // Left to the list widget, which uses the space bar to switch the check mark of the
        // current row.
        case Qt::Key_Space: return false;
        default:
          if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
          // A printable character typed in the list starts a new name: the focus moves to the name
          // box, and the character replaces the text there.
          if (!key->text().isEmpty() && key->text()[0].isPrint() && ComboBox1->isEnabled()) {
            ComboBox1->setFocus();
            ComboBox1->setEditText(key->text());
            return true;
          }
      }
    } else if (watched == ComboBox1) {
      switch (k) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
          // The key is handed to the member list together with the focus. Whatever ListKey chose,
          // the first row of the resulting page becomes current, and ShownTop is reset so that the
          // page is really drawn again.
          MemberListBox->setCurrentRow(0);
          MemberListBox->setFocus();
          ListKey(k);
          CurrentIndex = TopIndex;
          ShownTop = -1;
          ShowPage(TopIndex, TopIndex, false);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: ListClick(); return true;
        default: break;
      }
    } else if (watched == ElementListBox && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
      ElementListBoxDblClick();
      return true;
    }
  } else if (e->type() == QEvent::Wheel && watched == MemberListBox->viewport()) {
    // One notch of a common wheel is 120 units, so it moves the page by 3 rows; turning it forward
    // lowers the top. The current member does not change and may leave the page, and ShowPage
    // clamps a top outside the subset.
    const int steps = static_cast<QWheelEvent*>(e)->angleDelta().y() / 40;
    if (steps != 0) ShowPage(TopIndex - steps, CurrentIndex, true);
    return true;
  } else if (e->type() == QEvent::KeyRelease && watched == ElementListBox) {
    // Done on release, when the list has already moved to the row the key selected.
    PreviewLexiconUser();
  } else if (e->type() == QEvent::MouseButtonRelease && watched == ElementListBox->viewport()) {
    // A user clicked is visited; the lexicon window previews the text instead.
    if (Kind == rkLexicon) {
      PreviewLexiconUser();
    } else if (QListWidgetItem* item = ElementListBox->itemAt(static_cast<QMouseEvent*>(e)->pos())) {
      ViewUser(ElementListBox->row(item), false);
    }
  } else if (e->type() == QEvent::MouseButtonRelease && watched == MemberListBox->viewport()) {
    auto* mouse = static_cast<QMouseEvent*>(e);
    if (mouse->modifiers() & Qt::ControlModifier) {
      if (QListWidgetItem* item = MemberListBox->itemAt(mouse->pos()))
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Activation is handled here and the event is then passed on, so that QWidget still does its own
// part.
bool TRegistryForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate)
    FormActivate();
  else if (e->type() == QEvent::WindowDeactivate)
    FormDeactivate();
  return QWidget::event(e);
}

void TRegistryForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Forces a rebuild even if the top stays the same, because a new height shows a different number
  // of rows.
  ShownTop = ShownIndex = -1;
  ComputeRows();
}

void TRegistryForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (ComboBox1->isEnabled()) ComboBox1->setFocus();
}

void TRegistryForm::FormActivate() {
  if (Busy) return;
  Active = true;
  // FormDeactivate sets the registry to subset 0 when the window is left, so the window's own
  // subset has to be put back before anything is counted or drawn.
  if (Registry) SelectSubset(SavedSubset);
  if (RegistryKindOpen(Kind)) {
    SetupScrollBar();
    Redraw();
    UpdateCaption();
    // Its own placement, apart from the program-wide switch that keeps dialogs from being topmost.
    SetWindowZOrder(this, TZOrder::Topmost);
    ActiveRegistryForm = this;
    if (RegistryFormLinks().UpdateContextMenuShortcuts) RegistryFormLinks().UpdateContextMenuShortcuts();
    if (RegistryFormLinks().HideUndockedToolbars) RegistryFormLinks().HideUndockedToolbars();
  }
}

void TRegistryForm::FormDeactivate() {
  if (!Registry || Busy) return;
  Active = false;
  ClosePlayer();
  // The edits are committed while the window's subset is still current. After that the registry
  // goes back to subset 0 for the other windows.
  CommitEdits(EditedPosition);
  Registry->SetCurrentSubset(0);
  // A chooser left for another window is done with: it is opened again for a new choice. The window's
  // own questions (a name to add, a confirmation) are modal and keep it the chooser it was; the modal
  // dialog that owns a chooser is another window, not a question of it.
  const QWidget* modal = QApplication::activeModalWidget();
  bool owner = false;
  for (const QWidget* w = parentWidget(); w && !owner; w = w->parentWidget()) owner = w == modal;
  if (!modal || owner) Accept->setEnabled(false);
  SetWindowZOrder(this, TZOrder::NotTopmost);
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
  if (RegistryFormLinks().ShowToolbars) RegistryFormLinks().ShowToolbars();
}

void TRegistryForm::closeEvent(QCloseEvent* e) {
  try {
    CloseSearchDialog();
    if (ReplaceDialog1) ReplaceDialog1->close();
    // Has to happen before FormClose, which lets go of the registry and does not commit edits
    // itself.
    CommitEdits(EditedPosition);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error closing registry window", &ex);
  }
  // Stands outside the try block so that the place and the registry are released even if a commit
  // failed.
  FormClose();
  QWidget::closeEvent(e);
}

void TRegistryForm::FormClose() {
  // Both the close event and the destructor lead here; the flag lets the first one do the work.
  if (closing_) return;
  closing_ = true;
  ClosePlayer();
  if (Kind > 0 && Kind <= 18) OpenRegistryKinds &= ~(1u << Kind);
  // The widgets still exist at this point, so their sizes can be read for the settings.
  ReleasePlace();
  if (Registry) {
    Registry->SetCurrentSubset(0);
    // A sorted view ends with its window, as when it is left: kept, it would leave the name box
    // refusing every name when the window opens again, and a subset out of name order behind it.
    if (Registry->SortedSubset) {
      Registry->SortedSubset = false;
      // Subset 0 is not a subset of its own and is not deleted.
      if (SavedSubset > 0) Registry->DeleteSubset(SavedSubset);
    }
    Registry->SaveAllSubsets();
    Registry->ReleaseSubsets(false);
    // Events that still arrive while the window goes away, such as a deactivation, find no
    // registry and return at once.
    Registry = nullptr;
  }
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// the chooser

void TRegistryForm::OpenForLink(std::uint8_t type, QObject* form, std::int32_t position, std::uint8_t component,
                                std::int32_t element) {
  // Stores who asks for a member and what for; AcceptClick reads these fields and ends the
  // request. Opening the window for another request replaces the one that was waiting.
  LinkStatus = lsActive;
  LinkType = type;
  LinkForm = form;
  LinkPosition = position;
  LinkComponent = component;
  LinkElement = element;
  Accept->setEnabled(CurrentAccessLevel() == alFullAccess);
  // Enter now accepts the member; until this point it could belong to the List button.
  Accept->setDefault(true);
  List->setDefault(false);
  // Position 0 means that the caller has no current choice: the list starts at its top with
  // nothing selected. Otherwise the member linked so far is shown.
  if (position == 0) {
    ShownTop = -1;
    ShowPage(1, 0, true);
  } else {
    GoToMemberIndex(position, true);
  }
  BringToTop();
}

// Tells the user that another element is shown than the one the request came from, and goes back
// to that element. The caller then carries on with the link, which is meant for the expected
// element.
void TRegistryForm::CheckLinkingElement(std::int32_t shown, std::int32_t expected) {
  if (shown == expected) return;
  ShowInformation("The linking element has changed:\r\nExpected: " + RegistryCollection().ElementCaption(expected) + "\r\n" +
                  "Found:    " + RegistryCollection().ElementCaption(shown));
  if (RegistryFormLinks().GoToElement) RegistryFormLinks().GoToElement(expected);
}

// Ends the chooser by handing the current member to whoever asked. LinkType selects the receiver,
// and most receivers are optional callbacks that are passed over when not set. After a request has
// been handled, the window closes and the focus goes back to the previous window.
void TRegistryForm::AcceptClick() {
  if (NoMemberSelected()) return;
  const std::string registryName = CapitalizeText(RegistryKindName(Kind));
  try {
    if (LinkStatus == lsInactive) {
      ShowError("LinkStatus=lsInactive at TRegistryForm.LinkClick");
      Accept->setEnabled(false);
      return;
    }
    const std::int32_t P = Registry->GetSubsetPosition(CurrentIndex);
    TRegistryFormLinks& links = RegistryFormLinks();
    // Without a way to ask for the shown element, the expected one is assumed, so the comparison
    // passes.
    const auto shown = [&] { return links.ShownElement ? links.ShownElement() : LinkElement; };
    const auto checkElement = [&] { CheckLinkingElement(shown(), LinkElement); };
    switch (LinkType) {
      case ltApplyTemplate:
      case ltApplyTemplate1:
      case 2:
      case ltAddTemplate:
        if (links.LoadTemplate) links.LoadTemplate(LinkForm, P, LinkType);
        break;
      case ltLinkSelected:
        // Choosing the member that is linked already changes nothing; the window just closes.
        if (P != LinkPosition) {
          checkElement();
          if (links.LinkSelectedComponents) links.LinkSelectedComponents(Kind, P);
        }
        break;
      case ltLinkComponent:
        if (P != LinkPosition) {
          if (LinkComponent == 0) {
            ShowError("Links cannot be associated with component #0");
          } else {
            checkElement();
            if (links.SetRegistryLink) links.SetRegistryLink(LinkComponent, Kind, P);
          }
        }
        break;
      case ltBackground:
        if (P != LinkPosition) {
          checkElement();
          if (links.SetBackgroundImage) links.SetBackgroundImage(LinkPosition, P);
        }
        break;
      case ltTextLink:
        checkElement();
        if (links.InsertLink)
          links.InsertLink(LinkComponent, "KorvantisRegistryMember=(" + std::to_string(P) + "," + RegistryKindName(1) + ")");
        break;
      case ltImageLink:
        checkElement();
        if (links.InsertImageLink) links.InsertImageLink(LinkComponent, P);
        break;
      case ltScriptLink:
        checkElement();
        if (links.InsertLink) {
          // The script link carries the file slot of the member, whereas the text link above
          // carries its position.
          const std::int32_t slot = Registry->GetIndexSlot(CurrentIndex);
          links.InsertLink(LinkComponent, "KorvantisSlotFile=(" + std::to_string(slot) + ")");
        }
        break;
      case ltSelectCategory:
        if (links.SelectCategory) links.SelectCategory(P);
        break;
      case ltSelectTasklist:
        if (links.SelectTasklist) links.SelectTasklist(P);
        break;
      case ltItemTemplate:
      case ltTopicTemplate:
      case ltTaskTemplate:
        if (Kind == rkTemplate) {
          // The cast gives null when the pane has been deleted or the request came from another
          // kind of object. The choice is then dropped without a message.
          if (auto* editor = qobject_cast<TCategoryEditor*>(LinkForm.data()); editor && RegistryKindOpen(rkCategory))
            editor->SetTemplate(P, LinkType);
        }
        break;
      case ltContentsTemplate:
        // The contents window runs its waiting template operation on the member.
        PostPrivateMessage(LinkForm.data(), TPrivateMessage::ContentsTemplateChosen, 0, P);
        break;
      case ltInsertPictures:
        PostPrivateMessage(LinkForm.data(), TPrivateMessage::ContentsPictureChosen, 0, P);
        break;
      case ltMoveToCategory:
      case ltBrowserCategory:
        if (links.MoveToCategory) links.MoveToCategory(LinkForm.data(), P);
        break;
      case ltImportTemplate:
        if (Kind == rkTemplate && links.SetImportTemplate) {
          std::string name;
          std::int32_t p = P;
          Registry->GetMemberText(p, name);
          links.SetImportTemplate(LinkForm, P, LinkComponent, name);
        }
        break;
      default:  // the other requests have no caller yet: the link just ends
        break;
    }
    // A caller that takes its choice back itself; it may close or reuse this window, so it is told last.
    QPointer<QObject> client = LinkForm;
    // Kept in a local, like client and previous, because close marks this window for deletion and
    // its fields should not be read afterwards.
    const std::uint8_t type = LinkType;
    // The request is ended before the window closes, so that nothing running during the close
    // finds it still active.
    LinkStatus = lsInactive;
    Accept->setEnabled(false);
    QPointer<QWidget> previous = PreviousForm;
    close();
    if (previous) previous->activateWindow();
    if (auto* chooser = dynamic_cast<IRegistryChooserClient*>(client.data())) chooser->RegistryMemberChosen(P, type);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error trying to link a " + registryName + " registry member", &e);
  }
}

void TRegistryForm::InsertClick() {
  if (!(Kind == rkText || (Kind >= rkImage && Kind <= rkVideo) || Kind == rkOLE)) {
    ShowError(RegistryKindName(Kind) + " registry members cannot be used to generate new elements");
    return;
  }
  // While a picture is being chosen for the contents window, Insert answers that request and
  // creates nothing itself.
  if (LinkStatus == lsActive && LinkType == ltInsertPictures) {
    AcceptClick();
    return;
  }
  if (NoMemberSelected()) return;
  const std::int32_t position = CurrentPosition();
  // The user gave up the question, or the element window offers no way to insert; nothing has
  // changed and no message is needed.
  if (!InsertIntoElement(position, false)) return;
  TRegistryFormLinks& links = RegistryFormLinks();
  if (links.ActivateElementWindow) links.ActivateElementWindow();
  const std::int32_t shown = links.ShownElement ? links.ShownElement() : 0;
  ShowInformation("Member inserted:\r\n\r\nMember: " + Registry->GetMemberCaption(position) + "\r\n\r\n" +
                  "Element: " + RegistryCollection().ElementCaption(shown));
  // The element window was activated to show the result; the registry comes back in front so that
  // the next member can be inserted.
  BringToTop();
  ShowMemberStatus(position, PathLabel->text().trimmed().toStdString());
}

// Asks how the member should be added and links it to the component named by the answer. False
// means that nothing was linked, either because a callback is not set or because the answer was 0
// or less.
bool TRegistryForm::InsertIntoElement(std::int32_t position, bool newElement) {
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.AskHowToAddData || !links.SetRegistryLink) return false;
  std::string text;
  std::int32_t p = position;
  Registry->GetMemberText(p, text);
  const int component = links.AskHowToAddData(RegistryKindToComponentType(Kind), text, newElement);
  if (component <= 0) return false;
  links.SetRegistryLink(component, Kind, position);
  return true;
}
