/*
 * Converts font descriptions to Qt fonts and back, treating a stored height as pixels whatever its
 * sign.
 */
#include "collection/ui/qt_fonts.h"

#include <cmath>
#include <cstdint>

QFont ToQFont(const TFont& font, const QFont& base) {
  QFont f(base);
  f.setFamily(QString::fromStdString(font.Name));
  // A height of -16 or 16 gives 16 pixels; 0 keeps the size of base.
  if (font.Height != 0) f.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  return f;
}

QFont ToInterfaceQFont(const TFont& font, const QFont& base) {
  QFont f = ToQFont(font, base);
  // In Qt a point size replaces the pixel size set before.
  if (font.Size() > 0) f.setPointSize(font.Size());
  return f;
}

void FromQFont(const QFont& f, TFont& font) {
  font.Name = f.family().toStdString();
  // Qt reports -1 here for a font set in points.
  if (f.pixelSize() > 0)
    font.Height = -f.pixelSize();
  else
    font.SetSize(int(std::nearbyint(f.pointSizeF())));
  font.Style = std::uint8_t((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                            (f.strikeOut() ? fsStrikeOut : 0));
}

double FontPointSize(const QFont& f) {
  if (f.pointSizeF() > 0) return f.pointSizeF();
  // For example, 16 pixels give 16 * 72 / 96 = 12 points.
  return f.pixelSize() > 0 ? f.pixelSize() * 72.0 / 96.0 : 0;
}
