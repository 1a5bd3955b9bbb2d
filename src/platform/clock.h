#pragma once
// Time and randomness come through here so that tests can fix them.
#include <cstdint>

// Days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;

class IClock {
public:
  virtual ~IClock() = default;
  virtual TDateTime Now() = 0;           // local date and time
  virtual std::uint64_t TickMs() = 0;    // monotonic milliseconds
};

class IRandomSource {
public:
  virtual ~IRandomSource() = default;
  virtual std::uint32_t Next() = 0;      // uniformly distributed 32 bits
  virtual void Seed(std::uint32_t seed) = 0;
};

// The clock and random source in force; a null argument restores the system ones.
IClock& Clock();
void SetClock(IClock* clock);
IRandomSource& RandomSource();
void SetRandomSource(IRandomSource* source);

TDateTime Now();
TDateTime Date();                        // today at midnight
std::uint64_t TickCount();
// A whole number in 0 .. range-1 (0 when range <= 0).
int Random(int range);
// A real in [0, 1).
double RandomReal();
void Randomize();
