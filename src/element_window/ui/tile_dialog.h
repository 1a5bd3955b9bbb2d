#pragma once
// Asks for the rows and columns a group of components is tiled into, with a preview of the cells.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "element_window/tiling_grid.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TTileDlg : public QDialog {
  Q_OBJECT
 public:
  TTileDlg(QWidget* parent, int count, int columns, int rows);
  const TTilingGrid& Grid() const { return grid_; }
  // Applies an edited side, as Enter in its edit does.
  void ApplyColumns();
  void ApplyRows();
  // The Enter key in the columns and rows edits; true when the key was used.
  bool ColsEKeyDown(int key);
  bool RowsEKeyDown(int key);
  QLineEdit* RowsE = nullptr;
  QLineEdit* ColsE = nullptr;
  QLabel* ComponentsL = nullptr;
  QLabel* SquaresL = nullptr;
  QWidget* PaintBox1 = nullptr;
  QPushButton* OK = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Redraw();
  void OKClick();
  TTilingGrid grid_;
  bool colsEdited_ = false, rowsEdited_ = false;
};

// Shows the dialog for count components, starting from the default grid. True on OK; the grid's
// sides come back either way. run shows the dialog (tests answer it); null runs it modally.
bool ComputeTiling(QWidget* parent, int count, std::uint16_t& columns, std::uint16_t& rows,
                   const std::function<int(QDialog&)>& run);
