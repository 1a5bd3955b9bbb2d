// TElWind: the language commands of the texts: spell check, the translation window, the phonetic
// pronunciation dialog, the case switch of spell pads, links inserted into pages, and the instant
// translation and transcription buttons.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "registries/ui/phonetic_dialogs.h"
#include "registries/ui/registry_form.h"

namespace {
// Ties the window's language commands to its component host, its menus and the dialogs they open.
// InstallLanguageHooks hands callbacks to the host and the contents window and wires the two
// instant buttons. CreateLanguageMenuItems gives the menu items object names, and
// PrepareLanguageMenuItems finds them again by those names to fit them to the current component.
// The link commands repeat the access and type tests when they run, and note the component number
// before a dialog or window opens. File, translation and pronunciation dialogs run between
// LockDeactivation and UnlockDeactivation, and the flag from the first must be handed to the
// second.
QAction* Item(const QObject* root, const char* name) {
  if (auto* a = root->findChild<QAction*>(name)) return a;
  if (auto* m = root->findChild<QMenu*>(name)) return m->menuAction();
  return nullptr;
}
}  // namespace

void TElWind::InstallLanguageHooks() {
  host_->RunDialog = [this](QDialog& d) {
    // The flag tells UnlockDeactivation what this call changed, so it is kept across the dialog
    // and passed back unaltered.
    const bool changed = core_->LockDeactivation(true);
    const int result = ExecDialog(d);
    core_->UnlockDeactivation(changed);
    return result;
  };
  // A page link to an element picked in the contents window.
  TContentsWindow::SetPickHandler(PickMode::ElementLink, [](QObject* caller, const TPickState& pick, std::int32_t picked) {
    auto* window = qobject_cast<TElWind*>(caller);
    // The user can move on while the contents window waits for a pick, so a pick begun on another
    // element is dropped instead of landing in the wrong page. Picking element 57 inserts
    // "KorvantisElementNo=(57)".
    if (!window || picked <= 0 || pick.Element != window->ElementNo()) return;
    window->Components().InsertLink(pick.Flag, "KorvantisElementNo=(" + std::to_string(picked) + ")");
  });
  host_->AskTemplateChangeScope = [this] { return AskTemplateChangeScope(); };
  // A label the user is matching keeps its words while the exercise runs.
  host_->InDragTest = [this](int n) {
    // Without a script runner among the window's direct children no exercise can be running, and
    // the answer is false.
    auto* runner = findChild<TElWindScripts*>("ScriptRunner", Qt::FindDirectChildrenOnly);
    return runner && runner->InDragTest(n);
  };
  // Qt ignores setChecked on a button that is not checkable, so this must come before
  // UpdateInstantButtons.
  InstantTranslation->setCheckable(true);
  InstantTranscription->setCheckable(true);
  connect(InstantTranslation, &QToolButton::clicked, this, [this] { InstantTranslationClick(); });
  connect(InstantTranscription, &QToolButton::clicked, this, [this] { InstantTranscriptionClick(); });
  UpdateInstantButtons();
}

// Each switch is offered only where the collection has what it shows.
void TElWind::UpdateInstantButtons() {
  InstantTranslation->setEnabled(db_.TranslationRegistry != nullptr);
  InstantTranscription->setEnabled(db_.PhoneticRegistries != nullptr);
  // The handlers are connected to clicked, which setChecked does not emit, so showing the settings
  // here does not run them.
  InstantTranslation->setChecked(CollectionSettings.TranslationOnMouseMove);
  InstantTranscription->setChecked(CollectionSettings.PhoneticOnMouseMove);
}

void TElWind::InstantTranslationClick() {
  // Qt has already toggled the button when clicked arrives, so isChecked gives the new state.
  CollectionSettings.TranslationOnMouseMove = InstantTranslation->isChecked();
  if (CollectionSettings.TranslationOnMouseMove) {
    // The two mouse-move modes exclude each other: switching one on clears both the button and the
    // setting of the other. Switching one off leaves the other alone.
    InstantTranscription->setChecked(false);
    CollectionSettings.PhoneticOnMouseMove = false;
  }
  host_->UntranslateAll(true);
}

void TElWind::InstantTranscriptionClick() {
  CollectionSettings.PhoneticOnMouseMove = InstantTranscription->isChecked();
  // The message does not undo the choice: transcription stays on with this font.
  if (CollectionSettings.PhoneticOnMouseMove && db_.PhoneticFontName == "System")
    ShowInformation("Warning! Chose a True Type font for transcriptions");
  if (CollectionSettings.PhoneticOnMouseMove) {
    InstantTranslation->setChecked(false);
    CollectionSettings.TranslationOnMouseMove = false;
  }
  host_->UntranslateAll(true);
}

// Returns whether the dialog was shown. An exception is reported and caught here, so the unlock
// below is still reached and the result stays false.
bool TElWind::OpenTranslationDialog(int compNo) {
  // Without a translation registry the command is offered disabled.
  if (!db_.TranslationRegistry) return false;
  const bool changed = core_->LockDeactivation(true);
  bool shown = false;
  try {
    shown = ShowInstantTranslation(compNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open translation dialog", &e);
  }
  core_->UnlockDeactivation(changed);
  return shown;
}

bool TElWind::ShowInstantTranslation(int compNo) {
  // Component numbers run from 1 to ComponentCount. The range is tested first, so
  // GetComponentState is not asked about a number outside it.
  if (compNo < 1 || compNo > host_->ComponentCount() || host_->ComponentData().GetComponentState(compNo) < emDisplay)
    return false;
  TTranslationDlg& dialog = TranslationEditor(db_, this);
  // The callbacks are set again on each call, before ShowFor, so that the editor works with this
  // window's element.
  dialog.ShownElement = [this] { return ElementNo(); };
  dialog.OnSaveElement = [this] { SaveElement(); };
  return dialog.ShowFor(*host_, compNo);
}

void TElWind::MIAddPronunciationClick() {
  if (!db_.PhoneticRegistries) {
    ShowInformation("This collection has no phonetic transcriptions");
    return;
  }
  const bool changed = core_->LockDeactivation(true);
  std::string word, transcription;
  ShowAddPronunciation(db_, this, host_->ReadSelection(false), word, transcription);
  core_->UnlockDeactivation(changed);
}

void TElWind::LinkToHTMLFileClick() {
  // The number is noted before the file dialog opens, so the link goes to the component the
  // command was started on.
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || host_->GetType(n) != 13 || !db_.TextRegistry) return;
  const bool changed = core_->LockDeactivation(true);
  const std::string file = ChooseFileForRegistry(rkText, db_.TextRegistry->GetDefaultFolder());
  core_->UnlockDeactivation(changed);
  if (file.empty()) return;
  host_->InsertLink(n, QUrl::fromLocalFile(QString::fromStdString(file)).toString().toStdString());
}

void TElWind::MIInsertElementLinkClick() {
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || host_->GetType(n) != 13) return;
  OpenContents(false);
  TContentsWindow& contents = EnsureContentsWindow(db_);
  contents.activateWindow();
  // Nothing is inserted here: the ElementLink handler set in InstallLanguageHooks does that, and
  // compares the element number given here with the one then shown.
  contents.StartPicking(PickMode::ElementLink, this, ElementNo(), n, 0);
}

void TElWind::MILinkToTextRegistryClick() {
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || host_->GetType(n) != 13) return;
  // The registry window receives the component number as a byte, so it has to stay within 255.
  if (OpenRegistryWindow(rkText, 0, nullptr))
    RegistryWindow(rkText)->OpenForLink(ltTextLink, this, 0, std::uint8_t(n), ElementNo());
}

void TElWind::MISpellCheckClick() { host_->SpellCheckComponent(host_->CurrentComponent); }

void TElWind::CreateLanguageMenuItems() {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* component = findChild<QMenu*>("ComponentMenu");
  if (component) {
    QAction* spell = item(component, "MISpellCheck", tr("Spell chec&k\tF7"), tr("Check the spelling of the text"),
                          [this] { MISpellCheckClick(); });
    spell->setShortcut(QKeySequence(Qt::Key_F7));
    spell->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only through a widget that holds its action. Adding the action to the
    // window makes F7 work while the menu is closed.
    addAction(spell);
    QAction* pronunciation =
        item(component, "MIAddPronunciation", tr("Add pron&unciation...\tCtrl+Alt+Q"),
             tr("Add the selected word and its transcription to the phonetic twins"), [this] { MIAddPronunciationClick(); });
    pronunciation->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    pronunciation->setShortcutContext(Qt::WindowShortcut);
    addAction(pronunciation);
    item(component, "MICaseSensitive", tr("Case sensiti&ve"), tr("The answer typed must match the case of the text"),
         [this] { host_->MICaseSensitiveClick(); })->setCheckable(true);
  }
  if (QMenu* format = findChild<QMenu*>("MIFormatMenu")) {
    item(format, "LinkToHTMLFile", tr("Link to &HTML file..."), tr("Link the selection to a file"),
         [this] { LinkToHTMLFileClick(); });
    item(format, "MIInsertElementLink", tr("Link to element in &contents..."),
         tr("Link the selection to an element picked in the contents window"), [this] { MIInsertElementLinkClick(); });
    item(format, "MILinkToTextRegistry", tr("Link to text &member..."),
         tr("Link the selection to a member of the text registry"), [this] { MILinkToTextRegistryClick(); });
  }
}

void TElWind::PrepareLanguageMenuItems() {
  const int n = host_->CurrentComponent;
  const std::uint8_t t = host_->GetType(n);
  const bool full = CurrentAccessLevel() == alFullAccess;
  if (QAction* a = Item(this, "MISpellCheck")) {
    // The component's type decides whether an item is visible. Access level and available data
    // affect only whether it is enabled, so a reader without full access still sees it greyed.
    a->setVisible(t == 0 || t == 1 || t == 3 || t == 12 || t == 13);
    a->setEnabled(host_->CanSpellCheck(n));
  }
  if (QAction* a = Item(this, "MIAddPronunciation")) a->setEnabled(full && db_.PhoneticRegistries != nullptr);
  if (QAction* a = Item(this, "MICaseSensitive")) {
    a->setVisible(t == 1);
    a->setEnabled(full);
    // The case setting is read for type 1 alone; for other types the item is hidden and its mark
    // does not matter.
    if (t == 1) a->setChecked(host_->ComponentData().GetCaseSensitive(n));
  }
  for (const char* link : {"LinkToHTMLFile", "MIInsertElementLink", "MILinkToTextRegistry"})
    if (QAction* a = Item(this, link)) {
      a->setVisible(t == 13);
      a->setEnabled(full);
    }
}
