#include "foundation/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

struct FloatCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST(FormatsFloat, PatternsOfTheProgram) {
  const TFormatSettings s;
  const FloatCase cases[] = {
      {"0.###", 1.23456, "1.235"},
      {"0.###", 2.0, "2"},
      // An exact half goes to the even neighbour, judged on the exact binary value.
      {"0.##", 0.125, "0.12"},
      {"0.##", 0.375, "0.38"},
      {"0.00", 1.625, "1.62"},
      {"0.0", 8.25, "8.2"},
      {"0.0", 5.25, "5.2"},
      {"0.0", 5.35, "5.3"},      // stored a little below the half
      {"0.0", 0.45, "0.5"},      // stored a little above the half
      {"0.##", 0.12500000000000003, "0.13"},
      {"0", 2.5, "2"},
      {"0", 3.5, "4"},
      {"0", -2.5, "-2"},
      {"0", 9.5, "10"},
      {"0", 0.5, "0"},
      {"0.##", 1.005, "1"},      // 1.005 is stored a little below the half
      {"0.00", 1, "1.00"},
      {"0.0#", 1, "1.0"},
      {"00.##", 5.5, "05.5"},
      {"#0.#", 0.04, "0"},
      {"#.##", 0.5, ".5"},
      {"0", 123456789012.0, "123456789012"},
      {"0000000", 42, "0000042"},
      {"###,###,##0.##", 1234567.891, "1,234,567.89"},
      {"###,###,##0.##", 999.999, "1,000"},
      {"###,###,###,##0", 12, "12"},
      {"0.#######", 0.1234567891, "0.1234568"},
      {"0.#", 0.96, "1"},
      {"0.####", -0.00004, "0"},  // no "-0"
      {"0%", 87.4, "87%"},
      {"0.# min.", 3.45, "3.5 min"},  // a second '.' is dropped, as the classic rules do
      {"0 'kg.'", 5, "5 kg."},
      {"0;(0);zero", -5, "(5)"},
      {"0;(0);zero", 0, "zero"},
      {"0.0;-0.0;\"nil\"", 0.01, "nil"},  // rounds to zero: the zero section
      {"0.#;(0.#)", 0, "0"},
  };
  for (const FloatCase& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value, s), c.expected) << c.pattern << " " << c.value;
}

TEST(FormatsFloat, SeparatorsComeFromTheSettings) {
  TFormatSettings s;
  s.DecimalSeparator = ",";
  s.ThousandSeparator = ".";
  EXPECT_EQ(FormatFloat("0.##", 1.5, s), "1,5");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, s), "1.234,50");
  EXPECT_EQ(FloatToStr(0.25, s), "0,25");
  // The program-wide settings are what the short forms use.
  const TFormatSettings saved = FormatSettings();
  FormatSettings() = s;
  EXPECT_EQ(FormatFloat("0.0", 2), "2,0");
  FormatSettings() = saved;
}

// "0" and "0.#..." take a short way: it writes what the general way writes for the same figures, here
// through "#0" and "#0.#...", which mean the same and go the general way.
TEST(FormatsFloat, WholeAndOptionalDecimalsWriteWhatTheGeneralWayWrites) {
  TFormatSettings comma;
  comma.DecimalSeparator = ",";
  const double values[] = {0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.000004, -0.000004, 0.000005, -0.000006, 99.999995,
                           -99.999995, 0.1, 123456789.123456, 0.0078125, 1e17, -1e17, 99.10009, 3, -3, 1e-300};
  for (const char* pattern : {"0", "0.", "0.#", "0.###", "0.#####", "0.##########"}) {
    const std::string general = std::string("#") + pattern;
    for (const TFormatSettings& s : {TFormatSettings(), comma})
      for (const double v : values)
        EXPECT_EQ(FormatFloat(pattern, v, s), FormatFloat(general, v, s)) << pattern << " " << v;
  }
  EXPECT_EQ(FormatFloat("0.#####", 99.100094999), "99.10009");
  EXPECT_EQ(FormatFloat("0.##", -0.004), "0");  // no "-0"
  EXPECT_EQ(FormatFloat("0", 2.5), "2");  // a true half to the even neighbour
}

TEST(FormatsFloat, GeneralForm) {
  const TFormatSettings s;
  EXPECT_EQ(FloatToStr(1.5, s), "1.5");
  EXPECT_EQ(FloatToStr(-1234.5, s), "-1234.5");
  EXPECT_EQ(FloatToStr(1.0 / 3, s), "0.333333333333333");
  EXPECT_EQ(FloatToStr(2.0 / 3, s), "0.666666666666667");
  EXPECT_EQ(FloatToStr(0.0001, s), "0.0001");
  EXPECT_EQ(FloatToStr(0.00001, s), "1E-5");
  EXPECT_EQ(FloatToStr(1e20, s), "1E20");
  EXPECT_EQ(FloatToStr(123456789012345678.0, s), "1.23456789012346E17");
  EXPECT_EQ(FloatToStr(0.1 + 0.2, s), "0.3");
  // Sixteen exact digits cut to fifteen: the half goes to the even neighbour.
  EXPECT_EQ(FloatToStr(1234567890123455.0, s), "1.23456789012346E15");
  EXPECT_EQ(FloatToStr(1234567890123465.0, s), "1.23456789012346E15");
  EXPECT_EQ(FloatToStr(999999999999998.5, s), "999999999999998");
  EXPECT_EQ(FloatToStr(999999999999999.5, s), "1E15");
  EXPECT_EQ(FormatFloat("", 2.5, s), "2.5");
}

// The fixed form (and the short way of the "0.00..." patterns) gives what the general way gives for the
// pattern of as many '0' decimals (here through "#0.00...", which means the same), for every kind of value:
// halves on both sides, values that round to zero (no "-0"), whole numbers, large ones, non-finite ones, and
// a decimal separator of more than one character.
TEST(FormatsFloat, FixedFormIsThePatternsText) {
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, -2.5, 3.5, 9.5, 0.125, 0.375, 1.625, 8.25, 5.35, 0.45,
                           1.005, 0.00004, -0.00004, -0.4, -0.04999, 99.99951, 123456789012.0, 0.1 + 0.2,
                           2.0 / 3, -1234.56789, 987654321.123456789, 9.99999999e17, 1e18, -3e20, 1e-300,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  TFormatSettings comma;
  comma.DecimalSeparator = " , ";
  for (const TFormatSettings& s : {TFormatSettings(), comma})
    for (int decimals = 0; decimals <= 15; ++decimals) {
      const std::string pattern = decimals == 0 ? "0" : "0." + std::string(std::size_t(decimals), '0');
      for (const double v : values) {
        EXPECT_EQ(FormatFixed(v, decimals, s), FormatFloat("#" + pattern, v, s)) << pattern << " " << v;
        EXPECT_EQ(FormatFloat(pattern, v, s), FormatFloat("#" + pattern, v, s)) << pattern << " " << v;
      }
    }
  // Many values of every size, and decimal halves at each place with their neighbours on both sides (the
  // halves the binary value holds a little above or below, or exactly): one rounding rule for all.
  std::mt19937_64 random(97);
  std::uniform_real_distribution<double> exponent(-22, 17), unit(0, 1);
  int differing = 0;
  for (int i = 0; i < 20000; ++i) {
    const int decimals = i % 2 == 1 ? i % 8 : i % 16;
    double v = std::pow(10.0, exponent(random)) * (i % 3 == 0 ? -1 : 1);
    if (i % 2 == 1) {
      const double scale = std::pow(10.0, decimals + 1);
      v = (std::floor(unit(random) * 1e6) * 10 + 5) / scale;
      v = i % 4 == 1 ? v : std::nextafter(v, i % 8 == 3 ? 0.0 : 1e300);
    }
    const std::string pattern = decimals == 0 ? "0" : "0." + std::string(std::size_t(decimals), '0');
    if (FormatFixed(v, decimals, comma) != FormatFloat("#" + pattern, v, comma) && ++differing <= 5)
      ADD_FAILURE() << pattern << " " << v << ": " << FormatFixed(v, decimals, comma) << " against "
                    << FormatFloat("#" + pattern, v, comma);
  }
  EXPECT_EQ(differing, 0);
  const TFormatSettings saved = FormatSettings();
  FormatSettings() = comma;
  EXPECT_EQ(FormatFixed(2, 1), "2 , 0");
  FormatSettings() = saved;
}

class FormatsDateTime : public ::testing::Test {
protected:
  void SetUp() override {
    s.ShortDateFormat = "dd.mm.yyyy";
    s.LongDateFormat = "dddd, mmmm d, yyyy";
    s.LongTimeFormat = "hh:nn:ss";
    s.DateSeparator = ".";
    // Wednesday, 2008-03-05 14:07:09.045
    moment = EncodeDate(2008, 3, 5) + EncodeTime(14, 7, 9, 45);
  }
  TFormatSettings s;
  TDateTime moment = 0;
};

TEST_F(FormatsDateTime, PatternsOfTheProgram) {
  const struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"dd.mm.yy", "05.03.08"},
      {"mmm dd, yyyy", "Mar 05, 2008"},
      {"mmm d, yyyy", "Mar 5, 2008"},
      {"yyyy", "2008"},
      {"mm (mmm)", "03 (Mar)"},
      {"hh:nn:ss", "14:07:09"},
      {"hh:mm", "14:07"},  // m right after an hour is minutes
      {"mmm d, yyyy, ddd, hh:nn", "Mar 5, 2008, Wed, 14:07"},
      {"mmm dd, yyyy, hhh:nn:ss", "Mar 05, 2008, 14:07:09"},
      {"mmm d, yyyy, h:mm:ss:zzz", "Mar 5, 2008, 14:07:09:045"},
      {"mmm_dd_yyyy", "Mar_05_2008"},
      {"yyyy-mm-dd hh-mm-ss", "2008-03-05 14-07-09"},
      {"dd-mmm-yyy", "05-Mar-2008"},
      {"dd.mmm.yy", "05.Mar.08"},
      {"c", "05.03.2008 14:07:09"},
      {"c, ddd", "05.03.2008 14:07:09, Wed"},
      {"dddddd, tt", "Wednesday, March 5, 2008, 14:07:09"},
      {"ddddd", "05.03.2008"},
      {"dd/mm/yyyy", "05.03.2008"},
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AMPM", "2:07 PM"},
      {"'Date:' d \"of\" mmmm", "Date: 5 of March"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, moment, s), c.expected) << c.pattern;
}

TEST_F(FormatsDateTime, MidnightAndMillisecondRounding) {
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2008, 3, 5), s), "05.03.2008");
  // A hair before midnight rounds to the next day, never to 24:00.
  EXPECT_EQ(FormatDateTime("dd.mm hh:nn:ss", EncodeDate(2008, 3, 5) + 0.9999999999, s), "06.03 00:00:00");
  // A short date format that names itself stops instead of recursing.
  s.ShortDateFormat = "c";
  EXPECT_NO_THROW(FormatDateTime("c", moment, s));
}

TEST(FormatsCalendar, EncodeDecode) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1980, 1, 1), 29221);
  EXPECT_EQ(EncodeDate(2000, 2, 29) - EncodeDate(2000, 2, 28), 1);
  EXPECT_THROW(EncodeDate(2007, 2, 29), std::invalid_argument);
  EXPECT_THROW(EncodeDate(1900, 2, 29), std::invalid_argument);
  EXPECT_THROW(EncodeDate(2007, 13, 1), std::invalid_argument);
  int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
  DecodeDate(EncodeDate(2159, 6, 6), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 21590606);
  // Negative values count their time of day forward from the day their whole part names.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, sec, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DayOfWeek(EncodeDate(2008, 3, 5)), 4);  // Wednesday
  EXPECT_EQ(DayOfWeek(0), 7);                       // 1899-12-30 was a Saturday
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d), std::domain_error);
}

}  // namespace
