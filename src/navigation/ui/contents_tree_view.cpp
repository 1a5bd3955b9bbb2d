#include "navigation/ui/contents_tree_view.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"

namespace {
const char* const kMime = "application/x-korvantis-contents";
}

TContentsTreeView::TContentsTreeView(TContentsWindow& owner, QWidget* parent) : QTreeView(parent), owner_(owner) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setAutoExpandDelay(700);
}

int TContentsTreeView::DropModeAt(const QPoint& pos, const QModelIndex& index) const {
  if (!index.isValid()) return 0;
  const QRect rect = visualRect(index);
  // The upper and lower quarters drop beside the node, the middle onto it.
  const int margin = std::max(2, rect.height() / 4);
  if (pos.y() - rect.top() < margin) return 1;
  if (rect.bottom() - pos.y() < margin) return 3;
  return 2;
}

void TContentsTreeView::mousePressEvent(QMouseEvent* event) {
  // The right button only brings the node under the pointer forward for the context menu: pressed beside
  // every node it leaves the selection the menu is about to act on as it is.
  if (event->button() == Qt::RightButton && !indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void TContentsTreeView::startDrag(Qt::DropActions) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  owner_.StartDrag();
  if (owner_.DraggedElement == 0) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(kMime, QByteArray::number(owner_.DraggedElement));
  drag->setMimeData(data);
  drag->setPixmap(model()->data(current, Qt::DecorationRole).value<QIcon>().pixmap(16, 16));
  // The move itself is posted by the drop; the drag's result changes nothing here.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool TContentsTreeView::Judge(QDropEvent* event, std::int32_t& target, int& mode) {
  auto* source = qobject_cast<TContentsTreeView*>(event->source());
  if (!source || !event->mimeData()->hasFormat(kMime)) return false;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  auto* m = static_cast<TContentsModel*>(model());
  target = m->ElementAt(index);
  mode = DropModeAt(pos, index);
  return owner_.DragOverAccepted(&source->Owner(), target, mode);
}

void TContentsTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (qobject_cast<TContentsTreeView*>(event->source()) && event->mimeData()->hasFormat(kMime))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TContentsTreeView::dragMoveEvent(QDragMoveEvent* event) {
  // The base class scrolls, opens branches held under the pointer and draws the indicator.
  QTreeView::dragMoveEvent(event);
  std::int32_t target = 0;
  int mode = 0;
  if (Judge(event, target, mode)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TContentsTreeView::dropEvent(QDropEvent* event) {
  std::int32_t target = 0;
  int mode = 0;
  const bool accepted = Judge(event, target, mode);
  auto* source = qobject_cast<TContentsTreeView*>(event->source());
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  if (accepted && source) owner_.DropOn(&source->Owner(), target, mode);
}
