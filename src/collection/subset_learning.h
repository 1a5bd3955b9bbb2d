#pragma once
// The running subset or branch learning pass (TSubsetLearnRec). Its title, file, date, root, highlight
// text and learning mode are kept in the collection settings (section "Learning"), so that a pass can be
// rebuilt after reopening; the two queues and the due counts exist only while the pass runs.
#include <cstdint>
#include <memory>

#include "foundation/queue.h"

struct TSubsetLearnRec {
  std::int32_t ItemCount = 0;   // due items still in DueElements
  std::int32_t TopicCount = 0;  // due elements of other types still in DueElements
  std::unique_ptr<TQueue> DueElements;
  std::unique_ptr<TQueue> NewElements;
};

extern TSubsetLearnRec SubsetLearn;
