// The system clock's local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"

namespace {

// The local time follows a time zone set anew at once, even within the second it last gave.
TEST(SystemClock, FollowsTimeZoneSetAnew) {
  IClock& saved = Clock();
  SetClock(nullptr);
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  const TDateTime utc = Now();
  setenv("TZ", "KVT-5", 1);  // five hours east
  tzset();
  const TDateTime east = Now();
  setenv("TZ", "UTC0", 1);
  tzset();
  const TDateTime back = Now();
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  SetClock(&saved);
  // A generous bound: the calls may lie seconds apart on a busy machine.
  EXPECT_NEAR((east - utc) * 24, 5.0, 0.05);
  EXPECT_NEAR((back - utc) * 24, 0.0, 0.05);
}

}  // namespace
