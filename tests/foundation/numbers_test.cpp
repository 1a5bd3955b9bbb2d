/*
 * Pins down how text becomes numbers and numbers become text, along with small helpers for
 * clamping, offsets, negative values and unit conversion. Most tests walk a table and print the
 * row's input when a check fails. The readers give a code that is 0 on success and otherwise the
 * 1-based position where the text goes wrong. A failed read leaves its target as it was, so
 * targets are preset to 99 or 7 and the failing rows expect that same value back.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/scripted_sink.h"

namespace {

// Leading spaces are skipped but a trailing one is an error, so "12 " fails at position 3.
// Hexadecimal fills all 32 bits and is then taken as signed, which makes $FFFFFFFF read as -1,
// while the decimal 2147483648 is one past the largest value and is refused at its tenth
// character.
TEST(NumbersReading, IntegersAsTheProgramReadsThem) {
  const struct {
    const char* text;
    int code;
    std::int32_t value;
  } cases[] = {
      {"12", 0, 12},         {"  -7", 0, -7},      {"+5", 0, 5},      {"$1F", 0, 31},
      {"0x10", 0, 16},       {"X10", 0, 16},       {"$FFFFFFFF", 0, -1},
      {"-2147483648", 0, INT32_MIN},
      {"12a", 3, 99},        {"12 ", 3, 99},       {"", 1, 99},       {"-", 2, 99},
      {"2147483648", 10, 99},  // overflows at its last digit
      {"1.5", 2, 99},
  };
  for (const auto& c : cases) {
    std::int32_t v = 99;
    EXPECT_EQ(ValInteger(c.text, v), c.code) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumbersReading, Reals) {
  const struct {
    const char* text;
    int code;
    double value;
  } cases[] = {
      {"1.5", 0, 1.5}, {" -2.5e3", 0, -2500}, {".5", 0, 0.5}, {"3.", 0, 3},   {"1e-999", 0, 0},
      {"1,5", 2, 7},   {"1e", 3, 7},          {"abc", 1, 7},  {"1.5x", 4, 7}, {"", 1, 7},
  };
  for (const auto& c : cases) {
    double v = 7;
    EXPECT_EQ(ValReal(c.text, v), c.code) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double v = 7;
  // Too large is an error, unlike the too small 1e-999 above, which reads as 0.
  EXPECT_NE(ValReal("1e999", v), 0);
  EXPECT_EQ(v, 7);

  // Starts at -1 so that the 0 checked below must have been written by the call. This reader takes
  // a comma as the decimal sign and gives success as its result, with the position in code.
  int code = -1;
  EXPECT_TRUE(TextToReal("1,5", v, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TextToReal("1,5q", v, code));
  EXPECT_EQ(code, 4);
}

// A number is read where it stands: the characters after it in the same buffer are never part of it.
TEST(NumbersReading, RealsReadTheSameWhereverTheyStand) {
  // Each row holds two expectations because the readers differ on commas: "1,5,3" stops ValReal at
  // the first comma, position 2, but TextToReal at the second, position 4.
  const struct {
    const char* text;
    int code;  // of ValReal
    double value;
    int commaCode;  // of TextToReal
    double commaValue;
  } cases[] = {
      {"1.5", 0, 1.5, 0, 1.5},         {"+1.5", 0, 1.5, 0, 1.5},      {"-0.25", 0, -0.25, 0, -0.25},
      {"  3", 0, 3, 0, 3},             {"3 ", 2, 7, 2, 7},            {"1e+3", 0, 1000, 0, 1000},
      {"1E-2", 0, 0.01, 0, 0.01},      {"+.5", 0, 0.5, 0, 0.5},       {"-.5", 0, -0.5, 0, -0.5},
      {".", 2, 7, 2, 7},               {"+", 2, 7, 2, 7},             {"+-1", 2, 7, 2, 7},
      {"1..2", 3, 7, 3, 7},            {"1e", 3, 7, 3, 7},            {"1e+", 4, 7, 4, 7},
      {"0x10", 2, 7, 2, 7},            {"inf", 1, 7, 1, 7},           {"nan", 1, 7, 1, 7},
      {"1e400", 5, 7, 5, 7},           {"2,5", 2, 7, 0, 2.5},         {"+2,5e1", 3, 7, 0, 25},
      {",5", 1, 7, 0, 0.5},            {"1,5,3", 2, 7, 4, 7},         {"", 1, 7, 1, 7},
  };
  for (const auto& c : cases) {
    const std::string alone = c.text;
    // The same writing followed by digits and an exponent that would change it if they were read.
    const std::string longer = alone + "25e3";
    // For "1.5" the buffer holds "1.525e3", so a reader that ran past the end of the view would
    // give 1525.
    const std::string_view inPlace = std::string_view(longer).substr(0, alone.size());
    for (const std::string_view text : {std::string_view(alone), inPlace}) {
      double v = 7;
      EXPECT_EQ(ValReal(text, v), c.code) << c.text;
      EXPECT_EQ(v, c.value) << c.text;
      v = 7;
      int code = -1;
      // The result and the code must agree: true exactly when the code is 0.
      EXPECT_EQ(TextToReal(text, v, code), c.commaCode == 0) << c.text;
      EXPECT_EQ(code, c.commaCode) << c.text;
      EXPECT_EQ(v, c.commaValue) << c.text;
    }
  }
  // Too small to hold is a zero of the number's sign.
  for (const char* text : {"-1e-400", "+1e-400", "1e-400"}) {
    const std::string longer = std::string(text) + "9";
    double v = 7;
    EXPECT_EQ(ValReal(std::string_view(longer).substr(0, longer.size() - 1), v), 0) << text;
    EXPECT_EQ(v, 0) << text;
    // Zero and minus zero compare equal, so the check above cannot see the sign and it is tested
    // apart.
    EXPECT_EQ(std::signbit(v), text[0] == '-') << text;
  }
}

TEST(NumbersReading, IntegersReadTheSameWhereverTheyStand) {
  const struct {
    const char* text;
    int code;
    std::int32_t value;
  } cases[] = {{"12", 0, 12}, {"-7", 0, -7}, {"$1F", 0, 31}, {"214748364", 0, 214748364}, {"x", 2, 99}, {"1", 0, 1}};
  for (const auto& c : cases) {
    // With the 7 appended, 214748364 becomes 2147483647, which still fits, so reading too far
    // would show as a wrong value and not as an error.
    const std::string longer = std::string(c.text) + "7";
    std::int32_t v = 99;
    EXPECT_EQ(ValInteger(std::string_view(longer).substr(0, longer.size() - 1), v), c.code) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumbersReading, IntegerInText) {
  // The first run of digits counts and a sign before it is ignored, so "-3" gives 3. There is no
  // error code: text without digits and a number too big both give 0.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"#12.", 12}, {"-3", 3},  {"No. 42", 42}, {"abc", 0}, {"", 0},
      {"12 34", 12}, {"+7", 7}, {"99999999999", 0},  // too big for its field: nothing usable
  };
  for (const auto& c : cases) EXPECT_EQ(IntegerInText(c.text), c.value) << c.text;
}

TEST(NumbersWriting, SizeToText) {
  // The settings are shared by reference, so a copy is kept, the defaults are put in for known
  // separators, and the copy is restored at the end. EXPECT carries on after a mismatch, so a
  // failing row does not skip the restore.
  const TFormatSettings saved = FormatSettings();
  FormatSettings() = TFormatSettings();
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0.5, "0 bytes"},  // halves to even
      {1.5, "2 bytes"},        {9999, "9999 bytes"},  {10000, "10 kB"},      {12345, "12.35 kB"},
      {999999, "1,000 kB"},
      // Megabytes and gigabytes are written as plain numbers.
      {1000000, "1 MB"},       {1234567, "1.234567 MB"}, {999999999, "999.999999 MB"},
      {1000000000, "1 GB"},    {1500000000, "1.5 GB"},   {2.5e12, "2500 GB"},
  };
  // Units step by 1000, but bytes are kept up to 9999. Kilobytes are rounded to two decimals with
  // a thousands separator, so 999999 is 999.999 and shows as "1,000 kB" instead of moving on to
  // megabytes.
  for (const auto& c : cases) EXPECT_EQ(SizeToText(c.bytes), c.text) << c.bytes;
  FormatSettings() = saved;
}

TEST(NumbersSmall, ClampMinMaxAndOffsets) {
  // The value is changed in place, and the result tells whether it had to be changed.
  std::int32_t v = 5;
  EXPECT_FALSE(ClampInteger(v, 1, 10));
  EXPECT_EQ(v, 5);
  v = 0;
  EXPECT_TRUE(ClampInteger(v, 1, 10));
  EXPECT_EQ(v, 1);
  v = 11;
  EXPECT_TRUE(ClampInteger(v, 1, 10));
  EXPECT_EQ(v, 10);

  // On equality the first argument, which tells +0 from -0.
  EXPECT_FALSE(std::signbit(MinReal(0.0, -0.0)));
  EXPECT_TRUE(std::signbit(MaxReal(-0.0, 0.0)));
  EXPECT_EQ(MinReal(2, 1), 1);
  EXPECT_EQ(MaxReal(2, 1), 2);

  char buffer[16];
  EXPECT_EQ(AddOffset(buffer, 10), buffer + 10);
  // Only 5 more bytes fit below the top of the address range, so adding 10 would wrap around. The
  // pointer is never dereferenced.
  void* nearEnd = reinterpret_cast<void*>(UINTPTR_MAX - 5);
  EXPECT_THROW(AddOffset(nearEnd, 10), std::overflow_error);
}

TEST(NumbersSmall, ResetNegativeReal) {
  ScriptedSink sink;
  double v = -0.5;
  ResetNegativeReal("Item Burden", v);
  EXPECT_EQ(v, 0);
  v = -1e-7;
  ResetNegativeReal("Lapses", v);
  EXPECT_EQ(v, 0);
  v = -1e-8;  // rounding noise: quietly 0
  ResetNegativeReal("Topic Burden", v);
  EXPECT_EQ(v, 0);
  v = 2.5;
  ResetNegativeReal("Topic Burden", v);
  EXPECT_EQ(v, 2.5);
  // Four calls leave two messages: the value is reported as it was before the reset, with ten
  // decimals, and neither the tiny -1e-8 nor the positive 2.5 is mentioned.
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Item Burden=-0.5000000000", "Lapses=-0.0000001000"}));
}

TEST(NumbersUnits, FactorsAsTheConverterShowsThem) {
  const struct {
    double (*convert)(double);
    double in;
    double out;
  } cases[] = {
      {OuncesToGrams, 2, 56.7},          {PoundsToKilograms, 1, 0.453592},
      {StonesToKilograms, 1, 6.350288},  {GrainsToGrams, 10, 0.648},
      {InchesToCentimetres, 10, 25.4},   {FeetToMetres, 10, 3.048},
      {YardsToMetres, 1, 0.91},          {MilesToKilometres, 1, 1.609},
      {KnotsToKilometresPerHour, 1, 1.85}, {PintsToLitres, 1, 0.47},
      {QuartsToLitres, 1, 0.95},         {GallonsToLitres, 1, 3.79},
      {BarrelsToLitres, 1, 158.98},      {BushelsToLitres, 1, 35.239},
      {AcresToHectares, 1, 0.4},         {HorsepowerToKilowatts, 1, 0.74},
      {FahrenheitToCelsius, 212, 100},   {FahrenheitToCelsius, -40, -40},
  };
  // The tolerance is tight enough to hold the rounded factors themselves: a mile must be 1.609,
  // and 1.609344 would fail. Fahrenheit has an offset as well as a factor, so it gets two points.
  for (const auto& c : cases) EXPECT_NEAR(c.convert(c.in), c.out, 1e-9) << c.in;
}

}  // namespace
