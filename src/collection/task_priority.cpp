/*
 * Computes how urgent a task is and keeps the dates behind that figure consistent. TaskPriority
 * limits value and time in the caller's variables, divides one by the other and hands the quotient
 * to DeadlinePriority, which picks a rising or a declining formula. Those formulas need the
 * half-time on the right side of the deadline, so AdjustDeadline should run on the fields first;
 * otherwise a note is left and the plain priority stands. PriorityKey turns the result into an
 * integer for sorting.
 */
#include "collection/task_priority.h"

#include <cmath>
#include <exception>

#include "foundation/messages.h"

namespace {

// Just below the limits, as the comparisons have always been made.
const long double kBelowMax = std::nextafter(kMaxTaskPriority, 0.0L);
const long double kBelowMaxShown = std::nextafter(599999.0L, 0.0L);

void Note(TPriorityNotes* notes, const std::string& text) {
  if (notes)
    notes->Texts.insert(text);
  else
    ShowError(text);
}

// Rises towards p as the deadline nears: the factor is 1/2 at the half-time and tends to 1 at the
// deadline. With the deadline 10 days off and the half-time 5 days before it, f is 10 and the
// factor 1 - 10 / 15 = 1/3. No deadline (0) or one already reached gives p unweighted.
long double StandardPriority(double h, double d, long double p, TDateTime now, TPriorityNotes* notes) {
  try {
    if (d == 0 || !(d > now)) return p;
    if (!(h < d)) {
      Note(notes, "Halftime exceeds the deadline");
      return p;
    }
    const long double f = (long double)d - now;
    return p * (1 - f / (f + ((long double)d - h)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute deadline priority", &e);
    return p;
  }
}

// The mirror image of StandardPriority: the factor falls from 1 at the deadline to 1/2 at the
// half-time and on towards 0.
long double DeclinePriority(double h, double d, long double p, TDateTime now, TPriorityNotes* notes) {
  try {
    if (d == 0) return p;
    if (!(h > d)) {
      Note(notes, "Halftime preceeds the deadline");
      return p;
    }
    const long double g = (long double)now - d;
    // Up to the deadline the task keeps its plain priority; the formula would turn negative and then
    // divide by zero long before it.
    if (g <= 0) return p;
    return p * (1 - g / (g + ((long double)h - d)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute decline priority", &e);
    return p;
  }
}

}  // namespace

void TPriorityNotes::ShowCollected() {
  for (const std::string& text : Texts) ShowError(text);
  Texts.clear();
}

long double DeadlinePriority(std::uint8_t function, double halfTime, double deadline, long double p, TDateTime now,
                             TPriorityNotes* notes) {
  try {
    long double d = p;
    switch (function) {
      case dfStandard: d = StandardPriority(halfTime, deadline, p, now, notes); break;
      case dfPostDate: d = now < deadline ? 0 : p; break;
      case dfDecline:
      case dfPostDecline: d = DeclinePriority(halfTime, deadline, p, now, notes); break;
      default: return p;
    }
    // The smaller one matters for negative priorities: with p = -4 a factor of 1/2 gives -2, which
    // would rank higher, so -4 stays.
    return d < p ? d : p;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing deadline priority", &e);
    return p;
  }
}

long double TaskPriority(double& value, double& time, std::uint8_t function, double halfTime, double deadline,
                         TDateTime now, TPriorityNotes* notes) {
  // The floor also keeps a zero time out of the division. Together the two limits hold the
  // quotient to about 10000 x 60 = 600,000, the top priority.
  if (time < 1.0 / 60) time = 1.0 / 60;
  if (value > 10000) value = 10000;
  long double p = (long double)value / time;
  if (function != dfNone && function != dfKeep) {
    try {
      p = DeadlinePriority(function, halfTime, deadline, p, now, notes);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error computing priority", &e);
    }
  }
  if (p > kBelowMax) p = kMaxTaskPriority;
  // Tested last, because a value of 0 makes the quotient 0 and the weighting never raises it.
  if (value == 0) return kMaxTaskPriority;
  return p;
}

long double TaskPriority(double& value, double& time, std::uint8_t function, double halfTime, double deadline) {
  return TaskPriority(value, time, function, halfTime, deadline, Now());
}

bool AdjustDeadline(double& deadline, double& halfTime, std::uint8_t function, TDateTime today) {
  bool changed = false;
  try {
    switch (function) {
      case dfNone:
        if (deadline != 0 || halfTime != 0) {
          deadline = halfTime = 0;
          changed = true;
        }
        break;
      case dfStandard:
        // A deadline of 0 means none. Otherwise the half-time ends at least a day before it, which
        // keeps the divisor in StandardPriority positive.
        if (deadline != 0 && halfTime > deadline - 1) {
          halfTime = deadline - 1;
          changed = true;
        }
        break;
      case dfPostDate:
        if (halfTime != 0) {
          halfTime = 0;
          changed = true;
        }
        break;
      case dfDecline:
        if (deadline != 0) {
          deadline = 0;
          changed = true;
        }
        // This bound moves with today, so a record that fits now may need adjusting again
        // tomorrow.
        if (halfTime < today + 1) {
          halfTime = today + 1;
          changed = true;
        }
        break;
      case dfPostDecline:
        if (deadline != 0 && halfTime < deadline + 1) {
          halfTime = deadline + 1;
          changed = true;
        }
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adjusting deadline", &e);
  }
  return changed;
}

bool AdjustDeadline(double& deadline, double& halfTime, std::uint8_t function) {
  return AdjustDeadline(deadline, halfTime, function, Date());
}

void DefaultHalfTime(double& halfTime, std::uint8_t function, double deadline, TDateTime today) {
  try {
    switch (function) {
      case dfStandard:
        // Half the remaining days, rounded to a whole number: 7 days ahead gives 3.5 and so today
        // + 4. For a deadline already past the result would lie after it, and the next line moves
        // it back.
        halfTime = today + std::nearbyint((deadline - today) / 2);
        if (halfTime > deadline - 1) halfTime = deadline - 1;
        break;
      case dfPostDate: halfTime = 0; break;
      case dfPostDecline:
        // As far beyond the deadline as the deadline is from today: 3 days ahead gives today + 6.
        halfTime = today + 2 * (deadline - today);
        if (halfTime < deadline + 1) halfTime = deadline + 1;
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing default half-time", &e);
  }
}

void DefaultHalfTime(double& halfTime, std::uint8_t function, double deadline) {
  DefaultHalfTime(halfTime, function, deadline, Date());
}

std::int32_t PriorityKey(long double p) {
  // Priorities closer than about 0.001 can share a key. The bounds lie inside the 32-bit range, so
  // the cast cannot overflow even for a hugely negative value, which TaskPriority does not limit.
  long double k = p * 1000;
  if (k > 2000000000.0L) k = 2000000000.0L;
  if (k < -2000000000.0L) k = -2000000000.0L;
  return std::int32_t(std::nearbyint(k));
}

bool IsMaxPriority(long double p) { return p > kBelowMaxShown; }
