#include "element_window/ui/tile_dialog.h"
#include "foundation/ui/ui_helpers.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/numeric.h"

namespace {
// The preview: the cells the components will take, row by row.
class TTilePreview : public QWidget {
 public:
  TTilePreview(QWidget* parent, const TTilingGrid& grid) : QWidget(parent), grid_(grid) {
    setObjectName("PaintBox1");
    setMinimumSize(200, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (grid_.Columns < 1 || grid_.Rows < 1) return;
    p.setBrush(QColor(0, 0, 255));
    p.setPen(QPen(QColor(255, 255, 0), 3));
    const int cells = std::min(grid_.Count, grid_.Cells());
    for (int k = 1; k <= cells; ++k) {
      int h, w, top, left;
      TileCellPosition(k, grid_.Columns, grid_.Rows, h, w, top, left, height(), width(), 0, 0);
      p.drawRect(left, top, w, h);
    }
  }

 private:
  const TTilingGrid& grid_;
};
}  // namespace

TTileDlg::TTileDlg(QWidget* parent, int count, int columns, int rows) : QDialog(parent) {
  setObjectName("TileDlg");
  setWindowTitle(tr("Tiling"));
  TakeMainWindowFont(this);
  grid_.Count = count;
  grid_.Columns = columns;
  grid_.Rows = rows;
  RowsE = new QLineEdit(this);
  RowsE->setObjectName("RowsE");
  ColsE = new QLineEdit(this);
  ColsE->setObjectName("ColsE");
  ComponentsL = new QLabel(QString("Components: %1").arg(count), this);
  ComponentsL->setObjectName("ComponentsL");
  SquaresL = new QLabel(this);
  SquaresL->setObjectName("SquaresL");
  PaintBox1 = new TTilePreview(this, grid_);
  auto* buttons = new QDialogButtonBox(this);
  OK = buttons->addButton(QDialogButtonBox::Ok);
  OK->setObjectName("OK");
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("Button2");
  connect(OK, &QPushButton::clicked, this, &TTileDlg::OKClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The dialog's pop-up menu: Close, as Cancel.
  auto* close = new QAction(tr("&Close"), this);
  close->setObjectName("MIClose");
  connect(close, &QAction::triggered, this, &QDialog::reject);
  addAction(close);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(RowsE, &QLineEdit::textEdited, this, [this] { rowsEdited_ = true; });
  connect(ColsE, &QLineEdit::textEdited, this, [this] { colsEdited_ = true; });
  // Enter in an edit applies its number instead of closing the dialog.
  RowsE->installEventFilter(this);
  ColsE->installEventFilter(this);
  auto* form = new QFormLayout;
  form->addRow(tr("&Rows:"), RowsE);
  form->addRow(tr("&Columns:"), ColsE);
  form->addRow(ComponentsL);
  form->addRow(SquaresL);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(PaintBox1, 1);
  layout->addWidget(buttons);
  Redraw();
}

bool TTileDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == ColsE && ColsEKeyDown(key)) return true;
    if (watched == RowsE && RowsEKeyDown(key)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Enter applies the number typed and makes OK the default button; the Enter itself goes no further.
bool TTileDlg::ColsEKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  ApplyColumns();
  OK->setDefault(true);
  return true;
}

bool TTileDlg::RowsEKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  ApplyRows();
  OK->setDefault(true);
  return true;
}

// Text that is no number is left as typed; a number that makes no grid (0, negative) shows the grid again.
void TTileDlg::ApplyColumns() {
  int v = 0;
  if (!ReadGridSide(ColsE->text().toStdString(), v)) return;
  grid_.SetColumns(v);
  Redraw();
}

void TTileDlg::ApplyRows() {
  int v = 0;
  if (!ReadGridSide(RowsE->text().toStdString(), v)) return;
  grid_.SetRows(v);
  Redraw();
}

void TTileDlg::Redraw() {
  ColsE->setText(QString::number(grid_.Columns));
  RowsE->setText(QString::number(grid_.Rows));
  SquaresL->setText(QString("Rectangles: %1").arg(grid_.Cells()));
  PaintBox1->update();
  colsEdited_ = rowsEdited_ = false;
}

void TTileDlg::OKClick() {
  // An edited columns value wins over an edited rows value, as it is applied last.
  if (rowsEdited_) ApplyRows();
  if (colsEdited_) ApplyColumns();
  accept();
}

bool ComputeTiling(QWidget* parent, int count, std::uint16_t& columns, std::uint16_t& rows,
                   const std::function<int(QDialog&)>& run) {
  if (count <= 1) {
    columns = rows = 1;
    return true;
  }
  const TTilingGrid start = TTilingGrid::ForCount(count);
  TTileDlg dialog(parent, count, start.Columns, start.Rows);
  const int result = run ? run(dialog) : dialog.exec();
  // The edits are read back, applied or not; one without a usable number leaves its side as proposed.
  columns = std::uint16_t(start.Columns);
  rows = std::uint16_t(start.Rows);
  int v = 0;
  if (ReadGridSide(dialog.ColsE->text().toStdString(), v) && v >= 1) columns = std::uint16_t(v);
  if (ReadGridSide(dialog.RowsE->text().toStdString(), v) && v >= 1) rows = std::uint16_t(v);
  return result == QDialog::Accepted;
}
