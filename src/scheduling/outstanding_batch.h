#pragma once
// A batch that reschedules many outstanding elements: the collection's outstanding queues are set aside
// while it runs, so that each element leaving them costs nothing, and the elements moved are taken out
// of them in one pass at the end. What the batch put on today's queues meanwhile goes before the rest,
// in the order it took there, as each element scheduled on today is the next outstanding one. The record
// files' writes are held meanwhile (see TWriteBackScope) and reach the files in order when it finishes.
#include <memory>

class TQueue;

class TOutstandingBatch {
 public:
  // moved: the queue the caller fills with the elements it rescheduled, read when the batch finishes.
  explicit TOutstandingBatch(const TQueue& moved);
  // Finishes as Finish does, so that a run that fails part-way still takes out what it moved.
  ~TOutstandingBatch();
  TOutstandingBatch(const TOutstandingBatch&) = delete;
  TOutstandingBatch& operator=(const TOutstandingBatch&) = delete;
  // Puts the queues back without the moved elements, after those the batch put on today's queues, and
  // writes what was held; throws std::system_error when a write fails.
  void Finish();

 private:
  struct TSaved;
  std::unique_ptr<TSaved> saved_;
  const TQueue& moved_;
};
