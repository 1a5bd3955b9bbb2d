// Storing the use statistics of the day.
#include "collection/use_statistics.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "collection/learning_statistics.h"
#include "collection/learning_statistics_neighbours.h"
#include "collection/workload.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/paths.h"

std::string UseStatisticPath(const TDatabase& db, const std::string& key) {
  return db.CollectionFile("\\stats\\" + key + ".dat");
}

// Callers scale a fraction before passing it, because the queues hold whole numbers: a retention
// of 0.87654 arrives as 8765.4 and is stored as 8765.
std::int32_t StatisticValue(double value) { return checked::Field<std::int32_t>(checked::Round(value)); }

// A count of day + 1 passes without a question, so one day ahead is tolerated: on day 100 a queue
// of 101 values is left alone and one of 102 is asked about. The sum is made in 64 bits, so a
// large day cannot overflow it.
void ConfirmFutureStatistics(TDatabase& db, TQueue& queue, const std::string& key, std::int32_t day) {
  if (queue.Count() < std::int64_t(day) + 2) return;
  // The flag is shared by the queues of all keys. After a Yes the later queues are cut without
  // asking; any other answer leaves both the flag and this queue as they were, so the next queue
  // with later days asks again.
  if (!FutureStatisticsConfirmed) {
    const std::string text = "This collection has already been opened with a later date!\r\n"
                             "Do you want to delete use statistics from future dates?\r\nCollection: " +
                             db.CollectionName + "\r\nToday: " + FormatDateTime("c (ddd)", db.DayNumberToDate(day)) +
                             "\r\nOpened on: " + FormatDateTime("c (ddd)", db.DayNumberToDate(queue.Count()));
    if (AskYesNoCancel(text) != mrYes) return;
    FutureStatisticsConfirmed = true;
  }
  queue.SetCount(day);
}

// With 7 on day 5, zeros on days 6 to 8 and day = 9, the search stops at k = 5 and days 6, 7 and 8
// become 7. The value of day itself is not touched.
void FillStatisticGaps(TDatabase& db, TQueue& queue, std::int32_t day) {
  try {
    std::int32_t k = day - 1;
    while (k >= 1 && queue.Get(k) == 0) --k;
    // k is 0 when no earlier day has a value, and k + 1 equals day when the day before has one: in
    // both cases there is nothing to fill.
    if (k < 1 || k + 1 >= day) return;
    const std::int32_t value = queue.Get(k);
    for (std::int32_t d = k + 1; d <= day - 1; ++d) {
      // The search above has just read these days as 0. A value found here all the same is
      // reported and kept, not overwritten.
      if (queue.Get(d) != 0) {
        ShowInformation("Error filling out the queue");
        continue;
      }
      queue.Put(d, value);
    }
  } catch (const std::exception&) {
    ShowError("Error filling out uninitialized use statistics");
  }
}

namespace {

// Later days are cut off first, so that the rule is applied to the queue as it will be kept.
void StoreStatisticIn(TDatabase& db, TQueue& queue, const std::string& key, std::int32_t t, std::int32_t value,
                      bool fillGaps, int rule) {
  ConfirmFutureStatistics(db, queue, key, t);
  const std::int32_t current = queue.Get(t);
  // Under srMaximum a day that holds 120 keeps it when 90 arrives. srAlways writes even a 0, while
  // srFirstNonZero ignores it and leaves the day open for a later value.
  const bool store = (rule == srFirstNonZero && current == 0 && value != 0) || rule == srAlways ||
                     (rule == srMaximum && current < value);
  if (!store) return;
  queue.Put(t, value);
  // Gaps are filled only after a value was stored. A day that stores nothing leaves its gap to the
  // next day that does.
  if (fillGaps) FillStatisticGaps(db, queue, t);
}

// Day 0 has no place in a 1-based queue.
std::int32_t StatisticDay(TDatabase& db) {
  const std::int32_t t = db.Today();
  if (t < 1) checked::RangeError();
  return t;
}

}  // namespace

void StoreStatistic(TDatabase& db, const std::string& key, std::int32_t value, bool fillGaps, int rule) {
  // The day is checked before the queue exists, so a day below 1 throws before the file is
  // touched.
  const std::int32_t t = StatisticDay(db);
  // Auto-save: the queue writes its file when it goes, after the bulk changes.
  TQueue queue(UseStatisticPath(db, key), true);
  StoreStatisticIn(db, queue, key, t, value, fillGaps, rule);
}

namespace {

// A 0 in the queue means that no value was recorded, so a tiny positive priority is raised to 1:
// 0.000004 gives 0.4, which rounds to 0 and is stored as 1.
std::int32_t PriorityMissed(double priority) {
  const std::int32_t v = StatisticValue(priority * 100000);
  return v == 0 && priority > 0 ? 1 : v;
}

}  // namespace

// One try block spans all the keys: the first exception skips the statistics after it, and a
// single message reports it.
void UpdateUseStatistics(TDatabase& db) {
  try {
    CreateDirectoryWithPrompts(JoinPath(db.BasePath, "\\stats"), false, false);
    IStatisticsNeighbours& n = StatisticsNeighbours();
    const DataRecord& h = db.Header;

    StoreStatistic(db, "fi", StatisticValue(ComputeTodaysMeasuredFI(db, true) * 1000), true, srAlways);

    const std::string timePath = UseStatisticPath(db, "time");
    std::error_code ec;
    // This is asked before the queue below is opened on the same path. A check that fails counts
    // as a missing file, because exists then returns false.
    const bool recreate = !std::filesystem::exists(timePath, ec);
    if (recreate) n.RecreateUseTimeStatistics(timePath);
    {
      // Read once for the past days' gaps and today's value.
      const std::int32_t t = StatisticDay(db);
      TQueue time(timePath, true);
      if (!recreate) n.FillPastUseTimeStatistics(time);
      // Gap filling is off here, since the past days get their own values from the neighbour calls
      // above and not a copy of an earlier day.
      StoreStatisticIn(db, time, "time", t, StatisticValue(n.GetTodayUseTime()), false, srMaximum);
    }
    // The factors turn days into hundredths of a minute: 0.01 is 14.4 minutes and is stored as
    // 1440.
    StoreStatistic(db, "reptime", StatisticValue(TodaysStatsValue(db, "RepTime") * 24 * 60 * 100), false, srMaximum);

    double retention = 0;
    int graded = 0, total = 0;
    n.GetRetentionOfDay(db, false, db.Today(), retention, graded, total);
    StoreStatistic(db, "retention", StatisticValue(retention * 10000), true, srAlways);
    StoreStatistic(db, "itemreps", graded, false, srMaximum);
    // The difference is taken in 64 bits and then checked, so it cannot wrap on the way.
    StoreStatistic(db, "topicreps", checked::Field<std::int32_t>(std::int64_t(total) - graded), false, srMaximum);

    StoreStatistic(db, "burden", StatisticValue((h.ItemBurden + h.TopicBurden) * 1000), true, srAlways);
    StoreStatistic(db, "itemburden", StatisticValue(h.ItemBurden * 1000), true, srAlways);
    StoreStatistic(db, "topicburden", StatisticValue(h.TopicBurden * 1000), true, srAlways);

    std::int32_t items = 0, others = 0;
    const std::int32_t workload = GetDayWorkload(db, db.Today(), items, others);
    // GetDayWorkload answers -1 for a day without a record. The 0 in the maximum turns that into a
    // 0, which srFirstNonZero does not store.
    StoreStatistic(db, "outstanding", std::max({workload, 0, items}), true, srFirstNonZero);
    StoreStatistic(db, "itemoutstanding", std::max(items, 0), true, srFirstNonZero);

    StoreStatistic(db, "memorized", std::max(h.Memorized, h.MemorizedItems), true, srMaximum);
    StoreStatistic(db, "itemmemorized", h.MemorizedItems, true, srMaximum);
    StoreStatistic(db, "total", std::max(h.Total, h.Items), true, srFirstNonZero);
    StoreStatistic(db, "itemtotal", h.Items, true, srFirstNonZero);
    StoreStatistic(db, "itemprioritymissed", PriorityMissed(db.BestItemPriority), true, srFirstNonZero);
    StoreStatistic(db, "topicprioritymissed", PriorityMissed(db.BestTopicPriority), true, srFirstNonZero);
  } catch (const std::exception&) {
    ShowError("Cannot update use statistics");
  }
}
