#include "scheduling/ui/subset_priority_link.h"

#include "collection/element_operations.h"
#include "foundation/queue.h"
#include "scheduling/spreading.h"
#include "scheduling/ui/tool_dialogs.h"

bool TSubsetPriorityLink::OperationAvailable(int code) {
  if ((code >= SubsetOp::SpreadPriority && code <= SubsetOp::DecreasePriority) || code == SubsetOp::Reschedule)
    return true;
  return previous_.OperationAvailable(code);
}

bool TSubsetPriorityLink::ChangeSubsetPriorities(TQueue& elements) {
  if (!::ChangeSubsetPriorities(elements)) return false;
  // The dialog may choose another change than the command that opened it.
  SubsetOperation.Operation = SpreadState.Code;
  return true;
}

void TSubsetPriorityLink::ChangeElementPriority(std::int32_t element, ElementStatus status) {
  // The run hands over every element it visits, in order: an even spread counts them for the slot.
  ++SpreadState.Index;
  ::ChangeElementPriority(element, std::uint8_t(status));
}

std::int32_t TSubsetPriorityLink::ShowMercyDialog(TQueue& elements) {
  return ::ShowMercyDialog(parent_ ? parent_() : nullptr, true, &elements);
}
