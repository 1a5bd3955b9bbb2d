// Erasing a deleted element: its component data, its record (with the learning data that hang on it:
// history chain, queues, schedule, registry uses) and its place in the priority queue.
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/collection_neighbours.h"
#include "collection/commit.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/element_operations.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "registries/registry.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

void ReleaseMember(const std::shared_ptr<TRegistry>& registry, std::int32_t member, std::int32_t n) {
  if (registry && member > 0) registry->RemoveUser(member, n);
}

}  // namespace

void TDatabase::RemoveElementInfo(std::int32_t n, bool markDeleted) {
  if (n == 0) {
    ShowError("Deleting item no 0");
    return;
  }
  try {
    TElementFileScope scope(*this);
    TElementInfo r;
    ReadElementInfo(n, r);
    ReleaseMember(ReferenceRegistry, r.RefPtr, n);
    const bool item = r.Type == ElementType::Item;
    std::int32_t link = r.RepHist;
    DeleteElementHistory(*this, n, link);
    // A bulk deletion takes its elements out of the queues in one pass at its end.
    if (DrillQueue && !DeferredQueueRemovals) DrillQueue->Remove(n);
    switch (r.Status) {
      case ElementStatus::Pending:
        if (PendingQueue && !DeferredQueueRemovals) PendingQueue->Remove(n);
        CommitNeighbours().RemoveFromSubsetLearning(*this, n, r.Type);
        break;
      case ElementStatus::Memorized:
        // Reads the record still memorized: its contribution leaves the statistics and the workload.
        RemoveFromSchedule(n);
        break;
      case ElementStatus::Dismissed:
        break;
      case ElementStatus::Deleted:
        ShowError("Item already deleted " + std::to_string(n));
        return;
    }
    ReleaseMember(TextRegistry, r.TitlePtr, n);
    ReleaseMember(TemplateRegistry, r.TempPtr, n);
    ReleaseMember(CommentRegistry, r.ComPtr, n);
    TElementInfo fresh;
    NewElementInfo(fresh, r.Type);
    if (markDeleted) {
      fresh.Status = ElementStatus::Deleted;
      fresh.TitlePtr = -1;
      --Header.Total;
      if (item) --Header.Items;
    }
    WriteElementInfo(n, fresh);
  } catch (const std::exception&) {
    ShowError("Cannot remove element information for #" + std::to_string(n));
  }
}

void TDatabase::RemoveFromPriorityQueue(std::int32_t e) {
  if (e == 1) {
    ShowInternalError("Cannot delete master element");
    return;
  }
  try {
    ClearComponentData(e);
    RemoveElementInfo(e, true);
    if (DeferredQueueRemovals)
      DeferredQueueRemovals->Add(e, true);
    else if (!PriorityQueue || !PriorityQueue->Remove(e))
      ShowError("Element missing from the priority queue" + std::string("\r\n") + Caption(e));
    ++SubsetOperation.Changes;
    if (!BatchOperationActive) {
      SaveOutstandingQueues();
      LearningNeighbours().PostElementChanged(e);
    }
    CollectionNeighbours().RefreshStatistics();
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot erase element #" + std::to_string(e), &ex);
  }
}

void TDatabase::TakeOutOfQueues(const TQueue& elements) {
  // Nothing to take out: the queues and their index stand (a pass over the queue for each deleted leaf
  // made an arrangement's clean-up quadratic).
  if (elements.Count() == 0) return;
  // Erased elements the priority queue lacked are told as one at a time, in one message.
  std::vector<bool> ordered;
  if (PriorityQueue)
    for (std::int32_t i = 1; i <= PriorityQueue->Count(); ++i)
      if (const std::int32_t e = PriorityQueue->Get(i); e > 0) {
        if (std::size_t(e) >= ordered.size()) ordered.resize(std::size_t(e) + 1, false);
        ordered[std::size_t(e)] = true;
      }
  std::int32_t first = 0, missing = 0;
  for (std::int32_t i = 1; i <= elements.Count(); ++i)
    if (const std::int32_t e = elements.Get(i); e > 0 && (std::size_t(e) >= ordered.size() || !ordered[std::size_t(e)])) {
      if (first == 0) first = e;
      ++missing;
    }
  for (TQueue* q : {DrillQueue.get(), PendingQueue.get(), PriorityQueue.get()})
    if (q) q->RemoveQueue(elements);
  PriorityQueueChanged();
  if (missing > 0)
    ShowError("Element missing from the priority queue" + std::string("\r\n") + Caption(first) +
              (missing > 1 ? "\r\n" + std::to_string(missing - 1) + " more element(s) missing" : std::string()));
}
