// TComponentHost: what HTML components carry beside their text: the element's reference block, the
// stylesheet, the conversion of formatted texts to plain text, and font members linked to formatted
// texts.
#include <QFileInfo>

#include <optional>
#include <set>

#include "collection/database.h"
#include "collection/ui/qt_fonts.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/file_utils.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "registries/stylesheets.h"

namespace {
// Dresses a component's page with what is kept outside its text, and turns formatted texts into
// plain ones. When a page is filled, the reference block is added to its HTML and the stylesheet
// is read from the registry's file and handed to the page control. When a page is saved, an edited
// block goes back to the element's reference. The page control's ReferenceShown flag ties those
// two directions together, so it has to be set by the fill before the save reads it. The menu
// handlers act on the current component and check their access and registries before they change
// the collection.
constexpr std::string_view kBlockEnd = "</FONT></KorvantisReference>";

// Stylesheets found too large or unreadable, told once each: every component shown asks again.
std::set<std::string>& ToldStylesheets() {
  // Shared by the whole process and keyed by path, so a file reported once stays quiet even when
  // another component or element uses it.
  static std::set<std::string> told;
  return told;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// the reference block

void TComponentHost::AddReferenceBlock(int n, std::string& html) {
  // Cleared before the early returns, so that a page filled without a block is not later taken for
  // one whose block was deleted.
  if (TWeb* web = Web(n)) web->ReferenceShown = false;
  if (data_->IsAnswerComponent(n) || loadedElement_ <= 0 || !db_.ReferenceRegistry) return;
  try {
    const std::int32_t reference = db_.GetElementReference(loadedElement_);
    if (reference <= 0) return;
    auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get());
    if (!references) return;
    std::string block = references->GetReferenceBlock(reference);
    if (block.empty()) return;
    // Only a block with a title line gets the context lines; another block goes into the page as
    // the registry gave it.
    if (block.find("#Title:") != std::string::npos) {
      // Where the element sits: its article, its parent (not for an item) and its category.
      const std::int32_t article = data_->Parameters.Hyperlink;
      const bool item = db_.IsItem(loadedElement_);
      const std::int32_t parent = item ? 0 : db_.Parent(loadedElement_);
      // An item passes 0 as its parent, and its article is dropped too when it is that same
      // parent. For an item under element 12, a Hyperlink of 12 passes 0 and 0, while a Hyperlink
      // of 30 passes 0 and 30.
      const std::string lines =
          ReferenceContextText(parent, item && article == db_.Parent(loadedElement_) ? 0 : article,
                               data_->Parameters.CategoryMember);
      // The lines go inside the block, before its closing tags, so that they share its font and
      // are taken out with it. A block with a different ending is left without them.
      if (!lines.empty() && block.size() >= kBlockEnd.size() &&
          block.compare(block.size() - kBlockEnd.size(), kBlockEnd.size(), kBlockEnd) == 0)
        block = block.substr(0, block.size() - kBlockEnd.size()) + "<br>" + lines + std::string(kBlockEnd);
    }
    // A plain text becomes markup first, so that its lines survive beside the block.
    if (!HasHTMLMarkup(html)) html = PlainTextToHTML(html);
    InsertBeforeBodyEnd(html, block);
    if (TWeb* web = Web(n)) web->ReferenceShown = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add the reference block", &e);
  }
}

// The saving side of AddReferenceBlock. An empty block alone does not say that the reference was
// removed, since the page may never have shown one; ReferenceShown tells the two cases apart. It
// is reset once the reference is cleared, so the next save does not clear it again.
void TComponentHost::UpdateHTMLReferences(int n, const std::string& block) {
  if (!FullAccess() || loadedElement_ <= 0 || !db_.ReferenceRegistry) return;
  try {
    auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get());
    TWeb* web = Web(n);
    if (!references || !web) return;
    // The block goes as the page holds it: each tagged line's value is read from its markup once, so that
    // a value holding "&" or "<" comes back as it was stored.
    const bool found = !block.empty() && references->UpdateReferencesFromText(loadedElement_, block);
    // The user took the block out of the page: the element has no reference any more.
    if (!found && web->ReferenceShown) {
      db_.SetElementReference(loadedElement_, 0);
      web->ReferenceShown = false;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update HTML references", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// stylesheets

std::int32_t TComponentHost::GetStylesheet(int n) {
  // A component that is out of range or not HTML gives 0, the same value that stands for the
  // default stylesheet.
  return n >= 1 && n <= data_->ComponentNo && data_->GetComponentType(n) == ctHTML ? data_->GetStyleMember(n) : 0;
}

// Only a real change of member marks the element as modified, but the page is restyled either way.
void TComponentHost::SetStylesheet(int n, std::int32_t member) {
  if (!FullAccess() || n < 1 || n > data_->ComponentNo || data_->GetComponentType(n) != ctHTML) return;
  if (data_->SetStyleMember(n, member)) Modify(msTemplateLook | msOwnData);
  ApplyStylesheet(n);
}

// Returns an empty text when there is no registry, no file or no readable sheet, so the page is
// still drawn, only without styling.
std::string TComponentHost::StylesheetText(int n) {
  TRegistry* styles = db_.RegistryOfKind(rkStyle);
  if (!styles) return {};
  const std::string file = ResolvePath(styles->GetStylesheetFile(GetStylesheet(n)));
  if (file.empty()) return {};
  std::string refusal;
  if (std::optional<std::string> css = ReadStylesheetFile(file, file, "used", refusal)) return std::move(*css);
  // Drawn without it, told once a file.
  if (ToldStylesheets().insert(file).second) ShowError(refusal);
  return {};
}

// The file is read anew on each call, so a sheet edited under the same member shows its new rules.
void TComponentHost::ApplyStylesheet(int n) {
  if (TWeb* web = Web(n)) web->SetStylesheet(ScopedStylesheet(StylesheetText(n)));
}

// Sets n even when it returns false, so callers use n only after a true result. The check for a
// current component comes first because the type is looked up by that number.
bool TComponentHost::HTMLCurrent(int& n) {
  n = CurrentComponent;
  return HasCurrentComponent() && data_->GetComponentType(n) == ctHTML;
}

void TComponentHost::MINewStyleClick() {
  int n = 0;
  TRegistry* styles = db_.RegistryOfKind(rkStyle);
  if (!HTMLCurrent(n) || !FullAccess() || !styles || !AddNewSlot) return;
  try {
    std::int32_t member = 0;
    if (!AddNewSlot(rkStyle, member)) return;
    // The new sheet starts as a copy of the default one (made when first asked for).
    styles->GetStylesheetFile(member);
    // Linked before the editor opens, because EditComponentStylesheet asks the component which
    // member to edit.
    SetStylesheet(n, member);
    EditComponentStylesheet(n, "Text");
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add new slot: Stylesheet", &e);
  }
}

void TComponentHost::EditComponentStylesheet(int n, const std::string& className) {
  std::int32_t member = GetStylesheet(n);
  const std::int32_t before = member;
  if (EditStyle) EditStyle(member, className);
  if (member != before) SetStylesheet(n, member);
  // Needed even when the member stayed the same, since its rules may have been edited.
  ApplyStylesheet(n);
}

void TComponentHost::MIEditStyleClick() {
  int n = 0;
  if (!HTMLCurrent(n) || !FullAccess()) return;
  if (GetStylesheet(n) == 0) {
    std::string key;
    ChooseOption("No stylesheet associated with this component\r\nDo you want to create one?", {"D", "N", "C"}, key,
                 {"Use the default stylesheet", "Create a new stylesheet", "Cancel"});
    // A dialog closed without a choice counts as Cancel. "D" falls through and edits member 0, the
    // default sheet; "N" returns early because MINewStyleClick opens the editor itself.
    if (key.empty() || key == "C") return;
    if (key == "N") {
      MINewStyleClick();
      return;
    }
  }
  EditComponentStylesheet(n, "Text");
}

void TComponentHost::Defaultstyle1Click() {
  int n = 0;
  // Access is checked in SetStylesheet, which does nothing without full access.
  if (HTMLCurrent(n)) SetStylesheet(n, 0);
}

void TComponentHost::MILinkStyleClick() {
  int n = 0;
  if (!HTMLCurrent(n) || !FullAccess() || !ChooseMember || !db_.RegistryOfKind(rkStyle)) return;
  std::int32_t member = GetStylesheet(n);
  if (ChooseMember(rkStyle, member)) SetRegistryLink(n, rkStyle, member);
}

// ---------------------------------------------------------------------------------------------
// plain text

bool TComponentHost::HasUnformattedText() {
  try {
    if (!db_.TextRegistry) return false;
    for (int n = 1; n <= data_->ComponentNo; ++n) {
      const std::uint8_t t = data_->GetComponentType(n);
      if (t != ctText && t != ctSpell && t != ctRTF && t != ctHTML) continue;
      const std::int32_t member = data_->GetTextItem(n);
      // A component without a text member has no registry format to examine and is passed over.
      if (member <= 0) continue;
      const std::uint8_t format = db_.TextRegistry->GetMemberFormat(member);
      if (format == tfAnsiText || format == tfUTF8Text) return true;
    }
  } catch (const std::exception&) {
    // After a failure the answer is false, as if no plain text had been found.
    ShowError("Error searching for plain texts");
  }
  return false;
}

// Returns true only when the text was converted; a refusal, a cancelled question and a text
// already plain all give false. With ask off, it neither confirms nor explains that there was
// nothing to convert.
bool TComponentHost::ConvertToPlainText(int n, bool ask) {
  try {
    const std::uint8_t t = data_->GetComponentType(n);
    if (!FullAccess() || (t != ctText && t != ctRTF && t != ctHTML) || !db_.TextRegistry) return false;
    data_->ClearReadPoint();
    // Open editors are saved before the member, its format and its words are read, so that the
    // conversion works on the latest typing.
    SaveEditors();
    const std::int32_t member = data_->GetTextItem(n);
    // A component without a member counts as plain, so the conversion below always has a member to
    // work on.
    const std::uint8_t format = member > 0 ? db_.TextRegistry->GetMemberFormat(member) : std::uint8_t(tfAnsiText);
    if (format == tfAnsiText || format == tfUTF8Text) {
      if (ask) ShowInformation("This text contains no formatting");
      return false;
    }
    std::string text;
    // The reference block belongs to the element, not to the text, and must not end up among the
    // plain words.
    RemoveReference(GetComponentText(n), text);
    if (ask) {
      // A one-line copy for the question, cut to 180; the text that is stored keeps its line
      // breaks.
      std::string line = text;
      for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
      if (AskYesNo("Convert formatted text to plain text?\r\n" + std::string(Utf8Prefix(line, 180))) != mrYes) return false;
    }
    // The words are taken before this step, as the member's formatted content is given up here.
    // The component is put in state 0 while its text is replaced, then returned to 2, the lowest
    // state in which its clicks are handled.
    db_.TextRegistry->ConvertMemberToText(member);
    SetComponentState(n, 0);
    SetComponentText(n, text);
    SetComponentState(n, 2);
    SetDefaultFocus();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert to plain text", &e);
    return false;
  }
}

void TComponentHost::MIPlainTextClick() {
  int n = HasCurrentComponent() ? CurrentComponent : 0;
  const std::uint8_t t = n ? data_->GetComponentType(n) : 0xFF;
  if (t != ctText && t != ctRTF && t != ctHTML) {
    n = 0;
    // With no suitable current component, the title's component is used. GetTitleText fills in n,
    // so n is tested after the call.
    if (GetTitleText(n, false).empty() || n == 0) return;
    SetCurrentComponent(n);
  }
  ConvertToPlainText(n, true);
}

// ---------------------------------------------------------------------------------------------
// font members on formatted texts

bool TComponentHost::FontOfMember(std::int32_t member, TFont& font) {
  if (member <= 0 || !db_.FontRegistry) return false;
  // Loaded into a copy that starts from the question font; the caller's font is changed only when
  // the member could be read.
  TFont loaded = db_.QuestionFont;
  if (!db_.FontRegistry->LoadFont(member, loaded)) return false;
  font = loaded;
  return true;
}

void TComponentHost::ApplyFontMemberToRTF(int n, std::int32_t member) {
  TFont font;
  if (TextType(n) == ctRTF && FontOfMember(member, font)) ApplyFont(n, font, 0);
}

void TComponentHost::ApplyFontMemberToHTML(int n, std::int32_t member) {
  TFont font;
  if (TextType(n) != ctHTML || !FontOfMember(member, font)) return;
  // The selection takes the font where the page can be edited; the change is saved with the page.
  if (TWeb* web = EditedWeb(n)) {
    QFont q = ToQFont(font, web->font());
    // Qt accepts only positive point sizes, so another size leaves the one ToQFont chose.
    if (font.Size() > 0) q.setPointSize(font.Size());
    web->ApplyFont(q, ComponentColorToQColor(font.Color, Qt::black), 0);
  }
}

void TComponentHost::MILinkFontClick() {
  if (!HasCurrentComponent() || !FullAccess() || !ChooseMember || !db_.FontRegistry) return;
  const int n = CurrentComponent;
  std::int32_t member = data_->GetFontMember(n);
  // The chooser opens on the font linked now, and nothing is linked unless it reports a choice.
  if (ChooseMember(rkFont, member)) SetRegistryLink(n, rkFont, member);
}
