// The main window's browsers: the View menu, opening a browser of a kind (one browser at a time; the
// same kind is refilled), subset files chosen or found, and the outstanding browser.
#include <QApplication>
#include "shell/ui/program_state.h"
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTableView>
#include <exception>
#include <filesystem>
#include <memory>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "collection/workload.h"
#include "element_window/element_templates.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "exchange/element_text_export.h"
#include "exchange/xml_exchange.h"
#include "foundation/open_external.h"
#include "navigation/browser_rows.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"
#include "navigation/ui/element_filter_dialog.h"
#include "navigation/ui/find_dialog.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "shell/ui/collection_file_commands.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"

namespace {

// A named menu item running run, with its key.
QAction* AddItem(QMenu* menu, QObject* receiver, const char* name, const char* text, std::function<void()> run,
                 QKeySequence key = {}) {
  // The receiver is the context of the connection: once it is destroyed, the item no longer runs
  // its function.
  QAction* a = menu->addAction(text, receiver, std::move(run));
  // The name is more than a label: the View menu finds its items by it each time it opens, to
  // enable or disable them.
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

bool SubsetExists(const std::string& path) {
  // The error code form makes a failed look at the disk count as "not there" instead of throwing
  // while a menu is opening.
  std::error_code ec;
  return std::filesystem::exists(ResolveCaseInsensitive(path), ec);
}

}  // namespace

// Hands the browsers their way back to the main window, then builds the View menu. The items'
// functions look up the folder and the parameters when clicked, so the menu is built once and
// still follows a change of collection.
void TKRMain::BuildViewMenu() {
  BrowserServices.BrowseSubsetFile = [this](const std::string& path) { BrowseSubsetFile(path); };
  BrowserServices.ChooseSubsetFileToSave = [this] { return ChooseSubsetFileToSave(); };
  BrowserServices.RandomTestSubsetFile = [this](const std::string& path) { RandomTestSubsetFile(path); };
  // Read-only access is refused when the search runs (ExecuteSearch), not as the dialog opens.
  BrowserServices.OpenSearchDialog = [this](int kind) {
    // Set on every opening, because the find dialog's callback is also set by the browser's own
    // search link in OpenBrowser.
    FindDlg(this).OnFind = [this] { FindAction(); };
    ShowSearchDialog(kind, this);
  };
  ViewMenu = menuBar()->addMenu("&View");
  ViewMenu->setObjectName("MIView");
  QMenu* v = ViewMenu;
  auto item = [this](QMenu* menu, const char* name, const char* text, std::function<void()> run,
                     QKeySequence key = {}) { return AddItem(menu, this, name, text, std::move(run), key); };
  // k is copied into the inner function, but CurrentBrowserParameters is read at the click, so the
  // browser opens with the values of that moment.
  auto kind = [this](std::uint8_t k) { return [this, k] { OpenBrowser(k, CurrentBrowserParameters); }; };
  auto subset = [this](const char* file) {
    // Only the pointer is kept, which is fine because string literals are passed. The subsets
    // folder is asked for at the click, so it is that of the collection open then.
    return [this, file] { BrowseSubsetFile(JoinPath(TheCollection().SubsetsFolder(), file)); };
  };
  item(v, "MIBrowseAll", "&All elements", kind(ikAll));
  // Has its own method because an outstanding browser needs a range of days, worked out first.
  item(v, "MIBrowseOutstanding", "&Outstanding", [this] { MIBrowseOutstandingClick(); });
  item(v, "MIPriorityBrowser", "P&riority queue", kind(ikPriority));
  item(v, "MIBrowseMemorized", "&Memorized", kind(ikMemorized));
  item(v, "MIBrowsePending", "&Pending", kind(ikPending));
  item(v, "MIBrowseDismissed", "&Dismissed", kind(ikDismissed));
  item(v, "MIBrowseTopics", "&Topics", kind(ikTopics));
  item(v, "MIBrowseItems", "&Items", kind(ikItems));
  item(v, "MIAllTasks", "Tas&ks", kind(ikTasks));
  v->addSeparator();
  item(v, "MILast", "&Last browser", subset("last_browser.sub"));
  item(v, "MIBrowseSearched", "Searc&hed", subset("searched.sub"));
  // The empty path is what makes AskBrowserParameters ask for a file; the fixed names above skip
  // the question.
  item(v, "MIBrowseSubset", "&Subset...", [this] { BrowseSubsetFile({}); });
  item(v, "MIBrowseFilter", "&Filter...", kind(ikFiltered));
  QMenu* recent = v->addMenu("R&ecent");
  recent->setObjectName("MIRecentBrowser");
  item(recent, "MILearned", "&Learned", subset("learn.sub"));
  item(recent, "MIReview", "&Reviewed", subset("review.sub"));
  item(recent, "MIElementsToPostpone", "Elements to &postpone", subset("postponing.sub"));
  item(recent, "MIPostponedElements", "Postponed &elements", subset("postponed.sub"));
  item(recent, "Advanced1", "&Advanced", subset("advance.sub"));
  item(recent, "MIPreviousBrowser", "Pre&vious browser", subset("prev_browser.sub"));
  QMenu* other = v->addMenu("Ot&her browsers");
  other->setObjectName("MIOtherBrowsers");
  item(other, "MIBrowseLeeches", "&Leeches", kind(ikLeeches), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  item(other, "MISemiLeeches", "&Semi-leeches", kind(ikSemiLeeches));
  item(other, "MIBrowseDrill", "Final &drill", kind(ikDrill));
  item(other, "MIBrowseRange", "Element &range...", kind(ikRange));
  item(other, "MIHistory", "&History", kind(ikHistory));
  item(other, "MIBrowseNode", "&Branch", [this] {
    OpenContents(true);
    // The contents window is opened first and then fetched, since the branch to browse is the one
    // chosen there.
    if (TContentsWindow* contents = ContentsWindow()) contents->BrowseBranch(false);
  });

  connect(ViewMenu, &QMenu::aboutToShow, this, [this] {
    try {
      TDatabase& db = TheCollection();
      const bool open = db.IsOpen;
      // The search goes into the submenus too, so this one loop greys out everything or turns
      // everything on. The lines below then switch off single items that have nothing to show.
      for (QAction* a : ViewMenu->findChildren<QAction*>()) a->setEnabled(open);
      // With no collection open all items stay off, and the queues and header are not read.
      if (!open) return;
      // A name that is not found is passed over silently. Dismissed elements have no count of
      // their own here: with 100 in total, 60 memorized and 25 pending, 15 remain and the item
      // stays on.
      auto set = [this](const char* name, bool on) {
        if (QAction* a = ViewMenu->findChild<QAction*>(name)) a->setEnabled(on);
      };
      set("MIBrowsePending", db.PendingQueue && db.PendingQueue->Count() > 0);
      set("MIBrowseDrill", db.DrillQueue && db.DrillQueue->Count() > 0);
      set("MIBrowseOutstanding", db.GetOutstandingCount(false) > 0);
      set("MIBrowseMemorized", db.Header.Memorized > 0);
      set("MIBrowseDismissed",
          db.Header.Total - db.Header.Memorized - (db.PendingQueue ? db.PendingQueue->Count() : 0) > 0);
      set("MILast", SubsetExists(JoinPath(db.SubsetsFolder(), "last_browser.sub")));
      set("MIBrowseSearched", SubsetExists(JoinPath(db.SubsetsFolder(), "searched.sub")));
      // Hides the entry of the submenu, not its items; it shows at user level 3 alone.
      if (QMenu* o = ViewMenu->findChild<QMenu*>("MIOtherBrowsers")) o->menuAction()->setVisible(UserLevel() == 3);
    } catch (const std::exception&) {
      ShowInternalError("Exception raised at clicking View");
    }
  });
}

namespace {
// Tells whether BrowserColumns has been filled from the settings. Until then it must not be
// written back, or the saved names and widths would be overwritten with unloaded ones.
bool columnsLoaded = false;
}  // namespace

// After this the next OpenBrowser reads the columns from the settings again, and a save before
// that does nothing.
void ResetBrowserColumnsState() { columnsLoaded = false; }

void TKRMain::LoadBrowserColumns() {
  // Runs over the size of BrowserColumns, so the settings must hold at least as many entries.
  for (std::size_t i = 0; i < BrowserColumns.size(); ++i) {
    BrowserColumns[i].Name = Settings.BrowserColumns[i].Name;
    BrowserColumns[i].Width = Settings.BrowserColumns[i].Width;
  }
  columnsLoaded = true;
}

void TKRMain::SaveBrowserColumns() {
  // No browser has loaded the columns, so the settings already hold what is to be kept.
  if (!columnsLoaded) return;
  for (std::size_t i = 0; i < BrowserColumns.size(); ++i) {
    // Names are cut to 8 characters on the way to the settings: "Repetitions" is kept as
    // "Repetiti".
    Settings.BrowserColumns[i].Name = BrowserColumns[i].Name.substr(0, 8);
    Settings.BrowserColumns[i].Width = BrowserColumns[i].Width;
  }
}

// Asks whatever the kind of browser needs and writes the answers into p. False means the user gave
// up or something failed, and the caller then opens nothing; kinds that need no answer return true
// at once.
bool TKRMain::AskBrowserParameters(std::uint8_t kind, TBrowserParameters& p) {
  try {
    auto filter = [this](int mode) {
      // A hook that is set takes the place of the dialog. The same choice is made wherever the
      // filter is asked for here.
      return EditElementFilterHook ? EditElementFilterHook(mode) : EditElementFilter(mode, this);
    };
    switch (kind) {
      case ikFiltered: return filter(0);
      case ikLeeches:
      // Both leech kinds use the filter dialog in mode 1, the filtered browser in mode 0.
      case ikSemiLeeches: return filter(1);
      case ikSubset:
        // A file already given, as by the "Last browser" item, is taken without asking. An empty
        // answer means the choice was cancelled.
        if (p.SubsetFile.empty()) p.SubsetFile = ChooseSubsetFileToOpen();
        return !p.SubsetFile.empty();
      case ikRange: {
        const std::int32_t count = TheCollection().ElementCount();
        // An empty collection has no range to choose from, so the question is not asked.
        if (count < 1) return false;
        std::uint32_t low = 1, high = std::uint32_t(count);
        // The whole collection is offered first: with 250 elements, 1 to 250. p is written only
        // once the range is accepted.
        if (!GetCardinalRange(low, high, 1, std::uint32_t(count))) return false;
        p.FirstElement = std::int32_t(low);
        p.LastElement = std::int32_t(high);
        return true;
      }
      case ikTopPriority: {
        double threshold = 66;
        // 66 is the value offered at first, and the answer is bounded by 0 and 100. A separate
        // variable holds it, so cancelling leaves p.Threshold as it was.
        if (!GetValue("Lowest priority permitted:", threshold, 2, 0, 100)) return false;
        p.Threshold = threshold;
        return true;
      }
      default: return true;
    }
  } catch (const std::exception&) {
    ShowError("Error processing browser dialog");
    return false;
  }
}

// Opens a browser of the given kind or refills the one already open. Questions come first, then
// other kinds are closed, a browser is made if needed, and a full set of elements is handed over.
// The parameters are a copy, so answers given here do not reach the caller.
void TKRMain::OpenBrowser(std::uint8_t kind, TBrowserParameters parameters) {
  try {
    if (!CollectionIsOpen()) return;
    // The arrangement from before the browsers is what comes back after them.
    bool anyOpen = false;
    for (int k = 0; k < BrowserKindCount && !anyOpen; ++k) anyOpen = BrowserOfKind(std::uint8_t(k)) != nullptr;
    // Saved only if no browser of any kind is open; otherwise the arrangement stored would be that
    // of a browser already on screen.
    if (!anyOpen) SaveLastUsedLayout();
    HideTranslationEditor();
    // Cancelling returns before anything is closed, so a browser already open stays with its
    // contents.
    if (!AskBrowserParameters(kind, parameters)) return;
    // A subset file shown stays the browser's own: the next command that wants a subset asks for one.
    if (kind == ikRange) {
      CurrentBrowserParameters.FirstElement = parameters.FirstElement;
      CurrentBrowserParameters.LastElement = parameters.LastElement;
    }
    // Loaded once, on the first browser opened or after ResetBrowserColumnsState; later openings
    // keep the widths in memory.
    if (!columnsLoaded) LoadBrowserColumns();
    // Starts after the questions, so the dialogs have the normal cursor. As a scope object it ends
    // with the block, also when an exception leaves it.
    const THourglassScope hourglass;
    // The same kind is reused with its window and links; only its contents are replaced. For
    // another kind all browsers are closed before the new one is made.
    TBrowser* browser = BrowserOfKind(kind);
    if (!browser) {
      CloseBrowsers();
      // Through these functions the browser reaches the main window and the element window. Those
      // that use ElWind test it on each call, since it may be gone while the browser is open.
      TBrowserLinks links;
      links.UpdateContextMenuShortcuts = [this] { UpdateContextMenuShortcuts(); };
      // Without an element window the answer is 0.
      links.ShownElement = [] { return ElWind ? ElWind->ElementNo() : 0; };
      links.GoToElement = [](std::int32_t e) {
        if (ElWind) ElWind->GoToElement(e);
      };
      links.FollowRow = [](std::int32_t e) {
        if (!ElWind) return;
        // Remembers the flag, sets it, and puts the old value back on leaving, even if GoToElement
        // throws. The member initializer runs before the constructor's body, so kept holds the
        // value from before; a flag that was already set stays set.
        struct TSuspended {
          bool kept = HistoryRecordingSuspended;
          TSuspended() { HistoryRecordingSuspended = true; }
          ~TSuspended() { HistoryRecordingSuspended = kept; }
        } suspended;
        ElWind->GoToElement(e);
      };
      links.ActivateElementWindow = [] {
        if (ElWind) ElWind->ActivateWindow();
      };
      links.DeleteShownElement = [] {
        if (ElWind) ElWind->DeleteElement(true);
      };
      links.BrowseSubsetFile = [this](const std::string& path) { BrowseSubsetFile(path); };
      links.ChooseSubsetFile = [this] { return ChooseSubsetFileToOpen(); };
      links.ChooseSubsetFileToSave = [this] { return ChooseSubsetFileToSave(); };
      links.StartSubsetPass = [](int mode) {
        if (!ElWind) return;
        ElWind->ActivateWindow();
        TElWindCore& core = ElWind->Core();
        // Mode 3 starts subset learning, 4 the material review, and any other value the topic
        // review.
        if (mode == 3) core.StartSubsetLearning();
        else if (mode == 4) core.StartMaterialReview();
        else core.StartTopicReview();
      };
      links.StartRandomSet = [this](const TQueue& set, const std::string& caption, bool learn) {
        // The last argument ends a subset pass still running before the random set starts;
        // StartRandomTest leaves it alone.
        StartRandomSet(set, caption, learn, true);
      };
      links.EditElementFilter = [this](int mode) {
        return EditElementFilterHook ? EditElementFilterHook(mode) : EditElementFilter(mode, this);
      };
      links.PassKeyToElementWindow = [](int key) {
        if (!ElWind) return;
        // The event carries the lower-case letter as its text, as an unshifted key press would:
        // Qt::Key_A arrives with "a".
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)).toLower());
        // sendEvent delivers at once, so an event on the stack is enough.
        QApplication::sendEvent(ElWind, &press);
        // Posted, not called, so the focus is settled only after the key has been dealt with.
        ElWind->PostMessageToSelf(int(TPrivateMessage::ElDefaultFocus), 0, 0);
      };
      links.MemorizeShownElement = [] {
        if (ElWind) ElWind->Core().MemorizeCurrentElement(1);
      };
      links.CopyShownElementTexts = [](bool questionAnswer) {
        if (ElWind) ElWind->CopyElementTexts(questionAnswer);
      };
      links.RefreshStatistics = [] {
        if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
      };
      links.ReloadElement = [] {
        if (ElWind) ElWind->ReloadElement();
      };
      links.BrowseOutstanding = [this] { MIBrowseOutstandingClick(); };
      links.ExportAsText = [this](const TQueue& set) {
        std::string file;
        if (!ChooseFileToSave(TheCollection().ReportsFolder(), "ExportBrowser", file)) return;
        // The file is opened for the user only if the export succeeded.
        if (ExportElementsAsText(set, file)) ShellOpenFile(file);
      };
      links.ExportAsXML = [](const TQueue& set) { ExportToXML(set); };
      // The main window's transfer with the current browser as its source.
      links.TransferToCollection = [](const std::string& subset) { TransferElementsToCollection(2, 0, subset); };
      links.ElementDisplay = []() -> QWidget* { return ElWind ? static_cast<QWidget*>(ElWind->ScrollBox1) : nullptr; };
      // Only a bar that was up comes back.
      links.ShowStatusBar = [this, hidden = std::make_shared<bool>(false)](bool shown) {
        // The flag lives in a shared pointer because std::function may be copied: all copies then
        // see the same state, where a plain captured value would differ from copy to copy.
        if (!StatusBarWindow) return;
        if (!shown) {
          *hidden = StatusBarWindow->isVisible();
          // Whether the bar was visible is noted just before hiding it. A bar the user had closed
          // is therefore not brought up by the later call, and a second such call does nothing.
          StatusBarWindow->hide();
        } else if (*hidden) {
          StatusBarWindow->show();
          *hidden = false;
        }
      };
      links.StatusBarHeight = [this] {
        // A hidden bar takes no room, so it counts as 0.
        return StatusBarWindow && StatusBarWindow->isVisible() ? StatusBarWindow->frameGeometry().height() : 0;
      };
      links.SearchBrowser = [this] {
        // The callback is set again here for the same reason as in BuildViewMenu: one find dialog
        // serves both openings.
        FindDlg(this).OnFind = [this] { FindAction(); };
        ShowSearchDialog(5, this);
      };
      links.ApplyBrowserLayout = ApplyBrowserWindowLayout;
      links.PushBrowserLayout = PushBrowserWindowLayout;
      links.SaveBrowserLayout = SaveBrowserWindowLayout;
      links.LeaveBrowserLayout = LeaveBrowserWindowLayout;
      links.PlaceElementWindows = PlaceElementWindowsBeside;
      links.FollowBrowserEdge = KeepElementWindowsRightOf;
      links.PlaceElementWindowByDefaultLayout = PlaceElementWindowByDefaultLayout;
      links.BringWorkloadToFront = [] {
        if (TWorkload* workload = WorkloadWindow()) {
          workload->raise();
          workload->activateWindow();
        }
      };
      links.PlaceFloatingToolbars = [this](int left, int right, int top, int bottom) {
        if (Dock) Dock->ConstrainFloatingToolbars(left, right, top, bottom);
      };
      browser = new TBrowser(TheCollection(), std::move(links), this);
    }
    // Set on every opening, since a reused browser would otherwise keep the level from when it was
    // made.
    browser->UserLevel = UserLevel();
    browser->SetUpColumns();
    // Stays up while the elements are gathered and the layout is restored, and comes down just
    // before the new set is handed over.
    browser->Filling = true;
    // The set is filled on its own and then moved into the browser, which so never holds a
    // half-filled one. If filling throws, a reused browser keeps its old set.
    auto items = std::make_unique<TItems>(kind);
    items->FillOut(parameters);
    // A refilled browser is placed and arranged for again, as a new one is.
    RestoreBrowserLayout(*browser);
    browser->Filling = false;
    browser->SetItems(std::move(items));
    // The last browser's set is kept for the View menu's "Last browser".
    SaveLastBrowser(*browser);
    browser->ShowBrowser();
    // Comes after ShowBrowser, so the rows can be moved through by keyboard straight away.
    browser->Grid->setFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot open the browser", &e);
  }
}

void TKRMain::BrowseSubsetFile(const std::string& path) {
  // The other parameters are carried over; only the file differs. An empty path leads to the
  // question for a file.
  TBrowserParameters p = CurrentBrowserParameters;
  p.SubsetFile = path;
  OpenBrowser(ikSubset, p);
}

bool TKRMain::BrowseFoundElements(const std::string& path) {
  std::error_code ec;
  const std::string file = ResolveCaseInsensitive(path);
  // A file shorter than 4 bytes counts as holding no elements, just like a missing one.
  if (std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) >= 4) {
    BrowseSubsetFile(path);
    return true;
  }
  // The useless result file is removed before the message; a failure to remove it ends up in ec
  // and is ignored.
  RemovePath(file, ec);
  ShowInformation("No elements found");
  return false;
}

void TKRMain::OpenOutstandingBrowser(std::uint16_t first, std::uint16_t last, std::uint8_t queue) {
  // Starts from fresh parameters, so nothing from an earlier browser's range or subset gets in.
  TBrowserParameters p;
  p.FromDay = first;
  p.ToDay = last;
  p.QueueKind = queue;
  OpenBrowser(ikOutstanding, p);
}

void TKRMain::MIBrowseOutstandingClick() {
  if (!CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  const std::int32_t today = db.Today();
  // Filled by GetDayWorkload but not used: only its return value decides whether a day is empty.
  std::int32_t items = 0, others = 0;
  // Days before today with nothing scheduled are dropped from the range for good.
  while (db.Header.LastDay < today && GetDayWorkload(db, db.Header.LastDay, items, others) < 1) ++db.Header.LastDay;
  // With LastDay at 120, today at 125 and work first found on day 122, the range is 122 to 125.
  // The loop stops at today even if today is empty, so the range keeps at least one day.
  OpenOutstandingBrowser(db.Header.LastDay, std::uint16_t(today), 0);
}

void TKRMain::CloseBrowsers() {
  try {
    // Each kind is looked up right before its browser is closed, so no pointer is held across
    // another browser's closing.
    for (int kind = 0; kind < BrowserKindCount; ++kind)
      if (TBrowser* b = BrowserOfKind(std::uint8_t(kind))) b->close();
  } catch (const std::exception&) {
    ShowError("Error closing browsers");
  }
}

void TKRMain::RefreshBrowsers() { RefreshAllBrowsers(); }

bool TKRMain::ActivateBrowser() {
  // The first open kind in number order is shown. False tells the caller that no browser is open.
  for (int kind = 0; kind < BrowserKindCount; ++kind)
    if (TBrowser* b = BrowserOfKind(std::uint8_t(kind))) {
      b->ShowBrowser();
      return true;
    }
  return false;
}

std::string TKRMain::ChooseSubsetFileToSave() {
  try {
    // The hook gets true for saving and false for opening, and its answer replaces the dialog
    // altogether.
    if (ChooseSubsetFileHook) return ChooseSubsetFileHook(true);
    const std::string folder = TheCollection().SubsetsFolder();
    // The folder has to exist before the dialog starts in it.
    CreateDirectoryWithPrompts(folder, false, false);
    // The replacing question is the caller's.
    return ChooseFileWithFilter(folder, "Noname.sub", "Element subset|*.SUB", "Name for a subset of elements", false,
                                "SUB");
  } catch (const std::exception&) {
    ShowError("Error choosing subset file");
    return {};
  }
}

std::string TKRMain::ChooseTemplateFileToSave() {
  if (!CollectionIsOpen()) return {};
  const std::string folder = TemplateFilesFolder(TheCollection(), true);
  std::string file =
      ChooseFileWithFilter(folder, TemplateFileDefaultName, "Item Template|*.TPL", "Name for a template file", false);
  // The replacing question is the caller's.
  if (!file.empty() && ExtractFileExt(file).empty()) file += std::string(".") + TemplateFileExtension;
  // Empty if the user cancelled; the extension is added only to a name typed without one, so a
  // cancelled choice does not turn into a bare ".TPL"-like name.
  return file;
}

std::string TKRMain::ChooseSubsetFileToOpen() {
  if (ChooseSubsetFileHook) return ChooseSubsetFileHook(false);
  const std::string folder = TheCollection().SubsetsFolder();
  return ::ChooseFileToOpen(folder, "*.sub", 5);
}

// ---- random tests ----

void TKRMain::StartRandomSet(const TQueue& set, const std::string& caption, bool memorize, bool endSubsetPass) {
  TDatabase& db = TheCollection();
  // A subset pass is ended before the new queue is set up, but only for callers that ask for it.
  if (endSubsetPass) db.FreeBranchLearning();
  // The test gets a queue of its own, held by the database, because the set handed in may be a
  // local of the caller, as in StartRandomTest. An earlier test's queue is let go.
  db.RandomTestQueue = std::make_unique<TQueue>();
  db.RandomTestQueue->AddQueue(set, true);
  // Caption and count are in place before the statistics window is refreshed, so that it can show
  // the new test.
  RandomTestCaption = caption;
  RandomTestCount = set.Count();
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  // Without the element window the test is prepared but not started; its queue remains, and
  // "Resume test" can take it up later.
  if (!ElWind) return;
  ElWind->ActivateWindow();
  ElWind->StartBrowserLearning(memorize);
}

// Gathers the elements of a kind as a browser would, but runs them as a test instead of listing
// them. With memorize set, as for random learning, the flag goes on to StartBrowserLearning.
void TKRMain::StartRandomTest(std::uint8_t kind, TBrowserParameters parameters, bool memorize) {
  try {
    if (!CollectionIsOpen()) return;
    auto filter = [this](int mode) {
      return EditElementFilterHook ? EditElementFilterHook(mode) : EditElementFilter(mode, this);
    };
    if (kind == ikFiltered && !filter(0)) return;
    if ((kind == ikLeeches || kind == ikSemiLeeches) && !filter(1)) return;
    if (kind == ikSubset && parameters.SubsetFile.empty()) {
      parameters.SubsetFile = ChooseSubsetFileToOpen();
      if (parameters.SubsetFile.empty()) return;
    }
    TDatabase& db = TheCollection();
    // The old test is dropped only after all questions are answered, so cancelling any of them
    // leaves it to be resumed.
    db.FreeRandomTest();
    // Only the subset file is taken from the caller. The days run from LastDay to today.
    TBrowserParameters p;
    p.SubsetFile = parameters.SubsetFile;
    p.FromDay = db.Header.LastDay;
    p.ToDay = std::uint16_t(db.Today());
    TItems set(kind);
    set.FillOut(p);
    StartRandomSet(set.Elements, BrowserCaption(kind, p), memorize, false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot start the random test", &e);
  }
}

void TKRMain::MIRandomizeRepetitionsClick() {
  TDatabase& db = TheCollection();
  if (!db.IsOpen) return;
  // Checked first, so an empty schedule gives a message and is not rewritten.
  if (db.GetOutstandingCount(false) == 0) {
    ShowInformation("Nothing to randomize");
    return;
  }
  const std::int32_t today = db.Today();
  TItems set(ikOutstanding);
  set.FillOutOutstanding(db.Header.LastDay, std::uint16_t(today), true, 0);
  set.Elements.Shuffle();
  // The shuffle changed only this local set; the new order would be lost with it if it were not
  // put into the schedule here.
  set.Reschedule(db.Header.LastDay, today, today, today);
}

// Adds to the Tools and Learn menus, so both must exist before this is called.
void TKRMain::BuildRandomMenus() {
  auto add = [this](QMenu* menu, const char* name, const char* text, std::function<void()> run,
                    QKeySequence key = {}) { return AddItem(menu, this, name, text, std::move(run), key); };
  auto test = [this](std::uint8_t kind) {
    return [this, kind] { StartRandomTest(kind, CurrentBrowserParameters, false); };
  };
  QMenu* tests = ToolsMenu->addMenu("&Random tests");
  tests->setObjectName("MIRandomTests");
  QAction* resume = add(tests, "MIResumeTest", "&Resume test", [this] {
    // Both are tested again at the click, since the item's state was set when the menu last
    // opened.
    if (TheCollection().RandomTestQueue && ElWind) {
      ElWind->ActivateWindow();
      ElWind->StartBrowserLearning(false);
    }
  });
  QAction* all = add(tests, "MIRandomAll", "&All elements", test(ikAll));
  add(tests, "MIRandomPending", "&Pending", test(ikPending));
  add(tests, "MIRandomMemorized", "&Memorized", test(ikMemorized));
  add(tests, "MIRandomDismissed", "&Dismissed", test(ikDismissed));
  add(tests, "MIRandomTopics", "&Topics", test(ikTopics));
  add(tests, "MIRandomItems", "&Items", test(ikItems));
  add(tests, "MIRandomFilter", "&Filter...", test(ikFiltered));
  add(tests, "MIRandomLeeches", "&Leeches", test(ikLeeches));
  add(tests, "MIRandomSubset", "&Subset...", test(ikSubset));
  add(tests, "MIRandomNode", "&Branch", [this] {
    OpenContents(true);
    if (TContentsWindow* contents = ContentsWindow()) contents->RandomTestBranch();
  });
  // Alt+F11 resumes the test there is, or starts one over all elements.
  auto keys = [this, resume, all] {
    // The key moves between two items and belongs to one at a time. Qt treats a shortcut shared by
    // two active actions as ambiguous and triggers neither.
    const bool exists = CollectionIsOpen() && TheCollection().RandomTestQueue;
    resume->setEnabled(exists);
    resume->setShortcut(exists ? QKeySequence(Qt::ALT | Qt::Key_F11) : QKeySequence());
    all->setShortcut(exists ? QKeySequence() : QKeySequence(Qt::ALT | Qt::Key_F11));
  };
  // Run once right away, because the key has to work before the menu has ever been opened; after
  // that each opening brings it up to date.
  keys();
  connect(tests, &QMenu::aboutToShow, this, keys);

  QMenu* random = LearnMenu->addMenu("&Random");
  random->setObjectName("Random1");
  add(random, "MIRandomLearning", "Random &learning",
      [this] { StartRandomTest(ikPending, CurrentBrowserParameters, true); }, QKeySequence(Qt::CTRL | Qt::Key_F11));
  add(random, "MIRandomizeRepetitions", "Randomize &repetitions", [this] { MIRandomizeRepetitionsClick(); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
  QAction* drill = add(random, "MIRandomizeDrill", "Randomize final &drill", [] {
    if (AskYesNo("Do you want to randomize final drill?") != 6 || !TheCollection().DrillQueue) return;
    TheCollection().DrillQueue->Shuffle();
    // Saved straight after the shuffle, so the new order outlasts the program's run.
    TheCollection().DrillQueue->Save();
    ShowInformation("Final drill randomized");
  });
  QAction* pending = add(random, "MIRandomizePending", "Randomize &pending queue", [] {
    if (AskYesNo("Do you want to randomize pending queue?") != 6 || !TheCollection().PendingQueue) return;
    ShowHourglass();
    TheCollection().PendingQueue->Shuffle();
    TheCollection().PendingQueue->Save();
    // The arrow is back before the message, which waits for the user.
    ShowArrow();
    ShowInformation("Pending queue randomized");
  });
  connect(random, &QMenu::aboutToShow, this, [drill, pending] {
    const bool open = CollectionIsOpen();
    // One element has no order to change, so at least two are needed.
    drill->setEnabled(open && TheCollection().DrillQueue && TheCollection().DrillQueue->Count() > 1);
    pending->setEnabled(open && TheCollection().PendingQueue && TheCollection().PendingQueue->Count() > 1);
  });
}

void TKRMain::ActivateFirstBrowser() {
  for (int kind = 0; kind < BrowserKindCount; ++kind)
    if (TBrowser* b = BrowserOfKind(std::uint8_t(kind))) {
      // Stops at the first browser found and reports nothing; the caller asks CurrentBrowser
      // afterwards to learn whether there was one.
      b->ShowBrowser();
      return;
    }
}

void TKRMain::RandomTestSubsetFile(const std::string& path) {
  TBrowserParameters p = CurrentBrowserParameters;
  p.SubsetFile = path;
  // The file is already given, so no question comes up unless the path is empty. False means the
  // elements are tested without being memorized.
  StartRandomTest(ikSubset, p, false);
}
