#pragma once
// Priorities. An element's priority is nothing but its place in the open collection's priority queue
// (Database->PriorityQueue, "\info\priority.sub"): position 1 the highest, told as a percentage, 0 for
// the top and 100 for the bottom. Every reader and writer of a priority goes through these routines.
//
// An element -> position index beside the queue answers GetPriority in O(1) and lets a move shift only
// the entries between the old and the new place, in one pass. The index checks each position it gives
// against the queue, and a change of the queue's length (elements added or removed elsewhere) makes it
// rebuild itself. Code that reorders the queue without changing its length (sorts, spreads, a repair)
// calls PriorityQueueChanged afterwards, so that a lookup never trusts an old "not there".
#include <cstdint>
#include <vector>

class TQueue;

class TPriorityIndex {
public:
  // The first position of element in queue, 0 when it is not there.
  std::int32_t Position(const TQueue& queue, std::int32_t element);
  // Takes element out of queue (when there) and inserts it at position of the queue without it
  // (beyond the end appends); the entries in between shift by one and the queue is saved as TQueue
  // saves after a change (auto-save).
  void Place(TQueue& queue, std::int32_t element, std::int32_t position);
  // The queue was changed elsewhere: the next lookup rebuilds.
  void Invalidate();

private:
  bool Current(const TQueue& queue) const;
  void Rebuild(const TQueue& queue);
  std::int32_t Lookup(std::int32_t element) const;
  void Store(std::int32_t element, std::int32_t position);
  void Follow(const TQueue& queue);
  // Largest element number the index holds for the current length.
  std::int32_t Limit() const;

  const TQueue* queue_ = nullptr;
  const std::int32_t* data_ = nullptr;
  std::int32_t count_ = -1;
  std::int32_t limit_ = 0;
  bool valid_ = false;
  // positions_[element]: its position, 0 when absent. Element numbers far beyond the queue's length
  // (a damaged file) are left out and found by a scan.
  std::vector<std::int32_t> positions_;
};

// The index of the open collection's priority queue.
TPriorityIndex& PriorityIndex();
void PriorityQueueChanged();
// The element's position in the open collection's priority queue, 0 when absent or when no collection
// is open (what TQueue.SortByPriority asks through ICollectionServices::PriorityPosition).
std::int32_t PriorityPosition(std::int32_t element);

// Counted by SetPriority; the collection's subset operations reset it and report it as " conversion(s) done".
extern std::int32_t PriorityConversionCount;

double PositionToPriority(std::int32_t position);
// Throws std::out_of_range when the position does not fit 32 bits.
std::int32_t PriorityToPosition(double percentage);
double GetPriority(std::int32_t element);
void SetPriority(std::int32_t element, double percentage);
double ModifyPriority(std::int32_t element, std::uint16_t oldInterval, std::uint16_t newInterval, bool third,
                      bool computeOnly);
std::uint8_t PriorityCategory(double percentage);
double PriorityCategoryPercent(std::uint8_t category);
double NewClozePriority(double parent);
double NewExtractPriority(std::int32_t length, double parent);
void GeneratePriorityQueue();
