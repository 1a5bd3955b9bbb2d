#pragma once
// Number and date formatting with the program's patterns ("0.###", "###,###,##0.##", "mmm dd, yyyy",
// "dddddd, tt", "c", ...), and the calendar arithmetic under them.
//
// Everything locale-like (separators, date and time formats, month and day names) comes from a
// TFormatSettings, never from the machine, so results are the same everywhere and tests can fix them.
// The program-wide settings start with the defaults below; the user interface may replace them.
//
// FormatFloat follows the classic pattern rules: '0' a digit that is always shown, '#' a digit shown only
// when significant, the first '.' places the decimal separator (further ones are dropped), any ','
// asks for thousand separators in the whole number part, text in single or double quotes is copied,
// ';' separates the sections for positive, negative and zero values; other characters are copied.
// The value is rounded on its exact decimal expansion, an exact half to the even neighbour.
//
// FormatDateTime knows d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm mmmm (minutes
// right after an h), yy yyyy, h hh, n nn, s ss, z zzz, t (short time) tt (long time), c (short date,
// then the long time unless it is midnight), am/pm a/p ampm (12-hour clock), '/' and ':' (the date and
// time separators) and quoted text; letters are case-insensitive; other characters are copied.
#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"

struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "-";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Sunday first, as DayOfWeek counts.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The program-wide settings ("the system's" formats). Tests assign TFormatSettings() to restore them.
TFormatSettings& FormatSettings();

// The pattern of FormatDateTime for a date pattern of the system locale (the Unicode letters d, M, y,
// text in single quotes with '' for a quote). Other letters and the characters FormatDateTime would
// read as separators are copied as written.
std::string DatePatternOfLocale(std::string_view localePattern);

std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings);
// The text FormatFloat gives for "0", "0.0", "0.00", ... (decimals 0 to 15), made without reading a pattern:
// the statistics print dozens of such figures each review.
std::string FormatFixed(double value, int decimals);
std::string FormatFixed(double value, int decimals, const TFormatSettings& settings);
// The general form: up to 15 significant digits, no trailing zeros, an exponent ("1.5E-7", "1E20")
// below 0.0001 or beyond 15 whole digits.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings);

// ---- calendar (proleptic Gregorian, day 0 = 1899-12-30) ----
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Years 1..9999. EncodeDate throws std::invalid_argument("Invalid argument to date encode").
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
// Throws std::invalid_argument("Invalid argument to time encode") outside 0..23, 0..59, 0..59, 0..999.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// The value is first rounded to whole milliseconds; a negative value counts its time of day
// forward from midnight of the day its whole part names (-1.25 is 1899-12-29 06:00).
// Non-finite values throw std::domain_error.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
