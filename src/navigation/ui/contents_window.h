#pragma once
// The contents window: the knowledge tree of the open collection, loaded level by level, kept in step
// with the element window.
#include <QWidget>
#include <cstdint>
#include <functional>

class TDatabase;

class TContentsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TContentsWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TContentsWindow() override;
  // Rebuilds the tree after a collection was opened or closed.
  void Reload();
  // Selects the element's node, opening its ancestors; nothing when synchronisation is off.
  void SynchronizeTo(std::int32_t element);
  // The user chose an element in the tree: the element window shows it.
  std::function<void(std::int32_t)> OnElementChosen;
};

TContentsWindow* ContentsWindow();
TContentsWindow& EnsureContentsWindow(TDatabase& db, QWidget* parent = nullptr);
