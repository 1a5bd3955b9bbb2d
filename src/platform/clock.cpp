/*
 * Supplies the program's time and random numbers through two replaceable sources, the system ones
 * until others are set. The free functions at the end go through the current pointers, so a
 * replacement takes effect from the next call. The pointers own nothing: a source that was set
 * must live until it is replaced.
 */
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <random>

namespace {

class SystemClock final : public IClock {
public:
  TDateTime Now() override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // A bulk add asks for the time with every element: the local date and second are converted once
    // a second (again when the time zone was set anew).
    thread_local struct {
      std::time_t t = -1;
      long zone = 0;
      const char* name = nullptr;
      double days = 0, secs = 0;
    } last;
    // The zone name is compared by pointer, not by text; a change of daylight saving comes with a
    // new second and so is picked up too.
    if (t != last.t || timezone != last.zone || tzname[0] != last.name) {
      std::tm local{};
      localtime_r(&t, &local);
      // Days from 1899-12-30 to the local civil date.
      const year_month_day ymd{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)},
                               day{unsigned(local.tm_mday)}};
      // 1970-01-01, for example, gives 25569.
      last.days = double((sys_days{ymd} - sys_days{year{1899} / December / 30}).count());
      last.secs = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
      last.t = t;
      last.zone = timezone;
      last.name = tzname[0];
    }
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return last.days + (last.secs + ms / 1000.0) / 86400.0;
  }
  std::uint64_t TickMs() override {
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

class SystemRandom final : public IRandomSource {
public:
  SystemRandom() : engine_(std::random_device{}()) {}
  std::uint32_t Next() override { return std::uint32_t(engine_()); }
  void Seed(std::uint32_t seed) override { engine_.seed(seed); }

private:
  std::mt19937 engine_;
};

SystemClock systemClock;
SystemRandom systemRandom;
IClock* currentClock = &systemClock;
IRandomSource* currentRandom = &systemRandom;

}  // namespace

IClock& Clock() { return *currentClock; }
void SetClock(IClock* clock) { currentClock = clock ? clock : &systemClock; }
IRandomSource& RandomSource() { return *currentRandom; }
void SetRandomSource(IRandomSource* source) { currentRandom = source ? source : &systemRandom; }

TDateTime Now() { return currentClock->Now(); }
TDateTime Date() { return std::floor(Now()); }
std::uint64_t TickCount() { return currentClock->TickMs(); }

int Random(int range) {
  if (range <= 0) return 0;
  // Scales the 32 bits down instead of taking a remainder: for range 6, 0x80000000 gives 3 and the
  // largest value, 0xFFFFFFFF, gives 5, so range itself is not reached.
  return int((std::uint64_t(currentRandom->Next()) * std::uint64_t(range)) >> 32);
}

double RandomReal() { return currentRandom->Next() / 4294967296.0; }

// Seeds whichever source is in force, a replaced one included.
void Randomize() { currentRandom->Seed(std::random_device{}()); }
