#pragma once
// The open cell editor of the program's grids: committed from outside (before the grid's values are
// read), and ended by Enter in the grids where Enter applies the cell.
#include <QModelIndex>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

// The editor open at the view's current cell, if any, stores its text and closes.
void CommitOpenCellEditor(QAbstractItemView* view);

// Enter (Return or the keypad's) in a cell editor stores the text, closes the editor and then runs
// OnEnter with the cell that was edited. Enter with one of the Ignored modifiers is left to the editor.
class TEnterCommitDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  std::function<void(const QModelIndex& cell)> OnEnter;
  Qt::KeyboardModifiers Ignored;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
};
