// TComponentHost: the registry members of the components and their texts.
#include <QScrollArea>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "collection/database.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "foundation/file_copy.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "registries/html_browser.h"
#include "registries/registry.h"

namespace {

// Connects components with the registry members they show. A typed text goes through
// StoreComponentText, which turns it into a member, and SetComponentMember, which records the
// number. A chosen member goes through LinkRegistryMember, which saves the editor, records the
// link and has ReloadMember refresh editor and display. Loading depends on the content flag in
// data_, which has to be cleared before LoadComponentContent. Member 0 means no link, and
// components are numbered from 1 to ComponentNo. The searches at the end walk that range in a
// circle.
bool Holds(const std::vector<std::uint8_t>& kinds, std::uint8_t type) {
  for (std::uint8_t k : kinds)
    if (k == type) return true;
  return false;
}

// Opens a registry's files for the whole of a step; only the outermost pair touches them.
struct TOpenRegistry {
  // A null registry is accepted and makes both ends of the guard do nothing.
  explicit TOpenRegistry(TRegistry* r) : registry(r) {
    if (registry) registry->OpenFiles(opened);
  }
  ~TOpenRegistry() {
    if (registry) registry->CloseFiles(opened);
  }
  TRegistry* registry;
  // Filled by OpenFiles and handed back to CloseFiles, so each guard closes according to what its
  // own opening reported.
  bool opened = false;
};

}  // namespace

using namespace component_host_detail;

// ---------------------------------------------------------------------------------------------
// members and texts

std::string TComponentHost::GetComponentText(int n) {
  // A number outside 1 to ComponentNo gives an empty text.
  std::string text;
  if (n >= 1 && n <= data_->ComponentNo) data_->GetComponentText(n, text);
  return text;
}

// Returns what SetComponentMember reports, so false can mean a refusal or an unchanged link. A
// text that could not be stored throws, and neither this method nor SetComponentText catches it.
bool TComponentHost::StoreComponentText(int n, const std::string& text) {
  if (!FullAccess() || n < 1 || n > data_->ComponentNo || data_->GetTranslated(n) || !db_.TextRegistry) return false;
  // Both registries stay open across the whole store, and the guards close them on an early return
  // or an exception too.
  TOpenRegistry texts(db_.TextRegistry.get()), lexicon(db_.LexiconRegistry.get());
  // A text emptied by its editor keeps no text member; the registry takes no empty text.
  if (TRegistry::NormalizeText(text).empty()) return SetComponentMember(n, 0, false);
  std::int32_t member = 0;
  // An HTML component whose text holds no markup is stored as an ordinary text through AddText.
  if (data_->GetComponentType(n) == ctHTML && HasHTMLMarkup(text)) {
    // A page is stored in an HTML member named by its plain text.
    std::string plain;
    HTMLToUTF8Text(text, plain);
    THTMLPageText page(text, plain);
    // The page carries the component's present member and its element along to
    // SaveHTMLFromBrowser, which returns the number to link.
    page.Member = data_->GetTextItem(n);
    page.Element = data_->ElementNo;
    member = SaveHTMLFromBrowser(*db_.TextRegistry, page);
  } else {
    member = db_.TextRegistry->AddText(text);
  }
  if (member <= 0) throw std::runtime_error("The text was not stored");
  return SetComponentMember(n, member, false);
}

bool TComponentHost::SetComponentText(int n, const std::string& text) {
  if (!FullAccess() || n < 1 || n > data_->ComponentNo || data_->GetTranslated(n) || !db_.TextRegistry) return false;
  const bool changed = StoreComponentText(n, text);
  // The control is loaded again even when the member did not change, so that it shows the text as
  // stored and not as typed.
  if (Control(n)) {
    data_->SetContentLoaded(n, false);
    LoadComponentContent(n);
  }
  return changed;
}

bool TComponentHost::SetComponentMember(int n, std::int32_t member, bool reload) {
  // When SetTextItem reports no change, the element is not marked as modified and the fonts are
  // left alone.
  if (!data_->SetTextItem(n, member, false)) return false;
  Modify(msOwnData | (data_->GetStaleMark(n) ? msBreaksTemplate : 0));
  if (reload) ReloadComponentFonts(n);
  return true;
}

// Links a member of the given kind to component n; member 0 removes the link, as MIDeleteLinkClick
// does. Formatted texts treat fonts differently: RTF applies the font and stops, while HTML
// applies it and records it as well.
void TComponentHost::LinkRegistryMember(int n, std::int32_t member, std::uint8_t kind) {
  try {
    if (n == 0) {
      ShowError("Cannot link registry member to component #0");
      return;
    }
    if (!FullAccess()) return;
    const std::uint8_t type = data_->GetComponentType(n);
    // What was typed is stored before the control shows the member again.
    SaveEditor(n);
    if (kind == rkFont) {
      // Remembered for any component type, before it is known whether the link itself changes.
      LastFontMember = std::uint16_t(member);
      // A formatted text takes the font on its selection; reloading would drop that (unsaved) change.
      if (type == ctRTF) {
        // The return skips SetRegistryMember, so the font lives in the formatted text and the
        // component's own font link stays as it was.
        ApplyFontMemberToRTF(n, member);
        return;
      }
      if (type == ctHTML) ApplyFontMemberToHTML(n, member);
    }
    if (kind == rkSound && OnSoundLinked && type == ctSound) OnSoundLinked(n, member);
    // A link that is already there ends the call: no reload and no modification mark.
    if (!data_->SetRegistryMember(n, member, kind)) return;
    // The page already shows the font from ApplyFontMemberToHTML; loading it again would lose that
    // unsaved change.
    if (!(kind == rkFont && type == ctHTML)) ReloadMember(n, kind);
    Modify(msTemplateLook | msOwnData | (data_->GetStaleMark(n) ? msBreaksTemplate : 0));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error establishing new registry link", &e);
  }
}

void TComponentHost::ReloadMember(int n, std::uint8_t kind) {
  const std::int32_t member = data_->GetRegistryMember(n, kind);
  try {
    // Players are stopped before the sound or video they may be using is replaced.
    if ((kind == rkSound || kind == rkVideo) && OnStopAllPlayers) OnStopAllPlayers();
    const std::uint8_t type = data_->GetComponentType(n);
    if (!ComponentAcceptsRegistryKind(type, kind)) return;
    // A new text replaces the edit; any other member (font, style) keeps it.
    if (kind != rkText) SaveEditor(n);
    // Runs before anything is shown, so that the editor and the display already get the text
    // edited outside.
    if (kind == rkText) IntegrateExternalEdit(member, data_->ElementNo, n);
    // An editor shows the new member itself; what it loaded into the display control is not loaded again.
    bool loaded = false;
    if (Editor(n)) {
      std::int32_t m = member;
      ReloadEditor(n, m, true, kind);
      // For a plain text, or for a font, this stays false, and the display control is loaded
      // separately below.
      loaded = kind == rkImage || kind == rkVideo || kind == rkOLE || (kind == rkText && (type == ctRTF || type == ctHTML));
    }
    if (Control(n)) {
      if (!loaded) ShowComponentMember(n, member, true, kind);
      ShowComponent(n, true);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot reload new member at position #" + Num(member), &e);
  }
}

void TComponentHost::IntegrateExternalEdit(std::int32_t member, std::int32_t element, int n) {
  if (member <= 0 || element == 0 || !db_.TextRegistry || !FullAccess()) return;
  namespace fs = std::filesystem;
  // Element 1234 and component 3 give the name 1234-3 in the temporary folder. The .rtf file is
  // looked for first, and the .txt file is used only when there is none.
  const std::string working = (fs::path(db_.TempFolder()) / (Num(element) + "-" + Num(n))).string();
  // With an error code the file tests do not throw; a file that cannot be examined counts as
  // absent.
  std::error_code ec;
  std::string file = working + ".rtf";
  if (fs::is_regular_file(file, ec)) {
    db_.TextRegistry->IntegrateRTFFile(member, file, false);
  } else {
    file = working + ".txt";
    if (!fs::is_regular_file(file, ec)) return;
    // The member's text is the edited one, for every element that shows it.
    db_.TextRegistry->RenameMember(member, ReadWholeFile(file), false);
  }
  // After a refused write the edited text stays in its working file.
  RemovePath(file, ec);
}

void TComponentHost::ShowComponentMember(int n, std::int32_t member, bool force, std::uint8_t kind) {
  // Cleared even when the call then returns without loading. From here on StoreComponentText no
  // longer refuses the component as translated.
  data_->SetTranslated(n, 0);
  // Without force, the load happens only if the component still links this very member.
  if (!force && member != data_->GetRegistryMember(n, kind)) return;
  data_->SetContentLoaded(n, false);
  LoadComponentContent(n);
}

void TComponentHost::ReloadComponentTexts(int n) {
  try {
    const std::uint8_t t = data_->GetComponentType(n);
    // The OLE type is not among the editable texts, so at most one of the two reloads runs.
    if (IsEditableText(t)) ReloadMember(n, rkText);
    if (t == ctOLE) ReloadMember(n, rkOLE);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reloading texts", &e);
  }
}

void TComponentHost::MIDeleteLinkClick() {
  try {
    if (!FullAccess() || !HasCurrentComponent()) return;
    const int n = CurrentComponent;
    const std::uint8_t kind = data_->GetRegistryKind(n);
    // Kind 0 stands for a component without a registry; it gets member 0 and ends at the message
    // below.
    const std::int32_t member = kind ? data_->GetRegistryMember(n, kind) : 0;
    TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
    if (member <= 0 || !registry) {
      ShowInformation("No link found");
      return;
    }
    if ((kind == rkSound || kind == rkVideo) && OnStopAllPlayers) OnStopAllPlayers();
    std::string text;
    std::int32_t p = member;
    registry->GetMemberText(p, text);
    // A deleted member may have no text left, so the question names it as deleted instead of
    // showing empty quotes.
    if (text.empty() && registry->IsDeletedMember(member)) text = "#deleted registry member#";
    std::string question = "Delete registry link?\r\nMember: \"" + text + "\"";
    const std::string file = MemberFile(kind, member);
    if (!file.empty()) question += "\r\nFile: " + file;
    if (AskYesNo(question) != mrYes) return;
    // Member 0 removes just the link of this component; the member stays in its registry.
    LinkRegistryMember(n, 0, kind);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot unlink registry member", &e);
  }
}

void TComponentHost::SetRegistryLink(int n, std::uint8_t kind, std::int32_t data) {
  try {
    if (n == 0) {
      ShowError("Cannot set registry link for component #0");
      return;
    }
    if (!FullAccess() || n > data_->ComponentNo) return;
    // The element is saved before the link changes, so that pending edits are stored under the old
    // link.
    if (OnSaveElement) OnSaveElement();
    if (kind == rkStyle) {
      // Stylesheets belong to HTML documents, which the HTML control shows.
      if (data_->GetComponentType(n) == ctHTML && GetStylesheet(n) != data) {
        SetStylesheet(n, data);
        if (OnReloadElement) OnReloadElement();
      }
      return;
    }
    LinkRegistryMember(n, data, kind);
    const std::uint8_t type = data_->GetComponentType(n);
    // The page is saved with its new font even where its words stay the same.
    if (kind == rkFont && type == ctHTML)
      if (TWeb* web = Web(n)) PostPrivateMessage(web, TPrivateMessage::ElModified);
    if (type == ctSound && OnPlayComponent) OnPlayComponent(n);
    if (type == ctImage) {
      // LinkRegistryMember has already shown the picture with the scaling of the former one, so
      // the scaling is reset and the content loaded once more.
      data_->SetImageScaling(n, {0, 0, 0, 0});
      data_->SetStretch(n, 2);
      data_->SetContentLoaded(n, false);
      LoadComponentContent(n);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error establishing new registry link", &e);
  }
}

void TComponentHost::LinkSelectedComponents(std::uint8_t kind, std::int32_t data) {
  try {
    for (int n = 1; n <= data_->ComponentNo; ++n) {
      // States 0 and 1 count as selected here; higher ones are passed over.
      if (data_->GetComponentState(n) > 1) continue;
      const std::uint8_t type = data_->GetComponentType(n);
      // Fonts go to plain, spell and sound components, not to RTF or HTML. Any other kind goes to
      // the components whose type belongs to that registry.
      const bool takes = kind == rkFont ? (type == ctText || type == ctSpell || type == ctSound) : ComponentTypeToRegistryKind(type) == kind;
      if (takes) SetRegistryLink(n, kind, data);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot establish registry link from selected components", &e);
  }
}

void TComponentHost::MIRenameMemberClick() {
  try {
    // Saving comes first, so that the member looked up below is the one that holds the latest
    // edits.
    if (OnSaveElement) OnSaveElement();
    if (!FullAccess() || !HasCurrentComponent()) return;
    const int n = CurrentComponent;
    const std::uint8_t type = data_->GetComponentType(n);
    const std::uint8_t kind = ComponentTypeToRegistryKind(type);
    TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
    if (!registry) {
      ShowInformation("This component does not use a registry");
      return;
    }
    const std::int32_t member = data_->GetRegistryMember(n, kind);
    if (member <= 0) {
      ShowInformation("No member associated with the component");
      return;
    }
    // Formatted texts are not renamed here, and the command ends without a message.
    if (type == ctRTF || type == ctHTML) return;
    // Other components of the element may show the same member, so after a rename they are all
    // loaded again.
    if (registry->AskRenameMember(member, false)) ReloadComponents(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot rename the member", &e);
  }
}

void TComponentHost::RenameComponentMember() {
  // FindEmptyComponent returns the first component of these kinds from the current one onwards,
  // whether or not it has a member. If there is none, the current component is tried.
  int n = FindEmptyComponent(CurrentComponent, {ctImage, ctSound, ctVideo, ctBinary});
  if (n == 0) n = CurrentComponent;
  if (HasCurrentComponent() && n >= 1 && data_->GetComponentType(n) != ctRTF && data_->GetComponentType(n) != ctHTML) {
    // Set to 0 first so that SetCurrentComponent sees a change even when n was already current.
    CurrentComponent = 0;
    SetCurrentComponent(n);
    MIRenameMemberClick();
  } else {
    ShowInformation("You need to choose a non-text component to rename");
  }
}

// The sources are tried in order: the text of component n, the window caption if allowed, then the
// first component with a text. Only the last of these changes n, to the component the title came
// from.
std::string TComponentHost::GetTitleText(int& n, bool useCaption) {
  const auto titled = [this](int k) {
    const std::uint8_t t = data_->GetComponentType(k);
    return t == ctText || t == ctSound || t == ctRTF || t == ctHTML;
  };
  std::string text;
  try {
    if (n >= 1 && n <= data_->ComponentNo && titled(n)) data_->GetComponentPlainText(n, text);
    if (text.empty() && useCaption && scrollBox_ && scrollBox_->window()) {
      const std::string caption = scrollBox_->window()->windowTitle().toStdString();
      // A caption the program made up itself is no title, and the search goes on.
      if (!db_.IsAutomaticTitle(data_->ElementNo, caption)) text = caption;
    }
    for (int k = 1; text.empty() && k <= data_->ComponentNo; ++k) {
      if (!titled(k)) continue;
      data_->GetComponentPlainText(k, text);
      if (!text.empty()) n = k;
    }
    std::string shortened;
    ShortenString(text, 2100, shortened);
    return shortened;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get the title text", &e);
    return text;
  }
}

// Searches once around the circle. Afterwards member is -1 if nothing was found, 0 if the
// component found has no link or its type no registry, and otherwise the linked number.
int TComponentHost::FindComponentOfKind(int start, const std::vector<std::uint8_t>& kinds, std::int32_t& member) {
  member = -1;
  try {
    const int count = data_->ComponentNo;
    if (start <= 0 || start > count) start = 1;
    for (int i = 0; i < count; ++i) {
      // With 5 components and start 4 the order is 4, 5, 1, 2, 3. With no components the loop does
      // not run, so there is no division by zero.
      const int n = (start - 1 + i) % count + 1;
      const std::uint8_t t = data_->GetComponentType(n);
      if (!Holds(kinds, t)) continue;
      const std::uint8_t kind = ComponentTypeToRegistryKind(t);
      member = kind ? data_->GetRegistryMember(n, kind) : 0;
      return n;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error fetching the first component", &e);
  }
  return 0;
}

int TComponentHost::FindEmptyComponent(int start, const std::vector<std::uint8_t>& kinds) {
  std::int32_t member = 0;
  return FindComponentOfKind(start, kinds, member);
}

// Unlike FindEmptyComponent, this insists on a component without a member. With 4 components,
// start 2, a linked image at 3 and an unlinked one at 1, positions 2 and 3 both lead to 3 and are
// passed over; position 4 wraps round to 1, which is returned.
int TComponentHost::FindEmptyComponentWrapped(int start, const std::vector<std::uint8_t>& kinds) {
  try {
    const int count = data_->ComponentNo;
    if (start <= 0 || start > count) start = 1;
    for (int i = 0; i < count; ++i) {
      const int p = (start - 1 + i) % count + 1;
      std::int32_t member = -1;
      const int n = FindComponentOfKind(p, kinds, member);
      if (n != 0 && member == 0) return n;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for empty components", &e);
  }
  return 0;
}
