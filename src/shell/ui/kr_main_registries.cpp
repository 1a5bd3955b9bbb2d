// The main window's registry windows: the Search menu's registry commands, opening a kind's window
// (or switching the open one), closing them with the collection, and what the registry windows need of
// the element window and the main window.
#include <QMenu>
#include <QMenuBar>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "navigation/element_sets.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"

// Opens registry windows by kind, builds the Search menu that leads to them and hands them the
// callbacks through which they reach the rest of the program. The registry commands, the tasklist
// button and the jump to a member pass through OpenReg to this method, which refuses while no
// collection is open. Find and replace calls OpenRegistryWindow itself because it passes a
// different last argument. The Search menu is built before BuildCommandSurface, which rearranges
// what it finds in the menu bar. The callbacks live in one shared table that InstallRegistryLinks
// fills.
bool TKRMain::OpenRegSubset(int kind, int subset) {
  if (!CollectionIsOpen()) return false;
  return OpenRegistryWindow(kind, subset, this);
}

bool TKRMain::OpenReg(int kind) { return OpenRegSubset(kind, 0); }

// The lowest kind wins, not the window used last: with kinds 3 and 8 open, kind 3 comes to the
// top. With none open nothing happens.
void TKRMain::ActivateFirstRegistryWindow() {
  for (int k = 1; k <= 18; ++k)
    if (TRegistryForm* form = RegistryWindow(k)) {
      form->BringToTop();
      return;
    }
}

// The leading colons pick the free function; without them the method would call itself without
// end.
void TKRMain::CloseRegistryWindows() { ::CloseRegistryWindows(); }

// OpenReg only tells whether it succeeded, so the window is looked up afterwards by its kind.
void TKRMain::GoToRegistryMember(int kind, std::int32_t member) {
  if (OpenReg(kind))
    if (TRegistryForm* form = RegistryWindow(kind)) form->GoToMemberIndex(member, true);
}

// Works in the same two steps as the Categories command: open the window, then call OpenForLink
// with the current choice from the settings.
void TKRMain::TasklistButtonClick() {
  if (OpenReg(rkTasklist))
    if (TRegistryForm* form = RegistryWindow(rkTasklist))
      form->OpenForLink(ltSelectTasklist, this, CollectionSettings.CurrentTasklist, 0, 0);
}

void TKRMain::MIFindAndReplaceClick() {
  // A text window already open is closed first, so that the one used below is opened here with its
  // own arguments. This happens even if no collection is open.
  if (TRegistryForm* open = RegistryWindow(rkText)) open->close();
  // The window works unseen behind the replace dialog and closes with it.
  if (!CollectionIsOpen() || !OpenRegistryWindow(rkText, 0, this, false)) return;
  TRegistryForm* form = RegistryWindow(rkText);
  // Set before the click is run, so that the flag is already in place when the replace dialog
  // starts.
  form->CloseAfterReplace = true;
  form->MIReplaceClick();
}

// LearnMenu must exist by now, as Search is inserted in front of it. The object names are keys,
// not labels: the handler below finds items by them, and BuildCommandSurface matches them with the
// command table's rows. An item whose name no row carries is taken out of the menu there.
void TKRMain::BuildRegistryMenu() {
  SearchMenu = new QMenu("&Search", this);
  SearchMenu->setObjectName("MISearch");
  menuBar()->insertMenu(LearnMenu->menuAction(), SearchMenu);
  // The kind is captured by value, since the click comes long after this method has returned. A
  // key given here is provisional: for a command in the table, AssignCommandKeys replaces the
  // shortcuts with those it resolves from the table.
  const auto item = [this](QMenu* menu, const char* name, const char* text, int kind, QKeySequence key = {}) {
    QAction* a = menu->addAction(tr(text), this, [this, kind] { OpenReg(kind); });
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  SearchMenu->addAction(tr("Find and &replace..."), this, [this] { MIFindAndReplaceClick(); })
      ->setObjectName("MIFindAndReplace");
  BuildSearchCommands();
  SearchMenu->addSeparator();
  item(SearchMenu, "MIText", "&Texts", rkText, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
  item(SearchMenu, "MILexicon", "&Lexicon", rkLexicon);
  item(SearchMenu, "MIImage", "&Images", rkImage);
  item(SearchMenu, "MISound", "&Sounds", rkSound);
  item(SearchMenu, "MITemplate", "T&emplates", rkTemplate);
  SearchMenu->addAction(tr("&Categories"), this, [this] {
    if (OpenReg(rkCategory))
      RegistryWindow(rkCategory)->OpenForLink(ltSelectCategory, this, CollectionSettings.CurrentCategory, 0, 0);
  })->setObjectName("MICategories");
  item(SearchMenu, "MITasklists", "Task&lists", rkTasklist);
  SearchMenu->addAction(tr("&References"), this, [this] {
    if (!OpenReg(rkReference)) return;
    // Without an element window the reference is 0, and the registry opens without moving to a
    // member.
    const std::int32_t reference = ElWind ? TheCollection().GetElementReference(ElWind->ElementNo()) : 0;
    if (reference > 0) RegistryWindow(rkReference)->GoToMemberIndex(reference, true);
  })->setObjectName("MIReference");
  QMenu* other = SearchMenu->addMenu(tr("&Other registries"));
  other->setObjectName("MIOtherRegistries");
  item(other, "MIFont", "&Fonts", rkFont);
  item(other, "MITranslation", "&Translations", rkTranslation);
  item(other, "MIPronunciation", "&Pronunciation", rkFirstTwin);
  item(other, "MIPronunciationBySound", "Pronunciation by &sound", rkSecondTwin);
  item(other, "MIComment", "&Comments", rkComment);
  item(other, "MIVideo", "&Videos", rkVideo);
  item(other, "MIBinary", "&Programs", rkBinary);
  item(other, "MIStyle", "&Stylesheets", rkStyle);
  item(other, "MIScript", "Sc&ripts", rkScript);
  item(other, "MIOLE", "&Objects", rkOLE);
  // A kind the open collection has no registry of is shown disabled.
  connect(SearchMenu, &QMenu::aboutToShow, this, [this, other] {
    // Works in two passes: each plain item first follows whether a collection is open, then the
    // named ones are narrowed by what that collection has. ConnectMenuStates hooks the same signal
    // later, and Qt runs slots in the order of connection, so its rules have the later word on
    // items both handle.
    const bool open = CollectionIsOpen();
    for (QMenu* menu : {SearchMenu, other})
      for (QAction* a : menu->actions()) {
        // Submenu entries are passed over, so Other registries can still be unfolded to show its
        // disabled items.
        if (a->menu() || a->isSeparator()) continue;
        // Enabling anew at each opening matters because ApplyCommandStates, which runs afterwards,
        // only takes availability away; an item it once disabled would otherwise stay so.
        a->setEnabled(open);
      }
    if (!open) return;
    // The names must match those given to the items above. A registry command missing here would
    // be enabled in this handler whenever a collection is open, even one without that registry.
    static const std::pair<const char*, int> kinds[] = {
        {"MIText", rkText}, {"MILexicon", rkLexicon}, {"MIImage", rkImage}, {"MISound", rkSound},
        {"MITemplate", rkTemplate}, {"MICategories", rkCategory}, {"MITasklists", rkTasklist},
        {"MIReference", rkReference}, {"MIFont", rkFont}, {"MITranslation", rkTranslation},
        {"MIPronunciation", rkFirstTwin}, {"MIPronunciationBySound", rkSecondTwin}, {"MIComment", rkComment},
        {"MIVideo", rkVideo}, {"MIBinary", rkBinary}, {"MIStyle", rkStyle}, {"MIScript", rkScript},
        {"MIOLE", rkOLE}};
    // findChild searches all levels, so the items under Other registries are found from SearchMenu
    // too.
    for (const auto& [name, kind] : kinds)
      if (QAction* a = SearchMenu->findChild<QAction*>(name))
        a->setEnabled(TheCollection().RegistryOfKind(kind) != nullptr);
    // Replacing needs full access on top of an open collection; the early return above has already
    // left it disabled without one.
    if (QAction* replace = SearchMenu->findChild<QAction*>("MIFindAndReplace"))
      replace->setEnabled(CurrentAccessLevel() == alFullAccess);
  });
}

// Callbacks that capture this hold a plain pointer, so the main window must outlive their use.
// Those for the element window read ElWind at each call instead, so they can be installed before
// that window exists and do nothing, or return a neutral value, while it is null.
void TKRMain::InstallRegistryLinks() {
  RegistryWindowOwner = this;
  TRegistryFormLinks& links = RegistryFormLinks();
  links.UpdateContextMenuShortcuts = [this] { UpdateContextMenuShortcuts(); };
  links.HideUndockedToolbars = [this] { HideUndockedToolbars(); };
  links.ShowToolbars = [this] { ShowToolbars(); };
  links.ShowSearchDialog = [](TTextSearchDlg& dialog, int kind, const std::string& suggested) {
    ShowSearchDialog(dialog, kind, QString::fromStdString(suggested));
  };
  links.CloseSearchDialog = [] { return CloseSearchDialog(); };
  HideTranslationEditorHook = [] { HideTranslationEditor(); };
  links.ShownElement = [] { return ElWind ? ElWind->ElementNo() : 0; };
  links.GoToElement = [](std::int32_t element) {
    if (ElWind) ElWind->GoToElement(element);
  };
  links.ActivateElementWindow = [] {
    if (ElWind) ElWind->ActivateWindow();
  };
  links.InvalidateComponents = [](bool forget) {
    if (ElWind) ElWind->InvalidateComponents(forget);
  };
  links.ReloadContentsTree = [] {
    if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  };
  links.SetRegistryLink = [](int component, std::uint8_t kind, std::int32_t member) {
    if (ElWind) ElWind->Components().SetRegistryLink(component, kind, member);
  };
  links.LinkSelectedComponents = [](std::uint8_t kind, std::int32_t member) {
    if (ElWind) ElWind->Components().LinkSelectedComponents(kind, member);
  };
  links.InsertLink = [](int component, const std::string& target) {
    if (ElWind) ElWind->Components().InsertLink(component, target);
  };
  links.AskHowToAddData = [](std::uint8_t type, const std::string& text, bool newElement) {
    if (!ElWind) return 0;
    // The new element comes first; if appending yields no positive number, the question is not
    // asked and the caller gets 0.
    if (newElement && ElWind->AppendElement(1, 0, true, true) <= 0) return 0;
    // A local copy, as the text received is const; whatever the call leaves in caption or created
    // is not passed back.
    std::string caption = text;
    bool created = false;
    return ElWind->Components().AskHowToAddData(0, type, 0.3, caption, created);
  };
  links.SelectCategory = [this](std::int32_t member) { SelectCategory(member); };
  links.FillCategoryCombo = [this](std::int32_t member) { FillCategoryCombo(CategoryCombo, member); };
  links.SelectTasklist = [this](std::int32_t member) { SelectTasklist(member); };
  links.SelectOtherCategory = [this](std::int32_t member) { return SelectOtherCategory(member); };
  links.SelectOtherTasklist = [this](std::int32_t member) { return SelectOtherTasklist(member); };
  links.CurrentCategory = [] { return CollectionSettings.CurrentCategory; };
  links.CurrentTasklist = [] { return CollectionSettings.CurrentTasklist; };
  links.CreateTasklist = [](const std::string& name) {
    if (CollectionExists()) TheCollection().CreateTasklist(name);
  };
  links.CurrentCategoryName = [] {
    std::string name;
    // The name stays empty when there is no collection, just as ElementOrdinal below answers 0.0.
    if (CollectionExists()) TheCollection().CurrentCategoryName(name);
    return name;
  };
  links.ElementOrdinal = [](std::int32_t element) {
    return CollectionExists() ? TheCollection().GetOrdinal(element) : 0.0;
  };
  links.OpenDocument = [](const std::string& file) { ShellOpenFile(file); };
  links.ChooseFiles = [](const std::string& folder, std::uint8_t kind) {
    std::vector<std::string> files;
    GetMultiFiles(folder, kind, &files);
    return files;
  };
  links.BrowseSubsetFile = [this](const std::string& file, const std::string& what) {
    if (!BrowseFoundElements(file)) return false;
    // The browser must have been opened by the call above before its caption can be set with the
    // element count. The result tells only whether browsing succeeded: it is true even if no
    // subset browser is found here.
    if (TBrowser* b = BrowserOfKind(ikSubset)) b->setWindowTitle(UsersCaption(b->ElementCount(), QString::fromStdString(what)));
    return true;
  };
  links.ChooseSaveFile = [](const std::string& proposed) { return ChooseFileAt(proposed, true); };
  links.ChooseRegistryFile = [](const std::string& proposed, std::uint8_t kind, bool openMode) {
    return ChooseRegistryFileOfKind(proposed, kind, openMode);
  };
  links.ChooseSubsetFile = [this] { return ChooseSubsetFileToOpen(); };
  links.EnterRegistryLayout = SaveLastUsedLayout;
  // A default QSize is invalid, with width and height -1, which tells a missing window from one of
  // zero size.
  links.ElementWindowSize = [] { return ElWind ? ElWind->size() : QSize(); };
  links.LeaveRegistryLayout = LeaveRegistryWindowLayout;
}
