// The main window's import and export commands and what the imports ask of the windows.
#include <QMenu>

#include "collection/database.h"
#include "collection/subset_operations.h"
#include "components/video_markup.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/file_choosers.h"
#include "exchange/filter_collection.h"
#include "exchange/html_filter.h"
#include "exchange/registry_text_import.h"
#include "exchange/ui/element_window_neighbours.h"
#include "exchange/ui/import_txt_dlg.h"
#include "exchange/ui/mail_import_dialog.h"
#include "exchange/xml_exchange.h"
#include "foundation/access_level.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "foundation/text_files.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"
#include "shell/translation_names.h"
#include "shell/ui/kr_main.h"
#include "statistics/ui/statistics_window.h"
#include "platform/file_streams.h"

#include <filesystem>
#include <fstream>

namespace {

// Gate for the menu commands: besides giving the answer it tells the user why nothing happens.
// Handlers call it before they touch TheCollection(), so a caller must stop on false and need not
// show a message of its own.
bool CollectionOpen() {
  if (CollectionIsOpen()) return true;
  ShowInformation("No collection is open");
  return false;
}

// The whole tree in order, the root first.
void WholeCollection(TQueue& queue) {
  // The root is queued by hand because the descendants are gathered separately in rest. With
  // descendants 5 and 9 the result is 1, 5, 9; when CollectDescendants returns false, the queue
  // holds the root alone. What the caller had in the queue is dropped first.
  queue.Clear(false);
  queue.Add(1, true);
  TQueue rest;
  if (TheCollection().CollectDescendants(1, rest)) queue.AddQueue(rest, true);
}

// New elements show in the contents tree and the shown element is read again.
// The contents window's element when a filter run began: shown again once the tree is reloaded.
std::int32_t filteredTreeElement = 0;

// Each window is optional and is looked up at the time of the call, so a closed one is just passed
// over. The menu handlers run this whenever their import returns, without asking whether anything
// was added, so it has to stay harmless after a cancelled import.
void AfterImport() {
  if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  if (ElWind) ElWind->ReloadElement();
  // The status bar's counts follow what the import added.
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
}

}  // namespace

// Lets the import code reach the main window, the contents tree and the statistics through an
// interface instead of knowing those windows. It keeps a reference to the main window and
// therefore must not be used after that window is gone.
class TMainImportNeighbours : public TElementWindowImportNeighbours {
public:
  explicit TMainImportNeighbours(TKRMain& main) : main_(main) {}
  void CloseCollection() override { main_.CloseCollection(); }
  void ReopenCollection(const std::string& path) override {
    // Hands OpenCollection a copy, so the caller's path stays as it was whatever is done to the
    // argument.
    std::string p = path;
    main_.OpenCollection(p, false);
  }
  std::string TransferFile() override { return main_.TransferFile; }
  void RefreshStatistics() override {
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  }
  void ElementAdded(std::int32_t parent, std::int32_t element) override {
    if (TContentsWindow* contents = ContentsWindow()) contents->InsertNewNode(parent, element, 2);
  }

private:
  TKRMain& main_;
};

// HTML files are cleaned by the letters their caller fixes (a registry's member: "SI"), else by the
// letters the user chose last.
class TExchangeTextFileServices : public ITextFileServices {
public:
  std::string FilterHTML(const std::string& text, const std::string& letters) override {
    if (!letters.empty()) return FilterHTMLWith(text, letters);
    // The call below needs its leading ::. Without it the name would find this member, which would
    // take the empty result as its letters and call itself without end.
    std::string result;
    ::FilterHTML(text, result);
    return result;
  }
  std::string ChooseFileToOpen(const std::string& folderMask, const std::string& filter, int) override {
    // Just the folder part of the mask is used as the place to start: a mask such as
    // C:\texts\*.txt opens in C:\texts. Which files are listed is decided by filter, not by the
    // mask.
    return ChooseFileAt(ExtractFilePath(folderMask), false, filter);
  }
};

// Connects the exchange code to this window. The two service objects belong to the window and are
// handed out as plain pointers, and some hooks capture this, so UninstallExchange has to run
// before the window or those objects are destroyed.
void TKRMain::InstallExchange() {
  importNeighbours_ = std::make_unique<TMainImportNeighbours>(*this);
  SetImportNeighbours(importNeighbours_.get());
  textFileServices_ = std::make_unique<TExchangeTextFileServices>();
  SetTextFileServices(textFileServices_.get());
  ChooseExportFilterHook = [this] { return ChooseExportFilter(); };
  // The window is looked up through KRMain when the hook runs, not captured, so a call without a
  // main window does nothing.
  FilterWindowHooks().CloseWindows = [] {
    if (!KRMain) return;
    KRMain->CloseBrowsers();
    KRMain->CloseRegistryWindows();
  };
  // The element window lets go of its element while the filter rewrites texts (it would save the old
  // ones back) and shows it again from the new texts; the tree keeps its place on the current element.
  FilterWindowHooks().ReleaseElement = [] {
    TContentsWindow* contents = ContentsWindow();
    // Must run before the ReloadTree hook, which reads this number. Without a contents window 0 is
    // stored, and the test for a number above 0 there then leaves the reloaded tree where it is.
    filteredTreeElement = contents ? contents->ContentsCurrentElement() : 0;
    if (ElWind) ElWind->DeactivateElement();
  };
  FilterWindowHooks().ReloadTree = [] {
    TContentsWindow* contents = ContentsWindow();
    if (!contents) return;
    contents->ReloadTree();
    // The filter run may have left the remembered element deleted or gone, so both are ruled out
    // before the tree is asked to show it.
    if (filteredTreeElement > 0 && TheCollection().ElementExists(filteredTreeElement) &&
        !TheCollection().IsDeleted(filteredTreeElement))
      contents->MakeVisible(filteredTreeElement, true);
  };
  FilterWindowHooks().ReactivateElement = [] {
    if (!ElWind) return;
    ElWind->InvalidateComponents(true);
    ElWind->ActivateElement(false);
    ElWind->ReloadElement();
  };
  LoadYouTubePlayerPage();
  // The tree is reloaded before the jump, so a newly added element is already in it when the
  // element window goes there. An element number of 0 or less means there is nothing to go to, and
  // the windows are just refreshed.
  RegisterMailAndFolderCommands(this, [](std::int32_t element) {
    AfterImport();
    if (ElWind && element > 0) ElWind->GoToElement(element);
  });
}

// Undoes InstallExchange: the pointers are cleared while their objects still exist, and assigning
// a fresh TFilterWindowHooks drops all four filter hooks at once. A hook added to InstallExchange
// outside that structure needs its own line here.
void TKRMain::UninstallExchange() {
  SetImportNeighbours(nullptr);
  SetTextFileServices(nullptr);
  ChooseExportFilterHook = nullptr;
  FilterWindowHooks() = TFilterWindowHooks();
  UnregisterMailAndFolderCommands();
}

// Expects FileMenu to exist and to contain exportMenu already, because the import menu is placed
// directly before it. Object names identify the items apart from their captions, so a caption can
// change while the name must stay.
void TKRMain::BuildExchangeMenus(QMenu* exportMenu) {
  QMenu* importMenu = new QMenu("&Import", FileMenu);
  importMenu->setObjectName("MIImport");
  FileMenu->insertMenu(exportMenu->menuAction(), importMenu);
  // One handler serves both formats. xml is captured by value because the loop variable is gone
  // when the user clicks: false gives the text entry, true the XML one.
  for (const bool xml : {false, true})
    importMenu
        ->addAction(xml ? "Questions and answers (&XML)..." : "&Questions and answers (text)...", this,
                    [this, xml] {
                      if (!CollectionOpen()) return;
                      ShowTextImport(xml, ElWind ? static_cast<QWidget*>(ElWind) : this);
                      AfterImport();
                    })
        ->setObjectName(xml ? "ImportQA_XML" : "MIMCTText");
  importMenu->addAction("&Element text...", this, [this] { MIImportTextClick(); })->setObjectName("MIImportText");
  QMenu* learning = importMenu->addMenu("&Learning process");
  learning->setObjectName("Learningprocess1");
  learning->addAction("From &XML...", this, [] {
    if (!CollectionOpen()) return;
    ImportXMLLearningProcess();
    AfterImport();
  })->setObjectName("MIImportXMLLearningProcess");
  learning->addAction("From &text backup...", this, [this] { MIImportLearningClick(); })
      ->setObjectName("MIImportLearning");
  importMenu->addAction("&Translations...", this, [this] { MITranslationImportClick(); })
      ->setObjectName("MITranslationImport");

  // Every new item goes in front of the entry that was first at the start, so the items keep the
  // order of the add calls and stand above the older entries. For an empty menu value(0) is null,
  // and insertAction then appends.
  QAction* first = exportMenu->actions().value(0);
  const auto add = [&](const char* caption, const char* name, auto handler) {
    // The menu is made the parent so that it owns the item and findChild can find it by name
    // below.
    QAction* item = new QAction(caption, exportMenu);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, handler);
    exportMenu->insertAction(first, item);
  };
  add("&Document (HTML)...", "MIExportDocument", [this] { MIExportDocumentClick(SubsetOp::ExportHTML); });
  add("&Questions and answers...", "MIExportQA", [this] { MIExportDocumentClick(SubsetOp::ExportQA); });
  add("&XML...", "MIExportAsXML", [this] { MIExportAsXMLClick(); });
  add("&Learning process...", "MIExportLearning", [this] {
    if (CollectionOpen()) ExportLearningProcess(1);
  });
  add("&Element text...", "MIExportText", [this] { MIExportTextClick(); });
  // Availability is worked out each time the menu opens, since collections open and close
  // meanwhile. Items are found by object name, and a name that no longer matches one given above
  // is skipped silently.
  connect(exportMenu, &QMenu::aboutToShow, this, [exportMenu] {
    // The set exports run through the element-set operations once those can export texts.
    for (const char* name : {"MIExportDocument", "MIExportQA"})
      if (QAction* item = exportMenu->findChild<QAction*>(name))
        item->setEnabled(SubsetOperationNeighbours().OperationAvailable(SubsetOp::ExportHTML));
    // CollectionIsOpen comes first so that the header is not read without a collection. With no
    // memorized elements there is no learning process to export, and the item stays grey.
    if (QAction* item = exportMenu->findChild<QAction*>("MIExportLearning"))
      item->setEnabled(CollectionIsOpen() && TheCollection().Header.Memorized > 0);
  });
}

void TKRMain::MIImportTextClick() {
  if (CollectionOpen()) ImportCollectionText(imElementText);
}

void TKRMain::MIImportLearningClick() {
  if (CollectionOpen()) ImportCollectionText(imLearning);
}

void TKRMain::MIExportTextClick() {
  if (!CollectionOpen()) return;
  ExportBranchText(1);
}

// Writes one branch as text; branch 1 is the whole tree. There is no check for an open collection
// here, so callers make it first, as MIExportTextClick does.
void TKRMain::ExportBranchText(std::int32_t branch) {
  TDatabase& db = TheCollection();
  // Starts in the folder last used, or in the collection's own folder if there is none yet.
  std::string folder = db.ImportsPath.empty() ? ExtractFilePath(db.BasePath) : db.ImportsPath;
  std::string file;
  if (!ChooseFileToSave(folder, "NodeAsText", file, {}, "branch data")) return;
  // Remembered as soon as a file is chosen, so the folder is kept even if the options are then
  // cancelled.
  db.ImportsPath = ExtractFilePath(file);
  // Set before the options are asked for, so a mode left by an earlier export does not carry over.
  ElementExportOptions().Mode = 1;
  if (!SelectTextExportOptions()) return;
  if (ExportBranchAsText(branch, file)) ShellOpenFile(file);
}

void TKRMain::MIExportAsXMLClick() {
  if (!CollectionOpen()) return;
  // Every element that is not deleted.
  TItems all(ikAll);
  all.FillOut(DefaultBrowserParameters);
  ExportToXML(all.Elements);
}

void TKRMain::MIExportDocumentClick(int code) {
  if (!CollectionOpen()) return;
  TQueue queue;
  WholeCollection(queue);
  TheCollection().ExecuteSubsetOperation(queue, code);
}

// Works in two halves: up to the settings write each refusal or cancel returns with the registry
// in use untouched; after it the old registry is released and the new one takes its place.
void TKRMain::MITranslationImportClick() {
  if (!CollectionOpen()) return;
  TDatabase& db = TheCollection();
  std::string name = db.TranslationName;
  if (!MessageSink().InputQuery("Translation Language", "Filename:", name)) return;
  // NONE in any letter case means no translation, so there is nothing to import into.
  if (UpperCaseAscii(name) == "NONE") return;
  // The name becomes file names in the collection's folder: a plain name only, matched as written.
  if (!ValidTranslationName(name)) {
    ShowError("Cannot import translation registry\r\nThe name must be a plain file name: " + name);
    return;
  }
  const std::string folder = db.CollectionFile("\\translat");
  const std::vector<std::string> existing = TranslationRegistryFiles(folder, name);
  // Yes merges and leaves remove false; No asks again and sets remove only after a second Yes;
  // Cancel, or a second answer other than Yes, ends the command. Without existing files nothing is
  // asked.
  bool remove = false;
  if (!existing.empty()) {
    const int answer = AskYesNoCancel("Registry " + name + " already exists" + "\r\n" +
                                      "Do you want to merge the new data with the old registry");
    if (answer == mrCancel) return;
    if (answer == mrNo) {
      if (AskYesNo("Do you want to delete original " + name + " registry") != mrYes) return;
      remove = true;
    }
  }
  // The choice is stored first: a refused write leaves the registry in use and its name as they were.
  // Written through an object of its own, so the collection's settings keep no value the file refused.
  if (db.Settings) {
    TIniFile ini(db.Settings->FileName(), db.Settings->ReadOnly());
    try {
      ini.BeginUpdate();
      ini.WriteString("Language", "System Translation", name);
      ini.WriteString("Language", "Translation Font", db.TranslationFontName);
      ini.WriteInteger("Language", "Translation Font Charset", db.TranslationCharset);
      ini.EndUpdate();
    } catch (const std::exception& e) {
      ini.SetReadOnly(true);  // nothing refused is tried again
      ShowErrorWithException("Cannot import translation registry", &e);
      return;
    }
  }
  // Released before its files may be deleted and before the name changes, so no registry object is
  // left working on removed files or under the wrong name.
  db.TranslationRegistry.reset();
  if (remove) {
    std::error_code ec;
    for (const std::string& file : existing)
      if (!RemovePath(file, ec) || ec) ShowError("Cannot delete file: " + file);
  }
  // CreateTranslationRegistry takes no argument, so the new name has to be in place before the
  // call.
  db.TranslationName = name;
  db.CreateTranslationRegistry();
  if (!db.TranslationRegistry) return;
  std::error_code ec;
  CreateDirectories(folder, ec);
  const std::string file = BrowseForFile(folder);
  // Cancelling the file choice skips just the import; the new name and its registry stay in use.
  if (!file.empty()) ImportTranslationText(file);
}

void TKRMain::ImportTranslationText(const std::string& path) {
  TDatabase& db = TheCollection();
  if (!db.TranslationRegistry) return;
  TInputFile file;
  if (!OpenRegistryTextFile(path, file, "Error importing text to registry")) return;
  try {
    ShowHourglass();
    TProgressBox box;
    // With an error code file_size does not throw; on failure it returns the largest unsigned
    // value, which the cast turns into -1 as the size given to the progress box.
    std::error_code ec;
    box.StartWithReport("Importing " + path, "Importing text registry", true, false,
                        std::int64_t(std::filesystem::file_size(path, ec)));
    bool opened = false;
    db.TranslationRegistry->OpenFiles(opened);
    // Closes the registry on every way out of the block. When the import throws, this destructor
    // runs before the catch below, so the files are already closed while the error message is
    // shown.
    struct TClose {
      TRegistry& registry;
      bool opened;
      ~TClose() { registry.CloseFiles(opened); }
    } close{*db.TranslationRegistry, opened};
    ImportTranslations(file);
    box.LogMessage("OK", false);
    box.Finish();
    ShowArrow();
  } catch (const std::exception& e) {
    // The arrow comes back before the message, so the user does not answer it under an hourglass.
    ShowArrow();
    ShowErrorWithException("Error importing text to registry", &e);
  }
}
