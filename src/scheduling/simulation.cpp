/*
 * Simulates learning one day at a time over a calendar of repetition lists.
 * CollectionSimulationSource gathers scheduled items and the memory model, and Reset sorts the
 * items by simulated day. Each SimulateDay call then moves that day's items into the calendar,
 * adds new ones if the strategy asks for them and updates the averages. ProcessDay plots the day
 * and puts each repetition on its next day. Reset must come before the first SimulateDay.
 */
#include "scheduling/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/clock.h"

TSimulationSource CollectionSimulationSource() {
  TSimulationSource s;
  s.Random = [] { return RandomReal(); };
  if (!CollectionExists()) return s;
  TDatabase& db = TheCollection();
  s.Today = db.Today();
  s.FirstDue = std::min<std::int32_t>(db.Header.LastDay, s.Today);
  s.Memorized = db.Header.Memorized;
  s.ElementCount = db.ElementCount();
  s.AverageRepetitionTime = db.Header.AverageRepetitionTime;
  if (db.OptimizationRecord && !OptimizationRecordAllocated()) AllocateOptimizationRecord(*db.OptimizationRecord);
  s.FirstInterval = [] { return TemporaryOptimizationRecord().OF(1, 1) / 1000.0; };
  s.OFactor = [](std::uint16_t af, int repetition) {
    return EstimatedOF(AFactorCategory(kItemsKind, af / 1000.0), repetition);
  };
  if (!db.RepetitionSchedule) return s;
  // One pass over the schedule instead of one per simulated day.
  const TQueue& schedule = *db.RepetitionSchedule;
  // The collection day of the last simulated day: with Today at 100 it is 5574. Items due later
  // could not come up in the run.
  const std::int32_t last = s.Today + kSimulationDays - 1;
  bool opened = false;
  db.OpenElementInfoFile(opened);
  std::vector<TElementInfo> block;
  constexpr std::int32_t kBlock = 4096;
  for (std::int32_t first = 1; first <= schedule.Count(); first += kBlock) {
    // The last block is cut to what is left: of 5000 elements, the second read starts at 4097 and
    // asks for 904.
    const std::int32_t n = db.ReadElementInfoRange(first, std::min(kBlock, schedule.Count() - first + 1), block);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t e = first + i, day = schedule.Get(e);
      const TElementInfo& r = block[std::size_t(i)];
      if (day <= 0 || day > last || r.Type != ElementType::Item || r.Status != ElementStatus::Memorized) continue;
      TSimRepetition rep;
      rep.Element = e;
      rep.Repetitions = r.Repetitions;
      rep.AFactor = r.AFactor;
      rep.Interval = r.Interval;
      rep.ForgettingIndex = r.ForgettingIndex;
      s.Due.emplace_back(std::max(day, s.FirstDue), rep);
    }
  }
  db.CloseElementInfoFile(opened);
  return s;
}

void TLearningSimulation::Reset(TSimulationSource source, int width, int planned, TStrategy strategy,
                                std::uint8_t fi, bool originalFI) {
  source_ = std::move(source);
  calendar_.clear();
  strategy_ = strategy;
  fi_ = fi;
  originalFI_ = originalFI;
  planned_ = planned;
  day_ = daysAveraged_ = 0;
  column_ = 0;
  columnRepetitions_ = columnNewItems_ = 0;
  averageRepetitions_ = averageNewItems_ = 0;
  memorized_ = source_.Memorized;
  // New items are numbered upwards from here, above the collection's element count.
  lastElement_ = source_.ElementCount;
  // A graph of no width or wider than the horizon still gives whole days per column.
  daysPerColumn_ = std::max(kSimulationDays / std::max(width, 1), 1);
  scaleMaximum_ = 3;
  graph_.fill(0);
  yearMarks_.fill(0);
  started_ = true;
  due_.clear();
  for (const auto& [day, r] : source_.Due) {
    // Simulated day 1 is Today, and overdue items are lifted to it. With Today at 100, due days 90
    // and 100 both give 1, and 105 gives 6.
    const std::int32_t d = std::max(day, source_.Today) - source_.Today + 1;
    if (d > kSimulationDays) continue;
    if (std::size_t(d) >= due_.size()) due_.resize(std::size_t(d) + 100);
    due_[std::size_t(d)].push_back(r);
  }
  // The items now live in due_, so their first copy is released; the rest of source_ stays in use
  // during the run.
  source_.Due.clear();
  source_.Due.shrink_to_fit();
}

void TLearningSimulation::Append(std::int32_t day, const TSimRepetition& r) {
  try {
    // The day is the index itself. The 100 spare slots save a resize for each later day.
    if (std::size_t(day) >= calendar_.size()) calendar_.resize(std::size_t(day) + 100);
    auto& slot = calendar_[std::size_t(day)];
    if (!slot) slot = std::make_unique<std::vector<TSimRepetition>>();
    if (slot->size() == slot->capacity()) slot->reserve(slot->size() + 10);
    slot->push_back(r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extending calendar to day #" + std::to_string(day), &e);
    throw ESimulationStepFailed();
  }
}

std::int32_t TLearningSimulation::RepetitionsOnDay(std::int32_t d) const {
  if (d < 0 || std::size_t(d) >= calendar_.size() || !calendar_[std::size_t(d)]) return 0;
  return std::int32_t(calendar_[std::size_t(d)]->size());
}

std::uint16_t TLearningSimulation::SimulateRepetition(TSimRepetition& e) {
  const double x = source_.Random ? source_.Random() : RandomReal();
  // A forgetting index of 10 means the repetition succeeds when x is at most 0.9.
  const bool success = x <= 1 - e.ForgettingIndex / 100.0;
  e.Repetitions = success ? e.Repetitions + 1 : 1;
  double c = 0;
  // A count of 1 means a lapse or the first success of a new item; both start from the first
  // interval. Otherwise the previous interval is multiplied by the O-Factor.
  if (e.Repetitions == 1)
    c = source_.FirstInterval ? source_.FirstInterval() : 1;
  else
    c = e.Interval * (source_.OFactor ? source_.OFactor(e.AFactor, std::min(e.Repetitions + 1, 20)) : 2);
  // Scales the interval from a forgetting index of 10 to the entry's own. Index 10 leaves c as it
  // is; index 5 multiplies it by about 0.49, so 10 days become 4.9.
  const double d = std::log(1 - e.ForgettingIndex / 100.0) / std::log(0.9) * c;
  std::int32_t next = 0;
  // A success always lengthens the interval by at least a day: from 10 days, d = 10.4 gives 11 and
  // d = 25.3 gives 25. A d past the horizon is cut to one day beyond it, enough for ProcessDay to
  // drop the entry.
  if (!success)
    next = std::max(std::int32_t(std::nearbyint(std::min(d, 5476.0))), 1);  // a lapse starts again
  else if (e.Interval + 1 >= d)
    next = e.Interval + 1;
  else if (d > kSimulationDays)
    next = kSimulationDays + 1;
  else
    next = std::int32_t(std::nearbyint(d));
  // Keeps the value within the 16-bit field.
  e.Interval = std::uint16_t(std::min(next, 65535));
  return e.Interval;
}

bool TLearningSimulation::SimulateDay() {
  if (!started_ || day_ >= kSimulationDays) return false;
  const std::int32_t d = ++day_;
  // The collection's items of the day follow the entries moved there, taken from the last to the first.
  if (std::size_t(d) < due_.size() && !due_[std::size_t(d)].empty()) {
    std::vector<TSimRepetition> items = std::move(due_[std::size_t(d)]);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // The box and the bar as they are when the day begins.
      if (!originalFI_ || it->ForgettingIndex == 0) it->ForgettingIndex = fi_;
      Append(d, *it);
    }
  }
  // Counted after the due items have joined and before new ones are added, so the shortfall is
  // measured against repetitions alone: 100 planned and 70 waiting leave room for 30 new items.
  const std::int32_t r = RepetitionsOnDay(d);
  columnRepetitions_ += r;
  const std::int32_t n = strategy_ == OnlyRepeat ? 0 : std::max(planned_ - r, 0);
  columnNewItems_ += n;
  if (n > 0) AddNewItems(d, n);
  lastRepetitions_ = r;
  lastNewItems_ = n;
  const std::int32_t k = ++daysAveraged_;
  // Running mean without a stored sum: an average of 10 over two days followed by 16 gives (20 +
  // 16) / 3 = 12.
  averageRepetitions_ = ((k - 1) * averageRepetitions_ + r) / k;
  averageNewItems_ = ((k - 1) * averageNewItems_ + n) / k;
  // Comes last because plotting reads the day's counts set above. New items added today also get
  // their first repetition here.
  ProcessDay(d);
  // The call that simulates the last day already returns false, so that day's results are valid
  // too.
  return day_ < kSimulationDays;
}

void TLearningSimulation::AddNewItems(std::int32_t d, std::int32_t n) {
  try {
    for (std::int32_t i = 0; i < n; ++i) {
      TSimRepetition fresh;
      fresh.Element = ++lastElement_;
      fresh.ForgettingIndex = fi_;
      Append(d, fresh);
      ++memorized_;
    }
  } catch (const ESimulationStepFailed&) {
    // Append has already shown its message; without this clause the handler below would show a
    // second one.
    throw;
  } catch (const std::exception&) {
    ShowError("Error simulating the learning procedure");
    throw ESimulationStepFailed();
  }
}

void TLearningSimulation::ProcessDay(std::int32_t d) {
  PlotDay(daysAveraged_, lastRepetitions_);
  try {
    if (std::size_t(d) < calendar_.size() && calendar_[std::size_t(d)]) {
      // Taken out of the calendar first, because Append may resize calendar_ during the loop. The
      // new interval is at least 1, so no entry returns to the day being processed.
      auto today = std::move(calendar_[std::size_t(d)]);
      for (TSimRepetition& e : *today) {
        const std::int32_t next = d + SimulateRepetition(e);
        if (next <= kSimulationDays) Append(next, e);
      }
    }
  } catch (const ESimulationStepFailed&) {
    throw;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error simulating repetitions on day " + std::to_string(d), &e);
    throw ESimulationStepFailed();
  }
}

void TLearningSimulation::PlotDay(std::int32_t day, std::int32_t value) {
  // Cleared on every call, so the flag speaks for the latest day alone.
  scaleChanged_ = false;
  // A column closes only when its days are complete: at 6 days per column, day 6 fills column 1
  // and day 12 column 2.
  if (day % daysPerColumn_ != 0) return;
  if (column_ + 1 >= kSimulationColumns) return;
  ++column_;
  try {
    int year = 0;
    if (YearEnd && YearEnd(source_.Today + day - 1, year)) yearMarks_[std::size_t(column_)] = std::uint16_t(year + 1);
    // Column totals become daily averages, and the totals restart for the next column.
    const double reps = double(columnRepetitions_) / daysPerColumn_, fresh = double(columnNewItems_) / daysPerColumn_;
    columnRepetitions_ = columnNewItems_ = 0;
    const double v = strategy_ == OnlyRepeat ? reps : fresh;
    graph_[std::size_t(column_)] = v;
    if (scaleMaximum_ < v) {
      scaleMaximum_ = std::nearbyint(v);
      scaleChanged_ = true;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error plotting graph\r\nDay=" + std::to_string(day) + "\r\nReps=" + std::to_string(value) +
                               "\r\nPoint=" + std::to_string(column_),
                           &e);
    throw ESimulationStepFailed();
  }
}

double TLearningSimulation::AverageMinutes() const {
  // The time per repetition is held within 1 to 20 seconds, so a source without an average counts
  // as 1. At 10 seconds, 90 repetitions a day make 15 minutes.
  const double t = std::clamp(source_.AverageRepetitionTime, 1.0, 20.0);
  return averageRepetitions_ * t / 60;
}

bool ReadPlannedRepetitions(const std::string& text, int& planned) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be consumed, so "50x" is refused although strtol reads 50 from it.
  if (!text.empty() && end && *end == 0 && v >= 5 && v <= 500) {
    planned = int(v);
    return true;
  }
  planned = 100;
  ShowInformation("Wrong value of planned repetitions per day [5..500]");
  return false;
}
