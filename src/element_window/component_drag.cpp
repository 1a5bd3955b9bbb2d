// The payload of a component dragged from the component clipbox.
#include "element_window/component_drag.h"

#include <sstream>

// Type 2, size 100 by 50 and the bytes 1f a0 become "2 100 50 1fa0". An empty record leaves just
// the closing blank, which the decoder accepts.
std::string EncodeComponentDrag(const TComponentDragData& data) {
  static const char* const hex = "0123456789abcdef";
  std::string s = std::to_string(data.Type) + " " + std::to_string(data.Width) + " " + std::to_string(data.Height) + " ";
  for (std::uint8_t b : data.Record) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

bool DecodeComponentDrag(const std::string& text, TComponentDragData& data) {
  std::istringstream in(text);
  int type = -1, width = -1, height = -1;
  // Stays empty when nothing follows the three numbers; that read is not tested, because a record
  // may have no bytes.
  std::string bytes;
  if (!(in >> type >> width >> height)) return false;
  in >> bytes;
  std::string rest;
  // A further word means the text is not in this format.
  if (in >> rest) return false;
  // The type is checked against a byte's range before the cast, which would otherwise wrap 256 to
  // 0.
  if (type < 0 || type > 255 || width <= 0 || height <= 0 || width > 100000 || height > 100000) return false;
  if (bytes.size() % 2 != 0 || bytes.size() > 2 * 65536) return false;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Filled apart from the caller's data, which therefore stays unchanged when a bad digit is met
  // halfway.
  TComponentDragData d;
  d.Type = std::uint8_t(type);
  d.Width = width;
  d.Height = height;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const int hi = nibble(bytes[i]), lo = nibble(bytes[i + 1]);
    if (hi < 0 || lo < 0) return false;
    d.Record.push_back(std::uint8_t(hi * 16 + lo));
  }
  data = std::move(d);
  return true;
}
