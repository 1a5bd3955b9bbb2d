#pragma once
// A batch that reschedules many outstanding elements: the collection's outstanding queues are set aside
// while it runs, so that each element leaving them costs nothing, and the elements moved are taken out
// of them in one pass at the end (what the batch put back on today's queues is kept). The record files'
// writes are held meanwhile (see TWriteBackScope) and reach the files in order when it finishes.
#include <memory>

class TQueue;

class TOutstandingBatch {
 public:
  TOutstandingBatch();
  ~TOutstandingBatch();
  TOutstandingBatch(const TOutstandingBatch&) = delete;
  TOutstandingBatch& operator=(const TOutstandingBatch&) = delete;
  // Puts the queues back without the moved elements (also done by the destructor, with none moved) and
  // writes what was held; throws std::system_error when a write fails.
  void Finish(const TQueue& moved);

 private:
  struct TSaved;
  std::unique_ptr<TSaved> saved_;
};
