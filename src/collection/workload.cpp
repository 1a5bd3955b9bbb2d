// The workload file and the monthly figures read from it and from the retention records.
#include "collection/workload.h"
#include "collection/program_state.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "collection/learning_statistics_neighbours.h"
#include "foundation/formats.h"
#include "foundation/messages.h"

namespace {

// Keeps the workload file open for one operation, in the open-once discipline.
class TWorkloadScope {
public:
  // The same flag goes to the opening and the closing call, which lets a scope nested in another
  // one leave the file open for it. Copying is ruled out because a second destructor would close
  // again.
  explicit TWorkloadScope(TDatabase& db) : db_(db) { db_.OpenWorkloadFile(opened_); }
  ~TWorkloadScope() { db_.CloseWorkloadFile(opened_); }
  TWorkloadScope(const TWorkloadScope&) = delete;
  TWorkloadScope& operator=(const TWorkloadScope&) = delete;

private:
  TDatabase& db_;
  bool opened_ = false;
};

using TWorkloadBytes = std::array<std::uint8_t, kWorkloadRecordSize>;

// Days count from 1 and records from 0, so day 1 is record 0. A failed read throws, so that the
// zeroed buffer is not taken for a day without workload.
TWorkloadRecord ReadDay(const TRecordFile& file, std::int32_t day) {
  TWorkloadBytes bytes{};
  if (!file.Read(day - 1, bytes.data())) checked::RangeError();
  return DecodeWorkloadRecord(bytes);
}

std::string MonthText(int month, int year) { return std::to_string(month) + "." + std::to_string(year); }

// The days of collections that reached the cap of their count, reported once in a run of the program.
std::vector<std::pair<std::string, std::int32_t>> reported;

// True the first time a day of the collection reaches the cap of its count (in this run of the program).
bool FirstSaturation(const TDatabase& db, std::int32_t day) {
  // A new pair is entered in the list while the question is answered, so ask only when the message
  // will really be shown. The folder is part of the key because the list outlives a single
  // collection.
  const std::pair<std::string, std::int32_t> key{db.BasePath, day};
  if (std::find(reported.begin(), reported.end(), key) != reported.end()) return false;
  reported.push_back(key);
  return true;
}

// The days whose changes wait for WriteHeldWorkload, for its message.
std::vector<std::int32_t> heldDays;

void ReportWorkloadDay(std::int64_t day) { ShowError("Cannot upldate workload statistics for day " + std::to_string(day)); }

}  // namespace

// A result of 0 means a record with no elements due, while -1 means no record or a failed read.
// Callers that add up days must sort out the -1 themselves.
std::int32_t GetDayWorkload(TDatabase& db, std::int32_t day, std::int32_t& items, std::int32_t& others) {
  items = others = 0;
  std::int32_t result = -1;
  if (day <= 0) return result;
  try {
    TWorkloadScope scope(db);
    // With 30 records in the file, day 30 is read and day 31 keeps the -1. The file is not
    // extended for a mere question.
    if (db.WorkloadFile.Count() >= day) {
      const TWorkloadRecord r = ReadDay(db.WorkloadFile, day);
      items = r.Items;
      others = r.Others;
      result = items + others;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine workload for day " + std::to_string(day), &e);
  }
  return result;
}

void UpdateWorkloadDay(TDatabase& db, const TElementInfo& r, int delta) {
  // The sum is made in 64 bits, so that an extreme interval reaches the range check below as it
  // is. A last repetition on day 100 with interval 12 gives day 112, which is record 111.
  const std::int64_t day = std::int64_t(r.LastRepetition) + r.Interval;
  try {
    // Day 0 has no record (record d - 1 belongs to day d): it is refused like a day beyond 65535.
    if (day < 1 || day > 65535) checked::RangeError();
    TWorkloadScope scope(db);
    TRecordFile& file = db.WorkloadFile;
    // Extended with zero records up to the day in one step.
    if (file.Count() < day) file.Resize(day);
    TWorkloadRecord w = ReadDay(file, std::int32_t(day));
    // The reference points into w, so the changed count is part of the record encoded below, and
    // the other count is written back as it was read.
    std::uint16_t& count = r.Type == ElementType::Item ? w.Items : w.Others;
    // 65535 plus 1 gives 65536 and is held at the cap. 0 minus 1 gives -1, which the checked
    // conversion refuses: the record is then not written and the day is reported.
    const std::int64_t changed = std::int64_t(count) + delta;
    // A day past the cap keeps the cap: reported the first time, not for every element that falls due then.
    const bool saturated = changed > 0xFFFF;
    count = saturated ? std::uint16_t(0xFFFF) : checked::Field<std::uint16_t>(changed);
    TWorkloadBytes bytes{};
    EncodeWorkloadRecord(w, bytes);
    file.Write(day - 1, bytes.data());
    // While writes are held, a refused write shows up only in WriteHeldWorkload, which needs the
    // day for its message.
    if (file.Deferring()) heldDays.push_back(std::int32_t(day));
    // The order of the tests matters: FirstSaturation enters the day in its list, so it must not
    // be called for a count below the cap.
    if (saturated && FirstSaturation(db, std::int32_t(day)))
      ReportWorkloadDay(day);
  } catch (const std::exception&) {
    ReportWorkloadDay(day);
  }
}

void HoldWorkloadWrites(TDatabase& db) {
  // Days left from an earlier commit would otherwise be named in this commit's message.
  heldDays.clear();
  db.WorkloadFile.DeferWrites();
}

void WriteHeldWorkload(TDatabase& db) {
  std::vector<std::int32_t> days;
  // The list is emptied before the write is tried, so it is empty afterwards even when the write
  // fails.
  days.swap(heldDays);
  try {
    db.WorkloadFile.WriteDeferred();
  } catch (const std::exception&) {
    // One message stands for the whole held group and names its first day, or 0 when no day was
    // noted.
    ReportWorkloadDay(days.empty() ? 0 : days.front());
  }
}

// The scan runs from the end of the mapped file towards day 1, past trailing records with zero
// counts. An empty or closed file, a file of zeros and a failure all give 1.
std::int32_t LastWorkloadDay(TDatabase& db) {
  try {
    TWorkloadScope scope(db);
    std::size_t bytes = 0;
    const auto map = db.WorkloadFile.IsOpen() ? db.WorkloadFile.Map(bytes) : nullptr;
    // The division drops an incomplete record at the end: 28 bytes give 3 days, read at offsets
    // 16, 8 and 0. When the file is not open, bytes is still 0 and the null map is not used.
    for (std::size_t day = bytes / kWorkloadRecordSize; day >= 1; --day) {
      const std::uint8_t* p = map.get() + (day - 1) * kWorkloadRecordSize;
      const TWorkloadRecord w = DecodeWorkloadRecord(std::span<const std::uint8_t, kWorkloadRecordSize>(p, kWorkloadRecordSize));
      if (w.Items + w.Others > 0) return static_cast<std::int32_t>(std::min<std::size_t>(day, 0x7FFFFFFF));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine the last workload day", &e);
  }
  return 1;
}

std::int32_t GetMonthlyWorkload(TDatabase& db, int year, int month, std::int32_t& days, std::int32_t& others,
                                std::int32_t& items) {
  std::int32_t total = 0;
  others = items = 0;
  try {
    const std::int32_t first = db.DayNumberOfDate(year, month, 1);
    days = DaysInMonth(year, month);
    // This outer scope spans the whole loop, in which GetDayWorkload makes a scope of its own for
    // each day.
    TWorkloadScope scope(db);
    // A month may begin before the collection: with first = -9 and 30 days the loop covers days 1
    // to 20. The days result still gives the full length of the month.
    for (std::int32_t d = std::max(first, 1); d <= first + days - 1; ++d) {
      std::int32_t i = 0, o = 0;
      // This skips days without a record (-1) as well as days with nothing due (0).
      if (GetDayWorkload(db, d, i, o) <= 0) continue;
      total += i + o;
      items += i;
      others += o;
    }
  } catch (const std::exception&) {
    ShowError("Cannot get monthly workload for " + MonthText(month, year));
  }
  return total;
}

void CollectWorkloadData(TDatabase& db, std::int32_t first, std::int32_t last, std::string& text) {
  try {
    const std::int64_t today = db.Today();
    TWorkloadScope scope(db);
    // first and last are distances from today: on day 3, first = -5 starts at day 1. The result of
    // GetDayWorkload is not used, so a day beyond the file appears as 0-0.
    for (std::int64_t d = std::max<std::int64_t>(today + first, 1); d <= today + last; ++d) {
      std::int32_t items = 0, others = 0;
      GetDayWorkload(db, std::int32_t(d), items, others);
      text += std::to_string(d) + ". " + FormatDateTime("mmm d, yyyy", db.DayNumberToDate(std::int32_t(d))) + ": " +
              std::to_string(items) + "-" + std::to_string(others) + "\r\n";
    }
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  } catch (const std::exception&) {
    // The message replaces the whole text, including what the caller had in it before.
    text = "Error collecting workload data";
  }
}

void GetMonthlyRetention(TDatabase& db, int year, int month, std::int32_t& days, TMonthlyRetention& rec) {
  rec = TMonthlyRetention{};
  try {
    const std::int32_t first = db.DayNumberOfDate(year, month, 1);
    std::int32_t last = db.DayNumberOfDate(year, month, DaysInMonth(year, month));
    // For a month that begins before day 1 the totals stay zero and days keeps the value the
    // caller passed in.
    if (first <= 0) return;
    // Days still to come are left out: for a month of days 31 to 60 and today = 45, days is 15. A
    // month wholly in the future gives 0.
    last = std::min<std::int32_t>(last, db.Today());
    days = last < first ? 0 : last - first + 1;
    IStatisticsNeighbours& n = StatisticsNeighbours();
    for (std::int32_t d = first; d <= last; ++d) {
      double retention = 0, backRetention = 0;
      int graded = 0, total = 0, backGraded = 0, backTotal = 0;
      n.GetRetentionOfDay(db, false, d, retention, graded, total);
      n.GetRetentionOfDay(db, true, d, backRetention, backGraded, backTotal);
      const std::int32_t newItems = n.GetNewItemsOfDay(db, d);
      // The larger of the two graded counts weights both retentions, so both sums can be divided
      // by the same GradedRepetitions. Counts of 20 and 18 with a retention of 0.9 add 20 x 0.9 =
      // 18 to RetentionSum.
      const std::int32_t g = std::max(graded, backGraded);
      rec.GradedRepetitions = checked::Field<std::int32_t>(std::int64_t(rec.GradedRepetitions) + g);
      rec.AllRepetitions = checked::Field<std::int32_t>(std::int64_t(rec.AllRepetitions) + std::max(total, backTotal));
      rec.NewItems = checked::Field<std::int32_t>(std::int64_t(rec.NewItems) + newItems);
      rec.RetentionSum += g * retention;
      rec.BackRetentionSum += g * backRetention;
    }
  } catch (const std::exception&) {
    ShowError("Cannot get monthly retention for " + MonthText(month, year));
  }
}

// Once the list of reported days is empty, a day at its cap is reported anew.
void ResetWorkloadState() {
  reported.clear();
  heldDays.clear();
}
