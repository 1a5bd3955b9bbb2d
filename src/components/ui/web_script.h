#pragma once
// Building calls into the HTML control's helpers.
#include <QString>

// A JS string literal of any text.
inline QString JsString(const QString& text) {
  QString out = "\"";
  for (QChar c : text) {
    if (c == '"' || c == '\\')
      out += '\\', out += c;
    else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
      out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else
      out += c;
  }
  return out + "\"";
}
