/*
 * Plans the spreading of a repetition backlog and carries it out. ComputeMercyValues completes the
 * values from the one given last, either from the period through FromPeriod or by stepping through
 * the days at N a day; the workload comes in as a function, such as the one CollectionWorkload
 * returns. MercyReschedule takes the completed values, collects and ranks the elements, and gives
 * each day the block that MercyDayBlock cuts from C and P.
 */
#include "scheduling/mercy.h"

#include <algorithm>
#include <cstdlib>

#include "collection/algorithm_repetition_data.h"
#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/workload.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/heap_sort.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "scheduling/outstanding_batch.h"

namespace {

// An offset, not a length: today is day 1, so T + 1824 is day 1825.
constexpr std::int32_t kLongest = 1824;

// Division rounded up, for p above 0: 100 elements over 7 days give 99 / 7 + 1 = 15 a day.
std::int32_t DivUp(std::int32_t c, std::int32_t p) { return c <= 0 ? 0 : (c - 1) / p + 1; }

void FromPeriod(TMercyValues& v, std::int32_t T, std::int32_t L, const TWorkloadOf& w) {
  if (v.P <= 0) {
    ShowError("The rescheduling period must be at least 1 day");
    return;
  }
  // The collecting period stands on its own only with F set, and even then is never shorter than
  // the rescheduling period.
  if (!(v.F && v.G >= v.P)) v.G = v.P;
  if (v.Subset) {
    v.C = v.SubsetCount;
  } else {
    std::int64_t c = 0;
    for (std::int32_t d = L; d <= T + v.G - 1; ++d) c += std::max(w(d), 0);
    v.C = std::int32_t(c);
  }
  v.N = DivUp(v.C, v.P);
}

}  // namespace

bool MercyValuesValid(const TMercyValues& v) { return v.P > 0 && (v.E != mgPerDay || v.N > 0); }

void ComputeMercyValues(TMercyValues& v, std::int32_t T, std::int32_t L, const TWorkloadOf& w,
                        const std::function<std::string(std::int32_t, bool)>& dateText) {
  if (v.E != mgPerDay) {
    FromPeriod(v, T, L, w);
    return;
  }
  if (v.N <= 0) {
    // No repetitions per day clears nothing: refused rather than divided by.
    ShowError("The number of repetitions per day must be at least 1");
    return;
  }
  if (v.Subset) {
    v.C = v.SubsetCount;
    v.P = v.C / v.N + (v.N * (v.C / v.N) < v.C ? 1 : 0);
    // An empty subset would give a period of 0, which MercyValuesValid refuses.
    v.P = std::max(v.P, 1);
    v.G = v.P;
    return;
  }
  auto wd = [&](std::int32_t d) { return std::max(w(d), 0); };
  std::int64_t B = 0, K = 0;
  if (v.F)
    for (std::int32_t d = L; d <= T + v.G - 1; ++d) B += wd(d);
  const bool nothing = v.F && B == 0;
  // Plays the schedule forward: B is the backlog left, K the capacity given out since today.
  // Without F, take N = 10, 20 repetitions from before today and 5 today: B runs 15, 5, -5 while K
  // reaches 30. The third day ends it with C = 30 - 5 = 25 and P = 3.
  for (std::int32_t d = std::min(T, L);; ++d) {
    if (d > T + kLongest) {
      v.E = mgPeriod;
      v.P = d - T;
      std::string date = dateText ? dateText(T + kLongest, v.F) : std::to_string(T + kLongest);
      ShowInformation("Too long schedule\r\nPeriod over 1825 days\r\nBeyond " + date);
      FromPeriod(v, T, L, w);
      return;
    }
    if (!v.F) {
      if (d < T) B += wd(d);
      else {
        K += v.N;
        B = B - v.N + wd(d);
      }
    } else {
      // Days up to T + G - 1 are already in B from the sum above; only later ones are added.
      if (d > T + v.G - 1) B += wd(d);
      if (d >= T) {
        K += v.N;
        B -= v.N;
      }
    }
    if (B <= 0 && (d >= T || nothing)) {
      if (d < T) {
        // Nothing to collect: one day, nothing rescheduled.
        v.C = 0;
        v.P = 1;
      } else {
        v.C = std::int32_t(K + B);
        v.P = d - T + 1;
      }
      if (!v.F || v.G < v.P) v.G = v.P;
      return;
    }
  }
}

bool ReadMercyField(const std::string& text, std::int32_t& value, std::int32_t max, bool atLeastOne) {
  char* end = nullptr;
  const long long x = std::strtoll(text.c_str(), &end, 10);
  // The empty text needs its own test, as strtoll would read it as a valid 0.
  if (text.empty() || !end || *end != 0 || x < 0) return false;
  value = std::int32_t(std::min<long long>(std::min<long long>(x, 65535), max));
  if (atLeastOne && value == 0) value = 1;
  return true;
}

// Each day takes C / P rounded up, so the last days may get less or nothing. For C = 5 and P = 4
// the blocks are 1-2, 3-4 and 5-5, and day 4 gets 7-5, which is empty.
void MercyDayBlock(std::int32_t C, std::int32_t P, std::int32_t k, std::int32_t& first, std::int32_t& last) {
  const std::int32_t n = C / P + (std::int64_t(C / P) * P < C ? 1 : 0);
  first = (k - 1) * n + 1;
  last = std::min(k * n, C);
}

TWorkloadOf CollectionWorkload() {
  // The collection is looked up at each call, so the function may outlive it and then gives 0.
  return [](std::int32_t day) {
    std::int32_t items = 0, others = 0;
    return CollectionExists() ? GetDayWorkload(TheCollection(), day, items, others) : 0;
  };
}

std::int32_t MercyReschedule(const TMercyValues& v, const TQueue* subset) {
  if (v.C <= 0 || v.P <= 0 || !CollectionExists() || CurrentAccessLevel() == alReadOnly) return 0;
  TDatabase& db = TheCollection();
  const std::int32_t T = db.Today();
  TProgressBox box;
  box.Start("Mercy rescheduling", v.C);
  std::int32_t done = 0;
  bool elementsOpened = false, workloadOpened = false;
  try {
    db.OpenElementInfoFile(elementsOpened);
    db.OpenWorkloadFile(workloadOpened);
    TQueue collected, items, topics;
    if (subset) {
      collected.AddQueue(*subset, true);
    } else {
      db.CollectOutstandingItems(&collected, items, topics, T + v.G - 1, db.Header.LastDay);
    }
    // Fewer elements may be collected than were planned, and the loops below must not run past
    // them.
    const std::int32_t C = std::min(v.C, collected.Count());
    TMercyWeights w;
    const auto& m = CollectionSettings.Mercy;
    w.Importance = std::uint8_t(m[mwImportance]);
    w.Lateness = std::uint8_t(m[mwLateness]);
    w.Investment = std::uint8_t(m[mwInvestment]);
    w.Easiness = std::uint8_t(m[mwEasiness]);
    w.Recency = std::uint8_t(m[mwRecency]);
    w.Mode = std::uint8_t(m[mwMode]);
    std::vector<std::int32_t> elements(std::size_t(C) + 1), keys(std::size_t(C) + 1);
    for (std::int32_t i = 1; i <= C; ++i) {
      const std::int32_t e = collected.Get(i);
      elements[std::size_t(i)] = e;
      // Every mode ranks the element, so that damaged repetition data are reported whatever the order.
      TRepetitionData data;
      db.FetchOptimizationData(e, data);
      TMercyCriteria criteria{};
      const std::int32_t ordinal = ComputeMercyOrdinals(data, v.P, w, criteria, GetPriority(e));
      // The sort puts large keys first, so mode 1 turns the ordinals round. Mode 2 keeps the
      // collected order: three elements get keys 2, 1, 0.
      keys[std::size_t(i)] = w.Mode == 0 ? ordinal : w.Mode == 1 ? 1000000 - ordinal : C - i;
      if (i % 600 == 0) box.ShowDone(i);
    }
    if (w.Mode <= 2) {
      // Largest key first, in the heap sort's order of equal keys.
      if (C > 1) {
        HeapSortArrays(elements.data() + 1, keys.data() + 1, C);
        ShowArrow();
      }
    } else {
      TQueue shuffled;
      for (std::int32_t i = 1; i <= C; ++i) shuffled.Add(elements[std::size_t(i)], true);
      shuffled.Shuffle();
      for (std::int32_t i = 1; i <= C; ++i) elements[std::size_t(i)] = shuffled.Get(i);
    }
    // Declared before batch, which holds a reference to it and may still read it in its
    // destructor.
    TQueue moved;
    TOutstandingBatch batch(moved);
    for (std::int32_t k = 1; k <= v.P; ++k) {
      std::int32_t first = 0, last = 0;
      MercyDayBlock(C, v.P, k, first, last);
      if (first > last) break;
      box.ShowMessage("Scheduling repetitions on " + FormatDateTime("c", db.DayNumberToDate(T + k - 1)));
      // Runs backwards because an element scheduled on today goes to the front of the queue; the
      // first of the block thus ends up first.
      for (std::int32_t i = last; i >= first; --i) {
        db.RescheduleElement(elements[std::size_t(i)], T + k - 1);
        moved.Add(elements[std::size_t(i)], true);
        ++done;
      }
      box.ShowDone(last);
      if (box.Break()) break;
    }
    // Has to precede the saving: until then the live queues lack the elements set aside.
    batch.Finish();
    db.SaveOutstandingQueues();
    db.WriteDataRecord(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error in mercy rescheduling", &e);
  }
  db.CloseWorkloadFile(workloadOpened);
  db.CloseElementInfoFile(elementsOpened);
  box.Finish();
  return done;
}
