// The main window's current category and task list, and its small choosers (replace filter, highlight
// font, the FAQ file).
#include <QComboBox>
#include <QFontDialog>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "collection/ui/qt_fonts.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/ui/member_combo_box.h"
#include "navigation/ui/task_manager.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/toolbar_dock.h"

namespace {
// Keeps the main window's choice of category and tasklist in step in three places:
// CollectionSettings, the registries' neighbour records, and the text and tag of the combo boxes.
// A selection goes into the settings first, then to the neighbours, and last to the combo, because
// the name lookups and the go-to methods work from what is current. Failures in these methods are
// shown as messages and not thrown on, so the SelectOther pair compares the setting afterwards to
// learn whether a change took hold. The remaining methods let the user pick a filter file or
// highlighter font, storing the choice only once confirmed, or open the FAQ page.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The combo's text; a combo that cannot show a text of its own is made editable (member boxes are).
void SetComboText(QComboBox* combo, const std::string& text, std::int32_t tag) {
  if (!combo->isEditable()) combo->setEditable(true);
  combo->setEditText(Q(text));
  // The tag holds the member number the text stands for, with 0 for none, since editable text
  // alone cannot identify a member.
  SetMemberComboTag(combo, tag);
}

// The first live member other than member; 0 when there is none.
std::int32_t FirstOtherMember(TRegistry& registry, std::int32_t member) {
  // Members count from 1, which leaves 0 free to mean none. With members 1 to 3, where 2 is
  // deleted, asking for another than 1 gives 3.
  for (std::int32_t m = 1; m <= registry.HighestPosition; ++m)
    if (m != member && !registry.IsDeletedMember(m)) return m;
  return 0;
}

}  // namespace

// Rebuilds the list from the live categories and shows the one in category. That argument is also
// a result: it becomes 0 when its member is not among those listed or no collection is open, so a
// caller that must keep its number passes a copy.
void TKRMain::FillCategoryCombo(QComboBox* combo, std::int32_t& category) {
  if (!combo) return;
  try {
    combo->clear();
    bool found = false;
    if (CollectionIsOpen() && TheCollection().CategoryRegistry) {
      TRegistry& registry = *TheCollection().CategoryRegistry;
      const std::int32_t current = CollectionSettings.CurrentCategory;
      std::vector<std::pair<std::string, std::int32_t>> items;
      std::string selected;
      {
        TFilesScope files(registry);
        for (std::int32_t m = 1; m <= registry.HighestPosition; ++m) {
          if (registry.IsDeletedMember(m)) continue;
          std::int32_t position = m;
          TCategoryRecord record;
          GetCategory(registry, position, record);
          // The reading can set position to 0, and such a record is left out of the list.
          if (position == 0) continue;
          // A false result from the check means the record has to be stored again, so filling the
          // list can write to the registry.
          if (!TheCollection().VerifyCategory(record, false, m)) WriteCategory(registry, m, record);
          std::string name;
          TheCollection().GetCategoryName(m, name);
          items.emplace_back(name, m);
          if (m == category) {
            selected = name;
            found = true;
          }
          // The collection's current category may differ from the one shown here; its neighbours
          // get the record as it stands after the check.
          if (m == current) RecordRegistryNeighbours().SetCurrentCategory(m, record);
        }
      }
      // The list is in the registry's name order.
      std::stable_sort(items.begin(), items.end(),
                       [](const auto& a, const auto& b) { return CompareMemberNames(a.first, b.first) < 0; });
      // Each item carries its member number as data, because after sorting its row says nothing
      // about the member.
      for (const auto& [name, m] : items) combo->addItem(Q(name), m);
      // This has to follow the adding of items: Qt makes the first item added to an empty combo
      // current, which would replace the text.
      if (found) SetComboText(combo, selected, category);
    }
    if (!found) {
      // For a category 7 that was not found the box reads "#deleted category# (Pos=7)" with tag 0.
      // The text is built before category is cleared, as it needs the old number.
      SetComboText(combo, category != 0 ? "#deleted category# (Pos=" + std::to_string(category) + ")" : "None", 0);
      category = 0;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting category combo", &e);
  }
}

// Makes member current and shows its name in the box; with go it also moves the element window to
// the category's element and activates it.
void TKRMain::SelectCategory(std::int32_t member, bool go) {
  try {
    if (!CollectionIsOpen() || !TheCollection().CategoryRegistry) return;
    TRegistry& registry = *TheCollection().CategoryRegistry;
    std::int32_t position = member;
    TCategoryRecord record;
    GetCategory(registry, position, record);
    // A deleted member (reported by the reading) never becomes current.
    if (position != member) return;
    // Must be set before GoToCategoryElement, which takes the category from this setting and not
    // from an argument.
    CollectionSettings.CurrentCategory = position;
    RecordRegistryNeighbours().SetCurrentCategory(position, record);
    if (go) GoToCategoryElement();
    if (CategoryCombo) {
      std::string name;
      TheCollection().CurrentCategoryName(name);
      SetComboText(CategoryCombo, name, position);
    }
    // A name being typed stays in the box: only a category gone to takes the user to the element window.
    if (go && ElWind) ElWind->ActivateWindow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting category", &e);
  }
}

void TKRMain::GoToCategoryElement() {
  if (!CollectionIsOpen() || !TheCollection().CategoryRegistry) return;
  TRegistry& registry = *TheCollection().CategoryRegistry;
  std::int32_t position = CollectionSettings.CurrentCategory;
  TCategoryRecord record;
  GetCategory(registry, position, record);
  if (position != CollectionSettings.CurrentCategory) return;
  // Any correction is stored and passed to the neighbours before the record's Hook is used to find
  // the element.
  if (!TheCollection().VerifyCategory(record, true, position)) {
    WriteCategory(registry, position, record);
    RecordRegistryNeighbours().SetCurrentCategory(position, record);
  }
  if (ElWind) ElWind->GoToElement(TheCollection().LastDescendant(record.Hook));
}

// The number only rules out "no tasklist"; the element comes from the collection's loaded
// Tasklist. SelectTasklist therefore has to run first, as in the dock's OnSelectTasklist handler.
void TKRMain::GoToTasklistElement(std::int32_t tasklist) {
  if (!CollectionIsOpen() || tasklist <= 0) return;
  // An open task manager shows the list; its focus stays where the user has it (the tasklist box).
  if (TTaskManager* manager = TaskManagerWindow(); manager && manager->isVisible()) manager->Refresh(0, true, false);
  TTasklist* list = TheCollection().Tasklist.get();
  if (!list || !ElWind) return;
  const std::int32_t element = list->TopTaskElement();
  // Without a top element the element window stays where it is.
  if (element > 0) ElWind->GoToElement(element);
}

bool TKRMain::SelectOtherCategory(std::int32_t member) {
  try {
    const std::int32_t other = CollectionIsOpen() && TheCollection().CategoryRegistry
                                   ? FirstOtherMember(*TheCollection().CategoryRegistry, member)
                                   : 0;
    if (other == 0) {
      ShowError("Cannot change category! Only one category available");
      return false;
    }
    SelectCategory(other);
    // SelectCategory returns nothing and leaves the setting alone when it refuses a member, so the
    // setting shows the outcome.
    return CollectionSettings.CurrentCategory == other;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing category", &e);
    return false;
  }
}

void TKRMain::SelectTasklist(std::int32_t member) {
  try {
    if (!CollectionIsOpen() || !TheCollection().TasklistRegistry) return;
    QComboBox* box = Dock ? Dock->TaskCombo : nullptr;
    if (box) box->hidePopup();
    CollectionSettings.CurrentTasklist = member;
    RecordRegistryNeighbours().SetCurrentTasklist(member);
    if (box) {
      // The list now current by name (a deleted member gives way to the first live list).
      std::string name;
      TheCollection().CurrentTasklistName(name);
      if (TMemberComboBox* combo = TMemberComboBox::Of(box))
        combo->SetComboTextSynced(name);
      else
        SetComboText(box, name, CollectionSettings.CurrentTasklist);
      // Read again from the setting, not from member, since the name lookup above may have
      // switched to another list.
      SetMemberComboTag(box, CollectionSettings.CurrentTasklist);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting new tasklist", &e);
  }
}

bool TKRMain::SelectOtherTasklist(std::int32_t member) {
  try {
    const std::int32_t other = CollectionIsOpen() && TheCollection().TasklistRegistry
                                   ? FirstOtherMember(*TheCollection().TasklistRegistry, member)
                                   : 0;
    if (other == 0) {
      ShowError("Cannot change tasklist! Only one tasklist available");
      return false;
    }
    SelectTasklist(other);
    return CollectionSettings.CurrentTasklist == other;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing tasklist", &e);
    return false;
  }
}

// Returns false when the user cancels or declines to go on with a missing file; the stored filter
// path is then unchanged.
bool TKRMain::ChooseExportFilter() {
  const std::string folder = JoinPath(ProgramFolder(), "filters");
  CreateDirectoryWithPrompts(folder, false, false);
  const std::string proposed =
      TheCollection().ReplaceFilterPath.empty() ? JoinPath(folder, "*.flt") : TheCollection().ReplaceFilterPath;
  std::string file;
  if (ChooseFilterFileHook) {
    file = ChooseFilterFileHook(folder, proposed);
  } else {
    const bool lockChanged = LockDeactivation(true);
    // Starts at the last chosen filter, or in the filters folder when there is none.
    file = ChooseFileAt(TheCollection().ReplaceFilterPath.empty() ? folder : proposed, true, "*.flt");
    UnlockDeactivation(lockChanged);
  }
  if (file.empty()) return false;
  std::error_code ec;
  // With the error code passed in, a path that cannot be examined counts as missing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(file, ec) &&
      AskYesNo("Filter file does not exist\r\nDo you want to export unfiltered text?\r\nFile: " + file) != mrYes)
    return false;
  // A missing file the user accepted is remembered too, and the next call starts from it.
  TheCollection().ReplaceFilterPath = file;
  return true;
}

void TKRMain::ChooseHighlightFont() {
  // Works on a copy, so cancelling leaves the collection's font untouched.
  TFont font = TheCollection().HighlighterFont;
  bool ok = false;
  if (FontDialogHook) {
    ok = FontDialogHook(font);
  } else {
    const bool lockChanged = LockDeactivation(true);
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font, this->font()), ElWind ? static_cast<QWidget*>(ElWind) : this,
                                              "Highlighter font");
    UnlockDeactivation(lockChanged);
    if (ok) FromQFont(chosen, font);
  }
  if (ok) TheCollection().HighlighterFont = font;
}

void TKRMain::MIViewFAQClick() {
  std::string path = CollectionSettings.FAQFile;
  // An empty setting stands for the collection's own FAQ file.
  if (path.empty() && CollectionIsOpen()) path = JoinPath(TheCollection().BasePath, "\\reports\\faq.htm");
  // An empty path skips the lookup and ends at the error message.
  const std::string existing = path.empty() ? path : ResolveCaseInsensitive(path);
  std::error_code ec;
  if (!existing.empty() && std::filesystem::is_regular_file(existing, ec)) {
    OpenURL(existing);
    return;
  }
  ShowError("You have not created any FAQs yet\r\nFile does not exist: " + path +
            "\r\nUse Reading : E-Mail FAQ on the component menu");
}
