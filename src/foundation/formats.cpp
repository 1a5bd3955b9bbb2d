/*
 * Turns numbers and dates into text by pattern, and converts between serial dates and calendar
 * fields. FormatFloat sends plain patterns such as "0.00" straight to FixedText; for others it
 * picks a section, scans its placeholders, rounds the value, then walks the section again to place
 * the digits. Dates are rounded to milliseconds by SplitDateTime, decoded into fields and written
 * by TDateTimeWriter::Append, which calls itself for formats held in the settings. Overloads
 * without a settings argument read the shared object of FormatSettings() at call time, so a change
 * there affects later calls. FloatToStr is also the fallback of FormatFloat and FormatFixed from
 * 1e18 upward.
 */
#include "foundation/formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr long long kMsPerDay = 86400000;
// Added to a day count from 1970 it gives the whole part of a TDateTime; subtracted, it leads back
// to the count CivilFromDays takes.
constexpr long long kUnixEpochSerial = 25569;  // 1970-01-01

char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so that a leap day is the last day of its year and shifts no
  // later month. 1970-01-01 becomes year 1969, day 306.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years: -1 falls in era -1,
  // not era 0, which keeps yoe within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here. (153 * month + 2) / 5 gives the days before it: 0, 31, 61, 92 and so
  // on. The -3 wraps in unsigned arithmetic and comes out right for m > 2.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era in
  // year 399: (146096 - 100 + 4 - 1) / 365 = 399, where without it the result would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the March-based year before, so they move on to the
  // next calendar year.
  year = static_cast<int>(y + (month <= 2));
}

struct TSplitDateTime {
  long long days;  // whole days since 1899-12-30, truncated toward zero
  long long ms;    // milliseconds of the time of day
};

TSplitDateTime SplitDateTime(TDateTime value) {
  // NaN would pass the magnitude test, hence the separate finite check. The limit of 1e8 days
  // keeps the millisecond total near 8.64e15, well inside long long, and the year inside int.
  if (!std::isfinite(value) || std::fabs(value) > 1.0e8) throw std::domain_error("Invalid floating point operation");
  // Rounding the total before it is split lets a time just short of midnight carry into the next
  // day, so date and time agree. -1.25 gives -108000000 ms: day -1 and 21600000 ms, which is
  // 06:00.
  const long long total = static_cast<long long>(std::nearbyint(value * 86400000.0));
  return {total / kMsPerDay, std::llabs(total) % kMsPerDay};
}

// ---- numbers ----

// Cuts `digits` to its first `keep` digits, rounding to the nearest on the digits cut off (the exact
// expansion), an exact half to the even neighbour. A carry out of the first digit adds a leading '1';
// true then.
bool RoundDigits(std::string& digits, std::size_t keep) {
  // keep must not exceed the length, or substr throws. With keep 2, "1250" gives "12", "1350"
  // gives "14", and "996" gives "100" with true returned.
  const std::string cut = digits.substr(keep);
  digits.resize(keep);
  if (cut.empty() || cut[0] < '5') return false;
  const bool half = cut[0] == '5' && cut.find_first_not_of('0', 1) == std::string::npos;
  // With no digit kept, the neighbour below a half is 0, which counts as even.
  if (half && (keep == 0 || (digits[keep - 1] - '0') % 2 == 0)) return false;
  // Trailing nines turn to zeros until a digit is found that can take the carry; i ends just past
  // that digit.
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    return true;
  }
  ++digits[i - 1];
  return false;
}

// Digits of |value| rounded to `decimals` places, an exact half to the even neighbour: the whole part
// without leading zeros (empty for 0) and exactly `decimals` fraction digits. |value| < 1e18.
void RoundFixed(double absValue, int decimals, std::string& whole, std::string& fraction) {
  // to_chars rounds the exact binary value, a true half to the even neighbour; the statistics of each
  // review print dozens of numbers, so nothing past the places shown is printed.
  char small[96];
  std::string large;
  char* text = small;
  std::size_t room = sizeof small;
  // Below 1e18 the whole part has at most 18 digits, so 24 extra bytes cover it and the point.
  // Long runs of fraction placeholders move to the heap.
  if (std::size_t(decimals) + 24 > room) {
    large.assign(std::size_t(decimals) + 24, '\0');
    text = large.data();
    room = large.size();
  }
  const char* end = std::to_chars(text, text + room, absValue, std::chars_format::fixed, decimals).ptr;
  // With zero decimals to_chars writes no point, so the whole part ends at the end of the text.
  const char* point = decimals > 0 ? end - decimals - 1 : end;
  const char* first = text;
  while (first < point && *first == '0') ++first;
  whole.assign(first, point);
  fraction.assign(decimals > 0 ? point + 1 : end, end);
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// A pattern's sections (positive; negative; zero), kept in place: figures are formatted dozens of times a review.
struct TSections {
  // These are views into the pattern handed to SplitSections, whose text must outlive them.
  std::array<std::string_view, 3> part;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  std::string_view operator[](std::size_t k) const { return part[k]; }
  // There is no bounds check: SplitSections stops cutting after two semicolons, so it pushes at
  // most three sections.
  void push_back(std::string_view section) { part[count++] = section; }
};

TSections SplitSections(std::string_view pattern) {
  TSections sections;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      // Further semicolons stay in the third section and are printed as ordinary characters:
      // "0;-0;a;b" has "a;b" for zero.
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is pushed even when empty, so there is at least one section. An empty second or third
  // one is later treated as absent by FormatFloat.
  sections.push_back(pattern.substr(start));
  return sections;
}

struct TSectionScan {
  int digitCount = 0;
  int decimalIndex = -1;   // placeholders before the decimal point
  int forcedWhole = 0;     // whole-number places that always show a digit
  int forcedFraction = 0;  // fraction places that always show a digit
  bool thousands = false;
};

TSectionScan ScanSection(std::string_view section) {
  TSectionScan s;
  // firstZero is the index of the first '0' among the placeholders, lastZero the count just after
  // the last one. For "#,##0.00#" they are 3 and 6 with the point at 4, so one whole digit and two
  // of three decimals are forced.
  int firstZero = -1;
  int lastZero = -1;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '#') {
      ++s.digitCount;
    } else if (c == '0') {
      if (firstZero < 0) firstZero = s.digitCount;
      ++s.digitCount;
      lastZero = s.digitCount;
    } else if (c == '.') {
      if (s.decimalIndex < 0) s.decimalIndex = s.digitCount;
    } else if (c == ',') {
      s.thousands = true;
    } else if (c == '\'' || c == '"') {
      // Quoted characters must not count as placeholders. An unclosed quote runs to the end, and
      // the writing loop in FormatFloat has to skip in the same way, or digits would land in wrong
      // places.
      const std::size_t close = section.find(c, i + 1);
      i = close == std::string_view::npos ? section.size() : close;
    }
  }
  if (s.decimalIndex < 0) s.decimalIndex = s.digitCount;
  if (firstZero >= 0 && firstZero < s.decimalIndex) s.forcedWhole = s.decimalIndex - firstZero;
  if (lastZero > s.decimalIndex) s.forcedFraction = lastZero - s.decimalIndex;
  return s;
}

// Decodes a value once and appends text to out. Formats nested through the settings use the same
// fields and the same output.
class TDateTimeWriter {
public:
  TDateTimeWriter(TDateTime value, const TFormatSettings& settings) : s_(settings) {
    const TSplitDateTime split = SplitDateTime(value);
    CivilFromDays(split.days - kUnixEpochSerial, year_, month_, day_);
    // The remainder can be -6..6; adding 13 makes it positive before the second modulo. Day 0
    // gives 7 (Saturday), day 1 gives 1 (Sunday), day -1 gives 6 (Friday).
    weekday_ = static_cast<int>(((split.days % 7) + 13) % 7) + 1;
    hour_ = static_cast<int>(split.ms / 3600000);
    minute_ = static_cast<int>(split.ms / 60000 % 60);
    second_ = static_cast<int>(split.ms / 1000 % 60);
    msec_ = static_cast<int>(split.ms % 1000);
  }

  void Append(std::string_view format, int level);
  std::string out;

private:
  void Number(int n, int digits) {
    std::string t = std::to_string(n);
    // Pads but does not cut: 5 in width 2 gives "05", while 12 in width 1 stays "12".
    if (static_cast<int>(t.size()) < digits) t.insert(0, static_cast<std::size_t>(digits) - t.size(), '0');
    out += t;
  }

  // Held by reference, so the settings must outlive the writer.
  const TFormatSettings& s_;
  int year_ = 0, month_ = 0, day_ = 0, weekday_ = 0;
  int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

bool StartsWithAscii(std::string_view text, std::size_t at, std::string_view what) {
  // The subtraction is unsigned, so at must not lie beyond the end of text. The second argument
  // has to be in capitals, because case is folded in text alone.
  if (text.size() - at < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (AsciiUpperChar(text[at + k]) != what[k]) return false;
  return true;
}

void TDateTimeWriter::Append(std::string_view format, int level) {
  // A settings format that names itself ("c" inside the short date format) stops one level down.
  if (level >= 2) return;
  // Remembers the last letter token so that "mm" after an hour means minutes. Separators and
  // quoted text leave it alone, so "hh:mm" works; another letter in between, as in "hxmm", makes
  // it the month again.
  char lastToken = ' ';
  // Local to one call: once set, it holds for later hours in the same format, but a marker in the
  // outer pattern does not reach a time format nested through 't'.
  bool twelveHour = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const char starter = format[i++];
    char token = AsciiUpperChar(starter);
    if (IsAsciiLetter(token)) {
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    auto count = [&] {
      // The run is compared with the letter as written, so "mM" is two one-letter tokens and not
      // "mm".
      int n = 1;
      while (i < format.size() && format[i] == starter) {
        ++n;
        ++i;
      }
      return n;
    };
    switch (token) {
      case 'Y': {
        const int n = count();
        if (n <= 2)
          Number(year_ % 100, 2);
        else
          Number(year_, 4);
        break;
      }
      case 'M': {
        const int n = count();
        if (n <= 2)
          Number(month_, n);
        else if (n == 3)
          out += s_.ShortMonthNames[static_cast<std::size_t>(month_ - 1)];
        else
          out += s_.LongMonthNames[static_cast<std::size_t>(month_ - 1)];
        break;
      }
      case 'D': {
        const int n = count();
        if (n <= 2)
          Number(day_, n);
        else if (n == 3)
          out += s_.ShortDayNames[static_cast<std::size_t>(weekday_ - 1)];
        else if (n == 4)
          out += s_.LongDayNames[static_cast<std::size_t>(weekday_ - 1)];
        else if (n == 5)
          Append(s_.ShortDateFormat, level + 1);
        else
          Append(s_.LongDateFormat, level + 1);
        break;
      }
      case 'H': {
        const int n = count();
        // The 12-hour clock applies when an am/pm marker follows before the next hour.
        char quote = 0;
        // Looks ahead without moving i. Quoted text is skipped, and the search ends at the first
        // 'a' or at the next 'h', whether or not a marker was found.
        for (std::size_t p = i; p < format.size(); ++p) {
          const char c = format[p];
          if (quote) {
            if (c == quote) quote = 0;
            continue;
          }
          if (c == '\'' || c == '"') {
            quote = c;
          } else if (c == 'a' || c == 'A') {
            if (StartsWithAscii(format, p, "AM/PM") || StartsWithAscii(format, p, "A/P") ||
                StartsWithAscii(format, p, "AMPM"))
              twelveHour = true;
            break;
          } else if (c == 'h' || c == 'H') {
            break;
          }
        }
        int h = hour_;
        if (twelveHour) {
          // Midnight shows as 12 and 13 as 1; noon stays 12.
          if (h == 0)
            h = 12;
          else if (h > 12)
            h -= 12;
        }
        Number(h, n > 2 ? 2 : n);
        break;
      }
      case 'N': {
        const int n = count();
        Number(minute_, n > 2 ? 2 : n);
        break;
      }
      case 'S': {
        const int n = count();
        Number(second_, n > 2 ? 2 : n);
        break;
      }
      case 'Z': {
        const int n = count();
        Number(msec_, n > 3 ? 3 : n);
        break;
      }
      case 'T': {
        const int n = count();
        Append(n == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, level + 1);
        break;
      }
      case 'A': {
        // The starter has already been consumed, so the marker begins one position back.
        const std::size_t p = i - 1;
        if (StartsWithAscii(format, p, "AM/PM")) {
          // The text is taken from the pattern itself and keeps its case: "am/pm" gives "pm" in
          // the afternoon, "AM/PM" gives "PM". The ampm form takes its text from the settings
          // instead.
          out += format.substr(hour_ >= 12 ? p + 3 : p, 2);
          i = p + 5;
          twelveHour = true;
        } else if (StartsWithAscii(format, p, "A/P")) {
          out += format.substr(hour_ >= 12 ? p + 2 : p, 1);
          i = p + 3;
          twelveHour = true;
        } else if (StartsWithAscii(format, p, "AMPM")) {
          out += hour_ < 12 ? s_.TimeAMString : s_.TimePMString;
          i = p + 4;
          twelveHour = true;
        } else if (StartsWithAscii(format, p, "AAAA")) {
          // Four letters are tested before three, because "AAA" would match the start of "AAAA" as
          // well.
          out += s_.LongDayNames[static_cast<std::size_t>(weekday_ - 1)];
          i = p + 4;
        } else if (StartsWithAscii(format, p, "AAA")) {
          out += s_.ShortDayNames[static_cast<std::size_t>(weekday_ - 1)];
          i = p + 3;
        } else {
          out += starter;
        }
        break;
      }
      case 'C':
        // Consumes the whole run, so "ccc" prints the date once.
        count();
        Append(s_.ShortDateFormat, level + 1);
        // Milliseconds are not considered: half a second past midnight still prints as a date
        // alone.
        if (hour_ != 0 || minute_ != 0 || second_ != 0) {
          out += ' ';
          Append(s_.LongTimeFormat, level + 1);
        }
        break;
      case '/':
        out += s_.DateSeparator;
        break;
      case ':':
        out += s_.TimeSeparator;
        break;
      case '\'':
      case '"': {
        const std::size_t close = format.find(starter, i);
        // Without a closing quote, the rest of the format is copied.
        const std::size_t end = close == std::string_view::npos ? format.size() : close;
        out += format.substr(i, end - i);
        i = close == std::string_view::npos ? format.size() : close + 1;
        break;
      }
      default:
        out += starter;
    }
  }
}

}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

// ---- calendar ----

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside the range has no days; checking first also protects the table index.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // The month is checked before its length is looked up, and date stays untouched on failure.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                kUnixEpochSerial);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw std::invalid_argument("Invalid argument to date encode");
  return date;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw std::invalid_argument("Invalid argument to time encode");
  // The sum is a whole number of milliseconds, held exactly, so rounding happens in the division
  // alone; 06:00 gives 0.25. For days before 1899-12-30 the fraction must be subtracted from the
  // date, since SplitDateTime reads the time from the absolute value: -1 - 0.25 is 06:00 on
  // 1899-12-29.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // Goes through the same rounding as DecodeTime, so a value a fraction of a millisecond before
  // midnight gives the next day here and 00:00 there.
  CivilFromDays(SplitDateTime(value).days - kUnixEpochSerial, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  const long long ms = SplitDateTime(value).ms;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
  // Day 0, 1899-12-30, was a Saturday.
  return static_cast<int>(((SplitDateTime(value).days % 7) + 13) % 7) + 1;
}

// ---- formatting ----

std::string DatePatternOfLocale(std::string_view localePattern) {
  // Adjacent literal text collects in literal and is written as one quoted piece when a date
  // letter or plain character follows. The pattern d 'de' MMMM becomes d "de" mmmm.
  std::string out, literal;
  auto flushLiteral = [&] {
    if (literal.empty()) return;
    // Text that contains a double quote is wrapped in single quotes, as its own quote would
    // otherwise end it early in Append.
    const char quote = literal.find('"') == std::string::npos ? '"' : '\'';
    out += quote + literal + quote;
    literal.clear();
  };
  for (std::size_t i = 0; i < localePattern.size();) {
    const char c = localePattern[i];
    if (c == '\'') {
      if (i + 1 < localePattern.size() && localePattern[i + 1] == '\'') {
        literal += '\'';
        i += 2;
        continue;
      }
      // Quoted text up to the closing quote; a doubled quote inside stands for one.
      for (++i; i < localePattern.size(); ++i) {
        if (localePattern[i] != '\'') {
          literal += localePattern[i];
        } else if (i + 1 < localePattern.size() && localePattern[i + 1] == '\'') {
          literal += '\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < localePattern.size() && localePattern[i + run] == c) ++run;
    if (c == 'd' || c == 'M' || c == 'y') {
      flushLiteral();
      // Runs stop at four because Append reads five or six d's as a whole date format from the
      // settings.
      if (c == 'd') out += std::string(std::min<std::size_t>(run, 4), 'd');
      else if (c == 'M') out += std::string(std::min<std::size_t>(run, 4), 'm');
      else out += run <= 2 ? "yy" : "yyyy";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == ':' || c == '"') {
      // Append would read these as tokens, separators or the start of a quote, so they go into
      // quoted text.
      literal.append(run, c);
    } else {
      flushLiteral();
      out.append(run, c);
    }
    i += run;
  }
  flushLiteral();
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, FormatSettings());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings) {
  // The constructor decodes the value, so a non-finite or too large one throws before the pattern
  // is read.
  TDateTimeWriter writer(value, settings);
  writer.Append(pattern, 0);
  return writer.out;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // Negative zero compares equal to 0 too, so no "-0" appears.
  if (value == 0) return "0";
  // A decimal of up to 15 significant digits survives the trip through a double, so 0.1 prints as
  // 0.1 and not with its binary tail.
  constexpr int kPrecision = 15;
  const double a = std::fabs(value);
  // Asks for 40 digits past those kept, so RoundDigits judges a half on far more than the first
  // digit cut off.
  const int places = kPrecision - 1 + 40;
  std::string text(static_cast<std::size_t>(places) + 16, '\0');
  const auto printed = std::to_chars(text.data(), text.data() + text.size(), a, std::chars_format::scientific, places);
  text.resize(static_cast<std::size_t>(printed.ptr - text.data()));
  const std::size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  if (RoundDigits(digits, kPrecision)) {
    // The carry made 16 digits, the last one a zero. For 999999999999999.9 this leaves 1 followed
    // by 14 zeros, the exponent goes from 14 to 15, and the result is "1E15".
    digits.pop_back();
    ++exponent;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Counts the digits before the point; zero or less means zeros after it. 0.0001 has -3 and
  // prints in full, 0.00001 has -4 and becomes "1E-5".
  const int wholeCount = exponent + 1;
  std::string out = value < 0 ? "-" : "";
  if (wholeCount > kPrecision || wholeCount < -3) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += settings.DecimalSeparator + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (wholeCount <= 0) {
    out += "0" + settings.DecimalSeparator + std::string(static_cast<std::size_t>(-wholeCount), '0') + digits;
  } else if (wholeCount >= static_cast<int>(digits.size())) {
    out += digits + std::string(static_cast<std::size_t>(wholeCount) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(wholeCount)) + settings.DecimalSeparator +
           digits.substr(static_cast<std::size_t>(wholeCount));
  }
  return out;
}

std::string FormatFloat(std::string_view pattern, double value) {
  return FormatFloat(pattern, value, FormatSettings());
}

namespace {

// |value| to `decimals` places in exact integer arithmetic: the value is m * 2^-s (m below 2^53), so
// m * 10^decimals fits in 128 bits and its quotient by 2^s, rounded half to even on the remainder, is the
// exact rounding. False for values of 2^53 and above or below 2^-67 (the text is made the general way).
bool RoundExactly(double absValue, int decimals, char* text, const char*& end) {
  int exponent = 0;
  const double mantissa = std::frexp(absValue, &exponent);
  const int shift = 53 - exponent;
  // The bounds keep the shifts below within the 128-bit type. Nothing has been written to text
  // when false is returned, so the caller can use the buffer afresh.
  if (absValue != 0 && (shift < 0 || shift > 120)) return false;
  // Scaling the mantissa by 2^53 loses nothing. With 0.125 and two decimals, scaled is 100 * 2^52
  // and shift is 55: the quotient is 12 with exactly half left over, and 12 is even, so the text
  // is "0.12". 0.375 gives 37 and a half, hence "0.38".
  unsigned __int128 scaled = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  unsigned __int128 q = absValue == 0 ? 0 : scaled >> shift;
  // With shift 0 there is no remainder, and shift - 1 would not be a valid shift.
  if (absValue != 0 && shift > 0) {
    const unsigned __int128 one = 1;
    const unsigned __int128 rest = scaled & ((one << shift) - 1), half = one << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  // The digits from the last; at least one before the point.
  char digits[48];
  char* d = digits + sizeof digits;
  int count = 0;
  // Divides in 128 bits until the rest fits in 64, where the next loop goes on with the same
  // count.
  for (; q > UINT64_MAX; ++count) {
    *--d = char('0' + int(q % 10));
    q /= 10;
  }
  // Running until count exceeds decimals supplies the leading zeros: 5 with two decimals becomes
  // "005" and then "0.05".
  for (std::uint64_t small = std::uint64_t(q); small != 0 || count <= decimals; ++count) {
    *--d = char('0' + int(small % 10));
    small /= 10;
  }
  char* w = std::copy(d, digits + sizeof digits - decimals, text);
  if (decimals > 0) {
    *w++ = '.';
    w = std::copy(digits + sizeof digits - decimals, digits + sizeof digits, w);
  }
  end = w;
  return true;
}

// |value| to `decimals` places as to_chars writes it (exactly rounded, half to even), in text of room bytes.
const char* FixedDigits(double absValue, int decimals, char* text, std::size_t room) {
  const char* end = nullptr;
  // RoundExactly is not told the room: below 2^53 and with at most 15 decimals it writes no more
  // than 32 characters. That decimal limit also keeps its product under 2^103.
  if (decimals <= 15 && RoundExactly(absValue, decimals, text, end)) return end;
  return std::to_chars(text, text + room, absValue, std::chars_format::fixed, decimals).ptr;
}

// The text of "0", "0.00..." (dropZeros false) or "0.##..." (true) with that many decimals, as the general
// way below writes it, for a finite value below 1e18.
std::string FixedText(double value, int decimals, bool dropZeros, const TFormatSettings& settings) {
  // Enough for 18 whole digits, the point and the 40 decimals that FixedDecimalsOf allows. Callers
  // must have dealt with non-finite values and those from 1e18 upward.
  char buffer[96];
  const char* text = buffer;
  const char* end = FixedDigits(std::fabs(value), decimals, buffer, sizeof buffer);
  const char* point = decimals > 0 ? end - decimals - 1 : end;
  const char* last = end;
  if (dropZeros)
    while (last > point + 1 && last[-1] == '0') --last;
  const bool fraction = last > point + 1;
  // Judged on the rounded text, so -0.001 with two decimals prints "0.00" without a minus sign.
  const bool zero = std::all_of(text, last, [](char c) { return c == '0' || c == '.'; });
  std::string out;
  out.reserve(std::size_t(last - text) + 1 + settings.DecimalSeparator.size());
  if (value < 0 && !zero) out += '-';
  out.append(text, point);
  if (fraction) {
    out += settings.DecimalSeparator;
    out.append(point + 1, last);
  }
  return out;
}

// The decimals of "0", "0.00..." or "0.##..." (dropZeros for '#'), the commonest patterns; -1 for any other.
int FixedDecimalsOf(std::string_view pattern, bool& dropZeros) {
  if (pattern.empty() || pattern[0] != '0') return -1;
  dropZeros = true;
  if (pattern.size() == 1) return 0;
  // The length limit caps the decimals at 40, which FixedText's buffer relies on. Longer patterns
  // take the general way.
  if (pattern[1] != '.' || pattern.size() > 42) return -1;
  if (pattern.size() == 2) return 0;
  const char digit = pattern[2];
  if (digit != '#' && digit != '0') return -1;
  // A mix such as "0.0#" is left to the general way, because one flag cannot say which zeros to
  // keep.
  for (std::size_t i = 3; i < pattern.size(); ++i)
    if (pattern[i] != digit) return -1;
  dropZeros = digit == '#';
  return int(pattern.size() - 2);
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // RoundFixed and FixedText both need values below 1e18, so larger ones leave here.
  if (pattern.empty() || std::fabs(value) >= 1e18) return FloatToStr(value, settings);
  bool dropZeros = false;
  if (const int decimals = FixedDecimalsOf(pattern, dropZeros); decimals >= 0)
    return FixedText(value, decimals, dropZeros, settings);

  const TSections sections = SplitSections(pattern);
  // An empty section counts as missing, and the value then uses the first one.
  auto usable = [&](std::size_t k) { return sections.size() > k && !sections[k].empty(); };
  std::size_t index = 0;
  if (value < 0 && usable(1))
    index = 1;
  else if (value == 0 && usable(2))
    index = 2;

  TSectionScan scan = ScanSection(sections[index]);
  std::string whole, fraction;
  RoundFixed(std::fabs(value), scan.digitCount - scan.decimalIndex, whole, fraction);
  const bool roundsToZero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  // A value that rounds to zero in its own section moves to the zero section: 0.004 with
  // "0.00;-0.00;nil" prints "nil". The digits are rebuilt because that section may have other
  // decimals.
  if (roundsToZero && index != 2 && usable(2)) {
    index = 2;
    scan = ScanSection(sections[index]);
    whole.clear();
    fraction.assign(static_cast<std::size_t>(scan.digitCount - scan.decimalIndex), '0');
  }
  while (static_cast<int>(fraction.size()) > scan.forcedFraction && !fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  if (static_cast<int>(whole.size()) < scan.forcedWhole)
    whole.insert(0, static_cast<std::size_t>(scan.forcedWhole) - whole.size(), '0');

  std::string out;
  // A negative section supplies its own sign, so -2.5 with "0.0;(0.0)" prints "(2.5)".
  if (value < 0 && index == 0 && !roundsToZero) out += '-';

  const int wholeCount = static_cast<int>(whole.size());
  // Writes the whole-number digit at place q (1 = units), then a thousand separator when due.
  auto putWholeDigit = [&](int q) {
    out += whole[static_cast<std::size_t>(wholeCount - q)];
    // Separators follow the place of the digit, not the position of the comma: 1234567 gets one
    // after places 7 and 4.
    if (scan.thousands && q > 1 && (q - 1) % 3 == 0) out += settings.ThousandSeparator;
  };
  const std::string_view section = sections[index];
  int placeholder = 0;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '0' || c == '#') {
      const int k = placeholder++;
      if (k < scan.decimalIndex) {
        const int place = scan.decimalIndex - k;
        // The first placeholder also takes the digits that have no placeholder of their own: "#0"
        // with 1234 writes "123" here and "4" at the next. Spreading digits over placeholders lets
        // "00-00" print 1234 as "12-34".
        if (k == 0) {
          for (int q = wholeCount; q >= place; --q) putWholeDigit(q);
        } else if (wholeCount >= place) {
          putWholeDigit(place);
        }
        // The separator follows the units place and not the '.', so it disappears when no fraction
        // digit is left.
        if (place == 1 && !fraction.empty()) out += settings.DecimalSeparator;
      } else {
        if (k == 0) {
          // A pattern such as ".00" has no whole placeholder, so the whole digits come before the
          // first decimal: 2.5 gives "2.50" and 0.5 gives ".50".
          for (int q = wholeCount; q >= 1; --q) putWholeDigit(q);
          if (!fraction.empty()) out += settings.DecimalSeparator;
        }
        const std::size_t j = static_cast<std::size_t>(k - scan.decimalIndex);
        if (j < fraction.size()) out += fraction[j];
      }
    } else if (c == '.' || c == ',') {
      // placed by the digits
    } else if (c == '\'' || c == '"') {
      const std::size_t close = section.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? section.size() : close;
      out += section.substr(i + 1, end - i - 1);
      // Lands on the closing quote, or at the end if there is none; the loop's increment then
      // steps past it.
      i = end;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatFixed(double value, int decimals) { return FormatFixed(value, decimals, FormatSettings()); }

std::string FormatFixed(double value, int decimals, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (std::fabs(value) >= 1e18) return FloatToStr(value, settings);
  // Decimals outside the range are clamped, not refused: -1 acts as 0 and 20 as 15.
  return FixedText(value, std::clamp(decimals, 0, 15), false, settings);
}
