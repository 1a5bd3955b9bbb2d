#pragma once
// Checked arithmetic of the repetition algorithm. Each routine of the algorithm guards its own work and
// reports a failure with its own message and fallback; these helpers turn the faults that would otherwise
// pass silently (division by zero, logarithms of values <= 0, infinities and NaNs, values too big for
// their fields) into exceptions that those guards catch. The texts are those of the arithmetic faults.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "platform/records.h"

namespace checked {

[[noreturn]] inline void DivisionByZero() { throw std::domain_error("Floating point division by zero"); }
[[noreturn]] inline void InvalidOperation() { throw std::domain_error("Invalid floating point operation"); }
[[noreturn]] inline void Overflow() { throw std::overflow_error("Floating point overflow"); }
[[noreturn]] inline void RangeError() { throw std::out_of_range("Range check error"); }

// x itself when finite.
inline double Finite(double x) {
  if (std::isnan(x)) InvalidOperation();
  if (std::isinf(x)) Overflow();
  return x;
}

inline double Div(double a, double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) InvalidOperation();
    DivisionByZero();
  }
  return Finite(a / b);
}

// Natural logarithm of a positive finite value.
inline double Ln(double x) {
  if (!(x > 0) || std::isinf(x)) InvalidOperation();
  return std::log(x);
}

// Rounded to the nearest whole number, halves to the even neighbour.
inline std::int64_t Round(double x) {
  const double r = std::nearbyint(Finite(x));
  if (!(std::fabs(r) < 9.0e15)) InvalidOperation();
  return static_cast<std::int64_t>(r);
}

// The whole part, truncated toward zero.
inline std::int64_t Trunc(double x) {
  const double r = std::trunc(Finite(x));
  if (!(std::fabs(r) < 9.0e15)) InvalidOperation();
  return static_cast<std::int64_t>(r);
}

// v in a field of type T; a value that does not fit is a range error, never a wrapped one.
template <class T>
T Field(std::int64_t v) {
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    RangeError();
  return static_cast<T>(v);
}

// What a 6-byte real field holds after x is stored in it.
inline double Real48Value(double x) {
  std::uint8_t b[kReal48Size];
  EncodeReal48(x, b);
  return DecodeReal48(b);
}

}  // namespace checked
