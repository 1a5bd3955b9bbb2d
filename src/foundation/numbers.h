#pragma once
// Reading, clamping and writing numbers, and the factors of the unit converter.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/formats.h"  // FormatFloat and FloatToStr go with the number helpers

// The program's standard number reading: leading spaces, a sign, then decimal digits; integers also take
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; reals take a "." fraction and an exponent. The
// result is the 1-based position of the first character that cannot be read (one past the end when the
// text stops too early, so 1 for an empty text), 0 when the whole text was read. A number too big for
// its type is unreadable at the digit that overflows it. On failure value is left unchanged.
int ValInteger(std::string_view text, std::int32_t& value);
int ValReal(std::string_view text, double& value);

// Reads with "." and, when that fails, again with every "," taken as "."; true when errorCode is 0.
bool TextToReal(std::string_view text, double& value, int& errorCode);
// The integer left after trimming spaces, letters, '#', '-' and '.' from both ends; the value of its
// leading digits when the rest is unreadable (0 when there are none or they do not fit).
std::int32_t IntegerInText(const std::string& text);
// "n bytes" below 10000, else kB, MB or GB in units of 1000.
std::string SizeToText(double bytes);
// Raises value to minimum, then lowers it to maximum; true when it changed.
bool ClampInteger(std::int32_t& value, std::int32_t minimum, std::int32_t maximum);
// On equality the first argument.
double MinReal(double a, double b);
double MaxReal(double a, double b);
// For the decoded 6-byte reals of stored records: a negative value becomes 0; one at or below -1e-7
// is reported first as name=value with 10 decimals.
void ResetNegativeReal(const std::string& name, double& value);
// The address plus the offset; std::overflow_error when the sum wraps.
void* AddOffset(void* address, std::uint16_t offset);
const void* AddOffset(const void* address, std::uint16_t offset);

// ---- unit converter (factors as the converter shows them, not the precise ones) ----
double OuncesToGrams(double x);
double PoundsToKilograms(double x);
double StonesToKilograms(double x);
double GrainsToGrams(double x);
double InchesToCentimetres(double x);
double FeetToMetres(double x);
double YardsToMetres(double x);
double MilesToKilometres(double x);
double KnotsToKilometresPerHour(double x);
double PintsToLitres(double x);
double QuartsToLitres(double x);
double GallonsToLitres(double x);
double BarrelsToLitres(double x);
double BushelsToLitres(double x);
double AcresToHectares(double x);
double HorsepowerToKilowatts(double x);
double FahrenheitToCelsius(double x);
