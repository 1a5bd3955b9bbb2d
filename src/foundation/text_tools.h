#pragma once
// The element window's text tools on a selected text: unit conversion into metric units and the speed
// that covers a distance in a selected time.
#include <string>

// Units of the conversion, 0 ounces .. 18 horsepower.
inline constexpr int kUnitCount = 19;
// The metric value of a selected quantity ("12", "5:3" for a compound unit such as feet:inches,
// "1,250.5"), formatted "0.###" with the unit's suffix. False with the error text when the number
// cannot be read.
bool ConvertUnitText(int unit, const std::string& selected, std::string& result, std::string& error);
// The note appended to a selected time: "   (<speed> km/h to cover <km> km in <hours> hours)".
// False for a time of no length, which has no speed.
bool SpeedNote(double hours, double kilometres, std::string& note);
// A selected text for a web search: spaces, "+", ",", "-", "." and ";" trimmed from both ends.
std::string TrimSearchText(const std::string& text);
