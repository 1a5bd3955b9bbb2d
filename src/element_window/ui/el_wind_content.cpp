// TElWind: the component menu's items for what formatted texts carry beside their text (linked
// fonts, stylesheets, plain-text conversion) and the choosers behind them.
#include <QAction>
#include <QMenu>

#include "collection/database.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "element_window/ui/menu_items.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "registries/ui/stylesheet_editor.h"

namespace {
// Looks for an action of that name first, then for a menu, whose menuAction() is returned so that
// a whole submenu can be shown, hidden or greyed like a single item. The result is null when
// neither exists, so callers test it before use.
QAction* NamedItem(const QObject* root, const char* name) {
  if (auto* a = root->findChild<QAction*>(name)) return a;
  if (auto* m = root->findChild<QMenu*>(name)) return m->menuAction();
  return nullptr;
}

// A null registry counts as empty, so callers can pass a pointer the collection may not have set.
bool HasMembers(TRegistry* registry) { return registry && registry->SubsetCount(0) > 0; }
}  // namespace

// The hooks capture this window and are stored in the host, so they must not run once the window
// is gone.
void TElWind::InstallContentHooks() {
  // The registry window of the kind becomes a chooser for the current component; it links the member
  // itself when the user accepts one, so nothing is linked here.
  host_->ChooseMember = [this](std::uint8_t kind, std::int32_t& member) {
    // The component and element numbers are read when the hook runs, not when it is installed, so
    // the chooser opens for whatever is current at that moment.
    if (OpenRegistryWindow(kind, 0, nullptr))
      RegistryWindow(kind)->OpenForLink(ltLinkComponent, this, member, std::uint8_t(host_->CurrentComponent), ElementNo());
    return false;
  };
  // Kind 8 is the registry the style editor works on, the same one that decides whether
  // MILinkStyle is enabled. The callback handed to the editor reloads the components, so that
  // shown pages can take up a changed stylesheet.
  host_->EditStyle = [this](std::int32_t& member, const std::string& className) {
    EditStylesheet(db_.RegistryOfKind(8), member, className, this, [this] { host_->ReloadComponents(true); });
  };
  host_->AddNewSlot = [this](std::uint8_t kind, std::int32_t& member) { return AddNewSlot(kind, member); };
  InstallLanguageHooks();
}

// Items are attached to menus found by name, and a missing font or component menu just skips its
// own items. The object names given here are the keys PrepareContentMenuItems looks up: after a
// rename on one side only, the item would silently keep its old state.
void TElWind::CreateContentMenuItems() {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  if (auto* fonts = findChild<QMenu*>("MIFontMenu"))
    item(fonts, "MILinkFont", tr("&Link font...\tShift+Ctrl+F"), tr("Link a font of the font registry to the component"),
         [this] { host_->MILinkFontClick(); });
  if (QMenu* component = findChild<QMenu*>("ComponentMenu")) {
    // Qt shows the text after the tab in the shortcut column; here the key sequence is also passed
    // separately.
    AddKeyedMenuItem(this, component, "MITranslate", tr("Tr&anslate all\tAlt+U"), QKeySequence(Qt::ALT | Qt::Key_U),
                     tr("Show the translation of the texts (again: their own words)"), [this] { host_->MITranslateClick(); });
    // The translation window of the current text, also reached by Ctrl+click on the text.
    item(component, "MITranslationWindow", tr("Translation &window...\tCtrl+click"),
         tr("Edit the translation of this text beside it"),
         [this] { OpenTranslationDialog(host_->CurrentComponent); });
    item(component, "MITransliterate", tr("Phonetic t&ranscription\tAlt+Y"),
         tr("Show the phonetic transcription of the texts (again: their own words)"),
         [this] { host_->MITransliterateClick(); });
    item(component, "MICopyTranscription", tr("Copy transcri&ption"),
         tr("Copy the phonetic transcription of the text to the clipboard"), [this] { host_->MICopyTranscriptionClick(); });
  }
  QMenu* format = findChild<QMenu*>("MIFormatMenu");
  // Without the format menu the function ends here, so the language items at the end are not
  // created either.
  if (!format) return;
  item(format, "MIPlainText", tr("Plain te&xt\tShift+Ctrl+F12"), tr("Convert the formatted text to plain text"),
       [this] { host_->MIPlainTextClick(); });
  item(format, "MIEncodeUTF8", tr("&Encode UTF-8"), tr("Show the text's UTF-8 bytes as characters"),
       [this] { host_->MIEncodeUTF8Click(); });
  item(format, "MIDecodeUTF8", tr("Decode UTF-&8"), tr("Read characters that are UTF-8 bytes back as text"),
       [this] { host_->MIDecodeUTF8Click(); });
  item(format, "MIUnicode", tr("&Unicode..."), tr("Read the text in another code page"),
       [this] { host_->MIUnicodeClick(); });
  // The submenu gets an object name too, which lets it be hidden as a whole later.
  QMenu* style = AddSubmenu(format, "MIStyleMenu", tr("St&ylesheet"));
  item(style, "MINewStyle", tr("&New style..."), tr("Create a stylesheet for the component"),
       [this] { host_->MINewStyleClick(); });
  item(style, "MIEditStyle", tr("&Edit style..."), tr("Edit the stylesheet of the component"),
       [this] { host_->MIEditStyleClick(); });
  item(style, "Defaultstyle1", tr("&Default style"), tr("The component takes the default stylesheet"),
       [this] { host_->Defaultstyle1Click(); });
  item(style, "MILinkStyle", tr("&Link style..."), tr("Link a stylesheet of the style registry to the component"),
       [this] { host_->MILinkStyleClick(); });
  CreateLanguageMenuItems();
}

// Sets each item's state from the current component, the registries and the access level. These
// are snapshots, so this must run again after any of them changes.
void TElWind::PrepareContentMenuItems() {
  const int n = host_->CurrentComponent;
  const std::uint8_t t = host_->GetType(n);
  const bool html = t == 13;
  for (const char* name : {"MILinkFont", "MIFontLink"})
    if (QAction* link = NamedItem(this, name)) {
      // The type decides visibility, the registry decides enabling: with type 3 and an empty font
      // registry the item is shown but greyed, while MIPlainText is hidden for that type.
      link->setVisible(t == 0 || t == 1 || t == 3 || t == 12 || html);
      link->setEnabled(HasMembers(db_.FontRegistry.get()));
    }
  const bool phonetic = db_.PhoneticRegistries != nullptr;
  if (QAction* a = NamedItem(this, "MITransliterate")) a->setEnabled(phonetic);
  if (QAction* a = NamedItem(this, "MITranslate")) a->setEnabled(db_.TranslationRegistry != nullptr);
  // The translation window needs the collection's translation registry.
  if (QAction* a = NamedItem(this, "MITranslationWindow")) {
    // The check for a current component comes before its state is read, so the state is not asked
    // for when there is none.
    a->setVisible((t == ctText || t == ctSpell || t == ctRTF) && host_->HasCurrentComponent() &&
                  host_->ComponentData().GetComponentState(host_->CurrentComponent) >= emDisplay);
    a->setEnabled(db_.TranslationRegistry != nullptr);
  }
  // Texts and spell pads, once the phonetic pair holds a word.
  if (QAction* a = NamedItem(this, "MICopyTranscription")) {
    // The order matters: the phonetic pair is dereferenced only after phonetic has shown that it
    // exists.
    const bool offered = (t == ctText || t == ctSpell) && phonetic && HasMembers(db_.PhoneticRegistries->First.get());
    a->setVisible(offered);
    a->setEnabled(offered);
  }
  if (QAction* plain = NamedItem(this, "MIPlainText")) plain->setVisible(t == 0 || t == 12 || html);
  for (const char* name : {"MIEncodeUTF8", "MIDecodeUTF8"})
    if (QAction* a = NamedItem(this, name)) a->setEnabled(CurrentAccessLevel() == alFullAccess);
  if (QAction* unicode = NamedItem(this, "MIUnicode")) {
    unicode->setVisible(html);
    unicode->setEnabled(CurrentAccessLevel() == alFullAccess);
  }
  // Hiding the menu's action hides the items inside it, so the states set below matter only for
  // html components.
  if (QAction* style = NamedItem(this, "MIStyleMenu")) style->setVisible(html);
  if (QAction* link = NamedItem(this, "MILinkStyle")) link->setEnabled(HasMembers(db_.RegistryOfKind(8)));
  // A stylesheet number of 0 means there is nothing to reset, so the item is greyed.
  if (QAction* reset = NamedItem(this, "Defaultstyle1")) reset->setEnabled(html && host_->GetStylesheet(n) != 0);
  PrepareLanguageMenuItems();
}
