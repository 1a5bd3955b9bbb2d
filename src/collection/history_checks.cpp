// Checks of repetition histories: correcting one element's history in memory (duplicates, order,
// zero intervals, records of other elements) and writing it back, inspecting a history for statistics,
// and fitting an imported last repetition into a stored history.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_services.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

std::string DateText(TDatabase& db, std::int32_t day) { return FormatDateTime("ddddd", db.DayNumberToDate(day)); }

bool SameCounts(const THistoryRecord& a, const THistoryRecord& b) {
  return a.Repetitions == b.Repetitions && a.Lapses == b.Lapses;
}

// IntervalFixed reports a repair already made in place; Swap and the two Drop verdicts leave the
// change to the caller, which owns the index into the history.
enum class TVerdict { Keep, IntervalFixed, Swap, DropCurrent, DropNext };

// Judges records i and i + 1, so i + 1 must exist. A zero interval is mended before the order is
// looked at; an exception gives Keep, which lets the pass move on.
TVerdict CompareAdjacentRecords(TDatabase& db, TElementHistory& history, std::size_t i, std::int32_t element) {
  try {
    THistoryRecord& c = history[i];
    THistoryRecord& n = history[i + 1];
    // A record without lapses and with fewer than two repetitions may rightly have no interval
    // before it; the others get the days since their neighbour, as 12 for days 100 and 112.
    if (n.Interval == 0 && (n.Repetitions >= 2 || n.Lapses > 0)) {
      std::int32_t interval = std::int32_t(n.Day) - c.Day;
      // A pair in the wrong order has no usable distance: days 120 and 112 give -8, stored as 1.
      // Being nonzero, it lets the next pass go on to the order checks.
      if (interval < 0) interval = 1;
      // Two records of one day leave the interval at 0: that is no fix, or the passes would never
      // settle; the order checks below decide on the pair instead.
      if (interval != 0) {
        ShowInformation("Interval changed from zero to " + std::to_string(interval) + "\r\n" + "Repetition date=" +
                        DateText(db, n.Day));
        n.Interval = std::uint16_t(interval);
        return TVerdict::IntervalFixed;
      }
    }
    // Two or more days forward are in order. Days 102 and 100 are swapped outright; a distance of
    // at most one day either way is too close to tell and goes on to the counts and the score.
    if (c.Day >= n.Day - 1) {
      if (n.Day + 1 < c.Day) return TVerdict::Swap;
      // CorrectElementHistory has already removed equal counts one day apart, so from there only
      // records of the same day arrive here. The current one goes if it carries no real grade,
      // otherwise the next one does.
      if (SameCounts(c, n))
        return c.Grade == kGradeNone || c.Grade == kGradeAutomatic ? TVerdict::DropCurrent : TVerdict::DropNext;
      return ShouldSwapRecords(db, history, i + 1, element) ? TVerdict::Swap : TVerdict::Keep;
    }
    return TVerdict::Keep;
  } catch (const std::exception&) {
    ShowError("Error swaping repetition records");
    return TVerdict::Keep;
  }
}

// A record as the succession score sees it.
struct TScoredRecord {
  double Day = 0;
  int Repetitions = 0;
  int Lapses = 0;
  int Interval = 0;
  bool HourKnown = false;
};

TScoredRecord Scored(const THistoryRecord& r) {
  TScoredRecord s;
  s.HourKnown = r.Hour != kNoHour;
  // The hour code counts sixths of an hour, so 75 is 12:30 and adds about 0.52 of a day. Without a
  // known hour the record stands at the start of its day.
  s.Day = r.Day + (s.HourKnown ? r.Hour / 6.0 / 24.0 : 0.0);
  s.Repetitions = r.Repetitions;
  s.Lapses = r.Lapses;
  s.Interval = r.Interval;
  return s;
}

bool IsFirst(const TScoredRecord& r) { return r.Repetitions == 1 && r.Lapses == 0; }

}  // namespace

// ---- correcting one history ----

void CorrectElementHistory(TDatabase& db, TElementHistory& history, std::int32_t element, bool nonItem,
                           bool& changed) {
  // Set once any completed pass has altered the history; the caller decides on writing back by it.
  changed = false;
  try {
    // A deletion or swap creates new neighbours that have not been compared, so passes repeat
    // until one changes nothing.
    for (int pass = 1;; ++pass) {
      bool passChanged = false;
      std::size_t i = 0;
      while (i < history.size()) {
        THistoryRecord& current = history[i];
        if (current.Element != std::uint32_t(element)) {
          if (!db.OldFormat)
            ShowError("Wrong element in repetition history\r\nFound: " + Caption(std::int32_t(current.Element)) +
                      "\r\n" + "Expected: " + Caption(element));
          // DeleteHistoryRecordAt counts from 1, hence i + 1 for the current record. The index
          // stays, for the following record has moved into its place.
          DeleteHistoryRecordAt(history, i + 1);
          passChanged = true;
          continue;
        }
        // Clearing the grade does not mark the pass as changed, so on its own it causes neither
        // another pass nor a write back.
        if (nonItem && current.Grade >= 0 && current.Grade <= 5) {
          ShowInformation("Warning! Non-item repetition with the grade " + std::to_string(current.Grade) + "\r\n" +
                          Caption(element));
          current.Grade = kGradeNone;
        }
        // The last record has no neighbour to be compared with, but it still had to go through the
        // element and grade checks above.
        if (i + 1 >= history.size()) break;
        const THistoryRecord& next = history[i + 1];
        // Equal counts on adjacent days are one repetition recorded twice, in either order: of
        // days 100 and 101, the record of day 101 goes.
        if (SameCounts(current, next) && std::abs(int(current.Day) - int(next.Day)) == 1) {
          const std::size_t later = current.Day > next.Day ? i : i + 1;
          const std::size_t earlier = later == i ? i + 1 : i;
          ShowInformation("Ignoring record of backwardly rescheduled repetition\r\nFrom " +
                          DateText(db, history[later].Day) + " to " + DateText(db, history[earlier].Day) + "\r\n" +
                          Caption(element));
          DeleteHistoryRecordAt(history, later + 1);
          passChanged = true;
          continue;
        }
        switch (CompareAdjacentRecords(db, history, i, element)) {
          case TVerdict::Keep:
            ++i;
            break;
          // The order of this pair is judged only in the next pass, which the changed flag
          // guarantees unless the pass limit is reached.
          case TVerdict::IntervalFixed:
            passChanged = true;
            ++i;
            break;
          case TVerdict::Swap:
            std::swap(history[i], history[i + 1]);
            passChanged = true;
            // The record moved back is now at i + 1 and is compared with its new successor at
            // once, so it can travel several places in one pass.
            ++i;
            break;
          case TVerdict::DropCurrent:
            // The index stays after either drop, so that the surviving record is compared with its
            // new neighbour.
            DeleteHistoryRecordAt(history, i + 1);
            passChanged = true;
            break;
          case TVerdict::DropNext:
            DeleteHistoryRecordAt(history, i + 2);
            passChanged = true;
            break;
        }
      }
      if (!passChanged) break;
      changed = true;
      // A history that keeps changing is given up: reported once, left as the last pass made it.
      if (pass >= kMaxCorrectionPasses) {
        ShowError("Circular repetition history validation! Please report this as a bug!");
        break;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot correct repetition history", &e);
  }
}

// Weighs the order p, c, n, a against p, n, c, a, where next is the zero-based index of n. An
// index without a predecessor is reported and answered with false.
bool ShouldSwapRecords(TDatabase& db, const TElementHistory& history, std::size_t next, std::int32_t element) {
  try {
    if (next < 1 || next >= history.size()) throw std::out_of_range("Range check error");
    // At the ends of the history p or a is null; SuccessionScore takes a null earlier record as
    // the start and a null later one as the repetition still to come.
    const THistoryRecord* p = next >= 2 ? &history[next - 2] : nullptr;
    const THistoryRecord* c = &history[next - 1];
    const THistoryRecord* n = &history[next];
    const THistoryRecord* a = next + 1 < history.size() ? &history[next + 1] : nullptr;
    // The disputed pair counts in full and the two joints with its surroundings a third each, so
    // the neighbours mostly decide close cases.
    const double keep =
        SuccessionScore(db, n, c, element) + (SuccessionScore(db, c, p, element) + SuccessionScore(db, a, n, element)) / 3;
    const double swapped =
        SuccessionScore(db, c, n, element) + (SuccessionScore(db, n, p, element) + SuccessionScore(db, a, c, element)) / 3;
    // A tie keeps the present order; otherwise equal records could be swapped back and forth in
    // every pass.
    return swapped > keep;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sorting repetition history\r\n" + Caption(element), &e);
    return false;
  }
}

// Rates from 0 to 1 how well later follows earlier, as a weighted mean of time, interval,
// repetition count and lapse count. A failed calculation is reported and scores 0.
double SuccessionScore(TDatabase& db, const THistoryRecord* later, const THistoryRecord* earlier,
                       std::int32_t element) {
  try {
    if (!earlier) return later && later->Repetitions == 0 && later->Lapses == 0 ? 1.0 : 0.5;
    TScoredRecord e = Scored(*earlier);
    TScoredRecord l;
    if (later) {
      l = Scored(*later);
    } else {
      // The repetition expected next.
      l.Lapses = earlier->Lapses;
      // This number comes from the shared history state, not from the arguments, so that state
      // must belong to the element being judged.
      l.Repetitions = RepetitionHistory().NextRepetition;
      l.Day = double(earlier->Day) + earlier->Interval;
    }
    double d = l.Day - e.Day;
    // Breaks a tie between a lapse-free first repetition and a record with lapses. With the first
    // repetition earlier, d becomes -0.01 and the time score drops from 0.85 to 0.6, or to 0 at
    // weight 20 when both hours are known.
    if (d == 0) {
      if (IsFirst(e) && l.Lapses > 0 && l.Repetitions != 2) e.Day += 0.01;
      if (IsFirst(l) && e.Lapses > 0 && e.Repetitions != 2) l.Day += 0.1;
      d = l.Day - e.Day;
    }
    double t = 0, wt = 8;
    if (d < -2) t = 0;
    else if (d < -1) t = 0.5;
    else if (d < 0) t = 0.6;
    else if (d < 1) t = 0.85;
    else t = 1;
    // With both hours known the order is certain, so the tolerance for small steps back is dropped
    // and time outweighs the rest, unless both moments are equal.
    if (l.HourKnown && e.HourKnown) {
      t = d >= 0 ? 1 : 0;
      if (d != 0) wt = 20;
    }
    double in = 1, wi = 2;
    if (e.Interval > 0) {
      // Compares the planned interval with the days that passed: 10 planned and 11.5 passed differ
      // by 1.5 and give 0.8.
      const double k = std::fabs(e.Interval - d);
      in = k > 2 ? 0 : (k > 1 ? 0.8 : 1);
    }
    // A first repetition does not follow from the interval before it, so the interval speaks
    // neither for nor against the order.
    if (IsFirst(l)) in = 0.5;
    const int u = l.Repetitions - e.Repetitions;
    const bool sameLapses = l.Lapses == e.Lapses;
    const bool oneLapseMore = l.Lapses == e.Lapses + 1;
    double r = 0, wr = 5;
    // The order of these tests matters, since later ones override earlier ones. A fall in
    // repetitions with more lapses gives 0.6, but exactly one more lapse and a restart at 1 gives
    // a full score at double weight.
    if (u == 1 && sameLapses) r = 1;
    if (u > 1) r = 0, wr = 20;
    if (u < 0 && e.Lapses < l.Lapses) r = 0.6;
    if (u < 0 && oneLapseMore && l.Repetitions == 1) r = 1, wr = 10;
    if (u <= 0 && l.Lapses == 0 && l.Repetitions == 1) r = 0.65;
    // Covers a lapse at the first repetition, where the count stays at 1 and the test for a
    // falling count does not apply.
    if (u == 0 && oneLapseMore) r = 1, wr = 10;
    double f = 0;
    const double wf = 1;
    if (oneLapseMore) f = l.Repetitions == 1 ? 1 : 0.5;
    if (sameLapses) f = u == 1 ? 1 : 0.7;
    // Example without hours: day 100, repetition 2, interval 10, then day 110, repetition 3, equal
    // lapses: all four parts are 1 and the score is 16 / 16. Reversed, with interval 25 on the
    // later record, only 0.7 for the lapses remains, about 0.04.
    return checked::Div(t * wt + in * wi + r * wr + f * wf, wt + wi + wr + wf);
  } catch (const std::exception&) {
    ShowError("Error determining succession of repetitions\r\n" + Caption(element));
    return 0;
  }
}

// ---- reading, correcting and writing back ----

void UpdateErroneousHistory(TDatabase& db, std::int32_t element, bool nonItem, TElementHistory& history,
                            std::int32_t& link) {
  THistoryFileScope scope(db);
  ReadElementHistory(db, element, history);
  bool changed = false;
  CorrectElementHistory(db, history, element, nonItem, changed);
  TElementInfo record;
  db.ReadElementInfo(element, record);
  // Set before the early returns, so the caller gets the stored link even when nothing is written.
  link = record.RepHist;
  if (!changed) return;
  // During a repair the stored chain stays untouched; the caller still receives the corrected
  // history in memory together with the old link.
  if (RepairInProgress) {
    ShowError("Errors found in repetition history\r\n   " + Caption(element));
    return;
  }
  ShowInformation("Updating erroneous repetition history\r\n   " + Caption(element));
  if (!history.empty()) {
    SaveElementHistory(db, history);
    // Saving may give the element another link, so the record is read again.
    db.ReadElementInfo(element, record);
    link = record.RepHist;
  } else {
    HistoryServices().ClearElementHistory(db, element);
    link = 0;
  }
}

// ---- inspection for statistics ----

double InspectElementHistory(TDatabase& db, std::int32_t element, int& graded, int& secondOutcome,
                             std::int32_t sinceDay, int& lastOutcome) {
  // Stands only if the inspection fails: a measured index of 10 gives a recall of 0.9. An
  // inspected history without counted grades gives 0, so callers must check graded first.
  double result = 1 - db.Header.MeasuredFI / 100;
  secondOutcome = -1;
  lastOutcome = -1;
  graded = 0;
  try {
    TElementHistory history;
    ReadElementHistory(db, element, history);
    int recalled = 0, counted = 0;
    for (const auto& r : history) {
      // The day limit applies to the graded counts only; the second and last outcomes are taken
      // from the whole history.
      if (r.Day >= sinceDay) {
        if (r.Grade >= 3 && r.Grade <= 5) ++counted, ++recalled;
        else if (r.Grade >= 0 && r.Grade <= 2) ++counted;
      }
      // Two repetitions without a lapse mean the second one was passed, one repetition with one
      // lapse that it failed. The last match wins, and -1 means neither was found.
      if (r.Repetitions == 2 && r.Lapses == 0) secondOutcome = 1;
      if (r.Repetitions == 1 && r.Lapses == 1) secondOutcome = 0;
    }
    if (!history.empty()) lastOutcome = history.back().Grade > 2 ? 1 : 0;
    graded = counted;
    result = counted == 0 ? 0.0 : double(recalled) / double(counted);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error inspecting repetition history of " + Caption(element), &e);
  }
  return result;
}

void ComputePriorityCategoryFI(TDatabase& db, std::int32_t sinceDay) {
  for (auto& c : db.Header.PriorityFI) c = TPriorityFI{};
  const std::int32_t count = db.ElementCount();
  TProgressBox box;
  box.Start("Computing forgetting index for priority categories", count);
  THistoryFileScope scope(db);
  std::vector<TElementInfo> records;
  db.ReadElementInfoRange(1, count, records);
  std::int32_t counted = 0;
  for (std::int32_t e = 1; e <= std::int32_t(records.size()); ++e) {
    if (e % 2000 == 0) {
      // Stopping keeps the sums gathered so far; the table was cleared at the start, so it then
      // covers only the elements reached.
      if (box.Break()) break;
      box.ShowDone(e);
      box.ShowCount("Count", counted);
    }
    const TElementInfo& record = records[std::size_t(e - 1)];
    if (record.Status != ElementStatus::Memorized || record.LastRepetition < sinceDay) continue;
    const int category = HistoryServices().PriorityCategory(HistoryServices().GetPriority(db, e));
    if (category < 1 || category > 20) continue;
    int graded = 0, second = 0, last = 0;
    const double fi = (1 - InspectElementHistory(db, e, graded, second, sinceDay, last)) * 100;
    // Without this, an element with no grades since sinceDay, or one whose inspection failed,
    // would enter a false index: recall 0 would count as 100 percent forgotten.
    if (graded == 0) continue;
    TPriorityFI& entry = db.Header.PriorityFI[std::size_t(category - 1)];
    // The header's rule for this table: count and sum are halved together when the count reaches
    // 60000, so the 16-bit count never wraps.
    if (entry.Count >= 60000) {
      entry.Count /= 2;
      entry.Sum /= 2;
    }
    ++entry.Count;
    entry.Sum += fi;
    ++counted;
  }
  box.Finish();
}

// ---- fitting an imported last repetition ----

void ApproximateIntervalSequence(double interval, int n, double& first, double& factor) {
  if (n <= 1) {
    first = interval;
    factor = 1.5;
    return;
  }
  // Guesses the first interval as if each were three times the last, then fits the factor to end
  // at interval. For 90 and n = 4, 90 / 27 rounds to 3 and the factor is the cube root of 30,
  // about 3.11.
  first = double(checked::Round(checked::Div(interval, std::pow(3.0, n - 1))));
  // Also keeps the division below from dividing by zero.
  if (first < 1) first = 1;
  factor = checked::Finite(std::pow(checked::Div(interval, first), 1.0 / (n - 1)));
  if (factor < 1) factor = 1;
}

// Tests whether the new repetitions fit into the days between the two last repetitions, by laying
// out an approximate interval sequence and using up those days. False means they do not fit;
// interval may come back reduced.
bool ReconcileLastRepetition(std::int32_t oldLastDay, std::int32_t newLastDay, int oldRepetitions,
                             std::int32_t& interval, std::int32_t& result, double& first, double& factor,
                             int newLapses, int oldLapses, int newRepetitions) {
  try {
    double d = double(newLastDay) - double(oldLastDay);
    // The same day leaves no room for any repetition in between (and would divide by zero below).
    if (d <= 0) {
      ShowError("New last repetitions is the same as old last repetition");
      return false;
    }
    // Caps an interval far longer than the gap: with 10 days between, 90 becomes 40.
    if (checked::Div(interval, d) > 4) interval = checked::Field<std::int32_t>(checked::Round(4 * d));
    ApproximateIntervalSequence(interval, newRepetitions, first, factor);
    const int e = newLapses - oldLapses;
    if (e > 1) {
      // Each new lapse beyond the first is charged one first interval.
      d -= (e - 1) * first;
      if (d < 0) return false;
    }
    double g = first;
    for (int i = 1; i <= newRepetitions - 1; ++i) {
      // With a single added repetition and no new lapse nothing has to be guessed: its interval is
      // the whole remaining gap.
      if (i == oldRepetitions && i + 1 == newRepetitions && e == 0) g = d;
      // Without a new lapse the intervals before oldRepetitions lie before the old last day and
      // cost nothing. After a lapse the sequence starts anew, so all of it must fit into the gap.
      if (e > 0 || i >= oldRepetitions) {
        d -= g;
        if (d < 0) return false;
      }
      if (i == oldRepetitions && e == 0) result = checked::Field<std::int32_t>(checked::Round(g));
      double grown = double(checked::Trunc(g * factor));
      // Truncation could stall the sequence: 1 times 1.5 gives 1 again, so it is raised to 2.
      if (grown == g) grown += 1;
      g = grown;
    }
    // What the restarted sequence leaves over is the interval up to the lapse. With a gap of 40,
    // one new lapse, interval 20 and 3 repetitions, the steps 2 and 6 are taken off and 32
    // remains.
    if (e > 0) result = checked::Field<std::int32_t>(checked::Round(d));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
