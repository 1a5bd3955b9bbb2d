/*
 * Turns a selected text into a metric quantity, a speed note or a search phrase. For a conversion
 * the selection is split at its first colon, Prepare cleans both halves, ReadNumber checks them
 * strictly, and the unit number picks the formula and suffix. The output strings are written only
 * on the path they belong to: a failed call leaves the result or note as it was.
 */
#include "foundation/text_tools.h"

#include <cmath>
#include <cstdlib>

#include "foundation/formats.h"
#include "foundation/numbers.h"

namespace {

std::string Trimmed(const std::string& text, const char* set) {
  const std::size_t b = text.find_first_not_of(set);
  // Text made up only of characters from the set gives an empty string; past this test the search
  // from the end is sure to find something.
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(set) - b + 1);
}

// A decimal number with a point, nothing else; the locale never decides.
bool ReadNumber(const std::string& text, double& value) {
  // The check by hand keeps out forms that strtod would accept, such as "1e5", "0x10" or "inf". A
  // sign may only come first, and "-" or "." alone fails for want of a digit.
  if (text.empty()) return false;
  bool digit = false, point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' && !point) point = true;
    else if (!((c == '-' || c == '+') && i == 0)) return false;
  }
  if (!digit) return false;
  value = std::strtod(text.c_str(), nullptr);
  // A very long run of digits overflows to infinity and is refused here.
  return std::isfinite(value);
}

// The two numbers of a selection: A before the first colon, B after it.
void Prepare(std::string& part) {
  // The zero has to go in before the trimming below, which would strip a leading point and turn
  // ".5" into "5".
  if (!part.empty() && part[0] == '.') part.insert(0, "0");
  std::string out;
  for (char c : part)
    if (c != ',') out += c;
  // Commas count as thousands separators, so "1,250.5" becomes "1250.5", and "12." becomes "12".
  // The minus sign is not in the set, so negative temperatures survive.
  part = Trimmed(out, " +,.;");
}

}  // namespace

bool ConvertUnitText(int unit, const std::string& selected, std::string& result, std::string& error) {
  const std::size_t colon = selected.find(':');
  std::string a = selected.substr(0, colon);
  std::string b = colon == std::string::npos ? std::string() : selected.substr(colon + 1);
  Prepare(a);
  Prepare(b);
  double x = 0, y = 0;
  if (!ReadNumber(a, x)) {
    error = "Wrong unit number\r\n" + a;
    return false;
  }
  // The second number is optional: missing or unreadable, it counts as zero and raises no error.
  if (!b.empty() && !ReadNumber(b, y)) y = 0;
  double v = 0;
  const char* suffix = "";
  switch (unit) {
    case 0: v = OuncesToGrams(x), suffix = " g"; break;
    case 1: v = PoundsToKilograms(x) + OuncesToGrams(y) / 1000, suffix = " kg"; break;
    case 2: v = StonesToKilograms(x) + PoundsToKilograms(y), suffix = " kg"; break;
    case 3: v = InchesToCentimetres(x), suffix = " cm"; break;
    // In compound units the smaller part is scaled to the unit of the result. For "5:3", 1.524 m
    // plus 7.62 cm / 100 makes 1.6002, shown as "1.6 m".
    case 4: v = FeetToMetres(x) + InchesToCentimetres(y) / 100, suffix = " m"; break;
    case 5: v = YardsToMetres(x) + FeetToMetres(y), suffix = " m"; break;
    case 6: v = MilesToKilometres(x) + FeetToMetres(y) / 1000, suffix = " km"; break;
    case 7: v = KnotsToKilometresPerHour(x), suffix = " km/h"; break;
    case 8: v = PintsToLitres(x), suffix = " l"; break;
    case 9: v = QuartsToLitres(x), suffix = " l"; break;
    case 10: v = GallonsToLitres(x), suffix = " l"; break;
    case 11: v = BarrelsToLitres(x), suffix = " l"; break;
    case 12: v = BushelsToLitres(x), suffix = " l"; break;
    case 13: v = AcresToHectares(x), suffix = " ha"; break;
    case 14: v = FahrenheitToCelsius(x), suffix = " C"; break;
    case 15: {
      // Areas reuse the length conversion: the side of an equal square is converted, then squared.
      // 100 gives a side of 10 ft, 3.048 m, and so "9.29 sq m".
      const double side = FeetToMetres(std::sqrt(x));
      v = side * side, suffix = " sq m";
      break;
    }
    case 16: {
      const double side = MilesToKilometres(std::sqrt(x));
      v = side * side, suffix = " sq km";
      break;
    }
    case 17: v = GrainsToGrams(x), suffix = " g"; break;
    case 18: v = HorsepowerToKilowatts(x), suffix = " kW"; break;
    default: error = "Wrong unit number\r\n" + a; return false;
  }
  // Also catches a negative area, whose square root is NaN.
  if (!std::isfinite(v)) {
    error = "Wrong unit number\r\n" + a;
    return false;
  }
  result = FormatFloat("0.###", v) + suffix;
  return true;
}

bool SpeedNote(double hours, double kilometres, std::string& note) {
  // The negated test turns away NaN along with zero and negative times, before the division. 10 km
  // in 0.5 hours gives 20 km/h.
  if (!(hours > 0)) return false;
  note = "   (" + FormatFloat("0.###", kilometres / hours) + " km/h to cover " + FormatFloat("0.####", kilometres) +
         " km in " + FormatFloat("0.####", hours) + " hours)";
  return true;
}

// Unlike Prepare, this strips "-" as well, since a sign means nothing at the edge of a search
// phrase; characters inside the text stay.
std::string TrimSearchText(const std::string& text) { return Trimmed(text, " +,-.;"); }

