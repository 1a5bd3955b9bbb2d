// TComponentHost: the UTF-8 and code-page conversions of the current component's text.
#include "collection/database.h"
#include "components/ui/web_control.h"
#include "element_window/text_conversions.h"
#include "element_window/ui/component_host.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "registries/registry.h"

namespace {
// The code page offered first: the system's, which is UTF-8 here.
constexpr std::int32_t kSystemCodePage = 65001;
}  // namespace

// Three menu handlers convert the current component's text, and each returns at once without a
// current component or full access. Each calls SaveEditor before GetComponentText, so the
// comparison and the question work on the text as it stands after saving. A result equal to the
// text ends the handler before anything is written, and otherwise only mrYes lets it go on. The
// encode and decode handlers store through SetComponentText, while the code-page handler pastes
// HTML into the component's web editor.
void TComponentHost::MIEncodeUTF8Click() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  if (!IsTextType(data_->GetComponentType(n))) return;
  try {
    SaveEditor(n);
    const std::string text = GetComponentText(n);
    const std::string encoded = EncodeUTF8Text(text);
    // Pure ASCII text such as "abc" has the same bytes in UTF-8, so it ends here.
    if (encoded == text) {
      ShowInformation("UTF-8 encoding yields no change");
      return;
    }
    if (AskYesNoCancel(ConversionQuestion(text, encoded)) != mrYes) return;
    ConvertToPlainText(n, false);
    SetComponentText(n, encoded);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot encode the text as UTF-8", &e);
  }
}

void TComponentHost::MIDecodeUTF8Click() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  if (!IsTextType(data_->GetComponentType(n))) return;
  try {
    SaveEditor(n);
    const std::string text = GetComponentText(n);
    const std::string decoded = DecodeUTF8Text(text);
    if (decoded == text) {
      ShowInformation("UTF-8 decoding yields no change\r\nText: " + ConversionLine(text));
      return;
    }
    if (AskYesNoCancel(ConversionQuestion(text, decoded)) != mrYes) return;
    // True means the decoded text is stored; false leads to the fallback below, which renames the
    // text's registry member instead.
    if (SetComponentText(n, decoded)) return;
    // The component keeps its member: that member, and no other, takes the decoded text.
    const std::int32_t member = data_->GetTextItem(n);
    std::string own;
    std::int32_t p = member;
    if (member > 0) db_.TextRegistry->GetMemberText(p, own);
    // The rename goes ahead only for a positive member number that the lookup left unchanged in p
    // and whose registry text equals the component's text exactly. Otherwise it would overwrite a
    // member holding something else.
    if (member <= 0 || p != member || own != text) {
      ShowError("Cannot decode the text of this component");
      return;
    }
    db_.TextRegistry->RenameMember(member, decoded, false);
    ReloadComponentMembers(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot decode the text from UTF-8", &e);
  }
}

void TComponentHost::MIUnicodeClick() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  if (data_->GetComponentType(n) != ctHTML) {
    ShowInformation("Unicode conversions are only possible in HTML components");
    return;
  }
  try {
    SaveEditor(n);
    std::int32_t codePage = kSystemCodePage;
    // The proposed 65001 is also the upper limit; declining ends the handler before any text is
    // read.
    if (!GetIntValue("Provide Code Page for Unicode conversions", codePage, 37, 65001)) return;
    const std::string text = GetComponentText(n);
    const std::string decoded = DecodeUTF8Text(text);
    const std::string unicode = ReadInCodePage(text, int(codePage));
    // Order matters here: UTF-8 is decoded first, and that result is then read in the chosen code
    // page.
    const std::string both = ReadInCodePage(decoded, int(codePage));
    std::string chosen;
    ChooseOption("Choose the correct conversion:", {"N", "U", "D", "B"}, chosen,
                 {"No change: " + ConversionLine(text), "Unicode: " + ConversionLine(unicode),
                  "Decoded UTF-8: " + ConversionLine(decoded), "Both conversions: " + ConversionLine(both)});
    // Anything but U, D or B, including a chosen left empty, falls back to the original text and
    // so ends at the next check.
    const std::string result = chosen == "U" ? unicode : chosen == "D" ? decoded : chosen == "B" ? both : text;
    if (result == text) return;
    if (AskYesNoCancel(ConversionQuestion(text, result)) != mrYes) return;
    TWeb* web = EditedWeb(n);
    if (!web || !web->SelectAll()) {
      ShowError("Cannot convert the text of this component");
      return;
    }
    web->BorderMode = 0;
    // The chosen text is plain text: it enters the page escaped, line breaks kept.
    std::string html = EscapeHTML(result);
    // Escaping came first, or these tags would be escaped too. The pair goes before the lone "\n":
    // "a\r\nb" becomes "a<br>b", whereas the reverse order would leave a stray "\r".
    ReplaceAll(html, "\r\n", "<br>");
    ReplaceAll(html, "\n", "<br>");
    if (!web->PasteHTML(html)) {
      ShowError("Cannot convert the text of this component");
      return;
    }
    SetComponentState(n, 2);
    // Shown again from what was stored, the page took the frame of its kind (a plain text's); the
    // converted page shows none.
    if (TWeb* shown = Web(n)) {
      shown->BorderMode = 0;
      shown->SetBorderMode(0);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert the text", &e);
  }
}
