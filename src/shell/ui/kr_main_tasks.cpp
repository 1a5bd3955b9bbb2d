// The main window's task and report commands, and what the task lists and the task manager ask of the
// element window and the main window.
#include <QPointer>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/ui/category_wizard.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/task_manager.h"
#include "platform/ini.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "scheduling/ui/element_data_window.h"
#include "scheduling/ui/element_parameters_dialog.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/window_links.h"
#include "statistics/statistics_report.h"
#include "statistics/ui/statistics_window.h"

void TKRMain::GenerateStatisticsReport() {
  if (!CollectionIsOpen()) return;
  // The folder lives in the main settings, which are written back at the end of the run.
  std::string folder = Settings.ReportPath.empty() ? TheCollection().ReportsFolder() : Settings.ReportPath;
  const std::string before = folder;
  ::GenerateStatisticsReport(TheCollection(), folder, [this](const std::string& where, const std::string& name) {
    std::string path;
    // The report asks before replacing a file itself, once its folder is kept.
    return ChooseFileToSave(where, name, path, {}, "") ? path : std::string();
  });
  if (folder != before) Settings.ReportPath = folder;
}

void TKRMain::MITaskManagerClick() {
  if (!CollectionIsOpen()) return;
  QWidget* parent = ElWind ? static_cast<QWidget*>(ElWind) : this;
  // The shown element's task is the one selected when it belongs to the current task list.
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  std::int32_t task = 0, its = 0;
  if (ElWind && ElWind->ElementNo() > 0) TheCollection().GetTaskData(ElWind->ElementNo(), task, its);
  OpenTaskManager(TheCollection(), list, its == list ? task : 0, parent);
  if (ElWind) ElWind->SetDefaultFocus();
}

void TKRMain::MINewCategoryClick(bool tasklist) {
  if (!CollectionIsOpen()) return;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowInformation("New categories need full access to the collection");
    return;
  }
  QWidget* parent = ElWind ? static_cast<QWidget*>(ElWind) : this;
  if (tasklist)
    NewTasklistWizard(TheCollection(), parent);
  else
    NewCategoryWizard(TheCollection(), parent);
}

void TKRMain::InstallCategoryWizardLinks() {
  TCategoryWizardLinks& links = CategoryWizardLinks();
  links.ChooseTemplate = [](QObject* caller, int mode, std::int32_t current) {
    auto* owner = qobject_cast<QWidget*>(caller);
    // The chooser belongs to the modal wizard while it chooses.
    if (TRegistryForm* open = RegistryWindow(rkTemplate); open && owner && open->parentWidget() != owner) open->close();
    if (!OpenRegistryWindow(rkTemplate, 0, owner)) return false;
    TRegistryForm* form = RegistryWindow(rkTemplate);
    if (!form) return false;
    form->OpenForLink(std::uint8_t(mode), caller, current, 0, 0);
    return true;
  };
  links.SetElementTitle = [this](std::int32_t element, const std::string& title) { SetElementTitle(element, title); };
  // The branches open in the tree stay open: the new node is already there with its title.
  links.ShowNewCategory = [](std::int32_t element) {
    if (TContentsWindow* contents = ContentsWindow()) contents->MakeVisible(element, true);
    if (ElWind) {
      ElWind->GoToElement(element);
      ElWind->Core().DismissElement(element, false);
    } else {
      TheCollection().DismissElement(element);
    }
    if (TContentsWindow* contents = ContentsWindow()) contents->UpdateNodeImage(element, true);
  };
  links.ApplyContentsLayout = ApplyContentsWindowLayout;
}

// ---- the task lists ----

void TTasklistLink::RefreshElementData(std::int32_t element) {
  TElementDataWindow* data = ElementDataWindow();
  if (data && ElWind && ElWind->ElementNo() == element) data->ShowElement(element);
}

void TTasklistLink::SetElementTitle(TDatabase& collection, std::int32_t element, const std::string& title) {
  if (CollectionIsOpen() && &collection == &TheCollection())
    main_.SetElementTitle(element, title);
  else
    ITasklistNeighbours::SetElementTitle(collection, element, title);
}

void TTasklistLink::RefreshStatistics() {
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
}

// ---- tasks of elements ----

std::int32_t TTaskElementLink::CurrentTasklist() { return CollectionSettings.CurrentTasklist; }

std::string TTaskElementLink::TasklistName(std::int32_t tasklist) {
  std::string name;
  if (CollectionIsOpen()) TheCollection().GetTasklistName(tasklist, name);
  return name;
}

void TTaskElementLink::MakeElementTask(TDatabase& collection, std::int32_t n, std::int32_t tasklist) {
  // An element that is a task of that list already keeps its task rather than getting a second one.
  std::int32_t task = 0, list = 0;
  collection.GetTaskData(n, task, list);
  if (task != 0 && list == tasklist && collection.TaskExists(list, task)) return;
  collection.MakeElementTask(n, tasklist);
}

void TTaskElementLink::ClearElementTask(TDatabase& collection, std::int32_t n) { collection.ClearElementTask(n); }

std::int32_t TTaskElementLink::AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t n) {
  return collection.AddTask(n, tasklist);
}

// ---- the task manager ----

void TTaskManagerLink::GoToElement(std::int32_t element) {
  if (ElWind) ElWind->GoToElement(element);
}

void TTaskManagerLink::AddToHistory(std::int32_t element) {
  if (ElWind) ElWind->Core().AddToHistory(element);
}

void TTaskManagerLink::DeleteElement(std::int32_t element) {
  if (!ElWind || !CollectionExists()) return;
  // The task manager has asked already: no further question, not even for an element with components.
  ElWind->ConfirmAndDeleteElement(element, false);
}

bool TTaskManagerLink::MemorizeElement(std::int32_t element) {
  if (!ElWind) return false;
  ElWind->GoToElement(element);
  return ElWind->Core().MemorizeCurrentElement(3);
}

bool TTaskManagerLink::EditElementParameters(std::int32_t element) {
  return ::EditElementParameters(ElWind ? static_cast<QWidget*>(ElWind) : static_cast<QWidget*>(&main_), element);
}

bool TTaskManagerLink::OpenTasklistChooser(QObject* caller, std::int32_t current) {
  auto* owner = qobject_cast<QWidget*>(caller);
  // A window opened beside a modal one could not be used: the chooser belongs to the caller while it chooses.
  if (TRegistryForm* open = RegistryWindow(rkTasklist); open && owner && open->parentWidget() != owner) open->close();
  if (!OpenRegistryWindow(rkTasklist, 0, owner)) return false;
  TRegistryForm* form = RegistryWindow(rkTasklist);
  if (!form) return false;
  form->OpenForLink(ltTransferTasklist, caller, current, 0, 0);
  return true;
}

void TTaskManagerLink::SelectTasklist(std::int32_t member, bool go) {
  main_.SelectTasklist(member);
  if (go) main_.GoToTasklistElement(member);
}

void TTaskManagerLink::BrowseSubsetFile(const std::string& file) { main_.BrowseSubsetFile(file); }
