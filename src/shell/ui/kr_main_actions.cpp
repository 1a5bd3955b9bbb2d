// The operations behind the command surface's items that the menus' own code does not make: mostly
// thin forwards to the element window, and the element window's own actions adopted for the commands
// they already carry.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <random>

#include <QApplication>
#include <QCoreApplication>

#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/learning_statistics.h"
#include "collection/lexicon_export.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "foundation/pictures.h"
#include "foundation/small_dialogs.h"
#include "shell/ui/about_box.h"
#include <QCursor>
#include "collection/priority_queue.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/translation_dialog.h"
#include "element_window/ui/url_open_dialog.h"
#include "exchange/filter_collection.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_files.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "registries/ui/registry_form.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/command_tables.h"
#include "shell/desktop_integration.h"
#include "shell/main_settings.h"
#include "shell/ui/background_window.h"
#include "shell/ui/kr_main.h"
#include "shell/web_help.h"
#include "statistics/ui/statistics_window.h"

namespace {

// Rows whose command the element window's own action carries (row name -> that action's name).
const std::map<std::string, std::string>& ElementWindowActions() {
  // The right-hand strings are matched exactly against Qt object names in the element window, odd
  // spellings included. A changed letter makes the lookup fail silently, and the row then simply
  // keeps its own action. Two rows may name the same action: MIHyperlink and Hyperlink1 both lead
  // to InvHyperlink.
  static const std::map<std::string, std::string> map = {
      {"Registrymember1", "MILinkMember"},
      {"MILinkExternal", "MILinkExternal"},
      {"MIImportFile", "MIImport"},
      {"MIHyperlink", "InvHyperlink"},
      {"Hyperlink1", "InvHyperlink"},
      {"Deletecurrentcomponent1", "MIDeleteComponent"},
      {"Componentorder1", "ComponentOrder1"},
      {"Viewsource1", "InvViewSource"},
      {"Viewsource2", "InvViewSource"},
      {"MISaveLocally", "MISaveFile"},
      {"Undo1", "Undo1"},
      {"Nextcomponent1", "SelectNextComponent1"},
      {"MINextComponent", "SelectNextComponent1"},
      {"Dragup1", "Dragup1"},
      {"Dragdown1", "Dragdown1"},
      {"Dragleft1", "Dragleft1"},
      {"Dragright1", "Dragright1"},
      {"MIShortcutAhead", "MIForward"},
      {"Back1", "MIBack"},
      {"FirstElement1", "FirstElement1"},
      {"LastElement1", "LastElement1"},
      {"Nextelement1", "Nexthierarchyelement1"},
      {"Previouselement1", "Previoushierarchyelement1"},
      {"Parentelement1", "MIParentElement"},
      {"MIPostpone1", "MIPostpone"},
      {"MILearnBranch", "MILearnBranch"},
      {"MICapitalize", "MICaseCapitalized"},
      {"MIElementParameters", "MIEditParamters"},
      {"Prioritydialog1", "MIModifyPriority"},
      {"MIDuplicate", "MIDuplicate"},
      {"Swap1", "MISwapQA"},
      {"Translateall1", "MITranslate"},
      {"Transliterateall1", "MITransliterate"},
      {"EMail1", "MIEMail"},
      {"MIShowReference", "MIShowReference"},
      {"MIEditingMode", "MIEditingmode"},
      {"Viewfile1", "MIViewFile"},
      {"MIEditFile", "MIEditFile"},
      {"Switchimagestretch1", "MISwitchImageSize"},
      {"FilterRTF1", "InvFilter"},
      {"Plaintext1", "MIPlainText"},
      {"Memorize1", "MIRemember"},
      {"Reset1", "MIReset"},
      {"Dismiss1", "MIDismiss"},
      {"Drill1", "MIDrill"},
      {"Jumpinterval1", "MIJumpInterval"},
      {"Shifttolater1", "MILaterToday"},
      {"Forcerepetition1", "MIForceRepetition"},
      {"Done1", "MIDone"},
      {"Repetitionhistory2", "MIShowRepetitionHistory"},
      {"MINewFont", "MILinkFont"},
      {"MIBoldFont", "InvBold1"},
      {"Increasefontsize1", "InvIncreaseFont1"},
      {"Decreasefontsize1", "InvDecreaseFont1"},
      {"ElWindApplyTemplate", "MIApplyTemplate"},
      {"MISaveDefaultTemplate", "MISaveAsDefault"},
      {"Repeatautoplay1", "MIRepleatAutoPlay"},
      {"MITestRepetition", "MITestRepetition"},
      {"deHTMLize1", "MIdeHTMLize"},
      {"Downloadimages1", "InvDownloadImages"},
      {"MIProcessImageOptions", "MIZoomOptions"},
      {"Spellcheck1", "MISpellCheck"},
      {"MIFindInText", "InvFindInText"},
      {"MIAddPronunciation", "MIAddPronunciation"},
      {"Title1", "MITitle"},
      {"MIDeleteComponents", "MIDeleteAll"},
  };
  return map;
}

}  // namespace

void TKRMain::AdoptElementWindowActions() {
  // With no element window there is nothing to adopt, and the keys are not dealt out here either.
  if (!ElWind) return;
  // Each pair swaps one action: find both, put theirs wherever ours stood, redirect the names,
  // then destroy ours. The order matters, since every step but the last still needs the old
  // pointer.
  for (const auto& [row, own] : ElementWindowActions()) {
    QAction* mine = CommandAction(row);
    QAction* theirs = ElWind->findChild<QAction*>(QString::fromStdString(own));
    // A row lacking either action is left as it is. Equal pointers mean the row was adopted by an
    // earlier call; going on would delete the element window's own action.
    if (!mine || !theirs || mine == theirs) continue;
    // The element window's action takes the place of ours in every menu, and our name points to it;
    // its key-only actions take our caption.
    if (theirs->text().isEmpty()) theirs->setText(mine->text());
    // associatedObjects returns a list of its own, so taking the action out of a menu does not
    // disturb the loop.
    for (QObject* o : mine->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(o)) {
        // Ours marks the place in the menu, so theirs goes in before ours is taken out.
        menu->insertAction(mine, theirs);
        menu->removeAction(mine);
      }
    // The whole map is searched, not just this row's entry, because any name still holding the old
    // pointer would dangle after the delete below.
    for (auto& [name, a] : commandActions_)
      if (a == mine) a = theirs;
    // The set must forget the pointer while it is still valid; after the delete it would hold the
    // address of a dead action.
    lentCommands_.erase(mine);
    // Destroying a QAction also takes it out of widgets other than menus that still carried it.
    delete mine;
  }
  // A key-less item of the element shortcuts gives the user nothing to reach; an action an item outside
  // them carries as well leaves it, so that leaving the element window does not take that item's key away.
  for (const TCommandRow& row : MainCommandRows()) {
    // What passes is a plain item of the element shortcuts without a key: submenus, aliases, names
    // starting with a dash, rows with a key and rows of other menus are skipped.
    if (row.Submenu || row.Alias || *row.Name == '-' || *row.Key || !UnderElementShortcuts(row)) continue;
    QAction* a = CommandAction(row.Name);
    QMenu* menu = CommandMenu(row.Menu);
    if (!a || !menu) continue;
    // Looks for a second row, outside the element shortcuts, that resolves to the same action.
    // That can happen because adoption lets several names share one action.
    for (const TCommandRow& other : MainCommandRows())
      if (!other.Submenu && !other.Alias && CommandAction(other.Name) == a && !UnderElementShortcuts(other)) {
        // Only the menu lets go of the action; it lives on for the other row. One such row is
        // enough, so the search stops.
        menu->removeAction(a);
        break;
      }
  }
  // Keys are dealt out last, when every name points to its final action; earlier they could land
  // on actions that were about to be deleted.
  AssignCommandKeys();
}

// Looks a command name up in a table of closures and returns a copy of the one found. The closures
// read ElWind and the collection when they run, not when they are made, so a handler may be
// fetched before either exists and does nothing if it is run too early.
std::function<void()> TKRMain::CommandHandler(const std::string& command) {
  using F = std::function<void()>;
  // Forwards to the element window; "activating" ones bring it to the front first.
  const auto el = [](auto op, bool activate = false) -> F {
    // op is held by value, because the returned function outlives this call. The null test sits
    // inside the closure for the same reason: the window may come or go between fetching and
    // running.
    return [op, activate] {
      if (!ElWind) return;
      if (activate) ElWind->ActivateWindow();
      op(*ElWind);
    };
  };
  // Unlike el, this one never brings the element window to the front; the operation works on its
  // component host where the window stands.
  const auto host = [](auto op) -> F {
    return [op] {
      if (ElWind) op(ElWind->Components());
    };
  };
  // The three values go unchanged to AddNewComponent: MIAddImage, for example, passes type 2,
  // state 1 and fraction 0.5.
  const auto component = [host](std::uint8_t type, int state, double fraction) {
    return host([=](TComponentHost& h) { h.AddNewComponent(type, state, fraction); });
  };
  // Learning needs both the window and an open collection. The window is activated before
  // StartLearning, so the first element appears in front; sequences 1, 2 and 3 belong to the
  // outstanding, new and drill commands.
  const auto learn = [](int sequence) -> F {
    return [sequence] {
      if (!ElWind || !CollectionIsOpen()) return;
      ElWind->ActivateWindow();
      ElWind->StartLearning(sequence);
    };
  };
  // The table is built anew on every call. Many entries capture this, so a static table would stay
  // bound to the first main window that asked.
  const std::map<std::string, F> handlers = {
      // File
      {"ActNew", [this] { MINewClick(); }},
      // Edit
      {"MIAddItem", [this] { AddElementAtRandomPriority(1, 1, 5, false); }},
      {"MIAddNote", [this] { AddElementAtRandomPriority(0, 0.3, 4, true); }},
      {"MIOpenWebLinks", [] {
         // The element window's Esc procedure follows the opening, as from its own menu.
         if (ElWind) ShowURLOpenList(ElWind->Components(), 0, ElWind, [] {
           // This runs after the list of links was shown, so the window is tested again instead of
           // relying on the test made before opening.
           if (ElWind) ElWind->ExecuteEscProcedure();
         });
       }},
      {"MIAddImage", component(2, 1, 0.5)},
      {"MIAddSound", component(3, 1, 0.3)},
      {"MIAddHTML", component(13, 0, 0.9)},
      {"MIAddRTF", component(12, 0, 0.9)},
      {"MIAddText", component(0, 0, 0.4)},
      {"MIAddSpell", component(1, 1, 0.1)},
      {"MIAddScript", component(10, 0, 0.1)},
      {"MIApplyFilter", [] {
         if (CollectionIsOpen()) FilterCollection();
       }},
      {"MIDeleteElement", el([](TElWind& w) { w.DeleteCurrentElement(); }, true)},
      {"Italicfont1", host([](TComponentHost& h) { h.SetFontStyle(1); })},
      {"Underlinefont1", host([](TComponentHost& h) { h.SetFontStyle(2); })},
      {"MIElementMenu", [this] { PopupElementMenu(); }},
      {"MIContentsMenu", [] {
         // The contents window in front: with the tree split in two, the one the user worked in last.
         TContentsWindow* contents = ActiveContents() ? ActiveContents() : ContentsWindow();
         // The batch of tests comes before anything is shown, so with no collection the contents
         // window is not brought up either.
         if (!contents || !CollectionIsOpen()) return;
         contents->ShowContents(true);
         // Its edit menu at its left edge, below its caption and its tool bars.
         if (auto* menu = contents->findChild<QMenu*>("MIEdit"))
           menu->popup(contents->mapToGlobal(QPoint(0, contents->Tree ? contents->Tree->geometry().top() : 0)));
       }},
      // Alt+Q marks a reference label only in a page component being edited.
      {"Reference1", [] {
         // CurrentComponent is read only after HasCurrentComponent has agreed, so n below names a
         // real component when its type and state are asked for.
         if (!ElWind || !ElWind->Components().HasCurrentComponent()) return;
         TComponentHost& host = ElWind->Components();
         const int n = host.CurrentComponent;
         if (host.GetType(n) == ctHTML && host.ComponentData().GetComponentState(n) == emEditing)
           ElWind->MISelectReferenceClick();
       }},
      {"Popupmenu1", [this] { PopupElementMenu(); }},
      // Alt+R renames the member of the element's first media component, else of the current one.
      {"Renamemember1", host([](TComponentHost& h) { h.RenameComponentMember(); })},
      {"MIComponentMenu", el([](TElWind& w) {
         // A current component of 0 stands for none: no menu opens then, but the window still
         // comes to the front.
         if (w.Components().CurrentComponent != 0) w.OpenComponentMenu(w.Components().CurrentComponent, 0, 0);
         w.ActivateWindow();
       })},
      {"MIBrowserMenu", [this] {
         // The current browser is asked for again after the activation, because that may have
         // changed it. If there is still none, the command ends quietly.
         if (!CurrentBrowser()) ActivateFirstBrowser();
         if (TBrowser* b = CurrentBrowser()) {
           b->ShowBrowser();
           if (b->PopupMenu1) b->PopupMenu1->popup(b->mapToGlobal(QPoint(0, 0)));
         }
       }},
      {"MIRegistryMenu", [this] {
         // The registry window in front, else the first one open.
         TRegistryForm* form = ActiveRegistryForm;
         // form is a local copy, so bringing a registry window up does not fill it. The loop below
         // fetches the window itself, and the lowest open number from 1 to 18 wins.
         if (!form) ActivateFirstRegistryWindow();
         for (int k = 1; k <= 18 && !form; ++k) form = RegistryWindow(k);
         if (!form) return;
         // Its own Alt+F10: the menu under its menu button, with full access only.
         if (QAction* own = form->findChild<QAction*>("InvPopup1"))
           own->trigger();
         else if (form->PopupMenu1)
           form->PopupMenu1->popup(form->mapToGlobal(QPoint(0, 0)));
       }},
      // Search
      {"MIGoTo", [this] {
         if (!ElWind || !CollectionIsOpen()) return;
         // A result of 0 covers a cancelled question, a deleted element and an error alike; in
         // each case the focus goes back to the element window.
         const std::int32_t element = AskElementNumber(ElWind->ElementNo());
         if (element > 0)
           ElWind->GoToElement(element);
         else
           ElWind->SetDefaultFocus();
       }},
      // Learn
      {"MILearnOutstanding", learn(1)},
      {"MILearnNew", learn(2)},
      {"MILearnDrill", learn(3)},
      {"MIAutoSort", [] {
         if (!CollectionIsOpen()) return;
         // The setting is flipped first, so the test after it reads the new state, not the old
         // one.
         CollectionSettings.AutoSort = !CollectionSettings.AutoSort;
         if (CollectionSettings.AutoSort) {
           ShowInformation("Repetitions will be sorted at the beginning of each day");
         } else {
           ShowInformation("Automatic sorting of repetitions has been turned off");
           // Cleared only when sorting is switched off, whereas MIAutoPostpone clears its own mark
           // at both turns of the switch.
           TheCollection().LastAutoSort = 0;
         }
       }},
      {"MIAutoPostpone", [] {
         if (!CollectionIsOpen()) return;
         CollectionSettings.AutoPostpone = !CollectionSettings.AutoPostpone;
         // Cleared before any question, so the mark is 0 whichever way the switch went and
         // whatever the user answers below.
         TheCollection().LastAutoPostpone = 0;
         if (!CollectionSettings.AutoPostpone) {
           ShowInformation("Automatic postponing of repetitions has been turned off");
           return;
         }
         const int answer = AskYesNoCancel(
             "Do you want to postpone repetition leftovers now?\r\nThis will reduce your today's load of material to learn");
         // The switch is on whatever the answer: only the postponing now is declined.
         if (answer == mrYes) TheCollection().AutoPostponeAndSort(true);
         ShowInformation("Auto-postpone has been turned on\r\nMaterial overload will be reduced at the beginning of each day");
       }},
      {"MICutDrills", [this] {
         if (!CollectionIsOpen()) return;
         // A missing queue and an empty one are treated alike: nothing is asked, and the menu item
         // is greyed out since it has nothing to cut.
         if (!TheCollection().DrillQueue || TheCollection().DrillQueue->Count() == 0) {
           if (QAction* item = CommandAction("MICutDrills")) item->setEnabled(false);
           return;
         }
         if (AskYesNo("Delete Final Drill?") != mrYes) return;
         // The element window changes its mode while the drill queue is still there; only then is
         // the queue cut.
         if (ElWind) ElWind->Core().SetElementMode(2);
         TheCollection().CutDrills();
       }},
      {"MIReset", [this] { MIResetClick(); }},
      {"MIReport", [] {
         if (CollectionIsOpen()) OpenTextFileFromFolder(TheCollection().ReportsFolder());
       }},
      {"MIInstallIcons", [] {
         if (AskYesNo("This will install Korvantis icons on your desktop and on your Start menu\r\nTo remove icons, "
                      "use right click and Delete\r\nContinue?") != mrYes)
           return;
         InstallShortcuts(QCoreApplication::applicationFilePath().toStdString());
         ShowInformation("Icons installed");
       }},
      // Tools
      {"MIRandomReview", el([](TElWind& w) { w.GoToNextBrowserItem(); })},
      {"MIResetRepetitionHistory", [] {
         // The order of the two tests keeps the question from appearing when no collection is
         // open.
         if (CollectionIsOpen() && AskYesNo("Delete the history of individual repetitions?") == mrYes)
           TheCollection().ResetRepetitionHistory();
       }},
      {"MIResetFI", [] {
         if (!CollectionIsOpen() || AskYesNo("Reset the measured forgetting index?") != mrYes) return;
         ResetMeasuredForgettingIndex(TheCollection());
         // An open statistics window would go on showing the figures from before the reset.
         if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
       }},
      {"MIResetFIPriority", [] {
         if (!CollectionIsOpen()) return;
         if (AskYesNoCancel("Compute the measured forgetting index\r\nfor all priorities categories?") != mrYes) return;
         TDatabase& db = TheCollection();
         // The date dialog starts at the first day of the learning process, which is day 1.
         TDateTime date = db.DayNumberToDate(1);
         if (!GetDate(date)) return;
         // The chosen date becomes a day number that must lie from 1 to today, both included. With
         // today at 200, days 1 and 200 are accepted, while 0 and 201 each get their own message.
         const std::int32_t day = db.DayNumberOfDateTime(date);
         if (day < 1) {
           ShowError("Cannot reach beyond the beginning of the learning process");
           return;
         }
         if (day > db.Today()) {
           ShowError("Cannot do computations for future dates");
           return;
         }
         ComputePriorityCategoryFI(db, day);
       }},
      {"MIResetFirstGradeVsAF", [] {
         // The record is tested here because it is dereferenced below without another test. Being
         // first in the condition, the tests also keep the question from showing in vain.
         if (!CollectionIsOpen() || !TheCollection().OptimizationRecord ||
             AskYesNo("Do you want to return to the default correlation between first grades and A-Factors?") != mrYes)
           return;
         TDatabase& db = TheCollection();
         ResetFirstGradeGraph(*db.OptimizationRecord);
         db.WriteDataRecord(true);
       }},
      {"MIResetAvgRepetitionTime", [] {
         if (!CollectionIsOpen() || AskYesNo("Reset the average response time records?") != mrYes) return;
         ResetAverageRepetitionTime(TheCollection());
         if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
       }},
      {"MIResetMatrices", [] {
         if (CollectionIsOpen() && AskYesNo("Do you want to delete the information describing your memory?") == mrYes)
           ResetOptimizationRecord(TheCollection());
       }},
      // File
      {"MIViewFAQ", [this] { MIViewFAQClick(); }},
      {"Lexicon1", [this] {
         if (!CollectionIsOpen()) return;
         // The export gets its file name through this callback. ChooseFileToSave reports success
         // and path separately; here they are folded into one string, where an empty one means the
         // user gave up.
         ExportLexicon(TheCollection(), [this](const std::string& folder, const std::string& name) {
           std::string path;
           return ChooseFileToSave(folder, name, path) ? path : std::string();
         });
       }},
      {"MIProcessCollection", [] {
         TContentsWindow* contents = ContentsWindow();
         if (!contents || !CollectionIsOpen()) return;
         // The contents window's batch menu, on the whole collection.
         contents->PopupProcessMenu(0, QCursor::pos() - QPoint(15, 15));
       }},
      // Window
      {"MIAboutPicture", [this] {
         std::string path = ProgramPicturePath(ppAbout);
         // The about box opens only after a picture was really changed, so the user sees the
         // result at once; a cancelled choice shows nothing.
         if (ChangeProgramPicture(path, ppAbout)) ShowAboutBox(this);
       }},
      {"MINextWindow", [this] { NextWindow(); }},
      {"MIEscape", [this] { Escape(); }},
      // Help
      {"MITroubleshooter", [this] { OpenWebHelp(WebHelp.Troubleshooter); }},
      {"MIFAQHelp", [this] { OpenWebHelp(WebHelp.FAQPage); }},
      {"MIInternetHelp", [this] { OpenWebHelp(WebHelp.Downloads); }},
      {"MIVideos", [this] { OpenWebHelp(WebHelp.Videos); }},
      {"MIEmailSupport", [this] { OpenWebHelp(WebHelp.Support); }},
      {"MIFAQ", [this] { OpenWebHelp(FAQAddress(WebHelp, MainIni->ReadString("Web help", "FAQ address", ""))); }},
      {"MISearchWiki", [this] { AskAndSearch([this](const std::string& t) { return WikiSearchAddress(WebHelp, t); }); }},
      {"MIGoogleSearch", [this] { AskAndSearch([this](const std::string& t) { return WebSearchAddress(WebHelp, t); }); }},
      {"MISearchGroups", [this] { AskAndSearch([this](const std::string& t) { return GroupsSearchAddress(WebHelp, t); }); }},
      {"MISearchHelp", [this] { SearchSite(WebHelp.HelpSite); }},
      {"MISearchViriraduredezi", [this] { SearchSite(WebHelp.WikiSite); }},
      {"MISearchForum", [this] { SearchSite(WebHelp.Forum); }},
  };
  // An unknown name is no error: it yields an empty function. The caller has to test it before
  // calling, since calling an empty std::function throws.
  auto found = handlers.find(command);
  return found == handlers.end() ? F() : found->second;
}

// Appends an element and gives it the priority low + span * r, with r drawn at random. For a note,
// low is 0.3 and span 4, so a draw of 0.5 gives 2.3.
void TKRMain::AddElementAtRandomPriority(std::uint8_t type, double low, double span, bool tomorrow) {
  if (!ElWind || !CollectionIsOpen()) return;
  ElWind->ActivateWindow();
  const std::int32_t element = ElWind->AppendNewElement(type, false);
  // No element was made, so there is nothing to schedule or to give a priority to.
  if (element <= 0) return;
  // ScheduleInDays takes no element number; it counts on the element just appended being the
  // current one. It must therefore run before anything moves the window elsewhere.
  if (tomorrow) ElWind->Core().ScheduleInDays(1);
  // A new item lands between 1 and 6 percent, a new topic between 0.3 and 4.3, so new material mixes.
  SetPriority(element, low + span * RandomReal());
}

void TKRMain::MIResetClick() {
  if (!CollectionIsOpen()) return;
  // Two questions in a row, both with No as the default, so pressing Enter by habit does not wipe
  // the learning process. Anything but Yes to either leaves the collection untouched.
  if (AskYesNoCancelDefaultNo("Do you want to reset the entire collection?") != mrYes) return;
  if (AskYesNoCancelDefaultNo("Sure?\r\nThe learning process will be lost") != mrYes) return;
  // Browsers and the shown element go before the reset, so that neither stays up with data from
  // before it.
  CloseBrowsers();
  if (ElWind) ElWind->DeactivateElement();
  TheCollection().ResetCollection();
  // The pending queue is generated from the collection as the reset left it, and the element
  // window reloads only after that.
  TheCollection().GeneratePendingQueue();
  if (ElWind) ElWind->ReloadElement();
  ShowInformation("Reset complete.\r\nYou can now restart learning or\r\npass this collection to your friends");
}

// Asks until it gets a number from 1 to the element count, and returns 0 if the user cancels,
// picks a deleted element or an error occurs. Callers need only test for a positive result.
std::int32_t TKRMain::AskElementNumber(std::int32_t start) {
  try {
    const std::int32_t count = TheCollection().ElementCount();
    // The text lives outside the loop, so after a bad entry the box comes back with what the user
    // typed, ready to be corrected.
    std::string text = std::to_string(start);
    for (;;) {
      if (!MessageSink().InputQuery("Element number", "Input element number [1.." + std::to_string(count) + "]", text))
        return 0;
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      // The whole text must be a number. "12a" stops at the a and is asked for again; with 50
      // elements so is 51. A number too long for strtol comes back as its largest value and fails
      // the upper limit.
      if (text.empty() || *end != '\0' || n < 1 || n > count) continue;
      // A deleted element ends the question instead of repeating it, unlike a number out of range.
      if (TheCollection().IsDeleted(std::int32_t(n))) {
        ShowInformation("Element #" + std::to_string(n) + " has been deleted");
        return 0;
      }
      // The cast loses nothing, since n is no larger than the count, itself a 32-bit number.
      return std::int32_t(n);
    }
  } catch (const std::exception&) {
    ShowError("Error processing element number");
    return 0;
  }
}

// Goes round the windows: element window, main window if visible, contents, statistics, element
// data, and back to the element window. Below user level 2 the round skips statistics and data and
// returns from contents straight away.
void TKRMain::NextWindow() {
  QWidget* active = QApplication::activeWindow();
  QWidget* contents = ContentsWindow();
  QWidget* stats = StatisticsWindow();
  QWidget* data = ElementDataWindow();
  // Any of the pointers above may be null, and so may active when another program is in front. The
  // tests of active in the chain keep a null active window from matching a null contents or
  // statistics window.
  QWidget* next = nullptr;
  if (active == ElWind)
    next = isVisible() ? static_cast<QWidget*>(this) : contents;
  else if (active == this)
    next = contents;
  else if (active && active == contents)
    next = UserLevel() < 2 ? static_cast<QWidget*>(ElWind) : stats;
  else if (active && active == stats)
    next = data;
  else
    next = ElWind;
  // The next window in the round may not exist, as when statistics is active and no element data
  // window is open; the element window stands in.
  if (!next) next = ElWind;
  if (!next) return;
  // Called only for a minimized window, because showNormal would also undo a maximized one.
  if (next->isMinimized()) next->showNormal();
  next->show();
  next->raise();
  next->activateWindow();
}

void TKRMain::Escape() {
  try {
    // One press does one thing: if a search dialog was there to close, the press is used up and
    // nothing below runs.
    if (CloseSearchDialog()) return;
    BringWindowsToFront();
    // An open title editor likewise takes the press for itself, but only after the windows have
    // been brought forward.
    if (ElWind && ElWind->CloseTitleEditor()) return;
    // Hiding the translation editor does not end the press; the element window's Esc procedure
    // still follows.
    HideTranslationEditor();
    if (ElWind) ElWind->ExecuteEscProcedure();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing Esc code", &e);
  }
}

void TKRMain::keyPressEvent(QKeyEvent* e) {
  // Esc is the global shortcuts' Escape item in the dock; it is no window shortcut, so that dialogs and
  // open lists keep their own Esc.
  if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // The keypad flag is masked out of the test, so it does not matter, while Shift+Esc and the
    // like go on to QMainWindow. Accepting the event keeps it from travelling further.
    e->accept();
    Escape();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void TKRMain::BringWindowsToFront() {
  // Every window of the program the user sees, the one in front last so it stays there; the background
  // window stays behind them all, the floating toolbars above them.
  QWidget* active = QApplication::activeWindow();
  // The windows are raised in list order and the last one raised ends on top. Toolbars are
  // gathered apart so they can be put at the very end.
  std::vector<QWidget*> windows, toolbars;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The active window and the element window are left out here because they get their own places
    // below; the background window is left out so that it is not raised at all, unless a later
    // line adds it.
    if (!w->isVisible() || w->isMinimized() || w == Background || w == active || w == ElWind) continue;
    const Qt::WindowType type = w->windowType();
    // Popups, tool tips and splash screens are passed over.
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
    (qobject_cast<QToolBar*>(w) ? toolbars : windows).push_back(w);
  }
  // Next to last among the windows. If it is itself the active one, it is left to the next line,
  // so it is not listed twice.
  if (ElWind && ElWind->isVisible() && !ElWind->isMinimized() && ElWind != active) windows.push_back(ElWind);
  if (active && active != Background) windows.push_back(active);
  windows.insert(windows.end(), toolbars.begin(), toolbars.end());
  // With statistics and the element window open and contents active, the order is statistics,
  // element window, contents, then the toolbars.
  for (QWidget* w : windows) w->raise();
  if (active) active->activateWindow();
}

// Takes an empty address as "not configured" and tells the user which settings section to fill.
// Handlers can therefore pass their address on without a test of their own.
void TKRMain::OpenWebHelp(const std::string& address) {
  if (address.empty()) {
    ShowInformation("No web address is set for this command\r\nSection [Web help] of " + MainSettingsFileName());
    return;
  }
  OpenURL(address);
}

void TKRMain::AskAndSearch(const std::function<std::string(const std::string&)>& address) {
  std::string text;
  // A cancelled question and an empty text both end the search without a message.
  if (!MessageSink().InputQuery("Search", "Text to search:", text) || text.empty()) return;
  OpenWebHelp(address(text));
}

void TKRMain::SearchSite(const std::string& site) {
  // Tested before the text is asked for, so the user does not type a search that has nowhere to
  // go. The empty address is passed on just for the message it brings up.
  if (site.empty()) {
    OpenWebHelp({});
    return;
  }
  AskAndSearch([this, site](const std::string& text) { return SiteSearchAddress(WebHelp, site, text); });
}

void TKRMain::PopupElementMenu() {
  if (!ElWind) return;
  ElWind->ActivateWindow();
  // At the window's left edge, below its caption and navigation bar.
  int y = ElWind->menuBar() && ElWind->menuBar()->isVisible() ? ElWind->menuBar()->height() : 0;
  // A hidden bar adds nothing. With a menu bar of 22 pixels and a navigation bar of 30 the menu
  // opens at 52; with the menu bar hidden, at 30.
  if (ElWind->NavigationBar && ElWind->NavigationBar->isVisible()) y += ElWind->NavigationBar->height();
  ElWind->ElementMenu->popup(ElWind->mapToGlobal(QPoint(0, y)));
}
