// Moving the header's learning statistics by one memorized record.
#include "collection/learning_statistics.h"

#include <algorithm>
#include <exception>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/workload.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"

namespace {

// What a 6-byte real header field holds after x is stored in it.
double Real48Field(double x) { return checked::Real48Value(checked::Finite(x)); }

// The distributions are 16-bit counters: a full cell keeps its count, and a removal from an empty cell
// is refused (the distribution would no longer match the records it counts).
enum class TCellChange { Changed, Full, RefusedRemoval };

// Categories count from 1 and cells from 0. The range test comes before the subtraction, so
// category 0 or N + 1 ends in checked::RangeError and not in an access outside the array.
template <std::size_t N>
std::uint16_t& Cell(std::array<std::uint16_t, N>& cells, std::int64_t category) {
  if (category < 1 || category > std::int64_t(N)) checked::RangeError();
  return cells[std::size_t(category - 1)];
}

// Returns the outcome and leaves the wording of the message to each caller. The cell is untouched
// unless the result is Changed.
template <std::size_t N>
TCellChange ChangeCell(std::array<std::uint16_t, N>& cells, std::int64_t category, int delta) {
  std::uint16_t& cell = Cell(cells, category);
  if (delta < 0 && cell == 0) return TCellChange::RefusedRemoval;
  if (delta > 0 && cell == 65535) return TCellChange::Full;
  // The sum is formed in 64 bits, so a 16-bit cell cannot wrap before Field narrows it.
  cell = checked::Field<std::uint16_t>(std::int64_t(cell) + delta);
  return TCellChange::Changed;
}

bool IsItem(ElementType type) { return type == ElementType::Item; }

// Rebuilds the old total from the mean, so h.Memorized must already hold the new count: n - 1
// records stood before an addition, n + 1 before a removal. Adding 10 to a mean of 4 over 2
// records gives (4 * 2 + 10) / 3 = 6; removing it again gives (6 * 3 - 10) / 2 = 4.
void UpdateMean(DataRecord& h, double& mean, int delta, double value) {
  try {
    const double n = h.Memorized;
    // With the last record removed there is nothing to divide by, and the mean starts again from
    // 0.
    if (n == 0) {
      mean = 0;
    } else if (delta > 0) {
      mean = Real48Field(checked::Div(mean * (n - 1) + value, n));
    } else {
      mean = Real48Field(checked::Div(mean * (n + 1) - value, n));
    }
  } catch (const std::exception&) {
    ShowError("Error changing averages");
  }
}

// Takes the real factor, not the thousandths kept in the record. A factor below 1.0 is reported
// and counted in no cell.
void UpdateAFActorDistribution(DataRecord& h, int delta, ElementType type, double aFactor) {
  try {
    if (aFactor < 1.0) {
      ShowError("Wrong AFactor in UpdateAFActorDistribution: " + FormatFloat("0.000", aFactor));
      return;
    }
    const int category = AFactorCategory(static_cast<int>(type), aFactor);
    auto& cells = IsItem(type) ? h.ItemAFactorDistribution : h.TopicAFactorDistribution;
    switch (ChangeCell(cells, category, delta)) {
      case TCellChange::RefusedRemoval:
        ShowError("Wrong A-Factor distribution in category #" + std::to_string(category));
        break;
      case TCellChange::Full:
        ShowError("Cannot update A-Factor distribution");
        break;
      case TCellChange::Changed:
        break;
    }
  } catch (const std::exception&) {
    ShowError("Cannot update A-Factor distribution");
  }
}

// A full cell passes without a message here; only a refused removal or an exception is reported.
void UpdateIntervalDistribution(DataRecord& h, std::int32_t interval, int delta, ElementType type) {
  try {
    auto& cells = IsItem(type) ? h.ItemIntervalDistribution : h.TopicIntervalDistribution;
    if (ChangeCell(cells, IntervalCategory(interval), delta) == TCellChange::RefusedRemoval)
      ShowError("Wrong interval distribution");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating interval distribution\r\nInterval=" + std::to_string(interval), &e);
  }
}

// Counts of 20 and more share category 20, so 35 repetitions and 20 repetitions move the same
// cell.
void UpdateRepetitionDistribution(DataRecord& h, std::int32_t repetitions, int delta, ElementType type) {
  try {
    // A count of 0 lies outside the cells: Cell refuses it.
    const std::int32_t category = std::min(repetitions, 20);
    auto& cells = IsItem(type) ? h.ItemRepetitionDistribution : h.TopicRepetitionDistribution;
    if (ChangeCell(cells, category, delta) == TCellChange::RefusedRemoval)
      ShowError("Wrong repetition distribution for category #" + std::to_string(category));
  } catch (const std::exception&) {
    ShowError("Error updating repetition distribution");
  }
}

void UpdateLapsesDistribution(DataRecord& h, std::int32_t lapses, int delta) {
  try {
    // Lapses start at 0 but categories at 1, hence the shift: 0 lapses go to category 1, and 14 or
    // more to category 15.
    if (ChangeCell(h.LapsesDistribution, std::min(lapses, 14) + 1, delta) == TCellChange::RefusedRemoval)
      ShowError("Wrong lapses distribution");
  } catch (const std::exception&) {
    ShowError("Error updating lapses distribution");
  }
}

void UpdateDistributions(DataRecord& h, const TElementInfo& r, int delta) {
  try {
    // The record stores the A-Factor in thousandths: 1300 becomes 1.3.
    UpdateAFActorDistribution(h, delta, r.Type, r.AFactor / 1000.0);
    UpdateIntervalDistribution(h, r.Interval, delta, r.Type);
    UpdateRepetitionDistribution(h, r.Repetitions, delta, r.Type);
    if (IsItem(r.Type)) UpdateLapsesDistribution(h, r.Lapses, delta);
  } catch (const std::exception&) {
    ShowError("Error updating distributions");
  }
}

}  // namespace

// Going from interval 10 to 20 gives 1/20 - 1/10 = -0.05. With one argument 0 the result is a
// whole contribution, positive for a new interval and negative for an old one.
double BurdenChange(double oldInterval, double newInterval) {
  double change = 0;
  if (newInterval != 0) change += checked::Div(1, newInterval);
  if (oldInterval != 0) change -= checked::Div(1, oldInterval);
  return change;
}

void UpdateLearningParameters(TDatabase& db, const TElementInfo& r, int delta) {
  if (r.Status != ElementStatus::Memorized) return;
  // The repair recounts everything from zero itself.
  if (delta < 0 && RepairInProgress) return;
  try {
    // Worked on a copy: a failure that escapes leaves the header as it was, never half moved.
    DataRecord h = db.Header;
    const bool item = IsItem(r.Type);
    // The counts move first because UpdateMean reads h.Memorized as the count after the change.
    h.Memorized = checked::Field<std::int32_t>(std::int64_t(h.Memorized) + delta);
    if (item) h.MemorizedItems = checked::Field<std::int32_t>(std::int64_t(h.MemorizedItems) + delta);

    // The argument order sets the sign: interval 8 gives +0.125 when the record is added and
    // -0.125 when it is removed.
    const double b = delta >= 0 ? BurdenChange(0, r.Interval) : BurdenChange(r.Interval, 0);
    double& burden = item ? h.ItemBurden : h.TopicBurden;
    burden = Real48Field(burden + b);

    // A forgetting index of 0 in the record means that the collection's default applies.
    const double forgettingIndex = r.ForgettingIndex == 0 ? h.DefaultForgettingIndex : r.ForgettingIndex;
    UpdateMean(h, h.MeanRepetitions, delta, r.Repetitions);
    UpdateMean(h, h.MeanInterval, delta, r.Interval);
    UpdateMean(h, h.MeanLastRepetition, delta, r.LastRepetition);
    // The means divide by all memorized records, so a record that is not an item must take part
    // too. It enters with fixed values: 0 lapses, A-Factor 3.0 and forgetting index 10.0. Both
    // deltas must use the same values, or a removal would not undo its addition.
    UpdateMean(h, h.MeanLapses, delta, item ? r.Lapses : 0.0);
    UpdateMean(h, h.MeanAFactor, delta, item ? r.AFactor / 1000.0 : 3.0);
    UpdateMean(h, h.MeanForgettingIndex, delta, item ? forgettingIndex : 10.0);

    UpdateDistributions(h, r, delta);

    // Adding and removing rounded 6-byte values can leave a figure slightly below zero, so these
    // are checked before the copy is stored.
    ResetNegativeReal("Item Burden", h.ItemBurden);
    ResetNegativeReal("Topic Burden", h.TopicBurden);
    ResetNegativeReal("Lapses", h.MeanLapses);
    db.Header = h;

    // Runs after the header is stored, so an exception here is reported but does not take back the
    // header change.
    if (!RepairInProgress) UpdateWorkloadDay(db, r, delta);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating learning parameters", &e);
  }
}

// Uses the stored count, which the change leaves alone: one more lapse among 200 memorized records
// gives 1 / 200 = 0.005.
double LapsesChange(const TDatabase& db, std::int32_t oldLapses, std::int32_t newLapses) {
  if (db.Header.Memorized <= 0) return 0;
  return double(newLapses - oldLapses) / db.Header.Memorized;
}
