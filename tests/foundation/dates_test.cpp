/*
 * Pins down how dates, durations and their texts convert, both ways and at the edges. Most tests
 * run in a fixture that puts a hand-set clock and default format settings in place of the
 * program's own and puts things back afterwards. The clock stands at 15 June 2010, so that date in
 * an expected value marks the fallback to today. Messages meant for the user land in a sink, whose
 * texts are compared in the order they were shown.
 */
#include "foundation/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <QLocale>

#include "foundation/formats.h"
#include "foundation/ui/system_ui.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// A clock that moves only when read: each tick reading first adds tickStep, so with a step of 5
// the first reading is 1005. At the default step of 0 the ticks stand still, so a test that waits
// must set a step first.
class FakeClock : public IClock {
public:
  TDateTime Now() override { return now; }
  std::uint64_t TickMs() override {
    ++tickCalls;
    return ticks += tickStep;
  }
  TDateTime now = 0;
  std::uint64_t ticks = 1000;
  std::uint64_t tickStep = 0;
  int tickCalls = 0;
};

class Dates : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the reset, since tests overwrite the shared settings and TearDown must put the
    // earlier ones back.
    saved = FormatSettings();
    FormatSettings() = TFormatSettings();
    // Ten in the morning, not midnight: fallback dates compare equal to the bare day only if the
    // time is dropped.
    clock.now = EncodeDate(2010, 6, 15) + 10.0 / 24;
    SetClock(&clock);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the pointer to it must be withdrawn before the
    // fixture is destroyed.
    SetClock(nullptr);
    FormatSettings() = saved;
  }
  static TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

  FakeClock clock;
  ScriptedSink sink;
  TFormatSettings saved;
};

TEST_F(Dates, DayNumbers) {
  EXPECT_EQ(DateToDayNumber(Day(1980, 1, 1)), 0);
  // 1.625 days after day 0 gives 1: the time of day is cut off, not rounded up to 2.
  EXPECT_EQ(DateToDayNumber(Day(1980, 1, 2) + 15.0 / 24), 1);
  EXPECT_EQ(DayNumberToDate(0), Day(1980, 1, 1));
  // Day numbers fill 16 unsigned bits, 0 to 65535; the days just outside either end throw instead
  // of wrapping.
  EXPECT_EQ(DayNumberToDate(65535), Day(2159, 6, 6));
  EXPECT_EQ(DateToDayNumber(Day(2159, 6, 6)), 65535);
  EXPECT_THROW(DateToDayNumber(Day(1979, 12, 31)), std::out_of_range);
  EXPECT_THROW(DateToDayNumber(Day(2159, 6, 7)), std::out_of_range);
}

TEST_F(Dates, ParseDottedDateYears) {
  // Two-digit years turn between 86 and 87: 86 becomes 2086, 87 becomes 1987. Years written in
  // full are taken as they are.
  const struct {
    const char* text;
    int y, m, d;
  } cases[] = {
      {"5.3.07", 2007, 3, 5},   {"5.3.95", 1995, 3, 5},  {"5.3.1950", 1950, 3, 5}, {"5.3.2012", 2012, 3, 5},
      {"5.3.1900", 1900, 3, 5},  // a full year stays itself
      {"1.1.86", 2086, 1, 1},   {"1.1.87", 1987, 1, 1},  {"31.12.1000", 1000, 12, 31},
      {"5.3.30", 2030, 3, 5},   {"14.12.27", 2027, 12, 14},  // the century does not follow the clock
      {"05.01.00", 2000, 1, 5}, {"01.02.2087", 2087, 2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDottedDate(c.text), Day(c.y, c.m, c.d)) << c.text;
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(Dates, ParseDottedDateFaults) {
  // A day or month out of its range becomes 1 and the rest is kept, whereas 31.2 passes both range
  // checks, fails only when encoded, and gives today.
  EXPECT_EQ(ParseDottedDate("0.3.2007"), Day(2007, 3, 1));
  EXPECT_EQ(ParseDottedDate("5.13.2007"), Day(2007, 1, 5));
  EXPECT_EQ(ParseDottedDate("31.2.2007"), Day(2010, 6, 15));
  EXPECT_EQ(ParseDottedDate("a.3.2007"), Day(2010, 6, 15));
  EXPECT_EQ(ParseDottedDate("5.3"), Day(2010, 6, 15));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                              "Wrong day: 0.3.2007",
                              "Wrong month: 5.13.2007",
                              "Cannot convert date: 31.2.2007\r\nInvalid argument to date encode",
                              "Cannot convert date: a.3.2007\r\n'a' is not a valid integer value",
                              "Cannot convert date: 5.3\r\n'' is not a valid integer value",
                          }));
}

// A caller that reads stored dates learns of an unreadable one and says so in its own words; the
// corrections of a day or month are still reported.
TEST_F(Dates, ParseDottedDateTellsTheCallerOfAnUnreadableDate) {
  const struct {
    const char* text;
    bool read;
    TDateTime date;
    const char* shown;
  } cases[] = {
      {"14.12.2027", true, Day(2027, 12, 14), nullptr}, {"0.3.2007", true, Day(2007, 3, 1), "Wrong day: 0.3.2007"},
      {"32.01.20", true, Day(2020, 1, 1), "Wrong day: 32.01.20"}, {"31.2.2007", false, Day(2010, 6, 15), nullptr},
      {"1.2", false, Day(2010, 6, 15), nullptr},                  {"aa.bb.cc", false, Day(2010, 6, 15), nullptr},
  };
  for (const auto& c : cases) {
    sink.Clear();
    // Starts as the opposite of the expected answer, so the check fails if the call leaves the
    // flag unwritten.
    bool read = !c.read;
    EXPECT_EQ(ParseDottedDate(c.text, &read), c.date) << c.text;
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(sink.Texts(), c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{}) << c.text;
  }
}

TEST_F(Dates, DatesInFreeText) {
  EXPECT_EQ(DateFromText("on 12 March 2008"), Day(2008, 3, 12));
  // A month and year without a day give the 15th.
  EXPECT_EQ(DateFromText("posted in dec. 2009"), Day(2009, 12, 15));
  EXPECT_EQ(DateFromText("Feb 30, 2009"), Day(2009, 2, 28));  // beyond the month: its last day
  EXPECT_EQ(DateFromText("no numbers here"), Day(2010, 6, 15));
  EXPECT_TRUE(sink.shown.empty());
  // A year beyond the 255th character is a range error, which the routine reports.
  EXPECT_EQ(DateFromText(std::string(300, ' ') + "2008"), Day(2010, 6, 15));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error extracting date"});

  const struct {
    const char* text;
    int year;
  } years[] = {
      {"in 1999 and 2005", 2005}, {"1999", 1999}, {"no year", 0}, {"20 19 2007", 2007}, {"2099", 0}, {"", 0},
  };
  for (const auto& c : years) EXPECT_EQ(YearInText(c.text), c.year) << c.text;
  // The same kind of range error that DateFromText turns into a message leaves YearInText as an
  // exception.
  EXPECT_THROW(YearInText(std::string(300, 'x') + "19"), std::out_of_range);

  EXPECT_EQ(MonthFromText("report of SEPT"), 9);
  EXPECT_EQ(MonthFromText("march"), 3);
  EXPECT_EQ(MonthFromText("nothing"), 0);
  EXPECT_EQ(MonthShortName(1), "Jan");
  // Month names are looked up in the current settings, whatever their case, so a replaced name is
  // found at once.
  FormatSettings().ShortMonthNames[0] = "sty";
  EXPECT_EQ(MonthFromText("12 STY"), 1);
}

// The start-up takes the names and the short date format from the system locale: a text names its
// month in the user's language, and a day shows in the user's short date format.
TEST_F(Dates, MonthNamesAndTheShortDateFormatComeFromTheLocale) {
  FormatSettings() = LocaleFormatSettings(QLocale(QLocale::German, QLocale::Germany));
  // The expected name is asked of Qt itself, so the test holds whatever abbreviation its locale
  // data carries.
  EXPECT_EQ(MonthShortName(3), QLocale(QLocale::German).monthName(3, QLocale::ShortFormat).toStdString());
  EXPECT_EQ(MonthFromText("am 12. " + MonthShortName(10) + " 2008"), 10);
  EXPECT_EQ(DateFromText("am 12. " + MonthShortName(3) + " 2008"), Day(2008, 3, 12));
  EXPECT_EQ(FormatDateTime("ddddd", Day(2008, 3, 5)), "05.03.08");
  EXPECT_EQ(FormatDateTime("c", Day(2008, 3, 5) + 0.5), "05.03.08 12:00:00");
  EXPECT_EQ(FormatDateTime("ddd", Day(2008, 3, 5)),
            QLocale(QLocale::German).dayName(3, QLocale::ShortFormat).toStdString());  // a Wednesday
  FormatSettings() = LocaleFormatSettings(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatDateTime("ddddd", Day(2008, 3, 5)), "3/5/08");
  EXPECT_EQ(MonthShortName(12), "Dec");
}

TEST(DatePatterns, LocalePatternsBecomeTheProgramsPatterns) {
  const std::pair<const char*, const char*> cases[] = {
      {"dd.MM.yy", "dd.mm.yy"},
      {"M/d/yy", "m\"/\"d\"/\"yy"},         // the locale's own separator, not the program's
      {"yyyy-MM-dd", "yyyy-mm-dd"},
      {"d MMM yyyy", "d mmm yyyy"},
      {"dddd, d 'de' MMMM", "dddd, d \"de\" mmmm"},  // quoted text stays text
      {"d 'o''clock'", "d \"o'clock\""},
      {"y-M-d", "yy-m-d"},
      {"", ""},
  };
  for (const auto& [locale, program] : cases) EXPECT_EQ(DatePatternOfLocale(locale), program) << locale;
  TFormatSettings s;
  // The slashes come out as slashes because the conversion quotes them; the settings are passed
  // in, so the shared ones play no part.
  s.ShortDateFormat = DatePatternOfLocale("dd/MM/yyyy 'h'");
  EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2008, 3, 5), s), "05/03/2008 h");
}

TEST_F(Dates, WeekdaysAndFileDates) {
  EXPECT_EQ(DayOfWeekMondayFirst(Day(2008, 3, 3)), 1);
  EXPECT_EQ(DayOfWeekMondayFirst(Day(2008, 3, 8)), 6);
  EXPECT_EQ(DayOfWeekMondayFirst(Day(2008, 3, 9)), 7);

  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the text getenv pointed to.
  const std::string savedTz = oldTz ? oldTz : "";
  // File times are shown in local time, so the zone is fixed to make 14:07 hold on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  TempDir dir;
  const std::string path = dir.File("Note.txt");
  std::ofstream(path) << "x";
  using namespace std::chrono;
  const auto when = sys_days{year{2008} / March / 5} + hours{14} + minutes{7};
  std::filesystem::last_write_time(path, file_clock::from_sys(time_point_cast<system_clock::duration>(when)));
  EXPECT_EQ(FileDateText(path), "Mar 5, 2008, Wed, 14:07");
  EXPECT_EQ(FileDateText(dir.File("note.TXT")), "Mar 5, 2008, Wed, 14:07");  // found whatever its case
  EXPECT_EQ(FileDateText(dir.File("missing.txt")), "Unknown");
  // An unset TZ differs from an empty one, so it is removed rather than set to "".
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(Dates, DurationTexts) {
  const double second = 1.0 / 86400;
  EXPECT_EQ(RepetitionTimeText(1.5), "1d 12h 0m 0s");
  // 3903 s is 3600 + 5 * 60 + 3. Zero parts are shown after hours, as in 1.5 days, but two days
  // and 7 seconds skip them.
  EXPECT_EQ(RepetitionTimeText(3903 * second), "1h 5m 3s");
  EXPECT_EQ(RepetitionTimeText(192 * second), "3m 12sec");
  EXPECT_EQ(RepetitionTimeText(7 * second), "7 sec.");
  EXPECT_EQ(RepetitionTimeText(2 + 7 * second), "2d 7 sec.");
  EXPECT_EQ(RepetitionTimeText(std::numeric_limits<double>::infinity()), "0");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error formatting repetition time\r\nInvalid floating point operation"});

  EXPECT_EQ(DaysToDurationText(400), "1yr 1mth 5 day(s)");
  EXPECT_EQ(DaysToDurationText(10), "10 day(s)");
  EXPECT_EQ(DaysToDurationText(0), "0 day(s)");
  EXPECT_EQ(DaysToDurationText(731), "2yr 1 day(s)");  // 730.5 rounds to the even 730
  // 179 years of 365.25 days round to 65380, leaving 155 days: five months take 152 and 3 remain.
  EXPECT_EQ(DaysToDurationText(65535), "179yr 5mth 3 day(s)");

  // 25.999 hours round to 26:00, and the clock text wraps at 24 to 02:00; HoursToTimeText below
  // keeps 25 hours as they are.
  EXPECT_EQ(HoursToClockText(25.999), "02:00");
  EXPECT_EQ(HoursToTimeText(false, 25.5), "25:30");
  EXPECT_EQ(HoursToTimeText(false, 9.75), "09:45");
  EXPECT_EQ(HoursToTimeText(false, 0.999), "01:00");
  EXPECT_EQ(HoursToClockText(48.25), "00:15");
  EXPECT_THROW(HoursToClockText(std::numeric_limits<double>::quiet_NaN()), std::range_error);
}

TEST_F(Dates, ParseDurationText) {
  // The last part counts seconds, so "1:30" and "90" are both 90 s, or 0.025 h. "-5" is refused
  // yet still yields its value.
  const struct {
    const char* text;
    bool ok;
    double hours;
  } cases[] = {
      {"1:30", true, 0.025},  {"90", true, 0.025},  {"2:00:00", true, 2},     {" 1:30. ", true, 0.025},
      {"1:2:3", true, 1 + 2.0 / 60 + 3.0 / 3600},   {"-5", false, -5.0 / 3600}, {"a:30", false, 0},
      {"", false, 0},         {"1:x", false, 0},
  };
  for (const auto& c : cases) {
    // A value no case expects, so a refused text must also write its result.
    double h = 99;
    EXPECT_EQ(ParseDurationText(c.text, h), c.ok) << c.text;
    EXPECT_NEAR(h, c.hours, 1e-12) << c.text;
  }
}

TEST_F(Dates, WaitAndTiming) {
  clock.tickStep = 5;
  WaitSeconds(0.0125);  // 12.5 ms rounds to 12: three steps of 5 ms
  // One reading for the start at 1005, then 1010, 1015 and 1020, where 15 ms have passed the 12.
  EXPECT_EQ(clock.tickCalls, 4);
  clock.tickCalls = 0;
  WaitSeconds(-1);
  // A negative wait still reads the start and checks once.
  EXPECT_EQ(clock.tickCalls, 2);

  // Times are in days: 10 ms shared among 4 repetitions is 2.5 ms each, and zero repetitions
  // throw.
  ShowTiming(4, 0, 10.0 / 86400000);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Time=2.5 ms"});
  EXPECT_THROW(ShowTiming(0, 0, 1), std::domain_error);
}

}  // namespace
