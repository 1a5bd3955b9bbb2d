#pragma once
// Dates and the program's day numbers, dates read out of texts, durations and clock times as texts.
//
// Date routines report a failure through the message layer and return today's date; duration routines
// return what they built so far. Range errors (day numbers outside 0..65535, years sought beyond the
// 255th character) are thrown as std::out_of_range for the caller's guard to report.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Day 0 of the program's day numbers: 1980-01-01.
inline constexpr TDateTime BaseDate = 29221.0;

// The date-change check after a collection's header was read: now more than half a day before the last
// use, or more than 10 days after it.
bool NeedsDateCheck(TDateTime now, TDateTime lastUsed);

std::uint16_t DateToDayNumber(TDateTime date);
TDateTime DayNumberToDate(std::uint16_t day);
// "d.m.y"; a year of four digits stays itself, shorter ones below 87 are 20yy, the others 19yy. A day of 0
// or from 32 on and a month of 0 or above 12 are reported ("Wrong day: ", "Wrong month: ") and read as 1.
// A text that cannot be read, or names no date, gives today and is reported as "Cannot convert date: ";
// a caller that passes read learns of it there instead (false) and reports it in its own words.
TDateTime ParseDottedDate(const std::string& text, bool* read = nullptr);
// A date made of the year, month name and day number that the text mentions; today's where it names none.
TDateTime DateFromText(const std::string& text);
// The first four-digit year in the text, 2000..2098 preferred to 1900..1999; 0 when none.
int YearInText(const std::string& text);
// The first month whose short name occurs in the text (ASCII letters compared without case); 0 when none.
int MonthFromText(const std::string& text);
// The short name of month 1..12 in the program's format settings.
std::string MonthShortName(int month);
// Monday 1 ... Sunday 7.
int DayOfWeekMondayFirst(TDateTime date);
// The file's modification time, local; false when there is no such file.
bool FileModifiedDate(const std::string& fileName, TDateTime& date);
// The file's modification time as "mmm d, yyyy, ddd, hh:nn"; "Unknown" when there is no such file.
std::string FileDateText(const std::string& fileName);

// "1d 12h 0m 0s", "3m 12sec", "7 sec." for a duration in days.
std::string RepetitionTimeText(double duration);
// "1yr 1mth 5 day(s)".
std::string DaysToDurationText(std::uint16_t days);
// "hh:mm"; with wrap the hours are taken modulo 24.
std::string HoursToTimeText(bool wrap, double hours);
std::string HoursToClockText(double hours);
// "h:m:s", "m:s" or "s" into hours; true when every part is a number and the total is not negative.
bool ParseDurationText(const std::string& text, double& hours);
// Keeps the application's messages flowing until round(seconds x 1000) ms of ticks have passed.
void WaitSeconds(double seconds);
// Shows "Time=" + the milliseconds per count + " ms".
void ShowTiming(std::int32_t count, TDateTime start, TDateTime stop);
