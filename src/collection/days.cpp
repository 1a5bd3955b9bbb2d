// Today's collection day and the conversions between day numbers, months and dates.
//
// The collection counts its own days from its first day (day 1); the header keeps that first day as a day
// number from 1980-01-01.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/use_statistics.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"

namespace {

// Cuts the time of day off a date by truncating toward zero. NaN, infinities and magnitudes above
// 1e15 are refused before the cast, because converting a double that does not fit an integer is
// undefined. WordDate catches the exception and turns it into a message and day 1.
std::int64_t WholeDays(TDateTime x) {
  if (!std::isfinite(x) || std::abs(x) > 1e15) throw std::overflow_error("Floating point overflow");
  return static_cast<std::int64_t>(std::trunc(x));
}

}  // namespace

// The shift is in hours and moves the start of the day past midnight: with a shift of 4, 03:59
// still belongs to the previous day and 04:00 opens the new one.
std::int32_t TDatabase::UncheckedToday() {
  const double shift = CollectionNeighbours().MidnightShift();
  // Rounded to whole milliseconds so that the shift hour itself starts the day.
  const TDateTime shifted = std::nearbyint((Now() - shift / 24.0) * 86400000.0) / 86400000.0;
  return WordDate(shifted);
}

// Computes the day once and then answers from TodayCache until RecomputeToday or FollowDayChange
// clears it. A failure is reported and answered with day 1.
std::int16_t TDatabase::Today() {
  try {
    if (TodayCache == 0) {
      const std::int32_t day = UncheckedToday();
      // Zero in the cache means "not computed yet", so a computed day 0, the day before the first
      // day, is kept as 1.
      TodayCache = day == 0 ? 1 : day;
    }
    // The cache is wider than the 16-bit result: without this check a large day number would wrap
    // silently in the cast.
    if (TodayCache < std::numeric_limits<std::int16_t>::min() || TodayCache > std::numeric_limits<std::int16_t>::max())
      throw std::range_error("Range check error: day " + std::to_string(TodayCache));
    return static_cast<std::int16_t>(TodayCache);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error determining today's date", &e);
    return 1;
  }
}

void TDatabase::RecomputeToday() {
  // Cleared first, so that whatever asks for Today in the steps below gets the new day.
  TodayCache = 0;
  CollectionNeighbours().StopLearning();
  if (IsOpen) {
    LoadOrCollectOutstanding(true);
    UpdateUseStatistics(*this);
  }
  CollectionNeighbours().RefreshStatistics();
}

// Returns true when the day has changed since it was cached. An empty cache gives nothing to
// compare with, so it counts as no change. Asking Today with the cache cleared forces a fresh
// computation.
bool TDatabase::FollowDayChange() {
  if (!IsOpen || TodayCache == 0) return false;
  const std::int32_t cached = TodayCache;
  TodayCache = 0;
  const std::int32_t now = Today();
  if (now == cached) return false;
  RecomputeToday();
  return true;
}

std::int32_t TDatabase::WordDate(TDateTime x) {
  try {
    // With FirstDay 100, a moment 107 whole days after BaseDate gives 107 - 100 + 1 = 8. The first
    // day itself gives 1, and earlier dates give 0 or less.
    const std::int64_t day = WholeDays(x) - WholeDays(BaseDate) - Header.FirstDay + 1;
    if (day < std::numeric_limits<std::int32_t>::min() || day > std::numeric_limits<std::int32_t>::max())
      throw std::overflow_error("Integer overflow");
    return static_cast<std::int32_t>(day);
  } catch (const std::exception&) {
    // The value that failed may be impossible to format as a date as well; its plain number is
    // then shown.
    std::string text;
    try {
      text = FormatDateTime("c", x);
    } catch (const std::exception&) {
      text = std::to_string(x);
    }
    ShowError("Wrong date conversion at WordDate: " + text);
    return 1;
  }
}

// The quiet counterpart of WordDate: a value that is not finite or does not fit answers 1 without
// a message.
std::int32_t TDatabase::DayNumberOfDateTime(TDateTime x) {
  if (!std::isfinite(x)) return 1;
  const double day = std::nearbyint(std::trunc(x) - DayNumberToDate(1) + 1);
  if (day < std::numeric_limits<std::int32_t>::min() || day > std::numeric_limits<std::int32_t>::max()) return 1;
  return static_cast<std::int32_t>(day);
}

std::int32_t TDatabase::DayNumberOfDate(int year, int month, int day) {
  try {
    return std::int32_t(DateToDayNumber(EncodeDate(year, month, day))) - Header.FirstDay + 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert date to day number", &e);
    return 1;
  }
}

// Clamps to 1..65535, since DayNumberOfDate gives 0 or a negative number for dates before the
// first day.
std::uint16_t DayNumberOfDateAtLeastOne(TDatabase& collection, int year, int month, int day) {
  const std::int32_t n = collection.DayNumberOfDate(year, month, day);
  if (n < 1) return 1;
  return n > 65535 ? 65535 : static_cast<std::uint16_t>(n);
}

std::int32_t TDatabase::DayNumberOfDateText(const std::string& text) { return WordDate(DateFromText(text)); }

// The inverse of WordDate for whole days: with FirstDay 100, day 8 gives BaseDate + 107.
TDateTime TDatabase::DayNumberToDate(std::int32_t n) const {
  return BaseDate + double(Header.FirstDay) + double(n) - 1.0;
}

// The outputs come in the order year, day, month, unlike those of DecodeDate; callers must keep to
// it.
void TDatabase::DayNumberToYMD(std::int32_t n, int& year, int& day, int& month) const {
  DecodeDate(DayNumberToDate(n), year, month, day);
}

// Month 1 is the calendar month holding day 1. If that is a November, n = 3 gives mm = 3 + 11 - 1
// = 13, which carries one year and becomes January. On failure month and year keep the caller's
// values.
void TDatabase::MonthNumberToDate(std::int32_t n, int& month, int& year) {
  try {
    int y = 0, m = 0, d = 0;
    DecodeDate(DayNumberToDate(1), y, m, d);
    std::int64_t mm = std::int64_t(n) + m - 1;
    std::int64_t yy = y;
    if (mm > 12) {
      yy += (mm - 1) / 12;
      mm = (mm - 1) % 12 + 1;
    }
    month = int(mm);
    year = int(yy);
  } catch (const std::exception&) {
    ShowError("Cannot convert month number to date");
  }
}

std::int32_t TDatabase::MonthNumberOfDay(int year, int month) {
  try {
    int Y = 0, M = 0, d = 0;
    DecodeDate(DayNumberToDate(1), Y, M, d);
    if (year == Y) return month >= M ? month - M + 1 : 0;
    // 13 - M counts the months left in the first year, its first month included. From a November,
    // January of the next year is 2 + 0 + 1 = 3.
    if (year > Y) return (13 - M) + (year - Y - 1) * 12 + month;
    return 0;
  } catch (const std::exception&) {
    ShowError("Cannot determine the month number");
    return 0;
  }
}

std::string TDatabase::TodayText() {
  const TDateTime date = DayNumberToDate(Today());
  // Whole hours from the decoded time: a fraction of a day is not exact at 04:00.
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(Now(), hour, minute, second, msec);
  // The hour is the clock's while the date is the shifted one: at 02:00 with a shift of 4 the text
  // shows the previous day, marked as night.
  const bool night = hour < CollectionNeighbours().MidnightShift();
  return FormatDateTime(night ? "\"Night\" c (ddd)" : "c (ddd)", date);
}
