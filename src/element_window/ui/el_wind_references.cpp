// TElWind: reference labels marked in an article, the reference block that travels with extracts,
// citations, the reference text and the reference button's hint.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QString>
#include <QToolButton>

#include "collection/database.h"
#include "components/component_records.h"
#include "foundation/ui/ui_helpers.h"
#include "components/naming.h"
#include "element_window/references_text.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/page_access.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "registries/references.h"
#include "registries/registry.h"

// Turns a selection in an HTML component into an in-text reference label, and reads references
// back as tags, citations and plain text. The menu items and the label chooser all lead to
// SetReferenceField, which pastes the label, renews the page's reference block and stores the
// result. Reading has two sources: the tag methods parse a component's stored text together with
// the registry's block, while the citation and the reference text come from the registry member
// alone. CurrentReferenceTag is the cache they share; marking replaces it, CurrentReference fills
// it when empty, and the button's hint shows it.
void TElWind::CreateReferenceMenu(QMenu* parent) {
  QMenu* menu = AddSubmenu(parent, "MIReference", "Re&ference");
  menu->setStatusTip("Mark portions of text as reference items proliferating along extracts");
  auto add = [&](const char* name, const char* text, const QKeySequence& key, const char* hint, auto handler) {
    return AddKeyedMenuItem(this, menu, name, text, key, hint, handler);
  };
  add("MISelectReference", "&Select label", QKeySequence(Qt::ALT | Qt::Key_Q),
      "Select an appropriate label from the list of choices", [this] { MISelectReferenceClick(); });
  menu->addSeparator();
  add("MITitleRef", "&Title", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("Title"); });
  add("MIAuthor", "&Author", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("Author"); });
  add("MIDateRef", "&Date", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("Date"); });
  add("MISource", "S&ource", QKeySequence(), "Mark a portion of text with the source journal or webpage",
      [this] { SetReferenceField("Source"); });
  add("Email1", "&E-mail", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("E-mail"); });
  add("Link1", "&Link", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("Link"); });
  add("MICommentRef", "&Comment", QKeySequence(), "Mark a portion of text with reference labels",
      [this] { SetReferenceField("Comment"); });
  menu->addSeparator();
  add("MIShowCitation", "Show c&itation", QKeySequence(), "Show a formatted citation reference based on reference labels",
      [this] { MIShowCitationClick(); });
  add("MIInsertCitation", "I&nsert citation", QKeySequence(),
      "Insert a formatted citation reference based on reference labels", [this] { MIInsertCitationClick(); });
  add("MIShowReference", "Show &reference", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3),
      "Collect and display the reference data for the current text", [this] { MIShowReferenceClick(); });
  add("MICopyReference", "Co&py reference", QKeySequence(), "Copy reference data to the clipboard",
      [this] { MICopyReferenceClick(); });
}

void TElWind::MISelectReferenceClick() {
  std::string chosen;
  // Keys and captions pair up by position, so M stands for Comment and C for Cancel.
  ChooseOption("Select the reference label", {"T", "D", "A", "S", "E", "L", "M", "C"}, chosen,
               {"&Title", "&Date", "&Author", "&Source", "&E-mail", "&Link", "&Comment", "Cancel"});
  // The first character is read only when exactly one came back. An answer of any other length
  // gives an empty label, which ends the command without touching the page.
  const std::string label = chosen.size() == 1 ? ReferenceLabelOfKey(chosen[0]) : std::string();
  if (label.empty()) {
    ActivateWindow();
    return;
  }
  SetReferenceField(label);
}

void TElWind::SetReferenceField(const std::string& label) {
  TComponentHost& host = *host_;
  if (host.CurrentComponent == 0) return;
  const int n = host.LocateEditedText();
  // The component to mark comes from LocateEditedText, not from CurrentComponent, and n is used
  // for everything below. Only an HTML component can take a label.
  if (n == 0 || host.GetType(n) != ctHTML) return;
  try {
    TWeb* web = PageOf(host, n, true);
    if (!web) return;
    // Selection and scroll position are taken before the page changes, because replacing its whole
    // HTML further down loses both.
    int start = 0, scrollTop = 0, length = 0;
    host.GetHTMLSelection(n, start, scrollTop, length);
    const bool readPointHere = host.ComponentData().Parameters.ReadPointComponent == n;
    std::string value = ReferenceValueOfSelection(label, web->GetSelHTML(), Now());
    if (value.empty()) {
      ShowInformation("The selection is empty");
      return;
    }
    // These four labels join the new value to the one the page already carries under the same tag,
    // such as "#Author:". E-mail, Link and Comment go on with the new value alone.
    if (label == "Title" || label == "Source" || label == "Author" || label == "Date") {
      std::string plain;
      HTMLToAnsiText(web->GetHTMLText(false), plain);
      std::string old = ExtractReferenceTag(plain, "#" + label + ":");
      ParseReferenceFields(label, old);
      if (!old.empty()) value = ChainReferences(value, old);
      // An empty result of the chaining leaves nothing to mark, so the page stays as it is and
      // only gets the focus back.
      if (value.empty()) {
        host.FocusComponent(n);
        return;
      }
    }
    if (label == "Title") {
      SetElementTitle(value);
      host.TitleComponent = 0;
    }
    // The label replaces the selected text where it stands: a selection that reaches over the end of a
    // heading (as a triple click selects one) or takes a whole element would put the label beside the
    // emptied heading, which loses its look.
    if (length > 0 && !web->SetSelection(start, length)) throw std::runtime_error("The selection was lost");
    // The label is pasted before the page is read back, so the text given to RenewReferenceBlock
    // already contains it. In the other order SetHTMLText would overwrite the page without the
    // label.
    if (!web->PasteHTML(InTextReferenceLabel(label, value))) throw std::runtime_error("The page refused the label");
    const std::string page = RenewReferenceBlock(web->GetHTMLText(false), label, value);
    if (!web->SetHTMLText(page)) throw std::runtime_error("The page refused the reference block");
    host.SaveEditors();
    // The caret behind the label, where reading goes on (positions count characters, not bytes).
    const int at = start + int(label.size()) + int(QString::fromStdString(value).size()) + 2;
    // With start 10, label "Title" and value "Übung" the caret goes to 10 + 5 + 5 + 2 = 22.
    // Counting the value's bytes would give 6 instead of 5 and put the caret one place too far.
    host.RestoreHTMLSelection(n, at, scrollTop, 0);
    // The label is where reading goes on in this component; a read-point kept in another component no
    // longer tells where the reading stopped.
    if (readPointHere) {
      host.StoreReadPoint(n);
    } else {
      host.ComponentData().ClearReadPoint();
      // Clearing the read point changes the element's own data, so it has to be marked as modified
      // here.
      core_->SetModifyStatus(msOwnData);
    }
    host.FocusComponent(n);
    // The cache is renewed from the page just written and before the hint is updated; otherwise
    // the hint would still show the reference from before the marking.
    CurrentReferenceTag = ReferenceBlockLines(page);
    UpdateReferenceButtonHint();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set the reference label " + label, &e);
  }
}

// Parses the stored text of one component, with the registry's block added behind it for an HTML
// component whose element has a reference member. Edits still open in an editor are not seen
// unless the editors were saved first.
std::string TElWind::GetReferenceTag(int compNo) {
  try {
    std::string text = StoredTextOf(*host_, compNo);
    // A page shows the element's reference block beside its own text (the block is never stored in it).
    if (host_->GetType(compNo) == ctHTML && core_->ElementNo != 0)
      if (auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get()))
        if (const std::int32_t member = db_.GetElementReference(core_->ElementNo); member > 0)
          text += references->GetReferenceBlock(member);
    return ReferenceTagOfText(core_->ElementNo, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating reference tag", &e);
    // After an error the tag is empty, which GetFirstReferenceTag takes as "no reference here" and
    // goes on to the next component.
    return {};
  }
}

// compNo matters only while the cache is empty; a filled cache is returned whatever component is
// asked for. An element without a reference leaves it empty, so the next call searches again.
const std::string& TElWind::CurrentReference(int compNo) {
  if (CurrentReferenceTag.empty() && core_->ElementNo != 0)
    CurrentReferenceTag = compNo != 0 ? GetReferenceTag(compNo) : GetFirstReferenceTag();
  return CurrentReferenceTag;
}

std::string TElWind::GetFirstReferenceTag() {
  try {
    // GetReferenceTag reads stored text, so pending edits must be stored before the search.
    host_->SaveEditors();
    TComponentData& data = host_->ComponentData();
    // Components count from 1, and the lowest-numbered text component with a tag wins.
    for (int n = 1; n <= data.ComponentNo; ++n) {
      const std::uint8_t type = data.GetComponentType(n);
      if (type != ctText && type != ctRTF && type != ctHTML) continue;
      std::string tag = GetReferenceTag(n);
      if (!tag.empty()) return tag;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting references", &e);
  }
  return {};
}

void TElWind::UpdateReferenceButtonHint() {
  if (core_->ElementNo == 0) return;
  const std::string& tag = CurrentReference();
  const std::int32_t source = host_->ComponentData().Parameters.Hyperlink;
  // A link of 0 or one to an element that is gone gives an empty caption, and the hint is then
  // built from the tag alone.
  const std::string caption = source != 0 && db_.ElementExists(source) ? ElementCaption(source) : std::string();
  HyperlinkBtn->setToolTip(PlainToolTip(QString::fromStdString(ReferenceButtonHint(caption, tag))));
}

std::string TElWind::GetCitation() {
  host_->SaveEditors();
  // Without a reference member the record stays as constructed and is formatted like that, so
  // callers need no separate case.
  TReference ref;
  const std::int32_t member = core_->ElementNo != 0 ? db_.GetElementReference(core_->ElementNo) : 0;
  auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get());
  if (member > 0 && references) {
    std::int32_t p = member;
    references->GetReference(p, ref);
  }
  return FormatCitation(ref, false);
}

std::string TElWind::GetReferenceText() {
  const std::int32_t member = core_->ElementNo != 0 ? db_.GetElementReference(core_->ElementNo) : 0;
  auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get());
  if (member <= 0 || !references) return {};
  return ReferenceBlockAsText(references->GetReferenceBlock(member));
}

void TElWind::MIShowCitationClick() { ShowInformation(GetCitation()); }

void TElWind::MIInsertCitationClick() {
  // Only a page takes the citation; other components are left as they are.
  const int n = host_->CurrentComponent;
  if (n == 0 || host_->GetType(n) != ctHTML) return;
  // Building the citation saves the editors, so the page is fetched only afterwards and no page
  // pointer is held across the save.
  const std::string citation = GetCitation();
  if (TWeb* web = PageOf(*host_, n, true)) web->PasteHTML(CitationParagraph(citation));
}

void TElWind::MIShowReferenceClick() {
  host_->SaveEditors();
  std::string text = GetReferenceText();
  // For display the tag signs become spaces, so "#Title:" reads " Title:". The copy command keeps
  // them.
  ReplaceAllEx(text, "#", " ", frMatchCase);
  ShowInformation(text);
}

void TElWind::MICopyReferenceClick() {
  QApplication::clipboard()->setText(QString::fromStdString(GetReferenceText()));
}
