// TElWind: task elements of the current task list: a new task (with or without its parameters
// dialog) and dismissing a task, to its list's archive when the list has one.
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "components/component_records.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

bool TElWind::CanAddTaskElements() {
  return CurrentAccessLevel() == alFullAccess && db_.IsOpen && db_.Tasklist && CollectionSettings.CurrentTasklist > 0;
}

bool TElWind::RunParametersDialog(std::int32_t element) {
  // The dialog reads the element as stored.
  SaveElement();
  return ParametersDialog ? ParametersDialog(element) : EditElementParameters();
}

bool TElWind::AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description, double time,
                             double value) {
  element = 0;
  // Without a list to take the task there is nothing to add: no element is made for it.
  if (!CanAddTaskElements()) return false;
  element = AppendElement(std::uint8_t(ElementType::Task), bkTasklistCategory, false, true);
  if (element == 0) return false;
  const std::int32_t k = db_.Tasklist->AddTask(element, description, value, time);
  if (k == 0) {
    // The list refused the task: the new element goes again, so nothing half-made stays.
    ConfirmAndDeleteElement(element, false);
    element = 0;
    return false;
  }
  task = k;
  TComponentData& data = host_->ComponentData();
  if (!description.empty() && data.ComponentNo >= 1) {
    host_->SetComponentText(1, description);
    SetElementTitle(description);
  }
  data.SetTask(task, CollectionSettings.CurrentTasklist, true);
  core_->SetModifyStatus(msOwnData);
  if (data.ComponentNo >= 1) host_->EditComponent(1);
  return true;
}

bool TElWind::AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& cancelled) {
  cancelled = false;
  task = 0;
  if (!AddTaskElement(element, task, "", 0.1, 0)) return false;
  cancelled = !RunParametersDialog(element);
  GoToElement(element);
  TComponentData& data = host_->ComponentData();
  if (data.ComponentNo == 0 || (data.GetComponentType(1) != ctText && data.GetComponentType(1) != ctRTF &&
                                data.GetComponentType(1) != ctHTML)) {
    ApplyBuiltInLayout(11);
  }
  if (data.ComponentNo >= 1) {
    // The dialog may have moved the task to another list: the stored task is the one described.
    std::int32_t k = 0, list = 0;
    db_.GetTaskData(element, k, list);
    if (k > 0) task = k;
    std::string description;
    db_.GetTaskDescription(list, k, description);
    host_->SetComponentText(1, description);
    host_->SetComponentState(1, 2);
  }
  return true;
}

bool TElWind::DismissTask(std::int32_t element) {
  const std::string caption = windowTitle().toStdString();
  try {
    std::int32_t task = 0, tasklist = 0;
    db_.GetTaskData(element, task, tasklist);
    std::int32_t archive = 0;
    std::string listName, archiveName;
    if (tasklist > 0 && db_.TasklistRegistry) {
      TTasklistRecord record;
      std::int32_t p = tasklist;
      GetTasklist(*db_.TasklistRegistry, p, record);
      db_.GetTasklistName(tasklist, listName);
      if (record.Archive > 0 && db_.CategoryRegistry) {
        archive = record.Archive;
        db_.GetCategoryName(archive, archiveName);
      }
    }
    bool toArchive = false;
    if (archive > 0) {
      std::string chosen;
      ChooseOption("What do you want to do with:\r\nTask: \"" + caption + "\"\r\nTasklist \"" + listName +
                       "\"\r\nArchive: \"" + archiveName + "\"",
                   {"A", "D", "C"}, chosen,
                   {"Dismiss and move to the &archive", "&Dismiss the task", "Cancel this operation"}, "D");
      if (chosen != "A" && chosen != "D") return false;
      toArchive = chosen == "A";
    } else if (AskYesNoCancel("Do you want to remove the task from the list?") != mrYes) {
      return false;
    }
    db_.DeleteTask(element, tasklist, task);
    if (toArchive) db_.MoveToCategory(element, archive);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error dismissing task: " + caption, &e);
    return false;
  }
}
