#pragma once
// The tree control of a contents window: a tree view whose drags carry the window's selection and whose
// drops are judged and carried out by the contents windows, never by the model.
#include <QTreeView>

class TContentsWindow;

class TContentsTreeView : public QTreeView {
  Q_OBJECT
 public:
  TContentsTreeView(TContentsWindow& owner, QWidget* parent);
  TContentsWindow& Owner() { return owner_; }
  bool Editing() const { return state() == EditingState; }
  // The drop mode at a point of the viewport for the node there: 1 above, 2 on, 3 below, 0 none.
  int DropModeAt(const QPoint& pos, const QModelIndex& index) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Judge(QDropEvent* event, std::int32_t& target, int& mode);
  TContentsWindow& owner_;
};
