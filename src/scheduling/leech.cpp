/*
 * Pure arithmetic for the leech dialog: bar fractions from 0 to 1, and the mode left on closing.
 */
#include "scheduling/leech.h"

#include <algorithm>
#include <cmath>

int LeechDialogLeft = 0, LeechDialogTop = 0;

double LeechLapseFraction(int lapses, int m) {
  // Capping m at 29 keeps the divisor 30 - m above zero.
  m = std::clamp(m, 0, 29);
  const int l = std::max(std::min(lapses, 30), m);
  return double(l - m) / (30 - m);
}

double LeechIntervalFraction(int interval) {
  return std::min(std::log(double(std::max(interval, 1))) / std::log(3000.0), 1.0);
}

std::uint8_t LeechModeAfterClose(std::uint8_t mode, bool autoPostpone, bool autoForget) {
  if (autoPostpone) return 3;
  if (autoForget) return 2;
  return mode;
}
