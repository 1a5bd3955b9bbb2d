#pragma once
// Topic review advancement: elements of a set whose interval is longer than a range get a new random
// interval within it; the report tells how intervals, burdens, priorities and A-Factors changed.
#include <cstdint>
#include <string>

// Element-type set: bit k for type k (0 topic, 1 item, 2 task).
inline constexpr std::uint8_t atTopics = 1, atItems = 2, atTasks = 4;

struct TAdvanceTotals {
  std::int32_t Count = 0;
  double Reductions = 0;
  double ItemBurden = 0, TopicBurden = 0;
  double AFactorBefore = 0, AFactorAfter = 0;
  double IntervalBefore = 0, IntervalAfter = 0;
  double PriorityBefore = 0, PriorityAfter = 0;
};
extern TAdvanceTotals AdvanceTotals;

// Asks for the range (proposing 30; at least 2 with items, else 1; at most 500).
bool InputIntervalRange(std::uint16_t& range, std::uint8_t types);
// Advances one element; true when it was advanced.
bool AdvanceElement(std::int32_t element, std::uint8_t types, std::uint16_t range);
// Runs over "\advance.sub" of the subsets folder and reports.
void AdvanceTopicReview(std::uint8_t types, std::uint16_t range);
std::string AdvanceReportText();
