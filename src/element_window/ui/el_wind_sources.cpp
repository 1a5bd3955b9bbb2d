// TElWind: the source of a formatted or plain text viewed and edited as text (Ctrl+Shift+F6), and the
// filter of an RTF text's codes (F6).
#include <filesystem>

#include "collection/database.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/encyclopedia_cleanup.h"
#include "exchange/html_filter.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/system_info.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "navigation/web_search.h"
#include "registries/html_replace.h"
#include "registries/member_controls.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

// A filtered text goes into the component's own text member, whose number stays, and the component
// shows it again. An RTF text goes through the component's working file, which reloading the member takes
// in. A page is written as the member's page, as the page's own saving writes it: a page other elements
// show too is never rewritten for one of them, so the component gets a member of its own. False when the
// registry did not take it: the registry has said why, so the filter ends without a second message.
bool StoreFilteredText(TDatabase& db, TComponentHost& host, std::int32_t element, int n, const std::string& text) {
  if (text.empty() || !db.TextRegistry) throw std::runtime_error("The filtered text was not stored");
  const std::int32_t own = host.ComponentData().GetTextItem(n);
  if (host.GetType(n) == ctRTF) {
    WriteStringToTextFile(JoinPath(db.TempFolder(), std::to_string(element) + "-" + std::to_string(n) + ".rtf"), text);
  } else {
    std::string words;
    HTMLToUTF8Text(text, words);
    const std::int32_t stored = db.TextRegistry->SaveHTMLPage(text, words, own, element);
    if (stored <= 0) return false;
    if (stored != own) host.SetComponentMember(n, stored, true);
  }
  host.ReloadMember(n, rkText);
  return true;
}
}  // namespace

bool TElWind::CanViewSource() {
  if (CurrentAccessLevel() != alFullAccess || !host_->HasCurrentComponent()) return false;
  const std::uint8_t t = host_->GetType(host_->CurrentComponent);
  return t == ctText || t == ctRTF || t == ctHTML || t == ctScript;
}

void TElWind::MIViewSourceClick() {
  if (!CanViewSource()) return;
  TComponentHost& host = *host_;
  const int n = host.CurrentComponent;
  if (host.GetType(n) == ctScript) {
    EditScript(n);
    return;
  }
  std::string path =
      (fs::path(db_.TempFolder()) / (std::to_string(core_->ElementNo) + "-" + std::to_string(n))).string();
  try {
    // Leaving editing stores what was typed, so the source is the latest text.
    host.SetComponentState(n, emDisplay);
    // The working file of the text (".rtf", ".txt"), or a page's own file: the edit comes back when the
    // program is activated again (the working file into the member, the page from its file).
    std::string name;
    const std::int32_t member = host.ComponentData().GetTextItem(n);
    const bool rtf = member > 0 && db_.TextRegistry && db_.TextRegistry->GetMemberFormat(member) == tfRTF;
    if (rtf) SystemUi().SetWaitCursor(true);
    const bool found = GetComponentFile(n, true, path, name);
    if (rtf) SystemUi().SetWaitCursor(false);
    if (!found) {
      ShowInformation("No file has been linked or imported");
      return;
    }
    core_->OutsideEdit = true;
    if (!OpenInTextEditor(path)) {
      core_->OutsideEdit = false;
      ShowError("Cannot view the source file " + path);
      return;
    }
    core_->ReloadPending = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot view the source file " + path, &e);
  }
}

void TElWind::MIWebSearchClick() {
  // Separators at either end belong to the sentence, not to what is searched.
  auto trimmed = [](std::string t) {
    const char* const marks = " +,-.;";
    const std::size_t first = t.find_first_not_of(marks);
    if (first == std::string::npos) return std::string();
    return t.substr(first, t.find_last_not_of(marks) - first + 1);
  };
  try {
    std::string text = trimmed(host_->ReadSelection(false));
    if (text.empty()) {
      int n = 0;
      text = trimmed(host_->GetTitleText(n, false));
      if (n > 0) host_->SetCurrentComponent(n);
    }
    if (MessageSink().InputQuery("Searching", "Text:", text)) {
      text = trimmed(text);
      if (!text.empty()) SearchWebFor(text, [this](const std::string& t) {
        if (OnSearchCollectionText) OnSearchCollectionText(t);
      });
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot search the web", &e);
  }
  SetDefaultFocus();
}

void TElWind::MIFilterClick() {
  if (CurrentAccessLevel() != alFullAccess) return;
  TComponentHost& host = *host_;
  int n = host.HasCurrentComponent() ? host.CurrentComponent : 0;
  const std::uint8_t t = host.GetType(n);
  if (t != ctRTF && t != ctHTML) {
    // The first HTML component from the first on.
    n = 0;
    for (int k = 1; k <= host.ComponentCount() && n == 0; ++k)
      if (host.GetType(k) == ctHTML) n = k;
    if (n == 0) return;
    host.SetCurrentComponent(n);
  }
  // Filter requests already waiting (a key pressed again meanwhile) are dropped, each with a beep: the
  // filter runs once.
  filterDraining_ = true;
  QCoreApplication::sendPostedEvents(this, TPostedMessageEvent::TypeOf(WM_ELWIND_FILTER));
  filterDraining_ = false;
  try {
    host.SaveEditors();
    const std::int32_t member = host.ComponentData().GetTextItem(n);
    const int format = member > 0 && db_.TextRegistry ? db_.TextRegistry->GetMemberFormat(member) : int(tfAnsiText);
    if (format == tfRTF) {
      if (host.GetType(n) == ctRTF)
        FilterRTFComponent(n);
      else
        ShowInformation("Cannot filter RTF texts in non-RTF components");
    } else if (format == tfHTML) {
      if (host.GetType(n) != ctHTML)
        ShowInformation("Cannot filter HTML texts in non-HTML components");
      else
        FilterArticle(n);
    }
    SetDefaultFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot filter the source file", &e);
  }
}

void TElWind::FilterRTFComponent(int n) {
  TComponentHost& host = *host_;
  auto* rtf = qobject_cast<TRtfView*>(host.Control(n));
  if (!rtf || !db_.TextRegistry) return;
  try {
    const int state = host.ComponentData().GetComponentState(n);
    const QTextCursor cursor = rtf->textCursor();
    const int start = cursor.selectionStart(), length = cursor.selectionEnd() - cursor.selectionStart();
    const long long before = rtf->document()->characterCount() - 1;
    // The read-point is where the reader stands before the text changes under it.
    if (host.ComponentData().Parameters.ReadPointComponent == n) host.StoreReadPoint(n);
    std::string letters;
    ChooseCheckedLetters("Select RTF codes to be filtered:", RTFFilterLetters,
                         {"Tables", "White font", "Bullets", "Tabs", "Multiple spaces", "Hyperlinks",
                          "All angle brackets!", "Display size gain"},
                         letters);
    if (letters.size() != 8) return;
    RTFFilterLetters = letters;
    const std::int32_t member = host.ComponentData().GetTextItem(n);
    TRtfText document;
    db_.TextRegistry->LoadRTFIntoEditor(document, member);
    const std::string original = document.SaveRTF();
    // The text as it was before the last filter run stays beside the collection's working files.
    WriteStringToTextFile(JoinPath(db_.TempFolder(), "unfiltered.rtf"), original);
    std::string filtered = FilterRTFText(original);
    if (filtered.empty()) filtered = "RTF code";
    if (filtered != original) StoreFilteredText(db_, host, core_->ElementNo, n, filtered);
    host.SelectText(n, start, length);
    host.SetComponentState(n, state);
    const long long after = rtf->document()->characterCount() - 1;
    if (letters.find('D') != std::string::npos && after <= before)
      ShowInformation("File size reduced by " + std::to_string(before - after) + " bytes");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering RTF file", &e);
  }
}

void TElWind::FilterArticle(int n) {
  TComponentHost& host = *host_;
  try {
    const int state = host.ComponentData().GetComponentState(n);
    auto* web = qobject_cast<TWeb*>(host.Control(n));
    int start = 0, length = 0;
    if (web && !web->Editable()) web = nullptr;
    const bool noted = web && web->GetSelection(start, length);
    if (!noted) length = 0;
    // The reader's place comes back after the page was filtered and reloaded.
    const auto restore = [&] {
      host.SetComponentState(n, state);
      if (noted) host.SelectText(n, start, length);
    };
    if (web && host.ComponentData().Parameters.ReadPointComponent == n) host.StoreReadPoint(n);
    // A whole encyclopedia article is cleaned as one when the user wants it, its site name shortened
    // in the visible text only.
    std::string html, text;
    host.ComponentData().GetComponentHTML(n, html);
    HTMLToUTF8Text(html, text);
    const std::string siteName = "Wikipedia, the free encyclopedia";
    if (length == 0 && text.find(siteName) != std::string::npos && AskYesNo("Apply Wikipedia filter?") == mrYes) {
      std::string shortened;
      if (ReplaceTextInHTML(html, siteName, "Wikipedia", shortened, 0)) {
        const std::string cleaned = CleanWikipediaArticle(shortened);
        if (cleaned != html) StoreFilteredText(db_, host, core_->ElementNo, n, cleaned);
      }
      restore();
      return;
    }
    if (!SelectHTMLFilterOptions()) {
      SetDefaultFocus();
      return;
    }
    FilterHTMLComponent(n, length > 0);
    restore();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering HTML file", &e);
  }
}

void TElWind::FilterHTMLComponent(int n, bool selectionOnly) {
  TComponentHost& host = *host_;
  if (!db_.TextRegistry) return;
  try {
    if (selectionOnly) {
      auto* web = qobject_cast<TWeb*>(host.Control(n));
      if (!web || !web->Editable()) return;
      // The selection's markup is filtered and takes its place: its look and links stay where the
      // rules keep them.
      web->WidenSelectionToElements();
      const std::string html = web->GetSelHTML();
      std::string cleaned;
      FilterHTML(html, cleaned);
      if (!web->PasteHTML(cleaned)) throw std::runtime_error("The selection was not replaced");
      host.SaveEditors();
      return;
    }
    host.SaveEditors();
    std::string original, filtered;
    host.ComponentData().GetComponentHTML(n, original);
    FilterHTML(original, filtered);
    // Filtered in place: the component keeps its member.
    if (filtered != original) StoreFilteredText(db_, host, core_->ElementNo, n, filtered);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot filter HTML text", &e);
  }
}
