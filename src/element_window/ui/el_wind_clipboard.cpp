// TElWind: whole elements on the clipboard, as element text or as their plain texts, and the general
// paste that goes by what the clipboard holds.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <exception>
#include <memory>

#include "collection/database.h"
#include "collection/history.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/element_text.h"
#include "components/element_text_reader.h"
#include "element_window/command_rules.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/element_text_export.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/ui/system_ui.h"
#include "registries/registry.h"

namespace {
void PutText(const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); }

// The export options of a clipboard copy, restored when the copy is done.
class TClipboardExportOptions {
 public:
  TClipboardExportOptions() : saved_(ElementExportOptions()) {
    TElementExportOptions& o = ElementExportOptions();
    o.Mode = 2;
    o.Components = o.LearningProcess = o.RepetitionHistory = true;
  }
  ~TClipboardExportOptions() { ElementExportOptions() = saved_; }

 private:
  TElementExportOptions saved_;
};
}  // namespace

std::string TElWind::ElementToText() {
  const std::int32_t element = core_->ElementNo;
  if (element == 0) return {};
  try {
    core_->SaveElement();
    const TClipboardExportOptions options;
    TElementTextLines lines;
    TElementTextWriter out(lines);
    ElementTextLines(element, out);
    return JoinElementText(lines);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting element to text", &e);
  }
  return {};
}

void TElWind::CopyElementTextToClipboard() {
  const std::string text = ElementToText();
  if (!text.empty()) PutText(text);
}

void TElWind::GetTexts(std::vector<std::string>& lines, bool questionAnswer) {
  host_->ComponentData().GetTexts(lines, !questionAnswer, false, false);
}

void TElWind::GetTextsAsString(std::string& text) {
  text.clear();
  try {
    std::vector<std::string> lines;
    GetTexts(lines, false);
    for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  } catch (const std::exception&) {
    // The statistics dump goes on without the texts.
  }
}

void TElWind::CopyElementTexts(bool questionAnswer) {
  if (core_->ElementNo == 0) return;
  try {
    host_->SaveEditors();
    TComponentData& data = host_->ComponentData();
    std::vector<std::string> lines;
    GetTexts(lines, questionAnswer && data.FirstQuestionText() != 0 && data.FirstAnswerText() != 0);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    text += TextsMarkerLine(core_->ElementNo);
    PutText(text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error copying element texts to clipboard", &e);
  }
}

// The shown element's own data give way to others: its task leaves its list, its members lose it as a
// user, its controls go. Its record stays to be overwritten in place, so that its component block and its
// history chain are reused.
void TElWind::EraseElementData() {
  const std::int32_t element = core_->ElementNo;
  TComponentData old(&db_);
  bool loaded = old.Load(element);
  if (loaded && old.Parameters.TaskEntry != 0) {
    db_.ClearElementTask(element);
    loaded = old.Load(element);
  }
  if (loaded) old.RemoveUsers();
  host_->DestroyComponents();
}

bool TElWind::ReadElementText(const std::string& text) {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return false;
  TComponentData scratch(&db_);
  bool scratchUsers = false;
  try {
    TElementTextLines lines = SplitElementText(text);
    if (DropOutsideFileReferences(lines, db_.BasePath) > 0)
      ShowInformation("Files named outside the collection were left out of the pasted element");
    // The record, title, reference and history first; the components then into a scratch set, so that
    // a text that cannot be read leaves the shown element as it was.
    TElementData info;
    InitElementData(info, db_, element, false, true, true, false, nullptr);
    TElementTextLines first = lines;
    // The reader has reported why the text cannot be read: one message is enough.
    if (!ReadElementFromList(db_, first, info)) return false;
    scratch.ElementNo = element;
    TElementTextImport& import = ElementTextImport();
    import = TElementTextImport();
    import.RenumberingActive = true;
    if (info.NumberInFile > 0) import.Renumbering[info.NumberInFile] = element;
    bool read = false;
    {
      const TElementTextRun run;
      TElementData data;
      InitElementData(data, db_, element, false, false, false, true, &scratch);
      data.ReadInfo = false;  // read above
      TElementTextLines second = lines;
      scratchUsers = true;
      read = ReadElementFromList(db_, second, data);
    }
    import = TElementTextImport();
    if (!read) {
      scratch.RemoveUsers();
      return false;
    }

    // Success: the shown element's data give way to what was read.
    core_->DeactivateElement();
    EraseElementData();
    db_.IntegrateElementInfo(element, info.ElementInfo);
    if (!info.History.empty()) {
      if (info.NumberInFile != element) CheckElementHistoryNumbers(db_, info.History, info.NumberInFile, element);
      SaveElementHistory(db_, info.History);
    }
    if (auto* references = dynamic_cast<TReferenceRegistry*>(db_.ReferenceRegistry.get()); references && !info.Reference.empty())
      references->SetTransferredReferences(element, info.Reference);
    scratchUsers = false;
    if (!scratch.Save(element)) throw std::runtime_error("The components cannot be written");
    db_.RelinkAddedElements();
    db_.SaveOutstandingQueues();
    InvalidateComponents(true);
    ActivateElement(false);
    core_->SetElementMode(emDisplay);
    if (!info.Title.empty()) SetElementTitle(info.Title);
    LearningNeighbours().PostElementChanged(element);
    return true;
  } catch (const std::exception& e) {
    ElementTextImport() = TElementTextImport();
    if (scratchUsers) scratch.RemoveUsers();
    ShowErrorWithException("Error parsing text with element data", &e);
  }
  return false;
}

void TElWind::PasteElementData() {
  try {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return;
    ReadElementText(mime->text().toStdString());
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot paste element data from clipboard", &e);
  }
}

void TElWind::PasteAsNewItem() {
  if (CurrentAccessLevel() != alFullAccess) return;
  try {
    if (AppendNewElement(std::uint8_t(ElementType::Item), false) == 0) return;
    PasteElementData();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error pasting element", &e);
  }
}

void TElWind::PasteFromClipboard(int compNo) {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || core_->ElementNo == 0) return;
  const std::string text = mime->hasText() ? mime->text().toStdString() : std::string();
  switch (RecognizePaste(mime->hasImage(), mime->hasText(), HoldsWave(mime), text)) {
    case TPasteKind::Nothing:
      break;
    case TPasteKind::Text:
      // The text goes in even when a picture came with it.
      host_->PasteIntoComponent();
      break;
    case TPasteKind::Bitmap:
      PasteImage(compNo);
      break;
    case TPasteKind::Wave:
      PasteSound(compNo);
      break;
    case TPasteKind::Element:
      PasteAsNewItem();
      break;
    case TPasteKind::Video: {
      const int n = host_->CurrentComponent;
      if (CurrentAccessLevel() == alFullAccess && n >= 1 && host_->GetType(n) == ctHTML) {
        host_->SetComponentText(n, VideoMarkupOf(text));
        host_->SetReadOnly(n, true);
      } else {
        // Without an HTML component the markup goes in as plain text.
        host_->PasteIntoComponent();
      }
      break;
    }
  }
}

void TElWind::MIComponentPasteClick() { PasteFromClipboard(host_->CurrentComponent); }

void TElWind::InvSelectAll1Click() { host_->SelectAllText(host_->CurrentComponent); }

void TElWind::MICopyTextsClick() {
  TComponentData& data = host_->ComponentData();
  const bool shown = core_->ElementNo != 0;
  TCopyMenuState s;
  s.Component = shown && data.ComponentNo > 0;
  s.QA = shown && data.FirstQuestionText() != 0 && data.FirstAnswerText() != 0;
  for (int n = 1; shown && n <= data.ComponentNo; ++n) {
    const std::uint8_t t = data.GetComponentType(n);
    s.Text = s.Text || t == ctText || t == ctSpell || t == ctSound || t == ctRTF || t == ctHTML;
  }
  s.ElementText = shown;
  struct {
    const char* name;
    bool enabled;
    TCopyItem item;
  } items[] = {{"MICopyQA", s.QA, TCopyItem::QA},
               {"MICopyComponent", s.Component, TCopyItem::Component},
               {"MICopyText", s.Text, TCopyItem::Text},
               {"MICopyElementText", s.ElementText, TCopyItem::ElementText}};
  const TCopyItem ctrlC = CtrlCTarget(s);
  for (const auto& i : items) {
    auto* a = findChild<QAction*>(i.name);
    if (!a) continue;
    a->setEnabled(i.enabled);
    a->setShortcut(i.item == ctrlC ? QKeySequence(Qt::CTRL | Qt::Key_C) : QKeySequence());
  }
}

void TElWind::MICopyComponentClick() {
  if (host_->HasCurrentComponent()) host_->MICopyClick();
}
