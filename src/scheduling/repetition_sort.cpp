/*
 * Reorders a queue by priority with an adjustable amount of chance. SortRepetitionQueue splits the
 * queue into items and topics and sorts each list, DrawOrder then draws a random order of indexes
 * into each, and MergeKinds decides which list fills each position. The result goes back into the
 * same queue, so its elements and length stay the same. AutoSortRepetitions picks the queue to
 * sort and saves it.
 */
#include "scheduling/repetition_sort.h"

#include <algorithm>
#include <cmath>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {

// Remaining positions 0..n-1 counted in a Fenwick tree: the k-th remaining and its removal in O(log n).
class TDrawTree {
 public:
  // Builds the tree in O(n): each node hands its finished count on to the next node that covers
  // it. For n = 4, node 4 ends with its own 1, 2 from node 2 and 1 from node 3.
  explicit TDrawTree(std::int32_t n) : n_(n), tree_(std::size_t(n) + 1, 0) {
    for (std::int32_t i = 1; i <= n; ++i) {
      tree_[std::size_t(i)] += 1;
      const std::int32_t j = i + (i & -i);
      if (j <= n) tree_[std::size_t(j)] += tree_[std::size_t(i)];
    }
    // Ends as the largest power of two not above n, the first stride of the descent in Find.
    for (step_ = 1; step_ * 2 <= n; step_ *= 2) {}
  }
  // The 0-based index of the k-th (1-based) remaining position.
  std::int32_t Find(std::int32_t k) const {
    std::int32_t pos = 0;
    // Skips each block that holds fewer than k remaining positions. With n = 4 and index 1
    // removed, Find(2) skips the first two slots and returns 2. k must lie between 1 and the
    // number remaining.
    for (std::int32_t s = step_; s > 0; s /= 2)
      if (pos + s <= n_ && tree_[std::size_t(pos + s)] < k) {
        pos += s;
        k -= tree_[std::size_t(pos)];
      }
    return pos;
  }
  void Remove(std::int32_t index) {
    for (std::int32_t i = index + 1; i <= n_; i += i & -i) --tree_[std::size_t(i)];
  }

 private:
  std::int32_t n_;
  std::int32_t step_ = 1;
  std::vector<std::int32_t> tree_;
};

}  // namespace

double BarToRandomization(int position) {
  if (position <= 0) return 0.001;
  if (position >= 100) return 1000;
  const double s = std::sqrt(position / 100.0);
  // Two straight pieces over the square root meet at position 25, where both give 1. Position 64
  // gives 38 * 0.3 + 1 = 12.4.
  return s <= 0.5 ? s + 0.5 : 38 * (s - 0.5) + 1;
}

int RandomizationToBar(double d) {
  if (d >= 20) return 100;
  if (d <= 0.5) return 0;
  // Undoes the two pieces above: 12.4 gives 0.8, and its square gives position 64.
  const double y = d <= 1 ? d - 0.5 : (d - 1) / 38 + 0.5;
  return int(std::nearbyint(y * y * 100));
}

std::vector<std::int32_t> DrawOrder(std::int32_t count, double d) {
  std::vector<std::int32_t> out;
  out.reserve(std::size_t(std::max(count, 0)));
  if (count <= 0) return out;
  TDrawTree rest(count);
  std::int32_t n = count;
  for (std::int32_t j = 1; j <= count; ++j, --n) {
    const double x = double(j - 1) / count;
    // The chance of not simply taking the first remaining entry grows along the queue and with d.
    // Halfway through, d = 0.5 gives 0.5 squared, 0.25, while a large d brings it close to 1.
    const double q = SafePower(x, 1 / d);
    std::int32_t k = 1;
    if (RandomReal() < q) {
      const double u1 = RandomReal(), u2 = RandomReal();
      k = std::int32_t(std::trunc(u2 * n * SafePower(u1, 1 / d))) + 1;
      k = std::clamp(k, 1, n);
    }
    const std::int32_t at = rest.Find(k);
    rest.Remove(at);
    out.push_back(at);
  }
  return out;
}

std::vector<bool> MergeKinds(std::int32_t items, std::int32_t topics, double t) {
  std::vector<bool> kinds;
  kinds.reserve(std::size_t(items + topics));
  std::int32_t i = 0, k = 0;
  for (std::int32_t n = 0; n < items + topics; ++n) {
    // Takes an item while the items' share, counting the slot to be filled, is below the target.
    // With t = 50 the kinds alternate, starting with an item.
    bool item = double(i) / (i + k + 1) < 1 - t / 100;
    // A kind that has run out yields to the other, so exactly the given numbers come out.
    // SortRepetitionQueue relies on this when it indexes both orders.
    if (item && i >= items) item = false;
    if (!item && k >= topics) item = true;
    (item ? i : k) += 1;
    kinds.push_back(item);
  }
  return kinds;
}

void SortRepetitionQueue(TQueue& queue, const TQueue& itemQueue, double d, double t) {
  const std::int32_t count = queue.Count();
  if (count < 2) return;
  struct Entry {
    std::int32_t key, element;
  };
  std::vector<Entry> items, topics;
  // The items as one look-up table.
  std::vector<bool> isItem;
  for (std::int32_t i = 1; i <= itemQueue.Count(); ++i) {
    const std::int32_t e = itemQueue.Get(i);
    if (e <= 0) continue;
    if (std::size_t(e) >= isItem.size()) isItem.resize(std::size_t(e) + 1);
    isItem[std::size_t(e)] = true;
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::int32_t e = queue.Get(i);
    // A priority of 0 gives key 1000000 and 100 gives 0; the descending sort therefore puts the
    // lowest GetPriority value first. Equal keys keep their queue order.
    const Entry entry{std::int32_t(std::nearbyint((100 - GetPriority(e)) * 10000)), e};
    const bool item = e > 0 && std::size_t(e) < isItem.size() && isItem[std::size_t(e)];
    (item ? items : topics).push_back(entry);
  }
  for (auto* list : {&items, &topics})
    std::stable_sort(list->begin(), list->end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
  const auto itemOrder = DrawOrder(std::int32_t(items.size()), d);
  const auto topicOrder = DrawOrder(std::int32_t(topics.size()), d);
  const auto kinds = MergeKinds(std::int32_t(items.size()), std::int32_t(topics.size()), t);
  std::size_t a = 0, b = 0;
  for (std::int32_t i = 0; i < count; ++i)
    queue.Put(i + 1, kinds[std::size_t(i)] ? items[std::size_t(itemOrder[a++])].element
                                           : topics[std::size_t(topicOrder[b++])].element);
  queue.Changed(1, count);
}

void AutoSortRepetitions(bool inPlace, double d, double t) {
  if (!CollectionExists() || CurrentAccessLevel() == alReadOnly) return;
  TDatabase& db = TheCollection();
  try {
    if (inPlace) {
      if (!db.OutstandingQueue || db.OutstandingQueue->Count() < 2) return;
      if (!db.OutstandingItems) return;
      SortRepetitionQueue(*db.OutstandingQueue, *db.OutstandingItems, d, t);
      db.SaveOutstandingQueues();
      // Recorded after sorting and saving, so an exception in either leaves the last auto-sort day
      // unchanged.
      db.LastAutoSort = std::uint16_t(db.Today());
      if (db.Settings) db.Settings->WriteInteger("Learning", "Last Auto-sort", db.LastAutoSort);
    } else {
      TQueue review(JoinPath(db.SubsetsFolder(), "\\review.sub"), false);
      if (review.Count() < 2) return;
      TQueue items;
      db.SelectItems(review, items);
      SortRepetitionQueue(review, items, d, t);
      review.SaveNow();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sorting repetitions", &e);
  }
}
