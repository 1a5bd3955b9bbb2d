#pragma once
// Number lists as text, as hit areas and polygons store them: "[1,2,3]", "[(1,2)(3,4)]", "[(l,t,r,b)]".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const TPoint&) const = default;
};

// Only the first count values are written (count is clamped to the vector's size).
std::string IntArrayToText(const std::vector<std::int32_t>& integers, int count);
// Each reader replaces the contents of the vector and returns how many values it stored.
int TextToIntArray(std::string_view text, std::vector<std::int32_t>& integers);
std::string PointArrayToText(const std::vector<TPoint>& points, int count);
int TextToPointArray(std::string_view text, std::vector<TPoint>& points);
// Each rectangle is two points: (left, top) and (right, bottom).
std::string RectArrayToText(const std::vector<TPoint>& points, int count);
int TextToRectArray(std::string_view text, std::vector<TPoint>& points);
