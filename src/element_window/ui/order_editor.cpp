/*
 * Lets the user drag table rows into a new component order and reports it as a list of the
 * starting numbers. Dragging moves only the sections of the vertical header, so the table's
 * logical rows stay put and the new order exists only in the header's visual indexes. Order and
 * Renumber both translate from visual to logical rows.
 */
#include "element_window/ui/order_editor.h"
#include "foundation/ui/ui_helpers.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/ui/window_placement_ui.h"

namespace {
// Least widths of the first six columns; resizeEvent subtracts the same values to find the room
// for the names.
constexpr int kColumnWidths[] = {35, 70, 45, 45, 50, 50};
}

TOrderEditor::TOrderEditor(QWidget* parent, const std::vector<TOrderRow>& rows) : QDialog(parent) {
  setObjectName("OrderEditor");
  setWindowTitle(tr("Component order"));
  TakeMainWindowFont(this);
  StringGrid1 = new QTableWidget(int(rows.size()), 7, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"No", "Type", "MCT", "Ans", "S.Ext", "T.Ext", "Registered name"});
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  QHeaderView* side = StringGrid1->verticalHeader();
  side->setSectionsMovable(true);
  side->setToolTip(tr("Drag a row by its header to move the component"));
  side->setDefaultSectionSize(fontMetrics().height() + 3);
  // A header is never cut: a column is at least as wide as its header text; the names take the rest.
  const QFontMetrics header(StringGrid1->horizontalHeader()->font());
  // With a header text 40 pixels wide, a column listed at 50 becomes 56.
  for (int c = 0; c < 6; ++c)
    StringGrid1->setColumnWidth(
        c, std::max(kColumnWidths[c], header.horizontalAdvance(StringGrid1->horizontalHeaderItem(c)->text()) + 16));
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < int(rows.size()); ++r) {
    const TOrderRow& row = rows[std::size_t(r)];
    const std::string cells[] = {std::to_string(row.Number), row.Type, row.Test, row.Answer, row.TemplateMark,
                                 row.StaleMark, row.Name};
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      // The starting number is kept apart from the cell's text, which Renumber overwrites after
      // each move.
      if (c == 0) item->setData(Qt::UserRole, row.Number);
      StringGrid1->setItem(r, c, item);
    }
  }
  connect(side, &QHeaderView::sectionMoved, this, [this] { Renumber(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1);
  layout->addWidget(buttons);
  resize(480, 300);
}

// With rows 1, 2 and 3, dragging the last to the top gives 3, 1, 2.
std::vector<int> TOrderEditor::Order() const {
  std::vector<int> order;
  const QHeaderView* side = StringGrid1->verticalHeader();
  for (int v = 0; v < StringGrid1->rowCount(); ++v)
    order.push_back(StringGrid1->item(side->logicalIndex(v), 0)->data(Qt::UserRole).toInt());
  return order;
}

// Moving the section sends sectionMoved, so the rows are renumbered as after a drag.
void TOrderEditor::MoveRow(int from, int to) { StringGrid1->verticalHeader()->moveSection(from, to); }

// The first column shows the current place from the top, counted from 1.
void TOrderEditor::Renumber() {
  const QHeaderView* side = StringGrid1->verticalHeader();
  for (int v = 0; v < StringGrid1->rowCount(); ++v)
    StringGrid1->item(side->logicalIndex(v), 0)->setText(QString::number(v + 1));
}

void TOrderEditor::showEvent(QShowEvent* event) {
  RestoreFormPlacement(this, "OrderEditor");
  QDialog::showEvent(event);
}

void TOrderEditor::hideEvent(QHideEvent* event) {
  SaveFormPlacement(this, "OrderEditor");
  QDialog::hideEvent(event);
}

void TOrderEditor::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The fixed widths add up to 295 and with the 5 spare pixels to 300, so a viewport of 440 leaves
  // 140 for the names; the width asked for does not fall below 60.
  int used = 5;
  for (int w : kColumnWidths) used += w;
  StringGrid1->setColumnWidth(6, std::max(60, StringGrid1->viewport()->width() - used));
}
