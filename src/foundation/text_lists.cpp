/*
 * Converts lists of integers, points and rectangles to bracketed text and back. The writers join
 * the numbers in order; the readers clear the vector, skip the opening brackets and cut tokens off
 * a shrinking view with NextToken. Each token is read as a real number and then passes through
 * RoundToInt32, the shared gate to 32 bits. Unreadable parts are skipped, while a value that does
 * not fit ends the reading and keeps what was stored before it.
 */
#include "foundation/text_lists.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"

namespace {

// Rounds to the nearest (halves to even); false when the value does not fit 32 bits.
bool RoundToInt32(double v, std::int32_t& out) {
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  const double r = std::nearbyint(v);
  // Written as a negated range test so that NaN fails too. It must come before the cast, which is
  // undefined for a value outside the range.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

// A part of a point or rectangle list: its first 5 characters read as a real.
bool ReadPart(const std::string& token, double& value) {
  return ValReal(token.substr(0, 5), value) == 0;
}

}  // namespace

std::string IntArrayToText(const std::vector<std::int32_t>& integers, int count) {
  // A negative count becomes 0 before the cast; as a size_t, -1 would be huge and let the whole
  // vector through.
  const std::size_t n = std::min(integers.size(), static_cast<std::size_t>(std::max(count, 0)));
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(integers[i]);
  }
  return out + "]";
}

int TextToIntArray(std::string_view text, std::vector<std::int32_t>& integers) {
  integers.clear();
  try {
    const std::size_t start = text.find_first_of("0123456789-");
    if (start == std::string_view::npos) return 0;
    std::string_view rest = text.substr(start);
    std::string token;
    while (!rest.empty()) {
      NextToken(rest, ',', token);
      double v = 0;
      if (ValReal(token, v) != 0) {
        // The last token of "[1,2,3]" is "3]", which fails as a whole, so the part before the
        // bracket is tried. A token unreadable both ways is skipped.
        const std::size_t bracket = token.find(']');
        if (bracket == std::string::npos || ValReal(token.substr(0, bracket), v) != 0) continue;
      }
      std::int32_t value = 0;
      if (!RoundToInt32(v, value)) {
        // Built only to carry its text into the message, not thrown.
        const std::overflow_error overflow("Integer overflow");
        ShowErrorWithException("Cannot convert list to an array", &overflow);
        break;
      }
      integers.push_back(value);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert list to an array", &e);
  }
  return static_cast<int>(integers.size());
}

std::string PointArrayToText(const std::vector<TPoint>& points, int count) {
  const std::size_t n = std::min(points.size(), static_cast<std::size_t>(std::max(count, 0)));
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i)
    out += "(" + std::to_string(points[i].x) + "," + std::to_string(points[i].y) + ")";
  return out + "]";
}

int TextToPointArray(std::string_view text, std::vector<TPoint>& points) {
  points.clear();
  try {
    const std::size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) return 0;
    std::string_view rest = text.substr(start);
    std::string token;
    while (!rest.empty()) {
      double x = 0, y = 0;
      // With "[(1,2)(3,4)]" the view starts at "1,2)(3,4)]"; cutting at "," and then at ")" yields
      // 1 and 2 and leaves "(3,4)]".
      NextToken(rest, ',', token);
      if (!ReadPart(token, x)) continue;
      NextToken(rest, ')', token);
      if (!ReadPart(token, y)) continue;
      // After the last pair this removes the closing "]" instead, which empties the view and ends
      // the loop.
      if (!rest.empty()) rest.remove_prefix(1);  // the "(" of the next pair
      TPoint p;
      // Five characters such as "-1e99" still overflow the rounding.
      if (!RoundToInt32(x, p.x) || !RoundToInt32(y, p.y)) {
        ShowError("Cannot convert point list to an array");
        break;
      }
      points.push_back(p);
    }
  } catch (const std::exception&) {
    ShowError("Cannot convert point list to an array");
  }
  return static_cast<int>(points.size());
}

std::string RectArrayToText(const std::vector<TPoint>& points, int count) {
  const std::size_t n = std::min(points.size(), static_cast<std::size_t>(std::max(count, 0)));
  if (n < 2) return "[]";
  std::string out = "[";
  // Takes corners in twos, so an odd point at the end is left out: three points give one
  // rectangle.
  for (std::size_t i = 0; i + 1 < n; i += 2)
    out += "(" + std::to_string(points[i].x) + "," + std::to_string(points[i].y) + "," +
           std::to_string(points[i + 1].x) + "," + std::to_string(points[i + 1].y) + ")";
  return out + "]";
}

int TextToRectArray(std::string_view text, std::vector<TPoint>& points) {
  points.clear();
  const std::size_t start = text.find_first_of("0123456789");
  if (start == std::string_view::npos) return 0;
  std::string_view rest = text.substr(start);
  std::string token;
  while (!rest.empty()) {
    double v[4] = {0, 0, 0, 0};
    bool readable = true;
    for (int k = 0; k < 4 && readable; ++k) {
      NextToken(rest, k < 3 ? ',' : ')', token);
      readable = ReadPart(token, v[k]);
    }
    if (!readable) continue;
    if (!rest.empty()) rest.remove_prefix(1);
    TPoint a, b;
    // Both corners are converted before either is stored, so the vector always holds whole
    // rectangles. A value that does not fit ends the reading without a message.
    if (!RoundToInt32(v[0], a.x) || !RoundToInt32(v[1], a.y) || !RoundToInt32(v[2], b.x) ||
        !RoundToInt32(v[3], b.y))
      break;
    points.push_back(a);
    points.push_back(b);
  }
  // Counts points, not rectangles: "[(1,2,3,4)]" returns 2.
  return static_cast<int>(points.size());
}
