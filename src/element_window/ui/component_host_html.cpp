// TComponentHost: the formatting commands of HTML (and RTF) components: full HTML, alignment and
// direction, lists, indent, deHTMLize and the split mark, style classes, pasted HTML source and links.
#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "collection/settings.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/extracts.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"

namespace {
// The commands here work on the live control of a component, not on its stored text. Page commands
// that change markup get their control from EditedWeb, which checks access and type, brings the
// component into state 0 and answers null when the page cannot be edited, so a null ends the
// command. RTF commands also switch to state 0, then change the TRtfView and mark its document
// modified. Plain texts keep their alignment in data_ and are loaded again. Changes to what data_
// holds are reported through Modify.
constexpr const char* kSplitMark = "###SplitMark###";
}

// The order counts: the state changes before the control is fetched, and the document is awaited
// before Editable is asked. The component can be left in state 0 even when the result is null, so
// a caller that cares about the old state has to note it beforehand.
TWeb* TComponentHost::EditedWeb(int n) {
  if (!FullAccess() || TextType(n) != ctHTML) return nullptr;
  if (data_->GetComponentState(n) != 0) SetComponentState(n, 0);
  TWeb* web = Web(n);
  return web && web->WaitForDocument() && web->Editable() ? web : nullptr;
}

// The word completes the message, so "aligned" gives "does not support aligned text". An exception
// is shown and counts as a refusal.
bool TComponentHost::CheckRichTextType(int n, const std::string& word) {
  try {
    const int t = TextType(n);
    if (t == ctRTF || t == ctHTML) return true;
    ShowInformation("This component type does not support " + word + " text");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying RTF type", &e);
  }
  return false;
}

bool TComponentHost::IsFullHTML(int n) { return TextType(n) == ctHTML && data_->GetHTMLOptions(n) != 0; }

void TComponentHost::SetFullHTML(int n, bool full) {
  try {
    if (!FullAccess() || TextType(n) != ctHTML) return;
    data_->SetFullHTML(n, full);
    if (TWeb* web = Web(n)) {
      web->FullHTML = full;
      web->BorderMode = full ? 0 : 1;
      // A page that is being edited just keeps the new mode in BorderMode; the borders are redrawn
      // here only when the page is not editable.
      if (!web->Editable()) web->SetBorderMode(web->BorderMode);
    }
    Modify(msTemplateLook | msOwnData);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set Full HTML attribute", &e);
  }
}

void TComponentHost::SetTextDirection(int n, const char* direction) {
  // Noted before EditedWeb, which may move the component to state 0.
  const int state = data_->GetComponentState(n);
  if (TWeb* web = EditedWeb(n)) {
    // Full HTML is switched on for either direction and stays on when the text goes back to "ltr".
    SetFullHTML(n, true);
    web->SetTextDirection(direction);
    SaveEditor(n);
  }
  // Stands outside the block above because EditedWeb can change the state and still return null.
  if (data_->GetComponentState(n) != state) SetComponentState(n, state);
}

void TComponentHost::MIRTLClick() {
  if (!HasCurrentComponent() || TextType(CurrentComponent) != ctHTML) return;
  TWeb* web = Web(CurrentComponent);
  if (!web || !web->WaitForDocument()) return;
  // Any answer other than RTL, an empty one included, counts as left to right and turns to "rtl".
  SetTextDirection(CurrentComponent, web->GetTextDirection().toUpper() == "RTL" ? "ltr" : "rtl");
}

bool TComponentHost::IsRTL(int n) {
  TWeb* web = TextType(n) == ctHTML ? Web(n) : nullptr;
  // Asks Loaded instead of waiting for the document, so a page still loading simply reports false.
  return web && web->Loaded() && web->GetTextDirection().toUpper() == "RTL";
}

void TComponentHost::SetRichAlignment(int n, int alignment) {
  // 0 is left, 1 right and 2 centred. The range is tested first, so a number outside it ends
  // quietly, without the message about the component type.
  if (alignment < 0 || alignment > 2 || !CheckRichTextType(n, "aligned")) return;
  SetComponentState(n, 0);
  if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) {
    rtf->setAlignment(alignment == 0 ? Qt::AlignLeft : alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter);
    rtf->document()->setModified(true);
  }
}

void TComponentHost::SetHTMLAlignment(int n, int alignment) {
  // Indexed by the alignment number, so the entries must stay in the order left, right, centre
  // that SetRichAlignment uses: alignment 2 sends command 57.
  static const int ids[] = {59, 60, 57};
  if (alignment < 0 || alignment > 2) return;
  if (TextType(n) == ctRTF) {
    SetRichAlignment(n, alignment);
    return;
  }
  TWeb* web = EditedWeb(n);
  if (!web) return;
  web->ExecCommandID(ids[alignment]);
  // With UseRTL on, left also sets "ltr" and right sets "rtl"; centring leaves the direction
  // alone. SetTextDirection makes the component full HTML and saves the editor as well.
  if (alignment <= 1 && CollectionSettings.UseRTL) SetTextDirection(n, alignment == 0 ? "ltr" : "rtl");
}

void TComponentHost::SetTXTAlignment(int n, int alignment) {
  const int t = TextType(n);
  if (t != ctText && t != ctSound) {
    ShowError("Wrong component type at SetTXTAlignment");
    return;
  }
  const auto a = static_cast<TAlignment>(alignment);
  data_->SetAlignment(n, a);
  // New texts take the alignment last set.
  CollectionSettings.TextAlign = AlignmentToCenter(a);
  // The flag is cleared before the load, so that the text is shown again with its new alignment.
  data_->SetContentLoaded(n, false);
  LoadComponentContent(n);
  Modify(msOwnData);
}

void TComponentHost::SetAlignment(int n, int alignment) {
  const int t = TextType(n);
  // Range and access are settled here for every branch; SetTXTAlignment casts the number just as
  // it receives it.
  if (!FullAccess() || alignment < 0 || alignment > 2) return;
  if (t == ctText || t == ctSound)
    SetTXTAlignment(n, alignment);
  else if (t == ctRTF)
    SetRichAlignment(n, alignment);
  else if (t == ctHTML)
    SetHTMLAlignment(n, alignment);
  else
    return;
  // The alignment is part of the look a template shares.
  Modify(msTemplateLook);
}

bool TComponentHost::IsReadOnly(int n) {
  const int t = TextType(n);
  return (t == ctRTF || t == ctHTML) && data_->GetReadOnly(n) != 0;
}

void TComponentHost::SetReadOnly(int n, bool on) {
  const int t = TextType(n);
  // Asking for the value already set ends here, so nothing is marked as modified.
  if (!FullAccess() || (t != ctRTF && t != ctHTML) || IsReadOnly(n) == on) return;
  // A text made read-only leaves editing first, so that what was typed is kept.
  if (on && data_->GetComponentState(n) == 0) SetComponentState(n, 2);
  data_->SetReadOnly(n, on ? 1 : 0);
  // A read-only page gives up the component menu: its right click shows the engine's menu.
  if (TWeb* web = t == ctHTML && on ? Web(n) : nullptr) web->OwnMenu = false;
  Modify(msTemplateLook | msOwnData);
}

void TComponentHost::ToggleList(int n, bool numbered) {
  if (!FullAccess() || !CheckRichTextType(n, numbered ? "numbered" : "bulleted")) return;
  if (TextType(n) == ctRTF) {
    SetComponentState(n, 0);
    auto* rtf = qobject_cast<TRtfView*>(Control(n));
    if (!rtf) return;
    QTextCursor c = rtf->textCursor();
    // Bullets on and off: the paragraph numbering of the selection, decided by its first paragraph.
    QTextDocument* doc = rtf->document();
    // The first paragraph decides for the whole selection: if it is in a list, list paragraphs up
    // to and including the last one leave their lists; if not, a new list is made.
    const QTextBlock first = doc->findBlock(c.selectionStart());
    if (first.textList()) {
      const QTextBlock last = doc->findBlock(c.selectionEnd());
      for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (QTextList* list = b.textList()) {
          list->remove(b);
          QTextCursor at(b);
          QTextBlockFormat plain = at.blockFormat();
          // QTextList::remove passes the list's indent on to the paragraph. Setting it to 0 brings
          // the text back to the margin and also drops an indent the paragraph had of its own.
          plain.setIndent(0);
          at.setBlockFormat(plain);
        }
        if (b == last) break;
      }
    } else {
      c.createList(QTextListFormat::ListDisc);
    }
    rtf->document()->setModified(true);
    return;
  }
  if (TWeb* web = EditedWeb(n)) numbered ? web->InsertNumberedList() : web->InsertBulletList();
}

void TComponentHost::IndentText(int n, bool indent) {
  if (TextType(n) != ctHTML) {
    ShowError("Only HTML components support indent commands");
    return;
  }
  // Without full access EditedWeb returns null and nothing happens, with no message.
  if (TWeb* web = EditedWeb(n)) web->Indent(indent);
}

void TComponentHost::MISplitMarkClick() {
  if (!HasCurrentComponent()) return;
  const int n = CurrentComponent;
  // The state is tested before EditedWeb, which would otherwise start editing by itself and put
  // the mark into a page the user had not opened for editing.
  if (TextType(n) != ctHTML || data_->GetComponentState(n) != 0) return;
  if (TWeb* web = EditedWeb(n)) web->PasteHTML(kSplitMark);
}

void TComponentHost::CheckSplitMarkShortcut(TWeb& web) {
  int start = 0, length = 0;
  // Two characters must stand before the caret. With the caret at 5, positions 3 and 4 are
  // selected and compared with "SP", in either case.
  if (!web.GetSelection(start, length) || start < 2) return;
  web.SetSelection(start - 2, 2);
  // On a match the two letters stay selected, so the pasted mark takes their place; otherwise the
  // caret returns to where it was.
  if (UpperCaseAscii(web.SelectedText()) == "SP")
    MISplitMarkClick();
  else
    web.SetSelection(start, 0);
}

void TComponentHost::MIdeHTMLizeClick() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  if (TextType(n) != ctHTML || data_->GetComponentState(n) != 0) return;
  TWeb* web = EditedWeb(n);
  if (!web) return;
  int start = 0, length = 0;
  if (!web->GetSelection(start, length)) return;
  if (length == 0) {
    CheckSplitMarkShortcut(*web);
    return;
  }
  if (start == 0) {
    // From the top: the tags that open the page would give the plain text their look, so the page is
    // written again without them and the selection taken anew.
    web->SetSelection(0, 0);
    // The markup of an empty selection at the top shows the tags in force there, while body holds
    // the page they are to be removed from.
    std::string selected = web->GetSelHTML(), body = web->GetHTMLText(false), common, lead;
    JoinLines(selected, " ");
    for (std::string* text : {&body, &selected})
      if (StartsWithNoCase(*text, "<P>")) text->erase(0, 3);
    // What the two texts share at their start is split off into common and not written back. What
    // remains of selected is reduced to plain text and put in front of the body.
    TakeCommonPrefix(selected, body, common);
    HTMLToAnsiText(selected, lead);
    if (web->SetHTMLText(lead + body)) {
      SetComponentState(n, emDisplay);
      SetComponentState(n, emEditing);
    }
    // The page went through two state changes, so the control is fetched again and its document
    // awaited before the selection is restored.
    web = EditedWeb(n);
    if (!web) return;
    web->SetSelection(start, length);
  }
  // The selection's markup becomes its plain text, pasted as source; source that could run is refused.
  if (!web->PasteHTML(web->SelectedText())) ShowError("Error pasting HTML\r\nThe text holds scripts or active content");
}

void TComponentHost::ApplyStyleClass(const std::string& className) {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  if (TextType(n) != ctHTML) return;
  // Outside editing there is no selection to style, so the first call just opens the component for
  // editing and a second one applies the class.
  if (data_->GetComponentState(n) != 0) {
    SetComponentState(n, 0);
    return;
  }
  TWeb* web = EditedWeb(n);
  if (!web) return;
  const std::string markup = StyleClassMarkup(web->GetSelHTML(), className);
  if (!markup.empty()) web->PasteHTML(markup);
  // Pasting changes the text around a read-point kept in this component, so the point is taken
  // again from the present selection.
  if (data_->Parameters.ReadPointComponent == n) StoreReadPoint(n);
  web->SetFocus();
}

void TComponentHost::MIHTMLMenuClick() {
  if (!HasCurrentComponent() || GetType(CurrentComponent) != ctHTML) return;
  if (TWeb* web = Web(CurrentComponent)) web->OwnMenu = false;
}

void TComponentHost::MIKorvantisMenuClick() {
  if (!HasCurrentComponent() || GetType(CurrentComponent) != ctHTML) return;
  if (TWeb* web = Web(CurrentComponent)) web->OwnMenu = true;
}

bool TComponentHost::UsesOwnMenuOf(int n) const {
  const TWeb* web = Web(n);
  // A component without a web control counts as using its own menu.
  return !web || web->OwnMenu;
}

void TComponentHost::MIPasteHTMLClick() {
  if (!HasCurrentComponent()) return;
  const std::string source = QApplication::clipboard()->text().toStdString();
  TWeb* web = EditedWeb(CurrentComponent);
  if (!web || source.empty()) return;
  // Source that could run is refused whole.
  if (!web->PasteHTML(source)) ShowError("Error pasting HTML\r\nThe pasted source holds scripts or active content");
}

void TComponentHost::InsertLink(int n, const std::string& target) {
  TWeb* web = EditedWeb(n);
  if (!web) return;
  std::string text = web->SelectedText();
  // With nothing selected the link still needs visible words.
  if (text.empty()) text = "Link";
  const std::string link = LinkMarkup(target, text);
  if (link.empty()) {
    ShowError("This address cannot be linked:\r\n" + target);
    return;
  }
  web->PasteHTML(link);
}

// ---- read-points ----

bool TComponentHost::StoreReadPoint(int n) {
  const int type = TextType(n);
  if (type != ctRTF && type != ctHTML) return false;
  int start = 0, length = 0, scrollTop = 0;
  // The two calls take their arguments in different orders: the HTML one has the scroll position
  // between start and length.
  if (type == ctHTML ? !GetHTMLSelection(n, start, scrollTop, length) : !GetTextSelection(n, start, length))
    return false;
  const TReadPoint point = ReadPointOfSelection(start, length);
  TElementParameters& p = data_->Parameters;
  p.ReadPointComponent = std::uint8_t(n);
  p.ReadPointStart = point.Start;
  // The field has 16 bits, so a length of 40000 is stored as 32767 instead of turning negative.
  p.ReadPointLength = std::int16_t(std::min<std::int32_t>(point.Length, INT16_MAX));
  // An RTF component has no scroll position here and leaves the field as it was.
  if (type == ctHTML) p.ReadPointScrollTop = scrollTop;
  Modify(4);
  return true;
}
