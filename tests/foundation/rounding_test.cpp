/*
 * Checks two conversions from double to an integer type, one to the nearest value with ties to
 * even and one cutting toward zero.
 */
#include "foundation/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Rounding, ToTheNearestSendsHalvesToTheEvenNeighbour) {
  const struct {
    double x;
    int nearest;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {337.92, 338}, {-0.51, -1}, {0.49999, 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundNearest(c.x), c.nearest) << c.x;
  EXPECT_EQ(RoundNearest<std::int64_t>(4294967296.5), 4294967296LL);
}

TEST(Rounding, TheWholePartDropsTheFractionTowardZero) {
  const struct {
    double x;
    int whole;
  } cases[] = {{0.99, 0}, {1.5, 1}, {-0.99, 0}, {-1.5, -1}, {-2.0, -2}, {9840.9999, 9840}};
  for (const auto& c : cases) EXPECT_EQ(WholePart(c.x), c.whole) << c.x;
  // The input lies below INT32_MIN, but its whole part is exactly INT32_MIN, so the result still
  // fits.
  EXPECT_EQ(WholePart<std::int32_t>(-2147483648.7), INT32_MIN);
}
