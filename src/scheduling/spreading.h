#pragma once
// Changing the priorities of a set at once: increase or decrease by a factor within limits, or spread
// evenly or in proportion over a range of percentages (subset operation codes 9 to 12).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TQueue;

enum TSpreadCode : std::uint8_t { scNone = 0, scSpread = 9, scSpreadProportional = 10, scIncrease = 11, scDecrease = 12 };

// Program-wide values kept between uses of the dialog.
struct TSpreadValues {
  double Change = 100, Minimum = 0, Maximum = 100;
  std::uint8_t Code = scNone;  // the previous operation, none before the first use
};
extern TSpreadValues SpreadValues;

// The state of one run (what the collection's subset operation keeps for it).
struct TSpreadState {
  std::uint8_t Code = scNone;
  double Minimum = 0, Maximum = 100, Change = 100;
  double Smallest = 100, Largest = 0;
  double Step = 0;
  std::int32_t Count = 0;
  std::int32_t Index = 0;
};
extern TSpreadState SpreadState;

// The dialog's edits as typed, and what reading them gives.
struct TSpreadInputs {
  std::uint8_t Code = scSpread;
  bool Limits = true;
  std::string Change, Minimum, Maximum;
};
// The limits reading the dialog puts on a range: an empty spread range widened by 0.1 each side, the
// ends kept to 0..99 and 0.0001..100, swapped when the minimum exceeds the maximum.
void LimitSpreadRange(bool spread, double& minimum, double& maximum);
// False (with the error shown) when a field needed by the choice is not a number.
bool ReadSpreadInputs(const TSpreadInputs& in, TSpreadValues& out);
// Free positions between two neighbours of a spread set of n over positions pmin..pmax; 0 for one element.
std::int32_t SpreadStep(std::int32_t n, std::int32_t pmin, std::int32_t pmax);

// Asks (ISchedulingNeighbours::AskSpreadPriorities), tests the range and prepares SpreadState; false
// leaves everything unchanged.
bool ChangeSubsetPriorities(const TQueue& set);
// The new percentage of one element (index already advanced), or a negative value when it stays.
double SpreadTarget(double priority, std::uint8_t status);
void ChangeElementPriority(std::int32_t element, std::uint8_t status);

