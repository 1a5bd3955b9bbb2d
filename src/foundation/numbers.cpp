/*
 * Reads numbers out of text, and formats, limits and converts them. ValInteger and ValReal do the
 * scanning: they return 0 on success or the 1-based place where reading failed, and write the
 * value only on success. TextToReal and IntegerInText build on that failing place or on a second
 * attempt to accept looser input. The rest are small independent helpers for sizes, limits,
 * address offsets and units.
 */
#include "foundation/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "foundation/messages.h"

namespace {

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counting from 1 keeps 0 free to mean success; text that ends too early yields its length plus 1.
int Position(std::size_t index) { return static_cast<int>(index) + 1; }

}  // namespace

// Leading blanks are skipped but a trailing one is an error: "12 " returns 3, and so does "12a".
// Empty text returns 1.
int ValInteger(std::string_view text, std::int32_t& value) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  // The sign comes before the prefix, so "-$10" reads as -16.
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return Position(i);
  // Hexadecimal takes the full 32 bits (and wraps into the sign), decimal stays within the type.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int d = DigitValue(text[i], hex);
    if (d < 0) return Position(i);
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // Testing after each digit also keeps the 64-bit magnitude from overflowing, however long the
    // text. "2147483648" fails at 10, while "-2147483648" is accepted.
    if (magnitude > limit) return Position(i);
  }
  std::int64_t v = hex ? static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)))
                       : static_cast<std::int64_t>(magnitude);
  // Negating in 64 bits cannot overflow: "-$80000000" becomes 2147483648 here, and the unsigned
  // casts below wrap it back to -2147483648.
  if (negative) v = -v;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
  return 0;
}

// Checks the whole form by hand before from_chars runs, which gives the exact failing place and
// keeps out words such as "inf" and "nan" that from_chars accepts.
int ValReal(std::string_view text, double& value) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < n && IsDigit(text[i]); ++i) ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    for (; i < n && IsDigit(text[i]); ++i) ++digits;
  }
  // "5." and ".5" pass, a lone "." returns 2. Past this point there is at least one digit, so
  // text[start] further down is within range.
  if (digits == 0) return Position(i);
  bool negativeExponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return Position(i);
    while (i < n && IsDigit(text[i])) ++i;
  }
  if (i < n) return Position(i);
  // Read in place; from_chars takes no '+'.
  const char* const first = text.data() + start + (text[start] == '+' ? 1 : 0);
  const char* const last = text.data() + n;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  // from_chars gives the same code for too big and too small, so the exponent's sign decides:
  // "1e-400" reads as 0, "1e400" returns 5.
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold is zero; too big to hold cannot be read.
    if (!negativeExponent) return Position(n - 1);
    v = *first == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != last) {
    return Position(start);
  }
  value = v;
  return 0;
}

// "3,5" fails at 2 and is then read as 3.5. Commas are replaced one for one, so the error place
// still fits the original text. A thousands comma is taken as a decimal point too: "1,234" gives
// 1.234.
bool TextToReal(std::string_view text, double& value, int& errorCode) {
  errorCode = ValReal(text, value);
  // Without a comma the second reading would fail alike.
  if (errorCode != 0 && text.find(',') != std::string_view::npos) {
    std::string commas(text);
    for (char& c : commas)
      if (c == ',') c = '.';
    errorCode = ValReal(commas, value);
  }
  return errorCode == 0;
}

// Drops letters and the marks listed below from both ends, then keeps the number in front of
// whatever stops the reading: "No. 12/5" gives 12. A leading minus is dropped as well, so "-12"
// gives 12. Text without a usable number gives 0.
std::int32_t IntegerInText(const std::string& text) {
  auto trimmed = [](char c) {
    return c == ' ' || c == '#' || c == '-' || c == '.' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && trimmed(text[first])) ++first;
  while (last > first && trimmed(text[last - 1])) --last;
  const std::string t = text.substr(first, last - first);
  std::int32_t value = 0;
  const int code = ValInteger(t, value);
  if (code == 0) return value;
  // A digit at the failing place means the number overflowed: none of it is usable.
  if (code <= static_cast<int>(t.size()) && IsDigit(t[static_cast<std::size_t>(code - 1)])) return 0;
  std::int32_t leading = 0;
  // The part before the failing place is read again; it is empty when the first character already
  // failed, and that ends in 0.
  if (ValInteger(t.substr(0, static_cast<std::size_t>(code - 1)), leading) != 0) return 0;
  return leading;
}

std::string SizeToText(double bytes) {
  static const char* const kPattern = "###,###,##0.##";
  // NaN fails every comparison below and would otherwise come out as MB.
  if (std::isnan(bytes)) return FloatToStr(bytes) + " bytes";
  // The limit is tested before rounding, so 9999.6 shows as 10000 bytes.
  if (bytes < 10000) return FormatFloat("0", std::nearbyint(bytes)) + " bytes";
  if (bytes < 1000000) return FormatFloat(kPattern, bytes / 1000) + " kB";
  if (bytes >= 1000000000) return FloatToStr(bytes / 1e9) + " GB";
  return FloatToStr(bytes / 1e6) + " MB";
}

// The maximum is applied last and wins if the limits are crossed: 4 with minimum 5 and maximum 3
// becomes 3.
bool ClampInteger(std::int32_t& value, std::int32_t minimum, std::int32_t maximum) {
  const std::int32_t old = value;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value != old;
}

// When either argument is NaN the comparison is false and a is returned, so the order of arguments
// matters in both functions.
double MinReal(double a, double b) { return b < a ? b : a; }
double MaxReal(double a, double b) { return b > a ? b : a; }

// NaN passes through unchanged, as it is not below zero.
void ResetNegativeReal(const std::string& name, double& value) {
  if (!(value < 0)) return;
  // Values between -1e-7 and 0 are cleared without a word; larger negatives are reported first,
  // while the value is still there to show.
  if (value <= -1e-7) ShowError(name + "=" + FormatFloat("0.0000000000", value));
  value = 0;
}

const void* AddOffset(const void* address, std::uint16_t offset) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t sum = a + offset;
  // Unsigned addition wraps round, so a sum below the start is the sign of overflow.
  if (sum < a) throw std::overflow_error("Arithmetic overflow");
  return reinterpret_cast<const void*>(sum);
}

void* AddOffset(void* address, std::uint16_t offset) {
  // The cast to const void* selects the other overload; without it this function would call itself
  // forever.
  return const_cast<void*>(AddOffset(static_cast<const void*>(address), offset));
}

// The factors are rounded to differing precision, so related units do not agree exactly: 1 yard
// gives 0.91 but 3 feet give 0.9144.
double OuncesToGrams(double x) { return x * 28.35; }
double PoundsToKilograms(double x) { return x * 0.453592; }
// 14 pounds to the stone, with the same factor as PoundsToKilograms; change both together.
double StonesToKilograms(double x) { return x * 14 * 0.453592; }
double GrainsToGrams(double x) { return x * 0.0648; }
double InchesToCentimetres(double x) { return x * 2.54; }
double FeetToMetres(double x) { return x * 0.3048; }
double YardsToMetres(double x) { return x * 0.91; }
double MilesToKilometres(double x) { return x * 1.609; }
double KnotsToKilometresPerHour(double x) { return x * 1.85; }
double PintsToLitres(double x) { return x * 0.47; }
double QuartsToLitres(double x) { return x * 0.95; }
double GallonsToLitres(double x) { return x * 3.79; }
double BarrelsToLitres(double x) { return x * 158.98; }
double BushelsToLitres(double x) { return x * 35.239; }
double AcresToHectares(double x) { return x * 0.4; }
double HorsepowerToKilowatts(double x) { return x * 0.74; }
// The offset comes off before scaling: 212 gives 180 / 1.8 = 100.
double FahrenheitToCelsius(double x) { return (x - 32) / 1.8; }
