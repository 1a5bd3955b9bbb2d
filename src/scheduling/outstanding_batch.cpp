#include "scheduling/outstanding_batch.h"

#include <array>

#include "collection/database.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"

struct TOutstandingBatch::TSaved {
  TWriteBackScope writeBack;
  std::array<TQueue*, 3> live{};
  std::array<TQueue, 3> aside;
};

TOutstandingBatch::TOutstandingBatch() : saved_(std::make_unique<TSaved>()) {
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
  if (saved_) Finish(TQueue());
}

void TOutstandingBatch::Finish(const TQueue& moved) {
  if (!saved_) return;
  for (std::size_t i = 0; i < 3; ++i)
    if (TQueue* q = saved_->live[i]) {
      TQueue added;
      added.AddQueue(*q, true);
      q->Clear(false);
      q->AddQueue(saved_->aside[i], true);
      q->RemoveQueue(moved);
      q->AddQueue(added, true);
    }
  const std::unique_ptr<TSaved> saved = std::move(saved_);
  saved->writeBack.Finish();
}
