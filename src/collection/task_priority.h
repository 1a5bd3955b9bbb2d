#pragma once
// The priority of a task: its value over its time, weighted by its deadline function. Pure functions
// of the task's fields and the moment given; the overloads without a moment use the program's clock.
// Priorities are extended reals so that the limits compare as they always have.
#include <cstdint>
#include <set>
#include <string>

#include "platform/clock.h"

// Deadline functions of a task (a record holds 0..4; 5 asks an update to keep the stored one).
enum TDeadlineFunction : std::uint8_t {
  dfNone = 0,
  dfStandard = 1,
  dfPostDate = 2,
  dfDecline = 3,
  dfPostDecline = 4,
  dfKeep = 5
};

inline constexpr long double kMaxTaskPriority = 600000.0L;

// Where the weighting's complaints go. Without one they are shown at once; a sort collects them and
// shows each text once when it is done.
struct TPriorityNotes {
  std::set<std::string> Texts;
  void ShowCollected();
};

// The limits on time and value change the caller's variables. Only a value of exactly 0 (an unevaluated
// task) gives the top priority; a negative value gives a negative priority.
long double TaskPriority(double& value, double& time, std::uint8_t function, double halfTime, double deadline,
                         TDateTime now, TPriorityNotes* notes = nullptr);
long double TaskPriority(double& value, double& time, std::uint8_t function, double halfTime, double deadline);
// The weighted priority, never above p; p itself for a function other than 1 to 4.
long double DeadlinePriority(std::uint8_t function, double halfTime, double deadline, long double p, TDateTime now,
                             TPriorityNotes* notes = nullptr);
// Makes deadline and half-time fit the function; true when either changed. today is the date at midnight.
bool AdjustDeadline(double& deadline, double& halfTime, std::uint8_t function, TDateTime today);
bool AdjustDeadline(double& deadline, double& halfTime, std::uint8_t function);
// The half-time proposed for a deadline (unchanged for None and Decline).
void DefaultHalfTime(double& halfTime, std::uint8_t function, double deadline, TDateTime today);
void DefaultHalfTime(double& halfTime, std::uint8_t function, double deadline);
// The sort key of a priority: p x 1000 limited to +-2,000,000,000, to the nearest integer.
std::int32_t PriorityKey(long double p);
// The grid's and the exports' "max": at or above 599999.
bool IsMaxPriority(long double p);
