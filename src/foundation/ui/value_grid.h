#pragma once
// The two-column grids of names and values (statistics, element data): cell colours, texts, an open
// cell editor and the fitting of columns and rows to the window.
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QMetaObject>
#include <QPalette>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// Colours of the collection's 0x00BBGGRR form (high byte 0xFF: a system colour) as Qt colours.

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

// An open cell editor holds the focus inside the grid.
inline bool GridEditorOpen(const QTableWidget* grid) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && focus != grid && grid->isAncestorOf(focus);
}

inline std::string GridText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Names take 43% of the width, values the rest; rows share the height down to a readable minimum.
inline void FitValueGrid(QTableWidget* grid, int rows, int rowGap) {
  const int inner = grid->viewport()->width();
  const int names = int(std::nearbyint(inner * 0.43));
  grid->setColumnWidth(0, names);
  grid->setColumnWidth(1, std::max(inner - names, 0));
  const int rowHeight = std::max(grid->height() / rows - rowGap, grid->fontMetrics().height() + 5);
  grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

// The grids take their new size only when the layout runs after a resize or show event, so the fitting
// runs once at once and once more from the event loop.
template <class Fit>
void FitNowAndLater(QObject* owner, Fit fit) {
  fit();
  QMetaObject::invokeMethod(owner, fit, Qt::QueuedConnection);
}
