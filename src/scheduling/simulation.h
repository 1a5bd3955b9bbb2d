#pragma once
// The learning simulation: fifteen years (5475 days) of the collection's scheduled items and, when
// asked, a stream of new ones, each repetition drawn against the forgetting index and rescheduled by
// the collection's memory model. One day per call, so a window can stay live between days.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr std::int32_t kSimulationDays = 5475;
inline constexpr int kSimulationColumns = 800;

struct TSimRepetition {
  std::int32_t Element = 0;
  std::uint8_t ForgettingIndex = 10;  // a collection's item: its own (0 none) until it joins its day
  std::int32_t Repetitions = 0;  // since the last lapse; never dropped past 255
  std::uint16_t AFactor = 2500;
  std::uint16_t Interval = 0;
};

// What the simulation reads of the collection (tests give their own).
struct TSimulationSource {
  std::int32_t Today = 1;             // collection day of simulated day 1
  std::int32_t FirstDue = 1;          // the earliest day whose items are overdue on day 1
  std::int32_t Memorized = 0;
  std::int32_t ElementCount = 0;
  double AverageRepetitionTime = 0;   // seconds
  // The items due on collection day c (all collected at once when the run starts).
  std::vector<std::pair<std::int32_t, TSimRepetition>> Due;  // (collection day, item)
  // The model: the first interval and the O-Factor of an A-Factor (x 1000) at a repetition number.
  std::function<double()> FirstInterval;
  std::function<double(std::uint16_t aFactor, int repetition)> OFactor;
  std::function<double()> Random;
};
// The open collection's scheduled items, with their own forgetting indexes, and model.
TSimulationSource CollectionSimulationSource();

// A step of a simulated day failed and has told the user with its own message; the run stops there.
class ESimulationStepFailed : public std::runtime_error {
 public:
  ESimulationStepFailed() : std::runtime_error("simulation step failed") {}
};

class TLearningSimulation {
 public:
  enum TStrategy { OnlyRepeat, LearnNew };

  // Starts a new run: the calendar of due items, counters zeroed, days per column from the graph width.
  void Reset(TSimulationSource source, int graphWidth, int planned, TStrategy strategy, std::uint8_t fi, bool originalFI);
  // One simulated day; false when the horizon is reached (or no run). A failing step shows its message
  // and throws ESimulationStepFailed.
  bool SimulateDay();
  // The chosen forgetting index: the new items and the collection's items that join a day from now on
  // take it (those with their own index keep theirs when the run uses the items' own).
  void SetForgettingIndex(std::uint8_t fi) { fi_ = fi; }
  // Whether the collection's items that join a day from now on keep their own forgetting index.
  void SetOriginalFI(bool originalFI) { originalFI_ = originalFI; }
  // The strategy chosen: the days from now on add new items or not, and the graph shows what it names.
  void SetStrategy(TStrategy strategy) { strategy_ = strategy; }
  // The planned repetitions per day for the days from now on.
  void SetPlanned(int planned) { planned_ = planned; }
  // The new interval of one repetition (the entry changes).
  std::uint16_t SimulateRepetition(TSimRepetition& entry);

  bool Started() const { return started_; }
  std::int32_t Day() const { return day_; }
  std::int32_t DaysPerColumn() const { return daysPerColumn_; }
  int Column() const { return column_; }
  double ScaleMaximum() const { return scaleMaximum_; }
  double AverageRepetitions() const { return averageRepetitions_; }
  double AverageNewItems() const { return averageNewItems_; }
  std::int32_t Memorized() const { return memorized_; }
  std::int32_t LastRepetitions() const { return lastRepetitions_; }
  std::int32_t LastNewItems() const { return lastNewItems_; }
  double AverageMinutes() const;
  std::int32_t Today() const { return source_.Today; }
  const std::array<double, kSimulationColumns + 1>& Graph() const { return graph_; }
  const std::array<std::uint16_t, kSimulationColumns + 1>& YearMarks() const { return yearMarks_; }
  // Set when the last day changed the scale (the whole graph is to be painted again).
  bool ScaleChanged() const { return scaleChanged_; }
  // The repetitions waiting on simulated day d.
  std::int32_t RepetitionsOnDay(std::int32_t d) const;
  // The year of simulated day d's date, and whether it is 31 December (set by the caller's calendar).
  std::function<bool(std::int32_t collectionDay, int& year)> YearEnd;

 private:
  void Append(std::int32_t day, const TSimRepetition& r);
  void AddNewItems(std::int32_t d, std::int32_t n);
  void PlotDay(std::int32_t day, std::int32_t value);
  void ProcessDay(std::int32_t d);

  TSimulationSource source_;
  std::vector<std::unique_ptr<std::vector<TSimRepetition>>> calendar_;
  // The collection's items by simulated day, in collection order; they join their day when it begins.
  std::vector<std::vector<TSimRepetition>> due_;
  bool started_ = false;
  TStrategy strategy_ = LearnNew;
  std::uint8_t fi_ = 10;
  bool originalFI_ = false;
  std::int32_t planned_ = 200;
  std::int32_t day_ = 0, daysAveraged_ = 0;
  std::int32_t daysPerColumn_ = 1;
  int column_ = 0;
  double scaleMaximum_ = 3;
  std::int32_t memorized_ = 0, lastElement_ = 0;
  double averageRepetitions_ = 0, averageNewItems_ = 0;
  std::int64_t columnRepetitions_ = 0, columnNewItems_ = 0;
  std::int32_t lastRepetitions_ = 0, lastNewItems_ = 0;
  bool scaleChanged_ = false;
  std::array<double, kSimulationColumns + 1> graph_{};
  std::array<std::uint16_t, kSimulationColumns + 1> yearMarks_{};
};

// The planned repetitions per day typed by the user: 5..500, else false (planned becomes 100, after the message).
bool ReadPlannedRepetitions(const std::string& text, int& planned);
