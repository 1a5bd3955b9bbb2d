#pragma once
// Shows the components of the element as rows the user drags into a new order.
#include <QDialog>
#include <vector>

#include "element_window/component_order.h"

class QTableWidget;

class TOrderEditor : public QDialog {
  Q_OBJECT
 public:
  TOrderEditor(QWidget* parent, const std::vector<TOrderRow>& rows);
  // The starting numbers of the components from the top row down.
  std::vector<int> Order() const;
  // Moves the row shown at from to to, as dragging it does.
  void MoveRow(int from, int to);
  QTableWidget* StringGrid1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Renumber();
};
