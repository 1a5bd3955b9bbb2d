// TElWind: the Template submenu: attaching, replacing, imposing and detaching templates, pasting a
// template from the clipboard, the template flags and the source view; saving and loading templates
// are the template operations of el_wind_templates.cpp.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <exception>

#include "collection/database.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/element_text.h"
#include "components/element_text_reader.h"
#include "components/naming.h"
#include "element_window/command_rules.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/template_el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {
// Returns an empty string when no template registry is loaded or the number is zero or negative,
// so the dialog texts below can embed the result without a check of their own.
std::string TemplateName(TDatabase& db, std::int32_t member) {
  std::string name;
  if (db.TemplateRegistry && member > 0) {
    std::int32_t p = member;
    db.TemplateRegistry->GetMemberText(p, name);
  }
  return name;
}

// Numbers outside 0 to 2 read as Neutral; ConfirmTemplateType lets a template of type 3 through
// for every element type, so that case needs no question.
const char* TypeName(int type) { return type == 0 ? "Topic" : type == 1 ? "Item" : type == 2 ? "Task" : "Neutral"; }

// The bits of the template flags with their items.
struct TFlagItem {
  // Doubles as the Qt object name: CreateTemplateMenu sets it and MIFlagsClick finds the action by
  // it, so it has to stay unique within the window.
  const char* name;
  const char* text;
  const char* hint;
  // A mask, not a bit index. Each entry holds a single bit, which lets ToggleTemplateFlag flip it
  // by XOR without disturbing the other three.
  std::uint8_t bit;
};
constexpr TFlagItem kFlagItems[] = {
    {"MIDeleteTemplateExtras", "Delete &template extras",
     "When applying a template, delete all template components that do not match the source", 1},
    {"MISkipSourceExtras", "Delete &source extras",
     "When applying a template, delete all source components that do not match the template", 2},
    {"MICheckSourceExtras", "Use s&ource flags", "Let the source template flags determine the way in which the template is applied", 4},
    {"MICheckTemplateExtras", "Use te&mplate flags", "Let the template flags determine the way in which the template is applied", 8},
};
}  // namespace

// Builds the submenu once and leaves its changing state to the two aboutToShow handlers connected
// at the end, which refresh marks and enabled items each time a menu opens. A new item whose state
// varies needs a line in one of those handlers.
void TElWind::CreateTemplateMenu(QMenu* parent) {
  QMenu* menu = parent->addMenu("Te&mplate");
  menu->setObjectName("MITemplateMenu");
  auto add = [this, menu](const char* name, const char* text, const QKeySequence& key, const char* hint, auto handler) {
    return AddKeyedMenuItem(this, menu, name, text, key, hint, handler);
  };
  // Wraps a handler so that it runs through the core's RunCommand. The body is captured by value
  // because the action keeps the handler long after this function has returned.
  const auto command = [this](auto body) { return [this, body] { core_->RunCommand([this, body] { body(this); }); }; };
  add("MIApplyTemplate", "&Apply template...", QKeySequence(), "Apply a template to the element",
      command([](TElWind* w) { w->LinkTemplateFromRegistry(false); }));
  add("MIReplaceTemplate", "&Replace template...", QKeySequence(), "Permanently change the look of an element",
      command([](TElWind* w) { w->LinkTemplateFromRegistry(true); }));
  add("MIAddTemplate", "A&dd template...", QKeySequence(), "Add the components of a template to the element",
      command([](TElWind* w) { w->MIAddTemplateClick(); }));
  add("MIDetachTemplate", "De&tach template", QKeySequence(), "Remove the currently applied template",
      command([](TElWind* w) { w->LoadTemplate(0, 0); }));
  add("MIImposeTemplate", "&Impose template", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2),
      "Permanently set the current look of an element", command([](TElWind* w) { w->ImposeTemplate(true, true); }));
  // The handler flips the core's SourceView and ignores the action's own check mark;
  // UpdateTemplateMenu sets the mark again from the core when the menu next opens, so the two
  // cannot drift apart for long.
  add("MISwapSourceView", "&View source", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
      "View element's source data (i.e. without the applied template)",
      [this] { SetViewSource(!core_->SourceView); })
      ->setCheckable(true);
  add("MIPasteTemplate1", "&Paste template", QKeySequence(),
      "Change the look of the element by pasting the template of another element",
      command([](TElWind* w) { w->PasteTemplateFromClipboard(); }));
  add("MICopyToClipboard", "&Copy template", QKeySequence(), "Copy the look of the current element as a template",
      [this] { CopyElementTextToClipboard(); });
  menu->addSeparator();
  add("MISaveAsTemplate", "&Save as template...", QKeySequence(), "Save the current element as a template",
      [this] { MISaveAsTemplateClick(); });
  add("Savewithobjects1", "Save &with objects...", QKeySequence(), "Save the element as a template with its texts, pictures and sounds",
      [this] { Savewithobjects1Click(); });
  add("MISaveAsDefault", "Save as defa&ult", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M),
      "Save the current element as the default template for the current category", [this] { UseTemplateAsDefault(); });
  add("MISaveToFile", "Save to &file...", QKeySequence(), "Save the components of the element to a template file",
      [this] { MISaveToFileClick(); });
  add("MILoadTemplateFromFile", "&Load from file...", QKeySequence(), "Load the components of a template file",
      command([](TElWind* w) { w->MILoadTemplateFromFileClick(); }));
  menu->addSeparator();
  QMenu* flags = menu->addMenu("Fla&gs");
  flags->setObjectName("MIFlags");
  flags->menuAction()->setStatusTip("Set template flags that determine how templates are applied");
  for (const TFlagItem& f : kFlagItems) {
    QAction* a = flags->addAction(f.text);
    a->setObjectName(f.name);
    a->setStatusTip(f.hint);
    a->setCheckable(true);
    // The handler carries its own copy of the mask, so it doesn't depend on the loop variable.
    const std::uint8_t bit = f.bit;
    connect(a, &QAction::triggered, this, [this, bit] { ToggleTemplateFlag(bit); });
  }
  connect(flags, &QMenu::aboutToShow, this, [this] { MIFlagsClick(); });
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateTemplateMenu(); });
}

// The template flags are the element's own: the look shown through a template carries the template's
// parameters, and a template's stored layout keeps no flags, so an element with a template reads and
// writes them in its own stored data (which the merge reads for skipping the element's extras).
static bool ShownThroughTemplate(TDatabase& db, const TElWindCore& core) {
  // In source view the answer is false even with a template attached, and both callers then use
  // the window's component data directly.
  return core.ElementNo != 0 && !core.SourceView && db.GetElementTemplate(core.ElementNo) != 0;
}

// Starts from the flags of the shown data and replaces them with the stored ones when a template
// covers the element, so the marks show the same flags that ToggleTemplateFlag would change.
void TElWind::MIFlagsClick() {
  std::uint8_t flags = host_->ComponentData().Parameters.TemplateFlags;
  if (ShownThroughTemplate(db_, *core_)) {
    TComponentData own(&db_);
    own.Load(core_->ElementNo);
    flags = own.Parameters.TemplateFlags;
  }
  for (const TFlagItem& f : kFlagItems)
    if (auto* a = findChild<QAction*>(f.name)) {
      // Stored flags of 6, for example, tick the entries with bits 2 and 4 and leave those with 1
      // and 8 clear.
      a->setChecked(flags & f.bit);
      a->setEnabled(core_->ElementNo != 0 && CurrentAccessLevel() == alFullAccess);
    }
}

// Takes one of two routes: with a template in the way it changes a separately loaded copy of the
// stored data and writes it back; otherwise it changes the shown data and marks it modified. Both
// end in a reload.
void TElWind::ToggleTemplateFlag(std::uint8_t bit) {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return;
  if (ShownThroughTemplate(db_, *core_)) {
    // Pending edits have to be stored before the copy is loaded; otherwise the copy would lack
    // them and writing it back would put the older state in their place.
    SaveElement();
    TComponentData own(&db_);
    own.Load(element);
    own.ElementNo = element;
    // XOR switches the flag both ways: flags 5 with bit 4 become 1, and the next click makes them
    // 5 again.
    own.Parameters.TemplateFlags ^= bit;
    own.SetModified(true);
    // When the write fails the window is left as it was, without a reload.
    if (!own.Save(element)) return;
    ReloadElement();
    return;
  }
  host_->ComponentData().Parameters.TemplateFlags ^= bit;
  core_->SetModifyStatus(msTemplateLook | msOwnData);
  ReloadElement();
}

// Settles a type mismatch before the template is applied. False tells LoadTemplate to stop, either
// because the user cancelled or because there is no registry to ask. A type 1 template on a type 0
// element brings up the question: T turns the element into an item, E keeps it a topic.
bool TElWind::ConfirmTemplateType(std::int32_t templ) {
  if (!db_.TemplateRegistry) return false;
  const int templateType = db_.TemplateRegistry->GetMemberFormat(templ);
  const int elementType = GetElementType();
  if (templateType == 3 || templateType == elementType) return true;
  std::string chosen;
  ChooseOption("Template type differs from the element type\r\n" + ElementCaption(core_->ElementNo) +
                   "\r\nTemplate: " + TemplateName(db_, templ),
               {"E", "T", "C"}, chosen,
               {"Retain the &element type (" + std::string(TypeName(elementType)) + ")",
                "Use &template type (" + std::string(TypeName(templateType)) + ")", "&Cancel this operation"});
  if (chosen == "T") {
    // The pending repetition is dealt with first, while the element still has its old type.
    core_->ExecuteUncommittedRepetition(true);
    SetElementType(std::uint8_t(templateType), true);
    return true;
  }
  // Whatever is neither T nor E counts as cancelling.
  return chosen == "E";
}

// Applies a template to the shown element; a number of 0 detaches the present one whatever the
// mode. Modes: 0 imposes and attaches, 2 previews, 3 adds components, others just attach. False
// comes back when ConfirmTemplateType declines; a call with no element or without full access
// returns true, and so does one that ended in a reported error.
bool TElWind::LoadTemplate(std::int32_t templ, int mode) {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return true;
  try {
    // The components are about to change under the scripts and players.
    TElWindScripts::Of(*this).TerminateScripts();
    StopAllPlayers();
    if (templ == 0) {
      DetachTemplate();
      return true;
    }
    // UseTemplate works largely on the stored element through the database, so edits still in the
    // window must be written first.
    SaveElement();
    if (!ConfirmTemplateType(templ)) return false;
    UseTemplate(templ, mode);
    if (mode == 2) return true;  // the preview is shown; reloading would drop it
    // The stored data has changed behind the window: the shown components are dropped here and the
    // element is activated again to show the new state.
    InvalidateComponents(true);
    ActivateElement(false);
    AdjustTitle();
    FocusPageButton();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load template", &e);
  }
  return true;
}

// Removes just the link to the template; the element's own components stay stored and are what the
// window shows next. It checks no access level itself, LoadTemplate does that before calling.
void TElWind::DetachTemplate() {
  const std::int32_t element = core_->ElementNo;
  if (element == 0) return;
  SaveElement();
  db_.SetElementTemplate(element, 0);
  InvalidateComponents(true);
  ActivateElement(false);
}

// Errors are reported here and not passed on, so LoadTemplate still goes on to its reload and the
// window shows what was actually stored.
void TElWind::UseTemplate(std::int32_t templ, int mode) {
  const std::int32_t element = core_->ElementNo;
  try {
    switch (mode) {
      case 0:
        // The merged look becomes the element's own data; the template stays attached on top.
        db_.ApplyTemplateOperation(element, templ, toImpose);
        // Attached after the merge, so that a merge that throws leaves the link untouched.
        db_.SetElementTemplate(element, templ);
        break;
      case 3:
        // The user chose the template for this element: the batch rule that skips a template of another
        // type does not apply (a differing type was settled by ConfirmTemplateType). The added components
        // are written as the element's own at once; the reload that follows shows them.
        AppendTemplateComponents(db_, element, templ);
        break;
      case 2:
        // A look only: the element keeps its data and its template.
        host_->PreviewTemplate(templ);
        break;
      default:
        // The link alone changes; the element's own data stay as they are.
        db_.SetElementTemplate(element, templ);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot use template", &e);
  }
}

// True means that the change concerns this element alone. Without an element or a template there
// is no choice to make, so it returns true unasked, and so does an answer other than G.
bool TElWind::AskTemplateChangeScope() {
  if (core_->ElementNo == 0 || db_.GetElementTemplate(core_->ElementNo) == 0) return true;
  std::string chosen;
  ChooseOption("What do you want to change?", {"L", "G"}, chosen,
               {"Modify only this &element", "Modify &all elements using this template"});
  return chosen != "G";
}

// Writes the look shown through the template into the element's own data. The template number is
// read beforehand, because a successful impose clears the link and a user who declines to detach
// needs it back.
void TElWind::ImposeTemplate(bool confirm, bool askDetach) {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return;
  const std::int32_t templ = db_.GetElementTemplate(element);
  if (templ == 0) return;
  try {
    if (confirm && AskYesNoCancel("Overwrite source data with the current template?\r\nTemplate=" +
                                  TemplateName(db_, templ)) != mrYes)
      return;
    SaveElement();
    host_->ImposeTemplateData();
    // A link that is still there is the sign that imposing did not happen.
    if (db_.GetElementTemplate(element) != 0) return;  // not imposed; already reported
    if (askDetach && AskYesNoCancel("Detach the template?") != mrYes) {
      db_.SetElementTemplate(element, templ);
      // Keeps the window's record in step with the link just restored.
      core_->TemplateUsed = templ;
    }
    InvalidateComponents(true);
    ActivateElement(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error imposing template", &e);
  }
}

// Reads the clipboard text into a separate component set first, so that text without a template
// leaves the shown components alone. After a good read the element's old components are released,
// the new set is stored in their place and the window is reloaded.
void TElWind::PasteTemplateFromClipboard() {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return;
  const QString clip = QApplication::clipboard()->text();
  if (clip.isEmpty()) return;
  TComponentData scratch(&db_);
  // Tells the catch block whether the registrations made for the scratch set must be withdrawn. It
  // is true from just before reading until the old components have been destroyed.
  bool scratchUsers = false;
  try {
    if (host_->ComponentCount() > 0 && AskYesNo("Overwrite components?") != mrYes) return;
    TElementTextLines lines = SplitElementText(clip.toStdString());
    // Has to come before the reading, which would otherwise take up the files named in these
    // lines.
    if (DropOutsideFileReferences(lines, db_.BasePath) > 0)
      ShowInformation("Files named outside the collection were left out of the pasted template");
    scratch.ElementNo = element;
    TElementData data;
    bool read = false;
    {
      // The inner braces limit this object to the reading; it is gone before the element is
      // changed.
      const TElementTextRun run;
      InitElementData(data, db_, element, false, true, false, true, &scratch);
      // Set before the read, not after, so that a read that fails halfway also has its
      // registrations removed.
      scratchUsers = true;
      read = ReadElementFromList(db_, lines, data);
    }
    if (!read) throw std::runtime_error("No template found in the text");
    core_->DeactivateElement();
    TComponentData old(&db_);
    // The old components give up their members after the pasted ones have registered theirs, so a
    // member used by both is never without a user in between.
    if (old.Load(element)) old.RemoveUsers();
    host_->DestroyComponents();
    scratchUsers = false;
    scratch.SetModified(true);
    if (!scratch.Save(element)) throw std::runtime_error("The components cannot be written");
    // The pasted components are now the element's own look, so a template must not be laid over
    // them.
    db_.SetElementTemplate(element, 0);
    InvalidateComponents(true);
    ActivateElement(false);
    if (!data.Title.empty()) SetElementTitle(data.Title);
  } catch (const std::exception& e) {
    if (scratchUsers) scratch.RemoveUsers();
    ShowErrorWithException("Cannot paste template from clipboard", &e);
  }
}

// The template registry's chooser applies or adds the chosen template to the shown element.
void InstallTemplateLinks() {
  // The registry form reaches the element window through these two function slots, so they have to
  // be filled before its chooser can show or apply a template.
  RegistryFormLinks().NewTemplateView = [](TDatabase& db, QWidget* parent) -> ITemplateView* {
    return new TTemplateElWind(db, parent);
  };
  RegistryFormLinks().LoadTemplate = [](QObject*, std::int32_t member, int mode) {
    if (!ElWind) return;
    // Turns the chooser's link mode into a LoadTemplate mode: adding becomes 3, ltApplyTemplate
    // becomes 0, which rewrites the element's own data, and the rest, such as ltApplyTemplate1,
    // becomes 1, which only attaches.
    ElWind->LoadTemplate(member, mode == ltAddTemplate ? 3 : mode == ltApplyTemplate ? 0 : 1);
  };
}
