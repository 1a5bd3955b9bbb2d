#pragma once
// Priorities. An element's priority is nothing but its place in the open collection's priority queue
// (TDatabase::PriorityQueue, "\info\priority.sub"): position 1 the highest, told as a percentage, 0 for
// the top and 100 for the bottom. Every reader and writer of a priority goes through these routines.
//
// An order tree beside the queue answers an element's position and moves it in O(log n). A move
// outside a batch also shifts the queue's values at once (one block move); in a batch (an import
// adding many elements) only the tree changes and the queue's values are written from it when anyone
// next reads the queue. The tree follows the queue's version: any change made elsewhere (sorts,
// spreads, removals, a repair) makes it rebuild on the next lookup. A damaged queue (repeated or
// absurd element numbers) is served by plain scans instead.
#include <cstdint>
#include <vector>

#include "foundation/huge_array.h"
#include "foundation/order_tree.h"

class TQueue;

class TPriorityIndex : private THugeArray::TSource {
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
  void Produce(THugeArray& block) override;
  void Abandon(const THugeArray& block) override;
  bool Current(const TQueue& queue) const;
  void Rebuild(const TQueue& queue);
  void Follow(const TQueue& queue);
  // Largest element number the tree takes for the queue's length.
  static std::int32_t Limit(std::int32_t count);
  void IndexPositions(const TQueue& queue);
  void DropPositions();

  const TQueue* queue_ = nullptr;
  std::uint64_t version_ = 0;
  std::int32_t count_ = -1;
  bool valid_ = false;
  // The tree holds the queue (else the queue is damaged and scanned).
  bool ordered_ = false;
  // The queue's values wait for the tree to write them.
  bool deferred_ = false;
  TOrderTree order_;
  // Many lookups without a move in between (sorting a long queue by priority) are answered from a
  // table of positions by element, built from the queue; any move or rebuild drops it.
  std::vector<std::int32_t> positions_;
  bool positionsValid_ = false;
  std::int64_t lookups_ = 0;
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
