// The element window's templates: saving the element as a named template or into a template file,
// loading a template file, the template chooser and the swap of question and answer.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <exception>
#include <string>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "collection/settings.h"
#include "element_window/element_templates.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {

bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }

// A text as the element's title would show it.
std::string TitleText(const std::string& text) {
  std::string plain;
  HTMLToPlainText(text, 1, plain);
  // Trims line breaks and spaces from both ends. "\r\n Why?\r\n" gives first 3 and last 6, so four
  // characters remain, "Why?"; a text of nothing but these characters gives npos and becomes
  // empty.
  const auto first = plain.find_first_not_of("\r\n ");
  const auto last = plain.find_last_not_of("\r\n ");
  plain = first == std::string::npos ? std::string() : plain.substr(first, last - first + 1);
  ToSingleLine(plain);
  return plain;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// the window's own virtual operations

void TElWind::SetElementType(std::uint8_t type, bool ask) {
  // Element types run from 0 to 2; the template type 3 that fits every element is no type an
  // element can have, so it is ignored here.
  if (core_->ElementNo == 0 || type > 2) return;
  try {
    core_->SetElementMode(emDisplay);
    db_.ChangeElementType(core_->ElementNo, ElementType(type), ask, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change element type", &e);
  }
}

// Runs each time the Template menu is about to open. Detaching, imposing and the source view make
// sense just for an element with a template, so the three share one condition, which looks the
// template up only in an open collection.
void TElWind::UpdateTemplateMenu() {
  const bool templated = core_->ElementNo != 0 && db_.IsOpen && db_.GetElementTemplate(core_->ElementNo) != 0;
  const auto set = [this](const char* name, bool enabled) {
    if (auto* a = findChild<QAction*>(name)) a->setEnabled(enabled);
  };
  if (auto* a = findChild<QAction*>("MISwapSourceView")) a->setChecked(core_->SourceView);
  for (const char* name : {"MIDetachTemplate", "MIImposeTemplate", "MISwapSourceView"}) set(name, templated);
  set("MISaveToFile", db_.IsOpen && OnChooseTemplateFileToSave);
  const QClipboard* clipboard = QGuiApplication::clipboard();
  set("MIPasteTemplate1", clipboard && !clipboard->text().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// named templates

std::int32_t TElWind::SaveAsNamedTemplate(bool withObjects) {
  // A result of 0 means that no template was stored: a precondition failed, the user gave no name,
  // or storing failed. UseTemplateAsDefault relies on this.
  if (!FullAccess() || core_->ElementNo == 0 || !db_.TemplateRegistry) return 0;
  std::string proposed, name;
  db_.GetDisplayTitle(core_->ElementNo, proposed);
  if (!AskTemplateName(*db_.TemplateRegistry, proposed, name)) return 0;
  return SaveNamedTemplate(name, withObjects);
}

// Stores the shown components under the name and then reloads the element through the new
// template. Errors are reported here and give 0.
std::int32_t TElWind::SaveNamedTemplate(const std::string& name, bool withObjects) {
  if (!FullAccess() || core_->ElementNo == 0) return 0;
  try {
    SaveElement();
    const std::int32_t member =
        StoreNamedTemplate(db_, host_->ComponentData(), name, withObjects, core_->ElementNo);
    if (member == 0) return 0;
    // The element is shown through its new template from now on.
    core_->TemplateUsed = member;
    core_->CurrentTemplate = member;
    // The edits were saved at the start, so nothing is pending when the components are rebuilt.
    core_->SetModifyStatus(0);
    core_->InvalidateComponents(true);
    core_->ActivateElement(false);
    return member;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving named template", &e);
    return 0;
  }
}

// The type is read before saving, since saving reloads the element. If no template comes of it,
// the category keeps its present default.
void TElWind::UseTemplateAsDefault() {
  if (!FullAccess()) return;
  const std::int32_t type = GetElementType();
  const std::int32_t member = SaveAsNamedTemplate(false);
  if (member != 0) SetCategoryDefaultTemplate(db_, type, member);
}

// ---------------------------------------------------------------------------------------------
// template files

std::function<std::string()> TElWind::OnChooseTemplateFileToSave;
// Static slots like these are empty until assigned, and calling an empty std::function throws, so
// test one before use as SaveToFile does.
std::function<std::int32_t(std::int32_t)> TElWind::OnAskElementNumber;

// False covers a closed collection, a missing chooser, a cancelled choice and a failed write.
bool TElWind::SaveToFile() {
  if (!db_.IsOpen || !OnChooseTemplateFileToSave) return false;
  SaveElement();
  const std::string file = OnChooseTemplateFileToSave();
  if (file.empty()) return false;
  // Declining to replace the file writes nothing; the user chose it, so it is no failure.
  if (IsExistingFile(file) && !ConfirmReplaceFile(file, "", "template")) return true;
  return WriteTemplateFile(host_->ComponentData(), file);
}

// The try block covers just the choosing of the file; LoadTemplateFile reports its own failures.
void TElWind::LoadTemplateFromFile() {
  if (!FullAccess() || core_->ElementNo == 0) return;
  std::string file;
  try {
    file = ChooseFileWithFilter(TemplateFilesFolder(db_, false), TemplateFileDefaultName, "Template file|*.TPL",
                                "Select a template file", true);
  } catch (const std::exception&) {
    ShowError("Cannot load template from file");
    return;
  }
  if (file.empty() || !IsExistingFile(file)) return;
  LoadTemplateFile(file);
}

// Replaces the element's components with those of the file, reading into a set of its own so that
// nothing stored changes until the whole file has been read.
bool TElWind::LoadTemplateFile(const std::string& fileName) {
  const std::int32_t element = core_->ElementNo;
  if (!FullAccess() || element == 0) return false;
  SaveElement();
  TComponentData own(&db_), templ(&db_), merged(&db_);
  // Of the three sets filled here the element's own is the one needed later: its parameters seed
  // the loaded set, and its registrations are released once the new components are stored.
  db_.MergeTemplateComponents(element, own, templ, merged);
  TComponentData loaded(&db_);
  loaded.Parameters = own.Parameters;
  // Reading registers the element with the file's members; the stored components give up theirs
  // only once the new ones are written (a member unused in between would be deleted).
  bool ok = ReadTemplateFile(loaded, fileName, element);
  if (ok) {
    try {
      // The file's layout replaces the element's: the element no longer follows a template.
      if (!loaded.Save(element)) throw std::runtime_error("The components were not written");
      db_.SetElementTemplate(element, 0);
      own.RemoveUsers();
    } catch (const std::exception&) {
      // The old components remain the element's, so here the new set withdraws its registrations
      // and the old one keeps its own.
      loaded.RemoveUsers();
      ShowError("Cannot load template from: " + fileName);
      ok = false;
    }
  }
  // Either way the window shows what the collection now holds: never a half-read set.
  core_->SetModifyStatus(0);
  host_->ComponentData().SetModified(false);
  // Read back from the database instead of assumed: 0 after a successful load, the former template
  // after a file that could not be read.
  core_->TemplateUsed = db_.GetElementTemplate(element);
  core_->InvalidateComponents(true);
  core_->ActivateElement(false);
  if (ok) AdjustTitle();
  return ok;
}

// ---------------------------------------------------------------------------------------------
// the template registry as a chooser

void TElWind::ChooseTemplate() {
  // Opens the chooser in the mode that InstallTemplateLinks turns into a plain attach. The choice
  // comes back later through LoadTemplate, not as a result of this call.
  if (!FullAccess() || core_->ElementNo == 0 || !db_.TemplateRegistry) return;
  if (!OpenRegistryWindow(rkTemplate, 0, nullptr)) return;
  RegistryWindow(rkTemplate)->OpenForLink(ltApplyTemplate1, this, db_.GetElementTemplate(core_->ElementNo), 0,
                                          core_->ElementNo);
}

// Replacing ends in LoadTemplate mode 0, which rewrites the element's own data; applying ends in
// mode 1, which changes the link alone.
void TElWind::LinkTemplateFromRegistry(bool replace) {
  if (!FullAccess() || core_->ElementNo == 0 || !db_.TemplateRegistry) return;
  // Nothing opens at user level 1 or below, or while the registry has no entries to choose from.
  if (CollectionSettings.UserLevel <= 1 || db_.TemplateRegistry->HighestPosition < 1) return;
  if (!OpenRegistryWindow(rkTemplate, 0, nullptr)) return;
  RegistryWindow(rkTemplate)->OpenForLink(replace ? ltApplyTemplate : ltApplyTemplate1, this,
                                          db_.GetElementTemplate(core_->ElementNo), 0, core_->ElementNo);
}

// Passes 0 as the present template, since adding components does not depend on the one attached.
void TElWind::MIAddTemplateClick() {
  if (!FullAccess() || core_->ElementNo == 0) return;
  if (!OpenRegistryWindow(rkTemplate, 0, nullptr)) return;
  RegistryWindow(rkTemplate)->OpenForLink(ltAddTemplate, this, 0, 0, core_->ElementNo);
}

// ---------------------------------------------------------------------------------------------
// question and answer

void TElWind::SwapQuestionAnswer() {
  // Swaps in the window's component data, saves, and reloads. If either side is missing it leaves
  // before marking or saving a change.
  const std::int32_t element = core_->ElementNo;
  if (!FullAccess() || element == 0) return;
  try {
    // Text still being typed must reach the component data first, or the swap would work on its
    // older state.
    host_->SaveEditors();
    TComponentData& data = host_->ComponentData();
    int question = 0, answer = 0;
    switch (SwapQuestionAndAnswer(data, question, answer)) {
      case TSwapOutcome::NoQuestion: ShowInformation("No question components"); return;
      case TSwapOutcome::NoAnswer: ShowInformation("No answer components"); return;
      case TSwapOutcome::Swapped: break;
    }
    // A title typed by hand stays; one taken from the question follows its text.
    const bool titleFromQuestion = host_->TitleComponent == question;
    // The swap is marked as a change of the element's own data before the save that has to write
    // it.
    core_->SetModifyStatus(msOwnData);
    SaveElement();
    if (titleFromQuestion) {
      std::string newText;
      // Read after the swap, so this is the question's new text. If it comes out empty as a title,
      // the old title stays.
      data.GetComponentText(question, newText);
      const std::string newTitle = TitleText(newText);
      if (!newTitle.empty()) SetElementTitle(newTitle);
    }
    core_->InvalidateComponents(true);
    core_->ActivateElement(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot swap question with answer", &e);
  }
}
