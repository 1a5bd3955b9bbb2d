// The priority queue: positions, percentages and moves.
#include "collection/priority_queue.h"
#include "collection/program_state.h"
#include "foundation/text_helpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/queue.h"

std::int32_t PriorityConversionCount = 0;

namespace {

TQueue* ProgramPriorityQueue() { return CollectionExists() ? TheCollection().PriorityQueue.get() : nullptr; }

TQueue& OpenPriorityQueue() {
  TQueue* queue = ProgramPriorityQueue();
  if (!queue) throw std::logic_error("No priority queue");
  return *queue;
}

std::int32_t QueueCount() {
  const TQueue* queue = ProgramPriorityQueue();
  return queue ? queue->Count() : 0;
}

// round(percentage / 100 x span) + 1 in extended precision, halves to even.
std::int32_t PositionOfPercentage(double percentage, std::int32_t span) {
  const long double r = std::nearbyint(static_cast<long double>(percentage) / 100 * span);
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r < std::numeric_limits<std::int32_t>::max()))
    checked::RangeError();
  return static_cast<std::int32_t>(r) + 1;
}

}  // namespace

// ---- the index ----

bool TPriorityIndex::Current(const TQueue& queue) const {
  if (!valid_ || queue_ != &queue || count_ != queue.Count()) return false;
  // While the values wait for the tree, nobody has read or changed them.
  return deferred_ || version_ == queue.Items.Version();
}

void TPriorityIndex::Follow(const TQueue& queue) {
  queue_ = &queue;
  version_ = queue.Items.Version();
  count_ = queue.Count();
}

void TPriorityIndex::Invalidate() {
  // Values still waiting are the queue's: written before the tree is let go.
  if (deferred_ && queue_) queue_->Items.Settle();
  valid_ = false;
  DropPositions();
}

void TPriorityIndex::DropPositions() {
  positionsValid_ = false;
  lookups_ = 0;
}

void TPriorityIndex::IndexPositions(const TQueue& queue) {
  const std::int32_t* d = queue.Items.Data();
  const std::int32_t n = queue.Count();
  std::int32_t top = 0;
  for (std::int32_t i = 0; i < n; ++i) top = std::max(top, d[i]);
  positions_.assign(std::size_t(top) + 1, 0);
  // The tree holds the queue, so every value is a distinct element number.
  for (std::int32_t i = 0; i < n; ++i) positions_[std::size_t(d[i])] = i + 1;
  positionsValid_ = true;
}

void TPriorityIndex::Produce(THugeArray& block) {
  deferred_ = false;
  if (!queue_ || &block != &queue_->Items || block.Capacity() < order_.Count()) {
    valid_ = false;
    return;
  }
  order_.CopyTo(block.Data());
  version_ = block.Version();
}

void TPriorityIndex::Abandon(const THugeArray& block) {
  if (queue_ && &block == &queue_->Items) queue_ = nullptr;
  deferred_ = false;
  valid_ = false;
  DropPositions();
}

std::int32_t TPriorityIndex::Limit(std::int32_t count) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(std::max(count, 0)) * 4 + 65536,
                                                          std::numeric_limits<std::int32_t>::max() - 1));
}

void TPriorityIndex::Rebuild(const TQueue& queue) {
  if (deferred_ && queue_) queue_->Items.Settle();
  deferred_ = false;
  ordered_ = order_.Assign(queue.Items.Data(), queue.Count(), Limit(queue.Count()));
  Follow(queue);
  valid_ = true;
  DropPositions();
}

std::int32_t TPriorityIndex::Position(const TQueue& queue, std::int32_t element) {
  if (!Current(queue)) Rebuild(queue);
  if (!ordered_) return queue.IndexOf(element);
  std::int32_t p = 0;
  if (positionsValid_) {
    p = element >= 1 && std::size_t(element) < positions_.size() ? positions_[std::size_t(element)] : 0;
  } else {
    p = order_.Position(element);
    if (!deferred_ && ++lookups_ > 4096 + count_ / 64) IndexPositions(queue);
  }
  if (p == 0 || deferred_ || queue.Items.Data()[p - 1] == element) return p;
  // The queue was changed in a way its version did not show.
  Rebuild(queue);
  return ordered_ ? order_.Position(element) : queue.IndexOf(element);
}

namespace {
// In a batch (an import adding many elements) the queue's file follows at most once a second and when the
// queue closes: saving each placement would rewrite most of the file every time.
std::chrono::steady_clock::time_point lastSave{};
}  // namespace

void TPriorityIndex::Place(TQueue& queue, std::int32_t element, std::int32_t position) {
  const std::int32_t from = Position(queue, element);
  const std::int32_t n = queue.Count();
  const std::int32_t to = std::clamp(position, 1, from > 0 ? n : n + 1);
  if (ordered_ && (element < 1 || element > Limit(n + 1))) {
    // Beyond what the tree takes: the queue is served by scans from here on.
    queue.Items.Settle();
    deferred_ = false;
    ordered_ = false;
    order_.Clear();
  }
  const bool defer = deferred_ || (ordered_ && BatchOperationActive);
  if (defer && from == 0) {
    queue.SetCount(n + 1);
    if (queue.Count() != n + 1) throw std::runtime_error("Cannot grow the priority queue");
  }
  if (defer && !deferred_) {
    queue.Items.Defer(this);
    deferred_ = true;
  }
  // One block move of the entries between the two places (the queue's file follows by the move).
  if (!deferred_ && from != to) queue.MoveValue(from, to, element);
  if (ordered_) {
    if (from > 0) order_.Remove(element);
    order_.Insert(element, to);
  }
  Follow(queue);
  valid_ = true;
  DropPositions();
  const std::int32_t first = from > 0 ? from : n + 1;
  if (deferred_ && from != to) queue.Changed(std::min(first, to), std::max(first, to));
  const auto now = std::chrono::steady_clock::now();
  // A bulk add saves the queue at its own points, after the records of the elements it names.
  if (BatchOperationActive && (BulkAddActive || now - lastSave < std::chrono::seconds(1))) return;
  lastSave = now;
  queue.Save();
}

TPriorityIndex& PriorityIndex() {
  static TPriorityIndex index;
  return index;
}

void ResetPriorityIndexState() {
  PriorityIndex().Invalidate();
  lastSave = {};
}

void PriorityQueueChanged() { PriorityIndex().Invalidate(); }

std::int32_t PriorityPosition(std::int32_t element) {
  TQueue* queue = ProgramPriorityQueue();
  return queue ? PriorityIndex().Position(*queue, element) : 0;
}

// ---- positions and percentages ----

double PositionToPriority(std::int32_t position) {
  if (position == 1) return 0;
  const std::int32_t n = QueueCount();
  // A queue of fewer than two elements has one priority only: the top.
  if (n < 2) return 0;
  return double(position - 1) / double(n - 1) * 100;
}

std::int32_t PriorityToPosition(double percentage) { return PositionOfPercentage(percentage, QueueCount() - 1); }

double GetPriority(std::int32_t element) {
  double result = 0;
  try {
    TQueue& queue = OpenPriorityQueue();
    if (queue.Count() < 2) return 0;
    std::int32_t position = PriorityIndex().Position(queue, element);
    if (position == 0) {
      // Before calling it missing, make sure the index has not missed a change of the queue.
      PriorityIndex().Invalidate();
      position = PriorityIndex().Position(queue, element);
    }
    if (position > 0) return PositionToPriority(position);
    ShowError(std::string("Element missing from the priority queue") + CRLF + ElementCaption(element) + CRLF + CRLF +
              "Setting the maximum priority!");
    if (!TheCollection().IsDeleted(element)) SetPriority(element, 0);
    return 0;
  } catch (const std::exception&) {
    ShowError("Cannot get priority for Element #" + std::to_string(element));
  }
  return result;
}

void SetPriority(std::int32_t element, double percentage) {
  try {
    if (!CollectionExists() || !TheCollection().ElementExists(element)) {
      ShowError(std::string("Setting priority for a wrong element") + CRLF + ElementCaption(element));
      return;
    }
    TQueue& queue = OpenPriorityQueue();
    // Not a number would pass both clamps below.
    checked::Finite(percentage);
    double x = percentage;
    if (x > 100) x = 100;
    if (x < 0) x = 0;
    TPriorityIndex& index = PriorityIndex();
    // The count without the element, which the position is computed for.
    const std::int32_t others = queue.Count() - (index.Position(queue, element) > 0 ? 1 : 0);
    const std::int32_t position = x == 100 ? others + 1 : PositionOfPercentage(x, others);
    index.Place(queue, element, position);
    ++PriorityConversionCount;
  } catch (const std::exception&) {
    ShowError("Error setting priority of element #" + std::to_string(element));
  }
}

double ModifyPriority(std::int32_t element, std::uint16_t oldInterval, std::uint16_t newInterval, bool third,
                      bool computeOnly) {
  double x = GetPriority(element);
  try {
    const std::int32_t p0 = PriorityToPosition(x);
    // Only the old interval is taken as a day at least: a new interval of 0 is the largest step up.
    const double oldDays = oldInterval == 0 ? 1 : oldInterval;
    const double newDays = newInterval;
    if (oldDays == newDays) return x;
    const bool up = newDays < oldDays;
    const double smaller = std::min(oldDays, newDays);
    const double larger = std::max(oldDays, newDays);
    double s = (1 - smaller / larger) * 80;
    if (third) s = s / 3;
    if (up)
      x = x * (100 - s) / 100;
    else
      x = x / ((100 - s) / 100);
    std::int32_t p = PriorityToPosition(x);
    if (p == p0) {
      // Too small a change to move the element: one position, never beyond either end.
      p = up ? p0 - 1 : p0 + 1;
      p = std::max(1, std::min(p, QueueCount()));
      x = PositionToPriority(p);
    }
    if (!computeOnly) SetPriority(element, x);
  } catch (const std::exception&) {
    ShowError("Error modying priority at " + ElementCaption(element));
  }
  return x;
}
