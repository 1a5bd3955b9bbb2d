// Sort keys of element sets, and the automatic sorting and postponing of today's repetitions, each at
// most once a day after an opening.
#include <cmath>
#include <stdexcept>
#include <string>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/learning_statistics.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "registries/registry.h"
#include "scheduling/priority_queue.h"

void TStandInOrganising::PostponeWithDefaultSettings(TQueue& elements) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= elements.Count(); ++i) v.push_back(elements.Get(i));
  postponed.push_back(std::move(v));
}

namespace {

std::int32_t Rounded(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

}  // namespace

std::int32_t TDatabase::SortKey(std::int32_t element, const TElementInfo& r, std::uint8_t criterion) {
  switch (criterion) {
    case 1: return Rounded((r.Ordinal > 1000000 ? 1000000 : r.Ordinal) * 100);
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
    case 8: return Rounded(ElementDifficulty(r) * 100);
    case 9: {
      const std::int32_t position = PriorityQueue ? PriorityIndex().Position(*PriorityQueue, element) : 0;
      return 200000 - position;
    }
    case 10: return r.ForgettingIndex != 0 ? r.ForgettingIndex : Header.DefaultForgettingIndex;
    case 11: return r.Postpones;
    case 12: {
      std::int32_t delay = 0;
      double recall = 0;
      return Rounded(GetDelay(r, delay, recall) * 100);
    }
    case 13: return ElementIconIndex(static_cast<std::uint8_t>(r.Type), static_cast<std::uint8_t>(r.Status));
    case 14: return TreeOrdinal(element);
    case 15: return r.AFactor;
    case 16: return r.UFactor;
    default: return 0;
  }
}

void TDatabase::GetSortKeys(const TQueue& elements, TQueue& keys, std::uint8_t criterion) {
  ShowHourglass();
  struct TArrow {
    ~TArrow() { ShowArrow(); }
  } arrow;
  keys.SetCount(elements.Count());
  TElementFileScope file(*this);
  TElementInfo r;
  for (std::int32_t p = 1; p <= elements.Count(); ++p) {
    const std::int32_t e = elements.Get(p);
    if (criterion == 0 || criterion > 16) {
      keys.Put(p, 0);
      continue;
    }
    ReadElementInfo(e, r);
    keys.Put(p, SortKey(e, r, criterion));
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
      ShowInformation("You last used this collection " + std::to_string(Rounded(absence)) + " days ago\r\n" +
                      "Your last completed learning day was " + std::to_string(today - Header.LastDay) +
                      " days ago\r\nAuto-postpone has been turned off to protect your data");
      CollectionSettings.AutoPostpone = false;
      if (Settings && CurrentAccessLevel() != alReadOnly) Settings->WriteBool("Learning", "Auto-postpone", false);
      return;
    }
    LastAutoPostpone = static_cast<std::uint16_t>(today);
    if (Settings && CurrentAccessLevel() != alReadOnly) Settings->WriteInteger("Learning", "Last Auto-postpone", today);
    if (!OutstandingQueue || OutstandingQueue->Count() <= 10) return;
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
