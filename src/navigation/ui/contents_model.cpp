#include "navigation/ui/contents_model.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSize>
#include <array>
#include <exception>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/ui/ui_helpers.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The images are drawn once, by ElementIconIndex: outlined while pending, filled once memorized, a page
// for topics (5, 2; 2 also stands for neutral and deleted elements), a ball for items (4, 1), a check box
// for tasks (6, 3), and one grey crossed disc for every dismissed element (7).
QIcon DrawIcon(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor topic(214, 160, 30), item(40, 110, 200), task(60, 150, 70), grey(150, 150, 150);
  switch (index) {
    case 2:
    case 5: {
      QPainterPath page;
      page.moveTo(3, 1.5);
      page.lineTo(10, 1.5);
      page.lineTo(13, 4.5);
      page.lineTo(13, 14.5);
      page.lineTo(3, 14.5);
      page.closeSubpath();
      p.setPen(QPen(topic.darker(140), 1));
      p.setBrush(index == 2 ? topic : QColor(Qt::white));
      p.drawPath(page);
      p.drawLine(QPointF(5, 7), QPointF(11, 7));
      p.drawLine(QPointF(5, 10), QPointF(11, 10));
      break;
    }
    case 1:
    case 4:
      p.setPen(QPen(item.darker(140), 1));
      p.setBrush(index == 1 ? item : QColor(Qt::white));
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case 3:
    case 6:
      p.setPen(QPen(task.darker(140), 1));
      p.setBrush(index == 3 ? task : QColor(Qt::white));
      p.drawRect(QRectF(2.5, 2.5, 11, 11));
      p.setPen(QPen(index == 3 ? QColor(Qt::white) : task, 2));
      p.drawLine(QPointF(5, 8), QPointF(7, 11));
      p.drawLine(QPointF(7, 11), QPointF(11, 5));
      break;
    case 7:
      p.setPen(QPen(grey.darker(140), 1));
      p.setBrush(grey.lighter(130));
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      p.setPen(QPen(grey.darker(150), 1.5));
      p.drawLine(QPointF(5, 5), QPointF(11, 11));
      p.drawLine(QPointF(11, 5), QPointF(5, 11));
      break;
    default:
      p.setPen(QPen(grey.darker(130), 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 4.5, 7, 7));
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

TTreeHourglass::TTreeHourglass() : active_(!QGuiApplication::overrideCursor()) {
  if (active_) ShowHourglass();
}

TTreeHourglass::~TTreeHourglass() {
  if (active_) ShowArrow();
}

TContentsModel::TContentsModel(TDatabase& db, QObject* parent) : QAbstractItemModel(parent), db_(db) {
  root_.Restored = true;
}

TContentsModel::~TContentsModel() = default;

QIcon TContentsModel::NodeIcon(int imageIndex) {
  static std::array<QIcon, 8> icons;
  if (imageIndex < 0 || imageIndex > 7) imageIndex = 0;
  if (icons[std::size_t(imageIndex)].isNull() && QGuiApplication::instance())
    icons[std::size_t(imageIndex)] = DrawIcon(imageIndex);
  return icons[std::size_t(imageIndex)];
}

void TContentsModel::SetNodeHeight(int height) {
  nodeHeight_ = height;
  if (root_.Children.empty()) return;
  emit layoutAboutToBeChanged();
  emit layoutChanged();
}

void TContentsModel::Clear() {
  beginResetModel();
  root_.Children.clear();
  nodes_.clear();
  endResetModel();
}

void TContentsModel::Reload(const std::string& caption) {
  beginResetModel();
  root_.Children.clear();
  nodes_.clear();
  if (db_.IsOpen) {
    auto top = std::make_unique<TNode>();
    top->Data.Element = 1;
    top->Data.Title = caption;
    top->Data.HasChildren = true;
    top->Parent = &root_;
    nodes_[1] = top.get();
    root_.Children.push_back(std::move(top));
  }
  endResetModel();
  if (db_.IsOpen) {
    try {
      root_.Children.front()->Data.ImageIndex = NodeImageIndex(db_, 1);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot recreate Contents node " + caption, &e);
    }
    LoadChildren(TopIndex());
  }
}

TContentsModel::TNode* TContentsModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : const_cast<TNode*>(&root_);
}

QModelIndex TContentsModel::IndexOfNode(TNode* node) const {
  if (!node || node == &root_) return QModelIndex();
  return createIndex(node->Row, 0, node);
}

QModelIndex TContentsModel::IndexOf(std::int32_t element) const {
  const auto it = nodes_.find(element);
  return it == nodes_.end() ? QModelIndex() : IndexOfNode(it->second);
}

QModelIndex TContentsModel::TopIndex() const {
  return root_.Children.empty() ? QModelIndex() : IndexOfNode(root_.Children.front().get());
}

std::int32_t TContentsModel::ElementAt(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->Data.Element : 0;
}

std::string TContentsModel::TitleAt(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->Data.Title : std::string();
}

bool TContentsModel::IsRestored(const QModelIndex& index) const { return NodeOf(index)->Restored; }

void TContentsModel::Forget(TNode& node) {
  for (auto& child : node.Children) {
    Forget(*child);
    const auto it = nodes_.find(child->Data.Element);
    if (it != nodes_.end() && it->second == child.get()) nodes_.erase(it);
  }
}

void TContentsModel::AddChildren(TNode& parent, std::vector<TNodeData>& data) {
  parent.Children.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto node = std::make_unique<TNode>();
    node->Data = std::move(data[i]);
    node->Restored = !node->Data.HasChildren;
    node->Parent = &parent;
    node->Row = int(i);
    // A damaged tree could list an element twice: the first node keeps the index.
    nodes_.emplace(node->Data.Element, node.get());
    parent.Children.push_back(std::move(node));
  }
}

bool TContentsModel::LoadChildren(const QModelIndex& index) {
  if (!index.isValid()) return true;  // the invisible root always holds the top node
  TNode* node = NodeOf(index);
  if (node->Restored) return true;
  TTreeHourglass hourglass;
  std::vector<TNodeData> children;
  const bool ok = ReadChildNodes(db_, node->Data.Element, children);
  if (children.empty()) {
    node->Restored = ok;
    if (ok) {
      // The record promised children that are not there: the expand button goes.
      node->Data.HasChildren = false;
      emit dataChanged(index, index);
    }
    return ok;
  }
  beginInsertRows(index, 0, int(children.size()) - 1);
  AddChildren(*node, children);
  node->Restored = true;
  endInsertRows();
  return ok;
}

bool TContentsModel::ReloadNode(std::int32_t element) {
  const QModelIndex index = IndexOf(element);
  if (!index.isValid()) return false;
  TNode* node = NodeOf(index);
  try {
    if (!node->Children.empty()) {
      beginRemoveRows(index, 0, int(node->Children.size()) - 1);
      Forget(*node);
      node->Children.clear();
      endRemoveRows();
    }
    TNodeData fresh = ReadNodeData(db_, element);
    // The top node keeps the caption it was given (the collection's name for an untitled root).
    if (element == 1) fresh.Title = node->Data.Title;
    node->Data = std::move(fresh);
    node->Restored = !node->Data.HasChildren;
    emit dataChanged(index, index);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot unrestore " + node->Data.Title, &e);
    return false;
  }
}

bool TContentsModel::DeleteNode(std::int32_t element) {
  const QModelIndex index = IndexOf(element);
  if (!index.isValid() || element == 1) return false;
  TNode* node = NodeOf(index);
  TNode* parent = node->Parent;
  const QModelIndex parentIndex = index.parent();
  const int row = node->Row;
  beginRemoveRows(parentIndex, row, row);
  Forget(*node);
  nodes_.erase(element);
  parent->Children.erase(parent->Children.begin() + row);
  for (std::size_t i = std::size_t(row); i < parent->Children.size(); ++i) parent->Children[i]->Row = int(i);
  endRemoveRows();
  if (parent->Children.empty() && parent != &root_) {
    // Its last child gone, the parent loses its expand button.
    parent->Data.HasChildren = false;
    parent->Restored = true;
    emit dataChanged(parentIndex, parentIndex);
  }
  return true;
}

void TContentsModel::UpdateNodeImage(std::int32_t element) {
  const QModelIndex index = IndexOf(element);
  if (!index.isValid()) return;
  try {
    NodeOf(index)->Data.ImageIndex = NodeImageIndex(db_, element);
    emit dataChanged(index, index, {Qt::DecorationRole});
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update the image of " + NodeOf(index)->Data.Title, &e);
  }
}

void TContentsModel::SetNodeTitle(std::int32_t element, const std::string& title) {
  const QModelIndex index = IndexOf(element);
  if (!index.isValid()) return;
  NodeOf(index)->Data.Title = title;
  emit dataChanged(index, index, {Qt::DisplayRole});
}

QModelIndex TContentsModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return QModelIndex();
  TNode* node = NodeOf(parent);
  if (std::size_t(row) >= node->Children.size()) return QModelIndex();
  return createIndex(row, 0, node->Children[std::size_t(row)].get());
}

QModelIndex TContentsModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return QModelIndex();
  return IndexOfNode(NodeOf(child)->Parent);
}

int TContentsModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return int(NodeOf(parent)->Children.size());
}

int TContentsModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TContentsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const TNode* node = NodeOf(index);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return Q(node->Data.Title);
    case Qt::ToolTipRole:
      return PlainToolTip(Q(node->Data.Title));
    case Qt::DecorationRole:
      return NodeIcon(node->Data.ImageIndex);
    case Qt::SizeHintRole:
      return nodeHeight_ > 0 ? QVariant(QSize(-1, nodeHeight_)) : QVariant();
    case Qt::UserRole:
      return node->Data.Element;
    default:
      return QVariant();
  }
}

bool TContentsModel::hasChildren(const QModelIndex& parent) const {
  const TNode* node = NodeOf(parent);
  if (!node->Children.empty()) return true;
  return !node->Restored && node->Data.HasChildren;
}

bool TContentsModel::canFetchMore(const QModelIndex& parent) const {
  if (!parent.isValid()) return false;
  const TNode* node = NodeOf(parent);
  return !node->Restored && node->Data.HasChildren;
}

void TContentsModel::fetchMore(const QModelIndex& parent) { LoadChildren(parent); }

Qt::ItemFlags TContentsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  if (Editable) f |= Qt::ItemIsEditable;
  return f;
}

bool TContentsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !Editable) return false;
  TNode* node = NodeOf(index);
  const std::string title = value.toString().toStdString();
  // The node shows the edited text; the owner stores it as the element's title.
  node->Data.Title = title;
  emit dataChanged(index, index, {Qt::DisplayRole});
  if (OnTitleEdited) OnTitleEdited(node->Data.Element, title);
  return true;
}

Qt::DropActions TContentsModel::supportedDropActions() const { return Qt::MoveAction; }
Qt::DropActions TContentsModel::supportedDragActions() const { return Qt::MoveAction; }
