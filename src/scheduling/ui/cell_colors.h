#pragma once
// Colours of the collection's 0x00BBGGRR form (high byte 0xFF: a system colour) as Qt colours, for the
// grids that colour their cells.
#include <QColor>
#include <QPalette>
#include <cstdint>

inline QColor ToQColor(std::int32_t color, const QPalette& palette) {
  const auto c = static_cast<std::uint32_t>(color);
  if ((c & 0xFF000000u) == 0xFF000000u) {
    switch (c & 0xFFu) {
      case 5: return palette.color(QPalette::Base);        // window
      case 8: return palette.color(QPalette::Text);        // window text
      case 15: return palette.color(QPalette::Button);     // button face
      case 13: return palette.color(QPalette::Highlight);  // highlight
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(int(c & 0xFFu), int((c >> 8) & 0xFFu), int((c >> 16) & 0xFFu));
}
