#pragma once
// The program's two ways of making a real whole: "to the nearest" sends an exact half to the even
// neighbour (the processor's default rounding, as the stored reals and the number formats use it), and
// "the whole part" drops the fraction toward zero. The value must fit the result type.
#include <cmath>

template <class T = int>
T RoundNearest(double x) {
  return static_cast<T>(std::nearbyint(x));
}

template <class T = int>
T WholePart(double x) {
  return static_cast<T>(std::trunc(x));
}
