/*
 * Keeps cursors in one table by number, filled from built-in XPM pictures and read back wherever a
 * window needs one.
 */
#include "foundation/ui/screen_cursors.h"

#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <map>

namespace {
std::map<int, QCursor>& Table() {
  static std::map<int, QCursor> table;
  return table;
}
}  // namespace

QCursor ScreenCursor(int number) {
  const auto found = Table().find(number);
  return found != Table().end() ? found->second : QCursor(Qt::ArrowCursor);
}

bool LoadCursorResource(const std::string& name, int number) {
  const QString path = ":/korvantis/cursors/" + QString::fromStdString(name) + ".xpm";
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromLatin1(file.readAll());
  QPixmap picture;
  // A failed load leaves the table alone, so a cursor already stored under the number stays.
  if (!picture.loadFromData(text.toLatin1(), "XPM")) return false;
  // The picture's values line: width, height, colours, characters per pixel and the hot spot.
  int x = 0, y = 0;
  const QRegularExpressionMatch values =
      QRegularExpression(R"re("\s*\d+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+(\d+)\s*")re").match(text);
  // A line "32 32 3 1 5 7" gives the hot spot 5, 7; with only the first four numbers it stays at
  // 0, 0, the top left corner.
  if (values.hasMatch()) {
    x = values.captured(1).toInt();
    y = values.captured(2).toInt();
  }
  Table()[number] = QCursor(picture, x, y);
  return true;
}
