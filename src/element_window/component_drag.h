#pragma once
// What a drag onto the element window carries: the component tool (the type of the component to
// draw) or a component from the component clipbox (its type, size and record bytes).
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kComponentToolMime = "application/x-korvantis-component-tool";
inline constexpr const char* kComponentClipMime = "application/x-korvantis-component";
// An element dragged out of the element window: its number.
inline constexpr const char* kElementMime = "application/x-korvantis-element";

struct TComponentDragData {
  std::uint8_t Type = 0;
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Record;
};

// "type width height hexbytes"; the decoder refuses anything else (a record of at most 64 KiB).
std::string EncodeComponentDrag(const TComponentDragData& data);
bool DecodeComponentDrag(const std::string& text, TComponentDragData& data);
