// Sort keys of element sets, and the automatic sorting and postponing of today's repetitions, each at
// most once a day after an opening.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/learning_statistics.h"
#include "collection/organising.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/rounding.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "registries/registry.h"
#include "registries/registry_records.h"

void TStandInOrganising::PostponeWithDefaultSettings(TQueue& elements) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= elements.Count(); ++i) v.push_back(elements.Get(i));
  postponed.push_back(std::move(v));
}

namespace {

// The registry's GetMemberIndex of every member position 0..HighestPosition, from one pass over its
// current index instead of a search per member.
std::vector<std::int32_t> MemberIndexes(TRegistry& registry) {
  std::vector<std::int32_t> indexes(std::size_t(std::max(registry.HighestPosition, 0)) + 1, 0);
  if (!registry.CurrentIndex) return indexes;
  // From the end, so that a position listed twice gets its first index, as a search would find it.
  for (std::int32_t i = registry.CurrentIndex->Count(); i >= 1; --i) {
    const std::int32_t position = registry.CurrentIndex->Get(i);
    if (position > 0 && std::size_t(position) < indexes.size()) indexes[std::size_t(position)] = i;
  }
  return indexes;
}

// The tree ordinals of many elements from one read of the tree: each node's place among its siblings,
// then the sums TreeOrdinal makes for one element. A node its parent's list of children does not reach
// has no place here: its element's ordinal is found alone, with the messages that gives.
class TTreeOrdinals {
public:
  explicit TTreeOrdinals(TDatabase& db) {
    db.ReadAllContentsNodes(nodes_);
    const auto count = static_cast<std::int32_t>(nodes_.size());
    places_.assign(nodes_.size() + 1, 0);
    // A sound tree's lists hold count - 1 nodes in all; lists that loop stop the walk.
    std::int64_t budget = 2 * std::int64_t(count) + 2;
    for (std::int32_t p = 1; p <= count && budget > 0; ++p) {
      std::int32_t k = 1;
      for (std::int32_t c = nodes_[std::size_t(p - 1)].FirstChild; c >= 1 && c <= count && k <= count + 1 && budget > 0;
           c = nodes_[std::size_t(c - 1)].NextSibling, ++k, --budget)
        if (nodes_[std::size_t(c - 1)].Parent == p && places_[std::size_t(c)] == 0) places_[std::size_t(c)] = k;
    }
  }

  // False when the element's branch needs the walk of TreeOrdinal.
  bool Ordinal(std::int32_t n, std::int32_t& ordinal) const {
    const auto count = static_cast<std::int32_t>(nodes_.size());
    long double r = 0;
    std::int32_t c = n;
    for (std::int64_t steps = std::int64_t(count) + 1; c != 1; --steps) {
      if (steps < 0 || c < 1 || c > count || places_[std::size_t(c)] == 0) return false;
      const std::int32_t p = nodes_[std::size_t(c - 1)].Parent;
      if (p < 1 || p > count) return false;
      const std::int32_t children = nodes_[std::size_t(p - 1)].Children;
      if (children < 0 || children > std::max(count, 65535)) return false;
      const long double m = children;
      const long double k = places_[std::size_t(c)];
      const long double lo = k / (m + 1), hi = (k + 1) / (m + 1);
      r = lo + (hi - lo) * r;
      c = p;
    }
    ordinal = 1000000000 - static_cast<std::int32_t>(std::nearbyint(static_cast<double>(r * 1000000000.0L)));
    return true;
  }

private:
  std::vector<TContentsNode> nodes_;
  std::vector<std::int32_t> places_;  // by node: 1-based place among its parent's children, 0 unknown
};

// The first position of every element in the queue (0: absent), from one pass over it: what the
// priority index answers for each element alone.
std::vector<std::int32_t> QueuePositions(const TQueue& queue) {
  std::int32_t highest = 0;
  for (std::int32_t i = 1; i <= queue.Count(); ++i) highest = std::max(highest, queue.Get(i));
  std::vector<std::int32_t> positions(std::size_t(highest) + 1, 0);
  for (std::int32_t i = queue.Count(); i >= 1; --i)
    if (const std::int32_t e = queue.Get(i); e >= 1) positions[std::size_t(e)] = i;
  return positions;
}

}  // namespace

std::int32_t TDatabase::SortKey(std::int32_t element, const TElementInfo& r, std::uint8_t criterion) {
  switch (criterion) {
    case 1: return RoundNearest<std::int32_t>((r.Ordinal > 1000000 ? 1000000 : r.Ordinal) * 100);
    case 2: return r.Interval;
    case 3: return r.Repetitions;
    case 4: return r.Lapses;
    case 5: return r.LastRepetition;
    case 6: return r.LastRepetition + r.Interval;
    case 7: {
      if (!TextRegistry) return 0;
      // Descending keys: the title first in name order gets the largest key.
      return TextRegistry->SubsetCount(TextRegistry->CurrentSubset) - TextRegistry->GetMemberIndex(r.TitlePtr);
    }
    case 8: return RoundNearest<std::int32_t>(ElementDifficulty(r) * 100);
    case 9: {
      const std::int32_t position = PriorityQueue ? PriorityIndex().Position(*PriorityQueue, element) : 0;
      return 200000 - position;
    }
    case 10: return r.ForgettingIndex != 0 ? r.ForgettingIndex : Header.DefaultForgettingIndex;
    case 11: return r.Postpones;
    case 12: {
      std::int32_t delay = 0;
      double recall = 0;
      return RoundNearest<std::int32_t>(GetDelay(r, delay, recall) * 100);
    }
    case 13: return ElementIconIndex(static_cast<std::uint8_t>(r.Type), static_cast<std::uint8_t>(r.Status));
    case 14: return TreeOrdinal(element);
    case 15: return r.AFactor;
    case 16: return r.UFactor;
    default: return 0;
  }
}

void TDatabase::GetSortKeys(const TQueue& elements, TQueue& keys, std::uint8_t criterion) {
  const THourglassScope hourglass;
  const std::int32_t count = elements.Count();
  keys.SetCount(count);
  if (criterion == 0 || criterion > 16) {
    for (std::int32_t p = 1; p <= count; ++p) keys.Put(p, 0);
    return;
  }
  TElementFileScope file(*this);
  const TBulkReadScope bulk;
  // Many elements: their records come from one map of the element file instead of a read each, the
  // titles' places in name order from one pass over the registry's index, the tree ordinals from one
  // read of the tree, the places in the priority queue from one pass over it.
  constexpr std::int32_t kManyElements = 4096;
  if (criterion == 14) {
    std::optional<TTreeOrdinals> tree;
    if (count >= kManyElements) {
      try {
        tree.emplace(*this);
      } catch (const std::exception&) {
        // Each ordinal is found alone.
      }
    }
    // A damaged branch holds many elements: the walk says so once, naming the first, and sorts them last.
    std::int32_t broken = 0, firstBroken = 0;
    std::string reason;
    for (std::int32_t p = 1; p <= count; ++p) {
      const std::int32_t e = elements.Get(p);
      std::int32_t ordinal = 0;
      if (!tree || !tree->Ordinal(e, ordinal)) {
        try {
          ordinal = TreeOrdinalOrThrow(e);
        } catch (const std::exception& error) {
          ordinal = 0;
          if (broken++ == 0) {
            firstBroken = e;
            reason = error.what();
          }
        }
      }
      keys.Put(p, ordinal);
    }
    if (broken > 0) {
      const std::runtime_error error(reason);
      ShowErrorWithException("Cannot get tree ordinal\r\n" + CollectionNeighbours().ElementCaption(firstBroken) +
                                 (broken > 1 ? "\r\nElements whose branch is broken: " + std::to_string(broken) : ""),
                             &error);
    }
    return;
  }
  if (criterion == 9 && count >= kManyElements && PriorityQueue) {
    const std::vector<std::int32_t> positions = QueuePositions(*PriorityQueue);
    for (std::int32_t p = 1; p <= count; ++p) {
      const std::int32_t e = elements.Get(p);
      keys.Put(p, 200000 - (e >= 1 && std::size_t(e) < positions.size() ? positions[std::size_t(e)] : 0));
    }
    return;
  }
  std::shared_ptr<const std::uint8_t> map;
  std::int64_t mapped = 0;
  std::vector<std::int32_t> titleIndexes;
  std::int32_t titleCount = 0;
  if (count >= kManyElements) {
    try {
      std::size_t bytes = 0;
      map = ElementInfoFile.Map(bytes);
      mapped = map ? std::int64_t(bytes / kElementInfoSize) : 0;
    } catch (const std::exception&) {
      mapped = 0;  // each record is read, and reported, on its own
    }
    if (criterion == 7 && TextRegistry) {
      titleIndexes = MemberIndexes(*TextRegistry);
      titleCount = TextRegistry->SubsetCount(TextRegistry->CurrentSubset);
    }
  }
  TElementInfo r;
  for (std::int32_t p = 1; p <= count; ++p) {
    const std::int32_t e = elements.Get(p);
    if (e >= 1 && e <= mapped) {
      r = DecodeElementInfo(std::span<const std::uint8_t, kElementInfoSize>(map.get() + std::size_t(e - 1) * kElementInfoSize,
                                                                           kElementInfoSize));
      ApplyReadRules(r);
    } else {
      ReadElementInfo(e, r);
    }
    if (!titleIndexes.empty()) {
      const std::int32_t t = r.TitlePtr;
      const std::int32_t index = t > 0 && std::size_t(t) < titleIndexes.size() ? titleIndexes[std::size_t(t)] : 0;
      keys.Put(p, titleCount - index);
    } else {
      keys.Put(p, SortKey(e, r, criterion));
    }
  }
}

void TDatabase::AutoSort() {
  try {
    if (!CollectionSettings.AutoSort || Today() == LastAutoSort) return;
    if (!OutstandingQueue || OutstandingQueue->Count() == 0) return;
    ShowWaitHint("Auto sorting repetitions");
    struct THint {
      ~THint() { ShowWaitHint(""); }
    } hint;
    OrganisingNeighbours().AutoSortRepetitions(true, CollectionSettings.TSorting, CollectionSettings.ZSorting);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error auto-sorting repetitions", &e);
  }
}

void TDatabase::AutoPostpone(bool fromMenu) {
  try {
    const std::int32_t today = Today();
    if (!CollectionSettings.AutoPostpone || today == LastAutoPostpone) return;
    const double absence = Now() - KnoFileDate;
    if (!fromMenu && absence > 10.0) {
      // A long absence, or a wrong clock, never postpones unasked.
      ShowInformation("You last used this collection " + std::to_string(RoundNearest<std::int32_t>(absence)) + " days ago\r\n" +
                      "Your last completed learning day was " + std::to_string(today - Header.LastDay) +
                      " days ago\r\nAuto-postpone has been turned off to protect your data");
      CollectionSettings.AutoPostpone = false;
      if (Settings && CurrentAccessLevel() != alReadOnly) Settings->WriteBool("Learning", "Auto-postpone", false);
      return;
    }
    LastAutoPostpone = static_cast<std::uint16_t>(today);
    if (Settings && CurrentAccessLevel() != alReadOnly) Settings->WriteInteger("Learning", "Last Auto-postpone", today);
    if (!OutstandingQueue || OutstandingQueue->Count() <= 10) return;
    // Unasked, a collection that must not change is left as it is without a word.
    if (KeepsWritesOut()) return;
    ShowWaitHint("Auto postponing repetitions");
    struct THint {
      ~THint() { ShowWaitHint(""); }
    } hint;
    TQueue all, items, topics;
    CollectOutstandingItems(&all, items, topics, today - 1, Header.LastDay);
    if (all.Count() > 10) OrganisingNeighbours().PostponeWithDefaultSettings(all);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error auto-postponing repetitions", &e);
  }
}

void TDatabase::AutoPostponeAndSort(bool fromMenu) {
  AutoPostpone(fromMenu);
  AutoSort();
}
