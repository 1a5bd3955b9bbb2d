/*
 * Both routines end an open item editor through its delegate's signals, commitData before
 * closeEditor, so that the text reaches the model while the editor still exists.
 */
#include "foundation/ui/cell_editing.h"

#include <QAbstractItemView>
#include <QKeyEvent>

void CommitOpenCellEditor(QAbstractItemView* view) {
  const QModelIndex index = view->currentIndex();
  QWidget* editor = index.isValid() ? view->indexWidget(index) : nullptr;
  if (!editor) return;
  QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
  emit delegate->commitData(editor);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TEnterCommitDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress && OnEnter) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* editor = qobject_cast<QWidget*>(object);
    if (enter && editor && !(key->modifiers() & Ignored)) {
      auto* view = qobject_cast<QAbstractItemView*>(parent());
      // The cell is read before the signals, as a commit or close may move the view's current
      // index.
      const QModelIndex cell = view ? view->currentIndex() : QModelIndex();
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      OnEnter(cell);
      // Passed on to the base filter, the same key would commit and close again.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}
