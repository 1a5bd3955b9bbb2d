// The task lists' and the task manager's task elements, made and dismissed by the element window.
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "shell/ui/window_links.h"

// Time and value are handed on in the opposite order to the one received here. Both are doubles,
// so the compiler would not notice a mix-up.
bool TTasklistLink::AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description,
                                   double value, double time) {
  return ElWind && ElWind->AddTaskElement(element, task, description, time, value);
}

bool TTasklistLink::CanAddTaskElements() { return ElWind && ElWind->CanAddTaskElements(); }

bool TTaskManagerLink::CanAddTask() { return ElWind && ElWind->CanAddTaskElements(); }

bool TTaskManagerLink::AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& abandoned) {
  return ElWind && ElWind->AddElementWithParameters(element, task, abandoned);
}

bool TTaskManagerLink::CanDismissTask() { return ElWind && CurrentAccessLevel() != alReadOnly; }

bool TTaskManagerLink::DismissTask(std::int32_t element) {
  if (!ElWind) return false;
  ElWind->GoToElement(element);
  // GoToElement may leave another element shown. The number is compared first, so the dismissal
  // runs only on the element asked for; otherwise the result is false.
  return ElWind->ElementNo() == element && ElWind->DismissTask(element);
}
