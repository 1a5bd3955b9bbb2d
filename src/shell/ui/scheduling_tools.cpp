/*
 * Connects the scheduling tools to the program's windows and gives them their menu. Three link
 * objects, held here at file level, are registered as the answerers of the scheduling, organising
 * and subset interfaces, and pass each request to the element window, main window, browsers or
 * collection. InstallSchedulingTools registers them and adds the "Scheduling" submenu;
 * UninstallSchedulingTools takes them out again. The windows are looked up at the moment of each
 * request, since they may be absent.
 */
#include "shell/ui/scheduling_tools.h"

#include <QComboBox>
#include <QMenu>

#include "collection/database.h"
#include "collection/learning_statistics.h"
#include "collection/organising.h"
#include "foundation/queue.h"
#include "foundation/ui/member_combo_box.h"
#include "navigation/ui/contents_window.h"
#include "navigation/element_filter.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/task_manager.h"
#include "shell/ui/toolbar_dock.h"
#include "platform/posted_messages.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/component_host.h"
#include "components/component_data.h"
#include "scheduling/postpone.h"
#include "scheduling/repetition_sort.h"
#include "scheduling/scheduling_neighbours.h"
#include "scheduling/ui/element_data_window.h"
#include "scheduling/ui/leech_manager_dialog.h"
#include "scheduling/ui/postpone_dialog.h"
#include "scheduling/ui/simulation_dialog.h"
#include "scheduling/ui/subset_priority_link.h"
#include "scheduling/ui/tool_dialogs.h"
#include "shell/shell_commands.h"
#include "collection/settings.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"
#include "statistics/statistics_rows.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"

namespace {

// Answers the scheduling tools' questions about the rest of the program. Where the element window
// or a collection is needed but absent, a request does nothing or gives a neutral answer such as
// 0, false or "0+0".
class TSchedulingLink : public ISchedulingNeighbours {
 public:
  explicit TSchedulingLink(TKRMain& main) : main_(main) {}
  // Zero stands for no element; RescheduleInDays and LoadTemplate return early on it.
  std::int32_t ShownElement() override { return ElWind ? ElWind->ElementNo() : 0; }
  void ShowElementData() override {
    if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(ShownElement());
  }
  void RefreshStatistics() override {
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  }
  void OpenWorkload() override {
    // The leading colons pick the free function; without them the method would call itself.
    if (CollectionIsOpen()) ::OpenWorkload();
  }
  void RefreshWorkload() override { RefreshWorkloadWindow(); }
  // False from the element window means nothing was waiting to be committed: the tool goes on.
  bool ExecuteUncommittedRepetition() override {
    if (ElWind) ElWind->Core().ExecuteUncommittedRepetition(true);
    return true;
  }
  void PostElementChanged(std::int32_t element) override { main_.PostElementChanged(element); }
  void GoToElement(std::int32_t element) override {
    if (ElWind) ElWind->GoToElement(element);
  }
  void RescheduleInDays(std::int32_t days) override {
    const std::int32_t e = ShownElement();
    if (!CollectionIsOpen() || e == 0) return;
    // The days count from the collection's today, not from the element's last repetition: with
    // today at 1000 and days at 7 the date passed is 1007.
    TheCollection().RescheduleRepetition(e, TheCollection().Today() + days, false);
    main_.PostElementChanged(e);
  }
  void SetElementTitle(std::int32_t element, const std::string& title) override { main_.SetElementTitle(element, title); }
  void LoadTemplate(std::int32_t member) override {
    const std::int32_t e = ShownElement();
    if (!CollectionIsOpen() || e == 0 || !ElWind) return;
    TheCollection().SetElementTemplate(e, member);
    // Goes to the element already shown, so that the window takes up the new template.
    ElWind->GoToElement(e);
  }
  void BrowseOutstanding() override { main_.MIBrowseOutstandingClick(); }
  std::string OutstandingCountText() override {
    return CollectionIsOpen() ? ::OutstandingCountText(TheCollection()) : std::string("0+0");
  }
  void SetDefaultFocus() override {
    if (ElWind) ElWind->SetDefaultFocus();
  }
  bool AskSpreadPriorities(std::int32_t count) override { return ::AskSpreadPriorities(ElWind, count); }
  bool AskPendingPlacement(std::int32_t size, std::int32_t& position) override {
    return ::AskPendingPlacement(ElWind, size, position);
  }
  void SaveEditors() override {
    if (ElWind) ElWind->Core().SaveElement();
  }
  // Changes the text only when the element is the one shown, its first component is a text, RTF or
  // HTML one, and the whole text equals from. With from "Old", a text "Old title" is left as it
  // is, so a title the user has edited is not overwritten.
  void ReplaceFirstText(std::int32_t element, const std::string& from, const std::string& to) override {
    if (!ElWind || element == 0 || ElWind->ElementNo() != element) return;
    TComponentHost& host = ElWind->Components();
    // Components count from 1 here, so this check must come before component 1 is asked for its
    // type.
    if (host.ComponentData().ComponentNo < 1) return;
    const std::uint8_t type = host.ComponentData().GetComponentType(1);
    if (type != ctText && type != ctRTF && type != ctHTML) return;
    if (host.GetComponentText(1) == from) host.SetComponentText(1, to);
  }
  // The amount can be told for the shown element only; on false, amount is left untouched and must
  // not be read as a result.
  bool RemainingReadingAmount(std::int32_t element, double& amount) override {
    if (!ElWind || element == 0 || ElWind->ElementNo() != element) return false;
    amount = ElWind->RemainingReadingAmount();
    return true;
  }
  bool CurrentBrowserSet(std::string& file) override {
    // The browser last active, else any open one (a modal dialog has taken the activation).
    TBrowser* browser = CurrentBrowser();
    // Stops at the first open browser, so among several the lowest kind wins. The loop does not
    // run when CurrentBrowser has found one.
    for (int kind = 0; !browser && kind < BrowserKindCount; ++kind) browser = BrowserOfKind(std::uint8_t(kind));
    if (!browser) return false;
    file = browser->WritePostponingSet();
    return true;
  }
  void ShowTasklistName(const std::string& name) override {
    TTaskManager* manager = TaskManagerWindow();
    // The task list is shown in two places, the dock and the task manager, and either may be
    // missing. Both get the name so that they agree.
    for (QComboBox* box : {main_.Dock ? main_.Dock->TaskCombo : nullptr, manager ? manager->TaskCombo : nullptr})
      if (TMemberComboBox* member = TMemberComboBox::Of(box)) member->SetComboTextSynced(name);
  }

 private:
  TKRMain& main_;
};

// Owns the object whose bare pointer is registered, so it has to stay alive until the registration
// is withdrawn.
std::unique_ptr<TSchedulingLink> Link;

// The collection's daily automatic sort and postpone run the scheduling tools; the other questions go
// on to whatever answered them before.
class TOrganisingLink : public IOrganisingNeighbours {
 public:
  explicit TOrganisingLink(IOrganisingNeighbours& previous) : previous_(previous) {}
  void RefreshContentsNode(std::int32_t n) override { previous_.RefreshContentsNode(n); }
  void ShowElement(std::int32_t n) override { previous_.ShowElement(n); }
  void SetShownCategory(std::int32_t m) override { previous_.SetShownCategory(m); }
  void SetShownTask(std::int32_t task, std::int32_t tasklist) override { previous_.SetShownTask(task, tasklist); }
  void ExpandElement(std::int32_t n) override { previous_.ExpandElement(n); }
  // The two weights change places: this interface passes T before Z, the sorting function takes Z
  // before T. With tSorting 10 and zSorting 20 the call is (true, 20, 10). The incoming flag is
  // ignored and true is always passed.
  void AutoSortRepetitions(bool, double tSorting, double zSorting) override {
    ::AutoSortRepetitions(true, zSorting, tSorting);
  }
  void PostponeWithDefaultSettings(TQueue& elements) override {
    // The load comes first so that the three fields set below hold whatever the stored settings
    // say. This works on the shared DefaultPostponeData, which keeps these values after the call.
    LoadPostponeData(DefaultPostponeData, 1, "Default");
    DefaultPostponeData.Dilute = false;
    DefaultPostponeData.SubsetFile.clear();
    DefaultPostponeData.Simulate = false;
    PostponeRepetitions(elements, DefaultPostponeData);
  }
  bool MoveToCategory(std::int32_t n, std::int32_t category, bool askTemplate, std::int32_t templ) override {
    // The contents window makes the move itself when it exists; otherwise the earlier answerer
    // does.
    if (TContentsWindow* contents = ContentsWindow())
      return contents->MoveToCategory(n, category, askTemplate, templ);
    return previous_.MoveToCategory(n, category, askTemplate, templ);
  }
  IOrganisingNeighbours& Previous() { return previous_; }

 private:
  IOrganisingNeighbours& previous_;
};

std::unique_ptr<TOrganisingLink> Organising;
std::unique_ptr<TSubsetPriorityLink> SubsetLink;

// Packs what the leech manager needs into callbacks. These look ElWind up when they run, but
// IsFullLeech and MinimumLapses are fixed here, so the set is built anew each time the manager is
// opened.
TLeechActions LeechActions() {
  TLeechActions a;
  a.ShownElement = [] { return ElWind ? ElWind->ElementNo() : 0; };
  a.ShowAnswer = [] {
    if (ElWind) ElWind->ShowAnswerClick();
  };
  a.Grade = [](int grade) {
    if (ElWind) ElWind->GradeClick(grade);
  };
  // The element window's answer is passed on here, unlike in TSchedulingLink, where it is dropped.
  // Without an element window the answer is true.
  a.ExecuteUncommitted = [] { return !ElWind || ElWind->Core().ExecuteUncommittedRepetition(true); };
  a.Post = [](int n, std::int32_t w, std::int32_t l) {
    if (ElWind) ElWind->PostMessageToSelf(n, w, l);
  };
  a.EditParameters = [] {
    if (ElWind) ElWind->EditElementParameters();
  };
  a.Delete = [] {
    // Deletion is posted to the element window as a message instead of being called directly from
    // the callback.
    if (ElWind) ElWind->PostMessageToSelf(int(TPrivateMessage::ElDelete), 0, 0);
  };
  a.Reschedule = [] {
    if (ElWind) ElWind->Core().MIJumpIntervalClick();
  };
  // Saving the arrangement under a chosen name belongs to the layouts, when they are there.
  if (HasShellCommand("MISaveLayout")) a.SaveLayout = [] { RunShellCommand("MISaveLayout"); };
  const std::int32_t e = a.ShownElement();
  // The order of the tests matters: IsLeech is reached only with an open collection and a real
  // element number.
  a.IsFullLeech = CollectionIsOpen() && e > 0 && IsLeech(TheCollection(), e, false);
  a.MinimumLapses = LeechFilter.LapMin;
  return a;
}

}  // namespace

// Each earlier answerer is fetched before the new link is registered, because the link forwards to
// it and uninstalling puts it back. The links are installed even when learn is null; only the menu
// is left out.
void InstallSchedulingTools(TKRMain& main, QMenu* learn) {
  Link = std::make_unique<TSchedulingLink>(main);
  SetSchedulingNeighbours(Link.get());
  Organising = std::make_unique<TOrganisingLink>(OrganisingNeighbours());
  SetOrganisingNeighbours(Organising.get());
  SubsetLink = std::make_unique<TSubsetPriorityLink>(SubsetOperationNeighbours(), []() -> QWidget* { return ElWind; });
  SetSubsetOperationNeighbours(SubsetLink.get());
  // Set only if the element window exists by now, so that window has to be created before this
  // call.
  if (ElWind) ElWind->OnLeechManager = [] { ShowLeechManager(ElWind, LeechActions()); };
  if (!learn) return;
  QMenu* tools = learn->addMenu("&Scheduling");
  tools->setObjectName("MIScheduling");
  // Adds one command under the object name given. With no collection open, triggering it does
  // nothing, so the handlers need not check for that themselves.
  auto add = [tools](const char* name, const char* text, auto handler) {
    QAction* a = tools->addAction(text);
    a->setObjectName(name);
    // The action is the context: a menu that gives the action up drops what it connected to itself.
    QObject::connect(a, &QAction::triggered, a, [handler] {
      if (CollectionIsOpen()) handler();
    });
  };
  // Priority and element parameters are the element window's own commands, which the main window adopts.
  add("MIPostponeAll", "P&ostpone...", [] { PostponeFromMainWindow(ElWind, 0); });
  // The second argument picks what is postponed: 0 for everything, 1 for topics, 2 for items.
  add("MIPostponeTopics", "Postpone &topics...", [] { PostponeFromMainWindow(ElWind, 1); });
  add("MIPostponeItems", "Postpone &items...", [] { PostponeFromMainWindow(ElWind, 2); });
  add("MIMercy", "&Mercy...", [] { ShowMercyDialog(ElWind, false, nullptr); });
  tools->addSeparator();
  add("MISortReps", "So&rt repetitions", [] {
    // The settings are read when the command is triggered, so changed sorting criteria count at
    // once.
    AutoSortRepetitions(true, CollectionSettings.ZSorting, CollectionSettings.TSorting);
  });
  add("MISortingCriteria", "Sorting &criteria...", [] { ShowSortingCriteria(ElWind); });
  add("MISimulation", "Si&mulation...", [] { ShowSimulation(ElWind); });
}

// Each interface is given back only if our link is still the registered one; an answerer installed
// later stays in place. Scheduling goes back to null, the other two to their previous answerers.
// Deregistering comes before each reset, or the registration would point at a destroyed object,
// and Previous could no longer be asked.
void UninstallSchedulingTools() {
  if (Link && &SchedulingNeighbours() == Link.get()) SetSchedulingNeighbours(nullptr);
  Link.reset();
  if (Organising && &OrganisingNeighbours() == Organising.get()) SetOrganisingNeighbours(&Organising->Previous());
  Organising.reset();
  if (SubsetLink && &SubsetOperationNeighbours() == SubsetLink.get()) SetSubsetOperationNeighbours(&SubsetLink->Previous());
  SubsetLink.reset();
}
