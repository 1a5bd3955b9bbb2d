// TElWindCore: appending a new element. Its category decides where it goes and which layout it gets;
// its type decides whether it enters learning at once (topics and items) or is set aside (tasks).
#include <exception>
#include <stdexcept>
#include <string>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/templates.h"
#include "collection/timeline_services.h"
#include "components/component_data.h"
#include "element_window/element_window_core.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/write_points.h"
#include "platform/clock.h"
#include "registries/category_tasklist.h"

namespace {

ElementType TypeOf(std::uint8_t type) {
  switch (type) {
    case 1: return ElementType::Item;
    case 2: return ElementType::Task;
    default: return ElementType::Topic;
  }
}

}  // namespace

TAppendPlace TElWindCore::AppendPlace(std::uint8_t branch, ElementType type) {
  TAppendPlace place;
  std::int32_t category = CollectionSettings.CurrentCategory;
  if (branch == bkTasklistCategory) {
    // Without a current task list the current category takes the task.
    const std::int32_t listCategory = RecordRegistryNeighbours().CurrentTasklistCategory();
    if (listCategory > 0) category = listCategory;
  }
  TCategoryRecord record;
  if (db_.CategoryRegistry) GetCategory(*db_.CategoryRegistry, category, record);
  // A deleted category reads as none (category 0) and the defaults: the root.
  db_.StoreCategory(category, record);
  place.Category = category;
  // The root branch appends under the node an import chose, else under the collection's root.
  place.Parent = branch != bkRoot ? record.Hook : db_.ImportTargetNode > 0 ? db_.ImportTargetNode : 1;
  place.Template = CategoryTemplateFor(record, type);
  return place;
}

std::int32_t TElWindCore::AddChild(std::int32_t category, std::int32_t parent, ElementType type) {
  try {
    if (!db_.VerifyHook(parent, false)) parent = 1;
    const std::int32_t children = db_.GetChildrenCount(parent);
    if (children > ChildrenPerBranchLimit && !ChildrenLimitOverride)
      ShowInformation("Too many children\r\nYour current children limit is: " + std::to_string(ChildrenPerBranchLimit) +
                      "\r\nYou can change the limit at Tools:Options:Korvantis");
    const std::int32_t element = db_.AddElement(category, parent, type, 2);
    if (element == 0) return 0;
    if (db_.PendingQueue) db_.PendingQueue->Add(element, false);
    view_.RefreshStatistics();
    if (category >= 1) {
      std::string name;
      db_.GetCategoryName(category, name);
      db_.SetChildTitle(element, name);
    }
    return element;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding an element to the contents tree", &e);
    return 0;
  }
}

bool TElWindCore::ApplyNewElementTemplate(std::int32_t member) {
  const std::int32_t element = ElementNo;
  if (element == 0) return true;
  if (member > 0) {
    // Imposed: the template's layout becomes the element's own data, and the template stays recorded.
    if (!view_.LoadTemplate(member, 0)) return false;
    // A template only named in the registry has no layout yet: an item still needs its two texts.
    if (db_.GetElementType(element) != ElementType::Item) return true;
    TComponentData own(&db_), templ(&db_), merged(&db_);
    db_.MergeTemplateComponents(element, own, templ, merged);
    if (merged.ComponentNo > 0) return true;
  }
  SaveElement();
  if (db_.GetElementType(element) == ElementType::Item) {
    // An item must have somewhere to type its question and answer.
    TComponentData set(&db_);
    set.ElementNo = element;
    set.ResetParameters(true);
    set.SetClassicTemplate();
    set.ClearTemplateMarks(false);
    set.SetModified(true);
    if (!set.Save(element)) throw std::runtime_error("Cannot save the components of #" + std::to_string(element));
  } else {
    return true;
  }
  InvalidateComponents(true);
  ActivateElement(false);
  return true;
}

std::int32_t TElWindCore::AppendElement(std::uint8_t type, std::uint8_t branch, bool commitFlag, bool applyTemplate,
                                        const TChildAdded& childAdded) {
  if (CurrentAccessLevel() != alFullAccess || !db_.IsOpen) return 0;
  const std::int32_t previous = ElementNo;
  std::int32_t element = 0;
  try {
    // Made whole or not at all: a kill before its layout is in the component file leaves no element.
    TRecordsLastScope whole;
    const ElementType t = TypeOf(type);
    const TAppendPlace place = AppendPlace(branch, t);
    element = AddChild(place.Category, place.Parent, t);
    if (element == 0) return 0;
    if (childAdded) childAdded(db_.Parent(element), element);
    GoToElement(element);
    // The window may have kept the previous element (an HTML load the user waits for): the new element
    // is then made and scheduled, but no layout goes into the element shown.
    const bool shown = ElementNo == element;
    if (shown && applyTemplate && !ApplyNewElementTemplate(place.Template)) {
      // Cancelled at the template's question: the blank element goes before anything learns from it.
      const std::int32_t parent = db_.Parent(element);
      GoToElement(previous > 0 && previous != element && !db_.IsDeleted(previous) ? previous : 1);
      db_.DeleteElementNode(element);
      if (childAdded) childAdded(parent, 0);
      return 0;
    }
    if (t == ElementType::Task)
      db_.DismissElement(element);
    else
      db_.CommitElement(element, t == ElementType::Topic ? 1 : -1, commitFlag);
    if (shown) {
      SetElementMode(emEditing);
      view_.UpdateDisplayButtons();
      view_.ShowElementData(element);
    }
    RegisterTimelineActivity(Now());
  } catch (const std::exception& e) {
    ShowErrorWithException("Error appending an element", &e);
  }
  return element;
}
