/*
 * Converts between TDateTime values, 16-bit day numbers and texts, and also waits and reports
 * timings. A TDateTime counts days: its whole part is the date, its fraction the time of day. The
 * date parsers begin with today's date, so a text they cannot read still yields a usable value.
 * Doubles handed in by callers are checked for range before they are cast to integers, because
 * casting one that does not fit is undefined.
 */
#include "foundation/dates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "platform/message_pump.h"
#include "platform/paths.h"

namespace {

// Turns ValInteger's error code into an exception, so that ParseDottedDate can leave from the day,
// the month or the year through one catch.
std::int32_t StrToInt(const std::string& text) {
  std::int32_t value = 0;
  if (ValInteger(text, value) != 0) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

std::string TwoDigits(long long n) {
  std::string t = std::to_string(n);
  return t.size() == 1 ? "0" + t : t;
}

// The search resumes where the last match was cut out. what must not be empty: an empty match
// would be found at the same spot forever.
void EraseAll(std::string& text, const std::string& what) {
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p)) text.erase(p, what.size());
}

}  // namespace

std::uint16_t DateToDayNumber(TDateTime date) {
  if (!std::isfinite(date) || std::fabs(date) > 1e9) throw std::out_of_range("Range check error");
  // Both sides are truncated first, so the time of day drops out: 29222.75 gives day 1.
  const long long n = static_cast<long long>(std::trunc(date)) - static_cast<long long>(std::trunc(BaseDate));
  if (n < 0 || n > 65535) throw std::out_of_range("Range check error");
  return static_cast<std::uint16_t>(n);
}

TDateTime DayNumberToDate(std::uint16_t day) { return BaseDate + day; }

TDateTime ParseDottedDate(const std::string& text, bool* read) {
  // Set before parsing, so that an exception from one of the parts leaves today as the answer.
  TDateTime result = Date();
  if (read) *read = false;
  try {
    std::string rest = text;
    std::string token;
    NextToken(rest, '.', token);
    std::int32_t day = StrToInt(token);
    // An impossible day or month is repaired and parsing goes on; the message appears even for a
    // caller that passes read, who can still get true.
    if (day == 0 || day >= 32) {
      ShowError("Wrong day: " + text);
      day = 1;
    }
    NextToken(rest, '.', token);
    std::int32_t month = StrToInt(token);
    if (month == 0 || month > 12) {
      ShowError("Wrong month: " + text);
      month = 1;
    }
    // Whatever follows the second dot is the year: 86 becomes 2086, 87 becomes 1987.
    std::int32_t year = StrToInt(rest);
    // Four digits are a full year (1900 included); only short years get a century.
    if (year < 1000) year = year < 87 ? 2000 + year : 1900 + year;
    result = EncodeDate(year, month, day);
    if (read) *read = true;
  } catch (const std::exception& e) {
    if (!read) ShowErrorWithException("Cannot convert date: " + text, &e);
  }
  return result;
}

// Looks at the first "20" and the first "19" of the remaining text, then cuts past the nearer one
// and tries again. In "2099, 2005" the 2099 is out of range, the cut leaves "9, 2005", and the
// second pass returns 2005.
int YearInText(const std::string& text) {
  std::string rest = text;
  for (;;) {
    const std::size_t a = rest.find("20");
    const std::size_t b = rest.find("19");
    // The original kept these positions in a byte.
    if ((a != std::string::npos && a + 1 > 255) || (b != std::string::npos && b + 1 > 255))
      throw std::out_of_range("Range check error");
    std::int32_t year = 0;
    if (a != std::string::npos && ValInteger(rest.substr(a, 4), year) == 0 && year >= 2000 && year <= 2098)
      return year;
    if (b != std::string::npos && ValInteger(rest.substr(b, 4), year) == 0 && year >= 1900 && year <= 1999)
      return year;
    if (a == std::string::npos && b == std::string::npos) return 0;
    // npos is the largest value of its type, so min picks the position that exists when the other
    // search failed.
    const std::size_t first = std::min(a, b);
    rest.erase(0, std::min(rest.size(), first + 3));
    if (rest.empty()) return 0;
  }
}

int MonthFromText(const std::string& text) {
  try {
    // Months are tried in calendar order, so the lowest month wins, not the one that stands first
    // in the text.
    for (int month = 1; month <= 12; ++month)
      if (FindNoCase(text, MonthShortName(month)) != std::string::npos) return month;
  } catch (const std::exception&) {
    ShowError("Cannot extract month \"" + text + "\"");
  }
  return 0;
}

// Year and day are arbitrary here, since "mmm" prints just the month.
std::string MonthShortName(int month) { return FormatDateTime("mmm", EncodeDate(2000, month, 1)); }

// Reads year, month and day in that order and cuts out what it has used. With English month names,
// "2015 Mar 4" loses "2015", then "Mar", and leaves 4 as the day; had the year stayed, its "20"
// would be taken for the day.
TDateTime DateFromText(const std::string& text) {
  const TDateTime today = Date();
  try {
    int year = 0, month = 0, day = 0;
    DecodeDate(today, year, month, day);
    std::string rest = text;
    const int found = YearInText(rest);
    // Accepts 1991 to 2098; otherwise today's year stays.
    if (found > 1990 && found < 2099) {
      year = found;
      EraseAll(rest, std::to_string(found));
    }
    for (int m = 1; m <= 12; ++m) {
      const std::string name = MonthShortName(m);
      const std::size_t p = FindNoCase(rest, name);
      if (p != std::string::npos) {
        month = m;
        rest.erase(p, name.size());
        break;
      }
    }
    // Counts down so that two-digit days win: "12" is read as 12, not as 1 or 2.
    for (int d = 31; d >= 1; --d) {
      if (rest.find(std::to_string(d)) != std::string::npos) {
        day = d;
        break;
      }
    }
    // A day of 31, from the text or from today, would not fit a shorter month; February 2015
    // brings it down to 28.
    if (day > DaysInMonth(year, month)) day = DaysInMonth(year, month);
    return EncodeDate(year, month, day);
  } catch (const std::exception&) {
    ShowError("Error extracting date");
    return today;
  }
}

// DayOfWeek counts from Sunday as 1: Sunday gives (1 + 5) % 7 + 1 = 7 and Monday (2 + 5) % 7 + 1 =
// 1.
int DayOfWeekMondayFirst(TDateTime date) { return (DayOfWeek(date) + 5) % 7 + 1; }

bool FileModifiedDate(const std::string& fileName, TDateTime& date) {
  namespace fs = std::filesystem;
  using namespace std::chrono;
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(ResolveCaseInsensitive(fileName), ec);
  if (ec) return false;
  const auto stamp = file_clock::to_sys(written);
  const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(stamp));
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  // tm_year counts from 1900 and tm_mon from 0.
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return false;
  // Adds the time as a fraction of a day: 06:00:00 is 21600 / 86400 = 0.25.
  date += (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
  return true;
}

std::string FileDateText(const std::string& fileName) {
  TDateTime date = 0;
  if (!FileModifiedDate(fileName, date)) return "Unknown";
  return FormatDateTime("mmm d, yyyy, ddd, hh:nn", date);
}

std::string RepetitionTimeText(double duration) {
  std::string result = "0";
  try {
    if (!std::isfinite(duration) || std::fabs(duration) > 1e9)
      throw std::domain_error("Invalid floating point operation");
    const long long days = static_cast<long long>(std::trunc(duration));
    const double fraction = duration - static_cast<double>(days);
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(fraction, h, m, s, ms);
    // The unit is chosen by the fraction alone, without the whole days: 1.5 gives "1d 12h 0m 0s"
    // and 2.0 gives "2d 0 sec.".
    if (fraction >= 1.0 / 24)
      result = std::to_string(h) + "h " + std::to_string(m) + "m " + std::to_string(s) + "s";
    else if (fraction < 1.0 / 1440)
      result = std::to_string(s) + " sec.";
    else
      result = std::to_string(m) + "m " + std::to_string(s) + "sec";
    if (days > 0) result = std::to_string(days) + "d " + result;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error formatting repetition time", &e);
  }
  return result;
}

// Takes out average years, then average months, rounding each span to whole days. For 400 days:
// one year leaves 400 - 365 = 35, one month leaves 35 - 30 = 5.
std::string DaysToDurationText(std::uint16_t days) {
  // 65535 days stay far below 255 years, so the parts always fit.
  const int years = static_cast<int>(std::trunc(days / 365.25));
  const double rest = days - std::nearbyint(years * 365.25);
  const int months = static_cast<int>(std::trunc(rest / 30.44));
  const double left = rest - std::nearbyint(months * 30.44);
  std::string text;
  if (years > 0) text += std::to_string(years) + "yr ";
  if (months > 0) text += std::to_string(months) + "mth ";
  return text + std::to_string(static_cast<int>(left)) + " day(s)";
}

std::string HoursToTimeText(bool wrap, double hours) {
  if (!std::isfinite(hours) || std::fabs(hours) >= 2147483647.0) throw std::range_error("Range check error");
  long long h = static_cast<long long>(std::trunc(hours));
  long long minutes = static_cast<long long>(std::nearbyint((hours - static_cast<double>(h)) * 60));
  // Rounding can reach 60 minutes. The carry must come before the wrap: 23.999 becomes 24:00 and
  // then, with wrap, 00:00.
  if (minutes == 60) {
    minutes = 0;
    ++h;
  }
  if (wrap && h > 23) h %= 24;
  return TwoDigits(h) + ":" + TwoDigits(minutes);
}

std::string HoursToClockText(double hours) { return HoursToTimeText(true, hours); }

bool ParseDurationText(const std::string& text, double& hours) {
  hours = 0;
  std::string rest = text;
  TrimCharSet(rest, MakeCharSet("\n\r ,.:"), true, true);
  std::string a, b, c;
  NextToken(rest, ':', a);
  NextToken(rest, ':', b);
  NextToken(rest, ':', c);
  // Missing parts are the leading ones, so the texts move right until the seconds are filled:
  // "5:30" ends as b = "5" and c = "30", "7" as c = "7".
  if (b.empty()) {
    b = a;
    a.clear();
  }
  if (c.empty()) {
    c = b;
    b = a;
    a.clear();
  }
  double h = 0, m = 0, s = 0;
  if (!a.empty() && ValReal(a, h) != 0) return false;
  if (!b.empty() && ValReal(b, m) != 0) return false;
  if (ValReal(c, s) != 0) return false;
  hours = m / 60 + h + s / 3600;
  return hours >= 0;
}

void WaitSeconds(double seconds) {
  const double ms = std::nearbyint(seconds * 1000);
  // Negative, infinite and NaN waits become 0; the upper clamp keeps the cast within range.
  const long long wait = std::isfinite(ms) ? static_cast<long long>(std::fmin(std::fmax(ms, 0.0), 9.0e15)) : 0;
  const std::uint64_t start = TickCount();
  for (;;) {
    // Runs before the time check, so even a wait of 0 handles the pending messages once.
    ProcessPendingMessages();
    if (static_cast<long long>(TickCount() - start) >= wait) return;
    // Waiting in small steps keeps the wait from taking a whole processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ShowTiming(std::int32_t count, TDateTime start, TDateTime stop) {
  // Dividing a double by 0 would not throw by itself but print an infinite or undefined time.
  if (count == 0) throw std::domain_error("Floating point division by zero");
  ShowInformation("Time=" + FormatFloat("0.#######", (stop - start) * 86400000.0 / count) + " ms");
}

bool NeedsDateCheck(TDateTime now, TDateTime lastUsed) { return now < lastUsed - 0.5 || now > lastUsed + 10; }
