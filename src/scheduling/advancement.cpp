/*
 * Shortens long intervals of memorized elements by random draws and reports the average effect.
 * AdvanceTopicReview resets the shared AdvanceTotals, notes the burdens in them and passes the
 * elements of the subset file to AdvanceElement one by one. Elements that get a shorter interval
 * add their old and new figures to the totals. AdvanceReportText then divides the sums by the
 * count and compares the noted burdens with those now in the collection header, so it must run
 * after the loop and before another reset.
 */
#include "scheduling/advancement.h"

#include <cmath>
#include <stdexcept>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "scheduling/scheduling_neighbours.h"

TAdvanceTotals AdvanceTotals;

bool InputIntervalRange(std::uint16_t& range, std::uint8_t types) {
  std::int32_t value = 30;
  // The lower bound of 2 for items matches the shortest interval that AdvanceElement gives them.
  // Cancelling leaves the range as it was.
  if (!GetIntValue("Input the interval range", value, (types & atItems) ? 2 : 1, 500)) return false;
  range = std::uint16_t(value);
  return true;
}

bool AdvanceElement(std::int32_t e, std::uint8_t types, std::uint16_t range) {
  TDatabase& db = TheCollection();
  try {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    const int type = int(r.Type);
    // Types above 7 have no bit in the 8-bit set and are refused before the shift.
    if (type > 7 || !(types & (1 << type))) return false;
    const std::int32_t today = db.Today();
    if (r.Status != ElementStatus::Memorized || r.LastRepetition == today || r.Interval <= range) return false;
    // A draw of 0.5 with a range of 30 gives 15 + 1 = 16 days; the added day keeps a draw of 0
    // from giving no interval at all.
    std::int32_t n = std::int32_t(std::nearbyint(RandomReal() * range)) + 1;
    // An item's draw counts from today but its interval from the last repetition, so the days
    // already passed are added. Last repeated on day 100 and drawn 16 on day 110, it gets an
    // interval of 26, and so falls due on day 126.
    if (r.Type == ElementType::Item) n = std::max(today + n - r.LastRepetition, 2);
    // The days added for an item can make the new interval as long as the old one; such an element
    // is left alone.
    if (r.Interval <= n) return false;
    const double priorityBefore = GetPriority(e);
    if (r.Type == ElementType::Topic) {
      db.ForceRepetition(e, n, true);
    } else {
      const std::int32_t day = r.LastRepetition + n;
      if (day > 65535) throw std::out_of_range("Day " + std::to_string(day) + " out of range");
      db.RescheduleElement(e, day);
    }
    // Read again because the rescheduling has changed the stored element, while r keeps the old
    // values for the comparison. A-Factors are stored in thousandths, so 1200 counts as 1.2.
    TElementInfo after;
    db.ReadElementInfo(e, after);
    TAdvanceTotals& t = AdvanceTotals;
    t.Reductions += r.Interval - n;
    t.PriorityBefore += priorityBefore;
    t.PriorityAfter += GetPriority(e);
    ++t.Count;
    t.AFactorBefore += r.AFactor / 1000.0;
    t.AFactorAfter += after.AFactor / 1000.0;
    t.IntervalBefore += r.Interval;
    t.IntervalAfter += after.Interval;
    return true;
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error advancing " + ElementCaption(e), &ex);
    return false;
  }
}

std::string AdvanceReportText() {
  const TAdvanceTotals& t = AdvanceTotals;
  // Also keeps the averages below from dividing by 0.
  if (t.Count == 0) return "No elements qualify for advancement";
  const double n = t.Count;
  const double itemNow = CollectionExists() ? TheCollection().Header.ItemBurden : 0;
  const double topicNow = CollectionExists() ? TheCollection().Header.TopicBurden : 0;
  return "Elements advanced: " + std::to_string(t.Count) + CRLF +
         "Interval change: " + FormatFloat("0.00", t.IntervalBefore / n) + "->" + FormatFloat("0.00", t.IntervalAfter / n) + CRLF +
         "Average advancement: " + FormatFloat("0.00", t.Reductions / n) + " days" + CRLF +
         "Item burden change: " + FormatFloat("0.####", t.ItemBurden) + "->" + FormatFloat("0.####", itemNow) + CRLF +
         "Topic burden change: " + FormatFloat("0.####", t.TopicBurden) + "->" + FormatFloat("0.####", topicNow) + CRLF +
         "Item burden difference: " + FormatFloat("0.####", itemNow - t.ItemBurden) + CRLF +
         "Topic burden difference: " + FormatFloat("0.####", topicNow - t.TopicBurden) + CRLF +
         "Priority change: " + FormatFloat("0.####", t.PriorityBefore / n) + "% ->" + FormatFloat("0.00", t.PriorityAfter / n) + "% " + CRLF +
         "A-Factor change: " + FormatFloat("0.00", t.AFactorBefore / n) + "->" + FormatFloat("0.00", t.AFactorAfter / n);
}

void AdvanceTopicReview(std::uint8_t types, std::uint16_t range) {
  if (!CollectionExists() || CurrentAccessLevel() == alReadOnly) return;
  TDatabase& db = TheCollection();
  TQueue queue(JoinPath(db.SubsetsFolder(), "\\advance.sub"), false);
  TProgressBox box;
  box.Start("Advancing topic review", queue.Count());
  // The pending repetition is carried out before the burdens are noted, so its effect is not
  // reported as part of the advancement.
  SchedulingNeighbours().ExecuteUncommittedRepetition();
  AdvanceTotals = TAdvanceTotals();
  AdvanceTotals.ItemBurden = db.Header.ItemBurden;
  AdvanceTotals.TopicBurden = db.Header.TopicBurden;
  bool elementsOpened = false, workloadOpened = false;
  db.OpenElementInfoFile(elementsOpened);
  db.OpenWorkloadFile(workloadOpened);
  const std::int32_t shown = SchedulingNeighbours().ShownElement();
  // Asked of the whole set, so that a run cancelled before the shown element still refreshes its data.
  const bool shownIn = shown > 0 && queue.IndexOf(shown) > 0;
  for (std::int32_t i = 1; i <= queue.Count(); ++i) {
    if (i % 10 == 0) {
      // A break keeps the elements advanced so far; the saving, closing and report below still
      // take place.
      if (box.Break()) break;
      box.ShowDone(i);
      box.ShowCount("Advanced", AdvanceTotals.Count);
    }
    const std::int32_t e = queue.Get(i);
    if (e == 0 || e < 0 || db.OutsideElementFile(e)) continue;
    AdvanceElement(e, types, range);
  }
  if (shownIn) SchedulingNeighbours().ShowElementData();
  // Saved while both files are still open; the flags set on opening are handed back to the
  // matching close calls.
  db.SaveOutstandingQueues();
  db.CloseWorkloadFile(workloadOpened);
  db.CloseElementInfoFile(elementsOpened);
  box.Finish();
  ShowInformation(AdvanceReportText());
  SchedulingNeighbours().RefreshStatistics();
}
