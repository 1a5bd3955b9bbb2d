/*
 * Empties the three outstanding queues into copies for the length of a batch and joins them again
 * at its end. The constructor fills TSaved, and Finish, called directly or by the destructor, uses
 * it up.
 */
#include "scheduling/outstanding_batch.h"

#include <array>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"

struct TOutstandingBatch::TSaved {
  TWriteBackScope writeBack;
  std::array<TQueue*, 3> live{};
  std::array<TQueue, 3> aside;
};

TOutstandingBatch::TOutstandingBatch(const TQueue& moved) : saved_(std::make_unique<TSaved>()), moved_(moved) {
  if (!CollectionExists()) return;
  TDatabase& db = TheCollection();
  saved_->live = {db.OutstandingQueue.get(), db.OutstandingItems.get(), db.OutstandingTopics.get()};
  for (std::size_t i = 0; i < 3; ++i)
    if (TQueue* q = saved_->live[i]) {
      saved_->aside[i].AddQueue(*q, true);
      q->Clear(false);
    }
}

TOutstandingBatch::~TOutstandingBatch() {
  try {
    Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write the changes", &e);
  }
}

void TOutstandingBatch::Finish() {
  if (!saved_) return;
  for (std::size_t i = 0; i < 3; ++i)
    if (TQueue* q = saved_->live[i]) {
      // q holds what the batch scheduled on today, each at the front as it came.
      TQueue& rest = saved_->aside[i];
      rest.RemoveQueue(moved_);
      // What already stands in q leaves the rest too, so that it is not listed twice.
      rest.RemoveQueue(*q);
      q->AddQueue(rest, true);
    }
  // Emptying saved_ before the write makes a second Finish do nothing, even after a failed write.
  const std::unique_ptr<TSaved> saved = std::move(saved_);
  saved->writeBack.Finish();
}
