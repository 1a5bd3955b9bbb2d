#pragma once
// The item model of the contents tree: one row per loaded node, children read from the collection only
// when their branch is opened (fetchMore), thrown away and read again when the collection changes.
// The model's invisible root holds one row, the top node, which stands for element 1.
#include <QAbstractItemModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "navigation/contents_tree.h"

class TDatabase;

// The hourglass for a tree read; a read inside another one leaves the outer hourglass alone.
class TTreeHourglass {
 public:
  TTreeHourglass();
  ~TTreeHourglass();
  TTreeHourglass(const TTreeHourglass&) = delete;
  TTreeHourglass& operator=(const TTreeHourglass&) = delete;

 private:
  bool active_ = false;
};

class TContentsModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TContentsModel(TDatabase& db, QObject* parent = nullptr);
  ~TContentsModel() override;

  // Drops every node; with an open collection adds the top node titled caption and reads its children.
  void Reload(const std::string& caption);
  void Clear();

  // The node of a loaded element; invalid when its node is not loaded.
  QModelIndex IndexOf(std::int32_t element) const;
  QModelIndex TopIndex() const;
  std::int32_t ElementAt(const QModelIndex& index) const;
  std::string TitleAt(const QModelIndex& index) const;
  // Restored: the node's children have been read (or it has none).
  bool IsRestored(const QModelIndex& index) const;
  bool IsLoaded(std::int32_t element) const { return nodes_.count(element) != 0; }
  std::size_t LoadedCount() const { return nodes_.size(); }

  // Reads the node's children when they are not read yet; false after a reported failure.
  bool LoadChildren(const QModelIndex& index);
  // Throws the node's children away and reads its title, image and expand button again; the children
  // are read afresh when the branch is opened. False when the element's node is not loaded.
  bool ReloadNode(std::int32_t element);
  // Takes the element's node and its branch out of the tree; false when the node is not loaded.
  bool DeleteNode(std::int32_t element);
  void UpdateNodeImage(std::int32_t element);
  void SetNodeTitle(std::int32_t element, const std::string& title);

  void SetNodeHeight(int height);
  // The image list of the tree, by ElementIconIndex.
  static QIcon NodeIcon(int imageIndex);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A title edited in the view; the node shows it and OnTitleEdited stores it.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;

  // Titles can be edited (full access).
  bool Editable = false;
  std::function<void(std::int32_t element, const std::string& title)> OnTitleEdited;

 private:
  struct TNode {
    TNodeData Data;
    bool Restored = false;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;
  };
  TNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOfNode(TNode* node) const;
  void Forget(TNode& node);
  void AddChildren(TNode& parent, std::vector<TNodeData>& data);

  TDatabase& db_;
  TNode root_;
  std::unordered_map<std::int32_t, TNode*> nodes_;
  int nodeHeight_ = 0;
};
