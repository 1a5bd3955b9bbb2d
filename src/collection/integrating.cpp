// Records that come from an import or another collection: putting a record in place, appending an
// imported element under its category's hook, and a new item built from question and answer texts.
#include <cmath>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "registries/category_tasklist.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

}  // namespace

void TDatabase::IntegrateElementInfo(std::int32_t n, const TElementInfo& incoming) {
  try {
    TElementFileScope scope(*this);
    TElementInfo current;
    ReadElementInfo(n, current);
    if (current.Type == ElementType::Item && incoming.Type != ElementType::Item && Header.Items > 0) --Header.Items;

    // The members and the component block are this collection's own.
    TElementInfo r = incoming;
    r.TitlePtr = current.TitlePtr;
    r.ComponentPtr = current.ComponentPtr;
    r.MaxCompSize = current.MaxCompSize;
    r.ComPtr = current.ComPtr;
    r.TempPtr = current.TempPtr;

    switch (current.Status) {
      case ElementStatus::Pending:
        if (PendingQueue) PendingQueue->Remove(n);
        break;
      case ElementStatus::Memorized:
        RemoveFromSchedule(n);
        break;
      default:
        break;
    }

    switch (r.Status) {
      case ElementStatus::Pending:
        WriteElementInfo(n, r);
        if (PendingQueue) PendingQueue->Add(n, true);
        break;
      case ElementStatus::Memorized: {
        DueNoEarlierThanFirstDay(r);
        WriteElementInfo(n, r);
        // Also lowers the header's first day of due work.
        ScheduleElement(n, std::int32_t(r.LastRepetition) + r.Interval);
        break;
      }
      case ElementStatus::Dismissed:
        WriteElementInfo(n, r);
        break;
      case ElementStatus::Deleted:
        break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot integrate " + Caption(n), &e);
  }
}

bool TDatabase::DueNoEarlierThanFirstDay(TElementInfo& r) {
  if (std::int32_t(r.LastRepetition) + r.Interval > 0) return false;
  // The U-Factor scaled with the interval.
  const std::int32_t interval = 1 - r.LastRepetition;
  if (r.Interval != 0) {
    const double u = std::nearbyint(double(r.UFactor) * interval / r.Interval);
    r.UFactor = std::uint16_t(u < 1000 ? 1000 : u > 60000 ? 60000 : u);
  }
  r.Interval = checked::Field<std::uint16_t>(interval);
  return true;
}

std::int32_t TDatabase::AppendImportedElement(TCategoryRecord& category, ElementType type,
                                              std::optional<TCategoryRecord>* verified) {
  try {
    if (!verified) {
      StoreCategory(0, category);
    } else if (*verified != category) {
      // What StoreCategory(0, ...) does, remembering a category that needed no repair.
      if (VerifyCategory(category, true, 0)) *verified = category; else verified->reset();
      EnsureHookCapacity(category, 0);
    } else {
      // The hook fills as elements are added: its room is checked every time.
      EnsureHookCapacity(category, 0);
    }
    if (!ElementExists(category.Hook)) {
      ShowError("Import append hook does not exists\r\n" + std::to_string(category.Hook));
      return 0;
    }
    return AddElement(0, category.Hook, type, 2);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error appending an element", &e);
    return 0;
  }
}

std::int32_t TDatabase::AddQAItem(TCategoryRecord& category, const TItemTexts& texts,
                                  std::optional<TCategoryRecord>* verified) {
  try {
    const std::int32_t n = AppendImportedElement(category, ElementType::Item, verified);
    if (n == 0) return 0;
    if (PendingQueue) PendingQueue->Add(n, true);
    LoadImportedComponentData(n, texts);
    return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding Q&A item", &e);
    return 0;
  }
}
