// TComponentHost: adding, choosing and deleting components.
#include <QScrollArea>
#include <QWidget>
#include <cmath>
#include <stdexcept>

#include "collection/database.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/small_dialogs.h"
#include "platform/paths.h"
#include "registries/registry.h"


using namespace component_host_detail;

// ---------------------------------------------------------------------------------------------
// adding

bool TComponentHost::AddComponentRecord(int left, int top, int width, int height, std::uint8_t type) {
  try {
    // Refused with a message: the set would silently refuse the 101st component.
    if (data_->ComponentNo >= kMaxComponents) {
      ShowError("Too many components");
      return false;
    }
    // The new record goes in at the end, so after a successful call ComponentNo is its number.
    // With 3 components it is inserted as 4, and the coordinates are then set on 4.
    if (!data_->AddComponent(data_->ComponentNo + 1, type)) return false;
    data_->SetCoordinates(data_->ComponentNo, left, top, width, height);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new component", &e);
    return false;
  }
}

void TComponentHost::ImposeTemplateData() {
  // Turns an element that shows a template into one with data of its own: the shown set is saved
  // under the element, member use is moved over and the link is set to 0. Without an element, full
  // access or a template nothing happens, so callers may call it unconditionally and more than
  // once.
  const std::int32_t element = data_->ElementNo;
  if (element == 0 || !FullAccess() || db_.GetElementTemplate(element) == 0) return;
  try {
    // The stored block then holds what the element is registered with.
    if (OnSaveElement) OnSaveElement();
    // The stored block must be read before the save below overwrites it, because it is the only
    // record of which members have to lose this element as a user.
    TComponentData stored(&db_);
    stored.Load(element);
    stored.ElementNo = element;
    data_->ClearTemplateMarks(false);
    data_->SetModified(true);
    // A block that cannot be written is reported by the set; the registrations stay as they are.
    if (!data_->Save(element)) return;
    // The shown set's members gain the element before the stored set's lose it, so that a member both
    // use never drops to no user on the way (which may delete it).
    data_->AddUsers();
    stored.RemoveUsers();
    // The link is cleared only once the element's own block is written; a failed save returns
    // earlier and leaves the element linked. templateUsed_ has to follow, since LayoutChangeKind
    // decides by it.
    db_.SetElementTemplate(element, 0);
    templateUsed_ = 0;
    data_->SetModified(false);
    if (OnTemplateChanged) OnTemplateChanged(0);
    if (OnModified) OnModified(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error imposing template data", &e);
  }
}

bool TComponentHost::CanAddComponent() {
  // Missing access or no element is refused silently; only a full set gets a message.
  if (!FullAccess() || data_->ElementNo == 0) return false;
  if (data_->ComponentNo >= kMaxComponents) {
    ShowError("Too many components");
    return false;
  }
  return true;
}

int TComponentHost::AskTileMode(std::uint8_t type) {
  // Gives 0 to cascade, 1 to tile only the last component, 2 to tile all of this type, and -1 when
  // the question is cancelled. It counts before the component is added: in an element of three
  // components with none of this type the result is 1 without a question. A batch operation counts
  // as Yes.
  if (data_->ComponentNo == 0) return 0;
  if (data_->CountComponentsOfType(type) == 0) return 1;
  const int answer = BatchOperationActive ? mrYes
                                          : AskYesNoCancel("Do you want to tile " +
                                                           LowerCaseAscii(ComponentTypeName(type)) + " components?");
  if (answer != mrYes && answer != mrNo) return -1;
  return answer == mrYes ? 2 : 0;
}

bool TComponentHost::AddNewComponent(std::uint8_t type, int state, double fraction) {
  try {
    // Checked before AskTileMode, so that nobody answers the tiling question for a component that
    // cannot be added.
    if (!CanAddComponent()) return false;
    const int mode = AskTileMode(type);
    return mode >= 0 && PlaceNewComponent(type, state, fraction, mode);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new component", &e);
    return false;
  }
}

bool TComponentHost::PlaceNewComponent(std::uint8_t type, int state, double fraction, int mode) {
  try {
    // Repeated here because a caller that brings its own mode does not pass through
    // AddNewComponent.
    if (!CanAddComponent()) return false;
    const int count = data_->ComponentNo;
    const int cw = CanvasWidth(), ch = CanvasHeight();
    int left = 0, top = 0, width = 0, height = 0;
    data_->GetTypedComponentArea({type}, left, top, width, height);
    // A width of 0 is taken to mean that no area was found for this type, and a default place is
    // worked out instead.
    if (width == 0) {
      if (count == 0) {
        width = RoundNearest(0.96 * cw);
        height = RoundNearest(0.96 * ch);
        left = 12;
        top = 8;
      } else {
        // Each further component starts 12 to the right and 8 lower, plus a sixth of the free
        // space. On a 1000 by 600 canvas with 2 components and fraction 0.5 the size is 500 by
        // 300, left is 24 + 83 = 107 and top is 16 + 50 = 66.
        width = RoundNearest(cw * fraction);
        height = RoundNearest(ch * fraction);
        left = count * 12 + (cw - width) / 6;
        top = count * 8 + (ch - height) / 6;
      }
    }
    if (!AddComponentRecord(left, top, width, height, type)) return false;
    const int added = data_->ComponentNo;
    Modify(msOwnData);
    if (OnSetElementMode) OnSetElementMode(emDisplay);
    // The element must own its data before the arrangement below moves components.
    ImposeTemplateData();
    if (mode == 0) {
      data_->CascadeComponent(added);
    } else if (mode == 1) {
      data_->TileLastComponent(cw, ch, fraction);
    } else {
      data_->TileTypedComponents(type, false);
    }
    Modify(msTemplateLook | msOwnData);
    if (OnReloadElement)
      OnReloadElement();
    else
      ReloadComponents(true);
    // The reload may leave fewer components than there were, so the number is capped to one that
    // still exists.
    const int shown = std::min<int>(added, data_->ComponentNo);
    SetComponentState(shown, state);
    // What the user does next (Ctrl+Q, typing) is meant for the component just added.
    SetCurrentComponent(shown);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new component", &e);
    return false;
  }
}

int TComponentHost::AskHowToAddData(int n, std::uint8_t type, double fraction, std::string& caption, bool& created) {
  // Returns the component to fill, or 0 to give up. The search runs from n, through the current
  // component if it has no member, then an empty one, then one of this type that is in use, and
  // ends with a new one. An n of the right type is taken even when it holds a member; the
  // overwrite question then follows.
  created = false;
  if (scrollBox_ && scrollBox_->window()) caption = scrollBox_->window()->windowTitle().toStdString();
  try {
    if (type == ctImage && OnMatchPictureTemplate && OnMatchPictureTemplate() == mrCancel) return 0;
    const std::uint8_t kind = ComponentTypeToRegistryKind(type);
    // A type without a registry kind yields member 0, so such a component is never asked about and
    // counts as free to fill.
    const auto memberOf = [&](int k) { return kind ? data_->GetRegistryMember(k, kind) : 0; };
    const auto addNew = [&](const std::string& suffix) {
      if (!AddNewComponent(type, 1, fraction)) return 0;
      created = true;
      const int added = data_->ComponentNo;
      // The suffix brings the opening bracket. For component 4 the window title gets " (4)" when
      // nothing of the type was there, or " (Component 4)" when the user chose to create one.
      caption += suffix + Num(added) + ")";
      return added;
    };
    int chosen = 0;
    if (n >= 1 && n <= data_->ComponentNo && data_->GetComponentType(n) == type) chosen = n;
    if (chosen == 0 && HasCurrentComponent() && data_->GetComponentType(CurrentComponent) == type &&
        memberOf(CurrentComponent) == 0)
      chosen = CurrentComponent;
    if (chosen == 0) chosen = FindEmptyComponentWrapped(1, {type});
    if (chosen == 0) {
      std::int32_t member = -1;
      chosen = FindComponentOfKind(1, {type}, member);
      if (chosen == 0) return addNew(" (");
    }
    const std::int32_t member = memberOf(chosen);
    // Without a member there is nothing to overwrite, so no question is asked and the caption
    // stays the window title.
    if (member <= 0) return chosen;
    TRegistry* registry = db_.RegistryOfKind(kind);
    const std::string memberCaption = registry ? registry->GetMemberCaption(member) : Num(member);
    std::string key;
    ChooseOption("How do you want to add data?", {"N", "O", "C"}, key,
                 {"Create a &new component", "&Overwrite component " + LiteralAmpersands(memberCaption), "&Cancel"}, "O");
    if (key == "N") return addNew(" (Component ");
    if (key != "O") return 0;
    std::string text;
    std::int32_t p = member;
    if (registry) registry->GetMemberText(p, text);
    caption = text + " (1)";
    return chosen;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error choosing the component for new data", &e);
    return 0;
  }
}

int TComponentHost::DropComponent(std::uint8_t type, const std::vector<std::uint8_t>& record, int left, int top,
                                  int width, int height) {
  try {
    if (!FullAccess() || data_->ElementNo == 0) return 0;
    // The set itself does not count here: an element already holding 100 components takes no drop.
    if (data_->ComponentNo >= kMaxComponents) {
      ShowError("Too many components");
      return 0;
    }
    // Unlike AddNewComponent this takes a filled record and keeps the given position: no tiling
    // question and no cascade.
    const int n = data_->AddComponentRecord(type, record);
    if (n <= 0) return 0;
    data_->SetCoordinates(n, left, top, width, height);
    // The dropped record may already name members, so they must gain this element as a user.
    data_->AddComponentUsers(n);
    Modify(LayoutChangeKind(false, true) | msOwnData);
    SetComponentState(n, 0);
    return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Invalid component data allocation", &e);
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// deleting and choosing

std::uint8_t TComponentHost::LayoutChangeKind(bool templateMark, bool secondFlag) {
  // Without a template the change concerns only the element, so no one is asked. A template mark
  // also settles the answer; otherwise the user chooses the scope, and with no handler set the
  // change applies to this element only.
  if (templateUsed_ == 0) return msOwnData;
  if (templateMark) return msBreaksTemplate;
  const bool onlyThis = AskTemplateChangeScope ? AskTemplateChangeScope() : true;
  if (!onlyThis) return secondFlag ? msTemplateExtras : std::uint8_t(msBreaksTemplate | msTemplateExtras);
  return std::uint8_t(msBreaksTemplate | msDetachOnSave);
}

void TComponentHost::DeleteComponent(int n, bool ask) {
  try {
    if (!FullAccess() || n < 1 || n > data_->ComponentNo) return;
    if (ask && AskYesNoCancel("Delete " + ComponentTypeName(data_->GetComponentType(n)) + " component?\r\n" +
                              DescribeComponent(n)) != mrYes)
      return;
    // Announced while component n still exists, so the handler can still look it up.
    if (OnDeletingComponent) OnDeletingComponent(n);
    RemoveComponent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete  " + DescribeComponent(n), &e);
  }
}

void TComponentHost::RemoveComponent(int n) {
  // Taken now because after the deletion n means the next component or none, and the error message
  // needs the old name.
  const std::string name = DescribeComponent(n);
  LockPainting(true);
  try {
    if (OnSaveElement) OnSaveElement();
    const std::int32_t element = data_->ElementNo;
    // This and the change kind must be read before ImposeTemplateData, which sets both the link
    // and templateUsed_ to 0, and before the deletion, after which the marks at n belong to
    // another component.
    const std::int32_t previousTemplate = db_.GetElementTemplate(element);
    const std::uint8_t kinds = LayoutChangeKind(data_->GetTemplateMark(n), data_->GetStaleMark(n));
    ImposeTemplateData();
    FreeComponentControl(n);
    FreeComponentEditor(n);
    const int count = data_->ComponentNo;
    data_->DeleteComponent(n);
    // Controls and editors must keep the numbering of the set. Deleting 2 of 5 moves slots 3, 4
    // and 5 down to 2, 3 and 4 and tags them again; slot 5 is then cleared so that no control sits
    // in two slots.
    for (int i = n; i < count; ++i) {
      controls_[i] = controls_[i + 1];
      editors_[i] = editors_[i + 1];
      TagComponent(i);
    }
    controls_[count] = nullptr;
    editors_[count] = nullptr;
    // The old number may now belong to another component, so it is dropped before the first one is
    // chosen.
    CurrentComponent = 0;
    SetCurrentComponent(1);
    LockPainting(false);
    Modify(kinds);
    TitleComponent = data_->FindTitleComponent();
    // ImposeTemplateData has cut the link for the deletion. Unless the change was meant for this
    // element only, the link is put back: template 7 goes to 0 and returns to 7.
    if (!(kinds & msDetachOnSave) && previousTemplate != 0 && db_.GetElementTemplate(element) != previousTemplate) {
      db_.SetElementTemplate(element, previousTemplate);
      templateUsed_ = previousTemplate;
      if (OnTemplateChanged) OnTemplateChanged(previousTemplate);
    }
    if (OnKeepTemplateLink) OnKeepTemplateLink();
    if (OnSaveElement) OnSaveElement();
  } catch (const std::exception& e) {
    LockPainting(false);
    ShowErrorWithException("Error removing " + name, &e);
  }
}

void TComponentHost::DeleteComponents() {
  try {
    // Once this succeeds there is no template left, so the single deletions neither ask for the
    // scope nor restore a link.
    ImposeTemplateData();
    // Going down from the last number keeps the numbers still to be visited unchanged.
    for (int n = data_->ComponentNo; n >= 1; --n) DeleteComponent(n, false);
    TitleComponent = 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting components", &e);
  }
}

bool TComponentHost::ChooseComponents(const std::string& prompt, std::vector<bool>& flags) {
  try {
    // Component n belongs to flags[n - 1], so both counts must agree. The flags come in as the
    // preselection and go out as the user's choice.
    if (int(flags.size()) != data_->ComponentNo) {
      ShowInternalError("Wrong component count");
      return false;
    }
    std::string letters;
    std::vector<std::string> texts;
    for (int n = 1; n <= data_->ComponentNo; ++n) {
      letters += flags[n - 1] ? 'A' : 'a';
      texts.push_back(DescribeComponent(n));
    }
    std::string result;
    ChooseCheckedLetters(prompt, letters, texts, result);
    // A result of another length means no choice was made, and flags stay as they were. For true,
    // false, true the letters are "AaA"; a result of "aaA" gives false, false, true.
    if (result.size() != letters.size()) return false;
    for (std::size_t i = 0; i < result.size(); ++i) flags[i] = result[i] == 'A';
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error choosing components", &e);
    return false;
  }
}

void TComponentHost::MIDeleteAllClick() {
  try {
    if (!FullAccess() || data_->ComponentNo == 0) return;
    std::vector<bool> flags(std::size_t(data_->ComponentNo));
    for (int n = 1; n <= data_->ComponentNo; ++n) flags[n - 1] = data_->GetComponentState(n) <= 1;
    if (!ChooseComponents("Choose components to delete", flags)) return;
    const int chosen = TComponentData::CountSelected(flags);
    if (chosen == 0) return;
    if (AskYesNoCancel("Delete " + Num(chosen) + " component" + (chosen >= 2 ? "s" : "") + "?") != mrYes) return;
    try {
      // Done once up front for the same reason as in DeleteComponents, and the loop runs downwards
      // so that each flag still matches its component.
      ImposeTemplateData();
      for (int n = data_->ComponentNo; n >= 1; --n)
        if (flags[n - 1]) DeleteComponent(n, false);
      TitleComponent = 0;
    } catch (const std::exception& e) {
      ShowErrorWithException("Error deleting listed component", &e);
    }
    // Reported only when the last component has gone, not after a partial deletion.
    if (data_->ComponentNo == 0 && data_->ElementNo != 0 && OnElementEmptied) OnElementEmptied();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting components", &e);
  }
}

void TComponentHost::MITileComponentsClick() {
  try {
    if (!FullAccess() || data_->ComponentNo == 0) return;
    std::vector<bool> flags(std::size_t(data_->ComponentNo));
    for (int n = 1; n <= data_->ComponentNo; ++n) flags[n - 1] = data_->GetComponentState(n) != emDisplay;
    if (!ChooseComponents("Choose components to tile", flags)) return;
    if (TComponentData::CountSelected(flags) < 2) {
      ShowInformation("You need more than one component to tile");
      return;
    }
    if (OnSetElementMode) OnSetElementMode(emDisplay);
    // A result of 0 ends here, without marking a change or reloading.
    if (data_->TileComponentArray(flags, true) == 0) return;
    Modify(msTemplateLook | msOwnData);
    if (OnReloadElement)
      OnReloadElement();
    else
      ReloadComponents(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error tiling components", &e);
  }
}
