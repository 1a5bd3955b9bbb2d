#pragma once
// The collection's font descriptions and Qt fonts, one way and the other.
#include <QFont>

#include "collection/fonts.h"

QFont ToQFont(const TFont& font, const QFont& base);
// The same in points: the interface font, which the windows that fit their captions measure in points.
QFont ToInterfaceQFont(const TFont& font, const QFont& base);
// Name, size and style come from the Qt font; colour and character set are not Qt's to change and
// stay as they are in font.
void FromQFont(const QFont& f, TFont& font);
// The size of a font in points: its own point size, else its pixel size at the 96 pixels per inch
// the stored sizes assume; 0 when it has neither.
double FontPointSize(const QFont& f);
