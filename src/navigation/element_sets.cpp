/*
 * Collects element numbers into a TItems set, draws random elements from a set and spreads one
 * over a period of days. FillOut stores the parameters and then picks one collector by Kind, so
 * collectors that read Params depend on that copy being made first. Passes over the element
 * records hold the file open through TElementFilePass, and the filter kinds test against the
 * shared BrowserFilter and LeechFilter as they stand at that moment. Long passes can be broken off
 * by the user and then keep what was gathered so far.
 */
#include "navigation/element_sets.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/element_history.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/record_file.h"
#include "navigation/element_filter.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "scheduling/scheduling_neighbours.h"

TBrowserParameters DefaultBrowserParameters;

namespace {

// The error code overload makes a failed lookup count as a missing file instead of throwing.
bool SubsetFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(ResolveCaseInsensitive(path), ec);
}

// Opens the element record file for a whole pass, read in bulk, closing it after only when the pass
// opened it.
class TElementFilePass {
 public:
  // The flag comes back true only if this call opened the file, and the destructor hands it back,
  // so a pass inside an already open file leaves it open.
  explicit TElementFilePass(TDatabase& db) : db_(db) { db_.OpenElementInfoFile(opened_); }
  ~TElementFilePass() { db_.CloseElementInfoFile(opened_); }

 private:
  // Declared first, so it is set up before the file is opened and released only after the
  // destructor body has closed it.
  TBulkReadScope bulk_;
  TDatabase& db_;
  bool opened_ = false;
};

// Deleted records are not sorted out here; FillOutByKind does that before asking. Semi-leeches are
// elements that would pass the leech filter after one more lapse: 4 lapses are enough where LapMin
// is 5.
bool KindAdmits(std::uint8_t kind, std::int32_t n, const TElementInfo& r) {
  switch (kind) {
    case ikAll: return true;
    case ikTopics: return r.Type == ElementType::Topic;
    case ikItems: return r.Type == ElementType::Item;
    case ikTasks: return r.Type == ElementType::Task;
    case ikDismissed: return r.Status == ElementStatus::Dismissed;
    case ikMemorized: return r.Status == ElementStatus::Memorized;
    case ikFiltered: return ElementMatchesFilter(n, r, BrowserFilter, false);
    case ikLeeches: return ElementMatchesFilter(n, r, LeechFilter, false);
    case ikSemiLeeches: return ElementMatchesFilter(n, r, LeechFilter, true);
    default: return false;
  }
}

}  // namespace

TItems::TItems(std::uint8_t kind) : Kind(kind) {}
TItems::~TItems() = default;

// A queue the collection does not have leaves the set as it was, and so does a kind without a
// collector. The catch also serves collectors that throw outside a try of their own, such as
// FillOutFromRange on a negative bound.
void TItems::FillOut(const TBrowserParameters& parameters) {
  Params = parameters;
  try {
    TDatabase& db = TheCollection();
    switch (Kind) {
      case ikPending: if (db.PendingQueue) FillOutFromQueue(*db.PendingQueue); break;
      case ikDrill: if (db.DrillQueue) FillOutFromQueue(*db.DrillQueue); break;
      case ikPriority: if (db.PriorityQueue) FillOutFromQueue(*db.PriorityQueue); break;
      case ikOutstanding: FillOutOutstanding(Params.FromDay, Params.ToDay, true, Params.QueueKind); break;
      case ikSubset: FillOutFromFile(Params.SubsetFile); break;
      case ikRange:
        FillOutFromRange();
        break;
      case ikHistory:
        FillOutFromHistory();
        break;
      case ikTopPriority:
        FillOutTopPriority();
        break;
      case ikAll: case ikTopics: case ikItems: case ikTasks: case ikDismissed: case ikMemorized:
      case ikFiltered: case ikLeeches: case ikSemiLeeches:
        FillOutByKind();
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filling out element array", &e);
  }
}

// Reads the records in blocks rather than singly. With 4500 elements the blocks start at 1, 2001
// and 4001 and hold 2000, 2000 and 500 records.
void TItems::FillOutByKind() {
  TProgressBox box;
  try {
    TDatabase& db = TheCollection();
    const std::int32_t count = db.ElementCount();
    box.Start("Collecting elements", count);
    TElementFilePass pass(db);
    constexpr std::int32_t kBlock = 2000;
    std::vector<TElementInfo> block;
    for (std::int32_t first = 1; first <= count; first += kBlock) {
      const std::int32_t read = db.ReadElementInfoRange(first, std::min(kBlock, count - first + 1), block);
      for (std::int32_t i = 0; i < read; ++i) {
        const std::int32_t n = first + i;
        const TElementInfo& r = block[std::size_t(i)];
        if (r.Status != ElementStatus::Deleted && KindAdmits(Kind, n, r)) Elements.Add(n, true);
      }
      // Blocks end on multiples of 2000, where the box shows the progress.
      const std::int32_t last = first + read - 1;
      box.ShowDone(last);
      box.ShowCount("Found:", Count());
      if (box.Break()) break;
      // A block shorter than asked for means the file gave no more records, so the pass ends
      // there.
      if (read < std::min(kBlock, count - first + 1)) break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fill out element collection from ElINFO.DAT", &e);
  }
  box.Finish();
}

// Replaces the set with a copy of the queue, position by position, so the order is kept. The
// progress box appears only above 2000 elements, hence the null checks on it.
void TItems::FillOutFromQueue(const TQueue& queue) {
  std::unique_ptr<TProgressBox> box;
  try {
    const std::int32_t count = queue.Count();
    if (count > 2000) {
      box = std::make_unique<TProgressBox>();
      box->Start("Collecting elements", count);
    }
    Elements.Clear(true);
    // The size is set before the loop because Put fills existing positions.
    Elements.SetCount(count);
    for (std::int32_t p = 1; p <= count; ++p) {
      Elements.Put(p, queue.Get(p));
      if (box && p % 2000 == 0) {
        box->ShowDone(p);
        // Positions not copied stay 0, which every reader takes for no element.
        if (box->Break()) break;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fill out element collection from element queue\r\n" + queue.FileName, &e);
  }
  if (box) box->Finish();
}

// An empty path counts as a caller's error and leaves the set alone, while a path to a missing
// file leaves the set empty.
void TItems::FillOutFromFile(const std::string& path) {
  if (path.empty()) {
    ShowInternalError("SubsetFile='' empty in FillOutFromFile");
    return;
  }
  try {
    Elements.Clear(true);
    if (SubsetFileExists(path)) Elements.LoadFromFile(path);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load element collection from file " + path, &e);
  }
}

// Negative bounds throw before the progress box exists. Bounds of 0 or beyond the last element are
// accepted, and the numbers that match no element are skipped.
void TItems::FillOutFromRange() {
  if (Params.FirstElement < 0 || Params.LastElement < 0) throw std::range_error("Negative element range");
  TProgressBox box;
  try {
    TDatabase& db = TheCollection();
    // Counted in 64 bits, since a range from 0 to 2147483647 has one number more than 32 signed
    // bits can hold.
    box.Start("Collecting elements", std::int64_t(Params.LastElement) - Params.FirstElement + 1);
    TElementFilePass pass(db);
    const std::int32_t count = db.ElementCount();
    for (std::int32_t n = Params.FirstElement; n <= Params.LastElement; ++n) {
      // The bounds are tested first, so IsDeleted is asked only about numbers the collection has.
      if (n >= 1 && n <= count && !db.IsDeleted(n)) Elements.Add(n, false);
      if (n % 1000 == 0) {
        box.ShowDone(std::int64_t(n) - Params.FirstElement + 1);
        if (box.Break()) break;
      }
      // Without this stop, the increment after the largest 32-bit number would overflow and the
      // loop condition could not end the loop.
      if (n == 0x7FFFFFFF) break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot fill out element collection from ElINFO.DAT", &e);
  }
  box.Finish();
}

void TItems::FillOutFromHistory() {
  TDatabase& db = TheCollection();
  if (!db.History) return;
  db.History->Flush();
  FillOutFromQueue(db.History->Back);
}

// The kept queues serve only a period that ends today and starts no later than the header's
// LastDay, and only when all three exist. The queue kind then chooses which of the three goes into
// the set; a kind above 2 adds nothing.
void TItems::FillOutOutstanding(std::uint16_t fromDay, std::uint16_t toDay, bool collect, std::uint8_t queueKind) {
  TDatabase& db = TheCollection();
  TQueue all, items, topics;
  // Today's queues are kept by the collection; any other period is computed.
  if (db.Header.LastDay >= fromDay && db.Today() == toDay && db.OutstandingQueue && db.OutstandingItems &&
      db.OutstandingTopics) {
    all.AddQueue(*db.OutstandingQueue, true);
    items.AddQueue(*db.OutstandingItems, true);
    topics.AddQueue(*db.OutstandingTopics, true);
  }
  // An empty result from the kept queues leads here as well, so the period is then computed even
  // if it ends today.
  if (all.Count() == 0) {
    (void)collect;
    db.CollectOutstandingItems(&all, items, topics, toDay, fromDay);
  }
  switch (queueKind) {
    case 0: Elements.AddQueue(all, true); break;
    case 1: Elements.AddQueue(items, true); break;
    case 2: Elements.AddQueue(topics, true); break;
    default: break;
  }
}

void TItems::FillOutTopPriority() {
  TProgressBox box;
  try {
    TQueue source;
    if (!Params.SubsetFile.empty() && SubsetFileExists(Params.SubsetFile)) source.LoadFromFile(Params.SubsetFile);
    box.Start("Collecting elements", source.Count());
    for (std::int32_t p = 1; p <= source.Count(); ++p) {
      const std::int32_t e = source.Get(p);
      if (GetPriority(e) <= Params.Threshold) Elements.Add(e, true);
      if (p % 5000 == 0) {
        box.ShowDone(p);
        box.ShowCount("Found:", Count());
        if (box.Break()) break;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot collect top priority elements", &e);
  }
  box.Finish();
}

// Tries up to 200 draws, so 0 can also mean that live elements were too rare to be hit. The
// excluded value is a position, and 0 excludes nothing because positions start at 1.
std::int32_t TItems::RandomPosition(const TQueue& set, std::int32_t excluded) {
  const std::int32_t count = set.Count();
  if (count == 0 || !CollectionExists()) return 0;
  TDatabase& db = TheCollection();
  for (int tries = 0; tries < 200; ++tries) {
    // With 5 elements, a draw of 0.99 gives 4.95, cut to 4, and so position 5. The clamp below
    // covers a draw that would land past the end.
    std::int32_t p = std::int32_t(double(count) * RandomReal()) + 1;
    if (p > count) p = count;
    const std::int32_t e = set.Get(p);
    if (p != excluded && e > 0 && e <= db.ElementCount() && !db.IsDeleted(e)) return p;
  }
  return 0;
}

// Here the excluded value is an element number, unlike in RandomPosition. Each try bars the
// position drawn just before, so an excluded element is not drawn twice in a row; a failed draw
// lifts that bar.
std::int32_t TItems::RandomElement(TQueue& set, std::int32_t excluded, bool remove) {
  std::int32_t previous = 0;
  for (int tries = 0; tries < 50; ++tries) {
    const std::int32_t p = RandomPosition(set, previous);
    previous = p;
    if (p == 0) continue;
    const std::int32_t e = set.Get(p);
    if (e == excluded) continue;
    if (remove) set.Remove(e);
    return e;
  }
  return 0;
}

// Rounds up, so the whole set fits into the period: 10 elements over 4 days give 3 a day, that is
// 3, 3, 3 and 1. A period without days gives 0 instead of dividing by zero.
std::int32_t ElementsPerDay(std::int32_t count, std::int32_t days) {
  if (days <= 0) return 0;
  std::int32_t perDay = count / days;
  if (std::int64_t(days) * perDay < count) ++perDay;
  return perDay;
}

// The checks, the uncommitted repetition and the question all come before any element is moved,
// and each can end the call. Periods include both end days, so equal ends make one day and an end
// just before the start makes zero.
bool TItems::Reschedule(std::int32_t fromStart, std::int32_t fromEnd, std::int32_t toStart, std::int32_t toEnd) {
  const std::int32_t fromDays = fromEnd - fromStart + 1, toDays = toEnd - toStart + 1;
  if (fromDays < 0 || fromDays > 65535 || toDays < 0 || toDays > 65535) throw std::range_error("Day range out of bounds");
  if (fromDays == 0) {
    ShowError("Cannot reschedule from the period of zero days");
    return false;
  }
  // A period of no target days has nowhere to put the elements.
  if (toDays == 0) {
    ShowError("Cannot reschedule to the period of zero days");
    return false;
  }
  TDatabase& db = TheCollection();
  ISchedulingNeighbours& windows = SchedulingNeighbours();
  if (!windows.ExecuteUncommittedRepetition()) return false;
  std::string question = "Do you want to reschedule elements?\r\n";
  // A start day of 0 leaves the source period out of the question.
  if (fromStart != 0)
    question += "From period: " + DayToDateText(fromStart) + " to " + DayToDateText(fromEnd) +
                " (Days: " + std::to_string(fromDays) + ")\r\n";
  question += "To period: " + DayToDateText(toStart) + " to " + DayToDateText(toEnd) + " (Days: " +
              std::to_string(toDays) + ")";
  if (AskYesNoCancel(question) != 6) return false;

  const std::int32_t count = Count();
  const std::int32_t perDay = ElementsPerDay(count, toDays);
  TProgressBox box;
  box.Start("Rescheduling", std::int64_t(toDays) * perDay);
  bool elementsOpened = false, workloadOpened = false;
  std::int32_t done = 0;
  bool cancelled = false;
  try {
    db.OpenElementInfoFile(elementsOpened);
    db.OpenWorkloadFile(workloadOpened);
    for (std::int32_t d = toStart; d <= toEnd && done < count; ++d) {
      const std::int32_t i = d - toStart;
      for (std::int32_t k = 1; k <= perDay; ++k) {
        // Each day takes its own slice of the set, from the slice's end backwards: with 3 a day,
        // the second day takes positions 6, 5 and 4.
        const std::int32_t p = i * perDay + (perDay - k + 1);
        // Continues rather than breaks, because later steps reach lower positions: with 10
        // elements the fourth day skips 12 and 11 and then takes 10.
        if (p > count) continue;
        const std::int32_t e = GetElement(p);
        // Skipped elements are not counted in done, so with such gaps the loop ends by the last
        // day and not by the count.
        if (e == 0 || e > db.ElementCount() || db.IsDeleted(e)) continue;
        db.RescheduleElement(e, d);
        ++done;
        if (done >= count) break;
        if (p % 5 == 0) {
          box.ShowDone(done);
          if (cancelled || box.Break()) {
            cancelled = true;
            break;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error rescheduling elements", &e);
  }
  // Stands after the catch so that the files are closed, the statistics refreshed and the queues
  // saved even when an error stopped the work halfway. The flags close only what this call opened.
  db.CloseWorkloadFile(workloadOpened);
  db.CloseElementInfoFile(elementsOpened);
  windows.RefreshStatistics();
  db.SaveOutstandingQueues();
  box.Finish();
  return done > 0;
}
